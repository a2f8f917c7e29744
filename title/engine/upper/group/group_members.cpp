// Group members: enabling, slot words and the per-set counters behind them, nodes, callbacks
// and the plain member words, and the pending changes that rebuild the derived draw lists.
//
// A model set's +32 counts the member slots that hold its index and +36 those of enabled
// members. Changes only mark the derived lists of the kinds involved stale; the lists are
// rebuilt when the pending bits are applied.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/upper/group/group_names.h"

GUEST_EXTERN(EngObjectGetSkeleton, 0x19E615)

namespace guest::group {
namespace {
using namespace eng_group;

GuestVa member_group(GuestVa member) { return load32(member + kMemberGroup); }
GuestVa slot_word(GuestVa member, uint32_t slot) { return load32(member + kMemberSlots) + 4 * slot; }
GuestVa model_set(GuestVa member, uint32_t set) { return load32(member_group(member) + kSets) + kSetSize * set; }
bool enabled(GuestVa member) { return (load32(member + kMemberFlags) & kEnabled) != 0; }

void add_to(GuestVa va, uint32_t delta) { store32(va, load32(va) + delta); }

// Every set named by the member's slots gains (on 1) or loses one enabled user; the kinds
// involved are marked stale.
void update_counts(Routine& rt, GuestVa member, uint32_t on, GuestVa self) {
    uint32_t mask = 0;
    for (uint32_t s = 0; s < load32(member_group(member) + kSlotCount); ++s) {
        const uint32_t set = load32(slot_word(member, s));
        if (set == kNoSet) continue;
        add_to(model_set(member, set) + kSetEnabled, on == 1 ? 1 : 0xFFFFFFFFu);
        mask |= load32(model_set(member, set) + kSetKind);
    }
    set_current(rt, member_group(member), mask, 0, 0, self);
}

// (member) -> the member's word at `offset`.
void get_word(uint32_t offset) {
    cpu.eax = load32(stack_arg32(0) + offset);
    ret();
}
// (member, value) -> member, the value stored at `offset`.
void set_word(uint32_t offset) {
    store32(stack_arg32(0) + offset, stack_arg32(1));
    cpu.eax = stack_arg32(0);
    ret();
}
// (member) -> flag bit as 0 or 1.
void get_flag(uint32_t bit) {
    cpu.eax = (load32(stack_arg32(0) + kMemberFlags) & bit) != 0 ? 1 : 0;
    ret();
}
}  // namespace
}  // namespace guest::group

// (member, on) -> member, or 0 with nothing changed when it is already in that state or `on` is
// neither 0 nor 1.
GUEST_FUNCTION(EngGroupSetEnabled, 0x17262F) {
    using namespace eng_group;
    constexpr GuestVa self = gva::EngGroupSetEnabled;
    const GuestVa member = stack_arg32(0);
    const uint32_t on = stack_arg32(1), flags = load32(member + kMemberFlags);
    if (on == 0 && (flags & kEnabled) != 0) {
        store32(member + kMemberFlags, flags & ~kEnabled);
        group::update_counts(*this, member, 0, self);
        cpu.eax = member;
    } else if (on == 1 && (flags & kEnabled) == 0) {
        store32(member + kMemberFlags, flags | kEnabled);
        group::update_counts(*this, member, 1, self);
        cpu.eax = member;
    } else {
        cpu.eax = 0;
    }
    ret();
}

// (member, slot, set or -1) -> member. The kinds word only ever grows.
GUEST_FUNCTION(EngGroupMemberAssignSet, 0x172545) {
    using namespace eng_group;
    const GuestVa member = stack_arg32(0);
    const uint32_t slot = stack_arg32(1), set = stack_arg32(2);
    if (set != kNoSet)
        store32(member + kMemberKinds, load32(member + kMemberKinds) | load32(group::model_set(member, set) + kSetKind));
    call_cdecl(*this, gva::EngGroupMemberSetSlot, gva::EngGroupMemberAssignSet, {member, slot, set});
    cpu.eax = member;
    ret();
}

