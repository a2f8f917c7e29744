#pragma once
// The steps of IsVec3YBelowZero, which the effect program runs in place of its calls
// (call_cdecl_inline, title/common/guest_inline_calls.h) while no hook or fake sits at the
// address; its GUEST_FUNCTION runs the same helper, so the steps exist once.
#include <cstdint>

#include "host/core/translated.h"

namespace guest {
void IsVec3YBelowZero();

namespace effectmathsteps {
// The routine's entry and the title's zero constant it compares with.
inline constexpr GuestVa kIsVec3YBelowZero = 0x079470, kZero = 0x2311D8;
}  // namespace effectmathsteps

// IsVec3YBelowZero(v) -> 1 when v.y is below the zero constant; 0 otherwise, also for a NaN.
inline void is_vec3_y_below_zero_steps(Routine& rt) {
    KnownFrame& f = rt.known_frame;
    f.enter();
    rt.fld_f32(f.arg32(0) + 4);
    cpu.eax = (rt.fcomp(K(effectmathsteps::kZero)) & kBelow) ? 1 : 0;
    f.leave();
    ret();
}
}  // namespace guest
