// The effect module's extension readers (material, model and world-sector blocks) over a stream
// of the input's bytes: the first input word is the block length the registry would pass, the
// rest is the stream. No reader reads past the input; when the material's record is destroyed
// afterwards, every texture reference the reader took has been given back.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tests/fuzz/engine_fuzz.h"
#include "title/engine/fx/fx_effect_names.h"

GUEST_EXTERN(EngFreeListCreate, 0x1B978C)

namespace {
using namespace engine_fuzz;
constexpr GuestVa kInput = 0x02000000;
constexpr GuestVa kScratch = 0x00400000;
constexpr GuestVa kBlock = kScratch, kMaterial = kScratch + 0x100, kModel = kScratch + 0x200,
                  kSurface = kScratch + 0x300;
constexpr uint32_t kMaxInput = 1u << 12;
constexpr uint32_t kTextureRefs = 1;

uint32_t position(GuestVa stream) { return load32(stream + eng_stream::kPosition); }

// The masked texture cannot be built here: a missing masked texture stays missing.
void no_masked_texture() {
    cpu.eax = 0;
    ret();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        start();
        dispatch_replace(gva::EngTextureStreamRead, fake_texture_read);
        dispatch_replace(gva::EngTextureDestroy, fake_texture_destroy);
        dispatch_replace(gva::EngEffectBuildMaskedTexture, no_masked_texture);
        return true;
    }();
    (void)started;
    if (size < 4 || size > kMaxInput) return 0;
    uint32_t length;
    std::memcpy(&length, data, 4);
    length %= 256;
    open_engine();
    test_guest_clear(kScratch, 0x2000);
    test_guest_clear(0x3BCA00, 0x40);
    store32(eng_effect::kMaterialExt, 0x40);
    store32(eng_effect::kModelExt, 0x40);
    store32(eng_effect::kSectorExt, 0x40);
    store32(kFuzzTexture + eng_texture::kRefCount, kTextureRefs);
    store32(kFuzzTexture + eng_texture::kSurface, kSurface);
    store32(kSurface + eng_effect::kSurfWidth, 64);
    store32(eng_effect::kRecordFreeList, fuzz_call(gva::EngFreeListCreate, {eng_effect::kRecordSize, 50, 16}));
    FUZZ_CHECK(load32(eng_effect::kRecordFreeList) != 0);
    const uint32_t n = static_cast<uint32_t>(size - 4);
    if (n) guest_write(kInput, data + 4, n);

    for (GuestVa reader : {gva::EngEffectMaterialStreamRead, gva::EngEffectModelStreamRead,
                           gva::EngEffectSectorStreamRead}) {
        const GuestVa object = reader == gva::EngEffectMaterialStreamRead ? kMaterial : kModel;
        const GuestVa s = open_read(kBlock, kInput, n);
        const uint32_t r = fuzz_call(reader, {s, length, object, 0x40, 4});
        FUZZ_CHECK(r == 0 || r == s);
        FUZZ_CHECK(position(s) <= n);
        fuzz_call(gva::EngStreamClose, {s, 0});
    }
    fuzz_call(gva::EngEffectMaterialExtDestroy, {kMaterial, 0x40, 4});
    FUZZ_CHECK(load32(kFuzzTexture + eng_texture::kRefCount) == kTextureRefs);
    check_heap_and_stack();
    return 0;
}
