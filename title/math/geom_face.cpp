// A segment against a quad or a triangle face: the segment is crossed with the plane of the
// face's first three vertices (its normal left unnormalised) and the crossing tested for lying
// in the face; a segment in the plane goes to the face's in-plane routine, whose code is
// returned as it stands. eax: 0 no contact, 1 contact (out holds a crossing), 4 the segment
// lies in the plane and starts strictly inside the face.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/math/geometry.h"
#include "title/math/math_names.h"

GUEST_EXTERN(PointInQuad, 0x02C73E)
GUEST_EXTERN(Vec3Cross, 0x06E2EE)

namespace guest {
namespace {

constexpr uint32_t kQuadTolerance = 0x3A83126F;      // 0.001
constexpr uint32_t kTriangleTolerance = 0x3727C5AC;  // 1e-5

// (out, aux, seg, face).
void segment_hits_face(Routine& rt, GuestVa self, GuestVa in_plane, GuestVa contains, uint32_t tolerance) {
    frame_enter(80);
    const GuestVa e1 = cpu.ebp - 16, e2 = cpu.ebp - 32, normal = cpu.ebp - 48, plane = cpu.ebp - 80;
    call_cdecl(rt, gva::Vec3Sub, self, {e1, arg32(3) + kVertex1, arg32(3) + kVertex0});
    call_cdecl(rt, gva::Vec3Sub, self, {e2, arg32(3) + kVertex2, arg32(3) + kVertex0});
    call_cdecl(rt, gva::Vec3Cross, self, {normal, e1, e2});
    call_cdecl(rt, gva::Vec3Copy, self, {plane + kPlaneNormal, normal});
    call_cdecl(rt, gva::Vec3Copy, self, {plane + kPlanePoint, arg32(3) + kVertex0});
    const uint32_t r = call_cdecl(rt, gva::SegmentPlaneIntersect, self, {arg32(0), arg32(2), plane});
    if (r == 0) {
        cpu.eax = 0;
    } else if (r == 4) {
        cpu.eax = call_cdecl(rt, in_plane, self, {arg32(0), arg32(1), arg32(2), arg32(3)});
    } else {
        cpu.eax = call_cdecl(rt, contains, self, {arg32(0), arg32(3), tolerance});
    }
    frame_leave();
    ret();
}

}  // namespace
}  // namespace guest

GUEST_FUNCTION(SegmentHitsQuad, 0x037F44) {
    segment_hits_face(*this, gva::SegmentHitsQuad, gva::SegmentQuadInPlane, gva::PointInQuad, kQuadTolerance);
}

GUEST_FUNCTION(SegmentHitsTriangle, 0x038A4F) {
    segment_hits_face(*this, gva::SegmentHitsTriangle, gva::SegmentTriangleInPlane, gva::PointInTriangle,
                      kTriangleTolerance);
}
