// The 'MVDV' codec object: format negotiation, begin and end, the shared tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "tests/support/guest_calls.h"
#include "tests/support/guest_window.h"
#include "tests/title/movie/mvdv_fixture.h"
#include "title/movie/movie_names.h"
#include "title/movie/movie_records.h"

using namespace movie;

namespace {
// Each row starts from a valid 320 x 240 input and changes what its name says, so a refusal has
// one cause. Of the widths refused, 321 differs from the input's and 322 matches it but is no
// multiple of four.
TEST_F(MvdvTest, AcceptsTheFormatsItsPaintersDraw) {
    struct Row {
        const char* what;
        std::function<void()> formats;
        // The two queries can disagree: a top-down output is refused by the first and accepted by
        // the second, which is the form the player asks for.
        uint32_t format, decompress;  // QueryMvdvFormat, QueryMvdvDecompress
    } rows[] = {
        {"24-bit RGB of the input's size", [this] { output_format(kBiRgb, 24, 320, 240); }, 0, 0},
        {"no output", [this] { store32(kRecord + kIcOutputFormat, 0); }, 0, 0},
        {"an output 321 wide", [this] { output_format(kBiRgb, 24, 321, 240); }, kIcBadFormat, kIcBadFormat},
        {"a 16-bit input", [this] { input_format(320, 240, 16), output_format(kBiRgb, 24, 320, 240); },
         kIcBadFormat, kIcBadFormat},
        {"an input of another fourcc",
         [this] { input_format(320, 240, 24, fourcc("CVID")), output_format(kBiRgb, 24, 320, 240); },
         kIcBadFormat, kIcBadFormat},
        {"an input 322 wide", [this] { input_format(322, 240), output_format(kBiRgb, 24, 322, 240); },
         kIcBadFormat, kIcBadFormat},
        {"a bottom-up input of negative height",
         [this] { input_format(320, -240), output_format(kBiRgb, 24, 320, -240); }, 0, 0},
        {"32-bit RGB", [this] { output_format(kBiRgb, 32, 320, 240); }, kIcBadFormat, kIcBadFormat},
        {"a top-down output", [this] { output_format(kBiRgb, 24, 320, -240); }, kIcBadFormat, 0},
        {"YUY2", [this] { output_format(kYuy2, 16, 320, 240); }, 0, 0},
        {"UYVY", [this] { output_format(kUyvy, 16, 320, 240); }, 0, 0},
        {"UYVY of 24 bits", [this] { output_format(kUyvy, 24, 320, 240); }, kIcBadFormat, kIcBadFormat},
        {"bit fields of 16 bits", [this] { output_format(kBiBitfields, 16, 320, 240); }, 0, 0},
        {"bit fields of 24 bits", [this] { output_format(kBiBitfields, 24, 320, 240); }, kIcBadFormat,
         kIcBadFormat},
        {"16-bit RGB", [this] { output_format(kBiRgb, 16, 320, 240); }, 0, 0},
        {"another form", [this] { output_format(fourcc("YV12"), 16, 320, 240); }, kIcBadFormat, kIcBadFormat},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The input is set afresh because some rows replace it, and both pointers because one row
        // clears the output's.
        input_format(320, 240);
        store32(kRecord + kIcInputFormat, kIn);
        store32(kRecord + kIcOutputFormat, kOut);
        row.formats();
        // Read back from the record after the row has run, so the row without an output passes
        // null to both queries.
        const GuestVa out = load32(kRecord + kIcOutputFormat);
        EXPECT_EQ(call_guest_thiscall(gva::QueryMvdvFormat, kCodec, {kIn, out}), row.format);
        EXPECT_EQ(call_guest_thiscall(gva::QueryMvdvDecompress, kCodec, {kRecord, 0}), row.decompress);
    }
}

TEST_F(MvdvTest, OutputFormatIsTheInputAs24BitRgb) {
    EXPECT_EQ(call_guest_thiscall(gva::MvdvGetOutputFormat, kCodec, {kIn, 0}), 56u) << "the size, nothing written";
    input_format(320, 240);
    // The filler shows which bytes were left alone: with a biSize of 40, byte 40 must still hold
    // it.
    for (uint32_t i = 0; i < 0x100; ++i) store8(kOut + i, 0xEE);
    EXPECT_EQ(call_guest_thiscall(gva::MvdvGetOutputFormat, kCodec, {kIn, kOut}), 0u);
    EXPECT_EQ(load32(kOut + kBmpWidth), 320u);
    EXPECT_EQ(load16(kOut + kBmpBitCount), 24u);
    EXPECT_EQ(load32(kOut + kBmpCompression), kBiRgb);
    EXPECT_EQ(load32(kOut + kBmpSizeImage), 320u * 240 * 3);
    EXPECT_EQ(load8(kOut + 40), 0xEE) << "biSize bytes copied";
    // A file's biSize cannot make the copy run over what follows the output format.
    store32(kIn + kBmpSize, 0x1000);
    // A biSize of 4096 is cut to the 56 bytes that the size query reported. The input's last word
    // is 0, so a match at 52 proves it was copied over the filler, and byte 56 proves the copy
    // stopped.
    call_guest_thiscall(gva::MvdvGetOutputFormat, kCodec, {kIn, kOut});
    EXPECT_EQ(load32(kOut + 52), load32(kIn + 52));
    EXPECT_EQ(load8(kOut + 56), 0xEE);
}

// The sizes follow from the picture. For 320 x 240 the pitch is (320 + 31) / 32 = 10 and the map
// 10 x 60 = 600 bytes. The work buffer is 19200 for the indices, 6146, 2400 for their ninth bits,
// the 600 of the map and 308, together 28654. The last row spells out the same sum for 36 x 8,
// where the pitch rounds up to 2.
TEST_F(MvdvTest, BeginSizesTheChangeMapAndWorkBufferAndTakesThe16BitLayout) {
    struct Row {
        uint32_t width, height, compression;
        uint32_t pitch, map, work;
        uint8_t shifts[3], bits[3];  // red, green, blue
    } rows[] = {
        {320, 240, kBiBitfields, 10, 600, 28654, {11, 5, 0}, {5, 6, 5}},
        {640, 480, kBiBitfields, 20, 2400, 95254, {11, 5, 0}, {5, 6, 5}},
        {320, 240, kBiRgb, 10, 600, 28654, {10, 5, 0}, {5, 5, 5}},
        {36, 8, kBiRgb, 2, 4, 36 / 2 * 8 / 2 + 6146 + 36 / 2 * 8 / 16 + 4 + 308, {10, 5, 0}, {5, 5, 5}},
    };
    GuestVa previous = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << " x " << row.height);
        input_format(row.width, row.height);
        // The 5-6-5 masks are stored for the RGB rows as well, which must ignore them and answer
        // the fixed 5-5-5 layout with red at bit 10.
        output_format(row.compression, 16, row.width, -static_cast<int32_t>(row.height), {0xF800, 0x07E0, 0x001F});
        // A stale count is planted so that the zero below can only come from begin.
        store32(kCodec + kCodecFramesPainted, 7);
        EXPECT_EQ(begin(), 0u);
        EXPECT_EQ(load32(kCodec + kCodecMapPitch), row.pitch);
        EXPECT_EQ(load32(kCodec + kCodecMapSize), row.map);
        EXPECT_EQ(load32(kCodec + kCodecHeight), row.height);
        EXPECT_EQ(load32(kCodec + kCodecOutBits), 16u);
        EXPECT_EQ(load32(kCodec + kCodecFramesPainted), 0u);
        const GuestVa work = load32(kCodec + kCodecWorkBuffer);
        // The heap maps each live address to its size. Asserting here stops the test before at()
        // could throw on a missing one.
        ASSERT_EQ(movie_heap->live.count(work), 1u);
        EXPECT_EQ(movie_heap->live.at(work), row.work);
        EXPECT_EQ(movie_heap->live.count(previous), 0u) << "the old work buffer is freed";
        // Kept for the next round, where begin must have freed it. The check relies on the
        // fixture's heap not handing the same address straight out again.
        previous = work;
        const uint8_t shifts[3] = {load8(kCodec + kCodecRedShift), load8(kCodec + kCodecGreenShift),
                                   load8(kCodec + kCodecBlueShift)};
        const uint8_t bits[3] = {load8(kCodec + kCodecRedBits), load8(kCodec + kCodecGreenBits),
                                 load8(kCodec + kCodecBlueBits)};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(shifts[i], row.shifts[i]) << "component " << i;
            EXPECT_EQ(bits[i], row.bits[i]) << "component " << i;
        }
    }
    call_guest_thiscall(gva::MvdvDecompressEnd, kCodec);
    EXPECT_EQ(load32(kCodec + kCodecWorkBuffer), 0u);
    EXPECT_EQ(movie_heap->live.count(previous), 0u);
}

