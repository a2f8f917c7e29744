// Side lists, period scores and the small per-side and value tests.
#include <vector>

#include "tests/title/flow/flow_fixture.h"
#include "title/flow/flow_names.h"

GUEST_EXTERN(ResetSideListCursor, 0x0EA003)
GUEST_EXTERN(NextSideListEntry, 0x0EA024)
GUEST_EXTERN(SideListAddr, 0x0EA0DD)
GUEST_EXTERN(ClearSideLists, 0x0EA0ED)
GUEST_EXTERN(GetSideListEntry, 0x0EA12B)
GUEST_EXTERN(SetPeriodScore, 0x0EA612)
GUEST_EXTERN(GetPeriodScore, 0x0EA6C2)
GUEST_EXTERN(CountSidePeriodFlags, 0x0E9CD5)
GUEST_EXTERN(SideWordBBelow3, 0x0EA979)
GUEST_EXTERN(IsZeroValue, 0x0E9FD4)

namespace {
// The areas adjoin: two lists of 11 words fill the 88 bytes up to the cursors, and two rows of 5
// scores fill the 40 bytes up to the period flags. An index one too high therefore reads a
// neighbour's data.
constexpr GuestVa kSideLists = 0x29429C, kCursors = 0x2942F4;
constexpr GuestVa kScores = 0x2942FC, kPeriodFlags = 0x294324, kLastScoringSide = 0x2943F0, kSideWordB = 0x29437C;
constexpr uint32_t kNone = 0xFFFFFFFF;

GuestVa slot(uint32_t side, uint32_t i) { return kSideLists + 44 * side + 4 * i; }
GuestVa score(uint32_t side, uint32_t period) { return kScores + 20 * side + 4 * period; }

using SideListsTest = FlowTest;
using ScoresTest = FlowTest;

TEST_F(SideListsTest, AWalkYieldsEachEntryOnceInSlotOrderThenMinusOne) {
    // Clearing writes -1 to all slots; the stores then leave gaps that the walk has to skip. Side
    // 0's slot 3 holds 0, which is a real entry and not an empty one.
    call_guest_v(gva::ClearSideLists, {});
    store32(slot(0, 1), 2);
    store32(slot(0, 3), 0);
    store32(slot(1, 0), 3);
    store32(slot(1, 10), 1);
    for (const uint32_t flag : {0u, 1u, 7u}) call_guest_v(gva::ResetSideListCursor, {flag});
    // Side 0 and side 1 (any non-zero flag) keep cursors of their own.
    const struct {
        uint32_t flag, expected;
    } steps[] = {{0, 2}, {5, 3}, {0, 0}, {0, kNone}, {1, 1}, {0, kNone}, {1, kNone}, {1, kNone}};
    for (const auto& s : steps) EXPECT_EQ(call_guest(gva::NextSideListEntry, {s.flag}), s.expected) << s.flag;
    // A finished walk parks its cursor at 11, one past the last slot, and asking again does not
    // move it further.
    EXPECT_EQ(load32(kCursors), 11u);
    EXPECT_EQ(load32(kCursors + 4), 11u);
    call_guest_v(gva::ResetSideListCursor, {1});
    EXPECT_EQ(call_guest(gva::NextSideListEntry, {1}), 3u);
    EXPECT_EQ(load32(kCursors), 11u);
}

TEST_F(SideListsTest, ClearEmptiesBothListsOnlyAndAddressesAreFortyFourBytesApart) {
    // Markers in the cursors and in the word before the lists show that clearing stays within its
    // 22 words.
    store32(kCursors, 4);
    store32(kCursors + 4, 9);
    store32(kSideLists - 4, 0x1234);
    call_guest_v(gva::ClearSideLists, {});
    for (uint32_t i = 0; i < 22; ++i) EXPECT_EQ(load32(kSideLists + 4 * i), kNone) << i;
    EXPECT_EQ(load32(kSideLists - 4), 0x1234u);
    EXPECT_EQ(load32(kCursors), 4u);
    EXPECT_EQ(load32(kCursors + 4), 9u);
    EXPECT_EQ(call_guest(gva::SideListAddr, {0}), kSideLists);
    EXPECT_EQ(call_guest(gva::SideListAddr, {1}), kSideLists + 44);
}

TEST_F(SideListsTest, EntriesOutsideTheListsReadMinusOne) {
    // Each entry holds its own index, so an answer names the word read: side 1, slot 10 is 11 + 10
    // = 21. Without a bound, side 0, slot 11 would give 11, the first entry of side 1.
    for (uint32_t i = 0; i < 22; ++i) store32(kSideLists + 4 * i, i);
    const struct {
        uint32_t side, slot, expected;
    } cases[] = {{0, 0, 0}, {1, 10, 21}, {0, 10, 10}, {2, 0, kNone}, {kNone, 0, kNone}, {0, 11, kNone}, {0, kNone, kNone}};
    for (const auto& c : cases)
        EXPECT_EQ(call_guest(gva::GetSideListEntry, {c.side, c.slot}), c.expected) << c.side << " " << c.slot;
}

TEST_F(ScoresTest, SetAndAddKeepToValidPairsAndCounts) {
    for (uint32_t i = 0; i < 10; ++i) store32(kScores + 4 * i, 1);
    store32(kLastScoringSide, kNone);
    // Rows run in order on the same table, so an earlier store stays visible later. Goals of -1
    // and sides or periods out of range change nothing; for the invalid pairs, expected is not
    // used.
    const struct {
        GuestVa entry;
        uint32_t goals, side, period;
        uint32_t expected;  // the pair's entry after the call (when the pair is valid)
    } cases[] = {
        {gva::SetPeriodScore, 3, 1, 4, 3},      {gva::SetPeriodScore, 0, 0, 0, 0},
        {gva::SetPeriodScore, kNone, 0, 1, 1},  {gva::SetPeriodScore, 2, 2, 0, 0},
        {gva::SetPeriodScore, 2, 0, 5, 0},      {gva::AddPeriodScore, 0, 1, 0, 1},
        {gva::AddPeriodScore, kNone, 1, 1, 1},  {gva::AddPeriodScore, 1, 1, 5, 0},
        {gva::AddPeriodScore, 1, kNone, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.goals << " " << c.side << " " << c.period);
        std::vector<uint32_t> before(10);
        for (uint32_t i = 0; i < 10; ++i) before[i] = load32(kScores + 4 * i);
        call_guest(c.entry, {c.goals, c.side, c.period});
        const bool valid = c.side < 2 && c.period < 5;
        if (valid) before[5 * c.side + c.period] = c.expected;
        for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(load32(kScores + 4 * i), before[i]) << i;
    }
    EXPECT_EQ(load32(kLastScoringSide), kNone);  // no goal was added
    call_guest(gva::AddPeriodScore, {2, 1, 2});
    EXPECT_EQ(load32(score(1, 2)), 3u);
    EXPECT_EQ(load32(kLastScoringSide), 1u);
    call_guest(gva::AddPeriodScore, {1, 0, 4});
    EXPECT_EQ(load32(kLastScoringSide), 0u);
}

TEST_F(ScoresTest, ReadsSumTheFivePeriodsAndAnswerZeroForInvalidPairs) {
    const uint32_t goals[2][5] = {{1, 0, 2, 0, 4}, {0, 3, 0, 1, 0}};
    for (uint32_t s = 0; s < 2; ++s)
        for (uint32_t p = 0; p < 5; ++p) store32(score(s, p), goals[s][p]);
    store32(score(2, 0), 9);  // the flags after the table, read as an invalid side's scores
    EXPECT_EQ(call_guest(gva::GetSideScore, {0}), 7u);
    EXPECT_EQ(call_guest(gva::GetSideScore, {1}), 4u);
    EXPECT_EQ(call_guest(gva::GetSideScore, {2}), 0u);
    EXPECT_EQ(call_guest(gva::GetPeriodScore, {1, 1}), 3u);
    // Side 1, period 5 would land on the word holding 9, just as side 2, period 0 would, so both 0
    // answers depend on the bounds check.
    EXPECT_EQ(call_guest(gva::GetPeriodScore, {1, 5}), 0u);
    EXPECT_EQ(call_guest(gva::GetPeriodScore, {2, 0}), 0u);
    EXPECT_EQ(call_guest(gva::GetPeriodScore, {kNone, 4}), 0u);
}

TEST_F(ScoresTest, SmallPerSideAndValueTests) {
    // Only words equal to 1 count: 2 and 0xFFFFFFFF are passed over, leaving 3 of side 1's five
    // flags.
    const uint32_t flags[2][5] = {{0, 0, 0, 0, 0}, {1, 2, 1, 0xFFFFFFFF, 1}};
    for (uint32_t s = 0; s < 2; ++s)
        for (uint32_t p = 0; p < 5; ++p) store32(kPeriodFlags + 20 * s + 4 * p, flags[s][p]);
    EXPECT_EQ(call_guest(gva::CountSidePeriodFlags, {0}), 0u);
    EXPECT_EQ(call_guest(gva::CountSidePeriodFlags, {1}), 3u);

    // The word is compared as signed: 0xFFFFFFFB is -5 and 0x80000000 is the lowest 32-bit value,
    // so both are below 3.
    const struct {
        uint32_t word, expected;
    } below3[] = {{2, 1}, {3, 0}, {0xFFFFFFFB, 1}, {0x80000000, 1}, {0x7FFFFFFF, 0}};
    for (const auto& c : below3) {
        store32(kSideWordB + 4, c.word);
        EXPECT_EQ(call_guest(gva::SideWordBBelow3, {1}), c.expected) << c.word;
    }

    // 0x100 has a zero low byte and 0x80000000 only its top bit set, so the whole word has to be
    // tested.
    const struct {
        uint32_t value, expected;
    } zero[] = {{0, 1}, {5, 0}, {0x100, 0}, {0x80000000, 0}};
    for (const auto& c : zero) {
        // With all bits set beforehand, a routine writing only the low byte of eax would fail the
        // comparison.
        cpu.eax = 0xFFFFFFFF;
        EXPECT_EQ(call_guest(gva::IsZeroValue, {c.value}), c.expected) << c.value;
    }
}

}  // namespace
