// The ball's spin step by match phase and ball mode, its rolling axis and rates, and the distance
// as a count of reference lengths.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;

constexpr GuestVa kVec0 = 0x33EF10, kVec4 = 0x33EF50, kVec6 = 0x33EF70, kSideSpin = 0x33EFEC;
constexpr double kTwoPi = 6.283185307179586;

class BallSpinTest : public BallActionTest {
protected:
    void SetUp() override {
        BallActionTest::SetUp();
        put_vec(kVec0, 10.0f, 1.0f, 20.0f);
        put_vec(kVec4, 9.0f, 9.0f, 9.0f, 7.0f);
        guest_store<float>(kSideSpin, 0.6f);
    }
    static void target(float dx, float dy, float dz) { put_vec(kVec6, 10.0f + dx, 1.0f + dy, 20.0f + dz); }
    static void spin(uint32_t phase, uint32_t mode) {
        store32(kMatchPhase, phase);
        set_mode(mode);
        call_guest_v(gva::UpdateBallSpin, {});
    }
    void expect_spin(float x, float y, float z, const char* what) {
        EXPECT_NEAR(f(kVec4), x, 1e-6) << what;
        EXPECT_NEAR(f(kVec4 + 4), y, 1e-6) << what;
        EXPECT_NEAR(f(kVec4 + 8), z, 1e-6) << what;
        EXPECT_EQ(f(kVec4 + 12), 7.0f) << what;
    }
};

TEST_F(BallSpinTest, RuleByPhaseAndMode) {
    // Toward (3, 0, 4): the axis up x d = (0.8, 0, -0.6). The plain rules roll at 3 / 30 or 6 / 30;
    // the combined one adds the vertical turn 0.6 (2 pi) / 30 to the roll at 9 / 30.
    enum Rule { kPlain84, kPlain88, kCombined };
    struct Case {
        uint32_t phase, mode;
        Rule rule;
    } cases[] = {
        {5, 5, kCombined},  {5, 6, kCombined},  {5, 19, kCombined}, {5, 8, kPlain88},   {5, 14, kPlain88},
        {5, 20, kPlain88},  {5, 0, kPlain88},   {2, 8, kCombined},  {2, 14, kCombined}, {2, 20, kCombined},
        {6, 8, kCombined},  {6, 14, kCombined}, {6, 20, kCombined}, {2, 5, kPlain84},   {6, 19, kPlain84},
        {3, 8, kPlain84},   {0, 5, kPlain84},   {14, 20, kPlain84},
    };
    target(3.0f, 0.0f, 4.0f);
    for (const Case& c : cases) {
        calls.clear();
        spin(c.phase, c.mode);
        const std::string what = std::to_string(c.phase) + "/" + std::to_string(c.mode);
        if (c.rule == kCombined) {
            const float s = static_cast<float>(0.6f * static_cast<float>(kTwoPi) / 30.0);
            expect_spin(0.8f * 0.3f, s, -0.6f * 0.3f, what.c_str());
            EXPECT_EQ(calls.count(gva::GetRefreshRate), 2u) << what;
        } else {
            const float rate = c.rule == kPlain84 ? 0.1f : 0.2f;
            expect_spin(0.8f * rate, 0.0f, -0.6f * rate, what.c_str());
            EXPECT_EQ(calls.count(gva::GetRefreshRate), 1u) << what;
        }
    }
}

TEST_F(BallSpinTest, AxisForTheDegenerateDirections) {
    // On the ball: no rolling axis; the combined rule keeps only its vertical turn.
    target(0.0f, 0.0f, 0.0f);
    spin(3, 0);
    expect_spin(0.0f, 0.0f, 0.0f, "on the ball, plain");
    spin(5, 19);
    expect_spin(0.0f, static_cast<float>(0.6f * static_cast<float>(kTwoPi) / 30.0), 0.0f, "on the ball, combined");
    // Straight above: about z; straight below: no roll.
    target(0.0f, 50.0f, 0.0f);
    spin(3, 0);
    expect_spin(0.0f, 0.0f, 0.1f, "above");
    target(0.0f, -50.0f, 0.0f);
    spin(3, 0);
    expect_spin(0.0f, 0.0f, 0.0f, "below");
    // Within 0.01 of up in every component counts as up; just beyond it does not.
    target(0.5f, 100.0f, 0.0f);
    spin(3, 0);
    EXPECT_NEAR(f(kVec4 + 8), 0.1f * 100.0f / std::sqrt(10000.25f), 1e-6);  // x axis cross d
    target(3.0f, 100.0f, 0.0f);
    spin(3, 0);
    EXPECT_NEAR(f(kVec4 + 8), -0.1f * 3.0f / std::sqrt(10009.0f), 1e-6);
}

TEST_F(BallSpinTest, RefreshRateAskedForEachRate) {
    // 60 Hz for the side spin's rate (q = 30), 30 Hz for the roll's (q = 15).
    target(3.0f, 0.0f, 4.0f);
    refresh_script = {60, 30};
    spin(2, 14);
    expect_spin(0.8f * 0.6f, static_cast<float>(0.6f * static_cast<float>(kTwoPi) / 30.0), -0.6f * 0.6f, "rates");
}

TEST_F(BallSpinTest, DistanceStepCount) {
    // 100 in modes 5 and 6, else 40.
    struct Case {
        float distance;
        uint32_t mode, n;
    } cases[] = {
        {99.9f, 5, 0}, {800.0f, 5, 8}, {950.0f, 6, 8}, {799.0f, 6, 7}, {39.0f, 0, 0},  {320.0f, 0, 8},
        {380.0f, 7, 8}, {100.0f, 0, 2}, {100.0f, 4, 2}, {0.0f, 5, 0},   {80.0f, 19, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(call_balanced(gva::DistanceStepCount, {fw(c.distance), c.mode}), c.n) << c.distance << " " << c.mode;
}
}  // namespace
