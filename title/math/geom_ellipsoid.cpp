// Segments, rays and lines against an oriented ellipsoid, a quad face and a plane against it,
// and spheres and ellipsoids against it along their line of centres. A crossing is a root of a
// quadratic in the ellipsoid's own frame, where the surface is x^2/a^2 + y^2/b^2 + z^2/c^2 = 1.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/math/geometry.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Mat4LookDirRows, 0x052E1F)
GUEST_EXTERN(PointInEllipsoid, 0x02C485)
GUEST_EXTERN(PointInQuad, 0x02C73E)
GUEST_EXTERN(PointInSphere, 0x02C52A)
GUEST_EXTERN(SolveQuadratic, 0x068B95)
GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(Vec3Add, 0x06E1C0)
GUEST_EXTERN(Vec3CrossNormalize, 0x06E3C8)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3Lerp, 0x06E4D9)
GUEST_EXTERN(Vec3NearlyEqual, 0x06EA9F)
GUEST_EXTERN(Vec3Scale, 0x06E672)
GUEST_EXTERN(RayEllipsoidIntersect, 0x02BEA5)      // defined below
GUEST_EXTERN(SegmentEllipsoidIntersect, 0x02C187)  // defined below
GUEST_EXTERN(PlaneTouchesEllipsoid, 0x029E9B)      // defined below

