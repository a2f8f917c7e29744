// Two polygons in space, a quad or a triangle against a quad: each polygon's vertices are
// measured against the other's plane (a polygon wholly on one side rejects), each is cut by the
// other's plane into an interval on the line where the planes meet, projected onto the axis
// along which that line runs furthest, and the polygons meet when the intervals overlap. A
// vertex pattern that no row of the case tables covers (a vertex near the other plane,
// coplanar polygons) goes to the coplanar overlap test, whose answer is returned.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/math/geom_flat.h"
#include "title/math/geometry.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Vec3Cross, 0x06E2EE)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)

namespace guest {
namespace {

constexpr GuestVa kUpperThreshold = 0x231270, kLowerThreshold = 0x23126C;

// Signed distances from the other plane: above the upper threshold P, below the lower N,
// anything else (near the plane, NaN) neither.
enum Side : int8_t { kNeither = 0, kPositive = 1, kNegative = -1 };

Side classify(float distance) {
    if (flat::above(distance, K(kUpperThreshold))) return kPositive;
    if (flat::below(distance, K(kLowerThreshold))) return kNegative;
    return kNeither;
}

// A row of a case table: the pattern (its mirror is every side reversed) and its two crossing
// edges, each from the lone side's vertex towards the other side.
template <unsigned n>
struct CaseRow {
    Side pattern[n];
    uint8_t first[2], second[2];
};

constexpr Side P = kPositive, N = kNegative;
constexpr CaseRow<3> kTriangleRows[] = {
    {{P, P, N}, {0, 2}, {1, 2}},
    {{P, N, P}, {0, 1}, {2, 1}},
    {{N, P, P}, {1, 0}, {2, 0}},
};
constexpr CaseRow<4> kQuadRows[] = {
    {{P, N, N, N}, {0, 3}, {0, 1}}, {{N, P, N, N}, {1, 0}, {1, 2}}, {{N, N, P, N}, {2, 1}, {2, 3}},
    {{N, N, N, P}, {3, 2}, {3, 0}}, {{P, P, N, N}, {3, 0}, {2, 1}}, {{N, P, P, N}, {1, 0}, {2, 3}},
};

template <unsigned n>
constexpr const auto& case_rows() {
    if constexpr (n == 3)
        return kTriangleRows;
    else
        return kQuadRows;
}

// The rows are tried from the top, each pattern before its mirror; at most one matches.
template <unsigned n>
const CaseRow<n>* find_row(const Side (&sides)[n]) {
    for (const CaseRow<n>& row : case_rows<n>()) {
        bool same = true, mirrored = true;
        for (unsigned k = 0; k < n; ++k) {
            same = same && sides[k] == row.pattern[k];
            mirrored = mirrored && sides[k] == -row.pattern[k];
        }
        if (same || mirrored) return &row;
    }
    return nullptr;
}

// The crossing value of edge s -> e: p_s + ((p_e - p_s) d_s) / (d_s - d_e), stored.
float crossing(const float* p, const float* d, const uint8_t (&edge)[2]) {
    const unsigned s = edge[0], e = edge[1];
    return flat::single(x87_add(x87_div(x87_mul(x87_sub(p[e], p[s]), d[s]), x87_sub(d[s], d[e])), p[s]));
}

// One polygon of the pair: its vertices, its plane's normal in the frame and its offset.
template <unsigned n>
struct Polygon {
    GuestVa vertices;
    GuestVa normal;
    float offset = 0;
    float distance[n] = {};  // of the vertices from the other polygon's plane
    float projection[n] = {};

