// BuildNameNumberTexture over a source texture whose surface comes from the input, as a team's
// texture dictionary from the game files gives it: width, height, depth, format byte, pixels and
// palette (the row stride the driver's lock would give), with a title-like glyph table and a name,
// number and name flag from the input. The pixels and palettes lie in blocks that end at an
// inaccessible page, and the run time's copies and fills must stay inside them: no glyph may be
// copied from outside the source, nor any byte written outside the new texture.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/core/dispatch.h"
#include "host/core/guest_memory.h"
#include "host/core/translated.h"
#include "tests/fuzz/guarded_heap.h"
#include "tests/fuzz/guest_fuzz.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/setup/side_names.h"

namespace {
constexpr GuestVa kStackTop = 0x00300000;
constexpr GuestVa kSource = 0x00500000, kSourceSurface = 0x00500100, kNew = 0x00500200, kNewSurface = 0x00500300,
                  kGlyphs = 0x00501000, kName = 0x00502000;
constexpr GuestVa kHeapBase = 0x01000000;
constexpr uint32_t kSlotBytes = 0x00400000, kSlots = 4, kPaletteBytes = 1024;
constexpr uint32_t kSurfPixels = 0x04, kSurfPalette = 0x08, kSurfWidth = 0x0C, kSurfHeight = 0x10, kSurfDepth = 0x14,
                   kSurfStride = 0x18, kSurfFormat = 0x23;

// A surface record's fields, with the row stride a lock gives.
void put_surface(GuestVa at, uint32_t width, uint32_t height, uint32_t depth, uint8_t format_byte) {
    std::memset(guest_memory_base + at, 0, 0x40);
    store32(at + kSurfWidth, width);
    store32(at + kSurfHeight, height);
    store32(at + kSurfDepth, depth);
    store32(at + kSurfStride, (width * depth + 7) / 8);
    store8(at + kSurfFormat, format_byte);
}

void ret_eax(uint32_t v) {
    cpu.eax = v;
    ret();
}
// (width, height, depth, format word): the new surface with its pixels and palette, refused for
// depths the driver has no format for.
void fake_surface_create() {
    const uint32_t width = fuzz_arg(0), height = fuzz_arg(1), depth = fuzz_arg(2);
    if (depth == 0 || depth > 32) return ret_eax(0);
    put_surface(kNewSurface, width, height, depth, static_cast<uint8_t>(fuzz_arg(3) >> 8));
    store32(kNewSurface + kSurfPixels, guarded_heap::allocate(height * load32(kNewSurface + kSurfStride)));
    store32(kNewSurface + kSurfPalette, guarded_heap::allocate(kPaletteBytes));
    FUZZ_CHECK(load32(kNewSurface + kSurfPixels) != 0 && load32(kNewSurface + kSurfPalette) != 0);
    ret_eax(kNewSurface);
}
void fake_texture_create() {
    FUZZ_CHECK(fuzz_arg(0) == kNewSurface);
    std::memset(guest_memory_base + kNew, 0, 0x60);
    store32(kNew, fuzz_arg(0));
    ret_eax(kNew);
}
void fake_surface() { ret_eax(fuzz_arg(0)); }
void fake_lock() {
    FUZZ_CHECK(fuzz_arg(0) == kNewSurface || fuzz_arg(0) == kSourceSurface);
    ret_eax(load32(fuzz_arg(0) + kSurfPixels));
}
// (colour, pixel, format): the alpha is the pixel's low byte.
void fake_pixel_to_colour() {
    store32(fuzz_arg(0), 0x00FFFFFF | (fuzz_arg(1) & 0xFF) << 24);
    ret_eax(fuzz_arg(0));
}

struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t byte() { return n ? (--n, *p++) : 0; }
};

void set_up() {
    fuzz_guest_start(kStackTop);
    guarded_heap::set_up(kHeapBase, kSlotBytes, kSlots);
    const std::pair<GuestVa, GuestFn> fakes[] = {
        {gva::EngSurfaceCreate, fake_surface_create}, {gva::EngTextureCreate, fake_texture_create},
        {gva::EngSurfaceDestroy, fake_surface},       {gva::EngSurfaceLock, fake_lock},
        {gva::EngSurfaceUnlock, fake_surface},        {gva::EngSurfaceLockPalette, fake_lock},
        {gva::EngSurfaceUnlockPalette, fake_surface}, {gva::EngPixelToColor, fake_pixel_to_colour},
    };
    for (const auto& [va, fn] : fakes) dispatch_replace(va, fn);
    const char number_format[] = "%d";
    std::memcpy(guest_memory_base + 0x2FBC30, number_format, sizeof number_format);
    // The glyphs: letters and digits of 6 x 9 pixels in rows of ten over a 60 x 36 area, the
    // first three wider and taller.
    const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (uint32_t i = 0; i < sizeof chars - 1; ++i) {
        const GuestVa e = kGlyphs + 10 * i;
        const bool big = i < 3;
        store16(e + 0, static_cast<uint16_t>(9 * (i / 10)));
        store16(e + 2, static_cast<uint16_t>(6 * (i % 10)));
        store16(e + 4, big ? 13 : 6);
        store16(e + 6, big ? 20 : 9);
        store8(e + 8, static_cast<uint8_t>(chars[i]));
    }
    store8(kGlyphs + 10 * (sizeof chars - 1) + 8, 0);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (set_up(), true);
    (void)ready;
    guarded_heap::g_live.clear();
    Reader in{data, size};
    const uint32_t width = in.byte(), height = in.byte(), depth = in.byte() % 40, format = in.byte();
    const uint32_t number = in.byte(), flag = in.byte() & 1;
    char name[13] = {};
    for (char& c : name) c = static_cast<char>(in.byte() % 64 + ' ');
    name[in.byte() % 13] = 0;
    std::memcpy(guest_memory_base + kName, name, sizeof name);

    // The source: the stride a lock gives, pixels and palette from the rest of the input.
    put_surface(kSourceSurface, width, height, depth, static_cast<uint8_t>(format));
    const uint32_t stride = load32(kSourceSurface + kSurfStride);
    const GuestVa pixels = guarded_heap::allocate(height * stride), palette = guarded_heap::allocate(kPaletteBytes);
    FUZZ_CHECK(pixels != 0 && palette != 0);
    for (uint32_t i = 0; i < height * stride; ++i) store8(pixels + i, in.byte());
    for (uint32_t i = 0; i < kPaletteBytes; ++i) store8(palette + i, in.byte());
    store32(kSourceSurface + kSurfPixels, pixels);
    store32(kSourceSurface + kSurfPalette, palette);
    std::memset(guest_memory_base + kSource, 0, 0x60);
    store32(kSource, kSourceSurface);

    const uint32_t texture = fuzz_call(gva::BuildNameNumberTexture, {kSource, kGlyphs, kName, number, flag});
    FUZZ_CHECK(texture == 0 || texture == kNew);
    FUZZ_CHECK((texture != 0) == (depth != 0 && depth <= 32));
    return 0;
}
