#pragma once
// Worlds, their sector trees and the placement module: the records, the module statics and the
// names of their routines and of the neighbours they call.
//
// `EngWorld` (124 base bytes, extensions behind): +0 object type 7, +3 private flags (bit 0: one
// memory block holds the world, its nodes, sectors and arrays), +8 format flags, +12 sector order
// mode, +16 material list, +28 root node, +32 texture-coordinate set count, +36 group count,
// +40 group cursor, +44 group list head, +52 local-light head, +60 global-light head, +68 three
// spare floats, +80 world box, +104 world vector, +116 sector render callback, +120 pipeline.
// `EngWorldSector` (148 base bytes): +0 type -1, +4 triangles (8 bytes: u16 material, three u16
// vertices), +8 positions, +12 normals, +16 eight texture-coordinate sets, +48 prelit colours,
// +52 cache entry, +56/+64 model-link heads (flag bit 0 set / clear), +72 light-link head,
// +80 cell box, +104 geometry box, +128 packed tree, +132 mesh header, +136 pipeline,
// +140 u16 material base, +142 u16 vertex count, +144 u16 triangle count.
// `EngWorldSplitNode` (24 bytes): +0 axis offset (0, 4, 8), +4 split value, +8 child below,
// +12 child above, +16 upper limit of the child below, +20 lower limit of the child above.
// A box is {maximum x, y, z, minimum x, y, z}.
// `EngSectorLink` (24 bytes): +0/+4 the sector's list, +8 object, +12/+16 the object's list
// (whose words point at the +12 word of a link), +20 sector.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/rescache/res_arena.h"
#include "title/engine/view/eng_view.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/model_names.h"
#include "title/engine/world/prebuilt_names.h"
#include "title/engine/world/world_pipeline_names.h"

// Worlds and sectors (world.cpp).
GUEST_EXTERN(EngWorldListAdd, 0x186299)                  // (world, size)
GUEST_EXTERN(EngWorldListRemove, 0x18631D)               // (world)
GUEST_EXTERN(EngWorldSetVector, 0x18672A)                // (world, three floats) -> world
GUEST_EXTERN(EngWorldGetVector, 0x18674B)                // (world) -> world + 104
GUEST_EXTERN(EngWorldSectorMatchCallback, 0x18680B)      // (sector, {sought, found}) -> 0 or sector
GUEST_EXTERN(EngWorldDestroy, 0x1869B6)                  // (world) -> 1
GUEST_EXTERN(EngWorldTreeDestruct, 0x186A51)             // (node)
GUEST_EXTERN(EngWorldTreeFree, 0x186B71)                 // (node)
GUEST_EXTERN(EngWorldSetSectorRenderCallback, 0x186DCD)  // (world, callback or 0) -> world
GUEST_EXTERN(EngWorldGetSectorRenderCallback, 0x186DEB)  // (world) -> callback
GUEST_EXTERN(EngWorldCreate, 0x186DF6)                   // (box) -> world or 0
GUEST_EXTERN(EngWorldForAllSectors, 0x18738A)            // (world, callback, data) -> world
GUEST_EXTERN(EngWorldRegisterExtension, 0x187418)        // (size, id, ctor, dtor, copy) -> offset or -1
GUEST_EXTERN(EngWorldRegisterExtStream, 0x187447)        // (id, read, write, size) -> offset or -1
GUEST_EXTERN(EngWorldSetExtCallbackA, 0x187472)          // (id, callback) -> offset or -1
GUEST_EXTERN(EngWorldSetExtCallbackB, 0x187495)          // (id, callback) -> offset or -1
GUEST_EXTERN(EngWorldGetExtOffset, 0x1874B8)             // (id) -> offset or -1
GUEST_EXTERN(EngWorldModuleClose, 0x187629)              // (instance, offset, size) -> instance
GUEST_EXTERN(EngWorldModuleOpen, 0x187677)               // (instance, offset, size) -> instance or 0
GUEST_EXTERN(EngSectorModuleOpen, 0x18C030)              // (instance, offset, size) -> instance
GUEST_EXTERN(EngSectorModuleClose, 0x18C045)             // (instance, offset, size) -> instance
GUEST_EXTERN(EngWorldSectorGetVertexCount, 0x18C05A)     // (sector) -> count
GUEST_EXTERN(EngWorldSectorGetTriangleCount, 0x18C069)   // (sector) -> count
GUEST_EXTERN(EngWorldSectorRegisterExtension, 0x18C0C3)  // (size, id, ctor, dtor, copy) -> offset or -1
GUEST_EXTERN(EngWorldSectorRegisterExtStream, 0x18C0F2)  // (id, read, write, size) -> offset or -1
GUEST_EXTERN(EngWorldSectorSetExtCallbackA, 0x18C11D)    // (id, callback) -> offset or -1
GUEST_EXTERN(EngWorldSectorSetExtCallbackB, 0x18C140)    // (id, callback) -> offset or -1
GUEST_EXTERN(EngWorldSectorGetExtOffset, 0x18C163)       // (id) -> offset or -1

