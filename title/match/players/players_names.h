#pragma once
// The guest routines of the player logic's record accessors (title/match/players), named once
// for the match code, the families above it and their tests.
#include "host/core/translated.h"
#include "title/match/match_names.h"

// The field accessors (player_fields.cpp).
GUEST_EXTERN(ObjSetFlags, 0x0DC950)
GUEST_EXTERN(ObjClearFlags, 0x0DC96A)
GUEST_EXTERN(ObjClearAllFlags, 0x0DC988)
GUEST_EXTERN(GetPlayerSide, 0x0DCAA3)
GUEST_EXTERN(PlayerOnSide, 0x0DCAB1)
GUEST_EXTERN(PlayersOnSameSide, 0x0DCACD)
GUEST_EXTERN(GetPlayerMode, 0x0DCBD4)
GUEST_EXTERN(GetPlayerField540, 0x0DCC89)
GUEST_EXTERN(SetPlayerField540, 0x0DCC97)
GUEST_EXTERN(GetPlayerF520, 0x0DCCA8)
GUEST_EXTERN(PlayerF520Equals, 0x0DCCB6)
GUEST_EXTERN(GetPlayerF536, 0x0DCCD7)
GUEST_EXTERN(SetPlayerF536, 0x0DCCE5)
GUEST_EXTERN(PlayerF536Equals, 0x0DCCF6)
GUEST_EXTERN(GetPlayerF532, 0x0DCD17)
GUEST_EXTERN(PlayerF532Equals, 0x0DCD25)
GUEST_EXTERN(SetPlayerF528, 0x0DCD46)
GUEST_EXTERN(PlayerF528Equals, 0x0DCD57)
GUEST_EXTERN(GetPlayerF524, 0x0DCD78)
GUEST_EXTERN(SetPlayerF524, 0x0DCD86)
GUEST_EXTERN(PlayerF524Equals, 0x0DCD97)
GUEST_EXTERN(GetPlayerPadHeld, 0x0DCE33)
GUEST_EXTERN(SetPlayerPadPrevious, 0x0DCE41)
GUEST_EXTERN(SetPlayerField696, 0x0DCE52)
GUEST_EXTERN(IncPlayerWord564, 0x0DCE63)
GUEST_EXTERN(ClearPlayerFields704And712, 0x0DCF85)
GUEST_EXTERN(PlayerIsControlled, 0x0DCFA4)
GUEST_EXTERN(PlayerVec268Addr, 0x0DD121)
GUEST_EXTERN(PlayerPositionAddr, 0x0DD12E)
GUEST_EXTERN(PlayerVec252Addr, 0x0DD13B)
GUEST_EXTERN(PlayerVec220Addr, 0x0DD148)
GUEST_EXTERN(PlayerVec284Addr, 0x0DD155)
GUEST_EXTERN(PlayerVec348Addr, 0x0DD162)
GUEST_EXTERN(PlayerVec300Addr, 0x0DD16F)
GUEST_EXTERN(PlayerVec316Addr, 0x0DD17C)
GUEST_EXTERN(SetPlayerHeading, 0x0DD189)
GUEST_EXTERN(GetPlayerFlags2, 0x0DD2DA)
GUEST_EXTERN(ObjSetFlags2, 0x0DD2E8)
GUEST_EXTERN(ObjClearFlags2, 0x0DD302)
GUEST_EXTERN(SetPlayerF504, 0x0DD320)
GUEST_EXTERN(GetPlayerVec284X, 0x0DD331)
GUEST_EXTERN(GetPlayerVec284Y, 0x0DD33F)
GUEST_EXTERN(GetPlayerVec284Z, 0x0DD34D)
GUEST_EXTERN(SetPlayerPosX, 0x0DD35B)
GUEST_EXTERN(SetPlayerPosY, 0x0DD36C)
GUEST_EXTERN(SetPlayerPosZ, 0x0DD37D)
GUEST_EXTERN(AddPlayerVec208, 0x0DE302)
GUEST_EXTERN(SetPlayerVec208, 0x0DE34C)
GUEST_EXTERN(PlayerVec208Addr, 0x0DE36A)

