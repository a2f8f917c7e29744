// The custom-team choice screen and the set-ups of it and of the team editor: before editing a
// created team the player chooses a new team from a base team or one already created; the screen
// shows the choices, then the team under the cursor with its name, flashing arrows, five value
// bars and its look on a 3-D model, and a wait box while the team editor opens.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_names.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/effects/effects_names.h"
#include "title/match/players/players_names.h"
#include "title/math/math_names.h"
#include "title/screens/arrow_timers.h"
#include "title/screens/screen_items.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/setup/setup_names.h"
#include "title/setup/side_names.h"
#include "title/text/text_font.h"
#include "title/text/text_names.h"

// Routines of the flow beside this family.
GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(GetTextForm0, 0x0F0B1C)
GUEST_EXTERN(DrawTextById, 0x0F09D9)
GUEST_EXTERN(DrawTextByIdScaled, 0x0F0AB2)
// Routines of other families named by no header.
GUEST_EXTERN(DrawText, 0x0E36BE)
GUEST_EXTERN(EngViewSetFarPlane, 0x1AC995)
GUEST_EXTERN(EngViewSetNearPlane, 0x1AC87D)

namespace guest {
namespace {
using namespace screens;

// Carries the outcome of the choice into both set-ups: the index of a created team, or kNewTeam
// when a base team was taken as the start. The choice's set-up turns it into a selection, and the
// editor's set-up decides from it which team side 0 is built from.
constexpr GuestVa kLastEdited = 0x2B4E74;
constexpr uint32_t kNewTeam = 666;
// kSelection and kEditorRow are one word under two names: the choice's set-up leaves a selection
// there and the editor's set-up overwrites it with row 0, so neither value outlives the change of
// screen.
constexpr GuestVa kChoice = 0x34AEF8, kIndex = 0x34AEFC, kSelection = 0x34AEF4, kEditorRow = 0x34AEF4;
// The mode is 0 while the kind of team is chosen, then the confirmed choice plus one: 1 walks the
// base teams, 2 the created ones. Input other than the offset nudge is taken only while the
// countdown is 0.
constexpr GuestVa kMode = 0x343864, kCountdown = 0x34AE14;
constexpr GuestVa kPage = 0x3438F0;
constexpr uint32_t kTeamBytes = 592;
// The base-team words, 84 bytes into records 0 and 11 of the page, where 0 marks a free record.
// Record 11 starts at 0x3438F0 + 11 * 592 = 0x345260, and 84 more gives 0x3452B4. A change of the
// record size or the page address must be carried into both.
constexpr GuestVa kRecord0InUse = 0x343944, kRecord11InUse = 0x3452B4;
constexpr GuestVa kNextTeam = 0x28B3A0;
constexpr GuestVa kSlots = 0x34A800;
// Byte offsets within one effect slot. State and effect id are 16-bit halves sharing the last
// word; the period is a full word.
constexpr uint32_t kSlotBytes = 12, kSlotPeriod = 4, kSlotState = 8, kSlotEffect = 10;
// Parked in the countdown once it has run out. Being nonzero, it keeps the input blocked and the
// wait box drawn.
constexpr uint32_t kCountdownOpens = static_cast<uint32_t>(-420000);

// The reference copy of the edited team.
constexpr GuestVa kReference = 0x34B260, kReferenceValues = 0x34B28C, kBaseTeam = 0x34B2B4;
// Both addresses lie inside the reference copy, at offsets 88 and 520 of the team record, so they
// move with kReference.
constexpr GuestVa kReferencePlayers = 0x34B2B8, kSlotMembers = 0x34B468;
constexpr uint32_t kBuiltTeam = 64, kSideMembers = 18, kLineUp = 11;

// Screen tables: styles, items, text pairs, keys.
struct Tables {
    GuestVa styles, items, texts, keys;
};
constexpr Tables kChoiceTables{0x275170, 0x275E10, 0x27621C, 0x276230};
constexpr Tables kEditorTables{0x27CE10, 0x27F850, 0x27FE00, 0x27FE18};
// Points the four current-table words at one screen's tables. Lookups that pass 0 for the key
// table depend on this having run for the screen on show.
void install(const Tables& t) {
    store32(kCurrentStyles, t.styles);
    store32(kCurrentItems, t.items);
    store32(kCurrentTextPairs, t.texts);
    store32(kCurrentKeyPairs, t.keys);
}

// Floats are kept as bit patterns because guest arguments are pushed as plain 32-bit words.
constexpr uint32_t kFar = 0x46435000, kNear = 0x41C80000;  // 12500.0, 25.0
constexpr uint32_t kZero = 0, kOne = 0x3F800000, kOneAndHalf = 0x3FC00000, kMinusOne = 0xBF800000;
constexpr uint32_t kPeriodShown = 0x3F8CCCCD;  // 1.1
constexpr GuestVa kModelSpacing = 0x23207C, kRowX = 0x28BCF8, kChoiceRowY = 0x34AF8C, kChoiceRowZ = 0x34AF88;
constexpr GuestVa kEditorLift = 0x231AD4, kEditorShift = 0x23128C, kBenchX = 0x232288, kBenchY = 0x23122C;
constexpr uint32_t kEditorRowX = 0x42200000;  // 40.0

// The drawing's constants and data.
constexpr GuestVa kSharedKeys = 0x275DB0, kSharedItems = 0x275AB8;
constexpr GuestVa kBoxKeys = 0x27F680, kBoxItems = 0x27E830;
constexpr GuestVa kBoxTitleKey = 0x28B59C, kBoxWaitKey = 0x28B57C, kBoxLineKey = 0x28B588;
constexpr GuestVa kSegmentGroup = 0x28B40C, kBoxGroup = 0x28B420;
constexpr GuestVa kBaseValues = 0x28B3D0, kCreatedValues = 0x28B3E4;
constexpr GuestVa kWaitFormat = 0x28BBC0;
constexpr GuestVa kEffectDivX = 0x2313C4, kEffectDivY = 0x232248, kEffectAddX = 0x232298, kEffectAddY = 0x232294;
// kNoticeDrop, kBoxCentreY and kBenchY read the same guest constant, so altering the value there
// shifts the notice, the wait box and the substitutes together.
constexpr GuestVa kNoticeDrop = 0x23122C, kSegmentStep = 0x232290, kBoxCentreX = 0x23228C, kBoxCentreY = 0x23122C;
constexpr GuestVa kBoxDivisor = 0x2311DC;
constexpr uint32_t kChoiceTextX = 0x43FB0000, kChoiceTextWidth = 0x43666666;  // 502.0, 230.4

// `half` must be true for the state and the effect id: a 32-bit store to the state would overwrite
// the effect id, and one to the effect id would run into the next slot. Slot 7's effect id, for
// example, is at 0x34A800 + 84 + 10 = 0x34A85E.
void set_slot(uint32_t slot, uint32_t offset, uint32_t value, bool half) {
    const GuestVa va = kSlots + kSlotBytes * slot + offset;
    if (half) store16(va, static_cast<uint16_t>(value));
    else store32(va, value);
}
}  // namespace
}  // namespace guest