// Tree maintenance and sector meshes (world_tree.cpp).
GUEST_EXTERN(EngWorldCalcGeometryBox, 0x18602A)    // (world, out box) -> 1
GUEST_EXTERN(EngWorldUpdateCellBoxes, 0x18613F)    // (world) -> world
GUEST_EXTERN(EngWorldDestroyMeshes, 0x1863A8)      // (world) -> world
GUEST_EXTERN(EngWorldBuildMeshes, 0x18648A)        // (world) -> world or 0
GUEST_EXTERN(EngWorldSectorBuildMeshes, 0x1865C0)  // (world, list, sector, materials) -> world or 0
GUEST_EXTERN(EngPackedTreeSize, 0x18668B)          // (tree) -> bytes

// The placement module (placement.cpp) and the placement of models and lights (placement_walk.cpp).
GUEST_EXTERN(EngSectorLinkReleaseLight, 0x183270)         // (link) -> 1
GUEST_EXTERN(EngSectorLinkReleaseModel, 0x1832D8)         // (link) -> 1
GUEST_EXTERN(EngRegisterPlacementModule, 0x183351)        // () -> 1 or 0
GUEST_EXTERN(EngPlacementOpen, 0x183602)                  // (instance, offset, size) -> instance or 0
GUEST_EXTERN(EngPlacementClose, 0x1836A6)                 // (instance, offset, size) -> instance
GUEST_EXTERN(EngViewPlacementConstruct, 0x183723)         // (view, offset, size) -> view
GUEST_EXTERN(EngViewPlacementBeginUpdate, 0x1837AB)       // the view hooks
GUEST_EXTERN(EngViewPlacementEndUpdate, 0x1837E8)
GUEST_EXTERN(EngViewPlacementSync, 0x183813)
GUEST_EXTERN(EngViewPlacementCopy, 0x183885)              // (destination, source, offset, size) -> destination
GUEST_EXTERN(EngViewPlacementDestruct, 0x1838E3)          // (view, offset, size) -> view
GUEST_EXTERN(EngViewFreeSectorList, 0x183932)             // (view placement) -> 1
GUEST_EXTERN(EngModelPlacementConstruct, 0x183970)        // (model, offset, size) -> model
GUEST_EXTERN(EngModelPlacementSync, 0x1839BF)             // (model) -> model or 0
GUEST_EXTERN(EngModelUnlinkSectors, 0x183A1D)             // (model)
GUEST_EXTERN(EngModelLinkSectors, 0x183A60)               // (world, model)
GUEST_EXTERN(EngModelPlacementCopy, 0x183CD8)             // does nothing
GUEST_EXTERN(EngModelPlacementDestruct, 0x183CE0)         // (model, offset, size) -> model
GUEST_EXTERN(EngModelGroupPlacementConstruct, 0x183D17)   // (group, offset, size) -> group
GUEST_EXTERN(EngModelGroupPlacementCopy, 0x183D37)        // (destination, source, offset, size) -> destination
GUEST_EXTERN(EngModelGroupPlacementDestruct, 0x183D68)    // does nothing
GUEST_EXTERN(EngLightPlacementConstruct, 0x183D70)        // (light, offset, size) -> light
GUEST_EXTERN(EngLightPlacementSync, 0x183DAE)             // (light) -> light
GUEST_EXTERN(EngLightUnlinkSectors, 0x184075)             // (light)
GUEST_EXTERN(EngLightPlacementCopy, 0x1840B8)             // (destination, source, offset, size) -> destination
GUEST_EXTERN(EngLightPlacementDestruct, 0x1840E9)         // (light, offset, size) -> light
GUEST_EXTERN(EngGeometryMeshHeaderStreamWrite, 0x1844FC)  // the stream handlers of 0x50E and 0x510
GUEST_EXTERN(EngGeometryMeshHeaderStreamRead, 0x184528)
GUEST_EXTERN(EngGeometryMeshHeaderStreamSize, 0x184563)
GUEST_EXTERN(EngGeometryNativeStreamWriteHandler, 0x184584)
GUEST_EXTERN(EngGeometryNativeStreamReadHandler, 0x1845A2)
GUEST_EXTERN(EngGeometryNativeStreamSizeHandler, 0x1845CB)
GUEST_EXTERN(EngSectorNativeStreamWriteHandler, 0x1845E5)
GUEST_EXTERN(EngSectorNativeStreamReadHandler, 0x184603)
GUEST_EXTERN(EngSectorNativeStreamSizeHandler, 0x18462C)
GUEST_EXTERN(EngSectorMeshHeaderStreamWrite, 0x184646)
GUEST_EXTERN(EngSectorMeshHeaderStreamRead, 0x184686)
GUEST_EXTERN(EngSectorMeshHeaderStreamSize, 0x1846D8)

