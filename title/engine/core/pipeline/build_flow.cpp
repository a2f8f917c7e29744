// The build of an edited pipeline and its array-flow analysis. A backward pass gives every
// stage the arrays it needs from its predecessors (its own slot demands and the demands of its
// successors that pass through it); a forward pass adds the arrays each stage hands out and
// marks the exits each array leaves through. The stages are in execution order, so every exit
// leads to a later stage and each stage's successors are complete when it is visited.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/pipeline/build_steps.h"
#include "title/engine/core/pipeline/pipeline_steps.h"

GUEST_EXTERN(EngScratchAlloc, 0x1B6960)
GUEST_EXTERN(EngPipelineCountArrayIds, 0x1B6A4F)
GUEST_EXTERN(EngPipelineBuildDemands, 0x1C988B)
GUEST_EXTERN(EngPipelineLinkListCreate, 0x1C9CC8)
GUEST_EXTERN(EngPipelineLinkAdd, 0x1C9D2D)
GUEST_EXTERN(EngPipelineLinkFind, 0x1C9DE1)
GUEST_EXTERN(EngPipelineNodeSlotIndex, 0x1C9E3C)
GUEST_EXTERN(EngPipelineLinkWithdraw, 0x1C9E7E)
GUEST_EXTERN(EngPipelineLinkRemove, 0x1C9F95)
GUEST_EXTERN(EngPipelineBuildSupplies, 0x1C9FDE)
GUEST_EXTERN(EngPipelineBuildGroups, 0x1CA252)
GUEST_EXTERN(EngPipelineAssignRecords, 0x1CA586)
GUEST_EXTERN(EngPipelineBuildTables, 0x1CA690)

namespace guest {
namespace {
using namespace build_steps;
using pipe_steps::call_args;
using pipe_steps::leave_with;

// The stage's exit action of an exit for an array definition: the slot's action when the
// definition is one of the node's slots, else the exit's default.
uint32_t exit_action(Routine& rt, GuestVa stage, uint32_t exit, GuestVa array_def, GuestVa self) {
    const GuestVa def = load32(stage + kNodeDef);
    const uint32_t slot = call_args(rt, gva::EngPipelineNodeSlotIndex, self, def + kDefSlotCount, array_def);
    const GuestVa exit_def = load32(def + kDefExits) + kExitSize * exit;
    if (slot != 0xFFFFFFFF) return load32(load32(exit_def + kExitSlotActions) + 4 * slot);
    return load32(exit_def + kExitDefault);
}
}  // namespace
}  // namespace guest

// (pipeline) -> 0, or the code of the first of the five build steps that failed.
GUEST_FUNCTION(EngPipelineBuild, 0x1C9800) {
    frame_enter(4);
    const GuestVa self = gva::EngPipelineBuild;
    const GuestVa pipeline = arg32(0), head = cpu.ebp - 4;
    store32(head, 0);
    uint32_t r = call_args(*this, gva::EngPipelineBuildDemands, self, pipeline);
    if (r == 0) r = call_args(*this, gva::EngPipelineBuildSupplies, self, pipeline);
    if (r == 0) r = call_args(*this, gva::EngPipelineBuildGroups, self, pipeline, head);
    if (r == 0) r = call_args(*this, gva::EngPipelineAssignRecords, self, pipeline, head);
    if (r == 0) r = call_args(*this, gva::EngPipelineBuildTables, self, pipeline, load32(head));
    leave_with(r);
}

