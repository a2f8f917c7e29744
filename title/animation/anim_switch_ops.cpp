// Built-in opcodes that switch the channel to another animation of its set: at frame 0, a given
// or random frame, the pending selection's frame, or the phase the old one had reached (now or
// after the blend), with a blend length in ticks; and the pending selection itself. The run
// fields and the flags stay.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_frame.h"
#include "title/animation/anim_names.h"
#include "title/animation/anim_op_rules.h"
#include "title/animation/anim_records.h"

using namespace anim;
using namespace guest::anim_ops;
using guest::anim_frame::leave_with;

namespace guest {
namespace {
// The set's animation s.
uint32_t anim_at(Routine& rt, int16_t s, GuestVa self) {
    return call_cdecl(rt, gva::AnimSetAnimAt, self, {set(), static_cast<uint32_t>(int32_t{s})});
}
// The switch to animation a at time st(0) (popped) with blend length b, the blend's step 0.
void switch_to(Routine& rt, uint32_t a, int16_t b) {
    const GuestVa ch = channel();
    store32(ch + kChBlendLength, static_cast<uint32_t>(int32_t{b}));
    store32(ch + kChBlendStep, 0);
    store32(ch + kChAnim, a);
    rt.fstp_f32(ch + kChTime);
}
// The same at frame index f, and no pending selection (the other switches).
void switch_at(Routine& rt, uint32_t a, int16_t f, int16_t b, GuestVa self) {
    rt.fld(double(f));
    switch_to(rt, a, b);
    call_cdecl(rt, gva::AnimChannelClearPending, self, {channel()});
}
// The phase switches: the time that takes the old animation's fraction (time / Lold, with
// time first moved on by `ahead` frames and wrapped once) into the new one's length; blend 0
// into the animation already playing. An old animation of one frame or none starts the new one
// at 0.
void switch_with_phase(Routine& rt, int16_t s, int16_t b, bool carry, GuestVa self) {
    const GuestVa ch = channel();
    const uint32_t a = anim_at(rt, s, self);
    if (load32(ch + kChAnim) == a) b = 0;
    const int16_t old_last = last_frame(rt, load32(ch + kChAnim), self), new_last = last_frame(rt, a, self);
    if (carry) {
        push_run_step(rt, ch, self);
        rt.fmul(double(b));
        rt.fadd(loadf32(ch + kChTime));
        if (rt.fcom(double(old_last)) == kAbove) rt.fsub(double(old_last));
    } else {
        rt.fld_f32(ch + kChTime);
    }
    if (old_last > 0) {
        rt.fdiv(double(old_last));
        rt.fmul(double(new_last));
    } else {
        rt.fpop();
        rt.fldz();
    }
    switch_to(rt, a, b);
    call_cdecl(rt, gva::AnimChannelClearPending, self, {ch});
}
}  // namespace
}  // namespace guest

using namespace guest;

// AnimOpSetPending(i16 frame + 1, i16 b): the next pending switch starts at that index (no
// last-frame rule) with blend b. 1.
GUEST_FUNCTION(AnimOpSetPending, 0x014F1E) {
    frame_enter();
    store16(channel() + kChPendingFrame, static_cast<uint16_t>(op16(0) - 1));
    store16(channel() + kChPendingBlend, static_cast<uint16_t>(op16(2)));
    step_past(4);
    leave_with(1);
}

// AnimOpDropPending(i16, i16): no pending selection. 1.
GUEST_FUNCTION(AnimOpDropPending, 0x014FB9) {
    frame_enter();
    step_past(4);
    store16(channel() + kChPendingBlend, 0xFFFF);
    leave_with(1);
}

// AnimOpSwitchAnimPending(i16 s, i16 frame + 1, i16 b): animation s at that frame (0xFFFF the
// last) with blend b, or at the pending selection's frame and blend, which is used up. 1.
GUEST_FUNCTION(AnimOpSwitchAnimPending, 0x01508F) {
    constexpr GuestVa self = gva::AnimOpSwitchAnimPending;
    frame_enter();
    const GuestVa ch = channel();
    const int16_t s = op16(0), f_op = op16(2);
    int16_t b = op16(4);
    step_past(6);
    const uint32_t a = anim_at(*this, s, self);
    const int16_t last = last_frame(*this, a, self);
    int16_t f = frame_of(f_op, last);
    if (load_s16(ch + kChPendingBlend) != -1) {
        b = load_s16(ch + kChPendingBlend);
        f = load_s16(ch + kChPendingFrame);
        store16(ch + kChPendingBlend, 0xFFFF);
    }
    fld(double(valid_index(f, last)));
    switch_to(*this, a, b);
    leave_with(1);
}

