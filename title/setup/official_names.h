#pragma once
// The match official: a 23rd player record of neither side and no pad, its per-frame behaviour
// by match situation, its walk to the spots it chooses, its gestures and its decision on a
// challenge, named once for their code, their callers and their tests, with the record's layout.
#include <cstdint>

#include "host/core/translated.h"

// The record, its accessors and the shown item (official_record.cpp).
GUEST_EXTERN(InitExtraPlayer, 0x12E897)     // (record, index): the match-start values
GUEST_EXTERN(ResetExtraPlayer, 0x12EA80)    // (index): InitExtraPlayer of index 0, else nothing
GUEST_EXTERN(IsExtraPlayer, 0x12EC64)       // (address) -> 1 for the extra player's record
GUEST_EXTERN(GetExtraPlayer, 0x12ECAF)      // (index) -> the record of index 0, else 0
GUEST_EXTERN(SetShownItemIndex, 0x12FA7B)   // (0, 1 or 2) -> the argument

// The per-frame update and the walk to the target (official_update.cpp). The actions take the
// record; the pairs of identical bodies are one routine each under their first entry.
GUEST_EXTERN(UpdateExtraPlayer, 0x12EFC6)
GUEST_EXTERN(MoveTowardTarget, 0x12F8EA)    // (record) -> 1 at the target, else 0
GUEST_EXTERN(MoveFollowPlay, 0x12F107)
GUEST_EXTERN(MoveByBallHalfA, 0x12F124)
GUEST_EXTERN(MoveToGoalLine, 0x12F141)
GUEST_EXTERN(MoveToFixedPoint, 0x12F15E)
GUEST_EXTERN(MoveLevelWithBall, 0x12F17B)
GUEST_EXTERN(StopExtraPlayerA, 0x12F198)
GUEST_EXTERN(MoveBesideBallWordPlayer, 0x12F305)
GUEST_EXTERN(MoveBesideFlowPos, 0x12F322)

// The target choosers and the two gestures (official_targets.cpp): (record).
GUEST_EXTERN(PlayGestureWithShot, 0x12F1BA)
GUEST_EXTERN(PlayRestartGesture, 0x12F224)
GUEST_EXTERN(SetTargetByBallHalf, 0x12F35C)
GUEST_EXTERN(SetTargetBesideBallWordPlayer, 0x12F3DB)
GUEST_EXTERN(SetTargetBesideFlowPos, 0x12F488)
GUEST_EXTERN(SetTargetGoalLine, 0x12F500)
GUEST_EXTERN(SetTargetLevelWithBall, 0x12F59E)
GUEST_EXTERN(SetTargetFixedPoint, 0x12F653)
GUEST_EXTERN(SetTargetFollowPlay, 0x12F672)

// The challenge decision and the move-kind steering (official_decide.cpp).
GUEST_EXTERN(ExtraPlayerDecide, 0x12EAAD)   // (challenger, challenged, chance f32) -> 1 penalised
GUEST_EXTERN(ApplyMoveKind, 0x12ECE9)       // (record): velocity, facing and state by move kind

// The official's scene: the variant look-up, the range tests and the three layer descriptions that
// a variant's part list fills (official_layers.cpp).
GUEST_EXTERN(FindSceneVariant, 0x12C610)    // (variant id) -> its entry, 0 for none
GUEST_EXTERN(IsInRange1To4, 0x12C65F)       // (x) -> 1 for 1..4 (signed); the same code at 0x155529
GUEST_EXTERN(IsInRange1To2, 0x12C686)       // (x) -> 1 for 1..2 (signed)
GUEST_EXTERN(FillLayerSpecs, 0x12C6DB)      // (variant entry, mode) -> 1 when its part list exists
GUEST_EXTERN(FillLayerSpec0, 0x12C74F)      // (part set, part list, mode)
GUEST_EXTERN(FindLayer0Entry, 0x12C901)     // (key, k, mode) -> table entry or 0
GUEST_EXTERN(FillLayerSpec1, 0x12C988)      // (part set, part list, mode)
GUEST_EXTERN(FindLayer1Entry, 0x12CB17)     // (key, k) -> table entry or 0
GUEST_EXTERN(FillLayerSpec2, 0x12CB7E)      // (part set, part list, mode)
GUEST_EXTERN(CountLayerSpecs, 0x12CCDC)     // -> the number of present descriptions, 0..3

// The group's layers loaded from the scene pack, with the shared skeleton template
// (official_group_layers.cpp).
GUEST_EXTERN(LoadGroupLayers, 0x12CD52)     // (pack, group, variant, mode) -> 1 when every entry loaded
GUEST_EXTERN(LoadLayerModel, 0x12CFF3)      // (pack, store, name, kind, entry index, layer) -> 1 or 0
GUEST_EXTERN(EnsureSharedSkeleton, 0x12D0BE)  // (model group) -> 1 when a template exists afterwards
GUEST_EXTERN(FindSkeletonNode, 0x12D120)    // (model group) -> a node with a skeleton, or 0
GUEST_EXTERN(FindSkeletonNodeCallback, 0x12D176)  // (child, result word) -> 0: first children only

// The member bound to the group's layers, with its own skeleton, nodes and animated model
// (official_model.cpp).
GUEST_EXTERN(CreateExtraPlayerModel, 0x12D1C1)  // (group) -> 1 when the member was made
GUEST_EXTERN(ReturnThirdArgCallback, 0x12D5DF)  // (a, b, c) -> c: the member's draw callback

