// The texture chunk and texture dictionary chunk readers over asset bytes taken from the input,
// with the module's default read callback behind the texture lookup: names of any length from
// the stream reach the file readers' name buffers (the image files themselves are a small
// image of the test). The first byte chooses the reader and the level count the driver reports.
// The driver is a set of fakes over no pixels; every block the engine allocates carries a guard
// behind it, and the guest stack a guard below its top, that must be intact afterwards.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#include "tests/fuzz/engine_fuzz.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/core/texture/texture_names.h"

GUEST_EXTERN(EngRegistryStreamRead, 0x1BAD5A)
GUEST_EXTERN(EngRegistryStreamSkip, 0x1BB090)
GUEST_EXTERN(EngImageResample, 0x1BF5F0)
GUEST_EXTERN(EngTexDictStreamRead, 0x1B497E)
GUEST_EXTERN(EngStreamReadStructBytes, 0x1B4C0A)

namespace {
using namespace engine_fuzz;
constexpr GuestVa kGlobals = eng::kGlobals;
constexpr GuestVa kInput = 0x02000000;
constexpr GuestVa kScratch = 0x00400000;
constexpr GuestVa kDriverEntries = 0x1C8000;
constexpr uint32_t kMaxInput = 1u << 20;

uint32_t g_levels = 1;

uint32_t callg(GuestVa routine, std::initializer_list<uint32_t> args) { return fuzz_call(routine, args); }

// A 2 x 2 image for every file name.
void fake_read_with_mask() {
    guest::HostRoutine rt;
    const GuestVa image = call_cdecl(rt, gva::EngImageCreate, 0, {2, 2, 32});
    if (image != 0 && call_cdecl(rt, gva::EngImageAllocatePixels, 0, {image}) == 0) {
        call_cdecl(rt, gva::EngImageDestroy, 0, {image});
        cpu.eax = 0;
        return ret();
    }
    cpu.eax = image;
    ret();
}
void fake_no_extension() {
    cpu.eax = 0;
    ret();
}
void fake_resample() {
    cpu.eax = stack_arg32(0);
    ret();
}

using namespace eng_surface;
template <uint32_t Slot>
void driver_fake() {
    guest::HostRoutine rt;
    const uint32_t a = stack_arg32(0), b = stack_arg32(1), c = stack_arg32(2);
    cpu.eax = 1;
    switch (Slot) {
    case kDrvCreate:
        store8(b + kType, c & 7);
        store8(b + kAttributes, c & 0xF8);
        store8(b + kFormat, static_cast<uint8_t>(c >> 8) & 0x90);
        store32(b + kDepth, 32);
        break;
    case kDrvFindImageFormat:
        store32(a + kWidth, load32(b + eng_image::kWidth));
        store32(a + kHeight, load32(b + eng_image::kHeight));
        store32(a + kDepth, 32);
        store8(a + kType, c & 7);
        store8(a + kFormat, static_cast<uint8_t>(c >> 8) & 0x90);
        break;
    case kDrvLock: store32(a, 0); break;
    case kDrvLockPalette: store32(a, 0); break;
    case kDrvMipLevelCount: store32(a, g_levels); break;
    case kDrvAttachTexture: store32(a, b); break;
    case kDrvTextureRead: store32(b, call_cdecl(rt, gva::EngTextureCreate, 0, {0})); break;
    case kDrvTextureSize: store32(a, 0); break;
    default: break;
    }
    ret();
}
template <uint32_t... S>
void put_driver(std::integer_sequence<uint32_t, S...>) {
    ((dispatch_replace(kDriverEntries + 4 * S, driver_fake<S>), store32(kGlobals + 0x48 + 4 * S, kDriverEntries + 4 * S)),
     ...);
}

void setup_once() {
    static const bool done = [] {
        start();
        dispatch_replace(gva::EngRegistryStreamRead, skip_extension_chunk);
        dispatch_replace(gva::EngRegistryStreamSkip, skip_extension_chunk);
        dispatch_replace(gva::EngImageReadWithMask, fake_read_with_mask);
        dispatch_replace(gva::EngImageFindFile, fake_no_extension);
        dispatch_replace(gva::EngImageResample, fake_resample);
        return true;
    }();
    (void)done;
}

// A fresh engine with the image, surface and texture modules over the driver's fakes.
void open_texture_engine() {
    open_engine();
    place_stack_guard();
    place_registry(eng_image::kRegistry, 28);
    place_registry(kRegistry, 52);
    place_registry(eng_texture::kTextureRegistry, 96);
    place_registry(eng_texture::kDictRegistry, 24);
    for (uint32_t i = 0; i < 16; ++i) store8(eng_texture::kLevelSuffixes + i, static_cast<uint8_t>('a' + i));
    store8(eng_texture::kSingleEmptyMask, 0);
    store8(eng_texture::kMipmappedEmptyMask, 0);
    store32(eng_texture::kNoMaskText, 0);
    put_driver(std::make_integer_sequence<uint32_t, 29>{});
    FUZZ_CHECK(callg(gva::EngImageModuleOpen, {kGlobals, 0x1200, 544}) && callg(gva::EngSurfaceModuleOpen, {kGlobals, 0x1300, 100}) &&
               callg(gva::EngTextureModuleOpen, {kGlobals, 0x1400, 48}));
}

GuestVa open_read(const uint8_t* data, uint32_t size) {
    if (size) guest_write(kInput, data, size);
    return engine_fuzz::open_read(kScratch, kInput, size);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup_once();
    if (size < 1 || size > kMaxInput) return 0;
    open_texture_engine();
    const uint8_t mode = data[0];
    g_levels = (mode >> 3) % 21;  // 0 to 20 levels, beyond the readers' 16
    const GuestVa s = open_read(data + 1, static_cast<uint32_t>(size - 1));
    const uint32_t ebp0 = cpu.ebp;
    switch (mode & 3) {
    case 0: callg(gva::EngTextureStreamRead, {s}); break;
    case 1: callg(gva::EngTexDictStreamRead, {s}); break;
    case 2: callg(gva::EngStreamReadStructBytes, {s, kScratch + 0x100, kScratch + 0x108}); break;
    default:
        callg(gva::EngTextureSetMipmapModes, {1, static_cast<uint32_t>((mode >> 2) & 1)});
        for (int i = 0; i < 8 && callg(gva::EngTextureStreamRead, {s}); ++i) {
        }
        break;
    }
    callg(gva::EngStreamClose, {s, 0});

    check_stack_guard();
    FUZZ_CHECK(cpu.ebp == ebp0);
    check_heap_and_stack();
    return 0;
}
