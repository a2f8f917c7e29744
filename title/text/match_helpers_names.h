#pragma once
// The match helpers of title/text (model part poses), and the animation routines they call that
// nothing builds yet, named once for their code and tests.
#include "host/core/translated.h"

GUEST_EXTERN(RunObjectModel, 0x0E07D0)
GUEST_EXTERN(GetPartMatrixPos, 0x0E07F0)
GUEST_EXTERN(CopyPart12Matrix, 0x0E0850)
GUEST_EXTERN(GetBallY, 0x0E08A0)
GUEST_EXTERN(GetPartPoint, 0x0E08B0)
GUEST_EXTERN(SetPart12FixedPose, 0x0DF9C3)
GUEST_EXTERN(SetParts11And12FixedPose, 0x0DFA63)

// Animation: a skeleton's bone matrices rebuilt from its bone records, and a model part's bone
// record and part record written.
GUEST_EXTERN(SkeletonComputeMatrices, 0x018D64)
GUEST_EXTERN(ModelSetBoneTransform, 0x0193B0)
GUEST_EXTERN(ModelSetPartPose, 0x019430)
