// Screen 39, the save select screen: three columns (the storage unit, its saves, the content
// lines of the selected save with a scroll bar). Accept on a save loads it into the player's
// profile (the load dialog), the new-save button asks for a name and creates the save (the
// create dialog), a tenth save is refused, and a unit short of space offers the console's storage
// management. Each call pushes the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/console/system/system_names.h"
#include "title/files/save_names.h"
#include "title/files/storage_names.h"
#include "title/screens/dialog_box.h"
#include "title/screens/save_profile.h"
#include "title/screens/screen_items.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/screens/storage_variant.h"
#include "title/soundcues/soundcues_names.h"

// Routines of the flow beside this family.
GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(DrawTextById, 0x0F09D9)
// A routine of the text family, which no header names.
GUEST_EXTERN(DrawText, 0x0E36BE)

using namespace screens::profile;
namespace dialog = screens::dialog;
namespace variant = screens::variant;

namespace guest {
namespace {
// The words come in pairs where the screen has two lists: kCounts, kFirstRows and kArrows hold the
// save list's value first and the content list's 4 bytes after it. kUnitOk is a pair too, but
// indexed by unit. kBusy names the running flow, while kPhase tells SaveSelectFrame which question
// the open box is asking.
constexpr GuestVa kColumn = 0x36D1DC, kLine = 0x36D1D8, kCounts = 0x36D1C0, kFirstRows = 0x36D1CC, kUnitOk = 0x36D1F8,
                  kArrows = 0x36D200, kBusy = 0x36D0B4, kPhase = 0x36D0B8, kName = 0x36D1E0, kMessage = 0x36D0C0,
                  kHelpText = 0x36CE70;
constexpr GuestVa kLoadFocusColumn = 0x389BD8, kLoadContentCategory = 0x3899B0;
constexpr GuestVa kCurrentScreen = 0x28B398, kScreenTransition = 0x343848, kRequestedScreen = 0x343898;
// An effect entry is 12 bytes with its state and id as 16-bit words at 8 and 10, so entry 3 has
// its state at 0x34A82C.
constexpr GuestVa kEffectEntries = 0x34A800;
constexpr uint32_t kEffectEntryBytes = 12, kEffectState = 8, kEffectId = 10;
constexpr GuestVa kItemSetStyles = 0x276998, kItemSetItems = 0x27A030, kItemSetTexts = 0x27AC70,
                  kItemSetKeys = 0x27AC80;
constexpr GuestVa kScrollTop = 0x2B3CE8, kScrollBottom = 0x2B3CEC, kScrollShownFrom = 0x2311D8;
constexpr GuestVa kInfoFormat = 0x2B3D1C, kInfoText = 0x2B3D14, kBlocksFormat = 0x2B3D24, kHelpFormat = 0x2B3D2C,
                  kDefaultName = 0x2B3D34;
constexpr GuestVa kCategoryScreens = 0x0F6837;
// Column 0 means no list has the focus. SaveSelectDraw turns it into the save list on its next
// pass and puts it back to 0 if the unit is not listed, so it lasts only while there is nothing to
// choose from.
constexpr uint32_t kNotFocused = 0, kSaves = 1, kContent = 2;
constexpr uint32_t kIdle = 0, kCreating = 1, kLoading = 2;
// The space questions form a chain: 4 asks the first, a yes leads to 41, another yes to 411, and
// answering that launches the storage management. kPhaseName is 0 and so also the resting value; a
// test for it needs a second sign that a box is open.
constexpr uint32_t kPhaseName = 0, kPhaseFull = 1, kPhaseTaken = 2, kPhaseSpace = 4, kPhaseManage = 41,
                   kPhaseBlocks = 411;
// Row r of the saves is item 0xA00 + 16 * r and the content row beside it is one higher, so r = 8
// gives 0xA80 and 0xA81. Nine rows also cover the nine saves the button handler allows, which is
// why the save list has no scroll code here.
constexpr uint32_t kRows = 9, kSaveRowKey = 0xA00, kLineRowKey = 0xA01, kRowKeyStep = 16;
constexpr uint32_t kMaxSaves = 9, kLastInitial = 0x5A;                      // 'Z'
// kUnitOk begins 24 bytes after kName, which leaves room for 20 characters and the closing zero. A
// larger maximum has to stay within that space.
constexpr uint32_t kTitle = 263, kNameChars = 20, kNameWidth = 0x43200000;  // 160.0
constexpr uint32_t kSfxStart = 5172, kSfxNewSave = 5174, kRepeatSteps = 25, kBlocksOfUnit = 11;
constexpr uint32_t kLaunchBlockBytes = 3072;
// The bits of -1.0, used as a float argument and as the position of a scroll thumb that is not
// needed.
constexpr uint32_t kMinusOne = 0xBF800000;

uint32_t unit() {
    return load32(kSelectUnit);
}
// Signed, so that the steps and range tests on the column can go below zero before they are
// clamped.
int32_t column() {
    return static_cast<int32_t>(load32(kColumn));
}
void effect_state(uint32_t entry) {
    store16(kEffectEntries + kEffectEntryBytes * entry + kEffectState, 2);
}
void sfx(Routine& rt, uint32_t id, GuestVa self) {
    call_cdecl(rt, gva::PlaySfx, self, {id, 1, 10, 1});
}
uint32_t text(Routine& rt, uint32_t id, uint32_t form, GuestVa self) {
    return call_cdecl(rt, gva::GetText, self, {id, form});
}
void show(Routine& rt, uint32_t key, bool shown, GuestVa self) {
    call_cdecl(rt, gva::SetScreenItemShown, self, {key, shown ? 1u : 0u});
}

// The screen's boxes, all with title 263: (body, value, flags, edit text, edit maximum, width).
void open_box(Routine& rt, GuestVa body, uint32_t flags, GuestVa edit, uint32_t max, uint32_t width, GuestVa self) {
    call_cdecl(rt, gva::OpenScreenDialog, self, {text(rt, kTitle, 0, self), body, 0, flags, 0, edit, max, width});
}
void open_message(Routine& rt, uint32_t body, uint32_t flags, GuestVa self) {
    call_cdecl(rt, gva::OpenScreenDialogById, self,
               {kTitle, body, 0, flags, 0, 0, variant::kEditMax, variant::kEditWidth});
}
void open_question(Routine& rt, GuestVa body, uint32_t flags, GuestVa self) {
    open_box(rt, body, flags, 0, variant::kEditMax, variant::kEditWidth, self);
}

// The free blocks unit 0 lacks for the console's storage management to make room.
int32_t blocks_to_free(Routine& rt, GuestVa word, GuestVa self) {
    // Unit 0 is asked whichever unit is selected. The word the call fills is taken from 11, so a 4
    // there gives 7; a word above 11 gives a negative result, which both callers pass on
    // unchanged.
    call_cdecl(rt, gva::GetStorageUnitInfo, self, {0, word});
    return static_cast<int32_t>(kBlocksOfUnit) - static_cast<int32_t>(load32(word));
}

// The rows of the save list and, under the selected save, of its content lines.
struct ListDraw {
    // buffer and entry are addresses in SaveSelectDraw's guest frame, so an object of this type
    // must not be used after that frame is left.
    Routine& rt;
    GuestVa self, buffer, entry;
    // Positions are passed on as raw 32-bit words. They hold float bits, as
    // UpdateSaveContentScroll stores its thumb position into the same field, and converting them
    // to integers would change their value.
    static GuestVa item_x(GuestVa item) { return load32(item + screens::kItemX); }
    static GuestVa item_y(GuestVa item) { return load32(item + screens::kItemY); }

