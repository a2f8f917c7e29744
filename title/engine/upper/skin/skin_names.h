#pragma once
// The skinning module (engine module id 0x116): a skin record on every geometry, a skeleton word
// on every model, the skin chunks of the asset streams, bone palettes, and the skinning render
// pipeline that draws skinned models outside groups with the title's skin programs.
//
// `EngSkin` (2084 bytes, from the module's freelist, cleared): +0 bone count b, +4 inverse bind
// matrices (b x 64 bytes, 16-byte aligned), +8 bone indices (a u32 per vertex, byte j = bone of
// weight j), +12 weights (four f32 per vertex), +16 palette slot -> bone (256 x i32, -1 none),
// +1040 bone -> palette slot (256 x i32, 0 for bones without weight), +2064 palette count,
// +2068 weights per vertex k, +2072 second-stream vertex buffer, +2076 its stride (3k), +2080
// the memory-table block holding the three arrays. A skin read in the native form has no index
// and weight arrays; its block holds the matrices only.
//
// No title address is known for any routine of the module. Those that guest records hold or
// other code reaches sit at 0xFE116000 + 4n, the module id in the address; the geometry's skin
// getter keeps the address the group module named it by first.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/upper/group/group_skinned_names.h"
#include "title/engine/world/instanced_names.h"

// Module entry points: attach () -> 1; open and close (engine, offset, size) -> engine.
GUEST_EXTERN(EngSkinAttach, 0xFE116000)
GUEST_EXTERN(EngSkinModuleOpen, 0xFE116004)
GUEST_EXTERN(EngSkinModuleClose, 0xFE116008)

// Extension callbacks: construct and destruct (object, offset, size) -> object, copy
// (destination, source, offset, size) -> destination, stream read and write (stream, length,
// object, offset, size) -> stream or 0, stream size (object, offset, size) -> payload bytes;
// the model's read-completion (model, offset, size) -> 1 and request (model, offset, size,
// argument) -> 1 callbacks.
GUEST_EXTERN(EngSkinModelConstruct, 0xFE11600C)
GUEST_EXTERN(EngSkinModelDestruct, 0xFE116010)
GUEST_EXTERN(EngSkinModelCopy, 0xFE116014)
GUEST_EXTERN(EngSkinModelStreamRead, 0xFE116018)
GUEST_EXTERN(EngSkinModelStreamWrite, 0xFE11601C)
GUEST_EXTERN(EngSkinModelStreamSize, 0xFE116020)
GUEST_EXTERN(EngSkinModelReadDone, 0xFE116024)
GUEST_EXTERN(EngSkinModelRequest, 0xFE116028)
GUEST_EXTERN(EngSkinGeometryConstruct, 0xFE11602C)
GUEST_EXTERN(EngSkinGeometryDestruct, 0xFE116030)
GUEST_EXTERN(EngSkinGeometryCopy, 0xFE116034)
GUEST_EXTERN(EngSkinGeometryStreamRead, 0xFE116038)
GUEST_EXTERN(EngSkinGeometryStreamWrite, 0xFE11603C)
GUEST_EXTERN(EngSkinGeometryStreamSize, 0xFE116040)

// Skin records.
GUEST_EXTERN(EngSkinCreate, 0xFE116044)     // (vertices, bones, weights, indices, matrices; each 0 or an array) -> skin or 0
GUEST_EXTERN(EngSkinAllocData, 0xFE116048)  // (skin, bones, vertices) -> skin, or 0 when refused
GUEST_EXTERN(EngSkinFreeData, 0xFE11604C)   // (skin) -> skin
GUEST_EXTERN(EngSkinDestroy, 0xFE116050)    // (skin) -> 0
GUEST_EXTERN(EngGeometryGetSkin, 0xFE124380)            // (geometry) -> skin or 0
GUEST_EXTERN(EngGeometrySetSkin, 0xFE116054)            // (geometry, skin or 0) -> geometry
GUEST_EXTERN(EngGeometryReleaseSkinStream, 0xFE116058)  // (geometry) -> geometry
GUEST_EXTERN(EngSkinReleaseStream, 0xFE11605C)          // (skin) -> skin
GUEST_EXTERN(EngSkinClearPalette, 0xFE116060)           // (skin) -> skin

