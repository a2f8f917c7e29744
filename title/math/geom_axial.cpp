// Polygon edges against a flat-ended cylinder and a capsule, the edge routines of their contact
// chains, and a point or a sphere in a truncated cone. The edge routines cross the edge's line
// with the infinite side surface (geom_axial.h) and then clip the crossings against the end
// planes (cylinder) or the end spheres (capsule).
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/math/geom_axial.h"
#include "title/math/geometry.h"
#include "title/math/math_names.h"

GUEST_EXTERN(IsNearZero, 0x068B2F)
GUEST_EXTERN(LineProjectPoint, 0x06AF39)
GUEST_EXTERN(PointInCapsule, 0x02B9F2)
GUEST_EXTERN(PointInCylinder, 0x02B83C)
GUEST_EXTERN(PointNearSegment, 0x02965E)
GUEST_EXTERN(SegmentSphereIntersect, 0x03DE90)
GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(Vec3Add, 0x06E1C0)
GUEST_EXTERN(Vec3Cross, 0x06E2EE)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3IsZero, 0x06EE05)
GUEST_EXTERN(Vec3Normalize, 0x06E5DD)
GUEST_EXTERN(Vec3Scale, 0x06E672)
GUEST_EXTERN(Vec3SubNormalize, 0x06E7FC)

