// The proximity counts and the player searches: the strict radius, the exclusions and their
// order, the tie to the lower index, the 10000.0 limit and the table read by the records' own
// indexes.
#include <optional>
#include <vector>

#include "tests/title/match/match_fixture.h"

using namespace player_record;
using namespace match_test;

GUEST_EXTERN(Vec3AngleBetween, 0x06E87C)

namespace {
class PlayerSearchesTest : public PlayerQueryTest {
protected:
    void SetUp() override {
        PlayerQueryTest::SetUp();
        fake_exact_roots(calls);
        // Everybody far away unless a test places him.
        for (uint32_t i = 0; i < kPlayerCount; ++i) set_position(player(i), 5000.0f, 0, 0);
        for (uint32_t i = 0; i < kPlayerCount; ++i)
            for (uint32_t j = 0; j < kPlayerCount; ++j) set_distance(i, j, i == j ? 0.0f : 20000.0f);
    }
    static constexpr GuestVa kPoint = kScratch + 0x200;
};

TEST_F(PlayerSearchesTest, CountsNearTheBallAndNearAPoint) {
    set_ball(100.0f, 0, 0);
    set_position(player(1), 100.0f, 3.0f, 4.0f);   // 5 away in three dimensions
    set_position(player(2), 110.0f, 0, 0);          // exactly at the radius 10
    set_position(player(3), 101.0f, 0, 0);          // the owner
    set_position(player(14), 102.0f, 0, 0);         // mode 6
    set_position(player(15), 103.0f, 0, 0);         // left out
    set_position(player(16), 104.0f, 0, 0);
    set_slot(0, 3);
    set_word(14, kMode, 6);
    set_word(15, kFlags2, 0x8);
    CallSpy owner(gva::GetBallOwnerPlayer, 0);
    EXPECT_EQ(call_guest(gva::CountPlayersNearBall, {fw(10.0f)}), 2u);  // 1 and 16
    EXPECT_EQ(owner.calls().size(), kPlayerCount - 1);                   // asked anew, mode 6 first

    put_vec(kPoint, 100.0f, 0, 0);
    // The excluded record, the left-out one; mode 6 and the owner count.
    EXPECT_EQ(call_guest(gva::CountPlayersNearPoint, {player(1), kPoint, fw(10.0f)}), 3u);  // 3, 14, 16
    // Opponents of a side-0 record: 11..21 only.
    EXPECT_EQ(call_guest(gva::CountOpponentsWithin, {player(3), kPoint, fw(10.0f)}), 2u);  // 14, 16
    EXPECT_EQ(call_guest(gva::CountOpponentsWithin, {player(16), kPoint, fw(10.0f)}), 2u);  // 1, 3
}

TEST_F(PlayerSearchesTest, MatesTowardGoalCountTheOwnerAtAZeroOffset) {
    EXPECT_EQ(call_guest(gva::CountMatesTowardGoal, {player(4)}), kNoPlayer);
    set_k(0x232018, 0.5f);
    for (uint32_t i = 0; i < kPlayerCount; ++i) set_position(player(i), -5000.0f, 0, 0);
    std::vector<std::vector<float>> asked;
    calls.fake_f(gva::Vec3AngleBetween, 2, [&](const GuestCall& c) {
        asked.push_back({f(c.word(0)), f(c.word(0) + 4), f(c.word(0) + 8), f(c.word(1)), f(c.word(1) + 4), f(c.word(1) + 8)});
        // the zero vector gives the zero constant, else a small angle for x ahead of the owner
        const float bx = f(c.word(1)), by = f(c.word(1) + 4), bz = f(c.word(1) + 8);
        if (bx == 0 && by == 0 && bz == 0) return 0.0;
        return bx > 0 ? 0.1 : 2.0;
    });
    set_slot(0, 2);
    set_position(player(2), 100.0f, 0, 0);
    set_position(player(6), 300.0f, 0, 0);
    guest_store<float>(0x231280, 7.0f);  // the goal point's height
    EXPECT_EQ(call_guest(gva::CountMatesTowardGoal, {player(4)}), 2u);  // the owner and 6
    ASSERT_EQ(asked.size(), 10u);
    EXPECT_EQ(asked[0][0], 1700.0f);  // side 0 attacks +1800 before the swap
    EXPECT_EQ(asked[0][1], 7.0f);
    swapped = 1;
    asked.clear();
    EXPECT_EQ(call_guest(gva::CountMatesTowardGoal, {player(4)}), 2u);
    EXPECT_EQ(asked[0][0], -1900.0f);
    // The record's own side is scanned, whichever side the owner is on.
    asked.clear();
    EXPECT_EQ(call_guest(gva::CountMatesTowardGoal, {player(12)}), 0u);
    EXPECT_EQ(asked.size(), 10u);
}

TEST_F(PlayerSearchesTest, NearestFreePlayerToBallSkipsInOrderAndMeasuresInThreeDimensions) {
    set_ball(0, 50.0f, 0);
    set_position(player(13), 0, 0, 0);      // 50 away through the height
    set_position(player(14), 40.0f, 50.0f, 0);  // 40 away
    EXPECT_EQ(call_guest(gva::NearestFreePlayerToBall, {1}), player(14));
    // Each exclusion in turn, and the tests stop at the first that skips.
    log_obj_test_flags(calls);
    struct Skip {
        const char* what;
        std::function<void()> make;
        unsigned flag_asks;
    };
    const Skip skips[] = {
        {"inactive", [] { set_active(14, 0); }, 0},
        {"owner", [] { set_slot(0, 14); }, 0},
        {"pad", [] { set_pad(14, 1); }, 0},
        {"flag", [] { set_word(14, kFlags, 0x20000000); }, 1},
        {"left out", [] { set_word(14, kFlags2, 0x8); }, 1},
    };
    for (const Skip& s : skips) {
        set_active(14, 1);
        set_slot(0, kNoPlayer);
        set_pad(14, kNoPlayer);
        set_word(14, kFlags, 0);
        set_word(14, kFlags2, 0);
        s.make();
        calls.clear();
        EXPECT_EQ(call_guest(gva::NearestFreePlayerToBall, {1}), player(13)) << s.what;
        unsigned asks_of_14 = 0;
        for (const GuestCall& c : calls.of(gva::ObjTestFlags)) asks_of_14 += c.word(0) == player(14);
        EXPECT_EQ(asks_of_14, s.flag_asks) << s.what;
    }
    // Ties to the lower index; nothing at the limit.
    set_word(14, kFlags2, 0);
    set_position(player(14), 0, 0, 0);
    EXPECT_EQ(call_guest(gva::NearestFreePlayerToBall, {1}), player(13));
    for (uint32_t i = 11; i < 22; ++i) set_position(player(i), 0, 50.0f, 10000.0f);
    EXPECT_EQ(call_guest(gva::NearestFreePlayerToBall, {1}), 0u);
}

TEST_F(PlayerSearchesTest, NearestControlledMatePadFallsBackToTheOwnPad) {
    set_pad(3, 2);
    EXPECT_EQ(call_guest(gva::NearestControlledMatePad, {player(3)}), 2u);
    set_pad(3, kNoPlayer);
    EXPECT_EQ(call_guest(gva::NearestControlledMatePad, {player(3)}), kNoPlayer);
    set_pad(5, 1);
    set_pad(7, 3);
    set_pad(8, 0);
    set_pad(15, 2);
    set_distance(3, 5, 300.0f);
    set_distance(3, 7, 200.0f);
    set_distance(3, 8, 100.0f);
    set_distance(3, 15, 50.0f);
    set_active(8, 0);
    EXPECT_EQ(call_guest(gva::NearestControlledMatePad, {player(3)}), 3u);
    set_distance(3, 5, 200.0f);  // a tie: the lower index
    EXPECT_EQ(call_guest(gva::NearestControlledMatePad, {player(3)}), 1u);
}

TEST_F(PlayerSearchesTest, NearestOpponentAndTeamMateByTheTable) {
    set_distance(4, 12, 30.0f);
    set_distance(4, 18, 30.0f);
    set_distance(4, 2, 40.0f);
    set_distance(4, 9, 35.0f);
    set_active(12, 0);
    set_active(9, 0);
    EXPECT_EQ(call_guest(gva::NearestOpponent, {player(4)}), player(12));
    EXPECT_EQ(call_guest(gva::NearestTeamMate, {player(4)}), player(9));
    EXPECT_EQ(call_guest_f(gva::PlayerDistance, {player(4), player(9)}), 35.0);
    // Rows and columns by the records' own index words.
    store32(player(4) + kOwnIndex, 2);
    set_distance(2, 13, 1.0f);
    EXPECT_EQ(call_guest(gva::NearestOpponent, {player(4)}), player(13));
    EXPECT_EQ(call_guest(gva::NearestTeamMate, {player(4)}), player(2));  // row 2's own zero: record 4 is left out by address
    store32(player(4) + kOwnIndex, 4);
    // Nothing under the limit.
    set_distance(4, 12, 10000.0f);
    set_distance(4, 18, 10000.0f);
    EXPECT_EQ(call_guest(gva::NearestOpponent, {player(4)}), 0u);
    EXPECT_EQ(call_guest(gva::NearestOpponent, {player(13)}), player(2));
    // A spy at GetPlayer is called for every index of the side in order (both searches here take
    // side 0), and the answers stay.
    CallSpy records(gva::GetPlayer, 1);
    EXPECT_EQ(call_guest(gva::NearestOpponent, {player(13)}), player(2));
    EXPECT_EQ(call_guest(gva::NearestTeamMate, {player(4)}), player(9));
    ASSERT_EQ(records.calls().size(), 22u);
    for (uint32_t i = 0; i < 22; ++i) EXPECT_EQ(records.calls()[i].word(0), i % kSideSize);
}

// The searches' answers and the stack words they leave below the caller, their GetPlayer calls in
// place or made through a spy, with the stack in the window and at its ends, where the words of
// their frames wrap round (the entry's esp below 32, or its argument past the top) or just do not;
// a side word past 1 asks GetPlayer for indexes past 21, which give no record.
TEST_F(PlayerSearchesTest, SearchesLeaveTheSameStackWordsAtTheEndsOfTheWindow) {
    set_distance(4, 12, 30.0f);
    set_distance(4, 9, 35.0f);
    set_distance(15, 3, 12.0f);
    set_distance(15, 20, 25.0f);
    for (const GuestVa entry : {GuestVa{kStackTop - 64}, GuestVa{32}, GuestVa{28}, GuestVa{0xFFFFFFF8},
                                GuestVa{0xFFFFFFFC}}) {
        for (const uint32_t side : {0u, 1u, 5u}) {
            for (const GuestVa search : {gva::NearestOpponent, gva::NearestTeamMate}) {
                SCOPED_TRACE(testing::Message() << std::hex << "entry esp " << entry << ", side " << side << ", search "
                                                << search);
                const GuestVa record = side == 1 ? player(15) : player(4);
                store32(record + kSide, side);
                std::vector<uint32_t> results[2];
                for (int spied = 0; spied < 2; ++spied) {
                    for (uint32_t i = 0; i < 16; ++i) store32(entry - 56 + 4 * i, 0);
                    std::optional<CallSpy> spy;
                    if (spied) spy.emplace(gva::GetPlayer, 1);
                    cpu.esp = entry + 8;  // the argument and the return address pushed
                    results[spied].push_back(call_guest(search, {record}));
                    for (uint32_t i = 0; i < 16; ++i) results[spied].push_back(load32(entry - 56 + 4 * i));
                    EXPECT_EQ(cpu.esp, entry + 8);
                }
                EXPECT_EQ(results[0], results[1]);
                const bool opponent = search == gva::NearestOpponent;
                EXPECT_EQ(results[0][0], side == 5  ? (opponent ? player(4) : 0u)
                                         : side == 0 ? (opponent ? player(12) : player(9))
                                                     : (opponent ? player(3) : player(20)));
            }
        }
    }
}

TEST_F(PlayerSearchesTest, FindPlayerByPadAndTheInactiveTest) {
    for (uint32_t i = 0; i < kPlayerCount; ++i) set_pad(i, 3);
    set_pad(6, kNoPlayer);
    set_pad(9, kNoPlayer);
    set_pad(2, 1);
    EXPECT_EQ(call_guest(gva::FindPlayerByPad, {kNoPlayer}), player(6));
    EXPECT_EQ(call_guest(gva::FindPlayerByPad, {3}), player(0));
    EXPECT_EQ(call_guest(gva::FindPlayerByPad, {1}), player(2));
    EXPECT_EQ(call_guest(gva::FindPlayerByPad, {0}), 0u);
    set_active(6, 0);
    EXPECT_EQ(call_guest(gva::PlayerInactive, {player(6)}), 1u);
    EXPECT_EQ(call_guest(gva::PlayerInactive, {player(7)}), 0u);
}
}  // namespace
