// Copies between surfaces and images, through the driver's own locks and the library store.
// Surfaces of one row keep their levels in plain order, so the tests can read and write them.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tests/title/engine/driver_surface_fixture.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/driver/driver_pixel_names.h"
#include "title/engine/driver/driver_pixel_steps.h"
#include "title/engine/driver/driver_statics.h"

GUEST_EXTERN(EngDriverImageFromSurface, 0x1C427F)
GUEST_EXTERN(EngDriverSurfaceFromImage, 0x1C47D7)

using namespace drvsurf_test;
using namespace eng_driver;
using engine_test::EngError;
using engine_test::kNoError;
using Rgba = std::array<uint8_t, 4>;

namespace {
constexpr GuestVa kS = kSurf, kImage = 0x04000000, kImagePixels = 0x04000100, kImagePalette = 0x04001000;
constexpr GuestVa kQuantised = 0x04100000;

// An image record: width x height at depth, stride = width x bytes per pixel (indices: 1).
void make_image(GuestVa image, GuestVa pixels, GuestVa palette, uint32_t w, uint32_t h, uint32_t depth) {
    test_guest_clear(image, 28);
    store32(image + 4, w);
    store32(image + 8, h);
    store32(image + 12, depth);
    store32(image + 16, w * (depth == 32 ? 4 : 1));
    store32(image + 20, pixels);
    store32(image + 24, palette);
}
Rgba image_pixel(uint32_t i) {
    const GuestVa p = kImagePixels + 4 * i;
    return {load8(p), load8(p + 1), load8(p + 2), load8(p + 3)};
}
void put_rgba(GuestVa va, Rgba c) {
    for (unsigned i = 0; i < 4; ++i) store8(va + i, c[i]);
}
}  // namespace

class DriverImageCopyTest : public DriverSurfaceTest {
protected:
    void SetUp() override {
        DriverSurfaceTest::SetUp();
        use_driver_table();
        // Depth tables of both copies: 8, 16 and 32 bits, the rest the error.
        const GuestVa read_bodies[4] = {0x1C43AC, 0x1C4489, 0x1C4531, 0x1C45D5};
        const GuestVa write_bodies[4] = {0x1C48A9, 0x1C48BB, 0x1C48CD, 0x1C48DF};
        for (unsigned i = 0; i < 4; ++i) {
            store32(0x1C4602 + 4 * i, read_bodies[i]);
            store32(0x1C4941 + 4 * i, write_bodies[i]);
        }
        for (uint32_t d = 4; d <= 32; ++d) {
            const uint8_t k = d == 8 ? 0 : d == 16 ? 1 : d == 32 ? 2 : 3;
            store8(0x1C4612 + d - 4, k);
            store8(0x1C4951 + d - 4, k);
        }
        format_bytes[kLibFormatBase + 2] = 2;  // 565 textures
        make_image(kImage, kImagePixels, kImagePalette, 4, 1, 32);
    }
    uint32_t object() const { return load32(ext(kS) + kExtObject); }
    GuestVa level(uint32_t l) const { return objects.at(object()).level.at(l); }
    GuestVa palette() const { return objects.at(load32(ext(kS) + kExtPalette)).level.at(0); }
    static uint32_t to_image() { return call_guest(gva::EngDriverImageFromSurface, {kImage, kS, 0}); }
    static uint32_t to_surface(GuestVa image = kImage) {
        return call_guest(gva::EngDriverSurfaceFromImage, {kS, image, 0});
    }
};

TEST_F(DriverImageCopyTest, SurfacesReadAsColours) {
    ASSERT_EQ(create(kS, 4, 1, 0x2104), 1u);  // 8-bit indices with their palette
    store8(level(0) + 2, 3);
    store32(palette() + 4 * 3, 0x80FF2010);
    EXPECT_EQ(to_image(), 1u);
    EXPECT_EQ(image_pixel(2), (Rgba{0xFF, 0x20, 0x10, 0x80}));
    EXPECT_EQ(load8(kS + kSurfLockFlags), 0u);  // both locks given back

    ASSERT_EQ(create(kS, 4, 1, 0x204), 1u);  // 565
    store16(level(0) + 2, 0xF800);
    EXPECT_EQ(to_image(), 1u);
    EXPECT_EQ(image_pixel(1), (Rgba{248, 0, 0, 255}));

    ASSERT_EQ(create(kS, 4, 1, 1), 1u);  // a depth buffer of format 0x900 reads as 0x500
    ASSERT_EQ(load8(kS + kSurfFormat), 0x09u);
    objects.at(object()).width = 4;
    store32(level(0) + 12, 0x04010203);
    EXPECT_EQ(to_image(), 1u);
    EXPECT_EQ(image_pixel(3), (Rgba{1, 2, 3, 4}));
    EXPECT_EQ(pending_error(), kNoError);
}

