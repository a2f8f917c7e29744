#pragma once
// The effect module (engine module 0x120): an optional effect on every material (an offset
// layer, an environment map, both, or a blended second layer), drawn through the module's own
// pipelines for the models and world sectors switched to it.
//
// It keeps its state in guest statics and hangs three 4-byte extensions on engine objects: on
// every `EngMaterial` the pointer to its `EngEffectRecord` (0 = none; the material owns it), on
// every `EngModel` and `EngWorldSector` a flag word (1 = drawn through the module's pipeline).
//
// `EngEffectRecord` (112 bytes from the module's freelist, zeroed when taken): two 48-byte
// `EngEffectSlot`s at +0 and +48, the effect type at +96 (0 none, 1 offset layer = slot 0 of
// kind 1, 2 environment map = slot 0 of kind 2, 3 both = kind 1 then kind 2, 4 blended layer =
// slot 0 of kind 4). A slot's kind word is at +32 (0 unused); its other words by kind:
//   kind 1: +0 reference node (no reference held), +4 masked texture, +8 mask texture, +12 the
//           offset scale kept negated, +16 one over the masked texture's width, then the extra
//           vertex stream of the drawing side: +20 stride, +24 vertex buffer, +28 shader handle;
//   kind 2: +0 reference node, +4 texture, +8 intensity, +12 a word kept and streamed;
//   kind 4: +0 texture, +4 source blend code, +8 destination blend code.
// Every texture a slot holds holds one reference.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/fx/fx_def_names.h"  // the state-list bindings drawn, and their attach step

// Masked textures.
GUEST_EXTERN(EngEffectBuildMaskedTexture, 0x19725A)  // (base or 0, mask) -> texture or 0
GUEST_EXTERN(EngEffectMaskedTextureEntry, 0x1993A9)  // (base or 0, mask) -> texture or 0

// Pipelines and shaders (the drawing side).
GUEST_EXTERN(EngEffectCreatePipelines, 0x19B09B)         // () -> 1 or 0
GUEST_EXTERN(EngEffectCreateModelPipeline, 0x19AFAB)     // () -> pipeline or 0
GUEST_EXTERN(EngEffectCreateSectorPipeline, 0x19B023)    // () -> pipeline or 0
GUEST_EXTERN(EngEffectModelInstanceCallback, 0x19B192)   // (object, block, flag) -> 1 or 0
GUEST_EXTERN(EngEffectSectorInstanceCallback, 0x19B290)  // (object, block, flag) -> 1 or 0
GUEST_EXTERN(EngEffectInstanceStreams, 0x19B1B1)         // (object, block, flag, previous fill) -> 1 or 0
GUEST_EXTERN(EngEffectReleasePipelines, 0x19B2AF)        // () -> 1
GUEST_EXTERN(EngEffectSetModelPipeline, 0x19B34C)        // (model) -> model
GUEST_EXTERN(EngEffectSetSectorPipeline, 0x19B313)       // (sector) -> sector
GUEST_EXTERN(EngEffectGetPipeline, 0x19B360)             // (kind: 1 model, 2 sector) -> pipeline or 0
GUEST_EXTERN(EngEffectGetModelPipeline, 0x198E60)        // () -> the model pipeline
GUEST_EXTERN(EngEffectWordIdentity, 0x19B32A)            // (word) -> word; word-order conversions
GUEST_EXTERN(EngEffectReturnOne, 0x19B342)               // () -> 1; an entry of the shared ReturnOne
GUEST_EXTERN(EngEffectRenderCallback, 0x19AD6E)          // (block, object, object type, flags): draw-all

// The module frame.
GUEST_EXTERN(EngEffectModuleAttach, 0x197636)        // () -> 1 or 0
GUEST_EXTERN(EngEffectModuleClose, 0x197788)         // (instance, offset, size) -> instance
GUEST_EXTERN(EngEffectModuleOpen, 0x1977CD)          // (instance, offset, size) -> instance or 0
GUEST_EXTERN(EngEffectMaterialExtInit, 0x197828)     // (material, offset, size) -> material
GUEST_EXTERN(EngEffectMaterialExtDestroy, 0x19783F)  // (material, offset, size) -> material
GUEST_EXTERN(EngEffectRecordClear, 0x19788D)         // (record) -> record
GUEST_EXTERN(EngEffectGetRecord, 0x197BE8)           // (material) -> record or 0, made when absent
GUEST_EXTERN(EngEffectModelExtClear, 0x198403)       // (model, offset, size) -> model
GUEST_EXTERN(EngEffectModelExtClearB, 0x198423)      // its destructor entry
GUEST_EXTERN(EngEffectModelExtCopy, 0x198443)        // (destination, source, offset, size) -> destination
GUEST_EXTERN(EngEffectSectorExtClear, 0x198551)      // (sector, offset, size) -> sector
GUEST_EXTERN(EngEffectSectorExtClearB, 0x198571)     // its destructor entry
GUEST_EXTERN(EngEffectSectorExtCopy, 0x198591)       // (destination, source, offset, size) -> destination
GUEST_EXTERN(EngEffectModelEnable, 0x19869F)         // (model) -> model
GUEST_EXTERN(EngEffectModelIsEnabled, 0x1986DB)      // (model) -> flag
GUEST_EXTERN(EngEffectSectorEnable, 0x1986F4)        // (sector) -> sector
GUEST_EXTERN(EngEffectSectorIsEnabled, 0x198730)     // (sector) -> flag

