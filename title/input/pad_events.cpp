// The once-a-frame controller step and the events it derives from the control bytes: press
// and release states, the latched last edge, tap counts and auto-repeat, with the button-mask
// queries menus and cameras read them through and the one-field accessors of those settings.
#include "host/core/translated.h"
#include "title/input/input_names.h"
#include "title/input/pad_access.h"

// Runs one controller frame in a fixed order and answers queries about the result. PadUpdate saves
// the last bytes, steps the rumble patterns and has PadPoll fetch new bytes;
// PadUpdateControlStates compares old with new to write edge states and tap counts, and
// PadUpdateRepeat then adds repeated presses. These steps share the per-control state words, so
// their order matters: taps are counted before a repeat writes its own press. The getters and
// setters work on the same record arrays, directly or through the control map.
GUEST_EXTERN(PadPoll, 0x0199E1)
GUEST_EXTERN(PadGetControl, 0x01A492)
GUEST_EXTERN(PadStepRumble, 0x01C173)
GUEST_EXTERN(PadUpdateControlStates, 0x01BAE6)
GUEST_EXTERN(PadUpdateRepeat, 0x01C02F)

namespace guest {
namespace {
// Types 0 and 1 both count as absent. PadPoll rewrites the type, so the answer can change in the
// middle of PadUpdate.
bool pad_connected(uint32_t p) {
    const uint32_t type = load32(pad::record(p) + pad::kType);
    return type != 0 && type != 1;
}

// Whether a byte counts as active for control c with dead zone dz.
bool byte_active(uint32_t c, uint32_t v, uint32_t dz) {
    // Signed values keep 128 - d from wrapping when the dead zone exceeds 128. With a dead zone of
    // 64 a button is active from 64 up, an axis below 64 or above 192; 64 and 192 themselves are
    // still at rest.
    const int32_t b = static_cast<int32_t>(v), d = static_cast<int32_t>(dz);
    return c < pad::kFirstAxis ? b >= d : (b < 128 - d || b > 128 + d);
}

// Type 9..11: a pad with buttons.
bool pad_has_buttons(Routine& rt, uint32_t p, GuestVa self) {
    const uint32_t type = call_cdecl(rt, gva::PadGetType, self, {p});
    return type >= 9 && type <= 11;
}

// Bit i of the result from control i of 0..15, for a pad with buttons.
void button_mask(Routine& rt, GuestVa self) {
    frame_enter(4);
    const GuestVa mask = cpu.ebp - 4;
    store32(mask, 0);
    // A pad of another type yields 0. Bit 0 of the control byte decides, so a byte of 255 sets its
    // bit and 0 leaves it clear.
    if (pad_has_buttons(rt, arg8(0), self)) {
        for (uint32_t i = 0; i < 16; ++i)
            if (call_cdecl(rt, gva::PadGetControl, self, {arg8(0), i}) & 1) store32(mask, load32(mask) | (1u << i));
    }
    cpu.eax = load32(mask);
    frame_leave();
    ret();
}

// (u8 pad, u8 control) -> 1 when the byte field is non-zero; 0 outside the range.
template <uint32_t Field>
void pad_field_nonzero() {
    frame_enter();
    cpu.eax = pad_control_in_range(arg8(0), arg8(1)) && pad_field_load<1>(arg8(0), Field, arg8(1)) != 0 ? 1 : 0;
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(PadUpdate, 0x01B5C6) {
    for (uint32_t p = 0; p < pad::kPads; ++p) {
        if (!pad_connected(p)) continue;
        for (uint32_t c = 0; c < pad::kControls; ++c) {
            // The old byte must be saved before the reset. The reset matters for controls the poll
            // does not write, such as 32 and 33 with the direction merge off, which would
            // otherwise keep a stale value.
            pad_field_store<1>(p, pad::kPrevious, c, pad_field_load<1>(p, pad::kCurrent, c));
            pad_field_store<1>(p, pad::kCurrent, c, pad::rest_value(c));
        }
        // Stepped ahead of the poll so that the motor level set here can go out in the same frame.
        call_cdecl(*this, gva::PadStepRumble, gva::PadUpdate, {p});
    }
    call(gva::PadPoll, gva::PadUpdate);
    // The connection is tested again because the poll may have just opened or lost a port.
    for (uint32_t p = 0; p < pad::kPads; ++p) {
        if (!pad_connected(p)) continue;
        call_cdecl(*this, gva::PadUpdateControlStates, gva::PadUpdate, {p});
        call_cdecl(*this, gva::PadUpdateRepeat, gva::PadUpdate, {p});
    }
    ret();
}

GUEST_FUNCTION(PadUpdateControlStates, 0x01BAE6) {
    frame_enter();
    const uint32_t p = arg8(0);
    // Controls 18..25 are skipped: their state words keep whatever they hold.
    for (uint32_t c = 0; c < pad::kControls; ++c) {
        // With the direction merge on, controls 21 and 22 hold bytes centred on 128, which
        // byte_active would take for pressed buttons at a dead zone of 64.
        if (c >= 18 && c < pad::kFirstAxis) continue;
        const uint32_t dz = pad_field_load<1>(p, pad::kDeadZone, c);
        const bool now = byte_active(c, pad_field_load<1>(p, pad::kCurrent, c), dz);
        const bool before = byte_active(c, pad_field_load<1>(p, pad::kPrevious, c), dz);
        const uint32_t old = pad_field_load<4>(p, pad::kState, c);
        // Edges last one frame: a control held down reads 0 from its second frame on, unless the
        // repeat step raises it to 2 again.
        pad_field_store<4>(p, pad::kState, c, now && !before ? 2 : before && !now ? 1 : 0);
        // The state latched is last frame's, read before the overwrite, so it includes a 2 written
        // by PadUpdateRepeat. An edge therefore shows up in the latch one update after it shows in
        // the state.
        if (old != 0) pad_field_store<4>(p, pad::kLastEdge, c, old);
    }
    for (uint32_t c = 0; c < pad::kControls; ++c) {
        const uint32_t mode = pad_field_load<4>(p, pad::kTapMode, c);
        // In mode 0 a non-zero count survives one frame. Clearing the timer as well makes the next
        // press start a new series.
        if (mode == 0 && pad_field_load<1>(p, pad::kTapCount, c) != 0) {
            pad_field_store<1>(p, pad::kTapCount, c, 0);
            pad_field_store<1>(p, pad::kTapTimer, c, 0);
        }
        // Read after the clearing above, so a mode 0 press in this same frame finds the window
        // closed.
        const uint32_t timer = pad_field_load<1>(p, pad::kTapTimer, c);
        if (pad_field_load<4>(p, pad::kState, c) == 2) {
            uint32_t count = pad_field_load<1>(p, pad::kTapCount, c);
            if (timer != 0) {
                // The count is of further presses: the first gives 0, a second inside the window
                // 1. Mode 1 goes on to 2, 3 and up to 255, where it stays; other modes fall back
                // to 0 on the press after that.
                if (count != 0 && mode != 1) count = 0;
                else if (count < 255) ++count;
            } else {
                count = 0;
            }
            pad_field_store<1>(p, pad::kTapCount, c, count);
            // Each press reopens the window. With 16, a press at frame N leaves the timer non-zero
            // for the updates N+1 to N+16, so a second press still counts 16 frames later.
            pad_field_store<1>(p, pad::kTapTimer, c, pad_field_load<1>(p, pad::kTapWindow, c));
        } else if (timer != 0) {
            pad_field_store<1>(p, pad::kTapTimer, c, timer - 1);
        }
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(PadUpdateRepeat, 0x01C02F) {
    frame_enter();
    const uint32_t p = arg8(0);
    for (uint32_t c = 0; c < pad::kControls; ++c) {
        const uint32_t state = pad_field_load<4>(p, pad::kState, c);
        if (state == 1) {
            // Release stops the countdown, which is why a non-zero countdown under state 0 means
            // the control is still held.
            pad_field_store<1>(p, pad::kRepeatCountdown, c, 0);
        } else if (state == 2) {
            pad_field_store<1>(p, pad::kRepeatCountdown, c, pad_field_load<1>(p, pad::kRepeatDelay, c));
        } else if (state == 0) {
            const uint32_t left = pad_field_load<1>(p, pad::kRepeatCountdown, c);
            if (left != 0) {
                pad_field_store<1>(p, pad::kRepeatCountdown, c, left - 1);
                // With delay 20 and interval 5, a press at frame N repeats at N+20, N+25, N+30. A
                // delay of 0 never gets here, and an interval of 0 allows a single repeat.
                if (left - 1 == 0) {
                    pad_field_store<4>(p, pad::kState, c, 2);
                    pad_field_store<1>(p, pad::kRepeatCountdown, c, pad_field_load<1>(p, pad::kRepeatInterval, c));
                }
            }
        }
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(PadGetButtonMask, 0x019513) { button_mask(*this, gva::PadGetButtonMask); }
GUEST_FUNCTION(PadGetButtonMask2, 0x019609) { button_mask(*this, gva::PadGetButtonMask2); }

GUEST_FUNCTION(PadGetStateMask, 0x01958D) {
    frame_enter(4);
    const GuestVa mask = cpu.ebp - 4;
    store32(mask, 0);
    // The second argument is matched for equality: 2 collects presses and repeats, 1 releases, 0
    // the controls without an edge. State 2 on controls 0 and 12 gives 0x1001.
    if (pad_has_buttons(*this, arg8(0), gva::PadGetStateMask)) {
        for (uint32_t i = 0; i < 16; ++i)
            if (pad_field_load<4>(arg8(0), pad::kState, i) == arg32(1)) store32(mask, load32(mask) | (1u << i));
    }
    cpu.eax = load32(mask);
    frame_leave();
    ret();
}

GUEST_FUNCTION(PadGetControlState, 0x01A89A) { pad_get_field<pad::kState, 4>(); }
GUEST_FUNCTION(PadGetMappedControlState, 0x01A8CA) {
    pad_through_map(*this, gva::PadGetControlState, gva::PadGetMappedControlState, 0);
}
GUEST_FUNCTION(PadGetLastEdge, 0x01A90C) { pad_get_field<pad::kLastEdge, 4>(); }
GUEST_FUNCTION(PadGetMappedLastEdge, 0x01A93C) {
    pad_through_map(*this, gva::PadGetLastEdge, gva::PadGetMappedLastEdge, 0);
}

GUEST_FUNCTION(PadClearLastEdge, 0x01AA9B) {
    frame_enter();
    // An edge still in the state word is not touched, so the next update latches it again.
    if (pad_control_in_range(arg8(0), arg8(1))) pad_field_store<4>(arg8(0), pad::kLastEdge, arg8(1), 0);
    frame_leave();
    ret();
}
GUEST_FUNCTION(PadClearMappedLastEdge, 0x01AACB) {
    pad_through_map(*this, gva::PadClearLastEdge, gva::PadClearMappedLastEdge, 0);
}

// Read at the press, so a new delay leaves a countdown already running as it is.
GUEST_FUNCTION(PadSetRepeatDelay, 0x01AE61) { pad_set_field<pad::kRepeatDelay, 1>(); }
GUEST_FUNCTION(PadSetMappedRepeatDelay, 0x01AE92) {
    pad_through_map(*this, gva::PadSetRepeatDelay, gva::PadSetMappedRepeatDelay, 1);
}
GUEST_FUNCTION(PadSetRepeatInterval, 0x01AED1) { pad_set_field<pad::kRepeatInterval, 1>(); }
GUEST_FUNCTION(PadSetMappedRepeatInterval, 0x01AF02) {
    pad_through_map(*this, gva::PadSetRepeatInterval, gva::PadSetMappedRepeatInterval, 1);
}
GUEST_FUNCTION(PadSetRepeat, 0x01AF41) {
    pad_set_pair(*this, gva::PadSetRepeatDelay, gva::PadSetRepeatInterval, gva::PadSetRepeat);
}
GUEST_FUNCTION(PadSetMappedRepeat, 0x01AF6E) { pad_through_map(*this, gva::PadSetRepeat, gva::PadSetMappedRepeat, 2); }

// A window of 0 keeps the timer at 0, and with it the tap count.
GUEST_FUNCTION(PadSetTapWindow, 0x01AF9B) { pad_set_field<pad::kTapWindow, 1>(); }
GUEST_FUNCTION(PadSetMappedTapWindow, 0x01AFCC) {
    pad_through_map(*this, gva::PadSetTapWindow, gva::PadSetMappedTapWindow, 1);
}
GUEST_FUNCTION(PadSetTapMode, 0x01B00B) { pad_set_field<pad::kTapMode, 4>(); }
GUEST_FUNCTION(PadSetMappedTapMode, 0x01B03C) {
    pad_through_map(*this, gva::PadSetTapMode, gva::PadSetMappedTapMode, 1);
}
// Sets the window first, then the mode, through the two setters above.
GUEST_FUNCTION(PadSetTap, 0x01B07B) { pad_set_pair(*this, gva::PadSetTapWindow, gva::PadSetTapMode, gva::PadSetTap); }
GUEST_FUNCTION(PadSetMappedTap, 0x01B0A8) { pad_through_map(*this, gva::PadSetTap, gva::PadSetMappedTap, 2); }

// False after a first press, whose count is 0; true once a second has fallen inside the window.
GUEST_FUNCTION(PadHasTapCount, 0x01B0D5) { pad_field_nonzero<pad::kTapCount>(); }
GUEST_FUNCTION(PadHasMappedTapCount, 0x01B11A) {
    pad_through_map(*this, gva::PadHasTapCount, gva::PadHasMappedTapCount, 0);
}
GUEST_FUNCTION(PadGetTapCount, 0x01B157) { pad_get_field<pad::kTapCount, 1>(); }
GUEST_FUNCTION(PadGetMappedTapCount, 0x01B190) {
    pad_through_map(*this, gva::PadGetTapCount, gva::PadGetMappedTapCount, 0);
}
GUEST_FUNCTION(PadIsTapWindowOpen, 0x01B20A) { pad_field_nonzero<pad::kTapTimer>(); }
GUEST_FUNCTION(PadIsMappedTapWindowOpen, 0x01B1CD) {
    pad_through_map(*this, gva::PadIsTapWindowOpen, gva::PadIsMappedTapWindowOpen, 0);
}
GUEST_FUNCTION(PadGetTapTimer, 0x01B285) { pad_get_field<pad::kTapTimer, 1>(); }
GUEST_FUNCTION(PadGetMappedTapTimer, 0x01B248) {
    pad_through_map(*this, gva::PadGetTapTimer, gva::PadGetMappedTapTimer, 0);
}
