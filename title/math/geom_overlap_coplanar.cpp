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

namespace guest {
namespace {

constexpr GuestVa kZeroDouble = 0x231278;

double zero_double() { return KD(kZeroDouble); }

}  // namespace
}  // namespace guest

// (tri, quad): the twelve edge pairs, then the triangle's V0 inside the quad (against the float
// zero), then the quad's U0 inside the triangle (against the double zero).
GUEST_FUNCTION(CoplanarTriangleQuadOverlap, 0x03413E) {
    constexpr GuestVa self = gva::CoplanarTriangleQuadOverlap;
    frame_enter(flat::kFaceAxesLocals);
    const flat::Axes axes = flat::face_axes(*this, arg32(0), {self, self, self, self, self, self});
    flat::Point tri[3], quad[4];
    flat::project_polygon(tri, arg32(0), axes);
    flat::project_polygon(quad, arg32(1), axes);
    cpu.eax = flat::edges_cross(tri, quad) || flat::strictly_inside(quad, tri[0], flat::zero) ||
                      flat::strictly_inside(tri, quad[0], zero_double)
                  ? 1
                  : 0;
    frame_leave();
    ret();
}

// (quadA, quadB): the sixteen edge pairs, then A0 inside B (against the double zero), then B0
// inside A (against the float zero).
GUEST_FUNCTION(CoplanarQuadOverlap, 0x038B11) {
    frame_enter(flat::kFaceAxesLocals);
    push32(cpu.esi);
    const flat::Axes axes = flat::face_axes(*this, arg32(0), {0x038B32, 0x038B49, 0x038B60, 0x038B6C, 0x038B7B, 0x038B8A});
    flat::Point a[4], b[4];
    flat::project_polygon(a, arg32(0), axes);
    flat::project_polygon(b, arg32(1), axes);
    cpu.eax = flat::edges_cross(a, b) || flat::strictly_inside(b, a[0], zero_double) ||
                      flat::strictly_inside(a, b[0], flat::zero)
                  ? 1
                  : 0;
    cpu.esi = pop32();
    frame_leave();
    ret();
}
