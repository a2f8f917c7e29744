// Built-in opcodes of timed runs: nine set-ups that put a target frame and a rate in frames per
// tick into the channel and step its time back by one step, and the wait that steps the time
// each tick until it reaches the target. A step is (rate x RateScale()) x the speed factor. A
// duration of 0 ticks counts as 1, so that such a run ends (see ticks()).
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_frame.h"
#include "title/animation/anim_names.h"
#include "title/animation/anim_op_rules.h"
#include "title/animation/anim_records.h"
#include "title/sound/sound_play.h"

// Routines of families above this one.
GUEST_EXTERN(PlayerMoveTicks, 0x0DE20C)
GUEST_EXTERN(ObjGetFloat460, 0x0DC86B)

using namespace anim;
using namespace guest::anim_ops;
using guest::anim_frame::leave_with;

namespace guest {
namespace {
constexpr uint32_t kOwnerFlags = 680, kOwnerRateFlag = 0x10;
constexpr uint32_t kAtLastFrame = 0xC0000000u;  // -2.0: the frame operand 0xFFFF less the unit
constexpr uint32_t kRateFromTarget = 0xC0A00000u;  // -5.0
constexpr GuestVa kRateDivisor = 0x2311DC, kEndTolerance = 0x2311E0;

GuestVa owner() { return load32(controller() + kCtlOwner); }

// The end of every set-up: the run's animation is the current one, the target time stored, the
// run word cleared, the rate (st(0), popped) stored, flag 0x100 cleared, the time stepped back
// by one step, flag 0x4 set for a flag operand of 0; 1.
void finish_set_up(Routine& rt, bool early, GuestVa self) {
    const GuestVa ch = channel();
    rt.fstp_f32(ch + kChRate);
    store32(ch + kChTargetAnim, load32(ch + kChAnim));
    store32(ch + kChRunWord, 0);
    store32(ch + kChFlags, load32(ch + kChFlags) & ~kChRunSetUp);
    push_run_step(rt, ch, self);
    rt.fsubr(loadf32(ch + kChTime));
    rt.fstp_f32(ch + kChTime);
    if (early) store32(ch + kChFlags, load32(ch + kChFlags) | kChEarlyEnd);
    anim_frame::leave_with(1);
}
// The target an index (valid or made 0) gives.
void target_frame(Routine& rt, int16_t a, int16_t last) {
    rt.fld(double(valid_index(a, last)));
    rt.fstp_f32(channel() + kChTargetTime);
}
// A count of frames d on (0xFFFE: to the last frame), as a float at va.
void frames_on(Routine& rt, int16_t d, int16_t last, GuestVa va) {
    if (d == kLastFrameIndex) {
        rt.fld(double(last));
        rt.fsub(loadf32(channel() + kChTime));
    } else {
        rt.fld(double(d));
    }
    rt.fstp_f32(va);
}
// The target time + d at +40, under the float validity rule.
void target_after(Routine& rt, GuestVa d, int16_t last) {
    rt.fld_f32(channel() + kChTime);
    rt.fadd(loadf32(d));
    rt.fstp_f32(channel() + kChTargetTime);
    keep_valid_time(rt, channel() + kChTargetTime, last);
}
// (target - time) / n pushed.
void push_rate_to_target(Routine& rt, int16_t n) {
    rt.fld_f32(channel() + kChTargetTime);
    rt.fsub(loadf32(channel() + kChTime));
    rt.fdiv(double(ticks(n)));
}
// The script callback's duration, taken as a signed 16-bit count.
int16_t callback_ticks(Routine& rt, GuestVa self) {
    return static_cast<int16_t>(call_cdecl_indirect(rt, load32(kScriptCallback), self, {controller(), set(), channel()}));
}
}  // namespace
}  // namespace guest

using namespace guest;

// AnimOpRunToFrame(i16 frame + 1, i16 n): to that frame at one frame per n ticks.
GUEST_FUNCTION(AnimOpRunToFrame, 0x0138AA) {
    constexpr GuestVa self = gva::AnimOpRunToFrame;
    frame_enter();
    const int16_t last = last_frame(*this, load32(channel() + kChAnim), self);
    const int16_t a = frame_of(op16(0), last), n = op16(2);
    step_past(4);
    target_frame(*this, a, last);
    fld_f32(kUnit);
    fdiv(double(ticks(n)));
    finish_set_up(*this, false, self);
}

