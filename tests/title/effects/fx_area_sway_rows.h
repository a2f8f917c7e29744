// The area sway kits' entries of their four effect sets, which the title reaches only through
// the sets' tables (so no names header of the effects has rows for them); the tests call them.
#pragma once

#include "host/core/translated.h"

GUEST_EXTERN(FxFrameSwayStart_11ADB0, 0x11ADB0)
GUEST_EXTERN(FxFrameSwayStep_11AE26, 0x11AE26)
GUEST_EXTERN(FxColourHaltStart_11AF79, 0x11AF79)
GUEST_EXTERN(FxEvenAlphaTableStep_11AFA2, 0x11AFA2)
GUEST_EXTERN(FxFrameSwayTurnStart_11AFE1, 0x11AFE1)
GUEST_EXTERN(FxFrameSwayTurnStep_11B083, 0x11B083)
GUEST_EXTERN(FxColourHaltStart_11B18C, 0x11B18C)
GUEST_EXTERN(FxEvenAlphaTableStep_11B1B5, 0x11B1B5)
GUEST_EXTERN(FxFrameSwayStart_11B25B, 0x11B25B)
GUEST_EXTERN(FxFrameSwayStep_11B2D1, 0x11B2D1)
GUEST_EXTERN(FxColourHaltStart_11B424, 0x11B424)
GUEST_EXTERN(FxEvenAlphaTableStep_11B44D, 0x11B44D)
GUEST_EXTERN(FxFrameSwayTurnStart_11B48C, 0x11B48C)
GUEST_EXTERN(FxFrameSwayTurnStep_11B52E, 0x11B52E)
GUEST_EXTERN(FxColourHaltStart_11B637, 0x11B637)
GUEST_EXTERN(FxEvenAlphaTableStep_11B660, 0x11B660)