// (member, slot, set or -1) -> member. Moving a slot to the set it holds counts it down and up
// again (and marks the kind stale twice for an enabled member).
GUEST_FUNCTION(EngGroupMemberSetSlot, 0xFE124014) {
    using namespace eng_group;
    constexpr GuestVa self = gva::EngGroupMemberSetSlot;
    const GuestVa member = stack_arg32(0);
    const uint32_t slot = stack_arg32(1), set = stack_arg32(2);
    const uint32_t old = load32(group::slot_word(member, slot));
    if (old != kNoSet) {
        const GuestVa s = group::model_set(member, old);
        group::add_to(s + kSetAssigned, 0xFFFFFFFFu);
        store32(group::slot_word(member, slot), kNoSet);
        if (group::enabled(member)) {
            group::add_to(s + kSetEnabled, 0xFFFFFFFFu);
            group::set_current(*this, group::member_group(member), load32(s + kSetKind), 0, 0, self);
        }
    }
    if (set != kNoSet) {
        const GuestVa s = group::model_set(member, set);
        group::add_to(s + kSetAssigned, 1);
        if (group::enabled(member)) {
            group::add_to(s + kSetEnabled, 1);
            group::set_current(*this, group::member_group(member), load32(s + kSetKind), 0, 0, self);
        }
    }
    store32(group::slot_word(member, slot), set);
    cpu.eax = member;
    ret();
}

GUEST_FUNCTION(EngGroupMemberGetSlot, 0xFE124018) {
    cpu.eax = load32(group::slot_word(stack_arg32(0), stack_arg32(1)));
    ret();
}