// AnimOpRunFrames(i16 d, i16 n): d frames on (0xFFFE: to the last frame) in n ticks (0xFFFC: the
// owner's PlayerMoveTicks).
GUEST_FUNCTION(AnimOpRunFrames, 0x013F41) {
    constexpr GuestVa self = gva::AnimOpRunFrames;
    frame_enter(4);
    const GuestVa d = cpu.ebp - 4;
    const int16_t last = last_frame(*this, load32(channel() + kChAnim), self);
    const int16_t d_op = op16(0);
    int16_t n = op16(2);
    step_past(4);
    frames_on(*this, d_op, last, d);
    if (n == -4) n = static_cast<int16_t>(call_cdecl(*this, gva::PlayerMoveTicks, self, {owner()}));
    target_after(*this, d, last);
    fld_f32(d);
    fdiv(double(ticks(n)));
    finish_set_up(*this, false, self);
}

// AnimOpRunToFrameIn(i16 frame + 1, i16 n, i16 f): to that frame in n ticks.
GUEST_FUNCTION(AnimOpRunToFrameIn, 0x0140F7) {
    constexpr GuestVa self = gva::AnimOpRunToFrameIn;
    frame_enter();
    const int16_t last = last_frame(*this, load32(channel() + kChAnim), self);
    const int16_t a = frame_of(op16(0), last), n = op16(2), f = op16(4);
    step_past(6);
    target_frame(*this, a, last);
    push_rate_to_target(*this, n);
    finish_set_up(*this, f == 0, self);
}

// AnimOpRunToRandomFrameIn(i16 lo + 1, i16 hi + 1, i16 n, i16 f): to a random frame of [lo, hi]
// (hi 0xFFFF the last frame) in n ticks.
GUEST_FUNCTION(AnimOpRunToRandomFrameIn, 0x0142B8) {
    constexpr GuestVa self = gva::AnimOpRunToRandomFrameIn;
    frame_enter();
    const int16_t last = last_frame(*this, load32(channel() + kChAnim), self);
    const int16_t lo = static_cast<int16_t>(op16(0) - 1), hi = frame_of(op16(2), last), n = op16(4), f = op16(6);
    step_past(8);
    target_frame(*this, random_in(*this, lo, hi, self), last);
    push_rate_to_target(*this, n);
    finish_set_up(*this, f == 0, self);
}

// AnimOpRunFramesCb(i16 d, i16 f): d frames on in the script callback's count of ticks.
GUEST_FUNCTION(AnimOpRunFramesCb, 0x0144E3) {
    constexpr GuestVa self = gva::AnimOpRunFramesCb;
    frame_enter(4);
    const GuestVa d = cpu.ebp - 4;
    const int16_t last = last_frame(*this, load32(channel() + kChAnim), self);
    const int16_t d_op = op16(0), f = op16(2);
    step_past(4);
    frames_on(*this, d_op, last, d);
    const int16_t n = callback_ticks(*this, self);
    target_after(*this, d, last);
    fld_f32(d);
    fdiv(double(ticks(n)));
    finish_set_up(*this, f == 0, self);
}

// AnimOpRunToFrameCb(i16 frame + 1, i16 f): to that frame in the script callback's count of
// ticks.
GUEST_FUNCTION(AnimOpRunToFrameCb, 0x0146A0) {
    constexpr GuestVa self = gva::AnimOpRunToFrameCb;
    frame_enter();
    const int16_t last = last_frame(*this, load32(channel() + kChAnim), self);
    const int16_t a = frame_of(op16(0), last), f = op16(2);
    step_past(4);
    const int16_t n = callback_ticks(*this, self);
    target_frame(*this, a, last);
    push_rate_to_target(*this, n);
    finish_set_up(*this, f == 0, self);
}

