// The goal-defending player's defence of his goal: the run out to meet a ball whose predicted
// meeting point lies in an end box, the general goal defence (the run out of phase 4, or the
// block-out answer or the cover target, then the two fixed moves against a close owner or a
// reachable ball), the reaction to an opposing owner marked by the match logic (guarding the goal
// or going for BallState vector 6), and holding the cover position with the intercept run of a
// slot-6 player. Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/match/keeper/keeper_names.h"
#include "title/match/keeper/keeper_steps.h"
#include "title/match/motion/motion_names.h"
#include "title/match/player_record.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(GetFrameStep, 0x0E9C77)

using namespace player_record;

namespace guest {
namespace {
constexpr GuestVa kZero = 0x2311D8;
// The frame step of the flow block, and the two factors of the prediction's speed.
constexpr GuestVa kFlowFrameStep = 0x29425C, kSpeedFactorA = 0x2323A4, kSpeedFactorB = 0x232370;
// The intercept run: the end boxes (|x| above the inner limit and at most the goal line, |z| at
// most the half-width), the prediction's ranges and extra, the crowding radius, the ball modes
// that allow a run near other players and the one that forbids any.
constexpr float kBoxHalfWidth = 648.0f, kInnerLimitPhase6 = 1494.0f, kInnerLimit = 1413.0f;
constexpr float kRangeA = 250.0f, kRangeB = 74.0f, kExtra = 5.0f, kCrowding = 250.0f;
constexpr uint32_t kPhase6 = 6, kNoRunMode = 14;
constexpr uint32_t kCrowdedModes[] = {1, 16, 18, 3};
constexpr GuestVa kMeetDistance = 0x23250C;
// The goal defence: the phase of the run out, the owner's bit for it, the prediction's range,
// the block states and the fixed move against a close owner.
constexpr uint32_t kRunOutPhase = 4, kRunOutBit = 0x40000000;
constexpr float kRunOutRange = 7.0f;
constexpr uint32_t kNoBlock = 0, kBlocking = 0xFFFFFFFF, kCloseOwnerMove = 231;
// The marked owner: marked, and marked to be guarded against; the reach distance to vector 6.
constexpr uint32_t kMarkedBit = 0x8000000, kGuardBit = 0x10000000;
constexpr GuestVa kReachVec6 = 0x232268;
// The cover position: the phase sequence that sends the player to his line, its ball mode.
constexpr uint32_t kLinePhase = 5, kLinePrevPhase = 8, kLineMode = 6;
// The word after the block state that a phase's first frame clears.
constexpr uint32_t kWord636 = kBlockState + 4;

// The speed of a prediction: a frame step times the two factors, pushed as an f32 argument.
void push_speed(Routine& rt) {
    rt.fmul(K(kSpeedFactorA));
    rt.fmul(K(kSpeedFactorB));
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
}

// |the float word at va| through AbsF, compared with a limit.
X87Outcome abs_compare(Routine& rt, GuestVa va, float limit, GuestVa self) {
    call_cdecl(rt, gva::AbsF, self, {load32(va)});
    return rt.fcomp(limit);
}

// The body of GuardGoalWhenBallAway: outside the side's far half, no block, the guard target and
// the graded approach.
void guard_goal(Routine& rt, GuestVa player, GuestVa self) {
    if (call_cdecl(rt, gva::IsBallInAttackedHalf, self, {load32(player + kSide)}) == 1) return;
    store32(player + kBlockState, 0);
    call_cdecl(rt, gva::SetGoalGuardTarget, self, {player});
    call_cdecl(rt, gva::ApproachTargetGraded, self, {player});
}
}  // namespace
}  // namespace guest

