// Worlds: a tree of sectors holding the static scene, the lists of the model groups and lights
// that belong to the world, and the world module's list of every live world, through which the
// world that holds a sector is found.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/core/surface/surface_steps.h"
#include "title/engine/world/world_tree_steps.h"

using namespace eng_world;

namespace guest {
namespace {
using eng_steps::call_slot1;
using eng_steps::call_slot2;
using eng_steps::leave_with;
using eng_steps::list_make_empty;
using eng_steps::mem_alloc;
using eng_steps::mem_free;
using eng_steps::world_part;

// Copies a box of six floats.
void copy_box(GuestVa to, GuestVa from) {
    for (uint32_t i = 0; i < kBoxSize; i += 4) store32(to + i, load32(from + i));
}

// The arrays a separately allocated sector owns, in the order they are freed.
constexpr uint32_t kSectorArrays[] = {kSecPositions, kSecNormals, kSecPrelit, kSecTriangles, kSecPackedTree,
                                      kSecTexSets + 0,  kSecTexSets + 4, kSecTexSets + 8, kSecTexSets + 12,
                                      kSecTexSets + 16, kSecTexSets + 20, kSecTexSets + 24, kSecTexSets + 28};
}  // namespace
}  // namespace guest

// (world, size): the world entered at the head of the module's list; without a free entry the
// world stays unlisted and nothing is reported.
GUEST_FUNCTION(EngWorldListAdd, 0x186299) {
    constexpr GuestVa self = gva::EngWorldListAdd;
    frame_enter();
    const GuestVa entry = call_slot1(*this, eng::kTakeHook, load32(world_part() + kWorldPartFreeList), self);
    if (entry != 0) {
        store32(entry + kEntryWorld, arg32(0));
        store32(entry + kEntrySize, arg32(1));
        eng_steps::list_insert_behind(world_part() + kWorldPartList, entry + kEntryLink);
    }
    frame_leave();
    ret();
}