// The direction rig the group's drawing reads and the members' detail level (official_rig.cpp).
GUEST_EXTERN(BuildDirectionRig, 0x12D5E7)   // (group, rig, mode, setup id) -> 1 when built
GUEST_EXTERN(SelectDetailLevel, 0x12D8EE)   // (group, member index) -> 0..3 by depth

// The layer models' materials resolved for the member against the scene dictionary
// (official_materials.cpp).
GUEST_EXTERN(BindLayerMaterials, 0x12D9EA)  // (group, dictionary) -> 0
GUEST_EXTERN(BindLayer0Material, 0x12DC6A)  // (material, layer description 0) -> material
GUEST_EXTERN(BindLayer1Material, 0x12DD20)  // (material, layer description 1) -> material
GUEST_EXTERN(BindLayer2Material, 0x12DE3F)  // (material, layer description 2) -> material

// The items the official can hold, with their dictionary (official_items.cpp).
GUEST_EXTERN(LoadShownItems, 0x12DF08)      // (pack or 0) -> 1 when every present item loaded
GUEST_EXTERN(SetModelTextureCallback, 0x12E0AC)  // (model, texture) -> model
GUEST_EXTERN(ReplaceMaterialTextureCallback, 0x12E0DB)  // (material, texture) -> material

// The scene's load and release (official_scene.cpp): the game flow's match set-up loads it for
// the two teams, its tear-down releases it.
GUEST_EXTERN(LoadExtraPlayer, 0x12C280)     // (team A, team B, mode, setup id) -> 1 when loaded
GUEST_EXTERN(ExtraPlayerSceneLoad, 0x12C2D6)  // (team A, team B, mode, setup id, count) -> 1 or 0
GUEST_EXTERN(CreateNamedTextureCallback, 0x12C6AD)  // (name, mask name) -> a surfaceless texture
GUEST_EXTERN(ReleaseDictTextures, 0x12DEDC)  // (dictionary): one reference of each texture dropped
GUEST_EXTERN(ReleaseTextureCallback, 0x12DEF4)  // (texture, data) -> texture
GUEST_EXTERN(ExtraPlayerSceneRelease, 0x12E668)  // everything the load made, in order
GUEST_EXTERN(ReleaseExtraPlayer, 0x12E88D)  // the flow's entry of the release

// The official's animation step and drawing (official_render.cpp).
GUEST_EXTERN(AnimateExtraPlayer, 0x12E114)  // (record): tick, apply, update, pose
GUEST_EXTERN(ExtraPlayerTask, 0x12E164)     // the fiber of key 40: logic, animation, pose, items
GUEST_EXTERN(RenderExtraPlayer, 0x12E456)   // the group and the shown item, each frame
GUEST_EXTERN(SyncExtraPlayerMember, 0x12E59E)  // (group): the member at the model's position

namespace official {
// The extra player array: one 800-byte PlayerRecord, and the shown item word.
inline constexpr GuestVa kExtraPlayer = 0x3B32A0, kShownItemIndex = 0x3B35D8;
inline constexpr uint32_t kRecordBytes = 800, kExtraCount = 1, kFirstIndex = 22;

// PlayerRecord fields the official's code uses.
inline constexpr uint32_t kOwnIndex = 0, kVecA = 220, kPosition = 236, kPosX = 236, kPosZ = 244, kTarget = 268,
                          kTargetX = 268, kVelocity = 284, kVecE = 300, kRotation = 316, kHeading = 320,
                          kDirection = 348, kStepFactor = 508, kSpeed = 516, kMoveHeading = 520, kMark = 524,
                          kMark528 = 528, kState = 568, kMoveKind = 640, kMode = 672, kFlags2 = 676,
                          kActive = 684, kSide = 688, kPad = 692;
// The busy bit of the second flag word, the mode and active words of the official.
inline constexpr uint32_t kBusy = 8, kOfficialMode = 19, kOfficialActive = 256;
// Move kinds.
inline constexpr uint32_t kAtRest = 0, kMiddle = 1, kFar = 3, kNear = 5;
// -999.0: no heading, no mark.
inline constexpr uint32_t kNoMarkBits = 0xC479C000;

// The official's scene: the variant table (20-byte entries: id, pack name, dictionary entry name,
// a word, part set), the two layer tables and the scene's globals.
inline constexpr GuestVa kSceneVariants = 0x2B73F8, kLayer0Table = 0x2B6F50, kLayer1Table = 0x2B7078;
inline constexpr uint32_t kVariantBytes = 20, kVariantCount = 4, kVariantPartSet = 16;
inline constexpr uint32_t kLayer0Bytes = 24, kLayer0Count = 7, kLayer1Bytes = 20, kLayer1Count = 9;
inline constexpr GuestVa kLayerDesc1 = 0x3B31E0, kLayerDesc2 = 0x3B3208, kLayerDesc0 = 0x3B322C;
inline constexpr GuestVa kExtraPlayerGroup = 0x3B3260, kDirectionRigRoot = 0x3B3264, kDirectionRig = 0x3B3268;
inline constexpr GuestVa kShownItems = 0x2B6EC8, kShownItemSlots = 0x3B35C0, kSharedSkeletonTemplate = 0x3B35E0, kSceneDictSlot = 0x3B35E4,
                         kExtraPlayerFrameCount = 0x3B35E8;
// A layer description: its key (0: absent), its shared-description index, then its entries (the
// layer-0 and layer-1 table entries found for k = 1.., layer 2's four entry names).
inline constexpr uint32_t kDescKey = 0, kDescShared = 4, kDescEntries = 8;
// The shown items: three table entries (present word, pack entry name, texture name) and three
// slots (model group, node).
inline constexpr uint32_t kShownItemCount = 3, kShownItemBytes = 12, kShownSlotBytes = 8;
}  // namespace official