// The pointer test, the match slots' records and the side test of the ball owner
// (player_lookup.cpp).
GUEST_EXTERN(IsPlayer, 0x0DC99A)
GUEST_EXTERN(GetBallOwnerPlayer, 0x0DC9E5)
GUEST_EXTERN(GetMatchSlot3Player, 0x0DCA0B)
GUEST_EXTERN(GetMatchSlot4Player, 0x0DCA31)
GUEST_EXTERN(GetMatchSlot7Player, 0x0DCA57)
GUEST_EXTERN(GetMatchSlot6Player, 0x0DCA7D)
GUEST_EXTERN(BallOwnerOnPlayerSide, 0x0DCAEF)

// The per-frame distances between the players (player_distances.cpp).
GUEST_EXTERN(BuildPlayerDistanceTable, 0x0DD38E)

// The action state, the model life cycle, the second channel and its draw, the first channel's
// queries, the landing frames and the rounding (player_state.cpp).
GUEST_EXTERN(SetPlayerState, 0x0DDE1E)
GUEST_EXTERN(SetPlayerSecondChannel, 0x0DD449)
GUEST_EXTERN(SetUpSidePlayer, 0x0DD5CF)
GUEST_EXTERN(CreatePlayerModel, 0x0DD68D)
GUEST_EXTERN(ReleaseObjectModel, 0x0DD6F3)
GUEST_EXTERN(PickChannel2State, 0x0DE3B9)
GUEST_EXTERN(PlayerAnimWord24Set, 0x0DD9BF)
GUEST_EXTERN(PlayerAnimFlag10Set, 0x0DDDFB)
GUEST_EXTERN(PlayerMoveTicks, 0x0DE20C)
GUEST_EXTERN(RoundToInt, 0x0DE377)

// The placement of the player's engine node (node_placement.cpp).
GUEST_EXTERN(PlaceObjectNode, 0x0DD740)
GUEST_EXTERN(StoreNodeMatrix, 0x0DD86C)
GUEST_EXTERN(ApplyStateBMatrix, 0x0DD88B)
GUEST_EXTERN(RestoreNodeMatrices, 0x0DD8BF)
GUEST_EXTERN(PlaceObjectNodeSimple, 0x0DD939)

// The record reset (player_reset.cpp).
GUEST_EXTERN(ResetPlayerForMatch, 0x0DB538)
GUEST_EXTERN(ResetPlayerTimers, 0x0DBAB7)

// The pads and the modes of the players (pad_control.cpp).
GUEST_EXTERN(SetModesByOwnerSide, 0x0DCB2B)
GUEST_EXTERN(SetPlayerModeUnlessBusy, 0x0DCBE2)
GUEST_EXTERN(SetSideModes, 0x0DCC07)
GUEST_EXTERN(ClearPlayerPadWords, 0x0DCDB8)
GUEST_EXTERN(ClearHandOverWords, 0x0DCDE4)
GUEST_EXTERN(ReleaseSlot3And4Players, 0x0DCE7D)
GUEST_EXTERN(FirstControlledSidePlayer, 0x0DCFBE)
GUEST_EXTERN(AssignSidePadsToPlayers, 0x0DD027)
GUEST_EXTERN(CountControlledSidePlayers, 0x0DD0B4)
GUEST_EXTERN(TransferPlayerControl, 0x0DD19A)
GUEST_EXTERN(PlayerButtonTestA, 0x0DDCF0)
GUEST_EXTERN(PlayerButtonTestC, 0x0DDD50)
GUEST_EXTERN(PlayerButtonTestB, 0x0DDD9B)

