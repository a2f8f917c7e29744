// The per-frame drawing of the front-end screens: DrawCurrentScreen lights the scene, picks the
// current screen's body through the title's two tables and runs it (option screens with their
// values, question and arrow feedback; team selection; the loading screen's bar with a picture
// or the schedule's stages; the attract screen's rolling team models, blinking prompt and timed
// effect; side selection with the pads' icons; or the screens of the dispatcher), then lets the
// screen effect slots advance when the screen's own frame routine did not.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/effects/effects_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/world/world_names.h"
#include "title/input/input_names.h"
#include "title/match/scene_models/scene_models_names.h"
#include "title/match/state/state_names.h"
#include "title/screens/option_layouts.h"
#include "title/screens/screen_items.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/screens/screens_e_names.h"
#include "title/soundcues/soundcues_names.h"
#include "title/text/text_font.h"

// Routines of the flow beside this family.
GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(GetTextForm0, 0x0F0B1C)
GUEST_EXTERN(DrawTextById, 0x0F09D9)
GUEST_EXTERN(DrawVideoStandardText, 0x0F0C17)
GUEST_EXTERN(GetDirectionalLight, 0x0F169A)
GUEST_EXTERN(IsVideoNtsc, 0x136C5A)
GUEST_EXTERN(ReadTickCount, 0x15B8AA)
// Routines of other families named by no header.
GUEST_EXTERN(DrawText, 0x0E36BE)
GUEST_EXTERN(Vec3AngleYZ, 0x06E96C)
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

namespace guest {
namespace {
using namespace screens;
using screens::options::kConfirmChoice;
using screens::options::kOptionValues;

// DrawCurrentScreen tests kScreenFrameDone last: only while it is zero does it advance the effect
// slots itself.
constexpr GuestVa kCurrentScreen = 0x28B398, kResourceFlags = 0x34B50C, kScreenFrameDone = 0x34B5CC;
constexpr GuestVa kGlyphTable = 0x367594;
constexpr uint32_t kFrontEndLoaded = 0x1;
// Dispatch takes two steps: the byte at kBodyIndex + screen picks a four-byte entry of kBodies, so
// screens can share a body. The tables adjoin: kBodies spans 72 bytes, or 18 entries, and 41 index
// bytes for screens 0 to 40 run from 0xB2392 up to kSideCases at 0xB23BB.
constexpr GuestVa kBodyIndex = 0xB2392, kBodies = 0xB234A;
constexpr uint32_t kLastScreen = 40;

constexpr GuestVa kPadMask = 0x343838;
constexpr uint32_t kPads = 4, kLeft = 0x400, kRight = 0x800;
// Float arguments travel as raw bits: these are -1.0, 1.0 and 170.0.
constexpr uint32_t kMinusOne = 0xBF800000, kOne = 0x3F800000, kWidth170 = 0x432A0000;
// The left and right keys of a cursor row share one ten-byte row, the right key two bytes after
// the left, which is why the table addresses passed to arrows() differ by 2.
constexpr uint32_t kKeyRowBytes = 10;
constexpr uint32_t kQuestionText = 306;

// The light.
constexpr uint32_t kLightGrey = 0x3ECCCCCD, kHundred = 0x42C80000;
constexpr GuestVa kAngleScale = 0x231F90, kAngleOffset = 0x232268;

// The loading screen.
constexpr GuestVa kProgressValue = 0x34AEE8, kProgressTarget = 0x34AEEC, kProgressFull = 0x34A7F4;
constexpr GuestVa kProgressRate = 0x3438E8, kProgressBarLength = 0x34A7F0, kPictureIndex = 0x34A90C;
constexpr GuestVa kFrontEndMode = 0x368338, kFrontEndModeFlag = 0x36833C, kNextEntry = 0x368340;
constexpr GuestVa kScheduleBlock = 0x271F0C;
constexpr uint32_t kBarKey = 0x5001, kScheduleMode = 3;
constexpr GuestVa kPlainKeys = 0x274938, kPlainItems = 0x274790;
constexpr GuestVa kScheduleKeys = 0x28B050, kScheduleItems = 0x28A5A0, kScheduleTexts = 0x28AF40;
constexpr GuestVa kPictureKeys = 0x274A50, kPictureItems = 0x274950, kLoadingStyles = 0x273F50;
// Stage s owns the keys from 0x9000 + 0x1000 * s through the next 0xFFF. Stage 2 has 0xB000 to
// 0xBFFF, with its bar at 0xB102 and its first entry at 0xB200.
constexpr uint32_t kStageKeys = 0x9000, kStageStride = 0x1000, kStageBar = 0x102, kEntryKeys = 512;
constexpr GuestVa kLastPlaceholder = 0x28BA20, kPrevPlaceholder = 0x28BA28;
// Alignment bits for a stage's entries, chosen by whether the entry lies before, at or after the
// current position.
constexpr uint32_t kBefore = 0, kAt = 512, kAfter = 768;

// The attract screen.
constexpr GuestVa kScreenClock = 0x34B510, kRollY = 0x342950, kNextTeam = 0x28B3A0;
constexpr GuestVa kSlot2State = 0x34A820, kSlot3State = 0x34A82C;
constexpr GuestVa kBlinkAbove = 0x231FC0, kBlinkFrom = 0x2320E8, kBlinkTo = 0x23120C;
constexpr GuestVa kShadowOffset = 0x2311C8, kRollStep = 0x2311DC, kRollTop = 0x232264, kRollLength = 0x232260;
constexpr GuestVa kAttractItems = 0x2759E0, kAttractStyles = 0x275170, kPromptFormat = 0x28BA30;
constexpr uint32_t kPromptText = 248, kPromptItem = 111, kQuadNtsc = 112, kQuadPal = 113;
constexpr uint32_t kRollModels = 7, kFirstRollModel = 101, kLastTeamCounter = 49;
constexpr uint32_t kRollX = 0xC37A0000, kRollZ = 0xC3A00000;  // -250.0, -320.0
// kTimedState is 0 when idle, 1 during the first wait and 2 once the repeat interval applies;
// kTimedMark holds the tick count the wait is measured from.
constexpr GuestVa kTimedMark = 0x34AF7C, kTimedState = 0x34AF80;
constexpr uint32_t kFirstWait = 2000, kRepeatWait = 10000, kEffectNtsc = 89, kEffectPal = 90;

// Side selection.
constexpr GuestVa kSideItems = 0x27E830, kSideCases = 0xB23BB;
constexpr GuestVa kSideWords = 0x342D9C;
constexpr uint32_t kSlotBytes = 904, kTypeTen = 10, kTypeTenKeys = 0x20;

// The team-selection screen's side rows.
constexpr GuestVa kRowState0 = 0x343874, kRowState1 = 0x343880;

// Address of a pad's signed 16-bit side value; the pads' records lie 904 bytes apart. Side
// selection handles the values -2 to 1, and team selection looks only for 0 and 1.
GuestVa pad_side(uint32_t pad) { return kSideWords + kSlotBytes * pad; }

// The stack frame of DrawCurrentScreen: the bodies' format buffer and vectors.
struct Frame {
    // The buffer has the 256 bytes up to ebp and vec the 16 below it. The attract screen also uses
    // the word under scratch, at ebp - 0x11C, which still lies inside the 0x140-byte frame.
    GuestVa buffer, vec, screen, scratch;
};
constexpr uint32_t kFrameBytes = 0x140;
// The addresses derive from ebp, so this is valid only after frame_enter has set up the routine's
// frame.
Frame frame_of() { return {cpu.ebp - 0x100, cpu.ebp - 0x110, cpu.ebp - 0x114, cpu.ebp - 0x118}; }

// One method per screen body, over shared helpers. It lives for a single DrawCurrentScreen call,
// and `self` is handed to each guest call as the calling routine.
struct Bodies {
    Routine& rt;
    GuestVa self;
    Frame f;

