// The action replay's per-frame driver: the main loop asks whether the replay holds the game, then
// ticks it. The tick takes the viewer's and the automatic replay's requests and runs the case of
// the mode, found through the title's table of five: recording, full playback, the automatic
// replay, the viewer and the lead-in that keeps the game running while the replay's camera shot
// begins.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/marker_names.h"
#include "title/state/replay_names.h"
#include "title/state/replay_steps.h"

// Routines of families above this one and beside it: the flow, the screens, the cameras and the
// match.
GUEST_EXTERN(SetMatchSituation, 0x0EA1A2)    // (situation)
GUEST_EXTERN(TaskIsSolo, 0x12C1FB)           // () -> non-zero while a solo task runs
GUEST_EXTERN(FadeSetKind, 0x135FA0)          // (kind)
GUEST_EXTERN(FadeSetColor, 0x135FAD)         // (colour bytes R, G, B, A)
GUEST_EXTERN(FadeSetActive, 0x135FF2)        // (value)
GUEST_EXTERN(FadeSetDuration, 0x136041)      // (frames)
GUEST_EXTERN(FadeSetTargetColor, 0x13605A)   // (colour bytes R, G, B, A)
GUEST_EXTERN(StartScreenEffect, 0x16090E)    // (effect)
GUEST_EXTERN(FlyCameraByStoredPad, 0x099D16)  // (): the viewer's camera flown by the stored pad
GUEST_EXTERN(SetCameraShotDelay, 0x0A1DB6)   // (frames)
GUEST_EXTERN(SetPendingCameraShot, 0x0A1DC3)  // (shot handler)
GUEST_EXTERN(CameraFrameUpdate, 0x0A24AB)    // ()
GUEST_EXTERN(GetCameraWord91C, 0x0A55C1)     // () -> how the replay's end fades
GUEST_EXTERN(SetBallVec4, 0x097E61)          // (x, y, z)

