#pragma once
// The group module (engine module 0x124): groups of animated figures (the players of one side,
// or a single figure) that share model sets. One block per group holds a 120-byte header, m
// 40-byte model sets, n 252-byte members and k slot words per member, in that order.
//
// Header: +0/+4 link in the module's group list (next, previous), +8 pending-change bits, +12 k,
// +16 n, +24 all derived pieces current, +28/+32/+36 kind-1 list (current, count, entries),
// +40/+44/+48 kind-2 list, +52 bone-palette bind data, +56 stage-4 current, +60/+64/+68 texture
// bindings (current, records, count), +72 level view, +76 level distance, +80 level scale, +84
// fade callback, +88 level callback, +92 its data, +96 the model store (24 bytes).
// Model store (group +96): +0 group, +4 texture dictionary, +8 m, +12 model sets, +16 members,
// +20 shadow set.
// Model set: +0..+24 seven model slots, +28 kind, +32 slots that name the set, +36 of those the
// slots of enabled members.
// Member: +0 flags, +4 kinds ever assigned, +8 level, +12 previous level, +16 fade, +20 level
// refresh, +24 group, +28 slot words, +32 node, +36 bone buffer (raw block, aligned address,
// matrix count), +48/+52/+56 pre-draw and post-draw callbacks and their data, +60 shadow record
// (+204..+219 of the member: one word per recorded shadow), +236 bounding sphere.
//
// Routines with no known title address that guest records hold or other code reaches sit at
// 0xFE124000 + 4n, the module id in the address: +0x000 the core (module, members), +0x100 the
// model sets, draw lists and textures, +0x200 the render modes and shaders, +0x300 the level
// and draw routines.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/fx/fx_effect_names.h"
#include "title/engine/upper/group/group_skinned_names.h"
#include "title/engine/upper/skin/skin_names.h"

// Module and group object.
GUEST_EXTERN(EngGroupModuleAttach, 0xFE124000)  // () -> 1 or 0
GUEST_EXTERN(EngGroupModuleOpen, 0xFE124004)    // (engine, offset, size) -> engine
GUEST_EXTERN(EngGroupModuleClose, 0xFE124008)   // (engine, offset, size) -> engine
GUEST_EXTERN(EngGroupCreate, 0x171468)          // (n, m, k) -> group or 0
GUEST_EXTERN(EngGroupDestroy, 0x171654)         // (group) -> 1
GUEST_EXTERN(EngGroupGetWord16, 0x1716D6)       // (group) -> n
GUEST_EXTERN(EngGroupGetPart96, 0x1716E1)       // (group) -> its model store
GUEST_EXTERN(EngGroupGetMember, 0x1716EC)       // (group, i) -> member i
GUEST_EXTERN(EngGroupGetWord12, 0xFE12400C)     // (record) -> its word +12

// Members, slots and pending changes.
GUEST_EXTERN(EngGroupSetEnabled, 0x17262F)            // (member, on) -> member, or 0 when unchanged
GUEST_EXTERN(EngGroupMemberAssignSet, 0x172545)       // (member, slot, set or -1) -> member
GUEST_EXTERN(EngGroupMemberSetSlot, 0xFE124014)       // (member, slot, set or -1) -> member
GUEST_EXTERN(EngGroupMemberGetSlot, 0xFE124018)       // (member, slot) -> set or -1
GUEST_EXTERN(EngGroupMemberSetNode, 0x1725B1)         // (member, node or 0) -> member
GUEST_EXTERN(EngGroupMemberGetNode, 0x172624)         // (member) -> node
GUEST_EXTERN(EngGroupMemberIsEnabled, 0xFE12401C)     // (member) -> 0 or 1
GUEST_EXTERN(EngGroupMemberIsVisible, 0xFE124020)     // (member) -> 0 or 1
GUEST_EXTERN(EngGroupMemberSetCastsShadow, 0xFE124024)  // (member, on) -> member
GUEST_EXTERN(EngGroupMemberGetCastsShadow, 0xFE124028)  // (member) -> 0 or 1
GUEST_EXTERN(EngGroupMemberSetCallbacks, 0x17274F)    // (member, pre, post, data) -> member
GUEST_EXTERN(EngGroupMemberGetCallbacks, 0xFE12402C)  // (member, out pre, out post, out data) -> member
GUEST_EXTERN(EngGroupMemberSetShadowWords, 0xFE124030)  // (member, four words)
GUEST_EXTERN(EngGroupMemberGetShadowWords, 0xFE124034)  // (member, four words)
GUEST_EXTERN(EngGroupMemberSetLevel, 0xFE124038)      // (member, level) -> member
GUEST_EXTERN(EngGroupMemberGetLevel, 0xFE12403C)      // (member) -> level
GUEST_EXTERN(EngGroupMemberGetPrevLevel, 0xFE124040)  // (member) -> previous level
GUEST_EXTERN(EngGroupMemberSetFade, 0xFE124044)       // (member, 32-bit value) -> member
GUEST_EXTERN(EngGroupMemberGetFade, 0xFE124048)       // (member) -> fade in st(0)
GUEST_EXTERN(EngObjSetWord20, 0x172F42)               // (record, value) -> record
GUEST_EXTERN(EngGroupMemberGetWord20, 0x172F53)       // (member) -> +20
GUEST_EXTERN(EngGroupSetPendingFlags, 0xFE124010)     // (group, bits) -> group
GUEST_EXTERN(EngGroupApplyFlags, 0x172493)            // (group) -> group, or 0
// A member's previous level is set by EngStoreWord12 (record, value) -> record of the stream
// code, whose body the group's setter shares.

