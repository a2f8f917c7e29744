#pragma once
// The game flow's start-up, movies and match loading, and the neighbours they call, named for
// those files and their tests.
#include "host/core/translated.h"
#include "title/camera/records/records_names.h"
#include "title/flow/flow_names.h"
#include "title/match/events/events_names.h"
#include "title/match/scene_models/scene_models_names.h"
#include "title/movie/movie_names.h"
#include "title/sound/sound_voice.h"

// This family's own routines.
GUEST_EXTERN(AudioUpdateTask, 0x0E5D6A)
GUEST_EXTERN(LogoIntroTask, 0x0E5D89)
GUEST_EXTERN(RunGameState, 0x0E5FDB)
GUEST_EXTERN(KillListedTasks, 0x0E8AC2)
GUEST_EXTERN(LoadMatchResources, 0x0E8AF7)
GUEST_EXTERN(ReleaseMatchResources, 0x0E92BE)
GUEST_EXTERN(PlayMovie, 0x0FDE20)
GUEST_EXTERN(FormatMoviePath, 0x0FDF71)
GUEST_EXTERN(CheckMovieSkipPad0, 0x0FE06A)
GUEST_EXTERN(CheckMovieSkipPad1, 0x0FE096)
GUEST_EXTERN(CheckMovieSkipAnyPad, 0x0FE0C2)
GUEST_EXTERN(GetSideTeamId, 0x0EA565)
GUEST_EXTERN(SetRandomSeed, 0x0EA9B8)
GUEST_EXTERN(FlowRandomReseed, 0x0EA9C5)
GUEST_EXTERN(GetFlowFloatK, 0x0EAA16)
GUEST_EXTERN(SetFlowFloatK, 0x0EAA21)

// Effects, objects and state objects.
GUEST_EXTERN(ObjectSetupReady, 0x155145)

