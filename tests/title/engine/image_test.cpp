/*
 * Checks the image calls themselves: pixel blocks, resizing, copies and conversions, alpha, driver
 * colour conversions, plugin offsets and opening the module. The tests write pixels and palettes
 * straight into guest memory and compare what the calls leave there. Two pieces of state run
 * through them: the count of live blocks, which shows ownership and leaks, and the pending error,
 * taken after expected failures. Pixels and palette share one block, so stride and height fix
 * where the palette lies.
 */
#include <vector>

#include "tests/title/engine/stream_fixture.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/stream/stream_names.h"

using namespace engine_test;
using namespace stream_test;
using namespace eng_image;

namespace {
// Also the answer for sizes whose block cannot be expressed, not just for a failed allocation.
constexpr EngError kOutOfMemory{0, 0x80000013};
constexpr EngError kBadDepth{0, 0x80000009};
constexpr EngError kSizesDiffer{0, 0x8000000A};

class EngImageTest : public ImageTest {
protected:
    // Fills the rows (not the padding) with bytes counting from `seed`, the palette with words.
    static void fill(GuestVa image, uint8_t seed) {
        // Whole bytes per pixel: depth 4 gives (4 + 7) >> 3 = 1, so its indices are stored one to
        // a byte.
        const uint32_t bpp = (field(image, kDepth) + 7) >> 3;
        // Seed 0x40 puts 0x40 + 16 + 2 = 0x52 at row 1, byte 2. Values are not kept below 16 at
        // depth 4, so a test that looks pixels up in the palette has to write its own indices.
        for (uint32_t y = 0; y < field(image, kHeight); ++y)
            for (uint32_t x = 0; x < bpp * field(image, kWidth); ++x)
                store8(field(image, kPixels) + y * field(image, kStride) + x, static_cast<uint8_t>(seed + 16 * y + x));
        // Entry 5 becomes 0x05102035: the index shows in the top and bottom bytes, so entries
        // differ and their alpha can be followed.
        if (const GuestVa pal = field(image, kPalette))
            for (uint32_t i = 0; i < (1u << field(image, kDepth)); ++i) store32(pal + 4 * i, 0x01000000u * i + 0x00102030u + i);
    }
    static Bytes row(GuestVa image, uint32_t y, uint32_t bytes) {
        return guest_bytes(field(image, kPixels) + y * field(image, kStride), bytes);
    }
};

TEST_F(EngImageTest, PixelBlocksFollowTheRule) {
    // The stride is bytes per pixel times width, rounded up to 4, and the block is stride * h plus
    // the palette. For 3 x 3 at depth 16 a row of 6 bytes becomes 8 and the block 24. A width of 0
    // still gets its 1024 palette bytes, at offset 0.
    const struct {
        int32_t w, h, d;
        uint32_t stride, block, palette_at;  // palette_at 0: none
    } cases[] = {
        {3, 2, 8, 4, 8 + 1024, 8},
        {3, 2, 4, 4, 8 + 64, 8},
        {5, 1, 32, 20, 20, 0},
        {1, 1, 24, 4, 4, 0},
        {3, 3, 16, 8, 24, 0},
        {0, 5, 8, 0, 1024, 0},
    };
    for (const auto& c : cases) {
        const GuestVa image = call_guest(gva::EngImageCreate, {uint32_t(c.w), uint32_t(c.h), uint32_t(c.d)});
        ASSERT_NE(image, 0u);
        EXPECT_EQ(field(image, kPixels), 0u) << "create allocates nothing";
        EXPECT_EQ(field(image, kFlags), 0u);
        const uint32_t live = live_blocks();
        allocations().clear();
        EXPECT_EQ(call_guest(gva::EngImageAllocatePixels, {image}), image);
        EXPECT_EQ(field(image, kStride), c.stride) << c.w << "x" << c.h << "x" << c.d;
        EXPECT_EQ(allocations(), (std::vector<uint32_t>{c.block}));
        // Depth decides this, not palette_at, because the zero-width image has a palette at offset
        // 0.
        const bool palettised = c.d == 4 || c.d == 8;
        EXPECT_EQ(field(image, kPalette), palettised ? field(image, kPixels) + c.palette_at : 0u);
        EXPECT_EQ(field(image, kFlags), kOwnsPixels);
        EXPECT_EQ(call_guest(gva::EngImageDestroy, {image}), 1u);
        EXPECT_EQ(live_blocks(), live) << "destroying frees the image's own block";
    }
}

TEST_F(EngImageTest, BlocksBeyond32BitsAreRefused) {
    // 0x10000 x 0x10000 at depth 32 needs 0x400000000 bytes, which is 0 in 32 bits. A width of
    // 0x7FFFFFFF at depth 8 rounds up to 0x80000000, beyond the signed range, and is refused
    // although an unsigned word could hold it. Depth 0x7FFFFFFC leaves that range once 7 is added
    // for rounding.
    const struct {
        int32_t w, h, d;
    } cases[] = {{0x10000, 0x10000, 32}, {0x7FFFFFFF, 1, 32}, {0x7FFFFFFF, 1, 8}, {3, -2, 8}, {1, 1, 0x7FFFFFFC}};
    for (const auto& c : cases) {
        const GuestVa image = call_guest(gva::EngImageCreate, {uint32_t(c.w), uint32_t(c.h), uint32_t(c.d)});
        store32(image + kStride, 0x5555);
        allocations().clear();
        EXPECT_EQ(call_guest(gva::EngImageAllocatePixels, {image}), 0u) << c.w << "x" << c.h << "x" << c.d;
        EXPECT_TRUE(allocations().empty());
        EXPECT_EQ(take_error(), kOutOfMemory);
        EXPECT_EQ(field(image, kStride), 0x5555u) << "the image stays as it was";
        EXPECT_EQ(field(image, kFlags), 0u);
    }
    // A failed allocation is recorded with the image left without pixels.
    const GuestVa image = call_guest(gva::EngImageCreate, {4, 4, 32});
    fail_allocation(1);
    EXPECT_EQ(call_guest(gva::EngImageAllocatePixels, {image}), 0u);
    EXPECT_EQ(take_error(), kOutOfMemory);
    EXPECT_EQ(field(image, kPixels), 0u);
    EXPECT_EQ(field(image, kFlags), 0u);

    // Resizing is refused the same way.
    const GuestVa small = make_image(2, 2, 32);
    EXPECT_EQ(call_guest(gva::EngImageResize, {small, 0x10000, 0x10000}), 0u);
    EXPECT_EQ(take_error(), kOutOfMemory);
    EXPECT_EQ(field(small, kWidth), 2u);
}

TEST_F(EngImageTest, ResizeKeepsTheOverlap) {
    const struct {
        int32_t d, w, h;
    } cases[] = {{8, 5, 2}, {8, 2, 5}, {32, 4, 1}, {4, 7, 3}};
    for (const auto& c : cases) {
        const GuestVa image = make_image(3, 3, c.d);
        fill(image, 0x40);
        const uint32_t bpp = (c.d + 7) / 8;
        std::vector<Bytes> old_rows;
        for (uint32_t y = 0; y < 3; ++y) old_rows.push_back(row(image, y, 3 * bpp));
        const Bytes old_palette = field(image, kPalette) ? guest_bytes(field(image, kPalette), (4u << c.d)) : Bytes{};
        const GuestVa old_pixels = field(image, kPixels);

        EXPECT_EQ(call_guest(gva::EngImageResize, {image, uint32_t(c.w), uint32_t(c.h)}), image);
        // The new block is obtained while the old one is still held. The failure case at the end
        // depends on this order, as the old pixels must survive there.
        EXPECT_NE(field(image, kPixels), old_pixels);
        EXPECT_EQ(field(image, kWidth), uint32_t(c.w));
        EXPECT_EQ(field(image, kHeight), uint32_t(c.h));
        EXPECT_EQ(field(image, kStride), (bpp * c.w + 3) & ~3u);
        const uint32_t columns = std::min(3, c.w) * bpp;
        for (uint32_t y = 0; y < uint32_t(std::min(3, c.h)); ++y)
            EXPECT_EQ(row(image, y, columns), Bytes(old_rows[y].begin(), old_rows[y].begin() + columns)) << y;
        if (!old_palette.empty()) {
            // The palette has to move with the size: at depth 8 it goes from offset 4 * 3 = 12 to
            // 8 * 2 = 16 for 5 x 2.
            EXPECT_EQ(field(image, kPalette), field(image, kPixels) + field(image, kStride) * c.h);
            EXPECT_EQ(guest_bytes(field(image, kPalette), old_palette.size()), old_palette);
        }
        call_guest(gva::EngImageDestroy, {image});
    }

    // Without its own block an image only takes the sizes.
    const GuestVa bare = call_guest(gva::EngImageCreate, {3, 3, 32});
    store32(bare + kPixels, 0x600000);
    store32(bare + kStride, 12);
    EXPECT_EQ(call_guest(gva::EngImageResize, {bare, 9, 9}), bare);
    EXPECT_EQ(field(bare, kPixels), 0x600000u);
    EXPECT_EQ(field(bare, kStride), 12u);
    EXPECT_EQ(field(bare, kWidth), 9u);

    // A failed allocation leaves the image as it was.
    const GuestVa image = make_image(3, 3, 8);
    const GuestVa pixels = field(image, kPixels);
    fail_allocation(1);
    EXPECT_EQ(call_guest(gva::EngImageResize, {image, 4, 4}), 0u);
    EXPECT_EQ(take_error(), kOutOfMemory);
    EXPECT_EQ(field(image, kPixels), pixels);
    EXPECT_EQ(field(image, kWidth), 3u);
}

TEST_F(EngImageTest, CopiesAndDepthConversions) {
    const struct {
        int32_t from, to;
        bool ok;
    } cases[] = {{8, 32, true}, {4, 32, true}, {4, 8, true}, {8, 8, true}, {32, 32, true}, {4, 4, true},
                 {32, 8, false}, {8, 4, false}, {24, 32, false}, {16, 16, true}};
    for (const auto& c : cases) {
        const GuestVa src = make_image(3, 2, c.from), dst = make_image(3, 2, c.to);
        fill(src, 0x01);
        // Replaces the filled pixels with indices 1 to 6, since row 1 of the fill starts at 17 and
        // a depth 4 palette ends at entry 15.
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 3; ++x)
                if (c.from <= 8) store8(field(src, kPixels) + y * field(src, kStride) + x, static_cast<uint8_t>(1 + 3 * y + x));
        // These bytes differ from the entries fill writes, so a copied palette can be told from an
        // untouched one.
        if (field(dst, kPalette)) put_bytes(field(dst, kPalette), Bytes(4u << c.to, 0xEE));
        const Bytes before = guest_bytes(field(dst, kPixels), field(dst, kStride) * 2);
        EXPECT_EQ(call_guest(gva::EngImageCopy, {dst, src}), c.ok ? dst : 0u) << c.from << "->" << c.to;
        if (!c.ok) {
            EXPECT_EQ(take_error(), kBadDepth);
            EXPECT_EQ(guest_bytes(field(dst, kPixels), field(dst, kStride) * 2), before);
            continue;
        }
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 3; ++x) {
                const GuestVa s = field(src, kPixels) + y * field(src, kStride), d = field(dst, kPixels) + y * field(dst, kStride);
                if (c.from == c.to) {
                    const uint32_t bpp = (c.from + 7) / 8;
                    EXPECT_EQ(guest_bytes(d + bpp * x, bpp), guest_bytes(s + bpp * x, bpp));
                } else if (c.to == 32) {
                    // The whole palette word is taken, top byte included: index 4 gives
                    // 0x04102034.
                    EXPECT_EQ(load32(d + 4 * x), load32(field(src, kPalette) + 4 * load8(s + x))) << "palette word";
                } else {
                    EXPECT_EQ(load8(d + x), load8(s + x)) << "index bytes";
                }
            }
        // From 4 to 8 the indices are copied but the destination keeps its own palette, so
        // palettes travel only between equal depths.
        const bool palettes_copied = c.from == c.to && c.from <= 8;
        if (field(dst, kPalette)) {
            EXPECT_EQ(load32(field(dst, kPalette) + 4) == load32(field(src, kPalette) + 4), palettes_copied);
        }
    }
}