namespace guest {
namespace {
constexpr GuestVa kOne = 0x2311C8, kZero = 0x2311D8;
constexpr GuestVa kLow = 0x231264;         // the lowest parameter that counts, and the discriminant floor
constexpr GuestVa kDiscFactor = 0x231280;  // the 4 of b^2 - 4ac
constexpr GuestVa kRootDivisor = 0x2311DC; // the 2 of 2a
constexpr uint32_t kNearZeroBits = 0x3727C5ACu;  // 1e-5
constexpr uint32_t kTouchBits = 0x38D1B717u;     // 1e-4

// The frame every crossing routine keeps: the two ends in the ellipsoid's frame, the frame, the
// direction, then the stored scalars of the quadratic.
struct Crossing {
    GuestVa a, b, m, d, ax2, ay2, az2, ia, ib, ic, qa, qb, qc, t1, t2;
};
constexpr uint32_t kCrossingLocals = 156;
Crossing crossing_at(GuestVa top) {
    return {top - 16,  top - 32,  top - 96,  top - 112, top - 116, top - 120, top - 124, top - 128,
            top - 132, top - 136, top - 140, top - 144, top - 148, top - 152, top - 156};
}

// The semi-axes enter as reciprocal squares multiplied in (the path routines and the sphere), or
// as squares divided by (the pair of ellipsoids).
enum class Form { kScaled, kDivided };

// a = P - centre and b = Q - centre turned into the frame of e (row 2 the axis, row 0 ref x axis),
// d = b - a, and the coefficients of the crossing a + t d: qa, qb and qc, each stored. The frame
// is built before the offsets or after them, as each caller has it.
void coefficients(Routine& rt, GuestVa self, const Crossing& f, GuestVa p, GuestVa q, GuestVa e, Form form,
                  bool frame_first) {
    auto frame = [&] { call_cdecl(rt, gva::Mat4LookDirRows, self, {f.m, e + kEllipsoidAxis, e + kEllipsoidRef}); };
    if (frame_first) frame();
    call_cdecl(rt, gva::Vec3Sub, self, {f.a, p, e + kEllipsoidCentre});
    call_cdecl(rt, gva::Vec3Sub, self, {f.b, q, e + kEllipsoidCentre});
    if (!frame_first) frame();
    call_cdecl(rt, gva::MatMulVec, self, {f.a, f.m, f.a});
    call_cdecl(rt, gva::MatMulVec, self, {f.b, f.m, f.b});
    call_cdecl(rt, gva::Vec3Sub, self, {f.d, f.b, f.a});
    const GuestVa axes[3] = {e + kEllipsoidA, e + kEllipsoidB, e + kEllipsoidC};
    const GuestVa squares[3] = {f.ax2, f.ay2, f.az2}, inverse[3] = {f.ia, f.ib, f.ic};
    if (form == Form::kScaled) {
        for (unsigned i = 0; i < 3; ++i) {
            rt.fld_f32(f.a + 4 * i);
            rt.fmul(loadf32(f.a + 4 * i));
            rt.fstp_f32(squares[i]);
        }
        for (unsigned i = 0; i < 3; ++i) {
            rt.fld_f32(kOne);
            rt.fld_f32(axes[i]);
            rt.fmul(loadf32(axes[i]));
            rt.fdivp(1);
            rt.fstp_f32(inverse[i]);
        }
    }
    // sum over i of (x_i y_i) s_i, s_i the reciprocal square or the division by the square.
    auto sum = [&](auto x, auto y) {
        for (unsigned i = 0; i < 3; ++i) {
            x(i);
            y(i);
            if (form == Form::kScaled) {
                rt.fmul(loadf32(inverse[i]));
            } else {
                rt.fld_f32(axes[i]);
                rt.fmul(loadf32(axes[i]));
                rt.fdivp(1);
            }
            if (i > 0) rt.faddp(1);
        }
    };
    auto load = [&](GuestVa v) { return [&rt, v](unsigned i) { rt.fld_f32(v + 4 * i); }; };
    auto times = [&](GuestVa v) { return [&rt, v](unsigned i) { rt.fmul(loadf32(v + 4 * i)); }; };
    auto nothing = [](unsigned) {};
    sum(load(f.d), times(f.d));
    rt.fstp_f32(f.qa);
    if (form == Form::kScaled)
        sum([&](unsigned i) { rt.fld_f32(squares[i]); }, nothing);
    else
        sum(load(f.a), times(f.a));
    rt.fsub(K(kOne));
    rt.fstp_f32(f.qc);
    sum(load(f.a), times(f.d));
    rt.fadd(rt.st(0));
    rt.fstp_f32(f.qb);
}

// SolveQuadratic(&t1, &t2, qa, qb, qc); false when no real root. Its linear case (qa within 1e-5
// of zero) writes t1 only, and t1 then serves as the second root too.
bool solve(Routine& rt, GuestVa self, const Crossing& f) {
    if (call_cdecl(rt, gva::SolveQuadratic, self, {f.t1, f.t2, load32(f.qa), load32(f.qb), load32(f.qc)}) == 0)
        return false;
    second_root_if_linear(f.qa, f.t1, f.t2);
    return true;
}

// Steps shared by the segment, ray and line routines (out1, out2, segment, e): the ends copied,
// brought into the ellipsoid's frame, and the roots of the crossing.
bool path_roots(Routine& rt, GuestVa self, const Crossing& f) {
    call_cdecl(rt, gva::Vec3Copy, self, {f.a, arg32(2) + kSegmentStart});
    call_cdecl(rt, gva::Vec3Copy, self, {f.b, arg32(2) + kSegmentEnd});
    coefficients(rt, self, f, f.a, f.b, arg32(3), Form::kScaled, false);
    return solve(rt, self, f);
}

// t below the lowest parameter, or above one (NaN is both).
bool below_low(Routine& rt, GuestVa t) {
    rt.fld_f32(t);
    return (rt.fcomp(K(kLow)) & (kBelow | kUnordered)) != 0;
}
bool above_one(Routine& rt, GuestVa t) {
    rt.fld_f32(t);
    return (rt.fcomp(K(kOne)) & (kAbove | kUnordered)) != 0;
}
bool in_range(Routine& rt, GuestVa t) { return !below_low(rt, t) && !above_one(rt, t); }

// out = A + (B - A) t on the segment record in world coordinates.
void point_at(Routine& rt, GuestVa self, GuestVa out, GuestVa t) {
    call_cdecl(rt, gva::Vec3Lerp, self, {out, arg32(2) + kSegmentStart, arg32(2) + kSegmentEnd, load32(t)});
}

template <class Answer>
void path_routine(Routine& rt, GuestVa self, Answer answer) {
    frame_enter(kCrossingLocals);
    const Crossing f = crossing_at(cpu.ebp);
    cpu.eax = path_roots(rt, self, f) ? answer(f) : 0;
    frame_leave();
    ret();
}

// The parameter of the crossing a centre-to-centre test takes: t1 when within [low, 1], else t2;
// none gives false.
bool pick_root(Routine& rt, const Crossing& f, GuestVa& t) {
    for (GuestVa r : {f.t1, f.t2}) {
        rt.fld_f32(r);
        if (rt.fcomp(K(kLow)) & (kBelow | kUnordered)) continue;
        rt.fld_f32(r);
        if (rt.fcomp(K(kOne)) & (kAbove | kUnordered)) continue;
        t = r;
        return true;
    }
    return false;
}

// g = |centre - (P + (Q - P) t)| through SqrtFast, stored.
void surface_distance(Routine& rt, GuestVa self, GuestVa p, GuestVa q, GuestVa t, GuestVa centre, GuestVa x,
                      GuestVa w, GuestVa g) {
    call_cdecl(rt, gva::Vec3Lerp, self, {x, p, q, load32(t)});
    call_cdecl(rt, gva::Vec3Sub, self, {w, centre, x});
    call_cdecl(rt, gva::Vec3Dot, self, {w, w});
    rt.fstp_f32(g);
    call_cdecl(rt, gva::SqrtFast, self, {load32(g)});
    rt.fstp_f32(g);
}

// The frame of the two centre-to-centre tests below the crossing's: P, Q, the crossing, the
// difference and the distances.
struct CentreLine {
    GuestVa p, q, x, w, g1, g2, dist;
};
constexpr uint32_t kCentreLineLocals = kCrossingLocals + 76;
CentreLine centre_line() {
    const GuestVa top = cpu.ebp - kCrossingLocals;
    return {top - 16, top - 32, top - 48, top - 64, top - 68, top - 72, top - 76};
}
}  // namespace
}  // namespace guest

