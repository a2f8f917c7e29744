// The viewing volume of a perspective view, straight from the rows of its node's world matrix:
// the eye is the node's position moved by the view offset in the right/up plane, the window at
// unit distance along the at row stays put, so an offset shears the volume (an off-axis
// projection). The far and near normals are the at row as it stands; only the side normals
// are brought to unit length.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/view/eng_view.h"

GUEST_EXTERN(EngViewBuildPerspectiveFrustumBody, 0x1ACDE0)

// (view): its entry aligns the stack for the body's 16-byte temporaries.
GUEST_FUNCTION(EngViewBuildPerspectiveFrustum, 0x1ACDD6) {
    aligned_frame_enter();
    jump(gva::EngViewBuildPerspectiveFrustumBody);
}

GUEST_FUNCTION(EngViewBuildPerspectiveFrustumBody, 0x1ACDE0) {
    using namespace guest::eng_view_steps;
    frame_enter(0x60);
    const GuestVa view = aligned_arg32(0);
    const GuestVa world = load32(view + kNode) + kNodeWorld;
    const Vec3 r = load3(world + kRight), u = load3(world + kUp), a = load3(world + kAt), p = load3(world + kPos);
    const double ox = loadf32(view + kOffset + 0), oy = loadf32(view + kOffset + 4);

    // The eye's offset O from the node's position.
    const Vec3 o = single3({add(mul(r.x, -ox), mul(oy, u.x)), add(mul(r.y, -ox), mul(oy, u.y)),
                            add(mul(r.z, -ox), mul(oy, u.z))});

    // Window corner directions at unit distance, staged in the near-corner slots.
    const double w = loadf32(view + kWindow + 0), h = loadf32(view + kWindow + 4);
    const Vec3 ww = single3({mul(w, r.x), mul(w, r.y), mul(w, r.z)});
    const Vec3 hh = single3({mul(h, u.x), mul(h, u.y), mul(h, u.z)});
    const Vec3 w2 = single3({add(ww.x, ww.x), add(ww.y, ww.y), add(ww.z, ww.z)});
    const Vec3 h2 = single3({add(hh.x, hh.x), add(hh.y, hh.y), add(hh.z, hh.z)});
    store3(corner(view, 0), {add(add(ww.x, a.x), hh.x), add(add(ww.y, a.y), hh.y), add(add(ww.z, a.z), hh.z)});
    store3(corner(view, 1), diff(load3(corner(view, 0)), w2));
    store3(corner(view, 2), diff(load3(corner(view, 1)), h2));
    const Vec3 c2 = load3(corner(view, 2));
    store3(corner(view, 3), {add(w2.x, c2.x), add(w2.y, c2.y), add(w2.z, c2.z)});

    // Near and far corners along each direction from the eye.
    const double n = loadf32(view + kNear), f = loadf32(view + kFar);
    for (unsigned k = 0; k < 4; ++k) {
        const Vec3 d = diff(load3(corner(view, k)), o);
        store3(corner(view, k), {add(add(o.x, p.x), mul(d.x, n)), add(add(o.y, p.y), mul(d.y, n)),
                                 add(add(o.z, p.z), mul(d.z, n))});
        store3(corner(view, 4 + k), {add(add(o.x, p.x), mul(d.x, f)), add(add(o.y, p.y), mul(d.y, f)),
                                     add(add(o.z, p.z), mul(d.z, f))});
    }

    const Vec3 n1 = load3(corner(view, 1)), n3 = load3(corner(view, 3));
    const Vec3 f0 = load3(corner(view, 4)), f1 = load3(corner(view, 5)), f2 = load3(corner(view, 6)),
               f3 = load3(corner(view, 7));
    store3(plane(view, 0), a);
    finish_plane(plane(view, 0), corner(view, 4));
    store_negated_normal(plane(view, 1), plane(view, 0));
    finish_plane(plane(view, 1), corner(view, 0));
    store_side_normal(plane(view, 2), diff(n1, f1), diff(f2, f1));
    finish_plane(plane(view, 2), corner(view, 1));
    store_side_normal(plane(view, 3), diff(f0, f1), diff(n1, f1));
    finish_plane(plane(view, 3), corner(view, 1));
    store_side_normal(plane(view, 4), diff(n3, f3), diff(f0, f3));
    finish_plane(plane(view, 4), corner(view, 3));
    store_side_normal(plane(view, 5), diff(f2, f3), diff(n3, f3));
    finish_plane(plane(view, 5), corner(view, 3));
    aligned_frame_leave();
}