    void draw_text(GuestVa item, GuestVa text_va, uint32_t colour) {
        call_cdecl(rt, gva::DrawText, self, {item_x(item), item_y(item), text_va, colour, 1});
    }
    // -> true when the selected save was drawn (in colour 5).
    bool saves() {
        bool selected_drawn = false;
        const uint32_t u = unit();
        for (uint32_t r = 0; r < kRows; ++r) {
            // k is the save and r the row on screen. With first row 0 and three saves, rows 0 to 2
            // are drawn and r = 3 ends the loop.
            const int32_t k = static_cast<int32_t>(load32(kFirstRows)) + static_cast<int32_t>(r);
            if (k >= static_cast<int32_t>(call_cdecl(rt, gva::CountUnitSaves, self, {u}))) break;
            const GuestVa item = call_cdecl(rt, gva::GetScreenItem, self, {kSaveRowKey + kRowKeyStep * r});
            if (item == 0) continue;
            // The word is tested after the copy to see whether there is a text to show for an
            // unusable save, so it must not still hold the previous row's value.
            store32(entry, 0);
            const GuestVa d = call_cdecl(rt, gva::CopyUnitSave, self, {u, static_cast<uint32_t>(k), entry});
            // The test is for column 1 or higher, so the chosen save stays highlighted while the
            // focus is on its content lines.
            const uint32_t colour = column() >= 1 && k == static_cast<int32_t>(load32(kSelectIndex)) ? 5 : 0;
            // A usable save is drawn with its own descriptor as the text, as the name stands at
            // its start. An unusable one gets the text the copy left in entry, or text 343 if
            // there is none, both in colour 2 even when selected, and does not count as the
            // selected save drawn.
            if (save_readable(d)) {
                draw_text(item, d, colour);
                if (colour == 5) selected_drawn = true;
            } else if (load32(entry) != 0) {
                draw_text(item, load32(entry), 2);
            } else {
                call_cdecl(rt, gva::DrawTextById, self, {item_x(item), item_y(item), 343, 2, 1});
            }
        }
        // False also when no column has the focus or the selected save lies outside the rows; the
        // caller then draws no content lines.
        return selected_drawn;
    }
    void content(GuestVa category, GuestVa index) {
        const int32_t n = static_cast<int32_t>(call_cdecl(rt, gva::CountSaveContentLines, self));
        for (uint32_t r = 0; r < kRows; ++r) {
            // The second first-row word applies here. UpdateSaveContentScroll must have run
            // earlier in the draw, or the selected line could lie outside these nine rows.
            const int32_t k = static_cast<int32_t>(load32(kFirstRows + 4)) + static_cast<int32_t>(r);
            if (k >= n) break;
            const GuestVa item = call_cdecl(rt, gva::GetScreenItem, self, {kLineRowKey + kRowKeyStep * r});
            if (item == 0) continue;
            const uint32_t colour = column() >= 2 && k == static_cast<int32_t>(load32(kLine)) ? 5 : 0;
            // The category and index words are outputs the call writes for a line that exists, so
            // they need real addresses although nothing in this draw reads them.
            call_cdecl(rt, gva::DescribeSaveContentLine, self, {static_cast<uint32_t>(k), buffer, category, index});
            draw_text(item, buffer, colour);
        }
    }
};

// The same four conditions as IsStorageUnitListed, read straight from the unit's list; 7 is the
// result of a failed listing. A change to one test belongs in the other as well, or the rows and
// the focus would disagree about the unit.
bool unit_ok(uint32_t u) {
    const GuestVa list = storage::unit_list(u);
    return load32(list + storage::kListPresent) != 0 && load32(list + storage::kListResult) != 7 &&
           load32(list + storage::kListListed) != 0 && load32(list + storage::kListSettled) != 0;
}
}  // namespace
}  // namespace guest

