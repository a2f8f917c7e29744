// Match preparation and kick-offs: the set-up made usable (a valid set-up id, a team for each
// side, cleared scores), the opening kick-off and the kick-offs after goals and breaks, and the
// two camera tasks that go with them.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/flow/match_flow_names.h"
#include "title/match/logic/logic_names.h"
#include "title/soundcues/soundcues_names.h"

// Routines of the screens beside this family.
GUEST_EXTERN(ShowTimedSlot, 0x0C2F8A)
GUEST_EXTERN(IsValidSetupId, 0x14FA03)
GUEST_EXTERN(RequestExtraModelState, 0x0ACC34)

namespace guest {
namespace {
constexpr uint32_t kFallbackSetup = 40, kTeamDraw = 50, kPeriods = 5;
constexpr uint32_t kOpeningCountdown = 9999;
constexpr uint32_t kSituationKickOff = 1;
constexpr uint32_t kDemoCameraMode = 4, kIntroSlot = 11, kIntroSeconds = 0x40A00000;  // 5.0
constexpr GuestVa kIntroSetupBytes = 0x0E77FC, kIntroCases = 0x0E77AC;
constexpr uint32_t kIntroSetups = 44;

// A team id 1..50 from the engine's generator; 1 when the draw is not a usable team.
uint32_t draw_team(Routine& rt, GuestVa self) {
    const uint32_t t = call_cdecl(rt, gva::FlowRandomNext, self) % kTeamDraw + 1;
    if (call_cdecl(rt, gva::IsValidTeamId, self, {t}) == 0 || call_cdecl(rt, gva::IsTeamIdUpTo50, self, {t}) == 0)
        return 1;
    return t;
}

// The intro shot routine of a jump-table case, 0 for an unknown label.
GuestVa intro_shot(GuestVa label) {
    switch (label) {
    case 0x0E76C1: return gva::SetupIntroShot01;
    case 0x0E76CE: return gva::SetupIntroShot02;
    case 0x0E76DB: return gva::SetupIntroShot03;
    case 0x0E76E8: return gva::SetupIntroShot04;
    case 0x0E76F5: return gva::SetupIntroShot05;
    case 0x0E7702: return gva::SetupIntroShot06;
    case 0x0E770F: return gva::SetupIntroShot07;
    case 0x0E7719: return gva::SetupIntroShot08;
    case 0x0E7723: return gva::SetupIntroShot09;
    case 0x0E772D: return gva::SetupIntroShot10;
    case 0x0E7737: return gva::SetupIntroShot11;
    case 0x0E7741: return gva::SetupIntroShot12;
    case 0x0E774B: return gva::SetupIntroShot13;
    case 0x0E7755: return gva::SetupIntroShot14;
    case 0x0E775F: return gva::SetupIntroShot15;
    case 0x0E7769: return gva::SetupIntroShot16;
    case 0x0E7773: return gva::SetupIntroShot17;
    case 0x0E777A: return gva::SetupIntroShot18;
    case 0x0E7781: return gva::SetupIntroShot19;
    case 0x0E7788: return gva::RunCameraPathFlyBy;
    default: return 0;
    }
}
}  // namespace
}  // namespace guest

// (): an invalid set-up id becomes 40.
GUEST_FUNCTION(EnsureValidSetupId, 0x0E745B) {
    constexpr GuestVa self = gva::EnsureValidSetupId;
    const uint32_t setup = call_cdecl(*this, gva::GetSetupId, self);
    if (call_cdecl(*this, gva::IsValidSetupId, self, {setup}) == 0)
        call_cdecl(*this, gva::SetSetupId, self, {kFallbackSetup});
    ret();
}

// (): a side without a valid team draws one. Side 1's draw is moved on by one (50 wraps to 1)
// when it meets side 0's team, drawn or not, so the two sides never play the same team.
GUEST_FUNCTION(EnsureSideTeams, 0x0E7485) {
    constexpr GuestVa self = gva::EnsureSideTeams;
    frame_enter(4);
    const GuestVa first = cpu.ebp - 4;
    store32(first, 0);
    if (call_cdecl(*this, gva::IsValidTeamId, self, {call_cdecl(*this, gva::GetSideTeamId, self, {0})}) == 0) {
        const uint32_t t = draw_team(*this, self);
        call_cdecl(*this, gva::SetChosenSide, self, {0});
        store32(first, t);
        call_cdecl(*this, gva::SetSideTeamId, self, {t, 0});
    } else {
        store32(first, call_cdecl(*this, gva::GetSideTeamId, self, {0}));
    }
    if (call_cdecl(*this, gva::IsValidTeamId, self, {call_cdecl(*this, gva::GetSideTeamId, self, {1})}) == 0) {
        uint32_t u = draw_team(*this, self);
        if (u == load32(first)) {
            u = load32(first) + 1;
            if (static_cast<int32_t>(u) > static_cast<int32_t>(kTeamDraw)) u = 1;
        }
        call_cdecl(*this, gva::SetSideTeamId, self, {u, 1});
    }
    frame_leave();
    ret();
}

