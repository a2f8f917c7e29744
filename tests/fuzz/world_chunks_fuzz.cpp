// The material, material-list and light chunk readers over asset bytes taken from the input.
// The first byte chooses the reader. Textures found by a material come from a fake that reads
// one word; extension chunks are skipped whole. Every block the engine allocates carries a guard
// behind it, and the guest stack a guard below its top, that must be intact afterwards; a list
// read that succeeds is released again, and every material it holds must be a live one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/core/cpu_context.h"
#include "host/core/dispatch.h"
#include "host/core/guest_call.h"
#include "host/core/translated.h"
#include "tests/support/guest_window.h"
#include "title/crt/crt_names.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/world/world_names.h"

GUEST_EXTERN(EngErrorModuleOpen, 0x1B5AF0)
GUEST_EXTERN(EngSetMemoryFuncs, 0x1B9F1F)
GUEST_EXTERN(EngRegistryEntriesCreate, 0x1B9FE0)
GUEST_EXTERN(EngFreeListAlloc, 0x1B9950)
GUEST_EXTERN(EngFreeListFree, 0x1B992E)
GUEST_EXTERN(EngRegistryStreamRead, 0x1BAD5A)

namespace {
constexpr GuestVa kGlobals = 0x3F3120;
constexpr GuestVa kStackTop = 0x00300000, kStackGuard = kStackTop;  // 64 bytes above the top
constexpr GuestVa kHeapStart = 0x00800000, kHeapEnd = 0x01800000;
constexpr GuestVa kInput = 0x02000000;
constexpr GuestVa kScratch = 0x00400000;
constexpr GuestVa kTexture = kScratch + 0x1000;
constexpr uint32_t kMaxInput = 1u << 20;
constexpr uint32_t kGuard = 16;
constexpr uint8_t kGuardByte = 0xA5;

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
    const GuestVa block = heap_alloc(n);
    if (block != 0 && old != 0) {
        const uint32_t keep = std::min(n, load32(old - 4));
        for (uint32_t i = 0; i < keep; ++i) store8(block + i, load8(old + i));
    }
    cpu.eax = block;
    ret();
}

uint32_t inner(GuestVa va, std::initializer_list<uint32_t> args) {
    for (auto it = std::rbegin(args); it != std::rend(args); ++it) push32(*it);
    call(va, 0);
    pop_args(4 * static_cast<uint32_t>(args.size()));
    return cpu.eax;
}
uint32_t callg(GuestVa routine, std::initializer_list<uint32_t> args) {
    uint32_t eax = 0;
    guest_call(routine, args, 0, &eax);
    return eax;
}

// The extension chunk (type 3) found and skipped whole.
void fake_registry_pass() {
    const GuestVa stream = stack_arg32(1), length = kScratch + 0x80;
    cpu.eax = inner(gva::EngStreamFindChunk, {stream, eng_stream::kChunkExtension, length, 0}) &&
              inner(gva::EngStreamSkip, {stream, load32(length)});
    ret();
}
// A texture chunk's body is one word; a non-zero one finds the texture.
void fake_texture_read() {
    const GuestVa word = kScratch + 0x90;
    store32(word, 0);
    cpu.eax = 0;
    if (inner(gva::EngStreamReadExact, {stack_arg32(0), word, 4}) && load32(word) != 0) {
        store32(kTexture + eng_texture::kRefCount, load32(kTexture + eng_texture::kRefCount) + 1);
        cpu.eax = kTexture;
    }
    ret();
}
void fake_texture_destroy() {
    store32(stack_arg32(0) + eng_texture::kRefCount, load32(stack_arg32(0) + eng_texture::kRefCount) - 1);
    cpu.eax = 1;
    ret();
}
void fake_return() { ret(); }

void setup_once() {
    static const bool done = [] {
        test_guest_window();
        dispatch_replace(gva::CrtMalloc, fake_malloc);
        dispatch_replace(gva::CrtFree, fake_free);
        dispatch_replace(gva::CrtRealloc, fake_realloc);
        dispatch_replace(gva::EngRegistryStreamRead, fake_registry_pass);
        dispatch_replace(gva::EngTextureStreamRead, fake_texture_read);
        dispatch_replace(gva::EngTextureDestroy, fake_texture_destroy);
        dispatch_replace(gva::EngObjectUnlinkFromNode, fake_return);
        return true;
    }();
    (void)done;
}

