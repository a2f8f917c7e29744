// Edges, rays and lines against a truncated cone (a segment whose radius runs linearly from one
// end to the other). Each finds the apex where the radius, extended, reaches zero, crosses the
// line with the double cone through it in a frame along the axis (geom_axial.h), and classifies
// the crossings against the two cap planes.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/math/geom_axial.h"
#include "title/math/geometry.h"
#include "title/math/math_names.h"

GUEST_EXTERN(LinePlaneIntersect, 0x03C5DF)
GUEST_EXTERN(PointInTruncatedCone, 0x0320CB)
GUEST_EXTERN(RayPlaneIntersect, 0x03CB4E)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3NearlyEqual, 0x06EA9F)
GUEST_EXTERN(Vec3SubNormalize, 0x06E7FC)

namespace guest {
namespace {
using axial::Core;
using axial::Place;

constexpr GuestVa kZero = 0x2311D8;
constexpr GuestVa kPlaneThreshold = 0x2311E0;  // how far inside a cap plane a point must lie
constexpr GuestVa kParamThreshold = 0x2311E4;  // the lowest edge parameter a ray keeps
constexpr uint32_t kApexTolBits = 0x3A83126Fu;  // 0.001
constexpr axial::Settings kOrdered{axial::Form::kCone, false, false, true};
constexpr axial::Settings kUnordered{axial::Form::kCone, false, false, false};

// The members' locals below the core's.
struct Tail {
    GuestVa w, apex, neg, tmp, x, plane;
    GuestVa len, k, first_missing, r, hit, miss;
    axial::EndValues ends;
};
constexpr uint32_t kTailLocals = axial::kCoreLocals + 152;
Tail tail_at(GuestVa top) {
    const GuestVa t = top - axial::kCoreLocals;
    return {t - 16,  t - 32,  t - 48,  t - 64,  t - 80,  t - 112, t - 116, t - 120,
            t - 124, t - 128, t - 132, t - 136, {t - 140, t - 144, t - 148, t - 152}};
}

bool flag(GuestVa va) { return load32(va) == 1; }

// The cone's start radius, which the edge and ray members overwrite for good: every later call
// with the record works on the cone with its apex at the start.
void zero_start_radius(GuestVa cone) { store32(cone + kTaperedRadiusStart, 0); }

// The cap plane through `at` with the axis vector as normal: does the edge cross it (into t.x)?
bool crosses_cap(Routine& rt, GuestVa self, const Tail& t, GuestVa at, GuestVa normal, GuestVa edge) {
    call_cdecl(rt, gva::Vec3Copy, self, {t.plane + kPlanePoint, at});
    call_cdecl(rt, gva::Vec3Copy, self, {t.plane + kPlaneNormal, normal});
    return call_cdecl(rt, gva::SegmentPlaneIntersect, self, {t.x, edge, t.plane}) == 1;
}

// The sign of the cap crossing's position vector along the axis vector: above zero at the end
// cap, below it at the start cap.
bool cap_side_holds(Routine& rt, GuestVa self, GuestVa axis, GuestVa x, bool end) {
    call_cdecl(rt, gva::Vec3Dot, self, {axis, x});
    const X87Outcome o = rt.fcomp(K(kZero));
    return end ? (o & kAbove) != 0 : (o & kBelow) != 0;
}

uint32_t segment_cone(Routine& rt, GuestVa self, const Core& c, const Tail& t) {
    const GuestVa first = arg32(0), second = arg32(1), edge = arg32(2), cone = arg32(3);
    const GuestVa p0 = cone + kSegmentStart, p1 = cone + kSegmentEnd;
    auto copy = [&](GuestVa dst, GuestVa src) { call_cdecl(rt, gva::Vec3Copy, self, {dst, src}); };
    store32(t.first_missing, 1);
    const uint32_t in_start = call_cdecl(rt, gva::PointInTruncatedCone, self, {edge + kSegmentStart, cone});
    const uint32_t in_end = call_cdecl(rt, gva::PointInTruncatedCone, self, {edge + kSegmentEnd, cone});
    if (in_start == 1 && in_end == 1) return 4;
    axial::copy_ends(rt, self, c, cone, edge);
    axial::apex(rt, self, cone, t.w, t.len, t.k, t.apex);
    copy(c.s, t.apex);
    zero_start_radius(cone);
    axial::relative(rt, self, c);
    axial::axis_frame(rt, self, c.m, c.framed, c.u, c.d, {c.s, c.t, c.q0, c.q1});
    if (axial::solve(rt, self, c, kOrdered, cone, first, second) == axial::Roots::kNone) return 0;
    // D runs from the apex to P1: with r0 > r1 both side values are positive between the caps.
    const axial::Sides sides{c.d, t.neg, t.tmp, t.ends.b1, t.ends.b2};
    axial::sides(rt, self, sides, first, cone);
    const Place first_place = axial::place(rt, sides, kPlaneThreshold);
    if (first_place == Place::kBetween) {
        if (axial::in_unit(rt, c.s1)) store32(t.first_missing, 0);
    } else if (first_place != Place::kNeither) {
        const bool end = first_place == Place::kBeyondEnd;
        if (crosses_cap(rt, self, t, end ? p1 : p0, c.d, edge)) {
            const bool holds = cap_side_holds(rt, self, end ? c.d : t.neg, t.x, end);
            if (holds) copy(first, t.x);
            store32(t.first_missing, holds ? 0 : 1);
        }
    }
    axial::sides(rt, self, sides, second, cone);
    const Place second_place = axial::place(rt, sides, kPlaneThreshold);
    const bool missing = flag(t.first_missing);
    switch (second_place) {
    case Place::kBetween:
        if (axial::in_unit(rt, c.s2)) {
            if (!missing) return 1;
            copy(first, second);
            return 2;
        }
        if (axial::outside_unit(rt, c.s2)) {
            if (missing) return 0;
            copy(second, first);
            return 2;
        }
        return 0;
    case Place::kBeyondEnd:
    case Place::kBeyondStart: {
        const bool end = second_place == Place::kBeyondEnd;
        if (!crosses_cap(rt, self, t, end ? p1 : p0, c.d, edge)) return missing ? 4 : 0;
        if (cap_side_holds(rt, self, end ? c.d : t.neg, t.x, end)) {
            copy(second, t.x);
            return 1;
        }
        if (missing) return 4;
        copy(second, first);
        return 2;
    }
    case Place::kNeither:
        break;
    }
    return 0;
}

uint32_t ray_cone(Routine& rt, GuestVa self, const Core& c, const Tail& t) {
    const GuestVa out1 = arg32(0), out2 = arg32(1), edge = arg32(2), cone = arg32(3);
    const GuestVa a = cone + kSegmentStart, b = cone + kSegmentEnd;
    store32(t.hit, 0);
    store32(t.miss, 0);
    axial::apex(rt, self, cone, t.w, t.len, t.k, t.apex);
    axial::copy_ends(rt, self, c, cone, edge);
    call_cdecl(rt, gva::Vec3Copy, self, {c.s, t.apex});
    zero_start_radius(cone);
    axial::relative(rt, self, c);
    axial::axis_frame(rt, self, c.m, c.framed, c.u, c.d, {c.s, c.t, c.q0, c.q1});
    if (axial::solve(rt, self, c, kOrdered, cone, out1, out2) == axial::Roots::kNone) return 0;
    // A crossing at the apex: both points clipped onto the planes through A and B across the
    // ray, whatever the clips answer.
    if (call_cdecl(rt, gva::Vec3NearlyEqual, self, {out1, t.apex, kApexTolBits}) == 1) {
        rt.fld_f32(c.s1);
        if (rt.fcomp(K(kPlaneThreshold)) & kAbove) {
            auto clip = [&](GuestVa out, GuestVa at, GuestVa from, GuestVa to) {
                call_cdecl(rt, gva::Vec3Sub, self, {t.tmp, from, to});
                call_cdecl(rt, gva::Vec3Copy, self, {t.plane + kPlanePoint, at});
                call_cdecl(rt, gva::Vec3Copy, self, {t.plane + kPlaneNormal, t.tmp});
                call_cdecl(rt, gva::RayPlaneIntersect, self, {out, edge, t.plane});
            };
            clip(out1, a, a, out1);
            clip(out2, b, out2, b);
            return 1;
        }
    }
    axial::end_values(rt, self, c.d, t.tmp, t.ends, out1, out2, cone);
    if (axial::all_at_least(rt, t.ends, kPlaneThreshold))
        return axial::by_parameter(rt, self, c, kParamThreshold, out1, out2);
    const axial::EndValues& v = t.ends;
    if (axial::beyond_one_end(rt, v)) return 0;  // both crossings beyond the same cap plane
    return axial::clip_caps(rt, self, {c.d, t.plane, t.hit, t.miss, t.r}, v, cone, edge, out1, out2);
}

uint32_t line_taper(Routine& rt, GuestVa self, const Core& c, const Tail& t) {
    const GuestVa out1 = arg32(0), out2 = arg32(1), line = arg32(2), taper = arg32(3);
    const GuestVa s0 = taper + kSegmentStart, s1 = taper + kSegmentEnd;
    axial::apex(rt, self, taper, t.w, t.len, t.k, t.apex);
    axial::copy_ends(rt, self, c, taper, line);
    call_cdecl(rt, gva::Vec3Copy, self, {c.s, t.apex});
    axial::relative(rt, self, c);
    axial::axis_frame(rt, self, c.m, c.framed, c.u, c.d, {c.s, c.t, c.q0, c.q1});
    if (axial::solve(rt, self, c, kUnordered, taper, out1, out2) == axial::Roots::kNone) return 0;
    if (call_cdecl(rt, gva::Vec3NearlyEqual, self, {out1, t.apex, kApexTolBits}) != 0) {
        // Through the apex: out1 moves to the plane through S0 across the axis. With a zero start
        // radius the apex is S0, on that plane already, and the plane's normal would be zero.
        if (loadf32(taper + kTaperedRadiusStart) != 0.0f) {
            call_cdecl(rt, gva::Vec3Copy, self, {t.plane + kPlanePoint, s0});
            call_cdecl(rt, gva::Vec3Sub, self, {t.plane + kPlaneNormal, s0, out1});
            call_cdecl(rt, gva::LinePlaneIntersect, self, {out1, line, t.plane});
        }
        return 1;
    }
    const GuestVa u = t.neg;
    call_cdecl(rt, gva::Vec3SubNormalize, self, {u, t.apex, s1});
    // The cap-side values a1, a2 (from the plane through S1) and b1, b2 (from the plane through
    // S0) in the slots the ray members name b1, b2, a1, a2.
    const axial::EndValues& v = t.ends;
    axial::line_values(rt, self, u, t.tmp, v, out1, out2, taper);
    if (axial::all_at_least(rt, v, kPlaneThreshold)) return 1;
    return axial::beyond_one_end(rt, v) ? 0 : 1;
}

template <uint32_t (*kBody)(Routine&, GuestVa, const Core&, const Tail&)>
constexpr auto member = axial::member<Tail, kTailLocals, tail_at, kBody>;
}  // namespace
}  // namespace guest

// 4 both ends inside; 1 two points on the side or the caps; 2 one point in both outputs; 0 none.
// 4 also where the second point finds no usable cap crossing while the first is missing.
GUEST_FUNCTION(SegmentTruncatedConeIntersect, 0x03135A) {
    member<segment_cone>(*this, gva::SegmentTruncatedConeIntersect);
}

// 1 two points (a crossing at the apex, both between the caps, or the caps' clipping), 2 one
// point after a failed clip, 0 no crossing or both beyond one cap.
GUEST_FUNCTION(RayTruncatedConeIntersect, 0x0308C4) {
    member<ray_cone>(*this, gva::RayTruncatedConeIntersect);
}

// 1 the line's two crossings with the cone's side, on either nappe; 0 none, or both beyond one
// cap plane. Neither record is written.
GUEST_FUNCTION(LineTaperedSegmentIntersect, 0x02878E) {
    member<line_taper>(*this, gva::LineTaperedSegmentIntersect);
}
