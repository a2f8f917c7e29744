#pragma once
// Models and model groups of the world library: the records, the module statics, the names of
// their routines and of the engine routines they reach.
//
// `EngModel` (object type 1): +2 flags (0x04 render), +3 private flags (0x01 world sphere
// stale), +4 node, +8/+12 node link, +16 sync callback, +20 instance entry, +24 geometry (one
// reference held), +28 local sphere, +44 world sphere, +60 group, +64/+68 group link, +72 render
// callback, +76 morph flags, +80/+82 blend start and end, +84 float, +88 blend scale, +92 blend
// position, +96 u16 visit stamp, +100/+104 sector-link list head, +108 pipeline.
// `EngModelGroup` (object type 2): +4 root node, +8/+12 model list head, +16/+20 world link,
// +24 visit callback, +28 u16 visit stamp.
// `EngGeometryList` (8 bytes): array of geometry pointers, count; each entry holds a reference.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/pipeline/pipeline.h"

// Models (model.cpp).
GUEST_EXTERN(EngModelDefaultRender, 0x1804B1)   // (model) -> model or 0
GUEST_EXTERN(EngModelModuleClose, 0x1808CD)     // (instance, offset, size) -> instance
GUEST_EXTERN(EngModelModuleOpen, 0x180985)      // (instance, offset, size) -> instance or 0
GUEST_EXTERN(EngModelCreate, 0x180C31)          // () -> model or 0
GUEST_EXTERN(EngModelSync, 0x180DD6)            // (model) -> model
GUEST_EXTERN(EngModelSetGeometry, 0x180E1A)     // (model, geometry or 0, flags) -> model
GUEST_EXTERN(EngModelDestroy, 0x180EC7)         // (model) -> 1
GUEST_EXTERN(EngModelRegisterExtension, 0x182876)       // (size, id, ctor, dtor, copy) -> offset or -1
GUEST_EXTERN(EngModelGroupRegisterExtension, 0x1828A5)  // (size, id, ctor, dtor, copy) -> offset or -1
GUEST_EXTERN(EngModelRegisterExtStream, 0x1828D4)       // (id, read, write, size) -> offset or -1
GUEST_EXTERN(EngModelSetExtCallbackA, 0x1828FF)         // (id, callback) -> offset or -1
GUEST_EXTERN(EngModelSetExtCallbackB, 0x182922)         // (id, callback) -> offset or -1
GUEST_EXTERN(EngModelGroupRegisterExtStream, 0x182945)  // (id, read, write, size) -> offset or -1
GUEST_EXTERN(EngModelGroupSetExtCallbackA, 0x182970)    // (id, callback) -> offset or -1
GUEST_EXTERN(EngModelGetExtOffset, 0x182993)            // (id) -> offset or -1
GUEST_EXTERN(EngModelGroupGetExtOffset, 0x1829B2)       // (id) -> offset or -1
GUEST_EXTERN(EngModelSetNode, 0x1829E5)         // (model, node or 0) -> model
GUEST_EXTERN(EngModelInstance, 0x182A0D)        // (model) -> 1 or 0

// Model groups (model_group.cpp). The count and destroy steps of the model walks have no title
// address of their own.
GUEST_EXTERN(EngModelGroupGetModelCount, 0x180A27)     // (group) -> models
GUEST_EXTERN(EngModelGroupCreateBoundsOnly, 0x180A63)  // (position, radius bits) -> group or 0
GUEST_EXTERN(EngModelGroupRender, 0x180B76)            // (group) -> group
GUEST_EXTERN(EngModelGroupForAllModels, 0x180BDA)      // (group, callback, data) -> group
GUEST_EXTERN(EngModelGroupSetVisitCallback, 0x18118D)  // (group, callback or 0) -> group
GUEST_EXTERN(EngModelGroupDefaultVisit, 0x1811B0)      // (group, data) -> group
GUEST_EXTERN(EngModelGroupGetVisitCallback, 0x1811B8)  // (group) -> callback, 0 for the default
GUEST_EXTERN(EngModelGroupCreate, 0x1811D3)            // () -> group or 0
GUEST_EXTERN(EngModelGroupDestroy, 0x181290)           // (group) -> 1
GUEST_EXTERN(EngModelGroupAddModel, 0x181309)          // (group, model) -> group
GUEST_EXTERN(EngModelGroupRemoveModel, 0x181353)       // (group, model) -> group
GUEST_EXTERN(EngModelGroupCountStep, 0xFE12E000)       // (model, counter) -> model
GUEST_EXTERN(EngModelGroupDestroyStep, 0xFE12E004)     // (model, data) -> model

// Copies (model_clone.cpp).
GUEST_EXTERN(EngModelClone, 0x180F30)           // (model) -> copy or 0
GUEST_EXTERN(EngModelGroupClone, 0x181023)      // (group) -> copy or 0
GUEST_EXTERN(EngModelGroupCloneStep, 0x1810E7)  // (model, context) -> model or 0

