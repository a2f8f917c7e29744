/*
 * Pins down how a goalkeeper's decision routines choose between running out, covering the goal,
 * blocking and guarding it. In the KeeperDefence tests, table rows and direct stores set up guest
 * memory and the answers of faked routines; a routine then runs for the keeper, and its calls and
 * the fields it wrote are compared with what is expected. Fields are seeded with odd values first,
 * so that an unwanted write shows. Cases of one test share the fakes and the guest memory, which
 * is why the loops clear the recorded calls and set their inputs again. The last test follows the
 * block state over twenty frames.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

#include "tests/title/match/match_fixture.h"

using namespace player_record;
using namespace match_test;
using match_block::ball_vec;
using match_block::kPhaseTicks;
using match_block::kPlannedSteps;
using match_block::kStepsSinceAction;

namespace {
// Period 0: side 0's goal at x = -1800 (end sign -1). The keeper of side 0, an opponent and a
// team-mate of his.
constexpr uint32_t kKeeper = 0, kOpponent = 16, kMate = 4;
// Block state -1 as the unsigned word that load32 returns.
constexpr uint32_t kBlocking = 0xFFFFFFFF;
// Every ordered comparison with this is false, so a routine that only rejected t < 0 would let it
// through. The cases below expect it to count as no meeting.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The speed of a prediction: the frame step times 270.0 and 0.5, as the x87 works it out.
const uint32_t kSpeedBits = fw(static_cast<float>(static_cast<double>(kKeeperFrameStep) * 270.0 * 0.5));
}  // namespace

// Starts in phase 3, so a goal defence that is given no other phase takes its general branch and
// not the phase 4 run out.
class KeeperDefence : public KeeperTopTest {
protected:
    void SetUp() override {
        KeeperTopTest::SetUp();
        fake_keeper_routines();
        store32(kMatchPhase, 3);
    }
    static GuestVa keeper() { return player(kKeeper); }
    // An index of -1 becomes 0xFFFFFFFF in the slot, which the routines are expected to read as no
    // owner.
    static void set_owner(int32_t index) { set_slot(0, static_cast<uint32_t>(index)); }
    uint32_t run(GuestVa va) { return ask(va, {keeper()}); }
};

// ---------------------------------------------------------------------------------------------
// DecideInterceptRun: its tests in order, the first failure answering 0 with the run time cleared.
TEST_F(KeeperDefence, InterceptRunTestsInOrder) {
    // The defaults describe a run that starts, so a row names only what it changes. A row that
    // fails for one reason must keep the other inputs acceptable, or it no longer shows which test
    // rejected it.
    struct Case {
        const char* what;
        uint32_t phase = 3;
        std::deque<uint32_t> modes{0, 0};
        int32_t plan = 0;
        float time_before = 0.0f;
        std::array<float, 3> meet{-1600.0f, 30.0f, 100.0f};
        float t = 12.0f, run_time = 20.4f;
        uint32_t crowd = 0;
        float pos_z = 0.0f;
        uint32_t result = 1;
        bool predicts = true;
        float time_after = 20.0f;  // the run time rounded in place
    };
    std::vector<Case> cases;
    auto add = [&](const char* what, auto&& change) {
        Case c;
        c.what = what;
        change(c);
        cases.push_back(c);
    };
    // A rejected run must also clear the run time: the prediction has been given the address of
    // that field and may have filled it, and a positive value left there would look like a run in
    // progress.
    auto fails = [](Case& c) {
        c.result = 0;
        c.time_after = 0.0f;
    };
    // With a move above 0 and a positive run time the answer is 1 straight away: no prediction is
    // made, and the 5.0 stays instead of being replaced by 20.0.
    add("a run under way", [](Case& c) {
        c.plan = 3;
        c.time_before = 5.0f;
        c.predicts = false;
        c.time_after = 5.0f;
    });
    add("the run starts", [](Case&) {});
    add("t below 0", [&](Case& c) { c.t = -0.5f, fails(c); });
    add("t not a number", [&](Case& c) { c.t = kNaN, fails(c); });
    add("t exactly 0", [](Case& c) { c.t = 0.0f; });
    add("on the goal line", [](Case& c) { c.meet[0] = -1800.0f; });
    add("behind the goal line", [&](Case& c) { c.meet[0] = -1800.5f, fails(c); });
    // The limit itself is rejected. The meeting point has to lie nearer the goal line at -1800, so
    // -1413.0 fails and -1413.5 passes.
    add("at the inner limit outside phase 6", [&](Case& c) { c.meet[0] = -1413.0f, fails(c); });
    add("beyond it", [](Case& c) { c.meet[0] = -1413.5f; });
    add("phase 6: 1494 is the limit", [&](Case& c) { c.phase = 6, c.meet[0] = -1494.0f, fails(c); });
    // -1450 would pass outside phase 6, being beyond -1413, but falls short of the -1494 that
    // phase 6 asks for.
    add("phase 6: 1450", [&](Case& c) { c.phase = 6, c.meet[0] = -1450.0f, fails(c); });
    add("phase 6: beyond 1494", [](Case& c) { c.phase = 6, c.meet[0] = -1494.5f; });
    // The keeper is moved to z = -600 so that the point is only some 57 away from him. From z = 0
    // it would be over 500 away and fail the distance test, hiding that a half-width of exactly
    // 648 is accepted.
    add("at the box's half-width", [](Case& c) { c.meet[2] = -648.0f, c.pos_z = -600.0f; });
    add("beyond it", [&](Case& c) { c.meet[2] = 648.5f, fails(c); });
    add("no running time", [&](Case& c) { c.run_time = 0.0f, fails(c); });
    add("no meeting (-1.0)", [&](Case& c) { c.run_time = -1.0f, fails(c); });
    // A positive run time alone does not make a run under way. With the move at 0 or below, the
    // prediction is made again and the 5.0 is overwritten by the rounded 20.0.
    add("a run time with move 0 decides in full", [](Case& c) { c.time_before = 5.0f; });
    add("a run time with a negative move too", [](Case& c) { c.time_before = 5.0f, c.plan = -1; });
    // A single other player near the point is enough to call the run off, unless the ball mode is
    // one of the four in the loop below.
    add("crowded in mode 0", [&](Case& c) { c.crowd = 1, fails(c); });
    add("crowded in mode 2", [&](Case& c) { c.crowd = 2, c.modes = {2, 2}, fails(c); });
    for (const uint32_t m : {1u, 3u, 16u, 18u})
        add("crowded in an allowed mode", [m](Case& c) { c.crowd = 1, c.modes = {m, m}; });
    // Keeper and meeting point differ only in z here, so pos_z is the exact distance: 500 is
    // already too far, 499 is not.
    add("the meeting point 500 away", [&](Case& c) { c.meet = {-1600.0f, 0.0f, 0.0f}, c.pos_z = 500.0f, fails(c); });
    add("499 away", [](Case& c) { c.meet = {-1600.0f, 0.0f, 0.0f}, c.pos_z = 499.0f; });
    // The ball mode is asked for twice, and 14 stops the run only in the second answer. The two
    // rows swap the same pair of answers, so a routine that kept the first answer for both tests
    // would fail them.
    add("mode 14 at the second look", [&](Case& c) { c.modes = {0, 14}, fails(c); });
    add("mode 14 only at the first", [](Case& c) { c.modes = {14, 0}; });

    // Answers for GetBallMode in the order they are asked for; once they run out the answer is 0.
    // The fake holds a reference, so each case can refill the queue without installing the fake
    // again.
    std::deque<uint32_t> modes;
    calls.fake(gva::GetBallMode, 0, [&modes](const GuestCall&) {
        const uint32_t m = modes.empty() ? 0 : modes.front();
        if (!modes.empty()) modes.pop_front();
        return m;
    });
    for (Case& c : cases) {
        calls.clear();
        reset_player(keeper(), kKeeper, 0);
        set_position(keeper(), -1600.0f, 0.0f, c.pos_z);
        store32(kMatchPhase, c.phase);
        store32(keeper() + kPlanState, static_cast<uint32_t>(c.plan));
        guest_store<float>(keeper() + kTime464, c.time_before);
        // Recognisable values, so that the checks below can tell a target left alone from one that
        // was overwritten.
        set_target(keeper(), 7.0f, 8.0f, 9.0f);
        meet = c.meet;
        meet_t = c.t;
        run_time = c.run_time;
        crowd = c.crowd;
        modes = c.modes;
        EXPECT_EQ(run(gva::DecideInterceptRun), c.result) << c.what;
        EXPECT_EQ(calls.count(gva::PredictBallInterception), c.predicts ? 1u : 0u) << c.what;
        EXPECT_EQ(f(keeper() + kTime464), c.time_after) << c.what;
        // A run that starts copies the meeting point bit for bit and plans the reach last. The
        // plan gets the prediction's t (12 by default) and the point's height, not the run time of
        // 20.
        if (c.result == 1 && c.predicts) {
            EXPECT_EQ(words(keeper() + kTarget, 3), (std::vector<uint32_t>{fw(c.meet[0]), fw(c.meet[1]), fw(c.meet[2])}))
                << c.what;
            EXPECT_EQ(calls.order().back(), gva::PlanReachMoveByHeight) << c.what;
            ASSERT_EQ(calls.count(gva::RunToTarget), 1u) << c.what;
            const GuestCall plan = calls.of(gva::PlanReachMoveByHeight).at(0);
            EXPECT_EQ(plan.words, (std::vector<uint32_t>{keeper(), fw(c.t), fw(c.meet[1])})) << c.what;
        } else {
            // This side also holds the run under way, which answers 1 but neither steers again nor
            // moves the target.
            EXPECT_EQ(calls.count(gva::RunToTarget), 0u) << c.what;
            EXPECT_EQ(f(keeper() + kTarget), 7.0f) << c.what;
        }
    }
}

TEST_F(KeeperDefence, InterceptRunAsksThePredictionWithItsArguments) {
    set_position(keeper(), -1600.0f, 0.0f, 0.0f);
    meet = {-1600.0f, 0.0f, 10.0f};
    meet_t = 3.0f;
    run_time = 4.0f;
    EXPECT_EQ(run(gva::DecideInterceptRun), 1u);
    const GuestCall p = calls.of(gva::PredictBallInterception).at(0);
    EXPECT_EQ(p.word(0), keeper());
    EXPECT_EQ(p.word(1), kSpeedBits);
    EXPECT_EQ(p.word(2), fw(250.0f));
    EXPECT_EQ(p.word(3), fw(74.0f));
    EXPECT_EQ(p.word(5), keeper() + kTime464);
    EXPECT_EQ(p.word(6), fw(5.0f));
    const GuestCall near = calls.of(gva::CountPlayersNearPoint).at(0);
    EXPECT_EQ(near.word(0), keeper());
    // The crowd is counted around the very vector the prediction filled, so both calls must
    // receive the same address. The run time goes straight into the player's field through word 5.
    EXPECT_EQ(near.word(1), p.word(4));
    EXPECT_EQ(near.word(2), fw(250.0f));
}

// ---------------------------------------------------------------------------------------------
// DecideGoalDefence.
TEST_F(KeeperDefence, GoalDefencePhase4BranchNeedsItsConditionsInOrder) {
    struct Case {
        const char* what;
        int32_t owner;
        uint32_t phase, flags, box;
        bool branch;
        // The box is tested last: a row that fails on owner, phase or flag must not reach it. That
        // count separates a failed box test (1) from an earlier failure (0).
        unsigned box_tests;
    };
    const Case cases[] = {
        {"all four", kOpponent, 4, 0x40000000, 1, true, 1},
        {"no owner", -1, 4, 0x40000000, 1, false, 0},
        {"phase 3", kOpponent, 3, 0x40000000, 1, false, 0},
        {"the owner without the bit", kOpponent, 4, 0x20000000, 1, false, 0},
        {"vector 6 outside the box", kOpponent, 4, 0x40000000, 0, false, 1},
        {"a team-mate owning it counts too", kMate, 4, 0x40000000, 1, true, 1},
    };
    for (const Case& c : cases) {
        calls.clear();
        set_owner(c.owner);
        store32(kMatchPhase, c.phase);
        store32(player(kOpponent) + kFlags, c.flags);
        // Both players get the same flags, so the row's bit is always on whoever owns the ball.
        store32(player(kMate) + kFlags, c.flags);
        end_box = c.box;
        // A positive run time keeps the phase 4 branch down to one call, the checked approach,
        // which makes it easy to tell from the general branch that starts with FaceBallOrOwner.
        guest_store<float>(keeper() + kTime464, 2.0f);
        run(gva::DecideGoalDefence);
        EXPECT_EQ(calls.count(gva::IsBallTargetInEndBox), c.box_tests) << c.what;
        if (c.box_tests != 0) {
            EXPECT_EQ(calls.of(gva::IsBallTargetInEndBox)[0].word(0), 0u) << c.what;
        }
        if (c.branch) {
            // keeper_calls() leaves out the box test, which did run in these rows; it is counted
            // separately above.
            EXPECT_EQ(keeper_calls(), std::vector<GuestVa>{gva::ApproachTargetChecked}) << c.what;
        } else {
            EXPECT_EQ(keeper_calls().front(), gva::FaceBallOrOwner) << c.what;
        }
    }
}

TEST_F(KeeperDefence, GoalDefenceRunOut) {
    set_owner(kOpponent);
    store32(kMatchPhase, 4);
    store32(player(kOpponent) + kFlags, 0x40000000);
    end_box = 1;
    guest_store<float>(kStepsSinceAction, 12.0f);
    // With 12 steps gone and 30 planned, the prediction below is expected to get the difference,
    // 18.
    guest_store<float>(kPlannedSteps, 30.0f);
    set_target(keeper(), 1.0f, 2.0f, 3.0f);

    // A positive run time: the checked approach goes on, no new target.
    guest_store<float>(keeper() + kTime464, 0.5f);
    run(gva::DecideGoalDefence);
    EXPECT_EQ(keeper_calls(), std::vector<GuestVa>{gva::ApproachTargetChecked});
    EXPECT_EQ(calls.of(gva::ApproachTargetChecked)[0].words, (std::vector<uint32_t>{keeper(), 0}));
    EXPECT_EQ(f(keeper() + kTarget), 1.0f);

    struct Case {
        const char* what;
        float r;
        bool meets;
    };
    for (const Case c : {Case{"a meeting", 0.0f, true}, Case{"a later one", 9.0f, true}, Case{"none", -0.25f, false},
                         Case{"not a number", kNaN, false}}) {
        calls.clear();
        // Has to be cleared for each case, since a positive run time ends in the checked approach
        // before any prediction is made.
        guest_store<float>(keeper() + kTime464, 0.0f);
        set_target(keeper(), 1.0f, 2.0f, 3.0f);
        meet = {-1650.0f, 44.0f, -20.0f};
        meet_t = c.r;
        run_time = 6.0f;
        run(gva::DecideGoalDefence);
        const GuestCall p = calls.of(gva::PredictBallInterception).at(0);
        // Word 4 is compared with itself, which leaves the address of the result vector open while
        // the other words are fixed.
        EXPECT_EQ(p.words, (std::vector<uint32_t>{keeper(), kSpeedBits, fw(18.0f), fw(7.0f), p.word(4),
                                                   keeper() + kTime464, 0}))
            << c.what;
        if (c.meets) {
            EXPECT_EQ(keeper_calls(), (std::vector<GuestVa>{gva::PredictBallInterception, gva::PlanReachMoveByHeight}))
                << c.what;
            EXPECT_EQ(words(keeper() + kTarget, 3), (std::vector<uint32_t>{fw(-1650.0f), fw(44.0f), fw(-20.0f)}));
            // The plan gets the run time 6.0 here, not the prediction's answer of 0 or 9, unlike
            // DecideInterceptRun, which passes its t.
            EXPECT_EQ(calls.of(gva::PlanReachMoveByHeight)[0].words,
                      (std::vector<uint32_t>{keeper(), fw(6.0f), fw(44.0f)}))
                << c.what;
        } else {
            EXPECT_EQ(keeper_calls(), (std::vector<GuestVa>{gva::PredictBallInterception, gva::ComputeGoalCoverTarget,
                                                            gva::ApproachTargetGraded}))
                << c.what;
            // After a miss the predicted point must not be copied: x is still the 1.0 set above
            // and not -1650.
            EXPECT_EQ(f(keeper() + kTarget), 1.0f) << c.what;
        }
    }
}

TEST_F(KeeperDefence, GoalDefenceGeneralBranch) {
    struct Case {
        const char* what;
        // The state is stored before the call; the other four are answers of the fakes. Only a
        // block answer of 1 counts. Within a block, states 1 and 2 use the checked approach and
        // turn to -1 on arrival, while 0 and -1 use the graded one and stay. Without a block an
        // arrival changes nothing.
        uint32_t block, state, arrives, near, reach;
        std::vector<GuestVa> approach;
        uint32_t state_after;
        bool move231, move523;
    };
    const std::vector<GuestVa> graded{gva::ApproachTargetGraded}, checked{gva::ApproachTargetChecked},
        cover{gva::ComputeGoalCoverTarget, gva::ApproachTargetGraded};
    const Case cases[] = {
        {"block, state 0: graded", 1, 0, 1, 0, 0, graded, 0, false, false},
        {"block, state -1: graded", 1, kBlocking, 1, 0, 0, graded, kBlocking, false, false},
        {"block, state 1 arrives", 1, 1, 1, 0, 0, checked, kBlocking, false, false},
        {"block, state 2 arrives", 1, 2, 1, 0, 0, checked, kBlocking, false, false},
        {"block, state 2 on the way", 1, 2, 0, 0, 0, checked, 2, false, false},
        {"no block: the cover target", 0, 1, 1, 0, 0, cover, 1, false, false},
        {"block answer 2 counts as none", 2, 1, 1, 0, 0, cover, 1, false, false},
        {"an owner close by: move 231 with the new target", 0, 0, 0, 1, 1, cover, 0, true, false},
        {"the ball in reach: move 523", 0, 0, 0, 0, 1, cover, 0, false, true},
        {"close owner in a block", 1, 1, 1, 1, 0, checked, kBlocking, true, false},
    };
    for (const Case& c : cases) {
        calls.clear();
        block = c.block;
        arrives = c.arrives;
        owner_near = c.near;
        in_reach = c.reach;
        store32(keeper() + kBlockState, c.state);
        store32(keeper() + kPlanState, 5);
        store32(keeper() + kPlanFrames, 9);
        run(gva::DecideGoalDefence);
        std::vector<GuestVa> expected{gva::FaceBallOrOwner, gva::DecideBlockOut};
        expected.insert(expected.end(), c.approach.begin(), c.approach.end());
        expected.push_back(gva::OpposingOwnerNear);
        // A close opposing owner settles the matter before the ball's reach is asked for. The row
        // with both answers at 1 therefore ends in move 231, without the reach test or move 523.
        if (!c.move231) expected.push_back(gva::BallWithinReach);
        if (c.move523) expected.push_back(gva::SetPlayerMove523);
        EXPECT_EQ(keeper_calls(), expected) << c.what;
        EXPECT_EQ(load32(keeper() + kBlockState), c.state_after) << c.what;
        // Move 231 is written straight into the player's fields and restarts its frame count,
        // whereas move 523 goes through a faked call, so the seeded 5 and 9 remain.
        EXPECT_EQ(load32(keeper() + kPlanState), c.move231 ? 231u : 5u) << c.what;
        EXPECT_EQ(load32(keeper() + kPlanFrames), c.move231 ? 0u : 9u) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// PhaseCaseMarkedOwner and GuardGoalWhenBallAway.
TEST_F(KeeperDefence, MarkedOwnerBranches) {
    // Faked as a whole, so a branch that hands over shows up as this one call and not as the calls
    // made inside it.
    calls.fake(gva::DecideGoalDefence, 1);
    const std::vector<GuestVa> defence{gva::DecideGoalDefence}, guard{gva::SetGoalGuardTarget, gva::ApproachTargetGraded};
    struct Case {
        const char* what;
        int32_t owner;
        uint32_t flags, plan, half;
        std::vector<GuestVa> made;
        // The counts give the order: no owner or a move under way ends before the half is looked
        // at. The guard branch reaches 2 because the guard tests the half once more.
        unsigned half_tests;
    };
    const Case cases[] = {
        {"no owner: nothing at all", -1, 0x18000000, 0, 0, {}, 0},
        {"a move under way", kOpponent, 0x18000000, 1, 0, {}, 0},
        {"the ball in the far half", kOpponent, 0x18000000, 0, 1, {}, 1},
        {"a team-mate owns it", kMate, 0x18000000, 0, 0, defence, 1},
        {"an opponent not marked", kOpponent, 0x10000000, 0, 0, defence, 1},
        {"marked to be guarded against", kOpponent, 0x18000000, 0, 0, guard, 2},
    };
    for (const Case& c : cases) {
        calls.clear();
        set_owner(c.owner);
        // 0x18000000 joins two bits, and neither gives the guard by itself: 0x10000000 alone ends
        // in the goal defence, and 0x8000000 alone leads to the distance test in
        // MarkedOwnerNearVector6.
        store32(player(kOpponent) + kFlags, c.flags);
        store32(player(kMate) + kFlags, c.flags);
        store32(keeper() + kPlanState, c.plan);
        store32(keeper() + kBlockState, 2);
        zone_half = c.half;
        fill_pattern(keeper() + kTarget, 16);
        run(gva::PhaseCaseMarkedOwner);
        EXPECT_EQ(keeper_calls(), c.made) << c.what;
        EXPECT_EQ(calls.count(gva::IsBallInAttackedHalf), c.half_tests) << c.what;
        // Only the guard drops a block in progress; the other branches leave the state at 2.
        EXPECT_EQ(load32(keeper() + kBlockState), c.made == guard ? 0u : 2u) << c.what;
    }

    // The guard's own test of the far half.
    calls.clear();
    store32(keeper() + kBlockState, 2);
    zone_half = 1;
    run(gva::GuardGoalWhenBallAway);
    EXPECT_TRUE(keeper_calls().empty());
    EXPECT_EQ(load32(keeper() + kBlockState), 2u);
    zone_half = 0;
    run(gva::GuardGoalWhenBallAway);
    EXPECT_EQ(keeper_calls(), guard);
    EXPECT_EQ(load32(keeper() + kBlockState), 0u);
}

TEST_F(KeeperDefence, MarkedOwnerNearVector6) {
    calls.fake(gva::DecideGoalDefence, 1);
    set_owner(kOpponent);
    store32(player(kOpponent) + kFlags, 0x8000000);
    set_position(keeper(), -1600.0f, 0.0f, 0.0f);
    struct Case {
        const char* what;
        float dz;
        uint32_t reach;
    };
    // The keeper and vector 6 differ only in z, so dz is the distance. 59 counts as near, while
    // exactly 60 falls through to the goal defence.
    for (const Case c : {Case{"reachable near it", 59.0f, 1}, Case{"out of reach near it", 59.0f, 0},
                         Case{"exactly at the distance", 60.0f, 1}}) {
        calls.clear();
        in_reach = c.reach;
        put_vec(ball_vec(6), -1600.0f, 0.0f, c.dz);
        set_target(keeper(), 1.0f, 2.0f, 3.0f);
        guest_store<float>(keeper() + kAltHeading, 9.0f);
        guest_store<float>(keeper() + kHeading, 9.0f);
        run(gva::PhaseCaseMarkedOwner);
        if (c.dz == 60.0f) {
            EXPECT_EQ(keeper_calls(), std::vector<GuestVa>{gva::DecideGoalDefence}) << c.what;
        } else if (c.reach == 1) {
            EXPECT_EQ(keeper_calls(),
                      (std::vector<GuestVa>{gva::BallWithinReach, gva::ResetPlayerMarks, gva::SetPlayerMove523}))
                << c.what;
            // A new heading is worked out and stored in both fields. Comparing them with each
            // other and with the seeded 9.0 avoids fixing the angle itself.
            EXPECT_EQ(load32(keeper() + kAltHeading), load32(keeper() + kHeading)) << c.what;
            EXPECT_NE(f(keeper() + kHeading), 9.0f) << c.what;
            EXPECT_EQ(f(keeper() + kTarget), 1.0f) << "the target is not touched";
        } else {
            EXPECT_EQ(keeper_calls(), (std::vector<GuestVa>{gva::BallWithinReach, gva::ApproachTargetChecked})) << c.what;
            // Out of reach, the keeper makes for vector 6 itself. The bare 0 is the bit pattern of
            // 0.0f.
            EXPECT_EQ(words(keeper() + kTarget, 3), (std::vector<uint32_t>{fw(-1600.0f), 0, fw(59.0f)})) << c.what;
            EXPECT_EQ(calls.of(gva::ApproachTargetChecked)[0].words, (std::vector<uint32_t>{keeper(), 0})) << c.what;
            EXPECT_EQ(f(keeper() + kHeading), 9.0f) << c.what;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// PhaseCaseCoverGoal and TrySlot6Response.
TEST_F(KeeperDefence, CoverGoalFirstFrameAndGoalLine) {
    calls.fake(gva::DecideInterceptRun, 1, 0);
    // Stamp 1 clears the five words and stamp 2 keeps them. Stamp 2 must come last, because the
    // loop further down relies on the sevens it leaves behind.
    for (const uint32_t stamp : {1u, 2u}) {
        calls.clear();
        store32(kPhaseTicks, stamp);
        // The integer 7 read as a float is a tiny positive number, so the run time counts as
        // positive and the move as under way. The goal line branch must go ahead in spite of both.
        for (const uint32_t w : {kPlanState, kPlanFrames, kTime464, kBlockState, kBlockState + 4u}) store32(keeper() + w, 7);
        store32(kMatchPhase, 5);
        store32(kPrevMatchPhase, 8);
        store32(kBallMode, 6);
        run(gva::PhaseCaseCoverGoal);
        for (const uint32_t w : {kPlanState, kPlanFrames, kTime464, kBlockState, kBlockState + 4u})
            EXPECT_EQ(load32(keeper() + w), stamp == 1 ? 0u : 7u) << stamp << " +" << w;
        EXPECT_EQ(keeper_calls(),
                  (std::vector<GuestVa>{gva::FaceBallOrOwner, gva::SetGoalLineTarget, gva::ApproachTargetGraded}))
            << "whatever the run time and move";
    }
    struct Case {
        uint32_t phase, prev, mode;
    };
    // Each case breaks one of the three conditions for the goal line. The routine then falls back
    // on the run time and move left from the loop above, which stop it before any call.
    for (const Case c : {Case{5, 8, 5}, Case{5, 7, 6}, Case{4, 8, 6}}) {
        calls.clear();
        store32(kPhaseTicks, 2);
        store32(kMatchPhase, c.phase);
        store32(kPrevMatchPhase, c.prev);
        store32(kBallMode, c.mode);
        run(gva::PhaseCaseCoverGoal);
        EXPECT_TRUE(keeper_calls().empty()) << c.phase << c.prev << c.mode << ": the run time is positive";
    }
}

TEST_F(KeeperDefence, CoverGoalAndTheSlot6Response) {
    // Captured by reference, so each case sets the answer without replacing the fake.
    uint32_t intercept = 0;
    calls.fake(gva::DecideInterceptRun, 1, [&intercept](const GuestCall&) { return intercept; });
    const std::vector<GuestVa> cover{gva::ComputeGoalCoverTarget, gva::ApproachTargetGraded, gva::FaceBallOrOwner};
    struct Case {
        const char* what;
        float time;
        uint32_t plan, half;
        int32_t slot6;
        uint32_t answer;
        bool asked, covers;
    };
    const Case cases[] = {
        {"the response takes over", 0.0f, 0, 0, 7, 1, true, false},
        {"an answer of 0", -1.0f, 0, 0, 7, 0, true, true},
        {"an answer of 2 is no take-over", 0.0f, 0, 0, 7, 2, true, true},
        {"the ball in the far half", 0.0f, 0, 1, 7, 1, false, true},
        {"slot 6 empty", 0.0f, 0, 0, -1, 1, false, true},
        {"a positive run time", 0.5f, 0, 0, 7, 0, false, false},
        {"a move under way", 0.0f, 1, 0, 7, 0, false, false},
        {"a negative move", 0.0f, static_cast<uint32_t>(-2), 0, 7, 0, true, true},
    };
    for (const Case& c : cases) {
        calls.clear();
        store32(kPhaseTicks, 2);
        guest_store<float>(keeper() + kTime464, c.time);
        store32(keeper() + kPlanState, c.plan);
        zone_half = c.half;
        set_slot(6, static_cast<uint32_t>(c.slot6));
        intercept = c.answer;
        run(gva::PhaseCaseCoverGoal);
        // Only an answer of exactly 1 ends the routine early; otherwise the cover calls follow the
        // question. Here facing comes last, while on the goal line it comes first.
        std::vector<GuestVa> expected;
        if (c.asked) expected.push_back(gva::DecideInterceptRun);
        if (c.covers) expected.insert(expected.end(), cover.begin(), cover.end());
        EXPECT_EQ(keeper_calls(), expected) << c.what;
        // Called directly, the response answers 1 only for a take-over, turning an answer of 2
        // into 0. Cases that PhaseCaseCoverGoal stops on run time or move are left out, as they
        // never get as far as the response there.
        if (c.time <= 0.0f && static_cast<int32_t>(c.plan) < 1) {
            calls.clear();
            EXPECT_EQ(run(gva::TrySlot6Response), c.asked && c.answer == 1 ? 1u : 0u) << c.what;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Twenty frames through the situation and phase switches with the real steering, spots, targets
// and block-out routines: an opposing owner walks from midfield into the end box and stops there;
// the keeper (moved 40 a frame towards his target, as the movement code would) covers his goal,
// comes out on the zone rule and, arriving, blocks (state -1).
class KeeperScenario : public KeeperTopTest {};

TEST_F(KeeperScenario, AnOwnerWalkingIntoTheBoxDrawsTheKeeperOut) {
    const GuestVa keeper = player(kKeeper), owner = player(kOpponent);
    // Situation 3 runs the phase switch, phase 3 the goal defence.
    write_jump_bytes(kSituationCaseBytes + 2, {0});
    // The byte stored for situation 3 sits at index 2 and selects label 0, so this one label is
    // enough to reach the body.
    write_jump_labels(kSituationTargets, {kSituationBodies[0]});
    // Labels are 4 bytes each and phase 3 takes the third one, hence the offset of 8.
    write_jump_labels(kPhaseTargets + 4 * 2, {kPhaseBodies[3]});
    store32(kMatchSituation, 3);
    store32(kMatchPhase, 3);
    store32(match_block::kPhaseTicks, 5);
    set_slot(0, kOpponent);
    put_vec(owner + kDirH, -1.0f, 0.0f, 0.0f);
    set_position(keeper, -1750.0f, 0.0f, 0.0f);
    set_target(keeper, -1750.0f, 0.0f, 0.0f);

    std::vector<uint32_t> states;
    std::vector<float> target_x;
    float owner_x = 0.0f;
    for (int frame = 0; frame < 20; ++frame) {
        set_position(owner, owner_x, 0.0f, 50.0f);
        put_vec(kBallState, owner_x, 0.0f, 50.0f);
        // The owner is at -100 times the frame number, so the outer zone begins at frame 11
        // (-1100) and the box at frame 13 (-1300).
        zone_box = owner_x < -1260.0f ? 1 : 0;
        zone_outer = owner_x < -1000.0f ? 1 : 0;
        ask(gva::RunSituationAction, {keeper});
        // Read before the keeper is moved, so each entry shows the decision made from the
        // positions at the start of that frame.
        states.push_back(load32(keeper + kBlockState));
        const float tx = f(keeper + kTarget), tz = f(keeper + kTarget + 8);
        target_x.push_back(tx);
        // The movement code: 40 a frame towards the target on the ground.
        const float px = f(keeper + kPosX), pz = f(keeper + kPosZ);
        const float dx = tx - px, dz = tz - pz, len = std::sqrt(dx * dx + dz * dz);
        // At a distance of 100 the factor is 0.4, which gives a step of 40. Within 40 the factor
        // is 1 and he lands on the target, which also avoids dividing by a length of 0.
        const float step = len > 40.0f ? 40.0f / len : 1.0f;
        set_position(keeper, px + dx * step, 0.0f, pz + dz * step);
        // x falls towards the goal, so max is what stops him: -1400 at frame 14, then -1450 from
        // frame 15 on.
        owner_x = std::max(owner_x - 100.0f, -1450.0f);
    }
    // Covering while the owner is outside the box: the target between the ball and the goal.
    const auto first_out = std::find(states.begin(), states.end(), 1u) - states.begin();
    // A state that never occurs gives 20, the size of the vectors. The assertion has to end the
    // test here, before target_x is indexed with it.
    ASSERT_LT(first_out, 20) << "never came out";
    for (long i = 0; i < first_out; ++i) {
        EXPECT_EQ(states[i], 0u) << i;
        EXPECT_LT(target_x[i], -1500.0f) << i;
    }
    EXPECT_GE(first_out, 13) << "the owner enters the box at frame 13";
    EXPECT_GT(target_x[first_out], -1500.0f) << "the block's target in front of the owner";
    // Then the approach ends in the block under way, which lasts.
    const auto blocking = std::find(states.begin(), states.end(), kBlocking) - states.begin();
    ASSERT_LT(blocking, 20) << "never arrived";
    // Strictly later, so at least one frame was spent coming out in state 1 before the block
    // began.
    EXPECT_GT(blocking, first_out);
    for (long i = first_out; i < blocking; ++i) EXPECT_EQ(states[i], 1u) << i;
    for (long i = blocking; i < 20; ++i) EXPECT_EQ(states[i], kBlocking) << i;
    EXPECT_EQ(calls.count(gva::PredictBallInterception), 0u) << "no run out outside phase 4";
}
