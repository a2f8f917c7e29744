#pragma once
// What the sound-engine fuzz targets share: the input served as the one sound-set file that the
// set loader opens and reads whole (through the engine's stream functions and the whole-file
// read), and a bump heap behind the sound heap wrappers that counts its live blocks and keeps,
// for each block, its size and when it was made and freed.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>

#include "host/core/dispatch.h"
#include "host/core/guest_memory.h"
#include "host/core/translated.h"
#include "tests/fuzz/guest_fuzz.h"
#include "title/flow/flow_names.h"
#include "title/sound/sound_names.h"

namespace sound_fuzz {
inline constexpr GuestVa kName = 0x00310000, kImage = 0x00400000, kHeap = 0x01000000;
inline constexpr uint32_t kImageLimit = 0x00100000, kHeapLimit = 0x00400000;
inline constexpr uint32_t kStream = 0x5E;
// Stream routines of the fuzz, at title addresses nothing else uses.
inline constexpr GuestVa kOpen = 0x0D3000, kClose = 0x0D3004, kLength = 0x0D3008;

inline const uint8_t* g_file = nullptr;
inline uint32_t g_file_size = 0;
inline int g_live_blocks = 0;
inline GuestVa g_heap_next = kHeap;

// A block of the heap: its size and the step of the heap's history (every allocation and free
// is one) that made it and that freed it (0 while it is live).
struct HeapBlock {
    uint32_t size = 0;
    uint64_t made = 0, freed = 0;
};
inline std::map<GuestVa, HeapBlock> g_blocks;
inline uint64_t g_heap_steps = 0;

inline void ret_eax(uint32_t v) {
    cpu.eax = v;
    ret();
}
inline GuestVa allocate(uint32_t size) {
    if (size > kHeapLimit || g_heap_next + size > kHeap + 4 * kHeapLimit) return 0;
    const GuestVa b = g_heap_next;
    std::memset(guest_memory_base + b, 0, size);
    g_heap_next += (size + 15) & ~15u;
    ++g_live_blocks;
    g_blocks[b] = {size, ++g_heap_steps, 0};
    return b;
}
inline void release_block(GuestVa b) {
    if (b == 0) return;
    --g_live_blocks;
    if (auto it = g_blocks.find(b); it != g_blocks.end() && !it->second.freed) it->second.freed = ++g_heap_steps;
}
inline void fake_length() { ret_eax(g_file_size); }
inline void fake_open() { ret_eax(kStream); }
inline void fake_close() {
    FUZZ_CHECK(fuzz_arg(0) == kStream);
    ret_eax(0);
}
inline void fake_file_read() {
    FUZZ_CHECK(fuzz_arg(0) == kImage && fuzz_arg(1) == g_file_size && fuzz_arg(3) == kStream);
    std::memcpy(guest_memory_base + kImage, g_file, g_file_size);
    ret_eax(1);
}
inline void fake_image_alloc() { ret_eax(fuzz_arg(1) <= kImageLimit ? kImage : 0); }
inline void fake_image_free() {
    FUZZ_CHECK(fuzz_arg(0) == kImage);
    ret();
}
inline void fake_alloc() { ret_eax(allocate(fuzz_arg(1))); }
inline void fake_realloc() {
    const GuestVa old = fuzz_arg(1);
    const GuestVa b = allocate(fuzz_arg(2));
    if (b != 0 && old != 0) {
        std::memcpy(guest_memory_base + b, guest_memory_base + old, std::min<uint32_t>(fuzz_arg(2), b - old));
        release_block(old);
    }
    ret_eax(b);
}
inline void fake_free() {
    release_block(fuzz_arg(0));
    ret_eax(0);
}
inline void fake_memory_use() {
    store32(fuzz_arg(0), 0);
    store32(fuzz_arg(1), 0);
    ret();
}

// The window with its stack, the file and heap fakes, the stream table and the set's name "s".
inline void set_up(GuestVa stack_top) {
    fuzz_guest_start(stack_top);
    const std::pair<GuestVa, GuestFn> fakes[] = {
        {kOpen, fake_open},
        {kClose, fake_close},
        {kLength, fake_length},
        {gva::SndFileRead, fake_file_read},
        {gva::TitleAlloc, fake_image_alloc},
        {gva::TitleFree, fake_image_free},
        {gva::SndAlloc, fake_alloc},
        {gva::SndReallocTagged, fake_realloc},
        {gva::SndFree, fake_free},
        {gva::GetPhysicalMemoryUse, fake_memory_use},
    };
    for (const auto& [va, fn] : fakes) dispatch_replace(va, fn);
    store32(snd::kStreamFuncs + snd::kStreamOpen, kOpen);
    store32(snd::kStreamFuncs + snd::kStreamClose, kClose);
    store32(snd::kStreamFuncs + snd::kStreamLength, kLength);
    storef32(snd::kScaleDivisor, 256.0f);
    std::memcpy(guest_memory_base + kName, "s", 2);
}

// The input as the file of the next load, with an empty heap; false for an input too large.
inline bool take_input(const uint8_t* data, size_t size) {
    if (size > kImageLimit) return false;
    g_file = data;
    g_file_size = static_cast<uint32_t>(size);
    g_heap_next = kHeap;
    g_live_blocks = 0;
    g_blocks.clear();
    g_heap_steps = 0;
    std::memset(guest_memory_base + kImage + size, 0x41, 64);  // a string running on past the end
    return true;
}
}  // namespace sound_fuzz
