// The ball against the goal frame and the goal nets: the ends and their thresholds, the post
// before the crossbar with their sounds, the contact times at their bounds, the extent tests that
// leave the contact point written, the reflection and damping, the spin from the outgoing
// velocity; the net's five faces in order, the first contact counting, the ripple with the
// velocity from before the contact, and each face's crossing, extent, velocity and ground rule.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;
using V3 = std::array<float, 3>;

constexpr GuestVa kOut = kScratch, kNext = kScratch + 0x10, kPrev = kScratch + 0x20;
constexpr GuestVa kVec4 = 0x33EF50, kVec9 = 0x33EFA0, kPhaseTicks = 0x33EFF8;
constexpr uint32_t kPlus = 0x3F800000;

class GoalContactTest : public BallFlightTest {
protected:
    void SetUp() override {
        BallFlightTest::SetUp();
        set_phase(5);
        set_mode(7);
        put3(kOut, 77.0f, 77.0f, 77.0f);
        put_vec(kVec4, 9.0f, 9.0f, 9.0f, 3.0f);
    }
    static void path(V3 prev, V3 next, V3 v) {
        put3(kPrev, prev[0], prev[1], prev[2]);
        put3(kNext, next[0], next[1], next[2]);
        put_vec(kVec9, v[0], v[1], v[2], 6.0f);
    }
    static uint32_t frame() { return call_balanced(gva::CollideBallWithGoalFrame, {kOut, kNext, kPrev}); }
    static uint32_t net() { return call_balanced(gva::CollideBallWithGoalNet, {kOut, kNext, kPrev}); }
    static uint32_t face(GuestVa routine, uint32_t s = kPlus) { return call_balanced(routine, {kOut, kNext, kPrev, s}); }
    std::vector<uint32_t> cues() const {
        std::vector<uint32_t> c;
        for (const GuestCall& call : calls.of(gva::PlayBallTestCue)) c.push_back(call.word(0));
        return c;
    }
    static void expect_near(const V3& got, const V3& want, const char* what) {
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << what << " [" << i << "]";
    }
};