// The counters by index, the input lock, the event credit, the level, the chance rolls and the
// fields by record (player_counters.cpp).
GUEST_EXTERN(SetPlayersWord728, 0x0DAEFB)
GUEST_EXTERN(GetPlayerField604ByIndex, 0x0DBB17)
GUEST_EXTERN(SetPlayerField604ByIndex, 0x0DBB37)
GUEST_EXTERN(UpdatePlayersAfterGoal, 0x0DBB5A)
GUEST_EXTERN(GetPlayerField600ByIndex, 0x0DBC1F)
GUEST_EXTERN(SetPlayerField600ByIndex, 0x0DBC3F)
GUEST_EXTERN(GetPlayerField564ByIndex, 0x0DBC62)
GUEST_EXTERN(SetPlayerField564ByIndex, 0x0DBC82)
GUEST_EXTERN(GetPlayerField560ByIndex, 0x0DBCA5)
GUEST_EXTERN(ApplyRestartOutcomeA, 0x0DBCC5)
GUEST_EXTERN(GetPlayerField556ByIndex, 0x0DBD01)
GUEST_EXTERN(ApplyRestartOutcomeB, 0x0DBD21)
GUEST_EXTERN(PlayerField556PositiveByIndex, 0x0DBD5D)
GUEST_EXTERN(AddPlayerField544, 0x0DBD93)
GUEST_EXTERN(PlayerField544AtLeast, 0x0DBDF5)
GUEST_EXTERN(GetPlayerField544, 0x0DBE21)
GUEST_EXTERN(FlowOptionCChance, 0x0DBE2F)
GUEST_EXTERN(DecideRestartOutcomeA, 0x0DC5CF)
GUEST_EXTERN(DecideRestartOutcomeB, 0x0DC67C)
GUEST_EXTERN(SetPlayerField616, 0x0DC70C)
GUEST_EXTERN(SetPlayerField624, 0x0DC71D)
GUEST_EXTERN(ObjGetFloat460, 0x0DC86B)
GUEST_EXTERN(SetPlayerField460, 0x0DC879)
GUEST_EXTERN(GetPlayerField588, 0x0DC88A)
GUEST_EXTERN(SetPlayerField588, 0x0DC898)
GUEST_EXTERN(PlayerField588Is, 0x0DC8A9)
GUEST_EXTERN(SetPlayerField592, 0x0DC8C5)
GUEST_EXTERN(SetPlayerTrackedPart, 0x0DC8D6)
GUEST_EXTERN(PlayerTrackedPartPosAddr, 0x0DC90D)
GUEST_EXTERN(GetPlayerField700, 0x0DC91A)
GUEST_EXTERN(SetPlayerField700, 0x0DC928)
GUEST_EXTERN(StoreWord, 0x0DC943)

// The direction sectors of a target (heading_sectors.cpp).
GUEST_EXTERN(TargetSectorByHeading, 0x0DD9DE)
GUEST_EXTERN(TargetSectorByAltHeading, 0x0DDAB6)
GUEST_EXTERN(TargetFineSectorByHeading, 0x0DDB8E)

// The counts of players near a place (proximity_counts.cpp).
GUEST_EXTERN(CountPlayersNearBall, 0x0DDEE9)
GUEST_EXTERN(CountPlayersNearPoint, 0x0DDF9C)
GUEST_EXTERN(CountOpponentsWithin, 0x0DE036)
GUEST_EXTERN(CountMatesTowardGoal, 0x0DE0ED)

// The player searches and distances (player_searches.cpp).
GUEST_EXTERN(PlayerInactive, 0x0DAF3A)
GUEST_EXTERN(FindPlayerByPad, 0x0DAF54)
GUEST_EXTERN(NearestFreePlayerToBall, 0x0DAFA7)
GUEST_EXTERN(NearestControlledMatePad, 0x0DB0B1)
GUEST_EXTERN(PlayerDistance, 0x0DC73C)
GUEST_EXTERN(NearestOpponent, 0x0DC755)
GUEST_EXTERN(NearestTeamMate, 0x0DC7DE)

