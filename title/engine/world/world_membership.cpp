// Putting views, models, model groups and lights into a world and taking them out, and the
// walks over what the placement knows: an object's sectors, a sector's models and lights, and
// the model groups a view sees.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/world/world_tree_steps.h"

using namespace eng_world;

namespace guest {
namespace {
using eng_steps::leave_with;

GuestVa place_world(GuestVa object, GuestVa offset_static) { return object + load32(offset_static) + kPlaceWorld; }

void mark_dirty_if_placed(Routine& rt, GuestVa node, GuestVa self) {
    if (node != 0) call_cdecl(rt, gva::EngNodeMarkDirty, self, {node});
}

// The links of a sector's list at `head` whose object is set, handed to `visit(object)`, with a
// marker link (`marker`, 24 bytes in the caller's frame) kept right after the current link so
// that the visit may release links of the sector. false when the visit stopped the walk.
template <typename Visit>
bool walk_marked(GuestVa head, GuestVa marker, Visit&& visit) {
    store32(marker + kLinkObject, 0);
    store32(marker + kLinkSector, 0);
    for (GuestVa link = load32(head); link != head;) {
        const GuestVa object = load32(link + kLinkObject);
        if (object == 0) {
            link = load32(link);
            continue;
        }
        eng_steps::list_insert_behind(link, marker);  // right after the current link
        const bool go_on = visit(object);
        link = load32(marker + kLinkNext);
        eng_steps::list_unlink(marker);
        if (!go_on) return false;
    }
    return true;
}

// The callback (sector, data) of a routine (object, callback, data) along the object's
// sector-link list at `head`, the next link read first, until the callback answers 0.
void object_sectors(Routine& rt, GuestVa head, GuestVa self) {
    for (GuestVa link = load32(head); link != head;) {
        const GuestVa next = load32(link);
        if (call_cdecl_indirect(rt, load32(arg_addr(1)), self, {load32(link - kLinkObjNext + kLinkSector), arg32(2)}) == 0) return;
        link = next;
    }
}

// A light out of the world list it is in; its link words cleared, so that it is known to be in
// none.
void light_leave_list(GuestVa light) {
    if (load32(light + kLightWorldLink) == 0) return;
    eng_steps::list_unlink(light + kLightWorldLink);
    store32(light + kLightWorldLink + 0, 0);
    store32(light + kLightWorldLink + 4, 0);
}
}  // namespace
}  // namespace guest

// Views.
GUEST_FUNCTION(EngObjectSetExtWord, 0x1846FC) {
    frame_enter();
    mark_dirty_if_placed(*this, load32(arg32(1) + kObjNode), gva::EngObjectSetExtWord);
    store32(arg32(1) + load32(kViewPlaceOffset) + kViewWorld, arg32(0));
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngWorldRemoveView, 0x184745) {
    frame_enter();
    const GuestVa p = arg32(1) + load32(kViewPlaceOffset);
    if (load32(p + kViewWorld) == 0) return leave_with(0);
    call_cdecl(*this, gva::EngViewFreeSectorList, gva::EngWorldRemoveView, {p});
    store32(p + kViewWorld, 0);
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngViewGetWorld, 0x18477F) {
    cpu.eax = load32(stack_arg32(0) + load32(kViewPlaceOffset) + kViewWorld);
    ret();
}

// Models: a model joins at its next sync, and leaves with its cache entry and links released.
GUEST_FUNCTION(EngWorldAddModel, 0x184799) {
    frame_enter();
    mark_dirty_if_placed(*this, load32(arg32(1) + kObjNode), gva::EngWorldAddModel);
    store32(place_world(arg32(1), kModelPlaceOffset), arg32(0));
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngWorldRemoveModel, 0x1847D5) {
    constexpr GuestVa self = gva::EngWorldRemoveModel;
    frame_enter();
    if (load32(arg32(1) + kModelCache) != 0) call_cdecl(*this, gva::EngResCacheFree, self, {load32(arg32(1) + kModelCache)});
    call_cdecl(*this, gva::EngModelUnlinkSectors, self, {arg32(1)});
    store32(place_world(arg32(1), kModelPlaceOffset), 0);
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngModelGetWorld, 0x184819) {
    cpu.eax = load32(place_world(stack_arg32(0), kModelPlaceOffset));
    ret();
}

