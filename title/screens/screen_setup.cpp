// The screen framework: a screen requested with its half-second transition or opened at once,
// and SetupScreen, which resets what every screen shares, runs the body of numbers 1..18 (chosen
// through the title's jump table), asks the other screens' set-up for every other number and
// makes the number current. The bodies install the screen's tables and whatever else it needs:
// the attract and loading screens, the progress bar, the option screens, the controller
// configuration, the menus, the side and team selections, the custom-team and editor screens.
// Each call pushes the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_names.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/input/input_names.h"
#include "title/match/scene_models/scene_models_names.h"
#include "title/screens/screen_effect_slots.h"
#include "title/screens/screen_items.h"
#include "title/screens/screen_requests.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/soundcues/soundcues_names.h"

// Routines of the flow, which stands beside this one in the layer order, and of families not
// built yet: named here rather than by including their headers.
GUEST_EXTERN(IsVideoNtsc, 0x136C5A)
GUEST_EXTERN(RandomBelow, 0x0710C0)

namespace guest {
namespace {
using namespace screens;

// Entry n - 1 holds the body address for screen number n, so number 1 reads the first entry and
// number 18 the last.
constexpr GuestVa kBodyTable = 0xB011E;
constexpr uint32_t kBodies = 18;
constexpr GuestVa kFrontEndMode = 0x368338, kFrontEndModeFlag = 0x36833C;
// The bar length is the bar item's x scale as it stands; the full value is that scale times the
// style width. progress_bar sets both, and the loading screen zeroes value, target and rate.
constexpr GuestVa kProgressBarLength = 0x34A7F0, kProgressFull = 0x34A7F4, kProgressValue = 0x34AEE8,
                  kProgressTarget = 0x34AEEC, kProgressRate = 0x3438E8, kLoadingPicture = 0x34A90C;
constexpr GuestVa kOptionRow = 0x34AFA0, kCameraViewSetting = 0x389AE8, kSoundSetting = 0x389AF0,
                  kSoundVolume = 0x389AF4;
// The choice word is also the first of four consecutive words, one per pad, that team_selection
// clears. The index word is the second of them (0x34AEF8 + 4 = 0x34AEFC), so a write to either use
// shows in the other.
constexpr GuestVa kCursorListPad = 0x34AFD8, kRowWord = 0x34AEF4, kChoiceWord = 0x34AEF8, kIndexWord = 0x34AEFC;
constexpr GuestVa kTwoWayChoice = 0x28B3A4, kLeftArrowTimer = 0x34AF2C, kRightArrowTimer = 0x34AF3C;
constexpr GuestVa kActionBits = 0x28B3AC;
constexpr GuestVa kProfileStages = 0x34389C;
// A 16-bit signed word inside a record of 904 bytes per pad: pad 1 is at 0x342D9C + 904 =
// 0x343124. Its neighbours belong to the record, so it is read and written as a halfword.
constexpr GuestVa side_word(uint32_t pad) { return 0x342D9C + 904 * pad; }
constexpr uint32_t kPads = 4;
constexpr uint32_t kNtscItem = 112, kPalItem = 113;
constexpr uint32_t kEntryEffect = 102, kEntryStart = 2;
// Floats kept as their f32 bit patterns, because the guest calls take them as plain 32-bit
// argument words.
constexpr uint32_t kF0 = 0, kF1 = 0x3F800000, kF10 = 0x41200000, kF25 = 0x41C80000, kF40 = 0x42200000,
                   kF200 = 0x43480000, kMinus102_4 = 0xC2CCCCCC, kLevel093 = 0x3F6E147B;

// Arguments run styles, items, texts, keys. The four go in together because an index found in the
// key table is only meaningful for the matching item array, and a lookup with keys 0 uses
// whichever key table was installed last.
void tables(GuestVa s, GuestVa i, GuestVa t, GuestVa k) {
    store32(kCurrentStyles, s);
    store32(kCurrentItems, i);
    store32(kCurrentTextPairs, t);
    store32(kCurrentKeyPairs, k);
}
void option_tables(GuestVa s, GuestVa i, GuestVa t, GuestVa k) {
    tables(s, i, t, k);
    store32(kCursorIndex, 0);
}
void slot_id(uint32_t n, uint16_t id) { store16(effect_slot(n) + kSlotEffect, id); }
void slot_state(uint32_t n, uint16_t state) { store16(effect_slot(n) + kSlotState, state); }

// The call names no table, just a key, so the callers here install the screen's tables first.
void show(Routine& rt, uint32_t key, uint32_t shown, GuestVa self) {
    call_cdecl(rt, gva::SetScreenItemShown, self, {key, shown});
}
// One item of each pair is drawn for 60 Hz video, the other for 50 Hz.
void video_items(Routine& rt, GuestVa self) {
    const bool ntsc = call_cdecl(rt, gva::IsVideoNtsc, self) != 0;
    show(rt, kNtscItem, ntsc ? 1 : 0, self);
    show(rt, kPalItem, ntsc ? 0 : 1, self);
}
// Slots 18 and 19 get their periods before the cursor effects are placed. The controller
// configuration calls PlaceCursorEffects directly and so leaves both periods as they were.
void cursor_effects(Routine& rt, GuestVa layout, GuestVa self) {
    store32(effect_slot(18) + kSlotPeriod, kSlotTimed);
    store32(effect_slot(19) + kSlotPeriod, kSlotNever);
    call_cdecl(rt, gva::PlaceCursorEffects, self, {layout});
}
// The item of `key` in `items` by the installed key table (or `keys`), hidden outright.
void hide_item(Routine& rt, GuestVa items, uint32_t key, GuestVa keys, GuestVa self) {
    // The flags are the item's first word, so this clears the placement and text bits along with
    // the shown bit. Setting the shown bit again does not bring the item back as it was.
    store32(item_for_key(rt, items, key, keys, self), 0);
}
void camera_point(Routine& rt, GuestVa point, uint32_t x, uint32_t y, uint32_t z, GuestVa self) {
    call_cdecl(rt, point, self, {x, y, z});
}

// The options screens: the row table before or after their tables, the values shown, the
// backdrop and the entry effect, the cursor effects.
struct OptionScreen {
    GuestVa rows;
    // Whether the option values are loaded before the screen's tables are installed, or after.
    bool rows_first;
    // The screen's four tables in the order tables() takes them, then the layout that both the
    // value display and the cursor effects are given.
    GuestVa s, i, t, k, layout;
};
// Both orders end with the cursor on row 0. In the second the cursor is cleared only after the
// values are loaded, which is why it calls tables() and not option_tables().
void option_rows_and_tables(Routine& rt, const OptionScreen& o, GuestVa self) {
    if (o.rows_first) {
        call_cdecl(rt, gva::LoadOptionValues, self, {o.rows});
        option_tables(o.s, o.i, o.t, o.k);
    } else {
        tables(o.s, o.i, o.t, o.k);
        call_cdecl(rt, gva::LoadOptionValues, self, {o.rows});
        store32(kCursorIndex, 0);
    }
}
void show_values(Routine& rt, const OptionScreen& o, GuestVa self) {
    // Items and keys are passed explicitly, so this call does not lean on the current-table words
    // for them.
    call_cdecl(rt, gva::ShowOptionValues, self, {o.layout, o.i, o.k});
}
void backdrop(Routine& rt, uint32_t slot, GuestVa self) { call_cdecl(rt, gva::ArmScreenEffectEntry, self, {slot}); }
void entry_effect(uint32_t slot) {
    slot_id(slot, kEntryEffect);
    slot_state(slot, kEntryStart);
}

// The progress bar's geometry: the bar item of both loading variants shifted by its length times
// its style's anchor fraction, which is then cleared, so a second run shifts nothing.
void progress_bar(Routine& rt, GuestVa self) {
    const GuestVa a = 0x274790 + kItemBytes * call_cdecl(rt, gva::FindScreenItem, self, {0x5001, 0x274938});
    // The style comes from the first variant's bar item and its anchor serves both variants; the
    // second item's own style index is not read.
    const GuestVa s = 0x273F50 + kStyleBytes * load32(a + kItemStyle);
    store32(kProgressBarLength, load32(a + kItemScaleX));
    rt.fld_f32(a + kItemScaleX);
    rt.fmul(loadf32(s + kStyleWidth));
    rt.fstp_f32(kProgressFull);
    // x becomes x + scale * anchor. With x 320, scale 200 and anchor -0.5 the item moves to 320 -
    // 100 = 220.
    rt.fld_f32(a + kItemScaleX);
    rt.fmul(loadf32(s + kStyleX));
    rt.fadd(loadf32(a + kItemX));
    rt.fstp_f32(a + kItemX);
    // The second variant has its own item array and key table. It is shifted by its own scale, and
    // this must happen while the anchor still holds its value.
    const GuestVa b = 0x28A5A0 + kItemBytes * call_cdecl(rt, gva::FindScreenItem, self, {0x5001, 0x28B050});
    rt.fld_f32(b + kItemScaleX);
    rt.fmul(loadf32(s + kStyleX));
    rt.fadd(loadf32(b + kItemX));
    rt.fstp_f32(b + kItemX);
    // Cleared only after both items have used it; any earlier and the second item would stay
    // unshifted.
    store32(s + kStyleX, 0);
    // The tables installed here are a third item set; the two arrays just adjusted are the ones
    // the loading screen body chooses between.
    tables(0x273F50, 0x274A68, 0x274BB8, 0x274BBC);
    video_items(rt, self);
}

// The action-button table rebuilt from the button configuration: each action takes the first
// column whose code holds the action's bit, or 8.
void rebuild_action_buttons(Routine& rt, GuestVa self) {
    // Configurations 0 to 4 are read, but they are stored under c - 1, so the first goes over as
    // -1 (0xFFFFFFFF).
    for (uint32_t c = 0; c <= 4; ++c) {
        for (uint32_t a = 0; a < 8; ++a) {
            // The word is a bit number, cut to 0..31: a word of 4 gives the bit 0x10.
            const uint32_t bit = 1u << (load32(kActionBits + 4 * a) & 31);
            // The search compares for equality, so a code with further bits set does not match.
            // For bit 0x10 and codes 0x01, 0x02, 0x10 it stops at b = 2; with no match b ends at
            // 8, and that 8 is stored.
            uint32_t b = 0;
            while (b < 8 && call_cdecl(rt, gva::GetButtonConfigCode, self, {c, b}) != bit) ++b;
            call_cdecl(rt, gva::SetActionButton, self, {c - 1, a, b});
        }
    }
}

void controller_configuration(Routine& rt, GuestVa self) {
    // Installed first because the item lookups further down pass keys 0 and so search the current
    // key table.
    option_tables(0x276998, 0x279B48, 0x279FC4, 0x279FD8);
    backdrop(rt, 5, self);
    entry_effect(2);
    // The pad that drove the cursor list becomes the initial choice.
    store32(kChoiceWord, load32(kCursorListPad));
    store32(kIndexWord, 0);
    store32(kRowWord, 0);
    store32(kCursorIndex, 0);
    call_cdecl(rt, gva::PlaceCursorEffects, self, {0x28B668});
    store32(0x34B4B8, 0);
    store32(kTwoWayChoice, 1);
    rebuild_action_buttons(rt, self);
    // Of keys 52 to 58, the items 52, 53 and 55 are shown and 54, 56, 57 and 58 hidden. Only bit 0
    // changes, so flags 0x0021 become 0x0020 and the text alignment survives.
    for (uint32_t key = 52; key <= 58; ++key) {
        const GuestVa item = 0x279B48 + kItemBytes * call_cdecl(rt, gva::FindScreenItem, self, {key, 0});
        const bool shown = key == 52 || key == 53 || key == 55;
        store32(item, shown ? load32(item) | kShown : load32(item) & ~kShown);
    }
    store32(kRightArrowTimer, 0);
    store32(kLeftArrowTimer, load32(kRightArrowTimer));
    call_cdecl(rt, gva::StartScreenItemEffect, self, {10, kF10, kF25});
}

void main_menu(Routine& rt, GuestVa self) {
    // Only 1 to 3 are reset; index 0 is left alone.
    for (uint32_t k = 1; k <= 3; ++k) call_cdecl(rt, gva::ResetProfileAndPage, self, {k, 0xFFFFFFFF});
    store32(kOverlayMode, 0);
    call_cdecl(rt, gva::SetCursorList, self, {0x28BE00});
    call_cdecl(rt, gva::InitScreenItemEffects, self);
    // This body makes no tables() call, so the shared items are looked up through their own key
    // table and not the current one. The item is hidden after the effects are initialised and
    // before they start.
    hide_item(rt, kSharedItems, 23, kSharedKeyPairs, self);
    call_cdecl(rt, gva::StartScreenItemEffects, self);
    backdrop(rt, 5, self);
    // The attract screen's timed effect stopped.
    const uint32_t id = call_cdecl(rt, gva::IsVideoNtsc, self) != 0 ? 89 : 90;
    // The result is used as the effect to stop, not just as a yes or no; 0 means there is nothing
    // to stop.
    const uint32_t effect = call_cdecl(rt, gva::IsValidEffectId, self, {id});
    if (effect != 0) call_cdecl(rt, gva::StopEffect, self, {effect});
    // A pad with a type gets -1, one without gets -2. With only pad 0 present the four words read
    // -1, -2, -2, -2, and team_selection later copies them out with their sign.
    for (uint32_t pad = 0; pad < kPads; ++pad)
        store16(side_word(pad), call_cdecl(rt, gva::PadGetType, self, {pad}) != 0 ? 0xFFFF : 0xFFFE);
    store32(0x343868, 0);
    store32(0x34AF50, 0);
}

void side_selection(Routine& rt, GuestVa self) {
    // With the mode at 0 the loading screen takes its variant with pictures, until something sets
    // the mode to 3 again.
    store32(kFrontEndMode, 0);
    tables(0x27CE10, 0x27E830, 0x27F668, 0x27F680);
    slot_id(2, 98);
    entry_effect(3);
    // Read before the word is set to -1 at the end of this body; the two calls below need the old
    // pad.
    const uint32_t pad = load32(kCursorListPad);
    call_cdecl(rt, gva::SetControllerSide, self, {pad, 0});
    call_cdecl(rt, gva::SetControllerSlotWord2, self, {pad, 0});
    // The two keys are 16-bit values held in the title's data, looked up in the key table
    // installed above.
    for (const GuestVa key : {GuestVa{0x28B5F8}, GuestVa{0x28B60C}}) hide_item(rt, 0x27E830, load16(key), 0, self);
    show(rt, 1365, 1, self);
    show(rt, 1366, 1, self);
    for (uint32_t p = 0; p < kPads; ++p) store16(kProfileStages + 2 * p, 0);
    store32(0x34AF20, 0);
    store32(0x34AF1C, 0);
    store32(kCursorListPad, 0xFFFFFFFF);
}

// One body serves more than one screen number; number 14 alone also prepares the choice lists.
// `locals` is guest stack space for two points of 12 bytes each, and `previous` is the screen
// being left.
void team_selection(Routine& rt, uint32_t number, uint32_t previous, GuestVa locals, GuestVa self) {
    tables(0x27CE10, 0x27DFC8, 0x27E770, 0x27E7B0);
    store32(0x343874, 0);
    store32(0x343880, 0);
    hide_item(rt, 0x27DFC8, 1005, 0, self);
    hide_item(rt, 0x27DFC8, 1006, 0, self);
    call_cdecl(rt, gva::SetSideStageItemsShown, self);
    store32(0x34AF50, 0);
    for (uint32_t k = 0; k < kPads; ++k) {
        store32(kChoiceWord + 4 * k, 0);
        // The signed halfword is widened to a full word, so 0xFFFE is stored as 0xFFFFFFFE and
        // still compares as -2.
        store32(0x343888 + 4 * k, static_cast<uint32_t>(load_s16(side_word(k))));
    }
    if (number == 14) call_cdecl(rt, gva::PrepareTeamChoiceLists, self);
    call_cdecl(rt, gva::ApplySideTeamTextures, self);
    // All fifty models are hidden first and 101 and 102 then shown, so whatever pair was visible
    // before does not matter.
    for (uint32_t id = 101; id <= 150; ++id) call_cdecl(rt, gva::SetSceneModelVisible, self, {id, 0});
    call_cdecl(rt, gva::SetSceneModelVisible, self, {101, 1});
    call_cdecl(rt, gva::SetSceneModelVisible, self, {102, 1});
    // The two models at (-800, 53, 296) and (-800, -106, -292).
    const uint32_t points[2][3] = {{0xC4480000, 0x42540000, 0x43940000}, {0xC4480000, 0xC2D40000, 0xC3920000}};
    // The routine takes a guest address, so each point is copied from the host array into the
    // guest frame: model 101 uses the first 12 bytes, model 102 the next 12.
    for (uint32_t m = 0; m < 2; ++m) {
        for (uint32_t c = 0; c < 3; ++c) store32(locals + 12 * m + 4 * c, points[m][c]);
        call_cdecl(rt, gva::SetSceneModelPosition, self, {101 + m, locals + 12 * m});
    }
    camera_point(rt, gva::SetCameraPointA, kF200, kF40, kF0, self);
    camera_point(rt, gva::SetCameraPointB, kF0, kF40, kF0, self);
    camera_point(rt, gva::SetCameraPointC, kF0, kF1, kF0, self);
    slot_id(4, 103);
    slot_id(2, kEntryEffect);
    // The effect id is set on every entry, but its state is restarted only when coming from screen
    // 6 or 16. From elsewhere the slot's state is left as it is, which is why entry_effect() is
    // not used.
    if (previous == 6 || previous == 16) slot_state(2, kEntryStart);
}

// The sound screen: the chosen sound played at its volume's level, which goes over as an f32.
void play_sound_setting(Routine& rt, GuestVa self) {
    // The level is left on the FPU stack. Four bytes are then reserved on the guest stack and the
    // float popped into them, making it the second argument; the sound is pushed after it as the
    // first, and 8 bytes are dropped at the end.
    level_of_setting(rt, kSoundVolume, self);
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
    push32(load32(kSoundSetting));
    rt.call(gva::PlayExclusiveSound, self);
    pop_args(8);
}
}  // namespace
}  // namespace guest

