// Decision root A and its ball chase: the arrival of a chase at 7.2, the countdown and the flag
// bits it clears, the role change, the hand-over of other situations, the phases without a case,
// the permuted phase table, and the timing window by ball mode with its bounds; the chase's
// prediction parameters by ball mode, level and pad, when the prediction is kept, the flag
// words and the kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;
using namespace player_record;

// Kept as bits so that load32 can compare it exactly.
constexpr uint32_t kNoHeading = 0xC479C000;  // -999.0

// Runs the real root on player 2's entry, with the anchor, the picker and the chase planner faked.
// The fakes write nothing, so the fields read after decide() are the root's own work, and the call
// log shows which case it took.
class RootATest : public TaskRootTest {
protected:
    void SetUp() override {
        TaskRootTest::SetUp();
        // A wait started by the root reads 7 afterwards, not 8, because one is already taken in
        // the same call.
        set_side_level(0, 1);  // SideLevelDelay 8
        set_position(player(2), 100.0f, 0.0f, 50.0f);
        calls.fake(gva::UpdateEntryAnchor, 2);
        calls.fake(gva::PickEntryTask, 2);
        calls.fake(gva::PlanBallChaseTask, 2);
    }
    static GuestVa entry() { return side_entry(0, 2); }
    void decide() { call_guest_v(gva::DecideEntryTaskA, {entry(), side_record(0)}); }
    unsigned picks() const { return calls.count(gva::PickEntryTask); }
};

TEST_F(RootATest, ChaseArrivesWithinTheRadiusAndIsAimedOtherwise) {
    bool within = false;
    // Captures by reference, so each case's answer is the one in force when the root asks.
    calls.fake(gva::PlayerWithinXZ, 3, [&](const GuestCall&) { return within ? 1u : 0u; });
    struct Case {
        uint32_t kind, reached, countdown;
        bool within, arrives, aims;
    };
    // Kinds 21 and 22 are tried near and far, with the countdown running (5) and run out (0). The
    // last two cases, a chase already arrived and a kind 7 run, must neither be measured nor
    // followed, even though the fake would answer that the player is within.
    for (const Case& c : {Case{21, 0, 5, true, true, false}, Case{22, 0, 0, true, true, false},
                          Case{21, 0, 5, false, false, true}, Case{22, 0, 0, false, false, true},
                          Case{21, 1, 5, true, false, false}, Case{7, 0, 5, true, false, false}}) {
        calls.clear();
        within = c.within;
        store32(entry() + 76, c.kind);
        store32(entry() + 172, c.reached);
        store32(entry() + 100, c.countdown);
        store32(entry() + 196, 0x77);
        guest_store<float>(entry() + 192, 0.5f);
        // Phase 1 has no case, so the entries with a countdown of 0 end in the role-three reset.
        // That reset leaves +172 and the heading alone, so both still show what the arrival step
        // did.
        set_phase(1);  // a decision ends at once
        decide();
        EXPECT_EQ(load32(entry() + 172), c.arrives ? 1u : c.reached) << c.kind << " " << c.within;
        if (c.arrives) {
            EXPECT_EQ(load32(entry() + 192), kNoHeading);
        } else {
            EXPECT_EQ(f(entry() + 192), 0.5f);
        }
        // An unreached chase either arrives or has its heading updated, never both in one call.
        EXPECT_EQ(calls.count(gva::UpdateEntryHeading), c.aims ? 1u : 0u) << c.kind << " " << c.within;
        const bool asked = (c.kind == 21 || c.kind == 22) && c.reached == 0;
        ASSERT_EQ(calls.count(gva::PlayerWithinXZ), asked ? 1u : 0u);
        if (asked) {
            // The arguments are the player index, not his record, then the target at +124 and the
            // radius as exact float bits.
            EXPECT_EQ(calls.of(gva::PlayerWithinXZ)[0].words, (std::vector<uint32_t>{2, entry() + 124, 0x40E66667}));
            if (c.arrives) {
                // Checked on arrival only, since the role-three reset also clears the flags and
                // would hide where the zero came from.
                EXPECT_EQ(load32(entry() + 196), 0u);  // the flags dropped
            }
        }
    }
}

