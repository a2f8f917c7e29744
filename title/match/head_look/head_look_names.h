#pragma once
// The guest routine of the players' head look (title/match/head_look), named once for the match
// code and its tests.
#include "host/core/translated.h"

// The neck's counter-rotation and the head turned toward the look target (head_look.cpp).
GUEST_EXTERN(UpdatePlayerHeadLook, 0x0DE457)
