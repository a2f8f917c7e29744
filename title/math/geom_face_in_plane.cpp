// A segment lying in the plane of a triangle or a quad, settled in two dimensions: the
// coordinate along which the face's normal is largest is dropped, every edge is tested for a
// crossing (the first goes to out, each later one to aux), and the start is tested for lying
// strictly inside. eax: 0 nothing crossed, 1 an edge crossed, 4 the start strictly inside.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/math/geom_flat.h"
#include "title/math/geometry.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Vec3Cross, 0x06E2EE)
GUEST_EXTERN(Vec3Lerp, 0x06E4D9)

namespace guest {

flat::Axes flat::face_axes(Routine& rt, GuestVa face, const GuestVa (&ret_va)[6]) {
    const GuestVa e1 = cpu.ebp - 16, e2 = cpu.ebp - 32, normal = cpu.ebp - 48, abs = cpu.ebp - 60;
    call_cdecl(rt, gva::Vec3Sub, ret_va[0], {e1, face + kVertex1, face + kVertex0});
    call_cdecl(rt, gva::Vec3Sub, ret_va[1], {e2, face + kVertex2, face + kVertex0});
    call_cdecl(rt, gva::Vec3Cross, ret_va[2], {normal, e1, e2});
    for (unsigned i = 0; i < 3; ++i) {
        call_cdecl(rt, gva::AbsF, ret_va[3 + i], {load32(normal + 4 * i)});
        rt.fstp_f32(abs + 4 * i);
    }
    return drop_largest(rt, abs);
}

namespace {

// The steps both members share, over a face of n vertices in 16-byte slots.
template <unsigned n>
void segment_face_in_plane(Routine& rt, GuestVa self) {
    frame_enter(flat::kFaceAxesLocals);
    const flat::Axes axes = flat::face_axes(rt, arg32(3), {self, self, self, self, self, self});

    // Every point is read afresh for each edge: out or aux may be one of them.
    flat::Point face_2d[n];
    uint32_t code = 0;
    bool first_written = false;
    for (unsigned k = 0; k < n; ++k) {
        flat::project_polygon(face_2d, arg32(3), axes);
        const GuestVa seg = arg32(2);
        const flat::EdgeCrossing c =
            flat::edge_crossing(face_2d[k], face_2d[(k + 1) % n], flat::project(seg + kSegmentStart, axes.u, axes.v),
                                flat::project(seg + kSegmentEnd, axes.u, axes.v));
        if (!c.crosses) continue;
        const float t = flat::single(x87_div(c.e, c.f));
        const GuestVa dst = first_written ? arg32(1) : arg32(0);
        first_written = true;
        call_cdecl(rt, gva::Vec3Lerp, self, {dst, seg + kSegmentStart, seg + kSegmentEnd, f32_bits(t)});
        code = 1;
    }

    // Strictly inside: the start on the side of every edge line that the first edge gives it.
    flat::project_polygon(face_2d, arg32(3), axes);
    const flat::Point s0 = flat::project(arg32(2) + kSegmentStart, axes.u, axes.v);
    if (flat::strictly_inside(face_2d, s0, flat::zero)) code = 4;

    cpu.eax = code;
    frame_leave();
    ret();
}

}  // namespace
}  // namespace guest

GUEST_FUNCTION(SegmentTriangleInPlane, 0x0380F6) { segment_face_in_plane<3>(*this, gva::SegmentTriangleInPlane); }

GUEST_FUNCTION(SegmentQuadInPlane, 0x0372F0) { segment_face_in_plane<4>(*this, gva::SegmentQuadInPlane); }
