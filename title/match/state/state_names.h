#pragma once
// The guest routines of the match state (title/match/state), named once for the match code, the
// families above it and their tests. The block's layout is title/match/state/match_block.h.
#include "host/core/translated.h"
#include "title/match/match_names.h"

// The phase, owner, slot and flag operations (state_ops.cpp).
GUEST_EXTERN(SetPossessionTicks, 0x097B11)
GUEST_EXTERN(GetPossessionTicks, 0x097B1E)
GUEST_EXTERN(PossessionTicksAbove, 0x097B28)
GUEST_EXTERN(ClearBallFlags, 0x097B62)
GUEST_EXTERN(SetBallFlags, 0x097B7A)
GUEST_EXTERN(TestBallFlags, 0x097B8C)
GUEST_EXTERN(GetLoweredBallPos, 0x097BE3)
GUEST_EXTERN(SetMatchSlot7, 0x097D18)
GUEST_EXTERN(SetMatchSlot6, 0x097D28)
GUEST_EXTERN(SetMatchPhase, 0x097D38)
GUEST_EXTERN(GetPhaseChangeStamp, 0x097D6D)
GUEST_EXTERN(SetPhaseChangeStamp, 0x097D77)
GUEST_EXTERN(IncPhaseChangeStamp, 0x097D84)
GUEST_EXTERN(SetBallOwner, 0x097E8A)
GUEST_EXTERN(IsBallOwner, 0x097EE3)
GUEST_EXTERN(IsSidePlayerWithoutBall, 0x097EFD)
GUEST_EXTERN(SetPrevBallOwner, 0x097F3B)
GUEST_EXTERN(SetLastBallOwnerIfPlayer, 0x097F67)
GUEST_EXTERN(SetMatchSlot3, 0x097F91)
GUEST_EXTERN(SetMatchSlot4, 0x097FC2)
GUEST_EXTERN(TestGameFlags, 0x098030)
GUEST_EXTERN(GetGameFlags, 0x098050)

