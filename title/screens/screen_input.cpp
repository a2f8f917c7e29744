// The front end's pad input: the four pads polled once a frame and each mask smoothed over the
// last four polls, an input lock that holds polling off, the raw input of each pad routed to the
// overlay or the current screen, and the presses to the name entry, to the handler of screens
// 8..18 through the title's jump table, or to the other screens and the cursor list. Each call
// pushes the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/files/storage_names.h"
#include "title/input/input_names.h"
#include "title/screens/screen_input.h"
#include "title/screens/screen_requests.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"

namespace guest {
namespace {
using namespace screens;
using namespace screens::input;

constexpr GuestVa kPressTable = 0xAECC6;
constexpr uint32_t kFirstTabled = 8, kTabled = 11;

// The storage watch, while no storage operation runs.
void storage_step(Routine& rt, GuestVa self) {
    if (call_cdecl(rt, gva::IsStorageIdle, self) != 0) call_cdecl(rt, gva::StorageScreenStep, self);
}

bool transition_runs(Routine& rt) {
    rt.fld_f32(kScreenTransition);
    return rt.fcomp(K(kTransitionBound)) == kAbove;
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(ResetPadInput, 0x0AECF2) {
    store32(kHistoryIndex, 0);
    for (uint32_t pad = 0; pad < kPads; ++pad) {
        store32(pad_word(kPadMask, pad), 0);
        for (uint32_t k = 0; k < kHistory; ++k) store32(kPadMaskHistory + 16 * pad + 4 * k, 0);
    }
    for (uint32_t d = 0; d < 4; ++d) store32(counter(d), 0);
    ret();
}

// (frames)
GUEST_FUNCTION(LockPadInput, 0x0AED84) {
    call(gva::ResetPadInput, gva::LockPadInput);
    store32(kInputLock, stack_arg32(0));
    ret();
}

GUEST_FUNCTION(GetInputLock, 0x0AEEB0) {
    cpu.eax = load32(kInputLock);
    ret();
}

GUEST_FUNCTION(TickInputLock, 0x0AEEBA) {
    if (static_cast<int32_t>(load32(kInputLock)) > 0) store32(kInputLock, load32(kInputLock) - 1);
    ret();
}

// (): unless input is locked, the direction counters step (up to 26), every pad's mask is polled
// into the history and its mask becomes the OR of its last four polls.
GUEST_FUNCTION(PollScreenInput, 0x0AED96) {
    constexpr GuestVa self = gva::PollScreenInput;
    if (static_cast<int32_t>(call_cdecl(*this, gva::GetInputLock, self)) > 0) {
        call_cdecl(*this, gva::TickInputLock, self);
        return ret();
    }
    for (uint32_t d = 0; d < 4; ++d)
        if (static_cast<int32_t>(load32(counter(d))) <= static_cast<int32_t>(kCounterTop))
            store32(counter(d), load32(counter(d)) + 1);
    for (uint32_t pad = 0; pad < kPads; ++pad)
        store32(kPadMaskHistory + 16 * pad + 4 * load32(kHistoryIndex),
                call_cdecl(*this, gva::PadGetButtonMask, self, {pad & 0xFF}));
    store32(kHistoryIndex, load32(kHistoryIndex) + 1);
    if (static_cast<int32_t>(load32(kHistoryIndex)) > 3) store32(kHistoryIndex, 0);
    for (uint32_t pad = 0; pad < kPads; ++pad) {
        uint32_t mask = 0;
        for (uint32_t k = 0; k < kHistory; ++k) mask |= load32(kPadMaskHistory + 16 * pad + 4 * k);
        store32(pad_word(kPadMask, pad), mask);
    }
    ret();
}

// (mask, changed, pad)
GUEST_FUNCTION(RouteRawScreenInput, 0x0AEA0C) {
    constexpr GuestVa self = gva::RouteRawScreenInput;
    frame_enter();
    if (load32(kOverlayMode) == 0 ||
        call_cdecl(*this, gva::DialogPadState, self, {arg32(0), arg32(1), arg32(2)}) == 0) {
        if (!transition_runs(*this))
            call_cdecl(*this, gva::DispatchScreenPadState, self, {load32(kCurrentScreen), arg32(0), arg32(1), arg32(2)});
    }
    frame_leave();
    ret();
}

// (mask, pad): the press to the name entry while the overlay is up (also in a transition),
// dropped during a transition, else to the current screen's handler.
GUEST_FUNCTION(DispatchScreenPress, 0x0AEAEC) {
    constexpr GuestVa self = gva::DispatchScreenPress;
    frame_enter();
    const uint32_t mask = arg32(0), pad = arg32(1);
    if (load32(kOverlayMode) != 0) {
        call_cdecl(*this, gva::NameEntryHandleInput, self, {mask, pad});
    } else if (!transition_runs(*this)) {
        const uint32_t s = load32(kCurrentScreen) - kFirstTabled;
        if (s < kTabled) {
            const GuestVa body = jump_table_entry(kPressTable, s);
            switch (body) {
                case 0x0AEB4C: call_cdecl(*this, gva::UpdateTeamSelectScreen, self, {mask, pad}); break;
                case 0x0AEB61: call_cdecl(*this, gva::UpdateCustomTeamChoiceScreen, self, {mask, pad}); break;
                case 0x0AEB76: call_cdecl(*this, gva::UpdateTeamEditorScreen, self, {mask, pad}); break;
                case 0x0AEB8B: call_cdecl(*this, gva::UpdateSideSelectScreen, self, {mask, pad}); break;
                case 0x0AEBA0:
                    storage_step(*this, self);
                    call_cdecl(*this, gva::HandleViewOptionsInput, self, {mask});
                    break;
                case 0x0AEBBF:
                    storage_step(*this, self);
                    call_cdecl(*this, gva::HandleSettingsInput, self, {mask, 0x28B2D0, 0x278F38, 0x279420});
                    break;
                case 0x0AEBED:
                    storage_step(*this, self);
                    call_cdecl(*this, gva::HandleSettingsInput, self, {mask, 0x28B1E0, 0x277910, 0x278068});
                    break;
                case 0x0AEC1B:
                    storage_step(*this, self);
                    if (static_cast<int32_t>(call_cdecl(*this, gva::GetControllerSide, self, {pad})) >= 0)
                        call_cdecl(*this, gva::HandleSettingsInput, self, {mask, 0x28B250, 0x2780F0, 0x278640});
                    break;
                case 0x0AEC59:
                    storage_step(*this, self);
                    call_cdecl(*this, gva::UpdateMatchOptionsScreen, self, {mask});
                    break;
                case 0x0AEC75:
                    storage_step(*this, self);
                    call_cdecl(*this, gva::UpdateControllerConfigScreen, self, {mask, pad});
                    break;
                default: frame_leave(); return jump_indirect(body);
            }
        } else if (call_cdecl(*this, gva::DispatchScreenButton, self, {load32(kCurrentScreen), mask, pad}) == 0) {
            call_cdecl(*this, gva::UpdateCursorListScreen, self, {mask, pad});
        }
    }
    frame_leave();
    ret();
}
