// The shot, curled-kick and lead-pass bodies of the ball action routine: the shot at goal with the
// curl launch, the straight shot, the curled kick and its random ground target, the lead pass.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "tests/title/match/match_fixture.h"

GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(CosFast, 0x067897)

namespace {
using namespace match_test;
using namespace player_record;
using V4 = std::array<float, 4>;

constexpr GuestVa kVec0 = 0x33EF10, kVec4 = 0x33EF50, kVec6 = 0x33EF70, kVec8 = 0x33EF90,
                  kVec9 = 0x33EFA0;
constexpr GuestVa kStepsFlown = 0x33EFD4, kPlannedSteps = 0x33EFD8, kDrag = 0x33EFE4, kTurn = 0x33EFE8,
                  kSpin = 0x33EFEC, kWord120 = 0x33F030;
constexpr uint32_t kShotKind = 5, kStraightKind = 6, kRandomKind = 8, kCurledKind = 9, kPassKind = 10;

class BallShotTest : public ShotTest {
protected:
    void SetUp() override {
        ShotTest::SetUp();
        random.fallback = [](uint32_t n) { return n / 2; };
        store32(kWord120, 7);
        put_vec(kVec8, 9.0f, 9.0f, 9.0f, 5.0f);
    }
    static V4 v9() { return vec4f(kVec9); }
    static std::array<float, 3> xyz(GuestVa va) { return {f(va), f(va + 4), f(va + 8)}; }
    // vec8 a copy of vec9 (its fourth float kept), the counters restarted.
    static void expect_launched() {
        EXPECT_EQ(xyz(kVec8), xyz(kVec9));
        EXPECT_EQ(f(kVec8 + 12), 5.0f);
        EXPECT_EQ(f(kVec9 + 12), 1.0f);
        EXPECT_EQ(f(kStepsFlown), 0.0f);
        EXPECT_EQ(load32(kWord120), 0u);
    }
};

// ---------------------------------------------------------------------------------------------
// The shot at goal and the curl launch.

// The curl launch as the routine rounds it, SinFast and CosFast exact (the fakes below).
struct CurlRef {
    float vx, vy, vz;
};
CurlRef curl_reference(const float d[3], float n, float a, float b, float step) {
    const X87Model m{false};
    const float e = X87Model::f(std::exp(m.mul(-static_cast<double>(a), n)));
    const float k = X87Model::f(m.div(1.0f, m.add(m.mul(a, a), m.mul(b, b))));
    const float be = X87Model::f(m.mul(b, e)), ae = X87Model::f(m.mul(a, e));
    const float bn = X87Model::f(m.mul(b, n));
    const double s = std::sin(static_cast<double>(bn)), c = std::cos(static_cast<double>(bn));
    const float s1 = X87Model::f(m.mul(s, be)), c1 = X87Model::f(m.mul(c, ae));
    const float p = X87Model::f(m.add(m.sub(m.mul(s1, k), m.mul(c1, k)), m.mul(a, k)));
    const float s2 = X87Model::f(m.mul(s, ae)), c2 = X87Model::f(m.mul(c, be));
    const float q = X87Model::f(m.add(m.sub(-m.mul(s2, k), m.mul(c2, k)), m.mul(b, k)));
    const double norm = m.add(m.mul(p, p), m.mul(q, q));
    CurlRef r;
    r.vz = X87Model::f(m.div(m.add(m.mul(q, d[0]), m.mul(p, d[2])), norm));
    const float share = X87Model::f(m.div(d[1], n));
    const float g = X87Model::f(m.mul(step, -0.3f));
    r.vy = X87Model::f(m.sub(share, m.mul(m.mul(m.mul(step, g), 0.5f), n)));
    r.vx = X87Model::f(m.div(m.sub(m.mul(p, d[0]), m.mul(q, d[2])), norm));
    return r;
}

class CurlTest : public BallShotTest {
protected:
    void SetUp() override {
        BallShotTest::SetUp();
        const auto angle = [](const GuestCall& c) { return static_cast<double>(f32_from_bits(c.word(0))); };
        calls.fake_f(gva::SinFast, 1, [angle](const GuestCall& c) { return std::sin(angle(c)); });
        calls.fake_f(gva::CosFast, 1, [angle](const GuestCall& c) { return std::cos(angle(c)); });
        set_aim(player(3), 0.5f);  // zone 2
        put_vec(kVec0, 1200.0f, 4.0f, -30.0f);
    }
    static std::array<float, 3> offset() {
        return {f(kVec6) - f(kVec0), f(kVec6 + 4) - f(kVec0 + 4), f(kVec6 + 8) - f(kVec0 + 8)};
    }
};

TEST_F(CurlTest, ShotAtGoalDrawsFirstAndSolvesTheCurl) {
    random.queue({1500, 400, 10});
    act(player(3), kShotKind, 19);
    // The frame step, then the column target's draws before any other call.
    const std::vector<GuestVa> order = calls.order();
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], gva::GetFrameStep);
    size_t last_draw = 0, second_step = 0;
    for (size_t i = 1; i < order.size(); ++i) {
        if (order[i] == gva::RandomBelow) last_draw = i;
        if (order[i] == gva::GetFrameStep && second_step == 0) second_step = i;
    }
    EXPECT_LT(last_draw, second_step);
    EXPECT_EQ(random.bounds, (std::vector<uint32_t>{2000, 1000, 100}));
    EXPECT_EQ(shot_zone(), 2u);
    const std::array<float, 3> d = offset();
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const float n = std::trunc(len / 20.0f + 1.0f);  // the shot speed 40 x step 0.5
    EXPECT_EQ(f(kPlannedSteps), n - 1.0f);
    EXPECT_EQ(f(kTurn), 0.5f * static_cast<float>(0.5f * 0.02f));
    EXPECT_EQ(f(kDrag), 0.5f * static_cast<float>(0.5f * 0.04f));
    EXPECT_EQ(f(kSpin), 80.0f);
    const float dd[3] = {d[0], d[1], d[2]};
    const CurlRef r = curl_reference(dd, n, f(kDrag), static_cast<float>(f(kTurn) * f(kSpin)), 0.5f);
    EXPECT_EQ(v9(), (V4{r.vx, r.vy, r.vz, 1.0f}));
    expect_launched();
    // sine, cosine, sine, cosine, each of the one b N.
    std::vector<GuestCall> trig;
    for (const GuestCall& c : calls.calls())
        if (c.va == gva::SinFast || c.va == gva::CosFast) trig.push_back(c);
    ASSERT_EQ(trig.size(), 4u);
    const GuestVa kinds[4] = {gva::SinFast, gva::CosFast, gva::SinFast, gva::CosFast};
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(trig[i].va, kinds[i]);
        EXPECT_EQ(trig[i].word(0), fw(static_cast<float>(static_cast<double>(f(kTurn) * f(kSpin)) * n)));
    }
}