// (number) -> the number: asked for once the half-second transition has run.
GUEST_FUNCTION(RequestScreen, 0x0AF301) {
    // step_screen_request counts this down frame by frame and opens the screen when it runs out. A
    // second request before then replaces the number and restarts the full half second.
    store32(kScreenTransition, kHalfSecond);
    store32(kRequestedScreen, stack_arg32(0));
    cpu.eax = stack_arg32(0);
    ret();
}

// (number) -> the number: the pending words cleared, then as RequestScreen.
GUEST_FUNCTION(ClearAndRequestScreen, 0x0AF2E5) {
    // Done before the two stores, so the new request is written after whatever this clears.
    call_cdecl(*this, gva::ScreenClearPending, gva::ClearAndRequestScreen);
    store32(kScreenTransition, kHalfSecond);
    store32(kRequestedScreen, stack_arg32(0));
    cpu.eax = stack_arg32(0);
    ret();
}

// (number): set up at once; a pending request and its transition stay.
GUEST_FUNCTION(OpenScreen, 0x0AF318) {
    call_cdecl(*this, gva::ScreenClearPending, gva::OpenScreen);
    call_cdecl(*this, gva::SetupScreen, gva::OpenScreen, {stack_arg32(0)});
    ret();
}

// Opens screen 1 directly, with no transition. For this number SetupScreen skips its update and
// reset of the effect slots.
GUEST_FUNCTION(OpenFirstScreen, 0x0AEF0D) {
    call_cdecl(*this, gva::OpenScreen, gva::OpenFirstScreen, {1});
    ret();
}