// Model, group and geometry-list chunks (model_stream.cpp).
GUEST_EXTERN(EngModelStreamGetSize, 0x181388)         // (model) -> body length
GUEST_EXTERN(EngModelStreamGetStructSize, 0x1813D9)   // (model) -> 16
GUEST_EXTERN(EngModelGroupStreamGetSize, 0x1813EB)    // (group) -> body length or 0
GUEST_EXTERN(EngGeometryListRelease, 0x1814B0)        // (list)
GUEST_EXTERN(EngGeometryListStreamGetSize, 0x181506)  // (list) -> body length
GUEST_EXTERN(EngGeometryListCollect, 0x18155D)        // (list, group) -> list or 0
GUEST_EXTERN(EngGeometryListFind, 0x181668)           // (list, geometry, index out or 0) -> 1 or 0
GUEST_EXTERN(EngModelStreamWrite, 0x18170D)           // (model, stream) -> model or 0
GUEST_EXTERN(EngModelStreamWriteEx, 0x181742)         // (model, context) -> model or 0
GUEST_EXTERN(EngModelStreamGetSharedSize, 0x18190D)   // (model) -> body length inside a group
GUEST_EXTERN(EngModelGroupStreamWrite, 0x181950)      // (group, stream) -> group or 0
GUEST_EXTERN(EngGeometryListStreamWrite, 0x181AD8)    // (list, stream) -> list or 0
GUEST_EXTERN(EngModelStreamRead, 0x181BAD)            // (stream) -> model or 0
GUEST_EXTERN(EngModelStreamReadEx, 0x181BD9)          // (stream, node list, geometry list) -> model or 0
GUEST_EXTERN(EngModelGroupStreamRead, 0x1820FA)       // (stream) -> group or 0
GUEST_EXTERN(EngGeometryListStreamRead, 0x18265C)     // (stream, list) -> list or 0
GUEST_EXTERN(EngModelGroupStreamReadCount, 0x1827E9)  // (stream, buffer, size out) -> buffer or 0

// Routines of other modules the model code reaches.
GUEST_EXTERN(EngModelGetWorld, 0x184819)             // (model) -> world or 0

namespace eng_world {
// EngModel fields (the sphere fields are in geometry_names.h).
inline constexpr uint32_t kModelType = 0, kModelFlags = 2, kModelSync = 16, kModelInstance = 20, kModelGroup = 60,
                          kModelGroupLink = 64, kModelRender = 72, kModelBlend84 = 84, kModelSectorLinks = 100,
                          kModelPipeline = 108;
inline constexpr uint8_t kObjectTypeModel = 1, kModelDefaultFlags = 5, kModelRenderBit = 0x04;
inline constexpr uint32_t kModelNewMorphFlags = 3;
inline constexpr int32_t kModelBase = 112;
// EngModelGroup fields.
inline constexpr uint32_t kGroupType = 0, kGroupRoot = 4, kGroupModels = 8, kGroupWorldLink = 16, kGroupVisit = 24;
inline constexpr uint8_t kObjectTypeGroup = 2;
inline constexpr int32_t kGroupBase = 32;
// EngGeometryList and EngNodeList fields.
inline constexpr uint32_t kArrayList = 0, kArrayCount = 4;
// Module statics and registries.
inline constexpr GuestVa kModelPartOffset = 0x3BC160, kModelOpenCount = 0x3BC164;
inline constexpr GuestVa kPostReadId = 0x3BC15C, kPostReadArgument = 0x3BC168;
inline constexpr GuestVa kModelRegistry = 0x333A00, kGroupRegistry = 0x333A18;
inline constexpr uint32_t kModelsPerBlock = 20, kGroupsPerBlock = 10;
// The default model pipeline: word +0x40 of the pipeline module's part.
inline constexpr GuestVa kPipelinePartOffset = 0x3F3038;
inline constexpr uint32_t kDefaultModelPipeline = 0x40;
// The node's root word, which holds a node's copy while its hierarchy is copied.
inline constexpr uint32_t kNodeRootWord = 160, kNodePosition = 64;

// Chunks of models and groups, and the model struct.
inline constexpr uint32_t kChunkNodeList = 0x0E, kChunkModelGroup = 0x10, kChunkModel = 0x14, kChunkGeometryList = 0x1A;
inline constexpr uint32_t kModelRecordSize = 16, kRecNodeIndex = 0, kRecGeometryIndex = 4, kRecFlags = 8;
// The write context: stream, node list, geometry list, success word.
inline constexpr uint32_t kCtxStream = 0, kCtxNodes = 4, kCtxGeometries = 12, kCtxSuccess = 20, kCtxSize = 24;
// The copy context: source group, new group, success word, new root.
inline constexpr uint32_t kCopySource = 0, kCopyGroup = 4, kCopySuccess = 8, kCopyRoot = 12;
// Errors of the model module.
inline constexpr uint32_t kErrModelWithoutNode = 5, kErrMissingChunk = 0x8000001A;
}  // namespace eng_world
