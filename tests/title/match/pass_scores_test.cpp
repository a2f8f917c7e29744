// The pass scores: the ground line's ladder in both columns, who counts and who is graded, the
// ball speed of each mode and the opponents' reaction times; the direction toward the goal and
// forward as tables of their branches; the two flight models' steps against the host reference,
// their grading, and property tests of the three grades over random scenes against the plain C++
// reference, bit for bit under both precision controls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "tests/title/match/pass_reference.h"
#include "title/flow/flow_block.h"
#include "title/math/math_names.h"

GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(Vec3CrossNormalize, 0x06E3C8)
GUEST_EXTERN(Vec3AddScaled, 0x06E6A2)

namespace {
using namespace match_test;
using namespace player_record;
using pass_reference::Opponent;

constexpr GuestVa kTarget = kScratch, kDirection = kScratch + 0x100, kVec = kScratch + 0x200;
constexpr uint32_t kNoneCounted = 0x40C0A3D7;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

class PassScoresTest : public PassTest {
protected:
    void SetUp() override {
        PassTest::SetUp();
        set_position(player(0), 0.0f, 0.0f, 0.0f);  // the passer, entry 0 of side 0
        for (uint32_t i = 11; i < 22; ++i) place(i, -1500.0f, 100.0f * i - 1600.0f);  // all behind
    }
    static GuestVa entry() { return side_entry(0, 0); }
    static uint32_t along(float tx, float tz, uint32_t mode, float ty = 0.0f) {
        put_vec(kTarget, tx, ty, tz);
        return f32_bits(static_cast<float>(call_guest_f(gva::ScorePlayersAlongLine, {entry(), side_record(0), kTarget, mode})));
    }
    static uint32_t path(float tx, float ty, float tz) {
        put_vec(kTarget, tx, ty, tz);
        return f32_bits(static_cast<float>(call_guest_f(gva::ScoreBallPathInterception, {entry(), side_record(0), kTarget})));
    }
    static uint32_t lofted(uint32_t mate = 5) {
        return f32_bits(static_cast<float>(
            call_guest_f(gva::RateLoftedBallToGoal, {entry(), side_entry(0, mate), side_record(0)})));
    }
    static float to_goal(float px, float pz, float dx, float dz, float length, float line, float dir = 1.0f) {
        set_position(player(0), px, 0.0f, pz);
        guest_store<float>(side_record(0) + 8, dir);
        put_vec(kDirection, dx, 0.0f, dz);
        return static_cast<float>(call_guest_f(gva::ScoreDirectionToGoal,
                                               {entry(), side_record(0), kDirection, fw(length), fw(line)}));
    }
    static float forward(float dx, float length, uint32_t kind, float dir = 1.0f) {
        guest_store<float>(side_record(0) + 8, dir);
        put_vec(kDirection, dx, 0.0f, 50.0f);
        return static_cast<float>(call_guest_f(gva::ScoreDirectionForward,
                                               {entry(), side_record(0), kDirection, fw(length), kind}));
    }
    // The distance of (1200, 0, z) from the flight plane of a kicker at (1000, 0, 0) towards the
    // goal point (1800, 4, 0), as the title's vector steps measure it.
    static float plane_distance(float z) {
        const GuestVa up = kVec + 0x40, d = kVec + 0x50, plane = kVec + 0x60, q = kVec + 0x80, foot = kVec + 0x90;
        put_vec(up, 0.0f, 1.0f, 0.0f, 0.0f);
        put_vec(d, 800.0f, 4.0f, 0.0f);
        put_vec(plane, 1000.0f, 0.0f, 0.0f);
        call_guest_v(gva::Vec3CrossNormalize, {plane + 16, up, d});
        put_vec(q, 1200.0f, 0.0f, z);
        return static_cast<float>(call_guest_f(gva::PlaneProjectPoint, {foot, q, plane}));
    }
    // The title's own length of v.
    static float title_length(float x, float y, float z) {
        put_vec(kVec, x, y, z);
        return static_cast<float>(call_guest_f(gva::Vec3Length, {kVec}));
    }
};

// ---- ScorePlayersAlongLine ----------------------------------------------------------------

// A line of 900 along x (mode 3: 15 a frame, 60 frames). One opponent between, at mid-line 10
// from it, or beyond, 10 from the target; his speed sets the margin: reach = 0.9 s (30 - 8)
// between, 0.9 s (60 - 8) beyond.
TEST_F(PassScoresTest, AlongLineLadderInBothColumns) {
    set_side_list(1, 1);
    const struct {
        float margin;
        float between, beyond;
    } rows[] = {{100, 6.0f, 6.01f}, {70, 5.0f, 5.01f}, {40, 4.0f, 4.01f}, {10, 0.0f, 1.01f},
                {-10, -3.0f, -3.01f}, {-100, -1000.0f, -1000.01f}};
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        for (const auto& r : rows) {
            const float gap = r.margin > 10 ? r.margin : 10.0f;  // the distance; speed covers the rest
            place(11, 450.0f, gap, (gap - r.margin) / (0.9f * 22.0f));
            EXPECT_EQ(along(900, 0, 3), fw(r.between)) << r.margin;
            place(11, 900.0f + gap, 0.0f, (gap - r.margin) / (0.9f * 52.0f));
            EXPECT_EQ(along(900, 0, 3), fw(r.beyond)) << r.margin;
        }
    }
}

