/*
 * Checks guest routines that put a player into a state, hand him the ball or cancel a planned
 * move. SetPlayerState is faked, so the state tests compare the argument words it received and the
 * record keeps only what the routine itself wrote. Random numbers are queued beforehand, and the
 * recorded bounds show whether a draw was made and from what range. Several tests rely on what an
 * earlier call left in the record, so the order of the steps within a test matters.
 */
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

using namespace player_record;
using namespace match_test;

class KeeperStates : public KeeperTest {
protected:
    static constexpr uint32_t kPlayer = 4;
    // Every SetPlayerState call's (player, state, force, hold, reset).
    std::vector<std::vector<uint32_t>> states() const {
        std::vector<std::vector<uint32_t>> v;
        for (const GuestCall& c : calls.of(gva::SetPlayerState)) v.push_back(c.words);
        return v;
    }
    // The argument words of a plain state change, with force and hold 0 and reset 1. A routine
    // that passes any other combination fails the comparison.
    static std::vector<uint32_t> set(uint32_t player, uint32_t state) { return {player_at(player), state, 0, 0, 1}; }
};

TEST_F(KeeperStates, ConcededStateDrawnByWeightOnceAndGuarded) {
    struct Case {
        // The bound of 4 is the sum of the weights: draw 0 falls to the first state, with weight
        // 1, and draws 1 to 3 to the second, with weight 3.
        uint32_t draw, state;
    } cases[] = {{0, kConcededA}, {1, kConcededB}, {2, kConcededB}, {3, kConcededB}};
    for (const Case& c : cases) {
        calls.clear();
        random.bounds.clear();
        // Storing the flags afresh removes the guard bit left by the pass before, which would stop
        // the routine. The 0x100 shows that the guard is added without disturbing other bits.
        store32(player(kPlayer) + kFlags, 0x100);
        random.queue({c.draw});
        call_guest_v(gva::PickConcededStateOnce, {player(kPlayer)});
        EXPECT_EQ(random.bounds, (std::vector<uint32_t>{4})) << "draw " << c.draw;
        EXPECT_EQ(states(), (std::vector<std::vector<uint32_t>>{set(kPlayer, c.state)})) << "draw " << c.draw;
        // The guard bit is set whatever the state did (the fake changes nothing).
        EXPECT_EQ(load32(player(kPlayer) + kFlags), 0x101u);
    }
    // Guarded: neither handler sets a state or draws.
    calls.clear();
    // The flags still hold 0x101 from the last pass, and that is what guards both calls.
    call_guest_v(gva::PickConcededStateOnce, {player(kPlayer)});
    call_guest_v(gva::SetState294UnlessFlagged, {player(kPlayer)});
    EXPECT_EQ(calls.count(gva::SetPlayerState), 0u);
    EXPECT_EQ(calls.count(gva::RandomBelow), 0u);
}

TEST_F(KeeperStates, ScorersStateRepeatsWhileUnguarded) {
    // This handler tests the guard bit but does not set it, so three calls give three identical
    // state changes.
    for (int i = 0; i < 3; ++i) call_guest_v(gva::SetState294UnlessFlagged, {player(kPlayer)});
    EXPECT_EQ(states(), (std::vector<std::vector<uint32_t>>(3, set(kPlayer, 294))));
    EXPECT_EQ(load32(player(kPlayer) + kFlags), 0u);
}

TEST_F(KeeperStates, ConcededTableWithoutAPositiveTotalChangesNothing) {
    // The rows are pairs of weight and state, closed by a row with kNoPlayer as its state. The
    // totals are 0, 0 and 2 - 3 = -1. With no positive total there is no range to draw from, so
    // the guard bit must stay clear too.
    for (std::vector<uint32_t> rows : {std::vector<uint32_t>{0, kNoPlayer},
                                       std::vector<uint32_t>{0, kConcededA, 0, kConcededB, 0, kNoPlayer},
                                       std::vector<uint32_t>{2, kConcededA, static_cast<uint32_t>(-3), kConcededB, 0,
                                                             kNoPlayer}}) {
        for (uint32_t i = 0; i < rows.size(); ++i) store32(kConcededTable + 4 * i, rows[i]);
        call_guest_v(gva::PickConcededStateOnce, {player(kPlayer)});
        EXPECT_EQ(calls.count(gva::RandomBelow), 0u);
        EXPECT_EQ(calls.count(gva::SetPlayerState), 0u);
        EXPECT_EQ(load32(player(kPlayer) + kFlags), 0u);
    }
}

// ---------------------------------------------------------------------------------------------
// The helpers other parts of the title call.

