// Where a side's players stand: the ellipse test with its two left-out players and its strict
// border, the rearmost x without the first entry and busy players, the opponents' reach with
// its 6.0 start, the goalward direction and the meeting point of a chase.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tests/title/match/match_fixture.h"

GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

namespace {
using namespace match_test;
using namespace player_record;

constexpr GuestVa kPoint = kScratch;
constexpr uint32_t kBusy = 556;

class SidePositionTest : public SideTest {
protected:
    void SetUp() override {
        SideTest::SetUp();
        fake_exact_roots(calls);
        guest_store<float>(0x231F70, 400.0f);  // 20 along the pitch
        guest_store<float>(0x231F6C, 100.0f);  // 10 across
        guest_store<float>(0x231F64, 3600.0f);
        guest_store<float>(0x23122C, 60.0f);
        guest_store<float>(0x231F74, 1.0f);  // reach = d / 60 - 1
        for (uint32_t i = 0; i < kPlayerCount; ++i) set_position(player(i), 1000.0f + 10.0f * i, 0.0f, 500.0f);
        put_vec(kPoint, 0.0f, 0.0f, 0.0f);
    }
    static uint32_t in_ellipse(uint32_t s, uint32_t a, uint32_t b) {
        return ask(gva::SidePlayerInEllipse, {side(s), a, b, kPoint});
    }
};

TEST_F(SidePositionTest, EllipseLeavesOutTwoPlayersAndItsBorder) {
    EXPECT_EQ(in_ellipse(0, 99, 99), 0u);
    set_position(player(10), 19.9f, 50.0f, 0.0f);  // the first entry counts here; height ignored
    EXPECT_EQ(in_ellipse(0, 99, 99), 1u);
    EXPECT_EQ(in_ellipse(0, 10, 99), 0u);
    set_position(player(4), 0.0f, 0.0f, -9.9f);
    EXPECT_EQ(in_ellipse(0, 10, 99), 1u);
    EXPECT_EQ(in_ellipse(0, 4, 10), 0u);
    EXPECT_EQ(in_ellipse(0, 10, 4), 0u);
    // On the border (v exactly 1.0) does not count.
    set_position(player(4), 20.0f, 0.0f, 0.0f);
    set_position(player(10), 0.0f, 0.0f, 10.0f);
    EXPECT_EQ(in_ellipse(0, 99, 99), 0u);
    EXPECT_EQ(in_ellipse(1, 99, 99), 0u);
}

TEST_F(SidePositionTest, RearmostSkipsTheFirstEntryAndBusyPlayers) {
    for (float dir : {1.0f, -1.0f}) {
        set_direction(1, dir);
        for (uint32_t i = 11; i < 22; ++i) {
            set_position(player(i), 5000.0f * dir, 0.0f, 0.0f);  // beyond the start: never rearmost
            store32(player(i) + kBusy, 0);
        }
        EXPECT_EQ(call_guest_f(gva::SideRearmostX, {side(1)}), 3600.0f * dir);
        set_position(player(21), -100.0f * dir, 0.0f, 0.0f);  // the first entry
        set_position(player(12), 300.0f * dir, 0.0f, 0.0f);
        set_position(player(15), 200.0f * dir, 0.0f, 0.0f);
        set_position(player(17), -50.0f * dir, 0.0f, 0.0f);
        store32(player(17) + kBusy, 1);
        EXPECT_EQ(call_guest_f(gva::SideRearmostX, {side(1)}), 200.0f * dir) << dir;
        store32(player(17) + kBusy, 0xFFFFFFFF);  // -1: not busy
        EXPECT_EQ(call_guest_f(gva::SideRearmostX, {side(1)}), -50.0f * dir) << dir;
    }
}

TEST_F(SidePositionTest, ReachStartsAtSixAndTakesTheLeast) {
    // All opponents far: d / 60 - 1 above 6.
    EXPECT_EQ(call_guest_f(gva::OpponentReachValue, {kPoint, side(0)}), 6.0f);
    set_position(player(21), 420.0f, 0.0f, 0.0f);  // exactly 6.0: not below
    EXPECT_EQ(call_guest_f(gva::OpponentReachValue, {kPoint, side(0)}), 6.0f);
    set_position(player(21), 300.0f, 0.0f, 0.0f);  // the first entry counts: 4.0
    set_position(player(13), 0.0f, 180.0f, 0.0f);  // 2.0, the height counts
    set_position(player(3), 0.0f, 0.0f, 6.0f);     // the own side's players do not
    EXPECT_EQ(call_guest_f(gva::OpponentReachValue, {kPoint, side(0)}), 2.0f);
    EXPECT_EQ(call_guest_f(gva::OpponentReachValue, {kPoint, side(1)}), -0.9f);
}

// The goalward direction and the meeting point: a frame step of 1.0 and a chase rate of 3.0 (the
// chaser's reach 3 per frame), PlayerMovingForward answering `forward`; the math fixture's root
// product bound -pi/2, root offset 1.0, factors -1.0, 2.0 and 4.0.
class InterceptPointTest : public SidePositionTest {
protected:
    static constexpr GuestVa kOut = kScratch + 0x100, kDir = kScratch + 0x140;
    void SetUp() override {
        SidePositionTest::SetUp();
        calls.fake_f(gva::GetFrameStep, 0, 1.0);
        guest_store<float>(0x231F78, 3.0f);
        guest_store<float>(0x231228, -1.0f);  // the side signs' 2.5 back to the math core's value
        set_direction(0, 1.0f);
        calls.fake(gva::PlayerMovingForward, 1, [this](const match_test::GuestCall&) { return forward; });
        for (uint32_t i = 0; i < kPlayerCount; ++i) {
            set_position(player(i), 0.0f, 0.0f, 0.0f);
            put_vec(player(i) + kStep, 0.0f, 0.0f, 0.0f);
        }
        put_vec(kOut, 7.0f, 7.0f, 7.0f, 7.0f);
    }
    // The runner with a mark (+520 not -999.0) and his step.
    static void run(uint32_t i, float x, float y, float z, float sx, float sz) {
        set_position(player(i), x, y, z);
        put_vec(player(i) + kStep, sx, 0.0f, sz);
        guest_store<float>(player(i) + kMoveHeading, 0.5f);
    }
    static std::array<float, 3> meet(uint32_t chaser, uint32_t runner, uint32_t mode = 3) {
        call_balanced(gva::InterceptPoint, {entry_of(chaser), entry_of(runner), kOut, mode});
        return {f(kOut), f(kOut + 4), f(kOut + 8)};
    }
    static double goalward(uint32_t i) { return call_guest_f(gva::GoalwardDirection, {player(i), kDir}); }
    static std::array<float, 3> dir() { return {f(kDir), f(kDir + 4), f(kDir + 8)}; }
    uint32_t forward = 1;
};

TEST_F(InterceptPointTest, GoalwardDirectionRunsTowardTheGoalOrAlongThePitch) {
    using V = std::array<float, 3>;
    // Side 0 plays toward +x, side 1 toward -x; the goal point is 3600 / 2.0 ahead.
    set_direction(1, -1.0f);
    set_position(player(4), 1500.0f, 0.0f, 400.0f);
    const double a = goalward(4);
    EXPECT_EQ(dir(), (V{0.6f, 0.0f, -0.8f}));
    EXPECT_EQ(a, call_guest_f(gva::Vec3AngleXZ, {kDir}));
    set_position(player(15), -1800.0f, 0.0f, -648.0f);  // on the band's edge: still toward the goal
    goalward(15);
    EXPECT_EQ(dir(), (V{0.0f, 0.0f, 1.0f}));
    // Beyond 648 across, either way: straight along the pitch.
    for (const float z : {648.5f, -700.0f}) {
        set_position(player(4), 1500.0f, 90.0f, z);
        set_position(player(15), -1500.0f, 90.0f, z);
        const double along = goalward(4);
        EXPECT_EQ(along, call_guest_f(gva::Vec3AngleXZ, {kDir}));
        EXPECT_EQ(dir(), (V{1.0f, 0.0f, 0.0f})) << z;
        goalward(15);
        EXPECT_EQ(dir(), (V{-1.0f, 0.0f, 0.0f})) << z;
    }
}

TEST_F(InterceptPointTest, FeetModeCopiesTheRunnerElseTheGroundMeetingPoint) {
    using V = std::array<float, 3>;
    run(3, 100.0f, 50.0f, 0.0f, 1.0f, 0.0f);
    set_position(player(12), 0.0f, 20.0f, 0.0f);
    EXPECT_EQ(meet(12, 3, 4), (V{100.0f, 50.0f, 0.0f}));
    EXPECT_EQ(f(kOut + 12), 7.0f);
    // a = 1 - 9, b = 200, c = 10000: roots -25 and 50 of opposite sign, the larger; n = 51.
    EXPECT_EQ(meet(12, 3), (V{151.0f, 0.0f, 0.0f}));
    // The chaser's index lower: the runner has moved, roots -25.25 and 50.5, n = 51 from 101.
    run(14, 100.0f, 50.0f, 0.0f, 1.0f, 0.0f);
    set_position(player(2), 0.0f, 20.0f, 0.0f);
    EXPECT_EQ(meet(2, 14), (V{152.0f, 0.0f, 0.0f}));
    // The product -1250 held against the bound: above a bound of -2000 the smaller root, n = -24.
    guest_store<float>(0x231218, -2000.0f);
    EXPECT_EQ(meet(12, 3), (V{76.0f, 0.0f, 0.0f}));
}

TEST_F(InterceptPointTest, RunnerStepByMarkAndForwardTest) {
    // A runner without a mark runs goalward at his speed; one with a mark not moving forward runs
    // goalward at the length of his velocity; PlayerMovingForward is asked only with a mark.
    struct Case {
        bool marked;
        uint32_t forward;
        float speed;
        unsigned forward_asks;
        float tx, tz;
    } cases[] = {
        {false, 1, 2.0f, 0, 1.2f, -1.6f},
        {true, 1, 2.0f, 1, 0.0f, 5.0f},
        {true, 0, 2.0f, 1, 3.0f, -4.0f},
    };
    for (const Case& c : cases) {
        run(4, 1500.0f, 0.0f, 400.0f, 0.0f, 5.0f);
        if (!c.marked) guest_store<float>(player(4) + kMoveHeading, -999.0f);
        guest_store<float>(player(4) + kSpeed, c.speed);
        set_position(player(15), 1500.0f, 0.0f, 300.0f);
        forward = c.forward;
        calls.clear();
        const auto out = meet(15, 4);
        EXPECT_EQ(calls.count(gva::PlayerMovingForward), c.forward_asks);
        // The meeting quadratic of the step in doubles, its root by the routine's rule, n truncated.
        const double tx = static_cast<float>(c.tx), tz = static_cast<float>(c.tz);
        const double a = tx * tx + tz * tz - 9.0, b = 2.0 * (tz * 100.0), cc = 10000.0;
        const double d = std::sqrt(std::max(0.0, b * b - 4.0 * a * cc));
        const double r1 = (-b + d) / (2.0 * a), r2 = (-b - d) / (2.0 * a);
        const bool spread = r1 * r2 <= -M_PI / 2;
        const double n = std::trunc((r1 < r2 ? (spread ? r2 : r1) : (spread ? r1 : r2)) + 1.0);
        EXPECT_NEAR(out[0], 1500.0 + n * tx, 1e-3) << c.marked << c.forward;
        EXPECT_EQ(out[1], 0.0f);
        EXPECT_NEAR(out[2], 400.0 + n * tz, 1e-3) << c.marked << c.forward;
    }
}

TEST_F(InterceptPointTest, ChaserAsFastAsTheRunnerMeetsHimWhereHeStands) {
    using V = std::array<float, 3>;
    // a = 0: b / 0 is infinite and 0 / 0 not a number; either way n = 0 and the runner's point
    // on the ground, after his step when the chaser's index is lower.
    struct Case {
        float sx, sz;
        uint32_t chaser, runner;
        V out;
    } cases[] = {
        {3.0f, 0.0f, 12, 3, {100.0f, 0.0f, 0.0f}},
        {3.0f, 0.0f, 2, 14, {103.0f, 0.0f, 0.0f}},
        {0.0f, 3.0f, 12, 3, {100.0f, 0.0f, 0.0f}},
        {0.0f, -3.0f, 2, 14, {100.0f, 0.0f, -3.0f}},
    };
    for (const Case& c : cases) {
        run(c.runner, 100.0f, 50.0f, 0.0f, c.sx, c.sz);
        set_position(player(c.chaser), 0.0f, 0.0f, 0.0f);
        EXPECT_EQ(meet(c.chaser, c.runner), c.out) << c.sx << " " << c.chaser;
    }
}
}  // namespace
