#pragma once
// The controller-slot panels of the profile screen, by their guest address, named once for the
// files that call them.
#include "host/core/translated.h"

// (slot count, x, y): one panel per controller slot that has a pad and stands on a side, each on
// its page: the profile prompt, the save list, the profile load and commit, the ready pages.
GUEST_EXTERN(DrawControllerSlotPanels, 0x0B2EA0)
