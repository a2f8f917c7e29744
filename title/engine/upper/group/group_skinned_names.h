#pragma once
// The group module's skinned-vertex data: the interleaved vertex buffer built once per skinned
// geometry, and the per-frame bone palettes of the members. The conversions (packed normal,
// quantised weight, matrix to shader rows) serve the world library and the skinning module too.
//
// None of these routines has a known title address. The instance callback is named with the
// render modes that hold it (0xFE124308); the rest sit at 0xFE124404 + 4n.
#include <cstdint>

#include "host/core/translated.h"

GUEST_EXTERN(EngGroupInstanceSkinned, 0xFE124308)   // (model, instance header, 0) -> 1, or 0
GUEST_EXTERN(EngPackNormal, 0xFE124404)             // (three floats) -> 11:11:10 normal word
GUEST_EXTERN(EngQuantizeWeight, 0xFE124408)         // (float weight) -> byte in eax
GUEST_EXTERN(EngMatrixToShaderRows, 0xFE12440C)     // (matrix, out 12 floats)
GUEST_EXTERN(EngGroupBuildBonePalette, 0xFE124410)  // (bind data, node, skeleton, output) -> output

namespace eng_group_skinned {
// Title constants of the conversions: the normal scales (x and y, z) and the weight's scale and
// bias.
inline constexpr GuestVa kNormalScale11 = 0x23F144, kNormalScale10 = 0x23F140;
inline constexpr GuestVa kWeightScale = 0x2313B0, kWeightBias = 0x23120C;
// The group's two skinned vertex shaders: A for at most one texture set, B for two.
inline constexpr GuestVa kShaderA = 0x3BA7F4, kShaderB = 0x3BA7F8;

// Geometry format flags.
inline constexpr uint32_t kFlagTex1 = 0x04, kFlagColours = 0x08, kFlagNormals = 0x10, kFlagTex2 = 0x80;
// Geometry, its first morph target and its skin record.
inline constexpr uint32_t kGeomFlags = 8, kGeomColours = 48, kGeomTex1 = 52, kGeomTex2 = 56, kGeomMorph = 104;
inline constexpr uint32_t kMorphPositions = 20, kMorphNormals = 24;
inline constexpr uint32_t kSkinMatrixCount = 0, kSkinInverseBind = 4, kSkinIndices = 8, kSkinWeights = 12;
inline constexpr uint32_t kModelGeometry = 24;
// Instance header and its mesh records.
inline constexpr uint32_t kHdrVertexCount = 12, kHdrStride = 16, kHdrBuffer = 24, kHdrFirstMesh = 32,
                          kHdrMeshEnd = 36;
inline constexpr uint32_t kMeshShader = 20, kMeshSize = 28;
// Vertex layout: position, two weight bytes, two u16 palette offsets, then the optional fields.
inline constexpr uint32_t kVtxWeights = 12, kVtxPalette = 14, kVtxOptional = 18, kMinStride = 32;

// Skeleton.
inline constexpr uint32_t kSkelFlags = 0, kSkelCount = 4, kSkelMatrices = 40, kSkelNodeInfo = 48;
inline constexpr uint32_t kSkelNodeDriven = 0x2, kSkelModelRelative = 0x4000;
inline constexpr uint32_t kNodeInfoNode = 12, kNodeInfoSize = 16;
inline constexpr uint32_t kMatrixSize = 64, kShaderRowsSize = 48;
}  // namespace eng_group_skinned
