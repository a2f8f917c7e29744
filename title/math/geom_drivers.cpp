// The tops of the three swept-contact chains: a tapered segment, a flat-ended cylinder or a
// capsule against a quad or a triangle face, and against a hexahedron face by face. A face
// driver first runs the chain's edge routine on each polygon edge, then lays segments through the
// shape in a frame along its axis and tests the face with them; a hexahedron entry asks the
// face driver for each face, then whether the shape's first point lies in the box, then whether
// the box's first corner lies in the shape. The title reaches all but the face drivers the
// hexahedron entries call only through function pointers in its data.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/math/geom_axial.h"
#include "title/math/geometry.h"
#include "title/math/hex_faces.h"
#include "title/math/math_names.h"

GUEST_EXTERN(GeomSideTest, 0x02BD7A)
GUEST_EXTERN(InvSqrtFast, 0x066F20)
GUEST_EXTERN(IsNotNearZero, 0x068AB3)
GUEST_EXTERN(Mat4Identity, 0x052D7B)
GUEST_EXTERN(Mat4LookDirRows, 0x052E1F)
GUEST_EXTERN(PointInCapsule, 0x02B9F2)
GUEST_EXTERN(PointInCylinder, 0x02B83C)
GUEST_EXTERN(PointInEllipsoid, 0x02C485)
GUEST_EXTERN(QuadVsEllipsoid, 0x029945)
GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(Vec3Add, 0x06E1C0)
GUEST_EXTERN(Vec3CrossNormalize, 0x06E3C8)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3Normalize, 0x06E5DD)
GUEST_EXTERN(Vec3Scale, 0x06E672)
GUEST_EXTERN(Vec3Zero, 0x04E88C)

// The edge routines and the cone's point test of the axial tests.
GUEST_EXTERN(PointInTruncatedCone, 0x0320CB)
GUEST_EXTERN(SegmentCapsuleIntersect, 0x02C9E8)
GUEST_EXTERN(SegmentCylinderIntersect, 0x02D890)
GUEST_EXTERN(SegmentTruncatedConeIntersect, 0x03135A)