TEST_F(DriverImageCopyTest, ACallersLockIsUsedAndKept) {
    ASSERT_EQ(create(kS, 4, 1, 0x504), 1u);
    const GuestVa p = lock(kS, 0, 2);
    store32(p + 4, 0x04010203);  // the caller's buffer is what the copy reads
    gfx->clear();
    EXPECT_EQ(to_image(), 1u);
    EXPECT_EQ(image_pixel(1), (Rgba{1, 2, 3, 4}));
    EXPECT_TRUE(gfx->named("GfxTextureLockRect").empty());
    EXPECT_EQ(load8(kS + kSurfLockFlags), kLockRead);
    EXPECT_EQ(load32(kS + kSurfPixels), p);
    unlock(kS);
}

TEST_F(DriverImageCopyTest, OnlyThirtyTwoBitImagesAreFilled) {
    ASSERT_EQ(create(kS, 4, 1, 0x504), 1u);
    make_image(kImage, kImagePixels, kImagePalette, 4, 1, 8);
    store32(kImagePixels, 0x55555555);
    EXPECT_EQ(to_image(), 1u);
    EXPECT_EQ(take_error(), (EngError{1, 2}));
    EXPECT_EQ(load32(kImagePixels), 0x55555555u);
    EXPECT_EQ(load8(kS + kSurfLockFlags), 0u);
}

TEST_F(DriverImageCopyTest, IndexedImagesGiveIndicesAndTheirPaletteAtLevelZero) {
    ASSERT_EQ(create(kS, 4, 1, 0x2104), 1u);
    for (uint32_t i = 0; i < 256; ++i) store32(palette() + 4 * i, 0xEEEEEEEE);
    make_image(kImage, kImagePixels, kImagePalette, 4, 1, 4);
    store32(kImagePixels, 0x000F0201);
    for (uint32_t i = 0; i < 16; ++i) put_rgba(kImagePalette + 4 * i, {static_cast<uint8_t>(i), 0x20, 0x30, 0x40});
    put_rgba(kImagePalette + 4 * 1, {0x10, 0x20, 0x30, 0x40});
    EXPECT_EQ(to_surface(), 1u);
    EXPECT_EQ(load32(level(0)), 0x000F0201u);
    EXPECT_EQ(load32(palette() + 4 * 1), 0x40102030u);
    EXPECT_EQ(load32(palette() + 4 * 15), 0x400F2030u);
    EXPECT_EQ(load32(palette() + 4 * 16), 0xEEEEEEEEu);
    EXPECT_EQ(load8(kS + kSurfLockFlags), 0u);
}

TEST_F(DriverImageCopyTest, LowerLevelsLeaveThePalette) {
    ASSERT_EQ(create(kS, 8, 1, 0xA104), 1u);
    for (uint32_t i = 0; i < 256; ++i) store32(palette() + 4 * i, 0xEEEEEEEE);
    make_image(kImage, kImagePixels, kImagePalette, 4, 1, 8);
    store32(kImagePixels, 0x04030201);
    lock(kS, 1, 1);  // the caller writes level 1
    EXPECT_EQ(to_surface(), 1u);
    unlock(kS);
    EXPECT_EQ(load32(level(1)), 0x04030201u);
    EXPECT_EQ(load32(palette()), 0xEEEEEEEEu);
}

// An 8-bit image into a surface whose palette holds 32 entries: no more are written.
TEST_F(DriverImageCopyTest, PaletteWritesStayInsideTheSurfacesPalette) {
    ASSERT_EQ(create(kS, 4, 1, 0x4104), 1u);
    const GuestVa p = palette();
    store32(p + 128, 0xEEEEEEEE);
    make_image(kImage, kImagePixels, kImagePalette, 4, 1, 8);
    for (uint32_t i = 0; i < 256; ++i) store32(kImagePalette + 4 * i, 0x11111111);
    EXPECT_EQ(to_surface(), 1u);
    EXPECT_EQ(load32(p + 124), 0x11111111u);
    EXPECT_EQ(load32(p + 128), 0xEEEEEEEEu);
}

TEST_F(DriverImageCopyTest, TrueColourImagesAreQuantisedForPalettes) {
    ASSERT_EQ(create(kS, 4, 1, 0x2104), 1u);
    make_image(kQuantised, kQuantised + 0x100, kQuantised + 0x200, 4, 1, 8);
    store32(kQuantised + 0x100, 0x03020100);
    std::vector<GuestVa> destroyed;
    ScopedFake quantise(gva::EngImageQuantize, [] {
        EXPECT_EQ(stack_arg32(0), kImage);
        EXPECT_EQ(stack_arg32(1), 8u);
        answer_eax(kQuantised);
        ret();
    });
    ScopedFake destroy(gva::EngImageDestroy, [&] {
        destroyed.push_back(stack_arg32(0));
        answer_eax(1);
        ret();
    });
    EXPECT_EQ(to_surface(), 1u);
    EXPECT_EQ(load32(level(0)), 0x03020100u);
    EXPECT_EQ(destroyed, (std::vector<GuestVa>{kQuantised}));
}