// Models.
GUEST_EXTERN(EngModelSetSkeleton, 0xFE116064)          // (model, skeleton) -> model
GUEST_EXTERN(EngModelGetSkeleton, 0xFE116068)          // (model) -> skeleton
GUEST_EXTERN(EngModelUseSkinPipeline, 0xFE11606C)      // (model, ignored) -> model
GUEST_EXTERN(EngModelUseSkinPipelineBody, 0xFE116070)  // the same, the entry the public one forwards to
GUEST_EXTERN(EngModelSkinRefresh, 0xFE116074)          // (model, argument) -> model
GUEST_EXTERN(EngSkinGetPipeline, 0xFE116078)           // () -> the skinning pipeline
GUEST_EXTERN(EngModelGetSkinPipelineData, 0xFE11607C)  // (model) -> pipeline word +48 or 0
GUEST_EXTERN(EngSkinGetScratch, 0xFE116080)            // () -> 16-byte aligned scratch area

// Field getters (skin) -> bone count, inverse bind matrices, bone indices, weights.
GUEST_EXTERN(EngSkinGetBoneCount, 0xFE116084)
GUEST_EXTERN(EngSkinGetInverseBind, 0xFE116088)
GUEST_EXTERN(EngSkinGetBoneIndices, 0xFE11608C)
GUEST_EXTERN(EngSkinGetWeights, 0xFE116090)

// Shared state of the draw: () -> 1 each, (resource) -> the library's result.
GUEST_EXTERN(EngSkinShaderCacheClear, 0xFE116094)
GUEST_EXTERN(EngSkinShaderCacheRelease, 0xFE116098)
GUEST_EXTERN(EngSkinResetStateCache, 0xFE11609C)
GUEST_EXTERN(EngSkinPipelineRelease, 0xFE1160A0)
GUEST_EXTERN(EngSkinReleaseResource, 0xFE1160A4)

// Skin programs: () -> 192, () -> the descriptor table, (descriptor) -> its program; the draw's
// hooks (class) -> 95 and (model, mesh, material); (class, colours, weights, directional lights,
// point lights, index out or 0) -> the first descriptor that serves them, or 0.
GUEST_EXTERN(EngSkinProgramCount, 0xFE1160A8)
GUEST_EXTERN(EngSkinProgramTable, 0xFE1160AC)
GUEST_EXTERN(EngSkinProgramOf, 0xFE1160B0)
GUEST_EXTERN(EngSkinMaterialRegister, 0xFE1160B4)
GUEST_EXTERN(EngSkinMeshDone, 0xFE1160B8)
GUEST_EXTERN(EngSkinFindProgram, 0xFE1160BC)

// The skinning pipeline: set-up () -> 1 or 0 at the first open; the render node's instance
// (model, header, refresh) -> 1 or 0, refresh (model, header) and draw (header, model, ignored,
// geometry flags) callbacks; the mesh shader assignment (geometry, skin, header) -> header.
GUEST_EXTERN(EngSkinPipelineSetup, 0xFE116100)
GUEST_EXTERN(EngSkinInstance, 0xFE116104)
GUEST_EXTERN(EngSkinRefresh, 0xFE116108)
GUEST_EXTERN(EngSkinDraw, 0xFE11610C)
GUEST_EXTERN(EngSkinAssignShaders, 0xFE116110)

// The standard instancing (header, positions, normals, 0, colours, set count, texture-coordinate
// arrays, refresh): no title address is known for it; named here until its module takes it over.
GUEST_EXTERN(EngRenderInstancedMeshes, 0xFE116214)

