/*
 * Paints small images in guest memory, has the guest's TGA writer store them and compares the file
 * with the one TgaBuilder makes. The writer checks the image first, then opens the file, writes
 * the header in twelve pieces and leaves the pixels to TgaWritePixels, which asks for the work
 * buffer. The failure tests use that order to tell how far a call got.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "tests/title/engine/refuse_nth_call.h"
#include "tests/title/state/tga_fixture.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/stream/stream_names.h"

GUEST_EXTERN(TgaWritePixels, 0x0EC8F5)

using namespace tga_test;
using namespace eng_image;

namespace {
Rgba colour(unsigned k) {
    return {static_cast<uint8_t>(0x11 + k), static_cast<uint8_t>(0x42 + k), static_cast<uint8_t>(0x83 + k),
            static_cast<uint8_t>(0xC4 + k)};
}

class TgaWriteTest : public TgaTest {
protected:
    // A 32-bit image whose pixel j in memory order is colour(j).
    static GuestVa painted(uint32_t width, uint32_t height) {
        const GuestVa image = make_image(static_cast<int32_t>(width), static_cast<int32_t>(height), 32);
        for (uint32_t j = 0; j < width * height; ++j) {
            const Rgba c = colour(j);
            // Relies on 32-bit rows lying end to end, so that pixel j sits at byte 4 * j whatever
            // its row.
            const GuestVa at = field(image, kPixels) + 4 * j;
            store8(at, c.r), store8(at + 1, c.g), store8(at + 2, c.b), store8(at + 3, c.a);
        }
        return image;
    }
};

TEST_F(TgaWriteTest, WritesTheHeaderFieldByFieldThenThePixelsAsBlueGreenRedInOneWrite) {
    std::vector<uint32_t> sizes;
    std::unique_ptr<ScopedFake> writes;
    writes = std::make_unique<ScopedFake>(gva::EngStreamWrite, [&] {
        sizes.push_back(stack_arg32(2));
        writes->previous()();
    });
    const GuestVa image = painted(3, 2);
    EXPECT_EQ(write(image, "out.tga"), image);
    // The last 18 is 6 pixels x 3 bytes; the twelve sizes before it are the header, which also
    // adds up to 18.
    EXPECT_EQ(sizes, (std::vector<uint32_t>{1, 1, 1, 2, 2, 1, 2, 2, 2, 2, 1, 1, 18}));

    std::vector<Rgba> memory_order;
    for (unsigned j = 0; j < 6; ++j) memory_order.push_back(colour(j));
    EXPECT_EQ(file_bytes("out.tga"), TgaBuilder({.width = 3, .height = 2, .depth = 24}).pixels(memory_order).file());
    ASSERT_EQ(allocations_asked().size(), 1u);
    const Allocation& a = allocations_asked()[0];
    EXPECT_EQ((std::vector<uint32_t>{a.tag, a.size, a.tag2, a.source_text, a.source_text2, a.line}),
              (std::vector<uint32_t>{0, 18, 4, 0, 0, 506}));
    EXPECT_EQ(fclose_calls(), 1u);
}

TEST_F(TgaWriteTest, AWrittenImageReadsBackUpsideDown) {
    const GuestVa image = painted(3, 2);
    ASSERT_EQ(write(image, "round.tga"), image);
    const GuestVa back = read("round.tga");
    ASSERT_NE(back, 0u);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 3; ++x) {
            // The writer stores rows in memory order and the reader puts the first stored row at
            // the bottom, so (0, 0) comes back as colour 3. Alpha is not stored and comes back as
            // 255.
            Rgba expected = colour((1 - y) * 3 + x);
            expected.a = 255;
            EXPECT_EQ(pixel(back, x, y), expected) << x << "," << y;
        }
}

TEST_F(TgaWriteTest, RefusesAnImageItWouldStoreWronglyBeforeMakingAFile) {
    const auto record = [](uint32_t width, uint32_t height, uint32_t depth) {
        return call_guest(gva::EngImageCreate, {width, height, depth});  // no pixel block: none is read
    };
    // Sixteen header bits would turn a width of 70000 into 4464, a height of 65536 into 0 and a
    // width of -1 into 65535. The last image's sides fit, but 65535 x 65535 x 3 bytes do not fit
    // in 32 bits.
    const struct {
        const char* what;
        GuestVa image;
    } cases[] = {
        {"depth 8", make_image(2, 2, 8)},
        {"depth 24", make_image(2, 2, 24)},
        {"70000 wide", record(70000, 1, 32)},
        {"65536 high", record(1, 65536, 32)},
        {"a negative width", record(0xFFFFFFFF, 1, 32)},
        {"more pixel bytes than 32 bits hold", record(65535, 65535, 32)},
    };
    for (const auto& c : cases) EXPECT_EQ(write(c.image, "refused.tga"), 0u) << c.what;
    EXPECT_TRUE(opened_names().empty());
    EXPECT_FALSE(std::filesystem::exists(folder() / "refused.tga"));
    EXPECT_TRUE(allocations_asked().empty());

    const GuestVa widest = painted(65535, 1);
    EXPECT_EQ(write(widest, "widest.tga"), widest) << "the header's sides hold 65535";
    EXPECT_EQ(file_bytes("widest.tga").size(), 18u + 65535 * 3);
}

TEST_F(TgaWriteTest, AFileThatCannotBeOpenedGivesZero) {
    EXPECT_EQ(write(painted(1, 1), "no/such/folder/x.tga"), 0u);
    EXPECT_TRUE(allocations_asked().empty());
    EXPECT_EQ(fclose_calls(), 0u);
}

TEST_F(TgaWriteTest, AFailedWriteOrARefusedBufferGivesZeroAndTheStreamIsClosed) {
    const GuestVa image = painted(2, 2);
    // Write 13 is the pixels, after the twelve header fields, so a header failure does not reach
    // the encoder. A refused buffer does, since the encoder is the one that asks for it.
    const struct {
        const char* what;
        unsigned refused_write, refused_buffer;
        unsigned encodes;  // calls of the pixel encoder
    } cases[] = {
        {"the first header field", 1, 0, 0},
        {"the descriptor", 12, 0, 0},
        {"the pixels", 13, 0, 1},
        {"the work buffer", 0, 1, 1},
    };
    unsigned closes = 0;
    for (const auto& c : cases) {
        RefuseNthCall writes(gva::EngStreamWrite, c.refused_write);
        RefuseNthCall encoder(gva::TgaWritePixels, 0);
        refuse_work_buffer(c.refused_buffer);
        EXPECT_EQ(write(image, "failed.tga"), 0u) << c.what;
        EXPECT_EQ(encoder.calls(), c.encodes) << c.what;
        EXPECT_EQ(fclose_calls(), ++closes) << c.what;
        EXPECT_EQ(live_work_buffers(), 0u) << c.what;
    }
}
// The pixel count of a header of the largest sizes is the guest's 32-bit product, 0xFFFE0001, and
// the buffer three bytes for each in 32 bits: 0xFFFA0003, which the heap refuses.
TEST_F(TgaWriteTest, TheLargestSizesMultiplyInThirtyTwoBits) {
    // The sizes come from the header passed below, not from this 1 x 1 image. The encoder is
    // called directly because the writer turns such sizes away, and the refused buffer ends it
    // before the stream argument, 0, is used.
    const GuestVa image = painted(1, 1);
    refuse_work_buffer(1);
    EXPECT_EQ(call_guest(gva::TgaWritePixels, {image, 0x00020000, 0, 0, 0xFFFF0000u, 0x0018FFFF, 0}), 0u);
    ASSERT_FALSE(allocations_asked().empty());
    EXPECT_EQ(allocations_asked().back().size, 0xFFFA0003u);
    EXPECT_EQ(live_work_buffers(), 0u);
}
}  // namespace