    uint32_t c(GuestVa va, std::initializer_list<uint32_t> args = {}) { return call_cdecl(rt, va, self, args); }
    // Gives the record's index, or -1 for a key the table lacks; table 0 means the current
    // screen's keys. The index is meaningful only in the item array that belongs to that key
    // table.
    int32_t find(uint32_t key, GuestVa table = 0) { return static_cast<int32_t>(c(gva::FindScreenItem, {key, table})); }
    // The record of `key` in `items`, as the title computes it (the record before the array for
    // a key the table lacks).
    GuestVa item(GuestVa items, uint32_t key) { return items + kItemBytes * static_cast<uint32_t>(find(key)); }
    // Merges the four pads' words, so a direction held on any one of them counts.
    uint32_t pad_mask_all() {
        uint32_t mask = 0;
        for (uint32_t pad = 0; pad < kPads; ++pad) mask |= load32(kPadMask + 4 * pad);
        return mask;
    }

    // The two -1.0 arguments make the profile caption take its default place.
    void head(uint32_t title) {
        c(gva::DrawScreenSprites);
        c(gva::DrawScreenTitle, {title});
        c(gva::DrawScreenTexts);
        c(gva::DrawProfileCaption, {kMinusOne, kMinusOne});
    }
    // The screen's yes/no question while ConfirmChoice asks for it; false when none is shown.
    bool question(uint32_t title, uint32_t message) {
        // Choice 1 passes 0 as the dialog's third argument and choice 2 passes 1; other values
        // open nothing. A true result tells the caller to leave the arrows alone for this frame.
        const uint32_t choice = load32(kConfirmChoice);
        if (choice != 1 && choice != 2) return false;
        c(gva::OpenScreenDialogById, {title, message, choice == 1 ? 0u : 1u, 2, 0, 0, 12, kWidth170});
        c(gva::RunScreenFrame);
        return true;
    }
    // The arrow item of `key` shown (flag word 1) unless `held` is in the mask.
    void arrow(GuestVa items, uint32_t key, uint32_t mask, uint32_t held) {
        // The whole flag word is overwritten with 0 or 1, so other flag bits in it are lost.
        // Unlike item(), a missing key is checked and skipped.
        const int32_t index = find(key);
        if (index != -1) store32(items + kItemBytes * static_cast<uint32_t>(index), (mask & held) ? 0 : 1);
    }
    // The cursor row's two arrows, their keys from 10-byte rows.
    void arrows(GuestVa left_key, GuestVa right_key, GuestVa items) {
        // The row is not range-checked. With row 2 and a left table at 0x28B2D4, the keys come
        // from 0x28B2E8 and 0x28B2EA. Callers run this after head() has drawn the sprites, so a
        // changed flag can only show at a later draw.
        const uint32_t mask = pad_mask_all();
        const uint32_t row = load32(kCursorIndex);
        arrow(items, static_cast<uint32_t>(static_cast<int32_t>(load_s16(left_key + kKeyRowBytes * row))), mask, kLeft);
        arrow(items, static_cast<uint32_t>(static_cast<int32_t>(load_s16(right_key + kKeyRowBytes * row))), mask, kRight);
    }
    uint32_t value(uint32_t row) { return load32(kOptionValues + 4 * row); }
    // Text ids are unsigned 16-bit entries, and the index is used as it comes.
    uint32_t text_of(GuestVa table, uint32_t index) { return load16(table + 2 * index); }
    // DrawTextById / DrawText at an item's point.
    void text_id_at(GuestVa items, uint32_t key, uint32_t id, uint32_t colour) {
        const GuestVa r = item(items, key);
        c(gva::DrawTextById, {load32(r + kItemX), load32(r + kItemY), id, colour, 1});
    }
    void text_at(GuestVa items, uint32_t key, GuestVa text, uint32_t colour) {
        const GuestVa r = item(items, key);
        c(gva::DrawText, {load32(r + kItemX), load32(r + kItemY), text, colour, 1});
    }