// The material effect API: (material, ...).
GUEST_EXTERN(EngEffectSetType, 0x198749)               // (type) -> material or 0
GUEST_EXTERN(EngEffectGetObjectWord96, 0x19894F)       // () -> type, 0 without a record
GUEST_EXTERN(EngEffectSetKind1, 0x19885B)              // (mask, node, value) -> material or 0
GUEST_EXTERN(EngEffectSetKind2, 0x1988AB)              // (texture, node, word, value) -> material or 0
GUEST_EXTERN(EngEffectSetKind4, 0x198913)              // (texture, source, destination) -> material or 0
GUEST_EXTERN(EngEffectSetKind1Texture, 0x198975)       // (mask or 0) -> material or 0
GUEST_EXTERN(EngEffectFindSlot, 0x198AA7)              // (kind) -> slot or 0
GUEST_EXTERN(EngEffectFindSlotB, 0x198B66)             // its second entry
GUEST_EXTERN(EngEffectSetKind1Node, 0x198AFC)          // (node) -> material
GUEST_EXTERN(EngEffectSetKind1Value, 0x198B20)         // (f32) -> material
GUEST_EXTERN(EngEffectGetKind1Texture, 0x198B47)       // () -> masked texture
GUEST_EXTERN(EngEffectGetKind1MaskTexture, 0x198BBB)   // () -> mask texture
GUEST_EXTERN(EngEffectGetKind1Node, 0x198BDA)          // () -> node
GUEST_EXTERN(EngEffectGetKind1Value, 0x198BF8)         // () -> st(0)
GUEST_EXTERN(EngEffectSetKind2Texture, 0x198C19)       // (texture or 0) -> material
GUEST_EXTERN(EngEffectSetKind2Node, 0x198C6F)          // (node) -> material
GUEST_EXTERN(EngEffectSetKind2Word12, 0x198C93)        // (word) -> material
GUEST_EXTERN(EngEffectSetKind2Value, 0x198CB8)         // (f32) -> material
GUEST_EXTERN(EngEffectGetKind2Texture, 0x198CDD)       // () -> texture
GUEST_EXTERN(EngEffectGetKind2Node, 0x198CFC)          // () -> node
GUEST_EXTERN(EngEffectGetKind2Word12, 0x198D1A)        // () -> word
GUEST_EXTERN(EngEffectGetKind2Value, 0x198D39)         // () -> st(0)
GUEST_EXTERN(EngEffectSetKind4Texture, 0x198D58)       // (texture or 0) -> material
GUEST_EXTERN(EngEffectSetKind4Words, 0x198DC6)         // (source, destination) -> material
GUEST_EXTERN(EngEffectGetType4Word, 0x198E10)          // () -> texture
GUEST_EXTERN(EngEffectGetKind4Words, 0x198E2E)         // (out source, out destination) -> material
GUEST_EXTERN(EngEffectMaterialExtCopy, 0x197981)       // (destination, source, offset, size) -> destination or 0

// Streams.
GUEST_EXTERN(EngTexRefStreamWrite, 0x197130)          // (stream, texture or 0) -> bytes, 0 on failure
GUEST_EXTERN(EngTexRefStreamRead, 0x1971A8)           // (stream, out texture) -> bytes, 0 on failure
GUEST_EXTERN(EngTexRefStreamSize, 0x19721C)           // (texture or 0) -> bytes
GUEST_EXTERN(EngEffectMaterialStreamWrite, 0x197C42)  // (stream, length, material, offset, size) -> stream or 0
GUEST_EXTERN(EngEffectMaterialStreamRead, 0x197EDA)   // (stream, length, material, offset, size) -> stream or 0
GUEST_EXTERN(EngEffectMaterialStreamSize, 0x1982B3)   // (material, offset, size) -> block length
GUEST_EXTERN(EngEffectModelStreamWrite, 0x19847C)     // (stream, length, model, offset, size) -> stream or 0
GUEST_EXTERN(EngEffectModelStreamRead, 0x1984CE)      // (stream, length, model, offset, size) -> stream or 0
GUEST_EXTERN(EngEffectSectorStreamWrite, 0x1985CA)    // (stream, length, sector, offset, size) -> stream or 0
GUEST_EXTERN(EngEffectSectorStreamRead, 0x19861C)     // (stream, length, sector, offset, size) -> stream or 0
GUEST_EXTERN(EngEffectFlagStreamSize, 0x198536)       // (object, offset, size) -> 4
GUEST_EXTERN(EngEffectFlagStreamSizeB, 0x198684)      // its sector entry

