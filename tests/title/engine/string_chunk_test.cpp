/*
 * Checks how strings go into and come out of a chunked stream in guest memory. A chunk is three
 * 32-bit words (type, payload length, packed version word) followed by the payload, and the
 * helpers build those bytes by hand so that the guest's output and input can be compared with
 * them. The tests place strings and buffers at scratch addresses, run the guest routines with
 * call_guest, and then look at the returned address, the bytes, the pending error and the recorded
 * allocations.
 */
#include <string>
#include <vector>

#include "tests/title/engine/stream_fixture.h"
#include "title/engine/core/stream/stream_names.h"

using namespace engine_test;
using namespace stream_test;
using namespace eng_stream;

namespace {
constexpr GuestVa kNullString = 0x240572;
constexpr GuestVa kText = kScratch + 0x100;
constexpr GuestVa kBuffer = kScratch + 0x1000;
constexpr EngError kOutOfMemory{0, 0x80000013};

class StringChunkTest : public StreamTest {
protected:
    // The length word is the payload's exact size with no rounding, so a test can build chunks
    // whose length is not a multiple of four. Passing another packed word is how a test gets a
    // chunk with a version the reader refuses.
    static Bytes chunk(uint32_t type, const Bytes& payload, uint32_t packed = 0x0800FFFF) {
        Bytes b = words({type, static_cast<uint32_t>(payload.size()), packed});
        append(b, payload);
        return b;
    }
    static Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
    // 16-bit units with a high byte that the reader must drop.
    static Bytes wide(const std::string& s) {
        Bytes b;
        for (char c : s) {
            b.push_back(static_cast<uint8_t>(c));
            b.push_back(0x7F);
        }
        return b;
    }
};

TEST_F(StringChunkTest, SizesAreTheTextAndTerminatorRoundedUpToFour) {
    // The size is length plus one for the terminator, rounded up to a multiple of four: "abc"
    // needs 4 bytes and stays at 4, while "abcd" needs 5 and becomes 8.
    const struct {
        std::string s;
        uint32_t size;
    } cases[] = {{"", 4}, {"abc", 4}, {"abcd", 8}, {"abcdefg", 8}, {"abcdefgh", 12}};
    for (const auto& c : cases) {
        put_string(kText, c.s);
        EXPECT_EQ(call_guest(gva::EngStreamStringSize, {kText}), c.size) << c.s;
    }
    // A null argument is measured as the string stored at kNullString. With "none" there, 4
    // characters and the terminator make 5, which rounds to 8.
    put_string(kNullString, "none");
    EXPECT_EQ(call_guest(gva::EngStreamStringSize, {0}), 8u) << "a null string measures the title's stand-in";
}

TEST_F(StringChunkTest, WritesPadWithZeroBytes) {
    const struct {
        std::string s;
        Bytes data;
    } cases[] = {
        {"", {0, 0, 0, 0}},
        {"abc", {'a', 'b', 'c', 0}},
        {"abcde", {'a', 'b', 'c', 'd', 'e', 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // The 0xEE filler shows where the padding comes from: if the writer copied the rounded
        // size straight from the source, "abcde" would end in 0xEE bytes instead of zeros.
        put_bytes(kText, Bytes(16, 0xEE));  // what lies behind the string is not written
        put_string(kText, c.s);
        const GuestVa w = open_write();
        EXPECT_EQ(call_guest(gva::EngStreamWriteString, {kText, w}), kText);
        EXPECT_EQ(close_written(w), chunk(kChunkString, c.data)) << c.s;
    }
    put_string(kNullString, "");
    const GuestVa w = open_write();
    EXPECT_EQ(call_guest(gva::EngStreamWriteString, {0, w}), kNullString);
    // 12 bytes of chunk header plus 4 for an empty string's terminator and padding.
    EXPECT_EQ(close_written(w).size(), 16u);

    // A failed header or text write gives 0.
    const GuestVa cbs = kScratch + 0x700;
    test_guest_clear(cbs, 20);
    store32(cbs + 8, kTestRoutines);
    // The fake write routine succeeds except on call number fail_at. With 1 the header write
    // fails; with 2 the header passes and the text write fails.
    unsigned writes = 0, fail_at = 1;
    ScopedFake write(kTestRoutines, [&] {
        answer_eax(++writes == fail_at ? 0 : 1);
        ret();
    });
    const GuestVa s = call_guest(gva::EngStreamOpen, {kTypeCallbacks, 0, cbs});
    put_string(kText, "abcde");
    EXPECT_EQ(call_guest(gva::EngStreamWriteString, {kText, s}), 0u);
    writes = 0;
    fail_at = 2;
    EXPECT_EQ(call_guest(gva::EngStreamWriteString, {kText, s}), 0u);
    // Exactly two calls: after the failed text write the routine stops and does not go on to write
    // padding.
    EXPECT_EQ(writes, 2u);
}

TEST_F(StringChunkTest, ReadersSkipOtherChunksAndNarrowWideOnes) {
    const struct {
        Bytes stream;
        std::string expected;
    } cases[] = {
        {chunk(kChunkString, {'k', 'i', 't', 0}), "kit"},
        {[] {
             // A 9-byte payload makes the reader skip by the exact length; skipping a rounded 12
             // bytes would land inside the next chunk.
             Bytes b = chunk(3, Bytes(9, 1));
             append(b, chunk(1, Bytes(16, 2)));
             append(b, chunk(kChunkString, {'b', 'a', 'l', 'l', 0, 0, 0, 0}));
             return b;
         }(),
         "ball"},
        {chunk(kChunkWideString, wide(std::string("goal\0\0", 6))), "goal"},
    };
    for (const auto& c : cases) {
        put_bytes(kBuffer, Bytes(16, 0xEE));
        EXPECT_EQ(call_guest(gva::EngStreamReadString, {kBuffer, open_read(c.stream)}), kBuffer);
        EXPECT_EQ(get_string(kBuffer), c.expected);
    }
    EXPECT_EQ(pending_error(), kNoError);

    // The version is checked on every chunk the reader meets.
    EXPECT_EQ(call_guest(gva::EngStreamReadString, {kBuffer, open_read(chunk(3, Bytes(4), 0x321))}), 0u);
    EXPECT_EQ(take_error(), (EngError{0, 0x80000004}));
    EXPECT_EQ(call_guest(gva::EngStreamReadString, {kBuffer, open_read(chunk(3, Bytes(4)))}), 0u);
    EXPECT_EQ(take_error(), (EngError{1, 5})) << "no string before the end";
}

TEST_F(StringChunkTest, DataIsReadInPiecesAndAllocatedAtTheChunksLength) {
    std::vector<uint32_t> reads;
    GuestFn real = nullptr;
    // Logs the byte count of each stream read and then runs the real routine. The lambda holds
    // real by reference, so it may be filled in after the fake is installed but must be set before
    // the first guest call.
    ScopedFake log(gva::EngStreamRead, [&] {
        reads.push_back(stack_arg32(2));
        real();
    });
    real = log.previous();
    const struct {
        uint32_t type, length;
        std::vector<uint32_t> pieces;
        uint32_t chars;
    } cases[] = {
        {kChunkString, 65, {64, 1}, 65},
        {kChunkString, 64, {64}, 64},
        {kChunkWideString, 130, {128, 2}, 65},
        {kChunkWideString, 5, {5}, 2},  // an odd count drops its last byte
    };
    for (const auto& c : cases) {
        Bytes payload(c.length);
        for (uint32_t i = 0; i < c.length; ++i) {
            const bool narrow = c.type == kChunkString;
            // Wide payloads carry the letter in even bytes and 0x33 in odd ones, so a high byte
            // that leaks into the result breaks the letter sequence. Byte 4 belongs to unit 2 and
            // holds 'C'.
            payload[i] = narrow ? static_cast<uint8_t>('A' + i % 26) : i % 2 ? 0x33 : static_cast<uint8_t>('A' + i / 2 % 26);
        }
        const GuestVa s = open_read(chunk(c.type, payload));
        reads.clear();
        allocations().clear();
        const GuestVa block = call_guest(gva::EngStreamReadString, {0, s});
        ASSERT_NE(block, 0u);
        EXPECT_EQ(allocations(), (std::vector<uint32_t>{c.length})) << "exactly L bytes";
        // The first logged read fetches the chunk header and is left out. Data then comes in
        // pieces of at most 64 characters, which is 64 bytes narrow or 128 bytes wide: 130 wide
        // bytes give 128 and 2.
        EXPECT_EQ(std::vector<uint32_t>(reads.begin() + 1, reads.end()), c.pieces) << c.length;
        for (uint32_t i = 0; i < c.chars; ++i) EXPECT_EQ(load8(block + i), 'A' + i % 26) << i;
        EXPECT_EQ(call_guest(gva::EngStringFree, {block}), 1u);
    }
    EXPECT_EQ(pending_error(), kNoError);
}

TEST_F(StringChunkTest, ShortDataFreesWhatTheReaderAllocated) {
    for (const uint32_t type : {kChunkString, kChunkWideString}) {
        Bytes b = words({type, 200, 0x0800FFFF});
        append(b, Bytes(150, 'x'));  // 50 bytes short
        const GuestVa s = open_read(b);
        const uint32_t live = live_blocks();
        EXPECT_EQ(call_guest(gva::EngStreamReadString, {0, s}), 0u);
        EXPECT_EQ(live_blocks(), live) << type;
        EXPECT_EQ(take_error(), (EngError{1, 5}));

        // A caller's buffer keeps the pieces copied before the short one.
        put_bytes(kBuffer, Bytes(200, 0));
        EXPECT_EQ(call_guest(gva::EngStreamReadString, {kBuffer, open_read(b)}), 0u);
        // Of the 200 announced bytes 150 exist. Narrow text gets two full 64-byte pieces and fails
        // on the third, with 22 bytes left, so 128 characters stay. Wide text gets one 128-byte
        // piece, which narrows to 64 characters.
        const uint32_t kept = type == kChunkString ? 128 : 64;
        EXPECT_EQ(guest_bytes(kBuffer, kept + 1), [&] {
            Bytes e(kept, 'x');
            e.push_back(0);
            return e;
        }());
        take_error();
    }
}

TEST_F(StringChunkTest, EmptyDataAndFailedAllocations) {
    // L = 0: the caller's buffer untouched, or the block the memory table gives for 0 bytes.
    put_bytes(kBuffer, {9, 9});
    EXPECT_EQ(call_guest(gva::EngStreamReadStringData, {kBuffer, open_read({}), 0}), kBuffer);
    EXPECT_EQ(guest_bytes(kBuffer, 2), (Bytes{9, 9}));
    allocations().clear();
    const GuestVa block = call_guest(gva::EngStreamReadStringData, {0, open_read({}), 0});
    EXPECT_NE(block, 0u);
    // The zero-byte request still reaches the allocator, so the caller gets a block rather than 0,
    // which would look like a failure.
    EXPECT_EQ(allocations(), (std::vector<uint32_t>{0}));

    for (const GuestVa reader : {gva::EngStreamReadStringData, gva::EngStreamReadWideStringData}) {
        fail_allocation(1);
        EXPECT_EQ(call_guest(reader, {0, open_read(Bytes(8, 'a')), 8}), 0u);
        EXPECT_EQ(take_error(), kOutOfMemory);
    }
}
}  // namespace