    void option_one() {
        // The lookups use the current screen's keys while the records come from this fixed array,
        // so the two must describe the same screen.
        constexpr GuestVa items = 0x278F38;
        head(0);
        text_id_at(items, 93, text_of(0x2B4E84, value(0)), 0);
        if (!question(0, kQuestionText)) arrows(0x28B2D4, 0x28B2D6, items);
    }
    void camera_view() {
        constexpr GuestVa items = 0x278698;
        head(250);
        // View records are 148 bytes apart, so value 2 reads 296 bytes past the first. The word at
        // +4 is the address of the name itself, not a text id, hence text_at.
        const GuestVa view = c(gva::GetCameraViewDefs) + 148 * value(0);
        text_at(items, 977, load32(view + 4), 0);
        if (!question(250, kQuestionText)) arrows(0x28B28C, 0x28B28E, items);
    }
    void match_options() {
        constexpr GuestVa items = 0x279478;
        // The flag of item 2184 is settled before head() draws the sprites. The extra line, text
        // 15 put through a format, exists only while this word is nonzero.
        if (load32(0x34AF50) != 0) {
            c(gva::SetScreenItemShown, {2184, 1});
            const GuestVa s = c(gva::GetText, {15, 0});
            c(gva::CrtSprintf, {f.buffer, 0x28BA14, s});
            const GuestVa r = item(items, 2185);
            c(gva::DrawTextScaled, {load32(r + kItemX), load32(r + kItemY), f.buffer, 0, kOne, 0});
        } else {
            c(gva::SetScreenItemShown, {2184, 0});
        }
        head(406);
        // From here the screen's own tables are current; the key lookups below pass no table and
        // index `items`, so key pairs and items have to be changed together.
        store32(kCurrentStyles, 0x276998);
        store32(kCurrentItems, items);
        store32(kCurrentKeyPairs, 0x279AB0);
        // Two lookups: the value picks a 16-bit index, and the index a 40-byte record whose first
        // word is the text's address. Index 3 reads the word at 0x2AC900.
        const GuestVa t = load32(0x2AC888 + 40 * text_of(0x28B67C, value(0)));
        // Of the 19 items 700 to 718 only the one matching the first value is shown; a value above
        // 18 hides them all.
        for (uint32_t i = 0; i <= 18; ++i) c(gva::SetScreenItemShown, {700 + i, i == value(0) ? 1u : 0u});
        text_at(items, 900, t, 0);
        // The three values form one base-3 style index, unique while the second and third stay
        // within 0 to 2. Values 2, 1, 0 give 18 + 3 + 0 = 21, the entry at 0x28B6E2. An entry of
        // -1 turns both texts below to colour 2.
        const uint32_t v = 9 * value(0) + 3 * value(1) + value(2);
        const uint32_t colour = load_s16(0x28B6B8 + 2 * v) == -1 ? 2 : 0;
        text_id_at(items, 901, text_of(0x28B6A4, value(1)), colour);
        text_id_at(items, 902, text_of(0x28B6AC, value(2)), colour);
        if (!question(406, kQuestionText)) arrows(0x28B22C, 0x28B22E, items);
    }
    void option_two() {
        constexpr GuestVa items = 0x2780F0;
        head(157);
        text_id_at(items, 900, text_of(0x2B4E7C, value(0)), 0);
        text_id_at(items, 901, text_of(0x2B4E7C, value(1)), 0);
        // This screen asks no question, so its arrows follow the pads on every frame.
        arrows(0x28B254, 0x28B256, items);
    }
    void option_three() {
        // The formatted line goes to a fixed guest address instead of the frame's buffer.
        constexpr GuestVa items = 0x277910, formatted = 0x34E138;
        head(220);
        const GuestVa t = c(gva::GetTextForm0, {296});
        // The number printed is not the option value but the signed 16-bit table entry it selects,
        // followed by text 296.
        c(gva::CrtSprintf, {formatted, 0x28BA18, static_cast<uint32_t>(static_cast<int32_t>(load_s16(0x2B4E94 + 2 * value(2)))), t});
        text_at(items, 91, formatted, 0);
        text_id_at(items, 90, text_of(0x2B4E84, value(0)), 0);
        text_id_at(items, 92, text_of(0x2B4E7C, value(1)), 0);
        // While the question is up, neither the held sound nor the arrows below are touched.
        if (question(220, kQuestionText)) return;
        // The loop sound restarts on every frame left or right is held on rows 3 and 4.
        for (uint32_t row : {3u, 4u}) {
            if (load32(kCursorIndex) != row) continue;
            if (pad_mask_all() & (kLeft | kRight)) c(gva::PlayHeldSoundC);
            c(gva::StopHeldSoundC);
        }
        arrows(0x28B1E4, 0x28B1E6, items);
    }
    void team_selection() {
        constexpr GuestVa items = 0x27DFC8;
        // These are the calls of head() written out, because the team selection has to be drawn
        // between the sprites and the title.
        c(gva::DrawScreenSprites);
        c(gva::DrawTeamSelection);
        c(gva::DrawScreenTitle, {227});
        c(gva::DrawScreenTexts);
        c(gva::DrawProfileCaption, {kMinusOne, kMinusOne});
        c(gva::DrawTeamStatBars);
        c(gva::UpdateSceneModels);
        c(gva::RenderSceneModels);
        if (question(361, 230)) return;
        // Finds a pad for each side, -1 meaning none. When several pads share a side the
        // highest-numbered one wins, since later passes overwrite earlier ones.
        int32_t p0 = -1, p1 = -1;
        for (uint32_t pad = 0; pad < kPads; ++pad) {
            const int32_t side = load_s16(pad_side(pad));
            if (side == 0) p0 = static_cast<int32_t>(pad);
            else if (side == 1) p1 = static_cast<int32_t>(pad);
        }
        // Set only when exactly one side has a pad: p0 = 2 with p1 = -1 gives 2. With both sides
        // taken, or neither, it stays -1.
        int32_t single = -1;
        if (p0 < 0) single = p1;
        if (p1 < 0) single = p0;
        // Reads one pad's word rather than all four, so one player's input does not move the other
        // side's arrows.
        const auto side_arrows = [&](int32_t pad, GuestVa keys) {
            const uint32_t mask = load32(kPadMask + 4 * static_cast<uint32_t>(pad));
            arrow(items, static_cast<uint32_t>(static_cast<int32_t>(load_s16(keys))), mask, kLeft);
            arrow(items, static_cast<uint32_t>(static_cast<int32_t>(load_s16(keys + 2))), mask, kRight);
        };
        if (load32(kRowState0) == 1 && p0 >= 0) side_arrows(p0, 0x28B308);
        if (load32(kRowState1) == 1 && p1 >= 0) side_arrows(p1, 0x28B312);
        // In row state 3 a lone pad, whichever side it is on, drives the second side's arrows;
        // with two pads in play nothing happens here.
        if (load32(kRowState0) == 3 && single >= 0) side_arrows(single, 0x28B312);
    }