// (pipeline) -> 0, or 29, 30, 31 or 32. The backward pass: each stage, last to first, gets a
// link list with its demands.
GUEST_FUNCTION(EngPipelineBuildDemands, 0x1C988B) {
    frame_enter(8);
    const GuestVa self = gva::EngPipelineBuildDemands;
    const GuestVa pipeline = arg32(0);
    for (uint32_t i = stage_count(pipeline); i-- > 0;) {
        const GuestVa stage = stage_at(pipeline, i), def = load32(stage + kNodeDef);
        const uint32_t slots = load32(def + kDefSlotCount);
        for (uint32_t s = 0; s < slots; ++s) {
            if (slot_def(def, s) == 0) return leave_with(fail(*this, kErrNoArrayDef, self));
            for (uint32_t t = s + 1; t < slots; ++t) {
                if (slot_def(def, t) == slot_def(def, s)) return leave_with(fail(*this, kErrSlotTwice, self));
            }
        }
        const uint32_t capacity = call_args(*this, gva::EngPipelineCountArrayIds, self, pipeline);
        const GuestVa list = call_args(*this, gva::EngPipelineLinkListCreate, self, stage, capacity);
        store32(load32(stage + kStageInfo) + kInfoLinks, list);
        if (list == 0) return leave_with(fail(*this, kErrNoRoom, self));
        const uint32_t in_degree = load32(load32(stage + kStageInfo) + kInfoInDegree);
        for (uint32_t exit = 0; exit < load32(stage + kStageExitCount); ++exit) {
            const GuestVa target = exit_target(pipeline, stage, exit);
            if (target == 0) continue;
            const GuestVa targets = list_of(target);
            for (uint32_t k = 0; k < load32(targets + kListCount);) {
                const GuestVa link = link_at(targets, k);
                const GuestVa array_def = load32(link + kLinkArrayDef);
                const uint32_t action = exit_action(*this, stage, exit, array_def, self);
                const uint32_t count = load32(targets + kListCount);
                if (action == kPass) {
                    call_args(*this, gva::EngPipelineLinkAdd, self, list, array_def, load32(link + kLinkMode),
                              in_degree, load32(link + kLinkRequester));
                } else if (load32(link + kLinkMode) == kRequired) {
                    if (action != kSupply) return leave_with(fail(*this, kErrStopsRequired, self));
                } else if (action == kStop) {
                    call_args(*this, gva::EngPipelineLinkWithdraw, self, pipeline, target, array_def);
                }
                // A withdrawn link leaves the list and the last link takes its place: look at
                // that place again.
                if (load32(targets + kListCount) == count) ++k;
            }
        }
        for (uint32_t s = 0; s < slots; ++s) {
            const uint32_t mode = load32(load32(def + kDefSlotModes) + 4 * s);
            if (mode != kSupplied)
                call_args(*this, gva::EngPipelineLinkAdd, self, list, slot_def(def, s), mode, in_degree, stage);
        }
    }
    leave_with(0);
}

// (stage, capacity) -> a new empty link list with room for capacity links, or 0 (no room).
GUEST_FUNCTION(EngPipelineLinkListCreate, 0x1C9CC8) {
    frame_enter();
    const GuestVa self = gva::EngPipelineLinkListCreate;
    const GuestVa list = call_args(*this, gva::EngScratchAlloc, self, kListSize);
    if (list == 0) return leave_with(0);
    const GuestVa links = call_args(*this, gva::EngScratchAlloc, self, arg32(1) * kLinkSize);
    if (links == 0) return leave_with(0);
    store32(list + kListCount, 0);
    store32(list + kListCapacity, arg32(1));
    store32(list + kListRecordMask, 0);
    store32(list + kListLinks, links);
    store32(list + kListStage, arg32(0));
    leave_with(list);
}

// (list, array definition, mode, reference count, requester) -> the definition's link: the one
// there (a required demand makes it required, with its requester), or a new one.
GUEST_FUNCTION(EngPipelineLinkAdd, 0x1C9D2D) {
    frame_enter();
    const GuestVa list = arg32(0), array_def = arg32(1);
    const GuestVa found = call_args(*this, gva::EngPipelineLinkFind, gva::EngPipelineLinkAdd, list, array_def);
    if (found != 0) {
        if (arg32(2) == kRequired) {
            store32(found + kLinkMode, kRequired);
            store32(found + kLinkRequester, arg32(4));
        }
        return leave_with(found);
    }
    const GuestVa link = link_at(list, load32(list + kListCount));
    store32(list + kListCount, load32(list + kListCount) + 1);
    store32(link + kLinkArrayDef, array_def);
    store32(link + kLinkMode, arg32(2));
    store32(link + kLinkRefCount, arg32(3));
    store32(link + kLinkNextInGroup, 0);
    store32(link + kLinkList, list);
    store32(link + kLinkGroup, 0);
    store32(link + kLinkExitMask, 0);
    store32(link + kLinkRecord, 0xFFFFFFFF);
    store32(link + kLinkRequester, arg32(4));
    leave_with(link);
}

