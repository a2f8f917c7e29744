#pragma once
// The guest routines of the match core (title/match), named once for the match code, the
// families above it and their tests: the player table and its accessors, the getters of single
// words of the ball record, the match slots, the match phase and the game flow's match
// situation, the model part position, and the match core's routines on the match-state block
// (orbit frames, ball node, save, ball reset). Routines of the match's folders are named by their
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
