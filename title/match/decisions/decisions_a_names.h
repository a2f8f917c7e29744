#pragma once
// The guest routines of the first task decisions of the outfield players (title/match/decisions),
// named once for the match code, the families above it and their tests, and the neighbours they
// call that nothing builds yet.
#include "host/core/translated.h"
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

// Not built yet: the match core's weighted pick over the candidate table and its side-relative
// tests and sign.
GUEST_EXTERN(RandomTreePick, 0x088B18)
GUEST_EXTERN(IsXScaledBelow, 0x08A204)
GUEST_EXTERN(IsZScaledAbove, 0x08A295)
GUEST_EXTERN(ScaledSignOfZOffset, 0x08A359)
