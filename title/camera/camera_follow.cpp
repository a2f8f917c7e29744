// The following of a view's focus: the view travels with its focus point with inertia, its eye
// motion taking up a share of the focus point's step each frame, held at most at a multiple of
// the step's length, and the eye and the look-at moved together by it. Each call inside a routine
// pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_block.h"
#include "title/camera/camera_names.h"
#include "title/camera/camera_steps.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/vector/eng_float.h"

GUEST_EXTERN(EngVec3Length, 0x1AFF4C)  // (v) -> st(0) = the length

using namespace camera_block;

namespace guest {
namespace {
// The factor of the share that scales the motion while the focus stands still.
constexpr GuestVa kStillFactor = 0x231228;
}  // namespace
}  // namespace guest

// (state): the focus step taken up into the eye motion (or, with the still length, the motion
// scaled), limited, copied to the look-at motion, and both points moved.
GUEST_FUNCTION(FollowCameraViewFocus, 0x0A431E) {
    constexpr GuestVa self = gva::FollowCameraViewFocus;
    frame_enter(0x18);
    const GuestVa d = cpu.ebp - 0x0C, n = cpu.ebp - 0x10, m = cpu.ebp - 0x14, l = cpu.ebp - 0x18;
    camera_steps::sub3(*this, d, arg32(0) + kStateFocus, arg32(0) + kStateFocusStart);
    call_cdecl(*this, gva::EngVec3Length, self, {d});
    fstp_f32(n);
    bool copy = true;
    fld_f32(n);
    if (fcomp(K(kZero)) == kEqual) {
#pragma GCC unroll 3
        for (uint32_t c = 0; c < 12; c += 4) {
            fld_f32(kStillFactor);
            fmul(loadf32(arg32(0) + kStateFollowGain));
            fmul(loadf32(arg32(0) + kStateEyeMotion + c));
            fadd(loadf32(arg32(0) + kStateEyeMotion + c));
            fstp_f32(arg32(0) + kStateEyeMotion + c);
        }
    } else {
#pragma GCC unroll 3
        for (uint32_t c = 0; c < 12; c += 4) {
            fld_f32(d + c);
            fmul(loadf32(arg32(0) + kStateFollowGain));
            fadd(loadf32(arg32(0) + kStateEyeMotion + c));
            fstp_f32(arg32(0) + kStateEyeMotion + c);
        }
        camera_steps::copy3(arg32(0) + kStateLookAtMotion, arg32(0) + kStateEyeMotion);
        call_cdecl(*this, gva::EngVec3Length, self, {arg32(0) + kStateEyeMotion});
        fstp_f32(m);
        fld_f32(arg32(0) + kStateFollowLimit);
        fmul(loadf32(n));
        if (fcomp(loadf32(m)) == kBelow) {
            fld_f32(arg32(0) + kStateFollowLimit);
            fmul(loadf32(n));
            fstp_f32(l);
            call_cdecl(*this, gva::EngVec3Normalize, self, {arg32(0) + kStateEyeMotion, arg32(0) + kStateEyeMotion});
            fpop();
#pragma GCC unroll 3
            for (uint32_t c = 0; c < 12; c += 4) {
                fld_f32(l);
                fmul(loadf32(arg32(0) + kStateEyeMotion + c));
                fstp_f32(arg32(0) + kStateEyeMotion + c);
            }
        } else {
            copy = false;
        }
    }
    if (copy) camera_steps::copy3(arg32(0) + kStateLookAtMotion, arg32(0) + kStateEyeMotion);
    camera_steps::add3(*this, arg32(0) + kStateEye, arg32(0) + kStateEye, arg32(0) + kStateEyeMotion);
    camera_steps::add3(*this, arg32(0) + kStateLookAt, arg32(0) + kStateLookAt, arg32(0) + kStateLookAtMotion);
    frame_leave();
    ret();
}
