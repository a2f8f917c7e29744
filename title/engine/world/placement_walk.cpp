// The placement of models and local lights in the sectors of their world: at every node update
// of an object in a world its links are dropped and made again for the leaves its box reaches.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/world/placement_steps.h"
#include "title/engine/world/world_tree_steps.h"

using namespace eng_world;

namespace guest {
namespace {
using eng_steps::leave_with;
using eng_steps::placement_part;

// The box around a sphere {x, y, z} of radius r, each bound rounded to single.
struct Box {
    float min[3], max[3];
};
Box sphere_box(GuestVa centre, float radius) {
    Box b;
    for (unsigned i = 0; i < 3; ++i) {
        b.min[i] = loadf32(centre + 4 * i) - radius;
        b.max[i] = loadf32(centre + 4 * i) + radius;
    }
    return b;
}

// The object linked to every leaf below the world's root that its box reaches, lower sides
// first: a link from `freelist_field`'s freelist on the sector list at `sector_head` and on the
// object's list at `object_head`. A freelist with no entry ends the walk with the links made so
// far; a subtree past the 63 pending ones is not visited.
void link_leaves(Routine& rt, GuestVa world, GuestVa object, const Box& box, uint32_t freelist_field,
                 uint32_t sector_head, uint32_t object_head, GuestVa self) {
    GuestVa pending[kPlaceStack];
    unsigned top = 0;
    GuestVa node = load32(world + kWorldRoot);
    for (;;) {
        if (eng_steps::is_sector(node)) {
            const GuestVa link = eng_steps::take_entry(rt, load32(placement_part() + freelist_field), self);
            if (link == 0) return;
            store32(link + kLinkSector, node);
            store32(link + kLinkObject, object);
            eng_steps::list_insert_behind(node + sector_head, link);
            eng_steps::list_insert_behind(object + object_head, link + kLinkObjNext);
        } else {
            const unsigned a = load32(node + kSplitAxis) / 4;
            if (box.min[a] < loadf32(node + kSplitBelowLimit)) {
                if (box.max[a] > loadf32(node + kSplitAboveLimit) && top < kPlaceStack)
                    pending[top++] = load32(node + kSplitAbove);
                node = load32(node + kSplitBelow);
                continue;
            }
            if (box.max[a] > loadf32(node + kSplitAboveLimit)) {
                node = load32(node + kSplitAbove);
                continue;
            }
        }
        if (top == 0) return;
        node = pending[--top];
    }
}

}  // namespace
}  // namespace guest

GUEST_FUNCTION(EngModelUnlinkSectors, 0x183A1D) {
    frame_enter();
    eng_steps::release_links_in_place<guest::EngSectorLinkReleaseModel, sector_link_release_model_steps>(
        *this, arg32(0) + kModelLinks, gva::EngSectorLinkReleaseModel, gva::EngModelUnlinkSectors);
    frame_leave();
    ret();
}

// (world, model): the model's box is the box around its world bounding sphere; models with flag
// bit 0 go on the sectors' first list, the others on the second.
GUEST_FUNCTION(EngModelLinkSectors, 0x183A60) {
    constexpr GuestVa self = gva::EngModelLinkSectors;
    frame_enter();
    const GuestVa sphere = call_cdecl(*this, gva::EngModelGetWorldBoundingSphere, self, {arg32(1)});
    const Box box = sphere_box(sphere, loadf32(sphere + 12));
    const uint32_t head = (load8(arg32(1) + kObjFlags) & 1) ? kSecModelsFlagged : kSecModels;
    link_leaves(*this, arg32(0), arg32(1), box, kPartModelLinks, head, kModelLinks, self);
    frame_leave();
    ret();
}

// (model) -> model, or 0 when its own sync failed (its links then stay).
GUEST_FUNCTION(EngModelPlacementSync, 0x1839BF) {
    constexpr GuestVa self = gva::EngModelPlacementSync;
    frame_enter();
    const GuestVa p = arg32(0) + load32(kModelPlaceOffset);
    if (call_cdecl_indirect(*this, load32(p + kPlaceSavedSync), self, {arg32(0)}) == 0) return leave_with(0);
    const GuestVa world = load32(arg32(0) + load32(kModelPlaceOffset) + kPlaceWorld);
    if (world != 0) {
        // The two callees are above: while the table holds them, their steps run in place.
        push32(arg32(0));
        call_inline<guest::EngModelUnlinkSectors>(gva::EngModelUnlinkSectors, self);
        pop_args(4);
        push_args({world, arg32(0)});
        call_inline<guest::EngModelLinkSectors>(gva::EngModelLinkSectors, self);
        pop_args(8);
    }
    leave_with(arg32(0));
}

// (light) -> light. A failing own sync is recorded as {2, 0x80000016}; global lights, lights in no
// world and lights without a node keep the links they have.
GUEST_FUNCTION(EngLightPlacementSync, 0x183DAE) {
    constexpr GuestVa self = gva::EngLightPlacementSync;
    frame_enter(8);
    const GuestVa p = arg32(0) + load32(kLightPlaceOffset);
    if (call_cdecl_indirect(*this, load32(p + kPlaceSavedSync), self, {arg32(0)}) == 0) {
        eng_steps::world_error(*this, cpu.ebp - 8, kErrLightSyncFailed, 0, self);
        return leave_with(arg32(0));
    }
    const GuestVa light = arg32(0);
    if (load8(light + kLightType) < kLocalLightType) return leave_with(light);
    const GuestVa world = load32(light + load32(kLightPlaceOffset) + kPlaceWorld);
    if (world == 0 || load32(light + kLightNode) == 0) return leave_with(light);
    call_cdecl(*this, gva::EngLightUnlinkSectors, self, {light});
    const GuestVa matrix = call_cdecl(*this, gva::EngNodeGetWorldMatrix, self, {load32(arg32(0) + kLightNode)});
    const Box box = sphere_box(matrix + 48, loadf32(arg32(0) + kLightRadius));
    link_leaves(*this, world, arg32(0), box, kPartLightLinks, kSecLights, kLightSectorLinks, self);
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngLightUnlinkSectors, 0x184075) {
    frame_enter();
    eng_steps::release_links_in_place<guest::EngSectorLinkReleaseLight, sector_link_release_light_steps>(
        *this, arg32(0) + kLightSectorLinks, gva::EngSectorLinkReleaseLight, gva::EngLightUnlinkSectors);
    frame_leave();
    ret();
}
