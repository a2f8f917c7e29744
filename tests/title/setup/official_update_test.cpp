// The official's per-frame action by match situation and its walk toward the target.
#include <cmath>
#include <limits>
#include <vector>

#include "tests/title/setup/setup_fixture.h"
#include "title/match/match_names.h"
#include "title/setup/official_names.h"

// Tests how the official's per-frame routine chooses an action and how the walk carries it out.
// UpdateExtraPlayer turns the match situation into a slot through a byte table and the slot into a
// code label through a second table; the tests rewrite both tables and fake the actions to see
// which one runs. Another test calls actions directly and checks that the movers choose a target
// before MoveTowardTarget, while the stops only reset the marks. The walk tests run the real
// MoveTowardTarget and check the move kind, heading and return value it derives from the distance.
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)
GUEST_EXTERN(ResetPlayerMarks, 0x0F0277)
GUEST_EXTERN(StopExtraPlayerB, 0x12F1A9)
GUEST_EXTERN(MoveByBallHalfB, 0x12F33F)

namespace {
using namespace official;

// The byte at kCaseBytes + situation - 1 gives a slot, and the 32-bit word at kCaseLabels + 4 *
// slot gives the address to branch to. Situations 1 to 26 have a byte.
constexpr GuestVa kCaseBytes = 0x12F0ED, kCaseLabels = 0x12F0B9;
// The case labels in table order and the action each runs (0: none).
constexpr GuestVa kLabels[13] = {0x12F009, 0x12F01A, 0x12F02B, 0x12F039, 0x12F047, 0x12F055, 0x12F063,
                                 0x12F071, 0x12F07F, 0x12F08D, 0x12F09B, 0x12F0A9, 0x12F0B5};
// Entry i belongs to kLabels[i], so the two arrays must be reordered together. The 0 marks the
// label that runs no action, and loops over this array have to skip it before using an entry as an
// address.
const GuestVa kActions[13] = {gva::MoveFollowPlay,      gva::MoveToGoalLine,    gva::MoveToFixedPoint,
                              gva::StopExtraPlayerB,    gva::PlayRestartGesture, gva::MoveBesideFlowPos,
                              gva::MoveByBallHalfB,     gva::MoveLevelWithBall, gva::MoveByBallHalfA,
                              gva::PlayGestureWithShot, gva::StopExtraPlayerA,  gva::MoveBesideBallWordPlayer,
                              0};

class OfficialUpdate : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        use_official();
    }
    // Every action logged, none run.
    void fake_actions() {
        for (const GuestVa a : kActions)
            if (a != 0) log.fake(a);
    }
    // Keeps the log's order and repeats but drops calls that are not actions, such as
    // GetMatchSituation, so a test can compare just the outcome of the dispatch.
    std::vector<GuestVa> actions_run() const {
        std::vector<GuestVa> out;
        for (const GuestVa va : log.order())
            for (const GuestVa a : kActions)
                if (a != 0 && va == a) out.push_back(va);
        return out;
    }
};

TEST_F(OfficialUpdate, TheCaseTableSelectsTheActionByItsLabel) {
    fake_actions();
    // Table order, then the labels in reverse: the action follows the label, not the slot.
    for (const bool permuted : {false, true}) {
        SCOPED_TRACE(permuted ? "permuted" : "in order");
        // Reversed, slot 2 holds label 10. Situation 3 maps to slot 15 % 13 = 2, so it runs
        // MoveToFixedPoint in table order and StopExtraPlayerA when permuted.
        for (uint32_t i = 0; i < 13; ++i) store32(kCaseLabels + 4 * i, kLabels[permuted ? 12 - i : i]);
        // 5 and 13 share no factor, so the 26 situations reach each of the 13 slots exactly twice.
        for (uint32_t s = 1; s <= 26; ++s) store8(kCaseBytes + s - 1, (s * 5) % 13);
        for (uint32_t s = 0; s <= 27; ++s) {
            SCOPED_TRACE(s);
            scripted.situation = s;
            log.clear();
            call_guest_v(gva::UpdateExtraPlayer, {kExtraPlayer});
            std::vector<GuestVa> want;
            // 0 and 27 lie just outside the byte table and fall back to following the play in both
            // table orders.
            if (s == 0 || s == 27) {
                want = {gva::MoveFollowPlay};
            } else {
                const uint32_t slot = (s * 5) % 13;
                const GuestVa a = kActions[permuted ? 12 - slot : slot];
                // For the label without an action want stays empty and nothing may run: situations
                // 5 and 18 in table order, 13 and 26 when permuted.
                if (a != 0) want = {a};
            }
            EXPECT_EQ(actions_run(), want);
            if (!want.empty()) {
                EXPECT_EQ(log.calls_of(want[0])[0].arg[0], kExtraPlayer);
            }
        }
    }
}