// The one-line accessors of the ball record and the block (ball_accessors.cpp).
// Address getters.
GUEST_EXTERN(GetBallVec10, 0x097B99)
GUEST_EXTERN(GetBallVec2, 0x097BB9)
GUEST_EXTERN(GetBallVec1, 0x097BD9)
GUEST_EXTERN(GetBallState, 0x097C2B)
GUEST_EXTERN(GetBallVec7, 0x097C35)
GUEST_EXTERN(GetBallVec5, 0x097C3F)
GUEST_EXTERN(GetBallVec6, 0x097C49)
GUEST_EXTERN(GetBallVec8, 0x097C53)
GUEST_EXTERN(GetBallVec9, 0x097C5D)
GUEST_EXTERN(GetBallVec11, 0x097C67)
GUEST_EXTERN(GetCameraViewDefs, 0x098060)
// Word getters.
GUEST_EXTERN(GetShotZone, 0x097B07)
GUEST_EXTERN(GetBallWord120, 0x097B40)
GUEST_EXTERN(GetBallWord128, 0x097D0E)
GUEST_EXTERN(GetBallWordF0, 0x097DA3)
GUEST_EXTERN(GetPrevMatchPhase, 0x097DBA)
GUEST_EXTERN(GetBallWord138, 0x097E80)
GUEST_EXTERN(GetPrevBallOwner, 0x097F31)
GUEST_EXTERN(GetLastBallOwner, 0x097F5D)
GUEST_EXTERN(GetMatchSlot3, 0x097F87)
GUEST_EXTERN(GetMatchSlot4, 0x097FF3)
GUEST_EXTERN(GetMatchModelGroup1, 0x097FFD)
GUEST_EXTERN(GetBallWord130, 0x098014)
GUEST_EXTERN(GetMatchSlot6, 0x098020)
// Word setters (the value also in eax).
GUEST_EXTERN(SetShotZone, 0x097AFA)
GUEST_EXTERN(SetBallWord120, 0x097B4A)
GUEST_EXTERN(SetBallWord128, 0x097D01)
GUEST_EXTERN(SetBallMode, 0x097D96)
GUEST_EXTERN(SetBallWordF0, 0x097DAD)
GUEST_EXTERN(SetPrevMatchPhase, 0x097DC4)
GUEST_EXTERN(SetBallWord130, 0x098007)
// Float getters (one value on the x87 stack).
GUEST_EXTERN(GetMatchConstF, 0x097B57)
GUEST_EXTERN(GetBallVec6X, 0x097C98)
GUEST_EXTERN(GetBallVec6Y, 0x097CB0)
GUEST_EXTERN(GetBallVec6Z, 0x097CC8)
GUEST_EXTERN(GetBallVec9X, 0x097CE0)
GUEST_EXTERN(GetBallVec9Y, 0x097CEB)
GUEST_EXTERN(GetBallVec9Z, 0x097CF6)
GUEST_EXTERN(GetBallFC4, 0x097DD1)
GUEST_EXTERN(GetBallFC8, 0x097DE9)
GUEST_EXTERN(GetBallFCC, 0x097E01)
GUEST_EXTERN(GetBallFD0, 0x097E19)
GUEST_EXTERN(GetBallFE0, 0x097E31)
GUEST_EXTERN(GetBallFE4, 0x097E49)
// Float setters (the argument's bits, also in eax).
GUEST_EXTERN(SetBallX, 0x097C71)
GUEST_EXTERN(SetBallY, 0x097C7E)
GUEST_EXTERN(SetBallZ, 0x097C8B)
GUEST_EXTERN(SetBallVec6X, 0x097CA3)
GUEST_EXTERN(SetBallVec6Y, 0x097CBB)
GUEST_EXTERN(SetBallVec6Z, 0x097CD3)
GUEST_EXTERN(SetBallFC4, 0x097DDC)
GUEST_EXTERN(SetBallFC8, 0x097DF4)
GUEST_EXTERN(SetBallFCC, 0x097E0C)
GUEST_EXTERN(SetBallFD0, 0x097E24)
GUEST_EXTERN(SetBallFE0, 0x097E3C)
GUEST_EXTERN(SetBallFE4, 0x097E54)
// Vector setters.
GUEST_EXTERN(SetBallVec10, 0x097BA3)
GUEST_EXTERN(SetBallVec2, 0x097BC3)
GUEST_EXTERN(SetBallVec4, 0x097E61)

// Where the ball lies against the ends a side attacks and defends (ball_zones.cpp).
GUEST_EXTERN(IsBallInAttackedHalf, 0x09775E)
GUEST_EXTERN(IsBallOutsideMidBand, 0x0977C4)
GUEST_EXTERN(IsBallInSideBand, 0x09780A)
GUEST_EXTERN(IsBallInEndWing, 0x097890)
GUEST_EXTERN(IsBallInEndBox, 0x097929)
GUEST_EXTERN(IsBallInOuterEndBox, 0x0979C4)
GUEST_EXTERN(IsBallTargetInEndBox, 0x097A5F)

// The ball's position some steps ahead, its meeting point with a runner and its crossing of a
// vertical plane (ball_predictions.cpp).
GUEST_EXTERN(PredictBallPosition, 0x09209F)
GUEST_EXTERN(PredictBallInterception, 0x09241F)
GUEST_EXTERN(PredictBallPlaneCrossing, 0x092B6A)

// The ball placed for the restarts, under the names the game flow calls them by (ball_restarts.cpp).
GUEST_EXTERN(SetPhase2BallMode4, 0x093950)
GUEST_EXTERN(ResetMatchStateForMatchStart, 0x093969)
GUEST_EXTERN(ResetMatchStateForKickOff, 0x093ED6)
GUEST_EXTERN(PlaceBallAtCorner, 0x0941E3)
GUEST_EXTERN(PlaceBallForGoalKick, 0x0943BB)
GUEST_EXTERN(StopBallForThrowIn, 0x09457E)
GUEST_EXTERN(PlaceBallAtPoint, 0x0945F9)
GUEST_EXTERN(PlaceBallForFreeKick, 0x09478F)
GUEST_EXTERN(PlaceBallAtShootoutSpot, 0x094969)
GUEST_EXTERN(PlaceBallOnPenaltySpot, 0x094B1A)

