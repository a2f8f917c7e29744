// The handler of a player carrying out a planned move: while the move is pending the player runs
// and its countdown runs down, then the planned state starts and the move is under way; from then
// on every frame asks whether one of the move's body parts meets the ball, and on contact the
// player takes the ball (close up, or by the take outcome) or applies ball action 9, with the
// cues, the statistic, the camera shot, both sides' modes and the flow marker that go with it.
// Each call pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effect_trigger_names.h"
#include "title/match/ball_action/ball_action_names.h"
#include "title/match/keeper/keeper_names.h"
#include "title/match/logic/logic_fields.h"
#include "title/match/logic/logic_names.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

// Routines of families beside this one: the camera's pending shot and the two shots of a contact,
// the strike's cues, the side statistics.
GUEST_EXTERN(SetCameraShotDelay, 0x0A1DB6)
GUEST_EXTERN(SetPendingCameraShot, 0x0A1DC3)
GUEST_EXTERN(CameraShotBehindGoal, 0x09B770)
GUEST_EXTERN(CameraShotViewWordBall, 0x09C026)
GUEST_EXTERN(PlayBallStrikeCues, 0x13B798)
GUEST_EXTERN(AddSideStat, 0x15B501)

// Routines of families above this one.
GUEST_EXTERN(GetAttackingSide, 0x0EA168)
GUEST_EXTERN(GetFrameStep, 0x0E9C77)
GUEST_EXTERN(GetRefreshRate, 0x0E9C60)
GUEST_EXTERN(SetFlowMarker, 0x0E9E9E)

using namespace player_record;
using namespace logic_fields;

namespace guest {
namespace {
// The situations in which nothing happens, and the one without the camera shot or the sides'
// modes.
constexpr uint32_t kSituationWaiting = 1, kSituationA = 17, kSituationB = 18, kSituationC = 19, kSituationQuiet = 22;
// The outcome flags of +680: close-range contact allowed, ball action 9, take the ball.
constexpr uint32_t kCloseRange = 0x400000, kActionOutcome = 0x10000, kTakeOutcome = 0x8000;
// The contact radii (37.0 close up, 18.5), the ball mode of a fast ball, the sides' mode, the
// statistic of a contact, the ball action, the camera's delay after the action.
constexpr uint32_t kCloseRadius = 0x42140000, kRadius = 0x41940000;
constexpr uint32_t kFastBallMode = 16, kContactMode = 14, kContactStat = 3, kLastOwner = 0xFFFFFF9D /* -99 */;
constexpr uint32_t kBallAction = 9, kActionDelay = 40, kFreeBallPhase = 2;
// The ball-speed threshold per frame step.
constexpr GuestVa kFastBallFactor = 0x2323A8;
// The flow marker: six seconds, half of it when the side has no pad.
constexpr int32_t kMarkerSeconds = 6;

// Both sides in mode 14, then the flow marker by whether side s has a pad.
template <typename Side>
void contact_modes(Routine& rt, Side side, GuestVa self) {
    call_cdecl(rt, gva::SetSideModes, self, {kContactMode, call_cdecl(rt, gva::GetAttackingSide, self)});
    call_cdecl(rt, gva::SetSideModes, self,
               {kContactMode, call_cdecl(rt, gva::GetAttackingSide, self) == 0 ? 1u : 0u});
    if (call_cdecl(rt, gva::CountControlledSidePlayers, self, {side()}) != 0) {
        call_cdecl(rt, gva::SetFlowMarker, self,
                   {static_cast<uint32_t>(kMarkerSeconds * static_cast<int32_t>(call_cdecl(rt, gva::GetRefreshRate, self)))});
    } else {
        const int32_t frames = kMarkerSeconds * static_cast<int32_t>(call_cdecl(rt, gva::GetRefreshRate, self));
        call_cdecl(rt, gva::SetFlowMarker, self, {static_cast<uint32_t>(frames / 2)});
    }
}

// PlayerBallContact(player, part, radius) != 0.
bool touches(Routine& rt, GuestVa player, uint32_t part_field, uint32_t radius, GuestVa self) {
    return call_cdecl(rt, gva::PlayerBallContact, self, {player, load32(player + part_field), radius}) != 0;
}
}  // namespace
}  // namespace guest

