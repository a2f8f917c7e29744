// The shots that decide rather than film: the chooser the match task runs once a frame, which
// schedules the ball shot when the ball mode or the match phase has just changed in one of three
// known ways and, in view 7, a glide to view 19 or back to the current view by the ball's place;
// and the self-driven shot, which swings the camera round one player along an eight-point path it
// lays again every frame, then hands the camera to the side view it framed.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_block.h"
#include "title/camera/camera_names.h"
#include "title/camera/records/record_steps.h"
#include "title/camera/records/records_names.h"
#include "title/camera/shots/shots_names.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/math/math_names.h"

// The entry of the shared empty routine that the self-driven shot installs when its flag is not 1.
GUEST_EXTERN(SelfDrivenShotIdle, 0x0A16E5)

// Routines of the match code beside this family.
GUEST_EXTERN(GetPlayer, 0x08AEC0)            // (index) -> the player record, 0 outside 0..21
GUEST_EXTERN(GetMatchPhase, 0x08AF40)
GUEST_EXTERN(GetBallOwner, 0x08AF50)         // -> the ball owner's index or -1
GUEST_EXTERN(GetBallMode, 0x08AF70)
GUEST_EXTERN(GetModelPartPos, 0x08F330)      // (object, part, out)
GUEST_EXTERN(GetBallState, 0x097C2B)         // -> the ball record (its position at +0)
GUEST_EXTERN(GetBallVec5, 0x097C3F)          // -> the ball record's vector 5
GUEST_EXTERN(GetPrevMatchPhase, 0x097DBA)    // -> the phase before the last phase change
GUEST_EXTERN(GetLastBallOwner, 0x097F5D)     // -> the last ball owner's index or -1
GUEST_EXTERN(GetMatchSlot7Player, 0x0DCA57)  // -> match slot 7's player record, or 0
GUEST_EXTERN(GetMatchSlot6Player, 0x0DCA7D)  // -> match slot 6's player record, or 0
GUEST_EXTERN(GetPlayerSide, 0x0DCAA3)        // (player) -> 0 or 1
GUEST_EXTERN(PlayerVec208Addr, 0x0DE36A)     // (player) -> its three floats at +208
// Of the state objects beside this family.
GUEST_EXTERN(StateBGetMode, 0x132796)        // -> state object B's mode

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(GetFrameRateScale, 0x0E9C8F)  // -> st(0)
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)    // -> non-zero in the periods that swap ends

namespace guest {
namespace {
using namespace ::camera_block;

// The chooser's limits: along the pitch (Z1, Z4) and across it (Z2, Z3, Z5).
constexpr GuestVa kZ1 = 0x2320FC, kZ2 = 0x2320F8, kZ3 = 0x232118, kZ4 = 0x232114, kZ5 = 0x232110;
constexpr int32_t kWatchedView = 7, kWideView = 19;
// Ball modes and match phases whose change the chooser films.
constexpr int32_t kModeA = 9, kModeB = 17, kModeC = 6, kPhaseAfterA = 4, kPhaseFrom = 5, kPhaseTo = 2;

void schedule(Routine& rt, GuestVa handler, GuestVa self) {
    call_cdecl(rt, gva::SetCameraShotDelay, self, {0});
    call_cdecl(rt, gva::SetPendingCameraShot, self, {handler});
}
// |x| compared with the limit at k (AbsF of the float at va).
uint32_t abs_against(Routine& rt, GuestVa va, GuestVa k, GuestVa self) {
    call_cdecl(rt, gva::AbsF, self, {load32(va)});
    return rt.fcomp(K(k));
}
uint32_t against(Routine& rt, GuestVa va, GuestVa k) {
    rt.fld_f32(va);
    return rt.fcomp(K(k));
}
// Not below: an unordered compare counts as below.
constexpr uint32_t kNotBelow = kEqual | kAbove, kAtMost = kBelow | kEqual;

// The orbit's offsets: a, b and c along the pitch, d and e across it (a also across at O2); c
// also lifts the tracked model part.
constexpr GuestVa kA = 0x23122C, kB = 0x2313D0, kC = 0x231AD4, kD = 0x232120, kE = 0x23211C;
constexpr uint32_t kOrbitPoints = 8, kOrbitSegments = 5, kOrbitKind = 2, kEndState = 4;
constexpr int32_t kModeRecordDone = 4;
constexpr int32_t kViewOwnEnd = 21, kViewOtherEnd = 20;
// Frame: P, then O2 to O7.
constexpr uint32_t kLocals = 12 * 7;
}  // namespace
}  // namespace guest

