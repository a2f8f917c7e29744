// The byte readers and the byte ring of the movie code.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/guest_calls.h"
#include "tests/support/guest_window.h"
#include "tests/title/movie/movie_fixture.h"
#include "title/movie/movie_names.h"
#include "title/movie/movie_records.h"

using namespace movie;

GUEST_EXTERN(ReadU32LEAgain, 0x0823FE)  // the same routine's second entry

namespace {
class ByteRingTest : public MovieTest {
protected:
    // The ring's record, the bytes to write and the buffer for reads lie 0x1000 apart, so the
    // 16-byte transfers of these tests cannot run from one into another.
    static constexpr GuestVa kRing = 0x00520000, kBytes = 0x00521000, kOut = 0x00522000;
    GuestVa storage = 0;

    // Init runs before Allocate, and the storage address is then taken from the ring's own record.
    // Storage bytes start at 0xA0 and source bytes at 1, so a byte's value tells whether a write
    // reached it: offset 3 holds 0xA3 until something overwrites it.
    void SetUp() override {
        MovieTest::SetUp();
        call_guest_thiscall(gva::ByteRingInit, kRing);
        call_guest_thiscall(gva::ByteRingAllocate, kRing, {16});
        storage = load32(kRing + kRingData);
        for (uint32_t i = 0; i < 16; ++i) store8(storage + i, static_cast<uint8_t>(0xA0 + i));
        for (uint32_t i = 0; i < 16; ++i) store8(kBytes + i, static_cast<uint8_t>(i + 1));
    }
    // Sets the two indices directly, without the ring's routines, so a row can start from a
    // wrapped state. Both must lie in 0 to 15 for this storage; the stored bytes and the capacity
    // stay as they are.
    void place(int32_t write, int32_t read) {
        store32(kRing + kRingWrite, static_cast<uint32_t>(write));
        store32(kRing + kRingRead, static_cast<uint32_t>(read));
    }
};

// With 16 bytes of storage the ring holds at most 15, since equal indices mean empty. Used is
// write minus read, plus 16 when negative: write 3 and read 14 give 5. Free is 15 minus used, so
// write 14 and read 10 leave 11, and a write of 12 is refused whole, with no index moved.
TEST_F(ByteRingTest, CountsWritesAndReadsAcrossTheEndOfTheStorage) {
    enum Op { kUsed, kFree, kWrite, kRead, kPeek };
    struct Row {
        const char* what;
        int32_t write, read;
        Op op;
        uint32_t n, result;
        int32_t write_after, read_after;
        std::vector<std::pair<uint32_t, uint8_t>> stored;  // storage offset -> byte (writes)
        std::vector<uint8_t> copied;                       // bytes read out (reads)
    } rows[] = {
        {"used", 14, 10, kUsed, 0, 4, 14, 10, {}, {}},
        {"free", 14, 10, kFree, 0, 11, 14, 10, {}, {}},
        {"write 5 wraps", 14, 10, kWrite, 5, 1, 3, 10, {{14, 1}, {15, 2}, {0, 3}, {1, 4}, {2, 5}, {3, 0xA3}}, {}},
        {"write 12 refused", 14, 10, kWrite, 12, 0, 14, 10, {{14, 0xAE}, {0, 0xA0}}, {}},
        {"used wrapped", 3, 14, kUsed, 0, 5, 3, 14, {}, {}},
        {"read 4 consumes", 3, 14, kRead, 4, 1, 3, 2, {}, {0xAE, 0xAF, 0xA0, 0xA1}},
        {"read 4 without consume", 3, 14, kPeek, 4, 1, 3, 14, {}, {0xAE, 0xAF, 0xA0, 0xA1}},
        {"read 6 refused", 3, 14, kRead, 6, 0, 3, 14, {}, {}},
        {"used 11", 14, 3, kUsed, 0, 11, 14, 3, {}, {}},
        {"empty ring", 0, 0, kFree, 0, 15, 0, 0, {}, {}},
        {"full ring refuses one more", 15, 0, kWrite, 1, 0, 15, 0, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Every row needs the pattern back, because the wrapping write changes offsets 14, 15, 0,
        // 1 and 2, which the later read rows expect to hold 0xAE, 0xAF, 0xA0, 0xA1.
        for (uint32_t i = 0; i < 16; ++i) store8(storage + i, static_cast<uint8_t>(0xA0 + i));
        test_guest_clear(kOut, 16);
        place(row.write, row.read);
        uint32_t got = 0;
        switch (row.op) {
            case kUsed: got = call_guest_thiscall(gva::ByteRingUsed, kRing); break;
            case kFree: got = call_guest_thiscall(gva::ByteRingFree, kRing); break;
            // Writes and reads answer in the low byte; the mask keeps the other bits of the
            // returned register out of the comparison.
            case kWrite: got = call_guest_thiscall(gva::ByteRingWrite, kRing, {kBytes, row.n}) & 0xFF; break;
            case kRead: got = call_guest_thiscall(gva::ByteRingRead, kRing, {kOut, row.n, 1}) & 0xFF; break;
            // The last argument is the consume flag: with 0 the same bytes are copied but the read
            // index stays at 14 instead of moving to 2.
            case kPeek: got = call_guest_thiscall(gva::ByteRingRead, kRing, {kOut, row.n, 0}) & 0xFF; break;
        }
        EXPECT_EQ(got, row.result);
        EXPECT_EQ(load_s32(kRing + kRingWrite), row.write_after);
        EXPECT_EQ(load_s32(kRing + kRingRead), row.read_after);
        for (const auto& [offset, byte] : row.stored) EXPECT_EQ(load8(storage + offset), byte) << "offset " << offset;
        for (size_t i = 0; i < row.copied.size(); ++i) EXPECT_EQ(load8(kOut + i), row.copied[i]) << "byte " << i;
        // The output was cleared before the call and no storage byte is zero, so a zero first word
        // shows that a refused read did not copy even the part that was available.
        if (row.result == 0 && (row.op == kRead || row.op == kPeek)) {
            EXPECT_EQ(load32(kOut), 0u) << "nothing copied";
        }
    }
}

TEST_F(ByteRingTest, AllocateReplacesTheStorageAndDestructFreesIt) {
    // Unequal, nonzero indices make the reset to 0 by Allocate visible below.
    place(5, 2);
    call_guest_thiscall(gva::ByteRingAllocate, kRing, {kSoundRingBytes});
    EXPECT_EQ(movie_heap->live.count(storage), 0u) << "the old storage is freed";
    const GuestVa fresh = load32(kRing + kRingData);
    ASSERT_EQ(movie_heap->live.count(fresh), 1u);
    EXPECT_EQ(movie_heap->live.at(fresh), kSoundRingBytes);
    EXPECT_EQ(load32(kRing + kRingCapacity), kSoundRingBytes);
    EXPECT_EQ(load32(kRing + kRingWrite), 0u);
    EXPECT_EQ(load32(kRing + kRingRead), 0u);
    call_guest_thiscall(gva::ByteRingDestruct, kRing);
    // The ring owns its storage: once Destruct has run, no block of this heap is left, neither the
    // first one nor its replacement.
    EXPECT_TRUE(movie_heap->live.empty());
}

TEST_F(ByteRingTest, LittleEndianReadersTakeAnyAlignment) {
    for (uint32_t align = 0; align < 4; ++align) {
        SCOPED_TRACE(align);
        // The base is a multiple of 4, so adding 0 to 3 covers each alignment. The sum never
        // carries into the upper half, which stays 0x1234 for the check on the 16-bit reader.
        const GuestVa p = 0x12345678 + align;
        store8(p, 0x52), store8(p + 1, 0x49), store8(p + 2, 0x46), store8(p + 3, 0x46);
        EXPECT_EQ(call_guest(gva::ReadU32LE, {p}), 0x46464952u);
        EXPECT_EQ(call_guest(gva::ReadU32LEAgain, {p}), 0x46464952u) << "the second entry";
        const uint32_t half = call_guest(gva::ReadU16LE, {p});
        EXPECT_EQ(half & 0xFFFF, 0x4952u);
        EXPECT_EQ(half >> 16, 0x1234u) << "the high half keeps the address's";
    }
}
}  // namespace
