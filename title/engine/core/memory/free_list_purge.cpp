// Gives back to the memory table the blocks of a free list whose entries are all free: the
// free stack and the block chain are sorted by address and walked together. Lists stay usable;
// afterwards the remaining free addresses lie in ascending order, so takes hand out the highest
// first.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"

GUEST_EXTERN(EngFreeListCompareAddr, 0x1B9B5C)
GUEST_EXTERN(EngFreeListSortBlocks, 0x1B9B7E)
GUEST_EXTERN(EngFreeListReleaseEmptyBlocks, 0x1B9BF4)
GUEST_EXTERN(EngFreeListPurge, 0x1B9AF3)
GUEST_EXTERN(EngFreeListPurgeAll, 0x1B9E07)

// (list) -> bytes given back.
GUEST_FUNCTION(EngFreeListPurge, 0x1B9AF3) {
    constexpr GuestVa self = gva::EngFreeListPurge;
    frame_enter();
    const GuestVa list = arg32(0);
    if (load32(list + 4) < load32(list + 0)) {
        cpu.eax = 0;
        frame_leave();
        ret();
        return;
    }
    push32(gva::EngFreeListCompareAddr);
    push32(4);
    push32((load32(list + 4) - load32(list + 0)) / 4 + 1);
    push32(load32(list + 0));
    call(gva::CrtQsort, self);
    pop_args(16);
    push32(arg32(0));
    call(gva::EngFreeListSortBlocks, self);
    pop_args(4);
    push32(arg32(0));
    call(gva::EngFreeListReleaseEmptyBlocks, self);
    pop_args(4);
    frame_leave();
    ret();
}

// (address of element a, address of element b) -> below 0, 0 or above 0 as a is below, equal to
// or above b. Addresses are compared unsigned: their plain difference would misorder addresses
// more than 2 GB apart, and the release walk would then free blocks with entries still taken.
GUEST_FUNCTION(EngFreeListCompareAddr, 0x1B9B5C) {
    const uint32_t a = load32(stack_arg32(0)), b = load32(stack_arg32(1));
    cpu.eax = a < b ? 0xFFFFFFFFu : a > b ? 1u : 0u;
    ret();
}

// (list): the block chain into ascending address order by exchange passes.
GUEST_FUNCTION(EngFreeListSortBlocks, 0x1B9B7E) {
    frame_enter();
    const GuestVa list = arg32(0);
    bool exchanged = true;
    while (exchanged) {
        exchanged = false;
        GuestVa link = list + 8;
        GuestVa current = load32(link);
        while (load32(current) != 0) {
            const GuestVa next = load32(current);
            if (next < current) {
                store32(link, next);
                store32(current, load32(next));
                store32(next, current);
                link = next;
                exchanged = true;
            } else {
                link = current;
                current = next;
            }
        }
    }
    frame_leave();
    ret();
}

// (list) -> bytes given back. Walks the sorted blocks and the sorted free stack together and
// releases every block whose first and last entries, and so all between, are free.
GUEST_FUNCTION(EngFreeListReleaseEmptyBlocks, 0x1B9BF4) {
    constexpr GuestVa self = gva::EngFreeListReleaseEmptyBlocks;
    frame_enter();
    const GuestVa list = arg32(0);
    uint32_t released = 0;
    GuestVa previous = 0;
    GuestVa current = load32(list + 8);
    GuestVa cursor = load32(list + 0);
    while (current != 0) {
        const uint32_t entry = load32(list + 16), per_block = load32(list + 24);
        const GuestVa last = (current + load32(list + 12) - entry) & ~load32(list + 20);
        const GuestVa first = last - (per_block - 1) * entry;
        while (cursor <= load32(list + 4) && load32(cursor) < first) cursor += 4;
        if (cursor > load32(list + 4)) break;
        const GuestVa last_slot = cursor + (per_block - 1) * 4;
        if (load32(cursor) == first && last_slot <= load32(list + 4) && load32(last_slot) == last) {
            const GuestVa next = load32(current);
            eng_steps::mem_free(*this, current, self);
            if (previous != 0)
                store32(previous, next);
            else
                store32(list + 8, next);
            released += load32(list + 12);
            const GuestVa top = load32(list + 4);
            for (GuestVa p = cursor + per_block * 4; p <= top; p += 4) store32(p - per_block * 4, load32(p));
            store32(list + 4, top - per_block * 4);
            store32(list + 28, load32(list + 28) - per_block);
            current = next;
        } else {
            previous = current;
            current = load32(current);
        }
    }
    cpu.eax = released;
    frame_leave();
    ret();
}

// () -> bytes given back by every list of the chain.
GUEST_FUNCTION(EngFreeListPurgeAll, 0x1B9E07) {
    constexpr GuestVa self = gva::EngFreeListPurgeAll;
    frame_enter();
    uint32_t total = 0;
    for (GuestVa link = load32(eng::kFreeListChain); link != eng::kFreeListChain; link = load32(link)) {
        push32(link - 32);
        call(gva::EngFreeListPurge, self);
        pop_args(4);
        if (static_cast<int32_t>(cpu.eax) > 0) total += cpu.eax;
    }
    cpu.eax = total;
    frame_leave();
    ret();
}

// () -> the bytes EngFreeListPurgeAll gave back.
GUEST_FUNCTION(EngReleaseUnusedMemory, 0x1B9DE2) {
    constexpr GuestVa self = gva::EngReleaseUnusedMemory;
    frame_enter();
    call(gva::EngFreeListPurgeAll, self);  // 0 + its total, in eax
    frame_leave();
    ret();
}
