#pragma once
// The scene models: small animated models (flags, props, the two carried in front of the match
// camera), each a record owning one model group and a placement node, kept in one list by a
// caller's id; the table of eight model files loaded per match scene with the sides' team flag
// textures; and the scene set-up's models placed on touching triangle pairs. Named once for their
// code, the flow and screens that call them and their tests.
#include <cstdint>

#include "host/core/translated.h"

// The list and its setters (scene_model_list.cpp).
GUEST_EXTERN(CreateSceneModel, 0x0A72EB)          // (id, row, rate f32, axis, angle f32, position, turn, clone) -> 1 or 0
GUEST_EXTERN(FindTextureInCurrentDict, 0x0A7635)  // (name, mask name) -> the current dictionary's texture or 0
GUEST_EXTERN(DestroySceneModel, 0x0A79D4)         // (id) -> 1 when one was destroyed
GUEST_EXTERN(DestroyAllSceneModels, 0x0A7ADA)     // ()
GUEST_EXTERN(SetSceneModelPosition, 0x0A7B70)     // (id, position): the placement node's translation
GUEST_EXTERN(SetSceneModelWord24, 0x0A7BB5)       // (id, camera mode): 0 own node, 1 and 2 carried by the camera
GUEST_EXTERN(SetSceneModelRotation, 0x0A7BEE)     // (id, axis, angle f32): the root's rotation replaced
GUEST_EXTERN(RotateSceneModel, 0x0A7C48)          // (id, axis, angle f32, combine mode)
GUEST_EXTERN(SetSceneModelVisible, 0x0A7CA4)      // (id, value)
GUEST_EXTERN(SetSceneModelFlagTexture, 0x0A7CDD)  // (id, texture): on the group's flag materials
GUEST_EXTERN(GetSceneModelGroup, 0x0A7D0F)        // (id) -> the model group or 0

// The per-frame passes (scene_model_frame.cpp).
GUEST_EXTERN(UpdateSceneModels, 0x0A765D)         // (): camera-carried models placed, morphs advanced
GUEST_EXTERN(RenderSceneModels, 0x0A78BB)         // (): visible models in view drawn

// The table and the team flag textures (scene_model_table.cpp).
GUEST_EXTERN(LoadSceneGroups, 0x0A6570)           // (team of side 0, team of side 1): the eight rows loaded
GUEST_EXTERN(ReleaseSceneGroups, 0x0A6986)        // (): the rows' groups destroyed
GUEST_EXTERN(SetupModelMorphLoop, 0x0A66BD)       // walk callback (model, data) -> 0: the first model's morph loop
GUEST_EXTERN(LoadTeamTexture, 0x0A675E)           // (group, team) -> the team's texture, put on its flag materials, or 0
GUEST_EXTERN(SetModelFlagTexture, 0x0A68D4)       // walk callback (model, texture) -> the model
GUEST_EXTERN(SetMaterialFlagTexture, 0x0A6903)    // walk callback (material, texture) -> the material

// The scene set-up's models on triangle pairs (scene_model_pairs.cpp).
GUEST_EXTERN(PlaceSceneModelsAtTrianglePairs, 0x0A6A09)  // (model, table row)

namespace scene_models {
// The list's head; the record (52 bytes) and its fields.
inline constexpr GuestVa kListHead = 0x33FA50;
inline constexpr uint32_t kRecordBytes = 52;
inline constexpr uint32_t kClone = 0, kRow = 4, kId = 8, kUnused12 = 12, kUnused16 = 16, kUnused20 = 20,
                          kCameraMode = 24, kVisible = 28, kRate = 32, kGroup = 36, kFirstModel = 40, kNode = 44,
                          kNext = 48;
// The table: eight rows of 28 bytes and their fields.
inline constexpr GuestVa kTable = 0x271440;
inline constexpr uint32_t kRows = 8, kRowBytes = 28;
inline constexpr uint32_t kRowFile = 0, kRowGroup = 4, kRowModel = 8, kRowSide = 16, kRowClones = 24;
inline constexpr GuestVa row(uint32_t r) { return kTable + kRowBytes * r; }
// Object slots: the team texture cache, the pack dictionary of one load, the props dictionary.
inline constexpr uint32_t kCacheSlot = 7, kPackSlot = 8, kPropsSlot = 19;
// Title constants and texts.
inline constexpr GuestVa kZero = 0x2311D8, kModeTwoFactor = 0x231228, kCarryDistance = 0x232134,
                         kPairDivisor = 0x231F74;
inline constexpr GuestVa kPropsFileForTable = 0x27153C, kPropsFileForModel = 0x271554, kTeamPackFile = 0x271520,
                         kTeamTextureFormat = 0x271534, kAllocText = 0x271594, kAllocFile = 0x27156C;
// EngModel: its geometry, morph flags word and render routine; EngModelGroup: its root node;
// EngGeometry: the morph target count.
inline constexpr uint32_t kModelGeometry = 24, kModelMorphFlags = 76, kModelRender = 72, kGroupRoot = 4,
                          kGeometryMorphTargets = 24;
// The morph flag a clone carries: advancing its morph marks no node dirty.
inline constexpr uint32_t kMorphNoDirty = 4;
}  // namespace scene_models