// (): every period's score of both sides 0, and no side the last to score.
GUEST_FUNCTION(ResetSideScores, 0x0E7401) {
    for (uint32_t side = 0; side < 2; ++side)
        for (uint32_t period = 0; period < kPeriods; ++period)
            call_cdecl(*this, gva::SetPeriodScore, gva::ResetSideScores, {0, side, period});
    call_cdecl(*this, gva::SetLastScoringSide, gva::ResetSideScores, {0xFFFFFFFFu});
    ret();
}

// (): ball, players and situation for the opening kick-off.
GUEST_FUNCTION(PrepareMatchKickOff, 0x0E758B) {
    constexpr GuestVa self = gva::PrepareMatchKickOff;
    call_cdecl(*this, gva::SetKickOffCountdown, self, {kOpeningCountdown});
    call_cdecl(*this, gva::ResetMatchStateForMatchStart, self);
    call_cdecl(*this, gva::PlaceTeamsForMatchStart, self);
    call_cdecl(*this, gva::SetMatchSituation, self, {kSituationKickOff});
    ret();
}

// PrepareKickOff(side): a kick-off by side after a goal or a break, or the period's first.
GUEST_FUNCTION(PrepareKickOff, 0x0E75B1) {
    constexpr GuestVa self = gva::PrepareKickOff;
    frame_enter(12);
    const GuestVa focus = cpu.ebp - 12;
    call_cdecl(*this, gva::CopySetupWordPair, self);
    const uint32_t seconds = call_cdecl(*this, gva::CountControlledSidePlayers, self, {arg32(0)}) != 0 ? 6 : 2;
    call_cdecl(*this, gva::SetKickOffCountdown, self, {call_cdecl(*this, gva::GetRefreshRate, self) * seconds});
    call_cdecl(*this, gva::ResetMatchStateForKickOff, self);
    call_cdecl(*this, gva::SetMarkersWord10, self, {1});
    call_cdecl(*this, gva::PlaceTeamsForKickOff, self, {0, arg32(0)});
    call_cdecl(*this, gva::SetMatchSituation, self, {kSituationKickOff});
    const GuestVa ball = call_cdecl(*this, gva::GetBallState, self);
    for (uint32_t c = 0; c < 3; ++c) store32(focus + 4 * c, load32(ball + 4 * c));
    call_cdecl(*this, gva::SetCameraViewsFocus, self, {focus});
    call_cdecl(*this, gva::SetCameraShotDelay, self, {0});
    call_cdecl(*this, gva::SetPendingCameraShot, self, {gva::CameraShotKickOff});
    call_cdecl(*this, gva::StopEffect36, self);
    call_cdecl(*this, gva::StopEffect37, self);
    call_cdecl(*this, gva::RequestExtraModelState, self, {1});
    frame_leave();
    ret();
}

// Task body of key 9: the set-up's opening shot, whose result the next kick-off camera reads
// (-2: a pad skipped it). A demonstration match takes camera mode 4 and keeps the last result.
GUEST_FUNCTION(MatchIntroCameraTask, 0x0E7663) {
    constexpr GuestVa self = gva::MatchIntroCameraTask;
    call_cdecl(*this, gva::UpdateMatchAudioCues, self, {0});
    call_cdecl(*this, gva::ShowTimedSlot, self, {kIntroSlot, kIntroSeconds});
    if (call_cdecl(*this, gva::GetFlowWordH, self) != 0) {
        call_cdecl(*this, gva::SetCameraMode, self, {kDemoCameraMode});
        return ret();
    }
    const uint32_t index = call_cdecl(*this, gva::GetSetupId, self) - 1;
    uint32_t result;
    if (index > kIntroSetups - 1) {
        result = call_cdecl(*this, gva::RunCameraPathFlyBy, self);
    } else {
        const GuestVa entry = jump_table_entry(kIntroCases, load8(kIntroSetupBytes + index));
        const GuestVa shot = intro_shot(entry);
        if (shot == 0) return jump_indirect(entry);
        result = call_cdecl(*this, shot, self);
    }
    call_cdecl(*this, gva::SetCameraShotResult, self, {result});
    ret();
}

// Task body of key 10: the camera sequence before a kick-off, skipped after a skipped intro.
GUEST_FUNCTION(KickOffCameraTask, 0x0E7828) {
    constexpr GuestVa self = gva::KickOffCameraTask;
    frame_enter(4);
    const GuestVa previous = cpu.ebp - 4;
    call_cdecl(*this, gva::PlayKickOffCue, self);
    store32(previous, call_cdecl(*this, gva::GetCameraShotResult, self));
    call_cdecl(*this, gva::SetCameraShotResult, self, {0});
    call_cdecl(*this, gva::CameraReset, self);
    call_cdecl(*this, gva::InitCameraRecords, self);
    call_cdecl(*this, gva::ResetCameraShots, self);
    if (call_cdecl(*this, gva::GetFlowWordH, self) != 0)
        call_cdecl(*this, gva::SetCameraMode, self, {kDemoCameraMode});
    else
        call_cdecl(*this, gva::RunKickOffCameraSequence, self, {load32(previous)});
    frame_leave();
    ret();
}
