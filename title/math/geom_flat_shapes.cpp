// Flat (2D) containment and margin tests of triangles and convex quads given by their corners
// (Vec2 records: x at +0, y at +4). Each answers 0 or 1 in eax, calls nothing and writes
// nothing but its frame; the title reaches them only through function pointers in its data.
#include <cstdint>

#include "host/core/translated.h"
#include "title/math/geom_flat.h"

namespace guest {
namespace {

using flat::Point;

Point vec2(GuestVa va) { return flat::project(va, 0, 4); }

// Inside or on the outline of n corners given in either winding: with e_k the side value of
// edge k (all formed first), e_k e_0 is not below zero for every later k, tested in order. A
// zero first edge value (a point on that edge's line, or a first edge of no length) accepts;
// a NaN product rejects.
template <unsigned n>
bool inside_or_on(const Point (&corner)[n], Point p) {
    float edge[n];
    for (unsigned k = 0; k < n; ++k) edge[k] = flat::side_value(corner[k], corner[(k + 1) % n], p);
    for (unsigned k = 1; k < n; ++k)
        if (!flat::at_least(x87_mul(edge[k], edge[0]), flat::zero())) return false;
    return true;
}

// The corner form of an edge value: n = (Y.y - X.y, X.x - Y.x) and d = p - k stored, then
// n.x d.x + n.y d.y stored; k is one of the edge's corners, so the value is the side value.
float edge_value(Point x, Point y, Point k, Point p) {
    const float nx = flat::single(x87_sub(y.y, x.y)), ny = flat::single(x87_sub(x.x, y.x));
    const float dx = flat::single(x87_sub(p.x, k.x)), dy = flat::single(x87_sub(p.y, k.y));
    return flat::single(x87_add(x87_mul(nx, dx), x87_mul(ny, dy)));
}

// The margin tests: the edge value not below -m (equality passes), and the squared distance
// from a corner below m, or at most m for the one inclusive corner. An unordered compare fails
// both.
struct Margin {
    double m;

    bool edge_within(float s) const { return flat::at_most(-m, s); }
    bool corner_within(Point p, Point k, bool inclusive = false) const {
        const float dx = flat::single(x87_sub(p.x, k.x)), dy = flat::single(x87_sub(p.y, k.y));
        const double sum = x87_add(x87_mul(dx, dx), x87_mul(dy, dy));
        return inclusive ? flat::at_most(sum, m) : flat::below(sum, m);
    }
};

// Ordered signs of an edge value; a NaN is neither.
bool ge0(float s) { return flat::at_least(s, flat::zero()); }
bool lt0(float s) { return flat::below(s, flat::zero()); }

}  // namespace
}  // namespace guest

// The frames hold each edge's n.x, n.y, c and value.
GUEST_FUNCTION(PointInQuad2D, 0x06BB93) {
    frame_enter(64);
    const Point quad[] = {vec2(arg32(1)), vec2(arg32(2)), vec2(arg32(3)), vec2(arg32(4))};
    cpu.eax = inside_or_on(quad, vec2(arg32(0))) ? 1 : 0;
    frame_leave();
    ret();
}

GUEST_FUNCTION(PointInTriangle2D, 0x06BD25) {
    frame_enter(48);
    const Point triangle[] = {vec2(arg32(1)), vec2(arg32(2)), vec2(arg32(3))};
    cpu.eax = inside_or_on(triangle, vec2(arg32(0))) ? 1 : 0;
    frame_leave();
    ret();
}

// The region rules: the first whose signs all hold answers; inside a clockwise outline every
// edge value is zero or above. When no rule holds (a NaN edge value), the answer is 1. The
// frames hold each edge's n, d and value.
GUEST_FUNCTION(PointNearQuad2D, 0x06C3BE) {
    frame_enter(80);
    const Point p = vec2(arg32(0)), a = vec2(arg32(2)), b = vec2(arg32(3)), c = vec2(arg32(4)), d = vec2(arg32(5));
    const Margin margin{argf32(1)};
    const float s_ab = edge_value(a, b, a, p), s_da = edge_value(d, a, a, p);
    const float s_cd = edge_value(c, d, c, p), s_bc = edge_value(b, c, c, p);
    bool within = true;
    if (ge0(s_ab) && ge0(s_da) && ge0(s_cd) && ge0(s_bc))
        within = true;
    else if (lt0(s_ab) && ge0(s_da) && ge0(s_bc))
        within = margin.edge_within(s_ab);
    else if (ge0(s_ab) && lt0(s_bc) && ge0(s_cd))
        within = margin.edge_within(s_bc);
    else if (ge0(s_da) && ge0(s_bc) && lt0(s_cd))
        within = margin.edge_within(s_cd);
    else if (ge0(s_cd) && ge0(s_ab) && lt0(s_da))
        within = margin.edge_within(s_da);
    else if (lt0(s_ab) && lt0(s_bc))
        within = margin.corner_within(p, b, true);
    else if (lt0(s_bc) && lt0(s_cd))
        within = margin.corner_within(p, c);
    else if (lt0(s_cd) && lt0(s_da))
        within = margin.corner_within(p, d);
    else if (lt0(s_ab) && lt0(s_da))
        within = margin.corner_within(p, a);
    cpu.eax = within ? 1 : 0;
    frame_leave();
    ret();
}

GUEST_FUNCTION(PointNearTriangle2D, 0x06C7E5) {
    frame_enter(60);
    const Point p = vec2(arg32(0)), a = vec2(arg32(2)), b = vec2(arg32(3)), c = vec2(arg32(4));
    const Margin margin{argf32(1)};
    const float s_ab = edge_value(a, b, a, p), s_ca = edge_value(c, a, a, p), s_bc = edge_value(b, c, c, p);
    bool within = true;
    if (ge0(s_ab) && ge0(s_ca) && ge0(s_bc))
        within = true;
    else if (lt0(s_ab) && ge0(s_ca) && ge0(s_bc))
        within = margin.edge_within(s_ab);
    else if (ge0(s_ab) && lt0(s_ca) && ge0(s_bc))
        within = margin.edge_within(s_ca);
    else if (ge0(s_ab) && ge0(s_ca) && lt0(s_bc))
        within = margin.edge_within(s_bc);
    else if (lt0(s_ab) && lt0(s_bc))
        within = margin.corner_within(p, b);
    else if (lt0(s_ca) && lt0(s_bc))
        within = margin.corner_within(p, c);
    else if (lt0(s_ab) && lt0(s_ca))
        within = margin.corner_within(p, a);
    cpu.eax = within ? 1 : 0;
    frame_leave();
    ret();
}
