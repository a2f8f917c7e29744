// One frame of a camera record's paths. The update evaluates the current cubic segment of both
// point lists at t = frame counter / frames per segment, stores the two points and the up vector
// (0, 1, 0), counts the frame and, at the segment's end, moves on a segment; it answers the play
// state: 2 while running, 3 from the update that uses up the last segment (segment N - 4), 4 from
// every update that begins at or past the end. Nothing stops by itself: the callers stop at 4.
// In follow mode key points 0 to 3 of both lists are first copied from the four source points,
// whatever the segment.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_steps.h"
#include "title/camera/records/camera_record.h"
#include "title/camera/records/records_names.h"

using namespace camera_record;

namespace guest {
namespace {
// Points `first` and `first` + 1 of a list take the three words of the point at `source`.
void refresh_pair(GuestVa list, uint32_t first, GuestVa source) {
    for (uint32_t j = first; j < first + 2; ++j)
        for (uint32_t c = 0; c < 12; c += 4) store32(list + kPointBytes * j + c, load32(source + c));
}

// Row `row` of the basis times coordinate `c` of points s to s + 3 of a list, pushed:
// ((M(row,0) P0 + M(row,1) P1) + M(row,2) P2) + M(row,3) P3.
void row_sum(Routine& rt, GuestVa basis, uint32_t row, GuestVa list, uint32_t s, uint32_t c) {
    rt.fld_f32(basis + 16 * row);
    rt.fmul(loadf32(list + kPointBytes * s + c));
#pragma GCC unroll 3
    for (uint32_t m = 1; m < 4; ++m) {
        rt.fld_f32(basis + 16 * row + 4 * m);
        rt.fmul(loadf32(list + kPointBytes * (s + m) + c));
        rt.faddp(1);
    }
}

// out = K x ((((R0 t) t) t + (R1 t) t) + R2 t + R3), the terms added in the order of the rows.
void evaluate(Routine& rt, GuestVa basis, GuestVa list, uint32_t s, uint32_t c, GuestVa t, GuestVa out) {
    row_sum(rt, basis, 0, list, s, c);
    rt.fmul(loadf32(t));
    rt.fmul(loadf32(t));
    rt.fmul(loadf32(t));
    row_sum(rt, basis, 1, list, s, c);
    rt.fmul(loadf32(t));
    rt.fmul(loadf32(t));
    rt.faddp(1);
    row_sum(rt, basis, 2, list, s, c);
    rt.fmul(loadf32(t));
    rt.faddp(1);
    row_sum(rt, basis, 3, list, s, c);
    rt.faddp(1);
    rt.fmul(K(kCurveFactor));
    rt.fstp_f32(out);
}
}  // namespace
}  // namespace guest

// (index) -> the play state after this update, or 0 for -1 (no record). An index the pool does
// not have answers 0 too, touching nothing: its record would lie past the pool.
GUEST_FUNCTION(CameraUpdate, 0x13F4EE) {
    frame_enter(8);
    const GuestVa t = cpu.ebp - 4, s = cpu.ebp - 8;
    if (!in_pool(arg32(0))) {
        cpu.eax = 0;
        return frame_leave(), ret();
    }
    const GuestVa r = record_at(arg32(0));
    // t as a float: a frame counter at or past the frames per segment (lowered during a path)
    // gives 1 or more; 0 frames per segment gives no number.
    fild32(r + kSegmentFrame);
    fdiv(static_cast<double>(load_s32(r + kStepFrames)));
    fstp_f32(t);
    store32(s, load32(r + kSegment));
    if (load32(r + kFollow) == static_cast<uint32_t>(kFollowOn)) {
        guest::refresh_pair(r + kList1, 0, load32(r + kEyeStartSource));
        guest::refresh_pair(r + kList1, 2, load32(r + kEyeEndSource));
        guest::refresh_pair(r + kList2, 0, load32(r + kLookStartSource));
        guest::refresh_pair(r + kList2, 2, load32(r + kLookEndSource));
    }
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 12; c += 4)
        guest::evaluate(*this, r + kBasis, r + kList1, load32(s), c, t, r + kEye + c);
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 12; c += 4)
        guest::evaluate(*this, r + kBasis, r + kList2, load32(s), c, t, r + kLookAt + c);
    store32(r + kPlayState, static_cast<uint32_t>(kRunning));
    camera_steps::set3(r + kUp, camera_steps::kF0, camera_steps::kF1, camera_steps::kF0);
    // The frame is held only while the record is paused, which the store above has just undone:
    // a pause between updates does not hold the path.
    if (load_s32(r + kPlayState) != kPaused) store32(r + kSegmentFrame, load32(r + kSegmentFrame) + 1);
    if (load_s32(r + kSegment) >= load_s32(r + kPointCount) - 3)
        store32(r + kPlayState, static_cast<uint32_t>(kPastEnd));
    if (load_s32(r + kSegmentFrame) >= load_s32(r + kStepFrames)) {
        store32(r + kSegmentFrame, 0);
        store32(r + kSegment, load32(r + kSegment) + 1);
        if (load_s32(r + kSegment) == load_s32(r + kPointCount) - 3)
            store32(r + kPlayState, static_cast<uint32_t>(kLastSegmentDone));
    }
    cpu.eax = load32(r + kPlayState);
    frame_leave();
    ret();
}
