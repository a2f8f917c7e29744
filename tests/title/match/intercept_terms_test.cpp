// The interception time against a reference that rounds every x87 operation in the routine's
// order, under both precision controls: the choice of root, the no-root answer, the angle and
// distance limits at and beyond them, the look-ahead kind, equal speeds. The touchline penalty's
// range, side line and heading tests, and the goal-zone term by side mode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/flow/flow_block.h"

GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(Vec3AddScaled, 0x06E6A2)
GUEST_EXTERN(Vec3AngleBetween, 0x06E87C)

namespace {
using namespace match_test;
using namespace motion_fields;
using namespace player_record;

constexpr GuestVa kOut = kScratch, kLengthArg = kScratch + 0x40;
constexpr GuestVa kTwo = 0x2311DC, kMinusOne = 0x231228, kFour = 0x231280, kAngleLimit = 0x231F88;
constexpr uint32_t kPursuer = 4, kTarget = 17;

struct V {
    float x, y, z;
};

class InterceptTimeTest : public MotionTest {
protected:
    void SetUp() override {
        MotionTest::SetUp();
        calls.fake_f(gva::SqrtFast, 1, [](const GuestCall& c) { return root(f32_from_bits(c.word(0))); });
        calls.fake_f(gva::Vec3AngleBetween, 2, [this](const GuestCall& c) {
            EXPECT_EQ(c.word(0), player(kPursuer) + kDirH);
            path = {guest_load<float>(c.word(1)), guest_load<float>(c.word(1) + 4), guest_load<float>(c.word(1) + 8)};
            return double(angle);
        });
        fill_pattern(kOut, 16);
    }
    static double root(float v) { return double(float(std::sqrt(double(v)))); }
    static void put(GuestVa va, V v) { put_vec(va, v.x, v.y, v.z); }
    static V get(GuestVa va) { return {f(va), f(va + 4), f(va + 8)}; }
    // The pursuer at p running at `speed` a frame with velocity pv; the target at t with velocity tv.
    static void scene(V p, V pv, float speed, V t, V tv) {
        set_position(player(kPursuer), p.x, p.y, p.z);
        put(player(kPursuer) + kStep, pv);
        guest_store<float>(player(kPursuer) + kSpeed, speed);
        set_position(player(kTarget), t.x, t.y, t.z);
        put(player(kTarget) + kStep, tv);
    }
    double intercept(float max_distance, float factor, uint32_t kind) {
        return call_guest_f(gva::InterceptTime, {kPursuer, kTarget, fw(max_distance), fw(factor), kind, kOut});
    }
    static float title_length(V v) {
        put(kLengthArg, v);
        return float(call_guest_f(gva::Vec3Length, {kLengthArg}));
    }

