// Vibration patterns: small byte programs in title data, one command a frame per motor, that
// set the motor levels the poll sends to the pad.
#include "host/core/translated.h"
#include "title/input/pad_access.h"

GUEST_EXTERN(PadStopRumble, 0x01B534)
GUEST_EXTERN(PadRampLevel, 0x01C3C1)
GUEST_EXTERN(PadStepRumble, 0x01C173)

namespace guest {
namespace {
// The title's table of the five command handlers, indexed by command byte.
constexpr GuestVa kRumbleCommands = 0x1C3AD;
constexpr uint32_t kLastCommand = 4;

bool motor_in_range(uint32_t p, uint32_t m) { return p < pad::kPads && m < 2; }

// (u8 pad, u8 motor) -> the motor's field; 0 outside the range.
template <uint32_t Field, unsigned W>
void motor_get() {
    frame_enter();
    cpu.eax = motor_in_range(arg8(0), arg8(1)) ? pad_field_load<W>(arg8(0), Field, arg8(1)) : 0;
    frame_leave();
    ret();
}

// Motor m of record r idle again: no pattern, priority, parameter, position or ramp step.
void clear_pattern(GuestVa r, uint32_t m) {
    store32(r + pad::kPattern + 4 * m, 0);
    store8(r + pad::kPriority + m, 0);
    store32(r + pad::kParameter + 4 * m, 0);
    store32(r + pad::kPosition + 4 * m, 0);
    store8(r + pad::kRampStep + m, 0);
}

// One command of motor m's pattern.
void step_motor(Routine& rt, uint32_t p, uint32_t m) {
    const GuestVa r = pad::record(p);
    const GuestVa at = load32(r + pad::kPattern + 4 * m) + load32(r + pad::kPosition + 4 * m);
    const uint32_t command = load8(at);
    if (command > kLastCommand) return;  // holds the motor where it is
    switch (jump_table_entry(kRumbleCommands, command)) {
        case 0x1C200:  // stop
            call_cdecl(rt, gva::PadStopRumble, gva::PadStepRumble, {p, m});
            break;
        case 0x1C215:  // restart
            store32(r + pad::kPosition + 4 * m, 0);
            store8(r + pad::kRampStep + m, 0);
            break;
        case 0x1C249:  // level
            store8(r + pad::kMotorLevel + m, load8(at + 1));
            store32(r + pad::kPosition + 4 * m, load32(r + pad::kPosition + 4 * m) + 2);
            break;
        case 0x1C295: {  // ramp start, end, count
            const uint32_t count = load8(at + 3);
            if (count < 2) {
                // The guest divides by count - 1 here; a ramp of one frame (or none) is its end.
                store8(r + pad::kMotorLevel + m, load8(at + 2));
                store32(r + pad::kPosition + 4 * m, load32(r + pad::kPosition + 4 * m) + 4);
                store8(r + pad::kRampStep + m, 0);
                break;
            }
            const uint32_t level = call_cdecl(rt, gva::PadRampLevel, gva::PadStepRumble, {load8(at + 1), load8(at + 2), count, load8(r + pad::kRampStep + m)});
            store8(r + pad::kMotorLevel + m, static_cast<uint8_t>(level));
            store8(r + pad::kRampStep + m, static_cast<uint8_t>(load8(r + pad::kRampStep + m) + 1));
            if (load8(r + pad::kRampStep + m) == count) {
                store32(r + pad::kPosition + 4 * m, load32(r + pad::kPosition + 4 * m) + 4);
                store8(r + pad::kRampStep + m, 0);
            }
            break;
        }
        case 0x1C37D:  // priority
            store8(r + pad::kPriority + m, load8(at + 1));
            store32(r + pad::kPosition + 4 * m, load32(r + pad::kPosition + 4 * m) + 2);
            break;
        default:  // the title's table holds only the five handlers above
            break;
    }
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(PadSetRumble, 0x01B469) {
    frame_enter();
    const uint32_t p = arg8(0), m = arg8(1);
    if (motor_in_range(p, m) && arg8(4) >= load8(pad::record(p) + pad::kPriority + m) &&
        load32(pad::record(p) + pad::kType) != 0) {
        const GuestVa r = pad::record(p);
        store32(r + pad::kPattern + 4 * m, arg32(2));
        store8(r + pad::kPriority + m, static_cast<uint8_t>(arg8(4)));
        store32(r + pad::kParameter + 4 * m, arg32(3));
        store32(r + pad::kPosition + 4 * m, 0);
        store8(r + pad::kRampStep + m, 0);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(PadStopRumble, 0x01B534) {
    frame_enter();
    const uint32_t p = arg8(0), m = arg8(1);
    if (motor_in_range(p, m)) clear_pattern(pad::record(p), m);
    frame_leave();
    ret();
}

GUEST_FUNCTION(PadStopAllRumble, 0x01B3AC) {
    frame_enter();
    const uint32_t p = arg8(0);
    if (p < pad::kPads) {
        const GuestVa r = pad::record(p);
        for (uint32_t m = 0; m < 2; ++m) {
            store8(r + pad::kMotorLevel + m, 0);
            clear_pattern(r, m);
        }
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(PadSetMotorLevel, 0x01B37D) {
    frame_enter();
    if (motor_in_range(arg8(0), arg8(1))) store8(pad::record(arg8(0)) + pad::kMotorLevel + arg8(1), static_cast<uint8_t>(arg8(2)));
    frame_leave();
    ret();
}

GUEST_FUNCTION(PadGetMotorLevel, 0x01B2B5) { motor_get<pad::kMotorLevel, 1>(); }
GUEST_FUNCTION(PadIsMotorAvailable, 0x01B2E5) { motor_get<pad::kMotorAvailable, 4>(); }
GUEST_FUNCTION(PadGetRumblePriority, 0x01B34D) { motor_get<pad::kPriority, 1>(); }

GUEST_FUNCTION(PadIsRumblePlaying, 0x01B315) {
    frame_enter();
    cpu.eax = motor_in_range(arg8(0), arg8(1)) && pad_field_load<4>(arg8(0), pad::kPattern, arg8(1)) != 0 ? 1 : 0;
    frame_leave();
    ret();
}

GUEST_FUNCTION(PadStepRumble, 0x01C173) {
    frame_enter();
    const uint32_t p = arg8(0);
    for (uint32_t m = 0; m < 2; ++m)
        if (load32(pad::record(p) + pad::kPattern + 4 * m) != 0) step_motor(*this, p, m);
    frame_leave();
    ret();
}

GUEST_FUNCTION(PadRampLevel, 0x01C3C1) {
    const uint32_t start = stack_arg32(0) & 0xFF, end = stack_arg32(1) & 0xFF, count = stack_arg32(2) & 0xFF,
                   step = stack_arg32(3) & 0xFF;
    // A count of 1 would divide by zero (a fault on the console); the one-frame ramp is its end.
    cpu.eax = count == 1 ? end : ((count - 1 - step) * start + step * end) / (count - 1);
    ret();
}