// A file's extreme sizes in the guest's 32-bit arithmetic: a height of 0x80000000 negates to
// itself (so its top-down output matches it), the change map's rounding sum and product wrap, and
// the work buffer's size wraps to one the heap refuses.
TEST_F(MvdvTest, ExtremeSizesWrapInThirtyTwoBits) {
    // The largest positive signed width that is still a multiple of four, so adding 31 for the
    // rounding passes into the negative range.
    constexpr uint32_t kWidth = 0x7FFFFFFCu;
    constexpr int32_t kHeight = INT32_MIN;
    input_format(kWidth, kHeight);
    output_format(kBiRgb, 16, kWidth, kHeight);
    store32(kRecord + kIcInputFormat, kIn);
    store32(kRecord + kIcOutputFormat, kOut);
    EXPECT_EQ(call_guest_thiscall(gva::QueryMvdvDecompress, kCodec, {kRecord, 0}), 0u);
    movie_heap->refuse = true;
    // The size fields are stored before the allocation is tried, which is why they can be checked
    // after begin has failed. The heap goes on refusing for the later cases.
    EXPECT_EQ(begin(), kIcUnsupported);
    EXPECT_EQ(load32(kCodec + kCodecHeight), 0x80000000u);
    EXPECT_EQ(load32(kCodec + kCodecMapPitch), 0xFC000001u) << "(0x7FFFFFFC + 31) / 32 as a signed word";
    // The division by 4 is signed: -0x80000000 / 4 is 0xE0000000, and multiplied by 0xFC000001 it
    // keeps that value in 32 bits. An unsigned division would give 0x20000000.
    EXPECT_EQ(load32(kCodec + kCodecMapSize), 0xE0000000u) << "0xFC000001 x (0x80000000 / 4)";
    input_format(0, 0);
    output_format(kBiRgb, 16, 0, 0);
    // With both sizes at zero the pitch is 31 / 32 = 0, so the rounding up does not invent a
    // column.
    EXPECT_EQ(begin(), kIcUnsupported);
    EXPECT_EQ(load32(kCodec + kCodecMapPitch), 0u);
    EXPECT_EQ(load32(kCodec + kCodecMapSize), 0u);
    input_format(0xFFFFFFFCu, -4);  // a width of -4: the pitch rounds towards zero
    output_format(kBiRgb, 16, 0xFFFFFFFCu, -4);
    EXPECT_EQ(begin(), kIcUnsupported);
    // The codec keeps the height without its sign, here 4 from -4.
    EXPECT_EQ(load32(kCodec + kCodecHeight), 4u);
    EXPECT_EQ(load32(kCodec + kCodecMapPitch), 0u) << "(-4 + 31) / 32";
}

