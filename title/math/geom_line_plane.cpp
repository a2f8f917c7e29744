// Where a segment, an unbounded line or a ray meets a plane, a quad, a triangle or a
// hexahedron, and whether a sphere touches a plane. The intersections answer 0 (none), 1 (a
// point, written to out), 4 (the path lies in the plane) and, for the hexahedron, 2 (one face
// hit); the normals are used as stored.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/math/geometry.h"
#include "title/math/hex_faces.h"
#include "title/math/math_names.h"
#include "title/math/x87_steps.h"

GUEST_EXTERN(IsNearZero, 0x068B2F)
GUEST_EXTERN(PointInQuad, 0x02C73E)
GUEST_EXTERN(Vec3Add, 0x06E1C0)
GUEST_EXTERN(Vec3CrossNormalize, 0x06E3C8)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3Normalize, 0x06E5DD)
GUEST_EXTERN(Vec3Scale, 0x06E672)
GUEST_EXTERN(LineHitsQuad, 0x02941B)        // defined below
GUEST_EXTERN(LinePlaneIntersect, 0x03C5DF)  // defined below
GUEST_EXTERN(RayPlaneIntersect, 0x03CB4E)   // defined below

namespace guest {
namespace {
constexpr GuestVa kZero = 0x2311D8, kOne = 0x2311C8;
constexpr GuestVa kRayFactor = 0x231228;     // the ray parameter's factor (-1.0 in the title)
constexpr uint32_t kTol = 0x3727C5ACu;        // 1e-5, in the polygon and in the plane

// out = start + v t: v scaled into a local, then added to the start.
void point_along(Routine& rt, GuestVa self, GuestVa out, GuestVa start, GuestVa v, GuestVa t, GuestVa local) {
    call_cdecl(rt, gva::Vec3Scale, self, {local, v, load32(t)});
    call_cdecl(rt, gva::Vec3Add, self, {out, start, local});
}

// A path parallel to the plane lies in it when num, as stored, equals the zero constant.
uint32_t parallel_answer(Routine& rt, GuestVa num) {
    rt.fld_f32(num);
    return (rt.fcomp(K(kZero)) & kEqual) ? 4 : 0;
}

// The answer of a polygon test from its plane intersection r: 0 stays 0, a point counts when
// the polygon holds it within 1e-5 (out keeps the point either way), and anything else (4, in
// the plane) is passed on untested.
uint32_t polygon_answer(Routine& rt, GuestVa self, uint32_t r, GuestVa inside, GuestVa out, GuestVa polygon) {
    if (r == 0) return 0;
    if (r == 1) return call_cdecl(rt, inside, self, {out, polygon, kTol}) != 0 ? 1 : 0;
    return 4;
}

// (out, path, polygon) against the plane through V0 with the unit normal (V0 - V1) x (V1 - V2).
// The line tests form the normal apart and copy point and normal into the plane; the ray tests
// form it in the plane and copy the point after.
uint32_t path_hits_polygon(Routine& rt, GuestVa self, GuestVa intersect, GuestVa inside, bool normal_apart) {
    const GuestVa e1 = cpu.ebp - 16, e2 = cpu.ebp - 32, n = cpu.ebp - 48, plane = cpu.ebp - 80;
    call_cdecl(rt, gva::Vec3Sub, self, {e1, arg32(2) + kVertex0, arg32(2) + kVertex1});
    call_cdecl(rt, gva::Vec3Sub, self, {e2, arg32(2) + kVertex1, arg32(2) + kVertex2});
    if (normal_apart) {
        call_cdecl(rt, gva::Vec3CrossNormalize, self, {n, e1, e2});
        call_cdecl(rt, gva::Vec3Copy, self, {plane + kPlanePoint, arg32(2) + kVertex0});
        call_cdecl(rt, gva::Vec3Copy, self, {plane + kPlaneNormal, n});
    } else {
        call_cdecl(rt, gva::Vec3CrossNormalize, self, {plane + kPlaneNormal, e1, e2});
        call_cdecl(rt, gva::Vec3Copy, self, {plane + kPlanePoint, arg32(2) + kVertex0});
    }
    const uint32_t r = call_cdecl(rt, intersect, self, {arg32(0), arg32(1), plane});
    return polygon_answer(rt, self, r, inside, arg32(0), arg32(2));
}
constexpr uint32_t kPolygonLocals = 80;
}  // namespace
}  // namespace guest