    void loading() {
        // The value grows by a fixed step per call, so the bar's speed follows the frame rate. It
        // is then held to the target and last to the full value, so full wins over a larger
        // target: 98 + 4 with target 120 and full 100 ends at 100.
        rt.fld_f32(kProgressValue);
        rt.fadd(loadf32(kProgressRate));
        rt.fstp_f32(kProgressValue);
        rt.fld_f32(kProgressValue);
        if (rt.fcomp(loadf32(kProgressTarget)) == kAbove) store32(kProgressValue, load32(kProgressTarget));
        rt.fld_f32(kProgressValue);
        if (rt.fcomp(loadf32(kProgressFull)) & (kEqual | kAbove)) store32(kProgressValue, load32(kProgressFull));
        const bool schedule = load32(kFrontEndMode) == kScheduleMode && load32(kFrontEndModeFlag) == 0;
        // The key table chosen here must match the item array used for the store below, as the
        // index is shared between them.
        const int32_t bar = find(kBarKey, schedule ? kScheduleKeys : kPlainKeys);
        if (bar != -1) {
            // Bar scale is value * length / full, so a value of 25 out of 100 with length 200
            // gives 50. It is stored before the sprites are drawn, so this frame shows it.
            rt.fld_f32(kProgressValue);
            rt.fmul(loadf32(kProgressBarLength));
            rt.fdiv(loadf32(kProgressFull));
            rt.fstp_f32((schedule ? kScheduleItems : kPlainItems) + kItemBytes * static_cast<uint32_t>(bar) + kItemScaleX);
        }
        if (!schedule) {
            c(gva::DrawScreenSprites);
            // Picture keys start at 1, so index 0 looks up key 1. A key the table lacks leaves
            // only the sprites.
            const int32_t picture = find(load32(kPictureIndex) + 1, kPictureKeys);
            if (picture != -1) c(gva::DrawScreenQuad, {kPictureItems + kItemBytes * static_cast<uint32_t>(picture), kLoadingStyles});
            return;
        }
        // The calls below pass bare keys with no table, so all four current tables are switched to
        // the schedule's first.
        store32(kCurrentStyles, kLoadingStyles);
        store32(kCurrentItems, kScheduleItems);
        store32(kCurrentTextPairs, kScheduleTexts);
        store32(kCurrentKeyPairs, kScheduleKeys);
        const GuestVa block = load32(kScheduleBlock);
        // Entries are 60 bytes each from offset 16, so entry 2 starts at block + 136. The word at
        // +4 is the stage and the one at +8 the position within it.
        const GuestVa e = block + 16 + 60 * load32(kNextEntry);
        const auto stage_state = [&](uint32_t s) { return load32(block + 3556 + 20 * s); };
        const auto stage_key = [](uint32_t s) { return kStageKeys + kStageStride * s; };
        for (uint32_t s = 0; s < 7; ++s) {
            // Only stages in state 0 have their items shown. The range includes the bar's key, so
            // hiding the bar has to come second; otherwise the sprite pass would draw it without
            // its tint.
            c(gva::SetScreenItemRangeShown, {stage_key(s), stage_key(s) + 0xFFF, stage_state(s) == 0 ? 1u : 0u});
            c(gva::SetScreenItemShown, {stage_key(s) + kStageBar, 0});
        }
        c(gva::DrawScreenSprites);
        struct Tint {
            uint32_t r, g, b;
        };
        constexpr Tint kTints[3] = {{0x43050000, 0x41800000, 0x41880000},   // 133, 16, 17
                                    {0x42680000, 0x42AC0000, 0x42100000},   // 58, 86, 36
                                    {0x42C80000, 0x42C80000, 0x42C80000}};  // 100, 100, 100
        constexpr uint32_t kTintAlpha = 0x432C0000;                         // 172
        for (uint32_t s = 0; s < 7; ++s) {
            c(gva::SetScreenItemShown, {stage_key(s) + kStageBar, 1});
            const uint32_t state = stage_state(s);
            // The test also keeps the index inside kTints; a stage in state 3 or above gets no
            // bar.
            if (state < 3) c(gva::DrawScreenItemColoured, {stage_key(s) + kStageBar, kTints[state].r, kTints[state].g, kTints[state].b, kTintAlpha});
        }
        const uint32_t st = load32(e + 4), pos = load32(e + 8);
        const uint32_t n = c(gva::GetStageSize, {st});
        // For stage 1, position 2 and size 4, entries is 0xA200, cur 0xA202 and last 0xA203. Only
        // stage 6 has a prev, the key just before last: with size 2 these are 0xF200 and 0xF201.
        const uint32_t entries = st * kStageStride + kStageKeys + kEntryKeys;
        const uint32_t cur = entries + pos;
        const uint32_t last = st * kStageStride + n + kStageKeys + kEntryKeys - 1;
        const int32_t prev = st == 6 ? static_cast<int32_t>(st * kStageStride + n + kStageKeys + kEntryKeys - 2) : -1;
        // With position 2, entries 0 and 1 get 0, entry 2 gets 512 and the later ones 768.
        for (int32_t k = 0; k < static_cast<int32_t>(n); ++k) {
            const uint32_t bits = k < static_cast<int32_t>(pos) ? kBefore : k == static_cast<int32_t>(pos) ? kAt : kAfter;
            c(gva::SetScreenItemAlign, {entries + static_cast<uint32_t>(k), bits});
        }
        // Draws a fixed string at the item, then hides the item so that the text pass after it
        // leaves out its own text. A missing record skips only the drawing. The range calls above
        // set the flag afresh on the next frame.
        const auto placeholder = [&](uint32_t key, GuestVa text) {
            const GuestVa r = c(gva::GetScreenItem, {key});
            if (r != 0) c(gva::DrawScreenItemString, {r, text});
            c(gva::SetScreenItemShown, {key, 0});
        };
        // A placeholder stands in only until the current position reaches that key; from then on
        // the entry's own text is drawn.
        if (cur != last) placeholder(last, kLastPlaceholder);
        if (prev >= 0 && cur != static_cast<uint32_t>(prev)) placeholder(static_cast<uint32_t>(prev), kPrevPlaceholder);
        c(gva::DrawScreenTexts);
        // Puts the alignment back to 0, so the bits set for this draw do not linger in the shared
        // items.
        for (int32_t k = 0; k < static_cast<int32_t>(n); ++k) c(gva::SetScreenItemAlign, {entries + static_cast<uint32_t>(k), kBefore});
    }

