// A box (a Hexahedron record) against a sphere, a plane, a quad, another box, a ray, a segment and
// a triangle, face by face: each face is copied as a quad into the frame (Vec3Copy, V0 first, in
// the face table's corner order) and handed to the other shape's face test, and when no face
// decides, a single point is tested for containment. All but QuadHitsBox, which BoxHitsBox calls,
// are reached only through function pointers in the title's data.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/math/geometry.h"
#include "title/math/math_names.h"

GUEST_EXTERN(GeomSideTest, 0x02BD7A)
GUEST_EXTERN(PointInSphere, 0x02C52A)
GUEST_EXTERN(QuadPlaneSide, 0x03A85B)
GUEST_EXTERN(RayHitsQuad, 0x03C9E6)
GUEST_EXTERN(SphereTouchesQuad, 0x03E186)

namespace guest {
namespace {

using Corners = uint8_t[4];

// The sphere test's order: F0, F5, F2 starting at c7, F4, F3, F1.
constexpr Corners kSphereFaces[kHexFaceCount] = {
    {0, 1, 2, 3}, {4, 5, 1, 0}, {7, 6, 5, 4}, {3, 2, 6, 7}, {4, 0, 3, 7}, {1, 5, 6, 2},
};

// The frame's quad at ebp - 64.
constexpr uint32_t kQuadLocal = 64;
GuestVa face_quad() { return cpu.ebp - kQuadLocal; }

// A face's corners in its cycle order, from the face table or from a list of the test's own.
const Corners& corners_of(const HexFace& face) { return face.corners; }
const Corners& corners_of(const Corners& corners) { return corners; }

// Copies the box's corners into the frame's quad, V0 first.
void build_face(Routine& rt, GuestVa self, GuestVa box, const Corners& corners) {
    for (unsigned v = 0; v < 4; ++v)
        call_cdecl(rt, gva::Vec3Copy, self, {face_quad() + 16 * v, box + kHexCornerStride * corners[v]});
}

void answer(uint32_t code) {
    cpu.eax = code;
    frame_leave();
    ret();
}

// The face loop of the tests that stop at their first hit: face_test(quad) gives each face's
// code, and only exactly 1 ends the loop with 1. False when no face hit.
template <class Face, class FaceTest>
bool any_face_hits(Routine& rt, GuestVa self, GuestVa box, const Face (&faces)[kHexFaceCount], FaceTest face_test) {
    for (const Face& face : faces) {
        build_face(rt, self, box, corners_of(face));
        if (face_test(face_quad()) == 1) return true;
    }
    return false;
}

// The collecting loop of the ray and the segment: face_test(quad) writes its crossing into hit.
// The first crossing goes to out0, the second to out1 and ends the loop with 1; a face's 4 ends
// it with 4. Otherwise it gives 0, with the count of crossings (0 or 1) at count.
template <class FaceTest>
uint32_t collect_crossings(Routine& rt, GuestVa self, GuestVa hit, GuestVa count, FaceTest face_test) {
    store32(count, 0);
    for (const HexFace& face : kHexFaces) {
        build_face(rt, self, arg32(3), face.corners);
        const uint32_t r = face_test(face_quad());
        if (r == 1 && load32(count) == 0) {
            call_cdecl(rt, gva::Vec3Copy, self, {arg32(0), hit});
            store32(count, 1);
        } else if (r == 1 && load32(count) == 1) {
            call_cdecl(rt, gva::Vec3Copy, self, {arg32(1), hit});
            store32(count, 2);
            return 1;
        } else if (r == 4) {
            return 4;
        }
    }
    return 0;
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
    frame_enter(kQuadLocal + 20);
    const GuestVa hit = cpu.ebp - kQuadLocal - 16, count = cpu.ebp - kQuadLocal - 20;
    if (uint32_t code = collect_crossings(*this, self, hit, count, [&](GuestVa quad) {
            return call_cdecl(*this, gva::RayHitsQuad, self, {hit, arg32(2), quad});
        }))
        return answer(code);
    answer(load32(count) != 0 ? 2 : 0);
}

// Both ends inside (both asked first) gives 4 with no face tested; one crossing is copied into
// out1 as well.
GUEST_FUNCTION(SegmentHitsBox, 0x036AC6) {
    constexpr GuestVa self = gva::SegmentHitsBox;
    frame_enter(kQuadLocal + 36);
    const GuestVa hit = cpu.ebp - kQuadLocal - 16, aux = cpu.ebp - kQuadLocal - 32,
                  count = cpu.ebp - kQuadLocal - 36;
    const uint32_t start_inside = call_cdecl(*this, gva::GeomSideTest, self, {arg32(2) + kSegmentStart, arg32(3)});
    const uint32_t end_inside = call_cdecl(*this, gva::GeomSideTest, self, {arg32(2) + kSegmentEnd, arg32(3)});
    if (start_inside == 1 && end_inside == 1) return answer(4);
    if (uint32_t code = collect_crossings(*this, self, hit, count, [&](GuestVa quad) {
            return call_cdecl(*this, gva::SegmentHitsQuad, self, {hit, aux, arg32(2), quad});
        }))
        return answer(code);
    if (load32(count) == 0) return answer(0);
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
        build_face(*this, self, arg32(1), face.corners);
        store32(result, call_cdecl(*this, gva::TriangleHitsQuad, self, {arg32(0), face_quad()}));
        if (load32(result) == 1 || load32(result) == 4) return answer(1);
    }
    store32(result, call_cdecl(*this, gva::GeomSideTest, self, {arg32(0), arg32(1)}));
    answer(load32(result) == 1 ? 1 : 0);
}
