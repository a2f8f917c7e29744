// The direction of a view by match phase: here the carry of a view with the ball, its eye and
// look-at held at the offsets from the ball taken when the carry began, at their own heights.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_block.h"
#include "title/camera/camera_names.h"
#include "title/camera/camera_steps.h"
#include "title/common/guest_conventions.h"

// Routines of the match code beside this family.
GUEST_EXTERN(GetBallState, 0x097C2B)  // -> the ball record (its position at +0)
GUEST_EXTERN(Vec3Set, 0x06E2CF)       // (out, x, y, z)

using namespace camera_block;

namespace guest {
namespace {
// The view state's carry counter and the offsets of eye and look-at from the ball.
constexpr uint32_t kStateCarryCount = 124, kStateEyeOffset = 132, kStateLookAtOffset = 144;
}  // namespace
}  // namespace guest

// (state): the motion vectors set to the ball's floor point plus the offsets, eye and look-at
// moved there from x = z = 0 at their own heights, and the carry counter raised.
GUEST_FUNCTION(AnchorCameraViewToBall, 0x0A3A7E) {
    constexpr GuestVa self = gva::AnchorCameraViewToBall;
    frame_enter(0x0C);
    const GuestVa b = cpu.ebp - 0x0C;
    camera_steps::copy3(b, call_cdecl(*this, gva::GetBallState, self));
    const GuestVa s = arg32(0);
    for (uint32_t motion : {kStateEyeMotion, kStateLookAtMotion})
        call_cdecl(*this, gva::Vec3Set, self, {s + motion, load32(b), camera_steps::kF0, load32(b + 8)});
    for (uint32_t point : {kStateEye, kStateLookAt})
        call_cdecl(*this, gva::Vec3Set, self, {s + point, camera_steps::kF0, load32(s + point + 4), camera_steps::kF0});
    camera_steps::add3(*this, s + kStateEyeMotion, s + kStateEyeMotion, s + kStateEyeOffset);
    camera_steps::add3(*this, s + kStateLookAtMotion, s + kStateLookAtMotion, s + kStateLookAtOffset);
    camera_steps::add3(*this, s + kStateEye, s + kStateEye, s + kStateEyeMotion);
    camera_steps::add3(*this, s + kStateLookAt, s + kStateLookAt, s + kStateLookAtMotion);
    fld_f32(s + kStateCarryCount);
    fadd(K(kOne));
    fstp_f32(s + kStateCarryCount);
    frame_leave();
    ret();
}