TEST_F(CurlTest, ShotSpinByContactPart) {
    struct Case {
        int32_t part;
        uint32_t mirrored;
        float spin;
        unsigned asked;
    };
    const Case cases[] = {{19, 0, 80.0f, 1},  {20, 0, 80.0f, 1},  {15, 0, -80.0f, 1}, {16, 0, -80.0f, 1},
                          {19, 1, -80.0f, 1}, {16, 1, 80.0f, 1},  {12, 1, 0.0f, 0},   {-1, 1, 0.0f, 0}};
    for (const Case& c : cases) {
        calls.clear();
        mirrored = c.mirrored;
        act(player(3), kShotKind, static_cast<uint32_t>(c.part));
        EXPECT_EQ(f(kSpin), c.spin) << c.part;
        EXPECT_EQ(calls.count(gva::PlayerAnimFlag10Set), c.asked) << c.part;
    }
}

TEST_F(CurlTest, CurlLaunchCoversTheOffsetInNSteps) {
    // Over random offsets, drags, spins and step counts: P vx + Q vz = Dx and P vz - Q vx = Dz with
    // P and Q the drag-and-turn integrals over N steps; no spin flies straight.
    std::mt19937 gen(241);
    std::uniform_real_distribution<float> pos(-1500.0f, 1500.0f), drag(0.001f, 0.2f), rate(0.0f, 0.08f),
        speed(10.0f, 200.0f);
    for (int i = 0; i < 60; ++i) {
        guest_store<float>(0x232000, drag(gen));
        guest_store<float>(0x231268, rate(gen));
        guest_store<float>(0x232004, speed(gen));
        put_vec(kVec0, pos(gen), 4.0f, pos(gen) / 3.0f);
        const int32_t part = i % 3 == 0 ? -1 : (i % 3 == 1 ? 19 : 15);
        act(player(3), kShotKind, static_cast<uint32_t>(part));
        const std::array<float, 3> d = offset();
        // b and b N as the routine keeps them.
        const double n = f(kPlannedSteps) + 1.0, a = f(kDrag), b = static_cast<float>(f(kTurn) * f(kSpin));
        const double bn = static_cast<float>(b * n);
        const double e = std::exp(-a * n), den = a * a + b * b;
        const double p = (e * (b * std::sin(bn) - a * std::cos(bn)) + a) / den;
        const double q = (e * (-a * std::sin(bn) - b * std::cos(bn)) + b) / den;
        const double vx = f(kVec9), vz = f(kVec9 + 8);
        const double scale = std::fabs(d[0]) + std::fabs(d[2]) + 1.0;
        EXPECT_NEAR((p * vx + q * vz - d[0]) / scale, 0.0, 2e-4) << i;
        EXPECT_NEAR((p * vz - q * vx - d[2]) / scale, 0.0, 2e-4) << i;
        if (part == -1) {
            EXPECT_NEAR((vx * d[2] - vz * d[0]) / scale, 0.0, 1e-5) << i;
        }
        expect_launched();
    }
}

