#pragma once
// The guest routines of the match core (title/match), named once for the match code, the
// families above it and their tests: the player table and its accessors, the getters of single
// words of the ball record, the match slots, the match phase and the game flow's match
// situation, the model part position, and the match core's routines on the match-state block
// (orbit frames, ball node, save, ball reset); the two sides with their entries, the weighted
// pick, and the searches and side-relative tests over them. Routines of the match's folders are named by their
// own headers (title/match/players/players_names.h, title/match/state/state_names.h).
#include "host/core/translated.h"

// The player table and its accessors (player_table.cpp).
GUEST_EXTERN(GetPlayer, 0x08AEC0)
GUEST_EXTERN(GetPlayerX, 0x08AF00)
GUEST_EXTERN(GetPlayerZ, 0x08AF10)
GUEST_EXTERN(GetBallZ, 0x08AF20)
GUEST_EXTERN(GetMatchSlot7, 0x08AF30)
GUEST_EXTERN(GetMatchPhase, 0x08AF40)
GUEST_EXTERN(GetBallOwner, 0x08AF50)
GUEST_EXTERN(GetMatchSituation, 0x08AF60)
GUEST_EXTERN(GetBallMode, 0x08AF70)
GUEST_EXTERN(ObjTestFlags2, 0x08AF80)
GUEST_EXTERN(SetPlayerPadWord744, 0x08AFA0)
GUEST_EXTERN(SetPlayerF520, 0x08AFC0)
GUEST_EXTERN(SetPlayerF532, 0x08AFE0)
GUEST_EXTERN(IsPlayerField696Set, 0x08B000)

// The world position of a part of an object's animated model (model_part_pos.cpp).
GUEST_EXTERN(GetModelPartPos, 0x08F330)

// The match core's routines on the match-state block: orbit frames, ball node, ball position,
// save and restore, the ball reset and the ball mode with a velocity (block_accessors.cpp).
GUEST_EXTERN(GetMatchMatrixA, 0x08F390)
GUEST_EXTERN(GetMatchMatrixB, 0x08F39A)
GUEST_EXTERN(GetMatchMatrixC, 0x08F3A4)
GUEST_EXTERN(GetMatchSceneNodePart, 0x08F3AE)
GUEST_EXTERN(GetMatchSceneNode, 0x08F3BB)
GUEST_EXTERN(SetBallPosition, 0x08F3C5)
GUEST_EXTERN(RestoreMatchBlockWord, 0x08F3E4)
GUEST_EXTERN(SaveMatchBlock, 0x08F3FC)
GUEST_EXTERN(ResetBallState, 0x08F417)
GUEST_EXTERN(SetBallModeVector, 0x08F635)

// The two sides and their entries: construction and release, formation, direction, the
// per-side setting and the lookups by player index (match_sides.cpp).
GUEST_EXTERN(CreateMatchSides, 0x087E90)
GUEST_EXTERN(ReleaseMatchCore, 0x087F52)
GUEST_EXTERN(ApplySideFormation, 0x088252)
GUEST_EXTERN(SetSideFormation, 0x0883DF)
GUEST_EXTERN(GetMatchSideWord04, 0x088410)
GUEST_EXTERN(SetMatchSideWord20, 0x08843A)
GUEST_EXTERN(GetMatchSideWord20, 0x08845E)
GUEST_EXTERN(SetSideDirections, 0x088488)
GUEST_EXTERN(GetPlayerEntryWord8, 0x0884D5)
GUEST_EXTERN(CreateMatchSide, 0x088894)
GUEST_EXTERN(IsValidPlayerIndex, 0x088CCB)
GUEST_EXTERN(FindSideEntry, 0x089FF4)

// The weighted random pick over the 64 leaves (random_pick.cpp).
GUEST_EXTERN(CreateTreeLeaves, 0x0889DF)
GUEST_EXTERN(BuildRandomTree, 0x088A5E)
GUEST_EXTERN(RandomTreePick, 0x088B18)
GUEST_EXTERN(RandomTreeDescend, 0x088B8A)
GUEST_EXTERN(CopyTreeLeaf, 0x088C80)

// The entries' reset, the sides' mean positions, the position tracks and the lateral shift
// (side_tracking.cpp).
GUEST_EXTERN(ResetSideEntries, 0x087F8B)
GUEST_EXTERN(UpdateSideTracking, 0x088522)
GUEST_EXTERN(UpdateEntryTracks, 0x08857F)
GUEST_EXTERN(UpdateSideCentroid, 0x088669)
GUEST_EXTERN(UpdateSideShift, 0x088710)

