// The engine arena: the storage of render-pipeline arrays and of node bodies' scratch buffers.
// Large regions from the memory table are cut into blocks behind 32-byte headers; free blocks
// are listed in an unordered table searched first-fit from its end. A reset empties every
// region in one step.
//
// Arena (28 bytes): +0 region size, +4 newest region, +8 first block of the chain, +12 free
// table, +16 its capacity, +20 entries in use, +24 dirty flag (set by every allocation).
// Region: +0 data (128-aligned), +4 data size, +8 next (older) region.
// Block header: +0 previous, +4 next, +8 size of the caller's part, +12 free entry or 0.
// Free entry (8 bytes): +0 size, +4 block header.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/pipeline/pipeline_steps.h"
#include "title/engine/driver/arena.h"

GUEST_EXTERN(EngArenaTakeFreeEntry, 0x1C572D)
GUEST_EXTERN(EngArenaDropFreeEntry, 0x1C5839)
GUEST_EXTERN(EngArenaAlloc, 0x1C588A)
GUEST_EXTERN(EngArenaFree, 0x1C5540)
GUEST_EXTERN(EngArenaGrow, 0x1C596C)
GUEST_EXTERN(EngArenaRegionCreate, 0x1C5A73)
GUEST_EXTERN(EngArenaRegionFree, 0x1C5ABD)
GUEST_EXTERN(EngArenaRegionFormat, 0x1C5AD5)
GUEST_EXTERN(EngArenaAllocFromEntry, 0x1C5BD5)
GUEST_EXTERN(EngArenaGrowBlock, 0x1C5D5A)
GUEST_EXTERN(EngArenaShrinkBlock, 0x1C5F03)
GUEST_EXTERN(EngArenaResize, 0x1C5CD7)
GUEST_EXTERN(EngArenaReset, 0x1C5FAB)

namespace guest {
namespace {
using eng_steps::mem_alloc;
using eng_steps::mem_free;
using eng_steps::report_error;
using pipe_steps::call_args;
using pipe_steps::call_indirect_args;
using pipe_steps::leave_with;
using namespace eng::arena;

// Out of memory with the byte count; the caller returns 0.
void report_oom(Routine& rt, uint32_t bytes, GuestVa self) {
    report_error(rt, cpu.ebp - 8, 1, eng::kErrOutOfMemory, 1, bytes, self);
}

// Cuts a free block of free_size bytes, described by entry, off behind the first size bytes of
// block h and links it between h and h's successor.
void split_off(GuestVa h, uint32_t size, uint32_t free_size, GuestVa entry) {
    const GuestVa cut = h + kHeader + size;
    store32(cut + kBlockPrev, h);
    store32(cut + kBlockNext, load32(h + kBlockNext));
    store32(cut + kBlockSize, free_size);
    store32(cut + kBlockEntry, entry);
    store32(h + kBlockSize, size);
    store32(h + kBlockNext, cut);
    if (load32(cut + kBlockNext) != 0) store32(load32(cut + kBlockNext) + kBlockPrev, cut);
    store32(entry + kEntryBlock, cut);
    store32(entry + kEntrySize, free_size);
}
}  // namespace
}  // namespace guest

// (arena) -> a new entry appended to the free table (contents not set), or 0 when the table
// cannot grow. A moved table has the back pointers of its blocks rewritten.
GUEST_FUNCTION(EngArenaTakeFreeEntry, 0x1C572D) {
    frame_enter(8);
    const GuestVa arena = arg32(0);
    if (load32(arena + kCount) >= load32(arena + kCapacity)) {
        store32(arena + kCapacity, load32(arena + kCapacity) + 32);
        const uint32_t bytes = load32(arena + kCapacity) * 8;
        const GuestVa table = call_indirect_args(*this, load32(eng::kMemRealloc), gva::EngArenaTakeFreeEntry,
                                                 load32(arena + kTable), bytes);
        if (table == 0) {
            report_oom(*this, bytes, gva::EngArenaTakeFreeEntry);
            store32(arena + kCapacity, load32(arena + kCapacity) - 32);
            return leave_with(0);
        }
        if (table != load32(arena + kTable) && load32(arena + kCount) != 0) {
            for (uint32_t i = 0; i < load32(arena + kCount); ++i)
                store32(load32(table + 8 * i + kEntryBlock) + kBlockEntry, table + 8 * i);
        }
        store32(arena + kTable, table);
    }
    const GuestVa entry = load32(arena + kTable) + 8 * load32(arena + kCount);
    store32(arena + kCount, load32(arena + kCount) + 1);
    leave_with(entry);
}

