// A box (a Hexahedron record) against a sphere, a plane, a quad, another box, a ray, a segment and
// a triangle, face by face: each face is copied as a quad into the frame (Vec3Copy, V0 first, in
// the face table's corner order) and handed to the other shape's face test, and when no face
// decides, a single point is tested for containment. All but QuadHitsBox, which BoxHitsBox calls,
// are reached only through function pointers in the title's data.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/math/geometry.h"
#include "title/math/hex_faces.h"
#include "title/math/math_names.h"

GUEST_EXTERN(GeomSideTest, 0x02BD7A)
GUEST_EXTERN(PointInSphere, 0x02C52A)
GUEST_EXTERN(QuadPlaneSide, 0x03A85B)
GUEST_EXTERN(RayHitsQuad, 0x03C9E6)
GUEST_EXTERN(SphereTouchesQuad, 0x03E186)

namespace guest {
namespace {

using hexfaces::Corners;

// The sphere test's order: F0, F5, F2 starting at c7, F4, F3, F1.
constexpr Corners kSphereFaces[kHexFaceCount] = {
    {0, 1, 2, 3}, {4, 5, 1, 0}, {7, 6, 5, 4}, {3, 2, 6, 7}, {4, 0, 3, 7}, {1, 5, 6, 2},
};

// The frame's quad at ebp - 64.
constexpr uint32_t kQuadLocal = 64;
GuestVa face_quad() { return cpu.ebp - kQuadLocal; }

void answer(uint32_t code) {
    cpu.eax = code;
    frame_leave();
    ret();
}

// The face loop of the tests that stop at their first hit: only a face result of exactly 1 ends
// it. False when no face hit.
template <class Face, class FaceTest>
bool any_face_hits(Routine& rt, GuestVa self, GuestVa box, const Face (&faces)[kHexFaceCount], FaceTest face_test) {
    return hexfaces::any_face(rt, self, face_quad(), box, faces, [&](GuestVa quad) { return face_test(quad) == 1; });
}

}  // namespace
}  // namespace guest

// A face's 4 (all its corners inside the sphere) goes on; after the faces, the sphere's centre
// in the box or corner c0 in the sphere (both asked first) gives 4.
GUEST_FUNCTION(SphereHitsBox, 0x0360EE) {
    constexpr GuestVa self = gva::SphereHitsBox;
    frame_enter(kQuadLocal);
    if (any_face_hits(*this, self, arg32(1), kSphereFaces, [&](GuestVa quad) {
            return call_cdecl(*this, gva::SphereTouchesQuad, self, {arg32(0), quad});
        }))
        return answer(1);
    const uint32_t centre_inside = call_cdecl(*this, gva::GeomSideTest, self, {arg32(0), arg32(1)});
    const uint32_t corner_inside = call_cdecl(*this, gva::PointInSphere, self, {arg32(1), arg32(0)});
    answer(centre_inside == 1 || corner_inside == 1 ? 4 : 0);
}

// A face lying in the plane (4) goes on: its neighbours decide.
GUEST_FUNCTION(PlaneHitsBox, 0x03683B) {
    constexpr GuestVa self = gva::PlaneHitsBox;
    frame_enter(kQuadLocal);
    const bool hit = any_face_hits(*this, self, arg32(1), kHexFaces, [&](GuestVa quad) {
        return call_cdecl(*this, gva::QuadPlaneSide, self, {quad, arg32(0)});
    });
    answer(hit ? 1 : 0);
}

// After the faces, the quad's first vertex inside the box is a contact too.
GUEST_FUNCTION(QuadHitsBox, 0x035ACE) {
    constexpr GuestVa self = gva::QuadHitsBox;
    frame_enter(kQuadLocal);
    if (any_face_hits(*this, self, arg32(1), kHexFaces, [&](GuestVa quad) {
            return call_cdecl(*this, gva::QuadHitsQuad, self, {arg32(0), quad});
        }))
        return answer(1);
    answer(call_cdecl(*this, gva::GeomSideTest, self, {arg32(0), arg32(1)}) == 1 ? 1 : 0);
}

