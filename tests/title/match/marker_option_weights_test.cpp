// The weights of the seven marking options with recording fakes for the score terms: the match
// phase test, the cover points' fixed weights and distance tests, the flagged turned cover, the
// reach, meter and interception arguments of the moves onto the opponent and the sum of their
// terms rounded at each step, and the drift's direction test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/match/task_candidate.h"
#include "title/flow/flow_block.h"

namespace {
using namespace match_test;
using namespace motion_fields;
using namespace player_record;

constexpr GuestVa kP = kScratch, kOption = kScratch + 0x20;
constexpr uint32_t kMarker = 3, kOpponent = 14;
constexpr uint32_t kRuledOut = 0xC47A0000;

class ScoreMarkerOptionTest : public MotionTest {
protected:
    void SetUp() override {
        MotionTest::SetUp();
        fake_motion_core(calls);
        calls.fake_f(gva::SideMarkingRange, 1, 144.0);
        calls.fake_f(gva::SideModeRamp, 3, [this](const GuestCall&) { return ramp; });
        calls.fake_f(gva::SideModeFlagScore, 3, [this](const GuestCall&) { return flag; });
        calls.fake_f(gva::InterceptTime, 6, [this](const GuestCall& c) {
            put_vec(c.word(5), 7, 0, 9);
            return time;
        });
        calls.fake_f(gva::TouchlinePenalty, 3, [this](const GuestCall&) { return touchline; });
        calls.fake_f(gva::GoalZoneOptionScore, 2, [this](const GuestCall&) { return goal_zone; });
        store32(kMatchPhase, 3);
        set_position(player(kMarker), 0, 0, 0);
        set_position(player(kOpponent), 100, 0, 0);
        put_vec(kP, 100, 0, 0);
        guest_store<float>(flow_block::kSideMeter, 30.0f);
    }
    static GuestVa marker() { return entry(kMarker); }
    static GuestVa opponent() { return entry(kOpponent); }
    double score(uint32_t kind) {
        store32(kOption + task_candidate::kKind, kind);
        calls.clear();
        return call_guest_f(gva::ScoreMarkerOption, {marker(), opponent(), kP, kOption});
    }
    uint32_t score_bits(uint32_t kind) { return fw(float(score(kind))); }
    // The radius of the last reach test.
    float last_radius() const { return f32_from_bits(calls.of(gva::PlayerWithinXZ).back().word(2)); }

