/*
 * Checks how images are written to and read from a chunked stream, against bytes assembled by
 * hand. image_chunk lays out an expected or deliberately odd stream and read_image feeds it to the
 * reader, so the layout is stated independently of the writer. The tests cover a round trip,
 * stored rows whose stride differs from the reader's, and headers that must be refused without
 * leaving blocks behind.
 */
#include <vector>

#include "tests/title/engine/stream_fixture.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/stream/stream_names.h"

using namespace engine_test;
using namespace stream_test;
using namespace eng_image;

namespace {
constexpr uint32_t kPacked = 0x0800FFFF;  // version 0x32000, build 0xFFFF

class ImageChunkTest : public ImageTest {
protected:
    // An image chunk as the writer lays it out, from a stored header and the bytes behind it.
    static Bytes image_chunk(uint32_t w, uint32_t h, uint32_t d, uint32_t stride, const Bytes& data) {
        // The outer length leaves out its own 12-byte header but counts the inner header (12) and
        // the four words w, h, d and stride (16), hence 28. A 3 x 2 image at depth 8 with stride 4
        // has 8 pixel bytes and 1024 palette bytes, giving 1060.
        Bytes b = words({24, 28 + static_cast<uint32_t>(data.size()), kPacked, 1, 16, kPacked, w, h, d, stride});
        append(b, data);
        return b;
    }
    // Reads an image chunk the way callers do: the type-24 header first.
    static GuestVa read_image(const Bytes& bytes) {
        const GuestVa s = open_read(bytes);
        // Zero stands both for a header that is not found and for an image the reader refuses; the
        // stream is closed either way.
        const GuestVa image = call_guest(gva::EngStreamFindChunk, {s, 24, 0, 0}) == 1
                                  ? call_guest(gva::EngImageStreamRead, {s})
                                  : 0;
        EXPECT_EQ(call_guest(gva::EngStreamClose, {s, 0}), 1u);
        return image;
    }
};

TEST_F(ImageChunkTest, RoundTripsAtDepthsFourEightAndThirtyTwo) {
    // Strides are bytes per pixel times 3, rounded up to 4; depth 4 also takes a whole byte per
    // pixel. Palettes hold 16 or 256 words of 4 bytes.
    const struct {
        int32_t d;
        uint32_t stride, palette;
    } cases[] = {{4, 4, 64}, {8, 4, 1024}, {32, 12, 0}};
    for (const auto& c : cases) {
        const GuestVa image = make_image(3, 2, c.d);
        Bytes pixels(c.stride * 2), palette(c.palette);
        // Indices stay below 16 to fit the depth 4 palette. The row padding is filled too, since
        // the stream is compared with it.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(c.d == 32 ? 0x90 + i : i % 16);
        for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 3);
        put_bytes(field(image, kPixels), pixels);
        if (c.palette) put_bytes(field(image, kPalette), palette);
        EXPECT_EQ(call_guest(gva::EngImageStreamGetSize, {image}), 28 + c.stride * 2 + c.palette);

        const GuestVa w = open_write();
        EXPECT_EQ(call_guest(gva::EngImageStreamWrite, {image, w}), image);
        const Bytes bytes = close_written(w);
        Bytes expected_data = pixels;
        append(expected_data, palette);
        EXPECT_EQ(bytes, image_chunk(3, 2, c.d, c.stride, expected_data)) << c.d;

        const GuestVa back = read_image(bytes);
        ASSERT_NE(back, 0u);
        EXPECT_EQ(std::vector<uint32_t>({field(back, kWidth), field(back, kHeight), field(back, kDepth), field(back, kStride)}),
                  std::vector<uint32_t>({3, 2, uint32_t(c.d), c.stride}));
        EXPECT_EQ(guest_bytes(field(back, kPixels), c.stride * 2), pixels);
        if (c.palette) {
            EXPECT_EQ(guest_bytes(field(back, kPalette), c.palette), palette);
        }
        EXPECT_EQ(field(back, kFlags), kOwnsPixels);
    }
    EXPECT_EQ(pending_error(), kNoError);
}

