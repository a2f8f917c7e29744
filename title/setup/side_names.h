#pragma once
// The sides' players: the two side records, the members' layer parts chosen from their team's
// data and shared between members, the layer models loaded into the side's group, the members'
// name-and-number textures, the kit bound to the shared models per member and the pruning of the
// textures no material uses, named once for their code, their callers and their tests, with the
// records' layouts.
#include <cstdint>

#include "host/core/translated.h"

// The team's scene entry (side_records.cpp).
GUEST_EXTERN(GetTeamSceneEntry, 0x155114)        // (team id) -> its entry for 1..65, else 0

// The side scene load (side_scene.cpp).
GUEST_EXTERN(LoadSideTeam, 0x155157)             // (team, side, variant, mode, setup id, count) -> 1 when set up
GUEST_EXTERN(SideSceneNoOpStep, 0x157508)        // (pack, slot, side record) -> 1

// The members' layer parts (side_layers.cpp). Owners are the first member of each key; the
// others keep key 0 and the owner's index.
GUEST_EXTERN(SetCustomMemberParts, 0x154FD0)     // (team 64/65, member, a..f) -> 1 when all six were stored
GUEST_EXTERN(FillMemberLayers, 0x155550)         // (side record, scene entry, variant, mode) -> 1 when all three filled
GUEST_EXTERN(FillMemberLayer0, 0x1555D9)         // (side record, part entries, variant, mode) -> 1 or 0
GUEST_EXTERN(FindSideLayer0Entry, 0x155936)      // (key, entry number, mode) -> table entry or 0
GUEST_EXTERN(GetMemberStyleRecord, 0x1559BD)     // (id) -> style record for 1..126, else 0
GUEST_EXTERN(FillMemberLayer1, 0x1559EF)         // (side record, part entries, variant, mode) -> 1 or 0
GUEST_EXTERN(FindSideLayer1Entry, 0x155C99)      // (key, entry number) -> table entry or 0
GUEST_EXTERN(FillMemberLayer2, 0x155D00)         // (side record, part entries, variant, mode) -> 1
GUEST_EXTERN(GetLayer2NameSet, 0x155FBD)         // (n) -> name set for 1..166, else 0
GUEST_EXTERN(GetMemberLookRecord, 0x155FF2)      // (id) -> look record for 1..1237, else 0
GUEST_EXTERN(CountPendingLayerOwners, 0x156026)  // (side record) -> owned keys of the pending members
GUEST_EXTERN(ResetMemberLayerIndexes, 0x1560CB)  // (side record): every layer index -1

// The layer models (side_layer_models.cpp).
GUEST_EXTERN(LoadSideLayers, 0x156126)           // (pack, slot, side record, group, variant, mode) -> 1 when all loaded
GUEST_EXTERN(FindFreeLayerIndex, 0x1564E2)       // (side record, group) -> lowest free index 0..53, or -1
// (pack, slot, side record, store, name, kind, entry index, layer, callback kind, geometry flag) -> 1 or 0
GUEST_EXTERN(LoadSideLayerModel, 0x156698)
GUEST_EXTERN(EnsureSideSkeleton, 0x156825)       // (side record, model group) -> 1 when the template exists
GUEST_EXTERN(SideFindSkeletonNode, 0x156891)     // (model group) -> a node with a skeleton, or 0
GUEST_EXTERN(SideFindSkeletonNodeCallback, 0x1568E7)  // (child, result word) -> 0
GUEST_EXTERN(ClearGeometryFlagBit0, 0x156932)    // (model)
GUEST_EXTERN(SideTextureReadCallback0, 0x15697A)  // (name, mask name) -> found or new texture; also 0x1569E5, 0x156B0B
GUEST_EXTERN(SideTextureReadCallback2, 0x156A50)  // (name, mask name) -> the shared texture of the last character

// The members' models and light (side_models.cpp).
GUEST_EXTERN(CreateSideMemberModels, 0x156B76)   // (side record, group, side) -> 1 when every pending member was made
GUEST_EXTERN(SideMemberLightCallback, 0x156EC2)  // (a, member index, object, base word) -> object