void open_engine() {
    guest_cpu_reset();
    cpu.esp = kStackTop;
    for (uint32_t i = 0; i < 64; ++i) store8(kStackGuard + i, kGuardByte);
    g_bump = kHeapStart;
    g_blocks.clear();
    test_guest_clear(kGlobals, 0x2000);
    test_guest_clear(0x3BD700, 0x200);
    test_guest_clear(kScratch, 0x2000);
    store32(kTexture + eng_texture::kRefCount, 1);
    for (GuestVa at : {eng_world::kMaterialRegistry, eng_world::kLightRegistry}) {
        test_guest_clear(at, 24);
        store32(at, 64);
        store32(at + 4, 64);
    }
    for (uint32_t i = 0; i < 3; ++i) storef32(eng_world::kMatDefaults + 4 * i, 1.0f);
    constexpr GuestVa kTables[5] = {0x1B033F, 0x1B06BC, 0x1B08EA, 0x1B0A4E, 0x1B0B5D};
    constexpr GuestVa kMemoryCases[5] = {0x1B02E4, 0x1B05FB, 0x1B075A, 0x1B09A1, 0x1B0AB2};
    for (unsigned t = 0; t < 5; ++t) store32(kTables[t] + 8, kMemoryCases[t]);
    callg(gva::EngSetMemoryFuncs, {0});
    store32(kGlobals + 0x140, gva::EngFreeListAlloc);
    store32(kGlobals + 0x144, gva::EngFreeListFree);
    callg(gva::EngErrorModuleOpen, {kGlobals, 0x1000, 8});
    callg(gva::EngRegistryEntriesCreate, {});
    if (!callg(gva::EngStreamModuleOpen, {kGlobals, 0x1100, 4}) ||
        !callg(gva::EngMaterialModuleOpen, {kGlobals, 0x1200, 4}) ||
        !callg(gva::EngLightModuleOpen, {kGlobals, 0x1210, 4}))
        std::abort();
}

GuestVa open_read(const uint8_t* data, uint32_t size) {
    if (size) guest_write(kInput, data, size);
    store32(kScratch, kInput);
    store32(kScratch + 4, size);
    return callg(gva::EngStreamOpen, {eng_stream::kTypeMemory, eng_stream::kModeRead, kScratch});
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup_once();
    if (size < 1 || size > kMaxInput) return 0;
    open_engine();
    const GuestVa s = open_read(data + 1, static_cast<uint32_t>(size - 1));
    const GuestVa record = kScratch + 0x100, size_word = kScratch + 0x140, list = kScratch + 0x150;
    const uint32_t ebp0 = cpu.ebp;
    switch (data[0] % 5) {
    case 0:
        if (const GuestVa m = callg(gva::EngMaterialStreamRead, {s})) callg(gva::EngMaterialDestroy, {m});
        break;
    case 1: callg(gva::EngMaterialStreamReadStruct, {s, record, size_word}); break;
    case 2:
        if (callg(gva::EngMaterialListStreamRead, {s, list})) {
            const int32_t count = static_cast<int32_t>(load32(list + eng_world::kListCount));
            for (int32_t i = 0; i < count; ++i) {
                const GuestVa m = callg(gva::EngMaterialListGet, {list, static_cast<uint32_t>(i)});
                if (m == 0 || static_cast<int16_t>(load16(m + eng_world::kMatRefCount)) < 1) std::abort();
            }
        }
        callg(gva::EngMaterialListDeinit, {list});
        break;
    case 3:
        if (const GuestVa l = callg(gva::EngLightStreamRead, {s})) callg(gva::EngLightDestroy, {l});
        break;
    default: callg(gva::EngLightStreamReadStruct, {s, record, size_word}); break;
    }
    callg(gva::EngStreamClose, {s, 0});
    // Every texture reference taken was given back.
    if (load32(kTexture + eng_texture::kRefCount) != 1) std::abort();

    for (const GuestVa block : g_blocks) {
        const uint32_t len = load32(block - 4);
        for (uint32_t i = 0; i < kGuard; ++i)
            if (load8(block + len + i) != kGuardByte) std::abort();
    }
    for (uint32_t i = 0; i < 64; ++i)
        if (load8(kStackGuard + i) != kGuardByte) std::abort();
    if (cpu.esp != kStackTop || cpu.ebp != ebp0) std::abort();
    return 0;
}
