// The camera shot step ring and its player. A shot handler queues a step (which view it ends on,
// how many frames it lasts, and either a camera record whose path it plays or a straight move);
// once a camera frame the player moves camera points A, B and C by the step in the read slot, and
// when the step's frames have run out makes its view the current one and moves the later steps
// down a slot. With the ring empty the points follow the current view during play, unless the
// camera mode takes them from elsewhere. Each call inside a routine pushes the routine's own
// entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_block.h"
#include "title/camera/camera_names.h"
#include "title/camera/camera_steps.h"
#include "title/camera/records/camera_record.h"
#include "title/camera/records/records_names.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(GetFrameRateScale, 0x0E9C8F)  // -> st(0)

using namespace camera_block;

namespace guest {
namespace {
using camera_steps::copy3;

constexpr uint32_t kNone = 0xFFFFFFFF, kStepWords = kStepSize / 4;
// The game states in which an empty ring leaves the points alone (before play), and the modes
// that take the points from elsewhere.
constexpr int32_t kLastStateBeforePlay = 5, kModeFixed = 1;
// The record the handlers' steps leave at the end of its path.
constexpr uint32_t kRecordDone = camera_record::kPastEnd;
// The point of each list of a longer record that its re-seeded path passes through.
constexpr uint32_t kViaPoint = 2;

inline GuestVa slot(uint32_t s) { return kRingSlots + kStepSize * s; }

// The words pushed right to left, the call, and the caller's pop.
void call_words(Routine& rt, GuestVa target, const uint32_t* w, uint32_t n, GuestVa self) {
    for (uint32_t k = n; k-- > 0;) push32(w[k]);
    rt.call(target, self);
    pop_args(4 * n);
}
// The n words from va into w.
void put_words(uint32_t* w, GuestVa va, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k) w[k] = load32(va + 4 * k);
}
// A pose's nine words: the camera's points A, B and C, and a view's eye, look-at point and up, lie
// one after the other.
constexpr uint32_t kPoseWords = 9;

// A record-path step: a step of view 2 first gives that view its vectors; then the record is
// re-seeded from the camera's points to the view's (through the record's own list points 2 when it
// holds more than four points), moved a frame on, and its values become the points. A record at
// its end is freed and the points keep this frame's values. A step whose record is gone (freed
// before the step's length ran out) does no record work: the record routines would read the words
// in front of the pool for it.
void play_record_path(Routine& rt, GuestVa step, GuestVa count, GuestVa self) {
    const GuestVa view = load32(step + kStepViewState);
    const uint32_t r = load32(step + kStepRecord);
    if (load32(view + kStateId) == 2) {
        copy3(view + kStateLookAt, step + kStepLookAt);
        copy3(view + kStateEye, step + kStepEye);
        copy3(view + kStateUp, step + kStepUp);
    }
    if (!camera_record::in_pool(r)) return;
    call_cdecl(rt, gva::GetCameraRecordPointCount, self, {r, count});
    // The camera's pose, then (the record's list-1 and list-2 points 2 and the up vector
    // (0, 1, 0)) for a longer record, then the view's pose, the record and the frames.
    uint32_t w[3 * kPoseWords + 2];
    put_words(w, kPointA, kPoseWords);
    uint32_t n = kPoseWords;
    const bool via = load_s32(count) > 4;
    if (via) {
        put_words(w + n + 3, call_cdecl(rt, gva::GetCameraRecordPointAddr, self, {r, 2, kViaPoint}), 3);
        put_words(w + n, call_cdecl(rt, gva::GetCameraRecordPointAddr, self, {r, 1, kViaPoint}), 3);
        w[n + 6] = camera_steps::kF0;
        w[n + 7] = camera_steps::kF1;
        w[n + 8] = camera_steps::kF0;
        n += kPoseWords;
    }
    put_words(w + n, view + kStateEye, kPoseWords);
    n += kPoseWords;
    w[n++] = r;
    w[n++] = load32(step + kStepLength);
    call_words(rt, via ? gva::SetCameraRecordPath4Via : gva::SetCameraRecordPath4, w, n, self);
    if (call_cdecl(rt, gva::CameraUpdate, self, {r}) == kRecordDone) {
        call_cdecl(rt, gva::FreeCameraRecord, self, {step + kStepRecord});
        return;
    }
    call_cdecl(rt, gva::GetCameraRecordEye, self, {r, kPointA});
    call_cdecl(rt, gva::GetCameraRecordLookAt, self, {r, kPointB});
    call_cdecl(rt, gva::GetCameraRecordUp, self, {r, kPointC});
}

// A linear step: each point moves by 1 / length of the distance from the current view's vector to
// the target's (the view the step names, or the step's own vectors), whatever the point's own
// value; all nine increments are formed before the first point moves. A source that is neither
// moves nothing.
void play_linear(Routine& rt, GuestVa step, GuestVa inc, GuestVa f) {
    const GuestVa current = load32(kCurrentViewState);
    GuestVa target[3];
    switch (load_s32(step + kStepSource)) {
        case kSourceView: {
            const GuestVa view = load32(step + kStepViewState);
            target[0] = view + kStateEye;
            target[1] = view + kStateLookAt;
            target[2] = view + kStateUp;
            break;
        }
        case kSourceStep:
            target[0] = step + kStepEye;
            target[1] = step + kStepLookAt;
            target[2] = step + kStepUp;
            break;
        default:
            return;
    }
    constexpr uint32_t kFrom[3] = {kStateEye, kStateLookAt, kStateUp};
    constexpr GuestVa kPoint[3] = {kPointA, kPointB, kPointC};
    // The deltas, target minus current view, in the increments' places.
#pragma GCC unroll 3
    for (uint32_t v = 0; v < 3; ++v) camera_steps::sub3(rt, inc + 12 * v, target[v], current + kFrom[v]);
    rt.fild32(step + kStepLength);
    rt.fdivr(K(kOne));
    rt.fstp_f32(f);
#pragma GCC unroll 9
    for (uint32_t k = 0; k < 36; k += 4) {
        rt.fld_f32(inc + k);
        rt.fmul(loadf32(f));
        rt.fadd(0.0);
        rt.fstp_f32(inc + k);
    }
#pragma GCC unroll 3
    for (uint32_t v = 0; v < 3; ++v) camera_steps::add3(rt, kPoint[v], kPoint[v], inc + 12 * v);
}
}  // namespace
}  // namespace guest

