#pragma once
// The routines of title/engine/keyframe by their guest addresses, named once for the files that call them.
#include "host/core/translated.h"

GUEST_EXTERN(EngStdKeyFrameAdd, 0xFE111E14)
GUEST_EXTERN(EngStdKeyFrameBlend, 0xFE111E10)
GUEST_EXTERN(EngStdKeyFrameInterpolate, 0xFE111E0C)
GUEST_EXTERN(EngStdKeyFrameStreamRead, 0xFE111E1C)   // (stream, animation) -> animation or 0
GUEST_EXTERN(EngStdKeyFrameStreamSize, 0xFE111E24)   // (animation) -> bytes
GUEST_EXTERN(EngStdKeyFrameStreamWrite, 0xFE111E20)  // (animation, stream) -> 1 or 0
GUEST_EXTERN(EngStdKeyFrameSub, 0xFE111E18)
GUEST_EXTERN(EngStdKeyFrameToMatrix, 0xFE111E00)
