#pragma once
// Instanced mesh sets: the console-side render data of one geometry (or one morphing model).
//
// A set lives in a resource-cache entry (24-byte head) at entry +24. Header, 40 bytes: +0 data
// size, u16 +4 mesh-header serial, u16 +6 mesh count, +8 primitive type, +12 vertex count,
// +16 stride, +20 vertex format, +24 vertex buffer (0 = none), +28 translucent-colour flag,
// +32 first mesh record (header + 40), +36 end of the records. `EngInstancedMesh`, 28 bytes:
// +0 lowest index, +4 index range, +8 index count, +12 the set's copy of the index list,
// +16 material, +20 vertex shader, +24 pixel shader (0: fixed texture stages). Then padding to
// a 16-byte boundary of the entry, and each index list padded to a multiple of 16 bytes.
//
// Vertex format bits: 0 position (12 bytes), 1 packed normal (4), 2 colour word (4), 3-5
// texture set count n (8 n); the word also indexes the 512-entry vertex-shader cache.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/rescache/res_arena.h"
#include "title/engine/driver/driver_names.h"
#include "title/engine/upper/group/group_skinned_names.h"

GUEST_EXTERN(EngInstancedMeshSetRelease, 0x18C190)  // (entry): the entry's release callback
GUEST_EXTERN(EngInstancedMeshSetBuild, 0x18C1C0)    // (client, owner, slot, mesh header, vertices, callbacks) -> entry or 0
GUEST_EXTERN(EngIndexListMin, 0x18C47F)             // (u16 list, count, out)
GUEST_EXTERN(EngIndexListRange, 0x18C4EC)           // (u16 list, count, out)
GUEST_EXTERN(EngVertexShaderCacheInit, 0x18C584)    // ()
GUEST_EXTERN(EngVertexShaderCacheRelease, 0x18C5C1) // ()
GUEST_EXTERN(EngVertexShaderGet, 0x18C61B)          // (format bits) -> vertex shader or 0
GUEST_EXTERN(EngInstancedMeshSetFill, 0x18C759)     // (set, positions, normals, byte normals, colours, texture count, texture sets, reuse) -> 1 or 0
GUEST_EXTERN(EngAlignUp16, 0x18D690)                // (n) -> (n + 15) & ~15

// What the sets use of their neighbours.
GUEST_EXTERN(EngVertexBufferUnlock, 0x18CB4D)  // (buffer): nothing to do on this console

// The standard render node (render_node.cpp). Its private record, `EngRenderNodeCallbacks`, is
// at node +20: +0 fill (client, set, reuse) -> 1/0, +4 update (client, set) -> 1/0, +8 lighting
// (model), +12 draw (set, model, flags byte, render flags).
GUEST_EXTERN(EngRenderNodeSetWord0, 0x18D5C7)       // (node, fill) -> fill
GUEST_EXTERN(EngRenderNodeGetWord0, 0x18D5E0)       // (node) -> fill
GUEST_EXTERN(EngRenderNodeSetWord1, 0x18D5F6)       // (node, update) -> update
GUEST_EXTERN(EngRenderNodeGetWord1, 0x18D610)       // (node) -> update
GUEST_EXTERN(EngRenderNodeSetWord2, 0x18D627)       // (node, lighting) -> lighting
GUEST_EXTERN(EngRenderNodeGetWord2, 0x18D641)       // (node) -> lighting
GUEST_EXTERN(EngRenderNodeSetWord3, 0x18D658)       // (node, draw) -> draw
GUEST_EXTERN(EngRenderNodeGetWord3, 0x18D672)       // (node) -> draw
GUEST_EXTERN(EngRenderNodeInit, 0x18E017)           // (node) -> 1
GUEST_EXTERN(EngRenderNodeExecute, 0x18DD67)        // (node, &run data word holding the model) -> 1, or 0 when no set
GUEST_EXTERN(EngRenderNodeCallUpdate, 0x18CB54)     // (client, mesh header, set, callbacks) -> 1 or 0
GUEST_EXTERN(EngGetRenderNodeDefinition, 0x18E054)  // () -> the definition record
// The default callbacks.
GUEST_EXTERN(EngModelFillInstance, 0x18DC1E)        // (model, set, reuse) -> 1 or 0
GUEST_EXTERN(EngModelUpdateInstance, 0x18DCF7)      // (model, set) -> 1 or 0
GUEST_EXTERN(EngModelSelectLights, 0x18D6A0)        // (model)
GUEST_EXTERN(EngInstancedMeshSetDraw, 0x18D535)     // (set, model, flags byte, render flags)
// The default draw (instanced_draw.cpp).
GUEST_EXTERN(EngInstancedDrawBegin, 0x18CB80)          // (set, model, flags byte, render flags)
GUEST_EXTERN(EngModelHasScale, 0x18CF21)               // (model) -> 1 when its world matrix scales
GUEST_EXTERN(EngInstancedMeshApplyMaterial, 0x18D00B)  // (mesh, render flags)
GUEST_EXTERN(EngInstancedMeshApplyStages, 0x18D17C)    // (mesh, render flags)
GUEST_EXTERN(EngInstancedMeshDraw, 0x18D45D)           // (set, mesh, render flags)
GUEST_EXTERN(EngInstancedMeshResetStages, 0x18D433)    // (mesh, render flags)
GUEST_EXTERN(EngInstancedDrawEnd, 0x18CFF1)            // (set, model, flags byte, render flags)
// This file's copies of the library's state dispatch (the caller pops the arguments).
GUEST_EXTERN(InstSetRenderState, 0x18CC5E)             // (state, value)
GUEST_EXTERN(InstGetRenderState, 0x18CC4A)             // (state, out) -> out
GUEST_EXTERN(InstSetStageState, 0x18D32F)              // (stage, type, value)

