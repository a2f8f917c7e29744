// The ball action routine: the prologue every kind runs and the dispatch through the title's two
// tables, the stop, the launch to the target point, the deflection off a player, the redirection
// and the launch over a preset flight time.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;
using namespace player_record;
using V4 = std::array<float, 4>;

constexpr GuestVa kVec0 = 0x33EF10, kVec2 = 0x33EF30, kVec4 = 0x33EF50, kVec6 = 0x33EF70, kVec8 = 0x33EF90,
                  kVec9 = 0x33EFA0, kVec10 = 0x33EFB0;
constexpr GuestVa kStepsFlown = 0x33EFD4, kPlannedSteps = 0x33EFD8, kFlags = 0x33F00C, kWord120 = 0x33F030;
constexpr uint32_t kField700 = 700;

class BallActionDispatchTest : public BallActionTest {
protected:
    void SetUp() override {
        BallActionTest::SetUp();
        reset_ball();
    }
    static void reset_ball() {
        put_vec(kVec0, 1.0f, 2.0f, 3.0f, 4.0f);
        put_vec(kVec2, 9.0f, 9.0f, 9.0f, 9.0f);
        put_vec(kVec6, 50.0f, 2.0f, 3.0f);
        put_vec(kVec9, 5.0f, 6.0f, 7.0f, 8.0f);
        store32(kFlags, 0xFF);
        set_mode(77);
    }
    // Every word of the match block but the mode, the flags and vec2.
    static std::vector<uint32_t> rest() {
        std::vector<uint32_t> w;
        for (GuestVa va = kMatchBlock; va < kMatchBlockEnd; va += 4)
            if (va != kBallMode && va != kFlags && (va < kVec2 || va >= kVec2 + 12)) w.push_back(load32(va));
        return w;
    }
};

TEST_F(BallActionDispatchTest, PrologueAloneForKindsWithoutABody) {
    // Outside 1..20 and the common end's slot.
    for (const int32_t kind : {0, -1, 21, 11, 20}) {
        reset_ball();
        const std::vector<uint32_t> before = rest();
        act(player(3), static_cast<uint32_t>(kind));
        EXPECT_EQ(load32(kBallMode), static_cast<uint32_t>(kind));
        EXPECT_EQ(load32(kFlags), 0x8Fu);
        EXPECT_EQ(vec4f(kVec2), (V4{1.0f, 2.0f, 3.0f, 9.0f})) << kind;
        EXPECT_EQ(rest(), before) << kind;
        EXPECT_EQ(random.bounds.size(), 0u);
    }
}

