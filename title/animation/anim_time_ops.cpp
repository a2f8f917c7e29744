// Built-in opcodes that put the channel's time at a frame, a random frame, or a given or random
// number of frames further on; every result outside the animation goes to frame 0.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_frame.h"
#include "title/animation/anim_names.h"
#include "title/animation/anim_op_rules.h"
#include "title/animation/anim_records.h"

using namespace anim;
using namespace guest::anim_ops;
using guest::anim_frame::leave_with;

// AnimOpSetTime(i16 frame + 1): the time that frame (0xFFFF the last). 1.
GUEST_FUNCTION(AnimOpSetTime, 0x013A13) {
    frame_enter();
    const GuestVa time = channel() + kChTime;
    const int16_t last = last_frame(*this, load32(channel() + kChAnim), gva::AnimOpSetTime);
    const int16_t f = frame_of(op16(0), last);
    step_past(2);
    fld(double(f));
    fstp_f32(time);
    keep_valid_time(*this, time, last);
    leave_with(1);
}

// AnimOpSetRandomTime(i16 lo + 1, i16 hi + 1): the time a random frame of [lo, hi] (hi 0xFFFF
// the last frame; lo has no such rule). 1.
GUEST_FUNCTION(AnimOpSetRandomTime, 0x013AE9) {
    frame_enter();
    const GuestVa time = channel() + kChTime;
    const int16_t last = last_frame(*this, load32(channel() + kChAnim), gva::AnimOpSetRandomTime);
    const int16_t lo = static_cast<int16_t>(op16(0) - 1), hi = frame_of(op16(2), last);
    step_past(4);
    fld(double(random_in(*this, lo, hi, gva::AnimOpSetRandomTime)));
    fstp_f32(time);
    keep_valid_time(*this, time, last);
    leave_with(1);
}

// AnimOpSkipTime(i16 d): the time d frames on (0xFFFE: onto the last frame). 1.
GUEST_FUNCTION(AnimOpSkipTime, 0x013C28) {
    frame_enter();
    const GuestVa time = channel() + kChTime;
    const int16_t last = last_frame(*this, load32(channel() + kChAnim), gva::AnimOpSkipTime);
    const int16_t d = op16(0);
    step_past(2);
    if (d == kLastFrameIndex) {
        fld(double(last));
        fsub(loadf32(time));
    } else {
        fld(double(d));
    }
    fadd(loadf32(time));
    fstp_f32(time);
    keep_valid_time(*this, time, last);
    leave_with(1);
}

// AnimOpSkipRandomTime(i16 lo, i16 hi): the time a random count of [lo, hi] frames on. 1.
GUEST_FUNCTION(AnimOpSkipRandomTime, 0x013D12) {
    frame_enter();
    const GuestVa time = channel() + kChTime;
    const int16_t last = last_frame(*this, load32(channel() + kChAnim), gva::AnimOpSkipRandomTime);
    const int16_t lo = op16(0), hi = op16(2);
    step_past(4);
    fld(double(random_in(*this, lo, hi, gva::AnimOpSkipRandomTime)));
    fadd(loadf32(time));
    fstp_f32(time);
    keep_valid_time(*this, time, last);
    leave_with(1);
}

// AnimOpSetTimeF(f32 frame + unit): the time that frame (-2.0 after the unit is taken off: the
// last frame), 0 unless between the lowest time and the frame count less the unit. 1.
GUEST_FUNCTION(AnimOpSetTimeF, 0x013E32) {
    frame_enter(8);
    const GuestVa last = cpu.ebp - 4, t = cpu.ebp - 8, time = channel() + kChTime;
    const uint32_t frames = call_cdecl(*this, gva::AnimGetFrameCount, gva::AnimOpSetTimeF, {load32(channel() + kChAnim)});
    fld(double(static_cast<int16_t>(frames)));
    fsub(K(kUnit));
    fstp_f32(last);
    fld_f32(operands(0));
    fsub(K(kUnit));
    fstp_f32(t);
    step_past(4);
    if (load32(t) == 0xC0000000u) store32(t, load32(last));
    store32(time, load32(t));
    fld_f32(time);
    if (!(fcomp(K(kLowestTime)) & (kAbove | kEqual))) {
        store32(time, 0);
    } else {
        fld_f32(time);
        if (fcomp(loadf32(last)) & (kAbove | kUnordered)) store32(time, 0);
    }
    leave_with(1);
}
