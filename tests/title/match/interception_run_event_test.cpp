// Event 167, the run that cuts off the nearest opponent, against a reference of the meeting
// quadratic: the speed and its reduction, the root chosen, the linear case, the steering limits
// and the default run along H, and the two cases the handler mends (no opponent, a NaN
// discriminant). The math routines it calls are faked so the test sees their arguments; the
// x87 works in double precision (the fixture's control word), as the reference does.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/match/events/events_names.h"

GUEST_EXTERN(Vec3AngleBetween, 0x06E87C)
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

namespace {
using namespace match_test;
using namespace player_record;

using V3 = std::array<float, 3>;
constexpr float kLimit = 500.0f;  // p4
constexpr float kXZAngle = 0.875f, kWrapShift = -0.25f;

// The quadratic as the handler forms it: each value kept as a float, the sums in double.
struct Quad {
    float a, b, c, d, t1, t2;
};
Quad quadratic(const V3& p, const V3& o, const V3& v, float s) {
    const double dx = double(o[0]) - p[0], dz = double(o[2]) - p[2];
    Quad q{};
    q.a = float(double(v[0]) * v[0] + double(v[2]) * v[2] - double(s) * s);
    q.b = float(2.0 * (dx * v[0] + dz * v[2]));
    q.c = float(dx * dx + dz * dz);
    q.d = float(double(q.b) * q.b - 4.0 * q.a * q.c);
    const double root = std::sqrt(double(q.d));
    q.t1 = float((-double(q.b) + root) / (2.0 * q.a));
    q.t2 = float((-double(q.b) - root) / (2.0 * q.a));
    return q;
}
V3 meeting_offset(const V3& p, const V3& o, const V3& v, float t) {
    const float mx = float(double(t) * v[0] + o[0]), mz = float(double(t) * v[2] + o[2]);
    return {float(double(mx) - p[0]), float(0.0 - p[1]), float(double(mz) - p[2])};
}

class InterceptionRunTest : public StrikeEventTest {
protected:
    void SetUp() override {
        StrikeEventTest::SetUp();
        calls.fake(gva::NearestOpponent, 1, [this](const GuestCall&) { return opponent; });
        calls.fake(gva::GetModelPartPos, 3, [this](const GuestCall& c) {
            put_vec(c.word(2), o[0], o[1], o[2], 1.0f);
            return 0u;
        });
        calls.fake(gva::GetMatchSideWord20, 1, [this](const GuestCall&) { return level; });
        calls.fake_f(gva::SqrtF, 1, [](const GuestCall& c) { return std::sqrt(double(f32_from_bits(c.word(0)))); });
        calls.fake_f(gva::Vec3Length, 1, [this](const GuestCall& c) {
            const V3 d{f(c.word(0)), f(c.word(0) + 4), f(c.word(0) + 8)};
            lengths_of.push_back(d);
            return std::sqrt(double(d[0]) * d[0] + double(d[1]) * d[1] + double(d[2]) * d[2]);
        });
        calls.fake_f(gva::Vec3AngleBetween, 2, [this](const GuestCall& c) {
            EXPECT_EQ(c.word(1), r() + kDirH);
            return angle;
        });
        calls.fake_f(gva::Vec3AngleXZ, 1, double(kXZAngle));
        calls.fake_f(gva::WrapAngle, 1, [](const GuestCall& c) { return double(f32_from_bits(c.word(0))) + kWrapShift; });
        reset();
    }
    void reset() {
        lay_out();
        opponent = opp();
        o = {160.0f, 30.0f, 90.0f};
        level = 2;
        angle = 0.25;
        lengths_of.clear();
        set_position(r(), 100.0f, 7.0f, 50.0f);
        put_vec(r() + kDirH, 0.6f, 0.0f, 0.8f);
        guest_store<float>(r() + kSpeed, 4.0f);
        store32(r() + kHeading, fw(2.5f));
    }
    static GuestVa r() { return player(3); }
    static GuestVa opp() { return player(14); }
    V3 p() const { return {f(r() + kPosition), f(r() + kPosition + 4), f(r() + kPosition + 8)}; }
    void run(float factor, float limit = kLimit) { EXPECT_EQ(fire(gva::OnAnimEvent167, r(), {0, 0, 0, 0, fw(limit), fw(factor)}), 0u); }
    void set_opponent_step(const V3& v) { put_vec(opp() + kStep, v[0], v[1], v[2], 1.0f); }
    V3 step() const { return {f(r() + kStep), f(r() + kStep + 4), f(r() + kStep + 8)}; }
    // The default run: H s, the heading untouched.
    void expect_default_run(float s) const {
        EXPECT_EQ(step(), (V3{float(double(0.6f) * s), 0.0f, float(double(0.8f) * s)}));
        EXPECT_EQ(f(r() + kHeading), 2.5f);
    }