// (arena, entry): the last entry moves into the dropped one's place.
GUEST_FUNCTION(EngArenaDropFreeEntry, 0x1C5839) {
    frame_enter();
    const GuestVa arena = arg32(0), entry = arg32(1);
    const GuestVa last = load32(arena + kTable) + load32(arena + kCount) * 8 - 8;
    if (entry != last) {
        store32(entry + kEntrySize, load32(last + kEntrySize));
        store32(entry + kEntryBlock, load32(last + kEntryBlock));
        store32(load32(entry + kEntryBlock) + kBlockEntry, entry);
    }
    store32(arena + kCount, load32(arena + kCount) - 1);
    frame_leave();
    ret();
}

// (data size) -> a region record at the start of a fresh allocation, or 0.
GUEST_FUNCTION(EngArenaRegionCreate, 0x1C5A73) {
    frame_enter();
    const GuestVa region = mem_alloc(*this, arg32(0) + 139, gva::EngArenaRegionCreate);
    if (region != 0) {
        store32(region + kRegionData, (region + 139) & ~127u);
        store32(region + kRegionSize, arg32(0));
        store32(region + kRegionNext, 0);
    }
    leave_with(region);
}

GUEST_FUNCTION(EngArenaRegionFree, 0x1C5ABD) {
    frame_enter();
    if (arg32(0) != 0) mem_free(*this, arg32(0), gva::EngArenaRegionFree);
    frame_leave();
    ret();
}

// (region, region whose end sentinel it follows or 0, arena) -> 1, or 0 without a free entry.
// The region becomes: start sentinel, one free block, end sentinel.
GUEST_FUNCTION(EngArenaRegionFormat, 0x1C5AD5) {
    frame_enter();
    push32(arg32(2));
    call(gva::EngArenaTakeFreeEntry, gva::EngArenaRegionFormat);
    pop_args(4);
    const GuestVa entry = cpu.eax;
    if (entry == 0) return leave_with(0);
    const GuestVa region = arg32(0);
    const GuestVa start = load32(region + kRegionData);
    const GuestVa first = start + kHeader;
    const GuestVa end = start + load32(region + kRegionSize) - kHeader;
    store32(start + kBlockPrev, 0);
    store32(start + kBlockNext, 0);
    store32(start + kBlockSize, 0);
    store32(start + kBlockEntry, 0);
    for (uint32_t i = 0; i < kHeader; i += 4) store32(end + i, load32(start + i));
    store32(start + kBlockNext, first);
    store32(first + kBlockPrev, start);
    store32(first + kBlockNext, end);
    store32(end + kBlockPrev, first);
    store32(first + kBlockSize, end - (first + kHeader));
    store32(first + kBlockEntry, entry);
    store32(entry + kEntryBlock, first);
    store32(entry + kEntrySize, load32(first + kBlockSize));
    const GuestVa before = arg32(1);
    if (before != 0) {
        const GuestVa before_end = load32(before + kRegionData) + load32(before + kRegionSize) - kHeader;
        store32(before_end + kBlockNext, start);
        store32(start + kBlockPrev, before_end);
    }
    leave_with(1);
}

// (arena, entry, size: a multiple of 32 that the entry holds) -> the block's address. A rest
// below 256 bytes stays with the block; a larger one is split off as a free block that keeps
// the entry.
GUEST_FUNCTION(EngArenaAllocFromEntry, 0x1C5BD5) {
    frame_enter();
    const GuestVa arena = arg32(0), entry = arg32(1);
    const uint32_t size = arg32(2);
    const GuestVa header = load32(entry + kEntryBlock);
    const uint32_t rest = load32(entry + kEntrySize) - size;
    if (rest < kMinSplit) {
        call_args(*this, gva::EngArenaDropFreeEntry, gva::EngArenaAllocFromEntry, arena, entry);
    } else {
        split_off(header, size, rest - kHeader, entry);
    }
    store32(header + kBlockEntry, 0);
    leave_with(header + kHeader);
}

