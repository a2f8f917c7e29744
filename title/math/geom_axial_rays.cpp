// Rays and lines against a flat-ended cylinder and a capsule: the crossings of the line with the
// infinite side surface (geom_axial.h), then those beyond an end moved onto the end plane or
// replaced by crossings of the end sphere. The title reaches all four through its data only.
#include <cstdint>
#include <optional>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/math/geom_axial.h"
#include "title/math/geometry.h"
#include "title/math/math_names.h"

GUEST_EXTERN(LinePlaneIntersect, 0x03C5DF)
GUEST_EXTERN(LineSphereIntersect, 0x03EC80)
GUEST_EXTERN(Mat4LookDirRows, 0x052E1F)
GUEST_EXTERN(NearlyEqual, 0x068A71)
GUEST_EXTERN(RaySphereIntersect, 0x03DBF0)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3SubNormalize, 0x06E7FC)

namespace guest {
namespace {
using axial::Core;

constexpr GuestVa kZero = 0x2311D8;
constexpr GuestVa kPlaneThreshold = 0x2311E0;  // how far inside an end plane a point must lie
constexpr GuestVa kParamThreshold = 0x2311E4;  // the lowest ray parameter the body case keeps
constexpr uint32_t kQuarterTurnBits = 0x3FC90FDBu;  // pi / 2
constexpr uint32_t kTolBits = 0x3A83126Fu;          // 0.001
constexpr axial::Settings kOrdered{axial::Form::kCylinder, false, false, true};
constexpr axial::Settings kUnordered{axial::Form::kCylinder, false, false, false};

// The members' locals below the core's.
struct Tail {
    GuestVa u, tmp, record;  // the unit axis, a difference, an end Plane or Sphere
    GuestVa p, q;            // crossings of an end sphere
    GuestVa hit, miss, r, n, flag, pending, pp, pq;
    axial::EndValues ends;
};
constexpr uint32_t kTailLocals = axial::kCoreLocals + 148;
Tail tail_at(GuestVa top) {
    const GuestVa t = top - axial::kCoreLocals;
    return {t - 16,  t - 32,  t - 64,  t - 80,  t - 96,  t - 100, t - 104, t - 108,
            t - 112, t - 116, t - 120, t - 124, t - 128, {t - 132, t - 136, t - 140, t - 144}};
}

void copy(Routine& rt, GuestVa self, GuestVa dst, GuestVa src) { call_cdecl(rt, gva::Vec3Copy, self, {dst, src}); }

bool below_zero(Routine& rt, GuestVa d) {
    rt.fld_f32(d);
    return (rt.fcomp(K(kZero)) & kBelow) != 0;
}

// The end Sphere {at, radius} in t.record.
void end_sphere(Routine& rt, GuestVa self, const Tail& t, GuestVa at, GuestVa shape) {
    copy(rt, self, t.record + kSphereCentre, at);
    store32(t.record + kSphereRadius, load32(shape + kCapsuleRadius));
}

// pp = axis . p and pq = axis . q, the sphere crossings' position vectors projected.
void project_both(Routine& rt, GuestVa self, const Tail& t, GuestVa axis) {
    call_cdecl(rt, gva::Vec3Dot, self, {axis, t.p});
    rt.fstp_f32(t.pp);
    call_cdecl(rt, gva::Vec3Dot, self, {axis, t.q});
    rt.fstp_f32(t.pq);
}
bool pp_below_pq(Routine& rt, const Tail& t) {
    rt.fld_f32(t.pp);
    return (rt.fcomp(loadf32(t.pq)) & kBelow) != 0;
}
bool pp_near_pq(Routine& rt, GuestVa self, const Tail& t) {
    return call_cdecl(rt, gva::NearlyEqual, self, {load32(t.pp), load32(t.pq), kTolBits}) == 1;
}

// Of two end-sphere crossings the one projecting further along the axis goes to target (q when
// pp is below pq, else p), or both to out1 and out2 when they project level within 0.001: true.
bool take_crossing(Routine& rt, GuestVa self, const Tail& t, GuestVa target, GuestVa out1, GuestVa out2) {
    if (pp_below_pq(rt, t)) {
        copy(rt, self, target, t.q);
        return false;
    }
    if (pp_near_pq(rt, self, t)) {
        copy(rt, self, out1, t.p);
        copy(rt, self, out2, t.q);
        return true;
    }
    copy(rt, self, target, t.p);
    return false;
}

uint32_t ray_cylinder(Routine& rt, GuestVa self, const Core& c, const Tail& t) {
    const GuestVa out1 = arg32(0), out2 = arg32(1), edge = arg32(2), cyl = arg32(3);
    store32(t.hit, 0);
    store32(t.miss, 0);
    axial::copy_ends(rt, self, c, cyl, edge);
    axial::relative(rt, self, c);
    // A first frame from the axis and its quarter turn about z. It is never turned back: the
    // outputs keep its orientation. An axis exactly along z, which its turn leaves parallel to
    // itself, already lies as the frame would put it and keeps the world's orientation.
    if (loadf32(c.d + 0) != 0.0f || loadf32(c.d + 4) != 0.0f) {
        call_cdecl(rt, gva::Mat4RotationZ, self, {c.m, kQuarterTurnBits});
        call_cdecl(rt, gva::MatMulVec, self, {c.u, c.m, c.d});
        call_cdecl(rt, gva::Mat4LookDirRows, self, {c.m, c.d, c.u});
        for (GuestVa p : {c.s, c.t, c.q0, c.q1}) call_cdecl(rt, gva::MatMulVec, self, {p, c.m, p});
        copy(rt, self, c.d, c.t);
    }
    axial::axis_frame(rt, self, c.m, c.framed, c.u, c.d, {c.s, c.t, c.q0, c.q1});
    if (axial::solve(rt, self, c, kOrdered, cyl, out1, out2) == axial::Roots::kNone) return 0;
    call_cdecl(rt, gva::Vec3SubNormalize, self, {t.u, cyl + kSegmentStart, cyl + kSegmentEnd});
    axial::end_values(rt, self, t.u, t.tmp, t.ends, out1, out2, cyl);
    if (axial::all_at_least(rt, t.ends, kPlaneThreshold))
        return axial::by_parameter(rt, self, c, kParamThreshold, out1, out2);
    return axial::clip_caps(rt, self, {t.u, t.record, t.hit, t.miss, t.r}, t.ends, cyl, edge, out1, out2);
}

uint32_t ray_capsule(Routine& rt, GuestVa self, const Core& c, const Tail& t) {
    const GuestVa out1 = arg32(0), out2 = arg32(1), ray = arg32(2), cap = arg32(3);
    const GuestVa a = cap + kSegmentStart, b = cap + kSegmentEnd;
    store32(t.flag, 0);
    if (axial::run(rt, self, c, kOrdered, cap, ray, out1, out2) == axial::Roots::kNone) return 0;
    // The unit axis from B towards A in the slot of D, negated half-way to run from A to B.
    const GuestVa u = c.d;
    call_cdecl(rt, gva::Vec3SubNormalize, self, {u, a, b});
    axial::end_values(rt, self, u, t.tmp, t.ends, out1, out2, cap);
    if (axial::all_at_least(rt, t.ends, kPlaneThreshold))
        return axial::by_parameter(rt, self, c, kParamThreshold, out1, out2);
    auto sphere = [&](GuestVa at) {
        end_sphere(rt, self, t, at, cap);
        const uint32_t n = call_cdecl(rt, gva::RaySphereIntersect, self, {t.p, t.q, t.record, ray});
        store32(t.n, n);
        return n;
    };
    // The first crossing: beyond B, beyond A, or between the planes.
    const GuestVa v = t.ends.b1, v_start = t.ends.a1;
    int at_end = below_zero(rt, v) ? 1 : below_zero(rt, v_start) ? 0 : -1;
    bool select = false;
    if (at_end < 0) {
        rt.fld_f32(c.s1);
        if (rt.fcomp(K(kZero)) & (kAbove | kEqual)) store32(t.flag, 1);
    } else {
        const uint32_t n = sphere(at_end ? b : a);
        if (n == 0) return 0;
        if (n == 2) {
            if (at_end) {
                call_cdecl(rt, gva::Vec3Dot, self, {u, t.p});
                rt.fstp_f32(t.pp);
                if (below_zero(rt, t.pp)) {
                    store32(t.flag, 1);
                    copy(rt, self, out1, t.p);
                    copy(rt, self, out2, t.q);
                }
            } else {
                copy(rt, self, out1, t.p);
                call_cdecl(rt, gva::Vec3Dot, self, {u, t.p});
                rt.fstp_f32(t.pp);
                if (below_zero(rt, t.pp)) store32(t.flag, 1);
            }
        } else {
            if (at_end) store32(t.flag, 1);
            project_both(rt, self, t, u);
            select = true;
        }
    }
    if (select && take_crossing(rt, self, t, out1, out1, out2)) return 1;
    // The second crossing.
    const bool beyond_b = below_zero(rt, t.ends.b2);
    if (!beyond_b && !below_zero(rt, t.ends.a2)) {
        rt.fld_f32(c.s2);
        if (rt.fcomp(K(kZero)) & kBelow)
            copy(rt, self, out2, out1);
        else
            copy(rt, self, out1, out2);
        return 2;
    }
    const uint32_t n = sphere(beyond_b ? b : a);
    if (n == 0) return 0;
    if (n == 2) {
        if (load32(t.flag) == 0) copy(rt, self, out1, t.p);
        copy(rt, self, out2, t.q);
        return 2;
    }
    project_both(rt, self, t, u);
    take_crossing(rt, self, t, out2, out1, out2);
    return 1;
}

// The line members' core and end values (u from the end towards the start): their answer when
// that decides, 0 for no root and 1 for both crossings between the end planes.
std::optional<uint32_t> line_head(Routine& rt, GuestVa self, const Core& c, const Tail& t, GuestVa shape) {
    const GuestVa out1 = arg32(0), out2 = arg32(1), line = arg32(2);
    if (axial::run(rt, self, c, kUnordered, shape, line, out1, out2) == axial::Roots::kNone) return 0;
    call_cdecl(rt, gva::Vec3SubNormalize, self, {t.u, shape + kSegmentStart, shape + kSegmentEnd});
    axial::line_values(rt, self, t.u, t.tmp, t.ends, out1, out2, shape);
    if (axial::all_at_least(rt, t.ends, kPlaneThreshold)) return 1;
    return std::nullopt;
}

uint32_t line_capsule(Routine& rt, GuestVa self, const Core& c, const Tail& t) {
    const GuestVa out1 = arg32(0), out2 = arg32(1), line = arg32(2), cap = arg32(3);
    const GuestVa a = cap + kSegmentStart, b = cap + kSegmentEnd;
    if (const std::optional<uint32_t> answer = line_head(rt, self, c, t, cap)) return *answer;
    const axial::EndValues& v = t.ends;
    // Each crossing beyond an end replaced by the crossing of that end's sphere lying further
    // towards the start, or both by the sphere's two crossings when they lie level.
    const struct {
        GuestVa value, at, out;
    } checks[4] = {{v.b1, b, out1}, {v.a1, a, out1}, {v.b2, b, out2}, {v.a2, a, out2}};
    for (const auto& k : checks) {
        if (!below_zero(rt, k.value)) continue;
        end_sphere(rt, self, t, k.at, cap);
        const uint32_t n = call_cdecl(rt, gva::LineSphereIntersect, self, {t.p, t.q, t.record, line});
        store32(t.n, n);
        if (n == 2) {
            copy(rt, self, out1, t.p);
            copy(rt, self, out2, t.q);
            return 2;
        }
        if (n == 0) return 0;
        project_both(rt, self, t, t.u);
        if (take_crossing(rt, self, t, k.out, out1, out2)) return 1;
    }
    return 1;
}

uint32_t line_cylinder(Routine& rt, GuestVa self, const Core& c, const Tail& t) {
    const GuestVa out1 = arg32(0), out2 = arg32(1), line = arg32(2), cyl = arg32(3);
    const GuestVa a = cyl + kSegmentStart, b = cyl + kSegmentEnd;
    if (const std::optional<uint32_t> answer = line_head(rt, self, c, t, cyl)) return *answer;
    const axial::EndValues& v = t.ends;
    // Each crossing beyond an end replaced by the line's crossing of that end plane; the last
    // plane step's code is the answer.
    store32(t.pending, 1);
    const struct {
        GuestVa value, at, out;
    } steps[4] = {{v.b1, b, out1}, {v.a1, a, out1}, {v.b2, b, out2}, {v.a2, a, out2}};
    for (const auto& k : steps) {
        if (!below_zero(rt, k.value)) continue;
        copy(rt, self, t.record + kPlanePoint, k.at);
        copy(rt, self, t.record + kPlaneNormal, t.u);
        store32(t.pending, call_cdecl(rt, gva::LinePlaneIntersect, self, {k.out, line, t.record}));
    }
    return load32(t.pending);
}

template <uint32_t (*kBody)(Routine&, GuestVa, const Core&, const Tail&)>
constexpr auto member = axial::member<Tail, kTailLocals, tail_at, kBody>;
}  // namespace
}  // namespace guest

// 1 two points (between the end planes, or after the caps' clipping), 2 one point after a
// failed clip, 0 no crossing. The outputs lie in the orientation of the routine's first frame
// (the axis along z), displaced by the axis start.
GUEST_FUNCTION(RayCylinderIntersect, 0x02E417) {
    member<ray_cylinder>(*this, gva::RayCylinderIntersect);
}

// 1 two points on the side, or two end-sphere crossings; 2 one point; 0 no crossing, or an end
// sphere missed.
GUEST_FUNCTION(RayCapsuleIntersect, 0x02EC4C) {
    member<ray_capsule>(*this, gva::RayCapsuleIntersect);
}

// 1 two crossings (on the side or the end spheres), 2 a line touching an end sphere, 0 none.
GUEST_FUNCTION(LineCapsuleIntersect, 0x02F867) {
    member<line_capsule>(*this, gva::LineCapsuleIntersect);
}

// 1 two crossings (on the side or the end planes); 0 or 4 when the last end plane the line had
// to cross is parallel to it (off it or containing it), that output then the line's direction.
GUEST_FUNCTION(LineCylinderIntersect, 0x0302F3) {
    member<line_cylinder>(*this, gva::LineCylinderIntersect);
}