// The pitch zones and the attacking end (pitch_zones.cpp); the box's body also serves 0x0DC45A.
GUEST_EXTERN(PlayerMovingForward, 0x0DBE69)
GUEST_EXTERN(PlayerInWideEndZone, 0x0DC121)
GUEST_EXTERN(PlayerBeyondDefence, 0x0DC1D7)
GUEST_EXTERN(IsInPenaltyArea, 0x0DC3A4)
GUEST_EXTERN(PlayerInEndZone, 0x0DC510)

// The meeting point of a chase, the run target toward goal and the velocity's scaling
// (intercept_targets.cpp).
GUEST_EXTERN(ScalePlayerVec284, 0x0DAEB7)
GUEST_EXTERN(PredictInterceptPoint, 0x0DB186)
GUEST_EXTERN(SetRunTargetTowardGoal, 0x0DB3AF)
GUEST_EXTERN(MeetPointOutOfBounds, 0x0DBED9)

// The kick-off line-up, the ball taken from its owner at a restart, the pad handed to a player
// taking the ball and the velocity from speed and angle (kickoff_lineup.cpp). The flow calls the
// first three under these names.
GUEST_EXTERN(PlaceTeamsForKickOff, 0x0D5FC0)
GUEST_EXTERN(ResetPlayersToMode18, 0x0D649C)
GUEST_EXTERN(StopPlayForRestart, 0x0D64E1)
GUEST_EXTERN(TakeControlFromNearestMate, 0x0D654D)
GUEST_EXTERN(SetVelocityFromSpeedAndAngle, 0x0D65B9)

// The searches for the receiver of a pass (pass_receivers.cpp).
GUEST_EXTERN(BestOpenMateTowardGoal, 0x0D6614)
GUEST_EXTERN(MateNearestGoalInRange, 0x0D6851)
GUEST_EXTERN(NearestMateInAngleCone, 0x0D6A46)
GUEST_EXTERN(BestMateInDirection, 0x0D6BC3)
GUEST_EXTERN(FarthestMateInDirection, 0x0D713F)

// The deferred moves planned by direction sector, toward the attacked goal and toward another
// player (sector_plans.cpp).
GUEST_EXTERN(PlanGoalwardMove, 0x0D925C)
GUEST_EXTERN(PlanGoalwardMoveB, 0x0D93BD)
GUEST_EXTERN(PlanMoveByOther, 0x0D981C)
GUEST_EXTERN(PlanMoveByOtherB, 0x0D99B9)
GUEST_EXTERN(PlanSectorMove, 0x0D848B)

// The set-ups of actions by a look into their animation (animated_setups.cpp).
GUEST_EXTERN(SetUpInterceptAction, 0x0D9587)
GUEST_EXTERN(SetUpAnimatedAction, 0x0D9F55)
GUEST_EXTERN(SetUpAnimatedActionToward, 0x0DA190)
GUEST_EXTERN(SetUpAnimatedActionTowardB, 0x0DA405)

// The nearest-to-focus searches and a side's last record (focus_searches.cpp).
GUEST_EXTERN(NearestSidePlayerToBallVec6, 0x0D7503)
GUEST_EXTERN(GetSideLastPlayer, 0x0D75FE)
GUEST_EXTERN(NearestControlledToBallVec6, 0x0D761B)
GUEST_EXTERN(NearestPlayerToFocus, 0x0D7714)
GUEST_EXTERN(NearestUncontrolledToFocus, 0x0D7A9F)