TEST_F(PassScoresTest, AlongLineWhoCounts) {
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        // Everyone behind the passer: the starting grade.
        place(11, -1500.0f, -500.0f);
        set_side_list(1, 11);
        EXPECT_EQ(along(900, 0, 3), kNoneCounted);
        // The opposing side's first entry alone, in front: graded.
        set_side_list(1, 1);
        place(11, 450.0f, 10.0f);
        EXPECT_EQ(along(900, 0, 3), fw(0.0f));
        // Exactly level with the passer (B . D = 0): graded between, 100 from the line.
        place(11, 0.0f, 100.0f);
        EXPECT_EQ(along(900, 0, 3), fw(6.0f));
        // Exactly level with the target: between (0.0); just beyond it: the right column (1.01).
        place(11, 900.0f, 10.0f);
        EXPECT_EQ(along(900, 0, 3), fw(0.0f));
        place(11, 900.5f, 10.0f);
        EXPECT_EQ(along(900, 0, 3), fw(1.01f));
    }
}

// A line along z takes the fraction from z (from x it would be 0 / 0 and grade lowest): mirrored,
// the grade is the same.
TEST_F(PassScoresTest, AlongLineFractionFromZ) {
    set_side_list(1, 1);
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        place(11, 10.0f, 450.0f, 0.25f);
        EXPECT_EQ(along(0, 900, 3), fw(0.0f));
        place(11, 450.0f, 10.0f, 0.25f);
        EXPECT_EQ(along(900, 0, 3), fw(0.0f));
    }
}

// A margin that is no number passes no row: the lowest grade of its column, and the line's.
TEST_F(PassScoresTest, AlongLineNaNMarginBringsTheLineDown) {
    set_side_list(1, 3);
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        place(11, 450.0f, 200.0f);  // 6.0
        place(12, 450.0f, 20.0f, kNaN);
        EXPECT_EQ(along(900, 0, 3), fw(-1000.0f));
        place(12, 1000.0f, 20.0f, kNaN);
        EXPECT_EQ(along(900, 0, 3), fw(-1000.01f));
        place(12, -100.0f, 20.0f, kNaN);  // behind: not counted
        EXPECT_EQ(along(900, 0, 3), fw(6.0f));
    }
}

// Mode 4 takes the slower ball (10 a frame, 90 frames), every other mode the faster one: an
// opponent 100 beyond the target at speed 1 has 53.2 (4.01) against the fast ball, 26.2 (1.01)
// against the slow one.
TEST_F(PassScoresTest, AlongLineBallSpeedByMode) {
    set_side_list(1, 1);
    place(11, 1000.0f, 0.0f, 1.0f);
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        EXPECT_EQ(along(900, 0, 4), fw(1.01f));
        for (uint32_t mode : {0u, 3u, 5u}) EXPECT_EQ(along(900, 0, mode), fw(4.01f)) << mode;
    }
}

// Reaction times against the beyond margin D - 270 + 4.5 r (speed 5, 60 frames): uncontrolled 8,
// a controlled player moving towards the line or across it 10, away 20, each times the rate scale.
TEST_F(PassScoresTest, AlongLineReactionTimes) {
    set_side_list(1, 1);
    const struct {
        float rate, dist;
        bool controlled;
        float mx;
        float grade;
    } rows[] = {
        {1, 230, false, 1, -3.01f}, {1, 230, true, -1, 1.01f}, {1, 230, true, 0, 1.01f}, {1, 230, true, 1, 4.01f},
        {2, 190, false, 1, -3.01f}, {2, 190, true, -1, 1.01f}, {2, 190, true, 1, 6.01f},
    };
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        for (const auto& r : rows) {
            set_rate_scale(r.rate);
            place(11, 900.0f + r.dist, 0.0f, 5.0f, r.mx, r.mx == 0 ? 1.0f : 0.0f, r.controlled);
            EXPECT_EQ(along(900, 0, 3), fw(r.grade)) << r.rate << " " << r.controlled << " " << r.mx;
        }
    }
    // Between, the sideways vector decides: moving away from the line (+z for a player at +z).
    set_rate_scale(1);
    place(11, 450.0f, 10.0f, 1.0f, 0.0f, 1.0f, true);   // r 20: reach 9, margin 1: 0.0
    EXPECT_EQ(along(900, 0, 3), fw(0.0f));
    place(11, 450.0f, 10.0f, 1.0f, 0.0f, -1.0f, true);  // r 10: reach 18, margin -8: -3.0
    EXPECT_EQ(along(900, 0, 3), fw(-3.0f));
}