    double ramp = 1.5, flag = 0.25, time = 6.0, touchline = -0.125, goal_zone = 0.0625;
};

TEST_F(ScoreMarkerOptionTest, OutsidePhasesThreeAndFourOnlyTheFarCoverWeighsZero) {
    for (const uint32_t phase : {0u, 2u, 5u, 14u}) {
        store32(kMatchPhase, phase);
        EXPECT_EQ(score_bits(23), 0u) << phase;
        for (uint32_t kind = 24; kind <= 29; ++kind) {
            EXPECT_EQ(score_bits(kind), kRuledOut) << phase << " " << kind;
            EXPECT_EQ(calls.order(), (std::vector<GuestVa>{})) << "no term asked";
        }
    }
    store32(kMatchPhase, 4);
    EXPECT_EQ(score(23), 5.0);
}

TEST_F(ScoreMarkerOptionTest, CoverPoints) {
    // Within 54 of the opponent.
    set_position(player(kMarker), 50, 0, 0);
    EXPECT_EQ(score_bits(23), kRuledOut);
    EXPECT_EQ(score(24), -100.0);
    EXPECT_EQ(last_radius(), 54.0f);
    set_position(player(kMarker), 46, 0, 0);  // exactly 54: not within
    EXPECT_EQ(score(23), 5.0);
    // A running cover counter: the cover kind that is not current is out, the other weighs.
    store32(marker() + kEntryCover, 2);
    store32(marker() + kEntryKind, kKindCoverNear);
    EXPECT_EQ(score_bits(23), kRuledOut);
    EXPECT_EQ(score(24), 1.5);
    EXPECT_EQ(calls.of(gva::SideModeRamp)[0].words, (std::vector<uint32_t>{marker(), 24, 0}));
    store32(marker() + kEntryKind, kKindCoverFar);
    EXPECT_EQ(score(23), 5.0);
    EXPECT_EQ(score_bits(24), kRuledOut);
    EXPECT_EQ(calls.count(gva::SideModeRamp), 0u);
    // Without it: an opponent deep in the side's half rules the far cover out unless turned, and
    // gives the near cover the ramp.
    store32(marker() + kEntryCover, 0);
    put_vec(kP, -901, 0, 0);
    EXPECT_EQ(score_bits(23), kRuledOut);
    EXPECT_EQ(calls.of(gva::IsXScaledBelow)[0].words, (std::vector<uint32_t>{kP, fw(-900.0f), fw(1.0f)}));
    EXPECT_EQ(score(24), 1.5);
    EXPECT_EQ(calls.count(gva::SideMarkingRange), 0u);
    store32(marker() + kEntryTurned, 1);
    EXPECT_EQ(score(23), 5.0);
    // Otherwise the near cover needs the marker within the marking range and the reach.
    store32(marker() + kEntryTurned, 0);
    put_vec(kP, -900, 0, 0);
    set_position(player(kMarker), -900 + 174, 0, 0);  // 174 = 144 + 30: not within
    EXPECT_EQ(score_bits(24), kRuledOut);
    EXPECT_EQ(last_radius(), 174.0f);
    set_position(player(kMarker), -900 + 173.9f, 0, 0);
    EXPECT_EQ(score(24), 1.5);
}

TEST_F(ScoreMarkerOptionTest, TurnedNearCoverGivesWayToAFlaggedEntryOnIt) {
    store32(marker() + kEntryTurned, 1);
    store32(marker() + kEntryRole, 4);
    store32(marker() + kEntryKind, kKindCoverNear);
    // The entry itself is the side's flagged marking entry, on kind 24.
    EXPECT_EQ(score_bits(24), kRuledOut);
    ASSERT_EQ(calls.count(gva::FindSideEntryRole4Flag176), 1u);
    EXPECT_EQ(calls.of(gva::FindSideEntryRole4Flag176)[0].word(0), side(0));
    // An earlier flagged entry on another kind: the reach decides.
    store32(entry(1) + kEntryTurned, 1);
    store32(entry(1) + kEntryRole, 4);
    store32(entry(1) + kEntryKind, kKindCoverFar);
    EXPECT_EQ(score(24), 1.5);
    store32(entry(1) + kEntryKind, kKindCoverNear);
    EXPECT_EQ(score_bits(24), kRuledOut);
    // Not turned: the flagged entry is not asked for.
    store32(marker() + kEntryTurned, 0);
    EXPECT_EQ(score(24), 1.5);
    EXPECT_EQ(calls.count(gva::FindSideEntryRole4Flag176), 0u);
}

TEST_F(ScoreMarkerOptionTest, MovesOntoTheOpponentPassTheirReachMeterAndInterception) {
    struct Row {
        uint32_t kind;
        float reach;  // 144 plus 40, or 80 for kind 29
        bool meter;
        float max_distance, factor;
        uint32_t intercept_kind;
        double weight;  // ramp 1.5 + flag 0.25 (+ touchline -0.125) (+ goal zone 0.0625)
    };
    const Row rows[] = {
        {25, 184, false, 175.0f, 1.28f, 25, 1.625},
        {27, 184, true, 300.0f, 1.35f, 28, 1.8125},
        {28, 184, false, 300.0f, 1.38f, 28, 1.625},
        {29, 224, true, 360.0f, 1.72f, 28, 1.6875},
    };
    CallSpy meter(gva::SideMeterAtLeast, 2);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        const size_t meters = meter.calls().size();
        EXPECT_EQ(score(r.kind), r.weight);
        EXPECT_EQ(last_radius(), r.reach);
        EXPECT_EQ(meter.calls().size() - meters, r.meter ? 1u : 0u);
        if (r.meter) {
            EXPECT_EQ(meter.calls().back().words, (std::vector<uint32_t>{0, fw(30.0f)}));
        }
        ASSERT_EQ(calls.count(gva::InterceptTime), 1u);
        const GuestCall it = calls.of(gva::InterceptTime)[0];
        EXPECT_EQ(it.word(0), kMarker);
        EXPECT_EQ(it.word(1), kOpponent);
        EXPECT_EQ(it.word(2), fw(r.max_distance));
        EXPECT_EQ(it.word(3), fw(r.factor));
        EXPECT_EQ(it.word(4), r.intercept_kind);
        // The time times the frame step (6 x 0.25) is the ramp's x and the touchline's time; the
        // touchline is asked at the meeting point, the goal zone at the opponent's position.
        EXPECT_EQ(calls.of(gva::SideModeRamp)[0].words, (std::vector<uint32_t>{marker(), r.kind, fw(1.5f)}));
        EXPECT_EQ(calls.of(gva::SideModeFlagScore)[0].words, (std::vector<uint32_t>{marker(), r.kind, opponent()}));
        if (calls.count(gva::TouchlinePenalty) != 0) {
            const GuestCall t = calls.of(gva::TouchlinePenalty)[0];
            EXPECT_EQ(t.word(0), marker());
            EXPECT_EQ(t.word(1), it.word(5));
            EXPECT_EQ(t.word(2), fw(1.5f));
        }
        if (calls.count(gva::GoalZoneOptionScore) != 0) {
            EXPECT_EQ(calls.of(gva::GoalZoneOptionScore)[0].words, (std::vector<uint32_t>{kP, side(0)}));
        }
        EXPECT_EQ(calls.count(gva::TouchlinePenalty), r.kind == 27 ? 0u : 1u);
        EXPECT_EQ(calls.count(gva::GoalZoneOptionScore), r.kind == 27 || r.kind == 29 ? 1u : 0u);
    }
}

