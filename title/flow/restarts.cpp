// Restarts and set pieces: a pending situation the controller counted down becomes the running
// restart (goal celebration, corner, goal kick, throw-in, free kick), and an offence starts
// situation 8. The stoppage time drawn per restart takes the title's random draws in a fixed
// number and order, on which every later draw of the match depends.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/flow/match_flow_names.h"
#include "title/match/logic/logic_names.h"
#include "title/soundcues/soundcues_names.h"
#include "title/setup/camera_sequence_names.h"

// Routines of the screens beside this family.
GUEST_EXTERN(ScreenEffectStartFull, 0x15F860)

namespace guest {
namespace {
enum : uint32_t {
    kSituationCorner = 5,
    kSituationThrowIn = 7,
    kSituationRestart = 8,
    kSituationFreeKick = 13,
    kSituationGoalKick = 17,
    kSituationGoal = 18,
    kSituationCelebration = 19,
};
constexpr uint32_t kStatePlay = 7, kCelebrationKey = 16, kSignalCueKey = 48;
constexpr GuestVa kCelebrationLabel = 0x29423C, kSignalCueLabel = 0x294248;
constexpr uint32_t kCelebrationMode = 5;
constexpr GuestVa kPlayerSide = 688, kPlayerX = 236, kPlayerZ = 244;

uint32_t random_below(Routine& rt, uint32_t n, GuestVa self) { return call_cdecl(rt, gva::RandomBelow, self, {n}); }
void add_added_time(Routine& rt, uint32_t m, uint32_t s, GuestVa self) {
    call_cdecl(rt, gva::AddAddedTime, self, {m, s, 0});
}
void set_flow_marker_seconds(Routine& rt, uint32_t seconds, GuestVa self) {
    call_cdecl(rt, gva::SetFlowMarker, self, {call_cdecl(rt, gva::GetRefreshRate, self) * seconds});
}
uint32_t side_of_player(Routine& rt, uint32_t index, GuestVa self) {
    return call_cdecl(rt, gva::GetPlayerSide, self, {call_cdecl(rt, gva::GetPlayer, self, {index})});
}

// The tail of every set piece: the camera shot armed, and state object B reset unless it holds.
void restart_tail(Routine& rt, GuestVa shot, GuestVa self) {
    call_cdecl(rt, gva::SetCameraShotDelay, self, {0});
    call_cdecl(rt, gva::SetPendingCameraShot, self, {shot});
    if (call_cdecl(rt, gva::StateBGetWord0, self) == 0) {
        call_cdecl(rt, gva::StateBReset, self);
        call_cdecl(rt, gva::StateBClear, self);
        call_cdecl(rt, gva::StateBSetMode, self, {0});
    }
}

// The values the corner, goal-kick and throw-in starters read on entry.
struct Entry {
    GuestVa owner, index, ball;
};
Entry entry_locals() { return {cpu.ebp - 4, cpu.ebp - 8, cpu.ebp - 12}; }
}  // namespace
}  // namespace guest

// (): situation 19; the celebration camera task runs only while a period is in play.
GUEST_FUNCTION(StartGoalCelebration, 0x0E9431) {
    constexpr GuestVa self = gva::StartGoalCelebration;
    frame_enter(4);
    const GuestVa body = cpu.ebp - 4;
    store32(body, call_cdecl(*this, gva::GetCelebrationTaskBody, self));
    call_cdecl(*this, gva::SetMatchSituation, self, {kSituationCelebration});
    call_cdecl(*this, gva::SetPhase2BallMode4, self);
    call_cdecl(*this, gva::StateBSetMode, self, {kCelebrationMode});
    call_cdecl(*this, gva::ScreenEffectStartFull, self, {call_cdecl(*this, gva::GetRefreshRate, self)});
    if (call_cdecl(*this, gva::GetGameState, self) == kStatePlay &&
        call_cdecl(*this, gva::GetMatchSituation, self) != kSituationGoal)
        call_cdecl(*this, gva::TaskCreate, self, {kCelebrationLabel, kCelebrationKey, 0, load32(body), 0});
    frame_leave();
    ret();
}