TEST_F(MvdvTest, WithoutAWorkBufferBeginFailsAndEveryDecodeAnswersMinusOne) {
    input_format(320, 240);
    output_format(kBiRgb, 24, 320, -240);
    movie_heap->refuse = true;
    EXPECT_EQ(begin(), kIcUnsupported);
    for (int i = 0; i < 16; ++i) store8(kChunk + i, 0);
    // Decoding after a failed begin must return an error and not write through the null work
    // buffer.
    EXPECT_EQ(decode(std::string(16, '\0')), kIcUnsupported);
}

TEST_F(MvdvTest, CodecsShareTheTablesTheFirstOneBuilds) {
    // Three runs of 256 bytes in a row clamp a value from -256 to 511 with a single load, once it
    // is offset by 256: -1 lands on byte 255 and gives 0, 300 lands on byte 556 and gives 255.
    for (uint32_t i = 0; i < 0x300; ++i) {
        const uint8_t want = i < 0x100 ? 0 : i < 0x200 ? static_cast<uint8_t>(i - 0x100) : 255;
        ASSERT_EQ(load8(kClampZeros + i), want) << "clamp table byte " << i;
    }
    // Entry i is i x 255 / 31 rounded to the nearest, for example 3 x 255 / 31 = 24.7, stored as
    // 25.
    const uint8_t five_to_eight[32] = {0,   8,   16,  25,  33,  41,  49,  58,  66,  74,  82,  91,  99,  107, 115, 123,
                                       132, 140, 148, 156, 165, 173, 181, 189, 197, 206, 214, 222, 230, 239, 247, 255};
    for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(load8(kFiveToEight + i), five_to_eight[i]) << i;
    // The way back rounds too: 4 gives (124 + 128) / 255 = 0, 5 gives (155 + 128) / 255 = 1 and
    // 255 gives 31.
    EXPECT_EQ(load8(kEightToFive + 255), 31u);
    EXPECT_EQ(load8(kEightToFive + 4), 0u);  // (31 i + 128) / 255
    EXPECT_EQ(load8(kEightToFive + 5), 1u);
    // Base and derived parts keep separate counts of live codecs. Both stand at 1 for the codec
    // that the fixture's SetUp constructed.
    EXPECT_EQ(load32(kBaseCount), 1u);
    EXPECT_EQ(load32(kDerivedCount), 1u);

    // One byte in each table is spoiled on purpose; if the second constructor rebuilt a table, the
    // mark would be gone.
    store8(kClampIdentity + 7, 0x55);  // a second codec must not build them again
    store8(kFiveToEight + 3, 0x55);
    store8(kEightToFive + 9, 0x55);
    constexpr GuestVa kSecond = 0x00720000;
    EXPECT_EQ(call_guest_thiscall(gva::MvdvCodecConstruct, kSecond), kSecond);
    EXPECT_EQ(load32(kSecond + kCodecVtable), kCodecVtableAddress);
    EXPECT_EQ(load32(kBaseCount), 2u);
    EXPECT_EQ(load32(kDerivedCount), 2u);
    for (GuestVa va : {kClampIdentity + 7, kFiveToEight + 3, kEightToFive + 9}) EXPECT_EQ(load8(va), 0x55);

    // The argument 0 destroys the object without freeing its memory, which did not come from the
    // heap. The vtable left behind is the base's, as the base part is destroyed last.
    call_guest_thiscall(gva::MvdvCodecDelete, kSecond, {0});
    EXPECT_EQ(load32(kSecond + kCodecVtable), kCodecBaseVtable);
    EXPECT_EQ(load32(kBaseCount), 1u);
    EXPECT_EQ(load32(kDerivedCount), 1u);
    EXPECT_EQ(load8(kClampZeros + 0x1FF), 255u) << "the tables stay";
    EXPECT_EQ(load8(kClampIdentity + 7), 0x55);

    // This codec lives on the heap and gets a work buffer from begin, so its deletion has two
    // blocks to give back.
    const GuestVa heap_codec = movie_heap->allocate(64);
    call_guest_thiscall(gva::MvdvCodecConstruct, heap_codec);
    input_format(8, 4);
    output_format(kBiRgb, 24, 8, 4);
    call_guest_thiscall(gva::MvdvDecompressBegin, heap_codec, {kIn, kOut});
    guest::HostRoutine rt;
    // Called through the object's own vtable with the argument 1, which also frees the object. The
    // fixture's codec has never begun and holds no block, so the heap must end up empty.
    call_thiscall_indirect(rt, load32(load32(heap_codec) + kCodecSlotDelete), heap_codec, kTestReturn, {1});
    EXPECT_TRUE(movie_heap->live.empty()) << "the deleting destructor frees the work buffer and the codec";
}

// These two turn a colour mask into the shift and width that begin stores: 0xF800 starts at bit 11
// and has 5 bits. An empty mask answers 0 for both, so only the count tells it from a mask at bit
// 0.
TEST_F(MvdvTest, FindsTheLowestSetBitAndCountsTheBits) {
    const uint32_t rows[][3] = {{0, 0, 0}, {0xF800, 11, 5}, {0x07E0, 5, 6}, {0x001F, 0, 5}, {0x7C00, 10, 5}, {1, 0, 1},
                                {0x40000000, 30, 1}};
    for (const auto& r : rows) {
        EXPECT_EQ(call_guest_thiscall(gva::LowestSetBit, kCodec, {r[0]}) & 0xFF, r[1]) << std::hex << r[0];
        EXPECT_EQ(call_guest_thiscall(gva::CountSetBits, kCodec, {r[0]}) & 0xFF, r[2]) << std::hex << r[0];
    }
}
}  // namespace
