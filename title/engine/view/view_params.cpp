// The view's parameters: window, offset, near and far distances and projection, and the depth
// mapping that the near, far and projection setters recompute at once. Every setter marks the
// view's node dirty, so the frustum follows at the next begin of drawing.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/view/eng_view.h"

namespace guest {
namespace {
using namespace eng_view_steps;

constexpr uint32_t kErrBadProjection = 0x80000003;

// The node is marked only when there is one.
void mark_node(Routine& rt, GuestVa view, GuestVa self) {
    if (load32(view + kNode) != 0) call_cdecl(rt, gva::EngNodeMarkDirty, self, {load32(view + kNode)});
}

// A float result of a routine without arguments, kept in a float variable.
double float_result(Routine& rt, GuestVa fn, GuestVa self) {
    rt.call(fn, self);
    const double v = single(rt.st(0));
    rt.fpop();
    return v;
}

// (view, pointer to two floats): the two words stored, the node marked.
void set_pair(Routine& rt, uint32_t offset, bool reciprocals, GuestVa self) {
    frame_enter();
    const GuestVa view = arg32(0), v = arg32(1);
    store32(view + offset + 0, load32(v + 0));
    store32(view + offset + 4, load32(v + 4));
    if (reciprocals) {
        storef32(view + kRecipWindow + 0, x87_result(K(kOne) / loadf32(view + kWindow + 0)));
        storef32(view + kRecipWindow + 4, x87_result(K(kOne) / loadf32(view + kWindow + 4)));
    }
    mark_node(rt, arg32(0), self);
    finish(arg32(0));
}

// (view, distance): stored, the depth mapping recomputed, then the node marked.
void set_distance(Routine& rt, uint32_t offset, GuestVa self) {
    frame_enter();
    store32(arg32(0) + offset, arg32(1));
    call_cdecl(rt, gva::EngViewUpdateZScale, self, {arg32(0)});
    mark_node(rt, arg32(0), self);
    finish(arg32(0));
}
}  // namespace
}  // namespace guest

// (view, pointer to the offset x, y) -> view
GUEST_FUNCTION(EngViewSetOffset, 0x1AC846) { set_pair(*this, kOffset, false, gva::EngViewSetOffset); }

// (view, pointer to the half-extents x, y) -> view; a zero extent gets an infinite reciprocal.
GUEST_FUNCTION(EngViewSetWindow, 0x1ACB4D) { set_pair(*this, kWindow, true, gva::EngViewSetWindow); }

// (view, distance) -> view
GUEST_FUNCTION(EngViewSetNearPlane, 0x1AC87D) { set_distance(*this, kNear, gva::EngViewSetNearPlane); }

// (view, distance) -> view
GUEST_FUNCTION(EngViewSetFarPlane, 0x1AC995) { set_distance(*this, kFar, gva::EngViewSetFarPlane); }

// (view, projection) -> view, or 0 with {1, 0x80000003} recorded and nothing changed for a
// value other than perspective (1) and parallel (2).
GUEST_FUNCTION(EngViewSetProjection, 0x1ACACA) {
    constexpr GuestVa self = gva::EngViewSetProjection;
    frame_enter(8);
    const int32_t p = static_cast<int32_t>(arg32(1));
    if (p < kPerspective || p > kParallel) {
        eng_steps::report_error(*this, cpu.ebp - 8, 1, kErrBadProjection, 1, arg32(1), self);
        return finish(0);
    }
    store32(arg32(0) + kProjection, arg32(1));
    mark_node(*this, arg32(0), self);
    call_cdecl(*this, gva::EngViewUpdateZScale, self, {arg32(0)});
    finish(arg32(0));
}

// (view) -> view. Maps depth N onto the device's near screen z and F onto its far one, both
// pulled inwards by the fraction m of the range: N, F are the distances for a parallel view and
// their reciprocals otherwise (any value but 2 counts as perspective here).
GUEST_FUNCTION(EngViewUpdateZScale, 0x1AC8BB) {
    constexpr GuestVa self = gva::EngViewUpdateZScale;
    frame_enter(8);
    const GuestVa view = arg32(0);
    double n, f;
    if (load_s32(view + kProjection) == kParallel) {
        n = loadf32(view + kNear);
        f = loadf32(view + kFar);
    } else {
        n = single(x87_result(K(kOne) / loadf32(view + kNear)));
        f = single(x87_result(K(kOne) / loadf32(view + kFar)));
    }
    const double nz = float_result(*this, gva::EngGetNearScreenZ, self);
    const double fz = float_result(*this, gva::EngGetFarScreenZ, self);
    const double inset = single(mul(K(kDepthInset), sub(fz, nz)));
    const double fz_in = single(sub(fz, inset));
    const double nz_in = single(add(inset, nz));
    storef32(view + kZScale, x87_result(sub(fz_in, nz_in) / sub(f, n)));
    storef32(view + kZShift, mul(K(kHalf), sub(add(nz_in, fz_in), mul(loadf32(view + kZScale), add(n, f)))));
    finish(arg32(0));
}