// Whether and how the ball left play, and its three geometric tests (ball_out_of_play.cpp).
GUEST_EXTERN(DetectOutOfPlay, 0x0930D1)
GUEST_EXTERN(GetBallEndQuadrant, 0x093883)
GUEST_EXTERN(IsBallOverTouchLine, 0x09390F)
GUEST_EXTERN(BallCrossedIntoGoal, 0x0975FE)

// The ball's scene nodes and orbit frames (ball_nodes.cpp); the end of the frame's restore keeps
// the name the frame function calls it by.
GUEST_EXTERN(UpdateBallSceneNodes, 0x096CEC)
GUEST_EXTERN(UpdateBallOrbitFrames, 0x096F19)
GUEST_EXTERN(InitBallOrbitFrames, 0x093C80)
GUEST_EXTERN(UpdateMatchNodes, 0x097315)

// The ball and the shadow drawn (ball_render.cpp).
GUEST_EXTERN(RenderMatchModelGroup1, 0x09736F)
GUEST_EXTERN(RenderMatchModelGroup1Plain, 0x0973D7)
GUEST_EXTERN(RenderMatchModelGroup2, 0x097443)

// The match scene's set-up, its callbacks and its tear-down, under the names the game flow calls
// them by (match_scene.cpp).
GUEST_EXTERN(LoadMatchModels, 0x094D1D)
GUEST_EXTERN(IsMatchSceneIndexValid, 0x094F42)
GUEST_EXTERN(PrepareBallModel, 0x094F69)
GUEST_EXTERN(ReplaceBallMaterialTexture, 0x094FB5)
GUEST_EXTERN(TintShadowModel, 0x095018)
GUEST_EXTERN(ReleaseMatchModels, 0x0974D8)

// The ball's spin step and a distance as a count of reference lengths (ball_spin.cpp).
GUEST_EXTERN(UpdateBallSpin, 0x09320F)
GUEST_EXTERN(DistanceStepCount, 0x094CD5)

// The shot targets: the plain, zone and column shots and the zone from the aim (shot_targets.cpp).
GUEST_EXTERN(ChooseShotTarget, 0x09123E)
GUEST_EXTERN(ChooseZoneShotTarget, 0x0912FB)
GUEST_EXTERN(ShotZoneFromAim, 0x091AD6)
GUEST_EXTERN(ShotZoneFromAimUnsided, 0x091D1E)
GUEST_EXTERN(ChooseColumnShotTarget, 0x091E3A)

// The ball's contact with the ground and its bounce (ball_ground.cpp).
GUEST_EXTERN(ResolveBallGroundContact, 0x093494)
GUEST_EXTERN(ApplyBallBounce, 0x09370A)

// The goal frame: the dispatcher, the post and crossbar tests and the spin from a contact
// (goal_frame.cpp).
GUEST_EXTERN(CollideBallWithGoalFrame, 0x095AE5)
GUEST_EXTERN(HitGoalPost, 0x095B86)
GUEST_EXTERN(SetSpinFromContact, 0x095E55)
GUEST_EXTERN(HitCrossbar, 0x095E9A)

// The goal nets: the dispatcher and its five face tests (goal_net.cpp).
GUEST_EXTERN(CollideBallWithGoalNet, 0x09612D)
GUEST_EXTERN(HitNetBackInside, 0x0962EC)
GUEST_EXTERN(HitNetRoofInside, 0x0964B7)
GUEST_EXTERN(HitNetRoofOutside, 0x096679)
GUEST_EXTERN(HitSideNetInside, 0x0968B1)
GUEST_EXTERN(HitSideNetOutside, 0x096AD1)

// The ball task and its step per tick (ball_task.cpp, the owner's cases in ball_carry.cpp).
GUEST_EXTERN(RunBallTask, 0x09510C)
GUEST_EXTERN(AdvanceBall, 0x095156)

