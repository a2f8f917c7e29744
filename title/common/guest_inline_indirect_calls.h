#pragma once
// The indirect call whose usual target the caller knows: a callback word or a hook slot that
// holds, in all but odd set-ups, one routine whose steps the caller can see. While the word names
// that routine and the table holds it (no hook or fake at the address, no special target there),
// its steps run in place on the caller's Routine, as Routine::call_inline runs a direct callee's;
// the target still goes into the ring of recent indirect targets. Any other target, or a hook or
// fake at the usual one, is called exactly as call_indirect calls it.
//
//   push32(entry); push32(list);
//   call_indirect_inline<guest::EngFreeListFree, 0, free_list_free_steps>(
//       rt, load32(eng::kReturnHook), kEngFreeListFree, self);
//   pop_args(8);
//
// The number is how many values the callee leaves on the x87 stack (1 for a float result).
#include <cstdint>

#include "host/core/translated.h"

namespace guest {

template <GuestFn Callee, int32_t Leaves, void (*Steps)(Routine&)>
inline void call_indirect_inline(Routine& rt, GuestVa target, GuestVa usual, GuestVa ret_va) {
    // The tests jump_indirect makes before it calls what the table holds, for the one address.
    if (target == usual && dispatch_holds(usual, Callee) && icall_target_is_code(usual) &&
        !icall_special_in_code(usual)) [[likely]] {
        icall_ring_record(usual);
        // The ring's stores leave the table as it was found, so the in-place call need not test it
        // again.
        if (!dispatch_holds(usual, Callee)) __builtin_unreachable();
        rt.call_inline<Callee, Leaves, Steps>(usual, ret_va);
    } else {
        rt.call_indirect(target, ret_va);
    }
}

}  // namespace guest
