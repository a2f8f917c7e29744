#pragma once
// The presentation tasks of a match (period end and break, action replay, penalty shoot-out with
// its goal camera, match end and post-match screen) and the neighbouring routines they call,
// named once for their code and tests. Use with flow_names.h.
#include "host/core/translated.h"
#include "title/camera/presets/presets_names.h"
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
// title/camera/camera_names.h, the records' in title/camera/records/records_names.h, the presets,
// sequences and path shots in title/camera/presets/presets_names.h).

// Screens and effects (the screen effects are named in title/screens/screen_effect_names.h).
GUEST_EXTERN(SetMarkersWord10, 0x12B19C)

// The replay recorder (state object B).
GUEST_EXTERN(StateBGetWord04, 0x12FC7C)
GUEST_EXTERN(StateBGetWord14, 0x13285B)
GUEST_EXTERN(StateBSetWord34, 0x132831)
GUEST_EXTERN(StateBSetWord44, 0x13280C)
GUEST_EXTERN(StateBGetWord50, 0x12FC86)

// Pads, players, ball and match.
GUEST_EXTERN(ResetPlayersToMode18, 0x0D649C)