// (arena, size) -> the free block of a new region chained after the newest one, or 0.
GUEST_FUNCTION(EngArenaGrow, 0x1C596C) {
    frame_enter();
    const GuestVa arena = arg32(0);
    uint32_t n = arg32(1) + 96;
    if (n < load32(arena + kRegionSizeWord)) n = load32(arena + kRegionSizeWord);
    push32(n);
    call(gva::EngArenaRegionCreate, gva::EngArenaGrow);
    pop_args(4);
    const GuestVa region = cpu.eax;
    if (region == 0) return leave_with(0);
    if (call_args(*this, gva::EngArenaRegionFormat, gva::EngArenaGrow, region, load32(arena + kFirstRegion), arena) ==
        0) {
        push32(region);
        call(gva::EngArenaRegionFree, gva::EngArenaGrow);
        pop_args(4);
        return leave_with(0);
    }
    store32(region + kRegionNext, load32(arena + kFirstRegion));
    store32(arena + kFirstRegion, region);
    leave_with(load32(region + kRegionData) + kHeader);
}

// (arena, size) -> a block of at least size bytes rounded up to 32, or 0 (out of memory).
GUEST_FUNCTION(EngArenaAlloc, 0x1C588A) {
    frame_enter(8);
    const GuestVa arena = arg32(0);
    if (arg32(1) > kMaxRequest) {
        report_oom(*this, arg32(1), gva::EngArenaAlloc);
        return leave_with(0);
    }
    const uint32_t size = (arg32(1) + 31) & ~31u;
    for (uint32_t i = load32(arena + kCount); i-- > 0;) {
        const GuestVa entry = load32(arena + kTable) + 8 * i;
        if (load32(entry + kEntrySize) >= size) {
            store32(arena + kDirty, 1);
            return leave_with(call_args(*this, gva::EngArenaAllocFromEntry, gva::EngArenaAlloc, arena, entry, size));
        }
    }
    const GuestVa header = call_args(*this, gva::EngArenaGrow, gva::EngArenaAlloc, arena, size);
    if (header == 0) {
        report_oom(*this, size, gva::EngArenaAlloc);
        return leave_with(0);
    }
    store32(arena + kDirty, 1);
    leave_with(
        call_args(*this, gva::EngArenaAllocFromEntry, gva::EngArenaAlloc, arena, load32(header + kBlockEntry), size));
}

// (arena, address): merges with free neighbours inside the region; a block that gets no entry
// stays in use until the next reset.
GUEST_FUNCTION(EngArenaFree, 0x1C5540) {
    frame_enter();
    const GuestVa arena = arg32(0);
    const GuestVa h = arg32(1) - kHeader;
    const GuestVa prev = load32(h + kBlockPrev), next = load32(h + kBlockNext);
    const bool prev_free = prev != 0 && load32(prev + kBlockEntry) != 0;
    const bool next_free = next != 0 && load32(next + kBlockEntry) != 0;
    if (prev_free && next_free) {
        call_args(*this, gva::EngArenaDropFreeEntry, gva::EngArenaFree, arena, load32(next + kBlockEntry));
        store32(prev + kBlockSize,
                load32(prev + kBlockSize) + load32(h + kBlockSize) + load32(next + kBlockSize) + 2 * kHeader);
        store32(load32(prev + kBlockEntry) + kEntrySize, load32(prev + kBlockSize));
        store32(prev + kBlockNext, load32(next + kBlockNext));
        if (load32(prev + kBlockNext) != 0) store32(load32(prev + kBlockNext) + kBlockPrev, prev);
    } else if (prev_free) {
        store32(prev + kBlockSize, load32(prev + kBlockSize) + load32(h + kBlockSize) + kHeader);
        store32(load32(prev + kBlockEntry) + kEntrySize, load32(prev + kBlockSize));
        store32(prev + kBlockNext, load32(h + kBlockNext));
        if (load32(prev + kBlockNext) != 0) store32(load32(prev + kBlockNext) + kBlockPrev, prev);
    } else if (next_free) {
        store32(h + kBlockSize, load32(h + kBlockSize) + load32(next + kBlockSize) + kHeader);
        const GuestVa entry = load32(next + kBlockEntry);
        store32(h + kBlockEntry, entry);
        store32(entry + kEntryBlock, h);
        store32(entry + kEntrySize, load32(h + kBlockSize));
        store32(h + kBlockNext, load32(next + kBlockNext));
        if (load32(h + kBlockNext) != 0) store32(load32(h + kBlockNext) + kBlockPrev, h);
    } else {
        push32(arena);
        call(gva::EngArenaTakeFreeEntry, gva::EngArenaFree);
        pop_args(4);
        const GuestVa entry = cpu.eax;
        if (entry != 0) {
            store32(entry + kEntryBlock, h);
            store32(entry + kEntrySize, load32(h + kBlockSize));
            store32(h + kBlockEntry, entry);
        }
    }
    frame_leave();
    ret();
}