// AnimOpSwitchAnim(i16 s, i16 b): animation s from frame 0 with blend b. 1.
GUEST_FUNCTION(AnimOpSwitchAnim, 0x015228) {
    constexpr GuestVa self = gva::AnimOpSwitchAnim;
    frame_enter();
    const int16_t s = op16(0), b = op16(2);
    step_past(4);
    switch_at(*this, anim_at(*this, s, self), 0, b, self);
    leave_with(1);
}

// AnimOpSwitchAnimAtFrame(i16 s, i16 frame + 1, i16 b): animation s at that frame (0xFFFF the
// last) with blend b. 1.
GUEST_FUNCTION(AnimOpSwitchAnimAtFrame, 0x015311) {
    constexpr GuestVa self = gva::AnimOpSwitchAnimAtFrame;
    frame_enter();
    const int16_t s = op16(0), f_op = op16(2), b = op16(4);
    step_past(6);
    const uint32_t a = anim_at(*this, s, self);
    const int16_t last = last_frame(*this, a, self);
    switch_at(*this, a, valid_index(frame_of(f_op, last), last), b, self);
    leave_with(1);
}

// AnimOpSwitchAnimRandomFrame(i16 s, i16 lo + 1, i16 hi + 1, i16 b): animation s at a random
// frame of [lo, hi] (hi 0xFFFF the last) with blend b. 1.
GUEST_FUNCTION(AnimOpSwitchAnimRandomFrame, 0x01548C) {
    constexpr GuestVa self = gva::AnimOpSwitchAnimRandomFrame;
    frame_enter();
    const int16_t s = op16(0), lo_op = op16(2), hi_op = op16(4), b = op16(6);
    step_past(8);
    const uint32_t a = anim_at(*this, s, self);
    const int16_t last = last_frame(*this, a, self);
    const int16_t f = random_in(*this, static_cast<int16_t>(lo_op - 1), frame_of(hi_op, last), self);
    switch_at(*this, a, valid_index(f, last), b, self);
    leave_with(1);
}

// AnimOpSwitchAnimRandom(i16 s, i16 lo + 1, i16 hi + 1, i16 blo, i16 bhi): as the random frame
// switch with a blend drawn from [blo, bhi] after the frame. 1.
GUEST_FUNCTION(AnimOpSwitchAnimRandom, 0x015670) {
    constexpr GuestVa self = gva::AnimOpSwitchAnimRandom;
    frame_enter();
    const int16_t s = op16(0), lo_op = op16(2), hi_op = op16(4), blo = op16(6), bhi = op16(8);
    step_past(10);
    const uint32_t a = anim_at(*this, s, self);
    const int16_t last = last_frame(*this, a, self);
    const int16_t f = valid_index(random_in(*this, static_cast<int16_t>(lo_op - 1), frame_of(hi_op, last), self), last);
    const int16_t b = random_in(*this, blo, bhi, self);
    switch_at(*this, a, f, b, self);
    leave_with(1);
}

// AnimOpSwitchAnimKeepPhase(i16 s, i16 b): animation s at the fraction of its length the old
// one has reached. 1.
GUEST_FUNCTION(AnimOpSwitchAnimKeepPhase, 0x0158B7) {
    frame_enter();
    const int16_t s = op16(0), b = op16(2);
    step_past(4);
    switch_with_phase(*this, s, b, false, gva::AnimOpSwitchAnimKeepPhase);
    leave_with(1);
}

// AnimOpSwitchAnimCarryPhase(i16 s, i16 b): animation s at the fraction the old one reaches
// after b steps of the current run (wrapped once past its last frame). 1.
GUEST_FUNCTION(AnimOpSwitchAnimCarryPhase, 0x015A02) {
    frame_enter();
    const int16_t s = op16(0), b = op16(2);
    step_past(4);
    switch_with_phase(*this, s, b, true, gva::AnimOpSwitchAnimCarryPhase);
    leave_with(1);
}
