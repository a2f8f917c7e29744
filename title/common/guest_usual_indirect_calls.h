#pragma once
// The cdecl indirect call whose target is, in all but odd set-ups, one of a few routines the caller
// knows: a function word read from a record that names one of a handful of kinds (the particle
// kind tables of the effects). For each usual target its steps run in place on the caller's
// Routine while the word names it and the table holds it there (no hook or fake at the address,
// no special target there), as call_indirect_inline runs one usual target's; the target still
// goes into the ring of recent indirect targets. Any other target, or a hook or fake at a usual
// one, is called exactly as call_cdecl_indirect calls it. The arguments are pushed through the
// Routine either way, so steps run in place take them from host registers.
//
//   call_cdecl_indirect_usual<UsualTarget<kKindProgram, guest::KindProgram, 0, kind_program_steps>,
//                             UsualTarget<kOther, guest::Other, 0, other_steps>>(
//       rt, load32(entry), self, {child});
//
// The targets are tested in their order: put the most frequent first. A family of routines whose
// steps are one helper over each member's own data (the kinds of several effects built alike) is
// one UsualFamily: a table of its members, the target told from their addresses by a hash, and
// the one helper run in place on the member's data.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"

namespace guest {

// One usual target: its address, its host function, how many values it leaves on the x87 stack
// (1 for a float result) and its steps (nullptr: the body of its GUEST_FUNCTION, above the caller
// in the same file).
template <GuestVa Va, GuestFn Callee, int32_t Leaves = 0, void (*Steps)(Routine&) = nullptr>
struct UsualTarget {
    static constexpr GuestVa va = Va;
    // Runs the steps in place when target is this one and the table holds it; false otherwise.
    static bool run_if_held(Routine& rt, GuestVa target, GuestVa ret_va, std::initializer_list<uint32_t> args) {
        // The tests jump_indirect makes before it calls what the table holds, for the one address.
        if (target != Va || !icall_target_is_code(Va) || !dispatch_holds(Va, Callee)) return false;
        if (icall_special_in_code(Va)) [[unlikely]]
            return false;
        icall_ring_record(Va);
        // The ring's stores leave the table as it was found, so the in-place call need not test it
        // again.
        if (!dispatch_holds(Va, Callee)) __builtin_unreachable();
        rt.call_inline_pushing<Callee, Leaves, Steps>(Va, ret_va, args);
        return true;
    }
};

// A member of a family: its address, its host function and the data its steps take.
template <class Data>
struct FamilyMember {
    GuestVa va;
    GuestFn fn;
    Data data;
};

// The family whose members are the table Members (FamilyMember<Data>[]), each member's steps
// being Steps(rt, member.data), a helper of steps void(Routine&, const Data&) that ends with the
// member's ret, as its GUEST_FUNCTION runs it. They run on the caller's Routine as a call runs
// them: the arguments and the return address pushed, the steps, the arguments taken off; the steps
// read their frame from the guest stack, or take the words pushed (below).
template <const auto& Members, auto Steps>
struct UsualFamily {
    static constexpr size_t kCount = std::size(Members);
    using Data = std::remove_cvref_t<decltype(Members[0].data)>;
    // Steps of the form void(Routine&, const Data&, std::initializer_list<uint32_t>) are also
    // given the words pushed for them, the arguments in source order: nothing else runs between
    // the pushes and the steps, so steps that read their argument slots before any call through
    // the table may take them from there (the routine's own GUEST_FUNCTION reads its frame).
    static constexpr bool kTakesPushedWords =
        std::is_invocable_v<decltype(Steps), Routine&, const Data&, std::initializer_list<uint32_t>>;
    static_assert(kCount > 0);
    // The member of an address found by a multiplicative hash into a table of at least four slots
    // a member, its multiplier chosen at build time so that no two members share a slot: one
    // multiplication, one load and one compare, whatever the number of members.
    static constexpr uint32_t kSlotBits = [] {
        uint32_t bits = 2;
        while ((1u << bits) < 4 * kCount) ++bits;
        return bits;
    }();
    static constexpr uint32_t slot_of_(GuestVa va, uint32_t mul) { return (va * mul) >> (32 - kSlotBits); }
    static constexpr uint32_t kMul = [] {
        for (uint32_t mul = 0x9E3779B1u;; mul += 2) {
            bool apart = true;
            for (size_t i = 0; i < kCount; ++i)
                for (size_t j = i + 1; j < kCount; ++j)
                    apart = apart && slot_of_(Members[i].va, mul) != slot_of_(Members[j].va, mul);
            if (apart) return mul;
        }
    }();
    // An empty slot holds the first member's address, whose own slot it is not, so no target
    // that falls into the empty slot can equal it.
    struct Slots {
        GuestVa va[1u << kSlotBits];      // the member's address
        GuestFn fn[1u << kSlotBits];      // its host function
        const Data* data[1u << kSlotBits];  // its data
    };
    static constexpr Slots kSlots = [] {
        Slots t{};
        for (GuestVa& va : t.va) va = Members[0].va;
        for (GuestFn& fn : t.fn) fn = Members[0].fn;
        for (const Data*& data : t.data) data = &Members[0].data;
        for (size_t i = 0; i < kCount; ++i) {
            const uint32_t s = slot_of_(Members[i].va, kMul);
            t.va[s] = Members[i].va;
            t.fn[s] = Members[i].fn;
            t.data[s] = &Members[i].data;
        }
        return t;
    }();
    // Every member lies in the flat part of the dispatch table (title code).
    static constexpr bool flat_() {
        for (const auto& m : Members)
            if (m.va - kDispatchFirstVa >= kDispatchFlatSlots) return false;
        return true;
    }
    static_assert(flat_());
    static constexpr GuestVa kLowestVa = [] {
        GuestVa v = Members[0].va;
        for (const auto& m : Members) v = m.va < v ? m.va : v;
        return v;
    }();
    static constexpr GuestVa kHighestVa = [] {
        GuestVa v = Members[0].va;
        for (const auto& m : Members) v = m.va > v ? m.va : v;
        return v;
    }();
    // Whether target is a member's address (the first of held_member's tests).
    static bool is_member(GuestVa target) { return kSlots.va[slot_of_(target, kMul)] == target; }
    // The data of the member at target while its steps may run in place of a call there (the
    // table holds the member, no special target claims the address), else nullptr.
    static const Data* held_member(GuestVa target) {
        // The slot of target, which holds it when it is a member.
        const uint32_t s = slot_of_(target, kMul);
        if (kSlots.va[s] != target) return nullptr;
        // A member's address: the compiler may drop the tests that title code always passes.
        if (target < kLowestVa || target > kHighestVa) __builtin_unreachable();
        if (!icall_target_is_code(target) || g_dispatch_flat[target - kDispatchFirstVa] != kSlots.fn[s] ||
            icall_special_in_code(target))
            return nullptr;
        return kSlots.data[s];
    }
    static bool run_if_held(Routine& rt, GuestVa target, GuestVa ret_va, std::initializer_list<uint32_t> args) {
        const Data* member = held_member(target);
        if (member == nullptr) return false;
        const Data& data = *member;
        icall_ring_record(target);
        rt.known_frame.push_args(args);
        rt.known_frame.push32(ret_va);
        if constexpr (kTakesPushedWords)
            Steps(rt, data, args);
        else
            Steps(rt, data);
        pop_args(arg_bytes(args));
        return true;
    }
};

template <class... Usual>
inline uint32_t call_cdecl_indirect_usual(Routine& rt, GuestVa target, GuestVa ret_va,
                                          std::initializer_list<uint32_t> args = {}) {
    if ((Usual::run_if_held(rt, target, ret_va, args) || ...)) [[likely]]
        return cpu.eax;
    rt.known_frame.push_args(args);
    rt.call_indirect(target, ret_va);
    pop_args(arg_bytes(args));
    return cpu.eax;
}

}  // namespace guest