// Model sets, model building and the group's texture dictionary; all take the model store.
GUEST_EXTERN(EngGroupBuildModel, 0x172AF6)          // (store, source or 0, kind, slot, set) -> store
GUEST_EXTERN(EngGroupBuildModelSlot0, 0xFE12411C)   // (store, source or 0, kind, set) -> store
GUEST_EXTERN(EngGroupGetSetModel, 0x172C1B)         // (store, slot, set) -> model or 0
GUEST_EXTERN(EngGroupGetSetModel0, 0xFE124120)      // (store, set) -> model or 0
GUEST_EXTERN(EngGroupModelSetCount, 0xFE124124)     // (set) -> slots holding a model
GUEST_EXTERN(EngGroupModelSetReleaseSlot, 0xFE124128)  // (set, slot) -> set
GUEST_EXTERN(EngGroupModelSetClear, 0xFE12412C)     // (set) -> set
GUEST_EXTERN(EngGroupModelStoreClear, 0xFE12410C)   // (store)
GUEST_EXTERN(EngGroupBindExtraMode, 0xFE124130)     // (model, kind, variant) -> model
GUEST_EXTERN(EngGroupAddTextures, 0xFE124134)       // (store, source dictionary) -> store
GUEST_EXTERN(EngGroupAddTextureCallback, 0xFE124138)  // (texture, dictionary) -> texture

// Derived draw lists and texture bindings. Selection: kind mask (0x1 kind-1 list, 0x2 kind-2
// list, 0x4 stage 4) and a second word (0x10 texture bindings).
GUEST_EXTERN(EngGroupSetCurrent, 0xFE124100)      // (group, bits, bits2, value) -> group
GUEST_EXTERN(EngGroupBuildDerived, 0xFE124104)    // (group, bits, bits2) -> group, or 0
GUEST_EXTERN(EngGroupReleaseDerived, 0xFE124108)  // (group, bits, bits2) -> group, or 0
GUEST_EXTERN(EngGroupCountBindingCb, 0xFE12413C)  // (material, data) -> material
GUEST_EXTERN(EngGroupAddBindingCb, 0xFE124140)    // (material, data) -> material

// Per-member textures on shared materials.
GUEST_EXTERN(EngMaterialSetMemberTexture, 0x173A09)   // (material, member, texture) -> material or 0
GUEST_EXTERN(EngMaterialGetMemberTexture, 0x173D40)   // (material, member) -> texture
GUEST_EXTERN(EngMaterialSetMemberTexture2, 0x173DD0)  // (material, member, texture) -> material or 0
GUEST_EXTERN(EngMaterialGetMemberTexture2, 0x173E48)  // (material, member) -> texture
// The material extension's constructor and destructor (material, offset, size) -> material and
// copy (destination, source, offset, size) -> destination.
GUEST_EXTERN(EngMaterialMemberTexturesCtor, 0xFE124110)
GUEST_EXTERN(EngMaterialMemberTexturesDtor, 0xFE124114)
GUEST_EXTERN(EngMaterialMemberTexturesCopy, 0xFE124118)

// Render-mode set-ups of the first open and the shader release of the last close.
GUEST_EXTERN(EngGroupSetupLitMode, 0xFE124200)      // () -> 1
GUEST_EXTERN(EngGroupSetupWorldMode, 0xFE124204)    // () -> 1
GUEST_EXTERN(EngGroupSetupShadowModes, 0xFE124208)  // () -> 1 when the node-shadow pipeline was built
GUEST_EXTERN(EngGroupSetupKind1Mode, 0x173EF0)      // () -> 1
GUEST_EXTERN(EngGroupCloseShaders, 0xFE12420C)      // ()
GUEST_EXTERN(EngGroupRefreshModes, 0xFE12425C)      // () -> 1 when the modes were made before