TEST_F(OfficialUpdate, ABusyOfficialRunsNoActionInAnySituation) {
    fake_actions();
    for (uint32_t i = 0; i < 13; ++i) store32(kCaseLabels + 4 * i, kLabels[i]);
    for (uint32_t s = 1; s <= 26; ++s) store8(kCaseBytes + s - 1, s % 13);
    // The extra 0x40 shows that busy is tested as a bit and not by comparing the whole word.
    store32(kExtraPlayer + kFlags2, kBusy | 0x40);
    for (uint32_t s = 0; s <= 27; ++s) {
        scripted.situation = s;
        call_guest_v(gva::UpdateExtraPlayer, {kExtraPlayer});
    }
    EXPECT_TRUE(actions_run().empty());
    // The log covers all 28 calls, so a count of 0 means the busy check comes before the situation
    // is even read.
    EXPECT_EQ(log.count(gva::GetMatchSituation), 0u);
}

TEST_F(OfficialUpdate, AnUnknownLabelTakesTheIndirectBranch) {
    fake_actions();
    // One byte before the last known label and equal to none of the 13, so no known case can match
    // it.
    constexpr GuestVa kStray = 0x12F0B4;
    for (uint32_t i = 0; i < 13; ++i) store32(kCaseLabels + 4 * i, kLabels[i]);
    store32(kCaseLabels + 4 * 2, kStray);
    // Offset 4 is the byte of situation 5; it now leads to slot 2, which holds the stray label.
    store8(kCaseBytes + 4, 2);
    // The code at the stray label finds the routine's frame as the branch left it.
    ScopedFake stray(kStray, [] {
        frame_leave();
        ret();
    });
    scripted.situation = 5;
    call_guest_v(gva::UpdateExtraPlayer, {kExtraPlayer});
    EXPECT_EQ(stray.calls(), 1u);
    EXPECT_TRUE(actions_run().empty());
}

TEST_F(OfficialUpdate, ActionsChooseThenWalkOrStop) {
    const struct {
        GuestVa action, chooser;
    } pairs[] = {
        {gva::MoveFollowPlay, gva::SetTargetFollowPlay},       {gva::MoveByBallHalfA, gva::SetTargetByBallHalf},
        {gva::MoveByBallHalfB, gva::SetTargetByBallHalf},      {gva::MoveToGoalLine, gva::SetTargetGoalLine},
        {gva::MoveToFixedPoint, gva::SetTargetFixedPoint},     {gva::MoveLevelWithBall, gva::SetTargetLevelWithBall},
        {gva::MoveBesideBallWordPlayer, gva::SetTargetBesideBallWordPlayer},
        {gva::MoveBesideFlowPos, gva::SetTargetBesideFlowPos},
        {gva::StopExtraPlayerA, 0},                            {gva::StopExtraPlayerB, 0},
    };
    for (const auto& p : pairs) {
        if (p.chooser != 0) log.fake(p.chooser);
    }
    // With choosers and walk faked, no target is computed and the log shows just the calls the
    // action itself makes, in order.
    log.fake(gva::MoveTowardTarget, 1);
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.action);
        log.clear();
        call_guest_v(p.action, {kExtraPlayer});
        const std::vector<GuestVa> want =
            p.chooser != 0 ? std::vector<GuestVa>{p.chooser, gva::MoveTowardTarget} : std::vector<GuestVa>{gva::ResetPlayerMarks};
        EXPECT_EQ(log.order(), want);
        for (const CallLog::Call& c : log.calls()) EXPECT_EQ(c.arg[0], kExtraPlayer);
    }
}

class OfficialWalk : public OfficialUpdate {};