    void attract() {
        // Splits the clock into whole and fractional parts, 12.75 giving 12 and 0.75; the fraction
        // drives the blinking.
        const GuestVa whole = f.scratch, fraction = f.scratch - 4;
        rt.fld_f32(kScreenClock);
        rt.call(gva::CrtFloatToInt, self);
        store32(whole, cpu.eax);
        rt.fld_f32(kScreenClock);
        rt.fild32(whole);
        rt.fsubp(1);
        rt.fstp_f32(fraction);
        rt.fld_f32(fraction);
        // The prompt is on in two stretches of each unit of the clock: above kBlinkAbove, and
        // strictly between kBlinkFrom and kBlinkTo. Each fcomp pops its operand, which is why the
        // fraction is loaded again.
        bool prompt = rt.fcomp(K(kBlinkAbove)) == kAbove;
        if (!prompt) {
            rt.fld_f32(fraction);
            if (rt.fcomp(K(kBlinkFrom)) == kAbove) {
                rt.fld_f32(fraction);
                prompt = rt.fcomp(K(kBlinkTo)) == kBelow;
            }
        }
        if (prompt) {
            const GuestVa t = c(gva::GetText, {kPromptText, 0});
            c(gva::CrtSprintf, {f.buffer, kPromptFormat, t});
            const GuestVa r = item(kAttractItems, kPromptItem);
            // Returns the shifted coordinate as single-precision bits ready to be pushed, and
            // leaves the FPU stack as it found it.
            const auto shifted = [&](uint32_t offset) {
                rt.fld_f32(r + offset);
                rt.fadd(K(kShadowOffset));
                const uint32_t v = f32_bits(static_cast<float>(rt.st(0)));
                rt.fpop();
                return v;
            };
            const uint32_t sx = shifted(kItemX), sy = shifted(kItemY);
            // The shadow goes first so that the prompt proper covers it.
            c(gva::DrawText, {sx, sy, f.buffer, 1, 1});
            c(gva::DrawText, {load32(r + kItemX), load32(r + kItemY), f.buffer, 5, 1});
        } else {
            store16(kSlot2State, 0);
            store16(kSlot3State, 0);
        }
        for (uint32_t i = 0; i < kRollModels; ++i) {
            const GuestVa y = kRollY + 4 * i;
            rt.fld_f32(y);
            rt.fadd(K(kRollStep));
            rt.fstp_f32(y);
            rt.fld_f32(y);
            // On reaching the top a model is moved down by the roll's length rather than set to a
            // fixed start, so any overshoot is kept and the spacing holds. With top 300 and length
            // 700, 302 becomes -398.
            if (rt.fcomp(K(kRollTop)) & (kEqual | kAbove)) {
                rt.fld_f32(y);
                rt.fsub(K(kRollLength));
                rt.fstp_f32(y);
                // The team passed is the counter plus one. A counter of 49 passes 50, is raised to
                // 50 and wraps to 0, so teams 1 to 50 come round in turn.
                c(gva::ApplyTeamToSceneModel, {i, load32(kNextTeam) + 1});
                store32(kNextTeam, load32(kNextTeam) + 1);
                if (load_s32(kNextTeam) > static_cast<int32_t>(kLastTeamCounter)) store32(kNextTeam, 0);
            }
            store32(f.vec + 0, kRollX);
            store32(f.vec + 4, load32(y));
            store32(f.vec + 8, kRollZ);
            // Positions are set by the numbers 101 to 107, whereas ApplyTeamToSceneModel above
            // takes the same models as 0 to 6.
            c(gva::SetSceneModelPosition, {kFirstRollModel + i, f.vec});
        }
        c(gva::DrawScreenSprites);
        c(gva::UpdateSceneModels);
        c(gva::RenderSceneModels);
        // Render states 8 and 6 are off for this quad only. They are set back to 1 whatever they
        // held before, so later drawing relies on this pair of calls.
        c(gva::EngSetRenderState, {8, 0});
        c(gva::EngSetRenderState, {6, 0});
        const uint32_t quad = c(gva::IsVideoNtsc) != 0 ? kQuadNtsc : kQuadPal;
        c(gva::DrawScreenQuad, {item(kAttractItems, quad), kAttractStyles});
        c(gva::EngSetRenderState, {8, 1});
        c(gva::EngSetRenderState, {6, 1});
        c(gva::RunTimedScreenEffect, {1});
    }