TEST_F(EngImageTest, AlphaFromTheBrightestChannel) {
    // For a palettised image the alpha goes into the palette entries, not the pixels. 0xFF907F10
    // becomes 0x90907F10: the old alpha is dropped and 0x90 is the largest of the three colours. A
    // black pixel such as 0x99000000 ends with alpha 0.
    const GuestVa p = make_image(2, 1, 8);
    store32(field(p, kPalette) + 0, 0x00102030);
    store32(field(p, kPalette) + 4, 0xFF907F10);
    const GuestVa t = make_image(2, 2, 32);
    store32(field(t, kPixels) + 0, 0x00000080);
    store32(field(t, kPixels) + 4, 0x00C00000);
    store32(field(t, kPixels) + 8, 0x12004000);
    store32(field(t, kPixels) + 12, 0x99000000);
    const GuestVa other = make_image(2, 1, 24);
    store32(field(other, kPixels), 0x00FFFFFF);
    for (const GuestVa image : {p, t, other}) EXPECT_EQ(call_guest(gva::EngImageSetAlphaFromColor, {image}), image);
    EXPECT_EQ(load32(field(p, kPalette) + 0), 0x30102030u);
    EXPECT_EQ(load32(field(p, kPalette) + 4), 0x90907F10u);
    EXPECT_EQ(load32(field(t, kPixels) + 0), 0x80000080u);
    EXPECT_EQ(load32(field(t, kPixels) + 4), 0xC0C00000u);
    EXPECT_EQ(load32(field(t, kPixels) + 8), 0x40004000u);
    EXPECT_EQ(load32(field(t, kPixels) + 12), 0x00000000u);
    EXPECT_EQ(load32(field(other, kPixels)), 0x00FFFFFFu) << "depth 24 has no alpha";
}

