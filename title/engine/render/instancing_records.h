#pragma once
// Records the generic model and sector pipelines pass from node to node: the instance data an
// instancing node keeps in the resource cache, the four arrays it opens per mesh (vertices,
// triangle indices, one lighting object, one render-state record) and the light list the
// light-gathering node adds. The later nodes of a material pipeline read the same layouts.
#include <cstdint>

#include "host/core/translated.h"

namespace eng_instancing {

// The instance data at cache entry +24: the mesh header's serial (u32), one mesh record per
// mesh, one vertex per source vertex, then the meshes' triangle lists one after the other.
// Size asked of the cache: 4 + 28 n + 36 V + 6 T.
inline constexpr uint32_t kEntryPayloadSize = 8, kEntryData = 24;  // the cache entry's size word and payload
inline constexpr uint32_t kDataSerial = 0, kDataMeshes = 4;

// EngInstanceMesh (28 bytes).
inline constexpr uint32_t kMeshIndices = 0, kMeshIndexCount = 4, kMeshFirstVertex = 8, kMeshVertexCount = 12,
                          kMeshStride = 16, kMeshMaterial = 20, kMeshEntry = 24, kMeshSize = 28;

// EngInstanceVertex (36 bytes): position, normal, packed colour A << 24 | R << 16 | G << 8 | B,
// texture coordinates u and v.
inline constexpr uint32_t kVertexPosition = 0, kVertexNormal = 12, kVertexColour = 24, kVertexU = 28,
                          kVertexV = 32, kVertexSize = 36;

// Array slots of an instancing node (per mesh) and of a light-gathering node.
inline constexpr uint32_t kSlotVertices = 0, kSlotIndices = 1, kSlotLightingObject = 2, kSlotRenderState = 3;
inline constexpr uint32_t kSlotLights = 0;

// EngLightingObject (208 bytes). Words the instancing nodes do not name keep what the arena
// gave them.
inline constexpr uint32_t kLoFormat = 0, kLoMaterial = 4, kLoObjectMatrix = 16, kLoCameraMatrix = 80,
                          kLoSurface = 144, kLoTexture = 156, kLoColour = 160, kLoAlpha = 163, kLoPipeline = 164,
                          kLoKind = 168, kLoTriangles = 172, kLoVertices = 176, kLoWord180 = 180,
                          kLoLightsOff = 184, kLoMeshEntry = 188, kLoObject = 192, kLightingObjectSize = 208;
inline constexpr uint32_t kLoKindValue = 3;  // what +168 always holds
// EngMatrix: four rows of 16 bytes, flags word at +12 (0x20003: identity, orthonormal).
inline constexpr uint32_t kMatrixSize = 64, kMatrixFlags = 12, kMatrixIdentityFlags = 0x20003;

// EngMeshRenderState (48 bytes): a copy of the pipeline module's default record, then the
// translucency bit and the texture's words when the mesh is textured.
inline constexpr uint32_t kRsFlags = 0, kRsSurface = 16, kRsTexWord88 = 20, kRsTexWord92 = 24, kRsTexWord84 = 28,
                          kRenderStateSize = 48;
inline constexpr uint32_t kRsTranslucent = 0x8;
// The default record: part +4 of the pipeline module (part offset in the static at 0x3F3038).
inline constexpr GuestVa kPipelinePartOffset = 0x3F3038, kGlobalsBase = 0x3F3120;
inline constexpr uint32_t kPartDefaultRenderState = 4;
// EngTexture words copied into a render state.
inline constexpr uint32_t kTexSurface = 0, kTexFilter = 84, kTexAddressU = 88, kTexAddressV = 92;

// The light list (slot 0 of a light-gathering node): 4-byte elements, each an EngLight
// address; 8 elements at the start of a run, 8 more whenever it is full.
inline constexpr uint32_t kLightListStart = 8, kLightListGrowth = 8, kLightListStride = 4;
// EngLight words the gathering reads.
inline constexpr uint32_t kLightKind = 1, kLightFlags = 2, kLightStamp = 60;
inline constexpr uint8_t kLightsModels = 0x1, kLightsSectors = 0x2;

// Engine globals: the current view (matrix at view +32), the current world and the gathering
// pass number (u16).
inline constexpr GuestVa kCurrentView = 0x3F3120, kCurrentWorld = 0x3F3124, kLightPass = 0x3F312A;
inline constexpr uint32_t kViewMatrix = 32;

// Format flags of a geometry (+8) or of the current world (+8).
inline constexpr uint32_t kFormatTextured = 0x4, kFormatPrelit = 0x8, kFormatNormals = 0x10, kFormatLit = 0x20;

// Source mesh header (its address in geometry +96 or sector +132, 0 while a geometry is locked
// for new triangles): flags, u16 mesh count, u16 serial, total index count, then 12-byte
// entries {index list, index count, material}.
inline constexpr uint32_t kHeadFlags = 0, kHeadMeshCount = 4, kHeadSerial = 6, kHeadIndexTotal = 8,
                          kHeadEntries = 16, kHeadEntrySize = 12;
inline constexpr uint32_t kHeadStrips = 0x1, kHeadUnindexed = 0x100;
inline constexpr uint32_t kEntryList = 0, kEntryCount = 4, kEntryMaterial = 8;

// EngMaterial.
inline constexpr uint32_t kMatTexture = 0, kMatColour = 4, kMatAlpha = 7, kMatPipeline = 8, kMatSurface = 12;

// EngModel, EngGeometry, EngWorldSector and the morph state (model +76).
inline constexpr uint32_t kModelNode = 4, kModelCacheHome = 20, kModelGeometry = 24, kModelMorph = 76,
                          kModelSectorLinks = 100;
inline constexpr uint32_t kGeoFormat = 8, kGeoLock = 12, kGeoVertexCount = 20, kGeoTargetCount = 24,
                          kGeoColours = 48, kGeoTexCoords = 52, kGeoMeshHeader = 96, kGeoCacheHome = 100,
                          kGeoTargets = 104;
inline constexpr uint32_t kTargetSize = 28, kTargetPositions = 20, kTargetNormals = 24;
inline constexpr uint32_t kMorphFlags = 0, kMorphA = 4, kMorphB = 6, kMorphRate = 12, kMorphPosition = 16;
inline constexpr uint32_t kMorphChanged = 0x1;
inline constexpr uint32_t kWorldFormat = 8, kWorldGlobalLights = 60, kLightWorldLink = 52;
inline constexpr uint32_t kSectorPositions = 8, kSectorNormals = 12, kSectorTexCoords = 16, kSectorColours = 48,
                          kSectorCacheHome = 52, kSectorLights = 72, kSectorMeshHeader = 132,
                          kSectorVertexCount = 142;
inline constexpr uint32_t kLinkNext = 0, kLinkObject = 8;  // sector links and light links

// Title data: default colours (bytes r, g, b, a), the default normal of models, the factor that
// turns a sector's signed byte into a normal component.
inline constexpr GuestVa kModelDefaultColour = 0x23F700, kModelDefaultNormal = 0x23F6F4;
inline constexpr GuestVa kSectorDefaultColour = 0x23F804, kSectorNormalScale = 0x23F538;

// Node definitions (title data; word +4 is the body).
inline constexpr GuestVa kModelInstanceNodeDef = 0x333E38, kSectorInstanceNodeDef = 0x334018;
inline constexpr GuestVa kModelLightsNodeDef = 0x333EC0, kSectorLightsNodeDef = 0x3340A8;

}  // namespace eng_instancing