// (): situation 5 at the corner the ball left by, with 0..9 seconds of stoppage time.
GUEST_FUNCTION(StartCornerKick, 0x0E94A8) {
    constexpr GuestVa self = gva::StartCornerKick;
    frame_enter(12);
    const Entry e = entry_locals();
    store32(e.owner, call_cdecl(*this, gva::GetLastBallOwner, self));
    store32(e.index, call_cdecl(*this, gva::GetBallWord138, self));
    store32(e.ball, call_cdecl(*this, gva::GetBallState, self));
    if (call_cdecl(*this, gva::GetMatchSituation, self) != kSituationCorner &&
        call_cdecl(*this, gva::IsValidPlayerIndex, self, {load32(e.owner)}) != 0) {
        call_cdecl(*this, gva::IncCornerCount, self);
        const uint32_t m = random_below(*this, 1, self);
        const uint32_t s = random_below(*this, 10, self);
        add_added_time(*this, m, s, self);
        call_cdecl(*this, gva::SetMatchSituation, self, {kSituationCorner});
        set_flow_marker_seconds(*this, 6, self);
        call_cdecl(*this, gva::PlaceBallAtCorner, self, {load32(e.index)});
        call_cdecl(*this, gva::SetCameraViewsFocus, self, {load32(e.ball)});
        call_cdecl(*this, gva::SetUpCornerPlayers, self,
                   {load32(e.index), side_of_player(*this, load32(e.owner), self), 0});
        restart_tail(*this, gva::CameraShotCornerKick, self);
    }
    frame_leave();
    ret();
}

// (): situation 17 at the goal end the ball left by; no count and no stoppage time.
GUEST_FUNCTION(StartGoalKick, 0x0E95C4) {
    constexpr GuestVa self = gva::StartGoalKick;
    frame_enter(12);
    const Entry e = entry_locals();
    store32(e.owner, call_cdecl(*this, gva::GetLastBallOwner, self));
    store32(e.index, call_cdecl(*this, gva::GetBallWord138, self));
    store32(e.ball, call_cdecl(*this, gva::GetBallState, self));
    if (call_cdecl(*this, gva::GetMatchSituation, self) != kSituationGoalKick &&
        call_cdecl(*this, gva::IsValidPlayerIndex, self, {load32(e.owner)}) != 0) {
        call_cdecl(*this, gva::SetMatchSituation, self, {kSituationGoalKick});
        call_cdecl(*this, gva::PlaceBallForGoalKick, self, {load32(e.index)});
        call_cdecl(*this, gva::SetCameraViewsFocus, self, {load32(e.ball)});
        call_cdecl(*this, gva::SetUpGoalKickPlayers, self, {load32(e.index), load32(e.owner)});
        set_flow_marker_seconds(*this, 6, self);
        restart_tail(*this, gva::CameraShotGoalKick, self);
    }
    frame_leave();
    ret();
}

// (): the screen effect, one frame, then situation 7 with 0..24 seconds of stoppage time and
// the signal cue's task. Runs inside a task.
GUEST_FUNCTION(StartThrowIn, 0x0E967B) {
    constexpr GuestVa self = gva::StartThrowIn;
    frame_enter(12);
    const Entry e = entry_locals();  // index holds the situation on entry
    store32(e.owner, call_cdecl(*this, gva::GetLastBallOwner, self));
    store32(e.ball, call_cdecl(*this, gva::GetBallState, self));
    store32(e.index, call_cdecl(*this, gva::GetMatchSituation, self));
    call_cdecl(*this, gva::ScreenEffectStartFull, self, {call_cdecl(*this, gva::GetRefreshRate, self)});
    call_cdecl(*this, gva::TaskWait, self, {1});
    if (call_cdecl(*this, gva::GetMatchSituation, self) != kSituationThrowIn &&
        call_cdecl(*this, gva::IsValidPlayerIndex, self, {load32(e.owner)}) != 0) {
        call_cdecl(*this, gva::IncThrowInCount, self);
        add_added_time(*this, 0, random_below(*this, 25, self), self);
        call_cdecl(*this, gva::SetMatchSituation, self, {kSituationThrowIn});
        call_cdecl(*this, gva::StopBallForThrowIn, self);
        call_cdecl(*this, gva::SetCameraViewsFocus, self, {load32(e.ball)});
        call_cdecl(*this, gva::SetUpThrowInPlayers, self, {side_of_player(*this, load32(e.owner), self)});
        set_flow_marker_seconds(*this, 6, self);
        restart_tail(*this, gva::CameraShotThrowIn, self);
        call_cdecl(*this, gva::TaskCreate, self, {kSignalCueLabel, kSignalCueKey, 0, gva::SignalCueTask, 0});
        // The title then waits up to 3000 frames for the cue's task, but only when the
        // situation on entry was 7, which the controller never calls it in: no wait here.
    }
    frame_leave();
    ret();
}

