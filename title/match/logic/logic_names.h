#pragma once
// The guest routines of the table-driven match logic (title/match/logic), named once for the
// match code, the families above it and their tests, and the neighbours they call that nothing
// builds yet.
#include "host/core/translated.h"
#include "title/match/contacts/contacts_names.h"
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

// The marks players leave on the ground overlay: the set-up's slide colour, the per-frame spot,
// a landing mark asked for, the own marks paused (ground_marks.cpp).
GUEST_EXTERN(SetMarkColoursForSetup, 0x0CA9B2)
GUEST_EXTERN(DrawPlayerGroundMark, 0x0CAD07)
GUEST_EXTERN(RequestPlayerGroundMark, 0x0CACCE)
GUEST_EXTERN(PausePlayerGroundMarks, 0x0CACE0)

// The random draws on the run-time's rand, the matrix helpers and the player table's snapshots
// (logic_utilities.cpp).
GUEST_EXTERN(RandomChance256, 0x0CA820)
GUEST_EXTERN(RandomVec4Between, 0x0CA8F0)
GUEST_EXTERN(Mat4RotateZAbout, 0x0CA86C)
GUEST_EXTERN(TransformPointByNode, 0x0CB001)
GUEST_EXTERN(GetObjectPartMatrix, 0x0CB0A7)
GUEST_EXTERN(GetRecordField80Address, 0x0CB09C)
GUEST_EXTERN(RestorePlayerTable, 0x0CAF6E)
GUEST_EXTERN(RestoreSpareRecord, 0x0CAF89)
GUEST_EXTERN(SavePlayerTable, 0x0CAFA4)
GUEST_EXTERN(SaveSpareRecord, 0x0CAFBF)

// The handlers of the quieter moments: the restart taker, the stoppage's and the goal's
// reactions, the rest state, the score reaction, the target step and the forced state 16, and
// every player's mode after a goal (stoppage_handlers.cpp); the planned move (planned_move.cpp).
GUEST_EXTERN(RestartTakerHandler, 0x0CD0D3)
GUEST_EXTERN(StoppageReactionModeHandler, 0x0D202F)
GUEST_EXTERN(GoalReactionModeHandler, 0x0D2CDA)
GUEST_EXTERN(RestStateModeHandler, 0x0D2D6E)
GUEST_EXTERN(ResetPlayerModesAfterGoal, 0x0D34A7)
GUEST_EXTERN(ScoreReactionHandler, 0x0D2E20)
GUEST_EXTERN(TargetStepHandler, 0x0D2EFA)
GUEST_EXTERN(SetState16Handler, 0x0D2F17)
GUEST_EXTERN(ExecutePlannedMove, 0x0D069C)

// The mode handler of a player who takes the ball on contact: pad actions, the timed
// interception plan, the catch and the phase-5 hold (ball_catch.cpp).
GUEST_EXTERN(BallCatchModeHandler, 0x0CF52A)