TEST_F(BallActionDispatchTest, StopZeroesVelocityAndSpinOnly) {
    CallSpy spin(gva::UpdateBallSpin, 0);
    // What the block should read afterwards: only vec9 and vec4 changed.
    put_vec(kVec9, 0.0f, 0.0f, 0.0f, 1.0f);
    put_vec(kVec4, 0.0f, 0.0f, 0.0f, 1.0f);
    const std::vector<uint32_t> expected = rest();
    put_vec(kVec9, 5.0f, 6.0f, 7.0f, 8.0f);
    put_vec(kVec4, 0.5f, 0.5f, 0.5f, 0.5f);
    act(player(3), 1);
    EXPECT_EQ(vec4f(kVec9), (V4{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(vec4f(kVec4), (V4{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(rest(), expected);
    EXPECT_EQ(spin.calls().size(), 0u);
}

TEST_F(BallActionDispatchTest, TablesChooseTheBodyByLabel) {
    // Labels in reverse: slot 10 holds the stop's label, slot 0 the common end's; slot 4 a label
    // of no body of the routine, followed as a jump that leaves the frame itself.
    constexpr GuestVa kForeign = 0x0911F0;
    std::vector<GuestVa> labels(std::rbegin(kBallActionLabels), std::rend(kBallActionLabels));
    labels[4] = kForeign;
    std::vector<uint8_t> slots(20, 0);
    slots[3 - 1] = 10;
    slots[7 - 1] = 4;
    set_tables(slots, labels);
    unsigned jumped = 0;
    ScopedFake foreign(kForeign, [&] {
        ++jumped;
        EXPECT_EQ(load32(cpu.ebp + 12), 7u);  // the routine's frame is still in place
        frame_leave();
        ret();
    });
    act(player(3), 1);  // slot 0: the common end now
    EXPECT_EQ(vec4f(kVec9), (V4{5.0f, 6.0f, 7.0f, 8.0f}));
    act(player(3), 3);  // slot 10: the stop
    EXPECT_EQ(vec4f(kVec9), (V4{0.0f, 0.0f, 0.0f, 1.0f}));
    act(player(3), 7);
    EXPECT_EQ(jumped, 1u);
    EXPECT_EQ(load32(kBallMode), 7u);
}

// The launch to the target: T = L / (step 20 [1.5]), vec9 = (Dx / T, Dy / T - step g 0.5 T, Dz / T).
struct LaunchRef {
    float x, y, z;
};
LaunchRef launch_reference(const X87Model& m, const float d[3], float step, bool fast) {
    const float len = static_cast<float>(std::sqrt(static_cast<float>(
        static_cast<double>(d[0]) * d[0] + static_cast<double>(d[1]) * d[1] + static_cast<double>(d[2]) * d[2])));
    double speed = m.mul(step, 20.0f);
    if (fast) speed = m.mul(speed, 1.5f);
    const float t = X87Model::f(m.div(len, speed));
    LaunchRef r;
    r.z = X87Model::f(m.div(d[2], t));
    const float g = X87Model::f(m.mul(step, -0.3f));
    const float share = X87Model::f(m.div(d[1], t));
    r.y = X87Model::f(m.sub(share, m.mul(m.mul(m.mul(step, g), 0.5f), t)));
    r.x = X87Model::f(m.div(d[0], t));
    return r;
}

TEST_F(BallActionDispatchTest, LaunchToTargetRoundsAsItStores) {
    put_vec(kVec0, 0.3f, 1.1f, -7.7f);
    const float target[3] = {913.37f, 47.3f, 411.9f};
    const float d[3] = {target[0] - 0.3f, target[1] - 1.1f, target[2] + 7.7f};
    frame_step = 1.0f / 3.0f;
    for (const uint16_t pc : {kPcDouble, kPcSingle}) {
        const X87Model m{pc == kPcSingle};
        // Previous modes 14 and 8 launch faster; others (0 after a reset, 16) at the plain speed.
        for (const uint32_t prev : {0u, 14u, 8u, 16u, 2u}) {
            put_vec(kVec6, target[0], target[1], target[2]);
            put_vec(kVec9, 9.0f, 9.0f, 9.0f, 9.0f);
            set_mode(prev);
            cpu.x87_control = pc;
            act(player(3), 2);
            cpu.x87_control = kPcDouble;
            const LaunchRef r = launch_reference(m, d, frame_step, prev == 14 || prev == 8);
            EXPECT_EQ(vec4f(kVec9), (V4{r.x, r.y, r.z, 1.0f})) << prev << " " << pc;
        }
    }
    // The same kind twice: the second sees the first as the previous mode.
    set_kind_body(14, kLaunchBody);
    set_mode(0);
    act(player(3), 14);
    const float plain = f(kVec9);
    act(player(3), 14);
    EXPECT_FLOAT_EQ(f(kVec9), plain * 1.5f);
}

TEST_F(BallActionDispatchTest, LaunchStraightUpAndOntoTheBall) {
    put_vec(kVec0, 10.0f, 1.0f, 20.0f);
    put_vec(kVec6, 10.0f, 41.0f, 20.0f);
    act(player(3), 2);
    EXPECT_EQ(f(kVec9), 0.0f);
    EXPECT_EQ(f(kVec9 + 8), 0.0f);
    EXPECT_GT(f(kVec9 + 4), 0.0f);
    // A target on the ball: T = 0, a flight of no steps, the ball at rest; the spin still runs.
    CallSpy spin(gva::UpdateBallSpin, 0);
    put_vec(kVec6, 10.0f, 1.0f, 20.0f);
    put_vec(kVec9, 3.0f, 3.0f, 3.0f, 3.0f);
    act(player(3), 2);
    EXPECT_EQ(vec4f(kVec9), (V4{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(spin.calls().size(), 1u);
}

TEST_F(BallActionDispatchTest, DeflectionMirrorsAboutThePlayersMotion) {
    struct Case {
        std::array<float, 3> motion, ball;
        uint32_t share;
        std::array<float, 3> out;
    } cases[] = {
        // Against the motion: ((-7.6, 8.2) 0.8 + motion), lift (5 + 5) / 20.
        {{3.0f, 1.0f, 4.0f}, {-10.0f, 2.0f, 5.0f}, 30, {-3.08f, 1.0f, 10.56f}},
        // Along it: (-2, -11) 0.5.
        {{3.0f, 1.0f, 4.0f}, {10.0f, 2.0f, 5.0f}, 30, {-1.0f, 1.0f, -5.5f}},
        // No horizontal motion: K times the ball's velocity, share 1.0; no height, none after.
        {{0.0f, 3.0f, 0.0f}, {4.0f, 0.0f, -3.0f}, 80, {-4.0f, 0.0f, 3.0f}},
    };
    for (const Case& c : cases) {
        put_vec(player(3) + kStep, c.motion[0], c.motion[1], c.motion[2]);
        put_vec(kVec9, c.ball[0], c.ball[1], c.ball[2], 6.0f);
        store32(player(3) + kField700, 0);
        random.bounds.clear();
        random.queue({c.share, 5});
        act(player(3), 3);
        EXPECT_EQ(random.bounds, (std::vector<uint32_t>{100, 15}));
        EXPECT_NEAR(f(kVec9), c.out[0], 1e-5);
        EXPECT_NEAR(f(kVec9 + 4), c.out[1], 1e-6);
        EXPECT_NEAR(f(kVec9 + 8), c.out[2], 1e-5);
        EXPECT_EQ(f(kVec9 + 12), 6.0f);
        EXPECT_EQ(load32(player(3) + kField700), 15u);
    }
}

class RedirectTest : public BallActionDispatchTest {
protected:
    void SetUp() override {
        BallActionDispatchTest::SetUp();
        store32(player(3) + kActive, 0);
        put_vec(kVec9, 6.0f, 2.0f, 8.0f, 6.0f);
        put_vec(kVec10, 1.0f, 0.0f, 0.0f);
        put_vec(player(3) + kStep, 3.0f, 0.0f, 4.0f);
    }
    // sp for the share draw r: (0.9 - r / 100) |(6, 2, 8)|.
    static float sp(uint32_t r) {
        const float len = call_guest_f(gva::Vec3Length, {kVec9});
        return static_cast<float>((0.9f - r / 100.0) * len);
    }
};

TEST_F(RedirectTest, ActivePlayerSendsItAlongHisMotion) {
    store32(player(3) + kActive, 1);
    for (const float mx : {3.0f, 0.0f}) {
        put_vec(player(3) + kStep, mx, 0.0f, mx * 4.0f / 3.0f);
        put_vec(kVec9, 6.0f, 2.0f, 8.0f, 6.0f);
        random.bounds.clear();
        random.queue({2, 500});
        act(player(3), 4);
        EXPECT_EQ(random.bounds, (std::vector<uint32_t>{4, 1000}));
        EXPECT_NEAR(f(kVec9), mx * 2.0f, 1e-5);  // 0.6 x 10 for a motion (3, 0, 4)
        EXPECT_EQ(f(kVec9 + 4), 7.0f);
        EXPECT_NEAR(f(kVec9 + 8), mx * 8.0f / 3.0f, 1e-5);
        EXPECT_EQ(f(kVec9 + 12), 6.0f);
        EXPECT_EQ(load32(player(3) + kField700), 15u);
    }
    EXPECT_EQ(calls.count(gva::GetRefreshRate), 2u);  // the spin ran each time
    EXPECT_EQ(calls.count(gva::IsValidEffectId), 0u);
}

TEST_F(RedirectTest, ReboundAlongVec10OrBackAlongItsPath) {
    random.queue({50});
    const float s = sp(50);
    act(player(3), 4);
    EXPECT_EQ(random.bounds, (std::vector<uint32_t>{150}));
    EXPECT_EQ(vec4f(kVec9), (V4{s, 0.0f, 0.0f, 6.0f}));
    EXPECT_EQ(calls.count(gva::PeriodSwapsEnds), 0u);
    EXPECT_EQ(load32(player(3) + kField700), 15u);
    EXPECT_GE(calls.count(gva::GetRefreshRate), 1u);  // the spin ran
    // vec10 zero: back along the path, the old y unnormalised times sp, held to step 10 = 5.
    put_vec(kVec9, 6.0f, 2.0f, 8.0f, 6.0f);
    put_vec(kVec10, 0.0f, 0.0f, 0.0f);
    random.queue({50});
    act(player(3), 4);
    const float len = std::sqrt(104.0f);
    EXPECT_NEAR(f(kVec9), -6.0f / len * s, 1e-4);
    EXPECT_EQ(f(kVec9 + 4), 5.0f);
    EXPECT_NEAR(f(kVec9 + 8), -8.0f / len * s, 1e-4);
    // A slow ball leaves at the least speed, step 4 = 2; below the band it is lifted to -3.
    put_vec(kVec9, 0.1f, 0.0f, 0.0f, 6.0f);
    put_vec(kVec10, 0.0f, -1.0f, 0.0f);
    random.queue({0});
    act(player(3), 4);
    EXPECT_EQ(vec4f(kVec9), (V4{0.0f, -2.0f, 0.0f, 6.0f}));
    put_vec(kVec9, 6.0f, 2.0f, 8.0f, 6.0f);
    random.queue({50});
    act(player(3), 4);
    EXPECT_EQ(f(kVec9 + 4), -3.0f);
    // The upper bound first: with the band upside down (-4 above, 5 below) a y of 0 becomes -4.
    guest_store<float>(0x232010, -8.0f);
    guest_store<float>(0x23200C, 10.0f);
    put_vec(kVec10, 1.0f, 0.0f, 0.0f);
    random.queue({50});
    act(player(3), 4);
    EXPECT_EQ(f(kVec9 + 4), -4.0f);
}

TEST_F(RedirectTest, TurnAfterModeSixteenBySideAndDirection) {
    CallSpy rotation(gva::Mat4RotationY, 2);
    CallSpy product(gva::MatMulVec, 3);
    struct Case {
        uint32_t side, swapped;
        float v10x;
        std::vector<uint32_t> draws;  // after the share's
        float angle;
        unsigned swaps_asked;
    } cases[] = {
        {0, 0, 1.0f, {10, 40}, 0.75f, 1},   // side S, x beyond 0.5: (40 / 20) 0.25 + 0.25
        {0, 0, 1.0f, {60, 40}, 0.5f, 1},    // the second range: 1.0 - 0.5
        {0, 0, 0.3f, {}, 0.0f, 2},          // not beyond: no draw, the product with 0.0 still
        {1, 0, -0.7f, {10, 0}, 0.25f, 2},   // the other side, x below -0.5
        {1, 0, 0.7f, {}, 0.0f, 2},
        {1, 1, 0.7f, {60, 20}, 0.75f, 1},   // ends swapped: side 1 is S
    };
    for (const Case& c : cases) {
        put_vec(kVec9, 6.0f, 2.0f, 8.0f, 6.0f);
        put_vec(kVec10, c.v10x, 0.3f, std::sqrt(1.0f - c.v10x * c.v10x));  // x of the ground direction
        store32(player(3) + kSide, c.side);
        swapped = c.swapped;
        set_mode(16);
        random.bounds.clear();
        random.queue({50});
        for (uint32_t d : c.draws) random.script.push_back(d);
        calls.clear();
        const size_t before = rotation.calls().size();
        act(player(3), 4);
        EXPECT_EQ(random.bounds.size(), 1 + c.draws.size()) << c.side << c.v10x;
        for (size_t i = 1; i < random.bounds.size(); ++i) EXPECT_EQ(random.bounds[i], 100u);
        EXPECT_EQ(calls.count(gva::PeriodSwapsEnds), c.swaps_asked) << c.side << c.v10x;
        ASSERT_EQ(rotation.calls().size(), before + 1);
        EXPECT_EQ(rotation.calls().back().words[1], fw(c.angle)) << c.side << c.v10x;
        EXPECT_EQ(product.calls().back().words[0], kVec9);
        EXPECT_EQ(product.calls().back().words[2], kVec9);
    }
    // Any other previous mode: no turn at all.
    set_mode(8);
    random.queue({50});
    calls.clear();
    const size_t before = rotation.calls().size();
    act(player(3), 4);
    EXPECT_EQ(rotation.calls().size(), before);
    EXPECT_EQ(calls.count(gva::PeriodSwapsEnds), 0u);
}

TEST_F(RedirectTest, EffectTwoStartsOnlyWhenItExists) {
    random.queue({50});
    act(player(3), 4);
    ASSERT_EQ(calls.count(gva::IsValidEffectId), 1u);
    EXPECT_EQ(calls.of(gva::IsValidEffectId)[0].words, (std::vector<uint32_t>{2}));
    EXPECT_EQ(calls.count(gva::AttachEffectToVec), 0u);
    effect = 0x00123400;
    random.queue({50});
    act(player(3), 4);
    ASSERT_EQ(calls.count(gva::AttachEffectToVec), 1u);
    EXPECT_EQ(calls.of(gva::AttachEffectToVec)[0].words, (std::vector<uint32_t>{effect, kVec0}));
    EXPECT_EQ(calls.of(gva::SetEffectActive)[0].words, (std::vector<uint32_t>{effect, 1}));
}

TEST_F(BallActionDispatchTest, TimedLaunchOverTheCallersSteps) {
    set_kind_body(13, kTimedBody);
    put_vec(kVec0, 10.0f, 2.0f, -5.0f);
    put_vec(kVec6, 110.0f, 2.0f, 45.0f);
    put_vec(kVec8, 0.0f, 0.0f, 0.0f, 5.0f);
    guest_store<float>(kPlannedSteps, 20.0f);
    guest_store<float>(kStepsFlown, 7.0f);
    store32(kWord120, 9);
    act(player(3), 13);
    // z = 2.5, g = -0.15, y = 0 - 0.5 (-0.15) 0.5 20 = 0.75, x = 5.
    EXPECT_EQ(vec4f(kVec9), (V4{5.0f, 0.75f, 2.5f, 1.0f}));
    EXPECT_EQ(vec4f(kVec8), (V4{5.0f, 0.75f, 2.5f, 5.0f}));
    EXPECT_EQ(f(kPlannedSteps), 20.0f);
    EXPECT_EQ(f(kStepsFlown), 0.0f);
    EXPECT_EQ(load32(kWord120), 0u);
    // T read at each use: 20 for z, 10 after the first frame step, 40 after the second.
    put_vec(kVec6, 110.0f, 10.0f, 45.0f);
    int asked = 0;
    on_frame_step = [&] {
        guest_store<float>(kPlannedSteps, ++asked == 1 ? 10.0f : 40.0f);
        return 0.5;
    };
    guest_store<float>(kPlannedSteps, 20.0f);
    act(player(3), 13);
    EXPECT_EQ(f(kVec9), 2.5f);
    EXPECT_FLOAT_EQ(f(kVec9 + 4), 2.3f);
    EXPECT_EQ(f(kVec9 + 8), 2.5f);
    on_frame_step = nullptr;
    // No steps: the ball at rest.
    guest_store<float>(kPlannedSteps, 0.0f);
    act(player(3), 13);
    EXPECT_EQ(vec4f(kVec9), (V4{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(vec4f(kVec8), (V4{0.0f, 0.0f, 0.0f, 5.0f}));
}
}  // namespace