TEST_F(DriverImageCopyTest, PackedTargets) {
    put_rgba(kImagePixels + 4, {255, 0, 0, 255});
    ASSERT_EQ(create(kS, 4, 1, 0x204), 1u);
    EXPECT_EQ(to_surface(), 1u);
    EXPECT_EQ(load16(level(0) + 2), 0xF800u);

    ASSERT_EQ(create(kS, 4, 1, 0x604), 1u);
    make_image(kImage, kImagePixels, kImagePalette, 4, 1, 8);
    store32(kImagePixels, 0x00000200);
    put_rgba(kImagePalette + 4 * 2, {1, 2, 3, 4});
    EXPECT_EQ(to_surface(), 1u);
    EXPECT_EQ(load32(level(0) + 4), 0xFF010203u);
    EXPECT_EQ(pending_error(), kNoError);

    ASSERT_EQ(create(kS, 4, 1, 1), 1u);  // 0x900: read, never written
    objects.at(object()).width = 4;
    EXPECT_EQ(to_surface(), 1u);
    EXPECT_EQ(take_error(), (EngError{0, 0x8000000D}));
    EXPECT_EQ(load32(level(0) + 4), 0u);
}

// The packing routine's steps run in place of its calls; a fake at its address is called as
// before, once for every pixel, with the pixel's colour.
TEST_F(DriverImageCopyTest, AFakeAtThePackingRoutineIsCalledForEveryPixel) {
    std::vector<GuestVa> colours;
    ScopedFake pack(gva::EngPixelPack565, [&colours] {
        colours.push_back(stack_arg32(0));
        answer_eax(0x1234);
        ret();
    });
    ASSERT_EQ(create(kS, 4, 1, 0x204), 1u);
    EXPECT_EQ(to_surface(), 1u);
    EXPECT_EQ(colours, (std::vector<GuestVa>{kImagePixels, kImagePixels + 4, kImagePixels + 8, kImagePixels + 12}));
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(load16(level(0) + 2 * x), 0x1234u);
}

TEST_F(DriverImageCopyTest, FailedLocksGiveBackWhatWasTaken) {
    ASSERT_EQ(create(kS, 4, 1, 0x2104), 1u);
    constexpr GuestVa kRefusingPaletteLock = 0x1C7300;
    ScopedFake refuse(kRefusingPaletteLock, [] {
        answer_eax(0);
        ret();
    });
    store32(engine_test::kGlobals + 0x48 + 4 * 23, kRefusingPaletteLock);
    gfx->clear();
    EXPECT_EQ(to_surface(), 0u);
    EXPECT_EQ(load8(kS + kSurfLockFlags), 0u);
    EXPECT_EQ(load32(kS + kSurfPixels), 0u);
    EXPECT_EQ(to_image(), 0u);
    EXPECT_EQ(load8(kS + kSurfLockFlags), 0u);
    EXPECT_EQ(load32(ext(kS) + kExtBuffer), 0u);  // the conversion buffer went with the unlock
}

// A copy's calls of its packing routine, run in place, reach the ring of recent indirect targets
// as the calls would: one write and one call counted for each, the last sixteen targets the
// routine's, and the entries before them as they were.
TEST_F(DriverImageCopyTest, PackedCallsInPlaceFillTheRingAsTheCallsWould) {
    using guest::pixelsteps::kPack565;
    for (uint32_t n : {3u, 16u, 21u}) {
        SCOPED_TRACE(n);
        for (auto& t : g_icall_ring.targets) t.store(0xAAAA);
        const uint32_t writes = g_icall_ring.writes.load() + 5;  // not a multiple of 16
        g_icall_ring.writes.store(writes);
        const uint64_t calls = g_icall_ring.calls.load();
        put_rgba(kImagePixels, {255, 255, 0, 255});
        std::vector<uint32_t> values;
        {
            guest::HostRoutine rt;
            guest::driver_steps::with_packer(rt, kPack565, 0x1000, [&](auto pack_one) {
                for (uint32_t k = 0; k < n; ++k) values.push_back(pack_one(kImagePixels));
            });
        }
        EXPECT_EQ(values, std::vector<uint32_t>(n, 0xFFE0u));
        EXPECT_EQ(g_icall_ring.writes.load(), writes + n);
        EXPECT_EQ(g_icall_ring.calls.load(), calls + n);
        for (uint32_t k = 0; k < 16; ++k) {
            const bool written = (k - writes) % 16 < n;  // slots writes .. writes + n - 1
            EXPECT_EQ(g_icall_ring.targets[k].load(), written ? kPack565 : 0xAAAAu) << "slot " << k;
        }
    }
}
