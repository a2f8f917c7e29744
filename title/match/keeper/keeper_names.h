#pragma once
// The guest routines of the goal-defending player (title/match/keeper), named once for the match
// code, the families above it and their tests, and the neighbours they call that nothing builds
// yet.
#include "host/core/translated.h"
#include "title/match/ball_action/ball_action_names.h"
#include "title/match/match_names.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"

// Steering towards the target point and the reset of the steering marks (keeper_steering.cpp).
GUEST_EXTERN(ApproachTarget, 0x0EE95F)
GUEST_EXTERN(ApproachTargetGraded, 0x0EEA10)
GUEST_EXTERN(ApproachTargetChecked, 0x0EEB87)
GUEST_EXTERN(RunToTarget, 0x0EEED6)
GUEST_EXTERN(ResetPlayerMarks, 0x0F0277)

// Whether an opposing owner is close and the ball within reach; the state picks guarded by the
// flag word's first bit (keeper_steering.cpp).
GUEST_EXTERN(OpposingOwnerNear, 0x0EEF56)
GUEST_EXTERN(BallWithinReach, 0x0EF012)
GUEST_EXTERN(SetState294UnlessFlagged, 0x0EF6CB)
GUEST_EXTERN(PickConcededStateOnce, 0x0EF6F9)

// The helpers other parts of the title call: the ball handed over in phase 14, the other side's
// last player and its move, a state by distance (keeper_helpers.cpp).
GUEST_EXTERN(TakeBallInPhase14, 0x0F03C6)
GUEST_EXTERN(GetOpposingLastPlayer, 0x0F05B6)
GUEST_EXTERN(ResetOpposingLastPlayerMove, 0x0F05D7)
GUEST_EXTERN(PickNearOrRandomState, 0x0F0644)

// The fixed spots at the goal, the dive-side flags and the facing helpers (keeper_spots.cpp).
GUEST_EXTERN(TakeGoalMouthSpot, 0x0EDA2F)
GUEST_EXTERN(TakeGoalLineSpot, 0x0EDAF9)
GUEST_EXTERN(SetFlankFlagsFromMate, 0x0EDBF0)
GUEST_EXTERN(SetGoalLineTarget, 0x0EDCE6)
GUEST_EXTERN(FaceBallOrOwner, 0x0F02A3)
GUEST_EXTERN(FaceFarGoal, 0x0F0353)

// The cover position and the guard spot (keeper_targets.cpp), the block-out decision
// (keeper_block.cpp).
GUEST_EXTERN(SetGoalGuardTarget, 0x0EE1D8)
GUEST_EXTERN(ComputeGoalCoverTarget, 0x0EE4A5)
GUEST_EXTERN(DecideBlockOut, 0x0EDDC4)

// Where the ball crosses the player's plane and the zone of the crossing (keeper_crossing.cpp);
// the moves chosen from the sector and zone tables, by height and by a side's chance
// (keeper_moves.cpp); the save move drawn from the zone's move lists (keeper_animation.cpp).
GUEST_EXTERN(PredictStraightPlaneCrossing, 0x0F03F6)
GUEST_EXTERN(ComputeCrossingZone, 0x0EFFBA)
GUEST_EXTERN(ComputeCrossingZoneCurved, 0x0EFD99)
GUEST_EXTERN(SetSectorMove, 0x0EF14A)
GUEST_EXTERN(PlanZoneMove, 0x0EF2AD)
GUEST_EXTERN(SetPlayerMove523, 0x0EF52C)
GUEST_EXTERN(PlanReachMoveByHeight, 0x0EF558)
GUEST_EXTERN(RollSideChance, 0x0EFBDB)
GUEST_EXTERN(PlayZoneAnimation, 0x0EF7B6)

// The run out to meet the ball, the goal defence, the marked-owner and cover phases with the goal
// guard and the slot-6 response (keeper_defence.cpp); the shot save (keeper_save.cpp); the phase
// switch with its small phase routines and the situation switch with its case bodies
// (keeper_switches.cpp).
GUEST_EXTERN(DecideInterceptRun, 0x0EEC4F)
GUEST_EXTERN(DecideGoalDefence, 0x0ECFA4)
GUEST_EXTERN(PhaseCaseMarkedOwner, 0x0ECDE4)
GUEST_EXTERN(GuardGoalWhenBallAway, 0x0ECF61)
GUEST_EXTERN(PhaseCaseCoverGoal, 0x0ED1B3)
GUEST_EXTERN(TrySlot6Response, 0x0EDD2D)
GUEST_EXTERN(DecideShotSave, 0x0ED2A0)
GUEST_EXTERN(DecidePhaseAction, 0x0ECAC1)
GUEST_EXTERN(TryPhaseResponse, 0x0ED82A)
GUEST_EXTERN(RunToGoalLine, 0x0ED8C5)
GUEST_EXTERN(CarryBallToLine, 0x0ED929)
GUEST_EXTERN(RunSituationAction, 0x0EC9D0)
GUEST_EXTERN(SituationActionSwitch, 0x0EC9E7)
GUEST_EXTERN(SituationCaseGoalLine, 0x0ECDA5)
GUEST_EXTERN(SituationCaseGoalMouth, 0x0ECAB0)
GUEST_EXTERN(SituationCasePhases6And12, 0x0ECCC0)
GUEST_EXTERN(ReactToLastScore, 0x0ECD55)
GUEST_EXTERN(SituationCaseStandBy, 0x0ECDC2)
GUEST_EXTERN(SituationCaseResetMarks, 0x0ECDD3)

