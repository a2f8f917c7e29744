// Model groups: the models that hang on one node hierarchy, kept in a circular list whose
// newest member comes first. A group owns its models and its hierarchy.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/model_steps.h"

using namespace eng_world;

namespace guest {
namespace {
using eng_steps::call_slot1;
using eng_steps::call_slot2;
using eng_steps::first_link;
using eng_steps::is_head;
using eng_steps::leave_with;
using eng_steps::model_of_link;
}  // namespace
}  // namespace guest

// (group) -> the number of its models, counted by a walk.
GUEST_FUNCTION(EngModelGroupGetModelCount, 0x180A27) {
    frame_enter(4);
    const GuestVa counter = cpu.ebp - 4;
    store32(counter, 0);
    call_cdecl(*this, gva::EngModelGroupForAllModels, gva::EngModelGroupGetModelCount, {arg32(0), gva::EngModelGroupCountStep, counter});
    leave_with(load32(counter));
}
GUEST_FUNCTION(EngModelGroupCountStep, 0xFE12E000) {
    store32(stack_arg32(1), load32(stack_arg32(1)) + 1);
    cpu.eax = stack_arg32(0);
    ret();
}

// (position, radius) -> a group of one model whose geometry is only the sphere {0, 0, 0,
// radius}, on a node at the position; 0 with everything made released when a creation fails.
GUEST_FUNCTION(EngModelGroupCreateBoundsOnly, 0x180A63) {
    constexpr GuestVa self = gva::EngModelGroupCreateBoundsOnly;
    frame_enter(16);
    const GuestVa geometry = cpu.ebp - 4, node = cpu.ebp - 8, model = cpu.ebp - 12, group = cpu.ebp - 16;
    store32(geometry, call_cdecl(*this, gva::EngGeometryCreateEmpty, self, {arg32(1)}));
    if (load32(geometry) == 0) return leave_with(0);
    store32(node, call_cdecl(*this, gva::EngNodeCreate, self, {}));
    if (load32(node) == 0) {
        call_cdecl(*this, gva::EngGeometryDestroy, self, {load32(geometry)});
        return leave_with(0);
    }
    for (uint32_t c = 0; c < 12; c += 4) store32(load32(node) + kNodePosition + c, load32(arg32(0) + c));
    store32(model, call_cdecl(*this, gva::EngModelCreate, self, {}));
    if (load32(model) == 0) {
        call_cdecl(*this, gva::EngNodeDestroy, self, {load32(node)});
        call_cdecl(*this, gva::EngGeometryDestroy, self, {load32(geometry)});
        return leave_with(0);
    }
    store32(group, call_cdecl(*this, gva::EngModelGroupCreate, self, {}));
    if (load32(group) == 0) {
        call_cdecl(*this, gva::EngModelDestroy, self, {load32(model)});
        call_cdecl(*this, gva::EngNodeDestroy, self, {load32(node)});
        call_cdecl(*this, gva::EngGeometryDestroy, self, {load32(geometry)});
        return leave_with(0);
    }
    call_cdecl(*this, gva::EngModelSetNode, self, {load32(model), load32(node)});
    call_cdecl(*this, gva::EngModelSetGeometry, self, {load32(model), load32(geometry), 0});
    call_cdecl(*this, gva::EngGeometryDestroy, self, {load32(geometry)});
    call_cdecl(*this, gva::EngModelGroupAddModel, self, {load32(group), load32(model)});
    store32(load32(group) + kGroupRoot, load32(node));
    leave_with(load32(group));
}

// (group) -> group: every model with the render bit drawn through its render callback after its
// node's world matrix is brought up to date. The next link is read after the call.
GUEST_FUNCTION(EngModelGroupRender, 0x180B76) {
    constexpr GuestVa self = gva::EngModelGroupRender;
    frame_enter(4);
    const GuestVa link = cpu.ebp - 4;
    for (store32(link, first_link(arg32(0))); !is_head(arg32(0), load32(link)); store32(link, load32(load32(link)))) {
        const GuestVa m = model_of_link(load32(link));
        if ((load8(m + kModelFlags) & kModelRenderBit) == 0) continue;
        call_cdecl(*this, gva::EngNodeGetWorldMatrix, self, {load32(m + kModelNode)});
        push32(model_of_link(load32(link)));
        call_indirect(load32(model_of_link(load32(link)) + kModelRender), self);
        pop_args(4);
    }
    leave_with(arg32(0));
}

