// The pad records' start-up, the once-a-frame poll of the four ports through the console's
// peripheral library, and the direction merge that turns d-pad and sticks into axis controls.
#include "host/core/translated.h"
#include "title/common/common_names.h"
#include "title/console/crt/crt_names.h"
#include "title/console/usb/usb_names.h"
#include "title/input/pad_access.h"

// Brings each port's device state into its pad record and sends the motor levels back. PadInit
// sets defaults and calls PadOpenDevices; after that PadPoll follows insertions and removals,
// reads each open port into its device block and converts the block into control bytes. The device
// handle is the key shared state: zero means closed, and PadPoll then sets the record's type to 0.
// With the merge option on, PadPoll also runs the merge helpers, whose order matters because they
// read and overwrite the same direction controls.
GUEST_EXTERN(hook_trace_pad_query, 0x22A1DB)  // the pad-state query (handle, 22-byte buffer): the host hook owns the row
GUEST_EXTERN(PadOpenDevices, 0x019890)
GUEST_EXTERN(PadGetControlZone, 0x01A97E)
GUEST_EXTERN(PadGetMappedControlZone, 0x01AA5E)
GUEST_EXTERN(PadButtonsToAxis, 0x01B702)
GUEST_EXTERN(PadAxisToButtons, 0x01B81E)
GUEST_EXTERN(PadMergeSticks, 0x01B907)

