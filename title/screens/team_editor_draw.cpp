// The team editor's drawing and the team save: the main page (the players as models with the
// selected one marked, the name, player and number rows with their arrows, the five attribute
// bars and the points left), then, by precedence, the pending-points notice, the swap dialog and
// the editor's two questions, or the steps of a running save of the team to the profile's save;
// and the storage step of the profile-save overlay.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_names.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/files/storage_names.h"
#include "title/screens/arrow_timers.h"
#include "title/screens/screen_items.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/setup/side_names.h"
#include "title/text/text_names.h"

// Routines of the flow beside this family.
GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(GetTextForm0, 0x0F0B1C)
GUEST_EXTERN(DrawTextById, 0x0F09D9)
GUEST_EXTERN(TitleGetTickCount, 0x072F4A)
// Routines of other families named by no header.
GUEST_EXTERN(DrawText, 0x0E36BE)

namespace guest {
namespace {
using namespace screens;

// EditedCustomTeam and the editor's words.
constexpr GuestVa kTeamName = 0x34AFE0, kPool = 0x34B000, kPending = 0x34B008, kAttributes = 0x34B010;
// The tables lie end to end: five 8-byte attribute entries run up to 0x34B038, then 18 player
// records of 24 bytes run up to 0x34B1E8, where one member word per slot begins. Growing one of
// them would overrun the next.
constexpr GuestVa kPlayers = 0x34B038, kSlotMembers = 0x34B1E8;
constexpr uint32_t kPlayerBytes = 24, kPlayerNumber = 13, kAttributeCount = 5, kSlots = 18;
// The row word selects what is highlighted: 0 the name, 1 the player, 2 the number, 3 to 7 the
// attributes.
constexpr GuestVa kRow = 0x34AEF4, kSelectedSlot = 0x34AF08, kTyping = 0x34B4B4, kQuestion = 0x34B4B8;
constexpr GuestVa kSwap = 0x34AF58, kCursorRequest = 0x28B3A8;
constexpr GuestVa kChoice = 0x28B3A4, kSaveQuestion = 0x34AEF8, kSaveAnswer = 0x34AEFC;
// The step state is 0 before an operation starts and 1 while it runs. Both storage steps below
// share it with the busy word, so only one operation can be tracked at a time.
constexpr GuestVa kSaveState = 0x34AF54, kBusy = 0x34AF20, kStepState = 0x34AF1C, kStartTick = 0x34AF74;
constexpr GuestVa kTimeout = 0x34AF90, kUnit = 0x34AF0C, kTeamIndex = 0x34AF28, kReference = 0x34B260;
constexpr GuestVa kUnitSaveLists = 0x33D8E8;
constexpr uint32_t kUnitListBytes = 36;
// The unit and key words lie inside the save record, at 0x1C and 0x20 from its start.
// StepProfileStorage fills the same two offsets in the block of the profile it is given.
constexpr GuestVa kSaveRecord = 0x342A24, kRecordUnit = 0x342A40, kRecordKey = 0x342A44;
constexpr uint32_t kRecordState = 36, kSaveName = 32;
constexpr GuestVa kSharedText = 0x36CF98;
constexpr uint32_t kBusyMark = 4, kTimeoutFrames = 3600, kMinimumMs = 1100, kSaved = 11;

constexpr GuestVa kItems = 0x27F850, kKeys = 0x27FE18, kStyles = 0x27CE10;
constexpr GuestVa kBoxItems = 0x27E830, kBoxKeys = 0x27F680;
constexpr GuestVa kCursorTable = 0x28B640, kSegmentGroup = 0x28B40C, kBoxGroup = 0x28B420, kNameGroup = 0x28B4A0;
constexpr GuestVa kBoxPanelWord = 0x28B61C;
constexpr GuestVa kValueRoutines = 0x28B3EC;
constexpr GuestVa kSaveBodies = 0xB780A;

// Float arguments are passed as raw bits: these are -1, 1, 145 and 170, and the next line holds
// 320, 263 and 310.
constexpr uint32_t kMinusOne = 0xBF800000, kOne = 0x3F800000, kWidth145 = 0x43110000, kWidth170 = 0x432A0000;
constexpr uint32_t kX320 = 0x43A00000, kY263 = 0x43838000, kX310 = 0x439B0000;
constexpr uint32_t kMarkR = 0x3F0CCCCD, kMarkG = 0x3F266666, kMarkB = 0x3F1C28F6;  // 0.55, 0.65, 0.61
constexpr uint32_t kObjectTint = 760;

// Addresses of the drawing's locals: two text buffers of 260 bytes, two rectangles of four words
// (record and rect), and two single words of scratch.
struct Frame {
    GuestVa text, aux, record, offset, bar_y, rect;
};
Frame frame_of() {
    const GuestVa text = cpu.ebp - 0x104;
    return {text, text - 0x104, text - 0x114, text - 0x118, text - 0x11C, text - 0x12C};
}
constexpr uint32_t kFrameBytes = 0x130;
}  // namespace
}  // namespace guest

