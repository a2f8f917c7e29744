// The builders that fill a camera record with a four-point path (one segment) or a still path
// from points their callers pass: from a start pose to an end pose, from a start pose through a
// second pose to a third, a still shot, a move, and a still shot spread over a chosen count of
// points and total of frames. They write the record only through its setters (count, frames per
// segment and kind first, then list 1, then list 2) and play nothing: the record's segment,
// frame counter, play state, follow mode and its points past those written keep their values,
// so a record rebuilt while it plays goes on from where it was. Coordinates pass as the 32-bit
// patterns found in the arguments. Each call pushes the builder's own entry as its return
// address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_steps.h"
#include "title/camera/records/record_steps.h"
#include "title/camera/records/records_names.h"

namespace guest {
namespace {
using record_steps::begin_path;
using record_steps::set_four;

// A camera pose passed by value: position, look-at point, up vector (which no builder reads).
constexpr uint32_t kPoseWords = 9, kPoseTarget = 12;
constexpr uint32_t kPathKindPose = 2, kPathKindPoints = 1;
// The stepped path's count: at least 4 (one segment), at most the 30 points a list holds.
constexpr int32_t kMinPoints = 4, kMaxPoints = static_cast<int32_t>(camera_record::kListPoints);

// The points of a four-point list: points 0 and 1 at a, point 2 at b, point 3 at c.
struct FourPoints {
    GuestVa a, b, c;
};
// One segment of `frames` frames: count 4, the frames and the kind, then list 1 (the camera) and
// list 2 (the point looked at).
void four_point_path(Routine& rt, uint32_t i, uint32_t frames, uint32_t kind, FourPoints eye, FourPoints look,
                     GuestVa self) {
    begin_path(rt, i, 4, frames, kind, self);
    set_four(rt, i, 1, eye.a, eye.b, eye.c, self);
    set_four(rt, i, 2, look.a, look.b, look.c, self);
}
// The same from poses a, b and c (their positions and look-at points), the index and frames in
// the arguments behind `poses` poses.
void pose_path(Routine& rt, uint32_t poses, GuestVa a, GuestVa b, GuestVa c, GuestVa self) {
    four_point_path(rt, arg32(kPoseWords * poses), arg32(kPoseWords * poses + 1), kPathKindPose, {a, b, c},
                    {a + kPoseTarget, b + kPoseTarget, c + kPoseTarget}, self);
}
}  // namespace
}  // namespace guest

// (start pose, end pose, index, frames per segment): list 1 = S, S, E, E of the positions,
// list 2 the same of the look-at points, kind 2.
GUEST_FUNCTION(SetCameraRecordPath4, 0x140D02) {
    frame_enter();
    pose_path(*this, 2, arg_addr(0), arg_addr(kPoseWords), arg_addr(kPoseWords), gva::SetCameraRecordPath4);
    frame_leave();
    ret();
}

// (pose A, pose B, pose C, index, frames per segment): list 1 = A, A, B, C of the positions,
// list 2 the same of the look-at points, kind 2.
GUEST_FUNCTION(SetCameraRecordPath4Via, 0x140E2D) {
    frame_enter();
    pose_path(*this, 3, arg_addr(0), arg_addr(kPoseWords), arg_addr(2 * kPoseWords), gva::SetCameraRecordPath4Via);
    frame_leave();
    ret();
}

// (index, px, py, pz, tx, ty, tz, frames): one segment of `frames` frames standing at p and
// looking at t, kind 1.
GUEST_FUNCTION(SetCameraRecordStillPath, 0xFE130000) {
    frame_enter();
    const GuestVa p = arg_addr(1), t = arg_addr(4);
    four_point_path(*this, arg32(0), arg32(7), kPathKindPoints, {p, p, p}, {t, t, t}, gva::SetCameraRecordStillPath);
    frame_leave();
    ret();
}

// (index, p0, t0, p1, t1, frames; three floats each): one segment of `frames` frames from the
// start pair to the end pair, each end point twice in its list, kind 1.
GUEST_FUNCTION(SetCameraRecordMovePath, 0x14357D) {
    frame_enter();
    const GuestVa p0 = arg_addr(1), t0 = arg_addr(4), p1 = arg_addr(7), t1 = arg_addr(10);
    four_point_path(*this, arg32(0), arg32(13), kPathKindPoints, {p0, p1, p1}, {t0, t1, t1}, gva::SetCameraRecordMovePath);
    frame_leave();
    ret();
}

// (index, ax, ay, az, dx, dy, dz, count, total): `count` points (4 to 30) in each list, total /
// (count - 3) frames per segment (at least 1), kind 1; every camera position is E = A + D, formed
// once, every look-at point A, point by point list 1 then list 2: the camera stands still.
GUEST_FUNCTION(SetCameraRecordSteppedPath, 0x14368E) {
    constexpr GuestVa self = gva::SetCameraRecordSteppedPath;
    frame_enter(12);
    const GuestVa a = arg_addr(1), d = arg_addr(4), e = cpu.ebp - 12;
    int32_t count = static_cast<int32_t>(arg32(7));
    if (count < guest::kMinPoints) count = guest::kMinPoints;
    if (count > guest::kMaxPoints) count = guest::kMaxPoints;
    begin_path(*this, arg32(0), static_cast<uint32_t>(count), record_steps::frames_per_segment(arg32(8), count - 3),
               guest::kPathKindPoints, self);
    camera_steps::add3(*this, e, a, d);
    for (uint32_t j = 0; static_cast<int32_t>(j) < count; ++j) {
        record_steps::set_point_at(*this, arg32(0), 1, j, e, self);
        record_steps::set_point_at(*this, arg32(0), 2, j, a, self);
    }
    frame_leave();
    ret();
}
