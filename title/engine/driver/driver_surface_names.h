#pragma once
// The driver's surface helpers that other driver files call directly (guest cdecl unless said
// otherwise): format decision and creation of library objects, level sizes, locks of one
// texture level, the swizzled-level conversions, the context clear and the surface drawing.
#include "host/core/translated.h"

GUEST_EXTERN(EngDriverSurfaceSetFormat, 0x1AA736)     // (surface, creation flags) -> 1 or 0
GUEST_EXTERN(EngDriverCreateTexture, 0x1AAC76)        // (surface, extension, usage) -> 1 or 0
GUEST_EXTERN(EngDriverCreateDepthSurface, 0x1AADC0)   // (surface, extension) -> 1 or 0
GUEST_EXTERN(EngDriverCreateNativeTexture, 0x1AAA4C)  // (surface, library format) -> 1 or 0
GUEST_EXTERN(EngDriverLevelSize, 0x1AAF93)            // (surface, level byte) -> bytes
GUEST_EXTERN(EngDriverSurfaceSetLevelByte, 0x1AB0FC)  // (surface, byte) -> 1
GUEST_EXTERN(EngHighestBit, 0x1C3BB0)                 // (value) -> index of the highest set bit, -1 for 0

// (surface, extension, level, bits out, pitch out); the unlock (texture, level) pops 8 bytes.
GUEST_EXTERN(EngDriverTextureLevelLock, 0x1A9E8E)
GUEST_EXTERN(EngDriverTextureLevelUnlock, 0x1A9A46)

// () builds the spread-bit table; (linear, swizzled, width, height, depth, linear pitch) and
// (swizzled, linear, width, height, depth, linear pitch) copy one level.
GUEST_EXTERN(EngDriverSwizzleTableInit, 0x1A9E1D)
GUEST_EXTERN(EngDriverUnswizzle, 0x1A9A4D)
GUEST_EXTERN(EngDriverSwizzle, 0x1AA1C3)

GUEST_EXTERN(EngDriverClearContextRect, 0x1C375E)     // (rectangle, pixel value) -> 1 or 0
// (source, position or rectangle, scaled, blend): checked -> 1 or 0; the drawing itself.
GUEST_EXTERN(EngDriverDrawSurfaceChecked, 0x1C2B49)
GUEST_EXTERN(EngDriverDrawSurface, 0x1C2CA2)
