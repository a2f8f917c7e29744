// Triangle against triangle without divisions: each triangle's corners are measured against the
// other's plane (distances within the tolerance snapped to +0.0) and a triangle wholly on one
// side rejects; otherwise each triangle's cut by the other plane is an interval on the line of
// the two planes, both scaled by one common factor, and the triangles meet when the intervals
// overlap or touch. Triangles whose distances are all zero go to CoplanarTriangleOverlap.
// eax = 1 when they meet, else 0.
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

constexpr GuestVa kTolerance = 0x231270;

float pop_single(Routine& rt) {
    const float v = flat::single(rt.st(0));
    rt.fpop();
    return v;
}

// One triangle measured against the other's plane.
struct Distances {
    float d[3];
    float d01, d02;
};

// The plane of the triangle at a into `normal`, and the distances of b's corners from it;
// true when b lies wholly on one side (both products above zero).
bool one_side(Routine& rt, GuestVa self, GuestVa a, GuestVa b, GuestVa normal, Distances& out) {
    const GuestVa e1 = cpu.ebp - 16, e2 = cpu.ebp - 32;
    call_cdecl(rt, gva::Vec3Sub, self, {e1, a + kVertex1, a + kVertex0});
    call_cdecl(rt, gva::Vec3Sub, self, {e2, a + kVertex2, a + kVertex0});
    call_cdecl(rt, gva::Vec3Cross, self, {normal, e1, e2});
    call_cdecl(rt, gva::Vec3Dot, self, {normal, a + kVertex0});
    rt.fchs();
    const float offset = pop_single(rt);
    for (unsigned k = 0; k < 3; ++k) {
        call_cdecl(rt, gva::Vec3Dot, self, {normal, b + 16 * k});
        rt.fadd(offset);
        out.d[k] = pop_single(rt);
    }
    // A distance within the tolerance becomes +0.0, whatever its sign; a NaN stays.
    for (float& d : out.d) {
        call_cdecl(rt, gva::AbsF, self, {f32_bits(d)});
        if (rt.fcomp(K(kTolerance)) & kBelow) d = 0.0f;
    }
    out.d01 = flat::single(x87_mul(out.d[0], out.d[1]));
    out.d02 = flat::single(x87_mul(out.d[0], out.d[2]));
    return flat::above(out.d01, K(flat::kZero)) && flat::above(out.d02, K(flat::kZero));
}

// A triangle's interval terms: the apex k is the corner the distances single out, i and j the
// others in increasing order; off = (p_i - p_k) d_k, den = d_k - d_i.
struct Terms {
    float apex, off0, off1, den0, den1;
};

bool interval_terms(const Distances& s, const float (&p)[3], Terms& t) {
    static constexpr unsigned kOthers[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    unsigned k;
    if (flat::above(s.d01, K(flat::kZero)))
        k = 2;
    else if (flat::above(s.d02, K(flat::kZero)))
        k = 1;
    else if (flat::above(x87_mul(s.d[1], s.d[2]), K(flat::kZero)))  // compared as it stands
        k = 0;
    else if (x87_compare(s.d[0], K(flat::kZero)) != kEqual)
        k = 0;
    else if (x87_compare(s.d[1], K(flat::kZero)) != kEqual)
        k = 1;
    else if (x87_compare(s.d[2], K(flat::kZero)) != kEqual)
        k = 2;
    else
        return false;
    const unsigned i = kOthers[k][0], j = kOthers[k][1];
    t.apex = p[k];
    t.off0 = flat::single(x87_mul(x87_sub(p[i], p[k]), s.d[k]));
    t.off1 = flat::single(x87_mul(x87_sub(p[j], p[k]), s.d[k]));
    t.den0 = flat::single(x87_sub(s.d[k], s.d[i]));
    t.den1 = flat::single(x87_sub(s.d[k], s.d[j]));
    return true;
}

void order(float (&interval)[2]) {
    if (flat::above(interval[0], interval[1])) {
        const float swap = interval[0];
        interval[0] = interval[1];
        interval[1] = swap;
    }
}

}  // namespace
}  // namespace guest

GUEST_FUNCTION(TriangleTriangleIntersect, 0x03AAE0) {
    constexpr GuestVa self = gva::TriangleTriangleIntersect;
    frame_enter(80);
    const GuestVa n1 = cpu.ebp - 48, n2 = cpu.ebp - 64, line = cpu.ebp - 80;
    const auto done = [&](uint32_t answer) {
        cpu.eax = answer;
        frame_leave();
        ret();
    };
    Distances du, dv;
    if (one_side(*this, self, arg32(0), arg32(1), n1, du)) return done(0);
    if (one_side(*this, self, arg32(1), arg32(0), n2, dv)) return done(0);

    // The axis along which the line of the planes runs furthest; ties keep the lower axis.
    call_cdecl(*this, gva::Vec3Cross, self, {line, n1, n2});
    float magnitude[3];
    for (unsigned i = 0; i < 3; ++i) {
        call_cdecl(*this, gva::AbsF, self, {load32(line + 4 * i)});
        magnitude[i] = pop_single(*this);
    }
    float largest = magnitude[0];
    uint32_t axis = 0;
    if (flat::above(magnitude[1], largest)) largest = magnitude[1], axis = 4;
    if (flat::above(magnitude[2], largest)) axis = 8;
    float vp[3], up[3];
    for (unsigned k = 0; k < 3; ++k) vp[k] = flat::single(loadf32(arg32(0) + 16 * k + axis));
    for (unsigned k = 0; k < 3; ++k) up[k] = flat::single(loadf32(arg32(1) + 16 * k + axis));

    Terms v, u;
    const auto coplanar = [&] { done(call_cdecl(*this, gva::CoplanarTriangleOverlap, self, {arg32(0), arg32(1)})); };
    if (!interval_terms(dv, vp, v)) return coplanar();
    if (!interval_terms(du, up, u)) return coplanar();

    // Both intervals times den = (vDen0 vDen1)(uDen0 uDen1), so nothing is divided.
    const float v_den = flat::single(x87_mul(v.den0, v.den1));
    const float u_den = flat::single(x87_mul(u.den0, u.den1));
    const float den = flat::single(x87_mul(v_den, u_den));
    float apex = flat::single(x87_mul(v.apex, den));
    float vi[2] = {flat::single(x87_add(apex, x87_mul(x87_mul(v.off0, v.den1), u_den))),
                   flat::single(x87_add(apex, x87_mul(x87_mul(v.off1, v.den0), u_den)))};
    apex = flat::single(x87_mul(u.apex, den));
    float ui[2] = {flat::single(x87_add(apex, x87_mul(x87_mul(u.off0, v_den), u.den1))),
                   flat::single(x87_add(apex, x87_mul(x87_mul(u.off1, v_den), u.den0)))};
    order(vi);
    order(ui);
    if (flat::below(vi[1], ui[0]) || flat::below(ui[1], vi[0])) return done(0);
    done(1);
}
