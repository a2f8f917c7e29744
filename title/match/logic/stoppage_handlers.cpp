// The mode handlers of the quieter moments of a match: the ball owner waiting to take a restart
// (on a button or when the countdown runs out), the reactions while play is stopped, after a goal
// and to the score, and two small per-player handlers; and the modes every player takes after a
// goal. Each handler takes the player record and answers 0. Each call pushes the routine's own
// entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/match/logic/logic_fields.h"
#include "title/match/logic/logic_names.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/text/match_helpers_names.h"

// Routines of families beside this one: the camera's pending shot and the shot a taken restart
// schedules, the state object B's mode, the restart's cues, the set-up's draw variant and the
// official's target step.
GUEST_EXTERN(SetCameraShotDelay, 0x0A1DB6)
GUEST_EXTERN(SetPendingCameraShot, 0x0A1DC3)
GUEST_EXTERN(CameraShotCurrentView200, 0x09ED03)
GUEST_EXTERN(StateBSetMode, 0x1327A0)
GUEST_EXTERN(PlayResumeCues, 0x13A20F)
GUEST_EXTERN(GetDrawVariant, 0x135F8F)
GUEST_EXTERN(ApplyMoveKind, 0x12ECE9)

// Routines of families above this one.
GUEST_EXTERN(GetKickOffCountdown, 0x0EA5F1)
GUEST_EXTERN(SetKickOffCountdown, 0x0EA5E4)
GUEST_EXTERN(GetAttackingSide, 0x0EA168)
GUEST_EXTERN(SetMatchSituation, 0x0EA1A2)
GUEST_EXTERN(GetRestartCountedPlayer, 0x0E9E66)
GUEST_EXTERN(GetRestartSpotPlayer, 0x0E9E4F)
GUEST_EXTERN(GetFlowWordE, 0x0E9CA7)
GUEST_EXTERN(GetSideScore, 0x0EA6FB)

using namespace player_record;
using namespace logic_fields;

