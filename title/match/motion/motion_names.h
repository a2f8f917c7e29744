#pragma once
// The guest routines of the player motion code (title/match/motion), named once for the match
// code, the families above it and their tests. The words they read are
// title/match/motion/motion_fields.h.
#include "host/core/translated.h"
#include "title/match/match_names.h"
#include "title/match/state/state_names.h"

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

// Which entry of a side marks the opposing side's focus player, the side's player who can reach
// the ball's path, and the random time margin of the interception test (marking_assignment.cpp).
GUEST_EXTERN(AssignMarkerTarget, 0x0B9659)
GUEST_EXTERN(PickInterceptor, 0x0B9D2C)
GUEST_EXTERN(SideTimeMargin, 0x0BB20D)

// The marking root and its option builders (marker_step.cpp).
GUEST_EXTERN(MarkerEntryStep, 0x0B84B0)
GUEST_EXTERN(ChooseMarkerOption, 0x0B8730)
GUEST_EXTERN(HoldStationPoint, 0x0B8BEC)
GUEST_EXTERN(HoldStationPointByBall, 0x0B8C7D)

// The zone root, its option and the option made the entry's motion (zone_step.cpp).
GUEST_EXTERN(ZoneEntryStep, 0x0BB5DA)
GUEST_EXTERN(ChooseZoneOption, 0x0BB7F4)
GUEST_EXTERN(ApplyZoneOption, 0x0BBED5)
