#pragma once
// The rules the built-in opcodes that set times, run them and switch animations share: their
// operands at the channel's script position, an animation's last frame in 16 bits, frame
// indexes stored as index + 1 (0xFFFF the last frame), the integer and float validity rules
// that put an out-of-range frame on frame 0, the random ranges in signed 16-bit arithmetic, and
// the per-tick step of a timed run.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_frame.h"
#include "title/animation/anim_names.h"
#include "title/animation/anim_records.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"

namespace guest::anim_ops {
// The frame index that operand 0xFFFF gives (the last frame).
inline constexpr int16_t kLastFrameIndex = -2;
// Title constants: the lowest valid time.
inline constexpr GuestVa kLowestTime = 0x2311D8;

// The handler's arguments: (controller, set, channel).
inline GuestVa controller() { return arg32(0); }
inline GuestVa set() { return arg32(1); }
inline GuestVa channel() { return arg32(2); }

// Operands at the channel's position (any alignment), and the step past them.
inline GuestVa operands(uint32_t offset) { return load32(set() + anim::kSetCode) + load32(channel() + anim::kChPosition) + offset; }
inline int16_t op16(uint32_t offset) { return static_cast<int16_t>(load16(operands(offset))); }
inline uint32_t op32(uint32_t offset) { return load32(operands(offset)); }
inline void step_past(uint32_t bytes) { store32(channel() + anim::kChPosition, load32(channel() + anim::kChPosition) + bytes); }

// L(a): the low 16 bits of the frame count, less 1, in 16 bits.
inline int16_t last_frame(Routine& rt, uint32_t anim, GuestVa self) {
    return static_cast<int16_t>(static_cast<uint16_t>(call_cdecl(rt, gva::AnimGetFrameCount, self, {anim})) - 1);
}
// A frame index given as index + 1, with 0xFFFF taken for the last frame.
inline int16_t frame_of(int16_t operand, int16_t last) {
    const int16_t f = static_cast<int16_t>(operand - 1);
    return f == kLastFrameIndex ? last : f;
}
// The integer validity rule: an index below 0 or above the last frame is 0.
inline int16_t valid_index(int16_t f, int16_t last) { return f < 0 || f > last ? 0 : f; }
// A value of [lo, hi]: lo + rand() mod (hi - lo + 1) in signed 16 bits (one draw); a range of
// size 0 is lo without a draw.
inline int16_t random_in(Routine& rt, int16_t lo, int16_t hi, GuestVa self) {
    const int16_t n = static_cast<int16_t>(hi - lo + 1);
    if (n == 0) return lo;
    const int32_t r = static_cast<int32_t>(call_cdecl(rt, gva::CrtRand, self));
    return static_cast<int16_t>(lo + r % n);
}
// A duration in ticks: 0 counts as 1. Divided by 0, a run's rate would be infinite or NaN, its
// time NaN after the first wait's step, and the wait would never end.
inline int16_t ticks(int16_t n) { return n == 0 ? 1 : n; }

// The float validity rule on the time at va: 0 unless lowest <= time <= last (ordered).
inline void keep_valid_time(Routine& rt, GuestVa time, int16_t last) {
    rt.fld_f32(time);
    if (!(rt.fcomp(K(kLowestTime)) & (kAbove | kEqual))) {
        store32(time, 0);
        return;
    }
    rt.fld_f32(time);
    if (!(rt.fcomp(double(last)) & (kBelow | kEqual))) store32(time, 0);
}

// The step of the channel's run pushed: (+32 x RateScale()) x the speed factor.
inline void push_run_step(Routine& rt, GuestVa channel, GuestVa self) {
    rt.call(gva::RateScale, self);
    rt.fmul(loadf32(channel + anim::kChRate));
    rt.fmul(K(anim::kSpeedScale));
}
}  // namespace guest::anim_ops