TEST_F(RootATest, RunningCountdownClearsThePassAndOwnChaseFlagsAndCountsDown) {
    set_slot(0, 2);  // the entry's own player owns the ball
    for (uint32_t kind : {7u, 12u, 13u, 16u, 20u, 21u, 22u}) {
        for (uint32_t owner : {2u, 5u}) {
            calls.clear();
            set_slot(0, owner);
            store32(entry() + 76, kind);
            // Marked as reached so that the arrival step stays out and a change of the flags can
            // only come from the countdown branch.
            store32(entry() + 172, 1);
            store32(entry() + 100, 1);
            store32(entry() + 196, 0x99);
            decide();
            // Kinds 13 to 20 lose their flags whoever owns the ball, kind 21 only while the
            // entry's own player does. With owner 5, kind 21 keeps 0x99; 7, 12 and 22 keep it
            // under both owners. 12, 13 and 20 test the edges of the range.
            const bool cleared = (kind >= 13 && kind <= 20) || (kind == 21 && owner == 2);
            EXPECT_EQ(load32(entry() + 196), cleared ? 0u : 0x99u) << kind << " " << owner;
            EXPECT_EQ(load32(entry() + 100), 0u);
            // The call that takes the countdown from 1 to 0 still ends there; the role arbiter is
            // asked on the next call at the earliest.
            EXPECT_EQ(calls.count(gva::DecideSideEntryRole), 0u);
        }
    }
}

TEST_F(RootATest, RoleChangeEndsAndOtherSituationsHandOver) {
    role_answer = 1;
    decide();
    // Comparing the whole log proves that nothing runs after a role change, not even the anchor
    // update.
    EXPECT_EQ(calls.order(), std::vector<GuestVa>{gva::DecideSideEntryRole});
    role_answer = 0;
    // These situations leave before the anchor update too, so the log holds only the arbiter and
    // the routine that takes over.
    for (uint32_t s : {2u, 5u}) {
        calls.clear();
        set_situation(s);
        decide();
        EXPECT_EQ(calls.order(), (std::vector<GuestVa>{gva::DecideSideEntryRole, gva::DecideSituationHeading}));
        EXPECT_EQ(calls.of(gva::DecideSituationHeading)[0].words, (std::vector<uint32_t>{entry(), side_record(0)}));
    }
}

TEST_F(RootATest, PhasesWithoutACaseGiveRoleThree) {
    // Two values below the table's range of 2 to 6 and two above it.
    for (uint32_t phase : {0u, 1u, 7u, 12u}) {
        store32(entry() + 72, 1);
        store32(entry() + 76, 9);
        store32(entry() + 196, 0x99);
        set_phase(phase);
        calls.clear();
        decide();
        // The words are the role at +72 and the kind at +76. The countdown becomes 0 instead of a
        // delay, so the next call decides again at once.
        EXPECT_EQ(words(entry() + 72, 2), (std::vector<uint32_t>{3, 0})) << phase;
        EXPECT_EQ(load32(entry() + 100), 0u);
        EXPECT_EQ(load32(entry() + 196), 0u);
        // The anchor is updated before the phase is looked up, so it happens even when the phase
        // has no case.
        EXPECT_EQ(calls.count(gva::UpdateEntryAnchor), 1u);
        EXPECT_EQ(picks() + calls.count(gva::PlanBallChaseTask), 0u);
    }
}

