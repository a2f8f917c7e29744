/*
 * Replaces the angle in the slot by its remainder, shifted towards [low, high] without looping.
 */
#include <cmath>

#include "title/math/trig_common.h"

namespace guest::trig {

void reduce_far(GuestVa step, GuestVa low, GuestVa high) {
    const double a = loadf32(slot()), t = std::fabs(K(step));
    if (!std::isfinite(a) || !std::isfinite(t) || t == 0) {
        set_slot_zero();
        return;
    }
    double r = std::fmod(a, t);  // exact
    // fmod keeps a's sign; with t = 4 and bounds -2 and 2, 7 leaves 3, then -1.
    if (r > K(high)) r -= t;
    if (r < K(low)) r += t;
    storef32(slot(), r);
}

}  // namespace guest::trig
