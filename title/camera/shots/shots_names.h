#pragma once
// The camera shot handlers and the view-state search they share, named once for the camera code,
// the game flow and the match code that schedule them, and their tests. A handler takes no
// argument (CameraShotCutToView takes a view and a length) and is run once by the camera task
// when the shot countdown reaches 0. Most are reached only through addresses in the title's data.
#include "host/core/translated.h"

GUEST_EXTERN(FindCameraViewState, 0x09A0BC)  // (id) -> the view state whose own id it is, or 0

// Snaps to the current view, the ball's end and quarters of the pitch, a view by the ball's zone.
GUEST_EXTERN(CameraShotSnapOnSituation, 0x099F35)
GUEST_EXTERN(CameraShotSnapOnBallMode, 0x09A11A)
GUEST_EXTERN(CameraShotHalfwayToGoal, 0x09A2A1)
GUEST_EXTERN(CameraShotGoalKick, 0x09A5A3)      // a close shot of the ball
GUEST_EXTERN(CameraShotQuarterFixedA, 0x09A85D)
GUEST_EXTERN(CameraShotThrowIn, 0x09AB93)       // the ball from a touch line
GUEST_EXTERN(CameraShotCornerKick, 0x09AF98)    // a fixed quarter of the pitch
GUEST_EXTERN(CameraShotQuarterFixedC, 0x09B247)
GUEST_EXTERN(CameraShotViewByBallZone, 0x09B56B)
GUEST_EXTERN(CameraShotCutToView, 0x0A1508)     // (view, length)

// Placed shots at restarts and goal areas.
GUEST_EXTERN(CameraShotBehindGoal, 0x09B770)
GUEST_EXTERN(CameraShotOverBallVec6, 0x09C3BB)
GUEST_EXTERN(CameraShotGoalLineFixed, 0x09C615)
GUEST_EXTERN(CameraShotRestartSituation, 0x09CAEA)  // from the restart spot player to the flow position
GUEST_EXTERN(CameraShotRestartPlayer, 0x09CE47)
GUEST_EXTERN(CameraShotRestartDecision, 0x09D14F)   // the extra player (the official)
GUEST_EXTERN(CameraShotGoalAreaFixed, 0x09D43F)
GUEST_EXTERN(CameraShotSpotToGoal, 0x09D745)

// Shots that choose a view by the ball and the sides.
GUEST_EXTERN(CameraShotFreeKick, 0x09B9D4)          // view 8, 9 or 10, or 19 from view 7
GUEST_EXTERN(CameraShotBySideFlagged, 0x09BBC6)
GUEST_EXTERN(CameraShotBySideOwner, 0x09BDD2)
GUEST_EXTERN(CameraShotViewWordBall, 0x09C026)
GUEST_EXTERN(CameraShotViewWordVec6, 0x09C1F7)
GUEST_EXTERN(CameraShotViewWordTimed, 0x09C94D)

// Placed shots on players and goal ends.
GUEST_EXTERN(CameraShotSlot7Player, 0x09DA79)
GUEST_EXTERN(CameraShotIntoGoal, 0x09DD75)
GUEST_EXTERN(CameraShotFixedEndA, 0x09E073)
GUEST_EXTERN(CameraShotFixedEndB, 0x09E31E)
GUEST_EXTERN(CameraShotFixedUpward, 0x09EFE7)
GUEST_EXTERN(CameraShotWideTowardsGoal, 0x09F390)
GUEST_EXTERN(CameraShotHighSideTowardsGoal, 0x09F7C9)
GUEST_EXTERN(CameraShotMarkedPlayer, 0x09FA53)

// Glides to a fixed, the current or the requested view.
GUEST_EXTERN(CameraShotToView18, 0x09E5C9)
GUEST_EXTERN(CameraShotToView17, 0x09E73B)
GUEST_EXTERN(CameraShotToView18Long, 0x09E8AD)
GUEST_EXTERN(CameraShotToView19, 0x09EA1F)
GUEST_EXTERN(CameraShotToView4, 0x09F21E)
GUEST_EXTERN(CameraShotCurrentView300, 0x09EB91)
GUEST_EXTERN(CameraShotCurrentView200, 0x09ED03)
GUEST_EXTERN(CameraShotKickOff, 0x09EE75)           // the current view in one frame
GUEST_EXTERN(CameraShotCurrentView200B, 0x09F657)
GUEST_EXTERN(CameraShotRequestedView, 0x09FEA9)
GUEST_EXTERN(CameraShotBySideSlot7, 0x0A01BD)

// Glides linked to the moving points, the side views after the self-driven shot, high shots
// towards a goal.
GUEST_EXTERN(CameraShotBySideAfterSelfDriven, 0x0A0537)
GUEST_EXTERN(CameraShotCurrentViewLinked, 0x0A09A9)
GUEST_EXTERN(CameraShotToView17Linked, 0x0A0B8D)
GUEST_EXTERN(CameraShotHighTowardsGoalNear, 0x0A0D6F)
GUEST_EXTERN(CameraShotHighTowardsGoalFar, 0x0A104A)

// The start of the self-driven shot, which CameraShotMarkedPlayer schedules, and the shot itself,
// a per-frame shot function (its argument the shot state block); the chooser the match task runs
// each frame to schedule shots of its own.
GUEST_EXTERN(StartSelfDrivenShot, 0x0A1671)
GUEST_EXTERN(RunSelfDrivenShot, 0x0A16EA)  // (shot state block)
GUEST_EXTERN(ChooseCameraShot, 0x0A1325)