// AnimOpRunToRandomFrameRandomTime(i16 lo + 1, i16 hi + 1, i16 nlo, i16 nhi, i16 f): to a
// random frame of [lo, hi] (no last-frame rule) in a random count of [nlo, nhi] ticks, the frame
// drawn first.
GUEST_FUNCTION(AnimOpRunToRandomFrameRandomTime, 0x01483F) {
    constexpr GuestVa self = gva::AnimOpRunToRandomFrameRandomTime;
    frame_enter();
    const int16_t last = last_frame(*this, load32(channel() + kChAnim), self);
    const int16_t lo = static_cast<int16_t>(op16(0) - 1), hi = static_cast<int16_t>(op16(2) - 1);
    const int16_t nlo = op16(4), nhi = op16(6), f = op16(8);
    step_past(10);
    const int16_t a = random_in(*this, lo, hi, self);
    const int16_t n = random_in(*this, nlo, nhi, self);
    target_frame(*this, a, last);
    push_rate_to_target(*this, n);
    finish_set_up(*this, f == 0, self);
}

// AnimOpRunToFrameAtRate(f32 frame + unit, f32 rate, i16 f): to that frame (-2.0 after the unit
// is taken off: the last frame) at the rate, or at the owner's float +460 when its flag 0x10 is
// set; a rate of -5.0 reaches the target in the owner's float +464 / the divisor ticks.
GUEST_FUNCTION(AnimOpRunToFrameAtRate, 0x014AB3) {
    constexpr GuestVa self = gva::AnimOpRunToFrameAtRate;
    frame_enter(4);
    const GuestVa rate = cpu.ebp - 4, target = channel() + kChTargetTime;
    const int16_t last = last_frame(*this, load32(channel() + kChAnim), self);
    fld_f32(operands(0));
    fsub(K(kUnit));
    fstp_f32(target);
    store32(rate, op32(4));
    const int16_t f = op16(8);
    step_past(10);
    if (load32(owner() + kOwnerFlags) & kOwnerRateFlag) {
        call_cdecl(*this, gva::ObjGetFloat460, self, {owner()});
        fstp_f32(rate);
    }
    if (load32(target) == kAtLastFrame) {
        fld(double(last));
        fstp_f32(target);
    }
    keep_valid_time(*this, target, last);
    if (load32(rate) == kRateFromTarget) {
        fld_f32(target);
        call_cdecl(*this, gva::ObjGetFloat464, self, {owner()});
        fdiv(K(kRateDivisor));
        fdivp(1);
        fstp_f32(rate);
    }
    fld_f32(rate);
    finish_set_up(*this, f == 0, self);
}

// AnimOpRunFramesAtRate(i16 d, f32 rate): d frames on (0xFFFE: to the last frame) at the rate.
GUEST_FUNCTION(AnimOpRunFramesAtRate, 0x014D45) {
    constexpr GuestVa self = gva::AnimOpRunFramesAtRate;
    frame_enter(8);
    const GuestVa d = cpu.ebp - 4, rate = cpu.ebp - 8;
    const int16_t last = last_frame(*this, load32(channel() + kChAnim), self);
    const int16_t d_op = op16(0);
    store32(rate, op32(2));
    step_past(6);
    frames_on(*this, d_op, last, d);
    target_after(*this, d, last);
    fld_f32(rate);
    finish_set_up(*this, false, self);
}

// AnimOpWaitTime(): the run ends when the time has passed the target by more than the end
// tolerance (with flag 0x4 a step earlier): the channel takes the run's animation and target
// time and goes on. Else the time steps on (not past the target) and the step ends on this
// opcode.
GUEST_FUNCTION(AnimOpWaitTime, 0x015BBD) {
    constexpr GuestVa self = gva::AnimOpWaitTime;
    frame_enter();
    const GuestVa ch = channel(), time = ch + kChTime, target = ch + kChTargetTime;
    push_run_step(*this, ch, self);
    fld_f32(time);
    fsub(loadf32(target));
    if (load32(ch + kChFlags) & kChEarlyEnd) fadd(st(1));
    if (fcomp(K(kEndTolerance)) == kAbove) {
        fpop();
        store32(ch + kChAnim, load32(ch + kChTargetAnim));
        store32(time, load32(target));
        store32(ch + kChFlags, load32(ch + kChFlags) & ~kChEarlyEnd);
        return leave_with(1);
    }
    fadd(loadf32(time));
    fstp_f32(time);
    fld_f32(time);
    if (fcomp(loadf32(target)) & (kAbove | kEqual)) store32(time, load32(target));
    store32(ch + kChPosition, load32(ch + kChPosition) - 1);
    leave_with(0);
}
