#pragma once
// The guest routines of the player control update (title/match/player_control), named once for
// the match code, the families above it and their tests, and the neighbours it calls that nothing
// builds yet.
#include "host/core/translated.h"

// The update of one footballer: the snapshot of the match, the hand-over upkeep, the pad switch,
// the ball owner's, the off-ball and the phase-5 sections and the closing steps
// (control_update.cpp and the section files).
GUEST_EXTERN(PlayerControlUpdate, 0x0CD20F)

// Not built yet: the address of a body part's 64-byte matrix of an object's model (0 none), and
// whether the ball touches a sphere about a model part of a player (part -2: the midpoint of
// parts 19 and 15), which makes the player the last ball owner.
GUEST_EXTERN(GetObjectPartMatrix, 0x0CB0A7)
GUEST_EXTERN(PlayerBallContact, 0x0AA370)

// Not built yet: the state pickers, the goalward and sector move pickers, the sector move plan and
// the control hand-over the sections call.
GUEST_EXTERN(SetPlayerState43, 0x0D8393)
GUEST_EXTERN(PickState230to232, 0x0D8576)
GUEST_EXTERN(PickState238to241, 0x0D85E0)
GUEST_EXTERN(PickFixedTableStateA, 0x0D8669)
GUEST_EXTERN(PickFixedTableStateB, 0x0D870A)
GUEST_EXTERN(PickFixedTableStateC, 0x0D87AB)
GUEST_EXTERN(PickFixedMoveTowardGoal, 0x0D8952)
GUEST_EXTERN(PickMoveTowardGoalByTeam, 0x0D89D6)
GUEST_EXTERN(PickMoveTowardGoalFront, 0x0D884C)
GUEST_EXTERN(PlanSectorMove, 0x0D848B)
GUEST_EXTERN(PickMoveTowardGoal, 0x0D9162)
GUEST_EXTERN(PickMoveTowardGoalB, 0x0D8F6E)
GUEST_EXTERN(PickMoveTowardGoalC, 0x0D9068)
GUEST_EXTERN(PickMoveByAltSector, 0x0D9B5D)
GUEST_EXTERN(PickMoveTowardComputedPoint, 0x0D9E15)
GUEST_EXTERN(PickMoveTowardIntercept, 0x0D9C2F)
GUEST_EXTERN(PickMoveTowardInterceptB, 0x0D9D22)
GUEST_EXTERN(HandOverControl, 0x0D9F1A)
