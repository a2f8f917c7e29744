// Whether the ball left play: the codes as one table over the ball's step, the phase words, the
// last owner, the ends and the period, with the end quadrant kept only when no touch or goal
// answer came first; the goal crossing at its bounds, its height on the parabola and its values
// stored as singles before the compares.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

namespace {
using match_test::ball_vector;
using match_test::GuestCall;
using namespace match_test;

constexpr uint32_t kKept = 0x77;  // the quadrant word before a call

class OutOfPlayTest : public BallRestartTest {
protected:
    // The step from `from` to `to` (x, y, z), vertical speed 0.
    static void step(float fx, float fy, float fz, float tx, float ty, float tz) {
        put_vec(ball_vector(5), fx, fy, fz);
        put_vec(ball_vector(0), tx, ty, tz);
        put_vec(ball_vector(9), 0.0f, 0.0f, 0.0f);
    }
};

struct OutRow {
    const char* name;
    float from[3], to[3];
    uint32_t phase = 2, prev = 2, mode = 0, last_owner = 3, swaps = 0, period = 1;
    uint32_t code;
    uint32_t quadrant;  // kKept: not written
};

TEST_F(OutOfPlayTest, TheCodesByTouchLineGoalAndGoalLine) {
    const OutRow rows[] = {
        {"in play", {0, 50, 0}, {10, 50, 0}, 2, 2, 0, 3, 0, 1, 0, kNoPlayer},
        {"touch line", {0, 4, 1080}, {0, 4, 1085}, 2, 2, 0, 3, 0, 1, 3, kKept},
        {"touch line in phase 13", {0, 4, 1080}, {0, 4, 1085}, 13, 2, 0, 3, 0, 1, 0, kKept},
        {"touch line after phase 13", {0, 4, 1080}, {0, 4, 1085}, 2, 13, 0, 3, 0, 1, 0, kKept},
        {"touch line in phase 5 mode 4", {0, 4, 1080}, {0, 4, 1085}, 5, 2, 4, 3, 0, 1, 0, kKept},
        {"touch line in phase 5 mode 3", {0, 4, 1080}, {0, 4, 1085}, 5, 2, 3, 3, 0, 1, 3, kKept},
        {"touch and goal line", {1790, 4, 1080}, {1810, 4, 1090}, 2, 2, 0, 3, 0, 1, 3, kKept},
        // Side 0 attacks x > 0 while the ends are not swapped, side 1 after the swap.
        {"goal for side 0", {1790, 50, 0}, {1810, 50, 0}, 2, 2, 0, 3, 0, 1, 1, kKept},
        {"goal for side 1", {-1790, 50, 0}, {-1810, 50, 0}, 2, 2, 0, 3, 0, 1, 2, kKept},
        {"goal for side 1, swapped", {1790, 50, 0}, {1810, 50, 0}, 2, 2, 0, 3, 1, 1, 2, kKept},
        {"period 4: x > 0 for both", {1790, 50, 0}, {1810, 50, 0}, 2, 2, 0, 3, 1, 4, 1, kKept},
        {"period 4: no goal at x < 0", {-1790, 50, 5}, {-1810, 50, 5}, 2, 2, 0, 3, 0, 4, 5, 0},
        // Beyond the goal line outside the goal: 5 when the last owner's side defends that end.
        {"already beyond", {1810, 50, 0}, {1820, 50, 0}, 2, 2, 0, 14, 0, 1, 5, 3},
        {"already beyond, side 0", {1810, 50, 0}, {1820, 50, 0}, 2, 2, 0, 3, 0, 1, 4, 3},
        {"wide of the post", {1790, 50, 40}, {1810, 50, 40}, 2, 2, 0, 3, 0, 1, 4, 2},
        {"over the bar", {-1790, 150, -40}, {-1810, 150, -40}, 2, 2, 0, 3, 0, 1, 5, 1},
        {"over the bar, swapped", {-1790, 150, -40}, {-1810, 150, -40}, 2, 2, 0, 3, 1, 1, 4, 1},
        // With no last owner the side is none: side 0 defends x < 0 here, yet the code is 4.
        {"no last owner", {-1810, 50, 10}, {-1820, 50, 10}, 2, 2, 0, kNoPlayer, 0, 1, 4, 0},
        {"x at the line", {1790, 50, 0}, {1804, 50, 0}, 2, 2, 0, 3, 0, 1, 0, kNoPlayer},
        {"z 0 at the far end", {-1810, 150, 0}, {-1820, 150, 0}, 2, 2, 0, 3, 0, 1, 5, 1},
    };
    for (const OutRow& row : rows) {
        SCOPED_TRACE(row.name);
        step(row.from[0], row.from[1], row.from[2], row.to[0], row.to[1], row.to[2]);
        store32(kMatchPhase, row.phase);
        store32(kPrevMatchPhase, row.prev);
        store32(kBallMode, row.mode);
        set_slot(1, row.last_owner);
        swaps = row.swaps;
        period = row.period;
        store32(kEndQuadrantVa, kKept);
        store32(688, 0);  // the side word a null record would show
        calls.clear();
        EXPECT_EQ(call_balanced(gva::DetectOutOfPlay, {}), row.code);
        EXPECT_EQ(load32(kEndQuadrantVa), row.quadrant);
        // An exit over a touch line makes no goal test.
        const bool touch = row.quadrant == kKept && row.code != 1 && row.code != 2;
        if (touch) {
            EXPECT_EQ(calls.count(gva::GetMatchPeriod), 0u);
        }
    }
}

// The goal crossing at its bounds: the step from x 1794 to 1814 crosses the line 1804 half-way;
// the height there is 90 + 0.5 vy + 0.5 (0.5 (-0.5 s) s) (the frame step 2 asked twice), the bar
// at 100 and the posts at +-30 excluded; t beyond one (L formed again, 50 wider) gives no goal.
TEST_F(OutOfPlayTest, TheGoalCrossingAtItsBounds) {
    frame_step = 2.0f;
    const auto crossed = [&](float vy, float z5, float z0) {
        put_vec(ball_vector(5), 1794.0f, 90.0f, z5);
        put_vec(ball_vector(0), 1814.0f, 90.0f, z0);
        put_vec(ball_vector(9), 0.0f, vy, 0.0f);
        calls.clear();
        return call_balanced(gva::BallCrossedIntoGoal, {0});
    };
    EXPECT_EQ(crossed(20.0f, 0.0f, 0.0f), 1u);  // 99.75
    EXPECT_EQ(calls.count(gva::GetFrameStep), 2u);
    EXPECT_EQ(crossed(20.5f, 0.0f, 0.0f), 0u);  // 100 exactly
    EXPECT_EQ(crossed(0.0f, 30.0f, 30.0f), 0u);
    EXPECT_EQ(crossed(0.0f, -30.0f, -30.0f), 0u);
    EXPECT_EQ(crossed(0.0f, 29.99f, 29.99f), 1u);
    // The single just below 30 and 30 itself: the crossing's z, half-way between them, is below
    // 30 as a double but rounds to 30 (the even one) as a single, which the post excludes.
    const float below = 29.999998f;
    put_vec(ball_vector(5), 1794.0f, 90.0f, below);
    put_vec(ball_vector(0), 1814.0f, 90.0f, 30.0f);
    put_vec(ball_vector(9), 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(call_balanced(gva::BallCrossedIntoGoal, {0}), 0u);

    // GetMatchConstF answering 4 for the first line and 54 for the second: t = 2.
    std::vector<float> radii = {4.0f, 54.0f};
    calls.fake_f(gva::GetMatchConstF, 0, [&](const GuestCall&) {
        const float r = radii.empty() ? 4.0f : radii.front();
        if (!radii.empty()) radii.erase(radii.begin());
        return double(r);
    });
    EXPECT_EQ(crossed(0.0f, 0.0f, 0.0f), 0u);
    EXPECT_TRUE(radii.empty());
    radii = {4.0f, 4.0f};
    EXPECT_EQ(crossed(0.0f, 0.0f, 0.0f), 1u);
}

// The answer is the routine's own: callees that leave a loud pattern in eax (the x87 routines
// answer in st(0) only) change nothing, whether the crossing's last test fails or holds. The
// first row is a step of the far end in a period with swapped ends that crosses wide of the post.
TEST_F(OutOfPlayTest, TheCrossingAnswersZeroOrOneWhateverItsCalleesLeaveInEax) {
    constexpr uint32_t kLoud = 0x5A5A5A5A;
    calls.fake_f(gva::GetFrameStep, 0, [&](const GuestCall&) {
        cpu.eax = kLoud;
        return double(frame_step);
    });
    calls.fake_f(gva::GetMatchConstF, 0, [](const GuestCall&) {
        cpu.eax = kLoud;
        return 4.0;
    });
    const struct {
        const char* name;
        float from[3], to[3];
        uint32_t swaps, period, side, answer;
    } rows[] = {
        {"wide at the far end", {-1744, 250, 371.75f}, {-1844, 250, 365}, 1, 3, 0, 0},
        {"over the bar", {1794, 150, 0}, {1814, 150, 0}, 0, 1, 0, 0},
        {"wide of the near post", {1794, 50, 40}, {1814, 50, 40}, 0, 1, 0, 0},
        {"into the goal", {1794, 50, 0}, {1814, 50, 0}, 0, 1, 0, 1},
        {"already beyond", {1810, 50, 0}, {1820, 50, 0}, 0, 1, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        step(row.from[0], row.from[1], row.from[2], row.to[0], row.to[1], row.to[2]);
        swaps = row.swaps;
        period = row.period;
        EXPECT_EQ(call_balanced(gva::BallCrossedIntoGoal, {row.side}), row.answer);
    }
}

// The quadrant's bits: x at least zero sets bit 1, z at most zero bit 0; inside the goal lines -1.
TEST_F(OutOfPlayTest, TheEndQuadrant) {
    const struct {
        float x, z;
        uint32_t q;
    } rows[] = {{-1900, 10, 0}, {-1900, 0, 1}, {-1900, -10, 1}, {1900, 10, 2}, {1900, 0, 3}, {1804, 0, kNoPlayer}, {0, 0, kNoPlayer}};
    for (const auto& row : rows) {
        put_vec(ball_vector(0), row.x, 4.0f, row.z);
        EXPECT_EQ(call_balanced(gva::GetBallEndQuadrant, {}), row.q) << row.x << " " << row.z;
    }
    put_vec(ball_vector(0), 0.0f, 4.0f, 1084.0f);
    EXPECT_EQ(call_balanced(gva::IsBallOverTouchLine, {}), 0u);
    put_vec(ball_vector(0), 0.0f, 4.0f, -1084.5f);
    EXPECT_EQ(call_balanced(gva::IsBallOverTouchLine, {}), 1u);
}
}  // namespace
