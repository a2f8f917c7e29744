#pragma once
// The gravity terms of one ball step, formed afresh wherever a routine uses them, each from two
// calls of the game flow's frame step: Gv = (step c) step, the change of the vertical velocity
// per step, and Gp = Gv c', the height term of one step. The frame step is the caller's row
// (the flow is a family above the match state); its getter's steps
// (title/common/word_getter_steps.h) run in place of its call while the table holds it.
#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/common/word_getter_steps.h"

namespace guest {
void GetFrameStep();

namespace ball_gravity {
inline constexpr GuestVa kGravity = 0x23202C, kHeightShare = 0x23120C;
// The word GetFrameStep answers.
inline constexpr GuestVa kFrameStepWord = 0x29425C;

// st(0) = the frame step.
inline void frame_step(Routine& rt, GuestVa get_frame_step, GuestVa self) {
    rt.call_inline<guest::GetFrameStep, 1, float_getter_steps<kFrameStepWord>>(get_frame_step, self);
}
// st(0) = Gv.
inline void push_gv(Routine& rt, GuestVa get_frame_step, GuestVa self) {
    frame_step(rt, get_frame_step, self);
    rt.fmul(K(kGravity));
    frame_step(rt, get_frame_step, self);
    rt.fmulp(1);
}
// st(0) = Gp.
inline void push_gp(Routine& rt, GuestVa get_frame_step, GuestVa self) {
    push_gv(rt, get_frame_step, self);
    rt.fmul(K(kHeightShare));
}
}  // namespace ball_gravity
}  // namespace guest
