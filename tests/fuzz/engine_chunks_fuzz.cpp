// The engine's chunk readers over asset bytes taken from the input: a memory stream walks the
// chunks, hands image chunks to the image reader (and writes, corrects and releases what it
// makes), string chunks to the string readers and word chunks to the word reader, steps into
// container chunks and skips the rest; a second stream searches for the type the first byte
// names. Every block the engine allocates carries a guard behind it that must be intact when
// the input is done, so a reader that writes past what it allocated is caught even though the
// guest window itself never faults.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/core/cpu_context.h"
#include "host/core/dispatch.h"
#include "host/core/guest_call.h"
#include "host/core/translated.h"
#include "tests/support/guest_window.h"
#include "title/crt/crt_names.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/stream/stream_names.h"

GUEST_EXTERN(EngErrorModuleOpen, 0x1B5AF0)
GUEST_EXTERN(EngSetMemoryFuncs, 0x1B9F1F)
GUEST_EXTERN(EngRegistryEntriesCreate, 0x1B9FE0)
GUEST_EXTERN(EngStringFuncsInit, 0x1BFFA0)
GUEST_EXTERN(EngFreeListAlloc, 0x1B9950)
GUEST_EXTERN(EngFreeListFree, 0x1B992E)

namespace {
constexpr GuestVa kGlobals = 0x3F3120;
constexpr GuestVa kStackTop = 0x00300000;
constexpr GuestVa kHeapStart = 0x00800000, kHeapEnd = 0x01800000;
constexpr GuestVa kInput = 0x02000000;
constexpr GuestVa kScratch = 0x00400000;
constexpr uint32_t kMaxInput = 1u << 20;
constexpr uint32_t kGuard = 16;
constexpr uint8_t kGuardByte = 0xA5;

// A bump allocator: each block is preceded by its size and followed by a guard.
GuestVa g_bump = kHeapStart;
std::vector<GuestVa> g_blocks;

GuestVa heap_alloc(uint32_t n) {
    const uint64_t start = (uint64_t{g_bump} + 8 + 15) & ~uint64_t{15};
    if (start + n + kGuard > kHeapEnd) return 0;
    store32(static_cast<GuestVa>(start - 4), n);
    for (uint32_t i = 0; i < kGuard; ++i) store8(static_cast<GuestVa>(start + n + i), kGuardByte);
    g_bump = static_cast<GuestVa>(start + n + kGuard);
    g_blocks.push_back(static_cast<GuestVa>(start));
    return static_cast<GuestVa>(start);
}

void fake_malloc() {
    cpu.eax = heap_alloc(stack_arg32(0));
    ret();
}
void fake_free() { ret(); }
void fake_realloc() {
    const GuestVa old = stack_arg32(0);
    const uint32_t n = stack_arg32(1);
    const GuestVa fresh = heap_alloc(n);
    if (fresh && old) {
        const uint32_t keep = load32(old - 4) < n ? load32(old - 4) : n;
        for (uint32_t i = 0; i < keep; ++i) store8(fresh + i, load8(old + i));
    }
    cpu.eax = fresh;
    ret();
}

uint32_t callg(GuestVa routine, std::initializer_list<uint32_t> args) {
    uint32_t eax = 0;
    guest_call(routine, args, 0, &eax);
    return eax;
}

void setup_once() {
    static const bool done = [] {
        test_guest_window();
        dispatch_replace(gva::CrtMalloc, fake_malloc);
        dispatch_replace(gva::CrtFree, fake_free);
        dispatch_replace(gva::CrtRealloc, fake_realloc);
        return true;
    }();
    (void)done;
}

// A fresh engine: memory table, error, string table, the stream and image modules, the title's
// stream and chunk-type tables and gamma constants.
void open_engine() {
    guest_cpu_reset();
    cpu.esp = kStackTop;
    g_bump = kHeapStart;
    g_blocks.clear();
    test_guest_clear(kGlobals, 0x2000);
    test_guest_clear(0x3BD700, 0x200);
    test_guest_clear(0x33497C, 24);
    store32(0x33497C, 28);
    store32(0x33497C + 4, 28);
    constexpr GuestVa kTables[5] = {0x1B033F, 0x1B06BC, 0x1B08EA, 0x1B0A4E, 0x1B0B5D};
    constexpr GuestVa kMemoryCases[5] = {0x1B02E4, 0x1B05FB, 0x1B075A, 0x1B09A1, 0x1B0AB2};
    for (unsigned t = 0; t < 5; ++t) store32(kTables[t] + 8, kMemoryCases[t]);
    for (uint32_t i = 0; i < 26; ++i) store32(0x1B532E + 4 * i, i % 2 ? 0x1B5296 : 0x1B5272);
    guest_store<float>(0x2311C8, 1.0f);
    guest_store<float>(0x2313B0, 255.0f);
    guest_store<double>(0x2404E8, 255.0);
    guest_store<double>(0x2320B0, 0.5);
    callg(gva::EngSetMemoryFuncs, {0});
    store32(kGlobals + 0x140, gva::EngFreeListAlloc);
    store32(kGlobals + 0x144, gva::EngFreeListFree);
    callg(gva::EngErrorModuleOpen, {kGlobals, 0x1000, 8});
    callg(gva::EngStringFuncsInit, {});
    callg(gva::EngRegistryEntriesCreate, {});
    if (!callg(gva::EngStreamModuleOpen, {kGlobals, 0x1100, 4}) || !callg(gva::EngImageModuleOpen, {kGlobals, 0x1200, 544}))
        std::abort();
}

GuestVa open_read(uint32_t size) {
    store32(kScratch, kInput);
    store32(kScratch + 4, size);
    return callg(gva::EngStreamOpen, {eng_stream::kTypeMemory, eng_stream::kModeRead, kScratch});
}

void use_image(GuestVa image) {
    const GuestVa w = callg(gva::EngStreamOpen, {eng_stream::kTypeMemory, eng_stream::kModeWrite, 0});
    callg(gva::EngImageStreamWrite, {image, w});
    callg(gva::EngStreamClose, {w, kScratch + 0x10});
    callg(gva::EngImageGammaCorrect, {image});
    callg(gva::EngImageSetAlphaFromColor, {image});
    callg(gva::EngImageDestroy, {image});
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup_once();
    if (size > kMaxInput) return 0;
    open_engine();
    if (size) guest_write(kInput, data, size);
    const uint32_t n = static_cast<uint32_t>(size);

    const GuestVa s = open_read(n);
    const GuestVa info = kScratch + 0x20;
    for (int i = 0; i < 64 && callg(gva::EngStreamReadChunkInfo, {s, info}); ++i) {
        const uint32_t type = load32(info), length = load32(info + 4);
        if (type == eng_stream::kChunkImage) {
            if (const GuestVa image = callg(gva::EngImageStreamRead, {s})) use_image(image);
        } else if (type == eng_stream::kChunkString || type == eng_stream::kChunkWideString) {
            const GuestVa reader =
                type == eng_stream::kChunkString ? gva::EngStreamReadStringData : gva::EngStreamReadWideStringData;
            if (const GuestVa text = callg(reader, {0, s, length})) callg(gva::EngStringFree, {text});
        } else if (type == eng_stream::kChunkStruct) {
            callg(gva::EngStreamReadWords, {s, kScratch + 0x100, length < 256 ? length : 256});
        } else if (type == eng_stream::kChunkExtension || type == eng_stream::kChunkTexDict) {
            continue;  // containers: their inner chunks follow
        } else if (!callg(gva::EngStreamSkip, {s, length})) {
            break;
        }
    }
    callg(gva::EngStreamClose, {s, 0});

    // A reader that searches: the type the first byte names, then a string.
    const GuestVa t = open_read(n);
    if (n > 0 && callg(gva::EngStreamFindChunk, {t, data[0] % 27u, kScratch + 0x40, kScratch + 0x44}) &&
        data[0] % 27u == eng_stream::kChunkImage) {
        if (const GuestVa image = callg(gva::EngImageStreamRead, {t})) use_image(image);
    }
    if (const GuestVa text = callg(gva::EngStreamReadString, {0, t})) callg(gva::EngStringFree, {text});
    callg(gva::EngStreamClose, {t, 0});

    for (const GuestVa block : g_blocks) {
        const uint32_t len = load32(block - 4);
        for (uint32_t i = 0; i < kGuard; ++i)
            if (load8(block + len + i) != kGuardByte) std::abort();
    }
    if (cpu.esp != kStackTop) std::abort();
    return 0;
}