TEST_F(RootATest, PhaseTableSelectsTheCase) {
    // Permuted: phase 2 chases, 3 waits (ball mode 3), 4 picks, 5 chases, 6 picks.
    write_jump_labels(kRootPhaseTable, {kRootChase, kRootWindow, kRootPick, kRootChase, kRootPick});
    // In ball mode 3 the window case waits whatever the times are, which makes it recognisable by
    // kind 11.
    set_ball_mode(3);
    // Indexed by phase - 2. The 0 stands for the window case, which calls no routine here.
    const GuestVa expect[5] = {gva::PlanBallChaseTask, 0, gva::PickEntryTask, gva::PlanBallChaseTask,
                               gva::PickEntryTask};
    for (uint32_t phase = 2; phase <= 6; ++phase) {
        calls.clear();
        store32(entry() + 76, 0);
        // The wait of phase 3 leaves kind 11 and a countdown of 7; without this reset phase 4
        // would only count down and never reach the table.
        store32(entry() + 100, 0);
        set_phase(phase);
        decide();
        const std::vector<GuestVa> order = calls.order();
        // Index 0 is the role arbiter, so the anchor update comes straight after it and before the
        // case.
        EXPECT_EQ(order.at(1), gva::UpdateEntryAnchor);
        if (expect[phase - 2] != 0) {
            EXPECT_EQ(order.back(), expect[phase - 2]) << phase;
            EXPECT_EQ(calls.of(expect[phase - 2])[0].words, (std::vector<uint32_t>{entry(), side_record(0)}));
        } else {
            EXPECT_EQ(load32(entry() + 76), 11u) << phase;
        }
    }
}

TEST_F(RootATest, TimingWindowByBallMode) {
    set_phase(4);  // the window case of the fixture's table
    set_rate_scale(0.5f);
    // T: mode 4 0.5 x 40 = 20, mode 5 0.5 x 12 = 6, mode 6 0.5 x 20 = 10; the delay is 8.
    struct Case {
        uint32_t mode;
        float v;  // +712 in mode 4, the ball span otherwise
        bool picks;
    };
    // The root picks while T <= v < T + 8. In mode 4 that is 20 to below 28, so 20 and 27 pick
    // while 19 and 28 wait; in mode 5 it is 6 to below 14, in mode 6 10 to below 18. Modes 7 and 0
    // have no window and pick even at 99. A NaN span waits.
    for (const Case& c : {Case{4, 20.0f, true}, Case{4, 19.0f, false}, Case{4, 27.0f, true}, Case{4, 28.0f, false},
                          Case{5, 6.0f, true}, Case{5, 13.9f, true}, Case{5, 14.0f, false}, Case{5, 5.9f, false},
                          Case{6, 10.0f, true}, Case{6, 18.0f, false}, Case{7, 99.0f, true}, Case{0, 99.0f, true},
                          Case{5, std::numeric_limits<float>::quiet_NaN(), false}}) {
        calls.clear();
        set_ball_mode(c.mode);
        store32(player(2) + kPlanFrames, static_cast<uint32_t>(c.v));
        // Only the difference matters: 100 and 100 + v give a span of v.
        set_ball_times(100.0f, 100.0f + c.v);
        guest_store<float>(entry() + 192, 0.5f);
        store32(entry() + 76, 0);
        // A case that waits leaves a countdown of 7, which would keep the next case from deciding.
        store32(entry() + 100, 0);
        store32(entry() + 196, 0x99);
        decide();
        EXPECT_EQ(picks(), c.picks ? 1u : 0u) << c.mode << " " << c.v;
        if (!c.picks) {
            EXPECT_EQ(load32(entry() + 76), 11u);
            EXPECT_EQ(load32(entry() + 192), kNoHeading);
            EXPECT_EQ(load32(entry() + 196), 0u);
            // The delay of 8 with one taken in the same call.
            EXPECT_EQ(load32(entry() + 100), 7u);
        }
    }
}

