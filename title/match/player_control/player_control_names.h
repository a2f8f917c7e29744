#pragma once
// The guest routines of the player control update (title/match/player_control), named once for
// the match code, the families above it and their tests, and the neighbours it calls that nothing
// builds yet.
#include "host/core/translated.h"

// The update of one footballer: the snapshot of the match, the hand-over upkeep, the pad switch,
// the ball owner's, the off-ball and the phase-5 sections and the closing steps
// (control_update.cpp and the section files).
GUEST_EXTERN(PlayerControlUpdate, 0x0CD20F)

// Not built yet: the address of a body part's 64-byte matrix of an object's model (0 none), and
// whether the ball touches a sphere about a model part of a player (part -2: the midpoint of
// parts 19 and 15), which makes the player the last ball owner.
GUEST_EXTERN(GetObjectPartMatrix, 0x0CB0A7)
GUEST_EXTERN(PlayerBallContact, 0x0AA370)