// The effect draws: the draw-all callback of both pipelines (an aligned entry and its body), the
// multi-stage pass of a material's state-list binding, and one draw per effect type, each
// (block, mesh, record, flags[, object matrix]).
GUEST_EXTERN(EngEffectRenderBody, 0x19AD78)
GUEST_EXTERN(EngStagePassDrawMesh, 0x19AD16)            // (object, block, mesh, flags, binding)
GUEST_EXTERN(EngStagePassBegin, 0x19AB21)               // (no-vertex-shader flag, binding, object, mesh)
GUEST_EXTERN(EngStagePassEnd, 0x19ACBD)                 // (no-vertex-shader flag, binding)
GUEST_EXTERN(EngStageApplyParams, 0x19A83F)             // (record, stage, stage byte)
GUEST_EXTERN(EngStageApplyOps, 0x19A8D7)                // (record, stage, stage byte)
GUEST_EXTERN(EngStageApplyCoords, 0x19AA0D)             // (record, stage, stage byte)
GUEST_EXTERN(EngStagesResetOps, 0x19A998)               // ()
GUEST_EXTERN(EngStagesResetCoords, 0x19AA6E)            // ()
GUEST_EXTERN(EngPassApplyFactor, 0x19AAE3)              // (&word)
GUEST_EXTERN(EngPassApplyBlend, 0x19AAFB)               // (&two words)
GUEST_EXTERN(EngEffectDrawCoordOffset, 0x1993C7)        // type 1 (..., matrix)
GUEST_EXTERN(EngEffectDrawEnvMap, 0x19A3CD)             // type 2
GUEST_EXTERN(EngEffectDrawCoordOffsetEnvMap, 0x199BC9)  // type 3 (..., matrix)
GUEST_EXTERN(EngEffectDrawBlendLayer, 0x1998B9)         // type 4
GUEST_EXTERN(EngUnpackNormal, 0x19B3A0)                 // (packed, float out[3]) -> out
// This file's copies of shared routines: the library's render-state read-back and the empty
// vertex-buffer unlock (stdcall, pops 4).
GUEST_EXTERN(EngGetDeviceRenderState, 0x19989E)         // (state, out) -> out
GUEST_EXTERN(EngEffectVertexBufferUnlock, 0x1998B2)     // (buffer)


namespace eng_effect {
inline constexpr uint32_t kModuleId = 0x120;

// Module statics.
inline constexpr GuestVa kMaterialExt = 0x3BCA0C, kOpenCount = 0x3BCA14, kRecordFreeList = 0x3BCA18,
                         kModelExt = 0x3BCA1C, kSectorExt = 0x3BCA20, kSectorPrevFill = 0x3BCA24,
                         kShaderA = 0x3BCA28, kShaderB = 0x3BCA2C, kModelPrevFill = 0x3BCA30,
                         kModelPipeline = 0x3BCA34, kSectorPipeline = 0x3BCA38;
// Vertex-shader declarations of the two extra-stream layouts (title data).
inline constexpr GuestVa kShaderDeclA = 0x3341A8, kShaderDeclB = 0x3341C4;
// The title's constant one.
inline constexpr GuestVa kOne = 0x2311C8;

// EngEffectRecord and EngEffectSlot.
inline constexpr uint32_t kRecordSize = 112, kSlotSize = 48, kSlotCount = 2, kType = 96, kKind = 32;
inline constexpr uint32_t kK1Node = 0, kK1Masked = 4, kK1Mask = 8, kK1Value = 12, kK1InvWidth = 16, kK1Stride = 20,
                          kK1Buffer = 24, kK1Shader = 28;
inline constexpr uint32_t kK2Node = 0, kK2Texture = 4, kK2Value = 8, kK2Word = 12;
inline constexpr uint32_t kK4Texture = 0, kK4Source = 4, kK4Dest = 8;
inline constexpr uint32_t kK4DefaultSource = 5, kK4DefaultDest = 6;
// Bytes per vertex of the extra stream.
inline constexpr uint32_t kExtraStride = 8;

// Fields of other modules' records.
inline constexpr uint32_t kModelPipelineWord = 108, kSectorPipelineWord = 136;
inline constexpr uint32_t kMatTexture = 0;
inline constexpr uint32_t kTexSurface = 0, kTexName = 16, kTexRefCount = 80, kTexFilter = 84, kTexAddressU = 88,
                          kTexAddressV = 92;
inline constexpr uint32_t kSurfWidth = 12, kSurfHeight = 16, kSurfFormat = 35;
inline constexpr uint32_t kBlockFirstMesh = 0x20, kBlockEndMesh = 0x24, kMeshFirst = 0, kMeshCount = 4,
                          kMeshMaterial = 0x10, kMeshSize = 28;
inline constexpr uint32_t kNodeDefName = 0;
}  // namespace eng_effect