TEST_F(RootATest, BallModeThreeWaitsWithTheHeadingUntouched) {
    set_phase(4);
    set_ball_mode(3);
    guest_store<float>(entry() + 192, 0.5f);
    store32(entry() + 196, 0x99);
    decide();
    EXPECT_EQ(picks(), 0u);
    EXPECT_EQ(load32(entry() + 76), 11u);
    // Unlike a wait outside the timing window, which stores kNoHeading, this one keeps the
    // heading. Kind, flags and countdown end the same in both.
    EXPECT_EQ(f(entry() + 192), 0.5f);
    EXPECT_EQ(load32(entry() + 196), 0u);
    EXPECT_EQ(load32(entry() + 100), 7u);
}

// The ball chase, applied through the real ApplyEntryTask.
class BallChaseTest : public TaskRootTest {
protected:
    // Side level 1 is below the level that makes a chase fast, so outside modes 8 and 14 a test
    // gets the plain speed unless it changes the level or gives a mate a pad.
    void SetUp() override {
        TaskRootTest::SetUp();
        set_side_level(0, 1);
        set_position(player(2), 100.0f, 0.0f, 50.0f);
        guest_store<float>(player(2) + kSpeed, 4.0f);
        set_rate_scale(0.5f);  // step 45, lofted start 20
        // Ball vector 0 is the fallback target when the prediction is refused. Its x and z differ
        // from the predicted point, so the two outcomes cannot be confused.
        set_ball_vec(0, 640.0f, 12.0f, -80.0f);
        // What the faked prediction hands back: the point it writes and the value it returns.
        // Tests change both before calling chase().
        predicted = {300.0f, 5.0f, 200.0f};
        prediction = 10.0;
    }
    static GuestVa entry() { return side_entry(0, 2); }
    static void set_ball_vec(uint32_t v, float x, float y, float z) { put_vec(kBallState + 16 * v, x, y, z); }
    void chase() { call_guest_v(gva::PlanBallChaseTask, {entry(), side_record(0)}); }
    // at() throws when no prediction was asked for, so the test fails there instead of reading
    // past the end.
    GuestCall prediction_call() const { return calls.of(gva::PredictBallInterception).at(0); }
};

TEST_F(BallChaseTest, PredictionParametersByModeLevelAndPad) {
    struct Case {
        uint32_t mode;
        int32_t level;
        bool pad_mate;
        float size, start;
        bool fast;
    };
    // Modes 14 and 8 give size 80, start 20 and the fast speed even at levels 0 and 1. The other
    // modes give size 32 and start 0, and are fast from level 3 up (2 is not, 3 is) or, at level
    // 0, when a mate has a pad.
    for (const Case& c : {Case{14, 0, false, 80.0f, 20.0f, true}, Case{8, 1, false, 80.0f, 20.0f, true},
                          Case{3, 2, false, 32.0f, 0.0f, false}, Case{3, 3, false, 32.0f, 0.0f, true},
                          Case{5, 9, false, 32.0f, 0.0f, true}, Case{5, -1, false, 32.0f, 0.0f, false},
                          Case{3, 0, true, 32.0f, 0.0f, true}}) {
        calls.clear();
        set_ball_times(0.0f, 50.0f);  // not late
        set_ball_mode(c.mode);
        set_side_level(0, c.level);
        // Player 7 is on player 2's side. The pad is written in each case so that one case's mate
        // does not carry over to the next.
        store32(player(7) + kPad, c.pad_mate ? 1u : kNoPlayer);
        store32(entry() + 76, 0);
        chase();
        const GuestCall p = prediction_call();
        EXPECT_EQ(p.word(0), player(2));
        // Multiplied in double and then narrowed, so that the bits match: 4.0 x 1.365 for a fast
        // chase, plain 4.0 otherwise.
        EXPECT_EQ(p.word(1), fw(static_cast<float>(4.0 * (c.fast ? 1.365f : 1.0f)))) << c.mode << " " << c.level;
        EXPECT_EQ(p.word(2), fw(45.0f));
        EXPECT_EQ(p.word(3), fw(c.size));
        // The prediction writes its point straight into the entry at +156.
        EXPECT_EQ(p.word(4), entry() + 156);
        EXPECT_EQ(p.word(6), fw(c.start));
        // The condition that raises the speed also sets this flag word, so the two must change
        // together.
        EXPECT_EQ(load32(entry() + 196), c.fast ? kTaskFlagWordValues[0] : 0u) << c.mode << " " << c.level;
    }
}

