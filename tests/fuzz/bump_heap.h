#pragma once
// A bump heap behind the title's heap wrappers for fuzz targets: blocks one after the other in a
// region of guest memory, never reused within an input, each filled with 0xCD and followed by
// guard bytes that stay readable (a reader that runs past a block reads them, as it would read
// the next block on the console) and must stay as they were. TitleAlloc(0, size, ...) and
// TitleRealloc(old, 0, size, ...) answer 0 when the region is full; TitleFree(block) must name a
// live block.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>

#include "host/core/dispatch.h"
#include "host/core/guest_memory.h"
#include "host/core/translated.h"
#include "tests/fuzz/guest_fuzz.h"
#include "title/flow/flow_names.h"

namespace bump_heap {
inline constexpr uint8_t kGuardByte = 0xA5;
inline GuestVa g_base = 0, g_next = 0;
inline uint32_t g_bytes = 0, g_guard = 0;
inline std::map<GuestVa, uint32_t> g_live;  // block -> size

// An empty heap: no block live, the next one at the region's start.
inline void reset() {
    g_next = g_base;
    g_live.clear();
}

inline GuestVa allocate(uint32_t size) {
    if (g_next + uint64_t{size} + g_guard > g_base + uint64_t{g_bytes}) return 0;
    const GuestVa b = g_next;
    std::memset(guest_memory_base + b, 0xCD, size);
    std::memset(guest_memory_base + b + size, kGuardByte, g_guard);
    g_live[b] = size;
    g_next += (size + g_guard + 15) & ~15u;
    return b;
}

// Whether [at, at + n) lies inside one live block.
inline bool inside_a_block(GuestVa at, uint32_t n) {
    auto it = g_live.upper_bound(at);
    if (it == g_live.begin()) return false;
    --it;
    return at - it->first <= it->second && n <= it->second - (at - it->first);
}

// Whether every live block's guard bytes are as they were written.
inline bool guards_hold() {
    for (const auto& [b, size] : g_live)
        for (uint32_t i = 0; i < g_guard; ++i)
            if (load8(b + size + i) != kGuardByte) return false;
    return true;
}

inline void fake_alloc() {
    cpu.eax = allocate(fuzz_arg(1));
    ret();
}
inline void fake_realloc() {
    const GuestVa old = fuzz_arg(0);
    const auto it = g_live.find(old);
    FUZZ_CHECK(old == 0 || it != g_live.end());
    const GuestVa b = allocate(fuzz_arg(2));
    if (b != 0 && old != 0) {
        std::memcpy(guest_memory_base + b, guest_memory_base + old, std::min(fuzz_arg(2), it->second));
        g_live.erase(it);
    }
    cpu.eax = b;
    ret();
}
inline void fake_free() {
    FUZZ_CHECK(g_live.erase(fuzz_arg(0)) == 1);
    ret();
}

// The heap over [base, base + bytes) with guard_bytes after every block, and the three fakes in
// place.
inline void set_up(GuestVa base, uint32_t bytes, uint32_t guard_bytes) {
    g_base = base, g_bytes = bytes, g_guard = guard_bytes;
    reset();
    dispatch_replace(gva::TitleAlloc, fake_alloc);
    dispatch_replace(gva::TitleRealloc, fake_realloc);
    dispatch_replace(gva::TitleFree, fake_free);
}
}  // namespace bump_heap