// (world): its first entry unlinked and given back; an unlisted world changes nothing.
GUEST_FUNCTION(EngWorldListRemove, 0x18631D) {
    constexpr GuestVa self = gva::EngWorldListRemove;
    frame_enter();
    const GuestVa head = world_part() + kWorldPartList;
    for (GuestVa link = load32(head); link != head; link = load32(link)) {
        const GuestVa entry = link - kEntryLink;
        if (load32(entry + kEntryWorld) != arg32(0)) continue;
        eng_steps::list_unlink(link);
        call_slot2(*this, eng::kReturnHook, load32(world_part() + kWorldPartFreeList), entry, self);
        break;
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(EngWorldSetVector, 0x18672A) {
    const GuestVa w = stack_arg32(0), v = stack_arg32(1);
    for (uint32_t i = 0; i < 12; i += 4) store32(w + kWorldVector + i, load32(v + i));
    cpu.eax = w;
    ret();
}

GUEST_FUNCTION(EngWorldGetVector, 0x18674B) {
    cpu.eax = stack_arg32(0) + kWorldVector;
    ret();
}

// (address) -> the world that holds it: a single-block world holds every address of its block,
// any other world only its sectors' own addresses. The most recently listed world answers first.
GUEST_FUNCTION(EngWorldSectorGetWorld, 0x186756) {
    constexpr GuestVa self = gva::EngWorldSectorGetWorld;
    frame_enter(8);
    const GuestVa search = cpu.ebp - 8;  // {sought, found}
    const GuestVa head = world_part() + kWorldPartList;
    for (GuestVa link = load32(head); link != head; link = load32(link)) {
        const GuestVa entry = link - kEntryLink, w = load32(entry + kEntryWorld);
        if (load8(w + kWorldPrivate) & kWorldSingleBlock) {
            if (w <= arg32(0) && arg32(0) < w + load32(entry + kEntrySize)) return leave_with(w);
            continue;
        }
        store32(search + 0, arg32(0));
        store32(search + 4, 0);
        call_cdecl(*this, gva::EngWorldForAllSectors, self, {w, gva::EngWorldSectorMatchCallback, search});
        if (load32(search + 4) != 0) return leave_with(w);
    }
    leave_with(0);
}

GUEST_FUNCTION(EngWorldSectorMatchCallback, 0x18680B) {
    const GuestVa sector = stack_arg32(0), search = stack_arg32(1);
    if (load32(search) == sector) {
        store32(search + 4, 1);
        cpu.eax = 0;
    } else {
        cpu.eax = sector;
    }
    ret();
}

// (world) -> 1: unlisted, meshes and materials released, the tree released as its kind needs,
// the extensions destructed and the world's memory freed. Groups and lights still listed stay
// where they are: the caller takes them out first.
GUEST_FUNCTION(EngWorldDestroy, 0x1869B6) {
    constexpr GuestVa self = gva::EngWorldDestroy;
    frame_enter();
    call_cdecl(*this, gva::EngWorldListRemove, self, {arg32(0)});
    call_cdecl(*this, gva::EngWorldDestroyMeshes, self, {arg32(0)});
    call_cdecl(*this, gva::EngMaterialListDeinit, self, {arg32(0) + kWorldMaterials});
    const GuestVa release = (load8(arg32(0) + kWorldPrivate) & kWorldSingleBlock) ? gva::EngWorldTreeDestruct
                                                                                  : gva::EngWorldTreeFree;
    call_cdecl(*this, release, self, {load32(arg32(0) + kWorldRoot)});
    call_cdecl(*this, gva::EngRegistryDestruct, self, {kWorldRegistry, arg32(0)});
    mem_free(*this, arg32(0), self);
    leave_with(1);
}

// (node): a single-block tree's sectors released in place; nothing is freed.
GUEST_FUNCTION(EngWorldTreeDestruct, 0x186A51) {
    constexpr GuestVa self = gva::EngWorldTreeDestruct;
    frame_enter();
    const int32_t type = static_cast<int32_t>(load32(arg32(0)));
    if (type == kNodeSector) {
        eng_steps::release_sector(*this, arg32(0), self);
    } else if (type >= 0) {
        call_cdecl(*this, gva::EngWorldTreeDestruct, self, {load32(arg32(0) + kSplitBelow)});
        call_cdecl(*this, gva::EngWorldTreeDestruct, self, {load32(arg32(0) + kSplitAbove)});
    }
    frame_leave();
    ret();
}

// (node): a separately allocated tree freed, children before their parent, each sector with the
// arrays it holds.
GUEST_FUNCTION(EngWorldTreeFree, 0x186B71) {
    constexpr GuestVa self = gva::EngWorldTreeFree;
    frame_enter();
    const GuestVa node = arg32(0);
    const int32_t type = static_cast<int32_t>(load32(node));
    if (type == kNodeSector) {
        eng_steps::release_sector(*this, node, self);
        for (uint32_t field : kSectorArrays) {
            if (load32(node + field) == 0) continue;
            mem_free(*this, load32(node + field), self);
            store32(node + field, 0);
        }
    } else if (type >= 0) {
        call_cdecl(*this, gva::EngWorldTreeFree, self, {load32(node + kSplitBelow)});
        store32(node + kSplitBelow, 0);
        call_cdecl(*this, gva::EngWorldTreeFree, self, {load32(node + kSplitAbove)});
        store32(node + kSplitAbove, 0);
    }
    mem_free(*this, node, self);
    frame_leave();
    ret();
}

GUEST_FUNCTION(EngWorldSetSectorRenderCallback, 0x186DCD) {
    const GuestVa w = stack_arg32(0), callback = stack_arg32(1);
    store32(w + kWorldSectorRender, callback != 0 ? callback : gva::EngWorldDefaultSectorRender);
    cpu.eax = w;
    ret();
}

GUEST_FUNCTION(EngWorldGetSectorRenderCallback, 0x186DEB) {
    cpu.eax = load32(stack_arg32(0) + kWorldSectorRender);
    ret();
}

// (box) -> a new world of one sector covering the box, listed, constructed and with its sector
// mesh built; or 0 (out of memory recorded as {2, 0x80000013}).
GUEST_FUNCTION(EngWorldCreate, 0x186DF6) {
    constexpr GuestVa self = gva::EngWorldCreate;
    frame_enter(16);
    const GuestVa error = cpu.ebp - 8, world = cpu.ebp - 12, sector = cpu.ebp - 16;
    store32(world, mem_alloc(*this, load32(kWorldRegistry), self));
    GuestVa w = load32(world);
    if (w == 0) {
        eng_steps::world_error(*this, error, eng::kErrOutOfMemory, load32(kWorldRegistry), self);
        return leave_with(0);
    }
    store8(w + kWorldType, kObjectTypeWorld);
    store8(w + 1, 0);
    store8(w + 2, 0);
    store8(w + kWorldPrivate, 0);
    store32(w + kWorldNodeWord, 0);
    call_cdecl(*this, gva::EngMaterialListInit, self, {w + kWorldMaterials});
    store32(w + kWorldOrder, 2);
    store32(w + kWorldFlags, 0);

    store32(sector, mem_alloc(*this, load32(kSectorRegistry), self));
    const GuestVa s = load32(sector);
    w = load32(world);
    if (s == 0) {
        eng_steps::world_error(*this, error, eng::kErrOutOfMemory, load32(kSectorRegistry), self);
        mem_free(*this, w, self);
        return leave_with(0);
    }
    const GuestVa box = arg32(0);
    store32(s + kSecType, static_cast<uint32_t>(kNodeSector));
    store32(s + kSecPackedTree, 0);
    store32(s + kSecCache, 0);
    store32(s + kSecMeshHeader, 0);
    list_make_empty(s + kSecModelsFlagged);
    list_make_empty(s + kSecModels);
    list_make_empty(s + kSecLights);
    store16(s + kSecVertexCount, 0);
    store16(s + kSecTriangleCount, 0);
    store32(s + kSecTriangles, 0);
    store32(s + kSecPositions, 0);
    store32(s + kSecNormals, 0);
    for (uint32_t i = 0; i < 32; i += 4) store32(s + kSecTexSets + i, 0);
    store32(s + kSecPrelit, 0);
    copy_box(s + kSecCellBox, box);
    copy_box(s + kSecGeomBox, box);
    store32(s + kSecPipeline, 0);

    store32(w + kWorldRoot, s);
    store32(w + kWorldTexSets, 0);
    for (uint32_t i = 0; i < 12; i += 4) store32(w + kWorldSpare + i, 0);
    copy_box(w + kWorldBox, box);
    list_make_empty(w + kWorldGroups);
    store32(w + kWorldGroupCount, 0);
    store32(w + kWorldGroupCursor, w + kWorldGroups);
    call_cdecl(*this, gva::EngWorldSetVector, self, {w, kWorldDefaultVector});
    list_make_empty(w + kWorldLocalLights);
    list_make_empty(w + kWorldGlobalLights);
    call_cdecl(*this, gva::EngWorldSetSectorRenderCallback, self, {w, 0});
    store32(w + kWorldPipeline, 0);

    call_cdecl(*this, gva::EngWorldListAdd, self, {load32(world), load32(kWorldRegistry)});
    call_cdecl(*this, gva::EngRegistryConstruct, self, {kWorldRegistry, load32(world)});
    call_cdecl(*this, gva::EngRegistryConstruct, self, {kSectorRegistry, load32(sector)});
    if (call_cdecl(*this, gva::EngWorldBuildMeshes, self, {load32(world)}) == 0) {
        call_cdecl(*this, gva::EngWorldDestroy, self, {load32(world)});
        return leave_with(0);
    }
    leave_with(load32(world));
}

// (world, callback, data) -> world: the callback (sector, data) for the sectors in tree order
// until it answers 0.
GUEST_FUNCTION(EngWorldForAllSectors, 0x18738A) {
    constexpr GuestVa self = gva::EngWorldForAllSectors;
    frame_enter();
    eng_steps::walk_sectors<kWalkStack>(load32(arg32(0) + kWorldRoot), [this](GuestVa sector) {
        return call_cdecl_indirect(*this, load32(arg_addr(1)), self, {sector, arg32(2)}) != 0;
    });
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngWorldRegisterExtension, 0x187418) {
    eng_steps::add_extension(*this, kWorldRegistry, gva::EngWorldRegisterExtension);
}
GUEST_FUNCTION(EngWorldRegisterExtStream, 0x187447) {
    eng_steps::register_ext_stream(*this, kWorldRegistry, gva::EngWorldRegisterExtStream);
}
GUEST_FUNCTION(EngWorldSetExtCallbackA, 0x187472) {
    eng_steps::set_ext_callback_a(*this, kWorldRegistry, gva::EngWorldSetExtCallbackA);
}
GUEST_FUNCTION(EngWorldSetExtCallbackB, 0x187495) {
    eng_steps::set_ext_callback_b(*this, kWorldRegistry, gva::EngWorldSetExtCallbackB);
}
GUEST_FUNCTION(EngWorldGetExtOffset, 0x1874B8) {
    eng_steps::extension_offset(*this, kWorldRegistry, gva::EngWorldGetExtOffset);
}

// Close: the entry freelist destroyed (live worlds stay, unlisted), the pipelines released.
GUEST_FUNCTION(EngWorldModuleClose, 0x187629) {
    constexpr GuestVa self = gva::EngWorldModuleClose;
    frame_enter();
    if (load32(world_part() + kWorldPartFreeList) != 0) {
        call_cdecl(*this, gva::EngFreeListDestroy, self, {load32(world_part() + kWorldPartFreeList)});
        store32(world_part() + kWorldPartFreeList, 0);
    }
    call_cdecl(*this, gva::EngWorldModulePipelinesDestroy, self, {});
    store32(kWorldOpenCount, load32(kWorldOpenCount) - 1);
    leave_with(arg32(0));
}

// Open: the default vector cleared, the library's pipelines built, then the entry freelist
// (16-byte entries, 3 per block) and an empty world list. 0 when either step fails.
GUEST_FUNCTION(EngWorldModuleOpen, 0x187677) {
    constexpr GuestVa self = gva::EngWorldModuleOpen;
    frame_enter();
    for (uint32_t i = 0; i < 12; i += 4) store32(kWorldDefaultVector + i, 0);
    store32(kWorldPartOffset, arg32(1));
    if (call_cdecl(*this, gva::EngWorldModulePipelinesCreate, self, {}) == 0) return leave_with(0);
    store32(world_part() + kWorldPartFreeList, call_cdecl(*this, gva::EngFreeListCreate, self, {16, 3, 0}));
    if (load32(world_part() + kWorldPartFreeList) == 0) return leave_with(0);
    list_make_empty(world_part() + kWorldPartList);
    store32(kWorldOpenCount, load32(kWorldOpenCount) + 1);
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngSectorModuleOpen, 0x18C030) {
    store32(kSectorOpenCount, load32(kSectorOpenCount) + 1);
    cpu.eax = stack_arg32(0);
    ret();
}
GUEST_FUNCTION(EngSectorModuleClose, 0x18C045) {
    store32(kSectorOpenCount, load32(kSectorOpenCount) - 1);
    cpu.eax = stack_arg32(0);
    ret();
}

GUEST_FUNCTION(EngWorldSectorGetVertexCount, 0x18C05A) {
    cpu.eax = load16(stack_arg32(0) + kSecVertexCount);
    ret();
}
GUEST_FUNCTION(EngWorldSectorGetTriangleCount, 0x18C069) {
    cpu.eax = load16(stack_arg32(0) + kSecTriangleCount);
    ret();
}

GUEST_FUNCTION(EngWorldSectorRegisterExtension, 0x18C0C3) {
    eng_steps::add_extension(*this, kSectorRegistry, gva::EngWorldSectorRegisterExtension);
}
GUEST_FUNCTION(EngWorldSectorRegisterExtStream, 0x18C0F2) {
    eng_steps::register_ext_stream(*this, kSectorRegistry, gva::EngWorldSectorRegisterExtStream);
}
GUEST_FUNCTION(EngWorldSectorSetExtCallbackA, 0x18C11D) {
    eng_steps::set_ext_callback_a(*this, kSectorRegistry, gva::EngWorldSectorSetExtCallbackA);
}
GUEST_FUNCTION(EngWorldSectorSetExtCallbackB, 0x18C140) {
    eng_steps::set_ext_callback_b(*this, kSectorRegistry, gva::EngWorldSectorSetExtCallbackB);
}
GUEST_FUNCTION(EngWorldSectorGetExtOffset, 0x18C163) {
    eng_steps::extension_offset(*this, kSectorRegistry, gva::EngWorldSectorGetExtOffset);
}