// World membership and rendering, reached here by address.
GUEST_EXTERN(EngObjectSetExtWord, 0x1846FC)           // (world, view) -> world
GUEST_EXTERN(EngWorldAddModelGroup, 0x184C3C)         // (world, group) -> world or 0
GUEST_EXTERN(EngWorldAddLight, 0x1851A9)              // (world, light) -> world
GUEST_EXTERN(EngWorldDefaultSectorRender, 0x185EE0)   // (sector) -> sector or 0

// Geometries, models and groups.
GUEST_EXTERN(EngModelPipelineStreamRead, 0x1803F0)      // the model's 0x1F stream handlers
GUEST_EXTERN(EngModelPipelineStreamWrite, 0x180434)
GUEST_EXTERN(EngModelPipelineStreamSize, 0x180485)
// Engine core.

namespace eng_world {
// EngWorld fields.
inline constexpr uint32_t kWorldType = 0, kWorldPrivate = 3, kWorldNodeWord = 4, kWorldFlags = 8, kWorldOrder = 12,
                          kWorldMaterials = 16, kWorldRoot = 28, kWorldTexSets = 32, kWorldGroupCount = 36,
                          kWorldGroupCursor = 40, kWorldGroups = 44, kWorldLocalLights = 52, kWorldGlobalLights = 60,
                          kWorldSpare = 68, kWorldBox = 80, kWorldVector = 104, kWorldSectorRender = 116,
                          kWorldPipeline = 120;
inline constexpr uint8_t kObjectTypeWorld = 7, kWorldSingleBlock = 1;
inline constexpr uint32_t kWorldStrips = 0x01;
// EngWorldSector fields.
inline constexpr uint32_t kSecType = 0, kSecTriangles = 4, kSecPositions = 8, kSecNormals = 12, kSecTexSets = 16,
                          kSecPrelit = 48, kSecCache = 52, kSecModelsFlagged = 56, kSecModels = 64, kSecLights = 72,
                          kSecCellBox = 80, kSecGeomBox = 104, kSecPackedTree = 128, kSecMeshHeader = 132,
                          kSecPipeline = 136, kSecMaterialBase = 140, kSecVertexCount = 142, kSecTriangleCount = 144;
inline constexpr int32_t kNodeSector = -1, kNodeOpaque = -2;
// EngWorldSplitNode fields.
inline constexpr uint32_t kSplitAxis = 0, kSplitValue = 4, kSplitBelow = 8, kSplitAbove = 12, kSplitBelowLimit = 16,
                          kSplitAboveLimit = 20;
// A box: the maximum corner, then the minimum corner.
inline constexpr uint32_t kBoxMax = 0, kBoxMin = 12, kBoxSize = 24;
// The pending subtrees a tree walk keeps, and those of the packed-tree walk and its last node.
inline constexpr unsigned kWalkStack = 64, kPlaceStack = 63, kPackedStack = 17, kPackedLastNode = 127;

// World and sector modules: statics, registries and the world list.
inline constexpr GuestVa kWorldRegistry = 0x333A6C, kSectorRegistry = 0x333A9C;
inline constexpr GuestVa kWorldPartOffset = 0x3BC194, kWorldOpenCount = 0x3BC198, kWorldDefaultVector = 0x3BC19C;
inline constexpr GuestVa kSectorOpenCount = 0x3BC1B0;
// The world module's part: the entry freelist and the list head. An entry: world, size, link.
inline constexpr uint32_t kWorldPartFreeList = 0, kWorldPartList = 4;
inline constexpr uint32_t kEntryWorld = 0, kEntrySize = 4, kEntryLink = 8;

// The placement module: statics, its part and the extension records.
inline constexpr GuestVa kPlacePartOffset = 0x3BC174, kPlaceOpenCount = 0x3BC178, kViewPlaceOffset = 0x3BC17C,
                         kModelPlaceOffset = 0x3BC180, kGroupPlaceOffset = 0x3BC184, kLightPlaceOffset = 0x3BC188;
inline constexpr uint32_t kPartModelLinks = 0, kPartLightLinks = 4;
inline constexpr GuestVa kCurrentWorld = 0x3F3124, kWorldVisitStamp = 0x3F3128;  // in EngGlobals
// EngViewPlacement: sector array, capacity, count, world, saved begin-update, end-update, sync.
inline constexpr uint32_t kViewSectors = 0, kViewCapacity = 4, kViewCount = 8, kViewWorld = 12, kViewSavedBegin = 16,
                          kViewSavedEnd = 20, kViewSavedSync = 24;
// EngModelPlacement and EngLightPlacement: world, saved sync. EngModelGroupPlacement: world.
inline constexpr uint32_t kPlaceWorld = 0, kPlaceSavedSync = 4;
// The objects' fields the module uses.
inline constexpr uint32_t kObjFlags = 2, kObjNode = 4, kObjSync = 16;
inline constexpr uint32_t kViewBeginUpdate = 24, kViewEndUpdate = 28;
inline constexpr uint32_t kModelStamp = 96, kModelLinks = 100;
inline constexpr uint32_t kGeometryMeshHeader = 96, kGeometryMaterials = 32;
// EngSectorLink fields.
inline constexpr uint32_t kLinkNext = 0, kLinkPrev = 4, kLinkObject = 8, kLinkObjNext = 12, kLinkObjPrev = 16,
                          kLinkSector = 20, kLinkSize = 24;
inline constexpr uint32_t kPlacementId = 0x509, kMeshHeaderId = 0x50E, kNativeId = 0x510, kPipelineId = 0x1F;
inline constexpr uint8_t kLocalLightType = 0x80;
inline constexpr uint32_t kErrLightSyncFailed = 0x80000016;
}  // namespace eng_world