// (): the custom-team choice screen opened: page 0's teams loaded, the camera's planes, the
// selection from the last edited team, side 0's models in a row, the state words, tables, shown
// items, effect slots and the scene with its one model.
GUEST_FUNCTION(SetupCustomTeamChoiceScreen, 0x0B4F00) {
    constexpr GuestVa self = gva::SetupCustomTeamChoiceScreen;
    frame_enter(4);
    const auto c = [&](GuestVa va, std::initializer_list<uint32_t> args = {}) { return call_cdecl(*this, va, self, args); };
    c(gva::ApplyProfileToControllerSlot, {0, kPage, 0});
    c(gva::EngViewSetFarPlane, {c(gva::GetCurrentCamera), kFar});
    c(gva::EngViewSetNearPlane, {c(gva::GetCurrentCamera), kNear});
    // Selection 0 stands for a new team, so created teams are shifted up by one: last edited 3
    // gives selection 4.
    store32(kSelection, load32(kLastEdited) == kNewTeam ? 0 : load32(kLastEdited) + 1);
    for (uint32_t k = 0; k < kSideMembers; ++k) {
        // A member without the flag or without an object is passed over, but its place in the row
        // stays empty, since x comes from k and not from a count of placed models.
        if (c(gva::SideMemberGetFlag, {0, k}) == 0) continue;
        const GuestVa object = c(gva::SideMemberGetObject, {0, k});
        if (object == 0) continue;
        // Member 6 stands exactly at kRowX, member 0 six spacings before it and member 17 eleven
        // after. The cast to signed comes first because an unsigned 0 - 6 would wrap.
        fld(static_cast<double>(static_cast<int32_t>(k) - 6));
        fmul(K(kModelSpacing));
        fadd(K(kRowX));
        const uint32_t x = f32_bits(static_cast<float>(st(0)));
        fpop();
        c(gva::Vec4Set, {c(gva::PlayerPositionAddr, {object}), x, load32(kChoiceRowY), load32(kChoiceRowZ)});
        c(gva::PlaceObjectNode, {object});
    }
    // The mode and the countdown matter most here: a countdown left nonzero by an earlier
    // hand-over would draw the wait box at once and keep presses from being handled.
    for (GuestVa w : {kIndex, kChoice, kLeftArrowTimer, kRightArrowTimer, kMode, kCountdown}) store32(w, 0);
    install(kChoiceTables);
    const auto shown = [&](uint32_t key, bool on) {
        // A key the table lacks gives -1 and is ignored; used as an index it would address memory
        // before the items.
        const int32_t index = static_cast<int32_t>(c(gva::FindScreenItem, {key, kChoiceTables.keys}));
        if (index == -1) return;
        const GuestVa item = kChoiceTables.items + kItemBytes * static_cast<uint32_t>(index);
        store32(item, on ? load32(item) | kShown : load32(item) & ~kShown);
    };
    shown(5, true);
    shown(6, true);
    // These start hidden: the drawing switches 7 and 8 according to the choice, and draws the
    // others itself in modes 1 and 2.
    for (uint32_t key : {7u, 8u, 10u, 11u, 12u, 13u, 14u, 15u, 16u}) shown(key, false);
    // Only slot 6 is started here, by state 2. Slot 3 just receives its effect id and is started
    // when the kind of team is confirmed.
    set_slot(6, kSlotEffect, 102, true);
    set_slot(6, kSlotState, 2, true);
    set_slot(7, kSlotEffect, 101, true);
    set_slot(7, kSlotPeriod, kZero, false);
    set_slot(4, kSlotEffect, 100, true);
    set_slot(3, kSlotEffect, 99, true);
    c(gva::ResetSceneModelsAndCamera);
    c(gva::ShowSceneModelAt, {0, 0xC3A50000, 0x40A00000, 0x432A0000});  // (-330, 5, 170)
    c(gva::SideObjectsRelease, {0});
    store32(kNextTeam, 7);
    frame_leave();
    ret();
}

