#pragma once
// What the two pack fuzz targets share: a bump title heap whose blocks each carry a guard that
// must be intact when they are freed, the guest texts they read, and the title's fix-up rules.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "tests/fuzz/guest_fuzz.h"

namespace packfuzz {
inline constexpr GuestVa kHeap = 0x01000000, kHeapEnd = 0x03000000;
inline constexpr uint32_t kGuard = 16;
inline constexpr uint8_t kGuardByte = 0xA5;

inline GuestVa g_next = kHeap;
inline std::map<GuestVa, uint32_t> g_live;

inline std::string text(GuestVa va) {
    std::string s;
    for (uint8_t c; (c = load8(va)) != 0 && s.size() < 4096; ++va) s += static_cast<char>(c);
    return s;
}
inline bool intact(GuestVa at, uint32_t n) {
    for (uint32_t i = 0; i < kGuard; ++i)
        if (load8(at + n + i) != kGuardByte) return false;
    return true;
}
// A zeroed block of n bytes with its guard behind it, or 0 when the heap is full.
inline GuestVa allocate(uint64_t n) {
    const uint64_t start = (uint64_t{g_next} + 15) & ~uint64_t{15};
    if (start + n + kGuard > kHeapEnd) return 0;
    const GuestVa at = static_cast<GuestVa>(start);
    std::memset(guest_memory_base + at, 0, n);
    for (uint32_t i = 0; i < kGuard; ++i) store8(at + static_cast<uint32_t>(n) + i, kGuardByte);
    g_live[at] = static_cast<uint32_t>(n);
    g_next = static_cast<GuestVa>(start + n + kGuard);
    return at;
}
inline void release(GuestVa at) {
    const auto it = g_live.find(at);
    FUZZ_CHECK(it != g_live.end() && intact(it->first, it->second));
    g_live.erase(it);
}
// TitleAlloc (owner, size, ...) and TitleFree (block) over the heap above.
inline void fake_title_alloc() {
    cpu.eax = allocate(fuzz_arg(1));
    ret();
}
inline void fake_title_free() {
    release(fuzz_arg(0));
    ret();
}
inline void reset_heap() {
    g_next = kHeap;
    g_live.clear();
}
// The fix-up rules: ".tga" names end in ".dds", then "_hi" names are cut at "_" and end in ".lo".
inline void place_fixup_rules() {
    std::memcpy(guest_memory_base + 0x263F24, ".tga", 5);
    std::memcpy(guest_memory_base + 0x263F2C, ".", 2);
    std::memcpy(guest_memory_base + 0x263F30, ".dds", 5);
    std::memcpy(guest_memory_base + 0x263F38, "_hi", 4);
    std::memcpy(guest_memory_base + 0x263F40, "_", 2);
    std::memcpy(guest_memory_base + 0x263F44, ".lo", 4);
}
// A name builder fake: dst = name + ".pak".
inline void fake_name_builder() {
    const std::string name = text(fuzz_arg(1)) + ".pak";
    std::memcpy(guest_memory_base + fuzz_arg(0), name.c_str(), name.size() + 1);
    ret();
}
}  // namespace packfuzz
