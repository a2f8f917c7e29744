#pragma once
// The match helpers of title/text (flat marks, model part poses, after-goal behaviours), named
// once for their code and tests.
#include "host/core/translated.h"
#include "title/math/math_names.h"

// Flat marks: placement, ageing (the main loop's step) and drawing (the frame's immediate-mode
// 3D step).
GUEST_EXTERN(PlaceFlatMarkA, 0x0E4640)
GUEST_EXTERN(PlaceFlatMarkB, 0x0E4C86)
GUEST_EXTERN(FindFreeFlatMarkA, 0x0E4C41)
GUEST_EXTERN(FindFreeFlatMarkB, 0x0E5238)
GUEST_EXTERN(UpdateFlatMarks, 0x0E527D)
GUEST_EXTERN(RenderIm3DObjects, 0x0E5871)

// Model part poses.
GUEST_EXTERN(RunObjectModel, 0x0E07D0)
GUEST_EXTERN(GetPartMatrixPos, 0x0E07F0)
GUEST_EXTERN(CopyPart12Matrix, 0x0E0850)
GUEST_EXTERN(GetBallY, 0x0E08A0)
GUEST_EXTERN(GetPartPoint, 0x0E08B0)
GUEST_EXTERN(SetPart12FixedPose, 0x0DF9C3)
GUEST_EXTERN(SetParts11And12FixedPose, 0x0DFA63)

// After-goal behaviours and their helpers.
GUEST_EXTERN(AfterGoalScorerRun, 0x0DFBAE)
GUEST_EXTERN(PickCheerState, 0x0DFEAD)
GUEST_EXTERN(WalkBackToSetupPosition, 0x0DFF36)
GUEST_EXTERN(SetWalkBackState, 0x0E00E6)
GUEST_EXTERN(AfterGoalLineUpA, 0x0E017E)
GUEST_EXTERN(MoveToLineUpPosition, 0x0E0223)
GUEST_EXTERN(SetLineUpArrivedState, 0x0E0522)
GUEST_EXTERN(AfterGoalScorerPoseA, 0x0E05B0)
GUEST_EXTERN(AfterGoalScorerPoseB, 0x0E0666)
GUEST_EXTERN(AfterGoalLineUpB, 0x0E071C)

