// Sorting fixed-size records by a 32-bit key: the radix exchange with its sentinel and
// insertion pass, and the selection sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "host/core/translated.h"
#include "tests/support/guest_calls.h"
#include "tests/support/guest_window.h"

GUEST_EXTERN(EngSortRecords, 0x1CD970)
GUEST_EXTERN(EngHighestBitIndex, 0x1CDADD)
GUEST_EXTERN(EngSelectionSortRecords, 0x1CDDC2)

namespace {
constexpr GuestVa kBase = 0x00400010;
constexpr uint32_t kGuard = 0x6A6A6A6A;

using Record = std::vector<uint8_t>;

class RecordSortTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_guest_window();
        guest_cpu_reset();
        cpu.esp = 0x00300000;
    }
    // Writes count records of size bytes: the key at key_offset, every other byte a tag of the
    // record, and a guard word before the array.
    static std::vector<Record> put(const std::vector<uint32_t>& keys, uint32_t size, uint32_t key_offset) {
        store32(kBase - 4, kGuard);
        std::vector<Record> records;
        for (uint32_t i = 0; i < keys.size(); ++i) {
            Record r(size);
            for (uint32_t b = 0; b < size; ++b) r[b] = static_cast<uint8_t>(0x11 * i + b);
            for (uint32_t b = 0; b < 4; ++b) r[key_offset + b] = static_cast<uint8_t>(keys[i] >> (8 * b));
            for (uint32_t b = 0; b < size; ++b) store8(kBase + i * size + b, r[b]);
            records.push_back(r);
        }
        return records;
    }
    static std::vector<Record> get(uint32_t count, uint32_t size) {
        std::vector<Record> records;
        for (uint32_t i = 0; i < count; ++i) {
            Record r(size);
            for (uint32_t b = 0; b < size; ++b) r[b] = load8(kBase + i * size + b);
            records.push_back(r);
        }
        return records;
    }
    static uint32_t key(const Record& r, uint32_t key_offset) {
        return r[key_offset] | r[key_offset + 1] << 8 | r[key_offset + 2] << 16 | static_cast<uint32_t>(r[key_offset + 3]) << 24;
    }
    static void sort(GuestVa routine, uint32_t count, uint32_t size, uint32_t key_offset, uint32_t min_key,
                     uint32_t max_key, GuestVa base = kBase) {
        call_guest(routine, {base, count, size, key_offset, min_key, max_key});
    }
};

TEST_F(RecordSortTest, HighestBitIndex) {
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0xFFFFFFFF}, {1, 0}, {2, 1}, {3, 1}, {0x80000000, 31}, {0xFFFFFFFF, 31}};
    for (auto [value, index] : cases) EXPECT_EQ(call_guest(gva::EngHighestBitIndex, {value}), index) << value;
}

TEST_F(RecordSortTest, EarlyReturnsLeaveTheArray) {
    for (GuestVa routine : {gva::EngSortRecords, gva::EngSelectionSortRecords}) {
        const auto before = put({9, 3, 7, 1, 8, 2, 6}, 12, 4);
        sort(routine, 7, 12, 4, 5, 5);  // minKey not below maxKey
        EXPECT_EQ(get(7, 12), before);
        sort(routine, 7, 12, 9, 0, 100);  // the key would not fit
        EXPECT_EQ(get(7, 12), before);
        sort(routine, 7, 12, 4, 0, 100, 0);  // no array
        sort(routine, 1, 12, 4, 0, 100);
        EXPECT_EQ(get(7, 12), before);
    }
}

// With all keys equal the sentinel step takes the highest index among records 0..4, so record
// 0 trades places with the last of the first five and nothing else moves.
TEST_F(RecordSortTest, EqualKeysSwapOnlyTheSentinel) {
    for (uint32_t count = 2; count <= 8; ++count) {
        const auto before = put(std::vector<uint32_t>(count, 5), 12, 0);
        sort(gva::EngSortRecords, count, 12, 0, 0, 0xFFFFFFFF);
        auto want = before;
        std::swap(want[0], want[std::min(count - 1, 4u)]);
        EXPECT_EQ(get(count, 12), want) << count;
    }
}

TEST_F(RecordSortTest, SmallCountsPutTheSmallestFirstAndOrderTheRest) {
    const auto before = put({7, 2, 9, 2, 4}, 16, 8);
    sort(gva::EngSortRecords, 5, 16, 8, 0, 15);
    // The later 2 becomes the sentinel; the insertion pass keeps equal keys in their order.
    EXPECT_EQ(get(5, 16), (std::vector<Record>{before[3], before[1], before[4], before[0], before[2]}));
}

// Random arrays: ordered by key, every record whole. Sizes that are not a multiple of 4 and
// keys beyond maxKey's bit range are sorted as well, without touching memory before the array.
TEST_F(RecordSortTest, RandomArraysComeOutOrderedWithEveryRecordWhole) {
    std::mt19937 rng(1234);
    struct Shape {
        uint32_t size, key_offset, max_key, key_limit;
    } shapes[] = {{12, 0, 0xFFFFFFFF, 0xFFFFFFFF}, {16, 4, 1000, 1023}, {12, 8, 0x40, 0x7F}, {16, 12, 7, 7},
                  {14, 2, 0xFFFF, 0xFFFF}, {12, 0, 0x10, 0xFFFFFFFF}};
    for (const Shape& s : shapes) {
        for (GuestVa routine : {gva::EngSortRecords, gva::EngSelectionSortRecords}) {
            for (uint32_t count : {2u, 5u, 6u, 7u, 31u, 200u}) {
                std::vector<uint32_t> keys(count);
                for (uint32_t& k : keys) k = std::uniform_int_distribution<uint32_t>(0, s.key_limit)(rng);
                const auto before = put(keys, s.size, s.key_offset);
                sort(routine, count, s.size, s.key_offset, 0, s.max_key);
                const auto after = get(count, s.size);
                SCOPED_TRACE(testing::Message() << "size " << s.size << " max " << s.max_key << " count " << count);
                for (uint32_t i = 1; i < count; ++i) ASSERT_LE(key(after[i - 1], s.key_offset), key(after[i], s.key_offset));
                auto a = after, b = before;
                std::sort(a.begin(), a.end());
                std::sort(b.begin(), b.end());
                EXPECT_EQ(a, b) << "the same records";
                EXPECT_EQ(load32(kBase - 4), kGuard);
            }
        }
    }
}

}  // namespace
