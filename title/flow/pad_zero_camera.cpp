// The camera's hand controls read straight from pad 0's current control bytes: two axis ramps
// that grow a speed while an axis is held off centre, the two pressure-control tests and the
// pressure of one of them. Each ramp is called once a frame.
#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/flow/flow_names.h"

namespace guest {
namespace {
constexpr GuestVa kControl8 = 0x3F1E90;   // pressure, 0 at rest
constexpr GuestVa kControl9 = 0x3F1E91;   // pressure, 0 at rest
constexpr GuestVa kControl28 = 0x3F1EA4;  // axis, 0x80 at rest
constexpr GuestVa kControl29 = 0x3F1EA5;  // axis, 0x80 at rest
constexpr GuestVa kRamp28 = 0x339B6C;
constexpr GuestVa kRamp29 = 0x339B74;
constexpr GuestVa kGain = 0x2313D8;
constexpr GuestVa kDivisor = 0x2313D4;
constexpr GuestVa kOffset = 0x2311D8;
constexpr GuestVa kScaleNumerator = 0x2313D0;
constexpr GuestVa kScaleDenominator = 0x249320;  // a 32-bit integer
constexpr GuestVa kPressScale = 0x2313DC;

// One step of a ramp: the dead zone 98..158 resets it, outside it the ramp moves by
// (d x gain / divisor + offset) x (numerator / denominator) away from the centre.
// Locals: ebp-4 the axis byte, ebp-8 the direction, ebp-12 the deflection d.
inline void axis_ramp(Routine& rt, GuestVa control, GuestVa ramp, GuestVa self) {
    frame_enter(12);
    const GuestVa v = cpu.ebp - 4, direction = cpu.ebp - 8, d = cpu.ebp - 12;
    store32(v, load8(control));
    if (load32(v) >= 98 && load32(v) <= 158) {
        store32(ramp, 0);
        cpu.eax = 0;
    } else {
        if (load32(v) > 158) {
            store32(direction, 1);
            store32(d, load32(v) - 158);
        } else {
            store32(direction, 0xFFFFFFFF);
            store32(d, 98 - load32(v));
        }
        rt.fild32(d);
        rt.fmul(K(kGain));
        rt.fdiv(K(kDivisor));
        rt.fadd(K(kOffset));
        rt.fld(K(kScaleNumerator));
        rt.fdiv(static_cast<double>(load_s32(kScaleDenominator)));  // fidiv dword
        rt.fmulp(1);
        rt.fild32(direction);
        rt.fmulp(1);
        rt.fadd(loadf32(ramp));
        rt.fstp_f32(ramp);
        rt.fld_f32(ramp);
        rt.call(gva::CrtFloatToInt, self);
    }
    frame_leave();
    ret();
}

// (int)(pressure x press scale), truncated by the run-time conversion.
inline void scaled_press(Routine& rt, GuestVa control, GuestVa self) {
    store32(cpu.ebp - 4, load8(control));
    rt.fild32(cpu.ebp - 4);
    rt.fmul(K(kPressScale));
    rt.call(gva::CrtFloatToInt, self);
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(AxisRampA, 0x072FD0) { axis_ramp(*this, kControl28, kRamp28, gva::AxisRampA); }
GUEST_FUNCTION(AxisRampB, 0x073092) { axis_ramp(*this, kControl29, kRamp29, gva::AxisRampB); }

GUEST_FUNCTION(PadZeroControl8Held, 0x073154) {
    cpu.eax = load8(kControl8) != 0 ? 1u : 0u;
    ret();
}

GUEST_FUNCTION(PadZeroControl9Held, 0x07316D) {
    cpu.eax = load8(kControl9) != 0 ? 1u : 0u;
    ret();
}

GUEST_FUNCTION(PadZeroPressAmount, 0x073186) {
    frame_enter(4);
    if (load8(kControl8) != 0)
        scaled_press(*this, kControl8, gva::PadZeroPressAmount);
    else if (load8(kControl9) != 0)
        scaled_press(*this, kControl9, gva::PadZeroPressAmount);
    else
        cpu.eax = 0;
    frame_leave();
    ret();
}
