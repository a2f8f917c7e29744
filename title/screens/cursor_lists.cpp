// Cursor lists: the installation of a list, the small routines menus name (the pad rumble, the
// camera-view list, the confirm list), the press handler every plain cursor-list menu shares
// (moves over choosable entries, confirm, back), and two helpers of other press handlers: the
// nudge of the screen offset and the two-answer question. Each call pushes the calling routine's
// own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_names.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/input/input_names.h"
#include "title/screens/screen_items.h"
#include "title/screens/screen_steps.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/soundcues/soundcues_names.h"

namespace guest {
namespace {
using namespace screens;

constexpr GuestVa kRumblePattern = 0x28BDA0;
constexpr uint32_t kRumbleMotor = 0, kRumbleParameter = 7, kRumblePriority = 255;
constexpr GuestVa kCameraViewList = 0x28BE6C, kConfirmList = 0x28BE84;
constexpr GuestVa kParentCursorList = 0x34B230, kConfirmChoice = 0x34AE10, kFrontEndModeFlag = 0x36833C;
constexpr GuestVa kOffsetPairX = 0x34AF68, kOffsetPairY = 0x34AF6C, kOffsetStep = 0x231230;  // step: f64
constexpr GuestVa kTwoWayChoice = 0x28B3A4, kTwoWayQuestionOpen = 0x34B4B8;
constexpr GuestVa kCursorListPad = 0x34AFD8, kListWithoutBack = 0x28BE00;
constexpr GuestVa kEntryItemKeys = 0x28C050;
// The screen effect slots: state words (2 starts the slot's effect), slot 2's effect id and
// slot 4's time.
constexpr GuestVa kSlot0State = 0x34A808, kSlot1State = 0x34A814, kSlot2State = 0x34A820, kSlot2Effect = 0x34A822,
                  kSlot4Time = 0x34A830;
constexpr uint16_t kStartSlot = 2;
constexpr uint32_t kMoveTime = 0x40066666;  // 2.1
constexpr GuestVa kEffectOriginX = 0x232304, kEffectOriginY = 0x231290;
constexpr uint32_t kUp = 0x1000, kDown = 0x2000, kLeft = 0x400, kRight = 0x800, kConfirm = 0x41, kBack = 0x82;
constexpr uint32_t kSfxFirstAnswer = 5175, kSfxSecondAnswer = 5245, kSfxConfirm = 5172, kSfxDown = 5176,
                   kSfxUp = 5241, kSfxBack = 5178;
constexpr int32_t kEndOfList = -1;
// More steps than any list has entries: a list whose entries are all flagged leaves the cursor.
constexpr uint32_t kMoveBound = 64;

void play(Routine& rt, uint32_t id, GuestVa self) { call_cdecl(rt, gva::PlaySfx, self, {id, 1, 10, 1}); }

GuestVa record(GuestVa list, int32_t index) { return list + kCursorEntryBytes * static_cast<uint32_t>(index); }
bool is_end(GuestVa list, int32_t index) { return load_s32(record(list, index)) == kEndOfList; }
bool flagged(int32_t entry) {
    return (load32(kCursorEntryFlags + 4 * static_cast<uint32_t>(entry)) & kRowUnavailable) != 0;
}

// The end record after `from`: where the list keeps the entry it opens on.
GuestVa end_record(GuestVa from) {
    while (load_s32(from) != kEndOfList) from += kCursorEntryBytes;
    return from;
}

// The cursor moved one entry at a time (down wrapping to 0 after the last, up to the last below
// 0) until an entry that can be chosen; a move back to where it started, or a round without a
// choosable entry, leaves it and plays nothing.
void move_cursor(Routine& rt, GuestVa list, bool down, GuestVa self) {
    const int32_t old = load_s32(kCursorIndex);
    int32_t index = old;
    for (uint32_t n = 0; n < kMoveBound; ++n) {
        if (down) {
            if (is_end(list, ++index + 1)) index = 0;
        } else if (--index < 0) {
            for (index = 0; !is_end(list, index + 2); ++index) {
            }
        }
        if (!flagged(index) || index == old) break;
    }
    if (flagged(index)) index = old;
    store32(kCursorIndex, static_cast<uint32_t>(index));
    if (index != old) {
        play(rt, down ? kSfxDown : kSfxUp, self);
        store32(kSlot4Time, kMoveTime);
    }
}

// The shared item of the entry's key in the current screen's key table, or 0 for a key it lacks.
GuestVa entry_item(Routine& rt, int32_t entry, GuestVa self) {
    const uint32_t key = static_cast<uint32_t>(int32_t{load_s16(kEntryItemKeys + 2 * static_cast<uint32_t>(entry))});
    return find_item(rt, kSharedItems, key, 0, self);
}
}  // namespace
}  // namespace guest

// (list or 0): the list installed with the cursor on the entry its end record names (0 for no
// list) and the six flag words cleared. A header whose first word is -1 is taken as the end.
GUEST_FUNCTION(SetCursorList, 0x0BC0D4) {
    store32(kCurrentCursorList, stack_arg32(0));
    store32(kCursorIndex, 0);
    for (uint32_t i = 0; i < kCursorRows; ++i) store32(kCursorEntryFlags + 4 * i, 0);
    if (stack_arg32(0) != 0) store32(kCursorIndex, load32(end_record(stack_arg32(0)) + 8));
    ret();
}