namespace eng_skin {
inline constexpr uint32_t kModuleId = 0x116;

// EngSkin.
inline constexpr uint32_t kBoneCount = 0, kInverseBind = 4, kBoneIndices = 8, kWeights = 12, kPaletteToBone = 16,
                          kBoneToPalette = 1040, kPaletteCount = 2064, kWeightsPerVertex = 2068,
                          kStreamBuffer = 2072, kStreamStride = 2076, kDataBlock = 2080, kSkinSize = 2084;
inline constexpr uint32_t kTableEntries = 256, kSkinsPerBlock = 20;
inline constexpr uint32_t kMatrixSize = 64, kWeightSize = 16, kIndexSize = 4;
// Bones are numbered by the bytes of the index words.
inline constexpr uint32_t kMaxBones = 256;
inline constexpr uint32_t kMaxWeights = 4;

// Module statics.
inline constexpr GuestVa kPartOffset = 0x3BB710, kModelOffset = 0x3BB714, kGeometryOffset = 0x3BB718;
inline constexpr GuestVa kScratch = 0x3BB71C, kScratchBlock = 0x3BB720, kFreeList = 0x3BB724, kOpenCount = 0x3BB72C;
inline constexpr GuestVa kPipeline = 0x3BB734, kSavedNodeWord3 = 0x3BB738;
inline constexpr GuestVa kProgramBuffer = 0x3BB73C, kProgramCapacity = 0x3BB740;
inline constexpr GuestVa kShaderCache = 0x3BB748, kShaderCacheValid = 0x3BBB48;
inline constexpr GuestVa kLastShader = 0x3BB580, kLastProgram = 0x3BB584;
inline constexpr uint32_t kScratchBytes = 0x400F;

// Title data: the skin program descriptors and the weight threshold.
inline constexpr GuestVa kProgramTable = 0x3336E8, kWeightThreshold = 0x2311D8;
inline constexpr uint32_t kProgramTotal = 192;
// Descriptor: class, colours (1/0), weights per vertex, directional and point capacities, program.
inline constexpr uint32_t kDescClass = 0, kDescColours = 4, kDescWeights = 8, kDescDirectional = 12, kDescPoint = 16,
                          kDescProgram = 20;

// The model registry, for the model extension's completion and request callbacks.
inline constexpr GuestVa kModelRegistry = 0x333A00;
// EngModel and EngGeometry fields.
inline constexpr uint32_t kModelGeometry = 24, kModelPipeline = 108;
inline constexpr uint32_t kGeomFlags = 8, kGeomVertexCount = 20, kGeomTexSetCount = 28, kGeomColours = 48,
                          kGeomTexCoords = 52, kGeomInstance = 100, kGeomMorphTarget = 104;
inline constexpr uint32_t kGeomFlagTex1 = 0x4, kGeomFlagPrelit = 0x8, kGeomFlagNormals = 0x10, kGeomFlagLit = 0x20,
                          kGeomFlagTex2 = 0x80, kGeomFlagNative = 0x1000000;
// A pipeline made by this module says so in its words +44 (module id) and +48 (its data).
inline constexpr uint32_t kPipelineOwner = 44, kPipelineData = 48;
// The instanced copy inside a geometry's instance data.
inline constexpr uint32_t kInstanceHeaderAt = 24;

// EngInstanceHeader and its 28-byte EngInstanceMesh records.
inline constexpr uint32_t kHdrMeshCount = 6, kHdrPrimitive = 8, kHdrVertexCount = 12, kHdrStride = 16,
                          kHdrVertexBuffer = 24, kHdrAlphaWord = 28, kHdrFirstMesh = 32, kHdrEndMesh = 36;
inline constexpr uint32_t kMeshIndexCount = 8, kMeshIndices = 12, kMeshMaterial = 16, kMeshShader = 20, kMeshSize = 28;

// Vertex declarations: the title's register tables (texture set -> register, k -> weight and
// index data types) and its base skin program.
inline constexpr GuestVa kTexRegisterTable = 0x2FD490, kWeightTypeTable = 0x2FD4A0, kIndexTypeTable = 0x2FD4B4;
inline constexpr GuestVa kBaseProgram = 0x2FD47C;
inline constexpr uint32_t kDeclTokens = 260;
inline constexpr uint32_t kTokStream0 = 0x20000000, kTokStream1 = 0x20000001, kTokPosition = 0x40320000,
                          kTokNormal = 0x40160003, kTokColour = 0x40400004, kTokTexCoord = 0x40220000,
                          kTokWeights = 0x40000001, kTokIndices = 0x40000002, kTokEnd = 0xFFFFFFFF;

// Skin chunks.
inline constexpr uint32_t kBoneMarker = 0xDEADDEAD;
inline constexpr uint32_t kNativeTag = 5;
inline constexpr uint32_t kTablesBytes = kStreamStride + 4 - kPaletteToBone;  // +16..+2079
inline constexpr uint32_t kLegacySkipped = 4, kLegacyBoneSkipped = 12;
inline constexpr uint32_t kErrBadVersion = 0x80000004;
}  // namespace eng_skin

namespace guest::skin {
// (geometry) -> geometry, or 0 without a skin: the palette of the bones that carry weight and
// the weights per vertex, kept as they are on native-format geometries.
GuestVa build_palette(Routine& rt, GuestVa geometry, GuestVa self);
// (k) -> the smallest weights count of the descriptor table not below k; 4 when none is.
int32_t pick_weight_count(int32_t k);
// The first descriptor serving the request, its table index in `index` (0 when none).
GuestVa find_program(int32_t program_class, int32_t colours, int32_t weights, int32_t directional, int32_t point,
                     uint32_t& index);

// Steps of the module's routines, each pushing `self` as the return address of its calls.
GuestVa geometry_skin(GuestVa geometry);
GuestVa create_skin(Routine& rt, uint32_t vertices, uint32_t bones, GuestVa self);
void destroy_skin(Routine& rt, GuestVa skin, GuestVa self);
}  // namespace guest::skin
