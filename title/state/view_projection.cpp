// The float helpers the camera, player and effect code share: the turn from one direction to
// another about the vertical axis, the projection of a point through an engine view to screen
// coordinates, the clamp to the pitch's rectangle and an angle shift reached through a function
// pointer.
//
// The four projections transform the point by the view matrix, take a point behind the view to
// the front (its depth negated, result 1) and divide x and y by the depth; the pixel forms then
// scale them by the frame-buffer surface's size when the view has one. The copy forms work on
// local copies and write out last, so point and out may be one vector. A point at depth 0 gives
// the IEEE quotients (infinities or NaN) with result 0, as the title had it. Only the first
// three floats of out are written.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/engine/view/eng_view.h"
#include "title/math/math_names.h"
#include "title/math/x87_steps.h"
#include "title/state/state_names.h"

GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(ACosFast, 0x066F8C)
GUEST_EXTERN(Vec3Cross, 0x06E2EE)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3AngleBetween, 0x06E87C)
GUEST_EXTERN(Vec3IsZero, 0x06EE05)

namespace {
// Title constants: zero, the half turn (K_pi) and the side angle below which the plain angle
// stands (K_side).
constexpr GuestVa kZero = 0x2311D8, kPi = 0x23121C, kSide = 0x2311F0;
// The pitch's limits: x above the first becomes 1800, then below the second -1800; z likewise
// with 1080.
constexpr GuestVa kAboveX = 0x231FFC, kBelowX = 0x2320BC, kAboveZ = 0x232098, kBelowZ = 0x232124;
constexpr uint32_t kPlus1800 = 0x44E10000, kMinus1800 = 0xC4E10000, kPlus1080 = 0x44870000, kMinus1080 = 0xC4870000;
// The up vector's words, and the tolerance of the zero-direction tests.
constexpr uint32_t kFloatZero = 0, kFloatOne = 0x3F800000;
constexpr float kZeroTolerance = 0.0001f;
constexpr uint32_t kVec3Bytes = 12, kVec4Bytes = 16;
constexpr uint32_t kViewMatrix = eng_view::kViewMatrix, kFrameBuffer = eng_view::kFrameBuffer,
                   kSurfaceWidth = eng_surface::kWidth, kSurfaceHeight = eng_surface::kHeight;
}  // namespace

