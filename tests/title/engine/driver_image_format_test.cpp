// The surface format chosen for an image.
#include <gtest/gtest.h>

#include "tests/title/engine/driver_surface_fixture.h"
#include "title/engine/driver/driver_statics.h"

GUEST_EXTERN(EngDriverImageSurfaceFormat, 0x1C4E9B)

using namespace drvsurf_test;
using namespace eng_driver;
using engine_test::EngError;

namespace {
constexpr GuestVa kDesc = kSurf, kImage = 0x04000000, kPixels = 0x04000100, kPalette = 0x04100000;
constexpr GuestVa kClamp = 0x1C4F08, kPowerOfTwo = 0x1C4F8C, kKeep = 0x1C5049, kRefuse = 0x1C5050;

// An image of w x h at depth whose pixels (or the palette entries they use) are all opaque;
// every row is the same row of pixels (stride 0).
void make_image(uint32_t w, uint32_t h, uint32_t depth) {
    test_guest_clear(kImage, 28);
    store32(kImage + 4, w);
    store32(kImage + 8, h);
    store32(kImage + 12, depth);
    store32(kImage + 16, 0);  // every row is the first
    store32(kImage + 20, kPixels);
    store32(kImage + 24, kPalette);
    for (uint32_t i = 0; i < 4 * w; ++i) store8(kPixels + i, depth == 32 ? 0xFF : 0);
    for (uint32_t i = 0; i < 256; ++i) store32(kPalette + 4 * i, 0xFF000000);
}
}  // namespace

class DriverImageFormatTest : public DriverSurfaceTest {
protected:
    void SetUp() override {
        DriverSurfaceTest::SetUp();
        // Types 0..5: keep, clamp, clamp, refuse, power of two, clamp.
        const GuestVa rules[6] = {kKeep, kClamp, kClamp, kRefuse, kPowerOfTwo, kClamp};
        for (unsigned i = 0; i < 6; ++i) store32(0x1C507F + 4 * i, rules[i]);
        test_guest_clear(kDesc, 48);
    }
    static uint32_t choose(uint32_t flags) { return call_guest(gva::EngDriverImageSurfaceFormat, {kDesc, kImage, flags}); }
    static uint32_t width() { return load32(kDesc + kSurfWidth); }
    static uint32_t height() { return load32(kDesc + kSurfHeight); }
    static uint32_t format() { return uint32_t{load8(kDesc + kSurfFormat)} << 8; }
};

TEST_F(DriverImageFormatTest, SizeRules) {
    struct Case {
        uint32_t w, h, flags, want_w, want_h;
    };
    const Case cases[] = {
        {640, 480, 5, 640, 480}, {640, 480, 4, 512, 256}, {5000, 3000, 5, 4096, 3000},
        {5000, 3000, 4, 4096, 2048}, {1, 1, 5, 1, 1},     {1, 1, 4, 1, 1},
    };
    for (const Case& c : cases) {
        make_image(c.w, c.h, 32);
        ASSERT_EQ(choose(c.flags), 1u);
        EXPECT_EQ(width(), c.want_w) << c.w << " x " << c.h << " type " << (c.flags & 7);
        EXPECT_EQ(height(), c.want_h);
        EXPECT_EQ(format(), 0x600u);
    }
}

TEST_F(DriverImageFormatTest, OnlyUsedColoursDecideAlpha) {
    make_image(8, 2, 8);
    store32(kPalette + 4 * 7, 0x00FFFFFF);  // unused, transparent
    ASSERT_EQ(choose(5), 1u);
    EXPECT_EQ(format(), 0x2600u);
    store32(kPalette + 4 * 9, 0xFE000000);
    store8(kPixels + 5, 9);
    ASSERT_EQ(choose(5), 1u);
    EXPECT_EQ(format(), 0x2500u);
    store32(kImage + 12, 4);
    ASSERT_EQ(choose(5), 1u);
    EXPECT_EQ(format(), 0x4500u);
    make_image(4, 1, 4);
    ASSERT_EQ(choose(5), 1u);
    EXPECT_EQ(format(), 0x4600u);
    make_image(4, 1, 32);
    store8(kPixels + 7, 0x80);
    ASSERT_EQ(choose(5), 1u);
    EXPECT_EQ(format(), 0x500u);
}

// Clamp drops the level bits and keeps the other flags; power of two keeps only the level bits.
TEST_F(DriverImageFormatTest, FlagBitsByRule) {
    make_image(16, 16, 32);
    ASSERT_EQ(choose(0x9205), 1u);
    EXPECT_EQ(format(), 0x0600u | 0x0200);
    ASSERT_EQ(choose(0x9204), 1u);
    EXPECT_EQ(format(), 0x9600u);
    ASSERT_EQ(choose(0x9200), 1u);  // keep: as the format decision left it
    EXPECT_EQ(format(), 0x9200u);
    EXPECT_EQ(width(), 16u);
}

TEST_F(DriverImageFormatTest, RefusedTypesAndFlags) {
    make_image(16, 16, 32);
    store32(0x1C507F + 4 * 5, kRefuse);
    EXPECT_EQ(choose(5), 0u);
    EXPECT_EQ(take_error(), (EngError{0, 0x8000000D}));
    EXPECT_EQ(choose(3), 0u);  // the format decision's own refusal
    EXPECT_EQ(take_error(), (EngError{0, 0x8000000D}));
    EXPECT_EQ(choose(7), 0u);
}