// () -> the sum of the five attribute values (first words, 8 bytes apart), unclamped.
GUEST_FUNCTION(SumAttributeValues, 0x0BF1F3) {
    uint32_t sum = 0;
    for (uint32_t k = 0; k < kAttributeCount; ++k) sum += load32(kAttributes + 8 * k);
    cpu.eax = sum;
    ret();
}

// (record): one step of the team save's storage operation: started for a save record whose
// state word is 1, ended when the storage is idle and at least 1100 ms have passed.
GUEST_FUNCTION(StepTeamSave, 0x0B781E) {
    constexpr GuestVa self = gva::StepTeamSave;
    frame_enter();
    // The step state is read again after this call, so the branch below acts on what the storage
    // step leaves there.
    if (load32(kStepState) == 0) call_cdecl(*this, gva::StorageScreenStep, self);
    const uint32_t state = load32(kStepState);
    if (state == 0) {
        uint32_t r = 0;
        // A null record or one whose state word is not 1 leaves r at 0, which takes the same path
        // as a refused start: busy and step state both go back to 0.
        if (arg32(0) != 0 && load32(arg32(0) + kRecordState) == 1) {
            r = call_cdecl(*this, gva::StartStorageOp5, self, {arg32(0), kReference, load8(kTeamIndex), 1});
            store32(kStepState, 1);
            store32(kStartTick, call_cdecl(*this, gva::TitleGetTickCount, self));
        }
        if (r == 0) {
            store32(kBusy, 0);
            store32(kStepState, 0);
        }
    } else if (state == 1) {
        // The unsigned subtraction stays right when the tick counter wraps: a start at 0xFFFFFF00
        // and a present tick of 0x400 give 0x500, or 1280 ms, which is enough. An operation that
        // ends sooner keeps the busy word set until the time has passed.
        if (call_cdecl(*this, gva::IsStorageIdle, self) != 0 &&
            call_cdecl(*this, gva::TitleGetTickCount, self) - load32(kStartTick) >= kMinimumMs) {
            store32(kBusy, 0);
            store32(kStepState, 0);
        }
    }
    frame_leave();
    ret();
}

// (k): one step of the profile-save overlay's storage operation on profile k's block: the
// chosen unit and value copied in and the operation started, then the overlay ended once idle.
GUEST_FUNCTION(StepProfileStorage, 0x0B586D) {
    constexpr GuestVa self = gva::StepProfileStorage;
    frame_enter();
    // Blocks are 904 bytes apart, so k = 2 gives 0x343134. The index is not range checked here;
    // the caller must pass an existing profile.
    const GuestVa block = kSaveRecord + 904 * arg32(0);
    if (load32(kStepState) == 0) {
        store8(block + 0x1C, load8(kUnit));
        store32(block + 0x20, load32(0x34AF14));
        call_cdecl(*this, gva::StartStorageOp, self, {block, 2});
        store32(kStepState, 1);
    } else if (load32(kStepState) == 1) {
        // Unlike the team save, this one ends as soon as the storage is idle, with no minimum
        // time, and the result is left for others to read.
        if (call_cdecl(*this, gva::IsStorageIdle, self) != 0) {
            store32(kBusy, 0);
            store32(kStepState, 0);
        }
    }
    frame_leave();
    ret();
}