    // false when the title's table sent a pad to code of its own (jumped to).
    bool side_selection() {
        // Clears just the shown bit and keeps the other flags; keys without a record are skipped.
        const auto hide = [&](uint32_t key) {
            const int32_t index = find(key);
            if (index == -1) return;
            const GuestVa r = kSideItems + kItemBytes * static_cast<uint32_t>(index);
            store32(r, load32(r) & ~kShown);
        };
        // Every pad icon is hidden before the sprite pass, which would otherwise draw them all;
        // the loop further down then draws those that apply, one by one.
        for (uint32_t key : {0x2000u, 0x2010u, 0x2020u, 0x2030u}) hide(key);
        for (uint32_t key = 0x2500; key <= 0x2504; ++key) hide(key);
        for (uint32_t i = 0; i < kPads; ++i) {
            hide(0x1000 + i);
            hide(0x1020 + i);
            hide(0x1500 + i);
        }
        for (uint32_t key : {0x3000u, 0x3010u, 0x3020u, 0x3030u}) hide(key);
        for (uint32_t key = 0x3500; key <= 0x3504; ++key) hide(key);
        c(gva::DrawScreenSprites);
        for (uint32_t pad = 0; pad < kPads; ++pad) {
            // Pads of type ten use a second set of icons 0x20 keys higher: pad 1 takes 0x1021
            // instead of 0x1001.
            const uint32_t v = c(gva::PadGetType, {pad & 0xFF}) == kTypeTen ? kTypeTenKeys : 0;
            // Sides -2 to 1 become 0 to 3. The comparison is unsigned, so -3 wraps to 0xFFFFFFFF
            // and the pad is skipped like one above 1.
            const uint32_t q = static_cast<uint32_t>(static_cast<int32_t>(load_s16(pad_side(pad))) + 2);
            if (q > 3) continue;
            // The table is read from guest memory and holds code addresses, so the cases are known
            // by address; which side leads to which case is decided by the table.
            switch (GuestVa body = jump_table_entry(kSideCases, q)) {
                case 0xB21F5:
                    // Drawn with all four colour components at 128.0, unlike the plain draw in the
                    // next case.
                    c(gva::DrawScreenItemColoured, {0x1000 + pad + v, 0x43000000, 0x43000000, 0x43000000, 0x43000000});
                    c(gva::DrawScreenItem, {0x1500 + pad});
                    break;
                case 0xB223F: c(gva::DrawScreenItem, {0x1000 + pad + v}); break;
                case 0xB225D:
                    c(gva::DrawScreenItem, {0x2010 + v});
                    c(gva::DrawScreenItem, {0x2000 + v});
                    c(gva::DrawScreenItem, {0x2500 + pad});
                    break;
                case 0xB229D:
                    c(gva::DrawScreenItem, {0x3010 + v});
                    c(gva::DrawScreenItem, {0x3000 + v});
                    c(gva::DrawScreenItem, {0x3500 + pad});
                    break;
                default: rt.jump_indirect(body); return false;
            }
        }
        c(gva::DrawControllerSlotPanels, {4, 0, 0});
        c(gva::DrawScreenTexts);
        c(gva::DrawScreenTitle, {42});
        return true;
    }