// (list, array definition) -> its link, or 0.
GUEST_FUNCTION(EngPipelineLinkFind, 0x1C9DE1) {
    frame_enter();
    const GuestVa list = arg32(0);
    for (uint32_t i = 0; i < load32(list + kListCount); ++i) {
        if (load32(link_at(list, i) + kLinkArrayDef) == arg32(1)) return leave_with(link_at(list, i));
    }
    leave_with(0);
}

// (address of a definition's slot count, array definition) -> the slot's index, or -1.
GUEST_FUNCTION(EngPipelineNodeSlotIndex, 0x1C9E3C) {
    frame_enter();
    const GuestVa slots = arg32(0);
    for (uint32_t i = 0; i < load32(slots); ++i) {
        if (load32(load32(slots + 4) + kSlotSize * i + kSlotArrayDef) == arg32(1)) return leave_with(i);
    }
    leave_with(0xFFFFFFFF);
}

// (pipeline, stage, array definition): one predecessor of the stage will not deliver the
// array. When none is left to, the stage's demand goes, and so do the demands it passed on.
GUEST_FUNCTION(EngPipelineLinkWithdraw, 0x1C9E7E) {
    frame_enter();
    const GuestVa self = gva::EngPipelineLinkWithdraw;
    const GuestVa pipeline = arg32(0), stage = arg32(1), array_def = arg32(2);
    const GuestVa link = call_args(*this, gva::EngPipelineLinkFind, self, list_of(stage), array_def);
    if (link == 0) return leave_with(0);
    store32(link + kLinkRefCount, load32(link + kLinkRefCount) - 1);
    if (load32(link + kLinkRefCount) != 0) return leave_with(0);
    call_args(*this, gva::EngPipelineLinkRemove, self, list_of(stage), link);
    for (uint32_t exit = 0; exit < load32(stage + kStageExitCount); ++exit) {
        const GuestVa target = exit_target(pipeline, stage, exit);
        if (target != 0 && exit_action(*this, stage, exit, array_def, self) == kPass)
            call_args(*this, self, self, pipeline, target, array_def);
    }
    leave_with(0);
}

// (list, link) -> the list without the link; the last link moves into its place.
GUEST_FUNCTION(EngPipelineLinkRemove, 0x1C9F95) {
    frame_enter();
    const GuestVa list = arg32(0), link = arg32(1);
    const GuestVa last = link_at(list, load32(list + kListCount) - 1);
    if (link != last) pipe_edit::copy_words(link, last, kLinkSize);
    store32(list + kListCount, load32(list + kListCount) - 1);
    leave_with(list);
}

// (pipeline) -> 0. The forward pass: each stage, first to last, adds the arrays it creates and
// supplies and marks the exits its arrays leave through.
GUEST_FUNCTION(EngPipelineBuildSupplies, 0x1C9FDE) {
    frame_enter();
    const GuestVa self = gva::EngPipelineBuildSupplies;
    const GuestVa pipeline = arg32(0);
    for (uint32_t i = 0; i < stage_count(pipeline); ++i) {
        const GuestVa stage = stage_at(pipeline, i), def = load32(stage + kNodeDef), list = list_of(stage);
        for (uint32_t s = 0; s < load32(def + kDefSlotCount); ++s) {
            if (load32(load32(def + kDefSlots) + kSlotSize * s + kSlotCreate) != 0)
                call_args(*this, gva::EngPipelineLinkAdd, self, list, slot_def(def, s), kSupplied, 1, stage);
        }
        for (uint32_t exit = 0; exit < load32(stage + kStageExitCount); ++exit) {
            const GuestVa target = exit_target(pipeline, stage, exit);
            if (target == 0) continue;
            const GuestVa targets = list_of(target);
            for (uint32_t k = 0; k < load32(targets + kListCount); ++k) {
                const GuestVa array_def = load32(link_at(targets, k) + kLinkArrayDef);
                const uint32_t action = exit_action(*this, stage, exit, array_def, self);
                if (action == kStop) continue;
                const GuestVa link = action == kPass ? call_args(*this, gva::EngPipelineLinkFind, self, list, array_def)
                                                     : call_args(*this, gva::EngPipelineLinkAdd, self, list, array_def,
                                                                 kSupplied, 1, stage);
                if (link != 0) store32(link + kLinkExitMask, load32(link + kLinkExitMask) | 1u << (exit & 31));
            }
        }
    }
    leave_with(0);
}
