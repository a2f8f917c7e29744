#pragma once
// The per-format pixel routines (guest cdecl): packing (colour) -> pixel value, unpacking
// (colour out, pixel value); the selectors (format word) -> one of them or 0; the copies
// between images and surfaces, and the image format choice.
#include "host/core/translated.h"

GUEST_EXTERN(EngPixelPack555, 0x1C3D4D)
GUEST_EXTERN(EngPixelPack565, 0x1C3D8A)
GUEST_EXTERN(EngPixelPack1555, 0x1C3DC7)
GUEST_EXTERN(EngPixelPack4444, 0x1C3E15)
GUEST_EXTERN(EngPixelPack888, 0x1C3E60)
GUEST_EXTERN(EngPixelPack8888, 0x1C3EA2)
GUEST_EXTERN(EngPixelPackLum8, 0x1C3EEF)
GUEST_EXTERN(EngPixelUnpack555, 0x1C40A5)
GUEST_EXTERN(EngPixelUnpack565, 0x1C40E5)
GUEST_EXTERN(EngPixelUnpack1555, 0x1C4125)
GUEST_EXTERN(EngPixelUnpack4444, 0x1C417D)
GUEST_EXTERN(EngPixelUnpack888, 0x1C41C4)
GUEST_EXTERN(EngPixelUnpack8888, 0x1C4201)
GUEST_EXTERN(EngPixelUnpackLum8, 0x1C4248)

GUEST_EXTERN(EngDriverPixelReaderFor, 0x1C462F)
GUEST_EXTERN(EngDriverPixelWriterFor, 0x1C4C5E)

// (image, locked surface) and (locked surface, image): the copies under driver functions 6 and 7.
GUEST_EXTERN(EngDriverCopySurfaceToImage, 0x1C4379)
GUEST_EXTERN(EngDriverCopyImageToSurface8, 0x1C496E)
GUEST_EXTERN(EngDriverCopyImageToSurface16, 0x1C4AF5)
GUEST_EXTERN(EngDriverCopyImageToSurface32, 0x1C4D31)
GUEST_EXTERN(EngDriverImageFormatCode, 0x1C5097)  // (image) -> format word

// (32-bit image, depth 4 or 8) -> a new palettised image, or 0.
GUEST_EXTERN(EngImageQuantize, 0x1C471A)
