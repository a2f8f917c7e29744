// The resource cache: engine objects keep their instance data in one fixed arena and lose the
// least recently used of it when the arena is full. Use is counted in presented frames: entries
// allocated or touched since the frame began sit in the current list, the rest in the older
// list, and eviction takes from the older list first. An owner learns that its data went only
// through its slot word turning 0 and through its release callback.
//
// The module's 40-byte part: +0 size, +4 bytesInUse, +8 bytesEvictedThisFrame, +12 arena,
// +16 / +24 the two circular list heads {next, prev}, +32 olderList, +36 currentList. An entry
// is a 24-byte header {next, prev, size, owner, slot, release} in front of its payload; `next`
// 0 marks a stand-alone block from the memory table.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/rescache/res_arena.h"

namespace guest {
namespace {
using eng_steps::mem_alloc;
using eng_steps::mem_free;
using eng_steps::report_error;
using rescache_steps::finish;

constexpr GuestVa kPartOffset = 0x3BD8A8;
constexpr GuestVa kOpenCount = 0x3BD8AC;
constexpr uint32_t kEntryHeader = 24;
constexpr uint32_t kErrNoRoom = 12;
// The arena's release entry: it only returns 1 (the block belongs to the cache), so the title
// shares it with its other return-one stubs and the address carries that stub's name.
constexpr GuestVa kArenaRelease = 0x1CAC89;

enum : uint32_t { kCSize = 0, kInUse = 4, kEvicted = 8, kArenaBlock = 12, kListA = 16, kListB = 24, kOlder = 32, kCurrent = 36 };
enum : uint32_t { kNext = 0, kPrev = 4, kESize = 8, kOwner = 12, kSlot = 16, kRelease = 20 };

GuestVa cache_part() { return eng::kGlobals + load32(kPartOffset); }

void make_empty(GuestVa head) {
    store32(head + kNext, head);
    store32(head + kPrev, head);
}

void unlink(GuestVa entry) {
    const GuestVa next = load32(entry + kNext), prev = load32(entry + kPrev);
    store32(prev + kNext, next);
    store32(next + kPrev, prev);
}

void link_first(GuestVa head, GuestVa entry) {
    const GuestVa first = load32(head + kNext);
    store32(entry + kNext, first);
    store32(entry + kPrev, head);
    store32(first + kPrev, entry);
    store32(head + kNext, entry);
}



enum class ArenaBuild { kBuilt, kNoMemory, kTooSmall };

// Takes the arena block from the memory table and lays the arena over it; on failure the error
// is recorded and the arena word is 0.
ArenaBuild build_arena(Routine& rt, GuestVa cache, uint32_t size, GuestVa err, GuestVa self) {
    const GuestVa block = mem_alloc(rt, size, self);
    store32(cache + kArenaBlock, block);
    if (block == 0) {
        report_error(rt, err, 1, eng::kErrOutOfMemory, 1, size, self);
        return ArenaBuild::kNoMemory;
    }
    if (call_cdecl(rt, gva::EngResArenaInit, self, {block, size}) == 0) {
        mem_free(rt, load32(cache + kArenaBlock), self);
        store32(cache + kArenaBlock, 0);
        report_error(rt, err, 1, kErrNoRoom, 0, 0, self);
        return ArenaBuild::kTooSmall;
    }
    return ArenaBuild::kBuilt;
}
}  // namespace
}  // namespace guest

GUEST_EXTERN(EngResCacheInit, 0x1BA49A)
GUEST_EXTERN(EngResCacheEmpty, 0x1BAB82)

// (object, part offset, part size) -> object, or 0 with the open count unchanged.
GUEST_FUNCTION(EngResCacheOpen, 0x1BA450) {
    frame_enter();
    store32(kPartOffset, arg32(1));
    if (call_cdecl(*this, gva::EngResCacheInit, gva::EngResCacheOpen, {eng::kGlobals + arg32(1), load32(eng::kArenaSize)}) == 0)
        return finish(0);
    store32(kOpenCount, load32(kOpenCount) + 1);
    finish(arg32(0));
}

