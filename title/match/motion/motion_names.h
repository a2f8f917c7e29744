#pragma once
// The guest routines of the player motion code (title/match/motion), named once for the match
// code, the families above it and their tests, and the match core's routines they call that
// nothing builds yet. The words they read are title/match/motion/motion_fields.h.
#include "host/core/translated.h"
#include "title/match/match_names.h"

// Points on the line from a player towards a side's goal point (goal_side_points.cpp).
GUEST_EXTERN(PointTowardSideGoal, 0x0B8D7D)
GUEST_EXTERN(PointTowardSideGoalTurned, 0x0B8E75)

// The side mode's reaction frames and marking range, and a chosen marking option made the
// entry's motion (marker_option.cpp).
GUEST_EXTERN(SideReactionFrames, 0x0BA286)
GUEST_EXTERN(SideMarkingRange, 0x0BB3E6)
GUEST_EXTERN(ApplyMarkerOption, 0x0BB43E)

// The zone point of a zone defender, the opponent standing in its zone, and a point kept away
// from the ball (zone_geometry.cpp).
GUEST_EXTERN(ComputeZonePoint, 0x0BB8CD)
GUEST_EXTERN(ZoneLineX, 0x0BBC05)
GUEST_EXTERN(FindZoneOpponent, 0x0BBD0C)
GUEST_EXTERN(KeepPointFromBall, 0x0BBE38)

// The terms of a marking option's weight by the side mode: the ramp and the opponent's flags
// (side_mode_scores.cpp).
GUEST_EXTERN(SideModeRamp, 0x0BA308)
GUEST_EXTERN(SideModeFlagScore, 0x0BA919)

// The interception time, the touchline penalty and the goal-zone term (intercept_terms.cpp).
GUEST_EXTERN(InterceptTime, 0x0B9FA9)
GUEST_EXTERN(TouchlinePenalty, 0x0BB042)
GUEST_EXTERN(GoalZoneOptionScore, 0x0BB137)

// The weight of one marking option (marker_option_weights.cpp).
GUEST_EXTERN(ScoreMarkerOption, 0x0B8F38)

// Not built yet: the match core's entry step, its side-relative clamps and tests of a point, the
// ground distance test of a player, the marking entry of a side with the turned flag, and the
// side's player nearest to a point (its IsXScaledBelow is named by
// title/match/decisions/decisions_a_names.h).
GUEST_EXTERN(SideEntryStep, 0x089503)
GUEST_EXTERN(NearestSidePlayerToPoint, 0x089BA4)
GUEST_EXTERN(PlayerWithinXZ, 0x089E22)
GUEST_EXTERN(FindSideEntryRole4Flag176, 0x08A026)
GUEST_EXTERN(IsAheadX, 0x08A101)
GUEST_EXTERN(ClampXScaled, 0x08A4E3)
GUEST_EXTERN(IsZOutside, 0x08A53E)
GUEST_EXTERN(ClampZScaled, 0x08A593)