GUEST_FUNCTION(EngModelForAllWorldSectors, 0x184832) {
    constexpr GuestVa self = gva::EngModelForAllWorldSectors;
    frame_enter();
    object_sectors(*this, arg32(0) + kModelLinks, self);
    leave_with(arg32(0));
}

// Sectors' models and lights, with a marker so that a callback may release links.
GUEST_FUNCTION(EngWorldSectorForAllModels, 0x18488C) {
    constexpr GuestVa self = gva::EngWorldSectorForAllModels;
    frame_enter(kLinkSize);
    const auto visit = [this](GuestVa model) { return call_cdecl_indirect(*this, load32(arg_addr(1)), self, {model, arg32(2)}) != 0; };
    if (walk_marked(arg32(0) + kSecModelsFlagged, cpu.ebp - kLinkSize, visit))
        walk_marked(arg32(0) + kSecModels, cpu.ebp - kLinkSize, visit);
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngWorldSectorForAllFlaggedModels, 0x1849F8) {
    constexpr GuestVa self = gva::EngWorldSectorForAllFlaggedModels;
    frame_enter(kLinkSize);
    walk_marked(arg32(0) + kSecModelsFlagged, cpu.ebp - kLinkSize,
                [this](GuestVa model) { return call_cdecl_indirect(*this, load32(arg_addr(1)), self, {model, arg32(2)}) != 0; });
    leave_with(arg32(0));
}

// The sector's local lights, then the global lights of its world.
GUEST_FUNCTION(EngWorldSectorForAllLights, 0x184ABA) {
    constexpr GuestVa self = gva::EngWorldSectorForAllLights;
    frame_enter(kLinkSize);
    const GuestVa marker = cpu.ebp - kLinkSize;
    if (!walk_marked(arg32(0) + kSecLights, marker,
                     [this](GuestVa light) { return call_cdecl_indirect(*this, load32(arg_addr(1)), self, {light, arg32(2)}) != 0; }))
        return leave_with(arg32(0));
    const GuestVa world = call_cdecl(*this, gva::EngWorldSectorGetWorld, self, {arg32(0)});
    if (world != 0) {
        const GuestVa head = world + kWorldGlobalLights;
        store32(marker + kLinkObject, 0);
        for (GuestVa link = load32(head); link != head;) {
            eng_steps::list_insert_behind(link, marker);  // the marker right after the current light
            const bool go_on = call_cdecl_indirect(*this, load32(arg_addr(1)), self, {link - kLightWorldLink, arg32(2)}) != 0;
            link = load32(marker);
            eng_steps::list_unlink(marker);
            if (!go_on) break;
        }
    }
    leave_with(arg32(0));
}

