#pragma once
// The guest routines of the ball action routine (title/match/ball_action), named once for the
// match code, the families above it and their tests.
#include "host/core/translated.h"

// The one routine through which a player acts on the ball; its bodies are labels inside it
// (ball_action.cpp and one file per body).
GUEST_EXTERN(ApplyBallAction, 0x08F674)
