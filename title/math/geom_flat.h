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

// Coordinates u and v (byte offsets 0, 4 or 8) of the Vec3 at va.
inline Point project(GuestVa va, uint32_t u, uint32_t v) { return {single(loadf32(va + u)), single(loadf32(va + v))}; }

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
    const double zero = K(kZero);
    const bool on_edge = (f > zero && d >= zero && d <= f) || (f < zero && d <= zero && d >= f);
    if (!on_edge) return {false, f, 0.0f};
    const float e = single(x87_sub(x87_mul(ax, cy), x87_mul(ay, cx)));
    const bool on_segment = f > K(kZero) ? (e >= K(kZero) && e <= f) : (e <= K(kZero) && e >= f);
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

}  // namespace guest::flat