namespace guest {
namespace {
using mathsteps::call_st0;

// Three words from src to dst.
void copy_vec3(GuestVa dst, GuestVa src) {
    for (uint32_t i = 0; i < kVec3Bytes; i += 4) store32(dst + i, load32(src + i));
}

// The transformed point at v taken in front of the view and divided by its depth: 1 when it lay
// behind (its depth now negated).
uint32_t divide_by_depth(Routine& rt, GuestVa v) {
    uint32_t behind = 0;
    rt.fld_f32(v + 8);
    if (rt.fcomp(K(kZero)) & kBelow) {
        rt.fld_f32(v + 8);
        rt.fchs();
        rt.fstp_f32(v + 8);
        behind = 1;
    }
    for (uint32_t i = 0; i < 8; i += 4) {
        rt.fld1();
        rt.fmul(loadf32(v + i));
        rt.fdiv(loadf32(v + 8));
        rt.fstp_f32(v + i);
    }
    return behind;
}

// x and y of out scaled by the width and height of the view's frame-buffer surface, if any.
void scale_to_surface(Routine& rt, GuestVa view, GuestVa out) {
    const GuestVa surface = load32(view + kFrameBuffer);
    if (surface == 0) return;
    rt.fild32(surface + kSurfaceWidth);
    rt.fmul(loadf32(out + 0));
    rt.fstp_f32(out + 0);
    rt.fild32(surface + kSurfaceHeight);
    rt.fmul(loadf32(out + 4));
    rt.fstp_f32(out + 4);
}

// (view, point, out): the point transformed straight into out.
void project_in_place(Routine& rt, bool pixels, GuestVa self) {
    frame_enter(4);
    const GuestVa result = cpu.ebp - 4;
    store32(result, 0);
    if (arg32(0) != 0) {
        call_cdecl(rt, gva::EngTransformPoints, self, {arg32(2), arg32(1), 1, arg32(0) + kViewMatrix});
        store32(result, divide_by_depth(rt, arg32(2)));
        if (pixels) scale_to_surface(rt, arg32(0), arg32(2));
    }
    cpu.eax = load32(result);
    frame_leave();
    ret();
}

// (view, point, out): the point copied, the copy transformed into a second local, and that
// copied into out at the end.
void project_through_copies(Routine& rt, bool pixels, GuestVa self) {
    frame_enter(2 * kVec3Bytes + 4);
    const GuestVa source = cpu.ebp - kVec3Bytes, projected = source - kVec3Bytes, result = projected - 4;
    store32(result, 0);
    if (arg32(0) != 0) {
        copy_vec3(source, arg32(1));
        call_cdecl(rt, gva::EngTransformPoints, self, {projected, source, 1, arg32(0) + kViewMatrix});
        store32(result, divide_by_depth(rt, projected));
        copy_vec3(arg32(2), projected);
        if (pixels) scale_to_surface(rt, arg32(0), arg32(2));
    }
    cpu.eax = load32(result);
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// (angle) -> angle; an angle below zero and above K_pi (never, with the title's constants)
// becomes ((K_pi + a) + K_pi) + a.
GUEST_FUNCTION(ShiftNegativeAngle, 0x1609B5) {
    frame_enter();
    fld_f32(arg_addr(0));
    if (fcomp(K(kZero)) & kBelow) {
        fld_f32(arg_addr(0));
        if (fcomp(K(kPi)) & kAbove) {
            fld_f32(kPi);
            fadd(argf32(0));
            fadd(K(kPi));
            fadd(argf32(0));
            fstp_f32(arg_addr(0));
        }
    }
    fld_f32(arg_addr(0));
    frame_leave();
    ret();
}

// (a, b) -> the angle from a to b about y, 0 up to a full turn: the plain angle when b lies on
// the side of a x up (the side angle below K_side, or not a number), else the full turn minus it.
// The title tested both directions with Vec3IsZero and went on regardless, dividing by a zero
// length for a zero one; here a zero direction answers 0.0.
GUEST_FUNCTION(Vec3SignedAngle, 0x160B93) {
    constexpr GuestVa self = gva::Vec3SignedAngle;
    frame_enter(kVec4Bytes + kVec3Bytes + 20);
    const GuestVa up = cpu.ebp - kVec4Bytes, across = up - kVec3Bytes, dot_ab = across - 4, dot_aa = dot_ab - 4,
                  dot_bb = dot_aa - 4, angle = dot_bb - 4, side = angle - 4;
    const uint32_t a_zero = call_cdecl(*this, gva::Vec3IsZero, self, {arg32(0), float_arg(kZeroTolerance)});
    const uint32_t b_zero = call_cdecl(*this, gva::Vec3IsZero, self, {arg32(1), float_arg(kZeroTolerance)});
    if (a_zero != 0 || b_zero != 0) {
        fldz();
        frame_leave();
        return ret();
    }
    call_cdecl(*this, gva::Vec4Set, self, {up, kFloatZero, kFloatOne, kFloatZero});
    call_cdecl(*this, gva::Vec3Cross, self, {across, arg32(0), up});
    call_cdecl(*this, gva::Vec3Dot, self, {arg32(0), arg32(1)});
    fstp_f32(dot_ab);
    call_cdecl(*this, gva::Vec3Dot, self, {arg32(0), arg32(0)});
    fstp_f32(dot_aa);
    call_cdecl(*this, gva::Vec3Dot, self, {arg32(1), arg32(1)});
    fstp_f32(dot_bb);
    fld_f32(dot_aa);
    fmul(loadf32(dot_bb));
    call_st0(*this, gva::SqrtFast, self);
    fdivr(loadf32(dot_ab));
    call_st0(*this, gva::ACosFast, self);
    fstp_f32(angle);
    call_cdecl(*this, gva::Vec3AngleBetween, self, {arg32(1), across});
    fstp_f32(side);

    fld_f32(side);
    if (fcomp(K(kSide)) & (kBelow | kUnordered)) {
        fld_f32(angle);
    } else {
        fld_f32(angle);
        if (fcomp(K(kZero)) & kEqual) {
            fldz();
        } else {
            fld_f32(kPi);
            fsub(loadf32(angle));
            fadd(K(kPi));
        }
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(ViewProjectPoint, 0x160CC7) { project_in_place(*this, false, gva::ViewProjectPoint); }
GUEST_FUNCTION(ViewProjectPointCopy, 0x160DAE) { project_through_copies(*this, false, gva::ViewProjectPointCopy); }
GUEST_FUNCTION(ProjectPointToView, 0x160EAD) { project_in_place(*this, true, gva::ProjectPointToView); }
GUEST_FUNCTION(ViewProjectPointPixelsCopy, 0x160FD1) {
    project_through_copies(*this, true, gva::ViewProjectPointPixelsCopy);
}

// (out, x, y, z): out = (x, y, z) with x held to +-1800 and z to +-1080 by the four limits.
GUEST_FUNCTION(ClampToPitch, 0x16112C) {
    frame_enter();
    const GuestVa x = arg_addr(1), z = arg_addr(3);
    fld_f32(x);
    if (fcomp(K(kAboveX)) & kAbove) store32(x, kPlus1800);
    fld_f32(x);
    if (fcomp(K(kBelowX)) & kBelow) store32(x, kMinus1800);
    fld_f32(z);
    if (fcomp(K(kAboveZ)) & kAbove) store32(z, kPlus1080);
    fld_f32(z);
    if (fcomp(K(kBelowZ)) & kBelow) store32(z, kMinus1080);
    copy_vec3(arg32(0), arg_addr(1));
    frame_leave();
    ret();
}
