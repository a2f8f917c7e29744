/*
 * Checks the calls that move pixels between images and surfaces, with the driver's functions
 * replaced by fakes whose return value decides success. The tests set an answer through driver(),
 * make the guest call, then look at guest memory and at the recorded driver calls. The recurring
 * rule is that a driver answer of 0 makes the call return 0 and leaves the caller's data as it
 * was.
 */
#include <gtest/gtest.h>

#include "tests/title/engine/surface_fixture.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/surface/surface_names.h"

using namespace eng_surface;
using surface_test::DriverCall;

TEST_F(SurfaceTest, ColourTableMarkIsCarriedOnlyOnSuccess) {
    const GuestVa s = create_surface(4, 4, 32, 4);
    const GuestVa image = make_image(4, 4, 32);
    const uint32_t flags = field(image, eng_image::kFlags);
    // No mark on the surface: the image's flags stay.
    EXPECT_EQ(call_guest(gva::EngImageFromSurface, {image, s}), image);
    EXPECT_EQ(field(image, eng_image::kFlags), flags);
    store8(s + kState, kStateColourTable);
    driver(kDrvSurfaceToImage) = [](uint32_t, uint32_t, uint32_t) { return 0u; };
    EXPECT_EQ(call_guest(gva::EngImageFromSurface, {image, s}), 0u);
    EXPECT_EQ(field(image, eng_image::kFlags), flags);
    // On success the surface's state byte turns into kGammaCorrected on the image, added to the
    // flags already there.
    driver(kDrvSurfaceToImage) = [](uint32_t, uint32_t, uint32_t) { return 1u; };
    EXPECT_EQ(call_guest(gva::EngImageFromSurface, {image, s}), image);
    EXPECT_EQ(field(image, eng_image::kFlags), flags | eng_image::kGammaCorrected);

    // The reverse direction relies on the flag that the image gained just above, so this part
    // cannot run before it.
    const GuestVa t = create_surface(4, 4, 32, 4);
    driver(kDrvImageToSurface) = [](uint32_t, uint32_t, uint32_t) { return 0u; };
    EXPECT_EQ(call_guest(gva::EngSurfaceFromImage, {t, image}), 0u);
    EXPECT_EQ(load8(t + kState), 0u);
    driver(kDrvImageToSurface) = [](uint32_t, uint32_t, uint32_t) { return 1u; };
    EXPECT_EQ(call_guest(gva::EngSurfaceFromImage, {t, image}), t);
    EXPECT_EQ(load8(t + kState), kStateColourTable);
    EXPECT_EQ(calls_to(kDrvImageToSurface).back(), (DriverCall{kDrvImageToSurface, t, image, 0}));
}

TEST_F(SurfaceTest, FormatWordFromTypeAndFormatByte) {
    const GuestVa image = make_image(20, 10, 32);
    const GuestVa out = engine_test::kScratch + 0x400;
    // The fill value shows whether a failed search still writes the format word.
    for (int i = 0; i < 4; ++i) store32(out + 4 * i, 0xCCCCCCCC);
    driver(kDrvFindImageFormat) = [](uint32_t a, uint32_t, uint32_t) { return 0u; };
    EXPECT_EQ(call_guest(gva::EngImageFindSurfaceFormat, {image, 4, out, out + 4, out + 8, out + 12}), 0u);
    EXPECT_EQ(load32(out + 12), 0xCCCCCCCCu);
    // The driver answers by filling a scratch record. It accepts only flags 0x8004, which proves
    // they arrive unchanged, and the result joins format byte and type as 0x80 << 8 | 3 = 0x8003.
    driver(kDrvFindImageFormat) = [](uint32_t scratch, uint32_t, uint32_t flags) {
        store32(scratch + kWidth, 16);
        store32(scratch + kHeight, 8);
        store32(scratch + kDepth, 16);
        store8(scratch + kType, 3);
        store8(scratch + kFormat, 0x80);
        return flags == 0x8004 ? 1u : 0u;
    };
    EXPECT_EQ(call_guest(gva::EngImageFindSurfaceFormat, {image, 0x8004, out, out + 4, out + 8, out + 12}), image);
    EXPECT_EQ(load32(out + 0), 16u);
    EXPECT_EQ(load32(out + 4), 8u);
    EXPECT_EQ(load32(out + 8), 16u);
    EXPECT_EQ(load32(out + 12), 0x8003u);
}

