// Event 218, the hand-on to the nearest team-mate: the player's hand-over word goes in every case;
// a missing or too distant team-mate and a prediction not above zero stop it; otherwise the
// team-mate faces the point, plans, decides, takes the hand-over word and waits the truncated
// prediction less the planned frames and 2.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/match/events/events_names.h"

// Fires event 218 on player 2 with its distance, interception, heading, planning and deciding
// calls faked, then reads the records of players 2 and 5 and the call log. Each case sets the
// distance and the predicted time through fixture members, so the positions decide only which
// vectors the event hands to its calls. One test covers the early stops, one the full hand-on and
// one the arithmetic of the wait.
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

namespace {
using namespace match_test;
using namespace player_record;

constexpr float kAngle = 0.625f, kMinusHalfPi = -1.57079637f;

class HandOnTest : public StrikeEventTest {
protected:
    // The fakes capture this and read mate, dist and prediction when called, so a test can change
    // them after set-up without installing the fakes again.
    void SetUp() override {
        StrikeEventTest::SetUp();
        calls.fake(gva::NearestTeamMate, 1, [this](const GuestCall&) { return mate; });
        // The vector is only recorded and dist is returned: the laid-out positions are about 50
        // apart, yet the event sees 100 unless a case says otherwise.
        calls.fake_f(gva::Vec3Length, 1, [this](const GuestCall& c) {
            lengths_of.push_back({f(c.word(0)), f(c.word(0) + 4), f(c.word(0) + 8)});
            return double(dist);
        });
        // The point and the time are written whatever the result, so a prediction of zero, NaN or
        // below still leaves them in the team-mate's record.
        calls.fake_f(gva::PredictBallInterception, 7, [this](const GuestCall& c) {
            put_vec(c.word(4), 700.0f, 5.0f, 80.0f, 9.0f);
            guest_store<float>(c.word(5), 12.0f);
            return prediction;
        });
        calls.fake_f(gva::Vec3AngleXZ, 1, [this](const GuestCall& c) {
            angle_of = {f(c.word(0)), f(c.word(0) + 4), f(c.word(0) + 8)};
            return double(kAngle);
        });
        // Leaves 10 planned frames in the record, the number the event later takes off the wait.
        calls.fake(gva::PlanGoalwardMove, 1, [](const GuestCall& c) {
            store32(c.word(0) + kPlanFrames, 10);
            return 0u;
        });
        calls.fake(gva::DecidePlayerState, 1);
        reset();
    }
    // The layout goes first because the lines after it overwrite parts of it. The hand-over word
    // starts at 1 so that a later 0 proves the event cleared it.
    void reset() {
        lay_out();
        mate = t(), dist = 100.0f, prediction = 30.7;
        lengths_of.clear();
        set_position(p(), 10.0f, 1.0f, 20.0f);
        set_position(t(), 40.0f, 2.0f, 60.0f);
        store32(p() + kHandOver, 1);
        guest_store<float>(t() + kSpeed, 6.5f);
    }
    static GuestVa p() { return player(2); }
    static GuestVa t() { return player(5); }
    uint32_t fire218() { return fire(gva::OnAnimEvent218, p(), {}); }