TEST_F(OfficialWalk, DistanceAndKindGiveTheNextKindHeadingAndResult) {
    // Limits: idle 5, arrival 10, near 50, middle 300, far 600.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // At rest the idle limit comes first: 4 and 5 return 1 with nothing written, while 8 is an
    // arrival and clears the marks. A moving official skips the idle test, so 3 is an arrival too.
    // Farther out, rest and near rise with distance, to middle at 400 and far at 700, while middle
    // and far hold until arrival. The result is 1 when standing and 0 when walking.
    const struct {
        float dist;
        uint32_t kind, want_kind, want_result;
        bool heading;  // a heading written (else +520 keeps what it had, or -999 on arrival)
        bool arrival;
    } cases[] = {
        {4.0f, kAtRest, kAtRest, 1, false, false},   // at rest within the idle limit: nothing written
        {5.0f, kAtRest, kAtRest, 1, false, false},
        {8.0f, kAtRest, kAtRest, 1, false, true},    // above idle, within arrival
        {3.0f, kNear, kAtRest, 1, false, true},      // moving: arrival, not idle
        {10.0f, kFar, kAtRest, 1, false, true},
        {30.0f, kAtRest, kAtRest, 0, true, false},   // between arrival and near: kind kept
        {100.0f, kAtRest, kNear, 0, true, false},
        {100.0f, kNear, kNear, 0, true, false},
        {100.0f, kMiddle, kMiddle, 0, true, false},
        {100.0f, kFar, kFar, 0, true, false},        // far holds inside the middle limit
        {400.0f, kAtRest, kMiddle, 0, true, false},
        {400.0f, kNear, kMiddle, 0, true, false},
        {400.0f, kFar, kFar, 0, true, false},
        {700.0f, kAtRest, kFar, 0, true, false},
        {700.0f, kNear, kFar, 0, true, false},
        {700.0f, kMiddle, kMiddle, 0, true, false},  // middle holds beyond the far limit
        {nan, kAtRest, kAtRest, 0, true, false},     // NaN passes every test: step 7
        {nan, kFar, kFar, 0, true, false},
    };
    const GuestVa r = kExtraPlayer, d = place(16);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dist << " kind " << c.kind);
        // The official off the origin, the target along (-0.6, 0, 0.8) from it.
        guest_store<float>(r + kPosX, 20.0f);
        guest_store<float>(r + kPosX + 4, 3.0f);
        guest_store<float>(r + kPosZ, -40.0f);
        // The direction has length 1, so c.dist is the real distance: 10 puts the target 6 lower
        // in x and 8 higher in z.
        guest_store<float>(r + kTarget, 20.0f - 0.6f * c.dist);
        guest_store<float>(r + kTarget + 4, 3.0f);
        guest_store<float>(r + kTarget + 8, -40.0f + 0.8f * c.dist);
        store32(r + kMoveKind, c.kind);
        // Filler patterns in heading and mark let the checks below tell a field left alone from
        // one that was rewritten.
        store32(r + kMoveHeading, 0x11111111);
        store32(r + kMark, 0x22222222);
        EXPECT_EQ(call_guest(gva::MoveTowardTarget, {r}), c.want_result);
        EXPECT_EQ(load32(r + kMoveKind), c.want_kind);
        if (c.heading) {
            for (uint32_t i = 0; i < 3; ++i) store32(d + 4 * i, load32(r + kTarget + 4 * i));
            // The offset from official to target is rebuilt from the target as stored, rounding
            // included, so the heading can be compared exactly. The official stands at x 20 and z
            // -40, hence - 20 and + 40.
            guest_store<float>(d, guest_load<float>(r + kTarget) - 20.0f);
            guest_store<float>(d + 4, 0.0f);
            guest_store<float>(d + 8, guest_load<float>(r + kTarget + 8) + 40.0f);
            // The guest's own angle routine supplies the expected heading, so this checks which
            // vector the walk measures, not whether the angle points the right way; the next test
            // does that.
            const float want = static_cast<float>(call_guest_f(gva::Vec3AngleXZ, {d}));
            // A NaN heading would not equal itself, so here it is only checked that the filler was
            // overwritten.
            if (std::isnan(c.dist))
                EXPECT_NE(load32(r + kMoveHeading), 0x11111111u);
            else
                EXPECT_EQ(guest_load<float>(r + kMoveHeading), want);
            EXPECT_EQ(load32(r + kMark), 0x22222222u);
        } else if (c.arrival) {
            // Arrival wipes both heading and mark, unlike resting within the idle limit, which
            // leaves both as they were.
            EXPECT_EQ(load32(r + kMoveHeading), kNoMarkBits);
            EXPECT_EQ(load32(r + kMark), kNoMarkBits);
        } else {
            EXPECT_EQ(load32(r + kMoveHeading), 0x11111111u);
            EXPECT_EQ(load32(r + kMark), 0x22222222u);
        }
    }
}

TEST_F(OfficialWalk, TheHeadingLeadsTowardTheTarget) {
    const GuestVa r = kExtraPlayer;
    // Target in the four quadrants: moving along (sin a, 0, cos a) approaches it.
    const float dirs[4][2] = {{300.0f, 400.0f}, {-300.0f, 400.0f}, {300.0f, -400.0f}, {-300.0f, -400.0f}};
    for (const auto& t : dirs) {
        guest_store<float>(r + kTarget, t[0]);
        guest_store<float>(r + kTarget + 8, t[1]);
        // Each target is 500 away, which changes the kind, so rest is restored to start all four
        // directions from the same state.
        store32(r + kMoveKind, kAtRest);
        EXPECT_EQ(call_guest(gva::MoveTowardTarget, {r}), 0u);
        const float a = guest_load<float>(r + kMoveHeading);
        // Sine and cosine are checked together because either alone would fit two quadrants: (300,
        // 400) needs 0.6 and 0.8, while (300, -400) needs 0.6 and -0.8.
        EXPECT_NEAR(std::sin(a), t[0] / 500.0f, 2e-3) << t[0] << " " << t[1];
        EXPECT_NEAR(std::cos(a), t[1] / 500.0f, 2e-3) << t[0] << " " << t[1];
    }
}
}  // namespace
