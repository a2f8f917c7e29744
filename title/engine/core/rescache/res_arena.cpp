// The resource arena: a best-fit block allocator inside one block its caller supplies. The
// arena header {first, freeHint} sits at the start of the block; every block, used or free, has
// a 32-byte header on a 32-byte boundary {arena, next, prev, size, flags} with the payload
// after it, and the headers form one address-ordered chain that tiles the region. The hint is
// the lowest block that may be free (0 when none is); freeing merges at once, so no two
// neighbouring blocks are free after a free. Nothing here records an error: a request that
// cannot be met gives 0.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/rescache/res_arena.h"

namespace guest {
namespace {
using rescache_steps::finish;

constexpr uint32_t kHeader = 32;
constexpr uint32_t kInUse = 1;
// A remainder of this many bytes or fewer stays inside the block instead of becoming one.
constexpr uint32_t kSplitSlack = 64;

enum : uint32_t { kArena = 0, kNext = 4, kPrev = 8, kSize = 12, kFlags = 16 };

bool in_use(GuestVa block) { return (load32(block + kFlags) & kInUse) != 0; }

// Size raised to a multiple of 32; false when that no longer fits in 32 bits, which no arena
// can hold (the plain rounding would wrap to a tiny block).
bool round_up(uint32_t size, uint32_t& rounded) {
    if (size > 0xFFFFFFE0u) return false;
    rounded = (size + 31) & ~31u;
    return true;
}

// The hint moves from `block` on past blocks in use, to the next free block or 0.
void advance_hint(GuestVa arena, GuestVa block) {
    GuestVa b = load32(block + kNext);
    while (b != 0 && in_use(b)) b = load32(b + kNext);
    store32(arena + 4, b);
}

uint32_t call_split(Routine& rt, GuestVa block, uint32_t size, GuestVa self) {
    push32(size);
    push32(block);
    rt.call(gva::EngResArenaSplit, self);
    pop_args(8);
    return cpu.eax;
}

uint32_t call_alloc(Routine& rt, GuestVa arena, uint32_t size, GuestVa self) {
    push32(size);
    push32(arena);
    rt.call(gva::EngResArenaAlloc, self);
    pop_args(8);
    return cpu.eax;
}

void call_free(Routine& rt, GuestVa payload, GuestVa self) {
    push32(payload);
    rt.call(gva::EngResArenaFree, self);
    pop_args(4);
}

}  // namespace
}  // namespace guest

// (memory block, size) -> 1, or 0 when fewer than 32 payload bytes remain.
GUEST_FUNCTION(EngResArenaInit, 0x1CAC00) {
    frame_enter();
    const GuestVa memory = arg32(0);
    const GuestVa first = (memory + 39) & ~31u;
    const GuestVa end = (memory + arg32(1)) & ~31u;
    const int32_t payload = static_cast<int32_t>(end - first - kHeader);
    if (payload < 32) return finish(0);
    store32(first + kArena, memory);
    store32(first + kNext, 0);
    store32(first + kPrev, 0);
    store32(first + kSize, static_cast<uint32_t>(payload));
    store32(first + kFlags, 0);
    store32(memory + 0, first);
    store32(memory + 4, first);
    finish(1);
}

// (block header, payload size to keep) -> the arena. The rest becomes a free block, joined
// with the next block when that one is free.
GUEST_FUNCTION(EngResArenaSplit, 0x1CAE5C) {
    frame_enter();
    const GuestVa block = arg32(0);
    const uint32_t size = arg32(1);
    const GuestVa fresh = block + kHeader + size;
    const GuestVa next = load32(block + kNext);
    if (next != 0 && !in_use(next)) {
        store32(fresh + kNext, load32(next + kNext));
        store32(fresh + kSize, load32(block + kSize) - size + load32(next + kSize));
    } else {
        store32(fresh + kNext, next);
        store32(fresh + kSize, load32(block + kSize) - size - kHeader);
    }
    store32(block + kNext, fresh);
    store32(fresh + kFlags, 0);
    store32(fresh + kPrev, block);
    const GuestVa after = load32(fresh + kNext);
    if (after != 0) store32(after + kPrev, fresh);
    store32(block + kSize, size);
    const GuestVa arena = load32(block + kArena);
    store32(fresh + kArena, arena);
    finish(arena);
}

// (arena, size) -> payload of the smallest free block that holds it, or 0.
GUEST_FUNCTION(EngResArenaAlloc, 0x1CAD7A) {
    constexpr GuestVa self = gva::EngResArenaAlloc;
    frame_enter();
    const GuestVa arena = arg32(0);
    uint32_t size;
    if (!round_up(arg32(1), size)) return finish(0);
    GuestVa best = 0;
    uint32_t best_size = 0;
    for (GuestVa b = load32(arena + 4); b != 0; b = load32(b + kNext)) {
        const uint32_t s = load32(b + kSize);
        if (!in_use(b) && s >= size && (best == 0 || s < best_size)) {
            best = b;
            best_size = s;
        }
    }
    if (best == 0) return finish(0);
    if (best_size > size + kSplitSlack) call_split(*this, best, size, self);
    if (best == load32(arena + 4)) advance_hint(arena, best);
    store32(best + kFlags, load32(best + kFlags) | kInUse);
    finish(best + kHeader);
}