TEST_F(GoalContactTest, FrameEndsAndTheirThresholds) {
    CallSpy post(gva::HitGoalPost, 4);
    for (const float x : {1700.0f, -1700.0f, 0.0f, NAN}) {
        path({x, 30.0f, 100.0f}, {x, 30.0f, 115.0f}, {0.0f, 0.0f, 15.0f});
        EXPECT_EQ(frame(), 0u) << x;
    }
    EXPECT_EQ(post.calls().size(), 0u);
    EXPECT_TRUE(cues().empty());
    // Beyond the thresholds: the end's sign.
    path({-1750.0f, 30.0f, 0.0f}, {-1700.5f, 30.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    frame();
    path({1750.0f, 30.0f, 0.0f}, {1700.5f, 30.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    frame();
    ASSERT_EQ(post.calls().size(), 2u);
    EXPECT_EQ(post.calls()[0].words[3], 0xBF800000u);
    EXPECT_EQ(post.calls()[1].words[3], kPlus);
}

TEST_F(GoalContactTest, PostContactReflectsAndDampsAcrossOnly) {
    CallSpy bar(gva::HitCrossbar, 4);
    // Toward the post at (1800, 120) from z 100: t = 390 / 450; z at 113, the ball's radius plus 3
    // from the axis; y on the parabola.
    path({1800.0f, 30.0f, 100.0f}, {1800.0f, 30.0f, 115.0f}, {0.0f, 2.0f, 15.0f});
    EXPECT_EQ(frame(), 1u);
    const double t = 390.0 / 450.0;
    expect_near(xyz(kOut), {1800.0f, static_cast<float>(30.0 + 2.0 * t + t * t * 0.75 * -0.5), 113.0f}, "out");
    // The normal (0, 0, 1): vz reflected and damped by 0.75, vy reflected but not damped.
    expect_near(xyz(kVec9), {0.0f, 2.0f, -11.25f}, "vec9");
    // The spin from the outgoing velocity: (vec9 x (0, 0, -1)) / 4.
    expect_near(xyz(kVec4), {-0.5f, 0.0f, 0.0f}, "spin");
    EXPECT_EQ(f(kVec4 + 12), 3.0f);
    EXPECT_EQ(cues(), (std::vector<uint32_t>{0x40}));
    EXPECT_EQ(bar.calls().size(), 0u);
    EXPECT_EQ(load32(kMatchPhase), 2u);
    EXPECT_EQ(load32(kBallMode), 9u);
}

TEST_F(GoalContactTest, CrossbarContactKeepsTheAlongVelocity) {
    // Toward the bar at (1800, 80) along x: t = 0.65; next.z 0 chose the post at -120, missed.
    path({1780.0f, 80.0f, 0.0f}, {1800.0f, 80.0f, 0.0f}, {20.0f, 0.0f, 3.0f});
    EXPECT_EQ(frame(), 1u);
    expect_near(xyz(kOut), {1793.0f, 80.0f, 0.0f}, "out");
    expect_near(xyz(kVec9), {-10.0f, 0.0f, 3.0f}, "vec9");
    EXPECT_EQ(cues(), (std::vector<uint32_t>{0x100}));
    EXPECT_EQ(load32(kMatchPhase), 2u);
    EXPECT_EQ(load32(kBallMode), 9u);
}

TEST_F(GoalContactTest, PostTimesAndGrazingAtTheirBounds) {
    struct Case {
        V3 prev, next;
        uint32_t hit;
        V3 out;
    } cases[] = {
        {{1800.0f, 30.0f, 100.0f}, {1800.0f, 30.0f, 113.0f}, 1, {1800.0f, 30.0f - 0.375f, 113.0f}},  // t = 1
        {{1800.0f, 30.0f, 113.0f}, {1800.0f, 30.0f, 120.0f}, 1, {1800.0f, 30.0f, 113.0f}},           // t = 0
        {{1793.0f, 30.0f, 100.0f}, {1793.0f, 30.0f, 140.0f}, 1, {1793.0f, 30.0f - 0.09375f, 120.0f}}, // D = 0
        {{1800.0f, 30.0f, -130.0f}, {1800.0f, 30.0f, 0.0f}, 1, {1800.0f, 0.0f, -127.0f}},           // next.z 0: -120
        {{1793.0f, 50.0f, 120.0f}, {1793.0f, 40.0f, 120.0f}, 0, {77.0f, 77.0f, 77.0f}},             // no move in x-z
        {{1800.0f, 30.0f, 113.0f}, {1800.0f, 30.0f, 100.0f}, 0, {77.0f, 77.0f, 77.0f}},             // leaving it
    };
    for (const Case& c : cases) {
        path(c.prev, c.next, {0.0f, 0.0f, 1.0f});
        put3(kOut, 77.0f, 77.0f, 77.0f);
        calls.clear();
        EXPECT_EQ(call_balanced(gva::HitGoalPost, {kOut, kNext, kPrev, kPlus}), c.hit) << c.prev[2] << " " << c.next[2];
        if (c.prev[2] == -130.0f) {
            EXPECT_NEAR(f(kOut + 8), -127.0f, 1e-3);  // met on its near side
        } else {
            expect_near(xyz(kOut), c.out, "out");
        }
    }
}

TEST_F(GoalContactTest, PostAboveItsHeightLeavesOutWrittenAndTriesTheBar) {
    CallSpy bar(gva::HitCrossbar, 4);
    path({1800.0f, 81.0f, 100.0f}, {1800.0f, 81.0f, 115.0f}, {0.0f, 0.0f, 15.0f});
    EXPECT_EQ(frame(), 0u);
    EXPECT_NEAR(f(kOut + 8), 113.0f, 1e-4);  // the post's contact point, over its top
    ASSERT_EQ(bar.calls().size(), 1u);
    EXPECT_EQ(bar.calls()[0].words, (std::vector<uint32_t>{kOut, kNext, kPrev, kPlus}));
    EXPECT_EQ(xyz(kVec9), (V3{0.0f, 0.0f, 15.0f}));
    EXPECT_EQ(load32(kMatchPhase), 5u);
    EXPECT_TRUE(cues().empty());
}

// The post's contact time and point as a reference that rounds every stored local to single.
struct PostRef {
    float t;
    V3 out;
};
PostRef post_reference(const X87Model& m, V3 prev, V3 next, float vy, float z_axis) {
    using X = X87Model;
    const float x = 1800.0f, rr = 7.0f;
    const float d1 = X::f(m.sub(next[0], prev[0])), d2 = X::f(m.sub(next[2], prev[2]));
    const float a = X::f(m.add(m.mul(d1, d1), m.mul(d2, d2)));
    const float u = X::f(m.add(m.mul(m.sub(prev[0], x), d1), m.mul(m.sub(prev[2], z_axis), d2)));
    const float b = X::f(m.add(u, u));
    const float c = X::f(m.sub(m.add(m.mul(m.sub(prev[0], x), m.sub(prev[0], x)),
                                     m.mul(m.sub(prev[2], z_axis), m.sub(prev[2], z_axis))),
                               m.mul(rr, rr)));
    const float disc = X::f(m.sub(m.mul(b, b), m.mul(m.mul(a, 4.0f), c)));
    const float t = X::f(m.div(m.sub(m.mul(b, -1.0f), std::sqrt(disc)), m.mul(a, 2.0f)));
    const double gv = m.mul(m.mul(1.0f, -0.5f), 1.0f);
    PostRef r;
    r.t = t;
    r.out = {X::f(m.add(m.mul(t, d1), prev[0])),
             X::f(m.add(m.add(m.mul(t, vy), prev[1]), m.mul(m.mul(m.mul(gv, 0.75), t), t))),
             X::f(m.add(m.mul(t, d2), prev[2]))};
    return r;
}

TEST_F(GoalContactTest, PostPointAgainstTheReferenceUnderBothPrecisions) {
    struct Case {
        V3 prev, next;
        float vy, z_axis;
    } cases[] = {
        {{1783.3f, 41.7f, 103.1f}, {1797.9f, 40.1f, 117.3f}, -1.3f, 120.0f},
        {{1811.1f, 12.9f, -96.7f}, {1801.7f, 11.0f, -113.9f}, 0.7f, -120.0f},
    };
    for (const uint16_t pc : {kPcDouble, kPcSingle}) {
        const X87Model m{pc == kPcSingle};
        for (const Case& c : cases) {
            path(c.prev, c.next, {0.0f, c.vy, 1.0f});
            cpu.x87_control = pc;
            EXPECT_EQ(call_balanced(gva::HitGoalPost, {kOut, kNext, kPrev, kPlus}), 1u);
            cpu.x87_control = kPcDouble;
            EXPECT_EQ(xyz(kOut), post_reference(m, c.prev, c.next, c.vy, c.z_axis).out) << pc << " " << c.prev[0];
        }
    }
}

TEST_F(GoalContactTest, NetEndsFacesInOrderAndTheRipple) {
    CallSpy roof_top(gva::HitNetRoofOutside, 4);
    CallSpy back(gva::HitNetBackInside, 4);
    // On the threshold: no face test.
    path({1790.0f, 30.0f, 0.0f}, {1800.0f, 30.0f, 0.0f}, {10.0f, 0.0f, 0.0f});
    EXPECT_EQ(net(), 0u);
    EXPECT_EQ(roof_top.calls().size(), 0u);
    // A step through the roof's top and then the back net counts as the roof's top alone.
    store32(kPhaseTicks, 7);
    path({1870.0f, 95.0f, 0.0f}, {1900.0f, 85.0f, 0.0f}, {30.0f, -11.0f, 0.0f});
    EXPECT_EQ(net(), 1u);
    EXPECT_EQ(back.calls().size(), 0u);
    expect_near(xyz(kVec9), {21.0f, 3.3f, 0.0f}, "roof top's bounce");
    ASSERT_EQ(ripples.size(), 1u);
    EXPECT_EQ(ripples[0].velocity, (V3{30.0f, -11.0f, 0.0f}));  // the velocity from before
    EXPECT_EQ(ripples[0].point, xyz(kOut));
    EXPECT_EQ(ripples[0].phase, 2u);  // set before the ripple
    EXPECT_EQ(ripples[0].mode, 4u);
    EXPECT_EQ(load32(kPhaseTicks), 0u);  // the phase changed from 5
    // Already in phase 2: the count goes on.
    store32(kPhaseTicks, 7);
    path({1890.0f, 30.0f, 10.0f}, {1900.0f, 30.0f, 20.0f}, {10.0f, 0.0f, 10.0f});
    EXPECT_EQ(net(), 1u);
    EXPECT_EQ(load32(kPhaseTicks), 7u);
    EXPECT_EQ(ripples.size(), 2u);
    // The roof from below: phase and mode, no ripple.
    set_phase(5);
    path({1850.0f, 80.0f, 0.0f}, {1850.0f, 88.0f, 0.0f}, {2.0f, 8.5f, 2.0f});
    EXPECT_EQ(net(), 1u);
    EXPECT_EQ(ripples.size(), 2u);
    EXPECT_EQ(load32(kMatchPhase), 2u);
    expect_near(xyz(kVec9), {1.0f, -2.55f, 1.0f}, "under the roof");
    // The negative end.
    path({-1890.0f, 30.0f, 10.0f}, {-1900.0f, 30.0f, 20.0f}, {-10.0f, 0.0f, 10.0f});
    EXPECT_EQ(net(), 1u);
    EXPECT_EQ(back.calls().back().words[3], 0xBF800000u);
}

TEST_F(GoalContactTest, BackNetCrossingExtentAndGroundRule) {
    struct Case {
        V3 prev, next, v;
        uint32_t hit;
        V3 out, v_after;
    } cases[] = {
        // Across at x 1896 (t 0.6): vx by -0.4, vz by 0.6, vy by 0.5 above the ground.
        {{1890.0f, 30.0f, 10.0f}, {1900.0f, 30.0f, 20.0f}, {10.0f, 2.0f, 10.0f}, 1, {1896.0f, 31.11f, 16.0f}, {-4.0f, 1.0f, 6.0f}},
        // prev on the plane crosses (t 0); next on it does not.
        {{1896.0f, 30.0f, 0.0f}, {1900.0f, 30.0f, 0.0f}, {4.0f, 0.0f, 0.0f}, 1, {1896.0f, 30.0f, 0.0f}, {-1.6f, 0.0f, 0.0f}},
        {{1890.0f, 30.0f, 0.0f}, {1896.0f, 30.0f, 0.0f}, {6.0f, 0.0f, 0.0f}, 0, {77.0f, 77.0f, 77.0f}, {6.0f, 0.0f, 0.0f}},
        // On the extent's bound z = W - R = 146 counts; beyond it the point is written, nothing else.
        {{1890.0f, 30.0f, 146.0f}, {1900.0f, 30.0f, 146.0f}, {10.0f, 0.0f, 0.0f}, 1, {1896.0f, 29.91f, 146.0f}, {-4.0f, 0.0f, 0.0f}},
        {{1890.0f, 30.0f, 147.0f}, {1900.0f, 30.0f, 147.0f}, {10.0f, 0.0f, 0.0f}, 0, {1896.0f, 29.91f, 147.0f}, {10.0f, 0.0f, 0.0f}},
        // Below R: lifted to R, a falling vy bounced by -0.5, a rising one stopped.
        {{1890.0f, 3.0f, 0.0f}, {1900.0f, 2.0f, 0.0f}, {10.0f, -1.0f, 0.0f}, 1, {1896.0f, 4.0f, 0.0f}, {-4.0f, 0.5f, 0.0f}},
        {{1890.0f, 2.0f, 0.0f}, {1900.0f, 2.0f, 0.0f}, {10.0f, 0.5f, 0.0f}, 1, {1896.0f, 4.0f, 0.0f}, {-4.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        path(c.prev, c.next, c.v);
        put3(kOut, 77.0f, 77.0f, 77.0f);
        put_vec(kVec4, 9.0f, 9.0f, 9.0f, 3.0f);
        EXPECT_EQ(face(gva::HitNetBackInside), c.hit) << c.prev[0] << " " << c.prev[2];
        expect_near(xyz(kOut), c.out, "out");
        expect_near(xyz(kVec9), c.v_after, "vec9");
        if (c.hit == 0) EXPECT_EQ(xyz(kVec4), (V3{9.0f, 9.0f, 9.0f}));
        else expect_near(xyz(kVec4), {0.0f, c.v_after[2] / 4.0f, -c.v_after[1] / 4.0f}, "spin about (1, 0, 0)");
    }
}

TEST_F(GoalContactTest, RoofTopBouncesOrSettlesAndSlidesOn) {
    // A fall through y = H + R = 94: bounce (vx, vz by 0.7, vy by -0.3).
    path({1850.0f, 100.0f, 0.0f}, {1852.0f, 92.0f, 10.0f}, {2.0f, -7.75f, 10.0f});
    EXPECT_EQ(face(gva::HitNetRoofOutside), 1u);
    const float t = (7.75f - std::sqrt(66.0625f)) / -0.5f;
    expect_near(xyz(kOut), {1850.0f + 2.0f * t, 94.0f, 10.0f * t}, "bounce point");
    expect_near(xyz(kVec9), {1.4f, 2.325f, 7.0f}, "bounce");
    expect_near(xyz(kVec4), {7.0f / 4.0f, 0.0f, -1.4f / 4.0f}, "spin about (0, -1, 0)");
    // A slow fall from the plane: t 0, vy 0, the point slides on by the damped velocity.
    path({1850.0f, 94.0f, 20.0f}, {1855.0f, 93.75f, 25.0f}, {5.0f, 0.0f, 5.0f});
    EXPECT_EQ(face(gva::HitNetRoofOutside), 1u);
    expect_near(xyz(kVec9), {1.0f, 0.0f, 1.0f}, "settle");
    expect_near(xyz(kOut), {1851.0f, 94.0f, 21.0f}, "slid on");
    // The extent's bounds: s x = G and z = W count.
    for (const V3 at : {V3{1800.0f, 100.0f, 0.0f}, V3{1850.0f, 100.0f, 150.0f}, V3{1850.0f, 100.0f, -150.0f}}) {
        path(at, {at[0], 92.0f, at[2]}, {0.0f, -7.75f, 0.0f});
        EXPECT_EQ(face(gva::HitNetRoofOutside), 1u) << at[0] << " " << at[2];
    }
    path({1850.0f, 100.0f, 150.5f}, {1850.0f, 92.0f, 150.5f}, {0.0f, -7.75f, 0.0f});
    EXPECT_EQ(face(gva::HitNetRoofOutside), 0u);
    // No gravity: the roof's divisor is 0 and nothing is met.
    frame_step = 0.0f;
    path({1850.0f, 100.0f, 0.0f}, {1852.0f, 92.0f, 10.0f}, {2.0f, -7.75f, 10.0f});
    EXPECT_EQ(face(gva::HitNetRoofOutside), 0u);
    EXPECT_EQ(face(gva::HitNetRoofInside), 0u);
    EXPECT_EQ(xyz(kVec9), (V3{2.0f, -7.75f, 10.0f}));
}

TEST_F(GoalContactTest, SideNetsBothWaysAndBothSides) {
    struct Case {
        GuestVa routine;
        float from, to;
        uint32_t hit;
        float plane, spin_sign;
    } cases[] = {
        {gva::HitSideNetInside, 140.0f, 150.0f, 1, 146.0f, 1.0f},
        {gva::HitSideNetInside, -140.0f, -150.0f, 1, -146.0f, -1.0f},
        {gva::HitSideNetInside, 146.0f, 150.0f, 1, 146.0f, 1.0f},  // from the plane
        {gva::HitSideNetInside, 140.0f, 146.0f, 0, 0.0f, 0.0f},    // onto it
        {gva::HitSideNetOutside, 160.0f, 150.0f, 1, 154.0f, -1.0f},
        {gva::HitSideNetOutside, -160.0f, -150.0f, 1, -154.0f, 1.0f},
        {gva::HitSideNetOutside, 150.0f, 160.0f, 0, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        path({1850.0f, 30.0f, c.from}, {1850.0f, 30.0f, c.to}, {10.0f, 0.0f, c.to - c.from});
        put3(kOut, 77.0f, 77.0f, 77.0f);
        EXPECT_EQ(face(c.routine), c.hit) << c.from << " " << c.to;
        if (c.hit == 0) continue;
        EXPECT_EQ(f(kOut + 8), c.plane);
        // vx by 0.6 along, vz by -0.4 across; the spin (vec9 x (0, 0, sign)) / 4.
        const float vz = (c.to - c.from) * -0.4f;
        expect_near(xyz(kVec9), {6.0f, 0.0f, vz}, "vec9");
        expect_near(xyz(kVec4), {0.0f, -6.0f * c.spin_sign / 4.0f, 0.0f}, "spin");
        EXPECT_EQ(f(kVec4 + 12), 3.0f);
    }
}
}  // namespace
