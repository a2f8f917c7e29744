#pragma once
// The guest routines of the second decision code of the outfield players (title/match/decisions):
// the decision root and its group selectors, the focus-lane handlers, the point pickers, the
// application of a decision, the ball-owner link decisions and the situation heading, named once
// for the match code, the families above it and their tests, and the group handlers.
#include "host/core/translated.h"

// The decision root of a side entry and the seven group selectors it hands an entry to
// (decision_root_b.cpp).
GUEST_EXTERN(DecisionRoot, 0x108536)
GUEST_EXTERN(GroupSelector1, 0x108997)
GUEST_EXTERN(GroupSelector2, 0x10948F)
GUEST_EXTERN(GroupSelector3, 0x1098D0)
GUEST_EXTERN(GroupSelector4, 0x109E9C)
GUEST_EXTERN(GroupSelector5, 0x10B49C)
GUEST_EXTERN(GroupSelector6, 0x10C188)
GUEST_EXTERN(GroupSelector7, 0x10D2D7)

// The focus-lane handlers, the fourth case of every selector (focus_lane.cpp).
GUEST_EXTERN(FocusLaneHandlerA, 0x10F830)
GUEST_EXTERN(FocusLaneHandlerB, 0x10F95F)
GUEST_EXTERN(FocusLaneHandlerC, 0x10FAFA)

// A point made a decision record, and a decision written into the entry (point_decisions.cpp).
GUEST_EXTERN(PickPointDecision1, 0x10F1D0)
GUEST_EXTERN(PickPointDecision2, 0x10F31C)
GUEST_EXTERN(PickPointDecision3, 0x10F468)
GUEST_EXTERN(ApplyDecision, 0x10875F)

// The button codes for the link from the ball owner (owner_links.cpp) and the heading of match
// situations 14, 15 and 22 (situation_heading.cpp).
GUEST_EXTERN(DecideOwnerLinkFlagA, 0x10DFC0)
GUEST_EXTERN(DecideOwnerLinkFlagB, 0x10E163)
GUEST_EXTERN(DecideOwnerLinkFlagC, 0x10E32D)
GUEST_EXTERN(DecideOwnerLinkFlagD, 0x10E56E)
GUEST_EXTERN(DecideSituationHeading, 0x10E744)

// The lane-target handlers of groups 1 to 3 (lane_targets.cpp), group 1's kind-choosing handler
// (group1_kinds.cpp) and group 3's circle-angle handler (circle_angle.cpp).
GUEST_EXTERN(SupportPointHandler1A, 0x108A87)
GUEST_EXTERN(SupportPointHandler1B, 0x108BFB)
GUEST_EXTERN(SupportPointHandler1C, 0x10926A)
GUEST_EXTERN(SupportPointHandler2A, 0x10957F)
GUEST_EXTERN(SupportPointHandler2B, 0x10969E)
GUEST_EXTERN(SupportPointHandler2C, 0x1097B7)
GUEST_EXTERN(SupportPointHandler3B, 0x1099FE)
GUEST_EXTERN(SupportPointHandler3C, 0x109D81)

// The lane-run pickers, the run direction and the run-ahead decision (lane_runs.cpp).
GUEST_EXTERN(PickLaneRunA, 0x10E94A)
GUEST_EXTERN(PickLaneRunB, 0x10EAFB)
GUEST_EXTERN(PickLaneRunC, 0x10EDBC)
GUEST_EXTERN(AimRunDirection, 0x10F645)
GUEST_EXTERN(MakeRunAheadDecision, 0x10F5B4)

// The focus-circle target and group 3's first handler (focus_circle.cpp), and the three handlers
// of group 4 (group4_handlers.cpp).
GUEST_EXTERN(PickFocusCircleTarget, 0x10F029)
GUEST_EXTERN(SupportPointHandler3A, 0x1099C0)
GUEST_EXTERN(SupportPointHandler4A, 0x109F8C)
GUEST_EXTERN(SupportPointHandler4B, 0x10A515)
GUEST_EXTERN(SupportPointHandler4C, 0x10ACCA)

// The three handlers of group 5 (group5_handlers.cpp).
GUEST_EXTERN(SupportPointHandler5A, 0x10B58C)
GUEST_EXTERN(SupportPointHandler5B, 0x10B7F9)
GUEST_EXTERN(SupportPointHandler5C, 0x10BF15)

// The handlers of groups 6 and 7 (group67_handlers.cpp).
GUEST_EXTERN(SupportPointHandler6A, 0x10C278)
GUEST_EXTERN(SupportPointHandler6B, 0x10C7CC)
GUEST_EXTERN(SupportPointHandler6C, 0x10CD53)
GUEST_EXTERN(SupportPointHandler7A, 0x10D3C7)
GUEST_EXTERN(SupportPointHandler7B, 0x10D798)
GUEST_EXTERN(SupportPointHandler7C, 0x10DB9C)