// A box A inside box B is a contact (QuadHitsBox finds A's corner c0 inside B at the first
// face); box B inside box A, touching no face of it, gives 4.
GUEST_FUNCTION(BoxHitsBox, 0x0357FB) {
    constexpr GuestVa self = gva::BoxHitsBox;
    frame_enter(kQuadLocal);
    if (any_face_hits(*this, self, arg32(0), kHexFaces, [&](GuestVa quad) {
            return call_cdecl(*this, gva::QuadHitsBox, self, {quad, arg32(1)});
        }))
        return answer(1);
    answer(call_cdecl(*this, gva::GeomSideTest, self, {arg32(1), arg32(0)}) != 0 ? 4 : 0);
}

// 1 two crossings (in face order), 2 one, in out0 only; 4 a face's own 4.
GUEST_FUNCTION(RayHitsBox, 0x0363B5) {
    constexpr GuestVa self = gva::RayHitsBox;
    frame_enter(kQuadLocal + 24);
    const hexfaces::Crossings c{face_quad(), cpu.ebp - kQuadLocal - 16, cpu.ebp - kQuadLocal - 20,
                                cpu.ebp - kQuadLocal - 24};
    if (uint32_t code = hexfaces::collect_crossings(*this, self, c, arg32(3), arg32(0), arg32(1), [&] {
            return call_cdecl(*this, gva::RayHitsQuad, self, {c.hit, arg32(2), c.quad});
        }))
        return answer(code);
    answer(load32(c.count) != 0 ? 2 : 0);
}

// Both ends inside (both asked first) gives 4 with no face tested; one crossing is copied into
// out1 as well.
GUEST_FUNCTION(SegmentHitsBox, 0x036AC6) {
    constexpr GuestVa self = gva::SegmentHitsBox;
    frame_enter(kQuadLocal + 40);
    const hexfaces::Crossings c{face_quad(), cpu.ebp - kQuadLocal - 16, cpu.ebp - kQuadLocal - 36,
                                cpu.ebp - kQuadLocal - 40};
    const GuestVa aux = cpu.ebp - kQuadLocal - 32;
    const uint32_t start_inside = call_cdecl(*this, gva::GeomSideTest, self, {arg32(2) + kSegmentStart, arg32(3)});
    const uint32_t end_inside = call_cdecl(*this, gva::GeomSideTest, self, {arg32(2) + kSegmentEnd, arg32(3)});
    if (start_inside == 1 && end_inside == 1) return answer(4);
    if (uint32_t code = hexfaces::collect_crossings(*this, self, c, arg32(3), arg32(0), arg32(1), [&] {
            return call_cdecl(*this, gva::SegmentHitsQuad, self, {c.hit, aux, arg32(2), c.quad});
        }))
        return answer(code);
    if (load32(c.count) == 0) return answer(0);
    call_cdecl(*this, gva::Vec3Copy, self, {arg32(1), arg32(0)});
    answer(2);
}

// A face's 4, which TriangleHitsQuad never gives, counts as a hit like 1; then the triangle's
// first vertex inside the box. The frame keeps the last callee's eax below the quad.
GUEST_FUNCTION(TriangleHitsBox, 0x0322C5) {
    constexpr GuestVa self = gva::TriangleHitsBox;
    frame_enter(kQuadLocal + 4);
    const GuestVa result = cpu.ebp - kQuadLocal - 4;
    for (const HexFace& face : kHexFaces) {
        hexfaces::copy_face(*this, self, face_quad(), arg32(1), face.corners);
        store32(result, call_cdecl(*this, gva::TriangleHitsQuad, self, {arg32(0), face_quad()}));
        if (load32(result) == 1 || load32(result) == 4) return answer(1);
    }
    store32(result, call_cdecl(*this, gva::GeomSideTest, self, {arg32(0), arg32(1)}));
    answer(load32(result) == 1 ? 1 : 0);
}
