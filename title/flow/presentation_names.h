#pragma once
// The presentation tasks of a match (period end and break, action replay, penalty shoot-out with
// its goal camera, match end and post-match screen) and the neighbouring routines they call,
// named once for their code and tests. Use with flow_names.h.
#include "host/core/translated.h"
#include "title/camera/records/records_names.h"
#include "title/camera/shots/shots_names.h"
#include "title/effects/effect_trigger_names.h"
#include "title/flow/app_shell_names.h"
#include "title/flow/game_flow_names.h"
#include "title/flow/overlay_neighbours.h"
#include "title/match/match_names.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/state/state_names.h"

// The tasks and their helpers.
GUEST_EXTERN(PeriodEndTask, 0x0E7877)
GUEST_EXTERN(PeriodBreakTask, 0x0E7936)
GUEST_EXTERN(MatchEndTask, 0x0E7A4D)
GUEST_EXTERN(ResetPlayersToMode18Entry, 0x0E7F2D)
GUEST_EXTERN(PostMatchScreenTask, 0x0E7F37)
GUEST_EXTERN(ActionReplayTask, 0x0E7F96)
GUEST_EXTERN(PenaltyShootoutTask, 0x0E819E)
GUEST_EXTERN(SetUpShootoutCameras, 0x0E85CF)
GUEST_EXTERN(PenaltyKickCameraTask, 0x0E8723)

// Cameras: paths, shots and presets (the camera's own routines are named in
// title/camera/camera_names.h, the records' in title/camera/records/records_names.h).
GUEST_EXTERN(RunCameraPathFlyBy, 0x1455BE)
GUEST_EXTERN(SetUpPlayerCloseUp, 0x144157)
GUEST_EXTERN(SetUpSetupEndShot, 0x14CF5C)
GUEST_EXTERN(PickSetupShotVariant, 0x14576F)
// The shoot-out camera presets of the set-ups.
GUEST_EXTERN(ShootoutCameraPreset0, 0x1456AC)
GUEST_EXTERN(ShootoutCameraPreset1, 0x146763)
GUEST_EXTERN(ShootoutCameraPreset2, 0x146D3F)
GUEST_EXTERN(ShootoutCameraPreset3, 0x147651)
GUEST_EXTERN(ShootoutCameraPreset4, 0x1474E3)
GUEST_EXTERN(ShootoutCameraPreset5, 0x147702)
GUEST_EXTERN(ShootoutCameraPreset6, 0x147EA6)
GUEST_EXTERN(ShootoutCameraPreset7, 0x148D08)
GUEST_EXTERN(ShootoutCameraPreset8, 0x148C57)
GUEST_EXTERN(ShootoutCameraPreset9, 0x149528)
GUEST_EXTERN(ShootoutCameraPreset10, 0x14A178)
GUEST_EXTERN(ShootoutCameraPreset11, 0x14A8C4)
GUEST_EXTERN(ShootoutCameraPreset12, 0x14AF24)
GUEST_EXTERN(ShootoutCameraPreset13, 0x14B6B7)
GUEST_EXTERN(ShootoutCameraPreset14, 0x14BDD1)
GUEST_EXTERN(ShootoutCameraPreset15, 0x14C46F)
GUEST_EXTERN(ShootoutCameraPreset16, 0x14C81B)
GUEST_EXTERN(ShootoutCameraPreset17, 0x14CDD1)
GUEST_EXTERN(ShootoutCameraPreset18, 0x14CF52)

// Screens and effects (the screen effects are named in title/screens/screen_effect_names.h).
GUEST_EXTERN(SetMarkersWord10, 0x12B19C)

// The replay recorder (state object B).
GUEST_EXTERN(StateBGetWord04, 0x12FC7C)
GUEST_EXTERN(StateBGetWord14, 0x13285B)
GUEST_EXTERN(StateBSetWord34, 0x132831)
GUEST_EXTERN(StateBSetWord44, 0x13280C)
GUEST_EXTERN(StateBGetWord50, 0x12FC86)

// Pads, players, ball and match.
GUEST_EXTERN(LineUpPlayersForShootout, 0x0D41DD)
GUEST_EXTERN(SetUpShootoutKick, 0x0D44C7)