// A target on the passer's own ground spot: the normal and the fraction are no numbers, every
// counted opponent grades lowest, nothing traps.
TEST_F(PassScoresTest, AlongLineTargetOnThePasser) {
    set_side_list(1, 2);
    place(11, 300.0f, 300.0f);
    place(12, 0.0f, 0.0f);
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        const float grade = f32_from_bits(along(0, 0, 3));
        EXPECT_TRUE(grade == -1000.0f || grade == -1000.01f) << grade;
    }
}

// ---- ScoreDirectionToGoal ----------------------------------------------------------------------

TEST_F(PassScoresTest, DirectionToGoalBranches) {
    const float q1_on_axis = 1800.0f / title_length(1800.0f, 0.0f, 0.0f);
    const struct {
        const char* what;
        float px, pz, dx, dz, line, dir;
        float expected;
    } rows[] = {
        {"direct", 0, 0, 1, 0, 1.0f, 1, q1_on_axis * 5.0f},
        {"line at its gate: graded, no bonus", 0, 0, 1, 0, 0.4f, 1, q1_on_axis * 4.0f - 2.0f},
        {"graded with the second aim's bonus", 0, 0, 0.8f, 0.6f, 0.5f, 1, 0},
        {"short of the line exactly at 1152: no second aim", 1152, 0, 0.8f, 0.6f, 0.5f, 1, 0},
        {"mirrored", 0, 0, -0.8f, -0.6f, 0.5f, -1, 0},
        {"mirrored, at -1152: no second aim", -1152, 0, -0.8f, -0.6f, 0.5f, -1, 0},
    };
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        for (const auto& r : rows) {
            const float got = to_goal(r.px, r.pz, r.dx, r.dz, 1.0f, r.line, r.dir);
            if (r.expected != 0) {
                EXPECT_EQ(fw(got), fw(r.expected)) << r.what;
                continue;
            }
            // q1 and q2 as the title measures them.
            const float a1x = 1800.0f * r.dir;
            const float q1 = ((a1x - r.px) * r.dx + (0 - r.pz) * r.dz) /
                             title_length(a1x - r.px, 0.0f, 0.0f - r.pz);
            const float s = q1 * 4.0f - 2.0f;
            const bool second = r.px * r.dir < 1152.0f;
            EXPECT_GT(q1, 0.0f);
            EXPECT_LT(q1, 0.9f);
            EXPECT_NEAR(got, second ? s + 3.0f : s, 1e-5f) << r.what;
        }
        // Mirrored scenes answer the same bits.
        EXPECT_EQ(fw(to_goal(500, 0, 0.8f, 0.6f, 1.0f, 0.5f, 1)), fw(to_goal(-500, 0, -0.8f, -0.6f, 1.0f, 0.5f, -1)));
        EXPECT_EQ(fw(to_goal(1000, 0, 0.8f, 0.6f, 1.0f, 0.5f, 1)), fw(to_goal(-1000, 0, -0.8f, -0.6f, 1.0f, 0.5f, -1)));
    }
}

// The gates are strict: q1 equal to its gate, or q2 equal to its gate, takes the lower branch.
TEST_F(PassScoresTest, DirectionToGoalGatesAreStrict) {
    cpu.x87_control = kPcSingle;  // so that the test's float arithmetic is the routine's
    const float q1 = 1800.0f / title_length(1800.0f, 0.0f, 0.0f);
    guest_store<float>(0x2325AC, q1);
    EXPECT_EQ(fw(to_goal(0, 0, 1, 0, 1.0f, 1.0f)), fw(q1 * 4.0f - 2.0f + 3.0f));  // graded, second aim's bonus
    guest_store<float>(0x2325AC, 0.9f);
    // q2 on the second aim point exactly: its gate set to it.
    const float len2 = title_length(1500.0f, 0.0f, 150.0f);
    const float q2 = (1500.0f * 0.8f + 150.0f * 0.6f) / len2;
    const float s = (1800.0f * 0.8f) / title_length(1800.0f, 0.0f, 0.0f) * 4.0f - 2.0f;
    EXPECT_EQ(fw(to_goal(0, 0, 0.8f, 0.6f, 1.0f, 0.5f)), fw(s + 3.0f));
    guest_store<float>(0x2325A4, q2);
    EXPECT_EQ(fw(to_goal(0, 0, 0.8f, 0.6f, 1.0f, 0.5f)), fw(s));
}

