#pragma once
// Steps the ball-strike and ball-play events share: the ball's target point (BallState vector 6)
// set from a point or given the match's constant height, and the words they store for no mark
// and a quarter turn down.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/events/event_handler.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

namespace guest::strike_steps {
// The no-mark value -999.0 and -pi/2, as the words the handlers store and push.
inline constexpr uint32_t kNoMarkBits = 0xC479C000, kMinusHalfPiBits = 0xBFC90FDB;

// SetBallVec6Y(GetMatchConstF()): the target point at the match's constant height.
inline void target_at_constant_height(Routine& rt, GuestVa self) {
    rt.call(gva::GetMatchConstF, self);
    anim_event::push_st0(rt);
    rt.call(gva::SetBallVec6Y, self);
    pop_args(4);
}
// Vec3Copy(GetBallVec6(), from): the target point becomes the point.
inline void target_from(Routine& rt, GuestVa from, GuestVa self) {
    const GuestVa target = call_cdecl(rt, gva::GetBallVec6, self);
    call_cdecl(rt, gva::Vec3Copy, self, {target, from});
}
}  // namespace guest::strike_steps
