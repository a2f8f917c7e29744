// The planned-move handler: the quiet situations, the pending move's countdown and start, the
// close-range take in the open phases, the contact tests on the two parts, the statistic and the
// fast ball's effect, the ball-action and take outcomes with their camera shots, side modes and
// flow marker.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/match/state/state_names.h"


namespace {
using namespace match_test;
using namespace player_record;

// Both radii are written as raw float bits because the contact test receives its radius as an
// argument word. 0x42140000 is 32 x 1.15625 = 37.0, and 0x41940000 is 16 x 1.15625 = 18.5, exactly
// half of it.
constexpr uint32_t kClose = 0x42140000, kNear = 0x41940000;  // 37.0, 18.5
// Bits of the kFlags word that decide what a contact leads to. The tests combine them to show
// precedence: close range shuts out the near tests in phases 2 to 4, and the ball action wins over
// the take.
constexpr uint32_t kCloseRange = 0x400000, kAction = 0x10000, kTake = 0x8000;

class PlannedMoveTest : public QuietHandlerTest {
protected:
    static constexpr uint32_t kMover = 14;  // side 1
    GuestVa p() const { return player(kMover); }
    // The two part numbers, 21 and 9, differ so that a recorded contact test shows which of the
    // two plan words it came from.
    void SetUp() override {
        QuietHandlerTest::SetUp();
        store32(kMatchSituation, 3);
        phase = 2;
        store32(p() + kPlanDetail, 21);
        store32(p() + kPlan724, 9);
    }
    // Puts the move past its countdown: 0x8 is the value the countdown test finds in kFlags2 once
    // the state has been entered. Both words are overwritten whole, so bits from an earlier case
    // do not carry over.
    void under_way(uint32_t flags) const {
        store32(p() + kFlags2, 0x8);
        store32(p() + kFlags, flags);
    }
    void run() const { handle(gva::ExecutePlannedMove, p()); }
    // The contact tests made, as (part, radius) pairs.
    std::vector<std::vector<uint32_t>> contacts() const {
        // The player word is checked here for each contact, so the callers need compare only part
        // and radius.
        std::vector<std::vector<uint32_t>> v;
        for (const GuestCall& c : calls.of(gva::PlayerBallContact)) {
            EXPECT_EQ(c.word(0), p());
            v.push_back({c.word(1), c.word(2)});
        }
        return v;
    }
    // The calls from the first of `from` on.
    std::vector<GuestVa> order_from(GuestVa from) const {
        // Gives an empty list when `from` was not called at all. Callers use it to skip the reads
        // at the start of the handler and compare just the outcome's calls.
        std::vector<GuestVa> v = calls.order();
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i] == from) return {v.begin() + static_cast<long>(i), v.end()};
        return {};
    }
};

TEST_F(PlannedMoveTest, QuietSituationsDoNothingNotEvenTheMovementStep) {
    // A move is pending with a countdown of 0, so in another situation the first run would start
    // it. Here three reads are all that may happen.
    store32(p() + kPlanState, 320);
    for (uint32_t situation : {1u, 17u, 18u, 19u}) {
        store32(kMatchSituation, situation);
        calls.clear();
        run();
        EXPECT_EQ(calls.order(), (std::vector<GuestVa>{gva::GetMatchPhase, gva::GetMatchSituation, gva::GetBallMode}))
            << situation;
    }
    EXPECT_EQ(load32(p() + kPlanFrames), 0u);
}