// Once a frame on the match task: the ball shot when the ball leaves mode 9 (unless the phase
// before the last change was 4) or mode 17, or leaves mode 6 as the phase goes from 5 to 2; then,
// in view 7, view 19 for a ball far along the pitch near a touch line or heading out across it,
// and from view 19 the current view again once the ball is back near the centre or far across.
GUEST_FUNCTION(ChooseCameraShot, 0x0A1325) {
    using namespace guest;
    constexpr GuestVa self = gva::ChooseCameraShot;
    call_cdecl(*this, gva::GetMatchPhase, self);
    call_cdecl(*this, gva::GetPrevMatchPhase, self);
    call_cdecl(*this, gva::GetBallMode, self);
    const GuestVa ball = call_cdecl(*this, gva::GetBallState, self);
    const GuestVa vec5 = call_cdecl(*this, gva::GetBallVec5, self);
    if (load_s32(kPrevBallMode) == kModeA && load_s32(kBallMode) != kModeA) {
        if (static_cast<int32_t>(call_cdecl(*this, gva::GetPrevMatchPhase, self)) != kPhaseAfterA)
            schedule(*this, gva::CameraShotViewWordBall, self);
    } else if (load_s32(kPrevBallMode) == kModeB && load_s32(kBallMode) != kModeB) {
        schedule(*this, gva::CameraShotViewWordBall, self);
    } else if (load_s32(kPrevBallMode) == kModeC && load_s32(kPrevMatchPhase) == kPhaseFrom &&
               load_s32(kMatchPhase) == kPhaseTo) {
        schedule(*this, gva::CameraShotViewWordBall, self);
    }
    if (load_s32(kView) != kWatchedView) return ret();
    if ((abs_against(*this, ball, kZ1, self) & kNotBelow) && abs_against(*this, vec5, kZ1, self) == kBelow &&
        (against(*this, ball + 8, kZ2) & kAtMost)) {
        schedule(*this, gva::CameraShotToView19, self);
        return ret();
    }
    if ((abs_against(*this, ball, kZ1, self) & kNotBelow) && (against(*this, ball + 8, kZ3) & kAtMost) &&
        against(*this, vec5 + 8, kZ3) == kAbove) {
        schedule(*this, gva::CameraShotToView19, self);
        return ret();
    }
    if (load_s32(kShotView) == kWideView && (abs_against(*this, ball, kZ4, self) & kAtMost)) {
        schedule(*this, gva::CameraShotCurrentView300, self);
        return ret();
    }
    if (load_s32(kShotView) == kWideView && (abs_against(*this, ball, kZ4, self) & kNotBelow) &&
        (against(*this, ball + 8, kZ5) & kNotBelow))
        schedule(*this, gva::CameraShotCurrentView300, self);
    ret();
}

// A shot handler that queues no step: the playing step's record given back, one taken into the
// shot state block (nothing more when none is free), the ring reset, the camera in record mode and
// the self-driven shot installed as the per-frame function (the empty one unless the flag is 1).
GUEST_FUNCTION(StartSelfDrivenShot, 0x0A1671) {
    constexpr GuestVa self = gva::StartSelfDrivenShot;
    call_cdecl(*this, gva::FreeCameraRecord, self, {kRingSlots + kStepRecord + kStepSize * load32(kRingRead)});
    call_cdecl(*this, gva::TakeCameraRecord, self, {kShotState});
    if (load_s32(kShotState) == -1) return ret();
    call_cdecl(*this, gva::ResetCameraShots, self);
    call_cdecl(*this, gva::SetCameraMode, self, {kModeRecord});
    store32(kShotFunction, load32(kSelfDrivenFlag) == 1 ? gva::RunSelfDrivenShot : gva::SelfDrivenShotIdle);
    ret();
}