namespace guest {
namespace {
using namespace replay;
constexpr uint32_t kOn = 2, kNone = 0xFFFFFFFFu;
constexpr int32_t kLastFrame = 304;
constexpr uint32_t kModeRecord = 0, kModePlayback = 1, kModeReplay = 2, kModeViewer = 3, kModeLeadIn = 4;
constexpr uint32_t kSituationRunning = 3, kSituationReplay = 25, kSituationViewer = 26;
constexpr GuestVa kReplayCameraShot = 0x9FA53;
constexpr GuestVa kWrapPositionFrames = 0x23EFB4;
constexpr int32_t kThousandths = 1000, kBufferBound = 304998;
// The fade at the replay's end: white, transparent (bytes R, G, B, A).
constexpr uint32_t kFadeWhite = 0x00FFFFFFu, kFadeFrames = 25, kFadeKind = 3;

int32_t mode() { return signed_field(kMode); }
int32_t prev_mode() { return signed_field(kPrevMode); }

// A frame index taken into the ring 0..304 from one below it.
int32_t into_ring(int32_t frame) { return frame < 0 ? frame + static_cast<int32_t>(kFrames) : frame; }

// Updates of the speed that cover bound thousandths. A speed of 0 or below never covers it: 0.
uint32_t count_steps(int32_t bound) {
    const int32_t speed = signed_field(kSpeed);
    if (speed <= 0) return 0;
    int64_t t = 0;
    uint32_t n = 0;
    while (t < bound) t += speed, ++n;
    return n;
}
int32_t length_bound() { return static_cast<int32_t>(field(kLength) * static_cast<uint32_t>(kThousandths)); }

// One update of the recorder: a frame every interval-th update; after a frame the write index
// wraps at the ring's end, and once wrapped the oldest frame moves on with it.
void record_step(Routine& rt, GuestVa self) {
    set_field(kIntervalCounter, field(kIntervalCounter) + 1);
    if (field(kIntervalCounter) != field(kInterval)) return;
    set_field(kIntervalCounter, 0);
    call_cdecl(rt, gva::ReplayRecordFrame, self, {field(kWrite)});
    set_field(kWrite, field(kWrite) + 1);
    if (field(kWrite) == kFrames) {
        set_field(kWrite, 0);
        set_field(kWrapped, 1);
    }
    if (field(kWrapped) == 1) {
        set_field(kOldest, field(kOldest) + 1);
        if (field(kOldest) == kFrames) set_field(kOldest, 0);
    }
}

// Frames A and B on the frame before the newest and the newest, at blend 0, shown.
void show_last_frame(Routine& rt, GuestVa self) {
    const int32_t a = into_ring(signed_field(kWrite) - 2);
    set_field(kFrameA, static_cast<uint32_t>(a));
    set_field(kFrameB, static_cast<uint32_t>(a + 1 > kLastFrame ? 0 : a + 1));
    set_field(kBlend, 0);
    rt.call(gva::ReplayApplyFrame, self);
}

void step_and_apply(Routine& rt, GuestVa self) {
    rt.call(gva::ReplayStepPosition, self);
    rt.call(gva::ReplayApplyFrame, self);
}

void stop_ball(Routine& rt, GuestVa self) { call_cdecl(rt, gva::ReplayStopBall, self, {0}); }

void frame_a_into_ring() {
    if (signed_field(kFrameA) > kLastFrame) set_field(kFrameA, 0);
}

// The record case: nothing is recorded while a solo task runs.
void record_case(Routine& rt, GuestVa self) {
    if (call_cdecl(rt, gva::TaskIsSolo, self) == 0) record_step(rt, self);
}

// The lead-in: recording goes on while the replay from the start frame is already shown; its
// first update counts the replay's updates. The hold's end starts the replay proper.
void lead_in_case(Routine& rt, GuestVa self) {
    record_step(rt, self);
    if (prev_mode() == kModeRecord) {
        store32(kReplayFramesLeft, count_steps(length_bound()));
        set_field(kPosition, position_of(rt, signed_field(kStartFrame), self));
    }
    step_and_apply(rt, self);
    if (field(kHold) == 0)
        set_field(kMode, kModeReplay);
    else
        store32(kReplayFramesLeft, load32(kReplayFramesLeft) - 1);
}

// The automatic replay, from the start frame again. At its end the newest two frames (the
// replay's own lead-in) are given up, the ball stopped, the markers shown and the picture faded
// as the camera asks. The count ends the replay at 0 or below: above a speed of 1000 it is
// smaller than the lead-in's hold and has passed 0 before the replay begins.
void replay_case(Routine& rt, GuestVa self) {
    if (prev_mode() == kModeLeadIn) set_field(kPosition, position_of(rt, signed_field(kStartFrame), self));
    step_and_apply(rt, self);
    rt.call(gva::CameraFrameUpdate, self);
    if (static_cast<int32_t>(load32(kReplayFramesLeft)) <= 0) {
        rt.call(gva::ReplayEnd, self);
        set_field(kWrite, static_cast<uint32_t>(into_ring(signed_field(kWrite) - 2)));
        if (mode() == static_cast<int32_t>(kModeRecord) && prev_mode() == kModeReplay) {
            stop_ball(rt, self);
            call_cdecl(rt, gva::SetMarkersWord10, self, {1});
            const uint32_t fade = call_cdecl(rt, gva::GetCameraWord91C, self);
            if (fade == 1) {
                call_cdecl(rt, gva::FadeSetColor, self, {kFadeWhite});
            } else if (fade == 2) {
                call_cdecl(rt, gva::FadeSetTargetColor, self, {kFadeWhite});
                call_cdecl(rt, gva::FadeSetDuration, self, {kFadeFrames});
                call_cdecl(rt, gva::FadeSetKind, self, {kFadeKind});
                call_cdecl(rt, gva::FadeSetActive, self, {1});
            }
        }
    }
    store32(kReplayFramesLeft, load32(kReplayFramesLeft) - 1);
}

// The full playback of the ring, counted when the mode changes; it ends on the newest frame or
// when the count runs out.
void playback_case(Routine& rt, GuestVa self) {
    if (prev_mode() != mode()) store32(kPlaybackFramesLeft, count_steps(kBufferBound));
    step_and_apply(rt, self);
    frame_a_into_ring();
    if (signed_field(kFrameA) == signed_field(kWrite) - 1 || load32(kPlaybackFramesLeft) == 0) {
        stop_ball(rt, self);
        set_field(kMode, kModeRecord);
        call_cdecl(rt, gva::StartScreenEffect, self, {0});
    }
    store32(kPlaybackFramesLeft, load32(kPlaybackFramesLeft) - 1);
}

// The viewer: its camera flown by the pad, the view opened on the newest frame.
void viewer_case(Routine& rt, GuestVa self) {
    rt.call(gva::FlyCameraByStoredPad, self);
    if (prev_mode() == kModeRecord) set_field(kPosition, position_of(rt, signed_field(kWrite) - 1, self));
    step_and_apply(rt, self);
    frame_a_into_ring();
}
}  // namespace
}  // namespace guest

