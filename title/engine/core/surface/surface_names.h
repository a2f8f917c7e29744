#pragma once
// Pixel surfaces of the engine: the record, the surface module's part of the global block, the
// slots of the driver function table that surface code calls, and the names of the surface
// routines.
//
// `EngSurface` (an entry of the surface free list; the driver's own data and other extensions
// follow the 52 base bytes): +0 base (the surface owning the storage this one shows), +4 pixels
// of the current lock, +8 palette, +12 width, +16 height, +20 depth, +24 pitch, +28 and +30 the
// 16-bit offsets inside the base, +32 type, +33 attributes (0x80: no storage of its own), +34
// state (0x01 colour table applied, 0x02/0x04 pixel lock, 0x08/0x10 palette lock), +35 format
// (0x80 mip levels, 0x40/0x20 palettised, 0x10 levels made by the driver), +36 the driver's words.
// A format word as surface creation takes it is format << 8 | type.
#include <cstdint>

#include "host/core/translated.h"

// Surfaces (surface.cpp).
GUEST_EXTERN(EngSurfaceModuleOpen, 0x1AF883)         // (globals, offset, size) -> globals or 0
GUEST_EXTERN(EngSurfaceModuleClose, 0x1AF83A)        // (globals, offset, size) -> globals
GUEST_EXTERN(EngSurfaceCreate, 0x1AF733)             // (width, height, depth, flags) -> surface or 0
GUEST_EXTERN(EngSurfaceDestroy, 0x1AF4BB)            // (surface) -> 1
GUEST_EXTERN(EngSurfaceSubSurface, 0x1AF6AC)         // (surface, parent, rectangle) -> surface or 0
GUEST_EXTERN(EngSurfaceGetOffset, 0x1AF360)          // (surface, x out, y out) -> surface
GUEST_EXTERN(EngSurfaceLock, 0x1AF809)               // (surface, level, flags) -> pixels or 0
GUEST_EXTERN(EngSurfaceUnlock, 0x1AF382)             // (surface) -> surface
GUEST_EXTERN(EngSurfaceLockPalette, 0x1AF585)        // (surface, flags) -> palette or 0
GUEST_EXTERN(EngSurfaceUnlockPalette, 0x1AF48A)      // (surface) -> surface
GUEST_EXTERN(EngSurfaceGetMipLevelCount, 0x1AF62A)   // (surface) -> levels or -1
GUEST_EXTERN(EngSurfaceShow, 0x1AF67A)               // (surface, second word, flags) -> surface or 0
GUEST_EXTERN(EngSurfaceRegisterExtension, 0x1AF556)  // (size, id, ctor, dtor, copy) -> offset or -1
GUEST_EXTERN(EngSurfaceGetExtensionOffset, 0x1AF300) // (id) -> offset or -1

// The raster target stack and drawing (raster_target.cpp).
GUEST_EXTERN(EngSurfaceGetRasterTarget, 0x1AF31F)    // () -> the top entry
GUEST_EXTERN(EngSurfacePushRasterTarget, 0x1AF500)   // (surface) -> surface or 0
GUEST_EXTERN(EngSurfacePopRasterTarget, 0x1AF5AD)    // () -> the popped entry or 0
GUEST_EXTERN(EngSurfaceClearRasterTarget, 0x1AF39B)  // (colour) -> 1 or 0
GUEST_EXTERN(EngSurfaceFillRasterRect, 0x1AF439)     // (rectangle, colour) -> 1
GUEST_EXTERN(EngSurfaceRender, 0x1AF40D)             // (surface, x, y) -> surface
GUEST_EXTERN(EngSurfaceRenderBlended, 0x1AF45E)      // (surface, x, y) -> surface
GUEST_EXTERN(EngSurfaceRenderScaled, 0x1AF345)       // (surface, rectangle) -> surface

// Images and surfaces (image_surface.cpp).
GUEST_EXTERN(EngImageFromSurface, 0x1B9450)            // (image, surface) -> image or 0
GUEST_EXTERN(EngSurfaceFromImage, 0x1B948E)            // (surface, image) -> surface or 0
GUEST_EXTERN(EngImageFindSurfaceFormat, 0x1B94CD)      // (image, flags, w*, h*, depth*, format*) -> image or 0
GUEST_EXTERN(EngSurfaceReadPixel, 0x1B9526)            // (pixel out, surface, x, y) -> pixel out or 0
GUEST_EXTERN(EngSurfaceFromImageFile, 0x1B95EE)        // (name) -> surface or 0
GUEST_EXTERN(EngSurfaceFromMaskedImageFile, 0x1B9663)  // (name, mask name) -> surface or 0

GUEST_EXTERN(EngResCacheNextFrame, 0x1BA6BD)

namespace eng_surface {
// EngSurface fields.
inline constexpr uint32_t kBase = 0, kPixels = 4, kPalette = 8, kWidth = 12, kHeight = 16, kDepth = 20, kPitch = 24,
                          kOffsetX = 28, kOffsetY = 30, kType = 32, kAttributes = 33, kState = 34, kFormat = 35,
                          kDriverWords = 36, kRecordSize = 52;
inline constexpr uint8_t kNoStorage = 0x80;
inline constexpr uint8_t kStateColourTable = 0x01, kStatePaletteLocks = 0x18;
inline constexpr uint8_t kFormatMipLevels = 0x80, kFormatPalette4 = 0x40, kFormatPalettised = 0x60,
                         kFormatDriverLevels = 0x10;

// The module's part (100 bytes) and statics.
inline constexpr uint32_t kStack = 0x00, kStackDepth = 10, kStackIndex = 0x28, kDefaultRecord = 0x2C,
                          kFreeList = 0x60;
inline constexpr GuestVa kPartOffset = 0x3BD860, kOpenCount = 0x3BD864;
inline constexpr GuestVa kRegistry = 0x3348B8;

// Slots of the driver function table.
inline constexpr uint32_t kDrvCreate = 4, kDrvDestroy = 5, kDrvSurfaceToImage = 6, kDrvImageToSurface = 7,
                          kDrvAttachTexture = 8, kDrvFindImageFormat = 9, kDrvSelectTarget = 11,
                          kDrvSubSurface = 12, kDrvFillRect = 13, kDrvClear = 14, kDrvLock = 15, kDrvUnlock = 16,
                          kDrvDrawBlended = 17, kDrvDrawScaled = 18, kDrvDraw = 19, kDrvShow = 20,
                          kDrvLockPalette = 23, kDrvUnlockPalette = 24, kDrvTextureSize = 25,
                          kDrvTextureRead = 26, kDrvTextureWrite = 27, kDrvMipLevelCount = 28;

// Engine error codes of the surface code.
inline constexpr uint32_t kErrNoRasterTarget = 0x15;
}  // namespace eng_surface
