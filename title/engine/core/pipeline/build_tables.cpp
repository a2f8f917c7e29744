// The build's last three steps: the links that carry one array instance from stage to stage
// are joined into groups, every instance gets the lowest array record that no other instance
// alive at one of its stages holds, and the array set, the stages' run tables and the sorted
// requirement table are laid out from the bottom of the scratch area, where they stay with
// the built pipeline. Records are bits of 32-bit masks: an instance that would need record 32
// fails the build, as does a table that does not fit the room the unlock reserved.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/pipeline/build_steps.h"
#include "title/engine/core/pipeline/pipeline_steps.h"

GUEST_EXTERN(EngScratchAlloc, 0x1B6960)
GUEST_EXTERN(EngScratchAllocLow, 0x1B69D6)
GUEST_EXTERN(EngPipelineLinkFind, 0x1C9DE1)
GUEST_EXTERN(EngPipelineArrayGroupCreate, 0x1CA486)
GUEST_EXTERN(EngPipelineArrayGroupAddLink, 0x1CA4D8)
GUEST_EXTERN(EngPipelineArrayGroupMerge, 0x1CA4F0)
GUEST_EXTERN(EngPipelineForEachArrayDef, 0x1CA9BA)
GUEST_EXTERN(EngPipelineCountRequirements, 0x1CAA41)
GUEST_EXTERN(EngPipelineBuildRequirements, 0x1CAAD1)
GUEST_EXTERN(EngPipelineAddBinding, 0x1CABBD)
GUEST_EXTERN(EngSortRecords, 0x1CD970)

namespace guest {
namespace {
using namespace build_steps;
using pipe_steps::call_args;
using pipe_steps::call_indirect_args;
using pipe_steps::leave_with;

constexpr uint32_t kRecordBits = 32;

GuestVa root_of(GuestVa group) {
    while (load32(group + kGroupParent) != 0) group = load32(group + kGroupParent);
    return group;
}

// Calls visit(link) for every link of the instance: the root group and its merged chain.
template <typename Visit>
void for_each_instance_link(GuestVa root, Visit visit) {
    for (GuestVa g = root; g != 0; g = load32(g + kGroupNextMerged)) {
        for (GuestVa l = load32(g + kGroupLinks); l != 0; l = load32(l + kLinkNextInGroup)) visit(l);
    }
}

GuestVa stage0_list(GuestVa pipeline) { return list_of(stage_at(pipeline, 0)); }
bool demanded(GuestVa link) {
    const uint32_t mode = load32(link + kLinkMode);
    return mode == kRequired || mode == kOptional;
}
}  // namespace
}  // namespace guest

// (pipeline, address of the group-list head) -> 0, or 32 when no room is left for a group.
GUEST_FUNCTION(EngPipelineBuildGroups, 0x1CA252) {
    frame_enter(8);
    const GuestVa self = gva::EngPipelineBuildGroups;
    const GuestVa pipeline = arg32(0), head = arg32(1);
    for (uint32_t i = 0; i < stage_count(pipeline); ++i) {
        const GuestVa stage = stage_at(pipeline, i), list = list_of(stage);
        for (uint32_t k = 0; k < load32(list + kListCount); ++k) {
            const GuestVa link = link_at(list, k);
            if (load32(link + kLinkGroup) != 0) continue;
            const GuestVa group = call_args(*this, gva::EngPipelineArrayGroupCreate, self, head);
            if (group == 0) return leave_with(fail(*this, kErrNoRoom, self));
            store32(link + kLinkGroup, group);
            call_args(*this, gva::EngPipelineArrayGroupAddLink, self, group, link);
        }
        for (uint32_t exit = 0; exit < load32(stage + kStageExitCount); ++exit) {
            const GuestVa target = exit_target(pipeline, stage, exit);
            if (target == 0) continue;
            const GuestVa targets = list_of(target);
            for (uint32_t k = 0; k < load32(targets + kListCount); ++k) {
                const GuestVa t = link_at(targets, k);
                if (load32(t + kLinkMode) == kSupplied) continue;
                const GuestVa l = call_args(*this, gva::EngPipelineLinkFind, self, list, load32(t + kLinkArrayDef));
                if (l == 0 || (load32(l + kLinkExitMask) & 1u << (exit & 31)) == 0) continue;
                if (load32(t + kLinkGroup) != 0) {
                    call_args(*this, gva::EngPipelineArrayGroupMerge, self, head, load32(t + kLinkGroup),
                              load32(l + kLinkGroup));
                } else {
                    call_args(*this, gva::EngPipelineArrayGroupAddLink, self, load32(l + kLinkGroup), t);
                    store32(t + kLinkGroup, load32(l + kLinkGroup));
                }
            }
        }
    }
    leave_with(0);
}

// (address of the group-list head) -> a new root group at the head of the list, or 0.
GUEST_FUNCTION(EngPipelineArrayGroupCreate, 0x1CA486) {
    frame_enter();
    const GuestVa head = arg32(0);
    const GuestVa group = call_args(*this, gva::EngScratchAlloc, gva::EngPipelineArrayGroupCreate, kGroupSize);
    if (group == 0) return leave_with(0);
    store32(group + kGroupLinks, 0);
    store32(group + kGroupNextMerged, 0);
    store32(group + kGroupParent, 0);
    store32(group + kGroupNextRoot, load32(head));
    store32(head, group);
    leave_with(group);
}