// () -> 1: the screen's item set, focus on the save list, the screen's words cleared.
GUEST_FUNCTION(SaveSelectSetup, 0x0F4FF3) {
    store32(screens::kCurrentStyles, kItemSetStyles);
    store32(screens::kCurrentItems, kItemSetItems);
    store32(screens::kCurrentTextPairs, kItemSetTexts);
    store32(screens::kCurrentKeyPairs, kItemSetKeys);
    // Entry 3 gets both an id and state 2, while entry 4 gets its id alone and keeps its state.
    store16(kEffectEntries + kEffectEntryBytes * 3 + kEffectId, 102);
    store16(kEffectEntries + kEffectEntryBytes * 3 + kEffectState, 2);
    store16(kEffectEntries + kEffectEntryBytes * 4 + kEffectId, 106);
    store32(kColumn, 0);
    // The clear just above makes this test hold, so setup ends with the focus on the saves.
    // SaveSelectDraw repeats the test each time because the column can return to 0 later.
    if (load32(kColumn) == 0) store32(kColumn, kSaves);
    store32(kSelectUnit, 0);
    store32(kSelectIndex, 0);
    store32(kPhase, 0);
    store32(kBusy, kIdle);
    for (uint32_t i = 0; i < 2; ++i) {
        store32(kFirstRows + 4 * i, 0);
        store32(kCounts + 4 * i, 0);
        store32(kArrows + 4 * i, 0);
    }
    // Together with the idle kBusy this marks that no load or create dialog is running;
    // SaveSelectDraw wants both before it watches the units.
    store32(kVariantKind, 0);
    cpu.eax = 1;
    ret();
}