// A player on the first aim point: q1 = 0 / 0, the graded branch, no number out; the stack holds
// one value (call_guest_f checks it).
TEST_F(PassScoresTest, DirectionToGoalOnTheAimPoint) {
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        EXPECT_TRUE(std::isnan(to_goal(1800, 0, 1, 0, 1.0f, 1.0f)));
    }
}

// ---- ScoreDirectionForward ---------------------------------------------------------------------

TEST_F(PassScoresTest, DirectionForwardTable) {
    const struct {
        const char* what;
        float dx, length;
        uint32_t kind;
        float dir;
        float expected;
    } rows[] = {
        {"shorter than the shortest", 49, 49, 13, 1, -7.0f},
        {"exactly the shortest", 50, 50, 13, 1, 0.0f},
        {"low band, kind 16 over its limit", -301, 301, 16, 1, 3.75f},
        {"low band, kind 16 at its limit", -300, 300, 16, 1, 4.0f},
        {"low band, kind 17 over its limit", -301, 301, 17, 1, -1.25f},
        {"low band, other kind over its limit", -351, 351, 13, 1, -0.25f},
        {"low band, other kind at its limit", -350, 350, 13, 1, 0.0f},
        {"c exactly the low bound: middle band", -300, 400, 13, 1, 0.0f},
        {"c just below: low band", -304, 400, 13, 1, -0.25f},
        {"middle band over its limit", -300, 501, 16, 1, 3.75f},
        {"c exactly the middle bound: upper band, other kind", -300, 600, 13, 1, 0.0f},
        {"upper band, kind 16 over its limit", -225, 450, 16, 1, 3.75f},
        {"upper band, kind 17 under its limit", -225, 450, 17, 1, -1.0f},
        {"upper band, kind 17 over its limit", 701, 701, 17, 1, -1.25f},
        {"kind 14 below its cosine", 0, 100, 14, 1, -3.0f},
        {"kind 14 at its cosine", 50, 100, 14, 1, 0.0f},
        {"kind 14, low band over the limit", -351, 351, 14, 1, -3.25f},
        {"mirrored", -100, 100, 16, -1, 4.0f},
        {"no-number length: no penalty, the kind's term", 100, kNaN, 16, 1, 4.0f},
        {"no-number length, kind 17", 100, kNaN, 17, 1, -1.0f},
    };
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        for (const auto& r : rows) EXPECT_EQ(fw(forward(r.dx, r.length, r.kind, r.dir)), fw(r.expected)) << r.what;
        // An entry on a counted kind-10 run: not rated whatever the candidate; uncounted: rated.
        store32(entry() + 76, 10);
        store32(entry() + 120, 1);
        EXPECT_EQ(fw(forward(100, 100, 16)), fw(-7.0f));
        store32(entry() + 120, 0);
        EXPECT_EQ(fw(forward(100, 100, 16)), fw(4.0f));
        store32(entry() + 76, 0);
    }
}

// ---- The flight models ---------------------------------------------------------------------------

struct FlightSpies {
    CallSpy sqrt{gva::SqrtFast, 1};
    CallSpy scaled{gva::Vec3AddScaled, 4};
    CallSpy step{gva::GetFrameStep, 0};
};