// (group, link) -> the group, the link now first of its links.
GUEST_FUNCTION(EngPipelineArrayGroupAddLink, 0x1CA4D8) {
    frame_enter();
    const GuestVa group = arg32(0), link = arg32(1);
    store32(link + kLinkNextInGroup, load32(group + kGroupLinks));
    store32(group + kGroupLinks, link);
    leave_with(group);
}

// (address of the group-list head, group a, group b): b's instance joins a's; b's root leaves
// the list of roots.
GUEST_FUNCTION(EngPipelineArrayGroupMerge, 0x1CA4F0) {
    frame_enter();
    const GuestVa head = arg32(0);
    const GuestVa ra = root_of(arg32(1)), rb = root_of(arg32(2));
    if (ra != rb) {
        GuestVa last = ra;
        while (load32(last + kGroupNextMerged) != 0) last = load32(last + kGroupNextMerged);
        store32(last + kGroupNextMerged, rb);
        store32(rb + kGroupParent, ra);
        GuestVa word = head;
        while (load32(word) != rb) word = load32(word) + kGroupNextRoot;
        store32(word, load32(rb + kGroupNextRoot));
    }
    frame_leave();
    ret();
}

// (pipeline, address of the group-list head) -> 0 with every instance given the lowest record
// free at all its stages and the pipeline's record count set; 32 when that would be record 32
// or above.
GUEST_FUNCTION(EngPipelineAssignRecords, 0x1CA586) {
    frame_enter(8);
    const GuestVa pipeline = arg32(0);
    uint32_t maximum = 0;
    for (GuestVa root = load32(arg32(1)); root != 0; root = load32(root + kGroupNextRoot)) {
        uint32_t used = 0;
        for_each_instance_link(root, [&](GuestVa l) { used |= load32(load32(l + kLinkList) + kListRecordMask); });
        uint32_t r = 0;
        while (r < kRecordBits && (used >> r & 1) != 0) ++r;
        if (r == kRecordBits) return leave_with(fail(*this, kErrNoRoom, gva::EngPipelineAssignRecords));
        if (r >= maximum) maximum = r + 1;
        for_each_instance_link(root, [&](GuestVa l) {
            store32(l + kLinkRecord, r);
            const GuestVa list = load32(l + kLinkList);
            store32(list + kListRecordMask, load32(list + kListRecordMask) | 1u << r);
        });
    }
    store32(pipeline + kArrayCount, maximum);
    leave_with(0);
}

// (pipeline, first root group) -> 0, or 32 when a table does not fit. Lays out the array set,
// one binding per array definition, every stage's binding, continue-mask, slot and private
// tables, and the requirement table.
GUEST_FUNCTION(EngPipelineBuildTables, 0x1CA690) {
    frame_enter(16);
    const GuestVa self = gva::EngPipelineBuildTables;
    const GuestVa pipeline = arg32(0), first_root = arg32(1);
    const GuestVa first_binding = cpu.ebp - 12;
    auto bottom = [&](uint32_t bytes) { return call_args(*this, gva::EngScratchAllocLow, self, bytes); };
    const uint32_t m = call_args(*this, gva::EngPipelineCountRequirements, self, pipeline);
    const uint32_t k = call_args(*this, gva::EngPipelineForEachArrayDef, self, first_root, 0, 0);
    const GuestVa floor = bottom(0), top = call_args(*this, gva::EngScratchAlloc, self, 0);
    call_args(*this, gva::CrtMemset, self, floor, 0, top - floor);

    const uint32_t records = load32(pipeline + kArrayCount);
    const GuestVa set = bottom(kArraySize * records + kSetArrays);
    if (set == 0) return leave_with(fail(*this, kErrNoRoom, self));
    store32(pipeline + kArraySet, set);
    store16(set + kSetCount, static_cast<uint16_t>(records));
    store32(set + kSetPipeline, pipeline);
    store32(pipeline + kState, 0);

    store32(first_binding, 0);
    const GuestVa bindings_from = bottom(0);
    call_args(*this, gva::EngPipelineForEachArrayDef, self, first_root, gva::EngPipelineAddBinding, first_binding);
    if (bottom(0) - bindings_from != kBindingSize * k) return leave_with(fail(*this, kErrNoRoom, self));
    const GuestVa bindings = load32(first_binding);

    for (uint32_t i = 0; i < stage_count(pipeline); ++i) {
        const GuestVa stage = stage_at(pipeline, i), def = load32(stage + kNodeDef), list = list_of(stage);
        const uint32_t slots = load32(def + kDefSlotCount), private_size = load32(def + kDefPrivateSize);
        if (records > 0) store32(stage + kStageBindings, bottom(4 * records));
        store32(stage + kStageMasks, bottom(4 * records + 4));
        if (slots > 0) store32(stage + kStageSlots, bottom(4 * slots));
        if (private_size > 0) store32(stage + kStagePrivate, bottom((private_size + 3) & ~3u));
        if ((records > 0 && load32(stage + kStageBindings) == 0) || load32(stage + kStageMasks) == 0 ||
            (slots > 0 && load32(stage + kStageSlots) == 0) || (private_size > 0 && load32(stage + kStagePrivate) == 0))
            return leave_with(fail(*this, kErrNoRoom, self));

        const GuestVa table = load32(stage + kStageBindings), masks = load32(stage + kStageMasks);
        uint32_t all = 0xFFFFFFFF;
        for (uint32_t n = 0; n < load32(list + kListCount); ++n) {
            const GuestVa l = link_at(list, n);
            const uint32_t r = load32(l + kLinkRecord);
            GuestVa binding = 0;
            for (uint32_t b = 0; b < k && binding == 0; ++b) {
                if (load32(bindings + kBindingSize * b + kBindingDef) == load32(l + kLinkArrayDef))
                    binding = bindings + kBindingSize * b;
            }
            store32(table + 4 * r, binding);
            store32(masks + 4 * (r + 1), load32(l + kLinkExitMask));
            all &= load32(l + kLinkExitMask);
        }
        store32(masks, all);
        for (uint32_t s = 0; s < slots; ++s) {
            const GuestVa slot_table = load32(stage + kStageSlots);
            store32(slot_table + 4 * s, 0xFFFFFFFF);
            for (uint32_t r = 0; r < records; ++r) {
                const GuestVa binding = load32(table + 4 * r);
                if (binding != 0 && load32(binding + kBindingDef) == slot_def(def, s)) {
                    store32(slot_table + 4 * s, r);
                    break;
                }
            }
        }
    }
    if (m > 0) {
        store32(pipeline + kReqTable, bottom(kReqSize * m));
        if (load32(pipeline + kReqTable) == 0) return leave_with(fail(*this, kErrNoRoom, self));
    }
    call_args(*this, gva::EngPipelineBuildRequirements, self, pipeline);
    leave_with(0);
}