    void fallback() {
        // A nonzero result means the dispatcher has dealt with the screen; otherwise it is drawn
        // as a plain cursor list.
        if (c(gva::DispatchScreenDraw, {load32(kCurrentScreen)}) != 0) return;
        c(gva::DrawScreenSprites);
        c(gva::DrawCursorList);
        c(gva::RunScreenFrame);
    }
};
}  // namespace
}  // namespace guest

// (): the current screen drawn once per frame; nothing at all for a screen above 3 until the
// front end's textures are loaded.
GUEST_FUNCTION(DrawCurrentScreen, 0x0B04F5) {
    constexpr GuestVa self = gva::DrawCurrentScreen;
    const int32_t screen = load_s32(kCurrentScreen);
    // Until the flag is set only screens 1, 2 and 3 pass; 0 and negative values are turned away
    // too. No frame exists yet, so a bare ret is enough.
    if ((load32(kResourceFlags) & kFrontEndLoaded) == 0 && screen != 3 && screen != 2 && screen != 1) return ret();
    frame_enter(kFrameBytes);
    Bodies b{*this, self, frame_of()};
    b.c(gva::SetScreenLight);
    // The dispatch works on this copy, while the test at the end reads the global again and so
    // sees a screen changed by the body.
    store32(b.f.screen, load32(kCurrentScreen));
    // The comparison is unsigned, so a negative screen also goes to the fallback and never indexes
    // the byte table.
    if (load32(b.f.screen) > kLastScreen) {
        b.fallback();
    } else {
        switch (GuestVa body = jump_table_entry(kBodies, load8(kBodyIndex + load32(b.f.screen)))) {
            case 0xB055C: b.option_one(); break;
            case 0xB071E: b.camera_view(); break;
            case 0xB08FB: b.c(gva::DrawControllerConfigScreen); break;
            case 0xB0905: b.match_options(); break;
            case 0xB0CED: b.option_two(); break;
            case 0xB0EBF: b.option_three(); break;
            case 0xB11D7: break;
            case 0xB11DC:
                // Without a glyph table nothing is drawn here, not even the sprites.
                if (load32(kGlyphTable) != 0) {
                    b.c(gva::DrawScreenSprites);
                    b.c(gva::DrawVideoStandardText);
                }
                break;
            case 0xB11F4: break;
            case 0xB11F9: b.c(gva::DrawScreenSprites); break;
            case 0xB1203: b.loading(); break;
            case 0xB17FE: b.attract(); break;
            case 0xB1A77: b.team_selection(); break;
            case 0xB1E2E: b.c(gva::DrawCustomTeamChoiceScreen); break;
            case 0xB1E38: b.c(gva::DrawTeamEditorScreen); break;
            case 0xB1E42:
                // The jumped-to code has taken over the guest frame, so neither frame_leave nor
                // ret may run here.
                if (!b.side_selection()) return;
                break;
            case 0xB22FF:
                b.c(gva::DrawScreenSprites);
                b.c(gva::DrawCursorList);
                break;
            case 0xB230B: b.fallback(); break;
            // An address not listed above is run as guest code in this frame, which it is left to
            // finish; the steps below are skipped.
            default: return jump_indirect(body);
        }
    }
    // Signed, so screens 1 and below never advance the slots from here.
    if (load32(kScreenFrameDone) == 0 && load_s32(kCurrentScreen) > 1) b.c(gva::UpdateScreenEffectSlots);
    frame_leave();
    ret();
}