// (): the content list's first row kept around the selected line, its scroll thumb and arrows.
GUEST_FUNCTION(UpdateSaveContentScroll, 0x0F59E0) {
    constexpr GuestVa self = gva::UpdateSaveContentScroll;
    constexpr uint32_t kVisible = 8, kThumbFrom = 10;
    frame_enter(4);
    const GuestVa pos = cpu.ebp - 4;
    const bool focused = load32(kColumn) == kContent;
    const GuestVa first = kFirstRows + 4;
    if (static_cast<int32_t>(load32(kLine)) < static_cast<int32_t>(load32(first))) store32(first, load32(kLine));
    if (static_cast<int32_t>(load32(first) + kVisible) < static_cast<int32_t>(load32(kLine)))
        store32(first, load32(kLine) - kVisible);
    // SaveSelectFrame stores this count. Up to nine lines fit without scrolling, and sending them
    // to the other branch also keeps the divisor count - 9 from being zero or negative.
    const int32_t count = static_cast<int32_t>(load32(kCounts + 4));
    if (count < static_cast<int32_t>(kThumbFrom)) {
        store32(pos, kMinusOne);
    } else {
        // The position is top + (bottom - top) / (count - 9) * first. With 12 lines there are
        // three steps: first row 0 puts the thumb at the top, 1 a third of the way down and 3 at
        // the bottom.
        fld_f32(kScrollBottom);
        fsub(loadf32(kScrollTop));
        fld(static_cast<double>(count - static_cast<int32_t>(kRows)));
        fdivp(1);
        fld(static_cast<double>(static_cast<int32_t>(load32(first))));
        fmulp(1);
        fadd(loadf32(kScrollTop));
        fstp_f32(pos);
    }
    fld_f32(pos);
    // The thumb shows when its position is at or above kScrollShownFrom in value; one comparison
    // thus serves both branches, the -1.0 standing for no thumb.
    const bool visible = (fcomp(K(kScrollShownFrom)) & (kAbove | kEqual)) != 0;
    const uint32_t arrow = load32(kArrows + 4);
    // Each part exists in a focused and an unfocused form, of which one is shown. The two arrows
    // belong to the focused form, and the one whose direction was just pressed (1 up, 2 down) is
    // hidden until SaveSelectPadState clears the mark.
    show(*this, 0x71, focused, self);
    show(*this, 0x70, !focused, self);
    show(*this, 0x73, focused && arrow != 1, self);
    show(*this, 0x72, focused && arrow != 2, self);
    show(*this, 0x74, focused && visible, self);
    show(*this, 0x75, !focused && visible, self);
    if (visible) {
        // Both thumbs are moved, not just the visible one, so that a change of focus swaps them at
        // the same height.
        for (const uint32_t key : {0x74u, 0x75u}) {
            const GuestVa item = call_cdecl(*this, gva::GetScreenItem, self, {key});
            if (item != 0) store32(item + screens::kItemY, load32(pos));
        }
    }
    frame_leave();
    ret();
}