// Render modes: (pipeline, begin, end) -> index 0..9 or -1; (index) -> the cleared entry; look-ups
// () / (kind) / (kind, variant) -> entry address or 0; binders (model) / (model, kind) -> model.
GUEST_EXTERN(EngGroupAddRenderMode, 0x1759D9)
GUEST_EXTERN(EngGroupRemoveRenderMode, 0xFE12422C)
GUEST_EXTERN(EngGroupGetKindRenderMode, 0xFE12421C)
GUEST_EXTERN(EngGroupGetVariantRenderMode, 0xFE124220)
GUEST_EXTERN(EngGroupGetLitRenderMode, 0xFE124224)
GUEST_EXTERN(EngGroupGetWorldRenderMode, 0xFE124228)
GUEST_EXTERN(EngGroupModelSetLitMode, 0xFE124210)
GUEST_EXTERN(EngGroupModelSetWorldMode, 0xFE124214)
GUEST_EXTERN(EngGroupModelSetKindMode, 0xFE124218)

// Vertex-shader constants the group draw overwrites: () each.
GUEST_EXTERN(EngGroupSaveShaderConstants, 0xFE124234)
GUEST_EXTERN(EngGroupRestoreShaderConstants, 0xFE124238)

// The begin and end callbacks of the render modes: () each.
GUEST_EXTERN(EngGroupLitModeBegin, 0xFE12423C)
GUEST_EXTERN(EngGroupLitModeEnd, 0xFE124240)
GUEST_EXTERN(EngGroupLitShadowModeBegin, 0xFE124244)
GUEST_EXTERN(EngGroupLitShadowModeEnd, 0xFE124248)
GUEST_EXTERN(EngGroupShadowModeBegin, 0xFE12424C)
GUEST_EXTERN(EngGroupShadowModeEnd, 0xFE124250)
GUEST_EXTERN(EngGroupNodeShadowModeBegin, 0xFE124254)
GUEST_EXTERN(EngGroupNodeShadowModeEnd, 0xFE124258)

// The level callback a new group starts with: (group, member index, data) -> level.
GUEST_EXTERN(EngGroupDefaultLevel, 0xFE124300)
// (model) -> 1 when a material of its geometry carries an effect object, else 0.
GUEST_EXTERN(EngModelHasEffectMaterial, 0xFE124304)
// The standard render node's callbacks of the group pipelines: instance (model, header, 0) ->
// nonzero to draw, lighting (model), render (header, model, 1, format flags).
GUEST_EXTERN(EngGroupLightGather, 0xFE12430C)
GUEST_EXTERN(EngGroupRenderLit, 0xFE124310)
GUEST_EXTERN(EngGroupRenderLitShadow, 0xFE124314)
GUEST_EXTERN(EngGroupRenderShadow, 0xFE124318)
GUEST_EXTERN(EngGroupRenderNodeShadow, 0xFE12431C)
// Texture-stage reset before the lit models and the effect finish after them: () each.
GUEST_EXTERN(EngGroupResetStages, 0x176CBC)
GUEST_EXTERN(EngGroupEffectFinish, 0xFE124324)
// The texture-stage cache of the material effects: (texture or 0, stage).
GUEST_EXTERN(EngGroupSetStageTexture, 0x177850)
// The material callback of EngModelHasEffectMaterial: (material, &flag) -> 0 to stop, else the
// material.
GUEST_EXTERN(EngMaterialTestEffectCb, 0xFE124328)

