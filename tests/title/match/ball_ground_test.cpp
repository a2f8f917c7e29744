// The ball's ground contact within a step and its bounce: the contact test, the contact time and
// the rest of the step against a reference that rounds as the routine stores, the floor, the
// horizontal factors by sliding and resting, the rolling spin, and the match phase and ball mode
// by phase, mode and prediction flag.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/effects/effect_trigger_names.h"

namespace {
using namespace match_test;
using V3 = std::array<float, 3>;

constexpr GuestVa kOut = kScratch, kNext = kScratch + 0x10, kPrev = kScratch + 0x20;
constexpr GuestVa kVec4 = 0x33EF50, kVec9 = 0x33EFA0, kGroundFlag = 0x33F004;

class BallGroundTest : public BallFlightTest {
protected:
    void SetUp() override {
        BallFlightTest::SetUp();
        set_phase(3);
        set_mode(0);
        put3(kOut, 77.0f, 77.0f, 77.0f);
    }
    // The step from prev over vec9 (next = prev + v + Gp, as the flight proposes it).
    static void step(V3 prev, V3 v) {
        put3(kPrev, prev[0], prev[1], prev[2]);
        put3(kNext, prev[0] + v[0], prev[1] + v[1] - 0.25f, prev[2] + v[2]);
        put_vec(kVec9, v[0], v[1], v[2], 6.0f);
    }
    static uint32_t ground(uint32_t prediction = 0) {
        return call_balanced(gva::ResolveBallGroundContact, {kOut, kNext, kPrev, prediction});
    }
};

// The routine's arithmetic as a reference: every stored local rounded to single; the rest at the
// precision control's width. Gv = (step g) step, Gp = Gv 0.5.
struct GroundRef {
    V3 out, v, spin;
    float t;
    uint32_t flag;
};
GroundRef ground_reference(const X87Model& m, V3 prev, V3 v, V3 spin, uint32_t flag_before, bool pushed) {
    const double gv = m.mul(m.mul(1.0f, -0.5f), 1.0f), gp = m.mul(gv, 0.5f);
    const float r = 4.0f;
    const float h = X87Model::f(m.sub(prev[1], r));
    const float disc = X87Model::f(m.sub(m.mul(v[1], v[1]), m.mul(m.mul(gp, 4.0f), h)));
    const double root = disc > 0.0f ? std::sqrt(disc) : 0.0;
    const float t = X87Model::f(m.div(m.sub(m.mul(-1.0f, v[1]), static_cast<float>(root)), m.mul(gp, 2.0f)));
    const float px = X87Model::f(m.add(m.mul(t, v[0]), prev[0])), pz = X87Model::f(m.add(m.mul(t, v[2]), prev[2]));
    GroundRef g;
    g.t = t;
    float vx = v[0], vz = v[2];
    float vy = X87Model::f(m.add(m.mul(gv, t), v[1]));
    const float u = X87Model::f(m.sub(1.0f, t));
    // The bounce.
    vy = X87Model::f(m.mul(vy, -0.6f));
    const float cx = X87Model::f(m.add(static_cast<float>(m.sub(m.mul(spin[1], 0.0f), m.mul(spin[2], -r))), vx));
    const float cz = X87Model::f(m.add(static_cast<float>(m.sub(m.mul(spin[0], -r), m.mul(spin[1], 0.0f))), vz));
    if (pushed) {
        vy = X87Model::f(m.mul(vy, 0.5f));
    } else {
        const bool rolls = std::fabs(cx) <= 0.1f && std::fabs(cz) <= 0.1f;
        const float k = rolls ? (flag_before == 1 ? 0.9f : 0.8f) : 0.7f;
        vx = X87Model::f(m.mul(vx, k));
        vz = X87Model::f(m.mul(vz, k));
    }
    const float scale = X87Model::f(m.div(1.0f, m.mul(r, r)));
    g.spin = {X87Model::f(m.mul(static_cast<float>(m.sub(0.0, m.mul(vz, -r))), scale)), 0.0f,
              X87Model::f(m.mul(static_cast<float>(m.sub(m.mul(vx, -r), 0.0)), scale))};
    g.out = {X87Model::f(m.add(m.mul(u, vx), px)),
             X87Model::f(m.add(m.add(m.mul(u, vy), r), m.mul(m.mul(gp, u), u))),
             X87Model::f(m.add(m.mul(u, vz), pz))};
    vy = X87Model::f(m.add(m.mul(gv, u), vy));
    g.flag = 0;
    if (g.out[1] < r) {
        g.out[1] = r;
        vy = 0.0f;
        g.flag = 1;
    }
    g.v = {vx, vy, vz};
    return g;
}

TEST_F(BallGroundTest, ContactOnlyForADescendingStepThatReachesR) {
    // Level steps at or below R, rising steps, and a descent that stays above R: no contact.
    struct Case {
        float prev_y, next_y;
        uint32_t contact;
    } cases[] = {
        {4.0f, 4.0f, 0}, {3.0f, 3.0f, 0}, {2.0f, 3.0f, 0}, {10.0f, 4.5f, 0}, {10.0f, NAN, 0},
        {10.0f, 4.0f, 1}, {10.0f, 3.0f, 1},
    };
    for (const Case& c : cases) {
        put3(kPrev, 0.0f, c.prev_y, 0.0f);
        put3(kNext, 1.0f, c.next_y, 0.0f);
        put_vec(kVec9, 1.0f, c.next_y - c.prev_y + 0.25f, 0.0f);
        store32(kGroundFlag, 1);
        put3(kOut, 77.0f, 77.0f, 77.0f);
        EXPECT_EQ(ground(), c.contact) << c.prev_y << " " << c.next_y;
        if (c.contact == 0) {
            EXPECT_EQ(load32(kGroundFlag), 0u);
            EXPECT_EQ(xyz(kOut), (V3{77.0f, 77.0f, 77.0f}));
            EXPECT_EQ(load32(kVec9 + 4), fw(c.next_y - c.prev_y + 0.25f));
        }
    }
}

TEST_F(BallGroundTest, ContactAtTheStepsEndIsNotFlooredAndBounces) {
    // prev.y 10, vy -5.75: t = 1 exactly, nothing of the step left; the end height is R itself.
    step({100.0f, 10.0f, 50.0f}, {2.0f, -5.75f, -1.0f});
    put_vec(kVec4, 0.0f, 0.0f, 0.0f, 3.0f);
    EXPECT_EQ(ground(), 1u);
    EXPECT_EQ(xyz(kOut), (V3{102.0f * 1.0f - 0.0f + 0.0f, 4.0f, 49.0f}));
    EXPECT_EQ(load32(kGroundFlag), 0u);
    EXPECT_EQ(calls.count(gva::StartBallEffect40), 1u);
    // Below R (no bounce left to lift it): floored, no vertical velocity, the flag set, no effect.
    guest_store<float>(0x232078, 0.0f);
    calls.clear();
    step({100.0f, 10.0f, 50.0f}, {2.0f, -7.75f, -1.0f});
    EXPECT_EQ(ground(), 1u);
    EXPECT_EQ(f(kOut + 4), 4.0f);
    EXPECT_EQ(f(kVec9 + 4), 0.0f);
    EXPECT_EQ(load32(kGroundFlag), 1u);
    EXPECT_EQ(calls.count(gva::StartBallEffect40), 0u);
    EXPECT_EQ(f(kVec9 + 12), 6.0f);
}

TEST_F(BallGroundTest, ContactAgainstTheReferenceUnderBothPrecisions) {
    struct Case {
        V3 prev, v, spin;
        uint32_t flag_before, phase;
    } cases[] = {
        {{100.3f, 10.1f, 50.7f}, {2.3f, -7.9f, -1.1f}, {0.0f, 0.0f, 0.0f}, 0, 3},          // slides
        {{-40.0f, 6.6f, 0.3f}, {1.5f, -3.3f, 2.5f}, {2.5f / 4, 0.0f, -1.5f / 4}, 1, 3},   // rolls, rested
        {{-40.0f, 6.6f, 0.3f}, {1.5f, -3.3f, 2.5f}, {2.5f / 4, 0.0f, -1.5f / 4}, 0, 3},   // rolls, in the air
        {{-40.0f, 6.6f, 0.3f}, {1.5f, -3.3f, 2.5f}, {0.0f, 0.0f, 0.0f}, 0, 4},            // pushed
        {{7.0f, 5.0f, 8.0f}, {0.05f, -1.3f, 0.05f}, {0.0f, 0.0f, 0.0f}, 1, 2},            // slow: rolls
    };
    for (const uint16_t pc : {kPcDouble, kPcSingle}) {
        const X87Model m{pc == kPcSingle};
        for (const Case& c : cases) {
            step(c.prev, c.v);
            put_vec(kVec4, c.spin[0], c.spin[1], c.spin[2], 3.0f);
            store32(kGroundFlag, c.flag_before);
            set_phase(c.phase);
            set_mode(4);
            cpu.x87_control = pc;
            EXPECT_EQ(ground(1), 1u);
            cpu.x87_control = kPcDouble;
            const GroundRef r = ground_reference(m, c.prev, c.v, c.spin, c.flag_before, c.phase == 4);
            EXPECT_EQ(xyz(kOut), r.out) << c.prev[0] << " " << c.flag_before << " pc " << pc;
            EXPECT_EQ(xyz(kVec9), r.v) << c.prev[0] << " " << c.flag_before << " pc " << pc;
            EXPECT_EQ(xyz(kVec4), r.spin) << c.prev[0] << " " << c.flag_before << " pc " << pc;
            EXPECT_EQ(f(kVec4 + 12), 3.0f);
            EXPECT_EQ(load32(kGroundFlag), r.flag);
        }
    }
}

TEST_F(BallGroundTest, PhaseAndModeByPhaseModeAndPrediction) {
    struct Case {
        uint32_t phase, mode, prediction;
        uint32_t phase_after, mode_after;
        unsigned releases;
    } cases[] = {
        {4, 7, 0, 4, 7, 0},  {5, 3, 0, 5, 3, 0},  {5, 4, 0, 5, 4, 0},  {5, 18, 0, 5, 18, 0}, {5, 7, 0, 2, 4, 1},
        {5, 19, 0, 2, 4, 1}, {5, 7, 1, 2, 4, 0},  {6, 3, 0, 2, 4, 0},  {6, 18, 1, 2, 4, 0},  {2, 9, 0, 2, 4, 0},
        {2, 4, 0, 2, 4, 0},  {3, 9, 0, 3, 9, 0},  {13, 2, 1, 13, 2, 0},
    };
    CallSpy set_mode_spy(gva::SetBallMode, 1);
    for (const Case& c : cases) {
        step({0.0f, 10.0f, 0.0f}, {1.0f, -5.75f, 0.0f});  // ends at R: the effect's case
        set_phase(c.phase);
        set_mode(c.mode);
        calls.clear();
        const size_t modes_before = set_mode_spy.calls().size();
        EXPECT_EQ(ground(c.prediction), 1u);
        const std::string what = std::to_string(c.phase) + "/" + std::to_string(c.mode) + "/" + std::to_string(c.prediction);
        EXPECT_EQ(load32(kMatchPhase), c.phase_after) << what;
        EXPECT_EQ(load32(kBallMode), c.mode_after) << what;
        EXPECT_EQ(calls.count(gva::ReleaseSlot3And4Players), c.releases) << what;
        EXPECT_EQ(calls.count(gva::StartBallEffect40), c.prediction == 0 ? 1u : 0u) << what;
        const bool sets = c.phase == 6 || c.phase_after != c.phase || (c.phase == 2 && c.mode != 4);
        EXPECT_EQ(set_mode_spy.calls().size() - modes_before, sets ? 1u : 0u) << what;
    }
}
}  // namespace