// () -> 1: the three columns, the unit watch while idle, the open box and the screen title.
GUEST_FUNCTION(SaveSelectDraw, 0x0F50D6) {
    constexpr GuestVa self = gva::SaveSelectDraw;
    constexpr uint32_t kLocals = 0x54;
    frame_enter(kLocals);
    // The text buffer is the top 64 bytes of the frame, the size DescribeSaveContentLine's copies
    // are cut to. The texts formatted into it below must also fit 63 characters and a zero.
    const GuestVa buffer = cpu.ebp - 0x40, entry = cpu.ebp - 0x44, info = cpu.ebp - 0x48, category = cpu.ebp - 0x4C,
                  index = cpu.ebp - 0x50;
    if (load32(kColumn) == 0) store32(kColumn, kSaves);
    for (uint32_t i = 0; i < 2; ++i)
        if (static_cast<int32_t>(load32(kFirstRows + 4 * i)) < 0) store32(kFirstRows + 4 * i, 0);
    // The selection may have lost its basis since the last draw. An unlisted unit takes the focus
    // away altogether; a selected save that cannot be used sends it from the content lines back to
    // the saves.
    if (call_cdecl(*this, gva::IsStorageUnitListed, self, {unit()}) == 0) {
        if (column() > 0) store32(kColumn, kNotFocused);
    } else if (call_cdecl(*this, gva::IsSaveReadable, self, {unit(), load32(kSelectIndex)}) == 0 && column() > 1) {
        store32(kColumn, kSaves);
    }
    // This comes before the sprites because it sets which scroll parts are shown and where the
    // thumb stands.
    call_cdecl(*this, gva::UpdateSaveContentScroll, self);
    call_cdecl(*this, gva::DrawScreenSprites, self);
    call_cdecl(*this, gva::DrawScreenTexts, self);
    call_cdecl(*this, gva::DrawProfileCaptionDefault, self);

    // While a flow runs the unit watch is skipped, so the unit and save it was started for do not
    // change under it.
    const bool idle = load32(kBusy) == kIdle && load32(kVariantKind) == 0;
    if (idle) {
        call_cdecl(*this, gva::StorageScreenStep, self);
        const uint32_t old = unit();
        // When the selected unit is gone, the step with -1 supplies another. The comparison with 1
        // is unsigned, so a result of -1 is caught along with 2 and above, and unit 0 is taken
        // instead.
        if (load32(storage::unit_list(unit()) + storage::kListPresent) == 0) {
            store32(kSelectUnit, call_cdecl(*this, gva::StepStorageUnit, self, {0xFFFFFFFF}));
            if (unit() > 1) store32(kSelectUnit, 0);
        }
        // A box still open would ask about the old unit, and the old save index and line mean
        // nothing on the new one, so all of them go.
        if (unit() != old) {
            call_cdecl(*this, gva::ScreenClearPending, self);
            store32(kColumn, 0);
            store32(kSelectIndex, 0);
            store32(kLine, 0);
        }
    }
    // Clearing the line also brings the content list back to its top, since the next scroll update
    // lowers the first row to the line.
    if (load32(kColumn) == 0) store32(kLine, 0);
    show(*this, 3, true, self);
    show(*this, 4, true, self);

    ListDraw rows{*this, self, buffer, entry};
    for (const auto& [key, id] : {std::pair{17u, 416u}, std::pair{18u, 123u}}) {
        const GuestVa item = call_cdecl(*this, gva::GetScreenItem, self, {key});
        if (item != 0)
            call_cdecl(*this, gva::DrawTextById, self, {ListDraw::item_x(item), ListDraw::item_y(item), id, 7, 1});
    }
    const GuestVa free_text = call_cdecl(*this, gva::GetStorageUnitInfo, self, {0, info});
    // buffer is shared, so each text has to be drawn before the next is formatted. The blocks line
    // below uses the value GetStorageUnitInfo returned, not the word it was given to fill.
    call_cdecl(*this, gva::CrtSprintf, self, {buffer, kInfoFormat, kInfoText, text(*this, 543, 0, self)});
    if (const GuestVa item = call_cdecl(*this, gva::GetScreenItem, self, {19})) rows.draw_text(item, buffer, 5);
    call_cdecl(*this, gva::CrtSprintf, self, {buffer, kBlocksFormat, free_text, text(*this, 564, 0, self)});
    if (const GuestVa item = call_cdecl(*this, gva::GetScreenItem, self, {20})) rows.draw_text(item, buffer, 0);

    for (uint32_t u = 0; u < 2; ++u) store32(kUnitOk + 4 * u, unit_ok(u) ? 1 : 0);
    if (load32(kUnitOk + 4 * unit()) == 1 &&
        static_cast<int32_t>(call_cdecl(*this, gva::CountUnitSaves, self, {unit()})) > 0) {
        // The content lines belong to the selected save, so they are drawn only when its row was
        // drawn as a usable one.
        if (rows.saves()) rows.content(category, index);
    }
    // With no flow running, a box left open has no ready unit to act on and is cleared before
    // RunScreenFrame runs.
    if (load32(kBusy) == kIdle && load32(kVariantKind) == 0 &&
        call_cdecl(*this, gva::IsStorageUnitReady, self, {unit()}) == 0)
        call_cdecl(*this, gva::ScreenClearPending, self);
    // Phase 0 alone does not prove that the name box is open, hence the test of the text-entry
    // flag before its help line is drawn.
    if (call_cdecl(*this, gva::RunScreenFrame, self) != 0 && load32(kPhase) == kPhaseName &&
        (load32(dialog::kFlags) & dialog::kTextEntry) != 0) {
        const GuestVa first = text(*this, 353, 0, self), second = text(*this, 355, 0, self);
        call_cdecl(*this, gva::CrtSprintf, self, {kHelpText, kHelpFormat, first, second});
        call_cdecl(*this, gva::DrawDialogNoteText, self, {kHelpText, 7});
    }
    call_cdecl(*this, gva::DrawScreenTitle, self, {53});
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (code, pad) -> 1: nothing while a flow runs; the new-save button, back, accept on a save, the
// steps within a column and between the columns.
GUEST_FUNCTION(SaveSelectButton, 0x0F5D92) {
    constexpr GuestVa self = gva::SaveSelectButton;
    const uint32_t code = stack_arg32(0), pad = stack_arg32(1);
    // Stored before the busy test, so SaveSelectPadState knows the last pad even for a button that
    // is otherwise ignored.
    store32(dialog::kLastButtonPad, pad);
    if (load32(kBusy) != kIdle) {
        cpu.eax = 1;
        return ret();
    }
    const GuestVa repeat = dialog::kKeyRepeat + 4 * pad;
    const uint32_t u = unit();
    if ((code & 4) != 0) {
        call_cdecl(*this, gva::StartScreenItemEffect, self, {11, 0xC3020000, 0x41D00000});  // -130.0, 26.0
        effect_state(11);
        sfx(*this, kSfxNewSave, self);
        // Space is checked before the number of saves, and only on a listed unit. A unit that is
        // both short of space and full therefore gets the space question.
        if (load32(storage::unit_list(u) + storage::kListListed) != 0 &&
            static_cast<int32_t>(call_cdecl(*this, gva::GetUnitFreeKB, self, {u})) <
                static_cast<int32_t>(call_cdecl(*this, gva::GetSaveSizeKB, self))) {
            call_cdecl(*this, gva::CrtSprintf, self, {kMessage, text(*this, 566, 1, self)});
            open_question(*this, kMessage, dialog::kYesNo, self);
            store32(kPhase, kPhaseSpace);
        } else if (static_cast<int32_t>(call_cdecl(*this, gva::CountUnitSaves, self, {u})) <
                   static_cast<int32_t>(kMaxSaves)) {
            store32(kColumn, 0);
            store32(kSelectIndex, 0);
            store32(kLine, 0);
            call_cdecl(*this, gva::CrtStrcpy, self, {kName, kDefaultName});
            // The first letter is raised until the name is free on the unit: if it began as 'A'
            // and the 'A' and 'B' names existed, the box would offer 'C'. The loop stops at 'Z'
            // even if that name exists; the answer to the box is then checked by
            // StartCreateSaveDialog.
            while (call_cdecl(*this, gva::UnitHasSaveNamed, self, {unit(), kName}) != 0 &&
                   load_s8(kName) < static_cast<int32_t>(kLastInitial))
                store8(kName, static_cast<uint8_t>(load8(kName) + 1));
            open_box(*this, text(*this, 443, 1, self), dialog::kTextEntry | dialog::kChooser, kName, kNameChars,
                     kNameWidth, self);
            store32(kPhase, kPhaseName);
        } else {
            open_message(*this, 441, 0x101, self);
            store32(kPhase, kPhaseFull);
        }
    }
    if ((code & 0xC3) != 0) {
        // Accept wins when it comes together with another bit of the mask; without it, any of the
        // others means back to screen 38.
        if ((code & dialog::kAccept) == 0) {
            sfx(*this, dialog::kSfxBack, self);
            effect_state(1);
            call_cdecl(*this, gva::ClearAndRequestScreen, self, {38});
        } else {
            sfx(*this, dialog::kSfxAccept, self);
            if (column() > 0) {
                // A nonzero answer means the load has begun. From then on kBusy blocks further
                // buttons and SaveSelectFrame carries the flow on; on zero the screen stays as it
                // was.
                if (call_cdecl(*this, gva::StartLoadSaveDialog, self,
                               {unit(), load32(kSelectIndex), 0, kMinusOne, kMinusOne, 0, 1}) != 0) {
                    store32(kBusy, kLoading);
                    sfx(*this, kSfxStart, self);
                    call_cdecl(*this, gva::ClearAndRequestScreen, self, {0xFFFFFFFF});
                }
                effect_state(0);
            }
        }
    }
    // A press with a sideways bit is left to the column code below, so a diagonal moves between
    // columns and not within one.
    if ((code & 0x3000) != 0 && (code & 0xC00) == 0) {
        const bool up = (code & dialog::kUp) != 0;
        const int32_t d = up ? -1 : 1;
        switch (column()) {
            // The focus is here while the unit is not listed, which lets the player still move to
            // the other one. The save and line restart at 0, as they counted within the old unit.
            case 0: {
                int32_t v = static_cast<int32_t>(unit()) + d;
                if (v < 0) v = 0;
                if (v > 1) v = 1;
                if (static_cast<uint32_t>(v) != unit()) {
                    store32(kSelectUnit, static_cast<uint32_t>(v));
                    store32(kSelectIndex, 0);
                    store32(kLine, 0);
                    sfx(*this, dialog::kSfxMove, self);
                }
                break;
            }
            case 1: {
                // The clamped i only decides whether there is a neighbour; StepToReadableSave
                // picks the real target. From save 2 of five with 3 and 4 unusable, i is 3, the
                // walk tries 3, 4 and the clamped 4 again, and returns 2: the selection stays,
                // though the sound plays.
                int32_t i = static_cast<int32_t>(load32(kSelectIndex)) + d;
                if (i < 0) i = 0;
                const int32_t last = static_cast<int32_t>(call_cdecl(*this, gva::CountUnitSaves, self, {unit()})) - 1;
                if (i > last) i = last;
                if (i != static_cast<int32_t>(load32(kSelectIndex))) {
                    store32(kSelectIndex, call_cdecl(*this, gva::StepToReadableSave, self,
                                                     {load32(kSelectIndex), static_cast<uint32_t>(d)}));
                    sfx(*this, dialog::kSfxMove, self);
                }
                store32(kArrows, up ? 1 : 2);
                break;
            }
            case 2: {
                int32_t j = static_cast<int32_t>(load32(kLine)) + d;
                if (j < 0) j = 0;
                const int32_t last = static_cast<int32_t>(call_cdecl(*this, gva::CountSaveContentLines, self)) - 1;
                if (j > last) j = last;
                if (j != static_cast<int32_t>(load32(kLine))) {
                    store32(kLine, static_cast<uint32_t>(j));
                    sfx(*this, dialog::kSfxMove, self);
                }
                store32(kArrows + 4, up ? 1 : 2);
                // Stepping through content lines halves the pad's repeat word, for instance 25 to
                // 12; steps in the other two columns leave it alone.
                store32(repeat, static_cast<uint32_t>(static_cast<int32_t>(load32(repeat)) / 2));
                break;
            }
            default: break;
        }
    }
    if ((code & 0xC00) != 0) {
        int32_t c = column() + ((code & dialog::kLeft) != 0 ? -1 : 1);
        if (c < 0) c = 0;
        if (c > 2) c = 2;
        // Left from the saves would give 0, which is not a column the player can choose, so it is
        // turned back into 1.
        if (c == 0) c = 1;
        // The saves need a listed unit with at least one save, the content lines a selected save
        // that can be used. SaveSelectDraw would take the focus away again if it were given
        // without these.
        bool allowed = false;
        if (c == 1)
            allowed = call_cdecl(*this, gva::IsStorageUnitListed, self, {unit()}) != 0 &&
                      static_cast<int32_t>(call_cdecl(*this, gva::CountUnitSaves, self, {unit()})) >= 1;
        else
            allowed = call_cdecl(*this, gva::IsSaveReadable, self, {unit(), load32(kSelectIndex)}) != 0;
        if (allowed) {
            if (c != column()) {
                store32(kColumn, static_cast<uint32_t>(c));
                sfx(*this, dialog::kSfxMove, self);
            }
            store32(repeat, kRepeatSteps);
        }
    }
    cpu.eax = 1;
    ret();
}

// (held, changed, pad) -> 1: the arrow marks cleared once the last button's pad lets go.
GUEST_FUNCTION(SaveSelectPadState, 0x0F6362) {
    const uint32_t held = stack_arg32(0), pad = stack_arg32(2);
    // The arrows stay marked until the pad that pressed last holds nothing and its repeat word has
    // gone negative; another pad's release does not clear them.
    if (load32(dialog::kLastButtonPad) == pad && static_cast<int32_t>(load32(dialog::kKeyRepeat + 4 * pad)) < 0 &&
        held == 0) {
        store32(kArrows, 0);
        store32(kArrows + 4, 0);
    }
    cpu.eax = 1;
    ret();
}

// () -> 1: the counts, the running flow or the answer of the screen's open box.
GUEST_FUNCTION(SaveSelectFrame, 0x0F639D) {
    constexpr GuestVa self = gva::SaveSelectFrame;
    frame_enter(kLaunchBlockBytes + 4);
    // The launch block fills the top 3072 bytes of the frame and the info word lies just below it.
    const GuestVa block = cpu.ebp - kLaunchBlockBytes, info = cpu.ebp - kLaunchBlockBytes - 4;
    store32(kCounts, call_cdecl(*this, gva::CountUnitSaves, self, {unit() & 0xFF}));
    store32(kCounts + 4, call_cdecl(*this, gva::CountSaveContentLines, self));
    // Read once for the whole frame. A flow that ends below sets kBusy to idle, but the box code
    // at the end still sees the old value and waits for the next frame.
    const uint32_t busy = load32(kBusy);
    // The flow has reached its failure box or a later step, and the player has accepted that box.
    const bool finished = static_cast<int32_t>(load32(kVariantStep)) >= variant::kStepFailureBox &&
                          load32(dialog::kState) == dialog::kAccepted;
    if (busy == kCreating) {
        // A cleared kind means the create flow is over. After an accepted failure the last branch
        // clears the kind, and kBusy follows one frame later through this test.
        if (load32(kVariantKind) == 0) {
            store32(kBusy, kIdle);
        } else if (!finished) {
            call_cdecl(*this, gva::BuildScreenVariant, self);
        } else {
            call_cdecl(*this, gva::ScreenClearPending, self);
            store32(kVariantState, 0);
            store32(kVariantKind, 0);
        }
    } else if (busy == kLoading) {
        if (load32(kVariantKind) == 0) {
            store32(kBusy, kIdle);
            uint32_t next = 6;
            const uint32_t category = load32(kLoadContentCategory);
            // Screen 6 is the default. Another is chosen when the load was not made from the save
            // list and the category is 0 to 3; that bound also keeps the lookup within the table's
            // four entries.
            if (load32(kLoadFocusColumn) != 1 && category <= 3) {
                switch (const GuestVa entry = jump_table_entry(kCategoryScreens, category)) {
                    case 0x0F6434: next = 8; break;
                    case 0x0F6440: next = 34; break;
                    case 0x0F644C: next = 21; break;
                    case 0x0F6458: next = 28; break;
                    // An entry other than the four known ones is jumped to directly, and the frame
                    // has to be left first because this routine does not return here.
                    default: frame_leave(); return jump_indirect(entry);
                }
            }
            store32(kRequestedScreen, next);
        } else if (!finished) {
            call_cdecl(*this, gva::BuildScreenVariant, self);
        } else {
            call_cdecl(*this, gva::ScreenClearPending, self);
            store32(kVariantState, 0);
            store32(kVariantKind, 0);
            store32(kCurrentScreen, 39);
            store32(kScreenTransition, kMinusOne);
        }
    }
    if (busy == kIdle && load32(dialog::kState) != dialog::kNone) {
        // The answers are copied before the switch, since its cases clear the box or open another
        // one over it.
        const bool accepted = load32(dialog::kState) == dialog::kAccepted;
        const bool answered = accepted || load32(dialog::kState) == dialog::kCancelled;
        const bool yes = load32(dialog::kValue0) != 0;
        switch (load32(kPhase)) {
            case kPhaseName:
                if (accepted) {
                    call_cdecl(*this, gva::ScreenClearPending, self);
                    sfx(*this, kSfxStart, self);
                    // The typed name is read through kEditText after the box was cleared, so
                    // ScreenClearPending must leave that word and the text behind it intact. Zero
                    // means the create did not start, and message 442 is shown instead.
                    if (call_cdecl(*this, gva::StartCreateSaveDialog, self, {unit(), load32(dialog::kEditText)}) == 0) {
                        open_message(*this, 442, 0x111, self);
                        store32(kPhase, kPhaseTaken);
                    } else {
                        store32(kBusy, kCreating);
                    }
                } else if (answered) {
                    call_cdecl(*this, gva::ScreenClearPending, self);
                }
                break;
            case kPhaseFull:
                if (answered) call_cdecl(*this, gva::ScreenClearPending, self);
                break;
            case kPhaseTaken:
                if (answered) {
                    call_cdecl(*this, gva::ScreenClearPending, self);
                    // The name box opens again without refilling kName, so it starts from what the
                    // buffer holds and not from the default name.
                    call_cdecl(*this, gva::OpenScreenDialogById, self,
                               {kTitle, 443, 0, dialog::kTextEntry | dialog::kBodyForm1 | dialog::kChooser, 0, kName,
                                kNameChars, variant::kEditWidth});
                    store32(kPhase, kPhaseName);
                }
                break;
            case kPhaseSpace:
                if (!answered) break;
                if (!yes) {
                    call_cdecl(*this, gva::ScreenClearPending, self);
                } else {
                    // The next question is opened straight over the answered one, without clearing
                    // in between, and the phase moves with it so that the next answer is read as
                    // the right one.
                    open_question(*this, text(*this, 505, 1, self), dialog::kYesNo, self);
                    store32(kPhase, kPhaseManage);
                }
                break;
            case kPhaseManage:
                if (!answered) break;
                if (!yes) {
                    call_cdecl(*this, gva::ScreenClearPending, self);
                } else {
                    const int32_t n = blocks_to_free(*this, info, self);
                    call_cdecl(*this, gva::CrtSprintf, self,
                               {kMessage, text(*this, 567, 1, self), static_cast<uint32_t>(n)});
                    open_question(*this, kMessage, dialog::kMessage, self);
                    store32(kPhase, kPhaseBlocks);
                }
                break;
            case kPhaseBlocks:
                // Either answer goes on to the launch; this box gives information and has no way
                // back.
                if (!answered) break;
                {
                    // Worked out again because the number shown in the box was a local of an
                    // earlier frame.
                    const int32_t n = blocks_to_free(*this, info, self);
                    const int8_t flag = static_cast<int8_t>(call_cdecl(*this, gva::GetStorageUnitFlag, self, {0}));
                    store32(block, 2);
                    store32(block + 4, 0);
                    // The flag is a signed byte and is widened with its sign, so 0xFF goes into
                    // the block as 0xFFFFFFFF.
                    store32(block + 8, static_cast<uint32_t>(static_cast<int32_t>(flag)));
                    store32(block + 12, static_cast<uint32_t>(n));
                    call_stdcall(*this, gva::SysLaunch, self, {0, block});
                    // The console never came back from the launch; the host's does when the
                    // firmware return is refused, and the box must not launch again each frame.
                    call_cdecl(*this, gva::ScreenClearPending, self);
                    store32(kPhase, kPhaseName);
                }
                break;
            default: break;
        }
    }
    cpu.eax = 1;
    frame_leave();
    ret();
}
