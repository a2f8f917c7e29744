#pragma once
// The neighbouring routines that the frame's overlays (set-up marker, ground area, screen fade,
// goal-net ripple) call; routines their own families name come from those headers.
#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/engine/world/geometry_names.h"
#include "title/files/loader_names.h"
#include "title/flow/flow_names.h"
#include "title/flow/game_flow_names.h"
#include "title/math/math_names.h"
#include "title/match/state/state_names.h"

// State object B: the replay.

// Later entries of the engine's shared state dispatch (states and texture-stage states by number).
GUEST_EXTERN(SetGfxRenderState, 0x13633F)
GUEST_EXTERN(SetGfxTextureStageState, 0x136602)

// Engine drawing, geometry and vectors.