TEST_F(ScoreMarkerOptionTest, ReachMeterAndTheRoundedSums) {
    // Exactly at the reach: out, with no interception.
    set_position(player(kMarker), 100 - 184, 0, 0);
    EXPECT_EQ(score_bits(25), kRuledOut);
    EXPECT_EQ(calls.count(gva::InterceptTime), 0u);
    set_position(player(kMarker), 0, 0, 0);
    // A meter below 30 rules out kinds 27 and 29 however near; side 1's meter is not theirs.
    guest_store<float>(flow_block::kSideMeter, 29.9f);
    guest_store<float>(flow_block::kSideMeter + 4, 100.0f);
    EXPECT_EQ(score_bits(27), kRuledOut);
    EXPECT_EQ(score_bits(29), kRuledOut);
    EXPECT_EQ(calls.count(gva::InterceptTime), 0u);
    EXPECT_EQ(score(25), 1.625);
    // Each sum is rounded to a single: 1 + 2^-30 is 1, so the touchline's -1 leaves 0.
    for (const uint16_t pc : {kPcDouble, kPcSingle}) {
        cpu.x87_control = pc;
        ramp = 1.0;
        flag = std::ldexp(1.0, -30);
        touchline = -1.0;
        EXPECT_EQ(score_bits(28), 0u) << pc;
        ramp = 0.1;
        flag = 0.2;
        touchline = 0;
        EXPECT_EQ(score_bits(28), fw(float(double(0.1f) + 0.2))) << pc;
    }
}

TEST_F(ScoreMarkerOptionTest, DriftNeedsTheOpponentRunningAgainstTheMarkersDirection) {
    // Within 72, the opponent's velocity against the marker's direction (1, 0, 0).
    set_position(player(kOpponent), 60, 0, 0);
    put_vec(kP, 60, 0, 0);
    put_vec(player(kOpponent) + kStep, -3, 0, 4);
    EXPECT_EQ(score(26), 1.75);
    const std::vector<GuestCall> ramps = calls.of(gva::SideModeRamp);
    ASSERT_EQ(ramps.size(), 1u);
    EXPECT_EQ(ramps[0].word(1), 26u);
    EXPECT_NEAR(f32_from_bits(ramps[0].word(2)), -0.6f, 1e-3);
    EXPECT_EQ(calls.of(gva::SideModeFlagScore)[0].word(1), 26u);
    EXPECT_EQ(calls.count(gva::InterceptTime), 0u);
    // Across it (a dot of 0) or with it: out.
    put_vec(player(kOpponent) + kStep, 0, 0, 4);
    EXPECT_EQ(score_bits(26), kRuledOut);
    put_vec(player(kOpponent) + kStep, 3, 0, 4);
    EXPECT_EQ(score_bits(26), kRuledOut);
    EXPECT_EQ(calls.count(gva::SideModeRamp), 0u);
    // Out of reach.
    put_vec(player(kOpponent) + kStep, -3, 0, 4);
    put_vec(kP, 72, 0, 0);
    EXPECT_EQ(score_bits(26), kRuledOut);
    EXPECT_EQ(last_radius(), 72.0f);
}

TEST_F(ScoreMarkerOptionTest, KindsOutsideTheSevenAreRuledOut) {
    for (const uint32_t kind : {0u, 21u, 22u, 30u, 31u, 0xFFFFFFFFu}) EXPECT_EQ(score_bits(kind), kRuledOut) << kind;
}
}  // namespace
