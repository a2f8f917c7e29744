#pragma once
// Entries of the engine's device-state, device-light and sector-render routines, the copies of
// the library's state dispatch they call, and the records they share.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/world/instanced_names.h"  // the instanced mesh sets a sector keeps, and their neighbours
#include "title/engine/world/world_tree_names.h"

// This file's copies of the library's state dispatch (one routine serves every copy).
GUEST_EXTERN(EngSetDeviceRenderState, 0x1990E6)        // (state, value)
GUEST_EXTERN(EngSetDeviceRenderStateLights, 0x192167)  // the light routines' copy
GUEST_EXTERN(EngSetDeviceStageState, 0x198F3E)         // (stage, state, value)

GUEST_EXTERN(EngTextureBindStage, 0x198E6A)  // (texture or 0, stage)
GUEST_EXTERN(EngSetStageSurface, 0x199042)   // (surface or 0, stage)

GUEST_EXTERN(EngSetGlobalLights, 0x191EF0)  // (&index, mask) -> 1 when any light matched
GUEST_EXTERN(EngSetLocalLight, 0x19242A)    // (light, &index) -> 1 when a device light was set
GUEST_EXTERN(EngEnableLights, 0x1925B4)     // (count, on)

GUEST_EXTERN(EngGetSectorRenderNodeDef, 0x197121)  // () -> 0x334148
GUEST_EXTERN(EngSectorRenderNodeInit, 0x1970E4)    // (node) -> 1
GUEST_EXTERN(EngSectorRenderNodeBody, 0x196F92)    // (node, data) -> 1 or 0
GUEST_EXTERN(EngSectorRenderFillBlock, 0x196EBA)   // (sector, block, flag)
GUEST_EXTERN(EngSectorRenderSetLights, 0x196DE0)   // (sector)

GUEST_EXTERN(EngGetColourPackNodeDef, 0x194D0C)
GUEST_EXTERN(EngGetLightingNodeDefinition, 0x19474B)
GUEST_EXTERN(EngGetMaterialPipelineNodeDef, 0x196082)
GUEST_EXTERN(EngGetModelInstanceNodeDef, 0x195C4D)
GUEST_EXTERN(EngGetModelLightsNodeDef, 0x195E94)
GUEST_EXTERN(EngGetSectorInstanceNodeDef, 0x196C06)
GUEST_EXTERN(EngGetSectorLightsNodeDef, 0x196DCA)

namespace eng_render {
// Current world (EngGlobals +4) and the light pass number (u16 EngGlobals +10).
using eng_world::kCurrentWorld;
inline constexpr GuestVa kLightPass = 0x3F312A;
// The library's statics the setters write.
inline constexpr GuestVa kGfxDirty = 0x1FE528, kGfxStageTable = 0x1FE530, kGfxStateTable = 0x1FE730;
inline constexpr uint32_t kStageCount = 4;
// Stage-state values of a texture's address modes (by mode) and filter modes (3 words by mode).
inline constexpr GuestVa kAddressModes = 0x334214, kFilterModes = 0x334228;
// Where the driver keeps its record in every surface.
inline constexpr GuestVa kDriverSurfaceOffset = 0x3F3048;
inline constexpr uint32_t kTexFilter = 0x54, kTexAddressU = 0x58, kTexAddressV = 0x5C;
inline constexpr uint32_t kDrvTexture = 0, kDrvPalette = 4, kDrvAlphaFlag = 0x12;

// Light descriptions in the library's layout, and the count of enabled device lights.
inline constexpr GuestVa kDirectionalDesc = 0x333B70, kLocalDesc = 0x333BD8, kEnabledLightCount = 0x3BC9E0;
inline constexpr uint32_t kDescType = 0, kDescDiffuse = 4, kDescPosition = 52, kDescDirection = 64,
                          kDescRange = 76, kDescAttenuation = 84, kDescInner = 96, kDescOuter = 100;
inline constexpr GuestVa kLightingScale = 0x2313B0, kAttenuationScale = 0x2313EC, kOne = 0x2311C8,
                         kZero = 0x2311D8;
inline constexpr uint32_t kWorldLights = 60;  // head of the world's global light list
inline constexpr uint32_t kStateLighting = 93, kStateAmbient = 106;

// Sector-render node.
inline constexpr GuestVa kSectorRenderNodeDef = 0x334148, kSectorWorldMatrix = 0x3340E8;
inline constexpr uint32_t kWorldFormat = 8, kWorldSetCount = 32;
inline constexpr uint32_t kSectorPositions = 8, kSectorNormals = 12, kSectorSets = 16, kSectorColours = 48,
                          kSectorCacheHome = 52, kSectorLights = 72, kSectorMeshHeader = 132,
                          kSectorVertexCount = 142;
inline constexpr uint32_t kFormatTexCoords = 0x4, kFormatTexCoords2 = 0x80, kFormatPrelit = 0x8,
                          kFormatNormals = 0x10, kFormatLit = 0x20, kFormatBlocksLoaded = 0x1000000;
}  // namespace eng_render
