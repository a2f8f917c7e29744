// The material, material-list and light chunk readers over asset bytes taken from the input.
// The first byte chooses the reader. Textures found by a material come from a fake that reads
// one word; extension chunks are skipped whole. Every block the engine allocates carries a guard
// behind it, and the guest stack a guard below its top, that must be intact afterwards; a list
// read that succeeds is released again, and every material it holds must be a live one.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/engine_fuzz.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/world/world_names.h"

GUEST_EXTERN(EngRegistryStreamRead, 0x1BAD5A)

namespace {
using namespace engine_fuzz;
constexpr GuestVa kGlobals = eng::kGlobals;
constexpr GuestVa kInput = 0x02000000;
constexpr GuestVa kScratch = 0x00400000;
constexpr GuestVa kTexture = kFuzzTexture;
constexpr uint32_t kMaxInput = 1u << 20;

uint32_t callg(GuestVa routine, std::initializer_list<uint32_t> args) { return fuzz_call(routine, args); }

void fake_return() { ret(); }

void setup_once() {
    static const bool done = [] {
        start();
        dispatch_replace(gva::EngRegistryStreamRead, skip_extension_chunk);
        dispatch_replace(gva::EngTextureStreamRead, fake_texture_read);
        dispatch_replace(gva::EngTextureDestroy, fake_texture_destroy);
        dispatch_replace(gva::EngObjectUnlinkFromNode, fake_return);
        return true;
    }();
    (void)done;
}

// A fresh engine with the material and light modules.
void open_world_engine() {
    open_engine();
    place_stack_guard();
    test_guest_clear(kScratch, 0x2000);
    store32(kTexture + eng_texture::kRefCount, 1);
    place_registry(eng_world::kMaterialRegistry, 64);
    place_registry(eng_world::kLightRegistry, 64);
    for (uint32_t i = 0; i < 3; ++i) storef32(eng_world::kMatDefaults + 4 * i, 1.0f);
    FUZZ_CHECK(callg(gva::EngMaterialModuleOpen, {kGlobals, 0x1200, 4}) && callg(gva::EngLightModuleOpen, {kGlobals, 0x1210, 4}));
}

GuestVa open_read(const uint8_t* data, uint32_t size) {
    if (size) guest_write(kInput, data, size);
    return engine_fuzz::open_read(kScratch, kInput, size);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup_once();
    if (size < 1 || size > kMaxInput) return 0;
    open_world_engine();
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
                FUZZ_CHECK(m != 0 && static_cast<int16_t>(load16(m + eng_world::kMatRefCount)) >= 1);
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
    FUZZ_CHECK(load32(kTexture + eng_texture::kRefCount) == 1);

    check_stack_guard();
    FUZZ_CHECK(cpu.ebp == ebp0);
    check_heap_and_stack();
    return 0;
}