// (): the team editor opened: tables, camera and planes, side 0 built from the edited team (or
// its base team) with the line-up in a row and the substitutes on one point, the items and the
// state words.
GUEST_FUNCTION(SetupTeamEditorScreen, 0x0B531F) {
    constexpr GuestVa self = gva::SetupTeamEditorScreen;
    frame_enter(4);
    const auto c = [&](GuestVa va, std::initializer_list<uint32_t> args = {}) { return call_cdecl(*this, va, self, args); };
    // Narrows the top of the x87 stack to float bits and pops it, so each computation leaves the
    // stack as it found it.
    const auto pop_float = [&] {
        const uint32_t v = f32_bits(static_cast<float>(st(0)));
        fpop();
        return v;
    };
    install(kEditorTables);
    c(gva::SetCameraPointA, {kZero, 0x41200000, 0x43C80000});  // (0, 10, 400)
    fldz();
    fsub(K(kEditorLift));
    c(gva::SetCameraPointB, {kZero, pop_float(), kZero});
    c(gva::SetCameraPointC, {kZero, kOne, kZero});
    c(gva::EngViewSetFarPlane, {c(gva::GetCurrentCamera), kFar});
    c(gva::EngViewSetNearPlane, {c(gva::GetCurrentCamera), kNear});
    // The base team is the fallback. Team 64 is used only when a created team was chosen and the
    // copy reports success; for a new team the test stops at the first condition and no copy is
    // made.
    uint32_t team = load32(kBaseTeam);
    if (load32(kLastEdited) != kNewTeam &&
        c(gva::TeamCopyRecord, {kBuiltTeam, load32(kBaseTeam), kReference, kReferenceValues, kReferencePlayers, 0}) != 0)
        team = kBuiltTeam;
    c(gva::LoadSideTeam, {team, 0, 1, 1, 1, kSideMembers});
    for (uint32_t k = 0; k < kSideMembers; ++k) {
        // Place k is filled by the member that the team's own order names for it, so the row
        // follows the edited line-up and not the member numbers. A new team starts with the two
        // equal.
        const GuestVa object = c(gva::SideMemberGetObject, {0, load32(kSlotMembers + 4 * k)});
        if (object == 0) continue;
        c(gva::ObjClearFlags, {object, 0x40000});
        c(gva::PickWeightedState, {object, 1});
        uint32_t x, y = kZero;
        if (k < kLineUp) {
            // Places 0 to 10 run from six spacings before the centre to four after it.
            fld(static_cast<double>(static_cast<int32_t>(k) - 6));
            fmul(K(kModelSpacing));
            fadd(static_cast<double>(f32_from_bits(kEditorRowX)));
            fsub(K(kEditorShift));
        } else {
            // No k enters this sum, so places 11 to 17 all land on one point.
            fld(static_cast<double>(f32_from_bits(kEditorRowX)));
            fadd(K(kBenchX));
            fsub(K(kEditorShift));
            y = load32(kBenchY);
        }
        x = pop_float();
        c(gva::Vec4Set, {c(gva::PlayerPositionAddr, {object}), x, y, kZero});
    }
    const auto item = [&](uint32_t key) -> GuestVa {
        const int32_t index = static_cast<int32_t>(c(gva::FindScreenItem, {key, kEditorTables.keys}));
        return index == -1 ? 0 : kEditorTables.items + kItemBytes * static_cast<uint32_t>(index);
    };
    // The whole first word is cleared for these four, while the next loop drops only the shown bit
    // and keeps the other flags.
    for (uint32_t key : {17u, 18u, 19u, 20u})
        if (const GuestVa it = item(key)) store32(it, 0);
    for (uint32_t key : {14u, 15u, 21u, 22u, 24u, 25u, 23u, 27u, 29u, 30u, 28u, 10u, 12u})
        if (const GuestVa it = item(key)) store32(it, load32(it) & ~kShown);
    store32(kEditorRow, 0);
    store32(0x28B3A8, 1);
    store32(0x34AF08, 0);
    store32(kLeftArrowTimer, 0);
    store32(kRightArrowTimer, 0);
    // Clearing the index and the choice loses nothing: the confirm has already copied what the
    // editor needs into kLastEdited and the reference copy.
    store32(kIndex, 0);
    store32(kChoice, 0);
    store32(0x34AF54, 0);
    store32(0x34AF58, 0);
    // This word and the next are the state of UpdateTwoWayChoice: the question closed and the
    // second answer highlighted, so a confirm without a move first returns 0.
    store32(0x34B4B8, 0);
    store32(0x28B3A4, 1);
    store32(0x34AF20, 0);
    store32(0x34AF1C, 0);
    set_slot(6, kSlotEffect, 102, true);
    set_slot(6, kSlotState, 2, true);
    frame_leave();
    ret();
}