// 1 both crossings within the segment (out1 the farther along it), 2 one (out1 only), 4 the
// segment inside, 0 none.
GUEST_FUNCTION(SegmentEllipsoidIntersect, 0x02C187) {
    constexpr GuestVa self = gva::SegmentEllipsoidIntersect;
    path_routine(*this, self, [&](const Crossing& f) -> uint32_t {
        if (in_range(*this, f.t1) && in_range(*this, f.t2)) {
            point_at(*this, self, arg32(0), f.t1);
            point_at(*this, self, arg32(1), f.t2);
            return 1;
        }
        if (in_range(*this, f.t1)) {
            point_at(*this, self, arg32(0), f.t1);
            return 2;
        }
        if (in_range(*this, f.t2)) {
            point_at(*this, self, arg32(0), f.t2);
            return 2;
        }
        // One crossing before the start and one beyond the end: the segment lies inside.
        fld_f32(f.t1);
        fmul(loadf32(f.t2));
        return (fcomp(K(kLow)) & (kBelow | kEqual | kUnordered)) ? 4 : 0;
    });
}

// As the segment, but the exit crossing may lie beyond the end: the segment is a ray's first
// stretch.
GUEST_FUNCTION(RayEllipsoidIntersect, 0x02BEA5) {
    constexpr GuestVa self = gva::RayEllipsoidIntersect;
    path_routine(*this, self, [&](const Crossing& f) -> uint32_t {
        if (!below_low(*this, f.t1) && !below_low(*this, f.t2) && !above_one(*this, f.t2)) {
            point_at(*this, self, arg32(0), f.t1);
            point_at(*this, self, arg32(1), f.t2);
            return 1;
        }
        if (!below_low(*this, f.t1)) {
            point_at(*this, self, arg32(0), f.t1);
            return 2;
        }
        // Only NaN roots get here with anything to report.
        fld_f32(f.t1);
        const bool t1_nan = fcomp(K(kLow)) & kUnordered;
        fld_f32(f.t2);
        if (t1_nan || (fcomp(K(kLow)) & (kAbove | kEqual | kUnordered))) {
            point_at(*this, self, arg32(0), f.t2);
            return 2;
        }
        return 0;
    });
}

// Both crossings of the unbounded line, out1 the farther along A to B; 2 when they coincide
// within 1e-4 (a touching line, or one slot for both).
GUEST_FUNCTION(LineEllipsoidIntersect, 0x028546) {
    constexpr GuestVa self = gva::LineEllipsoidIntersect;
    path_routine(*this, self, [&](const Crossing& f) -> uint32_t {
        point_at(*this, self, arg32(0), f.t1);
        point_at(*this, self, arg32(1), f.t2);
        return call_cdecl(*this, gva::Vec3NearlyEqual, self, {arg32(0), arg32(1), kTouchBits}) != 0 ? 2 : 1;
    });
}