GUEST_EXTERN(EngInstancedMeshSetMorph, 0x18D7EA)       // (geometry, set, &model blend fields (model +76))

namespace eng_inst {
// Module statics: the vertex-shader cache and its ready flag; title data: the texture
// coordinate registers, the primitive-type words and the byte-normal scale.
inline constexpr GuestVa kShaderCache = 0x3BC1B8, kCacheReady = 0x3BC9C4;
inline constexpr GuestVa kTexRegisters = 0x333AB8, kPrimTypes = 0x23F51C, kByteNormalScale = 0x23F538;
inline constexpr uint32_t kShaderCacheSize = 512;
// The mesh-header module's part (its offset static) and the primitive kind bytes in it.
inline constexpr GuestVa kMeshPartOffset = 0x3F2F00;
inline constexpr uint32_t kMeshPartPrimKinds = 8;
// EngMeshHeader: flags, u16 mesh count, u16 serial, then 12-byte records {list, count, material}.
inline constexpr uint32_t kHeadFlags = 0, kHeadMeshCount = 4, kHeadSerial = 6, kHeadRecords = 16, kHeadRecSize = 12;
// The cache entry's head, the set header and its mesh records.
inline constexpr uint32_t kEntryData = 24;
inline constexpr uint32_t kSetSize = 0, kSetSerial = 4, kSetMeshCount = 6, kSetPrimType = 8, kSetVertices = 12,
                          kSetStride = 16, kSetFormat = 20, kSetBuffer = 24, kSetTranslucent = 28, kSetFirst = 32,
                          kSetEnd = 36, kSetHead = 40;
inline constexpr uint32_t kMeshMin = 0, kMeshRange = 4, kMeshCount = 8, kMeshIndices = 12, kMeshMaterial = 16,
                          kMeshVertexShader = 20, kMeshPixelShader = 24, kMeshSize = 28;
inline constexpr uint32_t kFmtPosition = 1, kFmtNormal = 2, kFmtColour = 4, kFmtTexShift = 3, kFmtTexMask = 0x38;
inline constexpr int32_t kMaxTexSets = 4;
// Stream declaration tokens.
inline constexpr uint32_t kDeclStream0 = 0x20000000, kDeclPosition = 0x40320000, kDeclNormal = 0x40160002,
                          kDeclColour = 0x40400003, kDeclTexCoord = 0x40220000, kDeclEnd = 0xFFFFFFFF;
inline constexpr uint32_t kDeclWords = 260;
// EngRenderNodeCallbacks: fill, update, lighting, draw; the pipeline node's word holding it;
// the node definition record (title data).
inline constexpr uint32_t kCbFill = 0, kCbUpdate = 4, kCbLighting = 8, kCbDraw = 12, kNodeCallbacks = 20;
inline constexpr GuestVa kNodeDefinition = 0x333B28;
// Model and geometry words the node reads.
inline constexpr uint32_t kModelNode = 4, kModelSet = 20, kModelGeometry = 24, kModelMorphFlags = 76;
inline constexpr uint32_t kGeoFormat = 8, kGeoLock = 12, kGeoVertices = 20, kGeoMorphTargets = 24, kGeoMeshHeader = 96,
                          kGeoSet = 100;
inline constexpr uint32_t kGeoNative = 0x01000000;
inline constexpr uint32_t kGeoTexSetCount = 28, kGeoColours = 48, kGeoTexSets = 52, kGeoTargets = 104;
// Morph targets (28 bytes): position and normal arrays.
inline constexpr uint32_t kTargetSize = 28, kTargetPositions = 20, kTargetNormals = 24;
// The model's blend fields from model +76: flags (bit 0 pending), s16 targets a and b, rate,
// position.
inline constexpr uint32_t kBlendFlags = 0, kBlendFrom = 4, kBlendTo = 6, kBlendRate = 12, kBlendPos = 16;
// The default draw's statics: renormalisation flag, the copy of render state 93 (lighting),
// the lighting-active flag, the lighting material record (diffuse RGBA, ambient RGBA first);
// the colour-byte scale (title data).
inline constexpr GuestVa kRenormalise = 0x3BC9B8, kLightingCopy = 0x3BC9BC, kLightingActive = 0x3BC9C0;
inline constexpr GuestVa kMaterialRecord = 0x333AC8, kColourByteScale = 0x2313BC;
// Render flags of a draw (the geometry's format flags).
inline constexpr uint32_t kRfTextured = 0x84, kRfPrelit = 0x08, kRfNormals = 0x10, kRfLit = 0x20, kRfModulate = 0x40;
// EngMaterial: texture, colour bytes R G B A, ambient and diffuse coefficients.
inline constexpr uint32_t kMatTexture = 0, kMatColour = 4, kMatAlpha = 7, kMatAmbient = 12, kMatDiffuse = 20;
// Node matrix flags that mean "no scale": identity and the first orthonormality bit.
inline constexpr uint32_t kMatrixFlags = 12, kMatrixUnscaled = 0x20001;
// The graphics library's world transform, and the draw's flags byte of a model.
inline constexpr uint32_t kTransformWorld = 6, kModelFlagsByte = 1;
}  // namespace eng_inst