// (cache part, size) -> the part with an arena of that size (none for 0) and empty lists, or 0.
GUEST_FUNCTION(EngResCacheInit, 0x1BA49A) {
    constexpr GuestVa self = gva::EngResCacheInit;
    frame_enter(8);
    const GuestVa err = cpu.ebp - 8;
    const GuestVa cache = arg32(0);
    const uint32_t size = arg32(1);
    if (size == 0) {
        store32(cache + kArenaBlock, 0);
    } else if (build_arena(*this, cache, size, err, self) != ArenaBuild::kBuilt) {
        return finish(0);
    }
    make_empty(cache + kListA);
    make_empty(cache + kListB);
    store32(cache + kOlder, cache + kListB);
    store32(cache + kCurrent, cache + kListA);
    store32(cache + kCSize, size);
    store32(cache + kInUse, 0);
    store32(cache + kEvicted, 0);
    finish(cache);
}

// (object) -> object; the cache is emptied and its arena block given back.
GUEST_FUNCTION(EngResCacheClose, 0x1BA5D0) {
    constexpr GuestVa self = gva::EngResCacheClose;
    frame_enter();
    const GuestVa cache = cache_part();
    call(gva::EngResCacheEmpty, self);
    call_cdecl(*this, kArenaRelease, self, {load32(cache + kArenaBlock)});
    mem_free(*this, load32(cache + kArenaBlock), self);
    store32(cache + kArenaBlock, 0);
    store32(kOpenCount, load32(kOpenCount) - 1);
    finish(arg32(0));
}

// (owner, slot or 0, payload size, release or 0) -> entry, evicting least recently used
// entries until it fits; 0 with {1, 12} when even an empty arena cannot hold it.
GUEST_FUNCTION(EngResCacheAlloc, 0x1BA7C1) {
    constexpr GuestVa self = gva::EngResCacheAlloc;
    frame_enter(8);
    const GuestVa err = cpu.ebp - 8;
    const GuestVa cache = cache_part();
    const uint32_t size = arg32(2);
    // A size that the header pushes past 32 bits cannot fit; asking for the wrapped sum would
    // hand out a block the caller overruns.
    const bool representable = size <= 0xFFFFFFFFu - kEntryHeader;
    for (;;) {
        const GuestVa arena = load32(cache + kArenaBlock);
        const GuestVa entry =
            (arena != 0 && representable) ? call_cdecl(*this, gva::EngResArenaAlloc, self, {arena, size + kEntryHeader}) : 0;
        if (entry != 0) {
            link_first(load32(cache + kCurrent), entry);
            store32(entry + kOwner, arg32(0));
            store32(entry + kESize, size);
            store32(entry + kSlot, arg32(1));
            store32(entry + kRelease, arg32(3));
            store32(cache + kInUse, load32(cache + kInUse) + size);
            if (arg32(1) != 0) store32(arg32(1), entry);
            return finish(entry);
        }
        const GuestVa older = load32(cache + kOlder);
        const GuestVa current = load32(cache + kCurrent);
        GuestVa victim = load32(older + kPrev);
        if (victim == older) {
            victim = load32(current + kPrev);
            if (victim == current) break;
            store32(cache + kEvicted, load32(cache + kEvicted) + load32(victim + kESize));
        }
        call_cdecl(*this, gva::EngResCacheFree, self, {victim});
    }
    if (arg32(1) != 0) store32(arg32(1), 0);
    report_error(*this, err, 1, kErrNoRoom, 1, size, self);
    finish(0);
}

// (entry) -> 1. Runs the release callback, clears the slot word and gives the block back.
GUEST_FUNCTION(EngResCacheFree, 0x1BA626) {
    constexpr GuestVa self = gva::EngResCacheFree;
    frame_enter();
    const GuestVa entry = arg32(0);
    if (load32(entry + kRelease) != 0) {
        push32(entry);
        call_indirect(load32(entry + kRelease), self);
        pop_args(4);
    }
    if (load32(entry + kSlot) != 0) store32(load32(entry + kSlot), 0);
    if (load32(entry + kNext) != 0) {
        const GuestVa cache = cache_part();
        unlink(entry);
        store32(cache + kInUse, load32(cache + kInUse) - load32(entry + kESize));
        call_cdecl(*this, gva::EngResArenaFree, self, {entry});
    } else {
        mem_free(*this, entry, self);
    }
    finish(1);
}