TEST_F(BallChaseTest, PredictionKeptOnlyWithinZeroAndStepAndAboveTheLeastHeightWhenLofted) {
    struct Case {
        uint32_t mode;
        double r;
        float height;
        bool kept;
    };
    // Both ends are inclusive: 0 and the step of 45 are kept, while 45.001, -0.001 and NaN are
    // refused. The height counts only in the lofted modes 14 and 8, where 3.5 passes and 3.0 does
    // not; mode 3 accepts a height of 0.
    for (const Case& c : {Case{3, 0.0, 0.0f, true}, Case{3, 45.0, 0.0f, true}, Case{3, 45.001, 0.0f, false},
                          Case{3, -0.001, 0.0f, false}, Case{3, std::nan(""), 0.0f, false},
                          Case{14, 10.0, 3.5f, true}, Case{14, 10.0, 3.0f, false}, Case{8, 10.0, 2.0f, false}}) {
        calls.clear();
        set_ball_mode(c.mode);
        store32(entry() + 76, 21);  // kind 21 whatever the mode
        prediction = c.r;
        predicted = {300.0f, c.height, 200.0f};
        chase();
        // The height is flattened to 0 either way, even for a kept point at 3.5. A refused
        // prediction leaves the x and z of ball vector 0.
        const std::vector<uint32_t> want =
            c.kept ? std::vector<uint32_t>{fw(300.0f), 0, fw(200.0f)} : std::vector<uint32_t>{fw(640.0f), 0, fw(-80.0f)};
        EXPECT_EQ(words(entry() + 156, 3), want) << c.mode << " " << c.r << " " << c.height;
        // The applied target must equal the point at +156, fallback included, so the two never
        // disagree after a chase is planned.
        EXPECT_EQ(words(entry() + 124, 3), want);
        EXPECT_EQ(load32(entry() + 76), 21u);
    }
}

TEST_F(BallChaseTest, KindByModeAndTheLateSpan) {
    // T = 0.5 x 0.5 = 0.25 against V = +0xC8 - +0xC4.
    struct Case {
        uint32_t mode, current;
        float v;
        uint32_t kind;
        bool late_flags;
    };
    // Mode 3 gives 21 without looking at the span. In modes 14 and 8 an entry already at 21 or 22
    // keeps its kind, even with a span of 9. A new chase compares: 0.2 is below 0.25 and gives 21
    // with the late flags, while exactly 0.25 gives 22.
    for (const Case& c : {Case{3, 0, 0.0f, 21, false}, Case{14, 21, 9.0f, 21, false}, Case{14, 0, 0.2f, 21, true},
                          Case{8, 0, 0.25f, 22, false}, Case{14, 22, 9.0f, 22, false}}) {
        set_ball_mode(c.mode);
        store32(entry() + 76, c.current);
        set_ball_times(3.0f, 3.0f + c.v);
        chase();
        EXPECT_EQ(load32(entry() + 76), c.kind) << c.mode << " " << c.v;
        // Level 1 is too low for a fast chase in mode 3, so only the lofted modes bring this flag.
        const uint32_t fast = c.mode == 14 || c.mode == 8 ? kTaskFlagWordValues[0] : 0u;
        // The late flags are added to the fast one and do not replace it: mode 14 with a span of
        // 0.2 carries both.
        EXPECT_EQ(load32(entry() + 196), fast | (c.late_flags ? kTaskFlagWordValues[3] : 0u)) << c.mode << " " << c.v;
    }
}
}  // namespace
