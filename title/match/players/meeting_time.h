#pragma once
// The meeting quadratic of a chase in the ground plane, shared by the player logic's interception
// point and bounds test and the match core's interception point: a chaser at a reach c per frame
// and a target at its step vector V meet after n frames, n the chosen root of
// (V.V - c c) n n + 2 (V.D) n + D.D = 0 (D the target's place less the chaser's), plus a title
// constant, truncated. When the chaser is exactly as fast as the target (the quadratic's a is 0)
// or the root is otherwise not finite, n is 0 and the target's present place is the meeting
// point; the division would otherwise put it billions of units away.
#include <cstdint>

#include "host/core/translated.h"

namespace guest::meeting_time {
// The locals of the computation, below the caller's frame: the chaser's place PA, the target's
// place PB and step V, the reach squared c, the quadratic's a, b and cc, the discriminant, the
// roots, the frame count as a float and the scaled b of a routine that keeps it.
struct Meet {
    GuestVa pa, pb, v, c, a, b, cc, disc, t1, t2, nf, q;
    explicit Meet(GuestVa base)
        : pa(base), pb(base + 16), v(base + 32), c(base + 48), a(base + 52), b(base + 56), cc(base + 60),
          disc(base + 64), t1(base + 68), t2(base + 72), nf(base + 76), q(base + 80) {}
    static constexpr uint32_t kBytes = 84;
};

// Where the routines' forms differ: the constant the roots' product is held against (a product
// at most that gives the larger root), and whether b times its factor is kept as a local for both
// roots or taken afresh for each.
struct Form {
    GuestVa product_bound;
    bool keeps_scaled_b;
};

// m.nf = the frame count of the meeting as a float, from PA, PB, V and c (the caller's) in m.
void meeting_frames(Routine& rt, const Meet& m, const Form& form, GuestVa self);
// out = the meeting point on the ground: PB + nf V in x and z, y 0.
void write_meeting_point(Routine& rt, const Meet& m, GuestVa out);
}  // namespace guest::meeting_time
