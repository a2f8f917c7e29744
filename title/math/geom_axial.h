#pragma once
// The middle section that the edge, ray and line tests against cylinders, capsules and truncated
// cones share: the edge put into a frame along the shape's axis, its line crossed with the
// shape's infinite side surface by a quadratic in the edge parameter, and the two crossings
// carried back to world coordinates. Each member runs it on locals of its own frame, with its own
// head before and its own tail after it.
#include <cstdint>

#include "host/core/translated.h"

namespace guest::axial {

// The locals of the section, in the member's frame below `top`.
struct Core {
    GuestVa s;       // frame origin: the axis start, or the apex of a cone
    GuestVa t;       // the axis end
    GuestVa q0, q1;  // the edge's ends
    GuestVa o;       // the origin's world position, added back at the end
    GuestVa d;       // the axis vector in world orientation, not normalised
    GuestVa m;       // the frame (a Mat4)
    GuestVa u;       // the frame's auxiliary up vector
    GuestVa e;       // the edge direction in the frame
    GuestVa f, g;    // cone form: q0 and t relative to the origin
    GuestVa framed;  // 1 when m holds a frame
    GuestVa h2, k, mr;           // cone form: g . g, 1 / h2, 1 / r1^2
    GuestVa a, b, c, qx2, qy2;   // the coefficients, and the cylinder form's stored squares
    GuestVa s1, s2, swap;        // the roots and the exchange slot
};
inline constexpr uint32_t kCoreLocals = 272;
inline Core core_at(GuestVa top) {
    return {top - 16,  top - 32,  top - 48,  top - 64,  top - 80,  top - 96,  top - 160, top - 176,
            top - 192, top - 208, top - 224, top - 228, top - 232, top - 236, top - 240, top - 244,
            top - 248, top - 252, top - 256, top - 260, top - 264, top - 268, top - 272};
}

enum class Form { kCylinder, kCone };
struct Settings {
    Form form;
    bool stored_squares;  // q.x^2 and q.y^2 stored before a is formed (the segment members)
    bool preset;          // roots preset to 0.0, and a within 0.001 of zero taken as parallel
    bool order;           // roots exchanged when s1 > s2
};
enum class Roots { kNone, kParallel, kPoints };

// Step 1: s, t, q0 and q1 copied from the shape's axis ends and the edge's ends.
void copy_ends(Routine& rt, GuestVa self, const Core& c, GuestVa shape, GuestVa edge);
// Steps 2 and 3: t, q0, q1 relative to s; o = s; s = 0; d = t.
void relative(Routine& rt, GuestVa self, const Core& c);
// Steps 4 and 5: the frame whose row 2 is the axis d, built in m unless d lies along z within
// 0.001 in x and y (framed = 0). Its auxiliary vector is d with x negated (|d.x| above 0.001) or
// (d.x - d.y, d.y, d.z); an axis exactly along x, which the first rule would make parallel to
// its auxiliary vector, takes (0, 1, 0). The points are then taken into the frame in order.
bool axis_frame(Routine& rt, GuestVa self, GuestVa m, GuestVa framed, GuestVa u, GuestVa d, const GuestVa* points,
                unsigned count);
template <unsigned n>
bool axis_frame(Routine& rt, GuestVa self, GuestVa m, GuestVa framed, GuestVa u, GuestVa d,
                const GuestVa (&points)[n]) {
    return axis_frame(rt, self, m, framed, u, d, points, n);
}
// Steps 6 to 12 on the framed values: the coefficients, SolveQuadratic, the roots ordered, and
// out1, out2 the crossings at s1 and s2 in world coordinates. kNone: no real root (nothing
// written); kParallel: a preset member's parallel edge (nothing written). A linear root stands
// for both roots.
Roots solve(Routine& rt, GuestVa self, const Core& c, const Settings& settings, GuestVa shape, GuestVa out1,
            GuestVa out2);
// Steps 1 to 12 for a member with the axis start as origin.
Roots run(Routine& rt, GuestVa self, const Core& c, const Settings& settings, GuestVa shape, GuestVa edge,
          GuestVa out1, GuestVa out2);

// The tails' side values of a point p: to_end = axis . (p - end), neg = -axis, to_start =
// neg . (p - start), each stored. With the axis from the end towards the start both are positive
// between the end planes.
struct Sides {
    GuestVa axis, neg, tmp, to_end, to_start;
};
void sides(Routine& rt, GuestVa self, const Sides& s, GuestVa p, GuestVa shape);
// Where the side values put the point against the threshold at va: both at or above it between
// the planes, one below it beyond that end; a NaN or both below is none of these.
enum class Place { kBetween, kBeyondEnd, kBeyondStart, kNeither };
Place place(Routine& rt, const Sides& s, GuestVa threshold);
// s within [0, 1] of the zero and one constants, or (ordered) outside it.
bool in_unit(Routine& rt, GuestVa s);
bool outside_unit(Routine& rt, GuestVa s);

// The apex of a truncated cone (start radius at +32, end radius at +36): w = start - end,
// len = |w| (SqrtFast, stored), w normalised, k = (r0 (-len)) / (r0 - r1) stored, and
// apex = start + w k: where the radius, linear from r0 at the start to r1 at the end, is zero.
void apex(Routine& rt, GuestVa self, GuestVa shape, GuestVa w, GuestVa len, GuestVa k, GuestVa apex);

// The end-plane values of the two outputs of the ray members: toward_b[i] = axis . (out_i - end),
// then the axis negated in place and toward_a[i] = axis . (out_i - start), each stored.
struct EndValues {
    GuestVa b1, b2, a1, a2;
};
void end_values(Routine& rt, GuestVa self, GuestVa axis, GuestVa tmp, const EndValues& v, GuestVa out1,
                GuestVa out2, GuestVa shape);
// The line members' values: b1 = u . (out1 - end), b2 = u . (out2 - end), a1 = u . (start - out1),
// a2 = u . (start - out2), each stored; with u from the end towards the start all four are
// positive between the end planes.
void line_values(Routine& rt, GuestVa self, GuestVa u, GuestVa tmp, const EndValues& v, GuestVa out1,
                 GuestVa out2, GuestVa shape);
// All four values at or above the threshold at va, tested in order (a NaN fails).
bool all_at_least(Routine& rt, const EndValues& v, GuestVa threshold);
// Both outputs beyond one end plane by the signs of their values against zero: b1, b2 below and
// a1, a2 at or above it, or the reverse (ordered compares: a NaN never counts).
bool beyond_one_end(Routine& rt, const EndValues& v);
// Both outputs between the end planes: a crossing whose parameter is below the threshold at va
// gives way to the other (s2 below it: out2 = out1; else s1 below it: out1 = out2); 1.
uint32_t by_parameter(Routine& rt, GuestVa self, const Core& c, GuestVa threshold, GuestVa out1, GuestVa out2);
// The cap clipping of the ray members: each output beyond an end plane moved onto it along the
// ray (RayPlaneIntersect, the plane through the end or the start with the normal at `normal`),
// with the flags hit and miss falling back to a single point (2) when a clip fails.
struct Clip {
    GuestVa normal, plane, hit, miss, r;
};
uint32_t clip_caps(Routine& rt, GuestVa self, const Clip& k, const EndValues& v, GuestVa shape, GuestVa edge,
                   GuestVa out1, GuestVa out2);

// The frame of a member: the core's locals, then its tail's below them; eax = the body's answer.
template <class Tail, uint32_t kLocals, Tail (*kTailAt)(GuestVa),
          uint32_t (*kBody)(Routine&, GuestVa, const Core&, const Tail&)>
void member(Routine& rt, GuestVa self) {
    frame_enter(kLocals);
    cpu.eax = kBody(rt, self, core_at(cpu.ebp), kTailAt(cpu.ebp));
    frame_leave();
    ret();
}

}  // namespace guest::axial
