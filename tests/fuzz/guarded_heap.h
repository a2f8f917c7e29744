#pragma once
// The run-time's operator new and delete, memcpy and memset for fuzz targets that check where a
// title parser writes: each block of operator new ends at an inaccessible page of its own slot
// (an inaccessible page also starts the slot), filled with 0xCD; deleting a block that is not
// live, or copying or filling outside the live blocks and the harness's own buffers, aborts.
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "host/core/dispatch.h"
#include "tests/fuzz/guest_fuzz.h"
#include "title/console/crt/crt_names.h"

namespace guarded_heap {
constexpr uint32_t kPage = 0x1000;
struct Region {
    GuestVa at;
    uint64_t bytes;
};
inline GuestVa g_base = 0;
inline uint32_t g_slot_bytes = 0, g_slots = 0;
inline std::map<GuestVa, uint32_t> g_live;  // block -> size
inline std::vector<Region> g_buffers;       // the harness's buffers copies may touch

// Whether [at, at + n) lies inside one live block or one of the harness's buffers.
inline bool inside(GuestVa at, uint64_t n) {
    auto within = [&](GuestVa from, uint64_t size) { return at >= from && at - from + n <= size; };
    for (const Region& r : g_buffers)
        if (within(r.at, r.bytes)) return true;
    for (const auto& [b, size] : g_live)
        if (within(b, size)) return true;
    return false;
}

// A block of size bytes ending at its slot's inaccessible page, or 0 when no slot is free or
// the size does not fit one.
inline GuestVa allocate(uint32_t size) {
    uint32_t slot = 0;
    auto taken = [](uint32_t s) {
        for (const auto& [b, n] : g_live)
            if ((b - g_base) / g_slot_bytes == s) return true;
        return false;
    };
    while (slot < g_slots && taken(slot)) ++slot;
    if (slot == g_slots || size > g_slot_bytes - 2 * kPage) return 0;
    const GuestVa b = g_base + (slot + 1) * g_slot_bytes - kPage - size;
    std::memset(guest_memory_base + b, 0xCD, size);
    g_live[b] = size;
    return b;
}

inline void fake_new() {
    cpu.eax = allocate(fuzz_arg(0));
    FUZZ_CHECK(cpu.eax != 0);
    ret();
}
inline void fake_delete() {
    const GuestVa b = fuzz_arg(0);
    if (b != 0) FUZZ_CHECK(g_live.erase(b) == 1);
    cpu.eax = 0;
    ret();
}
inline void fake_memcpy() {
    const GuestVa dst = fuzz_arg(0), src = fuzz_arg(1);
    const uint32_t n = fuzz_arg(2);
    FUZZ_CHECK(n == 0 || (inside(dst, n) && inside(src, n)));
    std::memmove(guest_memory_base + dst, guest_memory_base + src, n);
    cpu.eax = dst;
    ret();
}
inline void fake_memset() {
    const GuestVa dst = fuzz_arg(0);
    const uint32_t n = fuzz_arg(2);
    FUZZ_CHECK(n == 0 || inside(dst, n));
    std::memset(guest_memory_base + dst, static_cast<int>(fuzz_arg(1)), n);
    cpu.eax = dst;
    ret();
}

// The title's heap wrappers over the same slots, for targets that put them in place themselves:
// TitleAlloc(0, size, ...) and TitleRealloc(old, 0, size, ...) answer 0 when no slot fits (as the
// heap refuses), TitleFree(block) must name a live block.
inline void fake_title_alloc() {
    cpu.eax = allocate(fuzz_arg(1));
    ret();
}
inline void fake_title_realloc() {
    const GuestVa old = fuzz_arg(0);
    const auto it = g_live.find(old);
    FUZZ_CHECK(old == 0 || it != g_live.end());
    const uint32_t size = fuzz_arg(2);
    const GuestVa b = allocate(size);
    if (b != 0 && old != 0) {
        std::memcpy(guest_memory_base + b, guest_memory_base + old, std::min(size, it->second));
        g_live.erase(it);
    }
    cpu.eax = b;
    ret();
}
inline void fake_title_free() {
    const GuestVa b = fuzz_arg(0);
    if (b != 0) FUZZ_CHECK(g_live.erase(b) == 1);
    ret();
}

// Protects the slots' pages and puts the four fakes in place.
inline void set_up(GuestVa base, uint32_t slot_bytes, uint32_t slots) {
    g_base = base, g_slot_bytes = slot_bytes, g_slots = slots;
    for (uint32_t i = 0; i < slots; ++i) {
        FUZZ_CHECK(mprotect(guest_memory_base + base + i * slot_bytes, kPage, PROT_NONE) == 0);
        FUZZ_CHECK(mprotect(guest_memory_base + base + (i + 1) * slot_bytes - kPage, kPage, PROT_NONE) == 0);
    }
    dispatch_replace(gva::CrtOperatorNew, fake_new);
    dispatch_replace(gva::CrtOperatorDelete, fake_delete);
    dispatch_replace(gva::CrtMemcpy, fake_memcpy);
    dispatch_replace(gva::CrtMemset, fake_memset);
}
}  // namespace guarded_heap
