// Drawing a world through the view whose update is open: the sectors of the view's list through
// their pipelines, then the models linked to them, each tested and drawn once per view update;
// the instancing pass; and the walks over a world's and a sector's contents.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/world/world_tree_steps.h"

using namespace eng_world;

namespace guest {
namespace {
using eng_steps::leave_with;

// The models of one sector list: those with the render flag and not yet visited in this update
// are sphere-tested and, when not outside, drawn; each is stamped.
void render_models(Routine& rt, GuestVa head, GuestVa self) {
    for (GuestVa link = load32(head); link != head; link = load32(link)) {
        const GuestVa model = load32(link + kLinkObject);
        if ((load8(model + kObjFlags) & kModelRenderFlag) == 0) continue;
        if (load16(model + kModelStamp) == load16(kWorldVisitStamp)) continue;
        const GuestVa sphere = call_cdecl(rt, gva::EngModelGetWorldBoundingSphere, self, {model});
        if (call_cdecl(rt, gva::EngViewTestSphere, self, {load32(eng::kCurrentView), sphere}) != 0)
            call_cdecl_indirect(rt, load32(model + kModelRender), self, {model});
        store16(model + kModelStamp, load16(kWorldVisitStamp));
    }
}

// The callback (item, data) over a list of links at `offset` in their records, the next link
// read first; false when the callback stopped the walk.
bool walk_records(Routine& rt, GuestVa head, uint32_t offset, GuestVa callback_slot, uint32_t data, GuestVa self) {
    for (GuestVa link = load32(head); link != head;) {
        const GuestVa next = load32(link);
        if (call_cdecl_indirect(rt, load32(callback_slot), self, {link - offset, data}) == 0) return false;
        link = next;
    }
    return true;
}
}  // namespace
}  // namespace guest

// (world) -> world: the current view's sectors drawn. Without a current world nothing is drawn.
GUEST_FUNCTION(EngWorldRender, 0x186834) {
    constexpr GuestVa self = gva::EngWorldRender;
    frame_enter();
    if (load32(kCurrentWorld) != 0)
        call_cdecl(*this, gva::EngViewForAllSectors, self, {load32(eng::kCurrentView), gva::EngWorldRenderSectorCallback, arg32(0)});
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngWorldRenderSectorCallback, 0x18685C) {
    constexpr GuestVa self = gva::EngWorldRenderSectorCallback;
    frame_enter();
    if (call_cdecl(*this, gva::EngWorldSectorRender, self, {arg32(0)}) != 0)
        call_cdecl(*this, gva::EngWorldSectorRenderModels, self, {arg32(0)});
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngWorldSectorRenderModels, 0x186880) {
    frame_enter();
    render_models(*this, arg32(0) + kSecModelsFlagged, gva::EngWorldSectorRenderModels);
    render_models(*this, arg32(0) + kSecModels, gva::EngWorldSectorRenderModels);
    frame_leave();
    ret();
}

// (sector) -> the current world's sector render callback's answer; 0 without a current world.
GUEST_FUNCTION(EngWorldSectorRender, 0x18C078) {
    frame_enter();
    const GuestVa world = load32(kCurrentWorld);
    leave_with(world == 0 ? 0 : call_cdecl_indirect(*this, load32(world + kWorldSectorRender), gva::EngWorldSectorRender, {arg32(0)}));
}

// (sector) -> sector, or 0 when its pipeline failed: the sector's own pipeline, else the current
// world's, else the library's default sector pipeline. A sector without triangles draws nothing.
GUEST_FUNCTION(EngWorldDefaultSectorRender, 0x185EE0) {
    constexpr GuestVa self = gva::EngWorldDefaultSectorRender;
    frame_enter();
    const GuestVa sector = arg32(0);
    if (load16(sector + kSecTriangleCount) == 0) return leave_with(sector);
    GuestVa pipeline = load32(sector + kSecPipeline);
    if (pipeline == 0) pipeline = load32(load32(kCurrentWorld) + kWorldPipeline);
    if (pipeline == 0) pipeline = load32(eng::kGlobals + load32(eng::pipe::kPartOffset) + kPipeDefaultSector);
    leave_with(call_cdecl(*this, gva::EngPipelineExecute, self, {pipeline, arg32(0), 1}) != 0 ? arg32(0) : 0);
}