TEST_F(EngImageTest, CopyAlphaTakesTheSourcesAlpha) {
    // A palettised destination becomes a 32-bit image of its palette colours first.
    const GuestVa dst = make_image(2, 2, 8);
    for (uint32_t i = 0; i < 4; ++i) store8(field(dst, kPixels) + (i / 2) * 4 + i % 2, static_cast<uint8_t>(10 + i));
    for (uint32_t i = 0; i < 4; ++i) store32(field(dst, kPalette) + 4 * (10 + i), 0x00111111u * (i + 1));
    const GuestVa src32 = make_image(2, 2, 32);
    for (uint32_t i = 0; i < 4; ++i) store32(field(src32, kPixels) + 4 * i, (0x10u + i) << 24);
    const uint32_t live = live_blocks();
    EXPECT_EQ(call_guest(gva::EngImageCopyAlpha, {dst, src32}), dst);
    EXPECT_EQ(field(dst, kDepth), 32u);
    EXPECT_EQ(field(dst, kPalette), 0u);
    EXPECT_EQ(live_blocks(), live) << "the temporary image is gone, the 8-bit block replaced";
    // Pixel 2 ends as 0x12333333, its colour from the old palette and its alpha from the source.
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(load32(field(dst, kPixels) + 4 * i), 0x00111111u * (i + 1) | (0x10u + i) << 24);

    // A palettised source gives the alpha of the entry each pixel selects.
    const GuestVa src8 = make_image(2, 2, 8);
    for (uint32_t i = 0; i < 4; ++i) store8(field(src8, kPixels) + (i / 2) * 4 + i % 2, static_cast<uint8_t>(200 + i));
    for (uint32_t i = 0; i < 4; ++i) store32(field(src8, kPalette) + 4 * (200 + i), (0xA0u + i) << 24 | 0xFFFFFF);
    EXPECT_EQ(call_guest(gva::EngImageCopyAlpha, {dst, src8}), dst);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(load32(field(dst, kPixels) + 4 * i), 0x00111111u * (i + 1) | (0xA0u + i) << 24);

    EXPECT_EQ(call_guest(gva::EngImageCopyAlpha, {dst, make_image(2, 3, 32)}), 0u);
    EXPECT_EQ(take_error(), kSizesDiffer);
    EXPECT_EQ(call_guest(gva::EngImageCopyAlpha, {make_image(2, 2, 24), src32}), 0u);
    EXPECT_EQ(take_error(), kBadDepth);

    // The destination's new block cannot be had: the copy stops, the temporary image is gone.
    const GuestVa pal = make_image(2, 2, 4);
    // The converted copy is made before the old block is given up, and the new block is asked for
    // after that. Unlike a failed resize, a failure at this point leaves the destination without
    // pixels.
    const uint32_t before = live_blocks();
    fail_allocation(2);  // the temporary image's pixels come first
    EXPECT_EQ(call_guest(gva::EngImageCopyAlpha, {pal, src32}), 0u);
    EXPECT_EQ(take_error(), kOutOfMemory);
    EXPECT_EQ(live_blocks(), before - 1) << "the destination's own block was given up, nothing else held";
    EXPECT_EQ(field(pal, kPixels), 0u);
}