TEST_F(KeeperStates, BallTakenInPhase14InOrder) {
    call_guest_v(gva::TakeBallInPhase14, {player(kPlayer)});
    // The landed owner and phase setters ran before the ball action.
    EXPECT_EQ(slot(0), kPlayer);
    // The owner and the phase are read from guest memory, since their setters run for real and so
    // do not appear in the recorded order.
    EXPECT_EQ(load32(kMatchPhase), 14u);
    EXPECT_EQ(calls.order(), (std::vector<GuestVa>{gva::ApplyBallAction, gva::SetModesByOwnerSide}));
    EXPECT_EQ(calls.of(gva::ApplyBallAction)[0].words, (std::vector<uint32_t>{player(kPlayer), 11, kNoPlayer}));
}

TEST_F(KeeperStates, BallTakenAfterOwnerAndPhase) {
    CallSpy owner(gva::SetBallOwner, 1);
    CallSpy phase(gva::SetMatchPhase, 1);
    // The check sits inside the fake because the order is what matters: at the moment the ball
    // action starts, each setter must already have been called once.
    calls.fake(gva::ApplyBallAction, 3, [&](const GuestCall&) {
        EXPECT_EQ(owner.calls().size(), 1u);
        EXPECT_EQ(phase.calls().size(), 1u);
        return 0u;
    });
    call_guest_v(gva::TakeBallInPhase14, {player(kPlayer)});
    ASSERT_EQ(owner.calls().size(), 1u);
    EXPECT_EQ(owner.calls()[0].words, (std::vector<uint32_t>{player(kPlayer)}));
    EXPECT_EQ(phase.calls()[0].words, (std::vector<uint32_t>{14}));
}

TEST_F(KeeperStates, OpposingLastPlayerBySide) {
    // Side 0 gives 21, the last record of side 1, and any other value gives 10, so 2 and
    // 0xFFFFFFFF are treated like side 1.
    for (uint32_t side : {0u, 1u, 2u, 0xFFFFFFFFu})
        EXPECT_EQ(ask(gva::GetOpposingLastPlayer, {side}), player(side != 0 ? 10 : 21)) << side;
}

TEST_F(KeeperStates, OpposingLastPlayersMoveCancelled) {
    for (uint32_t i : {10u, 21u}) {
        // The seed 7 differs from both values the reset writes, 0 and kNoPlayer, so changed and
        // untouched words can be told apart.
        for (uint32_t field : {kPlanState, kPlanFrames, kPlanDetail, kPlan724}) store32(player(i) + field, 7);
        store32(player(i) + kPlan716, 7);
    }
    // Slot 7 empty: nothing.
    call_guest_v(gva::ResetOpposingLastPlayerMove, {});
    for (uint32_t i : {10u, 21u}) EXPECT_EQ(load32(player(i) + kPlanDetail), 7u);

    set_slot(7, 3);  // side 0: the other side's last player is 21
    call_guest_v(gva::ResetOpposingLastPlayerMove, {});
    EXPECT_EQ(load32(player(21) + kPlanDetail), kNoPlayer);
    EXPECT_EQ(load32(player(21) + kPlan724), kNoPlayer);
    EXPECT_EQ(load32(player(21) + kPlanState), 0u);
    EXPECT_EQ(load32(player(21) + kPlanFrames), 0u);
    // Word 716 is not part of the reset, and neither is the last player of the shooter's own side.
    EXPECT_EQ(load32(player(21) + kPlan716), 7u);
    EXPECT_EQ(load32(player(10) + kPlanDetail), 7u);
}

TEST_F(KeeperStates, NearOrRandomStateByDistance) {
    struct Case {
        float distance;
        std::vector<uint32_t> draws;
        uint32_t state;
    } cases[] = {
        {149.0f, {}, 514},
        {150.0f, {49}, 515},  // exactly the distance: the random branch
        {150.0f, {50}, 516},
        {1000.0f, {0}, 515},
    };
    for (const Case& c : cases) {
        calls.clear();
        random.bounds.clear();
        distance = c.distance;
        for (uint32_t d : c.draws) random.queue({d});
        call_guest_v(gva::PickNearOrRandomState, {player(kPlayer), player(15)});
        // The other player comes first in the distance call, the reverse of the routine's own
        // argument order.
        EXPECT_EQ(calls.of(gva::PlayerDistance)[0].words, (std::vector<uint32_t>{player(15), player(kPlayer)}));
        EXPECT_EQ(random.bounds, c.draws.empty() ? std::vector<uint32_t>{} : std::vector<uint32_t>{100});
        EXPECT_EQ(states(), (std::vector<std::vector<uint32_t>>{set(kPlayer, c.state)})) << c.distance;
    }
}
