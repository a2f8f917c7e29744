#pragma once
// The menus and overlays of the first screens part, by their guest addresses, named once for
// the files that call them.
#include "host/core/translated.h"

// (): the 22 screen effect entries stopped and reset.
GUEST_EXTERN(ResetScreenEffectSlots, 0x0ADB17)
// (): the screen items' effects started.
GUEST_EXTERN(StartScreenItemEffects, 0x0ADB98)

// (number): a screen change requested with the half-second transition.
GUEST_EXTERN(RequestScreen, 0x0AF301)
// (number, -1 allowed): the pending words cleared, then as RequestScreen.
GUEST_EXTERN(ClearAndRequestScreen, 0x0AF2E5)