    GuestVa vertex(unsigned k) const { return vertices + 16 * k; }
};

// Pops st(0) into a single slot and returns what it holds.
float pop_single(Routine& rt) {
    const float v = flat::single(rt.st(0));
    rt.fpop();
    return v;
}

// normal = (V1 - V0) x (V2 - V0) through the edge locals; offset = -(normal . V0).
template <unsigned n>
void form_plane(Routine& rt, GuestVa self, Polygon<n>& poly, GuestVa e1, GuestVa e2) {
    call_cdecl(rt, gva::Vec3Sub, self, {e1, poly.vertex(1), poly.vertex(0)});
    call_cdecl(rt, gva::Vec3Sub, self, {e2, poly.vertex(2), poly.vertex(0)});
    call_cdecl(rt, gva::Vec3Cross, self, {poly.normal, e1, e2});
    call_cdecl(rt, gva::Vec3Dot, self, {poly.normal, poly.vertex(0)});
    rt.fchs();
    poly.offset = pop_single(rt);
}

// The distances of poly's vertices from the plane of other; true when every product
// d0 d_k is above zero (poly wholly on one side).
template <unsigned n, unsigned m>
bool measure_one_side(Routine& rt, GuestVa self, Polygon<n>& poly, const Polygon<m>& other) {
    for (unsigned k = 0; k < n; ++k) {
        call_cdecl(rt, gva::Vec3Dot, self, {other.normal, poly.vertex(k)});
        rt.fadd(other.offset);
        poly.distance[k] = pop_single(rt);
    }
    float product[n - 1];
    for (unsigned k = 1; k < n; ++k) product[k - 1] = flat::single(x87_mul(poly.distance[k], poly.distance[0]));
    for (unsigned k = 1; k < n; ++k)
        if (!flat::above(product[k - 1], K(flat::kZero))) return false;
    return true;
}

// The interval of a polygon, or false when its pattern matches no row.
template <unsigned n>
bool interval(const Polygon<n>& poly, float& t0, float& t1) {
    Side sides[n];
    for (unsigned k = 0; k < n; ++k) sides[k] = classify(poly.distance[k]);
    const CaseRow<n>* row = find_row(sides);
    if (!row) return false;
    t0 = crossing(poly.projection, poly.distance, row->first);
    t1 = crossing(poly.projection, poly.distance, row->second);
    return true;
}

void order(float& t0, float& t1) {
    if (flat::above(t0, t1)) {
        const float swap = t0;
        t0 = t1;
        t1 = swap;
    }
}

// (first, quad) with first a polygon of n vertices; `coplanar` decides the patterns the
// tables leave.
template <unsigned n>
void polygon_hits_quad(Routine& rt, GuestVa self, GuestVa coplanar, uint32_t locals) {
    frame_enter(locals);
    const GuestVa e1 = cpu.ebp - 16, e2 = cpu.ebp - 32, line = cpu.ebp - 80, abs = cpu.ebp - 92;
    Polygon<n> first{arg32(0), cpu.ebp - 48};
    Polygon<4> quad{arg32(1), cpu.ebp - 64};
    const auto done = [&](uint32_t answer) {
        cpu.eax = answer;
        frame_leave();
        ret();
    };
    const auto fallback = [&] { done(call_cdecl(rt, coplanar, self, {arg32(0), arg32(1)})); };

    form_plane(rt, self, quad, e1, e2);
    if (measure_one_side(rt, self, first, quad)) return done(0);
    form_plane(rt, self, first, e1, e2);
    if (measure_one_side(rt, self, quad, first)) return done(0);

    // The line of the two planes and the axis it runs furthest along; ties keep the lower.
    call_cdecl(rt, gva::Vec3Cross, self, {line, first.normal, quad.normal});
    for (unsigned i = 0; i < 3; ++i) {
        call_cdecl(rt, gva::AbsF, self, {load32(line + 4 * i)});
        rt.fstp_f32(abs + 4 * i);
    }
    float largest = flat::single(loadf32(abs + 0));
    uint32_t axis = 0;
    if (flat::above(loadf32(abs + 4), largest)) {
        largest = flat::single(loadf32(abs + 4));
        axis = 4;
    }
    if (flat::above(loadf32(abs + 8), largest)) axis = 8;
    for (unsigned k = 0; k < n; ++k) first.projection[k] = flat::single(loadf32(first.vertex(k) + axis));
    for (unsigned k = 0; k < 4; ++k) quad.projection[k] = flat::single(loadf32(quad.vertex(k) + axis));

    float a0, a1, b0, b1;
    if (!interval(first, a0, a1)) return fallback();
    if (!interval(quad, b0, b1)) return fallback();
    order(a0, a1);
    order(b0, b1);
    if (flat::below(a1, b0) || flat::below(b1, a0)) return done(0);
    done(1);
}

}  // namespace
}  // namespace guest

GUEST_FUNCTION(QuadHitsQuad, 0x0325A1) {
    polygon_hits_quad<4>(*this, gva::QuadHitsQuad, gva::CoplanarQuadOverlap, 252);
}

GUEST_FUNCTION(TriangleHitsQuad, 0x03353F) {
    polygon_hits_quad<3>(*this, gva::TriangleHitsQuad, gva::CoplanarTriangleQuadOverlap, 240);
}