// (number)
GUEST_FUNCTION(SetupScreen, 0x0AF32E) {
    constexpr GuestVa self = gva::SetupScreen;
    // 28 bytes: the previous screen number in the top 4, and below it the 24 that team_selection
    // uses for its two points.
    frame_enter(28);
    const GuestVa previous_va = cpu.ebp - 4, locals = cpu.ebp - 28;
    // Saved before any body runs, because the current-screen word is overwritten during set-up
    // while team_selection and the dispatcher still need the old number.
    store32(previous_va, load32(kCurrentScreen));
    const uint32_t number = arg32(0);
    // The first call leaves only quad 0 shown and the second hides that one, so all 64 quads end
    // up hidden with their textures and positions kept.
    call_cdecl(*this, gva::ShowOnlyScreenQuads, self, {0, 0});
    call_cdecl(*this, gva::HideScreenQuads, self, {0, 0});
    store32(kConfirmChoice, 0);
    call_cdecl(*this, gva::StopHeldSoundC, self);
    // A signed test: 1, 0 and negative numbers skip the slot update and reset.
    if (static_cast<int32_t>(number) > 1) {
        call_cdecl(*this, gva::UpdateScreenEffectSlots, self);
        call_cdecl(*this, gva::ResetScreenEffectSlots, self);
    }
    store32(kRepeatMask, 0x3C00);
    // Unsigned, so number 0 wraps to 0xFFFFFFFF and goes to the dispatcher along with 19 and
    // above; 1 to 18 give 0 to 17 and pass.
    if (number - 1 <= kBodies - 1) {
        const GuestVa body = jump_table_entry(kBodyTable, number - 1);
        switch (body) {
            case 0x0AF3A0:  // the attract screen
                // Seen only by the calls made within this body; the store at the end of
                // SetupScreen replaces it with the real number.
                store32(kCurrentScreen, 5);
                tables(0x275170, 0x2759E0, 0x275AA4, 0x275AA8);
                video_items(*this, self);
                slot_id(2, 93);
                break;
            case 0x0AF41B:  // the loading screen, without pictures in mode 3 unless flagged
                // Reset here whatever the number, since the shared reset above runs only for
                // numbers above 1.
                call_cdecl(*this, gva::ResetScreenEffectSlots, self);
                if (load32(kFrontEndMode) == 3 && load32(kFrontEndModeFlag) == 0) {
                    tables(0x273F50, 0x28A5A0, 0x28AF40, 0x28B050);
                } else {
                    tables(0x273F50, 0x274790, 0x274934, 0x274938);
                    video_items(*this, self);
                    store32(kLoadingPicture, call_cdecl(*this, gva::RandomBelow, self, {5}));
                }
                store32(kProgressRate, 0);
                store32(kProgressTarget, load32(kProgressRate));
                store32(kProgressValue, load32(kProgressTarget));
                break;
            case 0x0AF4F5: progress_bar(*this, self); break;
            // Nothing beyond the shared reset: the tables of the screen before stay installed.
            case 0x0AF600: break;
            case 0x0AF605:
                tables(0x273F50, 0x274BC8, 0x274CE0, 0x274CE4);
                video_items(*this, self);
                break;
            case 0x0AF66D: {
                const OptionScreen o{0x28C170, true, 0x276998, 0x2780F0, 0x278614, 0x278640, 0x28B250};
                option_rows_and_tables(*this, o, self);
                show_values(*this, o, self);
                backdrop(*this, 5, self);
                entry_effect(6);
                cursor_effects(*this, o.layout, self);
                break;
            }
            case 0x0AF705: {
                const OptionScreen o{0x28C110, true, 0x276998, 0x277910, 0x27802C, 0x278068, 0x28B1E0};
                option_rows_and_tables(*this, o, self);
                show_values(*this, o, self);
                backdrop(*this, 5, self);
                entry_effect(2);
                cursor_effects(*this, o.layout, self);
                break;
            }
            case 0x0AF79D: {
                const OptionScreen o{0x28C1E0, false, 0x276998, 0x278698, 0x278E60, 0x278EA8, 0x28B288};
                option_rows_and_tables(*this, o, self);
                show_values(*this, o, self);
                // The row starts at the current camera view setting, copied after the option
                // values are loaded.
                store32(kOptionRow, load32(kCameraViewSetting));
                backdrop(*this, 4, self);
                entry_effect(2);
                cursor_effects(*this, o.layout, self);
                break;
            }
            case 0x0AF841: {
                const OptionScreen o{0x28C234, false, 0x276998, 0x278F38, 0x2793EC, 0x279420, 0x28B2D0};
                option_rows_and_tables(*this, o, self);
                // Comes after the option values are loaded, so the sound and volume settings it
                // reads are those in force by then.
                play_sound_setting(*this, self);
                show_values(*this, o, self);
                entry_effect(2);
                backdrop(*this, 5, self);
                cursor_effects(*this, o.layout, self);
                call_cdecl(*this, gva::SetSoundObjectWord476, self, {kLevel093});
                break;
            }
            case 0x0AF907: {
                const OptionScreen o{0x28C1AC, true, 0x276998, 0x279478, 0x279A98, 0x279AB0, 0x28B228};
                // The set-up matching the settings is selected before the option values are loaded
                // for display.
                call_cdecl(*this, gva::SelectSetupForSettings, self);
                option_rows_and_tables(*this, o, self);
                show_values(*this, o, self);
                entry_effect(2);
                backdrop(*this, 5, self);
                cursor_effects(*this, o.layout, self);
                break;
            }
            case 0x0AF9A4: controller_configuration(*this, self); break;
            case 0x0AFBF3:  // a menu on the shared tables
                call_cdecl(*this, gva::InitScreenItemEffects, self);
                call_cdecl(*this, gva::SetCursorList, self, {0x28BDA8});
                break;
            case 0x0AFC0A: main_menu(*this, self); break;
            case 0x0AFD26: side_selection(*this, self); break;
            case 0x0AFE3A: team_selection(*this, number, load32(previous_va), locals, self); break;
            case 0x0B00CB: call_cdecl(*this, gva::SetupCustomTeamChoiceScreen, self); break;
            case 0x0B00D2:
                call_cdecl(*this, gva::SetupTeamEditorScreen, self);
                // The two parameters are read from the title's data as raw words, while effect 11
                // below gets constants.
                call_cdecl(*this, gva::StartScreenItemEffect, self, {10, load32(0x28B390), load32(0x28B394)});
                call_cdecl(*this, gva::StartScreenItemEffect, self, {11, kMinus102_4, kF0});
                break;
            // A table entry not listed above is jumped to with the frame already undone, so that
            // body sees the caller's stack. The store of the current screen below is not reached
            // on this path.
            default: frame_leave(); return jump_indirect(body);
        }
    } else {
        call_cdecl(*this, gva::DispatchScreenSetup, self, {number, load32(previous_va)});
    }
    // Written last, so apart from the attract body this routine leaves the previous number in
    // place while a screen is being set up.
    store32(kCurrentScreen, arg32(0));
    frame_leave();
    ret();
}