// Model groups: a group joins with all its models; its root matrix is reclassified and its node
// marked dirty, so that everything is placed at the next node update.
GUEST_FUNCTION(EngWorldAddModelGroup, 0x184C3C) {
    constexpr GuestVa self = gva::EngWorldAddModelGroup;
    frame_enter(8);
    const GuestVa world = arg32(0), group = arg32(1);
    if (load32(place_world(group, kGroupPlaceOffset)) != 0) {
        eng_steps::world_error(*this, cpu.ebp - 8, kErrGroupInWorld, 0, self);
        return leave_with(0);
    }
    eng_steps::list_insert_behind(world + kWorldGroups, group + kGroupLink);
    store32(world + kWorldGroupCount, load32(world + kWorldGroupCount) + 1);
    store32(place_world(group, kGroupPlaceOffset), world);
    call_cdecl(*this, gva::EngModelGroupForAllModels, self, {group, gva::EngWorldAddModelOfGroup, world});
    const GuestVa root = load32(arg32(1) + kGroupRoot);
    if (root != 0) {
        call_cdecl(*this, gva::EngMatrixUpdateType, self, {root + kNodeModelling, 0});
        call_cdecl(*this, gva::EngNodeMarkDirty, self, {load32(arg32(1) + kGroupRoot)});
    }
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngWorldAddModelOfGroup, 0x184D1C) {
    frame_enter();
    call_cdecl(*this, gva::EngWorldAddModel, gva::EngWorldAddModelOfGroup, {arg32(1), arg32(0)});
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngWorldRemoveModelGroup, 0x184D34) {
    constexpr GuestVa self = gva::EngWorldRemoveModelGroup;
    frame_enter(8);
    const GuestVa group = arg32(1), own = load32(place_world(group, kGroupPlaceOffset));
    if (own == 0) {
        eng_steps::world_error(*this, cpu.ebp - 8, kErrGroupInNoWorld, 0, self);
        return leave_with(0);
    }
    store32(own + kWorldGroupCount, load32(own + kWorldGroupCount) - 1);
    if (load32(own + kWorldGroupCursor) == group + kGroupLink) store32(own + kWorldGroupCursor, load32(group + kGroupLink));
    eng_steps::list_unlink(group + kGroupLink);
    call_cdecl(*this, gva::EngModelGroupForAllModels, self, {group, gva::EngWorldRemoveModelOfGroup, arg32(0)});
    store32(place_world(arg32(1), kGroupPlaceOffset), 0);
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngWorldRemoveModelOfGroup, 0x184DF1) {
    frame_enter();
    if (load32(place_world(arg32(0), kModelPlaceOffset)) == arg32(1))
        call_cdecl(*this, gva::EngWorldRemoveModel, gva::EngWorldRemoveModelOfGroup, {arg32(1), arg32(0)});
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngViewForAllSectors, 0x184E30) {
    constexpr GuestVa self = gva::EngViewForAllSectors;
    frame_enter();
    const GuestVa p = arg32(0) + load32(kViewPlaceOffset);
    for (uint32_t i = 0; i < load32(p + kViewCount); ++i)
        if (call_cdecl_indirect(*this, load32(arg_addr(1)), self, {load32(load32(p + kViewSectors) + 4 * i), arg32(2)}) == 0) break;
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngModelGroupGetWorld, 0x184E8F) {
    cpu.eax = load32(place_world(stack_arg32(0), kGroupPlaceOffset));
    ret();
}

// (view, data) -> view: the group callback of every group with a model in the view's sectors,
// once each under a fresh stamp, in the order their first models are met. Models that belong
// to no group are passed over.
GUEST_FUNCTION(EngViewForAllModelGroups, 0x184EA8) {
    constexpr GuestVa self = gva::EngViewForAllModelGroups;
    frame_enter(kLinkSize);
    const GuestVa p = arg32(0) + load32(kViewPlaceOffset);
    if (load32(p + kViewWorld) == 0) return leave_with(arg32(0));
    store16(kWorldVisitStamp, static_cast<uint16_t>(load16(kWorldVisitStamp) + 1));
    store16(arg32(0) + kViewStamp, load16(kWorldVisitStamp));
    const auto visit = [this](GuestVa model) {
        const GuestVa group = load32(model + kModelGroup);
        if (group == 0 || load16(group + kGroupStamp) == load16(kWorldVisitStamp)) return true;
        store16(group + kGroupStamp, load16(kWorldVisitStamp));
        return call_cdecl_indirect(*this, load32(group + kGroupCallback), self, {group, arg32(1)}) != 0;
    };
    for (uint32_t i = 0; i < load32(p + kViewCount); ++i) {
        const GuestVa sector = load32(load32(p + kViewSectors) + 4 * i);
        if (!walk_marked(sector + kSecModelsFlagged, cpu.ebp - kLinkSize, visit) ||
            !walk_marked(sector + kSecModels, cpu.ebp - kLinkSize, visit))
            break;
    }
    leave_with(arg32(0));
}