TEST_F(CurlTest, FlightWithoutDragOrTurnLeavesTheBallAtRest) {
    guest_store<float>(0x232000, 0.0f);
    put_vec(kVec4, 0.5f, 0.5f, 0.5f, 0.5f);
    act(player(3), kShotKind, static_cast<uint32_t>(-1));
    EXPECT_EQ(v9(), (V4{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_GT(f(kPlannedSteps), 0.0f);
    EXPECT_EQ(f(kSpin), 0.0f);
    expect_launched();
}

// ---------------------------------------------------------------------------------------------
// The straight shot.

TEST_F(BallShotTest, StraightShotTargetAndSpeedByKind) {
    set_kind_body(16, kStraightBody);
    set_kind_body(2, kStraightBody);
    set_aim(player(3), -1.5f);  // zone 4
    struct Case {
        uint32_t kind;
        float speed;  // per step (0.5 x the title's)
        std::vector<uint32_t> bounds;
    };
    const Case cases[] = {{16, 30.0f, {15}}, {2, 25.0f, {100, 2000, 2000}}, {kStraightKind, 20.0f, {100, 2000, 2000}}};
    for (const Case& c : cases) {
        random.bounds.clear();
        random.queue({5, 1000, 1000});
        random.script.resize(c.kind == 16 ? 1 : 3);
        put_vec(kVec0, 1500.0f, 4.0f, 0.0f);
        act(player(3), c.kind);
        EXPECT_EQ(random.bounds, c.bounds) << c.kind;
        const float dx = f(kVec6) - 1500.0f, dy = f(kVec6 + 4) - 4.0f;
        const float len = std::sqrt(dx * dx + dy * dy);
        const float q = len / c.speed;
        const float n = q - std::trunc(q) > 0.5f ? std::trunc(q) + 1.0f : std::trunc(q);
        EXPECT_EQ(f(kPlannedSteps), n) << c.kind;
        EXPECT_FLOAT_EQ(f(kVec9), dx / len * c.speed) << c.kind;
        EXPECT_FLOAT_EQ(f(kVec9 + 4), dy / n - 0.5f * (0.5f * -0.3f) * 0.5f * n) << c.kind;
        expect_launched();
    }
}

TEST_F(BallShotTest, StraightShotShortensFarTargets) {
    set_kind_body(16, kStraightBody);
    // The plain target (1800, 30 + 5, 0); the ball on its line.
    struct Case {
        float ball_x;
        float length;  // L after the shortening
        float pulled;  // the target's distance after the pull
    };
    const Case cases[] = {{-200.0f, 900.0f, 900.0f},    // exactly 2000: the second rule only
                          {-400.0f, 225.0f, 1500.0f},   // beyond 2000: pulled to 1500, L 225
                          {800.0f, 900.0f, 900.0f},     // 1000: pulled to 900, L 900
                          {1000.0f, 800.0f, 800.0f}};   // within 900: as it is
    for (const Case& c : cases) {
        random.queue({5});
        put_vec(kVec0, c.ball_x, 35.0f, 0.0f);
        act(player(3), 16);
        EXPECT_FLOAT_EQ(f(kVec6) - c.ball_x, c.pulled) << c.ball_x;
        const float len = c.length;
        const float q = len / 30.0f;
        const float n = q - std::trunc(q) > 0.5f ? std::trunc(q) + 1.0f : std::trunc(q);
        EXPECT_EQ(f(kPlannedSteps), n) << c.ball_x;
        // The horizontal speed spreads the pulled offset over the immediate length.
        const float pulled = f(kVec6) - c.ball_x;
        EXPECT_FLOAT_EQ(f(kVec9), pulled / len * 30.0f) << c.ball_x;
        EXPECT_EQ(f(kVec9 + 8), 0.0f);
    }
    // A target on the ball: at rest, the counters as set.
    random.queue({5});
    put_vec(kVec0, 1800.0f, 35.0f, 0.0f);
    act(player(3), 16);
    EXPECT_EQ(v9(), (V4{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(f(kPlannedSteps), 0.0f);
    expect_launched();
}

// ---------------------------------------------------------------------------------------------
// The curled kick and its random ground target.

class CurledKickTest : public BallShotTest {
protected:
    // The target at distance len along x from the ball.
    void kick(uint32_t kind, float len, int32_t part) {
        put_vec(kVec0, 0.0f, 4.0f, 0.0f);
        put_vec(kVec6, len, 4.0f, 0.0f);
        store32(kDrag, 0xDEADBEEF);
        store32(kTurn, 0xDEADBEEF);
        act(player(3), kind, static_cast<uint32_t>(part));
    }
    static float steps() { return f(kPlannedSteps) + 1.0f; }
};

TEST_F(CurledKickTest, SpeedByKind) {
    // vmax 25, vmin 10 per step; kinds 19 and 6: v = 25 (2 L / 100) within [10, 25]; others
    // v = 1.5 L - 425, unclamped. N = trunc(L / v + 1).
    set_kind_body(19, kCurledKickBody);
    set_kind_body(6, kCurledKickBody);
    struct Case {
        uint32_t kind;
        float len, v;
    };
    const Case cases[] = {{19, 10.0f, 10.0f},  {6, 10.0f, 10.0f},  {19, 100.0f, 25.0f}, {6, 100.0f, 25.0f},
                          {19, 40.0f, 20.0f},  {6, 160.0f, 25.0f}, {kCurledKind, 400.0f, 175.0f},
                          {kCurledKind, 300.0f, 25.0f},            {kCurledKind, 1000.0f, 1075.0f}};
    for (const Case& c : cases) {
        kick(c.kind, c.len, -1);
        EXPECT_EQ(steps(), std::trunc(c.len / c.v + 1.0f)) << c.kind << " " << c.len;
        EXPECT_EQ(f(kTurn), 0.5f * static_cast<float>(0.5f * 0.02f));
        EXPECT_EQ(f(kDrag), 0.5f * static_cast<float>(0.5f * 0.04f));
        expect_launched();
    }
    // Exactly vmax and exactly vmin: the part-19 spin shows v (70 v / 25 below vmax, 80 at it).
    kick(19, 100.0f, 19);
    EXPECT_EQ(f(kSpin), 80.0f);
    kick(19, 40.0f, 19);
    EXPECT_EQ(f(kSpin), 70.0f * 20.0f / 25.0f);
}

TEST_F(CurledKickTest, SideSpinByPartAndSpeed) {
    // No spin below 25 x 0.5 = 12.5 (L 25 gives exactly 12.5), 70 v / 25 up to vmax, 80 at it.
    set_kind_body(19, kCurledKickBody);
    struct Case {
        int32_t part;
        float len;
        float spin;
    };
    const Case cases[] = {{19, 20.0f, 0.0f},   {20, 25.0f, 35.0f},  {19, 40.0f, 56.0f},  {20, 100.0f, 80.0f},
                          {15, 20.0f, 0.0f},   {16, 25.0f, -35.0f}, {15, 40.0f, -56.0f}, {16, 100.0f, -80.0f},
                          {12, 100.0f, 0.0f},  {-1, 40.0f, 0.0f}};
    for (const uint32_t m : {0u, 1u}) {
        mirrored = m;
        for (const Case& c : cases) {
            calls.clear();
            kick(19, c.len, c.part);
            const bool spun = c.part == 19 || c.part == 20 || c.part == 15 || c.part == 16;
            // The mirror factor -1 on every value of the spun parts, 0.0 becoming -0.0.
            EXPECT_EQ(load32(kSpin), fw(spun && m ? -c.spin : c.spin)) << c.part << " " << c.len << " " << m;
            EXPECT_EQ(calls.count(gva::PlayerAnimFlag10Set), spun ? 1u : 0u);
        }
    }
}

TEST_F(CurledKickTest, SpeedNotAboveZeroLeavesTheBallAtRest) {
    // The linear rule at L = 100: v = 150 - 425 < 0.
    put_vec(kVec9, 3.0f, 3.0f, 3.0f, 3.0f);
    kick(kCurledKind, 100.0f, 19);
    EXPECT_EQ(v9(), (V4{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(f(kPlannedSteps), -1.0f);
    expect_launched();
}

TEST_F(CurledKickTest, RandomGroundTargetByFlags) {
    // Draws x = 5, z = 7; side 0 with the ends not swapped attacks +1800 (x from the far bases).
    struct Case {
        uint32_t flags, swapped;
        GuestVa shooter;
        float x, z;
        uint32_t flags_after;
        std::vector<uint32_t> bounds;
    };
    const Case cases[] = {
        {0x8000 | 0x4, 0, player(3), 1405.0f, 207.0f, 0x4, {120, 60}},
        {0x10000, 0, player(3), 1405.0f, -207.0f, 0, {120, 60}},
        {0x18000, 0, player(3), 1405.0f, 207.0f, 0x10000, {120, 60}},
        {0x4, 0, player(3), 1305.0f, 1307.0f, 0x4, {180, 150}},
        {0x8000, 1, player(3), 35.0f, 207.0f, 0, {120, 60}},     // swapped (period 4 too): the near bases
        {0, 1, player(3), -1305.0f, 1307.0f, 0, {180, 150}},
        {0, 0, player(14), -1305.0f, 1307.0f, 0, {180, 150}},
    };
    for (const Case& c : cases) {
        swapped = c.swapped;
        set_side_flags(c.shooter, c.flags);
        random.bounds.clear();
        random.queue({5, 7});
        put_vec(kVec0, 0.0f, 4.0f, 0.0f);
        put_vec(kVec6, 1.0f, 1.0f, 1.0f, 6.0f);
        act(c.shooter, kRandomKind, static_cast<uint32_t>(-1));
        EXPECT_EQ(vec4f(kVec6), (V4{c.x, 4.0f, c.z, 6.0f})) << c.flags;
        EXPECT_EQ(load32(c.shooter + kFlags2), c.flags_after) << c.flags;
        EXPECT_EQ(random.bounds, c.bounds) << c.flags;
        // The curled kick measures to the new target.
        const float len = std::sqrt(c.x * c.x + c.z * c.z);
        const float v = 1.5f * len - 425.0f;
        EXPECT_EQ(f(kPlannedSteps) + 1.0f, std::trunc(len / v + 1.0f)) << c.flags;
        EXPECT_EQ(std::signbit(f(kVec9)), std::signbit(c.x));
        expect_launched();
    }
}

// ---------------------------------------------------------------------------------------------
// The lead pass.

class LeadPassTest : public BallShotTest {
protected:
    void SetUp() override {
        BallShotTest::SetUp();
        guest_store<float>(0x2313E8, 0.5f);  // the bounce factor
        set_kind_body(4, kLeadPassBody);
        set_kind_body(3, kLeadPassBody);
        set_kind_body(18, kLeadPassBody);
        set_slot(3, 5);
        put_vec(kVec0, 0.0f, 4.0f, 0.0f);
    }
    // The receiver at (x, 4, 0) running at (vx, 0, vz) per step.
    static void receiver(float x, float vx, float vz = 0.0f) {
        put_vec(kVec6, x, 4.0f, 0.0f);
        put_vec(player(5) + kStep, vx, 0.0f, vz);
    }
    static float meeting() { return f(kPlannedSteps); }
};

TEST_F(LeadPassTest, SpeedByKindFlagsAndPreviousMode) {
    // A still receiver 300 away: N = trunc(300 / s + 1) with s the speed per step (0.5 x).
    struct Case {
        uint32_t kind, flags, prev;
        float s;
    };
    const Case cases[] = {{4, 0x208, 0, 15.0f}, {4, 0x200, 0, 14.0f}, {4, 0, 0, 13.0f},       {3, 0x208, 0, 8.0f},
                          {kPassKind, 0x208, 0, 12.0f}, {kPassKind, 0, 5, 15.0f}, {4, 0x208, 6, 18.75f},
                          {3, 0, 6, 10.0f},     {4, 0, 7, 13.0f}};
    for (const Case& c : cases) {
        passer_flags = c.flags;
        set_mode(c.prev);
        receiver(300.0f, 0.0f);
        act(player(3), c.kind);
        EXPECT_EQ(meeting(), std::trunc(300.0f / c.s + 1.0f)) << c.kind << " " << c.flags << " " << c.prev;
        // A still receiver: no lead.
        EXPECT_EQ(f(kVec6), 300.0f);
        expect_launched();
    }
}

TEST_F(LeadPassTest, ReceiverMovesFirstWhenAboveSlotSix) {
    // Running across at 2 per step, speed 12.
    for (const int32_t slot6 : {-1, 4, 5, 6}) {
        set_slot(6, static_cast<uint32_t>(slot6));
        receiver(300.0f, 0.0f, 2.0f);
        act(player(3), kPassKind);
        const float n = meeting();
        EXPECT_GT(n, 0.0f);
        const float moved = 5 > slot6 ? 2.0f : 0.0f;
        EXPECT_EQ(f(kVec6 + 8), moved + 2.0f * n) << slot6;
        // The meeting time: the ball at 12 per step reaches the receiver's point after about N.
        const float dz = f(kVec6 + 8) - 2.0f * n;
        const float t = std::sqrt(300.0f * 300.0f + dz * dz) / 12.0f;
        EXPECT_NEAR(n, std::trunc(t + 1.0f), 1.0f) << slot6;
    }
}

TEST_F(LeadPassTest, NoMeetingOrNoReceiverLaunchesNothing) {
    // Running away faster than the pass: both roots negative, the smaller taken, N below zero.
    const auto fill = [] {
        put_vec(kVec9, 1.0f, 2.0f, 3.0f, 4.0f);
        put_vec(kVec4, 5.0f, 6.0f, 7.0f, 8.0f);
        guest_store<float>(kStepsFlown, 11.0f);
        guest_store<float>(kPlannedSteps, 12.0f);
        store32(kWord120, 7);
    };
    const auto unchanged = [] {
        EXPECT_EQ(v9(), (V4{1.0f, 2.0f, 3.0f, 4.0f}));
        EXPECT_EQ(vec4f(kVec4), (V4{5.0f, 6.0f, 7.0f, 8.0f}));
        EXPECT_EQ(f(kStepsFlown), 11.0f);
        EXPECT_EQ(f(kPlannedSteps), 12.0f);
        EXPECT_EQ(load32(kWord120), 7u);
    };
    CallSpy spin(gva::UpdateBallSpin, 0);
    fill();
    receiver(100.0f, 20.0f);
    act(player(3), kPassKind);
    unchanged();
    EXPECT_EQ(f(kVec6), 120.0f);  // the first move kept
    // No receiver in slot 3.
    set_slot(3, kNoPlayer);
    fill();
    receiver(100.0f, 1.0f);
    act(player(3), kPassKind);
    unchanged();
    EXPECT_EQ(f(kVec6), 100.0f);
    EXPECT_EQ(spin.calls().size(), 0u);
    // Roots of opposite signs: the larger (positive) one, whatever the other.
    set_slot(3, 5);
    receiver(100.0f, -4.0f);
    act(player(3), kPassKind);
    EXPECT_GT(meeting(), 0.0f);
    EXPECT_EQ(spin.calls().size(), 1u);
}

// The first flight and the total time as the Part's loop gives them, in double: m bounces from
// `bounces`, the ball at height y0, ground height R = 4, Gv = step step g.
struct BounceRef {
    double t1, total;
    int m;
};
BounceRef bounce_reference(double n, int bounces, double y0) {
    const double g2 = 0.25 * -0.3, factor = 0.5;
    BounceRef out{n, n, bounces};
    if (bounces == 0) return out;
    double r = 0.7;
    for (int i = 0; i < bounces; ++i) r *= factor;
    double u = 0.0;
    for (;;) {
        const double a = (1.0 - r) / 3.0, b = -n, h = 4.0 - y0;
        const double c = h * ((a - 1.0) * 2.0) / g2;
        const double disc = b * b - 4.0 * a * c;
        if (disc >= 0.0) {
            out.t1 = (-b + std::sqrt(disc)) / (2.0 * a);
            u = ((h * 2.0) / (g2 * out.t1) + out.t1) * factor;
            break;
        }
        if (--out.m == 0) {
            out.t1 = n;
            break;
        }
        r /= factor;
    }
    out.total = out.t1;
    if (out.m > 0) {
        double p = 1.0;
        for (int i = 0; i < out.m; ++i) p *= 0.5;
        out.total = (1.0 - p) / 0.5 * u * 1.0 + out.t1;
    }
    return out;
}

TEST_F(LeadPassTest, BouncesAndTheFirstFlight) {
    // A still receiver at distance L, speed 12: N = trunc(L / 12 + 1); bounces DistanceStepCount(L)
    // (L / 40, at most 8) or 2 for kind 18. The ball at y0.
    struct Case {
        uint32_t kind;
        float len, y0;
        int bounces;  // as the loop starts
        int left;     // as it ends
    };
    const Case cases[] = {
        {kPassKind, 60.0f, 0.0f, 1, 0},    // N 6: no real root, t1 = T = N
        {18, 60.0f, 0.0f, 2, 0},           // N 6: lowered twice
        {18, 96.0f, 0.0f, 2, 1},           // N 9: lowered once, then a root
        {kPassKind, 30.0f, 10.0f, 0, 0},   // no bounce: t1 = N
        {kPassKind, 300.0f, 10.0f, 7, 7},  // from above the ground: a root at once
        {18, 300.0f, 10.0f, 2, 2},
        {kPassKind, 600.0f, 30.0f, 8, 8},
    };
    for (const Case& c : cases) {
        put_vec(kVec0, 0.0f, c.y0, 0.0f);
        receiver(c.len, 0.0f);
        act(player(3), c.kind);
        const float n = std::trunc(c.len / 12.0f + 1.0f);
        EXPECT_EQ(meeting(), n) << c.kind << " " << c.len;
        const BounceRef r = bounce_reference(n, c.bounces, c.y0);
        EXPECT_EQ(r.m, c.left) << c.kind << " " << c.len;
        const double vx = f(kVec9), vy = f(kVec9 + 4);
        EXPECT_NEAR(vx, c.len / r.total, 1e-4 * std::fabs(vx) + 1e-6) << c.kind << " " << c.len;
        if (c.left == 0) {
            EXPECT_EQ(f(kVec9), c.len / n);
        }
        // The first flight lands at the ground height after t1 steps of the flight's gravity.
        const double gv = 0.25 * -0.3;
        EXPECT_NEAR(c.y0 + vy * r.t1 + 0.5 * gv * r.t1 * r.t1, 4.0, 1e-3) << c.kind << " " << c.len;
        EXPECT_EQ(f(kVec9 + 8), 0.0f);
        expect_launched();
    }
}
}  // namespace