// (): the ring empty (read index 0, write index -1, no steps) and no per-frame shot function.
// Each slot's view, length, kind, source and eye go back to their empty values; its other words
// keep theirs, its camera record among them.
GUEST_FUNCTION(ResetCameraShotSteps, 0x0A48F7) {
    store32(kRingRead, 0);
    store32(kRingWrite, guest::kNone);
    store32(kRingCount, 0);
    for (uint32_t s = 0; s < kRingSlotCount; ++s) {
        const GuestVa step = guest::slot(s);
        store32(step + kStepView, guest::kNone);
        store32(step + kStepLength, 0);
        store32(step + kStepKind, guest::kNone);
        store32(step + kStepSource, kSourceStep);
        camera_steps::set3(step + kStepEye, 0, 0, 0);
    }
    store32(kShotFunction, 0);
    ret();
}

GUEST_FUNCTION(ResetCameraShots, 0x0A1DD0) {
    call(gva::ResetCameraShotSteps, gva::ResetCameraShots);
    ret();
}

// (the step's 25 words, step number): the step copied into the slot its number names, its
// length scaled by the frame-rate scale (at least one frame) and no frame elapsed. A numbered step
// counts; step 0 counts only when the ring is empty, otherwise it replaces slot 0. A number
// outside the ten slots is refused, changing nothing: its slot would lie past the ring.
GUEST_FUNCTION(QueueCameraShotStep, 0x0A4A2A) {
    constexpr GuestVa self = gva::QueueCameraShotStep;
    frame_enter(4);
    const GuestVa frames = cpu.ebp - 4, step = arg_addr(0);
    const uint32_t n = arg32(guest::kStepWords);
    if (n >= kRingSlotCount) return frame_leave(), ret();
    if (n != 0) {
        store32(kRingCount, load32(kRingCount) + 1);
        store32(kRingWrite, load32(kRingWrite) + 1);
    } else if (load_s32(kRingWrite) == -1) {
        store32(kRingCount, load32(kRingCount) + 1);
        store32(kRingWrite, load32(kRingWrite) + 1);
    }
    if (load_s32(kRingWrite) == static_cast<int32_t>(kRingSlotCount)) store32(kRingWrite, 0);
    const GuestVa to = guest::slot(n);
    store32(to + kStepView, load32(step + kStepView));
    fild32(step + kStepLength);
    call(gva::GetFrameRateScale, self);
    fmulp(1);
    call(gva::CrtFloatToInt, self);
    store32(frames, cpu.eax);
    if (load_s32(frames) <= 0) store32(frames, 1);
    store32(to + kStepLength, load32(frames));
    store32(to + kStepKind, load32(step + kStepKind));
    store32(to + kStepElapsed, 0);
    store32(to + kStepSource, load32(step + kStepSource));
    for (uint32_t k = kStepEye; k < kStepUp + 12; k += 4) store32(to + k, load32(step + k));
    store32(to + kStepRecord, load32(step + kStepRecord));
    store32(to + kStepViewState, load32(step + kStepViewState));
    frame_leave();
    ret();
}