    GuestVa opponent = 0;
    V3 o{};
    uint32_t level = 0;
    double angle = 0.0;
    std::vector<V3> lengths_of;
};

struct SpeedCase {
    const char* name;
    uint32_t flags;
    uint32_t pad;
    uint32_t level;
    bool reduced;
};

// The speed shows in the default run (no opponent): P +516 x p5, times K6 only for a flagged
// player without a pad on a side whose level word is at most 1.
TEST_F(InterceptionRunTest, SpeedAndItsReduction) {
    const SpeedCase cases[] = {
        {"no flag", 0, kNoPlayer, 0, false},
        {"0x2000000, level 1", 0x2000000, kNoPlayer, 1, true},
        {"0x800000, level 0", 0x800000, kNoPlayer, 0, true},
        {"0x800000, level -3", 0x800000, kNoPlayer, 0xFFFFFFFD, true},
        {"flagged, level 2", 0x2800000, kNoPlayer, 2, false},
        {"flagged with a pad", 0x2000000, 1, 0, false},
    };
    for (const SpeedCase& c : cases) {
        reset();
        opponent = 0;
        store32(r() + kFlags, c.flags);
        store32(r() + kPad, c.pad);
        store32(r() + kSide, 1);
        level = c.level;
        run(1.25f);
        const float s = c.reduced ? float(double(5.0f) * 0.75f) : 5.0f;
        expect_default_run(s);
        EXPECT_EQ(calls.count(gva::GetModelPartPos), 0u) << c.name;
        EXPECT_EQ(calls.count(gva::GetMatchSideWord20), c.flags ? 1u : 0u) << c.name;
        if (c.flags) {
            EXPECT_EQ(calls.of(gva::GetMatchSideWord20)[0].words, (std::vector<uint32_t>{1})) << c.name;
        }
        calls.clear();
    }
}

// A still opponent: B = 0, the meeting point is its part 0 on the ground; steering then runs
// straight at it along the unit direction at the speed, y 0, the heading wrapped.
TEST_F(InterceptionRunTest, StillOpponentIsMetAtItsPartZero) {
    set_opponent_step({0.0f, 0.0f, 0.0f});
    run(1.0f);
    ASSERT_EQ(lengths_of.size(), 1u);
    const V3 d{60.0f, -7.0f, 40.0f};
    EXPECT_EQ(lengths_of[0], d);
    EXPECT_EQ(calls.of(gva::GetModelPartPos)[0].word(0), opp());
    EXPECT_EQ(calls.of(gva::GetModelPartPos)[0].word(1), 0u);
    const float dist = float(std::sqrt(60.0 * 60.0 + 49.0 + 40.0 * 40.0));
    const float ux = float(60.0 / dist), uz = float(40.0 / dist);
    EXPECT_EQ(step(), (V3{float(double(ux) * 4.0f), 0.0f, float(double(uz) * 4.0f)}));
    EXPECT_EQ(f(r() + kHeading), kXZAngle + kWrapShift);
    EXPECT_EQ(calls.count(gva::SqrtF), 2u);
}

struct RootCase {
    const char* name;
    V3 v;
    bool larger;
};

// Opposite signs (a slower opponent) take the larger root; the same sign the smaller, unless it
// is not above zero (both negative: the opponent runs away faster), then the larger.
TEST_F(InterceptionRunTest, RootChoice) {
    const RootCase cases[] = {
        {"slower opponent: opposite signs", {1.0f, 0.0f, -1.5f}, true},
        {"faster, running at P: both positive", {-6.0f, 0.0f, -3.0f}, false},
        {"faster, running away: both negative", {6.0f, 0.0f, 2.5f}, true},
    };
    for (const RootCase& c : cases) {
        reset();
        angle = 2.0;  // off the line: the default run, so only the meeting point is looked at
        set_opponent_step(c.v);
        run(1.0f);
        const Quad q = quadratic(p(), o, c.v, 4.0f);
        ASSERT_GE(q.d, 0.0f) << c.name;
        const float t = c.larger ? std::max(q.t1, q.t2) : std::min(q.t1, q.t2);
        ASSERT_EQ(lengths_of.size(), 1u) << c.name;
        EXPECT_EQ(lengths_of[0], meeting_offset(p(), o, c.v, t)) << c.name;
        EXPECT_NE(lengths_of[0], meeting_offset(p(), o, c.v, c.larger ? std::min(q.t1, q.t2) : std::max(q.t1, q.t2)))
            << c.name;
        expect_default_run(4.0f);
        lengths_of.clear();
        calls.clear();
    }
}

// A = 0 (the opponent exactly as fast as P) takes t = -C / B without a square root.
TEST_F(InterceptionRunTest, EqualSpeedsTakeTheLinearSolution) {
    const V3 v{3.0f, 9.0f, 4.0f};  // 3^2 + 4^2 = 5^2, the speed 4 x 1.25
    set_opponent_step(v);
    run(1.25f);
    const Quad q = quadratic(p(), o, v, 5.0f);
    ASSERT_EQ(q.a, 0.0f);
    EXPECT_EQ(calls.count(gva::SqrtF), 0u);
    ASSERT_EQ(lengths_of.size(), 1u);
    EXPECT_EQ(lengths_of[0], meeting_offset(p(), o, v, float(-double(q.c) / q.b)));
}

struct SteerCase {
    const char* name;
    double angle;
    float limit;
    bool steers;
};

TEST_F(InterceptionRunTest, SteersOnlyNearEnoughAndOnItsLine) {
    set_opponent_step({0.0f, 0.0f, 0.0f});
    const float dist = float(std::sqrt(60.0 * 60.0 + 49.0 + 40.0 * 40.0));
    const SteerCase cases[] = {
        {"on the limits", 0.5, dist, true},
        {"angle above", 0.5000001, kLimit, false},
        {"beyond the distance", 0.1, std::nextafter(dist, 0.0f), false},
        {"a NaN angle is not above", NAN, kLimit, true},
    };
    for (const SteerCase& c : cases) {
        reset();
        set_opponent_step({0.0f, 0.0f, 0.0f});
        angle = c.angle;
        run(1.0f, c.limit);
        if (c.steers) {
            EXPECT_EQ(f(r() + kHeading), kXZAngle + kWrapShift) << c.name;
            EXPECT_EQ(step()[1], 0.0f) << c.name;
        } else {
            expect_default_run(4.0f);
            EXPECT_EQ(calls.count(gva::WrapAngle), 0u) << c.name;
        }
        calls.clear();
    }
}

// No real solution, no opponent, a NaN discriminant: the default run, the heading untouched.
TEST_F(InterceptionRunTest, DefaultRunWithoutAMeetingPoint) {
    set_opponent_step({8.0f, 0.0f, 0.0f});  // faster and running away along x from the side
    o = {100.0f, 0.0f, 300.0f};
    run(1.0f);
    ASSERT_LT(quadratic(p(), o, {8.0f, 0.0f, 0.0f}, 4.0f).d, 0.0f);
    EXPECT_TRUE(lengths_of.empty());
    expect_default_run(4.0f);

    reset();
    opponent = 0;
    run(1.0f);
    EXPECT_EQ(calls.count(gva::GetModelPartPos), 0u);
    expect_default_run(4.0f);

    reset();
    set_opponent_step({NAN, 0.0f, 0.0f});
    run(1.0f);
    EXPECT_TRUE(lengths_of.empty());
    EXPECT_EQ(calls.count(gva::SqrtF), 0u);
    expect_default_run(4.0f);
}

TEST_F(InterceptionRunTest, NotAPlayerWritesNothing) {
    const std::vector<uint32_t> before = words(kExtra, kPlayerBytes / 4);
    EXPECT_EQ(fire(gva::OnAnimEvent167, kExtra, {0, 0, 0, 0, fw(kLimit), fw(1.0f)}), 0u);
    EXPECT_EQ(words(kExtra, kPlayerBytes / 4), before);
    EXPECT_EQ(calls.count(gva::NearestOpponent), 0u);
}
}  // namespace