// (player) -> 0. Situation, phase and ball mode are read once, before anything changes.
GUEST_FUNCTION(ExecutePlannedMove, 0x0D069C) {
    constexpr GuestVa self = gva::ExecutePlannedMove;
    frame_enter(16);
    const GuestVa phase = cpu.ebp - 4, situation = cpu.ebp - 8, mode = cpu.ebp - 12, speed = cpu.ebp - 16;
    auto p = [&] { return arg32(0); };
    auto flags = [&](uint32_t mask) { return call_cdecl(*this, gva::ObjTestFlags, self, {p(), mask}) != 0; };
    auto done = [&] {
        cpu.eax = 0;
        frame_leave();
        ret();
    };
    store32(phase, call_cdecl(*this, gva::GetMatchPhase, self));
    store32(situation, call_cdecl(*this, gva::GetMatchSituation, self));
    store32(mode, call_cdecl(*this, gva::GetBallMode, self));
    const uint32_t s = load32(situation);
    if (s == guest::kSituationA || s == guest::kSituationC || s == guest::kSituationB || s == guest::kSituationWaiting)
        return done();

    // Pending: run, count down, and start the planned state when the countdown passes 0.
    if (call_cdecl(*this, gva::ObjTestFlags2, self, {p(), kBusyFlag2}) == 0) {
        call_cdecl(*this, gva::ApplyPlayerMoveMode, self, {p()});
        if (static_cast<int32_t>(load32(p() + kPlanState)) > 0) {
            store32(p() + kPlanFrames, load32(p() + kPlanFrames) - 1);
            if (static_cast<int32_t>(load32(p() + kPlanFrames)) < 0) {
                call_cdecl(*this, gva::SetPlayerState, self, {p(), load32(p() + kPlanState), 0, 0, 1});
                call_cdecl(*this, gva::ClearPlayerFields704And712, self, {p()});
                call_cdecl(*this, gva::ObjSetFlags2, self, {p(), kBusyFlag2});
            }
        }
        return done();
    }

    // Close up, in the open phases: only the first part, at the wider radius.
    const uint32_t ph = load32(phase);
    if ((ph == 4 || ph == 2 || ph == 3) && flags(guest::kCloseRange)) {
        if (!guest::touches(*this, p(), kPlanDetail, guest::kCloseRadius, self)) return done();
        call_cdecl(*this, gva::PlayBallStrikeCues, self, {p(), 0});
        call_cdecl(*this, gva::TakeBallInPhase14, self, {p()});
        if (load32(situation) != guest::kSituationQuiet) {
            call_cdecl(*this, gva::SetCameraShotDelay, self, {call_cdecl(*this, gva::GetRefreshRate, self)});
            call_cdecl(*this, gva::SetPendingCameraShot, self, {gva::CameraShotBehindGoal});
        }
        guest::contact_modes(*this, [&] { return load32(p() + kSide); }, self);
        return done();
    }

    if (!flags(guest::kActionOutcome) && !flags(guest::kTakeOutcome)) return done();
    if (call_cdecl(*this, gva::GetBallOwnerPlayer, self) == p()) return done();
    if (!guest::touches(*this, p(), kPlanDetail, guest::kRadius, self) &&
        !guest::touches(*this, p(), kPlan724, guest::kRadius, self))
        return done();

    // Contact: the statistic of the player's side (now the last owner), the effect of a fast ball.
    call_cdecl(*this, gva::AddSideStat, self, {guest::kLastOwner, guest::kContactStat, 1});
    if (load32(mode) == guest::kFastBallMode) {
        call_cdecl(*this, gva::Vec3Length, self, {call_cdecl(*this, gva::GetBallVec9, self)});
        fstp_f32(speed);
        call(gva::GetFrameStep, self);
        fmul(K(guest::kFastBallFactor));
        if (fcomp(loadf32(speed)) == kBelow) call(gva::SwitchToBallEffect72, self);
    }
    if (flags(guest::kActionOutcome)) {
        call_cdecl(*this, gva::PlayBallStrikeCues, self, {p(), 1});
        call(gva::ReleaseSlot3And4Players, self);
        call_cdecl(*this, gva::SetMatchPhase, self, {guest::kFreeBallPhase});
        call_cdecl(*this, gva::ApplyBallAction, self, {p(), guest::kBallAction, 0xFFFFFFFF});
        call_cdecl(*this, gva::SetCameraShotDelay, self, {guest::kActionDelay});
        call_cdecl(*this, gva::SetPendingCameraShot, self, {gva::CameraShotViewWordBall});
        return done();
    }
    if (!flags(guest::kTakeOutcome)) return done();
    call_cdecl(*this, gva::PlayBallStrikeCues, self, {p(), 2});
    if (call_cdecl(*this, gva::IsPlayer, self, {call_cdecl(*this, gva::GetBallOwnerPlayer, self)}) != 0)
        call_cdecl(*this, gva::PickMoveBySector, self, {p(), call_cdecl(*this, gva::GetBallOwnerPlayer, self)});
    call_cdecl(*this, gva::TakeBallInPhase14, self, {p()});
    call_cdecl(*this, gva::SetCameraShotDelay, self, {call_cdecl(*this, gva::GetRefreshRate, self)});
    call_cdecl(*this, gva::SetPendingCameraShot, self, {gva::CameraShotBehindGoal});
    call(gva::ReleaseSlot3And4Players, self);
    if (load32(situation) == guest::kSituationQuiet) return done();
    guest::contact_modes(*this, [&] { return call_cdecl(*this, gva::GetAttackingSide, self); }, self);
    done();
}