// (): the front-end scene's directional light: a grey colour and a fixed direction turned into
// two rotations of its node; nothing without a light, a node or a colour.
GUEST_FUNCTION(SetScreenLight, 0x0B24C5) {
    constexpr GuestVa self = gva::SetScreenLight;
    frame_enter(64);
    // Four 16-byte vectors fill the 64-byte frame: the X and Y axes, the direction (100, 100, 100)
    // and the colour, whose four components are all 0.4.
    const GuestVa x = cpu.ebp - 16, y = cpu.ebp - 32, d = cpu.ebp - 48, colour = cpu.ebp - 64;
    store32(x + 0, kOne), store32(x + 4, 0), store32(x + 8, 0);
    store32(y + 0, 0), store32(y + 4, kOne), store32(y + 8, 0);
    store32(d + 0, kHundred), store32(d + 4, kHundred), store32(d + 8, kHundred), store32(d + 12, 0);
    for (uint32_t k = 0; k < 4; ++k) store32(colour + 4 * k, kLightGrey);
    const GuestVa light = call_cdecl(*this, gva::GetDirectionalLight, self);
    // The tests run left to right, so the colour is set only on a light that has a node, and a
    // failed colour call leaves the node unrotated.
    if (light == 0 || load32(light + 4) == 0 || call_cdecl(*this, gva::EngLightSetColor, self, {light, colour}) == 0) {
        frame_leave();
        return ret();
    }
    const GuestVa node = load32(light + 4);
    // The angle comes back on the FPU stack. It is scaled there, rounded to single precision for
    // the argument, then popped to keep the stack balanced.
    push32(d);
    call(gva::Vec3AngleYZ, self);
    pop_args(4);
    fmul(K(kAngleScale));
    const uint32_t a = f32_bits(static_cast<float>(st(0)));
    fpop();
    push32(d);
    call(gva::Vec3AngleXZ, self);
    pop_args(4);
    fmul(K(kAngleScale));
    fadd(K(kAngleOffset));
    const uint32_t b = f32_bits(static_cast<float>(st(0)));
    fpop();
    // The angle from the YZ routine turns the node about X first, then the one from the XZ
    // routine, which also takes an offset, about Y. The last arguments differ, 0 then 2, so the
    // calls cannot be swapped.
    call_cdecl(*this, gva::EngNodeRotate, self, {node, x, a, 0});
    call_cdecl(*this, gva::EngNodeRotate, self, {node, y, b, 2});
    frame_leave();
    ret();
}

// (on): with `on`, effect 89 (60 Hz video) or 90 started 2000 ms after the first call and every
// 10,000 ms after that; with 0 the effect stopped and the state reset.
GUEST_FUNCTION(RunTimedScreenEffect, 0x0B23CB) {
    constexpr GuestVa self = gva::RunTimedScreenEffect;
    frame_enter();
    // Looks the effect up afresh on each use; 0 means it is not available and the callers then
    // leave it alone.
    const auto effect = [&] {
        const uint32_t id = call_cdecl(*this, gva::IsVideoNtsc, self) != 0 ? kEffectNtsc : kEffectPal;
        return call_cdecl(*this, gva::IsValidEffectId, self, {id});
    };
    if (arg32(0) != 0) {
        // The first call after a reset only starts the clock, so the effect never starts on that
        // call unless over 2000 ms pass between the two tick reads.
        if (load32(kTimedState) == 0) {
            store32(kTimedMark, call_cdecl(*this, gva::ReadTickCount, self));
            store32(kTimedState, 1);
        }
        const uint32_t now = call_cdecl(*this, gva::ReadTickCount, self);
        const uint32_t interval = load32(kTimedState) == 1 ? kFirstWait : kRepeatWait;
        // Unsigned subtraction survives the tick counter wrapping: from 0xFFFFFF00 to 0x800 is
        // 0x900, or 2304 ms, which is past the first wait.
        if (now - load32(kTimedMark) > interval) {
            const GuestVa e = effect();
            if (e != 0) call_cdecl(*this, gva::SetEffectActive, self, {e, 1});
            // The mark and state move on even when no effect was found, so the next attempt comes
            // after the long wait, not on the next frame.
            store32(kTimedMark, now);
            store32(kTimedState, 2);
        }
    } else if (load32(kTimedState) != 0) {
        const GuestVa e = effect();
        if (e != 0) call_cdecl(*this, gva::StopEffect, self, {e});
        // With the state back at 0, further calls to stop do nothing, and the next call with `on`
        // begins again with the short wait.
        store32(kTimedState, 0);
    }
    frame_leave();
    ret();
}
