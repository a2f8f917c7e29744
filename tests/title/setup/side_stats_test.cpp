// The sides' statistics rows: reset, set and the count for a player's side.
#include <vector>

#include "tests/title/setup/setup_fixture.h"
#include "title/match/match_names.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/setup/setup_names.h"

namespace {
using setup::side_stat_at;
using setup_test::kPlayerCounter;

class SideStats : public SetupTest {
protected:
    // The ten counters, side 0's row first.
    static std::vector<uint32_t> counters() {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < 10; ++i) out.push_back(load32(0x3B7AD4 + 4 * i));
        return out;
    }
};

TEST_F(SideStats, AddCountsInThePlayersRowOrTheOthers) {
    const struct {
        int32_t player;
        uint32_t k, own;
        int32_t last_owner;
        int row;  // -1: nothing counts
    } cases[] = {
        {-99, 2, 1, -1, -1},  // no last ball owner
        {-99, 2, 1, 13, 1},   // the last owner, a side-1 player
        {-99, 2, 0, 13, 0},
        {3, 1, 0, -1, 1},     // a side-0 player, counted for the other side
        {3, 1, 1, -1, 0},
        {14, 4, 0, -1, 0},
        {22, 1, 1, -1, -1},   // no player record
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.player << " " << c.k << " " << c.own << " " << c.last_owner);
        for (uint32_t i = 0; i < 10; ++i) store32(0x3B7AD4 + 4 * i, 10 * i);
        log.clear();
        last_owner = c.last_owner;
        std::vector<uint32_t> want = counters();
        if (c.row >= 0) want[5 * c.row + c.k] += 1;
        call_guest_v(gva::AddSideStat, {static_cast<uint32_t>(c.player), c.k, c.own});
        EXPECT_EQ(counters(), want);
        EXPECT_EQ(log.count(gva::GetLastBallOwner), c.player == -99 ? 1u : 0u);
        EXPECT_EQ(log.count(gva::GetPlayer), c.player == -99 && c.last_owner < 0 ? 0u : 1u);
    }
}

TEST_F(SideStats, SetWritesCounterKOfTheSidesRow) {
    call_guest_v(gva::SetMatchStat, {4, 1, 7});
    EXPECT_EQ(load32(0x3B7AD4 + 36), 7u);
    call_guest_v(gva::SetMatchStat, {1, 0, 5});
    EXPECT_EQ(counters(), (std::vector<uint32_t>{0, 5, 0, 0, 0, 0, 0, 0, 0, 7}));
    EXPECT_EQ(side_stat_at(1, 4), 0x3B7AD4u + 36);
}

TEST_F(SideStats, ACounterOrSideOutsideTheRowsIsRefused) {
    // The rows and a word on either side of them, which a write past the rows would change.
    const auto around = [] {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < 14; ++i) out.push_back(load32(0x3B7AD4 - 8 + 4 * i));
        return out;
    };
    for (uint32_t i = 0; i < 14; ++i) store32(0x3B7AD4 - 8 + 4 * i, 0x100 + i);
    const std::vector<uint32_t> before = around();
    const struct {
        uint32_t k, side;
    } sets[] = {{5, 0}, {0, 2}, {0xFFFFFFFF, 0}, {0, 0xFFFFFFFF}, {4, 2}};
    for (const auto& c : sets) {
        call_guest_v(gva::SetMatchStat, {c.k, c.side, 7});
        EXPECT_EQ(around(), before) << c.k << " " << c.side;
    }
    // AddSideStat: a counter out of range, and a player whose side word is neither 0 nor 1.
    for (const uint32_t k : {5u, 0xFFFFFFFFu}) {
        call_guest_v(gva::AddSideStat, {3, k, 1});
        EXPECT_EQ(around(), before) << k;
    }
    store32(player(3) + setup_test::kPlayerSide, 2);
    call_guest_v(gva::AddSideStat, {3, 1, 1});
    EXPECT_EQ(around(), before);
    call_guest_v(gva::AddSideStat, {3, 1, 0});  // own side 0: the other row of a side word not 0
    EXPECT_EQ(load32(side_stat_at(0, 1)), before[2 + 1] + 1);
}

TEST_F(SideStats, ResetClearsTheRowsAndEachPlayersCounterOnly) {
    for (uint32_t i = 0; i < 11; ++i) store32(0x3B7AD4 + 4 * i, 0x100 + i);  // the word past the rows too
    for (uint32_t i = 0; i < 22; ++i) {
        store32(player(i) + kPlayerCounter - 4, 0xAA);
        store32(player(i) + kPlayerCounter, 0xBB);
        store32(player(i) + kPlayerCounter + 4, 0xCC);
    }
    call_guest_v(gva::ResetMatchStatTable, {});
    EXPECT_EQ(counters(), std::vector<uint32_t>(10, 0));
    EXPECT_EQ(load32(0x3B7AD4 + 40), 0x10Au);
    for (uint32_t i = 0; i < 22; ++i) {
        EXPECT_EQ(load32(player(i) + kPlayerCounter - 4), 0xAAu) << i;
        EXPECT_EQ(load32(player(i) + kPlayerCounter), 0u) << i;
        EXPECT_EQ(load32(player(i) + kPlayerCounter + 4), 0xCCu) << i;
    }
    const std::vector<CallLog::Call> gets = log.calls_of(gva::GetPlayer);
    ASSERT_EQ(gets.size(), 22u);
    for (uint32_t i = 0; i < 22; ++i) EXPECT_EQ(gets[i].arg[0], i);
    EXPECT_EQ(log.count(gva::IsPlayer), 22u);
}

TEST_F(SideStats, ResetSkipsWhatIsPlayerRefuses) {
    // GetPlayer answering an address that is no player record: nothing is written there.
    ScopedFake get(gva::GetPlayer, [] {
        answer_eax(stack_arg32(0) == 5 ? setup_test::kRecords : player(stack_arg32(0)));
        ret();
    });
    store32(setup_test::kRecords + kPlayerCounter, 0x77);
    store32(player(5) + kPlayerCounter, 0x77);
    call_guest_v(gva::ResetMatchStatTable, {});
    EXPECT_EQ(load32(setup_test::kRecords + kPlayerCounter), 0x77u);
    EXPECT_EQ(load32(player(5) + kPlayerCounter), 0x77u);
    EXPECT_EQ(load32(player(6) + kPlayerCounter), 0u);
}
}  // namespace
