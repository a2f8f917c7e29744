#pragma once
// The guest routines of the first task decisions of the outfield players (title/match/decisions),
// named once for the match code, the families above it and their tests. The second decision code
// they hand over to is named by title/match/decisions/decisions_b_names.h.
#include "host/core/translated.h"
#include "title/match/decisions/decisions_b_names.h"
#include "title/match/match_names.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"

// The tuning values of a side's level (side_levels.cpp).
GUEST_EXTERN(SideLevelKindOffset, 0x1077DD)
GUEST_EXTERN(SideLevelScaledFactor, 0x107883)
GUEST_EXTERN(SideLevelRange, 0x1078E9)
GUEST_EXTERN(SideLevelDelay, 0x10796B)
GUEST_EXTERN(SideLevelHold, 0x1079E4)
GUEST_EXTERN(SideLevelPercent, 0x107A64)

// The safety grade of a lane against the opposing side (lane_safety.cpp).
GUEST_EXTERN(RateLaneSafety, 0x1063D2)

// The entry's anchor point and forward probe (entry_anchor.cpp).
GUEST_EXTERN(ProbeForwardChance, 0x1074EB)
GUEST_EXTERN(UpdateEntryAnchor, 0x1075F8)

// The step candidates (step_task.cpp).
GUEST_EXTERN(ProposeStepTask, 0x10497A)

// When a threatening opponent comes into contact, and the opponent an entry watches
// (watched_opponent.cpp).
GUEST_EXTERN(ContactTime, 0x107176)
GUEST_EXTERN(FindWatchedOpponent, 0x10737E)

// The scores of a run direction: toward the entry's anchor, against the watched opponent's path,
// the facing gate and the veto of close flagged players (run_scores.cpp).
GUEST_EXTERN(ScoreFacingGate, 0x106AA5)
GUEST_EXTERN(ScoreCloseFlaggedPlayers, 0x106B40)
GUEST_EXTERN(ScoreDirectionToAnchor, 0x106E6E)
GUEST_EXTERN(ScoreDirectionVsWatchedPath, 0x106F3A)

// The run candidates round the player and the answers to a watched opponent
// (run_candidates.cpp), and the move maker over them (move_task.cpp).
GUEST_EXTERN(ProposeDirectionalRuns, 0x104089)
GUEST_EXTERN(ProposeWatchedOpponentResponse, 0x10457B)
GUEST_EXTERN(ProposeMoveTask, 0x103560)

// The scores of a pass: the line past the opposing players, the direction toward the goal and
// forward, the lofted ball's flight against the opponents and towards the goal (pass_scores.cpp),
// and the pass maker over them (pass_task.cpp).
GUEST_EXTERN(ScorePlayersAlongLine, 0x1051FF)
GUEST_EXTERN(ScoreDirectionToGoal, 0x106CC9)
GUEST_EXTERN(ScoreDirectionForward, 0x105070)
GUEST_EXTERN(ScoreBallPathInterception, 0x1056DD)
GUEST_EXTERN(RateLoftedBallToGoal, 0x105E8A)
GUEST_EXTERN(ProposePassTask, 0x1039A9)

// The task pick among the three makers, the level penalty and the application of the winner
// (task_pick.cpp).
GUEST_EXTERN(PickEntryTask, 0x1033D0)
GUEST_EXTERN(PenaliseTaskByLevel, 0x107744)
GUEST_EXTERN(ApplyEntryTask, 0x107AAE)

// Decision root A and the ball chase (decision_root_a.cpp).
GUEST_EXTERN(DecideEntryTaskA, 0x102EB0)
GUEST_EXTERN(PlanBallChaseTask, 0x1031B3)

// Decision root B, its support test and the support point next to the focus player
// (support_role.cpp).
GUEST_EXTERN(DecideEntryTaskB, 0x107D56)
GUEST_EXTERN(TestSupportRole, 0x108010)
GUEST_EXTERN(ComputeSupportPoint, 0x1081DE)

