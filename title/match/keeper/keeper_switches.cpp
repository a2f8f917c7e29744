// The top of the goal-defending player's behaviour: the situation switch the match logic runs
// for him every frame (a goal-line or goal-mouth spot, the reaction to the last goal, a stand-by
// state, the marks reset, or the phase switch), and the phase switch with its three small phase
// routines: the run to the goal line, the carry of the ball out to a line, and the intercept run
// asked for outside ball mode 9. Both switches go through the title's jump tables; a table target
// that is none of the known bodies is jumped to. Each call pushes the routine's own entry as its
// return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/case_labels.h"
#include "title/common/guest_conventions.h"
#include "title/match/keeper/keeper_names.h"
#include "title/match/keeper/keeper_steps.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(GetLastScoringSide, 0x0EA760)

using namespace player_record;

namespace guest {
namespace {
// The situation switch: situation - 1 (0..24) indexes the case bytes, a case the targets.
constexpr GuestVa kCaseBytes = 0x0ECA97, kCaseTargets = 0x0ECA77;
constexpr uint32_t kLastSituationIndex = 24;
constexpr GuestVa kSituationBodies[] = {0x0ECA11, 0x0ECA1F, 0x0ECA2D, 0x0ECA3B, 0x0ECA49, 0x0ECA4B, 0x0ECA59, 0x0ECA67};
enum SituationBody { kPhases, kGoalLine, kGoalMouth, kPhases6And12, kNothing, kLastScore, kStandBy, kResetMarks };
constexpr uint32_t kShotSaveSituation = 22, kShotSavePhase = 6, kLinePhase = 12;
constexpr uint32_t kLeftOut = 0x8, kFlankA = 0x40000, kFlankB = 0x20000;
constexpr uint32_t kNoScore = 0xFFFFFFFF;

// The phase switch: phase - 1 (0..13) indexes the table of twelve bodies.
constexpr GuestVa kPhaseTable = 0x0ECC88;
constexpr uint32_t kLastPhaseIndex = 13;
constexpr GuestVa kPhaseBodies[] = {0x0ECB29, 0x0ECB3A, 0x0ECB5B, 0x0ECBD6, 0x0ECC14, 0x0ECC22,
                                    0x0ECC40, 0x0ECC4E, 0x0ECC5C, 0x0ECC6A, 0x0ECC78, 0x0ECC84};
enum PhaseBody {
    kRunToLine, kCarryOrDefend, kMarkedOwner, kFirstFrameDefend, kCoverGoal, kResponseOrDefend,
    kShotSave, kReturnsOneA, kReturnsOneB, kMouthSpot, kLineSpot, kPhaseNothing
};
// The owner's bits that reset the player on the first frame of the marked-owner phase.
constexpr uint32_t kMarkedBit = 0x8000000, kMarkedBitB = 0x80000;
// The small phase routines: the goal-line spot, the line the ball is carried to, the arrival
// distance, the steering mode that runs along a heading; the ball mode without the intercept.
constexpr float kLineX = 1770.0f, kCarryX = 1500.0f;
constexpr GuestVa kArrival = 0x2313B4;
constexpr uint32_t kHeadingMode = 7, kNoResponseMode = 9;

bool left_out(Routine& rt, GuestVa player, GuestVa self) {
    return call_cdecl(rt, gva::ObjTestFlags2, self, {player, kLeftOut}) != 0;
}
bool first_frame(Routine& rt, GuestVa self) { return call_cdecl(rt, gva::GetPhaseChangeStamp, self) == 1; }

// The reset of the player on the first frame of a phase: his move words, run time and block state.
void first_frame_reset(Routine& rt, GuestVa player, GuestVa self) {
    call_cdecl(rt, gva::ClearPlayerFields704And712, self, {player});
    store32(player + kTime464, 0);
    store32(player + kBlockState, 0);
}

// The case bodies the situation switch runs in place, each also a routine of its own.
void goal_line_case(Routine& rt, GuestVa player, GuestVa self) {
    call_cdecl(rt, gva::ClearPlayerFields704And712, self, {player});
    call_cdecl(rt, gva::TakeGoalLineSpot, self, {player});
}
void goal_mouth_case(Routine& rt, GuestVa player, GuestVa self) { call_cdecl(rt, gva::TakeGoalMouthSpot, self, {player}); }
void phases_6_and_12_case(Routine& rt, GuestVa player, GuestVa self) {
    const uint32_t phase = call_cdecl(rt, gva::GetMatchPhase, self);
    if (left_out(rt, player, self)) return;
    if (call_cdecl(rt, gva::GetMatchSituation, self) == kShotSaveSituation && phase == kShotSavePhase)
        call_cdecl(rt, gva::DecideShotSave, self, {player});
    if (phase == kLinePhase) {
        if (first_frame(rt, self)) {
            call_cdecl(rt, gva::ObjClearFlags2, self, {player, kFlankA});
            call_cdecl(rt, gva::ObjClearFlags2, self, {player, kFlankB});
        }
        call_cdecl(rt, gva::TakeGoalLineSpot, self, {player});
    }
}
void last_score_case(Routine& rt, GuestVa player, GuestVa self) {
    if (left_out(rt, player, self)) return;
    const uint32_t side = call_cdecl(rt, gva::GetLastScoringSide, self);
    if (side == kNoScore) return;
    if (side == load32(player + kSide))
        call_cdecl(rt, gva::SetState294UnlessFlagged, self, {player});
    else
        call_cdecl(rt, gva::PickConcededStateOnce, self, {player});
}
void stand_by_case(Routine& rt, GuestVa player, GuestVa self) {
    call_cdecl(rt, gva::PickWeightedStateOnce, self, {player});
}
void reset_marks_case(Routine& rt, GuestVa player, GuestVa self) { call_cdecl(rt, gva::ResetPlayerMarks, self, {player}); }

// A case body at its own entry: (player), in a standard frame.
template <void (*Body)(Routine&, GuestVa, GuestVa)>
void case_entry(Routine& rt, GuestVa self) {
    frame_enter();
    Body(rt, arg32(0), self);
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// (player): the situation's behaviour for the player.
GUEST_FUNCTION(RunSituationAction, 0x0EC9D0) {
    constexpr GuestVa self = gva::RunSituationAction;
    frame_enter();
    call_cdecl(*this, gva::SituationActionSwitch, self, {arg32(0), call_cdecl(*this, gva::GetMatchSituation, self)});
    frame_leave();
    ret();
}

// (player, situation): the body the title's tables name for situations 1..25; every other
// situation resets the marks.
GUEST_FUNCTION(SituationActionSwitch, 0x0EC9E7) {
    constexpr GuestVa self = gva::SituationActionSwitch;
    frame_enter();
    const GuestVa player = arg32(0);
    const uint32_t index = arg32(1) - 1;
    if (index > guest::kLastSituationIndex) {
        guest::reset_marks_case(*this, player, self);
        frame_leave();
        return ret();
    }
    const GuestVa target = jump_table_entry(guest::kCaseTargets, load8(guest::kCaseBytes + index));
    switch (guest::case_index(target, guest::kSituationBodies)) {
    case guest::kPhases: call_cdecl(*this, gva::DecidePhaseAction, self, {player}); break;
    case guest::kGoalLine: guest::goal_line_case(*this, player, self); break;
    case guest::kGoalMouth: guest::goal_mouth_case(*this, player, self); break;
    case guest::kPhases6And12: guest::phases_6_and_12_case(*this, player, self); break;
    case guest::kNothing: break;
    case guest::kLastScore: guest::last_score_case(*this, player, self); break;
    case guest::kStandBy: guest::stand_by_case(*this, player, self); break;
    case guest::kResetMarks: guest::reset_marks_case(*this, player, self); break;
    default: return jump_indirect(target);
    }
    frame_leave();
    ret();
}

// (player): the move words cleared, the goal-line spot.
GUEST_FUNCTION(SituationCaseGoalLine, 0x0ECDA5) {
    guest::case_entry<guest::goal_line_case>(*this, gva::SituationCaseGoalLine);
}

// (player): the goal-mouth spot.
GUEST_FUNCTION(SituationCaseGoalMouth, 0x0ECAB0) {
    guest::case_entry<guest::goal_mouth_case>(*this, gva::SituationCaseGoalMouth);
}

// (player): unless left out, the shot save in situation 22 with phase 6; in phase 12 the goal-line
// spot, the dive-side bits cleared first on the phase's first frame.
GUEST_FUNCTION(SituationCasePhases6And12, 0x0ECCC0) {
    guest::case_entry<guest::phases_6_and_12_case>(*this, gva::SituationCasePhases6And12);
}

// (player): unless left out or before any goal, the scoring side's state 294 or the other side's
// state drawn once from the conceded-goal table.
GUEST_FUNCTION(ReactToLastScore, 0x0ECD55) {
    guest::case_entry<guest::last_score_case>(*this, gva::ReactToLastScore);
}

// (player): a stand-by state drawn once by weight.
GUEST_FUNCTION(SituationCaseStandBy, 0x0ECDC2) {
    guest::case_entry<guest::stand_by_case>(*this, gva::SituationCaseStandBy);
}

// (player): the steering marks reset.
GUEST_FUNCTION(SituationCaseResetMarks, 0x0ECDD3) {
    guest::case_entry<guest::reset_marks_case>(*this, gva::SituationCaseResetMarks);
}

// (player): unless left out, the body the title's table names for phases 1..14.
GUEST_FUNCTION(DecidePhaseAction, 0x0ECAC1) {
    constexpr GuestVa self = gva::DecidePhaseAction;
    frame_enter(8);
    const GuestVa phase = cpu.ebp - 4, owner = cpu.ebp - 8;
    const GuestVa player = arg32(0);
    store32(phase, call_cdecl(*this, gva::GetMatchPhase, self));
    store32(owner, call_cdecl(*this, gva::GetBallOwnerPlayer, self));
    if (guest::left_out(*this, player, self) || load32(phase) - 1 > guest::kLastPhaseIndex) {
        frame_leave();
        return ret();
    }
    const GuestVa target = jump_table_entry(guest::kPhaseTable, load32(phase) - 1);
    switch (guest::case_index(target, guest::kPhaseBodies)) {
    case guest::kRunToLine: call_cdecl(*this, gva::RunToGoalLine, self, {player}); break;
    case guest::kCarryOrDefend:
        if (call_cdecl(*this, gva::CarryBallToLine, self, {player}) == 0)
            call_cdecl(*this, gva::DecideGoalDefence, self, {player});
        break;
    case guest::kMarkedOwner:
        if (guest::first_frame(*this, self) && call_cdecl(*this, gva::IsPlayer, self, {load32(owner)}) != 0 &&
            (call_cdecl(*this, gva::ObjTestFlags, self, {load32(owner), guest::kMarkedBit}) != 0 ||
             call_cdecl(*this, gva::ObjTestFlags, self, {load32(owner), guest::kMarkedBitB}) != 0))
            guest::first_frame_reset(*this, player, self);
        call_cdecl(*this, gva::PhaseCaseMarkedOwner, self, {player});
        break;
    case guest::kFirstFrameDefend:
        if (guest::first_frame(*this, self)) guest::first_frame_reset(*this, player, self);
        call_cdecl(*this, gva::DecideGoalDefence, self, {player});
        break;
    case guest::kCoverGoal: call_cdecl(*this, gva::PhaseCaseCoverGoal, self, {player}); break;
    case guest::kResponseOrDefend:
        if (call_cdecl(*this, gva::TryPhaseResponse, self, {player}) == 0)
            call_cdecl(*this, gva::DecideGoalDefence, self, {player});
        break;
    case guest::kShotSave: call_cdecl(*this, gva::DecideShotSave, self, {player}); break;
    // These two call a title routine that ignores the player and only returns 1, into a routine
    // with no result: nothing to do.
    case guest::kReturnsOneA:
    case guest::kReturnsOneB: break;
    case guest::kMouthSpot: call_cdecl(*this, gva::TakeGoalMouthSpot, self, {player}); break;
    case guest::kLineSpot: call_cdecl(*this, gva::TakeGoalLineSpot, self, {player}); break;
    case guest::kPhaseNothing: break;
    default: return jump_indirect(target);
    }
    frame_leave();
    ret();
}

// (player): eax 1 when, outside ball mode 9 and with the ball outside the side's far half, the
// intercept decision took over; the first frame of a phase resets the player either way.
GUEST_FUNCTION(TryPhaseResponse, 0x0ED82A) {
    constexpr GuestVa self = gva::TryPhaseResponse;
    frame_enter(8);
    const GuestVa mode = cpu.ebp - 4, result = cpu.ebp - 8;
    const GuestVa player = arg32(0);
    store32(mode, call_cdecl(*this, gva::GetBallMode, self));
    if (guest::first_frame(*this, self)) guest::first_frame_reset(*this, player, self);
    store32(result, 0);
    if (load32(mode) != guest::kNoResponseMode &&
        call_cdecl(*this, gva::IsBallInAttackedHalf, self, {load32(player + kSide)}) != 1)
        store32(result, call_cdecl(*this, gva::DecideInterceptRun, self, {player}) != 0 ? 1 : 0);
    cpu.eax = load32(result);
    frame_leave();
    ret();
}

// (player): the facing, the target on the goal line 1770 out, the graded approach; eax 1.
GUEST_FUNCTION(RunToGoalLine, 0x0ED8C5) {
    constexpr GuestVa self = gva::RunToGoalLine;
    frame_enter();
    const GuestVa player = arg32(0);
    call_cdecl(*this, gva::FaceBallOrOwner, self, {player});
    call_cdecl(*this, gva::Vec4Set, self,
               {player + kTarget, float_arg(guest::kLineX * keeper::end_sign(*this, player, self)), float_arg(0.0f),
                float_arg(0.0f)});
    call_cdecl(*this, gva::ApproachTargetGraded, self, {player});
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (player): eax 0 for everyone but the ball owner. The owner at the line 1500 out (at most the
// arrival distance from it) faces the far goal with his marks reset; short of it he runs along the
// heading towards it. The target point is left as it is. eax 1.
GUEST_FUNCTION(CarryBallToLine, 0x0ED929) {
    constexpr GuestVa self = gva::CarryBallToLine;
    frame_enter(36);
    const GuestVa line = cpu.ebp - 16, offset = cpu.ebp - 32, len = cpu.ebp - 36;
    const GuestVa player = arg32(0);
    if (load32(player + kOwnIndex) != call_cdecl(*this, gva::GetBallOwner, self)) {
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    call_cdecl(*this, gva::Vec4Set, self,
               {line, float_arg(guest::kCarryX * keeper::end_sign(*this, player, self)), float_arg(0.0f),
                load32(player + kPosZ)});
    call_cdecl(*this, gva::Vec3Sub, self, {offset, line, player + kPosition});
    call_cdecl(*this, gva::Vec3Length, self, {offset});
    fstp_f32(len);
    fld_f32(len);
    if (fcomp(K(guest::kArrival)) & (kBelow | kEqual)) {
        call_cdecl(*this, gva::FaceFarGoal, self, {player});
        call_cdecl(*this, gva::ResetPlayerMarks, self, {player});
    } else {
        store32(player + kSteerMode, guest::kHeadingMode);
        call_cdecl(*this, gva::Vec3AngleXZ, self, {offset});
        fstp_f32(player + kMoveHeading);
    }
    cpu.eax = 1;
    frame_leave();
    ret();
}
