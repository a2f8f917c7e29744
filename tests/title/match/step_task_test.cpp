// The step maker: the ball-timing exit of a flagged player, the strict range and alignment gates,
// the forward-probe bonus without a lane grade, the probe run and its penalty, the single sidestep
// of a low score, the six steps with their offsets and scores (the far, aligned and late tests),
// the pick's winner reset to the approach score, the flag roll and the order of the draws, the
// kinds by phase; the slot numbers and second players are never written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/flow/flow_block.h"

namespace {
using namespace match_test;
using namespace player_record;

constexpr uint32_t kRefused = 0xC4FA0000, kBlocked = 0xC59C4000;  // -2000.0, -5000.0
constexpr GuestVa kWay = kScratch;
constexpr uint32_t kFlagWord = 0x00020040;  // the second task flag word of the fixture

class StepTaskTest : public DecisionTest {
protected:
    void SetUp() override {
        DecisionTest::SetUp();
        fake_ball_timing(calls);
        pick.install(calls);
        random.install(calls);
        calls.fake_f(gva::RateLaneSafety, 5, [this](const GuestCall& c) {
            probe_point = {f(c.word(2)), f(c.word(2) + 4), f(c.word(2) + 8)};
            return lane_grade;
        });
        // Every word of the first eight slots a pattern, the slot numbers kept.
        fill_pattern(kCandidateTable, 48 * 8);
        for (uint32_t i = 0; i < 8; ++i) store32(candidate(i), i + 1);
        stand(800.0f, 300.0f);
    }

    static GuestVa entry() { return side_entry(0, 0); }
    static void stand(float x, float z) { set_position(player(0), x, 20.0f, z); }
    uint32_t propose() { return call_guest(gva::ProposeStepTask, {entry(), side_record(0)}); }

    // The approach as the routine computes it on side 0 (dir +1).
    struct Approach {
        float dist, way[3], align, score;
    };
    static Approach approach() {
        Approach a{};
        const float pos[3] = {f(player(0) + kPosX), f(player(0) + kPosY), f(player(0) + kPosZ)};
        const float g[3] = {k(0x231FFC), 0.0f, 0.0f};
        for (uint32_t i = 0; i < 3; ++i) guest_store<float>(kWay + 4 * i, static_cast<float>(double(g[i]) - pos[i]));
        a.dist = static_cast<float>(call_guest_f(gva::Vec3Length, {kWay}));
        const float scale = static_cast<float>(double(k(0x2311C8)) / a.dist);
        for (uint32_t i = 0; i < 3; ++i) a.way[i] = static_cast<float>(double(scale) * f(kWay + 4 * i));
        a.align = a.way[0];
        a.score = static_cast<float>(double(k(0x231AD4)) - double(a.dist) * k(0x232584) / k(0x231F64));
        return a;
    }
    // Slot i as the six steps leave it: pos + (x, 0, z), the kind, no flags, the score.
    static void expect_slot(uint32_t i, float x, float z, uint32_t kind, float score, const char* what) {
        const GuestVa s = candidate(i);
        const float pos[3] = {f(player(0) + kPosX), f(player(0) + kPosY), f(player(0) + kPosZ)};
        EXPECT_EQ(words(s + 20, 3), (std::vector<uint32_t>{fw(static_cast<float>(double(pos[0]) + x)), fw(pos[1]),
                                                           fw(static_cast<float>(double(pos[2]) + z))}))
            << what << " slot " << i;
        EXPECT_EQ(load32(s + 12), kind) << what << " slot " << i;
        EXPECT_EQ(load32(s + 40), 0u) << what << " slot " << i;
        EXPECT_EQ(load32(s + 4), fw(score)) << what << " slot " << i;
    }
    // The words no step writes: the slot number, +8, the second player, +32..+39, +44.
    static void expect_untouched_words(uint32_t slots) {
        for (uint32_t i = 0; i < slots; ++i) {
            const GuestVa s = candidate(i);
            EXPECT_EQ(load32(s + 0), i + 1) << i;
            for (uint32_t w : {8u, 16u, 32u, 36u, 44u}) EXPECT_EQ(load32(s + w), 0x5EED0000 + 48 * i + w) << i << " +" << w;
        }
    }
    static void set_ball_span(float c4, float c8) {
        guest_store<float>(kBallState + 0xC4, c4);
        guest_store<float>(kBallState + 0xC8, c8);
    }