// (view, count, data) -> view: a few more of the world's groups in turn, those the view's last
// visit did not stamp; the cursor keeps the place.
GUEST_FUNCTION(EngViewForNextModelGroups, 0x1850DA) {
    constexpr GuestVa self = gva::EngViewForNextModelGroups;
    frame_enter();
    const GuestVa world = load32(arg32(0) + load32(kViewPlaceOffset) + kViewWorld);
    if (world == 0) return leave_with(arg32(0));
    const uint16_t stamp = load16(arg32(0) + kViewStamp);
    uint32_t count = arg32(1);
    if (static_cast<int32_t>(count) > static_cast<int32_t>(load32(world + kWorldGroupCount))) count = load32(world + kWorldGroupCount);
    GuestVa current = load32(world + kWorldGroupCursor);
    for (uint32_t i = 0; i < count; ++i) {
        const GuestVa next = load32(current);
        const GuestVa group = current - kGroupLink;
        if (current != world + kWorldGroups && load16(group + kGroupStamp) != stamp) {
            store32(world + kWorldGroupCursor, current);
            if (call_cdecl_indirect(*this, load32(group + kGroupCallback), self, {group, arg32(2)}) == 0) return leave_with(arg32(0));
        }
        current = next;
    }
    store32(world + kWorldGroupCursor, current);
    leave_with(arg32(0));
}

// Lights: a local light is placed at its node's next update, a global one only listed. A light
// already in a world's list leaves it first, so it is never linked twice.
GUEST_FUNCTION(EngWorldAddLight, 0x1851A9) {
    frame_enter();
    const GuestVa world = arg32(0), light = arg32(1);
    store32(place_world(light, kLightPlaceOffset), world);
    light_leave_list(light);
    if (load8(light + kLightType) >= kLocalLightType) {
        mark_dirty_if_placed(*this, load32(light + kLightNode), gva::EngWorldAddLight);
        eng_steps::list_insert_behind(arg32(0) + kWorldLocalLights, arg32(1) + kLightWorldLink);
    } else {
        eng_steps::list_insert_behind(world + kWorldGlobalLights, light + kLightWorldLink);
    }
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngWorldRemoveLight, 0x185268) {
    frame_enter();
    store32(place_world(arg32(1), kLightPlaceOffset), 0);
    call_cdecl(*this, gva::EngLightUnlinkSectors, gva::EngWorldRemoveLight, {arg32(1)});
    light_leave_list(arg32(1));
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngLightGetWorld, 0x1852B7) {
    cpu.eax = load32(place_world(stack_arg32(0), kLightPlaceOffset));
    ret();
}

GUEST_FUNCTION(EngLightForAllWorldSectors, 0x1852D0) {
    constexpr GuestVa self = gva::EngLightForAllWorldSectors;
    frame_enter();
    const GuestVa light = arg32(0);
    if (load8(light + kLightType) >= kLocalLightType) {
        object_sectors(*this, light + kLightSectorLinks, self);
        return leave_with(arg32(0));
    }
    const GuestVa world = load32(place_world(light, kLightPlaceOffset));
    if (world != 0 && call_cdecl(*this, gva::EngWorldForAllSectors, self, {world, arg32(1), arg32(2)}) == 0)
        return leave_with(0);
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngLightSetRadius, 0x185370) {
    frame_enter();
    store32(arg32(0) + kLightRadius, arg32(1));
    mark_dirty_if_placed(*this, load32(arg32(0) + kLightNode), gva::EngLightSetRadius);
    leave_with(arg32(0));
}