namespace guest {
namespace {

constexpr uint32_t kAxisTolerance = 0x3A83126F;  // 0.001

// What a chain's face driver takes of its family.
struct Chain {
    GuestVa edge_test;
    uint32_t radius_words;  // 2 for the tapered segment (start and end radius), else 1
    enum class Scale { kInverse, kDivide } scale;
    bool radius_from_copy;  // the divided radius read from the shape copy, not the caller's record
    bool caps;              // the two segments along the axis from its ends, of the raw radius
};
constexpr Chain kTapered{gva::SegmentTruncatedConeIntersect, 2, Chain::Scale::kInverse, false, false};
constexpr Chain kCylinder{gva::SegmentCylinderIntersect, 1, Chain::Scale::kDivide, false, false};
constexpr Chain kCapsule{gva::SegmentCapsuleIntersect, 1, Chain::Scale::kDivide, true, true};

// The polygon's side: its corner count, its face test and whether the shape is copied before
// the first edge is laid (the quads) or after it (the triangles).
struct Polygon {
    unsigned corners;
    GuestVa face_test;
    bool copy_shape_first;
};
constexpr Polygon kQuad{4, gva::SegmentHitsQuad, true};
constexpr Polygon kTriangle{3, gva::SegmentHitsTriangle, false};

// The frame of a face driver.
struct DriverFrame {
    GuestVa edge, copy, out, aux, result, poly, d, u, m, rotate, e1, e2, n, len, k_start, k_end, dir, cap;
};
inline constexpr uint32_t kDriverLocals = 384;
DriverFrame driver_frame() {
    const GuestVa b = cpu.ebp;
    return {b - 32,  b - 80,  b - 96,  b - 112, b - 116, b - 192, b - 208, b - 224, b - 288,
            b - 292, b - 308, b - 324, b - 340, b - 344, b - 348, b - 352, b - 368, b - 384};
}

// seg = (P0 + sign k_start N, P1 - sign k_end N) in x and y; z is left as the first pass wrote it.
void offset_segment(const DriverFrame& f, double sign, bool write_z) {
    const GuestVa p0 = f.copy + kSegmentStart, p1 = f.copy + kSegmentEnd;
    for (uint32_t i : {0u, 4u}) {
        const double ks = x87_mul(loadf32(f.k_start), loadf32(f.n + i));
        storef32(f.edge + kSegmentStart + i, x87_add(loadf32(p0 + i), sign * ks));
        const double ke = x87_mul(loadf32(f.k_end), loadf32(f.n + i));
        storef32(f.edge + kSegmentEnd + i, x87_sub(loadf32(p1 + i), sign * ke));
    }
    if (write_z) {
        store32(f.edge + kSegmentStart + 8, load32(p0 + 8));
        store32(f.edge + kSegmentEnd + 8, load32(p1 + 8));
    }
}

// (polygon, shape): 1 when an edge routine reports the edge (any code but 0) or a segment laid
// through the shape hits the face (exactly 1), else 0.
void face_driver(Routine& rt, GuestVa self, const Chain& chain, const Polygon& polygon) {
    frame_enter(kDriverLocals);
    const DriverFrame f = driver_frame();
    const unsigned count = polygon.corners;
    auto corner = [&](unsigned k) { return arg32(0) + 16 * (k % count); };
    auto done = [&](uint32_t answer) {
        cpu.eax = answer;
        frame_leave();
        ret();
    };
    // One copy of the shape serves every edge and the face passes.
    auto copy_shape = [&] {
        call_cdecl(rt, gva::Vec3Copy, self, {f.copy + kSegmentStart, arg32(1) + kSegmentStart});
        call_cdecl(rt, gva::Vec3Copy, self, {f.copy + kSegmentEnd, arg32(1) + kSegmentEnd});
        for (uint32_t w = 0; w < chain.radius_words; ++w) store32(f.copy + 32 + 4 * w, load32(arg32(1) + 32 + 4 * w));
    };
    if (polygon.copy_shape_first) copy_shape();
    for (unsigned k = 0; k < count; ++k) {
        call_cdecl(rt, gva::Vec3Copy, self, {f.edge + kSegmentStart, corner(k)});
        call_cdecl(rt, gva::Vec3Copy, self, {f.edge + kSegmentEnd, corner(k + 1)});
        if (k == 0 && !polygon.copy_shape_first) copy_shape();
        store32(f.result, call_cdecl(rt, chain.edge_test, self, {f.out, f.aux, f.edge, f.copy}));
        if (load32(f.result) != 0) return done(1);
    }

    // The shape's start at the origin, its axis d = P1 - P0.
    const GuestVa p0 = f.copy + kSegmentStart, p1 = f.copy + kSegmentEnd;
    for (unsigned k = 0; k < count; ++k) call_cdecl(rt, gva::Vec3Copy, self, {f.poly + 16 * k, corner(k)});
    call_cdecl(rt, gva::Vec3Sub, self, {p1, p1, p0});
    for (unsigned k = 0; k < count; ++k) call_cdecl(rt, gva::Vec3Sub, self, {f.poly + 16 * k, f.poly + 16 * k, p0});
    call_cdecl(rt, gva::Vec3Zero, self, {p0});
    call_cdecl(rt, gva::Vec3Copy, self, {f.d, p1});
    if (count == 4)
        axial::axis_frame(rt, self, f.m, f.rotate, f.u, f.d, {p0, p1, f.poly, f.poly + 16, f.poly + 32, f.poly + 48});
    else
        axial::axis_frame(rt, self, f.m, f.rotate, f.u, f.d, {p0, p1, f.poly, f.poly + 16, f.poly + 32});

    // The face normal and the offsets of the two diagonals.
    call_cdecl(rt, gva::Vec3Sub, self, {f.e1, f.poly, f.poly + 16});
    call_cdecl(rt, gva::Vec3Sub, self, {f.e2, f.poly + 16, f.poly + 32});
    call_cdecl(rt, gva::Vec3CrossNormalize, self, {f.n, f.e1, f.e2});
    call_cdecl(rt, gva::Vec3Dot, self, {f.n, f.n});
    rt.fstp_f32(f.len);
    if (chain.scale == Chain::Scale::kInverse) {
        call_cdecl(rt, gva::InvSqrtFast, self, {load32(f.len)});
        rt.fstp_f32(f.len);
        storef32(f.k_start, x87_mul(loadf32(arg32(1) + kTaperedRadiusStart), loadf32(f.len)));
        storef32(f.k_end, x87_mul(loadf32(arg32(1) + kTaperedRadiusEnd), loadf32(f.len)));
    } else {
        call_cdecl(rt, gva::SqrtFast, self, {load32(f.len)});
        rt.fstp_f32(f.len);
        const GuestVa radius = chain.radius_from_copy ? f.copy + kCapsuleRadius : arg32(1) + kCapsuleRadius;
        storef32(f.k_start, x87_div(loadf32(radius), loadf32(f.len)));
        storef32(f.k_end, x87_div(loadf32(radius), loadf32(f.len)));
    }
    auto face_hit = [&] {
        store32(f.result, call_cdecl(rt, polygon.face_test, self, {f.out, f.aux, f.edge, f.poly}));
        return load32(f.result) == 1;
    };
    offset_segment(f, 1.0, true);
    if (face_hit()) return done(1);
    offset_segment(f, -1.0, false);
    if (face_hit()) return done(1);
    if (!chain.caps) return done(0);

    // The caps: from each end along the axis outwards, the raw radius long.
    auto cap = [&](GuestVa from, GuestVa to) {
        call_cdecl(rt, gva::Vec3Sub, self, {f.dir, from, to});
        call_cdecl(rt, gva::Vec3Normalize, self, {f.dir});
        call_cdecl(rt, gva::Vec3Copy, self, {f.edge + kSegmentStart, from});
        call_cdecl(rt, gva::Vec3Scale, self, {f.cap, f.dir, load32(f.copy + kCapsuleRadius)});
        call_cdecl(rt, gva::Vec3Add, self, {f.edge + kSegmentEnd, from, f.cap});
        return face_hit();
    };
    if (cap(p0, p1)) return done(1);
    done(cap(p1, p0) ? 1 : 0);
}

// A hexahedron entry: each face (1 or 4 from its driver gives 1), then the shape's first point in
// the box (the inside code), then the fallback test on the box's first corner (the fallback
// code); results other than exactly 1 of the last two count as misses.
struct Entry {
    GuestVa face_driver, fallback;
    bool tolerance;  // the fallback takes 0.001 as a third argument
    uint32_t inside_code, fallback_code;
};

void hexahedron_entry(Routine& rt, GuestVa self, const Entry& entry) {
    frame_enter(68);
    const GuestVa quad = cpu.ebp - 64, result = cpu.ebp - 68;
    auto done = [&](uint32_t answer) {
        cpu.eax = answer;
        frame_leave();
        ret();
    };
    if (hexfaces::any_face(rt, self, quad, arg32(1), kHexFaces, [&](GuestVa face) {
            store32(result, call_cdecl(rt, entry.face_driver, self, {face, arg32(0)}));
            return load32(result) == 1 || load32(result) == 4;
        }))
        return done(1);
    store32(result, call_cdecl(rt, gva::GeomSideTest, self, {arg32(0), arg32(1)}));
    if (load32(result) == 1) return done(entry.inside_code);
    if (entry.tolerance)
        store32(result, call_cdecl(rt, entry.fallback, self, {arg32(1), arg32(0), kAxisTolerance}));
    else
        store32(result, call_cdecl(rt, entry.fallback, self, {arg32(1), arg32(0)}));
    done(load32(result) == 1 ? entry.fallback_code : 0);
}

}  // namespace
}  // namespace guest