// (): the update runs while the buffer is not lent and the run state is on; the previous mode and
// run state are copied in any case, so an entry action keyed on them does not run for a mode set
// while the driver was idle.
GUEST_FUNCTION(StateBFrameStep, 0x1301B3) {
    using namespace guest;
    using namespace guest::replay;
    if (field(kLent) == 0 && field(kRunState) == kOn) call(gva::ReplayUpdate, gva::StateBFrameStep);
    set_field(kPrevMode, field(kMode));
    set_field(kPrevRunState, field(kRunState));
    ret();
}

// (): the viewer's request (open: situation 26 and the viewer; close: the last frame shown and
// recording again), then the automatic replay's (taken once: situation 25, the replay's camera
// shot at once, the lead-in with its hold and start frame), then the case of the mode.
GUEST_FUNCTION(ReplayUpdate, 0x1301F1) {
    using namespace guest;
    using namespace guest::replay;
    constexpr GuestVa self = gva::ReplayUpdate;
    const int32_t viewer = signed_field(kViewerRequest);
    if (viewer == 0 && mode() == static_cast<int32_t>(kModeViewer)) {
        show_last_frame(*this, self);
        set_field(kMode, kModeRecord);
        call_cdecl(*this, gva::SetMatchSituation, self, {kSituationRunning});
    } else if (viewer == 1 && mode() != static_cast<int32_t>(kModeViewer)) {
        call_cdecl(*this, gva::SetMatchSituation, self, {kSituationViewer});
        set_field(kMode, kModeViewer);
    }
    if (field(kAutoRequest) == 1) {
        set_field(kAutoRequest, 0);
        call_cdecl(*this, gva::SetMatchSituation, self, {kSituationReplay});
        call_cdecl(*this, gva::SetCameraShotDelay, self, {0});
        call_cdecl(*this, gva::SetPendingCameraShot, self, {kReplayCameraShot});
        set_field(kMode, kModeLeadIn);
        call_cdecl(*this, gva::ReplaySetHold, self, {field(kLength)});
        call(gva::ReplayMarkStart, self);
    }
    const uint32_t m = field(kMode);
    if (m > kModeLeadIn) return ret();
    switch (const GuestVa entry = jump_table_entry(kModeCases, m)) {
        case 0x13050B:
            record_case(*this, self);
            break;
        case 0x1305AD:
            playback_case(*this, self);
            break;
        case 0x1303FD:
            replay_case(*this, self);
            break;
        case 0x130630:
            viewer_case(*this, self);
            break;
        case 0x13030E:
            lead_in_case(*this, self);
            break;
        default:
            return jump_indirect(entry);
    }
    ret();
}

// () -> 1 while the replay holds the game: always in the viewer; in the lead-in and the replay
// once the hold has counted down to 0 (or when there is none).
GUEST_FUNCTION(StateBHoldsFlow, 0x132984) {
    using namespace guest;
    using namespace guest::replay;
    cpu.eax = 0;
    if (field(kRunState) != kOn) return ret();
    const int32_t m = mode();
    if (m == static_cast<int32_t>(kModeViewer)) {
        cpu.eax = 1;
    } else if (m == static_cast<int32_t>(kModeReplay) || m == static_cast<int32_t>(kModeLeadIn)) {
        if (signed_field(kHold) < 0) {
            cpu.eax = 1;
        } else {
            set_field(kHold, field(kHold) - 1);
            if (signed_field(kHold) <= 0) {
                set_field(kHold, 0);
                cpu.eax = 1;
            }
        }
    }
    ret();
}

