#pragma once
// Steps the ball-strike, hand-on, interception-run and ball-play events share: the handler's
// record and parameter words, floats passed on from the x87 stack, and the ball's target point
// (BallState vector 6) set from a point or given the match's constant height.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

namespace guest::strike_steps {
// The no-mark value -999.0 and -pi/2, as the words the handlers store and push.
inline constexpr uint32_t kNoMarkBits = 0xC479C000, kMinusHalfPiBits = 0xBFC90FDB;

// The record that owns the model of the handler's controller (its first argument).
inline GuestVa event_record(Routine& rt, GuestVa self) {
    return call_cdecl(rt, gva::ObjGetSub184, self, {arg32(0)});
}
// Parameter word n of the event (the fourth argument points to them, in script order).
inline uint32_t param(unsigned n) { return load32(arg32(3) + 4 * n); }
inline GuestVa param_addr(unsigned n) { return arg32(3) + 4 * n; }

// st(0) popped into a new stack word: a float argument computed on the x87 stack.
inline void push_st0(Routine& rt) {
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
}
// SetBallVec6Y(GetMatchConstF()): the target point at the match's constant height.
inline void target_at_constant_height(Routine& rt, GuestVa self) {
    rt.call(gva::GetMatchConstF, self);
    push_st0(rt);
    rt.call(gva::SetBallVec6Y, self);
    pop_args(4);
}
// Vec3Copy(GetBallVec6(), from): the target point becomes the point.
inline void target_from(Routine& rt, GuestVa from, GuestVa self) {
    const GuestVa target = call_cdecl(rt, gva::GetBallVec6, self);
    call_cdecl(rt, gva::Vec3Copy, self, {target, from});
}
}  // namespace guest::strike_steps