namespace guest {
namespace {
using axial::Core;
using axial::Place;

constexpr GuestVa kOne = 0x2311C8, kZero = 0x2311D8;
constexpr GuestVa kPlaneThreshold = 0x2311E0;  // how far inside an end plane a point must lie
constexpr uint32_t kNearZeroBits = 0x3727C5ACu;  // 1e-5
constexpr uint32_t kAxisTolBits = 0x3A83126Fu;   // 0.001
constexpr uint32_t kStartRadius = 32, kEndRadius = 36;

constexpr axial::Settings kSegmentSettings{axial::Form::kCylinder, true, true, true};

// The tails' locals below the core's.
struct Tail {
    axial::Sides sides;  // the unit axis from the end towards the start, and its negation
    GuestVa p, q;        // crossings of an end sphere, or the crossing of an end plane in p
    GuestVa plane;       // a Plane, or a Sphere, for the end tests
    GuestVa axis;        // the axis as a Segment
    GuestVa first_missing, first_far, n;
    GuestVa pp, pq;      // the projections of p and q on the axis
};
constexpr uint32_t kTailLocals = axial::kCoreLocals + 172;
Tail tail_at(GuestVa top) {
    const GuestVa t = top - axial::kCoreLocals;
    return {{t - 16, t - 32, t - 48, t - 148, t - 152}, t - 64, t - 80, t - 112, t - 144, t - 156, t - 160, t - 164,
            t - 168, t - 172};
}

// The distance of point from the line through seg (LineProjectPoint with 0.001, its foot in
// scratch) above the radius.
bool farther_than_radius(Routine& rt, GuestVa self, GuestVa scratch, GuestVa point, GuestVa seg, GuestVa shape) {
    call_cdecl(rt, gva::LineProjectPoint, self, {scratch, point, seg, kAxisTolBits});
    return (rt.fcomp(loadf32(shape + kCapsuleRadius)) & kAbove) != 0;
}

// The end plane through the axis point at `at`, normal the unit axis: does the edge cross it
// (into t.p)?
bool crosses_end_plane(Routine& rt, GuestVa self, const Tail& t, GuestVa at, GuestVa edge) {
    call_cdecl(rt, gva::Vec3Copy, self, {t.plane + kPlanePoint, at});
    call_cdecl(rt, gva::Vec3Copy, self, {t.plane + kPlaneNormal, t.sides.axis});
    return call_cdecl(rt, gva::SegmentPlaneIntersect, self, {t.p, edge, t.plane}) == 1;
}

bool flag(GuestVa va) { return load32(va) == 1; }

uint32_t segment_cylinder(Routine& rt, GuestVa self, const Core& c, const Tail& t) {
    const GuestVa first = arg32(0), second = arg32(1), edge = arg32(2), cyl = arg32(3);
    auto copy = [&](GuestVa dst, GuestVa src) { call_cdecl(rt, gva::Vec3Copy, self, {dst, src}); };
    const uint32_t in_start = call_cdecl(rt, gva::PointInCylinder, self, {edge + kSegmentStart, cyl});
    const uint32_t in_end = call_cdecl(rt, gva::PointInCylinder, self, {edge + kSegmentEnd, cyl});
    if (in_start == 1 && in_end == 1) return 4;
    switch (axial::run(rt, self, c, kSegmentSettings, cyl, edge, first, second)) {
    case axial::Roots::kNone:
        return 0;
    case axial::Roots::kParallel:
        // The edge runs along the axis: its ends stand in for the side crossings.
        if (farther_than_radius(rt, self, t.q, cyl, edge, cyl)) return 0;
        copy(first, edge + kSegmentStart);
        copy(second, edge + kSegmentEnd);
        break;
    case axial::Roots::kPoints:
        break;
    }
    const GuestVa end = cyl + kSegmentEnd, start = cyl + kSegmentStart;
    call_cdecl(rt, gva::Vec3SubNormalize, self, {t.sides.axis, start, end});
    axial::sides(rt, self, t.sides, first, cyl);
    const Place first_place = axial::place(rt, t.sides, kPlaneThreshold);
    switch (first_place) {
    case Place::kBetween:
        if (axial::in_unit(rt, c.s1)) {
            store32(t.first_missing, 0);
            copy(t.axis + kSegmentStart, start);
            copy(t.axis + kSegmentEnd, end);
            if (farther_than_radius(rt, self, t.q, first, t.axis, cyl)) store32(t.first_far, 1);
            // Roots both exactly 0.0: the parallel branch's, or a line touching at the start.
            rt.fld_f32(c.s1);
            if (rt.fcomp(K(kZero)) & kEqual) {
                rt.fld_f32(c.s2);
                if (rt.fcomp(K(kZero)) & kEqual) store32(t.first_missing, 1);
            }
        } else if (axial::outside_unit(rt, c.s1)) {
            store32(t.first_missing, 1);
        }
        break;
    case Place::kBeyondEnd:
    case Place::kBeyondStart: {
        const bool crossed = crosses_end_plane(rt, self, t, first_place == Place::kBeyondEnd ? end : start, edge);
        if (crossed) copy(first, t.p);
        store32(t.first_missing, crossed ? 0 : 1);
        break;
    }
    case Place::kNeither:
        break;
    }
    axial::sides(rt, self, t.sides, second, cyl);
    switch (axial::place(rt, t.sides, kPlaneThreshold)) {
    case Place::kBetween:
        if (axial::in_unit(rt, c.s2)) {
            if (flag(t.first_missing)) {
                copy(first, second);
                return 2;
            }
            if (call_cdecl(rt, gva::IsNearZero, self, {load32(c.s1), kAxisTolBits}) != 0 &&
                call_cdecl(rt, gva::IsNearZero, self, {load32(c.s2), kAxisTolBits}) != 0) {
                copy(second, first);
                return 2;
            }
            return 1;
        }
        if (axial::outside_unit(rt, c.s2)) {
            if (flag(t.first_missing)) return 0;
            copy(second, first);
            return 2;
        }
        return 0;
    case Place::kBeyondEnd:
        if (!crosses_end_plane(rt, self, t, end, edge)) return 0;
        if (flag(t.first_missing)) {
            copy(first, t.p);
            copy(second, t.p);
            return 2;
        }
        copy(second, t.p);
        return flag(t.first_far) ? 2 : 1;
    case Place::kBeyondStart:
        if (!crosses_end_plane(rt, self, t, start, edge)) {
            if (load32(t.first_missing) != 0) return 0;
            copy(second, first);
            return 2;
        }
        if (flag(t.first_missing)) {
            copy(first, t.p);
            copy(second, t.p);
            return 2;
        }
        copy(second, t.p);
        if (!flag(t.first_far)) return 1;
        copy(first, t.p);
        return 2;
    case Place::kNeither:
        break;
    }
    return 0;
}

// The projection of a sphere crossing's position vector on the axis at `axis`, left in st(0).
void project(Routine& rt, GuestVa self, GuestVa axis, GuestVa point) {
    call_cdecl(rt, gva::Vec3Dot, self, {axis, point});
}

// n = SegmentSphereIntersect(&P, &Q, {centre, r}, edge).
uint32_t end_sphere(Routine& rt, GuestVa self, const Tail& t, GuestVa centre, GuestVa capsule, GuestVa edge) {
    call_cdecl(rt, gva::Vec3Copy, self, {t.plane + kSphereCentre, centre});
    store32(t.plane + kSphereRadius, load32(capsule + kCapsuleRadius));
    const uint32_t n = call_cdecl(rt, gva::SegmentSphereIntersect, self, {t.p, t.q, t.plane, edge});
    store32(t.n, n);
    return n;
}

uint32_t segment_capsule(Routine& rt, GuestVa self, const Core& c, const Tail& t) {
    const GuestVa out0 = arg32(0), out1 = arg32(1), edge = arg32(2), cap = arg32(3);
    auto copy = [&](GuestVa dst, GuestVa src) { call_cdecl(rt, gva::Vec3Copy, self, {dst, src}); };
    // The sign of a projection against zero: above (beyond B, towards A along u) or below.
    auto above_zero = [&](GuestVa axis, GuestVa point) {
        project(rt, self, axis, point);
        return (rt.fcomp(K(kZero)) & kAbove) != 0;
    };
    auto below_zero = [&](GuestVa axis, GuestVa point) {
        project(rt, self, axis, point);
        return (rt.fcomp(K(kZero)) & kBelow) != 0;
    };
    // p < q of the two sphere crossings' projections on axis.
    auto p_below_q = [&](GuestVa axis) {
        project(rt, self, axis, t.p);
        rt.fstp_f32(t.pp);
        project(rt, self, axis, t.q);
        rt.fstp_f32(t.pq);
        rt.fld_f32(t.pp);
        return (rt.fcomp(loadf32(t.pq)) & kBelow) != 0;
    };
    store32(t.first_missing, 1);
    const uint32_t i0 = call_cdecl(rt, gva::PointInCapsule, self, {edge + kSegmentStart, cap, kAxisTolBits});
    const uint32_t i1 = call_cdecl(rt, gva::PointInCapsule, self, {edge + kSegmentEnd, cap, kAxisTolBits});
    if (i0 == 1 && i1 == 1) return 4;
    switch (axial::run(rt, self, c, kSegmentSettings, cap, edge, out0, out1)) {
    case axial::Roots::kNone:
        return 0;
    case axial::Roots::kParallel:
        if (farther_than_radius(rt, self, t.q, cap, edge, cap)) return 0;
        copy(out0, edge + kSegmentStart);
        copy(out1, edge + kSegmentEnd);
        break;
    case axial::Roots::kPoints:
        break;
    }
    const GuestVa a = cap + kSegmentStart, b = cap + kSegmentEnd;
    const GuestVa u = t.sides.axis, v = t.sides.neg;
    call_cdecl(rt, gva::Vec3SubNormalize, self, {u, a, b});
    axial::sides(rt, self, t.sides, out0, cap);
    switch (axial::place(rt, t.sides, kPlaneThreshold)) {
    case Place::kBetween:
        if (axial::in_unit(rt, c.s1)) store32(t.first_missing, 0);
        break;
    case Place::kBeyondEnd:
        switch (end_sphere(rt, self, t, b, cap, edge)) {
        case 2:
            if (above_zero(u, t.p)) {
                copy(out0, t.p);
                store32(t.first_missing, 0);
            } else {
                store32(t.first_missing, 1);
            }
            break;
        case 3:
            store32(t.first_missing, 0);
            copy(out0, p_below_q(u) ? t.p : t.q);
            break;
        default:
            store32(t.first_missing, 1);
        }
        break;
    case Place::kBeyondStart:
        switch (end_sphere(rt, self, t, a, cap, edge)) {
        case 2:
            if (below_zero(v, t.p)) {
                copy(out0, t.p);
                store32(t.first_missing, 0);
            } else {
                store32(t.first_missing, 1);
            }
            break;
        case 3:
            store32(t.first_missing, 0);
            if (below_zero(v, t.p))
                copy(out0, t.p);
            else if (below_zero(v, t.q))
                copy(out0, t.q);
            else
                store32(t.first_missing, 1);
            break;
        default:
            store32(t.first_missing, 1);
        }
        break;
    case Place::kNeither:
        break;
    }
    axial::sides(rt, self, t.sides, out1, cap);
    const Place second = axial::place(rt, t.sides, kPlaneThreshold);
    if (second == Place::kBetween) {
        if (axial::in_unit(rt, c.s2)) {
            if (!flag(t.first_missing)) return 1;
            copy(out0, out1);
            return 2;
        }
        if (axial::outside_unit(rt, c.s2)) {
            if (flag(t.first_missing)) return 0;
            copy(out1, out0);
            return 2;
        }
        return 0;
    }
    if (second == Place::kNeither) return 0;
    // Beyond an end: that end's sphere decides.
    const bool at_b = second == Place::kBeyondEnd;
    const GuestVa axis = at_b ? u : v;
    switch (end_sphere(rt, self, t, at_b ? b : a, cap, edge)) {
    case 2:
        if (at_b ? above_zero(axis, t.p) : below_zero(axis, t.p)) {
            copy(out1, t.p);
            return 1;
        }
        if (flag(t.first_missing)) return 4;
        copy(out1, out0);
        return 2;
    case 3:
        if (p_below_q(axis)) {
            if (flag(t.first_missing)) {
                copy(out0, t.p);
                copy(out1, out0);
                return 2;
            }
            copy(out1, t.p);
            return 1;
        }
        if (flag(t.first_missing)) {
            copy(out0, t.q);
            return 2;
        }
        copy(out1, t.q);
        return 1;
    default:
        if (flag(t.first_missing)) return 0;
        copy(out1, out0);
        return 2;
    }
}

// The frame of the two truncated-cone tests.
struct ConeFrame {
    GuestVa seg, d, w, c, foot, v, scaled, len, t, s, rad, dist2;
};
ConeFrame cone_frame() {
    const GuestVa e = cpu.ebp;
    return {e - 32, e - 48, e - 64, e - 80, e - 96, e - 112, e - 128, e - 132, e - 136, e - 140, e - 144, e - 148};
}

// Is p within the cone (or within the sphere radius of it, grow_bits its bits)? The foot of p on
// the axis must lie on the axis segment within the tolerance, and p within the radius
// interpolated there.
uint32_t in_truncated_cone(Routine& rt, GuestVa self, GuestVa p, GuestVa cone, uint32_t tol_bits,
                           GuestVa grow) {
    const ConeFrame f = cone_frame();
    call_cdecl(rt, gva::Vec3Copy, self, {f.seg + kSegmentStart, cone + kSegmentStart});
    call_cdecl(rt, gva::Vec3Copy, self, {f.seg + kSegmentEnd, cone + kSegmentEnd});
    call_cdecl(rt, gva::Vec3Sub, self, {f.d, cone + kSegmentEnd, cone + kSegmentStart});
    call_cdecl(rt, gva::Vec3Dot, self, {f.d, f.d});
    rt.fstp_f32(f.len);
    call_cdecl(rt, gva::SqrtFast, self, {load32(f.len)});
    rt.fstp_f32(f.len);
    call_cdecl(rt, gva::Vec3Sub, self, {f.w, p, cone + kSegmentStart});
    call_cdecl(rt, gva::Vec3Cross, self, {f.c, f.d, f.w});
    if (call_cdecl(rt, gva::Vec3IsZero, self, {f.c, kNearZeroBits}) == 1)
        return call_cdecl(rt, gva::PointNearSegment, self, {p, f.seg, tol_bits});
    call_cdecl(rt, gva::Vec3Normalize, self, {f.d});
    call_cdecl(rt, gva::Vec3Dot, self, {f.d, f.w});
    rt.fstp_f32(f.t);
    call_cdecl(rt, gva::Vec3Scale, self, {f.scaled, f.d, load32(f.t)});
    call_cdecl(rt, gva::Vec3Add, self, {f.foot, cone + kSegmentStart, f.scaled});
    if (call_cdecl(rt, gva::PointNearSegment, self, {f.foot, f.seg, tol_bits}) == 0) return 0;
    rt.fld_f32(f.t);
    rt.fdiv(loadf32(f.len));
    rt.fstp_f32(f.s);
    rt.fld_f32(f.s);
    rt.fmul(loadf32(cone + kEndRadius));
    rt.fld_f32(kOne);
    rt.fsub(loadf32(f.s));
    rt.fmul(loadf32(cone + kStartRadius));
    rt.faddp(1);
    rt.fstp_f32(f.rad);
    call_cdecl(rt, gva::Vec3Sub, self, {f.v, p, f.foot});
    call_cdecl(rt, gva::Vec3Dot, self, {f.v, f.v});
    rt.fstp_f32(f.dist2);
    if (grow != 0) {
        rt.fld_f32(grow);
        rt.fadd(loadf32(f.rad));
        rt.fmul(rt.st(0));
    } else {
        rt.fld_f32(f.rad);
        rt.fmul(loadf32(f.rad));
    }
    return (rt.fcomp(loadf32(f.dist2)) & kBelow) ? 0 : 1;
}
}  // namespace
}  // namespace guest

