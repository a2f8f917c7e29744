// The camera's frame, run once a frame by its fiber task: the game's state recorded beside last
// frame's, the scheduled shot and the per-frame shot function run, and then either the view
// director, the shot steps and the title camera's matrix (a view is current) or the free camera
// (view 0). Beside the matrix the frame leaves a copy of the view matrix, a copy shifted along the
// view's depth, and the camera's heading. Each call inside a routine pushes the routine's own
// entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_block.h"
#include "title/camera/camera_names.h"
#include "title/camera/camera_steps.h"
#include "title/camera/records/camera_record.h"
#include "title/camera/records/records_names.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/input/input_names.h"

GUEST_EXTERN(EngMatrixMarkChanged, 0x1A44E8)  // (matrix) -> matrix
GUEST_EXTERN(Vec3Normalize, 0x06E5DD)         // (v)

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(GetGameState, 0x06F4E0)
GUEST_EXTERN(GetMatchPeriod, 0x0EA42A)
GUEST_EXTERN(TaskWait, 0x12BD95)  // (frames)

// Routines of the match code and the state objects beside this family.
GUEST_EXTERN(GetMatchPhase, 0x08AF40)
GUEST_EXTERN(GetMatchSituation, 0x08AF60)
GUEST_EXTERN(GetBallMode, 0x08AF70)
GUEST_EXTERN(Vec3SignedAngle, 0x160B93)  // (a, b) -> st(0)

using namespace camera_block;

namespace guest {
namespace {
// The game state of play, in which the director aims the views.
constexpr int32_t kPlayState = 7;
// The input option the camera sets while a view is current and clears for the free camera, which
// reads the triggers' raw pressures.
constexpr uint32_t kTriggerOption = 2;
constexpr uint32_t kMatrixBytes = 64;

// The 64 bytes of a matrix copied as they stand.
void copy_matrix(GuestVa dst, GuestVa src) {
    for (uint32_t k = 0; k < kMatrixBytes; k += 4) store32(dst + k, load32(src + k));
}
}  // namespace
}  // namespace guest

// (): never returns; a frame of the camera, then a wait for the next frame.
GUEST_FUNCTION(CameraTask, 0x0A4661) {
    constexpr GuestVa self = gva::CameraTask;
    for (;;) {
        call(gva::CameraFrameUpdate, self);
        call_cdecl(*this, gva::TaskWait, self, {1});
    }
}

// (): this frame's game state, match phase, match situation, match period and ball mode, each
// beside the one before; the shots; then the camera itself. The input option follows the view
// that is current at the end.
GUEST_FUNCTION(CameraFrameUpdate, 0x0A24AB) {
    constexpr GuestVa self = gva::CameraFrameUpdate;
    const GuestVa pairs[5][2] = {{gva::GetGameState, kGameState},
                                 {gva::GetMatchPhase, kMatchPhase},
                                 {gva::GetMatchSituation, kMatchSituation},
                                 {gva::GetMatchPeriod, kMatchPeriod},
                                 {gva::GetBallMode, kBallMode}};
    for (const auto& [getter, word] : pairs) {
        store32(word + 4, load32(word));
        store32(word, call_cdecl(*this, getter, self));
    }
    call(gva::RunCameraShotCallbacks, self);
    if (load32(kView) != 0) {
        if (load_s32(kGameState) == guest::kPlayState) {
            call(gva::RunCameraViewDirector, self);
            call(gva::UpdateCameraHeading, self);
        }
        call_cdecl(*this, gva::UpdateTitleCamera, self, {kBlock});
    } else {
        call(gva::UpdateFreeCamera, self);
    }
    if (load32(kView) != 0)
        call_cdecl(*this, gva::SetInputFlags, self, {guest::kTriggerOption});
    else
        call_cdecl(*this, gva::ClearInputFlags, self, {guest::kTriggerOption});
    ret();
}

// (): the per-frame shot function with the shot state block, then the countdown: at 0 the
// pending shot runs, and any countdown of 0 or more (as it stands after the shot, which may set a
// new one) goes down by one. Both are called by address: one that is no routine is reported and
// the frame goes on.
GUEST_FUNCTION(RunCameraShotCallbacks, 0x0A4617) {
    constexpr GuestVa self = gva::RunCameraShotCallbacks;
    if (load32(kShotFunction) != 0) call_cdecl_indirect(*this, load32(kShotFunction), self, {kShotState});
    if (load_s32(kShotCountdown) >= 0) {
        if (load32(kShotCountdown) == 0 && load32(kPendingShot) != 0) call_indirect(load32(kPendingShot), self);
        store32(kShotCountdown, load32(kShotCountdown) - 1);
    }
    ret();
}