// (pad): the pad's motor 0 pulsed with the menu pattern; only the low byte names the pad.
GUEST_FUNCTION(PulsePadRumble, 0x0BC0B5) {
    call_cdecl(*this, gva::PadSetRumble, gva::PulsePadRumble,
               {stack_arg32(0) & 0xFF, kRumbleMotor, kRumblePattern, kRumbleParameter, kRumblePriority});
    ret();
}

// (): the camera-view list, opened on the view in use. Reached through the title's data.
GUEST_FUNCTION(OpenCameraViewList, 0x0BC1D4) {
    constexpr GuestVa self = gva::OpenCameraViewList;
    call_cdecl(*this, gva::SetCursorList, self, {kCameraViewList});
    store32(kCursorIndex, call_cdecl(*this, gva::GetCameraView, self));
    ret();
}

// (unread): the confirm list over the installed one, which it remembers, with the cancelling
// answer highlighted. Reached through the title's data.
GUEST_FUNCTION(OpenConfirmList, 0x0BC1F0) {
    store32(kParentCursorList, load32(kCurrentCursorList));
    store32(kConfirmChoice, 1);
    call_cdecl(*this, gva::SetCursorList, gva::OpenConfirmList, {kConfirmList});
    store32(kFrontEndModeFlag, 1);
    ret();
}

// (mask): the offset pair moved by the step for each direction bit, up, down, left, right in
// that order, each result stored as a float.
GUEST_FUNCTION(NudgeScreenOffset, 0x0BC75A) {
    const uint32_t mask = stack_arg32(0);
    const struct {
        uint32_t bit;
        GuestVa value;
        bool minus;
    } steps[] = {{kUp, kOffsetPairY, true}, {kDown, kOffsetPairY, false}, {kLeft, kOffsetPairX, true},
                 {kRight, kOffsetPairX, false}};
    for (const auto& s : steps) {
        if (!(mask & s.bit)) continue;
        fld_f32(s.value);
        if (s.minus)
            fsub(KD(kOffsetStep));
        else
            fadd(KD(kOffsetStep));
        fstp_f32(s.value);
    }
    ret();
}

// (mask) -> 1 when the question is confirmed on the first answer: left and right move between the
// answers, confirm closes the question; the first of these bits decides.
GUEST_FUNCTION(UpdateTwoWayChoice, 0x0BC7D9) {
    constexpr GuestVa self = gva::UpdateTwoWayChoice;
    const uint32_t mask = stack_arg32(0);
    uint32_t result = 0;
    if (mask & kLeft) {
        if (load32(kTwoWayChoice) == 1) {
            store32(kTwoWayChoice, 0);
            play(*this, kSfxFirstAnswer, self);
        }
    } else if (mask & kRight) {
        if (load32(kTwoWayChoice) == 0) {
            store32(kTwoWayChoice, 1);
            play(*this, kSfxSecondAnswer, self);
        }
    } else if (mask & kConfirm) {
        store32(kTwoWayQuestionOpen, 0);
        store16(kSlot0State, kStartSlot);
        play(*this, kSfxConfirm, self);
        result = load32(kTwoWayChoice) == 0 ? 1 : 0;
    }
    cpu.eax = result;
    ret();
}

// (mask, pad): a press on a plain cursor-list menu. Down and up move the cursor over choosable
// entries; back (except on the one list without it) runs the header's routine; confirm on a
// choosable entry places the cursor effect, remembers the entry and the pad, and runs the entry's
// routine. The first of down, up, back and confirm in the mask decides.
GUEST_FUNCTION(UpdateCursorListScreen, 0x0C0471) {
    constexpr GuestVa self = gva::UpdateCursorListScreen;
    frame_enter(8);
    const GuestVa dx = cpu.ebp - 4, dy = cpu.ebp - 8;
    const uint32_t mask = arg32(0);
    const GuestVa list = load32(kCurrentCursorList);
    const GuestVa entry = record(list, load_s32(kCursorIndex) + 1);
    if (mask & (kDown | kUp)) {
        move_cursor(*this, list, (mask & kDown) != 0, self);
    } else if (mask & kBack) {
        if (list != kListWithoutBack) {
            call_cdecl(*this, gva::StartScreenItemEffects, self);
            store16(kSlot1State, kStartSlot);
            play(*this, kSfxBack, self);
            store32(end_record(entry) + 8, load32(kCursorIndex));
            call_cdecl_indirect(*this, load32(list + 4), self, {load32(list + 8)});
        }
    } else if ((mask & kConfirm) && !flagged(load_s32(kCursorIndex))) {
        play(*this, kSfxConfirm, self);
        const GuestVa item = entry_item(*this, load_s32(kCursorIndex), self);
        const GuestVa first = entry_item(*this, 0, self);
        if (item != 0 && first != 0) {
            effect_coordinate(*this, item + kItemX, first + kItemX, kEffectDivisorX, kEffectOriginX, dx);
            const GuestVa again = entry_item(*this, 0, self);
            effect_coordinate(*this, item + kItemY, again + kItemY, kEffectDivisorY, kEffectOriginY, dy);
            const uint32_t id = static_cast<uint32_t>(int32_t{load_s16(kSlot2Effect)});
            if (const uint32_t effect = call_cdecl(*this, gva::IsValidEffectId, self, {id}))
                call_cdecl(*this, gva::SetEffectPos, self, {effect, load32(dx), load32(dy), 0});
        }
        store16(kSlot0State, kStartSlot);
        store16(kSlot2State, kStartSlot);
        store32(end_record(entry) + 8, load32(kCursorIndex));
        store32(kCursorListPad, arg32(1));
        call_cdecl_indirect(*this, load32(entry + 4), self, {load32(entry + 8)});
    }
    frame_leave();
    ret();
}