// The sides' direction rig and detail level (side_rig.cpp).
GUEST_EXTERN(BuildSideDirectionRig, 0x1570FE)    // (side record, group, rig, mode, setup id) -> 1 when built
GUEST_EXTERN(SideSelectDetailLevel, 0x157416)    // (group, member index) -> 0..3, 1 in game state 4

// The members' name-and-number textures (side_name_textures.cpp).
GUEST_EXTERN(BuildSideMemberTextures, 0x157520)  // (side record, team id, side, variant)
GUEST_EXTERN(BuildNameNumberTexture, 0x1576BA)   // (source texture, glyphs, name, number, name flag) -> texture or 0
GUEST_EXTERN(FindGlyph, 0x157ED0)                // (rectangle, glyphs, character) -> 1 when found
GUEST_EXTERN(BlitGlyph, 0x157FB0)                // (destination, source, rectangle, spacing, x, y)

// The kit bound per member (side_materials.cpp): (material, context) -> material for the three.
GUEST_EXTERN(AttachSideMemberTextures, 0x158243)  // (side record, group, side) -> 0
GUEST_EXTERN(BindMemberLayer0Material, 0x158524)
GUEST_EXTERN(BindMemberLayer1Material, 0x1587E8)
GUEST_EXTERN(BindMemberLayer2Material, 0x15891B)

// The pruning of unused textures (side_prune.cpp).
GUEST_EXTERN(PruneUnusedTextures, 0x158A85)      // (group)
GUEST_EXTERN(FreeTextureNameList, 0x158B48)      // ()
GUEST_EXTERN(CollectMaterialTextureNames, 0x158B97)  // (material, group) -> material
GUEST_EXTERN(TextureNameNodeCreate, 0x158D84)    // (name) -> node or 0
GUEST_EXTERN(TextureNameListPush, 0x158E20)      // (head address, node)
GUEST_EXTERN(TextureNameListContains, 0x158E38)  // (name) -> 1 when listed (case counts)
GUEST_EXTERN(DestroyUnlistedTexture, 0x158E86)   // (texture, data) -> texture

// The sides' records (side_objects.cpp): members by side and index, single members set up and
// released, sides released, both sides set up for a match.
GUEST_EXTERN(IsValidSideMember, 0x159ACF)        // (k) -> 1 for 0..17
GUEST_EXTERN(SideMemberGetFlag, 0x159AF6)        // (side, k) -> the member's loaded flag
GUEST_EXTERN(SideMemberGetObject, 0x159B41)      // (side, k) -> the member's player record
GUEST_EXTERN(SideMemberSetEnabled, 0x159B8C)     // (side, k, on) -> 0
GUEST_EXTERN(SideMemberSetUp, 0x159C2C)          // (side, k, a, variant, b, c, d, mode, setup id) -> 1 when built
GUEST_EXTERN(SideMemberRelease, 0x159FDE)        // (side, k)
GUEST_EXTERN(SideObjectsRelease, 0x1598AE)       // (side)
GUEST_EXTERN(AllSidesObjectsRelease, 0x159AA1)   // ()
GUEST_EXTERN(LoadSideObjects, 0x159384)          // (swap, team A, team B, mode, setup id, wait) -> 1 when both up
GUEST_EXTERN(IsSetupLoading, 0x15AB90)           // () -> 1 while a side scene loads

// The squad display (side_display.cpp).
GUEST_EXTERN(SideDisplaySetUp, 0x15A87E)         // (): side 0's 18 members of team slot 64 shown in a row
GUEST_EXTERN(LinePlayersUp, 0x15A983)            // (): the 22 players along the x axis

// The side task, a member's animation step, the positions and the render pass (side_task.cpp).
GUEST_EXTERN(SideObjectsTask, 0x158F5C)          // the fiber of key 30
GUEST_EXTERN(SideObjectAnimate, 0x158F00)        // (player record or 0)
GUEST_EXTERN(SyncAllSidePositions, 0x159575)     // ()
GUEST_EXTERN(SyncSidePositions, 0x1595C5)        // (group, side)
GUEST_EXTERN(RenderSidesPass, 0x1596C5)          // ()