// The segment's parameter t = ((P - S0) . n) / ((S1 - S0) . n), both dot products stored. den
// and t are compared with zero as computed, num and t's upper bound as stored; both ends of
// the segment count. out is written on a crossing only, after everything else is read.
GUEST_FUNCTION(SegmentPlaneIntersect, 0x038006) {
    constexpr GuestVa self = gva::SegmentPlaneIntersect;
    frame_enter(60);
    const GuestVa d = cpu.ebp - 16, w = cpu.ebp - 32, v = cpu.ebp - 48, num = cpu.ebp - 52, den = cpu.ebp - 56,
                  t = cpu.ebp - 60;
    const GuestVa seg = arg32(1);
    call_cdecl(*this, gva::Vec3Sub, self, {d, seg + kSegmentEnd, seg + kSegmentStart});
    call_cdecl(*this, gva::Vec3Sub, self, {w, arg32(2) + kPlanePoint, arg32(1) + kSegmentStart});
    call_cdecl(*this, gva::Vec3Dot, self, {w, arg32(2) + kPlaneNormal});
    fstp_f32(num);
    call_cdecl(*this, gva::Vec3Dot, self, {d, arg32(2) + kPlaneNormal});
    fst_f32(den);
    if (fcomp(K(kZero)) & kEqual) {
        cpu.eax = parallel_answer(*this, num);
    } else {
        fld_f32(num);
        fdiv(loadf32(den));
        fst_f32(t);
        if (fcomp(K(kZero)) & kBelow) {
            cpu.eax = 0;
        } else {
            fld_f32(t);
            if (fcomp(K(kOne)) & kAbove) {
                cpu.eax = 0;
            } else {
                point_along(*this, self, arg32(0), arg32(1) + kSegmentStart, d, t, v);
                cpu.eax = 1;
            }
        }
    }
    frame_leave();
    ret();
}

// The unbounded line through A and B: out first takes the unit direction u, then, unless u is
// parallel to the plane, the point A + u t for any t. No tolerance.
GUEST_FUNCTION(LinePlaneIntersect, 0x03C5DF) {
    constexpr GuestVa self = gva::LinePlaneIntersect;
    frame_enter(40);
    const GuestVa w = cpu.ebp - 16, v = cpu.ebp - 32, num = cpu.ebp - 36, den = cpu.ebp - 40;
    const GuestVa line = arg32(1);
    call_cdecl(*this, gva::Vec3Sub, self, {arg32(0), line + kSegmentEnd, line + kSegmentStart});
    call_cdecl(*this, gva::Vec3Normalize, self, {arg32(0)});
    call_cdecl(*this, gva::Vec3Sub, self, {w, arg32(2) + kPlanePoint, arg32(1) + kSegmentStart});
    call_cdecl(*this, gva::Vec3Dot, self, {w, arg32(2) + kPlaneNormal});
    fstp_f32(num);
    call_cdecl(*this, gva::Vec3Dot, self, {arg32(0), arg32(2) + kPlaneNormal});
    fstp_f32(den);
    fld_f32(den);
    if (fcomp(K(kZero)) & kEqual) {
        cpu.eax = parallel_answer(*this, num);
    } else {
        fld_f32(num);
        fdiv(loadf32(den));
        fstp_f32(num);
        point_along(*this, self, arg32(0), arg32(1) + kSegmentStart, arg32(0), num, v);
        cpu.eax = 1;
    }
    frame_leave();
    ret();
}

