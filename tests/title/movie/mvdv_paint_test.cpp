// Decoding 'MVDV' frames into pixels: key and delta frames, the high-bit plane, the chunk's
// prefix, the 16-bit forms, the colour conversion, and frames outside the format's limits.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/guest_calls.h"
#include "tests/support/guest_window.h"
#include "tests/title/movie/mvdv_fixture.h"
#include "title/movie/movie_names.h"
#include "title/movie/movie_records.h"

using namespace movie;

namespace {
using Entry = std::array<uint8_t, 12>;

// Lays out small frames by hand, packs or stores them, has the codec decode them into guest memory
// and compares the painted bytes with pixels worked out separately in double precision. A painting
// test sets the formats and begins the codec first, then fills the destination with 0x77, decodes,
// and reads back the bytes and the codec's count of painted frames. The filler shows what was left
// alone, since a 32-bit pixel ends in 0xFF and cannot pass for it. Malformed frames still answer
// 0, so those tests rely on the filler and the count, not on the return value.
class MvdvPaintTest : public MvdvTest {
protected:
    // Begins a w x h picture with 32-bit output, top-down when height < 0.
    void begin32(uint32_t w, int32_t out_height) {
        // The input height stays positive; the output format alone carries the row order in its
        // sign.
        input_format(w, std::abs(out_height));
        // 24 bits are declared, yet each painted pixel takes four bytes: a 4 x 4 picture fills 64
        // bytes and an 8 x 4 one 128.
        output_format(kBiRgb, 24, w, out_height);
        ASSERT_EQ(begin(), 0u);
    }
    std::string dest(uint32_t n) const { return std::string(reinterpret_cast<const char*>(test_guest_window() + kDest), n); }
    void fill_dest(uint32_t n, uint8_t v) { std::memset(test_guest_window() + kDest, v, n); }
    // Pixel p (0, 1 lower row; 2, 3 upper row) of an entry as 32-bit output converts it.
    static std::string pixel(const Entry& e, int p) {
        // Pixel 2, the first of the upper row, starts at byte 6. The result matches the codec only
        // while its conversion constants are the unit weights.
        const auto bgr = yuv_to_bgr_reference(e[3 * p], e[3 * p + 1], e[3 * p + 2], kUnitWeights);
        return std::string{static_cast<char>(bgr[0]), static_cast<char>(bgr[1]), static_cast<char>(bgr[2]), '\xFF'};
    }
};

// Bytes climb by 5, with 40 more on each Y, so the pixels of an entry differ: entry(1) starts 56,
// 21, 26 and its second pixel is 71, 36, 41.
Entry entry(uint8_t seed) {
    Entry e;
    for (int i = 0; i < 12; ++i) e[i] = static_cast<uint8_t>(seed * 16 + i * 5 + (i % 3 == 0 ? 40 : 0));
    return e;
}

TEST_F(MvdvPaintTest, PaintsAKeyFrameTopDownAndBottomUp) {
    // The indices put entries 0, 1 in the lower block row and 1, 0 in the upper, so a swap of
    // blocks or of block rows changes the picture.
    MvdvFrame f{true, 4, 4, {entry(1), entry(2)}, {0, 1, 1, 0}, {}};
    const Entry& a = f.codebook[0];
    const Entry& b = f.codebook[1];
    // The picture from its lowest row up: block row 0 holds blocks 0, 1, block row 1 blocks 2, 3.
    const std::string rows[4] = {pixel(a, 0) + pixel(a, 1) + pixel(b, 0) + pixel(b, 1),
                                 pixel(a, 2) + pixel(a, 3) + pixel(b, 2) + pixel(b, 3),
                                 pixel(b, 0) + pixel(b, 1) + pixel(a, 0) + pixel(a, 1),
                                 pixel(b, 2) + pixel(b, 3) + pixel(a, 2) + pixel(a, 3)};
    for (int32_t height : {-4, 4}) {
        SCOPED_TRACE(height < 0 ? "top-down" : "bottom-up");
        begin32(4, height);
        fill_dest(64, 0x77);
        EXPECT_EQ(decode(lzrw1a_pack(unpacked_frame(f))), 0u);
        // Top-down output starts with the highest row, so the rows, listed from the lowest up, are
        // joined in reverse.
        const std::string want = height < 0 ? rows[3] + rows[2] + rows[1] + rows[0] : rows[0] + rows[1] + rows[2] + rows[3];
        EXPECT_TRUE(dest(64) == want);
        // The count is 1 in both passes although the codec has then painted twice: begin sets it
        // back to 0.
        EXPECT_EQ(load32(kCodec + kCodecFramesPainted), 1u);
    }
}

TEST_F(MvdvPaintTest, TakesNinthIndexBitsFromThePlaneAbove256Entries) {
    MvdvFrame f{true, 8, 4, {}, {}, {}};
    for (int i = 0; i < 300; ++i) f.codebook.push_back(entry(static_cast<uint8_t>(i)));
    // Only blocks 0 and 2 have indices above 255, so bits 0 and 2 of the plane byte are set: 1 + 4
    // = 5. The index bytes themselves keep the low eight bits, 0 for 256 and 2 for 258.
    f.indices = {256, 1, 258, 3, 4, 5, 6, 7};  // the plane byte 0x05
    // The plane follows the four header bytes and the 300 entries of 12 bytes, at offset 3,604.
    ASSERT_EQ(static_cast<uint8_t>(unpacked_frame(f)[4 + 12 * 300]), 0x05);
    begin32(8, 4);
    EXPECT_EQ(decode(lzrw1a_pack(unpacked_frame(f))), 0u);
    const std::string lowest = dest(32);
    EXPECT_TRUE(lowest.substr(0, 8) == pixel(f.codebook[256], 0) + pixel(f.codebook[256], 1)) << "block 0";
    EXPECT_TRUE(lowest.substr(8, 8) == pixel(f.codebook[1], 0) + pixel(f.codebook[1], 1)) << "block 1";
    EXPECT_TRUE(lowest.substr(16, 8) == pixel(f.codebook[258], 0) + pixel(f.codebook[258], 1)) << "block 2";
    // Block 7 is the last of the upper block row. Its upper pixels lie in the highest row, at byte
    // 3 * 32 = 96 of this bottom-up output, and in columns 6 and 7, 24 bytes further on.
    EXPECT_TRUE(dest(128).substr(96 + 24, 8) == pixel(f.codebook[7], 2) + pixel(f.codebook[7], 3)) << "block 7";
}

// The 8 x 4 picture is one band of two 4 x 4 macroblocks. A macroblock is left as it was unless
// the change map marks it.
TEST_F(MvdvPaintTest, ADeltaFrameChangesOnlyItsMarkedMacroblocks) {
    begin32(8, 4);
    struct Row {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> marked;
        bool right_changes;
    } rows[] = {{"the right macroblock", {{0, 1}}, true}, {"none", {}, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MvdvFrame f{false, 8, 4, {entry(3), entry(4)}, {}, change_map(8, 4, row.marked)};
        // Indices are given for coded blocks only: four for the one marked macroblock, none when
        // the map is empty.
        if (!row.marked.empty()) f.indices = {0, 1, 1, 0};
        fill_dest(128, 0x77);
        const uint32_t painted = load32(kCodec + kCodecFramesPainted);
        EXPECT_EQ(decode(lzrw1a_pack(unpacked_frame(f))), 0u);
        // A delta frame that changes nothing still counts as painted.
        EXPECT_EQ(load32(kCodec + kCodecFramesPainted), painted + 1);
        const std::string d = dest(128);
        for (int y = 0; y < 4; ++y) {
            EXPECT_TRUE(d.substr(32 * y, 16) == std::string(16, '\x77')) << "left half of row " << y;
            // Bytes 16 to 31 of a row are the right macroblock. A painted row there can't equal
            // the filler, because every fourth byte is 0xFF.
            EXPECT_EQ(d.substr(32 * y + 16, 16) != std::string(16, '\x77'), row.right_changes) << "right of row " << y;
        }
        if (row.right_changes) {
            const Entry& a = f.codebook[0];
            const Entry& b = f.codebook[1];
            EXPECT_TRUE(d.substr(16, 16) == pixel(a, 0) + pixel(a, 1) + pixel(b, 0) + pixel(b, 1));
            // Within a macroblock the blocks run lower pair first, then upper pair, so the highest
            // row shows entry 1 and then entry 0.
            EXPECT_TRUE(d.substr(96 + 16, 16) == pixel(b, 2) + pixel(b, 3) + pixel(a, 2) + pixel(a, 3));
        }
    }
}

TEST_F(MvdvPaintTest, ReadsTheChunksPrefixOnlyWhenItsFirstWordIsAboveOne) {
    begin32(4, 4);
    MvdvFrame f{true, 4, 4, {entry(5), entry(6)}, {1, 0, 0, 1}, {}};
    // The frame is 4 header bytes, 24 of codebook and 4 indices, and 8 more make 40. The stored
    // form adds a 4-byte method word, which gives the 44 of the prefix.
    const std::string frame = unpacked_frame(f) + std::string(8, '\x55');  // 40 bytes: 0x2C stored
    std::string prefixed;
    put_le32(prefixed, 0x2C);
    // The second prefix word takes no part in the result: this value paints as well as the 0 used
    // in the next test.
    put_le32(prefixed, 0xDEADBEEF);
    // The tail lies past the prefix's 44 bytes, so it is chunk data that doesn't belong to the
    // block.
    prefixed += lzrw1a_stored(frame) + "tail";
    struct Row {
        const char* what;
        std::string chunk;
    } rows[] = {{"a prefix of 0x2C", prefixed}, {"a stored block (first word 1)", lzrw1a_stored(frame)},
                {"a packed block (first word 0)", lzrw1a_pack(frame)}};
    const Entry& a = f.codebook[0];
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fill_dest(64, 0x77);
        EXPECT_EQ(decode(row.chunk), 0u);
        EXPECT_TRUE(dest(8) == pixel(f.codebook[1], 0) + pixel(f.codebook[1], 1));
        EXPECT_TRUE(dest(16).substr(8) == pixel(a, 0) + pixel(a, 1));
    }
}

// The prefix gives the packed block's length, cut to the chunk as biSizeImage gives it (the
// player writes the chunk's size there for every picture): the decode cannot tell a prefix that
// claims more than its chunk holds from a biSizeImage smaller than the chunk, and reads past
// neither. The unpacker is handed 84 bytes from a 92-byte chunk, 38 from one declared as 46.
TEST_F(MvdvPaintTest, APrefixIsReadNoFurtherThanTheChunk) {
    begin32(4, 4);
    MvdvFrame f{true, 4, 4, {entry(5), entry(6), entry(7), entry(8)}, {1, 0, 3, 2}, {}};
    std::string frame = unpacked_frame(f);  // longer than the 34 bytes a 46-byte chunk leaves
    ASSERT_GT(frame.size(), 34u);
    // The frame itself takes 4 + 48 + 4 = 56 bytes. Filled up to 80, it makes an 84-byte stored
    // block and, with the 8-byte prefix, the 92-byte chunk.
    frame += std::string(80 - frame.size(), '\x55');
    std::string chunk;
    put_le32(chunk, 84);
    put_le32(chunk, 0);
    chunk += lzrw1a_stored(frame);
    ASSERT_EQ(chunk.size(), 92u);
    std::memcpy(test_guest_window() + kChunk, chunk.data(), chunk.size());
    std::vector<uint32_t> lengths;
    // The fake notes the second stack argument, the return address being at esp, and then runs the
    // routine it replaced, so real unpacking still decides what gets painted.
    ScopedFake unpack(gva::MvdvUnpackPayload, [&] {
        lengths.push_back(load32(cpu.esp + 8));
        unpack.previous()();
    });
    // The length handed on is the smaller of the prefix's 84 and the declared size less 8, and 0
    // when the size doesn't reach past the prefix. The 38 bytes of the last row hold the method
    // word and 34 bytes of a 56-byte frame, too few to paint.
    const struct {
        uint32_t size_image, handed;
        bool painted;
    } rows[] = {{92, 84, true}, {0, 0, false}, {8, 0, false}, {46, 38, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.size_image);
        lengths.clear();
        fill_dest(64, 0x77);
        store32(kCodec + kCodecFramesPainted, 0);
        store32(kIn + kBmpSizeImage, row.size_image);
        // Called directly because decode() takes a size of 0 to mean the chunk's own size, so it
        // could not declare a biSizeImage of 0.
        EXPECT_EQ(call_guest_thiscall(gva::MvdvDecompressFrame, kCodec, {0, kIn, kChunk, kOut, kDest}), 0u);
        EXPECT_EQ(lengths, std::vector<uint32_t>{row.handed});
        EXPECT_EQ(load32(kCodec + kCodecFramesPainted), row.painted ? 1u : 0u);
        EXPECT_EQ(dest(8) == pixel(f.codebook[1], 0) + pixel(f.codebook[1], 1), row.painted);
        if (!row.painted) {
            EXPECT_TRUE(dest(64) == std::string(64, '\x77'));
        }
    }
}

TEST_F(MvdvPaintTest, Paints16BitFormsFromTheirPackedCodebooks) {
    struct Row {
        const char* what;
        uint32_t compression;
        ColourConstants constants;
        Entry e;
        // The UYVY and YUY2 bytes fit 16 plus 7/8 of the value, with U and V averaged over the two
        // pixels: Y 0x10 gives 16 + 14 = 0x1E, U (0x20 + 0x50) / 2 = 56 gives 65 = 0x41. For 565,
        // U = 255 lights blue alone under unit weights, and a g_from_u of -1, being subtracted,
        // lights green alone.
        std::string lowest;  // the first block's lowest row in dest
    } rows[] = {
        {"UYVY", kUyvy, kUnitWeights, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0, 0, 0, 0, 0, 0}, "\x41\x1E\x4F\x48"},
        {"YUY2", kYuy2, kUnitWeights, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0, 0, 0, 0, 0, 0}, "\x1E\x41\x48\x4F"},
        {"565 of blue", kBiBitfields, kUnitWeights, {0, 255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0},
         std::string("\x1F\x00\x1F\x00", 4)},
        {"565 of green", kBiBitfields, {0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0}, {0, 255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0},
         "\xE0\x07\xE0\x07"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        set_constants(row.constants);
        input_format(4, 4);
        output_format(row.compression, 16, 4, -4, {0xF800, 0x07E0, 0x001F});
        ASSERT_EQ(begin(), 0u);
        fill_dest(32, 0x77);
        MvdvFrame f{true, 4, 4, {row.e}, {0, 0, 0, 0}, {}};
        EXPECT_EQ(decode(lzrw1a_pack(unpacked_frame(f))), 0u);
        // A row takes 8 bytes at two bytes a pixel, so the last of four rows starts at 24 and its
        // second block at 28.
        EXPECT_TRUE(dest(32).substr(24, 4) == row.lowest) << "the picture's lowest row is dest's last";
        EXPECT_TRUE(dest(32).substr(28, 4) == row.lowest) << "the second block";
    }
}