// d = (point - p) . n as stored; out = n d + p; |d| returned. The plane-projection routine with
// its absolute value taken before the foot is formed.
GUEST_FUNCTION(PlaneProjectPointB, 0x0284D5) {
    constexpr GuestVa self = gva::PlaneProjectPointB;
    frame_enter(40);
    const GuestVa w = cpu.ebp - 16, s = cpu.ebp - 32, d = cpu.ebp - 36, r = cpu.ebp - 40;
    call_cdecl(*this, gva::Vec3Sub, self, {w, arg32(2) + kPlanePoint, arg32(1)});
    call_cdecl(*this, gva::Vec3Dot, self, {w, arg32(2) + kPlaneNormal});
    fstp_f32(d);
    call_cdecl(*this, gva::AbsF, self, {load32(d)});
    fstp_f32(r);
    call_cdecl(*this, gva::Vec3Scale, self, {s, arg32(2) + kPlaneNormal, load32(d)});
    call_cdecl(*this, gva::Vec3Add, self, {arg32(0), s, arg32(1)});
    fld_f32(r);
    frame_leave();
    ret();
}

// (out1, out2, plane, e): out2 = centre + n |(point - centre) . n|, the foot of the centre on the
// plane when the centre lies behind it; 1 when out2 lies inside or on the ellipsoid. out1 takes
// the crossing points of the segment centre -> out2.
GUEST_FUNCTION(PlaneTouchesEllipsoid, 0x029E9B) {
    constexpr GuestVa self = gva::PlaneTouchesEllipsoid;
    frame_enter(108);
    const GuestVa h = cpu.ebp - 16, d = cpu.ebp - 20, s1 = cpu.ebp - 52, s2 = cpu.ebp - 84, v = cpu.ebp - 100,
                  near = cpu.ebp - 104, far = cpu.ebp - 108;
    call_cdecl(*this, gva::Vec3Sub, self, {h, arg32(2) + kPlanePoint, arg32(3) + kEllipsoidCentre});
    call_cdecl(*this, gva::Vec3Dot, self, {h, arg32(2) + kPlaneNormal});
    fstp_f32(d);
    call_cdecl(*this, gva::AbsF, self, {load32(d)});
    fstp_f32(d);
    call_cdecl(*this, gva::Vec3Scale, self, {h, arg32(2) + kPlaneNormal, load32(d)});
    call_cdecl(*this, gva::Vec3Add, self, {arg32(1), h, arg32(3) + kEllipsoidCentre});
    auto segment = [&](GuestVa seg) {
        call_cdecl(*this, gva::Vec3Copy, self, {seg + kSegmentStart, arg32(3) + kEllipsoidCentre});
        call_cdecl(*this, gva::Vec3Copy, self, {seg + kSegmentEnd, arg32(1)});
    };
    segment(s1);
    const uint32_t c = call_cdecl(*this, gva::SegmentEllipsoidIntersect, self, {arg32(0), arg32(0), s1, arg32(3)});
    if (c == 4) {
        // out2 lies inside: out1 goes on to where the ray from the centre through it leaves.
        segment(s2);
        call_cdecl(*this, gva::RayEllipsoidIntersect, self, {arg32(0), arg32(0), s2, arg32(3)});
        cpu.eax = 1;
    } else {
        // Nothing written to out1 (no crossing on the segment): the centre itself is compared,
        // so only a foot at the centre answers 1.
        const GuestVa crossing = c == 0 ? arg32(3) + kEllipsoidCentre : arg32(0);
        call_cdecl(*this, gva::Vec3Sub, self, {v, arg32(3) + kEllipsoidCentre, crossing});
        call_cdecl(*this, gva::Vec3Dot, self, {v, v});
        fstp_f32(near);
        call_cdecl(*this, gva::Vec3Sub, self, {v, arg32(3) + kEllipsoidCentre, arg32(1)});
        call_cdecl(*this, gva::Vec3Dot, self, {v, v});
        fstp_f32(far);
        fld_f32(far);
        cpu.eax = (fcomp(loadf32(near)) & (kBelow | kEqual)) ? 1 : 0;
    }
    frame_leave();
    ret();
}