// (player): eax 1 while a run is under way (a run time and a move), or when a run starts to the
// predicted meeting point: in an end box, reached in time, nobody else near it unless the ball
// mode allows it, close enough and the ball not in mode 14. Any other answer 0, the run time 0.
GUEST_FUNCTION(DecideInterceptRun, 0x0EEC4F) {
    constexpr GuestVa self = gva::DecideInterceptRun;
    frame_enter(44);
    const GuestVa mode = cpu.ebp - 4, meet = cpu.ebp - 20, offset = cpu.ebp - 36, t = cpu.ebp - 40,
                  dist = cpu.ebp - 44;
    const GuestVa player = arg32(0);
    store32(mode, call_cdecl(*this, gva::GetBallMode, self));
    fld_f32(player + kTime464);
    if ((fcomp(K(guest::kZero)) & kAbove) && load_s32(player + kPlanState) > 0) {
        cpu.eax = 1;
        frame_leave();
        return ret();
    }
    // t = PredictBallInterception(player, speed, 250.0, 74.0, X, &+464, 5.0).
    push32(float_arg(guest::kExtra));
    push32(player + kTime464);
    push32(meet);
    push32(float_arg(guest::kRangeB));
    push32(float_arg(guest::kRangeA));
    fld_f32(guest::kFlowFrameStep);
    guest::push_speed(*this);
    push32(player);
    call(gva::PredictBallInterception, self);
    pop_args(28);
    fstp_f32(t);

    auto fail = [&] {
        store32(player + kTime464, float_arg(0.0f));
        cpu.eax = 0;
        frame_leave();
        ret();
    };
    fld_f32(t);
    if (!(fcomp(K(guest::kZero)) & (kAbove | kEqual))) return fail();
    if (!(guest::abs_compare(*this, meet, keeper::kGoalLineX, self) & (kBelow | kEqual))) return fail();
    const float inner = call_cdecl(*this, gva::GetMatchPhase, self) == guest::kPhase6 ? guest::kInnerLimitPhase6
                                                                                       : guest::kInnerLimit;
    if (!(guest::abs_compare(*this, meet, inner, self) & kAbove)) return fail();
    if (!(guest::abs_compare(*this, meet + 8, guest::kBoxHalfWidth, self) & (kBelow | kEqual))) return fail();
    fld_f32(player + kTime464);
    if (!(fcomp(K(guest::kZero)) & kAbove) || load_s32(player + kPlanState) > 0) return fail();
    call_cdecl(*this, gva::RoundToInt, self, {load32(player + kTime464)});
    fstp_f32(player + kTime464);
    call_cdecl(*this, gva::Vec3Sub, self, {offset, meet, player + kPosition});
    call_cdecl(*this, gva::Vec3Length, self, {offset});
    fstp_f32(dist);
    if (call_cdecl(*this, gva::CountPlayersNearPoint, self, {player, meet, float_arg(guest::kCrowding)}) != 0) {
        bool allowed = false;
        for (const uint32_t m : guest::kCrowdedModes) allowed = allowed || load32(mode) == m;
        if (!allowed) return fail();
    }
    fld_f32(dist);
    if (!(fcomp(K(guest::kMeetDistance)) & kBelow)) return fail();
    if (call_cdecl(*this, gva::GetBallMode, self) == guest::kNoRunMode) return fail();
    call_cdecl(*this, gva::Vec3Copy, self, {player + kTarget, meet});
    call_cdecl(*this, gva::RunToTarget, self, {player});
    call_cdecl(*this, gva::PlanReachMoveByHeight, self, {player, load32(t), load32(player + kTarget + 4)});
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (player): in phase 4 against an owner with bit 0x40000000 while vector 6 lies in the end box,
// the run out goes on while the run time lasts, else the predicted meeting point becomes the
// target (or, with no meeting, the cover target). Otherwise the player faces the ball, follows
// the block-out answer (a block state of 1 or 2 becomes -1 on arrival) or the cover target, and
// starts move 231 against a close opposing owner, else move 523 with the ball in reach.
GUEST_FUNCTION(DecideGoalDefence, 0x0ECFA4) {
    constexpr GuestVa self = gva::DecideGoalDefence;
    frame_enter(28);
    const GuestVa phase = cpu.ebp - 4, owner = cpu.ebp - 8, meet = cpu.ebp - 24, later = cpu.ebp - 28;
    const GuestVa player = arg32(0);
    store32(phase, call_cdecl(*this, gva::GetMatchPhase, self));
    store32(owner, call_cdecl(*this, gva::GetBallOwnerPlayer, self));
    if (call_cdecl(*this, gva::IsPlayer, self, {load32(owner)}) != 0 && load32(phase) == guest::kRunOutPhase &&
        call_cdecl(*this, gva::ObjTestFlags, self, {load32(owner), guest::kRunOutBit}) != 0 &&
        call_cdecl(*this, gva::IsBallTargetInEndBox, self, {load32(player + kSide)}) != 0) {
        fld_f32(player + kTime464);
        if (fcomp(K(guest::kZero)) & kAbove) {
            call_cdecl(*this, gva::ApproachTargetChecked, self, {player, 0});
            frame_leave();
            return ret();
        }
        // r = PredictBallInterception(player, s, FC8 - FC4, 7.0, P, &+464, 0).
        push32(0);
        push32(player + kTime464);
        push32(meet);
        push32(float_arg(guest::kRunOutRange));
        call(gva::GetBallFC8, self);
        fstp_f32(later);
        call(gva::GetBallFC4, self);
        fsubr(loadf32(later));
        cpu.esp -= 4;
        fstp_f32(cpu.esp);
        call(gva::GetFrameStep, self);
        guest::push_speed(*this);
        push32(player);
        call(gva::PredictBallInterception, self);
        pop_args(28);
        if (fcomp(K(guest::kZero)) & (kAbove | kEqual)) {
            call_cdecl(*this, gva::Vec3Copy, self, {player + kTarget, meet});
            call_cdecl(*this, gva::PlanReachMoveByHeight, self,
                       {player, load32(player + kTime464), load32(player + kTarget + 4)});
        } else {
            call_cdecl(*this, gva::ComputeGoalCoverTarget, self, {player});
            call_cdecl(*this, gva::ApproachTargetGraded, self, {player});
        }
        frame_leave();
        return ret();
    }
    call_cdecl(*this, gva::FaceBallOrOwner, self, {player});
    if (call_cdecl(*this, gva::DecideBlockOut, self, {player}) == 1) {
        if (load32(player + kBlockState) == guest::kNoBlock || load32(player + kBlockState) == guest::kBlocking)
            call_cdecl(*this, gva::ApproachTargetGraded, self, {player});
        else if (call_cdecl(*this, gva::ApproachTargetChecked, self, {player, 0}) == 1)
            store32(player + kBlockState, guest::kBlocking);
    } else {
        call_cdecl(*this, gva::ComputeGoalCoverTarget, self, {player});
        call_cdecl(*this, gva::ApproachTargetGraded, self, {player});
    }
    if (call_cdecl(*this, gva::OpposingOwnerNear, self, {player}) == 1) {
        store32(player + kPlanState, guest::kCloseOwnerMove);
        store32(player + kPlanFrames, 0);
    } else if (call_cdecl(*this, gva::BallWithinReach, self, {player}) == 1) {
        call_cdecl(*this, gva::SetPlayerMove523, self, {player});
    }
    frame_leave();
    ret();
}

// (player): outside the side's far half, no block, the guard target and the graded approach.
GUEST_FUNCTION(GuardGoalWhenBallAway, 0x0ECF61) {
    frame_enter();
    guest::guard_goal(*this, arg32(0), gva::GuardGoalWhenBallAway);
    frame_leave();
    ret();
}

// (player): with a ball owner, no move under way and the ball outside the side's far half: the
// goal defence, unless the owner is an opponent marked with bit 0x8000000; against one marked to
// be guarded against too the goal guarded; else near vector 6 a reachable ball reached for (the
// facing turned to it, move 523) or vector 6 run to, and farther off the goal defence.
GUEST_FUNCTION(PhaseCaseMarkedOwner, 0x0ECDE4) {
    constexpr GuestVa self = gva::PhaseCaseMarkedOwner;
    frame_enter(24);
    const GuestVa owner = cpu.ebp - 4, offset = cpu.ebp - 20, len = cpu.ebp - 24;
    const GuestVa player = arg32(0);
    store32(owner, call_cdecl(*this, gva::GetBallOwnerPlayer, self));
    if (call_cdecl(*this, gva::IsPlayer, self, {load32(owner)}) == 0 || load_s32(player + kPlanState) >= 1 ||
        call_cdecl(*this, gva::IsBallInAttackedHalf, self, {load32(player + kSide)}) == 1) {
        frame_leave();
        return ret();
    }
    if (load32(player + kSide) == load32(load32(owner) + kSide) ||
        call_cdecl(*this, gva::ObjTestFlags, self, {load32(owner), guest::kMarkedBit}) == 0) {
        call_cdecl(*this, gva::DecideGoalDefence, self, {player});
    } else if (call_cdecl(*this, gva::ObjTestFlags, self, {load32(owner), guest::kGuardBit}) != 0) {
        guest::guard_goal(*this, player, self);
    } else {
        call_cdecl(*this, gva::Vec3Sub, self, {offset, call_cdecl(*this, gva::GetBallVec6, self), player + kPosition});
        call_cdecl(*this, gva::Vec3Length, self, {offset});
        fstp_f32(len);
        fld_f32(len);
        if (fcomp(K(guest::kReachVec6)) & kBelow) {
            if (call_cdecl(*this, gva::BallWithinReach, self, {player}) == 1) {
                call_cdecl(*this, gva::ResetPlayerMarks, self, {player});
                call_cdecl(*this, gva::Vec3AngleXZ, self, {offset});
                fstp_f32(player + kAltHeading);
                call_cdecl(*this, gva::Vec3AngleXZ, self, {offset});
                fstp_f32(player + kHeading);
                call_cdecl(*this, gva::SetPlayerMove523, self, {player});
            } else {
                call_cdecl(*this, gva::Vec3Copy, self, {player + kTarget, call_cdecl(*this, gva::GetBallVec6, self)});
                call_cdecl(*this, gva::ApproachTargetChecked, self, {player, 0});
            }
        } else {
            call_cdecl(*this, gva::DecideGoalDefence, self, {player});
        }
    }
    frame_leave();
    ret();
}

// (player): eax 1 when, with the ball outside the side's far half and a slot-6 player, the
// intercept decision answers exactly 1; else 0 (the decision not asked).
GUEST_FUNCTION(TrySlot6Response, 0x0EDD2D) {
    constexpr GuestVa self = gva::TrySlot6Response;
    frame_enter(8);
    const GuestVa m6 = cpu.ebp - 4, result = cpu.ebp - 8;
    store32(m6, call_cdecl(*this, gva::GetMatchSlot6Player, self));
    store32(result, 0);
    if (call_cdecl(*this, gva::IsBallInAttackedHalf, self, {load32(arg32(0) + kSide)}) == 0 &&
        call_cdecl(*this, gva::IsPlayer, self, {load32(m6)}) != 0)
        store32(result, call_cdecl(*this, gva::DecideInterceptRun, self, {arg32(0)}) == 1 ? 1 : 0);
    cpu.eax = load32(result);
    frame_leave();
    ret();
}

// (player): the first frame of a phase clears the move, the run time and the block words; phase 5
// after 8 in ball mode 6 sends the player to his goal line; otherwise, not running out and with
// no move, the slot-6 response, failing it the cover target, the graded approach and the facing.
GUEST_FUNCTION(PhaseCaseCoverGoal, 0x0ED1B3) {
    constexpr GuestVa self = gva::PhaseCaseCoverGoal;
    frame_enter(12);
    const GuestVa mode = cpu.ebp - 4, phase = cpu.ebp - 8, prev = cpu.ebp - 12;
    const GuestVa player = arg32(0);
    store32(mode, call_cdecl(*this, gva::GetBallMode, self));
    store32(phase, call_cdecl(*this, gva::GetMatchPhase, self));
    store32(prev, call_cdecl(*this, gva::GetPrevMatchPhase, self));
    if (call_cdecl(*this, gva::GetPhaseChangeStamp, self) == 1) {
        call_cdecl(*this, gva::ClearPlayerFields704And712, self, {player});
        store32(player + kTime464, 0);
        store32(player + kBlockState, 0);
        store32(player + guest::kWord636, 0);
    }
    if (load32(phase) == guest::kLinePhase && load32(prev) == guest::kLinePrevPhase && load32(mode) == guest::kLineMode) {
        call_cdecl(*this, gva::FaceBallOrOwner, self, {player});
        call_cdecl(*this, gva::SetGoalLineTarget, self, {player});
        call_cdecl(*this, gva::ApproachTargetGraded, self, {player});
    } else {
        fld_f32(player + kTime464);
        if ((fcomp(K(guest::kZero)) & (kBelow | kEqual)) && load_s32(player + kPlanState) < 1 &&
            call_cdecl(*this, gva::TrySlot6Response, self, {player}) == 0) {
            call_cdecl(*this, gva::ComputeGoalCoverTarget, self, {player});
            call_cdecl(*this, gva::ApproachTargetGraded, self, {player});
            call_cdecl(*this, gva::FaceBallOrOwner, self, {player});
        }
    }
    frame_leave();
    ret();
}