    GuestVa mate = t();
    float dist = 100.0f;
    double prediction = 30.7;
    std::vector<std::vector<float>> lengths_of;
    std::vector<float> angle_of;
};

// predicted tells whether the case gets as far as asking for the prediction, or stops before it on
// the team-mate or the distance.
struct StopCase {
    const char* name;
    GuestVa mate;
    float dist;
    double prediction;
    bool predicted;
};

TEST_F(HandOnTest, StopsWithoutANearTeamMateOrATimeAboveZero) {
    const StopCase cases[] = {
        {"no team-mate", 0, 100.0f, 30.7, false},
        {"the extra record", kExtra, 100.0f, 30.7, false},
        {"as far as the limit", player(5), 150.0f, 30.7, false},
        {"beyond it", player(5), 151.0f, 30.7, false},
        {"a NaN distance", player(5), NAN, 30.7, false},
        {"a time of zero", player(5), 100.0f, 0.0, true},
        {"a NaN time", player(5), 100.0f, NAN, true},
        {"a negative time", player(5), 100.0f, -1.0, true},
    };
    for (const StopCase& c : cases) {
        reset();
        mate = c.mate, dist = c.dist, prediction = c.prediction;
        // Taken after reset and before the event, so any difference comes from the event and its
        // fakes.
        const std::vector<uint32_t> before = words(t(), kPlayerBytes / 4);
        EXPECT_EQ(fire218(), 0u) << c.name;
        EXPECT_EQ(load32(p() + kHandOver), 0u) << c.name;
        EXPECT_EQ(calls.count(gva::PredictBallInterception), c.predicted ? 1u : 0u) << c.name;
        EXPECT_EQ(calls.count(gva::PlanGoalwardMove) + calls.count(gva::DecidePlayerState), 0u) << c.name;
        std::vector<uint32_t> after = words(t(), kPlayerBytes / 4);
        // The offsets are in bytes and the snapshot in words, hence the division by 4. The
        // prediction's five words are put back to their old values, so the comparison below covers
        // the rest of the record.
        if (c.predicted) {
            // What the prediction wrote stays; nothing else of the team-mate changes.
            EXPECT_EQ(words(t() + kTarget, 4), (std::vector<uint32_t>{fw(700.0f), fw(5.0f), fw(80.0f), fw(9.0f)})) << c.name;
            EXPECT_EQ(f(t() + kTime464), 12.0f) << c.name;
            for (uint32_t w = kTarget / 4; w < kTarget / 4 + 4; ++w) after[w] = before[w];
            after[kTime464 / 4] = before[kTime464 / 4];
        }
        EXPECT_EQ(after, before) << c.name;
        calls.clear();
        lengths_of.clear();
    }
}

TEST_F(HandOnTest, TheTeamMateTakesThePlay) {
    // Both words start with values other than those expected at the end, so the checks cannot pass
    // on leftovers.
    store32(t() + kHandOver, 0);
    store32(t() + kWord584, 3);
    EXPECT_EQ(fire218(), 0u);
    EXPECT_EQ(load32(p() + kHandOver), 0u);
    ASSERT_EQ(lengths_of.size(), 1u);
    EXPECT_EQ(lengths_of[0], (std::vector<float>{-30.0f, -1.0f, -40.0f}));  // P - T
    const GuestCall predict = calls.of(gva::PredictBallInterception)[0];
    EXPECT_EQ(predict.words, (std::vector<uint32_t>{t(), fw(6.5f), fw(200.0f), fw(85.0f), t() + kTarget, t() + kTime464,
                                                    fw(10.0f)}));
    // (700, 5, 80) less (40, 2, 60).
    EXPECT_EQ(angle_of, (std::vector<float>{660.0f, 3.0f, 20.0f}));  // the point less T's position
    EXPECT_EQ(f(t() + kMoveHeading), kAngle);
    EXPECT_EQ(words(t() + kVecF, 4), (std::vector<uint32_t>{fw(kMinusHalfPi), fw(kAngle), 0, fw(1.0f)}));
    // The order matters: the heading needs the predicted point.
    EXPECT_EQ(order_of({gva::PredictBallInterception, gva::Vec3AngleXZ, gva::PlanGoalwardMove, gva::DecidePlayerState}),
              (std::vector<GuestVa>{gva::PredictBallInterception, gva::Vec3AngleXZ, gva::PlanGoalwardMove,
                                    gva::DecidePlayerState}));
    EXPECT_EQ(calls.of(gva::PlanGoalwardMove)[0].words, (std::vector<uint32_t>{t()}));
    EXPECT_EQ(calls.of(gva::DecidePlayerState)[0].words, (std::vector<uint32_t>{t()}));
    EXPECT_EQ(load32(t() + kHandOver), 1u);
    EXPECT_EQ(load_s32(t() + kPlanFrames), 18);  // trunc(30.7) - 10 - 2
    EXPECT_EQ(load32(t() + kWord584), kNoPlayer);
}

TEST_F(HandOnTest, TheWaitTruncatesTowardZero) {
    // 1.5 shows that truncation comes before the subtraction: 1 - 12 is -11, while truncating
    // -10.5 would give -10. The wait may go below zero, and 2e9 still fits a signed 32-bit word.
    for (const auto& [r, want] : {std::pair{12.99, 0}, std::pair{1.5, -11}, std::pair{2e9, 2000000000 - 12}}) {
        reset();
        prediction = r;
        fire218();
        EXPECT_EQ(load_s32(t() + kPlanFrames), want) << r;
    }
}
}  // namespace
