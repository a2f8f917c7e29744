#pragma once
// Textures and texture dictionaries of the engine: the records, the texture module's part of the
// global block, and the names of the texture routines.
//
// `EngTexture` (96 base bytes, extensions behind): +0 surface, +4 owning dictionary, +8/+12 the
// link in the dictionary's list, +16 name and +48 mask name (32 bytes each, at most 31
// characters), +80 reference count, +84 filter mode, +88 address mode U, +92 address mode V.
// `EngTexDict` (24 base bytes): +0 kind 6, +4 unused word, +8/+12 the texture list head, +16/+20
// the link in the module's dictionary list. Lists are circular with {next, previous} heads;
// members go in directly behind the head, so walks meet the newest first.
#include <cstdint>

#include "host/core/translated.h"

// Textures and dictionaries (texture.cpp, tex_dict.cpp).
GUEST_EXTERN(EngTextureSetReadCallback, 0x1A6190)
GUEST_EXTERN(EngTextureGetReadCallback, 0x1A61A8)
GUEST_EXTERN(EngTextureSetMipmapping, 0x1A61B8)
GUEST_EXTERN(EngTextureGetMipmapping, 0x1A61D0)
GUEST_EXTERN(EngTextureSetAutoMipmapping, 0x1A61E0)
GUEST_EXTERN(EngTextureGetAutoMipmapping, 0x1A61F8)
GUEST_EXTERN(EngTextureSetMipmapModes, 0x1A6208)
GUEST_EXTERN(EngTextureSetSurface, 0x1A623A)       // (texture, surface) -> texture or 0
GUEST_EXTERN(EngTexDictCreate, 0x1A6271)           // () -> dictionary or 0
GUEST_EXTERN(EngTexDictDestroy, 0x1A634B)          // (dictionary) -> 1
GUEST_EXTERN(EngTexDictForAllTextures, 0x1A63D5)   // (dictionary, callback, data) -> dictionary
GUEST_EXTERN(EngTexDictForAllDictionaries, 0x1A6429)  // (callback, data) -> 1
GUEST_EXTERN(EngTextureCreate, 0x1A648A)           // (surface) -> texture or 0
GUEST_EXTERN(EngTextureDestroy, 0x1A650C)          // (texture) -> 1
GUEST_EXTERN(EngTextureFree, 0x1A6545)             // (texture) -> 1
GUEST_EXTERN(EngTextureSetName, 0x1A65E3)          // (texture, name) -> texture
GUEST_EXTERN(EngTextureSetMaskName, 0x1A667D)      // (texture, name) -> texture
GUEST_EXTERN(EngTexDictAddTexture, 0x1A6717)       // (dictionary, texture) -> texture
GUEST_EXTERN(EngTexDictRemoveTexture, 0x1A678D)    // (texture) -> texture
GUEST_EXTERN(EngTexDictFindTexture, 0x1A67CB)      // (dictionary, name) -> texture or 0
GUEST_EXTERN(EngTextureNameMatch, 0x1A682A)        // (a, b) -> 1 or 0
GUEST_EXTERN(EngTexDictSetCurrent, 0x1A68CB)       // (dictionary) -> dictionary
GUEST_EXTERN(EngTexDictGetCurrent, 0x1A68E1)       // () -> dictionary
GUEST_EXTERN(EngTextureComposeLevelName, 0x1A68F1) // (name buffer, mask buffer, level, flags) -> hook's answer or 0
GUEST_EXTERN(EngTextureRead, 0x1A6927)             // (name, mask name) -> texture or 0
GUEST_EXTERN(EngTexDictFindInAll, 0x1A6A3C)        // (name) -> texture or 0
GUEST_EXTERN(EngTextureRegisterExtension, 0x1A6A9E)
GUEST_EXTERN(EngTextureGetExtensionOffset, 0x1A6ACD)
GUEST_EXTERN(EngTexDictRegisterExtension, 0x1A6AF6)
GUEST_EXTERN(EngTexDictGetExtensionOffset, 0x1A6B25)
GUEST_EXTERN(EngTextureSetMipBuilder, 0x1A6B4E)
GUEST_EXTERN(EngTextureGetMipBuilder, 0x1A6B66)
GUEST_EXTERN(EngTextureSetLevelNameHook, 0x1A6B76)
GUEST_EXTERN(EngTextureGetLevelNameHook, 0x1A6B8E)
GUEST_EXTERN(EngTextureBuildMipLevels, 0x1A6B9E)   // (surface, image or 0) -> 1 or 0
GUEST_EXTERN(EngTextureModuleClose, 0x1A6BC7)      // (instance) -> instance
GUEST_EXTERN(EngTextureModuleOpen, 0x1A6D4C)       // (instance, offset) -> instance or 0

