// The goal-side points: the point along the line from a start towards a side's goal point, kept
// out of the radius round it, and the same point with its offset turned sideways. A table of
// placements for both sides with exact square roots; random starts against a reference that
// rounds as the routine does, under both precision controls; the turn's sign by quadrant.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;
using namespace motion_fields;

constexpr GuestVa kOut = kScratch, kFrom = kScratch + 0x20, kLengthArg = kScratch + 0x40;
constexpr GuestVa kGoalFactor = 0x231F64, kGoalDivisor = 0x2311DC, kKeepOut = 0x2320D4, kInsideStep = 0x2322B0;

struct V {
    float x, y, z;
};

class GoalSidePointsTest : public MotionTest {
protected:
    // Square roots exact to the float, so the table's points are known.
    void exact_roots() {
        fake_exact_roots(calls);
    }
    static void put(GuestVa va, V v) { put_vec(va, v.x, v.y, v.z); }
    static V get(GuestVa va) { return {f(va), f(va + 4), f(va + 8)}; }
    static void place(uint32_t s, V from, float distance) {
        put(kFrom, from);
        call_guest_v(gva::PointTowardSideGoal, {kOut, kFrom, side(s), fw(distance)});
    }

    // The routine's arithmetic on the host: lengths by the title's Vec3Length.
    static float title_length(V v) {
        put(kLengthArg, v);
        return float(call_guest_f(gva::Vec3Length, {kLengthArg}));
    }
    static V sub(V a, V b) { return {float(double(a.x) - b.x), float(double(a.y) - b.y), float(double(a.z) - b.z)}; }
    static V add_scaled(const X87Model& m, V a, V b, float s) {
        return {X87Model::f(m.add(m.mul(s, b.x), a.x)), X87Model::f(m.add(m.mul(s, b.y), a.y)),
                X87Model::f(m.add(m.mul(s, b.z), a.z))};
    }
    static V reference(const X87Model& m, V from, float direction, float distance) {
        const V goal{X87Model::f(m.div(m.mul(direction, k(kGoalFactor)), k(kGoalDivisor))), 0, 0};
        const float radius = k(kKeepOut);
        const V e = sub(goal, from);
        const float d = title_length(e);
        if (d > radius) {
            V out = add_scaled(m, from, e, X87Model::f(m.div(distance, d)));
            const V back = sub(out, goal);
            const float d2 = title_length(back);
            if (d2 < radius) {
                out = d2 <= 0.0f ? add_scaled(m, goal, e, X87Model::f(-m.div(radius, d)))
                                 : add_scaled(m, goal, back, X87Model::f(m.div(radius, d2)));
            }
            return out;
        }
        if (d <= 0.0f) return from;
        return add_scaled(m, from, e, X87Model::f(m.div(k(kInsideStep), d)));
    }
};

#define EXPECT_V_NEAR(a, b, tol)      \
    do {                              \
        const V a_ = (a), b_ = (b);   \
        EXPECT_NEAR(a_.x, b_.x, tol); \
        EXPECT_NEAR(a_.y, b_.y, tol); \
        EXPECT_NEAR(a_.z, b_.z, tol); \
    } while (0)

