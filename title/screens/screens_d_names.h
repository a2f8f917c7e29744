#pragma once
// The screen-item layer and what stands on it, by their guest addresses, named once for the
// files that call them.
#include "host/core/translated.h"

// Sprite quads, the single 2D submit point, the sprite pass and the screen title.
GUEST_EXTERN(Draw2DIndexed, 0x0CA7F0)
GUEST_EXTERN(DrawScreenQuad, 0x0C9D67)
GUEST_EXTERN(DrawScreenQuadAt, 0x0CA219)
GUEST_EXTERN(DrawScreenQuadColoured, 0x0C9807)
GUEST_EXTERN(DrawScreenSprites, 0x0C92D7)
GUEST_EXTERN(DrawScreenTitle, 0x0C8D9D)
GUEST_EXTERN(DrawTextAtScreenItem, 0x0C8ED4)