namespace guest {
namespace {
// Title constants of the stick conversion.
constexpr GuestVa kStickBias = 0x23120C;      // f32 added to the signed axis
constexpr GuestVa kStickDivisor = 0x231200;   // f64
constexpr GuestVa kStickOffset = 0x2311F8;    // f64 added after the division
constexpr GuestVa kStickFloatDiv = 0x231208;  // f32 divisor of the block's float copies

// The digital button bit of each of controls 0..15 (0 for the analog ones).
constexpr uint16_t kDigitalBit[16] = {0, 0, 0, 0, 0, 0, 0x10, 0x20, 0, 0, 0x04, 0x08, 0x01, 0x02, 0x40, 0x80};

// A button counts as pressed when its current byte has reached its own dead zone.
bool button_pressed(uint32_t p, uint32_t c) {
    return pad_field_load<1>(p, pad::kCurrent, c) >= pad_field_load<1>(p, pad::kDeadZone, c);
}

// An axis is active when its current byte lies more than its dead zone away from 128.
bool axis_active(uint32_t p, uint32_t c) {
    // Signed arithmetic again: a dead zone of 128 or more makes both tests impossible, so the axis
    // never becomes active.
    const int32_t cur = static_cast<int32_t>(pad_field_load<1>(p, pad::kCurrent, c));
    const int32_t dz = static_cast<int32_t>(pad_field_load<1>(p, pad::kDeadZone, c));
    return cur < 128 - dz || cur > 128 + dz;
}

// Library open of a port; the handle goes to the block, the capabilities record is refreshed.
void open_port(Routine& rt, uint32_t port, GuestVa block, GuestVa self) {
    // Arguments are pushed last first, so the library gets the type record, the port and two
    // zeros.
    push32(0);
    push32(0);
    push32(port);
    push32(kUsbPadTypeRecord);
    rt.call(gva::UsbOpen, self);
    // A zero handle is stored like any other; PadPoll reads it as a closed port.
    store32(block + pad::kDevHandle, cpu.eax);
    push32(block + pad::kDevCaps);
    push32(load32(block + pad::kDevHandle));
    rt.call(gva::UsbGetCapabilities, self);
}

void close_port(Routine& rt, GuestVa block, GuestVa self) {
    push32(load32(block + pad::kDevHandle));
    rt.call(gva::UsbClose, self);
    // Without this the next poll would query a closed handle, and a later insertion would close it
    // a second time.
    store32(block + pad::kDevHandle, 0);
}

// One stick byte: (axis + bias) / divisor + offset, truncated by the run-time's conversion.
void convert_stick(Routine& rt, uint32_t p, GuestVa block, uint32_t axis, GuestVa self) {
    // The axis is loaded as a signed 16-bit value and stays on the floating-point stack until the
    // conversion, which leaves its result in eax. Axes 0..3 become controls 26..29, and just the
    // low byte is kept.
    rt.fild16(block + pad::kDevAxes + 2 * axis);
    rt.fadd(K(kStickBias));
    rt.fdiv(KD(kStickDivisor));
    rt.fadd(KD(kStickOffset));
    rt.call(gva::CrtFloatToInt, self);
    pad_field_store<1>(p, pad::kCurrent, pad::kFirstAxis + axis, cpu.eax);
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(PadInit, 0x01A120) {
    for (uint32_t p = 0; p < pad::kPads; ++p) {
        const GuestVa r = pad::record(p);
        store32(r + pad::kType, 0);
        store32(r + pad::kReserved, 1);
        store32(r + pad::kStickList, 0);
        for (uint32_t c = 0; c < pad::kControls; ++c) {
            store8(r + pad::kCurrent + c, pad::rest_value(c));
            store8(r + pad::kPrevious + c, pad::rest_value(c));
            // With 64 a button counts from 64 up and an axis outside 64..192.
            store8(r + pad::kDeadZone + c, 64);
            store8(r + pad::kFloor + c, 0);
            store8(r + pad::kCeiling + c, 255);
            store32(r + pad::kDigital + 4 * c, 1);
            store32(r + pad::kState + 4 * c, 0);
            store32(r + pad::kLastEdge + 4 * c, 0);
            // Each control starts mapped to itself, so the mapped accessors first act like the
            // direct ones.
            store8(r + pad::kMap + c, static_cast<uint8_t>(c));
            store8(r + pad::kTapWindow + c, 16);
            store32(r + pad::kTapMode + 4 * c, 1);
            store8(r + pad::kTapTimer + c, 0);
            store8(r + pad::kTapCount + c, 0);
            // A delay of 0 means auto-repeat is off until a caller sets one.
            store8(r + pad::kRepeatDelay + c, 0);
            store8(r + pad::kRepeatInterval + c, 0);
            store8(r + pad::kRepeatCountdown + c, 0);
        }
        for (uint32_t m = 0; m < 2; ++m) {
            store8(r + pad::kMotorLevel + m, 0);
            store32(r + pad::kMotorAvailable + 4 * m, 0);
            store32(r + pad::kPattern + 4 * m, 0);
            store8(r + pad::kPriority + m, 0);
            store32(r + pad::kParameter + 4 * m, 0);
            store32(r + pad::kPosition + 4 * m, 0);
            store8(r + pad::kRampStep + m, 0);
        }
    }
    // Must follow the loop, which would otherwise wipe the types and stick lists set by this call.
    call(gva::PadOpenDevices, gva::PadInit);
    store32(pad::kAfterRecords, 0);
    ret();
}

GUEST_FUNCTION(PadOpenDevices, 0x019890) {
    frame_enter(4);
    const GuestVa mask = cpu.ebp - 4;
    push32(0);
    push32(0);
    call(gva::UsbStartup, gva::PadOpenDevices);
    push32(kUsbPadTypeRecord);
    call(gva::UsbGetDeviceMask, gva::PadOpenDevices);
    // Kept in the frame because the calls in the loop overwrite eax.
    store32(mask, cpu.eax);
    for (uint32_t n = 0; n < pad::kPads; ++n) {
        const GuestVa block = pad::device_block(n);
        // Cleared before the open, since the block also holds the handle that open_port stores.
        call_cdecl(*this, gva::CrtMemset, gva::PadOpenDevices, {block, 0, pad::kDeviceBlockSize});
        if (load32(mask) & (1u << n)) {
            open_port(*this, n, block, gva::PadOpenDevices);
            // Provisional: the first poll replaces it with 10 when the capabilities report subtype
            // 2.
            store32(pad::record(n) + pad::kType, 9);
        } else {
            store32(pad::record(n) + pad::kType, 0);
        }
        store32(pad::record(n) + pad::kStickList, pad::kStickPairList);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(PadClearTypes, 0x01A436) {
    call(gva::EmptyStub, gva::PadClearTypes);
    // The handles stay open, so the next PadPoll gives each open port its type back.
    for (uint32_t p = 0; p < pad::kPads; ++p) store32(pad::record(p) + pad::kType, 0);
    ret();
}

GUEST_FUNCTION(PadPoll, 0x0199E1) {
    frame_enter(32);
    // The 22 bytes run from ebp - 32 up to ebp - 10 and so stay clear of the removals word at ebp
    // - 8.
    const GuestVa insertions = cpu.ebp - 4, removals = cpu.ebp - 8, state = cpu.ebp - 32;  // state: 22 bytes
    push32(removals);
    push32(insertions);
    push32(kUsbPadTypeRecord);
    call(gva::UsbGetDeviceChanges, gva::PadPoll);
    for (uint32_t n = 0; n < pad::kPads; ++n) {
        const GuestVa r = pad::record(n), block = pad::device_block(n);
        // Removals come before insertions: a pad swapped between two polls can set both bits, and
        // the old handle has to be closed before the new one replaces it.
        if ((load32(removals) & (1u << n)) && load32(block + pad::kDevHandle) != 0) {
            close_port(*this, block, gva::PadPoll);
            store16(block + pad::kDevMotor0, 0);
            store16(block + pad::kDevMotor1, 0);
            store32(r + pad::kMotorAvailable, 0);
            store32(r + pad::kMotorAvailable + 4, 0);
        }
        if (load32(insertions) & (1u << n)) {
            // The title opened over a handle still open and lost it; close it first.
            if (load32(block + pad::kDevHandle) != 0) close_port(*this, block, gva::PadPoll);
            open_port(*this, n, block, gva::PadPoll);
            store16(block + pad::kDevMotor0, 0);
            store16(block + pad::kDevMotor1, 0);
            store32(r + pad::kMotorAvailable, 1);
            store32(r + pad::kMotorAvailable + 4, 1);
        }
        // Covers an empty port and an open that returned no handle. With type 0, PadUpdate passes
        // over this port for the rest of the frame.
        if (load32(block + pad::kDevHandle) == 0) {
            store32(r + pad::kType, 0);
            continue;
        }
        push32(state);
        push32(load32(block + pad::kDevHandle));
        call(gva::hook_trace_pad_query, gva::PadPoll);
        // Skips the first 4 bytes of the state. The other 18 fill the start of the block: 2 of
        // buttons, 8 of analog values and 8 for the four axes.
        for (uint32_t i = 0; i < 18; ++i) store8(block + i, load8(state + 4 + i));
        // Float copies of the axes use the same bias as the control bytes but their own divisor,
        // and no offset.
        for (uint32_t a = 0; a < 4; ++a) {
            fild16(block + pad::kDevAxes + 2 * a);
            fadd(K(kStickBias));
            fdiv(K(kStickFloatDiv));
            fstp_f32(block + pad::kDevAxisFloats + 4 * a);
        }
        store32(r + pad::kType, load8(block + pad::kDevCaps) == 2 ? 10 : 9);

        const uint32_t buttons = load16(block + pad::kDevButtons);
        for (uint32_t c = 0; c < 16; ++c) {
            uint32_t v;
            // Controls 0..5 are pressure bytes reduced to on or off: 15 gives 0, 16 gives 255.
            if (c < 6) {
                v = load8(block + pad::kDevAnalog + c) >= 16 ? 255 : 0;
            } else if (c == 8 || c == 9) {
                // Controls 8 and 9 take analog bytes 6 and 7, the triggers. They keep their full
                // 0..255 range unless option bit 1 asks for the same threshold of 16.
                v = load8(block + pad::kDevAnalog + c - 2);
                if (load32(pad::kInputFlags) & 2) v = v >= 16 ? 255 : 0;
            } else {
                // For example, bit 0x01 of the button word sets control 12 to 255. The zero
                // entries of the table belong to controls handled by the branches above.
                v = (buttons & kDigitalBit[c]) ? 255 : 0;
            }
            pad_field_store<1>(n, pad::kCurrent, c, v);
        }
        for (uint32_t a = 0; a < 4; ++a) convert_stick(*this, n, block, a, gva::PadPoll);

        // The order is fixed: buttons 10..13 are first saved as axes 21 and 22, then the stick
        // list picks the pair for 32 and 33, and last the buttons are rewritten from that pair.
        // Rewriting them earlier would lose the d-pad before it was read.
        if (load32(pad::kInputFlags) & 1) {
            call_cdecl(*this, gva::PadButtonsToAxis, gva::PadPoll, {n, 10, 11, 21});
            call_cdecl(*this, gva::PadButtonsToAxis, gva::PadPoll, {n, 13, 12, 22});
            call_cdecl(*this, gva::PadMergeSticks, gva::PadPoll, {n, 32, 33, load32(r + pad::kStickList)});
            call_cdecl(*this, gva::PadAxisToButtons, gva::PadPoll, {n, 10, 11, 32});
            call_cdecl(*this, gva::PadAxisToButtons, gva::PadPoll, {n, 13, 12, 33});
        }

        // While the library still holds the block its contents are left alone; the levels stay in
        // the record and go out on a later poll.
        if (load32(block + pad::kDevFeedback) != pad::kFeedbackPending) {
            // The level becomes the high byte, so 255 is sent as 0xFF00. Both motor words lie
            // inside the feedback block passed below.
            store16(block + pad::kDevMotor0, static_cast<uint16_t>(load8(r + pad::kMotorLevel) << 8));
            store16(block + pad::kDevMotor1, static_cast<uint16_t>(load8(r + pad::kMotorLevel + 1) << 8));
            push32(block + pad::kDevFeedback);
            push32(load32(block + pad::kDevHandle));
            call(gva::UsbSetFeedback, gva::PadPoll);
        }
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(PadGetType, 0x01A470) {
    frame_enter();
    // A pad number outside 0..3 reads as 0, the same as an empty port.
    cpu.eax = arg8(0) < pad::kPads ? load32(pad::record(arg8(0)) + pad::kType) : 0;
    frame_leave();
    ret();
}

GUEST_FUNCTION(PadGetControl, 0x01A492) { pad_get_field<pad::kCurrent, 1>(); }

GUEST_FUNCTION(PadGetControlZone, 0x01A97E) {
    frame_enter();
    const uint32_t p = arg8(0), c = arg8(1);
    // Returns 0 for a bad pad or control, 1 at rest and 2 when active. This is the level now, so a
    // held button keeps giving 2 while its state word falls back to 0.
    if (!pad_control_in_range(p, c)) cpu.eax = 0;
    else if (c < pad::kFirstAxis) cpu.eax = button_pressed(p, c) ? 2 : 1;
    else cpu.eax = axis_active(p, c) ? 2 : 1;
    frame_leave();
    ret();
}

GUEST_FUNCTION(PadGetMappedControlZone, 0x01AA5E) {
    pad_through_map(*this, gva::PadGetControlZone, gva::PadGetMappedControlZone, 0);
}

GUEST_FUNCTION(PadButtonsToAxis, 0x01B702) {
    frame_enter();
    const uint32_t p = arg8(0), neg = arg8(1), pos = arg8(2), axis = arg8(3);
    if (p < pad::kPads && neg < pad::kControls && pos < pad::kControls && axis < pad::kControls) {
        const bool n = button_pressed(p, neg), q = button_pressed(p, pos);
        // Opposite buttons cancel: both or neither give the centre 128, the positive one alone
        // 255, the negative one alone 0.
        pad_field_store<1>(p, pad::kCurrent, axis, n == q ? 128 : q ? 255 : 0);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(PadAxisToButtons, 0x01B81E) {
    frame_enter();
    const uint32_t p = arg8(0), neg = arg8(1), pos = arg8(2), axis = arg8(3);
    if (p < pad::kPads && neg < pad::kControls && pos < pad::kControls && axis < pad::kControls) {
        // Activity is judged on the control that the map names for this axis, with that control's
        // own dead zone.
        if (call_cdecl(*this, gva::PadGetMappedControlZone, gva::PadAxisToButtons, {p, axis}) == 2) {
            // The direction comes from the axis itself, not from its map entry.
            const bool below = pad_field_load<1>(p, pad::kCurrent, axis) < 128;
            pad_field_store<1>(p, pad::kCurrent, neg, below ? 255 : 0);
            pad_field_store<1>(p, pad::kCurrent, pos, below ? 0 : 255);
        } else {
            pad_field_store<1>(p, pad::kCurrent, neg, 0);
            pad_field_store<1>(p, pad::kCurrent, pos, 0);
        }
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(PadMergeSticks, 0x01B907) {
    frame_enter();
    const uint32_t p = arg8(0);
    // Centred first, so that the outputs read as at rest when no listed pair is active. Pad and
    // control numbers are used unchecked, so callers must pass valid ones.
    pad_field_store<1>(p, pad::kCurrent, arg8(1), 128);
    pad_field_store<1>(p, pad::kCurrent, arg8(2), 128);
    // List order is priority, and a 255 in either byte ends the list.
    for (GuestVa pair = arg32(3); load8(pair) != 255 && load8(pair + 1) != 255; pair += 2) {
        const uint32_t a = load8(pair), b = load8(pair + 1);
        // One active axis is enough to take both. With dead zones of 64, a pair at 200 and 130 is
        // copied whole, keeping the small deflection of the second axis.
        if (axis_active(p, a) || axis_active(p, b)) {
            pad_field_store<1>(p, pad::kCurrent, arg8(1), pad_field_load<1>(p, pad::kCurrent, a));
            pad_field_store<1>(p, pad::kCurrent, arg8(2), pad_field_load<1>(p, pad::kCurrent, b));
            break;
        }
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(SetInputFlags, 0x01C401) {
    // Bits are added to those already set, and the new word is returned. PadPoll reads the word
    // afresh, so a change takes effect at the next poll.
    cpu.eax = load32(pad::kInputFlags) | stack_arg32(0);
    store32(pad::kInputFlags, cpu.eax);
    ret();
}

GUEST_FUNCTION(ClearInputFlags, 0x01C413) {
    // Clears just the bits given; the others keep their setting.
    store32(pad::kInputFlags, load32(pad::kInputFlags) & ~stack_arg32(0));
    ret();
}

GUEST_FUNCTION(GetInputFlags, 0x01C42B) {
    cpu.eax = load32(pad::kInputFlags);
    ret();
}
