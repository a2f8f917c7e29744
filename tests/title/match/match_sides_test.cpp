// The match sides: their construction through the title heap (the six requests, each recorded
// right after it, the lists in the title's order, the sides linked) and its release; the
// formation from the title's tables with the flag of the fifth player and the position class
// through the title's case table; directions by period; the side-number services; and the
// lookups of a player's entry.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/title/match/match_fixture.h"
#include "title/match/match_side.h"

namespace {
using namespace match_test;
using namespace player_record;

constexpr GuestVa kAllocCount = 0x33E388, kAllocList = 0x33E38C, kPoolFree = 0x33EB5C, kPoolCursor = 0x33EB64;
constexpr GuestVa kRoot = 0x33E378, kLeaves = 0x33E37C;

class MatchSidesTest : public SideTest {};

TEST_F(MatchSidesTest, CreationRecordsSixBlocksAndBuildsTheListsInTheTitlesOrder) {
    const uint32_t sizes[6] = {2048, 3072, 56, 13288, 56, 13288};
    ASSERT_EQ(heap.requests.size(), 6u);
    for (uint32_t n = 0; n < 6; ++n) {
        const HeapRequest& r = heap.requests[n];
        EXPECT_EQ(r.words, (std::vector<uint32_t>{0, sizes[n], 4, 0, 0, 0})) << n;
        // Every earlier block was recorded, in order, before this request.
        EXPECT_EQ(r.count_before, n) << n;
        for (uint32_t k = 0; k < n && k < r.list_before.size(); ++k) EXPECT_EQ(r.list_before[k], heap.requests[k].block);
    }
    EXPECT_EQ(load32(kAllocCount), 6u);
    for (uint32_t n = 0; n < 6; ++n) EXPECT_EQ(load32(kAllocList + 4 * n), heap.requests[n].block) << n;

    // The pool: its cursor at its start and 128 free slots when the leaves are asked for, 127
    // nodes taken by the tree.
    const GuestVa pool = heap.requests[0].block;
    EXPECT_EQ(heap.requests[1].pool_free_before, 128u);
    EXPECT_EQ(heap.requests[1].pool_cursor_before, pool);
    EXPECT_EQ(load32(kPoolFree), 1u);
    EXPECT_EQ(load32(kPoolCursor), pool + 127 * 16);
    EXPECT_EQ(load32(kLeaves), heap.requests[1].block);
    EXPECT_EQ(load32(kRoot), pool);

    const std::vector<uint32_t> side0 = {10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::vector<uint32_t> side1 = {21, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    EXPECT_EQ(list_players(0), side0);
    EXPECT_EQ(list_players(1), side1);
    for (uint32_t s = 0; s < 2; ++s) {
        const GuestVa record = heap.requests[2 + 2 * s].block, block = heap.requests[3 + 2 * s].block;
        EXPECT_EQ(side(s), record);
        EXPECT_EQ(load32(record + 0), 11 * s);
        EXPECT_EQ(load32(record + 40), block);
        EXPECT_EQ(load32(record + 36), side(1 - s));
        for (uint32_t k = 0; k < 11; ++k) {
            EXPECT_EQ(entry(s, k), block + 1208 * k) << s << " " << k;
            EXPECT_EQ(load32(entry(s, k) + 1168), record) << s << " " << k;
        }
        EXPECT_EQ(load32(entry(s, 10) + 1164), 0u);
        // Nothing else of an entry is written: the heap's pattern stays.
        EXPECT_EQ(load32(entry(s, 3) + 4), 0xA5A50000 + (block + 1208 * 3 + 4 - kSideArena));
    }
}

TEST_F(MatchSidesTest, ReleaseFreesTheBlocksLastFirstAndLeavesTheRecordsAlone) {
    const uint32_t count = load32(kAllocCount);
    const std::vector<uint32_t> list = words(kAllocList, 7), pointers = words(kRoot, 3);
    call_guest_v(gva::ReleaseMatchCore, {});
    ASSERT_EQ(heap.freed.size(), 6u);
    for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(heap.freed[k], heap.requests[5 - k].block) << k;
    EXPECT_EQ(load32(kAllocCount), count);
    EXPECT_EQ(words(kAllocList, 7), list);
    EXPECT_EQ(words(kRoot, 3), pointers);
    EXPECT_EQ(load32(0x33EB60), heap.requests[4].block);
}

TEST_F(MatchSidesTest, ARefusedBlockLeavesNoSidesAndNothingWrittenAtGuestZero) {
    // The largest block, a side's entries, would reach 13,288 bytes past guest 0.
    constexpr uint32_t kLow = 0x3400;
    LogCapture log;
    guest::match_core::refusal_reported = false;
    for (size_t n = 0; n < 6; ++n) {
        SCOPED_TRACE(n);
        fill_pattern(0, kLow, 0x5A5A0000);
        const std::vector<uint32_t> low = words(0, kLow / 4);
        heap.requests.clear();
        heap.next = kSideArena;
        heap.refuse = n;
        call_guest_v(gva::CreateMatchSides, {});
        EXPECT_EQ(heap.requests.size(), n + 1);  // nothing more is asked for
        EXPECT_EQ(load32(kAllocCount), n);       // the blocks made before stay recorded
        EXPECT_EQ(load32(0x33E380), 0u);
        EXPECT_EQ(load32(0x33EB60), 0u);
        EXPECT_EQ(words(0, kLow / 4), low);
    }
    // One report, of the first refusal.
    const std::string texts = log.texts();
    EXPECT_EQ(texts, "match: the title heap has no block of 2048 bytes for the match sides; they are not built\n");
}

// The formation tables with every word a different pattern, and the title's seven class case
// addresses: three case blocks, in the order class 3, class 0, class 1.
class FormationTest : public SideTest {
protected:
    static constexpr GuestVa kCases = 0x0883C3;
    static constexpr GuestVa kCase3 = 0x088350, kCase0 = 0x088368, kCase1 = 0x088380;
    void SetUp() override {
        SideTest::SetUp();
        for (GuestVa table : {0x231AD8u, 0x231BE0u, 0x231CE8u, 0x231DF0u})
            for (uint32_t w = 0; w < 66; ++w) store32(table + 4 * w, table * 16 + w);
        for (uint32_t w = 0; w < 18; ++w) store32(0x231EF8 + 4 * w, 0x7700 + w);
        write_jump_labels(kCases, {kCase3, kCase0, kCase1, kCase3, kCase0, kCase1, kCase0});
    }
    static void set_codes(uint32_t f, const std::vector<int32_t>& codes) {
        for (uint32_t i = 0; i < codes.size(); ++i) store32(0x231BE0 + 44 * f + 4 * i, static_cast<uint32_t>(codes[i]));
    }
};

TEST_F(FormationTest, RowsGoToTheEntriesInListOrder) {
    for (uint32_t f = 0; f < 4; ++f) {
        for (uint32_t s = 0; s < 2; ++s) {
            call_guest_v(gva::ApplySideFormation, {side(s), f});
            EXPECT_EQ(load32(side(s) + 4), f);
            for (uint32_t w = 0; w < 3; ++w) EXPECT_EQ(load32(side(s) + 44 + 4 * w), 0x7700 + 3 * f + w);
            for (uint32_t i = 0; i < 11; ++i) {
                const GuestVa e = entry(s, i);
                const uint32_t word = 11 * f + i;
                EXPECT_EQ(load32(e + 4), 0x231BE0 * 16 + word) << f << " " << i;
                EXPECT_EQ(load32(e + 8), 0x231AD8 * 16 + word);
                EXPECT_EQ(load32(e + 12), 0x231DF0 * 16 + word);
                EXPECT_EQ(load32(e + 16), 0x231CE8 * 16 + word);
                // The fifth player of the side carries the flag in formations 0 and 2 only.
                const bool flagged = (f == 0 || f == 2) && load32(e) == 11 * s + 5;
                EXPECT_EQ(load32(e + 88), flagged ? 1u : 0u) << f << " " << load32(e);
            }
        }
    }
}

TEST_F(FormationTest, PositionClassesComeFromTheCaseTable) {
    // Codes 0..6 in list order, then 7, -1 and 0x80000000 (compared unsigned: class 2).
    set_codes(1, {0, 1, 2, 3, 4, 5, 6, 7, -1, static_cast<int32_t>(0x80000000), 6});
    call_guest_v(gva::SetSideFormation, {0, 1});
    const uint32_t expected[11] = {3, 0, 1, 3, 0, 1, 0, 2, 2, 2, 0};
    for (uint32_t i = 0; i < 11; ++i) EXPECT_EQ(load32(entry(0, i) + 68), expected[i]) << i;

    // A permuted table: the case blocks are told apart by their order in the code, whichever code
    // reaches them.
    write_jump_labels(kCases, {kCase1, kCase1, kCase3, kCase0, kCase3, kCase0, kCase1});
    call_guest_v(gva::SetSideFormation, {7, 1});
    const uint32_t permuted[7] = {1, 1, 3, 0, 3, 0, 1};
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(load32(entry(1, i) + 68), permuted[i]) << i;
}

TEST_F(MatchSidesTest, DirectionsFollowTheParityOfThePeriod) {
    struct Case {
        int32_t period;
        float side0;
    };
    for (const Case c : {Case{0, 1.0f}, Case{2, 1.0f}, Case{1, -1.0f}, Case{-1, -1.0f}, Case{3, -1.0f}, Case{-4, 1.0f}}) {
        call_guest_v(gva::SetSideDirections, {static_cast<uint32_t>(c.period)});
        EXPECT_EQ(f(side(0) + 8), c.side0) << c.period;
        EXPECT_EQ(f(side(1) + 8), -c.side0) << c.period;
    }
}

TEST_F(MatchSidesTest, AnySideNumberButZeroIsSideOne) {
    for (uint32_t number : {0u, 1u, 2u, 0xFFFFFFFFu}) {
        const uint32_t s = number != 0 ? 1 : 0;
        store32(side(0) + 4, 100);
        store32(side(1) + 4, 200);
        EXPECT_EQ(call_guest(gva::GetMatchSideWord04, {number}), s == 0 ? 100u : 200u) << number;
        store32(side(0) + 32, 7);
        store32(side(1) + 32, 8);
        call_guest_v(gva::SetMatchSideWord20, {number, 0x55});
        EXPECT_EQ(load32(side(s) + 32), 0x55u) << number;
        EXPECT_EQ(load32(side(1 - s) + 32), s == 0 ? 8u : 7u) << number;
        EXPECT_EQ(call_guest(gva::GetMatchSideWord20, {number}), 0x55u) << number;
    }
    calls.fake(gva::ApplySideFormation, 2);
    call_guest_v(gva::SetSideFormation, {0, 3});
    call_guest_v(gva::SetSideFormation, {5, 2});
    const auto applied = calls.of(gva::ApplySideFormation);
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_EQ(applied[0].words, (std::vector<uint32_t>{side(0), 3}));
    EXPECT_EQ(applied[1].words, (std::vector<uint32_t>{side(1), 2}));
}

TEST_F(MatchSidesTest, EntryLookups) {
    // FindSideEntry finds the first entry of a list too, and answers 0 past its end.
    EXPECT_EQ(call_guest(gva::FindSideEntry, {10, side(0)}), entry(0, 0));
    EXPECT_EQ(call_guest(gva::FindSideEntry, {9, side(0)}), entry(0, 10));
    EXPECT_EQ(call_guest(gva::FindSideEntry, {11, side(0)}), 0u);
    EXPECT_EQ(call_guest(gva::FindSideEntry, {21, side(1)}), entry(1, 0));

    for (uint32_t i = 0; i < 22; ++i) store32(entry_of(i) + 8, 0x800 + i);
    EXPECT_EQ(call_guest(gva::GetPlayerEntryWord8, {10}), 0x80Au);  // side 0
    EXPECT_EQ(call_guest(gva::GetPlayerEntryWord8, {11}), 0x80Bu);  // side 1
    EXPECT_EQ(call_guest(gva::GetPlayerEntryWord8, {21}), 0x815u);
    for (uint32_t missing : {22u, 0xFFFFFFFFu}) EXPECT_EQ(call_guest(gva::GetPlayerEntryWord8, {missing}), 0xFFFFFFFFu);
    // An index above 21 still looks on side 1.
    store32(entry(1, 0), 30);
    EXPECT_EQ(call_guest(gva::GetPlayerEntryWord8, {30}), 0x815u);

    struct Case {
        int32_t index;
        uint32_t valid;
    };
    for (const Case c : {Case{-1, 0}, Case{0, 1}, Case{21, 1}, Case{22, 0}, Case{INT32_MIN, 0}})
        EXPECT_EQ(call_guest(gva::IsValidPlayerIndex, {static_cast<uint32_t>(c.index)}), c.valid) << c.index;
}
}  // namespace