// (camera block): with the views set up, the shot steps played and the points taken from the
// active camera record (mode 2) or the current view (mode 3); then the matrix and its two copies.
// A mode-2 camera without a record in the pool keeps its points: the readers would give nothing
// and the points would take the frame's leftovers.
GUEST_FUNCTION(UpdateTitleCamera, 0x0A2583) {
    constexpr GuestVa self = gva::UpdateTitleCamera;
    frame_enter(0x24);
    const GuestVa e = cpu.ebp - 0x0C, t = cpu.ebp - 0x18, u = cpu.ebp - 0x24;
    if (load32(arg32(0) + kBlockViewStates) != 0) {
        call(gva::RunCameraShotSteps, self);
        const int32_t mode = load_s32(arg32(0) + kBlockMode);
        if (mode == kModeRecord) {
            const uint32_t r = load32(kActiveRecord);
            if (camera_record::in_pool(r)) {
                call_cdecl(*this, gva::GetCameraRecordEye, self, {r, e});
                call_cdecl(*this, gva::GetCameraRecordLookAt, self, {r, t});
                call_cdecl(*this, gva::GetCameraRecordUp, self, {r, u});
                camera_steps::copy3(arg32(0) + kBlockPointA, e);
                camera_steps::copy3(arg32(0) + kBlockPointB, t);
                camera_steps::copy3(arg32(0) + kBlockPointC, u);
            }
        } else if (mode == kModeView) {
            const GuestVa current = load32(kCurrentViewState);
            camera_steps::copy3(arg32(0) + kBlockPointA, current + kStateEye);
            camera_steps::copy3(arg32(0) + kBlockPointB, current + kStateLookAt);
            camera_steps::copy3(arg32(0) + kBlockPointC, current + kStateUp);
        }
    }
    call_cdecl(*this, gva::UpdateCameraMatrix, self, {arg32(0)});
    call(gva::UpdateCameraShiftedMatrix, self);
    guest::copy_matrix(arg32(0) + kBlockArea870, load32(kTitleCamera) + kViewMatrix);
    frame_leave();
    ret();
}

// (): the view matrix copied to the block and its translation moved by row 2 times the shift
// depth, so the copy maps a point as the view matrix maps the point moved that far along z.
GUEST_FUNCTION(UpdateCameraShiftedMatrix, 0x0A26D3) {
    constexpr GuestVa self = gva::UpdateCameraShiftedMatrix;
    frame_enter(12);
    const GuestVa v = cpu.ebp - 12;
    guest::copy_matrix(kArea930, load32(kTitleCamera) + kViewMatrix);
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 12; c += 4) {
        fld_f32(kArea930 + 32 + c);
        fmul(K(kShiftDepth));
        fstp_f32(v + c);
    }
    call_cdecl(*this, gva::EngMatrixTranslate, self, {kArea930, v, eng_matrix::kCombinePost});
    call_cdecl(*this, gva::EngMatrixMarkChanged, self, {kArea930});
    frame_leave();
    ret();
}

// (): the heading, the signed angle from (0, 0, -1) to the horizontal direction from point A to
// point B (a zero direction, B straight above A, stays zero).
GUEST_FUNCTION(UpdateCameraHeading, 0x0A482F) {
    constexpr GuestVa self = gva::UpdateCameraHeading;
    frame_enter(0x18);
    const GuestVa u = cpu.ebp - 0x0C, v = cpu.ebp - 0x18;
    camera_steps::set3(u, camera_steps::kF0, camera_steps::kF0, camera_steps::kFMinus1);
    call_cdecl(*this, gva::Vec3Normalize, self, {u});
    fld_f32(kPointB + 0);
    fsub(loadf32(kPointA + 0));
    fstp_f32(v + 0);
    store32(v + 4, camera_steps::kF0);
    fld_f32(kPointB + 8);
    fsub(loadf32(kPointA + 8));
    fstp_f32(v + 8);
    call_cdecl(*this, gva::Vec3Normalize, self, {v});
    store32(kHeading, camera_steps::kF0);
    call_cdecl(*this, gva::Vec3SignedAngle, self, {u, v});
    fstp_f32(kHeading);
    frame_leave();
    ret();
}
