#pragma once
// What the fuzz targets over the engine's readers share: a heap for the C run-time's malloc,
// free and realloc that keeps each block's size and a guard behind it (checked when the block
// is freed and after every input, so a reader that writes past what it allocated, or frees what
// it does not own, stops the run although the guest window itself never faults), and a fresh
// engine with its memory table, free-list hooks, error state, string table, registry entries
// and the stream layer with its jump tables.
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <map>

#include "host/core/dispatch.h"
#include "tests/fuzz/guest_fuzz.h"
#include "tests/support/guest_calls.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/texture/texture_names.h"

GUEST_EXTERN(EngErrorModuleOpen, 0x1B5AF0)
GUEST_EXTERN(EngSetMemoryFuncs, 0x1B9F1F)
GUEST_EXTERN(EngRegistryEntriesCreate, 0x1B9FE0)
GUEST_EXTERN(EngStringFuncsInit, 0x1BFFA0)
GUEST_EXTERN(EngFreeListAlloc, 0x1B9950)
GUEST_EXTERN(EngFreeListFree, 0x1B992E)

namespace engine_fuzz {
inline constexpr GuestVa kStackTop = 0x00300000;
inline constexpr GuestVa kHeapStart = 0x00800000, kHeapEnd = 0x01800000;
inline constexpr uint32_t kGuard = 16;
inline constexpr uint8_t kGuardByte = 0xA5;

inline GuestVa g_next = kHeapStart;
inline std::map<GuestVa, uint32_t> g_live;  // block -> size

inline bool guard_intact(GuestVa block, uint32_t size) {
    for (uint32_t i = 0; i < kGuard; ++i)
        if (load8(block + size + i) != kGuardByte) return false;
    return true;
}
inline GuestVa heap_alloc(uint32_t n) {
    const uint64_t start = (uint64_t{g_next} + 15) & ~uint64_t{15};
    if (start + n + kGuard > kHeapEnd) return 0;
    const GuestVa block = static_cast<GuestVa>(start);
    for (uint32_t i = 0; i < kGuard; ++i) store8(block + n + i, kGuardByte);
    g_live[block] = n;
    g_next = static_cast<GuestVa>(start + n + kGuard);
    return block;
}
inline void heap_release(GuestVa block) {
    if (block == 0) return;
    const auto it = g_live.find(block);
    FUZZ_CHECK(it != g_live.end() && guard_intact(block, it->second));
    g_live.erase(it);
}
inline void heap_malloc() {
    cpu.eax = heap_alloc(fuzz_arg(0));
    ret();
}
inline void heap_free() {
    heap_release(fuzz_arg(0));
    ret();
}
inline void heap_realloc() {
    const GuestVa old = fuzz_arg(0);
    const uint32_t n = fuzz_arg(1);
    const GuestVa fresh = heap_alloc(n);
    if (fresh != 0 && old != 0) {
        const auto it = g_live.find(old);
        FUZZ_CHECK(it != g_live.end());
        const uint32_t keep = it->second < n ? it->second : n;
        for (uint32_t i = 0; i < keep; ++i) store8(fresh + i, load8(old + i));
        heap_release(old);
    }
    cpu.eax = fresh;
    ret();
}

// A fake for the resource cache's alloc (owner, slot, bytes, release) over the checked heap:
// an entry of the cache's 24-byte head and the bytes, the head filled (data size, owner, slot,
// release) and the slot pointed at the entry.
inline void fake_res_cache_alloc() {
    const GuestVa entry = heap_alloc(24 + fuzz_arg(2));
    if (entry != 0) {
        store32(entry + 8, fuzz_arg(2));
        store32(entry + 12, fuzz_arg(0));
        store32(entry + 16, fuzz_arg(1));
        store32(entry + 20, fuzz_arg(3));
        if (fuzz_arg(1) != 0) store32(fuzz_arg(1), entry);
    }
    cpu.eax = entry;
    ret();
}

// A fake for the extension registries' stream read (and skip): the extension chunk found and
// skipped whole, whatever it holds.
inline void skip_extension_chunk() {
    guest::HostRoutine rt;
    constexpr GuestVa kLength = 0x003F0000;
    const GuestVa stream = fuzz_arg(1);
    cpu.eax = call_cdecl(rt, gva::EngStreamFindChunk, 0, {stream, eng_stream::kChunkExtension, kLength, 0}) &&
              call_cdecl(rt, gva::EngStreamSkip, 0, {stream, load32(kLength)});
    ret();
}

// Textures for the readers of material chunks: a texture chunk's body is one word, and a
// non-zero one finds the one texture at kFuzzTexture, which takes a reference; the destroy fake
// gives one back. A target places the texture's count and checks it afterwards.
inline constexpr GuestVa kFuzzTexture = 0x00401000;
inline void fake_texture_read() {
    guest::HostRoutine rt;
    constexpr GuestVa kWord = 0x00400090;
    store32(kWord, 0);
    cpu.eax = 0;
    if (call_cdecl(rt, gva::EngStreamReadExact, 0, {fuzz_arg(0), kWord, 4}) && load32(kWord) != 0) {
        store32(kFuzzTexture + eng_texture::kRefCount, load32(kFuzzTexture + eng_texture::kRefCount) + 1);
        cpu.eax = kFuzzTexture;
    }
    ret();
}
inline void fake_texture_destroy() {
    store32(fuzz_arg(0) + eng_texture::kRefCount, load32(fuzz_arg(0) + eng_texture::kRefCount) - 1);
    cpu.eax = 1;
    ret();
}

// A guard of 64 bytes above the stack's top: a routine that writes past its arguments stops the run.
inline void place_stack_guard() {
    for (uint32_t i = 0; i < 64; ++i) store8(kStackTop + i, kGuardByte);
}
inline void check_stack_guard() {
    for (uint32_t i = 0; i < 64; ++i) FUZZ_CHECK(load8(kStackTop + i) == kGuardByte);
}

// Every live block's guard intact and the guest stack balanced: the end of each input.
inline void check_heap_and_stack() {
    for (const auto& [block, bytes] : g_live) FUZZ_CHECK(guard_intact(block, bytes));
    FUZZ_CHECK(cpu.esp == kStackTop);
}

// Once per process (later calls do nothing): the window, the stack and the heap behind the
// run-time's routines.
inline void start() {
    static const bool started = [] {
        fuzz_guest_start(kStackTop);
        dispatch_replace(gva::CrtMalloc, heap_malloc);
        dispatch_replace(gva::CrtFree, heap_free);
        dispatch_replace(gva::CrtRealloc, heap_realloc);
        return true;
    }();
    (void)started;
}

// Per input: an empty heap and a fresh engine up to the stream layer. Targets place their own
// registries and constants and open their own modules after it.
inline void open_engine() {
    guest_cpu_reset();
    cpu.esp = kStackTop;
    g_next = kHeapStart;
    g_live.clear();
    test_guest_clear(eng::kGlobals, 0x2000);
    test_guest_clear(0x3BD700, 0x200);
    // The stream layer's jump tables: each kind's memory cases.
    constexpr GuestVa kTables[5] = {0x1B033F, 0x1B06BC, 0x1B08EA, 0x1B0A4E, 0x1B0B5D};
    constexpr GuestVa kMemoryCases[5] = {0x1B02E4, 0x1B05FB, 0x1B075A, 0x1B09A1, 0x1B0AB2};
    for (unsigned t = 0; t < 5; ++t) store32(kTables[t] + 8, kMemoryCases[t]);
    fuzz_call(gva::EngSetMemoryFuncs, {0});
    store32(eng::kTakeHook, gva::EngFreeListAlloc);
    store32(eng::kReturnHook, gva::EngFreeListFree);
    fuzz_call(gva::EngErrorModuleOpen, {eng::kGlobals, 0x1000, 8});
    fuzz_call(gva::EngStringFuncsInit, {});
    fuzz_call(gva::EngRegistryEntriesCreate, {});
    FUZZ_CHECK(fuzz_call(gva::EngStreamModuleOpen, {eng::kGlobals, 0x1100, 4}) != 0);
}

// A registry entry of the given record size (the first two words of its 24 bytes).
inline void place_registry(GuestVa at, uint32_t size) {
    test_guest_clear(at, 24);
    store32(at, size);
    store32(at + 4, size);
}

// A memory stream reading `size` bytes at `data`, its two-word description at `block`.
inline GuestVa open_read(GuestVa block, GuestVa data, uint32_t size) {
    store32(block, data);
    store32(block + 4, size);
    return fuzz_call(gva::EngStreamOpen, {eng_stream::kTypeMemory, eng_stream::kModeRead, block});
}
}  // namespace engine_fuzz
