// What a view derives from its node's world matrix whenever the node update reaches it: the
// world-to-view matrix, the eight frustum corners, the six planes and the box of the corners.
// Parallel views are built here; the perspective frustum has a builder of its own.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/engine/view/eng_view.h"
#include "title/engine/world/world_tree_names.h"

GUEST_EXTERN(EngViewBuildPerspectiveMatrix, 0x1AD985)
GUEST_EXTERN(EngViewBuildParallelMatrix, 0x1AE305)
GUEST_EXTERN(EngViewBuildPerspectiveFrustum, 0x1ACDD6)
GUEST_EXTERN(EngViewBuildParallelFrustum, 0x1ADB95)
GUEST_EXTERN(EngViewBuildParallelFrustumBody, 0x1ADB9F)

namespace guest {
namespace {
using namespace eng_view_steps;

// (view) -> view. The two matrices differ only in where the window's centre lies: at `half`
// for every depth (parallel) or at `half` times the depth, which the projection divides by.
template <bool kForPerspective>
void build_view_matrix(Routine& rt, GuestVa self) {
    frame_enter(16);
    const GuestVa view = arg32(0);
    const GuestVa world = load32(view + kNode) + kNodeWorld;
    const Vec3 r = load3(world + kRight), u = load3(world + kUp), a = load3(world + kAt), p = load3(world + kPos);
    const double sx = single(mul(K(kScreenScale), loadf32(view + kRecipWindow + 0)));
    const double sx_ox = mul(sx, loadf32(view + kOffset + 0));
    const double ax = single(kForPerspective ? sub(K(kHalf), sx_ox) : -sx_ox);
    const double sy = single(mul(K(kScreenScale), loadf32(view + kRecipWindow + 4)));
    const double sy_oy = mul(sy, loadf32(view + kOffset + 4));
    const double ay = single(kForPerspective ? add(K(kHalf), sy_oy) : sy_oy);

    // Column c of the matrix: rows at +0, +16, +32, the translation at +48.
    const GuestVa m = view + kViewMatrix;
    auto column = [m](unsigned c) { return Vec3{loadf32(m + 4 * c), loadf32(m + 16 + 4 * c), loadf32(m + 32 + 4 * c)}; };
    storef32(m + 0, add(mul(sx, r.x), mul(ax, a.x)));
    storef32(m + 16, add(mul(sx, r.y), mul(ax, a.y)));
    storef32(m + 32, add(mul(sx, r.z), mul(ax, a.z)));
    storef32(m + 48, sub(K(kHalf), add(ax, dot(column(0), p))));
    storef32(m + 4, add(mul(sy, u.x), mul(ay, a.x)));
    storef32(m + 20, add(mul(sy, u.y), mul(ay, a.y)));
    storef32(m + 36, add(mul(sy, u.z), mul(ay, a.z)));
    storef32(m + 52, sub(K(kHalf), add(ay, dot(column(1), p))));
    store32(m + 8, load32(world + kAt + 0));
    store32(m + 24, load32(world + kAt + 4));
    store32(m + 40, load32(world + kAt + 8));
    storef32(m + 56, -dot(a, p));

    push32(0);
    push32(arg32(0) + kViewMatrix);
    rt.call(gva::EngMatrixUpdateType, self);
    pop_args(8);
    finish(arg32(0));
}
}  // namespace
}  // namespace guest

// (view) -> view; the node update reaches it through the view's sync callback.
GUEST_FUNCTION(EngViewUpdateFrustum, 0x1ACD6D) {
    constexpr GuestVa self = gva::EngViewUpdateFrustum;
    frame_enter();
    if (load_s32(arg32(0) + kProjection) == kPerspective) {
        call_cdecl(*this, gva::EngViewBuildPerspectiveMatrix, self, {arg32(0)});
        call_cdecl(*this, gva::EngViewBuildPerspectiveFrustum, self, {arg32(0)});
    } else {
        // Parallel, and so is any value other than 1.
        call_cdecl(*this, gva::EngViewBuildParallelMatrix, self, {arg32(0)});
        call_cdecl(*this, gva::EngViewBuildParallelFrustum, self, {arg32(0)});
    }
    push32(8);
    push32(arg32(0) + kCorners);
    push32(arg32(0) + kBBox);
    call(gva::EngBBoxFromPoints, self);
    pop_args(12);
    finish(arg32(0));
}

