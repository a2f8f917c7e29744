#pragma once
// The steps of the free lists' take and give-back routines, which hot callers of other files run
// in place of their calls through the engine's free-list hooks (call_indirect_inline,
// title/common/guest_inline_indirect_calls.h) while the hook names them and no hook or fake sits
// at the address. Each routine's GUEST_FUNCTION runs the same helper, so the steps exist once.
// (The layout of a list's header: title/engine/core/memory/free_list.cpp.)
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_inline_indirect_calls.h"
#include "title/engine/core/globals/eng_globals.h"

namespace guest {
void EngFreeListAlloc();
void EngFreeListFree();

namespace freeliststeps {
// The routines' entries, which their calls push as the return address, and the hooks' usual
// targets.
inline constexpr GuestVa kEngFreeListAlloc = 0x1B9950, kEngFreeListFree = 0x1B992E;

// An allocation failed: {1, out of memory} with the byte count, result 0, return.
inline void out_of_memory_exit(Routine& rt, GuestVa err, uint32_t bytes, GuestVa self) {
    eng_steps::report_error(rt, err, 1, eng::kErrOutOfMemory, 1, bytes, self);
    cpu.eax = 0;
    frame_leave();
    ret();
}

// Address of the highest entry of a block.
inline uint32_t last_entry(GuestVa list, GuestVa block) {
    return (block + load32(list + 12) - load32(list + 16)) & ~load32(list + 20);
}

// The growth of an empty list by one block and one new stack for all its entries; a failed
// growth reports, answers 0 and returns from the routine (false), leaving the list as it was.
inline bool grow(Routine& rt, GuestVa list, GuestVa err, GuestVa self) {
    using eng_steps::mem_alloc;
    using eng_steps::mem_free;
    const uint32_t block_size = load32(list + 12);
    const GuestVa block = mem_alloc(rt, block_size, self);
    if (block == 0) {
        out_of_memory_exit(rt, err, block_size, self);
        return false;
    }
    const uint32_t per_block = load32(list + 24);
    const uint32_t stack_bytes = (load32(list + 28) + per_block) * 4;
    const GuestVa stack = mem_alloc(rt, stack_bytes, self);
    if (stack == 0) {
        eng_steps::report_error(rt, err, 1, eng::kErrOutOfMemory, 1, stack_bytes, self);
        mem_free(rt, block, self);  // the list stays as it was
        cpu.eax = 0;
        frame_leave();
        ret();
        return false;
    }
    mem_free(rt, load32(list + 0), self);
    store32(list + 0, stack);
    store32(list + 28, load32(list + 28) + per_block);
    store32(block, load32(list + 8));
    store32(list + 8, block);
    const GuestVa last = last_entry(list, block);
    const uint32_t entry = load32(list + 16);
    for (uint32_t k = 0; k < per_block; ++k) store32(stack + 4 * k, last - k * entry);
    store32(list + 4, stack + (per_block - 1) * 4);
    return true;
}
}  // namespace freeliststeps

// EngFreeListAlloc(list) -> an entry, or 0. An empty stack grows the list by one block and one
// new stack for all its entries; a failed growth leaves the list as it was.
inline void free_list_alloc_steps(Routine& rt) {
    constexpr GuestVa self = freeliststeps::kEngFreeListAlloc;
    frame_enter(8);
    const GuestVa err = cpu.ebp - 8;
    const GuestVa list = arg32(0);
    if (load32(list + 4) < load32(list + 0)) [[unlikely]] {
        if (!freeliststeps::grow(rt, list, err, self)) return;
    }
    const GuestVa top = load32(list + 4);
    cpu.eax = load32(top);
    store32(list + 4, top - 4);
    frame_leave();
    ret();
}

// EngFreeListFree(list, entry) -> list
inline void free_list_free_steps(Routine&) {
    frame_enter();
    const GuestVa list = arg32(0);
    const GuestVa top = load32(list + 4) + 4;
    store32(list + 4, top);
    store32(top, arg32(1));
    cpu.eax = list;
    frame_leave();
    ret();
}

namespace eng_steps {
// push list / call [take hook] / add esp, 4, the hook read at the moment of the call: an entry
// of the list, or 0. While the hook names EngFreeListAlloc its steps run in place.
inline uint32_t take_entry(Routine& rt, GuestVa list, GuestVa return_va) {
    push32(list);
    call_indirect_inline<guest::EngFreeListAlloc, 0, free_list_alloc_steps>(
        rt, load32(eng::kTakeHook), freeliststeps::kEngFreeListAlloc, return_va);
    pop_args(4);
    return cpu.eax;
}
// push entry / push list / call [return hook] / add esp, 8, the same way. While the hook names
// EngFreeListFree its steps run in place.
inline uint32_t give_back_entry(Routine& rt, GuestVa list, GuestVa entry, GuestVa return_va) {
    push32(entry);
    push32(list);
    call_indirect_inline<guest::EngFreeListFree, 0, free_list_free_steps>(
        rt, load32(eng::kReturnHook), freeliststeps::kEngFreeListFree, return_va);
    pop_args(8);
    return cpu.eax;
}
}  // namespace eng_steps
}  // namespace guest