namespace eng_group {
inline constexpr uint32_t kModuleId = 0x124;

// Module statics.
inline constexpr GuestVa kOpenCount = 0x3B99D8;
inline constexpr GuestVa kPartOffset = 0x3B99DC;
inline constexpr GuestVa kMaterialExtOffset = 0x3B99E0;

// Module part (16 bytes): the list sentinel (first, last), the group count, a reserved word.
inline constexpr uint32_t kPartFirst = 0, kPartLast = 4, kPartCount = 8, kPartReserved = 12, kPartSize = 16;

// Group header.
inline constexpr uint32_t kNext = 0, kPrev = 4, kPending = 8, kSlotCount = 12, kMemberCount = 16,
                          kAllCurrent = 24, kKind1Current = 28, kKind1Count = 32, kKind1Entries = 36,
                          kKind2Current = 40, kKind2Count = 44, kKind2Entries = 48, kBindData = 52,
                          kStage4Current = 56, kBindingsCurrent = 60, kBindings = 64, kBindingCount = 68,
                          kLevelView = 72, kLevelDistance = 76, kLevelScale = 80, kFadeCallback = 84,
                          kLevelCallback = 88, kLevelData = 92, kStore = 96, kHeaderSize = 120;
// Model store, relative to the store (group +96).
inline constexpr uint32_t kStoreGroup = 0, kStoreDictionary = 4, kStoreSetCount = 8, kStoreSets = 12,
                          kStoreMembers = 16, kStoreShadowSet = 20;
// The same words relative to the group.
inline constexpr uint32_t kDictionary = kStore + kStoreDictionary, kSetCount = kStore + kStoreSetCount,
                          kSets = kStore + kStoreSets, kMembers = kStore + kStoreMembers;

// Model set.
inline constexpr uint32_t kSetSlots = 7, kSetKind = 28, kSetAssigned = 32, kSetEnabled = 36, kSetSize = 40;

// Member.
inline constexpr uint32_t kMemberFlags = 0, kMemberKinds = 4, kLevel = 8, kPrevLevel = 12, kFade = 16,
                          kLevelRefresh = 20, kMemberGroup = 24, kMemberSlots = 28, kMemberNode = 32,
                          kBones = 36, kPreDraw = 48, kPostDraw = 52, kDrawData = 56, kShadowWords = 204,
                          kMemberSize = 252;
inline constexpr uint32_t kEnabled = 0x1, kVisible = 0x2, kCastsShadow = 0x4;

// Bone buffer, relative to member +36: the raw block, its first 16-byte aligned address, the
// number of 64-byte matrices.
inline constexpr uint32_t kBoneRaw = 0, kBoneAligned = 4, kBoneCount = 8;

// Pending-change bits: bits 2 and 4 rebuild the kind lists, 0x10 the texture bindings.
inline constexpr uint32_t kPendingLists = 0x2 | 0x4, kPendingBindings = 0x10, kPendingAll = 255;
// Selections of the derived pieces: kind masks in the first word, bindings in the second.
inline constexpr uint32_t kSelectAll = 255, kSelectBindings = 0x10;

inline constexpr uint32_t kNoSet = 0xFFFFFFFFu;

// Render modes: 12-byte entries {pipeline, begin, end} from 0x3F2E80; a model points at its
// entry from word +108. The statics hold the indices of the modes the first open made.
inline constexpr GuestVa kRenderModes = 0x3F2E80;
inline constexpr uint32_t kRenderModeSize = 12, kRenderModeCount = 10;
inline constexpr GuestVa kLitPipeline = 0x3B9A20, kNodeShadowPipeline = 0x3B9A0C, kLitShadowPipeline = 0x3B9A10,
                         kShadowOnlyPipeline = 0x3B9A14;
inline constexpr GuestVa kKind1ModeIndex = 0x3B99E4, kShadowOnlyModeIndex = 0x3B99F0,
                         kNodeShadowModeIndex = 0x3B99F4, kLitShadowModeIndex = 0x3B9A08,
                         kWorldModeIndex = 0x3B9A18, kLitModeIndex = 0x3B9A1C;

// EngModel words used: +4 node, +24 geometry, +72 render callback, +108 render mode.
inline constexpr uint32_t kModelNode = 4, kModelGeometry = 24, kModelRender = 72, kModelMode = 108;
// Model-set slots 5 and 6 carry the shadow passes' own render modes.
inline constexpr uint32_t kFirstExtraSlot = 5, kLevelSlots = 5;
}  // namespace eng_group

namespace guest::group {
// Host steps shared by the module's routines. `self` is the entry address of the calling
// routine, pushed as the return address of every call they make.

// Records {0x124, out of memory} with the byte count asked for.
void report_no_memory(Routine& rt, uint32_t bytes, GuestVa self);
// EngGroupSetCurrent(group, bits, bits2, value).
void set_current(Routine& rt, GuestVa group, uint32_t bits, uint32_t bits2, uint32_t value, GuestVa self);

// A block from the memory table, cleared; 0 when refused (nothing recorded).
GuestVa alloc_zeroed(Routine& rt, uint32_t bytes, GuestVa self);

// The entry of the render mode whose index the static holds, or 0 when the mode was never made
// (index -1).
GuestVa mode_entry(GuestVa index_static);

// The four vertex shaders of the group passes: 0 when all were created, else the first failing
// creation's result.
uint32_t create_shaders(Routine& rt, GuestVa self);
// The 16-byte slot of the constant save area that holds a register (-96..-39, -36..-1).
int32_t constant_save_slot(int32_t reg);

// Destroys the whole hierarchy of the node's root.
void destroy_hierarchy(Routine& rt, GuestVa node, GuestVa self);

// The member's bone buffer: built for a skeleton (the aligned address, or 0 when memory runs
// out, leaving +4 and +8 as they were), released (all three words cleared).
GuestVa bone_buffer_alloc(Routine& rt, GuestVa buffer, GuestVa skeleton, GuestVa self);
void bone_buffer_free(Routine& rt, GuestVa buffer, GuestVa self);
}  // namespace guest::group