// (entry) -> the entry, now the most recently used of the current frame.
GUEST_FUNCTION(EngResCacheTouch, 0x1BA986) {
    frame_enter();
    const GuestVa entry = arg32(0);
    if (load32(entry + kNext) != 0) {
        unlink(entry);
        link_first(load32(cache_part() + kCurrent), entry);
    }
    finish(entry);
}

// () -> nothing. Everything becomes older: the entries of the frame just ended ahead of the
// earlier ones, and the current list starts empty.
GUEST_FUNCTION(EngResCacheNextFrame, 0x1BA6BD) {
    frame_enter();
    const GuestVa cache = cache_part();
    const GuestVa older = load32(cache + kOlder);
    const GuestVa current = load32(cache + kCurrent);
    const GuestVa first = load32(older + kNext);
    if (first != older) {
        const GuestVa last = load32(older + kPrev);
        const GuestVa tail = load32(current + kPrev);  // the head itself when current is empty
        store32(tail + kNext, first);
        store32(first + kPrev, tail);
        store32(last + kNext, current);
        store32(current + kPrev, last);
        make_empty(older);
    }
    store32(cache + kCurrent, older);
    store32(cache + kOlder, current);
    store32(cache + kEvicted, 0);
    frame_leave();
    ret();
}

// (size) -> 1, or 0 when the new arena cannot be had. Closed, it only sets the size the next
// open uses; open, it empties the cache and rebuilds the arena.
GUEST_FUNCTION(EngResCacheSetSize, 0x1BAA05) {
    constexpr GuestVa self = gva::EngResCacheSetSize;
    frame_enter(8);
    const GuestVa err = cpu.ebp - 8;
    const uint32_t size = arg32(0);
    if (load32(kOpenCount) == 0) {
        store32(eng::kArenaSize, size);
        return finish(1);
    }
    const GuestVa cache = cache_part();
    store32(cache + kCSize, size);
    call(gva::EngResCacheEmpty, self);
    call_cdecl(*this, kArenaRelease, self, {load32(cache + kArenaBlock)});
    mem_free(*this, load32(cache + kArenaBlock), self);
    const ArenaBuild built = build_arena(*this, cache, size, err, self);
    if (built == ArenaBuild::kNoMemory) store32(cache + kCSize, 0);
    finish(built == ArenaBuild::kBuilt ? 1 : 0);
}

// () -> the arena size.
GUEST_FUNCTION(EngResCacheGetSize, 0x1BAB13) {
    frame_enter();
    finish(load32(cache_part() + kCSize));
}

// () -> payload bytes the current frame has needed: its evictions and its list.
GUEST_FUNCTION(EngResCacheGetFrameBytes, 0x1BAB23) {
    frame_enter();
    const GuestVa cache = cache_part();
    uint32_t bytes = load32(cache + kEvicted);
    const GuestVa head = load32(cache + kCurrent);
    for (GuestVa e = load32(head + kNext); e != head; e = load32(e + kNext)) bytes += load32(e + kESize);
    finish(bytes);
}

// () -> 1. Frees every entry of both lists.
GUEST_FUNCTION(EngResCacheEmpty, 0x1BAB82) {
    constexpr GuestVa self = gva::EngResCacheEmpty;
    frame_enter();
    const GuestVa cache = cache_part();
    for (const uint32_t list : {kListA, kListB}) {
        const GuestVa head = cache + list;
        for (GuestVa e = load32(head + kNext); e != head;) {
            const GuestVa next = load32(e + kNext);
            call_cdecl(*this, gva::EngResCacheFree, self, {e});
            e = next;
        }
    }
    make_empty(cache + kListA);
    make_empty(cache + kListB);
    store32(cache + kEvicted, 0);
    finish(1);
}
