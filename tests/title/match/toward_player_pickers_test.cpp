// The move pickers toward another player and the hand-over of control: the other's position or
// the predicted point as the body's target, the guards on missing records, sector 0 for the
// player itself, and when the pad moves.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;
using namespace player_record;

using TowardPlayerPickersTest = MovePickerTest;

// The state in the expected call tells which table entry was chosen. Draws 0 to 4 cover the whole
// weight sum 3 + 0 + 2, so the entry of weight 0, state 42, can never come up.
TEST_F(TowardPlayerPickersTest, TowardTheOthersPosition) {
    const GuestVa p = player(1), other = player(13);
    sector = 3;
    // {3, 0, 2}: draws 0-2 the first, 3-4 the third.
    move_table(sector_table(0x2917A0, 3), 16, {{3, 41, 0}, {0, 42, 0}, {2, 43, 0}});
    for (uint32_t r = 0; r < 5; ++r)
        EXPECT_EQ(pick(gva::PickMoveByAltSector, {p, other}, {r}), (std::vector<StateCall>{{p, r < 3 ? 41u : 43u, 0, 0, 1}}));
    // Five picks have run but one bound is listed, so the log holds the last pick only; the bound
    // is the weight sum, 5.
    EXPECT_EQ(random.bounds, (std::vector<uint32_t>{5}));
    // The sector is asked for the address of the other's position inside his record, not for a
    // copy of it.
    EXPECT_EQ(the_ask(), (std::array<GuestVa, 4>{gva::TargetSectorByAltHeading, p, other + kPosition, p + kPosition}));
    // No other: no choice and no draw.
    EXPECT_TRUE(pick(gva::PickMoveByAltSector, {p, 0}, {}).empty());
    EXPECT_TRUE(calls.calls().empty());
}

TEST_F(TowardPlayerPickersTest, TowardThePredictedPoint) {
    // pointers is the base of the picker's own sector tables, mode the last argument it must hand
    // to PredictInterceptPoint.
    struct Picker {
        GuestVa routine, pointers;
        uint32_t mode;
    };
    const Picker pickers[] = {{gva::PickMoveTowardIntercept, 0x291250, 3},
                              {gva::PickMoveTowardInterceptB, 0x291830, 3},
                              {gva::PickMoveTowardComputedPoint, 0x2911C0, 4}};
    const GuestVa p = player(6), other = player(18);
    for (const Picker& k : pickers) {
        SCOPED_TRACE(testing::Message() << std::hex << k.routine);
        // Each sector's table holds one move whose state is 50 + s, so the state alone tells which
        // sector was used: 2 gives 52.
        for (uint32_t s = 0; s < 4; ++s) move_table(sector_table(k.pointers, s), 16, {{1, 50 + s, 0}});
        sector = 2;
        EXPECT_EQ(pick(k.routine, {p, other}, {0}), (std::vector<StateCall>{{p, 52, 0, 0, 1}}));
        const std::vector<GuestCall> predicted = calls.of(gva::PredictInterceptPoint);
        ASSERT_EQ(predicted.size(), 1u);
        EXPECT_EQ(predicted[0].word(1), p);
        EXPECT_EQ(predicted[0].word(2), other);
        EXPECT_EQ(predicted[0].word(3), k.mode);
        ASSERT_EQ(asks.size(), 1u);
        EXPECT_EQ(asks[0].target, predicted[0].word(0));  // the predicted point, as written
        EXPECT_EQ(asks[0].x, meet[0]);
        EXPECT_EQ(asks[0].z, meet[2]);
        EXPECT_EQ(asks[0].from, p + kPosition);
        // Either record 0: no call at all.
        for (const auto& [a, b] : {std::pair{p, GuestVa{0}}, {GuestVa{0}, other}}) {
            EXPECT_TRUE(pick(k.routine, {a, b}, {}).empty());
            EXPECT_TRUE(calls.calls().empty());
        }
    }
    // The player toward itself: still predicted, then sector 0 unasked.
    EXPECT_EQ(pick(gva::PickMoveTowardComputedPoint, {p, p}, {0}), (std::vector<StateCall>{{p, 50, 0, 0, 1}}));
    EXPECT_EQ(calls.count(gva::PredictInterceptPoint), 1u);
    // sector is still 2, which would give state 52; the state 50 above therefore comes from the
    // table of sector 0.
    EXPECT_TRUE(asks.empty());
}

TEST_F(TowardPlayerPickersTest, HandOverMovesThePadOnlyForFlagOneAndAnUnpaddedPlayer) {
    const GuestVa from = player(2), to = player(5);
    // pad is what the receiving player holds before the call. Pad 0 counts as a pad just like 1;
    // kNoPlayer marks a player without one.
    struct Case {
        uint32_t pad, flag;
        bool moves;
    };
    calls.fake(gva::TransferPlayerControl, 3);
    for (const Case c : {Case{kNoPlayer, 1, true}, Case{kNoPlayer, 0, false}, Case{kNoPlayer, 2, false},
                         Case{1, 1, false}, Case{0, 1, false}}) {
        calls.clear();
        store32(to + kPad, c.pad);
        // Both words start at 7, so the 1 stored for the receiver and the giver's untouched word
        // both show.
        store32(to + kHandOver, 7);
        store32(from + kHandOver, 7);
        call_guest_v(gva::HandOverControl, {from, to, c.flag});
        EXPECT_EQ(load32(to + kHandOver), 1u);
        EXPECT_EQ(load32(from + kHandOver), 7u);
        const std::vector<GuestCall> moved = calls.of(gva::TransferPlayerControl);
        ASSERT_EQ(moved.size(), c.moves ? 1u : 0u) << c.pad << " " << c.flag;
        if (c.moves) {
            // The receiver comes first here, the reverse of HandOverControl's own from, to order.
            EXPECT_EQ(moved[0].words, (std::vector<uint32_t>{to, from, kNoPlayer}));
        }
    }
}
}  // namespace