TEST_F(EngImageTest, ColourConversionsGoThroughTheDriver) {
    constexpr GuestVa kToPixel = kTestRoutines + 0x60, kToColour = kTestRoutines + 0x70;
    // The conversions are reached through routine addresses held at these two offsets of the
    // globals, so both must be set before the calls.
    store32(kGlobals + 0x50, kToPixel);
    store32(kGlobals + 0x54, kToColour);
    ScopedFake to_pixel(kToPixel, [] {
        // (pixel out, colour address, format)
        store32(stack_arg32(0), load32(stack_arg32(1)) ^ stack_arg32(2));
        ret();
    });
    ScopedFake to_colour(kToColour, [] {
        // (colour out, pixel address, format)
        store32(stack_arg32(0), load32(stack_arg32(1)) + stack_arg32(2));
        ret();
    });
    // The fakes combine their inputs so that each argument leaves a trace in the result:
    // 0x11223344 ^ 0x500 = 0x11223644.
    store32(kScratch, 0x11223344);
    EXPECT_EQ(call_guest(gva::EngColorToPixel, {kScratch, 0x500}), 0x11223644u);
    // The pixel is passed by value while the driver takes an address, so the call has to place it
    // in memory first: 0x1000 + 0x24 = 0x1024.
    EXPECT_EQ(call_guest(gva::EngPixelToColor, {kScratch + 8, 0x1000, 0x24}), kScratch + 8);
    EXPECT_EQ(load32(kScratch + 8), 0x1024u);
}