namespace guest {
namespace {
// The game flag of play running, the button role that takes a restart, the waiting and taking
// states, the side modes of the take.
constexpr uint32_t kPlayRunning = 0x10000000;
constexpr GuestVa kTakeButton = kButtonRoles + 4 * 4;
constexpr uint32_t kWaitState = 39, kTakeState = 176, kAttackMode = 4, kDefendMode = 5;
constexpr uint32_t kSituationWaiting = 1, kSituationCounting = 2, kSituationTaken = 3;
// The stoppage's reacting situation, the rest state, the flags that keep a player's state.
constexpr uint32_t kSituationStoppage = 10, kSituationNoTargetStep = 9, kRestState = 16;
constexpr uint32_t kNoReaction = 0x1, kKeepState = 0x40000, kReactionFlag = 0x100000;
// The after-goal reactions by the draw variant: the title's six case addresses and their table.
constexpr GuestVa kReactionCases = 0x0D2D56;
constexpr uint32_t kLastReaction = 5;
constexpr uint32_t kGoalMode = 16, kOutMode = 6;

// (player): the ball owner's state held while play waits, the restart taken on the pad's button or
// when the countdown has run out (never in situation 1), the countdown lowered in situation 2.
void wait_to_take(Routine& rt, GuestVa self) {
    const GuestVa player = arg32(0);
    const uint32_t index = load32(player + kOwnIndex);
    const uint32_t owner = call_cdecl(rt, gva::GetBallOwner, self);
    if (call_cdecl(rt, gva::ObjTestFlags2, self, {player, kBusyFlag2}) != 0) return;
    if (call_cdecl(rt, gva::TestGameFlags, self, {kPlayRunning}) == 0) return;
    if (index != owner) return;
    call_cdecl(rt, gva::SetPlayerState, self, {player, kWaitState, 0, 0, 1});
    const bool take = (call_cdecl(rt, gva::PlayerButtonTestA, self, {player, load32(kTakeButton)}) != 0 ||
                       static_cast<int32_t>(call_cdecl(rt, gva::GetKickOffCountdown, self)) <= 0) &&
                      call_cdecl(rt, gva::GetMatchSituation, self) != kSituationWaiting;
    if (take) {
        call_cdecl(rt, gva::SetCameraShotDelay, self, {0});
        call_cdecl(rt, gva::SetPendingCameraShot, self, {gva::CameraShotCurrentView200});
        call_cdecl(rt, gva::SetPlayerState, self, {player, kTakeState, 1, 0, 1});
        // With match slot 3 empty the hand-over has no receiver (the title would store into
        // guest address 696): it is left out.
        const GuestVa receiver = call_cdecl(rt, gva::GetMatchSlot3Player, self);
        if (receiver != 0) call_cdecl(rt, gva::HandOverControl, self, {player, receiver, 1});
        call_cdecl(rt, gva::SetSideModes, self, {kAttackMode, call_cdecl(rt, gva::GetAttackingSide, self)});
        call_cdecl(rt, gva::SetSideModes, self,
                   {kDefendMode, call_cdecl(rt, gva::GetAttackingSide, self) == 0 ? 1u : 0u});
        call_cdecl(rt, gva::SetMatchSituation, self, {kSituationTaken});
        call_cdecl(rt, gva::StateBSetMode, self, {0});
        call_cdecl(rt, gva::PlayResumeCues, self);
        return;
    }
    if (call_cdecl(rt, gva::GetMatchSituation, self) == kSituationCounting)
        call_cdecl(rt, gva::SetKickOffCountdown, self, {call_cdecl(rt, gva::GetKickOffCountdown, self) - 1});
}

// The rest state forced unless the player keeps its state or is done (and then its reaction flag
// is left too).
void rest_unless_kept(Routine& rt, GuestVa player, GuestVa self) {
    if (call_cdecl(rt, gva::ObjTestFlags, self, {player, kKeepState}) != 0 ||
        call_cdecl(rt, gva::ObjTestFlags2, self, {player, kBusyFlag2}) != 0)
        return;
    call_cdecl(rt, gva::ObjClearFlags, self, {player, kReactionFlag});
    call_cdecl(rt, gva::SetPlayerState, self, {player, kRestState, 1, 0, 1});
}

// A handler's end: 0 in eax.
void done() {
    cpu.eax = 0;
    frame_leave();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(RestartTakerHandler, 0x0CD0D3) {
    frame_enter();
    guest::wait_to_take(*this, gva::RestartTakerHandler);
    guest::done();
    ret();
}

// (player): in situation 10 the restart's counted player reacts once (unless flag 1), every other
// player but the spot player rests once (unless it keeps its state); each change marks it done.
GUEST_FUNCTION(StoppageReactionModeHandler, 0x0D202F) {
    constexpr GuestVa self = gva::StoppageReactionModeHandler;
    frame_enter(12);
    const GuestVa situation = cpu.ebp - 4, counted = cpu.ebp - 8, spot = cpu.ebp - 12;
    auto player = [&] { return arg32(0); };
    store32(situation, call_cdecl(*this, gva::GetMatchSituation, self));
    store32(counted, call_cdecl(*this, gva::GetPlayer, self, {call_cdecl(*this, gva::GetRestartCountedPlayer, self)}));
    store32(spot, call_cdecl(*this, gva::GetPlayer, self, {call_cdecl(*this, gva::GetRestartSpotPlayer, self)}));
    if (call_cdecl(*this, gva::ObjTestFlags2, self, {player(), kBusyFlag2}) != 0) {
        guest::done();
        return ret();
    }
    if (load32(situation) == guest::kSituationStoppage && player() == load32(counted)) {
        if (call_cdecl(*this, gva::ObjTestFlags, self, {player(), guest::kNoReaction}) == 0) {
            if (call_cdecl(*this, gva::GetFlowWordE, self) == 1)
                call_cdecl(*this, gva::PickState19to23, self, {player()});
            else
                call_cdecl(*this, gva::PickState17or18, self, {player()});
            call_cdecl(*this, gva::ObjSetFlags2, self, {player(), kBusyFlag2});
        }
    } else if (player() != load32(counted) && player() != load32(spot) &&
               call_cdecl(*this, gva::ObjTestFlags, self, {player(), guest::kKeepState}) == 0) {
        call_cdecl(*this, gva::SetPlayerState, self, {player(), guest::kRestState, 1, 0, 1});
        call_cdecl(*this, gva::ObjSetFlags2, self, {player(), kBusyFlag2});
    }
    guest::done();
    ret();
}

// (player): one of the after-goal reactions, chosen by the draw variant through the title's jump
// table; a variant above 5 (or negative) runs none.
GUEST_FUNCTION(GoalReactionModeHandler, 0x0D2CDA) {
    constexpr GuestVa self = gva::GoalReactionModeHandler;
    frame_enter();
    const uint32_t k = call_cdecl(*this, gva::GetDrawVariant, self);
    if (k <= guest::kLastReaction) {
        GuestVa routine = 0;
        switch (const GuestVa label = jump_table_entry(guest::kReactionCases, k)) {
            case 0x0D2CFE: routine = gva::AfterGoalScorerRun; break;
            case 0x0D2D0C: routine = gva::AfterGoalLineUpA; break;
            case 0x0D2D1A: routine = gva::AfterGoalScorerPoseA; break;
            case 0x0D2D28: routine = gva::AfterGoalScorerPoseB; break;
            case 0x0D2D36: routine = gva::AfterGoalLineUpA; break;
            case 0x0D2D44: routine = gva::AfterGoalLineUpB; break;
            default:
                frame_leave();
                return jump_indirect(label);
        }
        call_cdecl(*this, routine, self, {arg32(0)});
    }
    guest::done();
    ret();
}

// (player): the rest state forced at every call, unless the player keeps its state or is done.
GUEST_FUNCTION(RestStateModeHandler, 0x0D2D6E) {
    frame_enter();
    guest::rest_unless_kept(*this, arg32(0), gva::RestStateModeHandler);
    guest::done();
    ret();
}

// (): after a goal every player in the match takes mode 16, or 6 when inactive; a player out of
// the match (+556 above 0) is left as it is.
GUEST_FUNCTION(ResetPlayerModesAfterGoal, 0x0D34A7) {
    constexpr GuestVa self = gva::ResetPlayerModesAfterGoal;
    frame_enter(8);
    const GuestVa i = cpu.ebp - 4, p = cpu.ebp - 8;
    for (store32(i, 0); static_cast<int32_t>(load32(i)) < static_cast<int32_t>(kPlayerCount);
         store32(i, load32(i) + 1)) {
        if (call_cdecl(*this, gva::PlayerField556PositiveByIndex, self, {load32(i)}) != 0) continue;
        store32(p, call_cdecl(*this, gva::GetPlayer, self, {load32(i)}));
        call_cdecl(*this, gva::SetPlayerModeUnlessBusy, self,
                   {load32(p), load32(load32(p) + kActive) != 0 ? guest::kGoalMode : guest::kOutMode});
    }
    frame_leave();
    ret();
}

// (player): the leading side's reaction or the trailing side's, side 1 leading on a draw; nothing
// for a player that is done.
GUEST_FUNCTION(ScoreReactionHandler, 0x0D2E20) {
    constexpr GuestVa self = gva::ScoreReactionHandler;
    frame_enter(4);
    const GuestVa leading = cpu.ebp - 4;
    const int32_t second = static_cast<int32_t>(call_cdecl(*this, gva::GetSideScore, self, {1}));
    const int32_t first = static_cast<int32_t>(call_cdecl(*this, gva::GetSideScore, self, {0}));
    store32(leading, second >= first ? 1 : 0);
    if (call_cdecl(*this, gva::ObjTestFlags2, self, {arg32(0), kBusyFlag2}) != 0) {
        guest::done();
        return ret();
    }
    call_cdecl(*this, gva::ObjClearFlags, self, {arg32(0), guest::kReactionFlag});
    if (call_cdecl(*this, gva::GetPlayerSide, self, {arg32(0)}) == load32(leading))
        call_cdecl(*this, gva::PickStateBySideIndex292, self, {arg32(0)});
    else
        call_cdecl(*this, gva::PickStateBySideIndex525, self, {arg32(0)});
    guest::done();
    ret();
}

// (player): the move toward the player's target, outside situation 9.
GUEST_FUNCTION(TargetStepHandler, 0x0D2EFA) {
    constexpr GuestVa self = gva::TargetStepHandler;
    frame_enter();
    if (call_cdecl(*this, gva::GetMatchSituation, self) != guest::kSituationNoTargetStep)
        call_cdecl(*this, gva::ApplyMoveKind, self, {arg32(0)});
    guest::done();
    ret();
}

// (player): the rest state forced, even when the player is in it, unless it is out of the match,
// keeps its state or is done.
GUEST_FUNCTION(SetState16Handler, 0x0D2F17) {
    constexpr GuestVa self = gva::SetState16Handler;
    frame_enter();
    if (static_cast<int32_t>(call_cdecl(*this, gva::GetPlayerField556ByIndex, self, {load32(arg32(0) + kOwnIndex)})) <= 0)
        guest::rest_unless_kept(*this, arg32(0), self);
    guest::done();
    ret();
}