namespace side {
// SideRecord of side s at kSideRecords + 2072 s: the group, the rig root, the rig, the 18 member
// entries and the skeleton template.
inline constexpr GuestVa kSideRecords = 0x3B6AA0;
inline constexpr uint32_t kSideRecordBytes = 2072, kMembers = 18, kMemberEntries = 52, kMemberEntryBytes = 112,
                          kSkeletonTemplate = 2068;
inline constexpr GuestVa side_at(uint32_t s) { return kSideRecords + kSideRecordBytes * s; }
inline constexpr GuestVa member_at(GuestVa rec, uint32_t k) { return rec + kMemberEntries + kMemberEntryBytes * k; }
// SideMemberEntry: per layer its key (0: owns none), owner, table entries and layer index; the
// style and its texture names A-C, the name set, the look and texture name D; pending and done.
inline constexpr uint32_t kObject = 0, kKey0 = 4, kOwner0 = 8, kEntries0 = 12, kStyle = 32, kNameA = 36, kNameB = 40,
                          kNameC = 44, kLayer0 = 48, kKey1 = 52, kOwner1 = 56, kEntries1 = 60, kLayer1 = 76, kKey2 = 80,
                          kOwner2 = 84, kNameSet = 88, kLook = 92, kNameD = 96, kLayer2 = 100, kPending = 104, kDone = 108;

// MemberPartEntry: a team's 18 entries of 24 bytes at its scene entry's +12 (the visual entry's
// member descriptors): layer-0 keys by variant, style, layer-1 keys by variant, look.
inline constexpr uint32_t kPartBytes = 24, kPartKey0A = 0, kPartKey0B = 4, kPartStyle = 8, kPartKey1A = 12,
                          kPartKey1B = 16, kPartLook = 20;
// TeamSceneEntry +4 the team's pack name (0: the common pack), +8 its dictionary entry name.
inline constexpr uint32_t kScenePack = 4, kSceneDictEntry = 8, kSceneParts = 12;

// The title's tables: layer-0 entries (key, entry number, mode filter, name, kind, entry index),
// layer-1 entries (key, entry number, name, kind, entry index), style records, layer-2 name sets
// and the look record pointers.
inline constexpr GuestVa kLayer0Table = 0x2FACF8, kLayer1Table = 0x2FB780, kStyles = 0x2BE908, kNameSets = 0x2C2298,
                         kLooks = 0x2E8740;
inline constexpr uint32_t kLayer0Bytes = 24, kLayer0Count = 85, kLayer1Bytes = 20, kLayer1Count = 53, kStyleBytes = 36,
                          kStyleCount = 126, kNameSetBytes = 16, kNameSetCount = 166, kLookCount = 1237;
// MemberStyleRecord: texture name A by variant, the source texture names, B by variant, C, glyphs.
inline constexpr uint32_t kStyleNameA = 4, kStyleNameA2 = 8, kStyleSource = 12, kStyleSource2 = 16, kStyleNameB = 20,
                          kStyleNameB2 = 24, kStyleNameC = 28, kStyleGlyphs = 32;
// MemberLookRecord: the layer-2 key, four texture names and texture name D (member 10's apart).
inline constexpr uint32_t kLookKey = 4, kLookNames = 8, kLookNameD = 24, kLookNameD10 = 28;

// GlyphEntry (10 bytes: row, column, width, height as i16, the character) and the rectangle
// FindGlyph fills (column, row, width, height as i32).
inline constexpr uint32_t kGlyphBytes = 10, kGlyphRow = 0, kGlyphColumn = 2, kGlyphWidth = 4, kGlyphHeight = 6,
                          kGlyphChar = 8;

// The side set-up's globals: the busy word and the pruning's list of texture names.
inline constexpr GuestVa kSideSceneLoading = 0x3B7FF0, kTextureNameList = 0x3B7FF4;
}  // namespace side