// (member, node or 0) -> member: the old node's whole hierarchy and bone buffer go; a new node
// gets a bone buffer for its skeleton.
GUEST_FUNCTION(EngGroupMemberSetNode, 0x1725B1) {
    using namespace eng_group;
    constexpr GuestVa self = gva::EngGroupMemberSetNode;
    frame_enter();
    const GuestVa old = load32(arg32(0) + kMemberNode);
    if (old != 0) {
        group::destroy_hierarchy(*this, old, self);
        store32(arg32(0) + kMemberNode, 0);
        group::bone_buffer_free(*this, arg32(0) + kBones, self);
    }
    if (arg32(1) != 0) {
        store32(arg32(0) + kMemberNode, arg32(1));
        push32(arg32(1));
        call(gva::EngObjectGetSkeleton, self);
        pop_args(4);
        // A node without a skeleton leaves the buffer empty rather than sizing it by a count
        // read from guest address 4.
        if (cpu.eax != 0) group::bone_buffer_alloc(*this, arg32(0) + kBones, cpu.eax, self);
    }
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

GUEST_FUNCTION(EngGroupMemberGetNode, 0x172624, 0x17288D, 0x1B72F6) { group::get_word(eng_group::kMemberNode); }
GUEST_FUNCTION(EngGroupMemberIsEnabled, 0xFE12401C) { group::get_flag(eng_group::kEnabled); }
GUEST_FUNCTION(EngGroupMemberIsVisible, 0xFE124020) { group::get_flag(eng_group::kVisible); }
GUEST_FUNCTION(EngGroupMemberGetCastsShadow, 0xFE124028) { group::get_flag(eng_group::kCastsShadow); }

GUEST_FUNCTION(EngGroupMemberSetCastsShadow, 0xFE124024) {
    using namespace eng_group;
    const GuestVa member = stack_arg32(0);
    const uint32_t flags = load32(member + kMemberFlags);
    store32(member + kMemberFlags, stack_arg32(1) != 0 ? flags | kCastsShadow : flags & ~kCastsShadow);
    cpu.eax = member;
    ret();
}

// (member, pre, post, data) -> member.
GUEST_FUNCTION(EngGroupMemberSetCallbacks, 0x17274F) {
    using namespace eng_group;
    const GuestVa member = stack_arg32(0);
    store32(member + kPreDraw, stack_arg32(1));
    store32(member + kPostDraw, stack_arg32(2));
    store32(member + kDrawData, stack_arg32(3));
    cpu.eax = member;
    ret();
}

// (member, out pre, out post, out data) -> member; null outputs are skipped.
GUEST_FUNCTION(EngGroupMemberGetCallbacks, 0xFE12402C) {
    using namespace eng_group;
    const GuestVa member = stack_arg32(0);
    if (stack_arg32(1) != 0) store32(stack_arg32(1), load32(member + kPreDraw));
    if (stack_arg32(2) != 0) store32(stack_arg32(2), load32(member + kPostDraw));
    if (stack_arg32(3) != 0) store32(stack_arg32(3), load32(member + kDrawData));
    cpu.eax = member;
    ret();
}

// (member, four words): one darkness weight per recorded shadow.
GUEST_FUNCTION(EngGroupMemberSetShadowWords, 0xFE124030) {
    for (uint32_t i = 0; i < 4; ++i)
        store32(stack_arg32(0) + eng_group::kShadowWords + 4 * i, load32(stack_arg32(1) + 4 * i));
    ret();
}
GUEST_FUNCTION(EngGroupMemberGetShadowWords, 0xFE124034) {
    for (uint32_t i = 0; i < 4; ++i)
        store32(stack_arg32(1) + 4 * i, load32(stack_arg32(0) + eng_group::kShadowWords + 4 * i));
    ret();
}

GUEST_FUNCTION(EngGroupMemberSetLevel, 0xFE124038) { group::set_word(eng_group::kLevel); }
GUEST_FUNCTION(EngGroupMemberGetLevel, 0xFE12403C) { group::get_word(eng_group::kLevel); }
GUEST_FUNCTION(EngGroupMemberGetPrevLevel, 0xFE124040) { group::get_word(eng_group::kPrevLevel); }
GUEST_FUNCTION(EngGroupMemberSetFade, 0xFE124044) { group::set_word(eng_group::kFade); }
GUEST_FUNCTION(EngGroupMemberGetFade, 0xFE124048) {
    fld_f32(stack_arg32(0) + eng_group::kFade);
    ret();
}
// (record, value) -> record; also serves records other than members.
GUEST_FUNCTION(EngObjSetWord20, 0x172F42, 0x178653) { group::set_word(eng_group::kLevelRefresh); }
GUEST_FUNCTION(EngGroupMemberGetWord20, 0x172F53) { group::get_word(eng_group::kLevelRefresh); }

// (group, bits) -> group: records pending changes.
GUEST_FUNCTION(EngGroupSetPendingFlags, 0xFE124010) {
    const GuestVa group = stack_arg32(0);
    store32(group + eng_group::kPending, load32(group + eng_group::kPending) | stack_arg32(1));
    cpu.eax = group;
    ret();
}

// (group) -> the result of the last build run (the group, or 0 when it failed), 0 when no build
// was pending. Every pending bit is cleared, also after a failed build: the pieces that failed
// stay marked stale.
GUEST_FUNCTION(EngGroupApplyFlags, 0x172493) {
    using namespace eng_group;
    constexpr GuestVa self = gva::EngGroupApplyFlags;
    frame_enter();
    uint32_t result = 0;
    if ((load32(arg32(0) + kPending) & kPendingLists) != 0) result = call_cdecl(*this, gva::EngGroupBuildDerived, self, {arg32(0), kSelectAll, 0});
    if ((load32(arg32(0) + kPending) & kPendingBindings) != 0)
        result = call_cdecl(*this, gva::EngGroupBuildDerived, self, {arg32(0), 0, kSelectBindings});
    store32(arg32(0) + kPending, 0);
    cpu.eax = result;
    frame_leave();
    ret();
}