TEST_F(SurfaceTest, ReadPixelLeavesNothingBehind) {
    const GuestVa s = create_surface(64, 64, 32, 4);
    const GuestVa pixel = engine_test::kScratch + 0x500;
    store32(pixel, 0);
    // The first read fills the free lists, so it has to come before the block count is taken.
    EXPECT_EQ(call_guest(gva::EngSurfaceReadPixel, {pixel, s, 5, 6}), pixel);
    EXPECT_EQ(load32(pixel), surface_test::kReadPixelValue);
    // A second read takes no memory beyond what the first one's free-list entries gave back.
    const uint32_t blocks = live_blocks();
    EXPECT_EQ(call_guest(gva::EngSurfaceReadPixel, {pixel, s, 5, 6}), pixel);
    EXPECT_EQ(live_blocks(), blocks);
    // Window onto (5, 6), 1 x 1, then destroyed.
    ASSERT_EQ(calls_to(kDrvSubSurface).size(), 2u);
    const GuestVa window = calls_to(kDrvSubSurface)[0].a;
    // The window has already been given back, so its offset must be read before create_surface
    // below takes the entry again.
    EXPECT_EQ(load16(window + kOffsetX), 5u);
    EXPECT_EQ(calls_to(kDrvDestroy), (std::vector<DriverCall>{{kDrvDestroy, 0, window, 0}, {kDrvDestroy, 0, window, 0}}));
    // Image and window entries went back: the next ones reuse them.
    EXPECT_EQ(create_surface(0, 0, 0, 0), window);

    // Calls from the two good reads are dropped so that the counts below belong to the failing
    // one. The window is still destroyed when the sub-surface step fails, and no pixels are
    // fetched.
    driver_calls().clear();
    store32(pixel, 0xABCDEF);
    driver(kDrvSubSurface) = [](uint32_t, uint32_t, uint32_t) { return 0u; };
    EXPECT_EQ(call_guest(gva::EngSurfaceReadPixel, {pixel, s, 1, 1}), 0u);
    EXPECT_EQ(load32(pixel), 0xABCDEFu);
    EXPECT_EQ(calls_to(kDrvDestroy).size(), 1u);
    EXPECT_TRUE(calls_to(kDrvSurfaceToImage).empty());
}

TEST_F(SurfaceTest, SurfaceFromImageFile) {
    // No reader takes the name: no surface.
    put_string(engine_test::kScratch + 0x600, "missing.xyz");
    EXPECT_EQ(call_guest(gva::EngSurfaceFromImageFile, {engine_test::kScratch + 0x600}), 0u);
    EXPECT_TRUE(calls_to(kDrvCreate).empty());
    // A reader that gives an image of 3 x 2: the surface has its size and took its pixels.
    const GuestVa image = make_image(3, 2, 32);
    // Stands in for the file reader and answers with the ready image in eax. The fake compares
    // only the address of the mask name and does not read a string there.
    ScopedFake read(gva::EngImageReadWithMask, [&] {
        EXPECT_EQ(stack_arg32(1), engine_test::kScratch + 0x700);
        answer_eax(image);
        ret();
    });
    const GuestVa s = call_guest(gva::EngSurfaceFromMaskedImageFile, {engine_test::kScratch + 0x600, engine_test::kScratch + 0x700});
    ASSERT_NE(s, 0u);
    EXPECT_EQ(load32(s + kWidth), 3u);
    EXPECT_EQ(load32(s + kHeight), 2u);
    EXPECT_EQ(calls_to(kDrvImageToSurface), (std::vector<DriverCall>{{kDrvImageToSurface, s, image, 0}}));
}