TEST_F(EngImageTest, PluginsExtendTheRecord) {
    // Plugin data starts behind the record's own 28 bytes, and the offset handed out here is the
    // one the lookup gives back. An id that was not registered answers 0xFFFFFFFF.
    EXPECT_EQ(call_guest(gva::EngImageRegisterPlugin, {8, 0x77, 0, 0, 0}), 28u);
    EXPECT_EQ(call_guest(gva::EngImageGetPluginOffset, {0x77}), 28u);
    EXPECT_EQ(call_guest(gva::EngImageGetPluginOffset, {0x78}), 0xFFFFFFFFu);
}

TEST_F(EngImageTest, ModuleOpenReleasesWhatItMadeOnFailure) {
    // The module is open when the test starts and has to be closed so that the opens below begin
    // from nothing.
    ASSERT_EQ(call_guest(gva::EngImageModuleClose, {kGlobals, kImagePartOffset, 544}), kGlobals);
    EXPECT_EQ(load32(kOpenCount), 0u);
    const uint32_t live = live_blocks();
    // Each pass fails a later allocation, so whatever the earlier ones made has to be released and
    // its pointer set to 0; a pointer left behind would refer to a freed block.
    for (unsigned n = 1; n <= 6; ++n) {
        fail_allocation(n);
        EXPECT_EQ(call_guest(gva::EngImageModuleOpen, {kGlobals, kImagePartOffset, 544}), 0u) << n;
        EXPECT_EQ(live_blocks(), live) << n;
        for (const uint32_t f : {kImageFreeList, kFormatFreeList, kPath, kNameBuffer})
            EXPECT_EQ(load32(part() + f), 0u) << n;
        take_error();
    }
    fail_allocation(0);
    // The loop does not look at the count, so it is reset by hand; the 1 expected below then
    // belongs to this open alone.
    store32(kOpenCount, 0);
    events().clear();
    ASSERT_EQ(call_guest(gva::EngImageModuleOpen, {kGlobals, kImagePartOffset, 544}), kGlobals);
    EXPECT_EQ(events(), (std::vector<std::string>{"open:406", "gamma"})) << "gamma 1.0 set at every open";
    EXPECT_EQ(load32(kOpenCount), 1u);
    EXPECT_EQ(load8(load32(part() + kPath)), 0u) << "an empty path";
    EXPECT_EQ(load32(part() + kPathSize), 256u);
    EXPECT_EQ(load32(part() + kNameBufferSize), 256u);
}
}  // namespace
