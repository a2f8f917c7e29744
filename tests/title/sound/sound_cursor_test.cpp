/*
 * Feeds bytes to the guest's cursor readers and checks the value returned and how far the cursor
 * moved. The cursor is a guest word holding the address of the next byte, and put_bytes both
 * writes the data and rewinds that word, so it has to precede each fresh read.
 */
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/sound/sound_set_fixture.h"
#include "title/sound/sound_names.h"

using namespace snd;

namespace {
using SoundCursorTest = SoundSetTest;
constexpr GuestVa kCursor = kScratch, kData = kScratch + 0x100;

void put_bytes(const std::vector<uint8_t>& b) {
    for (size_t i = 0; i < b.size(); ++i) store8(kData + static_cast<uint32_t>(i), b[i]);
    store32(kCursor, kData);
}

TEST_F(SoundCursorTest, IntegersAreLittleEndianAndBothCopiesAgree) {
    struct Row {
        GuestVa routine;
        std::vector<uint8_t> bytes;
        uint32_t value, advance;
    } rows[] = {
        {gva::SndReadU8, {0xFF, 0x12}, 0xFF, 1},
        {gva::SndReadU16, {0x34, 0x12, 0x99}, 0x1234, 2},
        {gva::SndReadU16B, {0x34, 0x12, 0x99}, 0x1234, 2},
        {gva::SndReadU16, {0xFF, 0xFF}, 0xFFFF, 2},
        {gva::SndReadU32, {0x78, 0x56, 0x34, 0x12, 0x99}, 0x12345678, 4},
        {gva::SndReadU32B, {0x78, 0x56, 0x34, 0x12, 0x99}, 0x12345678, 4},
        {gva::SndReadU32, {0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.routine);
        put_bytes(row.bytes);
        EXPECT_EQ(call_guest(row.routine, {kCursor}), row.value);
        EXPECT_EQ(load32(kCursor), kData + row.advance);
    }
}

TEST_F(SoundCursorTest, ScaledValuesAreSignedOverTheDivisor) {
    for (uint32_t word : {0u, 1u, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 384u}) {
        // The word is laid out low byte first, and the expected value reads it as signed:
        // 0xFFFFFFFF stands for -1, not 4294967295.
        put_bytes({uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)});
        const double got = call_guest_f(gva::SndReadScaled, {kCursor});
        EXPECT_EQ(got, static_cast<int32_t>(word) / static_cast<double>(kScale)) << word;
        EXPECT_EQ(load32(kCursor), kData + 4);
    }
}

TEST_F(SoundCursorTest, StringsAndBytes) {
    // The byte 0xFF is ordinary text and only 0 ends the string. The cursor passes the terminator
    // too: three characters and the 0 make 4.
    put_bytes({'a', 0xFF, 'b', 0, 'z'});
    GuestVa s = call_guest(gva::SndReadString, {kCursor});
    // The literal is split because b is a hex digit and would otherwise join the escape.
    EXPECT_EQ(text_at(s), "a\xFF" "b");
    EXPECT_EQ(load32(kCursor), kData + 4);
    put_bytes({0, 'x'});
    s = call_guest(gva::SndReadString, {kCursor});
    ASSERT_NE(s, 0u);
    EXPECT_EQ(text_at(s), "");
    EXPECT_EQ(load32(kCursor), kData + 1);
    // 259 characters fit the reader's buffer, 260 do not.
    std::vector<uint8_t> longest(259, 'q');
    longest.push_back(0);
    put_bytes(longest);
    EXPECT_EQ(text_at(call_guest(gva::SndReadString, {kCursor})), std::string(259, 'q'));
    // One more character in front makes 260, which is refused with 0.
    longest.insert(longest.begin(), 'q');
    put_bytes(longest);
    EXPECT_EQ(call_guest(gva::SndReadString, {kCursor}), 0u);
    // A copy the heap cannot make.
    put_bytes({'a', 0});
    fail_at = allocations + 1;
    EXPECT_EQ(call_guest(gva::SndReadString, {kCursor}), 0u);

    put_bytes({1, 2, 3, 4});
    const GuestVa to = kScratch + 0x800;
    // Clearing the target shows that exactly three bytes arrive: the top byte of 0x00030201 stays
    // 0.
    store32(to, 0);
    EXPECT_EQ(call_guest(gva::SndReadBytes, {kCursor, to, 0}), 0u);
    // As a signed count this is -1; like 0 it copies nothing and leaves the cursor alone.
    EXPECT_EQ(call_guest(gva::SndReadBytes, {kCursor, to, 0xFFFFFFFF}), 0u);
    EXPECT_EQ(load32(kCursor), kData);
    EXPECT_EQ(call_guest(gva::SndReadBytes, {kCursor, to, 3}), 3u);
    EXPECT_EQ(load32(to), 0x030201u);
    EXPECT_EQ(load32(kCursor), kData + 3);
}
}  // namespace