// (arena, address, new size, header, growth) -> the address, or where the block moved, or 0.
GUEST_FUNCTION(EngArenaGrowBlock, 0x1C5D5A) {
    frame_enter(8);
    const GuestVa arena = arg32(0), address = arg32(1), h = arg32(3);
    const uint32_t new_size = arg32(2), d = arg32(4);
    const GuestVa next = load32(h + kBlockNext);
    if (next != 0 && load32(next + kBlockEntry) != 0 && load32(next + kBlockSize) + kHeader >= d) {
        const uint32_t combined = load32(h + kBlockSize) + load32(next + kBlockSize) + kHeader;
        const uint32_t rest = combined - new_size;
        if (rest < kMinSplit) {
            call_args(*this, gva::EngArenaDropFreeEntry, gva::EngArenaGrowBlock, arena, load32(next + kBlockEntry));
            store32(h + kBlockSize, combined);
            store32(h + kBlockNext, load32(next + kBlockNext));
            if (load32(h + kBlockNext) != 0) store32(load32(h + kBlockNext) + kBlockPrev, h);
        } else {
            // The new header lies inside the old next header: read that one whole first.
            const GuestVa entry = load32(next + kBlockEntry), after = load32(next + kBlockNext);
            const uint32_t size = load32(next + kBlockSize) - d;
            const GuestVa split = h + kHeader + new_size;
            store32(split + kBlockPrev, h);
            store32(split + kBlockNext, after);
            store32(split + kBlockSize, size);
            store32(split + kBlockEntry, entry);
            if (after != 0) store32(after + kBlockPrev, split);
            store32(h + kBlockSize, new_size);
            store32(h + kBlockNext, split);
            store32(entry + kEntryBlock, split);
            store32(entry + kEntrySize, size);
        }
        return leave_with(address);
    }
    const GuestVa moved = call_args(*this, gva::EngArenaAlloc, gva::EngArenaGrowBlock, arena, new_size);
    if (moved == 0) {
        report_oom(*this, new_size, gva::EngArenaGrowBlock);
        return leave_with(0);
    }
    call_args(*this, gva::CrtMemcpy, gva::EngArenaGrowBlock, moved, address, load32(h + kBlockSize));
    call_args(*this, gva::EngArenaFree, gva::EngArenaGrowBlock, arena, address);
    leave_with(moved);
}

// (arena, address, new size, header, shrinkage) -> the address. Only a cut of 256 bytes or more
// becomes a free block of its own; it is not merged with a free block after it.
GUEST_FUNCTION(EngArenaShrinkBlock, 0x1C5F03) {
    frame_enter();
    const GuestVa arena = arg32(0), h = arg32(3);
    const uint32_t new_size = arg32(2), d = arg32(4);
    if (static_cast<int32_t>(d) >= static_cast<int32_t>(kMinSplit)) {
        push32(arena);
        call(gva::EngArenaTakeFreeEntry, gva::EngArenaShrinkBlock);
        pop_args(4);
        const GuestVa entry = cpu.eax;
        if (entry != 0) {
            split_off(h, new_size, d - kHeader, entry);
        }
    }
    leave_with(arg32(1));
}

// (arena, address, new size) -> the block holding the data afterwards, or 0 with the old block
// untouched. Targets above the arena's limit are refused as out of memory.
GUEST_FUNCTION(EngArenaResize, 0x1C5CD7) {
    frame_enter(8);
    if (arg32(2) > kMaxRequest) {
        report_oom(*this, arg32(2), gva::EngArenaResize);
        return leave_with(0);
    }
    const GuestVa h = arg32(1) - kHeader;
    const uint32_t new_size = (arg32(2) + 31) & ~31u;
    const int32_t d = static_cast<int32_t>(new_size - load32(h + kBlockSize));
    if (d > 0)
        leave_with(call_args(*this, gva::EngArenaGrowBlock, gva::EngArenaResize, arg32(0), arg32(1), new_size, h, d));
    else
        leave_with(
            call_args(*this, gva::EngArenaShrinkBlock, gva::EngArenaResize, arg32(0), arg32(1), new_size, h, -d));
}