// (world) -> 1: every sector's render data made afresh, after which the world is native.
GUEST_FUNCTION(EngWorldInstance, 0x18719D) {
    frame_enter();
    store32(arg32(0) + kWorldFlags, load32(arg32(0) + kWorldFlags) | kWorldInstancing);
    call_cdecl(*this, gva::EngWorldForAllSectors, gva::EngWorldInstance, {arg32(0), gva::EngWorldInstanceSectorCallback, 0});
    store32(arg32(0) + kWorldFlags, (load32(arg32(0) + kWorldFlags) & ~kWorldInstancing) | kWorldNative);
    leave_with(1);
}

GUEST_FUNCTION(EngWorldInstanceSectorCallback, 0x1871E4) {
    constexpr GuestVa self = gva::EngWorldInstanceSectorCallback;
    frame_enter();
    if (load32(arg32(0) + kSecCache) != 0) call_cdecl(*this, gva::EngResCacheFree, self, {load32(arg32(0) + kSecCache)});
    call_cdecl(*this, gva::EngWorldSectorRender, self, {arg32(0)});
    leave_with(arg32(0));
}

// Iterators: each stops at the first callback answer 0.
GUEST_FUNCTION(EngCurrentWorldForAllGlobalLights, 0x185F61) {
    frame_enter();
    const GuestVa world = load32(kCurrentWorld);
    if (world != 0)
        walk_records(*this, world + kWorldGlobalLights, kLightWorldLink, arg_addr(0), arg32(1),
                     gva::EngCurrentWorldForAllGlobalLights);
    leave_with(1);
}

GUEST_FUNCTION(EngWorldSectorForAllLocalLights, 0x185FCA) {
    constexpr GuestVa self = gva::EngWorldSectorForAllLocalLights;
    frame_enter();
    const GuestVa head = arg32(0) + kSecLights;
    for (GuestVa link = load32(head); link != head;) {
        const GuestVa next = load32(link), light = load32(link + kLinkObject);
        if (light != 0 && call_cdecl_indirect(*this, load32(arg_addr(1)), self, {light, arg32(2)}) == 0) break;
        link = next;
    }
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngWorldForAllModelGroups, 0x187210) {
    frame_enter();
    walk_records(*this, arg32(0) + kWorldGroups, kGroupLink, arg_addr(1), arg32(2), gva::EngWorldForAllModelGroups);
    leave_with(arg32(0));
}

// The materials counted at entry; the array is read again at every step.
GUEST_FUNCTION(EngWorldForAllMaterials, 0x187275) {
    constexpr GuestVa self = gva::EngWorldForAllMaterials;
    frame_enter();
    const uint32_t count = load32(arg32(0) + kWorldMaterials + kListCount);
    for (uint32_t i = 0; i < count; ++i)
        if (call_cdecl_indirect(*this, load32(arg_addr(1)), self, {load32(load32(arg32(0) + kWorldMaterials) + 4 * i), arg32(2)}) == 0) break;
    leave_with(arg32(0));
}

// The global lights, then the local ones; a stop among the global lights ends the walk.
GUEST_FUNCTION(EngWorldForAllLights, 0x1872CD) {
    constexpr GuestVa self = gva::EngWorldForAllLights;
    frame_enter();
    if (walk_records(*this, arg32(0) + kWorldGlobalLights, kLightWorldLink, arg_addr(1), arg32(2), self))
        walk_records(*this, arg32(0) + kWorldLocalLights, kLightWorldLink, arg_addr(1), arg32(2), self);
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngWorldSectorForAllMeshes, 0x18C08D) {
    frame_enter();
    const GuestVa header = load32(arg32(0) + kSecMeshHeader);
    if (header == 0) return leave_with(0);
    const uint32_t r =
        call_cdecl(*this, gva::EngMeshHeaderForAllMeshes, gva::EngWorldSectorForAllMeshes, {header, arg32(1), arg32(2)});
    leave_with(r != 0 ? arg32(0) : 0);
}