TEST_F(PlannedMoveTest, APendingCountdownOfNGivesNPlusOneFramesOfRunningThenTheState) {
    // With n = 3, three runs count 3 down to 0 without entering the state, and the fourth enters
    // it. The movement step runs in that fourth frame too, hence n + 1 = 4 calls. With n = 0 the
    // first run starts the move.
    for (uint32_t n : {0u, 3u}) {
        SCOPED_TRACE(n);
        store32(p() + kFlags2, 0);
        store32(p() + kPlanState, 320);
        store32(p() + kPlanFrames, n);
        states.clear();
        calls.clear();
        for (uint32_t frame = 0; frame < n; ++frame) run();
        EXPECT_TRUE(states.empty());
        EXPECT_EQ(load32(p() + kPlanFrames), 0u);
        run();
        EXPECT_EQ(calls.count(gva::ApplyPlayerMoveMode), n + 1);
        EXPECT_EQ(states, (std::vector<StateCall>{{p(), 320, 0, 0, 1}}));
        EXPECT_EQ(load32(p() + kPlanState), 0u);
        EXPECT_EQ(load32(p() + kPlanFrames), 0u);
        EXPECT_EQ(load32(p() + kFlags2), 0x8u);
        EXPECT_TRUE(contacts().empty());
    }
    // No move planned: only the movement step.
    store32(p() + kFlags2, 0);
    // The plan state is 0 here, left so by the last start in the loop. A countdown of 5 without a
    // planned state must therefore stay at 5.
    store32(p() + kPlanFrames, 5);
    calls.clear();
    run();
    EXPECT_EQ(load32(p() + kPlanFrames), 5u);
    EXPECT_EQ(calls.count(gva::ApplyPlayerMoveMode), 1u);
}

TEST_F(PlannedMoveTest, CloseRangeOnlyInPhases234WithItsFlagAndNoFallbackToTheNearTests) {
    for (uint32_t ph : {1u, 2u, 3u, 4u, 5u, 14u}) {
        SCOPED_TRACE(ph);
        phase = ph;
        under_way(kCloseRange | kTake);
        calls.clear();
        run();
        // The contact tests miss here, so the list shows each test tried. In phases 2 to 4 the
        // close-range miss ends the matter, although kTake is set as well. In phases 1, 5 and 14
        // the close-range flag is passed over and both parts are tried at 18.5.
        const std::vector<std::vector<uint32_t>> want =
            ph >= 2 && ph <= 4 ? std::vector<std::vector<uint32_t>>{{21, kClose}}
                               : std::vector<std::vector<uint32_t>>{{21, kNear}, {9, kNear}};
        EXPECT_EQ(contacts(), want);
    }
}

TEST_F(PlannedMoveTest, CloseRangeTakeInItsOrderAndWithoutTheCameraInSituation22) {
    // Hits at the 37.0 radius alone, so the outcome can come from nothing but the close-range
    // test.
    contact = [](uint32_t part, uint32_t radius) { return radius == kClose ? 1u : 0u; };
    attacking = 1;
    for (uint32_t situation : {3u, 22u}) {
        SCOPED_TRACE(situation);
        store32(kMatchSituation, situation);
        under_way(kCloseRange);
        calls.clear();
        run();
        // This path asks for the attacking side twice, once before each SetSideModes, and counts
        // pads for the mover's own side. The ordinary take asks a third time and counts for the
        // attacking side. No statistic is added here.
        std::vector<GuestVa> want = {gva::PlayerBallContact, gva::PlayBallStrikeCues, gva::TakeBallInPhase14};
        if (situation != 22) want.insert(want.end(), {gva::GetRefreshRate, gva::SetCameraShotDelay, gva::SetPendingCameraShot});
        want.insert(want.end(), {gva::GetAttackingSide, gva::SetSideModes, gva::GetAttackingSide, gva::SetSideModes,
                                 gva::CountControlledSidePlayers, gva::GetRefreshRate, gva::SetFlowMarker});
        EXPECT_EQ(order_from(gva::PlayerBallContact), want);
        EXPECT_EQ(calls.of(gva::PlayBallStrikeCues)[0].words, (std::vector<uint32_t>{p(), 0}));
        EXPECT_EQ(calls.of(gva::TakeBallInPhase14)[0].word(0), p());
        if (situation != 22) {
            EXPECT_EQ(calls.of(gva::SetCameraShotDelay)[0].word(0), 60u);
            EXPECT_EQ(calls.of(gva::SetPendingCameraShot)[0].word(0), gva::CameraShotBehindGoal);
        }
        EXPECT_EQ(calls.of(gva::SetSideModes)[0].words, (std::vector<uint32_t>{14, 1}));
        EXPECT_EQ(calls.of(gva::SetSideModes)[1].words, (std::vector<uint32_t>{14, 0}));
        EXPECT_EQ(calls.of(gva::CountControlledSidePlayers)[0].word(0), 1u);  // the mover's own side
        EXPECT_EQ(calls.of(gva::SetFlowMarker)[0].word(0), 180u);
        EXPECT_EQ(calls.count(gva::AddSideStat), 0u);
    }
}

