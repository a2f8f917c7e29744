#pragma once
// The graphics driver's statics, its state cache and the title tables it reads: guest
// addresses and record offsets only, for the driver's routines and their tests.
#include <cstdint>

#include "host/core/translated.h"

namespace eng_driver {
// Driver statics.
inline constexpr GuestVa kSurfaceExtOffset = 0x3F3048;
inline constexpr GuestVa kAdapterCount = 0x3F3060;
inline constexpr GuestVa kDevice = 0x3F3064;
inline constexpr GuestVa kColourSurface = 0x3F3068;
inline constexpr GuestVa kDepthSurface = 0x3F306C;
inline constexpr GuestVa kClearStencil = 0x3F3070;
inline constexpr GuestVa kPresentWord = 0x3F3074;
inline constexpr GuestVa kDepthFormat = 0x3F3078;
inline constexpr GuestVa kModeIndex = 0x3F307C;
inline constexpr GuestVa kDepthBits = 0x3F3080;
inline constexpr GuestVa kModeCount = 0x3F3084;
inline constexpr GuestVa kModeDepth = 0x3F3088;
inline constexpr GuestVa kModeRead = 0x3F308C;
inline constexpr GuestVa kMode = 0x3F3090;  // width, height, refresh, flags, format
inline constexpr GuestVa kModeFormat = kMode + 16;
inline constexpr GuestVa kName = 0x3F30A4;  // 80 bytes
inline constexpr GuestVa kPresentWord28 = 0x3F30F4;
inline constexpr GuestVa kPresentWord2C = 0x3F30F8;
inline constexpr uint32_t kOpenClearedBytes = 156;  // from kAdapterCount
inline constexpr GuestVa kCurrentView = 0x3F3100;
inline constexpr GuestVa kMemoryTableKept = 0x3F3104;

// The presentation record that the device is created and reset with.
inline constexpr GuestVa kPresentParams = 0x3BD790;
inline constexpr uint32_t kPresentParamsBytes = 68;
inline constexpr GuestVa kPresentInterval = kPresentParams + 0x30;
inline constexpr uint32_t kIntervalImmediate = 0x80000000;

// The library colour and depth surfaces last made the render target.
inline constexpr GuestVa kTargetColour = 0x3BD7D4, kTargetDepth = 0x3BD7D8;
inline constexpr GuestVa kSwizzleTable = 0x3BD7DC;

// The state cache: the last value applied for every engine state the driver serves.
inline constexpr GuestVa kZWrite = 0x3BD7E0, kZTest = 0x3BD7E4;
inline constexpr GuestVa kStencilEnable = 0x3BD7E8, kStencilFail = 0x3BD7EC, kStencilZFail = 0x3BD7F0;
inline constexpr GuestVa kStencilPass = 0x3BD7F4, kStencilFunction = 0x3BD7F8, kStencilRef = 0x3BD7FC;
inline constexpr GuestVa kStencilMask = 0x3BD800, kStencilWriteMask = 0x3BD804;
inline constexpr GuestVa kVertexAlpha = 0x3BD808, kTextureAlpha = 0x3BD80C, kCullMode = 0x3BD810;
inline constexpr GuestVa kFogEnable = 0x3BD814, kFogType = 0x3BD818, kFogDensity = 0x3BD81C;
inline constexpr GuestVa kFogColour = 0x3BD820, kShadeMode = 0x3BD824;
inline constexpr GuestVa kStageSurface = 0x3BD828, kStageFilter = 0x3BD82C;
inline constexpr GuestVa kStageAddressU = 0x3BD830, kStageAddressV = 0x3BD834;
inline constexpr GuestVa kBorderColour = 0x3BD838, kStageLevels = 0x3BD83C;  // levels: 8-bit
inline constexpr GuestVa kSrcBlend = 0x3BD840, kDestBlend = 0x3BD844;
inline constexpr GuestVa kVertexShader = 0x3BD848, kPixelShader = 0x3BD84C;

// Title tables: library values by engine value.
inline constexpr GuestVa kShadeTable = 0x3346F8, kFogTypeTable = 0x334704, kAddressTable = 0x334714;
inline constexpr GuestVa kBlendTable = 0x334728, kFilterTable = 0x334758, kCullTable = 0x33480C;
inline constexpr GuestVa kStencilOpTable = 0x33481C, kCompareTable = 0x334840;
inline constexpr GuestVa kPrimitiveTable = 0x334F24;
inline constexpr uint32_t kFilterRowBytes = 12, kFilterMipRows = 8;

// EngSurface fields and the driver's extension of it.
inline constexpr GuestVa kSurfParent = 0, kSurfWidth = 12, kSurfHeight = 16, kSurfX = 28, kSurfY = 30;
inline constexpr GuestVa kSurfType = 32;
inline constexpr uint8_t kTypeRenderTexture = 5;
inline constexpr GuestVa kExtObject = 0, kExtPalette = 4, kExtFormatFlags = 18, kExtLevels = 19;

// More EngSurface fields: pixels and palette of a lock, size saved by a whole-surface lock.
inline constexpr GuestVa kSurfPixels = 4, kSurfPaletteEntries = 8, kSurfDepth = 20, kSurfPitch = 24;
inline constexpr GuestVa kSurfAttributes = 33, kSurfLockFlags = 34, kSurfFormat = 35;
inline constexpr GuestVa kSurfSavedWidth = 40, kSurfSavedHeight = 44;
// Attribute 0x80: no library object of its own. Lock flags, format byte bits.
inline constexpr uint8_t kAttrNoObject = 0x80;
inline constexpr uint8_t kLockRead = 0x02, kLockWrite = 0x04, kLockPaletteRead = 0x08, kLockPaletteWrite = 0x10,
                         kLockRaw = 0x20;
inline constexpr uint8_t kFormatAutoLevels = 0x10, kFormatPalette1024 = 0x20, kFormatPalette128 = 0x40,
                         kFormatLevels = 0x80;
// More of the driver's extension: the conversion buffer and pixels of a lock, the locked
// level (255 when none), the native format code.
inline constexpr GuestVa kExtBuffer = 8, kExtBits = 12, kExtLevel = 16, kExtNative = 17;
inline constexpr uint8_t kNoLevel = 255;

// The surface the context operations (clear, surface drawing) work on.
inline constexpr GuestVa kContextSurface = 0x3BDCB8;
// Title tables of surface creation: library format, depth byte and flag byte by format code
// (two rows of 11 eight-byte entries by usage), and library depth formats by code.
inline constexpr GuestVa kTextureFormatTable = 0x3345B8, kDepthFormatTable = 0x3346A0;
inline constexpr uint32_t kTextureFormatRowBytes = 88, kTextureFormatEntryBytes = 8;

// Library states the driver names.
inline constexpr int32_t kLibAlphaTest = 59, kLibAlphaBlend = 60;
}  // namespace eng_driver
