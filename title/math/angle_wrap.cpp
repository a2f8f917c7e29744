// WrapAngle(angle): the angle brought into [-pi, pi] by whole turns, in its argument slot, and
// left in st(0). The bounds are the title's single-precision pi, 2 pi and -pi.
#include <cmath>
#include <cstdint>
#include <limits>

#include "host/core/translated.h"
#include "title/math/math_names.h"

namespace guest {
namespace {

constexpr GuestVa kPi = 0x23121C, kTwoPi = 0x231220, kMinusPi = 0x231224;

// A step that leaves the slot as it was (an infinite angle, or one so large that 2 pi is below
// its last bit) would repeat for ever: the slot takes the exact remainder of the turn once
// instead, and an infinity becomes NaN, which ends both loops. Every angle the steps can move
// keeps its steps.
void reduce_once(GuestVa slot) {
    const double a = loadf32(slot);
    storef32(slot, std::isinf(a) ? std::numeric_limits<double>::quiet_NaN() : std::fmod(a, std::fabs(K(kTwoPi))));
}

}  // namespace
}  // namespace guest

GUEST_FUNCTION(WrapAngle, 0x06AD10) {
    frame_enter();
    const GuestVa angle = arg_addr(0);
    for (;;) {
        fld_f32(angle);
        if (!(fcomp(K(kPi)) & kAbove)) break;
        const uint32_t before = load32(angle);
        fld_f32(angle);
        fsub(K(kTwoPi));
        fstp_f32(angle);
        if (load32(angle) == before) reduce_once(angle);
    }
    for (;;) {
        fld_f32(angle);
        if (!(fcomp(K(kMinusPi)) & kBelow)) break;
        const uint32_t before = load32(angle);
        fld_f32(kTwoPi);
        fadd(loadf32(angle));
        fstp_f32(angle);
        if (load32(angle) == before) reduce_once(angle);
    }
    fld_f32(angle);
    frame_leave();
    ret();
}