// View sector lists (view_sectors.cpp), membership (world_membership.cpp), rendering and
// iteration (world_render.cpp) and the library's registration (world_modules.cpp).
GUEST_EXTERN(EngViewBuildSectorList, 0x184106)             // (world, view) -> world
GUEST_EXTERN(EngViewGrowSectorList, 0x184460)              // (view placement, n) -> 1 or 0
GUEST_EXTERN(EngWorldRemoveView, 0x184745)                 // (world, view) -> world or 0
GUEST_EXTERN(EngViewGetWorld, 0x18477F)                    // (view) -> world or 0
GUEST_EXTERN(EngWorldAddModel, 0x184799)                   // (world, model) -> world
GUEST_EXTERN(EngWorldRemoveModel, 0x1847D5)                // (world, model) -> world
GUEST_EXTERN(EngModelForAllWorldSectors, 0x184832)         // (model, callback, data) -> model
GUEST_EXTERN(EngWorldSectorForAllModels, 0x18488C)         // (sector, callback, data) -> sector
GUEST_EXTERN(EngWorldSectorForAllFlaggedModels, 0x1849F8)  // (sector, callback, data) -> sector
GUEST_EXTERN(EngWorldSectorForAllLights, 0x184ABA)         // (sector, callback, data) -> sector
GUEST_EXTERN(EngWorldAddModelOfGroup, 0x184D1C)            // (model, world) -> model
GUEST_EXTERN(EngWorldRemoveModelGroup, 0x184D34)           // (world, group) -> world or 0
GUEST_EXTERN(EngWorldRemoveModelOfGroup, 0x184DF1)         // (model, world) -> model
GUEST_EXTERN(EngViewForAllSectors, 0x184E30)               // (view, callback, data) -> view
GUEST_EXTERN(EngModelGroupGetWorld, 0x184E8F)              // (group) -> world or 0
GUEST_EXTERN(EngViewForAllModelGroups, 0x184EA8)           // (view, data) -> view
GUEST_EXTERN(EngViewForNextModelGroups, 0x1850DA)          // (view, count, data) -> view
GUEST_EXTERN(EngWorldRemoveLight, 0x185268)                // (world, light) -> world
GUEST_EXTERN(EngLightGetWorld, 0x1852B7)                   // (light) -> world or 0
GUEST_EXTERN(EngLightForAllWorldSectors, 0x1852D0)         // (light, callback, data) -> light or 0
GUEST_EXTERN(EngLightSetRadius, 0x185370)                  // (light, float radius) -> light
GUEST_EXTERN(EngCurrentWorldForAllGlobalLights, 0x185F61)  // (callback, data) -> 1
GUEST_EXTERN(EngWorldSectorForAllLocalLights, 0x185FCA)    // (sector, callback, data) -> sector
GUEST_EXTERN(EngWorldRender, 0x186834)                     // (world) -> world
GUEST_EXTERN(EngWorldRenderSectorCallback, 0x18685C)       // (sector, data) -> sector
GUEST_EXTERN(EngWorldSectorRenderModels, 0x186880)         // (sector)
GUEST_EXTERN(EngWorldInstance, 0x18719D)                   // (world) -> 1
GUEST_EXTERN(EngWorldInstanceSectorCallback, 0x1871E4)     // (sector, data) -> sector
GUEST_EXTERN(EngWorldForAllModelGroups, 0x187210)          // (world, callback, data) -> world
GUEST_EXTERN(EngWorldForAllMaterials, 0x187275)            // (world, callback, data) -> world
GUEST_EXTERN(EngWorldForAllLights, 0x1872CD)               // (world, callback, data) -> world
GUEST_EXTERN(EngRegisterWorldModules, 0x1874E9)            // () -> 1 or 0
GUEST_EXTERN(EngWorldSectorRender, 0x18C078)               // (sector) -> the callback's answer
GUEST_EXTERN(EngWorldSectorForAllMeshes, 0x18C08D)         // (sector, callback, data) -> sector or 0
// Their neighbours.

namespace eng_world {
// View fields of the sector lists: the frustum planes (normal, distance, corner selectors) and
// the box around the frustum; the view's visit stamp.
inline constexpr uint32_t kViewPlanes = 152, kPlaneSize = 20, kPlaneSelectors = 16, kViewFrustumMax = 272,
                          kViewFrustumMin = 284, kViewStamp = 148;
inline constexpr uint32_t kSectorListStep = 50;
inline constexpr uint32_t kDriverFunc22 = 0x3F3120 + 0xA0;
// Model and group fields of membership and rendering.
inline constexpr uint32_t kModelCache = 20;
inline constexpr uint8_t kModelRenderFlag = 0x04;
inline constexpr uint32_t kGroupLink = 16, kGroupCallback = 24, kGroupStamp = 28;
inline constexpr uint32_t kNodeModelling = 16;
// The world pipeline module's default sector pipeline, in the pipeline module's part.
inline constexpr uint32_t kPipeDefaultSector = 0x44;
inline constexpr uint32_t kWorldInstancing = 0x2000000, kWorldNative = 0x1000000;
inline constexpr uint32_t kErrGroupInWorld = 3, kErrGroupInNoWorld = 4;
}  // namespace eng_world