// The ball path's steps: h's square, the discriminant, tau / T of both points and the points.
TEST_F(PassScoresTest, BallPathFlightSteps) {
    set_side_list(1, 1);
    const float pos[3] = {100.0f, 17.0f, -50.0f}, target[3] = {1000.0f, 3.0f, 200.0f};
    set_position(player(0), pos[0], pos[1], pos[2]);
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        FlightSpies spies;
        path(target[0], target[1], target[2]);
        pass_reference::PathFlight f{};
        const Opponent none[1] = {};
        if (pc == kPcSingle)
            pass_reference::ball_path<float>(lane_constants(), pass_constants(), pos, target, none, 1, &f);
        else
            pass_reference::ball_path<double>(lane_constants(), pass_constants(), pos, target, none, 1, &f);
        ASSERT_EQ(spies.sqrt.calls().size(), 2u);
        EXPECT_EQ(spies.sqrt.calls()[0].word(0), fw(f.h2));
        EXPECT_EQ(spies.sqrt.calls()[1].word(0), fw(f.disc));
        ASSERT_EQ(spies.scaled.calls().size(), 2u);
        EXPECT_EQ(spies.scaled.calls()[0].word(3), fw(static_cast<float>(double(f.tau1) / f.time)));
        EXPECT_EQ(spies.scaled.calls()[1].word(3), fw(static_cast<float>(double(f.tau2) / f.time)));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(fw(MatchTest::f(spies.scaled.calls()[0].word(0) + 4 * i)), fw(f.s1[i]));
            EXPECT_EQ(fw(MatchTest::f(spies.scaled.calls()[1].word(0) + 4 * i)), fw(f.s2[i]));
        }
        EXPECT_GT(f.disc, 0.0f);
        EXPECT_LT(f.tau1, f.tau2);
    }
}

// A discriminant not above zero: the root is 0, both points coincide.
TEST_F(PassScoresTest, BallPathNoRealRootsMakesOnePoint) {
    set_side_list(1, 1);
    set_position(player(0), 0.0f, 0.0f, 0.0f);  // 60 below the reach height
    FlightSpies spies;
    path(100, 0, 0);
    ASSERT_EQ(spies.sqrt.calls().size(), 2u);
    EXPECT_LE(f32_from_bits(spies.sqrt.calls()[1].word(0)), 0.0f);
    ASSERT_EQ(spies.scaled.calls().size(), 2u);
    EXPECT_EQ(spies.scaled.calls()[0].word(3), spies.scaled.calls()[1].word(3));
}

// The ball path's grading on a path of 900 along x from a player at height 17.
TEST_F(PassScoresTest, BallPathGrading) {
    set_position(player(0), 0.0f, 17.0f, 0.0f);
    const float pos[3] = {0.0f, 17.0f, 0.0f}, target[3] = {900.0f, 0.0f, 0.0f};
    pass_reference::PathFlight fl{};
    const Opponent none[1] = {};
    pass_reference::ball_path<double>(lane_constants(), pass_constants(), pos, target, none, 1, &fl);
    ASSERT_LT(fl.s1[0], fl.s2[0]);
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        // No entry after the first: 6.02, whatever the first.
        set_side_list(1, 1);
        place(11, 450.0f, 0.0f, 10.0f);
        EXPECT_EQ(path(900, 0, 0), kNoneCounted);
        set_side_list(1, 2);
        // Level with the passer ((Q - P) . d = 0): graded from the plane.
        place(12, 0.0f, 50.0f);
        EXPECT_EQ(path(900, 0, 0), fw(4.0f));
        // Level with S1 exactly: from the plane (25: 0.0), not from S1 (30.2: 4.0).
        place(12, fl.s1[0], 25.0f);
        EXPECT_EQ(path(900, 0, 0), fw(0.0f));
        // Between S1 and S2: from the nearer, with the height of the points.
        place(12, fl.s1[0] + 1.0f, 25.0f);
        EXPECT_EQ(path(900, 0, 0), fw(4.0f));
        // The beyond column.
        for (float g : {100.0f, 70.0f, 40.0f, 10.0f}) {
            place(12, 900.0f + g, 0.0f);
            const float expected = g > 90 ? 6.01f : g > 60 ? 5.01f : g > 30 ? 4.01f : 1.01f;
            EXPECT_EQ(path(900, 0, 0), fw(expected)) << g;
        }
        place(12, 910.0f, 0.0f, 1.0f);  // reach 0.9 (T - 8), T above 30
        EXPECT_EQ(path(900, 0, 0), fw(-3.01f));
        place(12, 910.0f, 0.0f, 10.0f);
        EXPECT_EQ(path(900, 0, 0), fw(-1000.01f));
        // A path along z takes its fraction from z: the mirrored scene grades the same.
        place(12, 100.0f, 25.0f, 0.5f);
        const uint32_t along_x = path(900, 0, 0);
        EXPECT_NE(along_x, fw(-1000.0f));
        place(12, 25.0f, 100.0f, 0.5f);
        EXPECT_EQ(path(0, 0, 900), along_x);
    }
}

