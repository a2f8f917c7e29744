#pragma once
// The engine's images in main memory: the record, the module's part of the global block, and
// the names of the image routines.
//
// `EngImage` (an entry of the image free list; registered plug-ins follow the base fields):
// +0 flags (1: the pixel block is the image's own, 2: gamma corrected), +4 width, +8 height,
// +12 depth (4 and 8 store one palette index per byte, 32 is direct colour), +16 stride,
// +20 pixels, +24 palette. A 32-bit pixel and a palette entry are bytes r, g, b, alpha.
// Pixel block: bytes per pixel (depth + 7) >> 3, stride the row's bytes rounded up to 4, the
// rows then (depths 4 and 8) 1 << depth palette entries, in one block of the memory table.
//
// Image chunk (type 24): a struct chunk (type 1, 16 bytes: width, height, depth, stride), the
// rows with their padding, the palette for depths of 8 or less.
#include <cstdint>

#include "host/core/translated.h"

// Records, pixels and conversions (image.cpp, image_copy.cpp).
GUEST_EXTERN(EngImageModuleOpen, 0x1B1E30)         // (object, offset, size) -> object or 0
GUEST_EXTERN(EngImageModuleClose, 0x1B2055)        // (object, offset, size) -> object
GUEST_EXTERN(EngImageCreate, 0x1B229E)             // (width, height, depth) -> image or 0
GUEST_EXTERN(EngImageDestroy, 0x1B2314)            // (image) -> 1
GUEST_EXTERN(EngImageAllocatePixels, 0x1B2361)     // (image) -> image or 0
GUEST_EXTERN(EngImageFreePixels, 0x1B248C)         // (image) -> image
GUEST_EXTERN(EngImageResize, 0x1B24C5)             // (image, width, height) -> image or 0
GUEST_EXTERN(EngImageSetAlphaFromColor, 0x1B26E4)  // (image) -> image
GUEST_EXTERN(EngImageCopyAlpha, 0x1B285B)          // (destination, source) -> destination or 0
GUEST_EXTERN(EngColorToPixel, 0x1B32BB)            // (colour, format) -> pixel value
GUEST_EXTERN(EngPixelToColor, 0x1B32DB)            // (colour out, pixel, format) -> colour out
GUEST_EXTERN(EngImageCopy, 0x1B3301)               // (destination, source) -> destination or 0
GUEST_EXTERN(EngImageCopySameDepth, 0x1B334F)      // (destination, source) -> 1
GUEST_EXTERN(EngImageConvertDepth, 0x1B3413)       // (destination, source) -> 1 or 0
GUEST_EXTERN(EngImageRegisterPlugin, 0x1B35B5)     // (size, id, ctor, dtor, copy) -> offset or -1
GUEST_EXTERN(EngImageGetPluginOffset, 0x1B35E4)    // (id) -> offset or -1

// The image chunk (image_stream.cpp).
GUEST_EXTERN(EngImageStreamGetSize, 0x1B360D)  // (image) -> chunk length
GUEST_EXTERN(EngImageStreamRead, 0x1B3665)     // (stream) -> image or 0
GUEST_EXTERN(EngImageStreamWrite, 0x1B37B3)    // (image, stream) -> image or 0

// Gamma (image_gamma.cpp).
GUEST_EXTERN(EngGammaUncorrectPixels, 0x1B21A6)  // (destination, source, count)
GUEST_EXTERN(EngGammaCorrectPixels, 0x1B2222)    // (destination, source, count)
GUEST_EXTERN(EngGammaCorrectPixel, 0x1B38A7)     // (pixel) -> pixel
GUEST_EXTERN(EngImageGammaCorrect, 0x1B38FA)     // (image) -> image or 0
GUEST_EXTERN(EngImageGetGamma, 0x1B3A55)         // () -> st(0) gamma
GUEST_EXTERN(EngImageSetGamma, 0x1B3A65)         // (gamma as f32) -> 1

// Files, formats and the search path (image_files.cpp).
GUEST_EXTERN(EngImageSetPath, 0x1B2ACB)               // (path) -> path or 0
GUEST_EXTERN(EngImageGetPath, 0x1B2B89)               // () -> path
GUEST_EXTERN(EngImageRead, 0x1B2B99)                  // (name) -> image or 0
GUEST_EXTERN(EngImageForEachPathCandidate, 0x1B2CD5)  // (name, extra, callback, data) -> name or 0
GUEST_EXTERN(EngImageGetNameBuffer, 0x1B2E44)         // (size) -> buffer or 0
GUEST_EXTERN(EngImageReadCandidate, 0x1B2F00)         // (candidate, context) -> 0 (read) or candidate
GUEST_EXTERN(EngImageFindFile, 0x1B2F41)              // (name without extension) -> extension or 0
GUEST_EXTERN(EngImageFindCandidate, 0x1B2F6A)         // (candidate, result*) -> 0 (found) or candidate
GUEST_EXTERN(EngImageRegisterFormat, 0x1B3013)        // (extension, reader, writer) -> 1 or 0
GUEST_EXTERN(EngImageWrite, 0x1B315B)                 // (image, name) -> the writer's result or 0
GUEST_EXTERN(EngImageReadWithMask, 0x1B31EC)          // (name, mask name or 0) -> image or 0

namespace eng_image {
// EngImage fields and flags.
inline constexpr uint32_t kFlags = 0, kWidth = 4, kHeight = 8, kDepth = 12, kStride = 16, kPixels = 20,
                          kPalette = 24;
inline constexpr uint32_t kOwnsPixels = 1, kGammaCorrected = 2;

// The image extension registry (its first word is the record size).
inline constexpr GuestVa kRegistry = 0x33497C;

// Module statics and the part's fields.
inline constexpr GuestVa kPartOffset = 0x3BD87C, kOpenCount = 0x3BD880;
inline constexpr uint32_t kImageFreeList = 0x000, kPath = 0x004, kPathSize = 0x008, kGammaTable = 0x00C,
                          kInverseGammaTable = 0x10C, kGamma = 0x20C, kNameBuffer = 0x210, kNameBufferSize = 0x214,
                          kFormatFreeList = 0x218, kFormats = 0x21C;

// EngImageFormat (52 bytes).
inline constexpr uint32_t kFormatSize = 52, kLowerExtension = 0, kUpperExtension = 20, kReader = 40,
                          kWriter = 44, kNext = 48;

// Engine error codes of the image module.
inline constexpr uint32_t kErrBadDepthForGamma = 0x80000008, kErrBadDepth = 0x80000009,
                          kErrSizesDiffer = 0x8000000A, kErrMissingData = 0x80000016;
}  // namespace eng_image

namespace guest::eng_steps {
// Address of the image module's part.
inline GuestVa image_part() { return 0x3F3120 + load32(eng_image::kPartOffset); }
// A signed field of an image record (sizes, depth and stride are compared signed).
inline int32_t field_s32(GuestVa image, uint32_t field) { return static_cast<int32_t>(load32(image + field)); }
}  // namespace guest::eng_steps