// (S): once a camera frame. The player is chosen once per shot (by the match phase, player 0 for
// none) with the end view and orbit side his side gives; the record at S is laid again from the
// camera's points to the six orbit points round him and advanced; when it has run out, or state
// object B stopped, the camera goes to the side view and the side shot after it is scheduled.
GUEST_FUNCTION(RunSelfDrivenShot, 0x0A16EA) {
    using namespace guest;
    constexpr GuestVa self = gva::RunSelfDrivenShot;
    frame_enter(kLocals);
    const GuestVa p = cpu.ebp - 12;
    const auto orbit = [&](uint32_t k) { return cpu.ebp - 12 * (k + 1); };  // O2 at k = 1
    if (load32(kSelfDrivenStarted) == 0) {
        const int32_t phase = static_cast<int32_t>(call_cdecl(*this, gva::GetMatchPhase, self));
        GuestVa player;
        if (phase == 4)
            player = call_cdecl(*this, gva::GetPlayer, self, {call_cdecl(*this, gva::GetBallOwner, self)});
        else if (phase == 5)
            player = call_cdecl(*this, gva::GetMatchSlot6Player, self);
        else if (phase == 6)
            player = call_cdecl(*this, gva::GetMatchSlot7Player, self);
        else
            player = call_cdecl(*this, gva::GetPlayer, self, {call_cdecl(*this, gva::GetLastBallOwner, self)});
        if (player == 0) player = call_cdecl(*this, gva::GetPlayer, self, {0});
        store32(kSelfDrivenPlayer, player);
        store32(kSelfDrivenSide, call_cdecl(*this, gva::GetPlayerSide, self, {player}));
        const uint32_t w = call_cdecl(*this, gva::PeriodSwapsEnds, self) != 0 ? 1 : 0;
        store32(kSelfDrivenView, load32(kSelfDrivenSide) == w ? kViewOwnEnd : kViewOtherEnd);
        store32(kSelfDrivenStarted, 1);
    }
    const GuestVa player = load32(kSelfDrivenPlayer);
    if (call_cdecl(*this, gva::StateBGetMode, self) == 2 || call_cdecl(*this, gva::StateBGetMode, self) == 4) {
        const GuestVa at = call_cdecl(*this, gva::PlayerVec208Addr, self, {player});
        store32(p + 0, load32(at + 0));
        store32(p + 4, load32(at + 4));
        store32(p + 8, load32(at + 8));
    } else {
        call_cdecl(*this, gva::GetModelPartPos, self, {player, 0, p});
        fld_f32(p + 4);
        fadd(K(kC));
        fstp_f32(p + 4);
    }
    const uint32_t w = call_cdecl(*this, gva::PeriodSwapsEnds, self) != 0 ? 1 : 0;
    const bool plus = load32(kSelfDrivenSide) == w;
    // O(k) = (P.x +- s x along, P.y, P.z + across); the first three on the s side, then back.
    constexpr GuestVa kAlong[6] = {kA, kB, kC, kC, kB, kA}, kAcross[6] = {kA, kD, kE, kE, kD, kD};
    for (uint32_t k = 0; k < 6; ++k) {
        const GuestVa o = orbit(k + 1);
        fld_f32(p + 0);
        if (plus == (k < 3))
            fadd(K(kAlong[k]));
        else
            fsub(K(kAlong[k]));
        fstp_f32(o + 0);
        store32(o + 4, load32(p + 4));
        fld_f32(p + 8);
        fadd(K(kAcross[k]));
        fstp_f32(o + 8);
    }
    const GuestVa s = arg32(0);
    if (load_s32(s) == -1) {
        frame_leave();
        return ret();
    }
    const uint32_t i = load32(s);
    call_cdecl(*this, gva::SetCameraRecordPointCount, self, {i, kOrbitPoints});
    fild32(kSelfDrivenLength);
    call(gva::GetFrameRateScale, self);
    fmulp(1);
    call(gva::CrtFloatToInt, self);
    // At least one frame per segment: the record divides by it.
    call_cdecl(*this, gva::SetCameraRecordStepFrames, self,
               {i, record_steps::frames_per_segment(cpu.eax, kOrbitSegments)});
    call_cdecl(*this, gva::SetCameraRecordKind, self, {i, kOrbitKind});
    const GuestVa a = call_cdecl(*this, gva::GetCameraPointA, self);
    record_steps::set_point_at(*this, i, 1, 0, a, self);
    record_steps::set_point_at(*this, i, 1, 1, a, self);
    for (uint32_t k = 0; k < 6; ++k) record_steps::set_point_at(*this, i, 1, k + 2, orbit(k + 1), self);
    const GuestVa b = call_cdecl(*this, gva::GetCameraPointB, self);
    record_steps::set_point_at(*this, i, 2, 0, b, self);
    record_steps::set_point_at(*this, i, 2, 1, b, self);
    for (uint32_t j = 2; j < kOrbitPoints; ++j) record_steps::set_point_at(*this, i, 2, j, p, self);
    const uint32_t r = call_cdecl(*this, gva::CameraUpdate, self, {i});
    if (r != kEndState && call_cdecl(*this, gva::StateBGetMode, self) != 0) {
        frame_leave();
        return ret();
    }
    call_cdecl(*this, gva::SetCameraMode, self, {kModeRecordDone});
    store32(kCurrentViewState, call_cdecl(*this, gva::FindCameraViewState, self, {load32(kSelfDrivenView)}));
    store32(kShotView, load32(kSelfDrivenView));
    store32(kShotFunction, 0);
    call_cdecl(*this, gva::FreeCameraRecord, self, {arg32(0)});
    store32(kSelfDrivenStarted, 0);
    call_cdecl(*this, gva::SetCameraShotDelay, self, {0});
    call_cdecl(*this, gva::SetPendingCameraShot, self, {gva::CameraShotBySideAfterSelfDriven});
    frame_leave();
    ret();
}