// Level with the stretch and as far from both ends: the second end is taken. The spot where the
// two lengths are equal floats, as the title measures them under the single precision control.
TEST_F(PassScoresTest, BallPathEqualLengthsTakeTheSecondPoint) {
    cpu.x87_control = kPcSingle;
    set_side_list(1, 2);
    set_position(player(0), 0.0f, 17.0f, 0.0f);
    const float pos[3] = {0.0f, 17.0f, 0.0f}, target[3] = {900.0f, 0.0f, 0.0f};
    const auto lc = lane_constants();
    pass_reference::PathFlight fl{};
    const Opponent none[1] = {};
    pass_reference::ball_path<float>(lc, pass_constants(), pos, target, none, 1, &fl);
    const lane_reference::Steps<float> steps{lc};
    auto lengths_equal = [&](float x) {
        const float q[3] = {x, 0.0f, 0.0f};
        float a[3], b[3];
        steps.sub(a, q, fl.s1);
        steps.sub(b, q, fl.s2);
        return static_cast<float>(steps.length(a)) == static_cast<float>(steps.length(b));
    };
    float x = 0.5f * (fl.s1[0] + fl.s2[0]);
    float lo = 0.5f * (fl.s1[0] + fl.s2[0]), hi = lo;
    for (int i = 0; i < 2000 && !lengths_equal(x); ++i) {
        lo = std::nextafter(lo, -1e9f);
        hi = std::nextafter(hi, 1e9f);
        x = lengths_equal(lo) ? lo : hi;
    }
    ASSERT_TRUE(lengths_equal(x));
    // Speed 10: from S1 (early) the margin is above 90, from S2 (late) between 60 and 90.
    place(12, x, 0.0f, 10.0f);
    EXPECT_EQ(path(900, 0, 0), fw(5.0f));
    place(12, x - 1.0f, 0.0f, 10.0f);  // nearer S1: measured from it
    EXPECT_EQ(path(900, 0, 0), fw(6.0f));
}

// The lofted ball's steps: H's square, the discriminant, tr / Tb and the rise point; the frame
// step asked at each of its ten uses.
TEST_F(PassScoresTest, LoftedFlightSteps) {
    set_side_list(1, 1);
    const float kick[3] = {200.0f, 80.0f, -300.0f}, mate[3] = {1500.0f, 0.0f, 100.0f};
    set_position(player(0), kick[0], kick[1], kick[2]);
    set_position(player(5), mate[0], mate[1], mate[2]);
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        FlightSpies spies;
        const uint32_t got = lofted();
        pass_reference::LoftFlight f{};
        const Opponent none[1] = {};
        const float expected = pc == kPcSingle
            ? pass_reference::lofted<float>(lane_constants(), pass_constants(), kick, mate, 1.0f, none, 1, &f)
            : pass_reference::lofted<double>(lane_constants(), pass_constants(), kick, mate, 1.0f, none, 1, &f);
        EXPECT_EQ(got, fw(expected));
        ASSERT_EQ(spies.sqrt.calls().size(), 3u);  // H, the root, the mate's distance
        EXPECT_EQ(spies.sqrt.calls()[0].word(0), fw(f.h2));
        EXPECT_EQ(spies.sqrt.calls()[1].word(0), fw(f.disc));
        EXPECT_GT(f.disc, 0.0f);
        ASSERT_EQ(spies.scaled.calls().size(), 1u);
        EXPECT_EQ(spies.scaled.calls()[0].word(3), fw(static_cast<float>(double(f.tr) / f.time)));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(fw(MatchTest::f(spies.scaled.calls()[0].word(0) + 4 * i)), fw(f.rise[i]));
        EXPECT_EQ(spies.step.calls().size(), 10u);
    }
}