TEST_F(MvdvPaintTest, ConvertsColoursExactlyOrWithinOneOfTheReference) {
    constexpr GuestVa kTriple = 0x00730000;
    // The two x87 control words differ in the precision field: 0x027F rounds to 53 bits, 0x007F to
    // 24. The same tolerance must hold under both.
    for (uint16_t control : {uint16_t{0x027F}, uint16_t{0x007F}}) {
        for (const ColourConstants* k : {&kUnitWeights, &kBt601}) {
            SCOPED_TRACE(testing::Message() << "control " << std::hex << control << (k == &kBt601 ? " BT.601" : " unit"));
            set_constants(*k);
            cpu.x87_control = control;
            int worst = 0;
            for (int y = 0; y < 256; y += 5)
                for (int u = 0; u < 256; u += 3)
                    for (int v = 0; v < 256; v += 7) {
                        // The routine overwrites Y, U, V with B, G, R, so the triple has to be
                        // stored again for each call.
                        store8(kTriple, static_cast<uint8_t>(y)), store8(kTriple + 1, static_cast<uint8_t>(u)),
                            store8(kTriple + 2, static_cast<uint8_t>(v));
                        call_guest_thiscall(gva::YuvToRgbInPlace, kCodec, {kTriple});
                        const auto want = yuv_to_bgr_reference(static_cast<uint8_t>(y), static_cast<uint8_t>(u),
                                                               static_cast<uint8_t>(v), *k);
                        for (int i = 0; i < 3; ++i) worst = std::max(worst, std::abs(load8(kTriple + i) - want[i]));
                    }
            EXPECT_LE(worst, k == &kBt601 ? 1 : 0);
        }
    }
}

