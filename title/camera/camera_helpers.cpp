// Small helpers of the camera shots, the match code and the flow: a float's magnitude through the
// run-time's fabs, the ball's x, and the reset of the key-point camera path (two identical
// routines, one for each group of the flow's callers).
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_block.h"
#include "title/camera/camera_names.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"

GUEST_EXTERN(Vec3Set, 0x06E2CF)  // (out, x, y, z)

using namespace camera_block;

namespace guest {
namespace {
// The ball record's x, its first float.
constexpr GuestVa kBallX = 0x33EF10;
constexpr uint32_t kNone = 0xFFFFFFFF, kOneBits = float_arg(1.0f);

// The path idle, without key arrays, at its first keys and without a path number, a frame into a
// step of one frame, both scales (1, 1, 1); the key counts and the swap flag keep their values.
void reset_path(Routine& rt, GuestVa self) {
    store32(kPathState, kNone);
    store32(kPathKeysA, 0);
    store32(kPathKeysB, 0);
    store32(kPathKeyA, 0);
    store32(kPathKeyB, 0);
    store32(kPathNumber, kNone);
    store32(kPathFrame, 1);
    store32(kPathStepLength, 1);
    call_cdecl(rt, gva::Vec3Set, self, {kPathScaleA, kOneBits, kOneBits, kOneBits});
    call_cdecl(rt, gva::Vec3Set, self, {kPathScaleB, kOneBits, kOneBits, kOneBits});
}
}  // namespace
}  // namespace guest

// (x) -> st(0) = |x|: x widened to a double and passed to fabs, whose result is left as it is
// (-0.0 gives +0.0).
GUEST_FUNCTION(CameraAbsF, 0x0A55D0) {
    frame_enter();
    fld_f32(arg_addr(0));
    cpu.esp -= 8;
    fstp_f64(cpu.esp);
    call(gva::CrtFabs, gva::CameraAbsF);
    pop_args(8);
    frame_leave();
    ret();
}

// () -> st(0) = the ball's x, widened exactly.
GUEST_FUNCTION(GetBallX, 0x0A55F0) {
    fld_f32(guest::kBallX);
    ret();
}

GUEST_FUNCTION(ResetCameraPath, 0x0A5600) {
    frame_enter();
    guest::reset_path(*this, gva::ResetCameraPath);
    frame_leave();
    ret();
}

GUEST_FUNCTION(ResetCameraPathPoints, 0x0A568D) {
    frame_enter();
    guest::reset_path(*this, gva::ResetCameraPathPoints);
    frame_leave();
    ret();
}
