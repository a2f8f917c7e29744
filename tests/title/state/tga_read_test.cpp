/*
 * Runs the guest's TGA reader over files built byte by byte and compares the returned image, the
 * stream reads and the heap requests with worked-out answers. A file goes from TgaBuilder through
 * read_file to the reader, which takes in the header and hands it to one of three decoders chosen
 * by the image type. Fakes either stand in for a routine, to show what it was passed, or count a
 * call and hand it on. Counts of closes and allocations grow through a test, so loops compare with
 * a running total or the newest entry.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/title/engine/refuse_nth_call.h"
#include "tests/title/state/tga_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/stream/stream_names.h"

GUEST_EXTERN(TgaReadRleTrueColour, 0x0EC0BF)
GUEST_EXTERN(TgaReadTrueColour, 0x0EC269)
GUEST_EXTERN(TgaReadColourMapped, 0x0EC4A0)

using namespace tga_test;
using namespace eng_image;

namespace {
constexpr GuestVa kReadFormat = 0x2946B0;

// Stored colour k of the tests: every byte its own.
Rgba colour(unsigned k) {
    // The bases lie 0x40 apart, so a swapped channel shows: colour(5) is 0x15, 0x55, 0x95, 0xCB.
    // The casts wrap, so colour(256) equals colour(0).
    return {static_cast<uint8_t>(0x10 + k), static_cast<uint8_t>(0x50 + k), static_cast<uint8_t>(0x90 + k),
            static_cast<uint8_t>(0xD0 - k)};
}
// The expected pixel where no stored alpha is kept: 24-bit sources, and run-length files of either
// depth.
Rgba opaque(Rgba c) {
    c.a = 255;
    return c;
}
std::vector<Rgba> colours(unsigned n, unsigned first = 0) {
    std::vector<Rgba> v;
    for (unsigned k = 0; k < n; ++k) v.push_back(colour(first + k));
    return v;
}

// A fake that counts the calls of a routine and hands each on (a refusal of no call).
using CountCalls = RefuseNthCall;

// Adds a log of stream read sizes and a block count to compare with after failures. The log's fake
// is held in a member, so it stays installed after log_reads returns, and its handler reaches the
// replaced routine through that same member.
class TgaReadTest : public TgaTest {
protected:
    // The sizes of the stream reads from now on (once a test).
    void log_reads() {
        reads_ = std::make_unique<ScopedFake>(gva::EngStreamRead, [this] {
            read_sizes.push_back(stack_arg32(2));
            reads_->previous()();
        });
    }
    std::vector<uint32_t> read_sizes;

    // An image read and destroyed, so that the stream and image free lists hold a record and
    // the blocks live before a read are the blocks live after a refused one.
    static uint32_t settled_blocks() {
        const GuestVa image = read_file(TgaBuilder({.width = 1, .height = 1}).bytes({1, 2, 3}).file());
        EXPECT_NE(image, 0u);
        call_guest(gva::EngImageDestroy, {image});
        return live_blocks();
    }

private:
    std::unique_ptr<ScopedFake> reads_;
};

// Twelve reads that add up to the 18 bytes of the header, so the data after it starts at byte 18.
// The two-byte reads are the map's first entry and length, then x, y, width and height.
const std::vector<uint32_t> kHeaderReads = {1, 1, 1, 2, 2, 1, 2, 2, 2, 2, 1, 1};

TEST_F(TgaReadTest, PrintsItsLineThenReadsTheHeaderFieldByFieldAndHandsItOnByValue) {
    std::vector<uint32_t> words;
    // The decoder is replaced, so the file needs no pixels and the stack can be examined: five
    // words of header, the stream, then the depth once more.
    ScopedFake decoder(gva::TgaReadTrueColour, [&] {
        for (unsigned i = 0; i < 7; ++i) words.push_back(stack_arg32(i));
        answer_eax(0x654321);
        ret();
    });
    // 99 stands for a print that did not come, so the check for 0 below cannot pass by default.
    size_t opened_at_print = 99;
    ScopedFake print(gva::CrtPrintf, [&] {
        opened_at_print = opened_names().size();
        print.previous()();
    });
    log_reads();
    const TgaHeader h{.id_length = 7, .map_type = 1, .type = 2, .map_first = 0x1234, .map_length = 0x5678,
                      .map_bits = 0x9A, .x = 0xBCDE, .y = 0xF012, .width = 3, .height = 2, .depth = 24,
                      .descriptor = 0x20};
    EXPECT_EQ(read_file(TgaBuilder(h).file()), 0x654321u);

    ASSERT_EQ(prints().size(), 1u);
    EXPECT_EQ(prints()[0], (std::pair<GuestVa, std::string>{kReadFormat, "t.tga"}));
    EXPECT_EQ(opened_at_print, 0u) << "the line comes before the open";
    EXPECT_EQ(read_sizes, kHeaderReads);
    ASSERT_EQ(words.size(), 7u);
    // The mask drops byte 3, the padding before the two-byte map_first. The bytes 7, 1 and 2 read
    // from the low end up as 0x020107.
    EXPECT_EQ(words[0] & 0x00FFFFFF, 0x020107u) << "ID length, map type, type; byte 3 carries nothing";
    EXPECT_EQ(words[1], 0x56781234u);
    EXPECT_EQ(words[2] & 0xFFFF00FF, 0xBCDE009Au);
    EXPECT_EQ(words[3], 0x0003F012u);
    EXPECT_EQ(words[4], 0x20180002u);
    EXPECT_NE(words[5], 0u) << "the stream";
    EXPECT_EQ(words[6], 24u) << "the depth as a word of its own";
    EXPECT_EQ(fclose_calls(), 1u);
}

TEST_F(TgaReadTest, TheImageTypeChoosesTheDecoderAndOtherTypesGiveNothing) {
    const auto answer = [](GuestVa image) {
        return [image] {
            answer_eax(image);
            ret();
        };
    };
    ScopedFake mapped(gva::TgaReadColourMapped, answer(0x601000));
    ScopedFake true_colour(gva::TgaReadTrueColour, answer(0x602000));
    ScopedFake rle(gva::TgaReadRleTrueColour, answer(0x603000));
    const struct {
        uint8_t type;
        GuestVa image;
    } cases[] = {{1, 0x601000}, {2, 0x602000}, {10, 0x603000}, {0, 0}, {3, 0}, {9, 0}, {11, 0}, {255, 0}};
    unsigned closes = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(read_file(TgaBuilder({.type = c.type, .width = 1, .height = 1}).file()), c.image) << int{c.type};
        EXPECT_EQ(fclose_calls(), ++closes) << "the stream closed for type " << int{c.type};
    }
    // Types 1, 2 and 10 account for the three calls, so the other five types reached no decoder.
    EXPECT_EQ(mapped.calls() + true_colour.calls() + rle.calls(), 3u);
    EXPECT_EQ(allocations_asked().size(), 0u);
}

TEST_F(TgaReadTest, AFileThatDoesNotOpenGivesZeroAfterItsLine) {
    EXPECT_EQ(read("missing.tga"), 0u);
    EXPECT_EQ(prints().size(), 1u);
    EXPECT_EQ(fclose_calls(), 0u);
    EXPECT_EQ(allocations_asked().size(), 0u);
}

TEST_F(TgaReadTest, TrueColourPixelsArePlacedByTheDescriptor) {
    // The stored pixel at (x, y) of a 3 x 2 image, row 0 on top.
    const struct {
        // at[y][x] is the number of the stored pixel expected there. With 0x10, stored pixel 0
        // lands in the last column of the bottom row, so at[1][2] is 0.
        uint8_t descriptor;
        unsigned at[2][3];
    } cases[] = {
        {0x00, {{3, 4, 5}, {0, 1, 2}}},  // first stored row at the bottom, first pixel in column 0
        {0x20, {{0, 1, 2}, {3, 4, 5}}},  // rows top to bottom
        {0x10, {{5, 4, 3}, {2, 1, 0}}},  // columns right to left
        {0x30, {{2, 1, 0}, {5, 4, 3}}},
        {0x08, {{3, 4, 5}, {0, 1, 2}}},  // the alpha bits play no part
    };
    for (const uint8_t depth : {24, 32}) {
        for (const auto& c : cases) {
            const GuestVa image = read_file(
                TgaBuilder({.width = 3, .height = 2, .depth = depth, .descriptor = c.descriptor}).pixels(colours(6)).file());
            ASSERT_NE(image, 0u);
            EXPECT_EQ(field(image, kWidth), 3u);
            EXPECT_EQ(field(image, kHeight), 2u);
            EXPECT_EQ(field(image, kDepth), 32u);
            for (uint32_t y = 0; y < 2; ++y)
                for (uint32_t x = 0; x < 3; ++x) {
                    const Rgba stored = colour(c.at[y][x]);
                    EXPECT_EQ(pixel(image, x, y), depth == 32 ? stored : opaque(stored))
                        << "depth " << int{depth} << " descriptor " << int{c.descriptor} << " at " << x << "," << y;
                }
            const Allocation& a = allocations_asked().back();
            // The buffer is sized by the file's depth, not the image's: six pixels take 18 bytes
            // at 24 bits and 24 at 32.
            EXPECT_EQ((std::vector<uint32_t>{a.tag, a.size, a.tag2, a.line}), (std::vector<uint32_t>{0, 6u * depth / 8, 4, 209}));
        }
    }
}

TEST_F(TgaReadTest, TrueColourDepthsOtherThan24And32GiveZeroBeforeAnythingIsMade) {
    CountCalls creates(gva::EngImageCreate, 0);
    for (const uint8_t depth : {0, 8, 15, 16, 31, 33}) {
        EXPECT_EQ(read_file(TgaBuilder({.width = 1, .height = 1, .depth = depth}).bytes({1, 2, 3, 4}).file()), 0u)
            << int{depth};
    }
    EXPECT_EQ(creates.calls(), 0u);
    EXPECT_EQ(allocations_asked().size(), 0u);
    EXPECT_EQ(fclose_calls(), 6u);
}

TEST_F(TgaReadTest, AColourMapFillsThePaletteFromStoredEntryZeroAndLeavesTheRest) {
    // The palette as allocated, marked so that entries the map does not fill show.
    ScopedFake allocate(gva::EngImageAllocatePixels, [&] {
        // The real allocation runs first, since it provides the palette to mark. It leaves 0 in
        // eax when refused, and then there is nothing to mark.
        allocate.previous()();
        if (cpu.eax != 0)
            for (uint32_t i = 0; i < 256 * 4; ++i) store8(load32(cpu.eax + kPalette) + i, 0xEE);
    });
    for (const uint8_t bits : {24, 32}) {
        // map_first is 5 and must have no effect: stored entry 0 goes to palette entry 0, not 5.
        const GuestVa image = read_file(TgaBuilder({.map_type = 1, .type = 1, .map_first = 5, .map_length = 16,
                                                    .map_bits = bits, .width = 2, .height = 1, .depth = 8})
                                            .map(colours(16))
                                            .bytes({15, 0})
                                            .file());
        ASSERT_NE(image, 0u);
        EXPECT_EQ(field(image, kDepth), 8u);
        for (uint32_t i = 0; i < 16; ++i)
            EXPECT_EQ(palette_entry(image, i), bits == 32 ? colour(i) : opaque(colour(i))) << int{bits} << " entry " << i;
        for (uint32_t i = 16; i < 256; ++i) EXPECT_EQ(palette_entry(image, i), (Rgba{0xEE, 0xEE, 0xEE, 0xEE})) << i;
        EXPECT_EQ(index_at(image, 0, 0), 15);
        EXPECT_EQ(index_at(image, 1, 0), 0);
        // The last two requests belong to this pass: the map buffer, 48 or 64 bytes for 16
        // entries, then one byte for each of the two indexes.
        const size_t n = allocations_asked().size();
        ASSERT_GE(n, 2u);
        EXPECT_EQ(allocations_asked()[n - 2].size, 16u * bits / 8);
        EXPECT_EQ(allocations_asked()[n - 2].line, 308u);
        EXPECT_EQ(allocations_asked()[n - 1].size, 2u);
        EXPECT_EQ(allocations_asked()[n - 1].line, 345u);
    }
}

TEST_F(TgaReadTest, ColourMappedIndexesArePlacedByTheDescriptorAlongTheStride) {
    const struct {
        uint8_t descriptor;
        uint8_t at[2][3];
    } cases[] = {{0x00, {{3, 4, 5}, {0, 1, 2}}}, {0x30, {{2, 1, 0}, {5, 4, 3}}}};
    for (const auto& c : cases) {
        const GuestVa image = read_file(TgaBuilder({.map_type = 1, .type = 1, .map_length = 1, .map_bits = 24, .width = 3,
                                                    .height = 2, .depth = 8, .descriptor = c.descriptor})
                                            .map({colour(0)})
                                            .bytes({0, 1, 2, 3, 4, 5})
                                            .file());
        ASSERT_NE(image, 0u);
        // A row of three indexes takes 4 bytes in the image, while the file packs them without a
        // gap. Row 1 starts at byte 4, so copying the six bytes straight through would misplace
        // it.
        EXPECT_EQ(field(image, kStride), 4u);
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(index_at(image, x, y), c.at[y][x]) << int{c.descriptor} << " " << x << "," << y;
    }
}

TEST_F(TgaReadTest, MapEntrySizesOtherThan24And32GiveZeroBeforeAnythingIsMade) {
    CountCalls creates(gva::EngImageCreate, 0);
    for (const uint8_t bits : {0, 8, 15, 16}) {
        EXPECT_EQ(read_file(TgaBuilder({.map_type = 1, .type = 1, .map_length = 1, .map_bits = bits, .width = 1,
                                        .height = 1, .depth = 8})
                                .bytes({1, 2, 3, 4})
                                .file()),
                  0u)
            << int{bits};
    }
    EXPECT_EQ(creates.calls(), 0u);
    EXPECT_EQ(allocations_asked().size(), 0u);
}

TEST_F(TgaReadTest, AColourMapLongerThanThePaletteFillsItAndThePixelsAreStillFound) {
    // The map takes 300 x 4 = 1200 bytes of the file, but the palette holds 256 entries. The other
    // 44 must be passed over, or the indexes would be taken from map bytes instead of 255, 0 and
    // 7.
    const GuestVa image = read_file(TgaBuilder({.map_type = 1, .type = 1, .map_length = 300, .map_bits = 32, .width = 3,
                                                .height = 1, .depth = 8, .descriptor = 0x20})
                                        .map(colours(300))
                                        .bytes({255, 0, 7})
                                        .file());
    ASSERT_NE(image, 0u);
    for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(palette_entry(image, i), colour(i)) << i;
    EXPECT_EQ(index_at(image, 0, 0), 255);
    EXPECT_EQ(index_at(image, 1, 0), 0);
    EXPECT_EQ(index_at(image, 2, 0), 7);
}

TEST_F(TgaReadTest, RunLengthPacketsFillTheImageInMemoryOrderAsThreeBytePixels) {
    // 1 + 128 + 1 + 128 pixels: the packet bytes 0x80, 0xFF, 0x00 and 0x7F.
    const auto file = [](uint8_t depth, uint8_t descriptor) {
        // 43 x 6 is 258, the total of the four packets. The first long run covers pixels 1 to 128,
        // from row 0 to the end of row 2, so a packet does not stop at a row's end.
        return TgaBuilder({.type = 10, .width = 43, .height = 6, .depth = depth, .descriptor = descriptor})
            .run(1, colour(0))
            .run(128, colour(1))
            .raw({colour(2)})
            .raw(colours(128, 3))
            .file();
    };
    // Byte 18 is the first packet byte. Its high bit marks a run and the low seven bits hold the
    // count less one, so a run of 1 is 0x80.
    EXPECT_EQ(file(24, 0)[18], 0x80);
    // The three descriptors expect the same order, unlike in the uncompressed decoders, where they
    // turn rows and columns.
    for (const auto& [depth, descriptor] : {std::pair<uint8_t, uint8_t>{24, 0}, {32, 0x30}, {32, 0x20}}) {
        const GuestVa image = read_file(file(depth, descriptor));
        ASSERT_NE(image, 0u);
        EXPECT_EQ(field(image, kDepth), 32u);
        for (uint32_t j = 0; j < 258; ++j) {
            const unsigned k = j == 0 ? 0 : j <= 128 ? 1 : j == 129 ? 2 : 3 + (j - 130);
            EXPECT_EQ(pixel(image, j % 43, j / 43), opaque(colour(k))) << "pixel " << j << " depth " << int{depth};
        }
        // 774 bytes at both depths: the buffer has no room for the alpha of the 32-bit files,
        // hence the opaque pixels above.
        EXPECT_EQ(allocations_asked().back().size, 258u * 3);
        EXPECT_EQ(allocations_asked().back().line, 108u);
    }
}

TEST_F(TgaReadTest, ARunLengthPacketPastTheEndOfThePixelsStopsTheDecodingThere) {
    const TgaHeader two{.type = 10, .width = 2, .height = 1};
    // The image has room for two pixels. A run of 128 costs its packet byte and one stored pixel,
    // and the four spare bytes stay unread. The raw packet of three is cut down before its read,
    // to 6 bytes instead of 9. In the last case the run has one pixel left to fill.
    const struct {
        Bytes file;
        Rgba first, second;
        std::vector<uint32_t> reads;  // after the header
    } cases[] = {
        {TgaBuilder(two).run(128, colour(0)).bytes({9, 9, 9, 9}).file(), colour(0), colour(0), {1, 3}},
        {TgaBuilder(two).raw(colours(3)).file(), colour(0), colour(1), {1, 6}},
        {TgaBuilder(two).raw({colour(4)}).run(128, colour(5)).file(), colour(4), colour(5), {1, 3, 1, 3}},
    };
    log_reads();
    for (const auto& c : cases) {
        read_sizes.clear();
        const GuestVa image = read_file(c.file);
        ASSERT_NE(image, 0u);
        EXPECT_EQ(pixel(image, 0, 0), opaque(c.first));
        EXPECT_EQ(pixel(image, 1, 0), opaque(c.second));
        EXPECT_EQ(std::vector<uint32_t>(read_sizes.begin() + 12, read_sizes.end()), c.reads);
    }
}

TEST_F(TgaReadTest, AFileThatEndsEarlyGivesZeroWithNothingKept) {
    const Bytes true_colour = TgaBuilder({.width = 3, .height = 2}).pixels(colours(6)).file();
    const Bytes mapped = TgaBuilder({.map_type = 1, .type = 1, .map_length = 16, .map_bits = 24, .width = 2, .height = 2, .depth = 8})
                             .map(colours(16))
                             .bytes({1, 2, 3, 4})
                             .file();
    // After the header come 7 bytes of raw packet (the packet byte and two 3-byte pixels) and 4
    // bytes of run. The cuts below are counted in these pieces.
    const Bytes rle = TgaBuilder({.type = 10, .width = 4, .height = 1}).raw(colours(2)).run(2, colour(3)).file();
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"an empty file", {}},
        {"a header cut in its first field", cut(true_colour, 1)},
        {"a header cut in its width", cut(true_colour, 13)},
        {"a header without its descriptor", cut(true_colour, 17)},
        {"true colour a byte short", cut(true_colour, true_colour.size() - 1)},
        {"a colour map cut short", cut(mapped, 18 + 20)},
        {"indexes cut short", cut(mapped, mapped.size() - 1)},
        {"a raw packet cut short", cut(rle, 18 + 1 + 4)},
        {"a run without its pixel", cut(rle, 18 + 7 + 1 + 2)},
        {"no packet where one is due", cut(rle, 18 + 7)},
    };
    const uint32_t blocks = settled_blocks();
    // The read inside settled_blocks has already closed a stream, so the running total starts from
    // the present count and not from 0.
    unsigned closes = fclose_calls();
    for (const auto& c : cases) {
        EXPECT_EQ(read_file(c.file), 0u) << c.what;
        EXPECT_EQ(fclose_calls(), ++closes) << c.what;
        EXPECT_EQ(live_blocks(), blocks) << c.what;
        EXPECT_EQ(live_work_buffers(), 0u) << c.what;
    }
}

TEST_F(TgaReadTest, ARefusedImagePixelBlockOrWorkBufferGivesZeroWithWhatWasMadeReleased) {
    const Bytes true_colour = TgaBuilder({.width = 2, .height = 2}).pixels(colours(4)).file();
    const Bytes mapped = TgaBuilder({.map_type = 1, .type = 1, .map_length = 2, .map_bits = 24, .width = 2, .height = 1, .depth = 8})
                             .map(colours(2))
                             .bytes({1, 0})
                             .file();
    const Bytes rle = TgaBuilder({.type = 10, .width = 2, .height = 1}).run(2, colour(0)).file();
    // kBuffer1 and kBuffer2 are the first and second work buffers a read asks for. The second
    // comes up with mapped files, where the index buffer follows the map buffer.
    enum Refused { kImage, kPixels, kBuffer1, kBuffer2 };
    const struct {
        const char* what;
        const Bytes& file;
        Refused refused;
    } cases[] = {
        {"true colour, the image", true_colour, kImage},   {"true colour, the pixels", true_colour, kPixels},
        {"true colour, the buffer", true_colour, kBuffer1}, {"mapped, the image", mapped, kImage},
        {"mapped, the pixels", mapped, kPixels},            {"mapped, the map buffer", mapped, kBuffer1},
        {"mapped, the index buffer", mapped, kBuffer2},     {"run length, the image", rle, kImage},
        {"run length, the pixels", rle, kPixels},           {"run length, the buffer", rle, kBuffer1},
    };
    const uint32_t blocks = settled_blocks();
    for (const auto& c : cases) {
        RefuseNthCall create(gva::EngImageCreate, c.refused == kImage ? 1 : 0);
        RefuseNthCall allocate(gva::EngImageAllocatePixels, c.refused == kPixels ? 1 : 0);
        CountCalls destroy(gva::EngImageDestroy, 0);
        if (c.refused == kBuffer1) refuse_work_buffer(1);
        if (c.refused == kBuffer2) refuse_work_buffer(2);
        EXPECT_EQ(read_file(c.file), 0u) << c.what;
        // An image that was made is given back by one destroy; when its creation is refused there
        // is nothing to destroy.
        EXPECT_EQ(destroy.calls(), c.refused == kImage ? 0u : 1u) << c.what;
        EXPECT_EQ(live_blocks(), blocks) << c.what;
        EXPECT_EQ(live_work_buffers(), 0u) << c.what;
        // Disarms the refusal, so one not used up in this case cannot reach the next.
        refuse_work_buffer(0);
    }
}
// The pixel count of the largest sizes is the guest's 32-bit product, 65535 x 65535 = 0xFFFE0001,
// and the run-length buffer three bytes for each in 32 bits: 0xFFFA0003, which the heap refuses.
TEST_F(TgaReadTest, TheLargestSizesMultiplyInThirtyTwoBits) {
    // A real small image takes the place of the huge one, and the fake pixel allocation below
    // reports success without a block for 0xFFFE0001 pixels.
    const GuestVa image = make_image(1, 1, 32);
    ScopedFake create(gva::EngImageCreate, [image] {
        EXPECT_EQ(stack_arg32(0), 0xFFFFu);
        EXPECT_EQ(stack_arg32(1), 0xFFFFu);
        answer_eax(image);
        ret();
    });
    ScopedFake pixels(gva::EngImageAllocatePixels, [] {
        answer_eax(stack_arg32(0));
        ret();
    });
    CountCalls destroy(gva::EngImageDestroy, 0);
    // The refusal ends the decoder before it reads, so the stream argument below can be 0.
    refuse_work_buffer(1);
    // The record by value: type 10, width 0xFFFF at +14, height 0xFFFF at +16, depth 24.
    EXPECT_EQ(call_guest(gva::TgaReadRleTrueColour, {0x000A0000, 0, 0, 0xFFFF0000u, 0x0018FFFF, 0}), 0u);
    ASSERT_FALSE(allocations_asked().empty());
    // 0xFFFE0001 x 3 is 0x2FFFA0003, and the 2 above bit 31 is lost.
    EXPECT_EQ(allocations_asked().back().size, 0xFFFA0003u);
    EXPECT_EQ(destroy.calls(), 1u) << "the image given back";
    EXPECT_EQ(live_work_buffers(), 0u);
}
}  // namespace