// The searches of a side's list, the track velocities and the travel time (side_searches.cpp).
GUEST_EXTERN(GetPlayerEntryWord84, 0x089B0B)
GUEST_EXTERN(SetPlayerEntryWord84, 0x089B57)
GUEST_EXTERN(NearestSidePlayerToPoint, 0x089BA4)
GUEST_EXTERN(NearestSidePlayerToPointExcept, 0x089CB6)
GUEST_EXTERN(NearestSideEntryTo, 0x089D7D)
GUEST_EXTERN(PlayerWithinXZ, 0x089E22)
GUEST_EXTERN(MatchVec3Distance, 0x089E8A)
GUEST_EXTERN(EntryTrackVelocity60, 0x089EB4)
GUEST_EXTERN(EntryTrackVelocity10, 0x089F38)
GUEST_EXTERN(FindSideEntryRole4Flag176, 0x08A026)
GUEST_EXTERN(EntryTravelTime, 0x08A063)

// The per-player side step, the role decision of an entry and its heading (side_roles.cpp).
GUEST_EXTERN(RunSideEntry, 0x0891C9)
GUEST_EXTERN(UpdateEntryHeading, 0x088CF2)
GUEST_EXTERN(DecideSideEntryRole, 0x088D3C)

// The side-entry step and the sector of the focus, the focus player of a side and the setter of
// an entry's target (side_step.cpp).
GUEST_EXTERN(SideEntryStep, 0x089503)
GUEST_EXTERN(FocusSector, 0x089954)
GUEST_EXTERN(GetFocusPlayerIndex, 0x08A88E)
GUEST_EXTERN(ChangeEntryTarget, 0x08A976)

// Where a side's players stand: a player inside an ellipse, the rearmost x, the opponents' reach
// of a point (side_positions.cpp).
GUEST_EXTERN(SidePlayerInEllipse, 0x08A7C3)
GUEST_EXTERN(SideRearmostX, 0x08A9CB)
GUEST_EXTERN(OpponentReachValue, 0x08AA79)

// The goalward direction of a player and the point where a chaser meets a running player
// (side_positions.cpp).
GUEST_EXTERN(GoalwardDirection, 0x08AB0F)
GUEST_EXTERN(InterceptPoint, 0x08ABE0)

// The tests along the pitch with the side's direction folded in: positions, the clamps and the
// speed tests (side_x_tests.cpp).
GUEST_EXTERN(IsAheadX, 0x08A101)
GUEST_EXTERN(IsBehindX, 0x08A135)
GUEST_EXTERN(IsAheadXBy, 0x08A169)
GUEST_EXTERN(IsBehindXBy, 0x08A1A0)
GUEST_EXTERN(IsXScaledAbove, 0x08A1D7)
GUEST_EXTERN(IsXScaledBelow, 0x08A204)
GUEST_EXTERN(IsXBeyondLimit, 0x08A231)
GUEST_EXTERN(IsXShortOfLimit, 0x08A263)
GUEST_EXTERN(ClassifyXScaled, 0x08A49E)
GUEST_EXTERN(ClampXScaled, 0x08A4E3)
GUEST_EXTERN(LimitXWithMargin, 0x08A5FC)
GUEST_EXTERN(PlayerSpeedAboveB, 0x08A664)
GUEST_EXTERN(IsWithinPlayerSpeedBand, 0x08A6B3)
GUEST_EXTERN(PlayerSpeedBelow, 0x08A725)
GUEST_EXTERN(PlayerSpeedAbove, 0x08A774)

// The tests across the pitch, the clamp and the side signs (side_z_tests.cpp).
GUEST_EXTERN(IsZScaledAbove, 0x08A295)
GUEST_EXTERN(SignOfZOffset, 0x08A2EE)
GUEST_EXTERN(SignOfZOffsetB, 0x08A325)
GUEST_EXTERN(ScaledSignOfZOffset, 0x08A359)
GUEST_EXTERN(SignOfWord12, 0x08A376)
GUEST_EXTERN(SignOfField1184, 0x08A3AA)
GUEST_EXTERN(IsZNear, 0x08A3DE)
GUEST_EXTERN(IsZDistanceBelow, 0x08A427)
GUEST_EXTERN(IsZNearValue, 0x08A464)
GUEST_EXTERN(IsZOutside, 0x08A53E)
GUEST_EXTERN(ClampZScaled, 0x08A593)
GUEST_EXTERN(IsZSameSign, 0x08A630)

// The translucency tests and the draw list sorted by distance from the camera (sorted_draw.cpp).
GUEST_EXTERN(RasterHasAlphaFormat, 0x08B020)
GUEST_EXTERN(GeometryHasTranslucentMaterial, 0x08B0E8)
GUEST_EXTERN(MaterialTranslucencyCallback, 0x08B10F)
GUEST_EXTERN(GeometryHasTranslucentVertex, 0x08B181)
GUEST_EXTERN(GeometryIsTranslucent, 0x08B1DA)
GUEST_EXTERN(ClearSortedDrawList, 0x08B222)
GUEST_EXTERN(AddToSortedDrawList, 0x08B23B)
GUEST_EXTERN(ModelCameraDistanceSq, 0x08B288)
GUEST_EXTERN(InsertSortedDrawEntry, 0x08B309)
GUEST_EXTERN(DrawSortedDrawList, 0x08B3D6)