    ScriptedPick pick;
    ScriptedRandom random;
    double lane_grade = 0.0;
    std::vector<float> probe_point;
};

// A flagged player whose ball span V is above the side's delay (12 frames) blocks the proposal:
// slot 0 gets -5000.0 and keeps every other word; V at the delay, a V that is no number, or an
// unflagged player go on to a proposal.
TEST_F(StepTaskTest, BallTimingExitOfAFlaggedPlayer) {
    const auto before = words(kCandidateTable, 12 * 6);
    store32(player(0) + kFlags, 0x100);
    set_ball_span(7.0f, 20.0f);  // V = 13
    EXPECT_EQ(propose(), candidate(0));
    auto expected = before;
    expected[1] = kBlocked;
    EXPECT_EQ(words(kCandidateTable, 12 * 6), expected);
    EXPECT_TRUE(pick.counts.empty());
    EXPECT_TRUE(random.bounds.empty());
    EXPECT_EQ(calls.count(gva::GetBallFC8), 1u);

    pick.queue({0, 0, 0, 0});
    set_ball_span(7.0f, 19.0f);  // V = 12: not below
    EXPECT_NE(load32(propose() + 4), kBlocked);
    set_ball_span(7.0f, std::numeric_limits<float>::quiet_NaN());
    propose();
    EXPECT_NE(load32(candidate(0) + 4), kBlocked);
    // At 50 Hz the delay is 10: V = 11 blocks.
    set_refresh_rate(50);
    set_ball_span(7.0f, 18.0f);
    propose();
    EXPECT_EQ(load32(candidate(0) + 4), kBlocked);
    // Without the flag, no span is asked.
    calls.clear();
    store32(player(0) + kFlags, 0xFFFFFEFF);
    set_ball_span(0.0f, 1e9f);
    propose();
    EXPECT_NE(load32(candidate(0) + 4), kBlocked);
    EXPECT_EQ(calls.count(gva::GetBallFC8), 0u);
}

// The range gate and the alignment gate are strict: a distance equal to the range, or an
// alignment equal to the minimum, refuses with -2000.0, which here gives the single sidestep.
TEST_F(StepTaskTest, GatesAreStrict) {
    const Approach a = approach();
    guest_store<float>(0x231FF4, a.dist);
    EXPECT_EQ(propose(), candidate(0));
    expect_slot(0, 0.0f, 100.0f, 15, f32_from_bits(kRefused), "range");
    guest_store<float>(0x231FF4, std::nextafter(a.dist, 2000.0f));
    guest_store<float>(0x232588, a.align);
    EXPECT_EQ(propose(), candidate(0));
    expect_slot(0, 0.0f, 100.0f, 15, f32_from_bits(kRefused), "alignment");
    EXPECT_EQ(calls.count(gva::RateLaneSafety), 0u);
    EXPECT_TRUE(pick.counts.empty());
}

// The bonus of the forward-probe flag 1 below 600 asks no lane grade; a flag of 2 never earns it
// and runs the probe (the distance is above the near distance).
TEST_F(StepTaskTest, ProbeFlagBonusAsksNoLaneGrade) {
    stand(1300.0f, 200.0f);  // 538.5 from the axis point
    const Approach a = approach();
    guest_store<float>(0x23257C, 100.0f);  // the single sidestep, to read the score
    store32(entry() + 188, 1);
    propose();
    EXPECT_EQ(load32(candidate(0) + 4), fw(static_cast<float>(double(a.score) + k(0x231F74))));
    EXPECT_EQ(calls.count(gva::RateLaneSafety), 0u);
    store32(entry() + 188, 2);
    propose();
    EXPECT_EQ(load32(candidate(0) + 4), fw(a.score));
    EXPECT_EQ(calls.count(gva::RateLaneSafety), 1u);
    // At 600 or beyond the flag earns nothing either.
    stand(1150.0f, 300.0f);
    store32(entry() + 188, 1);
    propose();
    EXPECT_EQ(load32(candidate(0) + 4), fw(approach().score));
    EXPECT_EQ(calls.count(gva::RateLaneSafety), 2u);
}

// The probe run: kind 7, every entry, to pos + D reach with reach = (1.0 x speed) x (12 x scale);
// a grade below -1.0 costs 5.0, -1.0 itself nothing; at the near distance no run.
TEST_F(StepTaskTest, ProbeRunAndItsPenalty) {
    guest_store<float>(0x23257C, 100.0f);
    guest_store<float>(player(0) + kSpeed, 5.0f);
    guest_store<float>(flow_block::kFrameRateScale, 1.5f);
    const Approach a = approach();
    const float reach = static_cast<float>((double(k(0x232380)) * 5.0f) * (double(k(0x23206C)) * 1.5f));
    const struct {
        double grade;
        float score;
    } rows[] = {{-1.0, a.score},
                {std::nextafter(-1.0f, -2.0f), static_cast<float>(double(a.score) - k(0x231F74))},
                {-16.0, static_cast<float>(double(a.score) - k(0x231F74))},
                {std::numeric_limits<double>::quiet_NaN(), a.score}};
    for (const auto& r : rows) {
        lane_grade = r.grade;
        propose();
        EXPECT_EQ(load32(candidate(0) + 4), fw(r.score)) << r.grade;
        const GuestCall c = calls.of(gva::RateLaneSafety).back();
        EXPECT_EQ(c.word(0), entry());
        EXPECT_EQ(c.word(1), side_record(0));
        EXPECT_EQ(c.word(3), 7u);
        EXPECT_EQ(c.word(4), 0u);
        const float pos[3] = {800.0f, 20.0f, 300.0f};
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(fw(probe_point[i]), fw(static_cast<float>(double(reach) * a.way[i] + pos[i]))) << i;
    }
    // At the near distance exactly: no run, no penalty.
    calls.clear();
    lane_grade = -16.0;
    guest_store<float>(0x232580, a.dist);
    propose();
    EXPECT_EQ(calls.count(gva::RateLaneSafety), 0u);
    EXPECT_EQ(load32(candidate(0) + 4), fw(a.score));
}

// A score at or below the constant: the sidestep (0, 0, +100) in slot 0, no pick, no roll; the
// other slots keep what they held.
TEST_F(StepTaskTest, LowScoreGivesTheSingleSidestep) {
    const Approach a = approach();
    guest_store<float>(0x23257C, a.score);
    store32(kMatchPhase, 4);
    guest_store<float>(flow_block::kSideMeter, 100.0f);
    const auto others = words(candidate(1), 12 * 5);
    EXPECT_EQ(propose(), candidate(0));
    expect_slot(0, 0.0f, 100.0f, 15, a.score, "sidestep");
    expect_untouched_words(1);
    EXPECT_EQ(words(candidate(1), 12 * 5), others);
    EXPECT_TRUE(pick.counts.empty());
    EXPECT_TRUE(random.bounds.empty());
}

// The six steps of a player at (800, 300): far and aligned, the way's z below 0 (s = -1); not late.
TEST_F(StepTaskTest, SixStepsWithTheirOffsetsAndScores) {
    const Approach a = approach();
    ASSERT_GT(a.score, k(0x23257C));
    ASSERT_LT(a.way[2], 0.0f);
    pick.queue({3});
    calls.fake(gva::GetBallMode, 0, 6u);
    EXPECT_EQ(propose(), candidate(3));
    EXPECT_EQ(pick.counts, (std::vector<uint32_t>{6}));
    const float s = a.score;
    const float x01 = -k(0x232578), x23 = -k(0x23122C);
    expect_slot(0, x01, -50.0f, 15, s, "six");
    expect_slot(1, x01, 50.0f, 15, static_cast<float>(double(s) - kStepSlot1OffsetValue), "six");
    expect_slot(2, x23, -50.0f, 15, s - 4.0f, "six");
    expect_slot(3, x23, 50.0f, 15, s, "six");  // the winner carries S
    expect_slot(4, 0.0f, 100.0f, 15, s - 1000.0f, "six");
    expect_slot(5, 0.0f, -100.0f, 15, s - 1000.0f, "six");
    expect_untouched_words(6);
    EXPECT_EQ(load32(candidate(6) + 4), 0x5EED0000u + 48 * 6 + 4);  // slot 6 untouched
    // Phase 0: the late test stops at the phase and asks no ball mode.
    EXPECT_EQ(calls.count(gva::GetBallMode), 0u);
}

// The far and aligned tests of slots 2 and 3, and the late test of slots 4 and 5 (a level word
// below 3, signed, then phase 5, then ball mode 6, stopping at the first failure); the kind is 18
// in phase 5; the way's z at or above 0 gives s = +1.
TEST_F(StepTaskTest, FarAlignedAndLateTests) {
    const struct {
        const char* what;
        float x, z;        // the player
        float near, aligned_min;
        int32_t level;
        uint32_t phase, mode;
        float off2, off3, off4, off5;
        unsigned mode_asks;
    } rows[] = {
        {"far aligned", 800, 300, 200, 0.8f, 0, 0, 6, -4, -8, -1000, -1000, 0},
        {"near", 800, 300, 1500, 0.8f, 0, 0, 6, -12, -16, -1000, -1000, 0},
        {"not aligned", 800, 300, 200, 0.99f, 0, 0, 6, -12, -16, -1000, -1000, 0},
        {"late", 800, -300, 200, 0.8f, 2, 5, 6, -4, -8, 2, -2, 1},
        {"late level -1", 800, 300, 200, 0.8f, -1, 5, 6, -4, -8, 2, -2, 1},
        {"level 3", 800, 300, 200, 0.8f, 3, 5, 6, -4, -8, -1000, -1000, 0},
        {"mode 5", 800, 300, 200, 0.8f, 0, 5, 5, -4, -8, -1000, -1000, 1},
        {"phase 4", 800, 300, 200, 0.8f, 0, 4, 6, -4, -8, -1000, -1000, 0},
    };
    uint32_t mode = 0;
    calls.fake(gva::GetBallMode, 0, [&](const GuestCall&) { return mode; });
    for (const auto& r : rows) {
        stand(r.x, r.z);
        guest_store<float>(0x232580, r.near);
        guest_store<float>(0x231F8C, r.aligned_min);
        set_side_level(0, r.level);
        store32(kMatchPhase, r.phase);
        mode = r.mode;
        calls.clear();
        pick.queue({6});  // a slot past the six, so that none of them is reset
        const Approach a = approach();
        EXPECT_EQ(propose(), candidate(6)) << r.what;
        const uint32_t kind = r.phase == 5 ? 18 : 15;
        const float sign = a.way[2] < 0.0f ? -1.0f : 1.0f;
        const float x01 = sign * k(0x232578), x23 = sign * k(0x23122C);
        const float s = a.score;
        expect_slot(0, x01, -50.0f, kind, s, r.what);
        expect_slot(1, x01, 50.0f, kind, static_cast<float>(double(s) - kStepSlot1OffsetValue), r.what);
        expect_slot(2, x23, -50.0f, kind, s + r.off2, r.what);
        expect_slot(3, x23, 50.0f, kind, s + r.off3, r.what);
        expect_slot(4, 0.0f, 100.0f, kind, s + r.off4, r.what);
        expect_slot(5, 0.0f, -100.0f, kind, s + r.off5, r.what);
        EXPECT_EQ(calls.count(gva::GetBallMode), r.mode_asks) << r.what;
    }
}

// The roll: only with the side's meter at 96 or more and in phase 4; a draw below the level's
// percentage ORs the second task flag word into the winner, the percentage itself fails; the
// pick's draws come first.
TEST_F(StepTaskTest, FlagRollAfterThePick) {
    calls.forbid(gva::SideLevelPercent, "SideLevelPercent");  // its body is the maker's own
    const struct {
        float meter;
        uint32_t phase;
        int32_t level;
        uint32_t draw;  // ~0: no draw expected
        bool flagged;
    } rows[] = {
        {96.0f, 4, 0, 24, true},   {96.0f, 4, 0, 25, false}, {100.0f, 4, 1, 39, true}, {100.0f, 4, 2, 50, false},
        {100.0f, 4, 3, 74, true},  {100.0f, 4, -1, 74, true}, {100.0f, 4, -1, 75, false},
        {95.99f, 4, 0, ~0u, false}, {100.0f, 5, 0, ~0u, false}, {100.0f, 3, 0, ~0u, false},
    };
    for (const auto& r : rows) {
        guest_store<float>(flow_block::kSideMeter, r.meter);
        store32(kMatchPhase, r.phase);
        set_side_level(0, r.level);
        calls.clear();
        random.bounds.clear();
        pick.queue({2});
        if (r.draw != ~0u) random.queue({r.draw});
        store32(candidate(2) + 40, 0x80000000);  // overwritten by the step before the roll
        EXPECT_EQ(propose(), candidate(2));
        EXPECT_EQ(load32(candidate(2) + 40), r.flagged ? kFlagWord : 0u) << r.meter << " " << r.level << " " << r.draw;
        EXPECT_EQ(random.bounds, r.draw != ~0u ? std::vector<uint32_t>{100} : std::vector<uint32_t>{});
        EXPECT_TRUE(random.script.empty());
        if (r.draw != ~0u) {
            const auto order = calls.order();
            const auto pick_at = std::find(order.begin(), order.end(), gva::RandomTreePick);
            EXPECT_LT(pick_at - order.begin(), std::find(order.begin(), order.end(), gva::RandomBelow) - order.begin());
        }
    }
    // The meter asked is the player's side's: the other side's full meter draws nothing.
    guest_store<float>(flow_block::kSideMeter, 0.0f);
    guest_store<float>(flow_block::kSideMeter + 4, 100.0f);
    random.bounds.clear();
    pick.queue({2});
    propose();
    EXPECT_TRUE(random.bounds.empty());
}

// A failed range gate leaves align at its start, 0.0, whatever the stack held: where the six
// steps follow (a threshold below -2000), slots 2 and 3 test that 0.0, and the way's z is the
// unscaled one (one that is no number gives the sign -1.0).
TEST_F(StepTaskTest, FailedRangeGateTestsAlignZero) {
    stand(-200.0f, 300.0f);  // 2022 from the axis point: beyond the range
    guest_store<float>(0x23257C, -3000.0f);
    const float refused = f32_from_bits(kRefused);
    for (float aligned_min : {-0.5f, 0.5f}) {
        guest_store<float>(0x231F8C, aligned_min);
        for (GuestVa va = kStackTop - 0x8000; va < kStackTop; va += 4) store32(va, fw(0.9f));
        fill_pattern(kCandidateTable, 48 * 8);
        for (uint32_t i = 0; i < 8; ++i) store32(candidate(i), i + 1);
        pick.queue({7});
        propose();
        const float off2 = aligned_min < 0 ? -4.0f : -12.0f, off3 = aligned_min < 0 ? -8.0f : -16.0f;
        expect_slot(2, -k(0x23122C), -50.0f, 15, refused + off2, "range failed");
        expect_slot(3, -k(0x23122C), 50.0f, 15, refused + off3, "range failed");
        EXPECT_EQ(load32(candidate(0) + 4), kRefused);
    }
    EXPECT_EQ(calls.count(gva::RateLaneSafety), 0u);
    // A z that is no number fails the range gate too, and its sign test takes -1.0.
    stand(800.0f, std::numeric_limits<float>::quiet_NaN());
    pick.queue({7});
    propose();
    EXPECT_EQ(load32(candidate(0) + 4), kRefused);
    EXPECT_EQ(load32(candidate(0) + 20), fw(800.0f - k(0x232578)));
    EXPECT_EQ(load32(candidate(2) + 20), fw(800.0f - k(0x23122C)));
}
}  // namespace
