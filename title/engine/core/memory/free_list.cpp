// The engine's memory table and its fixed-size record pools. Every byte the engine allocates
// goes through the four routines of the memory table; records of one size come from a free
// list that takes blocks from the table, keeps its free entries' addresses on a stack and grows
// one block at a time. All lists hang in one chain (sentinel at guest 0x3BD89C) so that the
// purge can reach them.
//
// Header of a list (40 bytes): +0 stack base, +4 stack top (base - 4 when empty), +8 first
// block, +12 block size, +16 entry size, +20 alignment mask, +24 entries per block, +28
// entries in all blocks, +32 / +36 chain links. A block starts with the address of the next
// block; its entries follow from block + 4 rounded up to the alignment.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/memory/free_list_steps.h"

GUEST_EXTERN(EngDefaultCalloc, 0x1B9F97)
GUEST_EXTERN(EngFreeListMake, 0x1B97AE)

namespace guest {
namespace {
using eng_steps::mem_alloc;
using eng_steps::mem_free;
using eng_steps::report_error;

using freeliststeps::out_of_memory_exit;
}  // namespace
}  // namespace guest

// (record of four routine addresses, or 0) -> 1. Empties the free-list chain first: the engine
// calls it once, before any list exists.
GUEST_FUNCTION(EngSetMemoryFuncs, 0x1B9F1F) {
    frame_enter();
    store32(eng::kFreeListChain + 0, eng::kFreeListChain);
    store32(eng::kFreeListChain + 4, eng::kFreeListChain);
    const GuestVa rec = arg32(0);
    if (rec != 0) {
        for (uint32_t i = 0; i < 4; ++i) store32(eng::kMemoryFuncs + 4 * i, load32(arg32(0) + 4 * i));
    } else {
        store32(eng::kMemAlloc, gva::CrtMalloc);
        store32(eng::kMemFree, gva::CrtFree);
        store32(eng::kMemRealloc, gva::CrtRealloc);
        store32(eng::kMemCalloc, gva::EngDefaultCalloc);
    }
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (count, element size) -> zeroed block from the run-time's malloc directly, or 0. A product
// beyond 32 bits is refused instead of allocating its wrapped remainder.
GUEST_FUNCTION(EngDefaultCalloc, 0x1B9F97) {
    frame_enter();
    const uint64_t bytes64 = uint64_t{arg32(0)} * arg32(1);
    if (bytes64 > 0xFFFFFFFFu) {
        cpu.eax = 0;
        frame_leave();
        ret();
        return;
    }
    const uint32_t bytes = static_cast<uint32_t>(bytes64);
    push32(bytes);
    call(gva::CrtMalloc, gva::EngDefaultCalloc);
    pop_args(4);
    const GuestVa block = cpu.eax;
    if (block != 0) {
        push32(bytes);
        push32(0);
        push32(block);
        call(gva::CrtMemset, gva::EngDefaultCalloc);
        pop_args(12);
    }
    cpu.eax = block;
    frame_leave();
    ret();
}

// () -> address of the memory table.
GUEST_FUNCTION(EngGetMemoryFuncs, 0x1B9700) {
    cpu.eax = eng::kMemoryFuncs;
    ret();
}

// (entry size, entries per block, alignment) -> EngFreeListMake of the same.
GUEST_FUNCTION(EngFreeListCreate, 0x1B978C) {
    frame_enter();
    push32(arg32(2));
    push32(arg32(1));
    push32(arg32(0));
    call(gva::EngFreeListMake, gva::EngFreeListCreate);
    pop_args(12);
    frame_leave();
    ret();
}

// (entry size, entries per block, alignment) -> new list linked first in the chain, or 0.
GUEST_FUNCTION(EngFreeListMake, 0x1B97AE) {
    constexpr GuestVa self = gva::EngFreeListMake;
    frame_enter(8);
    const GuestVa err = cpu.ebp - 8;
    const GuestVa list = mem_alloc(*this, 40, self);
    if (list == 0) return out_of_memory_exit(*this, err, 40, self);
    const int32_t asked = static_cast<int32_t>(arg32(2));
    const uint32_t align = asked > 1 ? static_cast<uint32_t>(asked) : 1u;
    store32(list + 20, align - 1);
    const uint32_t entry = (arg32(0) + align - 1) & ~(align - 1);
    store32(list + 16, entry);
    store32(list + 24, arg32(1));
    store32(list + 12, entry * arg32(1) + 4 + (align - 1));
    const GuestVa stack = mem_alloc(*this, 4, self);
    store32(list + 0, stack);
    if (stack == 0) {
        // The header is not in the chain yet.
        report_error(*this, err, 1, eng::kErrOutOfMemory, 1, 4, self);
        mem_free(*this, list, self);
        cpu.eax = 0;
        frame_leave();
        ret();
        return;
    }
    store32(list + 4, stack - 4);
    store32(list + 28, 0);
    store32(list + 8, 0);
    const GuestVa first = load32(eng::kFreeListChain);
    store32(list + 32, first);
    store32(list + 36, eng::kFreeListChain);
    store32(first + 4, list + 32);
    store32(eng::kFreeListChain, list + 32);
    cpu.eax = list;
    frame_leave();
    ret();
}

// (list) -> 1. Releases the stack, every block and the header; entries still taken are not
// visited.
GUEST_FUNCTION(EngFreeListDestroy, 0x1B970A) {
    constexpr GuestVa self = gva::EngFreeListDestroy;
    frame_enter();
    const GuestVa list = arg32(0);
    if (load32(list + 0) != 0) mem_free(*this, load32(list + 0), self);
    for (GuestVa block = load32(list + 8); block != 0;) {
        const GuestVa next = load32(block);
        mem_free(*this, block, self);
        block = next;
    }
    const GuestVa next_link = load32(list + 32), prev_link = load32(list + 36);
    store32(prev_link, next_link);
    store32(next_link + 4, prev_link);
    mem_free(*this, list, self);
    cpu.eax = 1;
    frame_leave();
    ret();
}

// The take and give-back routines, whose steps the free-list hooks' hot callers run in place.
GUEST_FUNCTION(EngFreeListAlloc, 0x1B9950) { free_list_alloc_steps(*this); }
static_assert(gva::EngFreeListAlloc == guest::freeliststeps::kEngFreeListAlloc);

GUEST_FUNCTION(EngFreeListFree, 0x1B992E) { free_list_free_steps(*this); }
static_assert(gva::EngFreeListFree == guest::freeliststeps::kEngFreeListFree);

// (list, callback, data) -> list. Calls callback(entry, data) for every entry that is not on
// the free stack, block by block from the newest.
GUEST_FUNCTION(EngFreeListForAll, 0x1B9E63) {
    constexpr GuestVa self = gva::EngFreeListForAll;
    frame_enter();
    const GuestVa list = arg32(0);
    for (GuestVa block = load32(list + 8); block != 0; block = load32(block)) {
        GuestVa entry = (block + 4 + load32(list + 20)) & ~load32(list + 20);
        const uint32_t per_block = load32(list + 24);
        for (uint32_t i = 0; i < per_block; ++i, entry += load32(list + 16)) {
            bool free = false;
            for (GuestVa p = load32(list + 0); p <= load32(list + 4); p += 4) {
                if (load32(p) == entry) {
                    free = true;
                    break;
                }
            }
            if (!free) {
                push32(arg32(2));
                push32(entry);
                call_indirect(arg32(1), self);
                pop_args(8);
            }
        }
    }
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}
