#pragma once
// The guest routines of the player control update (title/match/player_control), named once for
// the match code, the families above it and their tests.
#include "host/core/translated.h"

// The update of one footballer: the snapshot of the match, the hand-over upkeep, the pad switch,
// the ball owner's, the off-ball and the phase-5 sections and the closing steps
// (control_update.cpp and the section files).
GUEST_EXTERN(PlayerControlUpdate, 0x0CD20F)