TEST_F(PlannedMoveTest, TheBallOwnerAndAPlayerWithoutOutcomeFlagsTestNothing) {
    under_way(kTake);
    owner_player = p();
    run();
    EXPECT_TRUE(contacts().empty());
    owner_player = player(2);
    // The owner is now another player, so the missing contact tests come from the flags: 0x1 and
    // 0x4 are none of the three outcome bits.
    under_way(0x1 | 0x4);
    run();
    EXPECT_TRUE(contacts().empty());
}

TEST_F(PlannedMoveTest, ContactOnTheFirstPartOrOnlyAfterAMissTheSecond) {
    const struct {
        uint32_t hits;  // bit 0: part +720 meets the ball, bit 1: part +724
        std::vector<std::vector<uint32_t>> tests;
        bool contact;
    } cases[] = {{0, {{21, kNear}, {9, kNear}}, false},
                 {1, {{21, kNear}}, true},
                 {2, {{21, kNear}, {9, kNear}}, true},
                 {3, {{21, kNear}}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hits);
        // For hits = 2, part 21 gives 2 & 1 = 0 and part 9 gives 2 >> 1 & 1 = 1, so both parts are
        // tried. For hits = 3 the first part already meets the ball and the second is not asked.
        contact = [&](uint32_t part, uint32_t) { return (part == 21 ? c.hits & 1 : c.hits >> 1 & 1); };
        under_way(kAction);
        calls.clear();
        run();
        EXPECT_EQ(contacts(), c.tests);
        EXPECT_EQ(calls.count(gva::AddSideStat), c.contact ? 1u : 0u);
        if (c.contact) {
            // The first word is -99 as a signed number. One contact adds one statistic, whichever
            // part made it.
            EXPECT_EQ(calls.of(gva::AddSideStat)[0].words, (std::vector<uint32_t>{0xFFFFFF9D, 3, 1}));
        }
    }
}

TEST_F(PlannedMoveTest, TheSpeedEffectOnlyInMode16ForABallStrictlyFasterThanTheThreshold) {
    contact = [](uint32_t, uint32_t) { return 1u; };
    // The comparison is strict: 5.0 gives no effect and 5.0001 does. A NaN speed fails it and
    // gives none. The speed is measured in mode 16 alone, while the statistic is added in each
    // case, effect or not.
    frame_step = 0.5f;  // times 10.0: 5.0
    const struct {
        uint32_t mode;
        float speed;
        bool effect;
    } cases[] = {{16, 5.0f, false}, {16, 5.0001f, true}, {16, 4.0f, false}, {15, 50.0f, false},
                 {16, std::nanf(""), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.speed);
        ball_mode = c.mode;
        ball_speed = c.speed;
        under_way(kAction);
        calls.clear();
        run();
        EXPECT_EQ(calls.count(gva::SwitchToBallEffect72), c.effect ? 1u : 0u);
        EXPECT_EQ(calls.count(gva::Vec3Length), c.mode == 16 ? 1u : 0u);
        if (c.mode == 16) {
            EXPECT_EQ(calls.of(gva::Vec3Length)[0].word(0), kBallVec9);
        }
        EXPECT_EQ(calls.count(gva::AddSideStat), 1u);
    }
}

TEST_F(PlannedMoveTest, BallActionOutcomeWinsOverTheTake) {
    contact = [](uint32_t, uint32_t) { return 1u; };
    // With both flags set, a single flag test appears after the statistic: the action bit is found
    // first and the take bit is not asked. The second word of the strike cues tells the outcomes
    // apart: 0 for the close-range take, 1 here, 2 for the ordinary take.
    under_way(kAction | kTake);
    run();
    EXPECT_EQ(order_from(gva::AddSideStat),
              (std::vector<GuestVa>{gva::AddSideStat, gva::ObjTestFlags, gva::PlayBallStrikeCues,
                                    gva::ReleaseSlot3And4Players, gva::SetMatchPhase, gva::ApplyBallAction,
                                    gva::SetCameraShotDelay, gva::SetPendingCameraShot}));
    EXPECT_EQ(calls.of(gva::PlayBallStrikeCues)[0].words, (std::vector<uint32_t>{p(), 1}));
    EXPECT_EQ(phase, 2u);
    EXPECT_EQ(calls.of(gva::ApplyBallAction)[0].words, (std::vector<uint32_t>{p(), 9, 0xFFFFFFFF}));
    EXPECT_EQ(calls.of(gva::SetCameraShotDelay)[0].word(0), 40u);
    EXPECT_EQ(calls.of(gva::SetPendingCameraShot)[0].word(0), gva::CameraShotViewWordBall);
    EXPECT_EQ(calls.count(gva::TakeBallInPhase14), 0u);
}