// (payload) -> nothing. The block is not checked.
GUEST_FUNCTION(EngResArenaFree, 0x1CAC93) {
    frame_enter();
    GuestVa header = arg32(0) - kHeader;
    store32(header + kFlags, 0);
    const GuestVa arena = load32(header + kArena);
    const GuestVa hint = load32(arena + 4);
    if (hint == 0 || header < hint) store32(arena + 4, header);
    const GuestVa prev = load32(header + kPrev);
    if (prev != 0 && !in_use(prev)) {
        const GuestVa next = load32(header + kNext);
        store32(prev + kNext, next);
        if (next != 0) store32(next + kPrev, prev);
        store32(prev + kSize, load32(prev + kSize) + load32(header + kSize) + kHeader);
        header = prev;
    }
    const GuestVa next = load32(header + kNext);
    if (next != 0 && !in_use(next)) {
        const GuestVa after = load32(next + kNext);
        store32(header + kNext, after);
        if (after != 0) store32(after + kPrev, header);
        store32(header + kSize, load32(header + kSize) + load32(next + kSize) + kHeader);
    }
    frame_leave();
    ret();
}

// (arena, count, element size) -> cleared payload, or 0; a product beyond 32 bits is refused
// rather than handing out a block of its wrapped size.
GUEST_FUNCTION(EngResArenaCalloc, 0x1CAF17) {
    frame_enter();
    const uint64_t bytes64 = uint64_t{arg32(1)} * arg32(2);
    if (bytes64 > 0xFFFFFFFFu) return finish(0);
    const uint32_t bytes = static_cast<uint32_t>(bytes64);
    const GuestVa payload = call_alloc(*this, arg32(0), bytes, gva::EngResArenaCalloc);
    if (payload != 0) {
        for (uint32_t i = 0; i < bytes; ++i) store8(payload + i, 0);
    }
    finish(payload);
}

// (payload, new size) -> the same payload, a moved one, or 0 with the old block untouched.
GUEST_FUNCTION(EngResArenaResize, 0x1CAF55) {
    constexpr GuestVa self = gva::EngResArenaResize;
    frame_enter();
    const GuestVa payload = arg32(0);
    const GuestVa header = payload - kHeader;
    const GuestVa arena = load32(header + kArena);
    uint32_t size;
    if (!round_up(arg32(1), size)) return finish(0);
    const uint32_t have = load32(header + kSize);
    if (size <= have) {
        if (have > size + kSplitSlack) {
            call_split(*this, header, size, self);
            const GuestVa rest = load32(header + kNext);
            const GuestVa hint = load32(arena + 4);
            if (hint == 0 || rest < hint) store32(arena + 4, rest);
        }
        return finish(payload);
    }
    const uint32_t need = size - have;
    const GuestVa next = load32(header + kNext);
    const uint32_t avail = (next != 0 && !in_use(next)) ? load32(next + kSize) + kHeader : 0;
    if (avail >= need) {
        const GuestVa after = load32(next + kNext);
        if (need + kSplitSlack < avail) {
            const GuestVa fresh = payload + size;
            store32(fresh + kNext, after);
            store32(fresh + kPrev, header);
            store32(fresh + kSize, avail - need - kHeader);
            store32(fresh + kArena, load32(header + kArena));
            store32(fresh + kFlags, 0);
            if (load32(arena + 4) == next) store32(arena + 4, fresh);
            store32(header + kNext, fresh);
            if (after != 0) store32(after + kPrev, fresh);
            store32(header + kSize, size);
        } else {
            if (load32(arena + 4) == next) advance_hint(arena, next);
            store32(header + kNext, after);
            if (after != 0) store32(after + kPrev, header);
            store32(header + kSize, have + avail);
        }
        return finish(payload);
    }
    const GuestVa moved = call_alloc(*this, arena, size, self);
    if (moved == 0) return finish(0);
    for (uint32_t i = 0; i < load32(header + kSize); i += 4) store32(moved + i, load32(payload + i));
    call_free(*this, payload, self);
    finish(moved);
}

// (arena, usedTotal, freeTotal, usedLargest, freeLargest, usedSmallest, freeSmallest) -> 1.
// The figures are kept in the caller's words and read back from them at every block.
GUEST_FUNCTION(EngResArenaGetStats, 0x1CB197) {
    frame_enter();
    const GuestVa total[2] = {arg32(1), arg32(2)};
    const GuestVa largest[2] = {arg32(3), arg32(4)};
    const GuestVa smallest[2] = {arg32(5), arg32(6)};
    store32(total[0], 0);
    store32(total[1], 0);
    store32(largest[0], 0);
    store32(largest[1], 0);
    store32(smallest[0], 0xFFFFFFFFu);
    store32(smallest[1], 0xFFFFFFFFu);
    for (GuestVa b = load32(arg32(0) + 0); b != 0; b = load32(b + kNext)) {
        const int k = in_use(b) ? 0 : 1;
        const uint32_t s = load32(b + kSize);
        store32(total[k], load32(total[k]) + s);
        if (s < load32(smallest[k])) store32(smallest[k], s);
        if (s > load32(largest[k])) store32(largest[k], s);
    }
    finish(1);
}