    struct Reference {
        float time;  // the answer
        bool wrote;  // the meeting point written
        V meeting;
        float t1, t2, distance;
    };
    // The routine on the host, each operation rounded as the x87 does under the control word.
    Reference reference(const X87Model& m, float max_distance, float factor, uint32_t kind) const {
        auto pos = [](uint32_t i) { return V{f(player(i) + kPosX), f(player(i) + kPosY), f(player(i) + kPosZ)}; };
        auto vel = [](uint32_t i) { return V{f(player(i) + kStepX), f(player(i) + kStepY), f(player(i) + kStepZ)}; };
        V pa = pos(kTarget), va = vel(kTarget), pb = pos(kPursuer);
        const float speed = X87Model::f(m.mul(factor, f(player(kPursuer) + kSpeed)));
        if (kind == 28) {
            const V pv = vel(kPursuer);
            auto ahead = [&](V p, V v) {
                return V{X87Model::f(m.add(m.mul(4.0f, v.x), p.x)), X87Model::f(m.add(m.mul(4.0f, v.y), p.y)),
                         X87Model::f(m.add(m.mul(4.0f, v.z), p.z))};
            };
            pb = ahead(pb, pv);
            pa = ahead(pa, va);
        }
        const float a = X87Model::f(m.sub(m.add(m.mul(va.x, va.x), m.mul(va.z, va.z)), m.mul(speed, speed)));
        const double dx = m.sub(pa.x, pb.x), dz = m.sub(pa.z, pb.z);
        const double half_b = m.add(m.mul(dx, va.x), m.mul(dz, va.z));
        const float b = X87Model::f(m.add(half_b, half_b));
        const float c = X87Model::f(m.add(m.mul(dx, dx), m.mul(dz, dz)));
        const float disc = X87Model::f(m.sub(m.mul(b, b), m.mul(m.mul(k(kFour), a), c)));
        Reference r{k(kMinusOne), false, {}, 0, 0, 0};
        if (disc < k(0x2311D8)) return r;
        const double s = root(disc), minus_b = m.mul(k(kMinusOne), b), two_a = m.mul(k(kTwo), a);
        r.t1 = X87Model::f(m.div(m.add(minus_b, s), two_a));
        r.t2 = X87Model::f(m.div(m.sub(minus_b, s), two_a));
        const float t1 = r.t1, t2 = r.t2, zero = k(0x2311D8);
        const double product = m.mul(t1, t2);
        float t;
        if (!(product > zero))
            t = !(t1 > t2) ? t2 : t1;
        else if (t1 < t2)
            t = t1 > zero ? t1 : t2;
        else
            t = t2 > zero ? t2 : t1;
        r.wrote = true;
        r.meeting = {X87Model::f(m.add(m.mul(va.x, t), pa.x)), 0.0f, X87Model::f(m.add(m.mul(va.z, t), pa.z))};
        const V path{float(double(r.meeting.x) - pb.x), float(double(r.meeting.y) - pb.y),
                     float(double(r.meeting.z) - pb.z)};
        r.distance = title_length(path);
        if (angle > k(kAngleLimit) || r.distance > max_distance) return r;
        r.time = kind == 28 ? X87Model::f(m.add(t, k(kFour))) : t;
        return r;
    }
    void expect_reference(float max_distance, float factor, uint32_t kind, const char* what) {
        for (const uint16_t pc : {kPcDouble, kPcSingle}) {
            SCOPED_TRACE(::testing::Message() << what << ", pc " << pc);
            cpu.x87_control = pc;
            fill_pattern(kOut, 16);
            const Reference r = reference(X87Model{pc == kPcSingle}, max_distance, factor, kind);
            const float got = float(intercept(max_distance, factor, kind));
            if (std::isnan(r.time))
                EXPECT_TRUE(std::isnan(got)) << got;
            else
                EXPECT_EQ(fw(got), fw(r.time)) << got << " " << r.time;
            if (r.wrote) {
                for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(load32(kOut + 4 * i), fw((&r.meeting.x)[i])) << i;
            } else {
                EXPECT_EQ(words(kOut, 4), (std::vector<uint32_t>{0x5EED0000, 0x5EED0004, 0x5EED0008, 0x5EED000C}));
            }
            last = r;
        }
    }
    float angle = 0.5f;
    V path{};
    Reference last{};
};

TEST_F(InterceptTimeTest, ChoosesTheRootBySigns) {
    // A faster pursuer: roots of opposite signs, the positive one.
    scene({0, 0, 0}, {0, 0, 0}, 6, {200, 0, 100}, {-1, 0, 2});
    expect_reference(1000, 1.28f, 25, "opposite signs");
    EXPECT_LT(last.t1 * last.t2, 0);
    EXPECT_EQ(last.time, std::max(last.t1, last.t2));
    // A faster target coming on: two positive roots, the smaller.
    scene({0, 0, 0}, {0, 0, 0}, 1, {300, 0, 40}, {-5, 0, 0});
    expect_reference(1000, 1.0f, 25, "two positive");
    EXPECT_GT(last.t1, 0);
    EXPECT_GT(last.t2, 0);
    EXPECT_EQ(last.time, std::min(last.t1, last.t2));
    // A faster target running away: two negative roots, the larger.
    scene({0, 0, 0}, {0, 0, 0}, 1, {300, 0, 40}, {5, 0, 0});
    expect_reference(1000, 1.0f, 25, "two negative");
    EXPECT_LT(last.t1, 0);
    EXPECT_LT(last.t2, 0);
    EXPECT_EQ(last.time, std::max(last.t1, last.t2));
    // The meeting point is on the ground even for a target in the air.
    scene({10, 0, -20}, {0, 0, 0}, 5.5f, {-300, 80, 250}, {2, 1, -1.5f});
    expect_reference(1000, 1.38f, 25, "in the air");
    EXPECT_EQ(load32(kOut + 4), 0u);
}

TEST_F(InterceptTimeTest, NoRootAnswersMinusOneAndLeavesThePoint) {
    // A target far faster than the pursuer running across it: no meeting.
    scene({0, 0, 0}, {0, 0, 0}, 0.5f, {100, 0, 0}, {0, 0, 8});
    expect_reference(1000, 1.0f, 25, "no root");
    EXPECT_FALSE(last.wrote);
    EXPECT_EQ(calls.count(gva::SqrtFast), 0u);
    // The answer is the constant, read at the call.
    set_k(kMinusOne, -2.0f);
    cpu.x87_control = kPcDouble;
    EXPECT_EQ(intercept(1000, 1.0f, 25), -2.0);
}

TEST_F(InterceptTimeTest, LimitsAcceptTheirValueAndRefuseBeyondAfterWritingThePoint) {
    scene({0, 0, 0}, {1, 0, 0}, 6, {200, 0, 100}, {-1, 0, 2});
    cpu.x87_control = kPcDouble;
    const Reference r = reference(X87Model{}, 1e6f, 1.28f, 25);
    ASSERT_TRUE(r.wrote);
    EXPECT_EQ(intercept(r.distance, 1.28f, 25), double(r.time));
    fill_pattern(kOut, 16);
    EXPECT_EQ(intercept(std::nextafter(r.distance, 0.0f), 1.28f, 25), -1.0);
    EXPECT_EQ(load32(kOut + 0), fw(r.meeting.x));
    EXPECT_EQ(load32(kOut + 8), fw(r.meeting.z));
    // The angle between the pursuer's direction and its path to the meeting point.
    EXPECT_EQ(path.x, float(double(r.meeting.x) - 0));
    angle = k(kAngleLimit);
    EXPECT_EQ(intercept(1e6f, 1.28f, 25), double(r.time));
    angle = std::nextafter(k(kAngleLimit), 10.0f);
    fill_pattern(kOut, 16);
    EXPECT_EQ(intercept(1e6f, 1.28f, 25), -1.0);
    EXPECT_EQ(load32(kOut + 0), fw(r.meeting.x));
}

TEST_F(InterceptTimeTest, KindTwentyEightLooksFourFramesAheadAndAddsFour) {
    CallSpy ahead(gva::Vec3AddScaled, 4);
    scene({-100, 0, 50}, {2, 0, -1}, 5, {150, 3, -80}, {-1.5f, 0, 1});
    expect_reference(1000, 1.72f, 28, "look-ahead");
    ASSERT_EQ(ahead.calls().size(), 4u);  // two calls under each control word
    EXPECT_EQ(ahead.calls()[0].word(2), player(kPursuer) + kStep);
    EXPECT_EQ(ahead.calls()[0].word(3), fw(4.0f));
    EXPECT_EQ(ahead.calls()[1].word(3), fw(4.0f));
    // The same scene for kind 25 has no look-ahead and no four added.
    expect_reference(1000, 1.72f, 25, "same scene, kind 25");
    EXPECT_EQ(ahead.calls().size(), 4u);
}

TEST_F(InterceptTimeTest, EqualSpeedsLetInfinityAndNaNFlow) {
    // |v| = 5 = 1.0 x 5: the leading term is zero.
    scene({0, 0, 0}, {0, 0, 0}, 5, {300, 0, 0}, {-3, 0, 4});
    expect_reference(1000, 1.0f, 25, "approaching");
    EXPECT_TRUE(std::isinf(last.t1) || std::isnan(last.t1));
    scene({0, 0, 0}, {0, 0, 0}, 5, {300, 0, 0}, {3, 0, 4});
    expect_reference(1000, 1.0f, 25, "running away");
}

TEST_F(InterceptTimeTest, RandomScenesMatchTheRoundingReference) {
    std::mt19937 rng(7771);
    std::uniform_real_distribution<float> at(-900, 900), v(-7, 7), speed(1, 8), factor(1, 1.8f), limit(50, 900);
    unsigned met = 0;
    for (int i = 0; i < 300; ++i) {
        scene({at(rng), 0, at(rng)}, {v(rng), 0, v(rng)}, speed(rng), {at(rng), at(rng) / 20, at(rng)},
              {v(rng), v(rng) / 4, v(rng)});
        expect_reference(limit(rng), factor(rng), i % 3 == 0 ? 28 : 25, "random scene");
        if (last.wrote && last.time != k(kMinusOne)) ++met;
        if (HasFailure()) break;
    }
    EXPECT_GT(met, 50u);  // the scenes reach every branch, meetings among them
}

class TouchlinePenaltyTest : public MotionTest {
protected:
    void SetUp() override {
        MotionTest::SetUp();
        fake_motion_core(calls);
        set_position(player(3), 0, 0, 0);
    }
    double penalty(float x, float z, float time = 25) {
        put_vec(kOut, x, 0, z);
        calls.clear();
        return call_guest_f(gva::TouchlinePenalty, {entry(3), kOut, fw(time)});
    }
};

TEST_F(TouchlinePenaltyTest, RangeSideLineAndHeading) {
    for (const uint16_t pc : {kPcDouble, kPcSingle}) {
        cpu.x87_control = pc;
        // Headed for the touchline beyond 972: -6.0, on either side.
        EXPECT_EQ(fw(float(penalty(100, 1000))), 0xC0C00000u);
        EXPECT_EQ(penalty(100, -1000), -6.0);
        // The time strictly inside (0, 50).
        EXPECT_EQ(penalty(100, 1000, 0), 0.0);
        EXPECT_EQ(penalty(100, 1000, 50), 0.0);
        EXPECT_EQ(penalty(100, 1000, std::nanf("")), 0.0);
        EXPECT_EQ(calls.count(gva::IsZOutside), 0u);
        EXPECT_EQ(penalty(100, 1000, 49.99f), -6.0);
        // Exactly on 972 is not beyond.
        EXPECT_EQ(penalty(100, 972), 0.0);
        EXPECT_EQ(penalty(100, -972), 0.0);
        // Beyond it but running along the line.
        set_position(player(3), 0, 0, 950);
        EXPECT_EQ(penalty(1000, 980), 0.0);
        set_position(player(3), 0, 0, 0);
    }
    ASSERT_EQ(calls.count(gva::IsZOutside), 1u);
    EXPECT_EQ(calls.of(gva::IsZOutside)[0].words, (std::vector<uint32_t>{kOut, fw(972.0f), fw(972.0f), fw(1.0f)}));
}

TEST_F(TouchlinePenaltyTest, ZeroDirectionPassesOnlyThePositiveSide) {
    guest_store<float>(side(0) + kSideDirection, 0.0f);
    EXPECT_EQ(penalty(100, 1000), -6.0);
    EXPECT_EQ(penalty(100, -1000), 0.0);
    EXPECT_EQ(calls.of(gva::IsZOutside)[0].word(3), 0u);
}

TEST_F(TouchlinePenaltyTest, PointOnThePlayerDependsOnTheHeadingLimit) {
    set_position(player(3), 10, 0, 1000);
    EXPECT_EQ(penalty(10, 1000), 0.0);
    set_k(0x2322D4, -0.5f);
    EXPECT_EQ(penalty(10, 1000), -6.0);
}

class GoalZoneOptionScoreTest : public MotionTest {
protected:
    void SetUp() override {
        MotionTest::SetUp();
        fake_exact_roots(calls);
    }
    double score(float x, float z, uint32_t s = 0) {
        put_vec(kOut, x, 0, z);
        return call_guest_f(gva::GoalZoneOptionScore, {kOut, side(s)});
    }
};

TEST_F(GoalZoneOptionScoreTest, OptionWordOverTheDivisorTimesTheModesFactor) {
    // Side 0's goal point is (-1.0 x 1 x 1800, 0, 0), the zone's radius 400.
    CallSpy goal(gva::Vec4Set, 4);
    for (const int32_t option : {0, -3}) {
        store32(flow_block::kFlowOptionA, static_cast<uint32_t>(option));
        EXPECT_EQ(fw(float(score(-1700, 0))), 0u);
    }
    EXPECT_TRUE(goal.calls().empty());
    store32(flow_block::kFlowOptionA, 10);
    const GuestVa factors[3] = {0x2322D8, 0x231228, 0x23135C};
    for (const uint16_t pc : {kPcDouble, kPcSingle}) {
        cpu.x87_control = pc;
        const X87Model m{pc == kPcSingle};
        for (uint32_t mode = 0; mode < 3; ++mode) {
            set_side_level(0, mode);
            EXPECT_EQ(fw(float(score(-1700, 100))), fw(X87Model::f(m.mul(m.div(10, k(0x23122C)), k(factors[mode])))))
                << mode;
        }
        set_side_level(0, 3);
        EXPECT_EQ(score(-1700, 100), 0.0);
        set_side_level(0, 7);
        EXPECT_EQ(score(-1700, 100), 0.0);
    }
    EXPECT_EQ(goal.calls().back().word(1), fw(-1800.0f));
    // Side 1's goal point is at +1800; the radius is strict.
    set_side_level(1, 0);
    EXPECT_NEAR(score(1500, 0, 1), 0.6, 1e-6);
    EXPECT_EQ(score(1400, 0, 1), 0.0);
    EXPECT_NEAR(score(1800, 399.9f, 1), 0.6, 1e-6);
}
}  // namespace
