#pragma once
// The match helpers of title/text (model part poses), named once for their code and tests.
#include "host/core/translated.h"

GUEST_EXTERN(RunObjectModel, 0x0E07D0)
GUEST_EXTERN(GetPartMatrixPos, 0x0E07F0)
GUEST_EXTERN(CopyPart12Matrix, 0x0E0850)
GUEST_EXTERN(GetBallY, 0x0E08A0)
GUEST_EXTERN(GetPartPoint, 0x0E08B0)
GUEST_EXTERN(SetPart12FixedPose, 0x0DF9C3)
GUEST_EXTERN(SetParts11And12FixedPose, 0x0DFA63)
