#pragma once
// The steps of WrapAngle, which hot callers of other files run in place of its call
// (call_cdecl_inline, title/common/guest_inline_calls.h) while no hook or fake sits at the
// address; its GUEST_FUNCTION runs the same helper, so the steps exist once.
#include <cmath>
#include <cstdint>
#include <limits>

#include "host/core/translated.h"

namespace guest {
void WrapAngle();

namespace anglewrap {
inline constexpr GuestVa kPi = 0x23121C, kTwoPi = 0x231220, kMinusPi = 0x231224;

// A step that leaves the slot as it was (an infinite angle, or one so large that 2 pi is below
// its last bit) would repeat for ever: the slot takes the exact remainder of the turn once
// instead, and an infinity becomes NaN, which ends both loops. Every angle the steps can move
// keeps its steps.
[[gnu::cold, gnu::noinline]] inline void reduce_once(GuestVa slot) {
    const double a = loadf32(slot);
    storef32(slot, std::isinf(a) ? std::numeric_limits<double>::quiet_NaN() : std::fmod(a, std::fabs(K(kTwoPi))));
}
}  // namespace anglewrap

// WrapAngle(angle): the angle brought into [-pi, pi] by whole turns, in its argument slot, and
// left in st(0). The bounds are the title's single-precision pi, 2 pi and -pi.
inline void wrap_angle_steps(Routine& rt) {
    using namespace anglewrap;
    frame_enter();
    const GuestVa angle = arg_addr(0);
    for (;;) {
        rt.fld_f32(angle);
        if (!(rt.fcomp(K(kPi)) & kAbove)) break;
        const uint32_t before = load32(angle);
        rt.fld_f32(angle);
        rt.fsub(K(kTwoPi));
        rt.fstp_f32(angle);
        if (load32(angle) == before) reduce_once(angle);
    }
    for (;;) {
        rt.fld_f32(angle);
        if (!(rt.fcomp(K(kMinusPi)) & kBelow)) break;
        const uint32_t before = load32(angle);
        rt.fld_f32(kTwoPi);
        rt.fadd(loadf32(angle));
        rt.fstp_f32(angle);
        if (load32(angle) == before) reduce_once(angle);
    }
    rt.fld_f32(angle);
    frame_leave();
    ret();
}
}  // namespace guest