// 4 both ends inside; 1 two points on the side or the end planes; 2 one point (in both outputs,
// except where an end plane replaces a second crossing far from the axis); 0 none.
GUEST_FUNCTION(SegmentCylinderIntersect, 0x02D890) {
    frame_enter(kTailLocals);
    const Tail t = tail_at(cpu.ebp);
    store32(t.first_missing, 1);
    store32(t.first_far, 0);
    cpu.eax = segment_cylinder(*this, gva::SegmentCylinderIntersect, axial::core_at(cpu.ebp), t);
    frame_leave();
    ret();
}

// As the cylinder, with a crossing beyond an end plane replaced by a crossing of that end's
// sphere; 4 also when the only sphere crossing of the second point is refused.
GUEST_FUNCTION(SegmentCapsuleIntersect, 0x02C9E8) {
    frame_enter(kTailLocals);
    cpu.eax = segment_capsule(*this, gva::SegmentCapsuleIntersect, axial::core_at(cpu.ebp), tail_at(cpu.ebp));
    frame_leave();
    ret();
}

// (p, cone): the first Vec3 of its first argument inside the truncated cone, within 1e-5 of the
// axis segment's ends.
GUEST_FUNCTION(PointInTruncatedCone, 0x0320CB) {
    frame_enter(168);
    cpu.eax = in_truncated_cone(*this, gva::PointInTruncatedCone, arg32(0), arg32(1), kNearZeroBits, 0);
    frame_leave();
    ret();
}

// (sphere, cone): the cone grown by the radius, which also serves as the allowance beyond the
// axis segment's ends.
GUEST_FUNCTION(SphereHitsTruncatedCone, 0x031EE5) {
    frame_enter(164);
    cpu.eax = in_truncated_cone(*this, gva::SphereHitsTruncatedCone, arg32(0) + kSphereCentre, arg32(1),
                                load32(arg32(0) + kSphereRadius), arg32(0) + kSphereRadius);
    frame_leave();
    ret();
}