// Task body of key 48: the signal cue, once.
GUEST_FUNCTION(SignalCueTask, 0x0E980E) {
    call_cdecl(*this, gva::PlaySignalCue, gva::SignalCueTask);
    ret();
}

// (): situation 13 where the ball record's player stands, with up to 1:24 of stoppage time.
GUEST_FUNCTION(StartFreeKick, 0x0E9818) {
    constexpr GuestVa self = gva::StartFreeKick;
    if (call_cdecl(*this, gva::PlaceBallForFreeKick, self) == 1) {
        const uint32_t s = random_below(*this, 25, self);
        const uint32_t m = random_below(*this, 2, self);
        add_added_time(*this, m, s, self);
        call_cdecl(*this, gva::SetUpFreeKickPlayers, self);
        set_flow_marker_seconds(*this, 6, self);
        call_cdecl(*this, gva::SetMatchSituation, self, {kSituationFreeKick});
        restart_tail(*this, gva::CameraShotFreeKick, self);
    }
    ret();
}

// BeginRestartSituation(counted player a, spot player b): situation 8 at b's ground point,
// decided by the controller two seconds later.
GUEST_FUNCTION(BeginRestartSituation, 0x0E989B) {
    constexpr GuestVa self = gva::BeginRestartSituation;
    frame_enter(8);
    const GuestVa pa = cpu.ebp - 4, pb = cpu.ebp - 8;
    store32(pa, call_cdecl(*this, gva::GetPlayer, self, {arg32(0)}));
    store32(pb, call_cdecl(*this, gva::GetPlayer, self, {arg32(1)}));
    call_cdecl(*this, gva::IncFlowSideCount1, self, {load32(load32(pa) + kPlayerSide)});
    call_cdecl(*this, gva::IncPlayerWord564, self, {load32(pa)});
    call_cdecl(*this, gva::SetFlowPos, self, {load32(load32(pb) + kPlayerX), 0, load32(load32(pb) + kPlayerZ)});
    call_cdecl(*this, gva::SetRestartSpotPlayer, self, {arg32(1)});
    call_cdecl(*this, gva::SetRestartCountedPlayer, self, {arg32(0)});
    call_cdecl(*this, gva::AddSideStat, self, {arg32(1), 4, 0});
    const uint32_t m = random_below(*this, 2, self);
    const uint32_t s = random_below(*this, 10, self);
    add_added_time(*this, m, s, self);
    call_cdecl(*this, gva::SetRestartIsPenalty, self,
               {call_cdecl(*this, gva::IsInPenaltyArea, self, {load32(pb)}) != 0 ? 1u : 0u});
    set_flow_marker_seconds(*this, 2, self);
    call_cdecl(*this, gva::SetMatchSituation, self, {kSituationRestart});
    call_cdecl(*this, gva::PlayRestartSituationCue, self, {arg32(1)});
    call_cdecl(*this, gva::SetSideModes, self, {8, call_cdecl(*this, gva::GetAttackingSide, self)});
    call_cdecl(*this, gva::SetSideModes, self, {8, call_cdecl(*this, gva::GetAttackingSide, self) == 0 ? 1u : 0u});
    call_cdecl(*this, gva::SetCameraShotDelay, self, {0});
    call_cdecl(*this, gva::SetPendingCameraShot, self, {gva::CameraShotRestartSituation});
    frame_leave();
    ret();
}