TEST_F(MvdvPaintTest, DoesNotPaintAFrameOutsideTheFormatsLimits) {
    begin32(8, 4);
    const MvdvFrame key{true, 8, 4, {entry(1), entry(2)}, {0, 1, 0, 1, 1, 0, 1, 0}, {}};
    const MvdvFrame delta{false, 8, 4, {entry(1), entry(2)}, {0, 1, 1, 0}, change_map(8, 4, {{0, 0}})};
    // The heap model's size for the work buffer. Adding that many zero bytes makes a frame too
    // large whatever size the codec asked for.
    const uint32_t work = movie_heap->live.at(load32(kCodec + kCodecWorkBuffer));
    // Taking the frame by value gives each edit its own copy, so `key` is still whole for the last
    // check.
    auto frame = [](MvdvFrame f, const std::function<void(MvdvFrame&)>& edit) { return edit(f), unpacked_frame(f); };
    struct Row {
        const char* what;
        std::string chunk;
    } rows[] = {
        {"no codebook", lzrw1a_pack(frame(key, [](MvdvFrame& f) { f.codebook.clear(); }))},
        {"513 entries", lzrw1a_pack(frame(key, [](MvdvFrame& f) { f.codebook.resize(513); }))},
        {"more than the work buffer", lzrw1a_stored(unpacked_frame(key) + std::string(work, '\0'))},
        {"more than the work buffer, packed", lzrw1a_pack(unpacked_frame(key) + std::string(work, '\0'))},
        {"fewer index bytes than blocks", lzrw1a_pack(unpacked_frame(key).substr(0, 4 + 24 + 7))},
        {"a delta frame counting 5 blocks", [&] {
             std::string s = unpacked_frame(delta) + "\0";
             // Byte 4 follows the header and holds the count of coded blocks. A marked macroblock
             // brings four, so 5 is no whole number of macroblocks.
             s[4] = 5;
             return lzrw1a_pack(s);
         }()},
        {"a delta frame counting 8 for one macroblock", [&] {
             // Four bytes are added so that the frame is not merely short: a count of 8 stands for
             // two macroblocks while the map marks one.
             std::string s = unpacked_frame(delta) + std::string(4, '\0');
             s[4] = 8;
             return lzrw1a_pack(s);
         }()},
        {"an index past its codebook", lzrw1a_pack(frame(key, [](MvdvFrame& f) { f.indices[5] = 2; }))},
        {"a prefix longer than its chunk", [&] {  // the rest of the frame lies after the chunk
             std::string s;
             put_le32(s, 0x10000);
             put_le32(s, 0);
             return s + lzrw1a_stored(unpacked_frame(key));
         }()},
        {"a copy from before the output", std::string("\0\0\0\0\x01\x00\xF0\xFF", 8)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fill_dest(128, 0x77);
        const uint32_t painted = load32(kCodec + kCodecFramesPainted);
        // The row's name decides the declared size: a name containing "prefix" is decoded with
        // biSizeImage 28, any other with its full length. Renaming a row can change what it tests.
        const bool cut = std::string(row.what).find("prefix") != std::string::npos;
        EXPECT_EQ(decode(row.chunk, cut ? 8 + 20 : 0), 0u);
        EXPECT_TRUE(dest(128) == std::string(128, '\x77')) << "dest untouched";
        EXPECT_EQ(load32(kCodec + kCodecFramesPainted), painted);
        // Damaged guards would show a write outside a heap block, which neither the picture nor
        // the count reveals.
        EXPECT_TRUE(movie_heap->guards_intact());
    }
    fill_dest(128, 0x77);
    EXPECT_EQ(decode(lzrw1a_pack(unpacked_frame(key))), 0u) << "a sound frame after them is painted";
    EXPECT_FALSE(dest(128) == std::string(128, '\x77'));
}

TEST_F(MvdvPaintTest, AnOutputNoPainterDrawsAnswersMinusOne) {
    input_format(4, 4);
    output_format(kBiRgb, 24, 4, -4);
    ASSERT_EQ(begin(), 0u);
    // The output format changes after begin and the codec is not begun again, so decode itself has
    // to turn the 32-bit form down.
    output_format(kBiRgb, 32, 4, -4);
    fill_dest(64, 0x77);
    MvdvFrame f{true, 4, 4, {entry(1)}, {0, 0, 0, 0}, {}};
    EXPECT_EQ(decode(lzrw1a_pack(unpacked_frame(f))), kIcUnsupported);
    EXPECT_TRUE(dest(64) == std::string(64, '\x77'));
    EXPECT_EQ(load32(kCodec + kCodecFramesPainted), 0u);
    output_format(kUyvy, 16, 4, -4);
    store32(kCodec + kCodecWorkBuffer, load32(kCodec + kCodecWorkBuffer));
    EXPECT_EQ(call_guest_thiscall(gva::PaintKeyFrame16, kCodec, {kIn, kChunk, 3, kOut, kDest}), kIcUnsupported)
        << "a mode other than 0, 1 and 2";
}
}  // namespace