// The lofted ball's grading: a kicker at (1000, 0, 0), the goal point (1800, 4, 0), the ball down
// at the reach height near x 1400.
TEST_F(PassScoresTest, LoftedGrading) {
    set_position(player(0), 1000.0f, 0.0f, 0.0f);
    set_position(player(5), 1700.0f, 0.0f, 300.0f);
    const float start = 20.0f + title_length(100.0f, 4.0f, -300.0f) * -0.001f;
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        set_rate_scale(1);
        // Nobody between: the starting grade; the first entry is never graded.
        set_side_list(1, 2);
        place(11, 1200.0f, 0.0f, 50.0f);
        place(12, 900.0f, 0.0f, 50.0f);   // behind the kicker
        EXPECT_EQ(lofted(), fw(start));
        place(12, 1700.0f, 0.0f, 50.0f);  // beyond the rise point
        EXPECT_EQ(lofted(), fw(start));
        // A gap of exactly 30 is not above the unit: 0.0; just above: 4.0. The spot 30 from the
        // flight plane as the title projects it.
        float z = 29.999f;
        for (int i = 0; i < 4000 && plane_distance(z) != 30.0f; ++i) z = std::nextafter(z, 31.0f);
        ASSERT_EQ(plane_distance(z), 30.0f);
        place(12, 1200.0f, z);
        EXPECT_EQ(lofted(), fw(0.0f));
        place(12, 1200.0f, 31.0f);
        EXPECT_EQ(lofted(), fw(4.0f));
        // A pad-controlled opponent moving away from the flight plane reacts after 20, else 10:
        // gaps 76 (6.0) and 31 (4.0) at speed 5, 20 from the plane; 166 (8.0) and 76 at rate 2.
        place(12, 1200.0f, 20.0f, 5.0f, 0.0f, 1.0f, true);
        EXPECT_EQ(lofted(), fw(6.0f));
        place(12, 1200.0f, 20.0f, 5.0f, 0.0f, -1.0f, true);
        EXPECT_EQ(lofted(), fw(4.0f));
        set_rate_scale(2);
        place(12, 1200.0f, 20.0f, 5.0f, 0.0f, 1.0f, true);
        EXPECT_EQ(lofted(), fw(8.0f));
        place(12, 1200.0f, 20.0f, 5.0f, 0.0f, -1.0f, true);
        EXPECT_EQ(lofted(), fw(6.0f));
    }
}

// A flight along z takes the fraction from z; a kicker on the goal point (H = 0) grades nobody and
// answers the starting grade without a trap.
TEST_F(PassScoresTest, LoftedAlongZAndOnTheGoalPoint) {
    set_side_list(1, 2);
    guest_store<float>(0x232560, 0.0f);  // the goal point at (0, 4, 0)
    set_position(player(5), 0.0f, 0.0f, 100.0f);
    const float kick_x[3] = {-800.0f, 0.0f, 0.0f}, kick_z[3] = {0.0f, 0.0f, -800.0f};
    const float mate[3] = {0.0f, 0.0f, 100.0f};
    const Opponent opp_x[2] = {{}, {-600.0f, 20.0f, 1.0f, {0, 0, 0}, false}};
    const Opponent opp_z[2] = {{}, {20.0f, -600.0f, 1.0f, {0, 0, 0}, false}};
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        set_position(player(0), kick_z[0], kick_z[1], kick_z[2]);
        place(12, 20.0f, -600.0f, 1.0f);
        const uint32_t got = lofted();
        const float expected = pc == kPcSingle
            ? pass_reference::lofted<float>(lane_constants(), pass_constants(), kick_z, mate, 1.0f, opp_z, 2)
            : pass_reference::lofted<double>(lane_constants(), pass_constants(), kick_z, mate, 1.0f, opp_z, 2);
        EXPECT_EQ(got, fw(expected));
        EXPECT_FALSE(std::isnan(expected));
        set_position(player(0), kick_x[0], kick_x[1], kick_x[2]);
        place(12, -600.0f, 20.0f, 1.0f);
        const float expected_x = pc == kPcSingle
            ? pass_reference::lofted<float>(lane_constants(), pass_constants(), kick_x, mate, 1.0f, opp_x, 2)
            : pass_reference::lofted<double>(lane_constants(), pass_constants(), kick_x, mate, 1.0f, opp_x, 2);
        EXPECT_EQ(lofted(), fw(expected_x));
        // On the goal point, at its height and below it (a flight of no length, whose values are
        // infinite or no number): every dot product with the way is 0 or no number, nobody counts.
        const float start = 20.0f + title_length(0.0f, 4.0f, -100.0f) * -0.001f;
        place(12, 300.0f, 20.0f, 1.0f);
        for (float y : {4.0f, 0.0f}) {
            set_position(player(0), 0.0f, y, 0.0f);
            EXPECT_EQ(lofted(), fw(start)) << y;
        }
    }
}

// ---- Property tests ----------------------------------------------------------------------------

struct Scene {
    float pos[3], target[3], mate[3];
    std::vector<Opponent> opps;
};

Scene random_scene(std::mt19937& rng) {
    std::uniform_real_distribution<float> x(-1700.0f, 1700.0f), z(-1000.0f, 1000.0f), y(0.0f, 120.0f),
        speed(0.0f, 8.0f), unit(-1.0f, 1.0f);
    Scene s{};
    s.pos[0] = x(rng), s.pos[1] = y(rng), s.pos[2] = z(rng);
    s.target[0] = x(rng), s.target[1] = y(rng), s.target[2] = z(rng);
    s.mate[0] = x(rng), s.mate[1] = y(rng), s.mate[2] = z(rng);
    const int n = 1 + static_cast<int>(rng() % 11);
    for (int i = 0; i < n; ++i) {
        s.opps.push_back({x(rng), z(rng), speed(rng), {unit(rng), 0.0f, unit(rng)}, (rng() & 1) != 0});
    }
    return s;
}