// The small state pickers: fixed, banded, drawn and by the place in the side (state_pickers.cpp).
GUEST_EXTERN(SetPlayerState55, 0x0D956E)
GUEST_EXTERN(PickState17or18, 0x0DA688)
GUEST_EXTERN(PickState19to23, 0x0DA6C6)
GUEST_EXTERN(PickState24to27, 0x0DA71B)
GUEST_EXTERN(PickStateBySideIndex292, 0x0DA769)
GUEST_EXTERN(PickStateBySideIndex525, 0x0DA8A1)
GUEST_EXTERN(PickPairedStates, 0x0DA97C)
GUEST_EXTERN(PickState236or237, 0x0DAA9D)
GUEST_EXTERN(PickState233to235, 0x0DAAE8)
GUEST_EXTERN(PickWeightedStateOnce, 0x0DAB52)
GUEST_EXTERN(SetPlayerState242, 0x0DAC17)
GUEST_EXTERN(PickState243or244, 0x0DAC33)
GUEST_EXTERN(PickReceiverWeightedState, 0x0DAC8B)
GUEST_EXTERN(PickWeightedState, 0x0DAD43)
GUEST_EXTERN(PickWeightedStateB, 0x0DADFD)
GUEST_EXTERN(PickState163to165ForFlagged, 0x0D7DCC)
GUEST_EXTERN(SetPlayerState269LeaveOut, 0x0D8369)
GUEST_EXTERN(SetPlayerState43, 0x0D8393)
GUEST_EXTERN(PickState230to232, 0x0D8576)
GUEST_EXTERN(PickState238to241, 0x0D85E0)

// The move pickers by the sector of a target as the player heads and by fixed table, with the
// entries the title has inside two of their walks (move_pickers.cpp).
GUEST_EXTERN(PickMoveBySectorLeaveOutA, 0x0D7E82)
GUEST_EXTERN(PickMoveBySectorLeaveOutB, 0x0D7F6E)
GUEST_EXTERN(PickMoveBySectorLeaveOutBTest, 0x0D7FF9)
GUEST_EXTERN(PickMoveBySectorLeaveOutBNext, 0x0D7FFF)
GUEST_EXTERN(PickMoveBySector, 0x0D805A)
GUEST_EXTERN(PickMoveBySectorLeaveOutC, 0x0D8138)
GUEST_EXTERN(PickMoveBySectorLeaveOutD, 0x0D8224)
GUEST_EXTERN(PickMoveTowardBallVec5, 0x0D83AC)
GUEST_EXTERN(PickFixedTableStateA, 0x0D8669)
GUEST_EXTERN(PickFixedTableStateB, 0x0D870A)
GUEST_EXTERN(PickFixedTableStateC, 0x0D87AB)
GUEST_EXTERN(PickFixedTableStateCTest, 0x0D8806)
GUEST_EXTERN(PickFixedTableStateCSubtract, 0x0D881B)

// The move pickers toward the attacked goal, with the entries inside one walk
// (goalward_pickers.cpp).
GUEST_EXTERN(PickMoveTowardGoalFront, 0x0D884C)
GUEST_EXTERN(PickFixedMoveTowardGoal, 0x0D8952)
GUEST_EXTERN(PickMoveTowardGoalByTeam, 0x0D89D6)
GUEST_EXTERN(PickMoveTowardGoalB, 0x0D8F6E)
GUEST_EXTERN(PickMoveTowardGoalBTest, 0x0D9027)
GUEST_EXTERN(PickMoveTowardGoalBNext, 0x0D902D)
GUEST_EXTERN(PickMoveTowardGoalC, 0x0D9068)
GUEST_EXTERN(PickMoveTowardGoal, 0x0D9162)

// The move pickers toward another player and the hand-over of control (toward_player_pickers.cpp).
GUEST_EXTERN(PickMoveByAltSector, 0x0D9B5D)
GUEST_EXTERN(PickMoveTowardIntercept, 0x0D9C2F)
GUEST_EXTERN(PickMoveTowardInterceptB, 0x0D9D22)
GUEST_EXTERN(PickMoveTowardComputedPoint, 0x0D9E15)
GUEST_EXTERN(HandOverControl, 0x0D9F1A)