namespace guest {
namespace {
// (polygon, e) over n corners: 1 when an edge meets the ellipsoid (any code but 0), or the foot
// of the centre on the face plane lies inside it and in the polygon; 4 in that case with every
// corner inside too.
template <unsigned n>
void ellipsoid_touches_polygon(Routine& rt, GuestVa self, GuestVa point_in_polygon) {
    frame_enter(164);
    const GuestVa seg = cpu.ebp - 32, sa = cpu.ebp - 48, sb = cpu.ebp - 64, result = cpu.ebp - 68,
                  e1 = cpu.ebp - 84, e2 = cpu.ebp - 100, plane = cpu.ebp - 132, o1 = cpu.ebp - 148,
                  o2 = cpu.ebp - 164;
    auto corner = [](unsigned k) { return arg32(0) + 16 * (k % n); };
    auto done = [&](uint32_t answer) {
        store32(result, answer);
        cpu.eax = load32(result);
        frame_leave();
        ret();
    };
    for (unsigned k = 0; k < n; ++k) {
        call_cdecl(rt, gva::Vec3Copy, self, {seg + kSegmentStart, corner(k)});
        call_cdecl(rt, gva::Vec3Copy, self, {seg + kSegmentEnd, corner(k + 1)});
        if (call_cdecl(rt, gva::SegmentEllipsoidIntersect, self, {sa, sb, seg, arg32(1)}) != 0) return done(1);
    }
    // The plane's point is the last edge's start.
    call_cdecl(rt, gva::Vec3Sub, self, {e1, corner(1), corner(0)});
    call_cdecl(rt, gva::Vec3Sub, self, {e2, corner(1), corner(2)});
    call_cdecl(rt, gva::Vec3CrossNormalize, self, {plane + kPlaneNormal, e1, e2});
    call_cdecl(rt, gva::Vec3Copy, self, {plane + kPlanePoint, seg + kSegmentStart});
    if (call_cdecl(rt, gva::PlaneTouchesEllipsoid, self, {o1, o2, plane, arg32(1)}) == 0) return done(0);
    if (call_cdecl(rt, point_in_polygon, self, {o2, arg32(0), kNearZeroBits}) == 0) return done(0);
    for (unsigned k = 0; k < n; ++k)
        if (call_cdecl(rt, gva::PointInEllipsoid, self, {corner(k), arg32(1)}) == 0) return done(1);
    done(4);
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(QuadVsEllipsoid, 0x029945) {
    ellipsoid_touches_polygon<4>(*this, gva::QuadVsEllipsoid, gva::PointInQuad);
}

GUEST_FUNCTION(EllipsoidTouchesTriangle, 0x03FF54) {
    ellipsoid_touches_polygon<3>(*this, gva::EllipsoidTouchesTriangle, gva::PointInTriangle);
}

// (s, e): 1 when either centre lies in the other shape, or when along the line of centres the
// radius and the ellipsoid's surface distance reach the distance of the centres.
GUEST_FUNCTION(SphereTouchesEllipsoid, 0x03CC76) {
    constexpr GuestVa self = gva::SphereTouchesEllipsoid;
    frame_enter(kCentreLineLocals);
    const Crossing f = crossing_at(cpu.ebp);
    const CentreLine c = centre_line();
    auto done = [&](uint32_t answer) {
        cpu.eax = answer;
        frame_leave();
        ret();
    };
    if (call_cdecl(*this, gva::PointInSphere, self, {arg32(1) + kEllipsoidCentre, arg32(0)}) != 0) return done(1);
    if (call_cdecl(*this, gva::PointInEllipsoid, self, {arg32(0) + kSphereCentre, arg32(1)}) != 0) return done(1);
    call_cdecl(*this, gva::Vec3Copy, self, {c.p, arg32(0) + kSphereCentre});
    call_cdecl(*this, gva::Vec3Copy, self, {c.q, arg32(1) + kEllipsoidCentre});
    coefficients(*this, self, f, c.p, c.q, arg32(1), Form::kScaled, true);
    GuestVa t = 0;
    if (!solve(*this, self, f) || !pick_root(*this, f, t)) return done(0);
    surface_distance(*this, self, c.p, c.q, t, arg32(1) + kEllipsoidCentre, c.x, c.w, c.g1);
    call_cdecl(*this, gva::Vec3Sub, self, {c.w, arg32(1) + kEllipsoidCentre, arg32(0) + kSphereCentre});
    call_cdecl(*this, gva::Vec3Dot, self, {c.w, c.w});
    fstp_f32(c.dist);
    call_cdecl(*this, gva::SqrtFast, self, {load32(c.dist)});
    fstp_f32(c.dist);
    fld_f32(arg32(0) + kSphereRadius);
    fadd(loadf32(c.g1));
    done((fcomp(loadf32(c.dist)) & kBelow) ? 0 : 1);
}

// (e1, e2): as the sphere, with the first ellipsoid's surface distance in place of the radius;
// the second surface's roots are solved in place, a discriminant from the floor up to zero taken
// as a double root.
GUEST_FUNCTION(EllipsoidTouchesEllipsoid, 0x03CFD2) {
    constexpr GuestVa self = gva::EllipsoidTouchesEllipsoid;
    frame_enter(kCentreLineLocals + 4);
    const Crossing f = crossing_at(cpu.ebp);
    const CentreLine c = centre_line();
    const GuestVa disc = cpu.ebp - kCentreLineLocals - 4;
    auto done = [&](uint32_t answer) {
        cpu.eax = answer;
        frame_leave();
        ret();
    };
    if (call_cdecl(*this, gva::PointInEllipsoid, self, {arg32(0) + kEllipsoidCentre, arg32(1)}) != 0) return done(1);
    if (call_cdecl(*this, gva::PointInEllipsoid, self, {arg32(1) + kEllipsoidCentre, arg32(0)}) != 0) return done(1);
    call_cdecl(*this, gva::Vec3Copy, self, {c.p, arg32(0) + kEllipsoidCentre});
    call_cdecl(*this, gva::Vec3Copy, self, {c.q, arg32(1) + kEllipsoidCentre});
    coefficients(*this, self, f, c.p, c.q, arg32(0), Form::kDivided, true);
    GuestVa t = 0;
    if (!solve(*this, self, f) || !pick_root(*this, f, t)) return done(0);
    surface_distance(*this, self, c.p, c.q, t, arg32(0) + kEllipsoidCentre, c.x, c.w, c.g1);
    call_cdecl(*this, gva::Vec3Sub, self, {c.w, arg32(0) + kEllipsoidCentre, arg32(1) + kEllipsoidCentre});
    call_cdecl(*this, gva::Vec3Dot, self, {c.w, c.w});
    fstp_f32(c.dist);
    call_cdecl(*this, gva::SqrtFast, self, {load32(c.dist)});
    fstp_f32(c.dist);

    coefficients(*this, self, f, c.p, c.q, arg32(1), Form::kDivided, true);
    fld_f32(f.qb);
    fmul(loadf32(f.qb));
    fld_f32(f.qa);
    fmul(K(kDiscFactor));
    fmul(loadf32(f.qc));
    fsubp(1);
    fstp_f32(disc);
    fld_f32(disc);
    if (!(fcomp(K(kLow)) & (kBelow | kUnordered))) {
        fld_f32(disc);
        if (!(fcomp(K(kZero)) & (kAbove | kUnordered))) store32(disc, 0);
    }
    fld_f32(disc);
    if (fcomp(K(kLow)) & kBelow) return done(0);
    // SqrtFast once for each root: (-qb + s) / (2 qa), then (-qb - s) / (2 qa).
    auto root = [&](bool plus, GuestVa dst) {
        call_cdecl(*this, gva::SqrtFast, self, {load32(disc)});
        if (!plus) fchs();
        fsub(loadf32(f.qb));
        fld_f32(kRootDivisor);
        fmul(loadf32(f.qa));
        fdivp(1);
        fstp_f32(dst);
    };
    root(true, f.t1);
    root(false, f.t2);
    if (!pick_root(*this, f, t)) return done(0);
    surface_distance(*this, self, c.p, c.q, t, arg32(1) + kEllipsoidCentre, c.x, c.w, c.g2);
    fld_f32(c.g1);
    fadd(loadf32(c.g2));
    done((fcomp(loadf32(c.dist)) & kBelow) ? 0 : 1);
}