// (group, callback, data) -> group: callback(model, data) from the newest model on until one
// answers 0. The next link is read before each call, so the callback may remove or destroy
// the model it is given.
GUEST_FUNCTION(EngModelGroupForAllModels, 0x180BDA) {
    constexpr GuestVa self = gva::EngModelGroupForAllModels;
    frame_enter(8);
    const GuestVa link = cpu.ebp - 4, next = cpu.ebp - 8;
    for (store32(link, first_link(arg32(0))); !is_head(arg32(0), load32(link)); store32(link, load32(next))) {
        store32(next, load32(load32(link)));
        push32(arg32(2));
        push32(model_of_link(load32(link)));
        call_indirect(arg32(1), self);
        pop_args(8);
        if (cpu.eax == 0) break;
    }
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngModelGroupSetVisitCallback, 0x18118D) {
    const GuestVa group = stack_arg32(0);
    store32(group + kGroupVisit, stack_arg32(1) != 0 ? stack_arg32(1) : gva::EngModelGroupDefaultVisit);
    cpu.eax = group;
    ret();
}

GUEST_FUNCTION(EngModelGroupDefaultVisit, 0x1811B0) {
    cpu.eax = stack_arg32(0);
    ret();
}

// (group) -> its visit callback, 0 while it is the default.
GUEST_FUNCTION(EngModelGroupGetVisitCallback, 0x1811B8) {
    const uint32_t callback = load32(stack_arg32(0) + kGroupVisit);
    cpu.eax = callback == gva::EngModelGroupDefaultVisit ? 0 : callback;
    ret();
}

// () -> an empty group without a root, or 0.
GUEST_FUNCTION(EngModelGroupCreate, 0x1811D3) {
    constexpr GuestVa self = gva::EngModelGroupCreate;
    frame_enter(4);
    const GuestVa slot = cpu.ebp - 4;
    store32(slot, call_slot1(*this, eng::kTakeHook, eng_steps::group_freelist(), self));
    const GuestVa g = load32(slot);
    if (g == 0) return leave_with(0);
    store8(g + kGroupType, kObjectTypeGroup);
    store8(g + 1, 0);
    store8(g + 2, 0);
    store8(g + 3, 0);
    store32(g + kGroupRoot, 0);
    store32(g + kGroupModels + 0, g + kGroupModels);
    store32(g + kGroupModels + 4, g + kGroupModels);
    store32(g + kGroupWorldLink + 0, 0);
    store32(g + kGroupWorldLink + 4, 0);
    call_cdecl(*this, gva::EngModelGroupSetVisitCallback, self, {g, 0});
    call_cdecl(*this, gva::EngRegistryConstruct, self, {kGroupRegistry, g});
    leave_with(load32(slot));
}

// (group) -> 1: extensions, every model, the node hierarchy, then the record.
GUEST_FUNCTION(EngModelGroupDestroy, 0x181290) {
    constexpr GuestVa self = gva::EngModelGroupDestroy;
    frame_enter();
    call_cdecl(*this, gva::EngRegistryDestruct, self, {kGroupRegistry, arg32(0)});
    call_cdecl(*this, gva::EngModelGroupForAllModels, self, {arg32(0), gva::EngModelGroupDestroyStep, 0});
    if (load32(arg32(0) + kGroupRoot) != 0)
        call_cdecl(*this, gva::EngNodeDestroyHierarchy, self, {load32(arg32(0) + kGroupRoot)});
    call_slot2(*this, eng::kReturnHook, eng_steps::group_freelist(), arg32(0), self);
    leave_with(1);
}
GUEST_FUNCTION(EngModelGroupDestroyStep, 0xFE12E004) {
    frame_enter();
    call_cdecl(*this, gva::EngModelDestroy, gva::EngModelGroupDestroyStep, {arg32(0)});
    leave_with(arg32(0));
}

// (group, model) -> group, the model first in the list.
GUEST_FUNCTION(EngModelGroupAddModel, 0x181309) {
    const GuestVa group = stack_arg32(0), link = stack_arg32(1) + kModelGroupLink;
    const GuestVa old_first = load32(group + kGroupModels);
    store32(link + 0, old_first);
    store32(link + 4, group + kGroupModels);
    store32(old_first + 4, link);
    store32(group + kGroupModels, link);
    store32(stack_arg32(1) + kModelGroup, group);
    cpu.eax = group;
    ret();
}

// (group, model) -> group, the model unlinked; its own link words keep their values.
GUEST_FUNCTION(EngModelGroupRemoveModel, 0x181353) {
    const GuestVa link = stack_arg32(1) + kModelGroupLink;
    const GuestVa next = load32(link + 0), prev = load32(link + 4);
    store32(prev + 0, next);
    store32(next + 4, prev);
    store32(stack_arg32(1) + kModelGroup, 0);
    cpu.eax = stack_arg32(0);
    ret();
}