// (): the position moved by the speed (the viewer rests at either end of the recording), the
// blend value and frames A and B taken from it and kept in the ring: wrapped around once the ring
// has wrapped, else held between the first frame and the newest.
GUEST_FUNCTION(ReplayStepPosition, 0x1323C6) {
    using namespace guest;
    using namespace guest::replay;
    constexpr GuestVa self = gva::ReplayStepPosition;
    const int32_t speed = signed_field(kSpeed), a = signed_field(kFrameA);
    if (mode() == static_cast<int32_t>(kModeViewer)) {
        if ((a == signed_field(kWrite) - 1 && speed > 0) || (a == signed_field(kOldest) && speed < 0)) {
            set_field(kSpeed, 0);
            set_field(kPosition, position_of(*this, a, self));
        }
    } else {
        fild32(kState + kSpeed);
        fstp_f32(kState + kSpeedF);
    }
    set_field(kPosition, field(kPosition) + field(kSpeed));
    fild32(kState + kPosition);
    fdiv(loadf32(kState + kScale));
    fstp_f32(kState + kBlend);
    fld_f32(kState + kBlend);
    const int32_t whole = static_cast<int32_t>(truncate_st0(*this, self));
    set_field(kFrameA, static_cast<uint32_t>(whole));
    set_field(kFrameB, static_cast<uint32_t>(whole + 1));
    if (field(kWrapped) == 1) {
        if (signed_field(kFrameB) > kLastFrame) set_field(kFrameB, 0);
        if (signed_field(kFrameA) > kLastFrame) {
            set_field(kFrameA, 0);
            set_field(kPosition, 0);
        }
        if (signed_field(kFrameB) < 0) set_field(kFrameB, static_cast<uint32_t>(kLastFrame));
        if (signed_field(kFrameA) < 0) {
            set_field(kFrameA, static_cast<uint32_t>(kLastFrame));
            fld_f32(kState + kScale);
            fmul(K(kWrapPositionFrames));
            set_field(kPosition, truncate_st0(*this, self));
        }
    } else if (const int32_t write = signed_field(kWrite); signed_field(kFrameB) > write) {
        set_field(kFrameB, static_cast<uint32_t>(write));
        set_field(kFrameA, static_cast<uint32_t>(write == 0 ? 0 : write - 1));
        set_field(kPosition, position_of(*this, write, self));
        set_field(kSpeed, 0);
    } else if (signed_field(kFrameA) < 0) {
        set_field(kFrameA, 0);
        set_field(kFrameB, 1);
        set_field(kPosition, 0);
        set_field(kSpeed, 0);
    }
    ret();
}

GUEST_FUNCTION(ReplayShowLastFrame, 0x1306A2) {
    guest::show_last_frame(*this, gva::ReplayShowLastFrame);
    ret();
}

// (): recording again, the match running, no hold.
GUEST_FUNCTION(ReplayEnd, 0x13293C) {
    using namespace guest;
    using namespace guest::replay;
    set_field(kMode, kModeRecord);
    call_cdecl(*this, gva::SetMatchSituation, gva::ReplayEnd, {kSituationRunning});
    set_field(kHold, kNone);
    ret();
}

// (): the replay starts on the newest recorded frame.
GUEST_FUNCTION(ReplayMarkStart, 0x13295F) {
    using namespace guest::replay;
    set_field(kStartFrame, static_cast<uint32_t>(guest::into_ring(signed_field(kWrite) - 1)));
    ret();
}

// (unused): the ball's vector 4 zero.
GUEST_FUNCTION(ReplayStopBall, 0x132653) {
    call_cdecl(*this, gva::SetBallVec4, gva::ReplayStopBall, {0, 0, 0});
    ret();
}

GUEST_FUNCTION(ReplayCountLengthSteps, 0x1325C8) {
    cpu.eax = guest::count_steps(guest::length_bound());
    ret();
}

GUEST_FUNCTION(ReplayCountBufferSteps, 0x132611) {
    cpu.eax = guest::count_steps(guest::kBufferBound);
    ret();
}
