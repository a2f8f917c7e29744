// The group's derived draw lists: for the model sets of kind 1 and of kind 2 one 16-byte entry
// per set with enabled users {pair capacity, pairs filled, set, first pair}, followed in the same
// block by 8-byte pairs {kind 1: the bone matrix the set's model hangs on, kind 2: the member's
// bone palette; the member}. A stage 4 without data and the texture bindings complete the
// pieces; each has a current flag, and the header's +24 says whether all four are current.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/skeleton/eng_skeleton.h"
#include "title/engine/upper/group/group_names.h"

GUEST_EXTERN(EngObjectGetSkeleton, 0x19E615)
GUEST_EXTERN(EngSkeletonGetMatrices, 0x19E5B3)
GUEST_EXTERN(EngSkeletonIdToIndex, 0x19FE51)

namespace guest::group {
namespace {
using namespace eng_group;

constexpr uint32_t kEntrySize = 16, kPairSize = 8;
constexpr uint32_t kEntryCapacity = 0, kEntryFilled = 4, kEntrySet = 8, kEntryPairs = 12;

// The three words of a kind list, and its selection bit.
struct KindList {
    uint32_t bit, current, count, entries;
};
constexpr KindList kKind1{0x1, kKind1Current, kKind1Count, kKind1Entries};
constexpr KindList kKind2{0x2, kKind2Current, kKind2Count, kKind2Entries};

void release_list(Routine& rt, GuestVa group, const KindList& list, GuestVa self) {
    store32(group + list.current, 0);
    store32(group + list.count, 0);
    if (load32(group + list.entries) != 0) eng_steps::mem_free(rt, load32(group + list.entries), self);
    store32(group + list.entries, 0);
    if (list.bit == kKind2.bit) store32(group + kBindData, 0);
}

void release_stage4(GuestVa group) { store32(group + kStage4Current, 0); }

void release_bindings(Routine& rt, GuestVa group, GuestVa self) {
    store32(group + kBindingsCurrent, 0);
    store32(group + kBindingCount, 0);
    if (load32(group + kBindings) != 0) eng_steps::mem_free(rt, load32(group + kBindings), self);
    store32(group + kBindings, 0);
}

// The pair a member adds for one of its slots to the set's entry; false for none.
bool pair_value(Routine& rt, const KindList& list, GuestVa member, GuestVa set, GuestVa skeleton, GuestVa matrices,
                uint32_t& value, GuestVa self) {
    if (list.bit == kKind2.bit) {
        value = load32(member + kBones + kBoneAligned);
        return true;
    }
    const int32_t id = EngObjectGetSkeletonId(load32(load32(set) + kModelNode));
    const int32_t bone = static_cast<int32_t>(call_cdecl(rt, gva::EngSkeletonIdToIndex, self, {skeleton, static_cast<uint32_t>(id)}));
    // A bone id the member's skeleton lacks adds no pair, rather than one 64 bytes before the
    // matrices; the entry then stays below its capacity.
    if (bone < 0) return false;
    value = matrices + 64 * static_cast<uint32_t>(bone);
    return true;
}

GuestVa build_list(Routine& rt, GuestVa group, const KindList& list, GuestVa self) {
    const uint32_t m = load32(group + kSetCount);
    const GuestVa sets = load32(group + kSets);
    uint32_t entries = 0, pairs = 0;
    for (uint32_t s = 0; s < m; ++s) {
        const GuestVa set = sets + kSetSize * s;
        // The kind-2 models' bone-palette data: the skin of the first kind-2 set's slot-0 model.
        if (list.bit == kKind2.bit && load32(group + kBindData) == 0 && load32(set + kSetKind) == 2 &&
            load32(set) != 0)
            store32(group + kBindData, call_cdecl(rt, gva::EngGeometryGetSkin, self, {load32(load32(set) + kModelGeometry)}));
        if (load32(set + kSetKind) == list.bit && load32(set + kSetEnabled) != 0) {
            ++entries;
            pairs += load32(set + kSetEnabled);
        }
    }
    if (pairs == 0) {
        store32(group + list.entries, 0);
        store32(group + list.count, 0);
        set_current(rt, group, list.bit, 0, 1, self);
        return group;
    }
    const GuestVa index = alloc_zeroed(rt, 4 * m, self);
    if (index == 0) {
        report_no_memory(rt, 4 * m, self);
        return 0;
    }
    const uint32_t bytes = kEntrySize * entries + kPairSize * pairs;
    const GuestVa block = alloc_zeroed(rt, bytes, self);
    if (block == 0) {
        eng_steps::mem_free(rt, index, self);
        report_no_memory(rt, bytes, self);
        return 0;
    }
    store32(group + list.entries, block);
    store32(group + list.count, entries);
    store32(group + list.current, 0);

    GuestVa next_pair = block + kEntrySize * entries;
    uint32_t filled = 0;
    for (uint32_t s = 0; s < m && filled < entries; ++s) {
        const GuestVa set = sets + kSetSize * s;
        store32(index + 4 * s, filled);
        if (load32(set + kSetKind) != list.bit || load32(set + kSetEnabled) == 0) continue;
        const GuestVa entry = block + kEntrySize * filled;
        store32(entry + kEntryCapacity, load32(set + kSetEnabled));
        store32(entry + kEntryFilled, 0);
        store32(entry + kEntrySet, set);
        store32(entry + kEntryPairs, next_pair);
        next_pair += kPairSize * load32(set + kSetEnabled);
        ++filled;
    }

    const GuestVa members = load32(group + kMembers);
    for (uint32_t i = 0; i < load32(group + kMemberCount); ++i) {
        const GuestVa member = members + kMemberSize * i;
        if ((load32(member + kMemberFlags) & kEnabled) == 0 || (load32(member + kMemberKinds) & list.bit) == 0) continue;
        GuestVa skeleton = 0, matrices = 0;
        if (list.bit == kKind1.bit) {
            skeleton = call_cdecl(rt, gva::EngObjectGetSkeleton, self, {load32(member + kMemberNode)});
            matrices = call_cdecl(rt, gva::EngSkeletonGetMatrices, self, {skeleton});
        }
        for (uint32_t k = 0; k < load32(group + kSlotCount); ++k) {
            const uint32_t s = load32(load32(member + kMemberSlots) + 4 * k);
            if (s == kNoSet || load32(sets + kSetSize * s + kSetKind) != list.bit) continue;
            uint32_t value = 0;
            if (!pair_value(rt, list, member, sets + kSetSize * s, skeleton, matrices, value, self)) continue;
            const GuestVa entry = block + kEntrySize * load32(index + 4 * s);
            const uint32_t at = load32(entry + kEntryFilled);
            // Counts that disagree with the slots never write past the entry's pairs.
            if (at >= load32(entry + kEntryCapacity)) continue;
            store32(load32(entry + kEntryPairs) + kPairSize * at, value);
            store32(load32(entry + kEntryPairs) + kPairSize * at + 4, member);
            store32(entry + kEntryFilled, at + 1);
        }
    }
    eng_steps::mem_free(rt, index, self);
    set_current(rt, group, list.bit, 0, 1, self);
    return group;
}

}  // namespace

GuestVa build_bindings(Routine& rt, GuestVa group, GuestVa self);

// The selected flags take the value; +24 says whether all four are current.
void set_flags(GuestVa group, uint32_t bits, uint32_t bits2, uint32_t value) {
    if (bits & 0x1) store32(group + kKind1Current, value);
    if (bits & 0x2) store32(group + kKind2Current, value);
    if (bits & 0x4) store32(group + kStage4Current, value);
    if (bits2 & kSelectBindings) store32(group + kBindingsCurrent, value);
    const bool all = load32(group + kKind1Current) != 0 && load32(group + kKind2Current) != 0 &&
                     load32(group + kStage4Current) != 0 && load32(group + kBindingsCurrent) != 0;
    store32(group + kAllCurrent, all ? 1 : 0);
}

// Each selected stale piece released and rebuilt; a failure does not stop the later pieces.
GuestVa build_derived(Routine& rt, GuestVa group, uint32_t bits, uint32_t bits2, GuestVa self) {
    bool ok = true;
    for (const KindList* list : {&kKind1, &kKind2}) {
        if ((bits & list->bit) == 0 || load32(group + list->current) != 0) continue;
        release_list(rt, group, *list, self);
        ok = build_list(rt, group, *list, self) == group && ok;
    }
    if ((bits & 0x4) != 0 && load32(group + kStage4Current) == 0) {
        release_stage4(group);
        set_current(rt, group, 0x4, 0, 1, self);
    }
    if ((bits2 & kSelectBindings) != 0 && load32(group + kBindingsCurrent) == 0) {
        release_bindings(rt, group, self);
        ok = build_bindings(rt, group, self) == group && ok;
    }
    return ok ? group : 0;
}

// The selected pieces marked stale and released whatever their flags.
GuestVa release_derived(Routine& rt, GuestVa group, uint32_t bits, uint32_t bits2, GuestVa self) {
    set_current(rt, group, bits, bits2, 0, self);
    GuestVa result = 0;
    for (const KindList* list : {&kKind1, &kKind2}) {
        if ((bits & list->bit) == 0) continue;
        release_list(rt, group, *list, self);
        result = group;
    }
    if (bits & 0x4) {
        release_stage4(group);
        result = group;
    }
    if (bits2 & kSelectBindings) {
        release_bindings(rt, group, self);
        result = group;
    }
    return result;
}
}  // namespace guest::group

GUEST_FUNCTION(EngGroupSetCurrent, 0xFE124100) {
    group::set_flags(stack_arg32(0), stack_arg32(1), stack_arg32(2), stack_arg32(3));
    cpu.eax = stack_arg32(0);
    ret();
}

// (group, bits, bits2) -> group, or 0 when a build failed.
GUEST_FUNCTION(EngGroupBuildDerived, 0xFE124104) {
    cpu.eax = group::build_derived(*this, stack_arg32(0), stack_arg32(1), stack_arg32(2), gva::EngGroupBuildDerived);
    ret();
}

// (group, bits, bits2) -> the group when a release ran, else 0.
GUEST_FUNCTION(EngGroupReleaseDerived, 0xFE124108) {
    cpu.eax =
        group::release_derived(*this, stack_arg32(0), stack_arg32(1), stack_arg32(2), gva::EngGroupReleaseDerived);
    ret();
}