// Readers of texture files (texture_readers.cpp, texture_load.cpp, mip_rebuild.cpp).
GUEST_EXTERN(EngTextureDefaultLevelName, 0x1A6F04)  // (name buffer, mask buffer, level, flags) -> 1
GUEST_EXTERN(EngTextureLevelSuffix, 0x1A6F62)       // (level) -> character or 0
GUEST_EXTERN(EngTextureDefaultRead, 0x1A6FA1)       // (name, mask name) -> texture or 0
GUEST_EXTERN(EngTextureReadSingle, 0x1A6FE9)        // (name, mask name) -> texture or 0
GUEST_EXTERN(EngImagesPalettise, 0x1A737E)          // (palette, kept, images, count, depth) -> 1 or 0
GUEST_EXTERN(EngTextureLoadImage, 0x1A7589)         // (name, mask, flags, w*, h*, depth*, format*) -> image or 0
GUEST_EXTERN(EngImagePalettise, 0x1A79FB)           // (image slot, depth) -> 1 or 0
GUEST_EXTERN(EngTextureReadMipmapped, 0x1A7B01)     // (name, mask name) -> texture or 0
GUEST_EXTERN(EngTextureDefaultMipBuilder, 0x1A834E) // (surface, image or 0) -> surface or 0

GUEST_EXTERN(EngTextureStreamGetSize, 0x1B4233)   // (texture) -> body length
GUEST_EXTERN(EngTextureStreamRead, 0x1B43E2)      // (stream) -> texture with one reference, or 0
GUEST_EXTERN(EngTextureStreamWrite, 0x1B4292)     // (texture, stream) -> texture or 0

namespace eng_texture {
// EngTexture fields.
inline constexpr uint32_t kSurface = 0, kOwner = 4, kLink = 8, kName = 16, kMaskName = 48, kRefCount = 80,
                          kFilter = 84, kAddressU = 88, kAddressV = 92;
inline constexpr uint32_t kNameSize = 32;
// EngTexDict fields.
inline constexpr uint32_t kKind = 0, kUnused = 4, kTextures = 8, kDictLink = 16;
inline constexpr uint8_t kKindTexDict = 6;

// The module's part (48 bytes) and statics.
inline constexpr uint32_t kDictionaries = 0x00, kTextureFreeList = 0x08, kDictFreeList = 0x0C, kCurrent = 0x10,
                          kReadCallback = 0x14, kMipmapping = 0x18, kAutoMipmapping = 0x1C, kReserved = 0x20,
                          kReservedCount = 0x24, kMipBuilder = 0x28, kLevelNameHook = 0x2C;
inline constexpr GuestVa kPartOffset = 0x3BD780, kOpenCount = 0x3BD784, kDefaultDict = 0x3BD788;
inline constexpr GuestVa kTextureRegistry = 0x3344BC, kDictRegistry = 0x3344D4;
// Title data: the text standing in for a missing mask name in errors, the readers' empty mask
// names, and the level suffix characters.
inline constexpr GuestVa kNoMaskText = 0x3344EC, kSingleEmptyMask = 0x3BD78C, kMipmappedEmptyMask = 0x3BD78D;
inline constexpr GuestVa kLevelSuffixes = 0x24021C;

// Format word bits the readers test, and their request flags.
inline constexpr uint32_t kFormatMipLevels = 0x8000, kFormatDriverLevels = 0x1000, kFormatPalettised = 0x6000,
                          kFormatPalette4 = 0x4000, kRequestTexture = 4;
inline constexpr uint32_t kMaxLevels = 16;
inline constexpr uint32_t kNameBuffer = 256;

// Engine error codes of the texture module.
inline constexpr uint32_t kErrNotFound = 0x16, kErrNameTooLong = 0x8000001E, kErrNoSurfaceFormat = 0x80000009;
}  // namespace eng_texture