// (): the team editor drawn for one frame.
GUEST_FUNCTION(DrawTeamEditorScreen, 0x0B6454) {
    constexpr GuestVa self = gva::DrawTeamEditorScreen;
    frame_enter(kFrameBytes);
    const Frame f = frame_of();
    const auto c = [&](GuestVa va, std::initializer_list<uint32_t> args = {}) { return call_cdecl(*this, va, self, args); };
    // The key is looked up in the key table and the index found there is scaled to an item
    // address, so the key must be in the table.
    const auto item = [&](uint32_t key) { return kItems + kItemBytes * c(gva::FindScreenItem, {key, kKeys}); };
    // Takes the address of a word that holds the key, not the key itself, and searches the dialog
    // box's own tables.
    const auto box_item = [&](GuestVa key_word) { return kBoxItems + kItemBytes * c(gva::FindScreenItem, {load32(key_word), kBoxKeys}); };
    const auto quad = [&](uint32_t key) { c(gva::DrawScreenQuad, {item(key), kStyles}); };
    // Rounds the top of the float stack to single precision, pops it and returns its bits as an
    // argument. Each value loaded for it must be taken off exactly once, or the stack drifts.
    const auto pop_float = [&] {
        const uint32_t v = f32_bits(static_cast<float>(st(0)));
        fpop();
        return v;
    };
    const auto text_at_item = [&](uint32_t key, uint32_t style) {
        const GuestVa it = item(key);
        c(gva::DrawText, {load32(it + kItemX), load32(it + kItemY), f.text, style, 1});
    };
    // A typed name's last space shows as the cursor.
    const auto cursor_rule = [&] {
        // Only the copy in the text buffer is changed, never the stored name: "AB " is drawn as
        // "AB[". The length test keeps an empty text from writing to the byte before the buffer.
        const uint32_t n = c(gva::CrtStrlen, {f.text});
        if (n != 0 && load8(f.text + n - 1) == ' ') store8(f.text + n - 1, '[');
    };
    const auto message = [&](GuestVa title, GuestVa text, uint32_t answer, uint32_t flags) {
        c(gva::OpenScreenDialog, {title, text, answer, flags, 0, 0, 12, kWidth170});
    };

    // ---- The main page.
    if (load32(kCursorRequest) != 0) {
        // The request is served once: the cursor returns to index 0, its effects are placed, and
        // the word is cleared so that later frames leave the cursor alone.
        store32(kCursorIndex, 0);
        c(gva::PlaceCursorEffects, {kCursorTable});
        store32(kCursorRequest, 0);
    }
    c(gva::DrawScreenSprites);
    c(gva::DrawScreenTexts);
    c(gva::DrawProfileCaption, {kMinusOne, kMinusOne});
    c(gva::DrawScreenTitle, {323});
    {
        const GuestVa a = c(gva::GetTextForm0, {322});
        const GuestVa b = c(gva::GetTextForm0, {110});
        c(gva::CrtSprintf, {f.text, 0x28BBC8, a, b});
        c(gva::DrawText, {kX320, kY263, f.text, 7, 1});
    }
    // These two states are on only for the models' pass and are put back to 0 right after it, so
    // the later drawing does not inherit them.
    c(gva::EngSetRenderState, {8, 1});
    c(gva::EngSetRenderState, {6, 1});
    for (uint32_t s = 0; s < kSlots; ++s) {
        const GuestVa object = c(gva::SideMemberGetObject, {0, load32(kSlotMembers + 4 * s)});
        if (object == 0) continue;
        const bool selected = s == load32(kSelectedSlot);
        // The tint is written for unselected players too; otherwise a player would keep the mark
        // after the selection moved on. Slots without an object were skipped above.
        store32(object + kObjectTint + 0, selected ? kMarkR : 0);
        store32(object + kObjectTint + 4, selected ? kMarkG : 0);
        store32(object + kObjectTint + 8, selected ? kMarkB : 0);
    }
    c(gva::RenderSidesPass);
    c(gva::EngSetRenderState, {6, 0});
    c(gva::EngSetRenderState, {8, 0});
    // Joins text 547 with a second text and draws it at the given x, raised above item 11 by the
    // constant stored at the address in lift.
    const auto line_above_item11 = [&](GuestVa format, uint32_t second, GuestVa lift, uint32_t x) {
        const GuestVa a = c(gva::GetTextForm0, {547});
        const GuestVa b = c(gva::GetTextForm0, {second});
        c(gva::CrtSprintf, {f.text, format, a, b});
        fld_f32(item(11) + kItemY);
        fsub(K(lift));
        c(gva::DrawText, {x, pop_float(), f.text, 5, 1});
    };
    const bool typing = load32(kTyping) != 0;
    if (typing) line_above_item11(0x28BBD0, 355, 0x2322A8, kX310);
    {
        const GuestVa it = item(2);
        c(gva::LayoutText, {load32(it + kItemX), load32(it + kItemY), c(gva::GetTextForm0, {338}), 5, kOne, 1, 4, kWidth145});
    }
    c(gva::CrtSprintf, {f.text, 0x28BBD8, kTeamName});
    const uint32_t row = load32(kRow);
    const bool question = load32(kQuestion) != 0, swap = load32(kSwap) != 0;
    if ((row == 0 || row == 1) && !swap) {
        quad(10);
        c(gva::DrawScreenItemText, {item(11), 85});
    }
    // Only slots 0 to 9 get this prompt, and not while a name is being typed.
    if (row == 1 && static_cast<int32_t>(load32(kSelectedSlot)) < 10 && !typing) {
        quad(12);
        c(gva::DrawScreenItemText, {item(13), 577});
    }
    // The name row.
    uint32_t style = 4;
    // The highlight style 0 needs both the row and no open question; the player row below also
    // gives it up while the swap dialog is open.
    if (!question && row == 0) {
        style = 0;
        if (typing) cursor_rule();
        else quad(14);
    } else {
        quad(15);
    }
    text_at_item(16, style);
    // The player row.
    c(gva::CrtSprintf, {f.text, 0x28BBDC, kPlayers + kPlayerBytes * load32(kSelectedSlot)});
    if (!question && row == 1 && !swap) {
        style = 0;
        if (typing) {
            cursor_rule();
            quad(24);
            quad(25);
        } else {
            quad(21);
            draw_flashing_arrows(quad, 25u, 24u);
        }
    } else {
        style = 4;
        quad(22);
        quad(23);
    }
    text_at_item(26, style);
    // The number row.
    if (row == 2) {
        style = 0;
        draw_flashing_arrows(quad, 30u, 29u);
    } else {
        style = 4;
        quad(27);
        quad(28);
    }
    // The number is a single byte at offset 13 of the record; for slot 2 that is 0x34B038 + 48 +
    // 13 = 0x34B075.
    c(gva::CrtSprintf, {f.text, 0x28BBE0, load8(kPlayers + kPlayerBytes * load32(kSelectedSlot) + kPlayerNumber)});
    text_at_item(31, style);
    if (static_cast<int32_t>(row) > 2) line_above_item11(0x28BBE4, 356, 0x2322A4, kX320);
    // The attribute rows and their bars of value / 10 segments.
    struct RowText {
        uint32_t key, text;
    };
    // Entry r - 3 belongs to row r. The text ids are not in sequence: 688 comes before 687, so
    // they cannot be computed from the row.
    constexpr RowText kRows[kAttributeCount] = {{4, 685}, {5, 686}, {6, 688}, {7, 687}, {8, 689}};
    for (uint32_t r = 3; r <= 7; ++r) {
        const RowText& rt = kRows[r - 3];
        const GuestVa it = item(rt.key);
        c(gva::DrawTextById, {load32(it + kItemX), load32(it + kItemY), rt.text, row == r ? 0u : 4u, 0});
        store32(f.offset, 0);
        fld_f32(item(rt.key) + kItemY);
        fadd(K(0x2313EC));
        fstp_f32(f.bar_y);
        // The routine table is indexed by the row itself, so rows 3 to 7 use its words 3 to 7.
        // Division drops the remainder: a value of 47 draws 4 segments, and a negative one draws
        // none.
        const int32_t segments = static_cast<int32_t>(call_cdecl_indirect(*this, load32(kValueRoutines + 4 * r), self)) / 10;
        for (int32_t j = 0; j < segments; ++j) {
            // The offset starts at 0 for each row and moves by a fixed step after each segment; x
            // is rebuilt from it with two constants, while y stays that of the row.
            fld_f32(f.offset);
            fadd(K(0x2322A0));
            fsub(K(0x231210));
            c(gva::DrawScreenItemGroupAt, {f.record, kSegmentGroup, pop_float(), load32(f.bar_y), 0});
            fld_f32(f.offset);
            fsub(K(0x232290));
            fstp_f32(f.offset);
        }
    }
    {
        // Both figures are shown in tens with the remainder dropped: a pool of 300 with 255 spent
        // gives 4 left of 30. The signed arithmetic lets an overspent pool show as negative.
        const int32_t pool = static_cast<int32_t>(load32(kPool));
        const int32_t left = (pool - static_cast<int32_t>(c(gva::SumAttributeValues))) / 10;
        c(gva::CrtSprintf, {f.text, 0x28BBEC, static_cast<uint32_t>(left), static_cast<uint32_t>(pool / 10)});
        text_at_item(32, 0);
    }

    // ---- The overlays: the pending points first, alone.
    if (load32(kPending) != 0) {
        // The two texts are first joined into a format, which then prints the pending points
        // divided by 10. The second result goes to the other buffer because its format is still in
        // the first, and is then copied back.
        const GuestVa a = c(gva::GetTextForm0, {330});
        const GuestVa b = c(gva::GetTextForm0, {349});
        c(gva::CrtSprintf, {f.text, 0x28BBF4, a, b});
        c(gva::CrtSprintf, {f.aux, f.text, static_cast<uint32_t>(static_cast<int32_t>(load32(kPending)) / 10)});
        c(gva::CrtStrcpy, {f.text, f.aux});
        message(0x28BBFC, f.text, 0, 0x8000);
        c(gva::RunScreenFrame);
        // Leaving here means that neither the storage step nor a running save advances while
        // points are pending.
        frame_leave();
        return ret();
    }
    if (load32(kBusy) == 0) c(gva::StorageScreenStep);

    const uint32_t save = load32(kSaveState);
    if (save == 0) {
        // The swap word is both the flag and the partner's slot, as the player name drawn below
        // shows. Zero means no dialog, so slot 0 cannot be shown as the partner.
        if (load32(kSwap) != 0) {
            c(gva::UpdateTimedSlots);
            // The height is stored as an integer first because the float load reads it from
            // memory; the width takes the same path below.
            store32(f.offset, c(gva::GetCameraBufferHeight));
            fild32(f.offset);
            fsub(K(0x23122C));
            fdiv(K(0x2311DC));
            const uint32_t y = pop_float();
            store32(f.offset, c(gva::GetCameraBufferWidth));
            fild32(f.offset);
            fsub(K(0x23228C));
            fdiv(K(0x2311DC));
            const uint32_t x = pop_float();
            c(gva::DrawScreenItemGroupAt, {f.record, kBoxGroup, x, y, 0});
            // The box's four words are copied so that the shift further down changes only the
            // copy. The accessor r reads memory on each call, so whatever is drawn after the shift
            // follows it.
            for (uint32_t k = 0; k < 4; ++k) store32(f.rect + 4 * k, load32(f.record + 4 * k));
            const auto r = [&](uint32_t k) { return load32(f.rect + 4 * k); };
            c(gva::DrawScreenItemGroup, {load32(kBoxPanelWord), r(0), r(1), r(2), r(3), 0});
            c(gva::DrawScreenItemTextAt, {r(0), r(1), r(2), r(3), box_item(0x28B624), 15});
            const auto shifted = [&](GuestVa key_word, uint32_t axis) {
                fld_f32(box_item(key_word) + (axis == 0 ? kItemX : kItemY));
                fadd(loadf32(f.rect + 4 * axis));
                return pop_float();
            };
            c(gva::DrawTextById, {shifted(0x28B59C, 0), shifted(0x28B59C, 1), 577, 5, 1});
            // Moves the box's second word, its y, by a constant: the text, name and arrows that
            // follow are placed from the shifted box, while the drawing above used the unshifted
            // one.
            fld_f32(f.rect + 4);
            fadd(K(0x23128C));
            fstp_f32(f.rect + 4);
            c(gva::DrawScreenItemTextAt, {r(0), r(1), r(2), r(3), box_item(0x28B57C), 93});
            c(gva::DrawScreenItemGroup, {kNameGroup, r(0), r(1), r(2), r(3), 0});
            c(gva::DrawText, {shifted(0x28B580, 0), shifted(0x28B580, 1), kPlayers + kPlayerBytes * load32(kSwap), 0, 1});
            draw_flashing_arrows([&](GuestVa key_word) { c(gva::DrawScreenQuadAt, {box_item(key_word), kStyles, r(0), r(1), r(2), r(3)}); },
                   0x28B5DCu, 0x28B5CCu);
        }
        if (load32(kQuestion) != 0) {
            // The choice is inverted for the dialog: 1 becomes answer 0 and any other value
            // becomes 1. The save question below passes its answer on uninverted, as 0 or 1.
            c(gva::OpenScreenDialogById, {78, 326, load32(kChoice) == 1 ? 0u : 1u, 2, 0, 0, 12, kWidth170});
            c(gva::RunScreenFrame);
        }
        if (load32(kSaveQuestion) != 0) {
            c(gva::CrtStrcpy, {f.text, c(gva::GetText, {538, 1})});
            message(c(gva::GetText, {479, 1}), f.text, load32(kSaveAnswer) != 0 ? 1 : 0, 258);
            c(gva::RunScreenFrame);
        }
        // With no save running, the screen frame is run only by the questions above, once for each
        // that is open.
        frame_leave();
        return ret();
    }

    if (save >= 1 && save <= 5) {
        // The state picks a code address from the table, and the cases are told apart by that
        // address rather than by the state number. States outside 1 to 5 draw no overlay.
        switch (GuestVa body = jump_table_entry(kSaveBodies, save - 1)) {
            case 0xB6FD3: {
                c(gva::CrtSprintf, {kSharedText, 0x28BC00, c(gva::GetText, {478, 0})});
                message(c(gva::GetText, {479, 0}), kSharedText, 0, 0);
                // A clear busy word marks the first frame of a save: the timeout and step state
                // are armed, then the target is checked before anything is started.
                if (load32(kBusy) == 0) {
                    store32(kTimeout, kTimeoutFrames);
                    store32(kBusy, kBusyMark);
                    store32(kStepState, 0);
                    bool found = false;
                    // A zero first word in the unit's 36-byte list entry ends the attempt with
                    // state 4; for unit 1 that word is at 0x33D90C.
                    if (load32(kUnitSaveLists + kUnitListBytes * load32(kUnit)) == 0) {
                        store32(kSaveState, 4);
                    } else {
                        GuestVa obj = c(gva::FindUnitSave, {load8(kRecordUnit), load32(kRecordKey)});
                        // If the save is not on the recorded unit, the other one is tried, with 0
                        // and 1 exchanged by the xor. The record keeps the exchanged unit even if
                        // this search fails as well.
                        if (obj == 0) {
                            obj = c(gva::FindUnitSave, {load8(kRecordUnit) ^ 1u, load32(kRecordKey)});
                            store8(kRecordUnit, static_cast<uint8_t>(load8(kRecordUnit) ^ 1));
                        }
                        // A save found must also have state word 1, a nonzero name word and a
                        // nonzero first byte; anything less ends in state 5.
                        found = obj != 0 && load32(obj + kRecordState) == 1 && load32(obj + kSaveName) != 0 && load8(obj) != 0;
                        if (!found) store32(kSaveState, 5);
                    }
                    if (!found) {
                        // Busy is cleared again so that a later attempt passes through the setup
                        // above. The break leaves the switch, and the screen frame still runs.
                        store32(kBusy, 0);
                        break;
                    }
                }
                // An operation that did not start leaves the step state 0 and the marker clear
                // in the same call: the storage's last result would belong to an earlier one.
                const bool starting = load32(kStepState) == 0;
                c(gva::StepTeamSave, {kSaveRecord});
                if (load32(kBusy) != 0) {
                    // Counts one per drawn frame, so 3600 frames without an end give state 3. The
                    // step state may still be 1 then; the next attempt's setup resets it.
                    store32(kTimeout, load32(kTimeout) - 1);
                    if (load32(kTimeout) == 0) {
                        store32(kSaveState, 3);
                        store32(kBusy, 0);
                    }
                } else if (starting) {
                    store32(kSaveState, 3);
                } else if (c(gva::GetStorageResult) == kSaved) {
                    store32(kSaveState, 2);
                    c(gva::OpenScreenDialogById, {479, 211, 0, 0x8000, 0, 0, 12, kWidth170});
                } else {
                    store32(kSaveState, 3);
                }
                break;
            }
            case 0xB71D9:
            case 0xB7235:
            case 0xB728E: {
                // Of the three texts only 202 takes the save record as an extra argument before
                // the unit. Units count from 0 inside and from 1 on screen.
                const uint32_t text = body == 0xB71D9 ? 209 : body == 0xB7235 ? 212 : 202;
                const GuestVa format = c(gva::GetTextForm0, {text});
                if (text == 202) c(gva::CrtSprintf, {f.text, format, kSaveRecord, load32(kUnit) + 1});
                else c(gva::CrtSprintf, {f.text, format, load32(kUnit) + 1});
                message(c(gva::GetText, {479, 0}), f.text, 0, 0x8000);
                break;
            }
            case 0xB72EA: break;
            // A table target that is none of the known bodies is jumped to with the frame still
            // set up, so that code has to finish the routine itself.
            default: return jump_indirect(body);
        }
    }
    c(gva::RunScreenFrame);
    frame_leave();
    ret();
}
