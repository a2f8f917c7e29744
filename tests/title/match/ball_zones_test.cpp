// The ball's zone tests against the ends a side attacks and defends: one table over the side and
// PeriodSwapsEnds' answer for each test, the strict and inclusive bounds, the mirrored bound, the
// second comparison skipped, the middle band compared as a double and the target point's box.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "tests/title/match/match_fixture.h"
#include "title/math/math_names.h"

namespace {
using match_test::ball_vector;
using match_test::GuestCall;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class BallZonesTest : public BallPredictionTest {
protected:
    void SetUp() override {
        BallPredictionTest::SetUp();
        calls.fake_f(gva::AbsF, 1, [](const GuestCall& c) { return double(std::fabs(f32_from_bits(c.word(0)))); });
    }
    static void put_ball(float x, float z) { put_vec(ball_vector(0), x, 7.0f, z); }
    // The test's answer for side 0 and side 1, with PeriodSwapsEnds answering `answer`.
    std::array<uint32_t, 2> ask(GuestVa test, uint32_t answer) {
        swaps = answer;
        std::array<uint32_t, 2> r{};
        for (uint32_t s = 0; s < 2; ++s) {
            keep_block();
            r[s] = match_test::call_balanced(test, {s});
            expect_block_kept();
        }
        return r;
    }
};

// The side that attacks x = +1800 is the one whose word equals PeriodSwapsEnds() made 0 or 1
// (any non-zero answer counts as 1): in a period that does not swap, side 0; the box and wing
// tests look at the end it defends, x < -X, and the other side's at x > X. A new period moves
// every test to the other end.
struct ZoneRow {
    GuestVa test;
    float x, z;
    uint32_t attacker_plus, attacker_minus;  // the answer of the side attacking +1800, -1800
};

TEST_F(BallZonesTest, EachTestLooksAtTheEndItsSideAttacksOrDefends) {
    const float outer_z = std::bit_cast<float>(0x4437999Au);
    const ZoneRow rows[] = {
        // The halfway line counts for both sides; beyond it for the side attacking that way.
        {gva::IsBallInAttackedHalf, 0.0f, 0.0f, 1, 1},
        {gva::IsBallInAttackedHalf, 10.0f, 0.0f, 1, 0},
        {gva::IsBallInAttackedHalf, -0.5f, 900.0f, 0, 1},
        {gva::IsBallInAttackedHalf, kNaN, 0.0f, 0, 0},
        // The side band: [-600, 0] for the side attacking +1800, [0, 600] for the other.
        {gva::IsBallInSideBand, -600.0f, 0.0f, 1, 0},
        {gva::IsBallInSideBand, 0.0f, 0.0f, 1, 1},
        {gva::IsBallInSideBand, 600.0f, 0.0f, 0, 1},
        {gva::IsBallInSideBand, -600.5f, 0.0f, 0, 0},
        // The box: strict bounds, the mirrored one the stored bound negated.
        {gva::IsBallInEndBox, 1260.0f, 0.0f, 0, 0},
        {gva::IsBallInEndBox, -1260.0f, 0.0f, 0, 0},
        {gva::IsBallInEndBox, 1260.001f, 0.0f, 0, 1},
        {gva::IsBallInEndBox, -1260.001f, 0.0f, 1, 0},
        {gva::IsBallInEndBox, 1500.0f, 648.0f, 0, 0},
        {gva::IsBallInEndBox, -1500.0f, -648.0f, 0, 0},
        {gva::IsBallInEndBox, 1500.0f, -647.99f, 0, 1},
        {gva::IsBallInEndBox, -1700.0f, 300.0f, 1, 0},
        {gva::IsBallInEndBox, 0.0f, 0.0f, 0, 0},
        {gva::IsBallInEndBox, kNaN, 0.0f, 0, 0},
        {gva::IsBallInEndBox, 1500.0f, kNaN, 0, 0},
        // The wing: both bounds included.
        {gva::IsBallInEndWing, 1170.0f, 750.0f, 0, 1},
        {gva::IsBallInEndWing, -1170.0f, -750.0f, 1, 0},
        {gva::IsBallInEndWing, 1169.99f, 900.0f, 0, 0},
        {gva::IsBallInEndWing, 1300.0f, 749.99f, 0, 0},
        // The outer box: 1044 and the stored 734.4, both strict.
        {gva::IsBallInOuterEndBox, 1044.5f, 734.3f, 0, 1},
        {gva::IsBallInOuterEndBox, -1044.0f, 0.0f, 0, 0},
        {gva::IsBallInOuterEndBox, -1100.0f, outer_z, 0, 0},
        {gva::IsBallInOuterEndBox, -1100.0f, -734.3f, 1, 0},
    };
    for (const ZoneRow& row : rows) {
        put_ball(row.x, row.z);
        // Not swapped (0): side 0 attacks +1800; swapped (1 or any non-zero): side 1 does.
        for (const uint32_t answer : {0u, 1u, 5u}) {
            const std::array<uint32_t, 2> r = ask(row.test, answer);
            const uint32_t plus = answer != 0 ? 1 : 0;
            EXPECT_EQ(r[plus], row.attacker_plus)
                << std::hex << "test 0x" << row.test << std::dec << " x " << row.x << " z " << row.z << " answer " << answer;
            EXPECT_EQ(r[1 - plus], row.attacker_minus)
                << std::hex << "test 0x" << row.test << std::dec << " x " << row.x << " z " << row.z << " answer " << answer;
        }
    }
}

// Beyond the box's x bound and within its z bound, one position gives opposite answers for the
// two sides; the second comparison (and its AbsF) only follows a first that held.
TEST_F(BallZonesTest, TheBoxAnswersDifferByEndAndTheZTestFollowsOnlyAnXThatHeld) {
    put_ball(1400.0f, 100.0f);
    const std::array<uint32_t, 2> r = ask(gva::IsBallInEndBox, 0);
    EXPECT_NE(r[0], r[1]);
    EXPECT_EQ(r[1], 1u);
    ASSERT_EQ(calls.count(gva::AbsF), 1u);
    EXPECT_EQ(calls.of(gva::AbsF)[0].word(0), match_test::fw(100.0f));
    EXPECT_EQ(calls.of(gva::AbsF)[0].return_va, gva::IsBallInEndBox);

    calls.clear();
    put_ball(0.0f, 100.0f);
    EXPECT_EQ(ask(gva::IsBallInEndWing, 1), (std::array<uint32_t, 2>{0, 0}));
    EXPECT_EQ(calls.count(gva::AbsF), 0u);
    EXPECT_EQ(calls.count(gva::PeriodSwapsEnds), 2u);
}

// The middle band's |x| against the double at 0x2320D8: 100.0 is above 99.999999999, though the
// double's single would be 100.0 itself.
TEST_F(BallZonesTest, TheMiddleBandIsComparedAsADouble) {
    const struct {
        float x;
        uint32_t outside;
    } rows[] = {{100.0f, 1}, {-100.0f, 1}, {99.99f, 0}, {-99.99f, 0}, {kNaN, 0}};
    for (const auto& row : rows) {
        put_ball(row.x, 0.0f);
        EXPECT_EQ(match_test::call_balanced(gva::IsBallOutsideMidBand, {}), row.outside) << row.x;
    }
    EXPECT_EQ(calls.count(gva::PeriodSwapsEnds), 0u);
}

// The target point's box reads vec6 only.
TEST_F(BallZonesTest, TheTargetBoxReadsOnlyTheTargetPoint) {
    put_ball(1500.0f, 0.0f);
    put_vec(ball_vector(6), 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(ask(gva::IsBallTargetInEndBox, 0), (std::array<uint32_t, 2>{0, 0}));
    put_ball(0.0f, 0.0f);
    put_vec(ball_vector(6), 1500.0f, 50.0f, -600.0f);
    EXPECT_EQ(ask(gva::IsBallTargetInEndBox, 0), (std::array<uint32_t, 2>{0, 1}));
    EXPECT_EQ(ask(gva::IsBallTargetInEndBox, 1), (std::array<uint32_t, 2>{1, 0}));
}
}  // namespace