TEST_F(ImageChunkTest, StoredStridesOtherThanTheReadersAreLaidOutAgain) {
    // 3 x 2 at depth 8: the reader's stride is 4.
    const Bytes palette(1024, 0x5A);
    {
        // Bytes 0xE1 to 0xE4 lie past the reader's 4-byte row. If they were not skipped, the
        // second row and the palette would start at the wrong byte.
        Bytes data = {1, 2, 3, 4, 0xE1, 0xE2, 5, 6, 7, 8, 0xE3, 0xE4};  // stored stride 6
        append(data, palette);
        const GuestVa image = read_image(image_chunk(3, 2, 8, 6, data));
        ASSERT_NE(image, 0u);
        EXPECT_EQ(field(image, kStride), 4u);
        EXPECT_EQ(guest_bytes(field(image, kPixels), 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8})) << "first 4 bytes, rest skipped";
        EXPECT_EQ(guest_bytes(field(image, kPalette), 1024), palette);
    }
    {
        Bytes data = {1, 2, 3, 5, 6, 7};  // stored stride 3
        append(data, palette);
        const GuestVa image = read_image(image_chunk(3, 2, 8, 3, data));
        ASSERT_NE(image, 0u);
        // The fourth byte of each row has no stored counterpart here, so only the three pixel
        // bytes are compared.
        const Bytes got = guest_bytes(field(image, kPixels), 8);
        EXPECT_EQ(Bytes(got.begin(), got.begin() + 3), (Bytes{1, 2, 3}));
        EXPECT_EQ(Bytes(got.begin() + 4, got.begin() + 7), (Bytes{5, 6, 7}));
        EXPECT_EQ(guest_bytes(field(image, kPalette), 1024), palette);
    }
    EXPECT_EQ(pending_error(), kNoError);
}

TEST_F(ImageChunkTest, HeadersThatCannotDescribeAnImageAreRefused) {
    // {4, 0x40000000, 32, 16} needs 0x400000000 bytes, whose low 32 bits are 0, so a 32-bit
    // product would look like an empty block. Three pixels at depth 32 need 12 bytes, one more
    // than a stride of 11.
    const struct {
        uint32_t w, h, d, stride;
    } cases[] = {
        {0, 2, 8, 4},           {3, 0, 8, 4},         {0xFFFFFFFF, 2, 32, 12}, {3, 0xFFFFFFFE, 8, 4},
        {3, 2, 2, 4},           {3, 2, 0, 4},         {3, 2, 0xFFFFFFF8, 4},   // depths of 8 or less besides 4 and 8
        {3, 2, 8, 2},           {3, 2, 32, 11},       // a stored row shorter than a pixel row
        {4, 0x40000000, 32, 16},                       // rows past 4 GB
        {1, 1, 0x7FFFFFFC, 0x7FFFFFFF},                // a depth whose bytes per pixel wrap
    };
    // Done before the baseline because a destroyed image's record block stays allocated for reuse;
    // otherwise the last case below would raise the live count.
    const GuestVa probe = read_image(image_chunk(1, 1, 32, 4, {1, 2, 3, 4}));  // takes the record block
    ASSERT_NE(probe, 0u);
    call_guest(gva::EngImageDestroy, {probe});
    const uint32_t live = live_blocks();
    for (const auto& c : cases) {
        allocations().clear();
        EXPECT_EQ(read_image(image_chunk(c.w, c.h, c.d, c.stride, Bytes(64, 0))), 0u) << c.w << "x" << c.h << "x" << c.d;
        EXPECT_TRUE(allocations().empty()) << "refused before anything is allocated";
        EXPECT_NE(take_error(), kNoError);
    }
    EXPECT_EQ(live_blocks(), live);

    // A struct chunk cut short, and pixels that cannot be allocated.
    Bytes cut = words({24, 20, kPacked, 1, 16, kPacked, 3, 2});
    EXPECT_EQ(read_image(cut), 0u);
    take_error();
    // The record reuses the block the probe left, so the first allocation made is the one for the
    // pixels.
    fail_allocation(1);
    EXPECT_EQ(read_image(image_chunk(3, 2, 8, 4, Bytes(1032, 0))), 0u);
    EXPECT_EQ(take_error(), (EngError{0, 0x80000013}));
    EXPECT_EQ(live_blocks(), live) << "the record made is destroyed again";
}
}  // namespace