class PassPropertyTest : public PassScoresTest {
protected:
    static void put_scene(const Scene& s) {
    set_position(player_record::player_at(0), s.pos[0], s.pos[1], s.pos[2]);
    set_position(player_record::player_at(5), s.mate[0], s.mate[1], s.mate[2]);
    for (size_t i = 0; i < s.opps.size(); ++i) {
        const Opponent& o = s.opps[i];
        const GuestVa r = player_record::player_at(11 + static_cast<uint32_t>(i));
        set_position(r, o.x, 17.0f, o.z);
        guest_store<float>(r + kSpeed, o.speed);
        put_vec(r + kStep, o.motion[0], 0.0f, o.motion[2]);
        store32(r + kPad, o.controlled ? 1u : kNoPlayer);
    }
}
    void run(int scenes) {
        std::mt19937 rng(0x9A55);
        const auto lc = lane_constants();
        int graded[3] = {0, 0, 0};
        for (int n = 0; n < scenes; ++n) {
            const Scene s = random_scene(rng);
            put_scene(s);
            set_side_list(1, static_cast<uint32_t>(s.opps.size()));
            const int count = static_cast<int>(s.opps.size());
            const float rate = n % 3 == 0 ? 2.0f : 1.0f;
            set_rate_scale(rate);
            const auto pc_consts = pass_constants();
            for (uint16_t pc : kPcs) {
                cpu.x87_control = pc;
                const bool single = pc == kPcSingle;
                const uint32_t mode = n % 2 == 0 ? 3 : 4;
                const float ground = single
                    ? pass_reference::along_line<float>(lc, pc_consts, s.pos[0], s.pos[2], s.target, mode, s.opps.data(), count)
                    : pass_reference::along_line<double>(lc, pc_consts, s.pos[0], s.pos[2], s.target, mode, s.opps.data(), count);
                ASSERT_EQ(along(s.target[0], s.target[2], mode, s.target[1]), fw(ground)) << n << " pc " << pc;
                EXPECT_LE(ground, 6.02f);
                const float air = single
                    ? pass_reference::ball_path<float>(lc, pc_consts, s.pos, s.target, s.opps.data(), count)
                    : pass_reference::ball_path<double>(lc, pc_consts, s.pos, s.target, s.opps.data(), count);
                ASSERT_EQ(path(s.target[0], s.target[1], s.target[2]), fw(air)) << n << " pc " << pc;
                graded[0] += fw(ground) != kNoneCounted;
                graded[1] += fw(air) != kNoneCounted;
            }
            // The lofted ball, with the opponents spread about the stretch from the kicker to the
            // rise point, where they count.
            pass_reference::LoftFlight fl{};
            const Opponent none[1] = {};
            pass_reference::lofted<double>(lc, pc_consts, s.pos, s.mate, 1.0f, none, 1, &fl);
            Scene loft_scene = s;
            std::uniform_real_distribution<float> t(-0.1f, 1.1f), lateral(-80.0f, 80.0f);
            const float gx = pc_consts.goal_x, dx = gx - s.pos[0], dz = -s.pos[2];
            const float h = std::sqrt(dx * dx + dz * dz);
            for (Opponent& o : loft_scene.opps) {
                const float along = t(rng), off = lateral(rng);
                o.x = s.pos[0] + along * (fl.rise[0] - s.pos[0]) - off * dz / h;
                o.z = s.pos[2] + along * (fl.rise[2] - s.pos[2]) + off * dx / h;
            }
            put_scene(loft_scene);
            for (uint16_t pc : kPcs) {
                cpu.x87_control = pc;
                const float loft = pc == kPcSingle
                    ? pass_reference::lofted<float>(lc, pc_consts, s.pos, s.mate, 1.0f, loft_scene.opps.data(), count)
                    : pass_reference::lofted<double>(lc, pc_consts, s.pos, s.mate, 1.0f, loft_scene.opps.data(), count);
                ASSERT_EQ(lofted(), fw(loft)) << n << " pc " << pc;
                graded[2] += loft < 8.5f;
            }
        }
        // The scenes grade opponents, not only the starting values.
        for (int g : graded) EXPECT_GT(g, scenes / 3) << graded[0] << " " << graded[1] << " " << graded[2];
    }
};

TEST_F(PassPropertyTest, MatchesTheReferenceBitForBit) { run(400); }
}  // namespace