TEST_F(PlannedMoveTest, TakeOutcomePicksAgainstAPlayerOwnerAndLeavesSidesAloneInSituation22) {
    contact = [](uint32_t, uint32_t) { return 1u; };
    attacking = 0;
    for (uint32_t situation : {3u, 22u}) {
        // Only an owner that is a player leads to a second owner read and PickMoveBySector. With
        // no owner, or with the extra record, the take goes straight on to TakeBallInPhase14.
        for (GuestVa owner : {player(3), static_cast<GuestVa>(0), kExtra}) {
            SCOPED_TRACE(testing::Message() << situation << " owner " << std::hex << owner);
            store32(kMatchSituation, situation);
            owner_player = owner;
            under_way(kTake);
            calls.clear();
            run();
            // Two flag tests: the action bit fails, then the take bit passes. The camera calls
            // stay in situation 22, unlike in the close-range take, which leaves them out there.
            // Situation 22 drops the side modes and the flow marker.
            std::vector<GuestVa> want = {gva::ObjTestFlags, gva::ObjTestFlags, gva::PlayBallStrikeCues,
                                         gva::GetBallOwnerPlayer};
            if (owner == player(3)) want.insert(want.end(), {gva::GetBallOwnerPlayer, gva::PickMoveBySector});
            want.insert(want.end(), {gva::TakeBallInPhase14, gva::GetRefreshRate, gva::SetCameraShotDelay,
                                     gva::SetPendingCameraShot, gva::ReleaseSlot3And4Players});
            if (situation != 22)
                want.insert(want.end(), {gva::GetAttackingSide, gva::SetSideModes, gva::GetAttackingSide,
                                         gva::SetSideModes, gva::GetAttackingSide, gva::CountControlledSidePlayers,
                                         gva::GetRefreshRate, gva::SetFlowMarker});
            EXPECT_EQ(order_from(gva::SwitchToBallEffect72).size(), 0u);
            std::vector<GuestVa> got = order_from(gva::AddSideStat);
            ASSERT_FALSE(got.empty());
            // The statistic heads the list and is not part of the outcome compared, so it is taken
            // off once the list is known not to be empty.
            got.erase(got.begin());
            EXPECT_EQ(got, want);
            EXPECT_EQ(calls.of(gva::PlayBallStrikeCues)[0].words, (std::vector<uint32_t>{p(), 2}));
            if (owner == player(3)) {
                EXPECT_EQ(calls.of(gva::PickMoveBySector)[0].words, (std::vector<uint32_t>{p(), player(3)}));
            }
            EXPECT_EQ(calls.of(gva::SetPendingCameraShot)[0].word(0), gva::CameraShotBehindGoal);
        }
    }
}

TEST_F(PlannedMoveTest, FlowMarkerIsSixSecondsOrHalfOfItByTheSidesPads) {
    contact = [](uint32_t, uint32_t) { return 1u; };
    attacking = 1;
    // At 60 Hz six seconds are 6 x 60 = 360 frames, and without pads half of that, 180. At 50 Hz
    // they are 300 and 150. Two pads give the full length just as one does. The camera delay is
    // one second, the rate itself.
    const struct {
        uint32_t rate, pads, marker;
    } cases[] = {{60, 1, 360}, {60, 0, 180}, {50, 2, 300}, {50, 0, 150}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.pads << " pads");
        refresh = c.rate;
        controlled[1] = c.pads;
        under_way(kTake);
        calls.clear();
        run();
        EXPECT_EQ(calls.of(gva::CountControlledSidePlayers)[0].word(0), 1u);  // the attacking side, asked last
        EXPECT_EQ(calls.of(gva::SetFlowMarker)[0].word(0), c.marker);
        EXPECT_EQ(calls.of(gva::SetCameraShotDelay)[0].word(0), c.rate);
    }
}
}  // namespace
