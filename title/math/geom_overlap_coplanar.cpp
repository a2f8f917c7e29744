// Overlap of two polygons lying in one plane, settled in two dimensions: the coordinate along
// which the first polygon's normal is largest is dropped, every edge of the first is tested
// against every edge of the second, and failing a crossing, one vertex of each is tested for
// lying strictly inside the other. eax = 1 when they overlap, else 0.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/math/geom_flat.h"
#include "title/math/geometry.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Vec3Cross, 0x06E2EE)

namespace guest {
namespace {

constexpr GuestVa kZeroDouble = 0x231278;

// The normal of the polygon at `face` (V1 - V0) x (V2 - V0) into the frame, |n.x|, |n.y|, |n.z|
// beside it, and the projection they choose. ret_va holds the six calls' return addresses.
flat::Axes face_axes(Routine& rt, GuestVa face, const GuestVa (&ret_va)[6]) {
    const GuestVa e1 = cpu.ebp - 16, e2 = cpu.ebp - 32, normal = cpu.ebp - 48, abs = cpu.ebp - 60;
    call_cdecl(rt, gva::Vec3Sub, ret_va[0], {e1, face + kVertex1, face + kVertex0});
    call_cdecl(rt, gva::Vec3Sub, ret_va[1], {e2, face + kVertex2, face + kVertex0});
    call_cdecl(rt, gva::Vec3Cross, ret_va[2], {normal, e1, e2});
    for (unsigned i = 0; i < 3; ++i) {
        call_cdecl(rt, gva::AbsF, ret_va[3 + i], {load32(normal + 4 * i)});
        rt.fstp_f32(abs + 4 * i);
    }
    return flat::drop_largest(rt, abs);
}
constexpr uint32_t kAxesLocals = 60;

const auto kZeroFloat = [] { return K(flat::kZero); };
const auto kZeroWide = [] { return KD(kZeroDouble); };

}  // namespace
}  // namespace guest

// (tri, quad): the twelve edge pairs, then the triangle's V0 inside the quad (against the float
// zero), then the quad's U0 inside the triangle (against the double zero).
GUEST_FUNCTION(CoplanarTriangleQuadOverlap, 0x03413E) {
    constexpr GuestVa self = gva::CoplanarTriangleQuadOverlap;
    frame_enter(kAxesLocals);
    const flat::Axes axes = face_axes(*this, arg32(0), {self, self, self, self, self, self});
    flat::Point tri[3], quad[4];
    flat::project_polygon(tri, arg32(0), axes);
    flat::project_polygon(quad, arg32(1), axes);
    cpu.eax = flat::edges_cross(tri, quad) || flat::strictly_inside(quad, tri[0], kZeroFloat) ||
                      flat::strictly_inside(tri, quad[0], kZeroWide)
                  ? 1
                  : 0;
    frame_leave();
    ret();
}

// (quadA, quadB): the sixteen edge pairs, then A0 inside B (against the double zero), then B0
// inside A (against the float zero).
GUEST_FUNCTION(CoplanarQuadOverlap, 0x038B11) {
    frame_enter(kAxesLocals);
    push32(cpu.esi);
    const flat::Axes axes = face_axes(*this, arg32(0), {0x038B32, 0x038B49, 0x038B60, 0x038B6C, 0x038B7B, 0x038B8A});
    flat::Point a[4], b[4];
    flat::project_polygon(a, arg32(0), axes);
    flat::project_polygon(b, arg32(1), axes);
    cpu.eax = flat::edges_cross(a, b) || flat::strictly_inside(b, a[0], kZeroWide) ||
                      flat::strictly_inside(a, b[0], kZeroFloat)
                  ? 1
                  : 0;
    cpu.esi = pop32();
    frame_leave();
    ret();
}
