// The pad latch and the pad questions over the controller input: once a frame the main loop
// latches every pad's button mask, and a press counts as new for PadMaskPressed while the pad's
// masked buttons differ from what the latch saw. The other questions ask the pads as they stand.
//
// Pads are passed to the input routines as a byte; their masks are 16-bit, held in words with
// the upper half 0.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/input/input_names.h"
#include "title/state/state_names.h"

namespace {
constexpr uint32_t kPads = 4;
// PadLatchedMasks: the button mask of each pad at the last latch (0 before the first).
constexpr GuestVa kLatchedMasks = 0x3B912C;
// AnyPadButtonDown's word: the mask of its last call, filled once by an extra query on its
// first call (bit 0 of the guard word).
constexpr GuestVa kLastDownMask = 0x3B9148, kLastDownGuard = 0x3B914C;
constexpr uint32_t kGuardFilled = 1;
// The control state the state questions look for.
constexpr uint32_t kStateAsked = 2;
}  // namespace

namespace guest {
namespace {
uint32_t button_mask(Routine& rt, uint32_t pad, GuestVa self) {
    return call_cdecl(rt, gva::PadGetButtonMask, self, {pad & 0xFF}) & 0xFFFF;
}
uint32_t state_mask(Routine& rt, uint32_t pad, GuestVa self) {
    return call_cdecl(rt, gva::PadGetStateMask, self, {pad & 0xFF, kStateAsked}) & 0xFFFF;
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(LatchPadButtonMasks, 0x1609FB) {
    for (uint32_t pad = 0; pad < kPads; ++pad)
        store32(kLatchedMasks + 4 * pad, button_mask(*this, pad, gva::LatchPadButtonMasks));
    ret();
}

// (pad) -> 1 when any of its controls 0-15 is down.
GUEST_FUNCTION(AnyPadButtonDown, 0x160A33) {
    constexpr GuestVa self = gva::AnyPadButtonDown;
    frame_enter();
    if ((load32(kLastDownGuard) & kGuardFilled) == 0) {
        store32(kLastDownGuard, load32(kLastDownGuard) | kGuardFilled);
        store32(kLastDownMask, button_mask(*this, arg32(0), self));
    }
    store32(kLastDownMask, button_mask(*this, arg32(0), self));
    cpu.eax = load32(kLastDownMask) != 0 ? 1 : 0;
    frame_leave();
    ret();
}

// (pad, mask) -> 1 when a button of the mask is down and the masked buttons differ from the
// pad's whole latched word. So a held button reports again while the latched word holds more
// than the masked current one (another control was down at the latch, or one of two held
// buttons of the mask has been let go).
GUEST_FUNCTION(PadMaskPressed, 0x160A9F) {
    frame_enter();
    const uint32_t m = button_mask(*this, arg32(0), gva::PadMaskPressed) & arg32(1);
    cpu.eax = m != 0 && m != load32(kLatchedMasks + 4 * arg32(0)) ? 1 : 0;
    frame_leave();
    ret();
}

// (mask) -> 1 when some pad's state mask shares a bit with mask; all four pads are asked.
GUEST_FUNCTION(AnyPadStateMask, 0x160AE8) {
    frame_enter();
    uint32_t result = 0;
    for (uint32_t pad = 0; pad < kPads; ++pad)
        if ((state_mask(*this, pad, gva::AnyPadStateMask) & arg32(0)) != 0) result = 1;
    cpu.eax = result;
    frame_leave();
    ret();
}

// () -> 1 at the first pad whose state mask is not 0; the pads after it are not asked.
GUEST_FUNCTION(AnyPadState, 0x160B3E) {
    uint32_t result = 0;
    for (uint32_t pad = 0; pad < kPads && result == 0; ++pad)
        if (state_mask(*this, pad, gva::AnyPadState) != 0) result = 1;
    cpu.eax = result;
    ret();
}