// The ray from A through B: t = K (K (P . n) + n . A) / (n . u), K the title's factor, so the
// plane point's and the start's products are weighed as the title weighs them. A ray parallel
// to the plane lies in it when its start is within 1e-5 of the plane along the unnormalised
// normal. out is written only on a hit.
GUEST_FUNCTION(RayPlaneIntersect, 0x03CB4E) {
    constexpr GuestVa self = gva::RayPlaneIntersect;
    frame_enter(48);
    const GuestVa u = cpu.ebp - 16, w = cpu.ebp - 32, den = cpu.ebp - 36, a = cpu.ebp - 40, t = cpu.ebp - 44,
                  dist = cpu.ebp - 48;
    const GuestVa ray = arg32(1);
    call_cdecl(*this, gva::Vec3Sub, self, {u, ray + kSegmentEnd, ray + kSegmentStart});
    call_cdecl(*this, gva::Vec3Normalize, self, {u});
    call_cdecl(*this, gva::Vec3Dot, self, {arg32(2) + kPlaneNormal, u});
    fstp_f32(den);
    fld_f32(den);
    if (fcomp(K(kZero)) & kEqual) {
        call_cdecl(*this, gva::Vec3Sub, self, {w, arg32(2) + kPlanePoint, arg32(1) + kSegmentStart});
        call_cdecl(*this, gva::Vec3Dot, self, {w, arg32(2) + kPlaneNormal});
        mathsteps::call_st0(*this, gva::AbsF, self);
        fstp_f32(dist);
        cpu.eax = call_cdecl(*this, gva::IsNearZero, self, {load32(dist), kTol}) != 0 ? 4 : 0;
    } else {
        call_cdecl(*this, gva::Vec3Dot, self, {arg32(2) + kPlanePoint, arg32(2) + kPlaneNormal});
        fmul(K(kRayFactor));
        fstp_f32(a);
        call_cdecl(*this, gva::Vec3Dot, self, {arg32(2) + kPlaneNormal, arg32(1) + kSegmentStart});
        fadd(loadf32(a));
        fmul(K(kRayFactor));
        fdiv(loadf32(den));
        fstp_f32(t);
        fld_f32(t);
        // Equal to zero and unordered go on to the point.
        if (fcomp(K(kZero)) & kBelow) {
            cpu.eax = 0;
        } else {
            point_along(*this, self, arg32(0), arg32(1) + kSegmentStart, u, t, w);
            cpu.eax = 1;
        }
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(RayHitsQuad, 0x03C9E6) {
    frame_enter(kPolygonLocals);
    cpu.eax = path_hits_polygon(*this, gva::RayHitsQuad, gva::RayPlaneIntersect, gva::PointInQuad, false);
    frame_leave();
    ret();
}

GUEST_FUNCTION(RayHitsTriangle, 0x03CA9A) {
    frame_enter(kPolygonLocals);
    cpu.eax = path_hits_polygon(*this, gva::RayHitsTriangle, gva::RayPlaneIntersect, gva::PointInTriangle, false);
    frame_leave();
    ret();
}

GUEST_FUNCTION(LineHitsQuad, 0x02941B) {
    frame_enter(kPolygonLocals);
    cpu.eax = path_hits_polygon(*this, gva::LineHitsQuad, gva::LinePlaneIntersect, gva::PointInQuad, true);
    frame_leave();
    ret();
}

// PointInTriangle measures its edges with the unnormalised normal, so the 1e-5 allowance is
// scaled by twice the triangle's area.
GUEST_FUNCTION(LineHitsTriangle, 0x0294DF) {
    frame_enter(kPolygonLocals);
    cpu.eax = path_hits_polygon(*this, gva::LineHitsTriangle, gva::LinePlaneIntersect, gva::PointInTriangle, true);
    frame_leave();
    ret();
}

// LineHitsQuad over the six faces in the order of the face table: the first two hits, by face
// rather than along the line, go to out1 and out2 (answer 1); a face in whose plane the line
// lies ends the search with 4; one hit alone answers 2.
GUEST_FUNCTION(LineHitsHexahedron, 0x028F8F) {
    constexpr GuestVa self = gva::LineHitsHexahedron;
    frame_enter(88);
    const GuestVa quad = cpu.ebp - 64, hit = cpu.ebp - 80, r = cpu.ebp - 84, count = cpu.ebp - 88;
    const hexfaces::Crossings c{quad, hit, r, count};
    if (uint32_t code = hexfaces::collect_crossings(*this, self, c, arg32(3), arg32(0), arg32(1), [&] {
            return call_cdecl(*this, gva::LineHitsQuad, self, {hit, arg32(2), quad});
        })) {
        cpu.eax = code;
        frame_leave();
        ret();
        return;
    }
    cpu.eax = load32(count) == 1 ? 2 : 0;
    frame_leave();
    ret();
}

// |(P - C) . n|, stored, against the radius: on the boundary touches, a NaN does not.
GUEST_FUNCTION(SphereTouchesPlane, 0x03C98A) {
    constexpr GuestVa self = gva::SphereTouchesPlane;
    frame_enter(20);
    const GuestVa w = cpu.ebp - 16, d = cpu.ebp - 20;
    call_cdecl(*this, gva::Vec3Sub, self, {w, arg32(1) + kPlanePoint, arg32(0) + kSphereCentre});
    call_cdecl(*this, gva::Vec3Dot, self, {w, arg32(1) + kPlaneNormal});
    mathsteps::call_st0(*this, gva::AbsF, self);
    fstp_f32(d);
    fld_f32(d);
    cpu.eax = (fcomp(loadf32(arg32(0) + kSphereRadius)) & (kBelow | kEqual)) ? 1 : 0;
    frame_leave();
    ret();
}
