#pragma once
// The two steps every flat (2D) geometric test repeats: does a segment cross an edge, and on
// which side of a directed edge does a point lie. The routines keep each named value in a
// single-precision slot of their frame, so each is rounded to single here where the guest
// stores it, and later steps read the stored value; operations inside one formula round as the
// x87 precision control selects.
#include <cstdint>

#include "host/core/translated.h"

namespace guest::flat {

inline constexpr GuestVa kZero = 0x2311D8;

// Two coordinates of a point, as a projection keeps them.
struct Point {
    float x, y;
};

inline float single(double v) { return static_cast<float>(v); }

// The zero constant as a threshold of strictly_inside.
inline double zero() { return K(kZero); }

// Coordinates u and v (byte offsets 0, 4 or 8) of the Vec3 at va.
inline Point project(GuestVa va, uint32_t u, uint32_t v) { return {single(loadf32(va + u)), single(loadf32(va + v))}; }

// Ordered relations of the guest's compares: each sets the condition codes as the compare of a
// with b does, so the status word ends as the routine's last compare leaves it; an unordered
// outcome makes every relation false.
inline bool above(double a, double b) { return x87_compare(a, b) == kAbove; }
inline bool below(double a, double b) { return x87_compare(a, b) == kBelow; }
inline bool at_least(double a, double b) { return x87_compare(a, b) & (kAbove | kEqual); }
inline bool at_most(double a, double b) { return x87_compare(a, b) & (kBelow | kEqual); }

struct EdgeCrossing {
    bool crosses;
    float f;  // the determinant: zero for a segment parallel to the edge
    float e;  // e / f is the crossing's place along the segment, 0 at its start
};

// The edge from a to b against the segment from s to t, both bounds of both ranges inclusive:
// f = Ay Bx - Ax By and d = By Cx - Bx Cy place the crossing on the edge (d / f from 0 at a to
// 1 at b), e = Ax Cy - Ay Cx on the segment. Nothing crosses where f is zero.
inline EdgeCrossing edge_crossing(Point a, Point b, Point s, Point t) {
    const float ax = single(x87_sub(b.x, a.x)), ay = single(x87_sub(b.y, a.y));
    const float bx = single(x87_sub(s.x, t.x)), by = single(x87_sub(s.y, t.y));
    const float cx = single(x87_sub(a.x, s.x)), cy = single(x87_sub(a.y, s.y));
    const float f = single(x87_sub(x87_mul(ay, bx), x87_mul(ax, by)));
    const float d = single(x87_sub(x87_mul(by, cx), x87_mul(bx, cy)));
    const bool on_edge = (above(f, K(kZero)) && at_least(d, K(kZero)) && at_most(d, f)) ||
                         (below(f, K(kZero)) && at_most(d, K(kZero)) && at_least(d, f));
    if (!on_edge) return {false, f, 0.0f};
    const float e = single(x87_sub(x87_mul(ax, cy), x87_mul(ay, cx)));
    const bool on_segment = above(f, K(kZero)) ? (at_least(e, K(kZero)) && at_most(e, f))
                                               : (at_most(e, K(kZero)) && at_least(e, f));
    return {on_segment, f, e};
}

// The side value of q for the directed edge from a to b: with p = b.y - a.y, r = -(b.x - a.x)
// and c = (-p) a.x - r a.y, it is (p q.x + r q.y) + c; zero on the edge's line, one sign on
// each side of it.
inline float side_value(Point a, Point b, Point q) {
    const float p = single(x87_sub(b.y, a.y));
    const float r = single(-x87_sub(b.x, a.x));
    const float c = single(x87_sub(x87_mul(-p, a.x), x87_mul(r, a.y)));
    return single(x87_add(x87_add(x87_mul(p, q.x), x87_mul(r, q.y)), c));
}

// A point strictly on one side of every edge line of a polygon given in outline order: with
// s_k its side value for edge k (all formed first), s_0 s_k is above the threshold for every
// later k, tested in order. Either winding passes; a point on an edge line, or a NaN, fails.
template <unsigned n, class Threshold>
bool strictly_inside(const Point (&polygon)[n], Point q, Threshold threshold) {
    float side[n];
    for (unsigned k = 0; k < n; ++k) side[k] = side_value(polygon[k], polygon[(k + 1) % n], q);
    for (unsigned k = 1; k < n; ++k)
        if (!above(x87_mul(side[0], side[k]), threshold())) return false;
    return true;
}

// Does an edge of the first outline cross an edge of the second? The pairs are taken with the
// first outline's edges outermost, each in outline order; the first crossing pair ends the
// search.
template <unsigned n, unsigned m>
bool edges_cross(const Point (&first)[n], const Point (&second)[m]) {
    for (unsigned i = 0; i < n; ++i)
        for (unsigned j = 0; j < m; ++j)
            if (edge_crossing(first[i], first[(i + 1) % n], second[j], second[(j + 1) % m]).crosses) return true;
    return false;
}

// The projection of a face onto two coordinates: |n.x|, |n.y|, |n.z| stored at abs + 0, 4, 8;
// x is dropped only when |n.x| is strictly largest, and between y and z, y is dropped unless
// |n.z| is strictly larger (a zero normal keeps x and z). u and v are byte offsets, u < v.
struct Axes {
    uint32_t u, v;
};
inline Axes drop_largest(Routine& rt, GuestVa abs) {
    rt.fld_f32(abs + 0);
    if (rt.fcomp(loadf32(abs + 4)) & kAbove) {
        rt.fld_f32(abs + 0);
        if (rt.fcomp(loadf32(abs + 8)) & kAbove) return {4, 8};
        return {0, 4};
    }
    rt.fld_f32(abs + 8);
    if (rt.fcomp(loadf32(abs + 4)) & kAbove) return {0, 4};
    return {0, 8};
}

// The projection of the face whose first three vertices are at `face`: E1 = V1 - V0 and
// E2 = V2 - V0 (Vec3Sub) and n = E1 x E2 (Vec3Cross) into the frame at ebp - 16, - 32, - 48,
// |n.x|, |n.y|, |n.z| (AbsF, each stored) at ebp - 60 to - 52, then drop_largest. ret_va holds
// the return addresses of the six calls. The routine's frame holds kFaceAxesLocals bytes.
Axes face_axes(Routine& rt, GuestVa face, const GuestVa (&ret_va)[6]);
inline constexpr uint32_t kFaceAxesLocals = 60;

// The n vertices of a polygon in 16-byte slots from va, through a projection.
template <unsigned n>
void project_polygon(Point (&out)[n], GuestVa va, Axes axes) {
    for (unsigned k = 0; k < n; ++k) out[k] = project(va + 16 * k, axes.u, axes.v);
}

}  // namespace guest::flat
