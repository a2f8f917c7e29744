// The data-array chunk reader over a payload taken from the input, told the input's length as
// its chunk length. A read that fails must leave the list empty and every block it took given
// back; a read that succeeds must give a list whose size matches what its write produces, and
// whose destruction gives back every block. Blocks carry a guard behind them that must be
// intact, frees must name live blocks, and the guest stack must come back balanced.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>

#include "host/core/dispatch.h"
#include "tests/fuzz/guest_fuzz.h"
#include "title/crt/crt_names.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/upper/dataarray/data_array_names.h"

GUEST_EXTERN(EngErrorModuleOpen, 0x1B5AF0)
GUEST_EXTERN(EngSetMemoryFuncs, 0x1B9F1F)
GUEST_EXTERN(EngStringFuncsInit, 0x1BFFA0)
GUEST_EXTERN(EngFreeListAlloc, 0x1B9950)
GUEST_EXTERN(EngFreeListFree, 0x1B992E)

namespace {
constexpr GuestVa kGlobals = 0x3F3120;
constexpr GuestVa kStackTop = 0x00300000;
constexpr GuestVa kHeapStart = 0x00800000, kHeapEnd = 0x01800000;
constexpr GuestVa kInput = 0x02000000;
constexpr GuestVa kScratch = 0x00400000;
constexpr GuestVa kObject = kScratch + 0x100;
constexpr uint32_t kListAt = 0x10;
constexpr uint32_t kMaxInput = 1u << 16;
constexpr uint32_t kGuard = 16;
constexpr uint8_t kGuardByte = 0xA5;

// A bump allocator: each block is preceded by its size and followed by a guard.
GuestVa g_bump = kHeapStart;
std::set<GuestVa> g_live;

void check_guard(GuestVa block) {
    const uint32_t n = load32(block - 4);
    for (uint32_t i = 0; i < kGuard; ++i) FUZZ_CHECK(load8(block + n + i) == kGuardByte);
}

GuestVa heap_alloc(uint32_t n) {
    const uint64_t start = (uint64_t{g_bump} + 8 + 15) & ~uint64_t{15};
    if (start + n + kGuard > kHeapEnd) return 0;
    const GuestVa block = static_cast<GuestVa>(start);
    store32(block - 4, n);
    for (uint32_t i = 0; i < kGuard; ++i) store8(block + n + i, kGuardByte);
    g_bump = block + n + kGuard;
    g_live.insert(block);
    return block;
}
void heap_free(GuestVa block) {
    if (block == 0) return;
    FUZZ_CHECK(g_live.erase(block) == 1);
    check_guard(block);
}

void fake_malloc() {
    cpu.eax = heap_alloc(fuzz_arg(0));
    ret();
}
void fake_free() {
    heap_free(fuzz_arg(0));
    ret();
}
void fake_realloc() {
    const GuestVa old = fuzz_arg(0);
    const uint32_t n = fuzz_arg(1);
    const GuestVa fresh = heap_alloc(n);
    if (fresh != 0 && old != 0) {
        const uint32_t keep = load32(old - 4) < n ? load32(old - 4) : n;
        for (uint32_t i = 0; i < keep; ++i) store8(fresh + i, load8(old + i));
        heap_free(old);
    }
    cpu.eax = fresh;
    ret();
}

void setup_once() {
    static const bool done = [] {
        fuzz_guest_start(kStackTop);
        dispatch_replace(gva::CrtMalloc, fake_malloc);
        dispatch_replace(gva::CrtFree, fake_free);
        dispatch_replace(gva::CrtRealloc, fake_realloc);
        return true;
    }();
    (void)done;
}

// A fresh engine: memory table, error module, string table, the stream module and its tables.
void open_engine() {
    guest_cpu_reset();
    cpu.esp = kStackTop;
    g_bump = kHeapStart;
    g_live.clear();
    test_guest_clear(kGlobals, 0x2000);
    test_guest_clear(0x3BD700, 0x200);
    test_guest_clear(kScratch, 0x1000);
    constexpr GuestVa kTables[5] = {0x1B033F, 0x1B06BC, 0x1B08EA, 0x1B0A4E, 0x1B0B5D};
    constexpr GuestVa kMemoryCases[5] = {0x1B02E4, 0x1B05FB, 0x1B075A, 0x1B09A1, 0x1B0AB2};
    for (unsigned t = 0; t < 5; ++t) store32(kTables[t] + 8, kMemoryCases[t]);
    fuzz_call(gva::EngSetMemoryFuncs, {0});
    store32(kGlobals + 0x140, gva::EngFreeListAlloc);
    store32(kGlobals + 0x144, gva::EngFreeListFree);
    fuzz_call(gva::EngErrorModuleOpen, {kGlobals, 0x1000, 8});
    fuzz_call(gva::EngStringFuncsInit, {});
    FUZZ_CHECK(fuzz_call(gva::EngStreamModuleOpen, {kGlobals, 0x1100, 4}) != 0);
    store32(eng_data_array::kGeometryOffset, kListAt);
}

GuestVa open_stream(uint32_t mode, GuestVa data, uint32_t size) {
    store32(kScratch, data);
    store32(kScratch + 4, size);
    return fuzz_call(gva::EngStreamOpen, {eng_stream::kTypeMemory, mode, mode == eng_stream::kModeRead ? kScratch : 0});
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup_once();
    if (size > kMaxInput) return 0;
    open_engine();
    if (size) guest_write(kInput, data, size);
    const uint32_t n = static_cast<uint32_t>(size);
    const GuestVa list = kObject + kListAt;

    const GuestVa r = open_stream(eng_stream::kModeRead, kInput, n);
    const size_t baseline = g_live.size();
    fuzz_call(gva::EngGeometryDataArraysConstruct, {kObject, kListAt, 8});
    const bool ok = fuzz_call(gva::EngGeometryDataArraysStreamRead, {r, n, kObject, kListAt, 8}) == r;
    fuzz_call(gva::EngStreamClose, {r, 0});
    if (!ok) {
        FUZZ_CHECK(load32(list) == 0 && load32(list + 4) == 0);
        FUZZ_CHECK(g_live.size() == baseline);
    } else {
        const uint32_t expected = fuzz_call(gva::EngGeometryDataArraysStreamSize, {kObject, kListAt, 8});
        const GuestVa w = open_stream(eng_stream::kModeWrite, 0, 0);
        const bool written = fuzz_call(gva::EngGeometryDataArraysStreamWrite, {w, expected, kObject, kListAt, 8}) == w;
        FUZZ_CHECK(written);
        FUZZ_CHECK(fuzz_call(gva::EngStreamClose, {w, kScratch + 0x10}) == 1);
        FUZZ_CHECK(load32(kScratch + 0x14) == expected);
        fuzz_call(load32(kGlobals + 0x134), {load32(kScratch + 0x10)});
        fuzz_call(gva::EngGeometryDataArraysDestruct, {kObject, kListAt, 8});
        FUZZ_CHECK(g_live.size() == baseline);
    }
    for (const GuestVa block : g_live) check_guard(block);
    FUZZ_CHECK(cpu.esp == kStackTop);
    return 0;
}