// (destination, source): the step's words copied as they stand, all but the camera record, which
// stays with its slot (the next shot frees the record the slot names).
GUEST_FUNCTION(CopyCameraShotStep, 0x0A549E) {
    frame_enter();
    for (uint32_t k = 0; k < kStepSize; k += 4)
        if (k != kStepRecord) store32(arg32(0) + k, load32(arg32(1) + k));
    frame_leave();
    ret();
}

// (): one frame of the step in the read slot, or, with the ring empty, the current view's vectors
// as the points during play (game states outside 0..5) in the modes that take them from the view.
// Every step counts its frame; the step whose frames have run out ends: its view becomes current,
// the steps move down a slot and the count and write index drop by one.
GUEST_FUNCTION(RunCameraShotSteps, 0x0A4B8B) {
    constexpr GuestVa self = gva::RunCameraShotSteps;
    frame_enter(0x2C);
    const GuestVa inc = cpu.ebp - 0x24, f = cpu.ebp - 0x28, count = cpu.ebp - 0x2C;
    const GuestVa step = guest::slot(load32(kRingRead));
    if (load_s32(kRingWrite) == -1) {
        const int32_t state = load_s32(kGameState), mode = load_s32(kMode);
        if ((state < 0 || state > guest::kLastStateBeforePlay) && mode != guest::kModeFixed && mode != kModeRecord) {
            const GuestVa current = load32(kCurrentViewState);
            camera_steps::copy3(kPointA, current + kStateEye);
            camera_steps::copy3(kPointB, current + kStateLookAt);
            camera_steps::copy3(kPointC, current + kStateUp);
        }
        return frame_leave(), ret();
    }
    switch (load_s32(step + kStepKind)) {
        case kStepRecordPath: guest::play_record_path(*this, step, count, self); break;
        case kStepLinear: guest::play_linear(*this, step, inc, f); break;
        default: break;
    }
    store32(step + kStepElapsed, load32(step + kStepElapsed) + 1);
    if (load_s32(step + kStepElapsed) >= load_s32(step + kStepLength)) {
        store32(kCurrentViewState, load32(step + kStepViewState));
        for (uint32_t j = 0; j + 1 < kRingSlotCount; ++j)
            call_cdecl(*this, gva::CopyCameraShotStep, self, {guest::slot(j), guest::slot(j + 1)});
        store32(kRingCount, load32(kRingCount) - 1);
        store32(kRingWrite, load32(kRingWrite) - 1);
    }
    frame_leave();
    ret();
}