TEST_F(GoalSidePointsTest, PlacesAlongTheLineOutOfTheCircleOrStepsFromInside) {
    exact_roots();
    CallSpy goal(gva::Vec4Set, 4);
    struct Row {
        const char* what;
        uint32_t side;
        V from;
        float distance;
        V expected;
    };
    // The goal points are (+-1800, 0, 0), the radius 180, the inside step 30.
    const Row rows[] = {
        {"short of the circle", 0, {600, 0, 0}, 500, {1100, 0, 0}},
        {"short of the circle, mirrored", 1, {-600, 0, 0}, 500, {-1100, 0, 0}},
        {"into the circle", 0, {600, 0, 1600}, 1900, {1692, 0, 144}},
        {"past the goal point", 0, {600, 0, 1600}, 2100, {1908, 0, -144}},
        {"past the goal point, mirrored", 1, {-600, 0, 1600}, 2100, {-1908, 0, -144}},
        {"on the axis into the circle", 0, {0, 0, 0}, 1700, {1620, 0, 0}},
        {"inside the circle", 0, {1740, 0, 80}, 5000, {1758, 0, 56}},
        {"inside the circle, mirrored", 1, {-1740, 0, 80}, 1, {-1758, 0, 56}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const size_t before = goal.calls().size();
        place(r.side, r.from, r.distance);
        EXPECT_V_NEAR(get(kOut), r.expected, 2e-3);
        ASSERT_EQ(goal.calls().size(), before + 1);
        const GuestCall& c = goal.calls().back();
        EXPECT_EQ(c.word(1), fw(r.side == 0 ? 1800.0f : -1800.0f));
        EXPECT_EQ(c.word(2), 0u);
        EXPECT_EQ(c.word(3), 0u);
    }
}

TEST_F(GoalSidePointsTest, InsideStepIsReadAtEveryCallAndANegativeOneStepsAway) {
    exact_roots();
    place(0, {1740, 0, 80}, 0);
    EXPECT_V_NEAR(get(kOut), (V{1758, 0, 56}), 2e-3);
    set_k(kInsideStep, -30.0f);
    place(0, {1740, 0, 80}, 0);
    EXPECT_V_NEAR(get(kOut), (V{1722, 0, 104}), 2e-3);
}

TEST_F(GoalSidePointsTest, StartOrFirstPointOnTheGoalPointStaysFinite) {
    exact_roots();
    // A start on G is returned as it is.
    place(0, {1800, 0, 0}, 300);
    EXPECT_EQ(words(kOut, 3), words(kFrom, 3));
    // A first point exactly on G goes to the circle point on the side of the start.
    place(0, {600, 0, 0}, 1200);
    EXPECT_EQ(get(kOut).x, 1620.0f);
    EXPECT_EQ(get(kOut).y, 0.0f);
    EXPECT_EQ(get(kOut).z, 0.0f);
    place(1, {-1800, 0, 0}, 50);
    EXPECT_EQ(get(kOut).x, -1800.0f);
}

TEST_F(GoalSidePointsTest, RandomStartsMatchTheRoundingReferenceBitForBit) {
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<float> x(-2000, 2000), z(-1100, 1100), y(0, 40), distance(0, 4200);
    for (const uint16_t pc : {kPcDouble, kPcSingle}) {
        const X87Model m{pc == kPcSingle};
        for (int i = 0; i < 400; ++i) {
            const uint32_t s = i & 1;
            V from{x(rng), y(rng), z(rng)};
            // Every tenth start near the goal point, inside the circle.
            if (i % 10 == 0) from = {(s == 0 ? 1800.0f : -1800.0f) + x(rng) / 20, 0, z(rng) / 10};
            const float dist = distance(rng);
            cpu.x87_control = pc;
            const V expected = reference(m, from, s == 0 ? 1.0f : -1.0f, dist);
            place(s, from, dist);
            const V got = get(kOut);
            ASSERT_EQ(fw(got.x), fw(expected.x)) << i << " pc " << pc;
            ASSERT_EQ(fw(got.y), fw(expected.y)) << i << " pc " << pc;
            ASSERT_EQ(fw(got.z), fw(expected.z)) << i << " pc " << pc;
        }
    }
}

class GoalSidePointsTurnedTest : public GoalSidePointsTest {
protected:
    // PointTowardSideGoal answers from + offset.
    void SetUp() override {
        GoalSidePointsTest::SetUp();
        calls.fake(gva::PointTowardSideGoal, 4, [this](const GuestCall& c) {
            for (uint32_t i = 0; i < 3; ++i)
                guest_store<float>(c.word(0) + 4 * i, guest_load<float>(c.word(1) + 4 * i) + (&offset.x)[i]);
            return 0u;
        });
    }
    void turn(V from, V by) {
        offset = by;
        put(kFrom, from);
        call_guest_v(gva::PointTowardSideGoalTurned, {kOut, kFrom, side(0), fw(90.0f)});
    }
    V offset{};
};

TEST_F(GoalSidePointsTurnedTest, TurnsByTheQuadrantsSignAndKeepsTheLength) {
    CallSpy rotation(gva::Mat4RotationY, 2);
    CallSpy transform(gva::MatMulVec, 3);
    struct Row {
        V offset;
        float angle;  // K2 K1 = 0.6 x -1.0, signed by the quadrant
    };
    const Row rows[] = {
        {{100, 0, 50}, -0.6f}, {{0, 0, 50}, -0.6f},     {{-100, 0, 50}, 0.6f},
        {{100, 0, -50}, 0.6f}, {{-100, 0, -50}, -0.6f},
    };
    const V from{200, 3, -300};
    double first_sense = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.offset.x << ", " << r.offset.z);
        calls.clear();
        turn(from, r.offset);
        ASSERT_EQ(calls.count(gva::PointTowardSideGoal), 1u);
        EXPECT_EQ(calls.of(gva::PointTowardSideGoal)[0].words,
                  (std::vector<uint32_t>{kOut, kFrom, side(0), fw(90.0f)}));
        const GuestCall& rot = rotation.calls().back();
        EXPECT_EQ(rot.word(1), fw(r.angle));
        const GuestCall& mul = transform.calls().back();
        EXPECT_EQ(mul.word(0), mul.word(2));  // the offset turned in place
        EXPECT_EQ(mul.word(1), rot.word(0));  // by the matrix just built
        // The offset keeps its length and height and turns by 0.6 either way: the same way for
        // the same angle, mirrored for the opposite one.
        const V d = sub(get(kOut), from);
        EXPECT_NEAR(std::hypot(d.x, d.z), std::hypot(r.offset.x, r.offset.z), 1e-2);
        EXPECT_NEAR(d.y, r.offset.y, 1e-4);
        const double turned = std::atan2(double(r.offset.x) * d.z - double(r.offset.z) * d.x,
                                         double(r.offset.x) * d.x + double(r.offset.z) * d.z);
        EXPECT_NEAR(std::fabs(turned), 0.6, 1e-3);
        const double sense = turned > 0 ? 1.0 : -1.0;
        if (first_sense == 0) first_sense = sense;  // the first row's angle is -0.6
        EXPECT_EQ(sense, r.angle < 0 ? first_sense : -first_sense);
    }
}

TEST_F(GoalSidePointsTurnedTest, UnorderedSignCountsAsNegative) {
    CallSpy rotation(gva::Mat4RotationY, 2);
    turn({0, 0, 0}, {std::nanf(""), 0, 50});
    EXPECT_EQ(rotation.calls().back().word(1), fw(0.6f));
    turn({0, 0, 0}, {100, 0, std::nanf("")});
    EXPECT_EQ(rotation.calls().back().word(1), fw(0.6f));
}
}  // namespace
