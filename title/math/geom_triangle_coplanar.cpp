// Overlap of two triangles lying in one plane, in the projection that drops the largest
// component of the first triangle's normal: the nine edge pairs (the first crossing answers),
// then corner 0 of the first inside the second, then corner 0 of the second inside the first.
// eax = 1 when they overlap, else 0.
#include <cstdint>

#include "host/core/translated.h"
#include "title/math/geom_flat.h"
#include "title/math/math_names.h"

GUEST_FUNCTION(CoplanarTriangleOverlap, 0x03B42F) {
    constexpr GuestVa self = gva::CoplanarTriangleOverlap;
    frame_enter(flat::kFaceAxesLocals);
    push32(cpu.esi);
    const flat::Axes axes = flat::face_axes(*this, arg32(0), {self, self, self, self, self, self});
    flat::Point v[3], u[3];
    flat::project_polygon(v, arg32(0), axes);
    flat::project_polygon(u, arg32(1), axes);
    cpu.eax = flat::edges_cross(v, u) || flat::strictly_inside(u, v[0], flat::zero) ||
                      flat::strictly_inside(v, u[0], flat::zero)
                  ? 1
                  : 0;
    cpu.esi = pop32();
    frame_leave();
    ret();
}
