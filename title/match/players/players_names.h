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