GUEST_FUNCTION(QuadVsTaperedSegment, 0x029FED) { face_driver(*this, gva::QuadVsTaperedSegment, kTapered, kQuad); }

GUEST_FUNCTION(QuadVsCylinder, 0x02A5C7) { face_driver(*this, gva::QuadVsCylinder, kCylinder, kQuad); }

GUEST_FUNCTION(QuadVsCapsule, 0x02AB71) { face_driver(*this, gva::QuadVsCapsule, kCapsule, kQuad); }

GUEST_FUNCTION(SweptContactTriangleA, 0x03EE41) {
    face_driver(*this, gva::SweptContactTriangleA, kTapered, kTriangle);
}

GUEST_FUNCTION(SweptContactTriangleB, 0x03F38F) {
    face_driver(*this, gva::SweptContactTriangleB, kCylinder, kTriangle);
}

GUEST_FUNCTION(SweptContactTriangleC, 0x03F8BF) {
    face_driver(*this, gva::SweptContactTriangleC, kCapsule, kTriangle);
}

GUEST_FUNCTION(HexahedronVsTaperedSegment, 0x027590) {
    hexahedron_entry(*this, gva::HexahedronVsTaperedSegment,
                     {gva::QuadVsTaperedSegment, gva::PointInTruncatedCone, false, 1, 1});
}

GUEST_FUNCTION(HexahedronVsCylinder, 0x027DE5) {
    hexahedron_entry(*this, gva::HexahedronVsCylinder, {gva::QuadVsCylinder, gva::PointInCylinder, false, 1, 1});
}

// The capsule's entry tells containment (either way) from a face contact.
GUEST_FUNCTION(HexahedronVsCapsule, 0x0280DF) {
    hexahedron_entry(*this, gva::HexahedronVsCapsule, {gva::QuadVsCapsule, gva::PointInCapsule, true, 4, 4});
}

GUEST_FUNCTION(HexahedronVsEllipsoid, 0x029BA1) {
    hexahedron_entry(*this, gva::HexahedronVsEllipsoid, {gva::QuadVsEllipsoid, gva::PointInEllipsoid, false, 1, 1});
}