// (first root group, callback or 0, data) -> the number of distinct array definitions among
// the instances; callback(definition, index, data) for each, in list order.
GUEST_FUNCTION(EngPipelineForEachArrayDef, 0x1CA9BA) {
    frame_enter();
    const GuestVa first = arg32(0);
    uint32_t index = 0;
    for (GuestVa g = first; g != 0; g = load32(g + kGroupNextRoot)) {
        const GuestVa array_def = load32(load32(g + kGroupLinks) + kLinkArrayDef);
        bool seen = false;
        for (GuestVa e = first; e != g && !seen; e = load32(e + kGroupNextRoot))
            seen = load32(load32(e + kGroupLinks) + kLinkArrayDef) == array_def;
        if (seen) continue;
        if (arg32(1) != 0)
            call_indirect_args(*this, arg32(1), gva::EngPipelineForEachArrayDef, array_def, index, arg32(2));
        ++index;
    }
    leave_with(index);
}

// (pipeline) -> the number of arrays the entry stage demands from outside.
GUEST_FUNCTION(EngPipelineCountRequirements, 0x1CAA41) {
    frame_enter();
    const GuestVa list = stage0_list(arg32(0));
    uint32_t n = 0;
    for (uint32_t i = 0; i < load32(list + kListCount); ++i) n += demanded(link_at(list, i)) ? 1 : 0;
    leave_with(n);
}

// (pipeline): the requirement table written from the entry stage's demands and sorted by
// array definition.
GUEST_FUNCTION(EngPipelineBuildRequirements, 0x1CAAD1) {
    frame_enter();
    const GuestVa pipeline = arg32(0);
    const GuestVa list = stage0_list(pipeline), table = load32(pipeline + kReqTable);
    uint32_t n = 0;
    for (uint32_t i = 0; i < load32(list + kListCount); ++i) {
        const GuestVa l = link_at(list, i);
        if (!demanded(l)) continue;
        const GuestVa req = table + kReqSize * n++;
        store32(req + kReqDef, load32(l + kLinkArrayDef));
        store32(req + kReqMode, load32(l + kLinkMode));
        store32(req + kReqRecord, load32(l + kLinkRecord));
    }
    store32(pipeline + kReqCount, n);
    call_args(*this, gva::EngSortRecords, gva::EngPipelineBuildRequirements, table, n, kReqSize, 0, 0, 0xFFFFFFFF);
    frame_leave();
    ret();
}

// (array definition, index, address of the first-binding word) -> a new binding next to the
// ones before it.
GUEST_FUNCTION(EngPipelineAddBinding, 0x1CABBD) {
    frame_enter();
    const GuestVa binding = call_args(*this, gva::EngScratchAllocLow, gva::EngPipelineAddBinding, kBindingSize);
    if (binding == 0) return leave_with(0);
    if (load32(arg32(2)) == 0) store32(arg32(2), binding);
    store32(binding + kBindingDef, arg32(0));
    store32(binding + kBindingAttributes, load32(arg32(0) + kArrayDefAttributes));
    leave_with(binding);
}
