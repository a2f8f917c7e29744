// The driver's native texture reader over chunk bytes taken from the input, through the engine's
// memory stream, surfaces and textures and the driver's own creation, locks and palettes. The
// graphics library behind it is a small store whose texture levels and palettes are heap blocks
// with guards: a level written past its end, a block freed twice, or a failed read that leaves
// a library object alive stops the run.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "tests/fuzz/engine_fuzz.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/driver/driver_statics.h"

GUEST_EXTERN(EngDriverRegisterSurfaceExt, 0x1A94F0)
GUEST_EXTERN(EngDriverSurfaceCreate, 0x1AAAA8)
GUEST_EXTERN(EngDriverSurfaceDestroy, 0x1AAE48)
GUEST_EXTERN(EngDriverSurfaceLock, 0x1A9536)
GUEST_EXTERN(EngDriverSurfaceUnlock, 0x1A9EC0)
GUEST_EXTERN(EngDriverPaletteLock, 0x1AA5AC)
GUEST_EXTERN(EngDriverPaletteUnlock, 0x1AA698)
GUEST_EXTERN(EngDriverSurfaceMipCount, 0x1AAF5C)
GUEST_EXTERN(EngDriverNativeTextureRead, 0x1C27D8)

namespace {
using namespace engine_fuzz;
using namespace eng_driver;
constexpr GuestVa kGlobals = eng::kGlobals;
constexpr GuestVa kInput = 0x02000000, kScratch = 0x00400000, kOut = 0x00400100;
constexpr uint32_t kMaxInput = 1u << 20;

struct Object {
    std::vector<GuestVa> blocks;  // levels, or the palette's entries
    uint32_t width = 0, bytes_per_pixel = 4;
};
std::map<uint32_t, Object> g_objects;
uint32_t g_next_handle = 0;

// Level bytes as generous as any format the reader may name needs: 4 bytes a pixel, or 4 x 4
// blocks of 16 bytes, whichever is more.
uint32_t level_bytes(uint32_t w, uint32_t h) {
    const uint32_t blocks = (w >> 2 ? w >> 2 : 1) * (h >> 2 ? h >> 2 : 1) * 16;
    return w * h * 4 > blocks ? w * h * 4 : blocks;
}
uint32_t side(uint32_t v, uint32_t level) { return v >> level ? v >> level : 1; }

void create_texture() {  // (w, h, levels or 0, usage, format, pool, out)
    const uint32_t w = fuzz_arg(0), h = fuzz_arg(1);
    uint32_t levels = fuzz_arg(2);
    if (levels == 0)
        for (levels = 1; (w > h ? w : h) >> levels; ++levels) {
        }
    Object o{{}, w, 4};
    bool ok = w <= 4096 && h <= 4096;
    for (uint32_t l = 0; ok && l < levels; ++l) {
        const GuestVa b = heap_alloc(level_bytes(side(w, l), side(h, l)));
        if (b == 0) ok = false;
        o.blocks.push_back(b);
    }
    if (!ok) {
        for (GuestVa b : o.blocks) heap_release(b);
        cpu.eax = 1;
        return ret(28);
    }
    const uint32_t handle = 0x00A00000 + g_next_handle++;
    g_objects[handle] = o;
    store32(fuzz_arg(6), handle);
    cpu.eax = 0;
    ret(28);
}
void create_palette() {  // (size code, out)
    const GuestVa b = heap_alloc(1024);
    if (b == 0) {
        cpu.eax = 1;
        return ret(8);
    }
    const uint32_t handle = 0x00A00000 + g_next_handle++;
    g_objects[handle] = Object{{b}, 0, 0};
    store32(fuzz_arg(1), handle);
    cpu.eax = 0;
    ret(8);
}
void refuse5() {
    cpu.eax = 1;
    ret(20);
}
void texture_lock() {  // (texture, level, rect out, 0, flags)
    const auto it = g_objects.find(fuzz_arg(0));
    FUZZ_CHECK(it != g_objects.end() && fuzz_arg(1) < it->second.blocks.size());
    store32(fuzz_arg(2), side(it->second.width, fuzz_arg(1)) * 4);
    store32(fuzz_arg(2) + 4, it->second.blocks[fuzz_arg(1)]);
    cpu.eax = 0;
    ret(20);
}
void palette_lock() {  // (palette, out, flags)
    const auto it = g_objects.find(fuzz_arg(0));
    FUZZ_CHECK(it != g_objects.end());
    store32(fuzz_arg(1), it->second.blocks[0]);
    cpu.eax = 0;
    ret(12);
}
void level_count() {
    const auto it = g_objects.find(fuzz_arg(0));
    FUZZ_CHECK(it != g_objects.end());
    cpu.eax = static_cast<uint32_t>(it->second.blocks.size());
    ret(4);
}
void release() {
    const auto it = g_objects.find(fuzz_arg(0));
    FUZZ_CHECK(it != g_objects.end());
    for (GuestVa b : it->second.blocks) heap_release(b);
    g_objects.erase(it);
    cpu.eax = 0;
    ret(4);
}
void nothing4() {
    cpu.eax = 0;
    ret(4);
}
void nothing8() {
    cpu.eax = 0;
    ret(8);
}

void setup_once() {
    static const bool done = [] {
        start();
        dispatch_replace(gva::GfxCreateTexture, create_texture);
        dispatch_replace(gva::GfxCreatePalette, create_palette);
        dispatch_replace(gva::GfxCreateDepthStencilSurface, refuse5);
        dispatch_replace(gva::GfxTextureLockRect, texture_lock);
        dispatch_replace(gva::GfxPaletteLock, palette_lock);
        dispatch_replace(gva::GfxPaletteUnlock, nothing4);
        dispatch_replace(gva::GfxGetLevelCount, level_count);
        dispatch_replace(gva::GfxResourceRelease, release);
        dispatch_replace(gva::GfxSetTexture, nothing8);
        dispatch_replace(gva::GfxSetPalette, nothing8);
        return true;
    }();
    (void)done;
}

// The driver's case tables as the title's code reads them, for types 0..5.
void place_driver_tables() {
    const GuestVa format[6] = {0x1AA83A, 0x1AA95D, 0x1AA89A, 0x1AA9D0, 0x1AA7C6, 0x1AA784};
    const GuestVa create[6] = {0x1AAB7F, 0x1AABB1, 0x1AAC05, 0x1AAC18, 0x1AAB7F, 0x1AAB4C};
    const GuestVa destroy[6] = {0x1AAEBB, 0x1AAE9D, 0x1AAF0C, 0x1AAF0E, 0x1AAEBB, 0x1AAEBB};
    const GuestVa lock[6] = {0x1A958D, 0x1A9908, 0x1A9908, 0x1A99EC, 0x1A964E, 0x1A958D};
    const GuestVa unlock[6] = {0x1A9F01, 0x1AA111, 0x1AA111, 0x1AA16E, 0x1A9F54, 0x1A9F01};
    for (unsigned i = 0; i < 6; ++i) {
        store32(0x1AAA12 + 4 * i, format[i]);
        store32(0x1AAC5E + 4 * i, create[i]);
        store32(0x1AAF44 + 4 * i, destroy[i]);
        store32(0x1A9A2E + 4 * i, lock[i]);
        store32(0x1AA1A4 + 4 * i, unlock[i]);
    }
    for (uint32_t i = 0; i < 2 * 88; i += 8) {
        store32(kTextureFormatTable + i, 0x40 + i / 8);
        store8(kTextureFormatTable + i + 4, 32);
    }
    store32(kDepthBits, 32);
    store32(kModeDepth, 32);
    store32(kModeFormat, 0);
    const std::pair<uint32_t, GuestVa> slots[] = {
        {4, gva::EngDriverSurfaceCreate},  {5, gva::EngDriverSurfaceDestroy},  {15, gva::EngDriverSurfaceLock},
        {16, gva::EngDriverSurfaceUnlock}, {23, gva::EngDriverPaletteLock},    {24, gva::EngDriverPaletteUnlock},
        {28, gva::EngDriverSurfaceMipCount},
    };
    for (auto [slot, routine] : slots) store32(kGlobals + 0x48 + 4 * slot, routine);
}

void open_driver_engine() {
    g_objects.clear();
    open_engine();
    place_stack_guard();
    test_guest_clear(0x3F3040, 0xD0);
    test_guest_clear(0x3BD7D0, 0x80);
    place_registry(eng_surface::kRegistry, 52);
    place_registry(eng_texture::kTextureRegistry, 96);
    place_registry(eng_texture::kDictRegistry, 24);
    FUZZ_CHECK(fuzz_call(gva::EngDriverRegisterSurfaceExt, {}) < 0x100);
    place_driver_tables();
    FUZZ_CHECK(fuzz_call(gva::EngSurfaceModuleOpen, {kGlobals, 0x1300, 100}) &&
               fuzz_call(gva::EngTextureModuleOpen, {kGlobals, 0x1400, 48}));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup_once();
    if (size > kMaxInput) return 0;
    open_driver_engine();
    if (size) guest_write(kInput, data, static_cast<uint32_t>(size));
    const GuestVa s = engine_fuzz::open_read(kScratch, kInput, static_cast<uint32_t>(size));
    const uint32_t ebp0 = cpu.ebp;
    store32(kOut, 0);
    const uint32_t read = fuzz_call(gva::EngDriverNativeTextureRead, {s, kOut, 0});
    // A refused chunk leaves no texture behind, and no library object alive.
    if (read == 0) FUZZ_CHECK(load32(kOut) == 0 && g_objects.empty());
    fuzz_call(gva::EngStreamClose, {s, 0});

    check_stack_guard();
    FUZZ_CHECK(cpu.ebp == ebp0);
    check_heap_and_stack();
    return 0;
}
