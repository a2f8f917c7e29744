#pragma once
// The guest routines of the table-driven match logic (title/match/logic), named once for the
// match code, the families above it and their tests, and the neighbours they call that nothing
// builds yet.
#include "host/core/translated.h"
#include "title/match/match_names.h"
#include "title/match/players/players_names.h"

// The per-frame update of a player record: pad, timers, taps, stamina, mode handler
// (player_frame.cpp).
GUEST_EXTERN(UpdatePlayerFrame, 0x0CB16A)

// The body step after the animation pass: motion, turn, facing, node (body_frame.cpp).
GUEST_EXTERN(StepPlayerBodyFrame, 0x0CB7ED)
GUEST_EXTERN(IntegratePlayerMotion, 0x0CB94C)
GUEST_EXTERN(UpdatePlayerFacingVector, 0x0CBC78)
GUEST_EXTERN(TurnPlayerBodyToHeading, 0x0CBD08)

// The move-mode step (speed, velocity, heading triple, running or standing state) and the
// movement decisions of the attacking side's and the other side's players (movement.cpp).
GUEST_EXTERN(ApplyPlayerMoveMode, 0x0D0A64)
GUEST_EXTERN(DecidePlayerState, 0x0CED9A)
GUEST_EXTERN(DecideDefenderState, 0x0D01C0)

// The set-up paths: the placement of the teams when game state 6 begins, a player's leg and the
// walk (setup_paths.cpp).
GUEST_EXTERN(PlaceTeamsForMatchStart, 0x0D5FB6)
GUEST_EXTERN(PlacePlayersOnSetupPaths, 0x0CBDB6)
GUEST_EXTERN(LoadPlayerPathLeg, 0x0CBEE9)
GUEST_EXTERN(FollowSetupPath, 0x0CCFBF)

// The restart set-ups that put only the taker in place: the throw-in, the goal kick and the free
// kick after an offside; and the free kick with a wall (restart_setups.cpp).
GUEST_EXTERN(SetUpThrowInPlayers, 0x0D3B62)
GUEST_EXTERN(SetUpGoalKickPlayers, 0x0D5C71)
GUEST_EXTERN(SetUpFreeKickPlayers, 0x0D3516)
GUEST_EXTERN(SetUpFreeKickPositions, 0x0D4F7E)

// The restart set-ups from the restart formation table: the penalty kick and the shoot-out's
// line-up, slot-10 players and kicks, and the corner kick (restart_formations.cpp).
GUEST_EXTERN(SetUpCornerPlayers, 0x0D2F8B)
GUEST_EXTERN(SetUpPenaltyPositions, 0x0D4B0A)
GUEST_EXTERN(SetUpShootoutPositions, 0x0D3EF5)
GUEST_EXTERN(PlaceShootoutSlot10Players, 0x0D41DD)
GUEST_EXTERN(SetUpShootoutKick, 0x0D44C7)

// The restart take mode handlers and the keep-away pushes they share: the owner's own takes
// (take_handlers.cpp) and the takes towards a receiver and by the side's last player
// (take_receivers.cpp).
GUEST_EXTERN(PushPlayerOutOfCircle, 0x0D1558)
GUEST_EXTERN(AimedTakeModeHandler, 0x0D1624)
GUEST_EXTERN(AimedTakeModeHandlerB, 0x0D17FA)
GUEST_EXTERN(CalledTakeModeHandler, 0x0D11A4)
GUEST_EXTERN(MeteredTakeModeHandler, 0x0D1989)
GUEST_EXTERN(ReceiverTakeModeHandler, 0x0D1D90)
GUEST_EXTERN(CloseReceiverTakeModeHandler, 0x0D2119)
GUEST_EXTERN(Slot10TakeModeHandlerA, 0x0D2336)
GUEST_EXTERN(Slot10TakeModeHandlerB, 0x0D27AC)
GUEST_EXTERN(PushPlayerOutOfEndArea, 0x0D2B65)

// Not built yet: the tracked body points the body step refreshes (model part 12, the midpoint of
// parts 19 and 15).
GUEST_EXTERN(UpdatePlayerBodyPoints, 0x0AA290)