// (arena, address, new size, unused word): the resize behind the pipeline arrays' callback slot.
GUEST_FUNCTION(EngArenaResizeCallback, 0x1C5CAA) {
    frame_enter();
    leave_with(call_args(*this, gva::EngArenaResize, gva::EngArenaResizeCallback, arg32(0), arg32(1), arg32(2)));
}

// (arena) -> 1, or 0 with nothing changed. Empties every region: the older regions first, the
// newest last, so that the newest end sentinel closes the chain where the next region goes.
// The free table is first made large enough for one entry per region, so that the formatting
// cannot stop halfway and leave blocks naming entries of an emptied table.
GUEST_FUNCTION(EngArenaReset, 0x1C5FAB) {
    frame_enter(8);
    const GuestVa arena = arg32(0);
    uint32_t regions = 0;
    for (GuestVa r = load32(arena + kFirstRegion); r != 0; r = load32(r + kRegionNext)) ++regions;
    if (regions > load32(arena + kCapacity)) {
        const uint32_t capacity = (regions + 31) & ~31u;
        const GuestVa table = call_indirect_args(*this, load32(eng::kMemRealloc), gva::EngArenaReset,
                                                 load32(arena + kTable), capacity * 8);
        if (table == 0) {
            report_oom(*this, capacity * 8, gva::EngArenaReset);
            return leave_with(0);
        }
        store32(arena + kTable, table);
        store32(arena + kCapacity, capacity);
    }
    store32(arena + kCount, 0);
    const GuestVa newest = load32(arena + kFirstRegion);
    GuestVa before = 0;
    auto format = [&](GuestVa region) {
        if (call_args(*this, gva::EngArenaRegionFormat, gva::EngArenaReset, region, before, arena) == 0) return false;
        if (before == 0) store32(arena + kFirstBlock, load32(region + kRegionData));
        before = region;
        return true;
    };
    for (GuestVa r = load32(newest + kRegionNext); r != 0; r = load32(r + kRegionNext))
        if (!format(r)) return leave_with(0);
    if (!format(newest)) return leave_with(0);
    store32(arena + kDirty, 0);
    leave_with(1);
}

// (region size) -> a new arena with one region, or 0 with everything given back.
GUEST_FUNCTION(EngArenaCreate, 0x1C60CE) {
    frame_enter();
    uint32_t size = arg32(0);
    if (size < 1024) size = 1024;
    const GuestVa arena = mem_alloc(*this, 28, gva::EngArenaCreate);
    if (arena == 0) return leave_with(0);
    size = (size + 31) & ~31u;
    if (size < 128) size = 128;
    push32(size);
    call(gva::EngArenaRegionCreate, gva::EngArenaCreate);
    pop_args(4);
    const GuestVa region = cpu.eax;
    if (region == 0) {
        mem_free(*this, arena, gva::EngArenaCreate);
        return leave_with(0);
    }
    store32(arena + kRegionSizeWord, size);
    store32(arena + kFirstRegion, region);
    store32(arena + kTable, 0);
    store32(arena + kCapacity, 0);
    store32(arena + kCount, 0);
    store32(arena + kDirty, 1);
    push32(arena);
    call(gva::EngArenaReset, gva::EngArenaCreate);
    pop_args(4);
    if (cpu.eax != 0) return leave_with(arena);
    push32(region);
    call(gva::EngArenaRegionFree, gva::EngArenaCreate);
    pop_args(4);
    mem_free(*this, arena, gva::EngArenaCreate);
    leave_with(0);
}

// (arena or 0): gives the table, every region and the record back to the memory table.
GUEST_FUNCTION(EngArenaDestroy, 0x1C605B) {
    frame_enter();
    const GuestVa arena = arg32(0);
    if (arena != 0) {
        if (load32(arena + kTable) != 0) mem_free(*this, load32(arena + kTable), gva::EngArenaDestroy);
        store32(arena + kTable, 0);
        for (GuestVa r = load32(arena + kFirstRegion); r != 0;) {
            const GuestVa next = load32(r + kRegionNext);
            push32(r);
            call(gva::EngArenaRegionFree, gva::EngArenaDestroy);
            pop_args(4);
            r = next;
        }
        mem_free(*this, arena, gva::EngArenaDestroy);
    }
    frame_leave();
    ret();
}