GUEST_FUNCTION(EngViewBuildPerspectiveMatrix, 0x1AD985) {
    build_view_matrix<true>(*this, gva::EngViewBuildPerspectiveMatrix);
}

GUEST_FUNCTION(EngViewBuildParallelMatrix, 0x1AE305) {
    build_view_matrix<false>(*this, gva::EngViewBuildParallelMatrix);
}

// (view): its entry aligns the stack for the body's 16-byte temporaries.
GUEST_FUNCTION(EngViewBuildParallelFrustum, 0x1ADB95) {
    aligned_frame_enter();
    jump(gva::EngViewBuildParallelFrustumBody);
}

// The box is formed in the view's own frame, sheared by the offset about unit distance, and
// moved into the world by the node's matrix; the right and bottom planes are the left and top
// ones turned round.
GUEST_FUNCTION(EngViewBuildParallelFrustumBody, 0x1ADB9F) {
    constexpr GuestVa self = gva::EngViewBuildParallelFrustum;
    frame_enter(0x40);
    const GuestVa view = aligned_arg32(0);
    const double ox = loadf32(view + kOffset + 0), oy = loadf32(view + kOffset + 4);
    const double xn = single(mul(-ox, sub(K(kOne), loadf32(view + kNear))));
    const double yn = single(mul(oy, sub(K(kOne), loadf32(view + kNear))));
    const double xf = single(mul(-ox, sub(K(kOne), loadf32(view + kFar))));
    const double yf = single(mul(oy, sub(K(kOne), loadf32(view + kFar))));

    // Corners k and 4 + k: window corner k, (+x, +y), (-x, +y), (-x, -y), (+x, -y).
    static constexpr bool kPlusX[4] = {true, false, false, true}, kPlusY[4] = {true, true, false, false};
    auto place = [view](unsigned i, double x, double y, uint32_t depth) {
        const double w = loadf32(view + kWindow + 0), h = loadf32(view + kWindow + 4);
        storef32(corner(view, i) + 0, kPlusX[i % 4] ? add(x, w) : sub(x, w));
        storef32(corner(view, i) + 4, kPlusY[i % 4] ? add(y, h) : sub(y, h));
        store32(corner(view, i) + 8, load32(view + depth));
    };
    for (unsigned k = 0; k < 4; ++k) place(k, xn, yn, kNear);
    for (unsigned k = 0; k < 4; ++k) place(4 + k, xf, yf, kFar);

    push32(load32(aligned_arg32(0) + kNode) + kNodeWorld);
    push32(8);
    push32(aligned_arg32(0) + kCorners);
    push32(aligned_arg32(0) + kCorners);
    call(gva::EngTransformPoints, self);
    pop_args(16);

    const GuestVa v = aligned_arg32(0);
    const GuestVa c1 = corner(v, 1), c3 = corner(v, 3), c4 = corner(v, 4), c5 = corner(v, 5), c6 = corner(v, 6);
    for (unsigned c = 0; c < 12; c += 4) store32(plane(v, 0) + c, load32(world_row(v, kAt) + c));
    finish_plane(plane(v, 0), c4);
    store_negated_normal(plane(v, 1), plane(v, 0));
    finish_plane(plane(v, 1), corner(v, 0));
    store_side_normal(plane(v, 2), diff(load3(c1), load3(c5)), diff(load3(c6), load3(c5)));
    finish_plane(plane(v, 2), c1);
    store_side_normal(plane(v, 3), diff(load3(c4), load3(c5)), diff(load3(c1), load3(c5)));
    finish_plane(plane(v, 3), c1);
    store_negated_normal(plane(v, 4), plane(v, 2));
    finish_plane(plane(v, 4), c3);
    store_negated_normal(plane(v, 5), plane(v, 3));
    finish_plane(plane(v, 5), c3);
    aligned_frame_leave();
}