// (): the custom-team choice screen drawn: in mode 0 the two choices with a notice where the
// choice cannot be confirmed and the highlight effect; in modes 1 and 2 the team under the
// cursor with its arrows, five value bars and model, and the wait box while the team editor
// opens.
GUEST_FUNCTION(DrawCustomTeamChoiceScreen, 0x0B58F8) {
    constexpr GuestVa self = gva::DrawCustomTeamChoiceScreen;
    frame_enter(0x140);
    // These live in the guest frame, not in host variables, because guest routines receive their
    // addresses and the x87 helpers load from guest memory.
    const GuestVa buffer = cpu.ebp - 0x100, block = cpu.ebp - 0x110, box = cpu.ebp - 0x120;
    const GuestVa offset = cpu.ebp - 0x124, info = cpu.ebp - 0x128;
    const auto c = [&](GuestVa va, std::initializer_list<uint32_t> args = {}) { return call_cdecl(*this, va, self, args); };
    const auto item_in = [&](GuestVa items, GuestVa keys, uint32_t key) {
        return items + kItemBytes * c(gva::FindScreenItem, {key, keys});
    };
    const auto item = [&](uint32_t key, GuestVa keys = 0) { return item_in(kChoiceTables.items, keys, key); };
    const auto pop_float = [&] {
        const uint32_t v = f32_bits(static_cast<float>(st(0)));
        fpop();
        return v;
    };
    const auto quad = [&](GuestVa it) { c(gva::DrawScreenQuad, {it, kChoiceTables.styles}); };

    c(gva::DrawScreenSprites);
    c(gva::DrawScreenTexts);
    c(gva::DrawProfileCaption, {kMinusOne, kMinusOne});
    c(gva::DrawScreenTitle, {78});

    const uint32_t mode = load32(kMode);
    if (mode == 0) {
        const uint32_t choice = load32(kChoice);
        const auto set_shown = [&](uint32_t key, bool on) {
            const GuestVa it = item(key);
            store32(it, on ? load32(it) | kShown : load32(it) & ~kShown);
        };
        set_shown(7, choice == 0);
        set_shown(8, choice != 0);
        const GuestVa shared = item_in(kSharedItems, kSharedKeys, 20);
        c(gva::LayoutText, {kChoiceTextX, load32(shared + kItemY), c(gva::GetTextForm0, {choice == 0 ? 339u : 342u}), 7, kOne, 1, 3,
                            kChoiceTextWidth});
        const auto notice = [&](GuestVa keys, uint32_t text) {
            const GuestVa it = item(4, keys);
            fld_f32(it + kItemY);
            fadd(K(kNoticeDrop));
            c(gva::DrawTextById, {load32(it + kItemX), pop_float(), text, 5, 1});
        };
        // These two conditions mirror the ones that make choose_kind ignore a confirm: a new team
        // needs record 11 free, and an existing one needs record 0 in use. Change them together,
        // or the notice and the input will disagree.
        if (choice == 0 && load32(kRecord11InUse) != 0) notice(0, 346);
        else if (choice == 1 && load32(kRecord0InUse) == 0) notice(kChoiceTables.keys, 348);
        set_slot(4, kSlotPeriod, kPeriodShown, false);
        // The highlight is placed by the chosen item's distance from item 7, scaled to effect
        // space. With choice 0 both items are the same, the distance is 0 and only the added
        // origin remains.
        const GuestVa a = item(choice + 7), b = item(7);
        fld_f32(a + kItemX);
        fsub(loadf32(b + kItemX));
        fdiv(K(kEffectDivX));
        fadd(K(kEffectAddX));
        const uint32_t x = pop_float();
        fld_f32(a + kItemY);
        fsub(loadf32(b + kItemY));
        fdiv(K(kEffectDivY));
        fadd(K(kEffectAddY));
        const uint32_t y = pop_float();
        const GuestVa effect = c(gva::IsValidEffectId, {100});
        if (effect != 0) c(gva::SetEffectPos, {effect, x, y, kZero});
        frame_leave();
        return ret();
    }

    set_slot(4, kSlotPeriod, kZero, false);
    // Gates the labels and value bars: set to 1 once the frame items are drawn, and put back to 0
    // in mode 2 when no created team exists.
    store32(info, 0);
    quad(item(10));
    quad(item(11));
    quad(item(12));
    draw_flashing_arrows([&](uint32_t key) { quad(item(key)); }, 14u, 13u);
    store32(info, 1);
    const uint32_t index = load32(kIndex);
    if (mode == 1) {
        c(gva::DrawScreenItemText, {item(3), 321});
        const GuestVa it = item(4);
        // Base team names are consecutive texts: index 0 draws text 620 and the last index, 49,
        // draws 669.
        c(gva::DrawTextById, {load32(it + kItemX), load32(it + kItemY), 620 + index, 0, 1});
    } else if (mode == 2) {
        c(gva::DrawScreenItemText, {item(3), 322});
        if (load32(kRecord0InUse) != 0) {
            const GuestVa it = item(4);
            // The name is the first field of a team record, so the record's address serves
            // directly as the text.
            c(gva::DrawText, {load32(it + kItemX), load32(it + kItemY), kPage + kTeamBytes * index, 0, 1});
        } else {
            store32(info, 0);
        }
    }
    if (load32(info) == 1) {
        quad(item(15, kChoiceTables.keys));
        quad(item(16, kChoiceTables.keys));
        struct Label {
            uint32_t text;
            GuestVa format;
            uint32_t key;
        };
        constexpr Label kLabels[5] = {{685, 0x28BBAC, 129}, {686, 0x28BBB0, 130}, {688, 0x28BBB4, 131},
                                      {687, 0x28BBB8, 132}, {689, 0x28BBBC, 133}};
        for (const Label& l : kLabels) {
            c(gva::CrtSprintf, {buffer, l.format, c(gva::GetText, {l.text, 0})});
            const GuestVa it = item(l.key, kChoiceTables.keys);
            c(gva::DrawTextScaled, {load32(it + kItemX), load32(it + kItemY), buffer, 0, kOne, 1});
        }
        for (uint32_t k = 0; k < 5; ++k) {
            // Each value has its own routine, reached through one of two parallel tables. Base
            // teams are numbered from 1, hence index + 1; created teams are named by page 0 and
            // the zero-based index.
            const uint32_t v = mode == 1 ? call_cdecl_indirect(*this, load32(kBaseValues + 4 * k), self, {index + 1})
                                         : call_cdecl_indirect(*this, load32(kCreatedValues + 4 * k), self, {0, index});
            // Rounded to the nearest ten, one segment for each: 74 gives 7 segments, 75 gives 8,
            // and anything below 5 draws none.
            const int32_t segments = (static_cast<int32_t>(v) + 5) / 10;
            store32(offset, kZero);
            for (int32_t j = 0; j < segments; ++j) {
                const GuestVa it = item(1000 + k);
                fld_f32(it + kItemX);
                fadd(loadf32(offset));
                c(gva::DrawScreenItemGroupAt, {block, kSegmentGroup, pop_float(), load32(it + kItemY), 0});
                // The offset falls by one step per segment, so segment j is drawn at the item's x
                // minus j steps; it restarts from zero for each bar.
                fld_f32(offset);
                fsub(K(kSegmentStep));
                fstp_f32(offset);
            }
        }
    }
    if (mode == 1) c(gva::ApplyTeamToSceneModel, {0, index + 1});
    else if (mode == 2) c(gva::ApplyTeamToSceneModel, {0, kBuiltTeam});
    c(gva::DrawScreenScene);

    // A confirm sets the countdown to 2. The first draw takes it to 1, the second to 0, which is
    // replaced by kCountdownOpens; later draws decrement that and store it again, so it never
    // returns to 0 here.
    if (load32(kCountdown) != 0) {
        c(gva::UpdateTimedSlots);
        store32(kCountdown, load32(kCountdown) - 1);
        // The width goes through memory because fild32 loads its integer from a guest address; the
        // height below does the same.
        store32(offset, c(gva::GetCameraBufferWidth));
        fild32(offset);
        fsub(K(kBoxCentreX));
        fdiv(K(kBoxDivisor));
        const uint32_t bx = pop_float();
        store32(offset, c(gva::GetCameraBufferHeight));
        fild32(offset);
        fsub(K(kBoxCentreY));
        fdiv(K(kBoxDivisor));
        const uint32_t by = pop_float();
        c(gva::DrawScreenItemGroupAt, {box, kBoxGroup, bx, by, 0});
        // Adds an item's own position to the origin in `box`, which holds it only after the group
        // has been drawn, so the texts must come after that call.
        const auto at = [&](GuestVa key_word, unsigned axis) {
            const GuestVa it = item_in(kBoxItems, kBoxKeys, load32(key_word));
            fld_f32(box + 4 * axis);
            fadd(loadf32(it + (axis == 0 ? kItemX : kItemY)));
            return pop_float();
        };
        c(gva::DrawTextById, {at(kBoxTitleKey, 0), at(kBoxTitleKey, 1), 78, 5, 1});
        c(gva::CrtSprintf, {buffer, kWaitFormat, c(gva::GetTextForm0, {200})});
        c(gva::DrawTextScaled, {at(kBoxWaitKey, 0), at(kBoxWaitKey, 1), buffer, 0, kOneAndHalf, 1});
        c(gva::DrawTextByIdScaled, {at(kBoxLineKey, 0), at(kBoxLineKey, 1), 62, 0, kOneAndHalf, 1});
        // The comparison must be signed: the parked value is negative and would read as a huge
        // count otherwise.
        if (static_cast<int32_t>(load32(kCountdown)) < 1) store32(kCountdown, kCountdownOpens);
    }
    frame_leave();
    ret();
}
