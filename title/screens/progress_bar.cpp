// The loading progress bar, in percent of its full length: the loaders ask for the fill, start
// a growth towards a target at a rate per frame (the loading screen's drawing applies it), and
// set the fill exactly when a step is done.
#include <cstdint>

#include "host/core/translated.h"
#include "title/screens/screens_b_names.h"

namespace guest {
namespace {
constexpr GuestVa kProgressFull = 0x34A7F4, kProgressValue = 0x34AEE8, kProgressTarget = 0x34AEEC;
constexpr GuestVa kProgressRate = 0x3438E8;
constexpr GuestVa kPercentScale = 0x23122C;  // percent per full bar, and the upper clamp
constexpr GuestVa kPercentFloor = 0x2311D8;  // below it a percentage counts as 0
constexpr uint32_t kZero = 0x00000000, kHundred = 0x42C80000;

// The percentage argument clamped in its own slot: below the floor 0, above the scale 100.
void clamp_percent(Routine& rt) {
    rt.fld_f32(arg_addr(0));
    if (rt.fcomp(K(kPercentFloor)) & kBelow) {
        store32(arg_addr(0), kZero);
        return;
    }
    rt.fld_f32(arg_addr(0));
    if (rt.fcomp(K(kPercentScale)) & kAbove) store32(arg_addr(0), kHundred);
}
}  // namespace
}  // namespace guest

// () -> st(0): the fill in percent, value / (full / scale).
GUEST_FUNCTION(GetProgressPercent, 0x0B041C) {
    fld_f32(kProgressFull);
    fdiv(K(kPercentScale));
    fdivr(loadf32(kProgressValue));
    ret();
}

// (percent): the fill set to the clamped percentage of the full bar.
GUEST_FUNCTION(SetProgressPercent, 0x0B0433) {
    frame_enter();
    clamp_percent(*this);
    fld_f32(kProgressFull);
    fdiv(K(kPercentScale));
    fmul(argf32(0));
    fstp_f32(kProgressValue);
    frame_leave();
    ret();
}

// (percent, frames): a growth by the clamped share over `frames` frames from the current fill;
// no frames (or a NaN) changes nothing.
GUEST_FUNCTION(SetProgressRamp, 0x0B047D) {
    frame_enter();
    fld_f32(arg_addr(1));
    if (fcomp(K(kPercentFloor)) & (kBelow | kEqual | kUnordered)) {
        frame_leave();
        return ret();
    }
    clamp_percent(*this);
    fld_f32(kProgressFull);
    fdiv(K(kPercentScale));
    fmul(argf32(0));        // the share, kept on the stack for both stores
    fld(st(0));
    fadd(loadf32(kProgressValue));
    fstp_f32(kProgressTarget);
    fdiv(argf32(1));
    fstp_f32(kProgressRate);
    frame_leave();
    ret();
}
