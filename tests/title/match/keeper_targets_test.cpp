/*
 * Checks where two guest routines place a keeper's target: ComputeGoalCoverTarget, which covers
 * the goal against the ball's owner or the ball, and SetGoalGuardTarget, which stands off the goal
 * centre towards the ball. The tests set zone answers and positions, run the routine and read the
 * target floats. Fixed spots are compared bit for bit, and most calculated points within a
 * tolerance. Presetting the fourth float to 7 tells the two kinds apart: fixed spots write 1,
 * calculated points leave it.
 */
#include <cmath>
#include <cstdint>
#include <limits>

#include "tests/title/match/match_fixture.h"

GUEST_EXTERN(Vec3AngleBetween, 0x06E87C)
GUEST_EXTERN(CosFast, 0x067897)
GUEST_EXTERN(SinFast, 0x068240)

using namespace player_record;
using namespace match_test;

namespace {
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr GuestVa kMatchHeight = 0x231280;  // the height the focus takes

struct Point {
    double x, y, z;
};

// The cover point on the bisector of the posts' angle from the focus (fx, 0, fz), in exact
// arithmetic: the second post's ray turned by half the angle meets the goal line at M, and the
// point lies `reach` from M towards the focus.
Point bisector_point(double goal_x, double sign, double fx, double fz, double reach) {
    // The posts' z is multiplied by sign so that, for a focus in front of the goal, turning the
    // second ray by a positive angle moves it towards the first at either end.
    const double b1x = goal_x - fx, b1z = 120.0 * sign - fz, b2x = goal_x - fx, b2z = -120.0 * sign - fz;
    const double theta = std::acos((b1x * b2x + b1z * b2z) / std::sqrt((b1x * b1x + b1z * b1z) * (b2x * b2x + b2z * b2z)));
    const double h = theta / 2.0;
    const double vx = b2x * std::cos(h) - b2z * std::sin(h), vz = b2x * std::sin(h) + b2z * std::cos(h);
    const double mz = fz + vz * (b2x / vx);
    const double wx = fx - goal_x, wz = fz - mz, len = std::sqrt(wx * wx + wz * wz);
    // For the goal at 1800, sign 1 and the focus at (1000, 0), the turned ray runs straight along
    // x, M is at z = 0, len is 800, and a reach of 180 gives x = 1800 - 180 = 1620. A focus at M
    // itself would make len 0 and leave no direction.
    return {goal_x + reach * wx / len, 0.0, mz + reach * wz / len};
}
}  // namespace

class KeeperTargets : public KeeperTest {
protected:
    void SetUp() override {
        KeeperTest::SetUp();
        guest_store<float>(kMatchHeight, 0.0f);
    }
    // The cover target of player `index` with the ball owned by an opponent (player 8 or 19) at
    // (x, y, z), w of the target preset to 7.
    void cover_from(uint32_t index, float x, float y, float z) {
        // Sides hold 11 players, so an index below 11 gets player 19 of side 1 as the owner and
        // the others get player 8 of side 0.
        const uint32_t owner = index < 11 ? 19 : 8;
        set_slot(0, owner);
        set_position(player(owner), x, y, z);
        set_target(player(index), 0.0f, 0.0f, 0.0f, 7.0f);
        call_guest_v(gva::ComputeGoalCoverTarget, {player(index)});
    }
    static std::vector<uint32_t> target_words(uint32_t index) { return words(player(index) + kTarget, 4); }
};

TEST_F(KeeperTargets, CoverSpotsInTheFarHalfAndTheCorner) {
    for (uint32_t period : {0u, 1u}) {
        set_period(period);
        for (uint32_t index : {1u, 12u}) {
            const float e = end_sign(index / 11);
            zone_half = 1;
            // The corner answer is set as well, which shows that the far half takes precedence: x
            // is 1740 towards the goal's end and z is 0 for both owner positions.
            zone_wing = 1;
            for (float x : {300.0f * e, -1500.0f * e}) {  // wherever the owner stands
                cover_from(index, x, 0.0f, 700.0f);
                EXPECT_EQ(target_words(index), (std::vector<uint32_t>{fw(1800.0f * e - e * 60.0f), 0, 0, fw(1.0f)}));
            }
            EXPECT_EQ(calls.of(gva::IsBallInAttackedHalf).back().words, (std::vector<uint32_t>{index / 11}));
            zone_half = 0;
            struct Case {
                // Zero goes with the negative side and NaN with the positive one. A rewrite of the
                // choice as z > 0 would treat all ordinary numbers alike but send NaN to -135.
                float z, spot_z;
            } cases[] = {{-5.0f, -135.0f}, {0.0f, -135.0f}, {5.0f, 135.0f}, {kNaN, 135.0f}};
            for (const Case& c : cases) {
                cover_from(index, 1500.0f * e, 0.0f, c.z);
                // Calculated in double and narrowed once, because the comparison below is on the
                // bits and a rounding in between could change the last one.
                const float x = static_cast<float>(1800.0 * e - e * kCornerSpot);
                EXPECT_EQ(target_words(index), (std::vector<uint32_t>{fw(x), 0, fw(c.spot_z), fw(1.0f)}))
                    << "focus z " << c.z;
            }
        }
    }
}

TEST_F(KeeperTargets, CoverOnTheBisector) {
    // Exact angles, cosines and sines (the title's are close), so the point is known.
    calls.fake_f(gva::Vec3AngleBetween, 2, [](const GuestCall& c) {
        double dot = 0, aa = 0, bb = 0;
        for (uint32_t i = 0; i < 3; ++i) {
            const double a = guest_load<float>(c.word(0) + 4 * i), b = guest_load<float>(c.word(1) + 4 * i);
            dot += a * b;
            aa += a * a;
            bb += b * b;
        }
        return std::acos(dot / std::sqrt(aa * bb));
    });
    calls.fake_f(gva::CosFast, 1, [](const GuestCall& c) { return std::cos(double(f32_from_bits(c.word(0)))); });
    calls.fake_f(gva::SinFast, 1, [](const GuestCall& c) { return std::sin(double(f32_from_bits(c.word(0)))); });
    for (uint32_t index : {1u, 12u}) {
        const double e = end_sign(index / 11), g = 1800.0 * e;
        // reach is the distance kept from the goal-line point. With the focus only 50 in front,
        // 180 would put the target beyond the focus, so the point stays 10 short of it, at 40.
        struct Case {
            double fx, fz, reach;
            const char* what;
        } cases[] = {
            {g - 800.0 * e, 0.0, 180.0, "straight in front: on the axis"},
            {g - 800.0 * e, 500.0, 180.0, "off the axis"},
            {g - 400.0 * e, -900.0, 180.0, "wide"},
            {g - 50.0 * e, 0.0, 40.0, "nearer than 180: 50 less the reduction"},
        };
        for (const Case& c : cases) {
            cover_from(index, static_cast<float>(c.fx), 0.0f, static_cast<float>(c.fz));
            const Point want = bisector_point(g, e, c.fx, c.fz, c.reach);
            EXPECT_NEAR(target(player(index), 0), want.x, 0.05) << c.what;
            EXPECT_NEAR(target(player(index), 1), want.y, 1e-4) << c.what;
            EXPECT_NEAR(target(player(index), 2), want.z, 0.05) << c.what;
            EXPECT_EQ(target(player(index), 3), 7.0f) << c.what << ": the fourth float stays";
        }
    }
}

TEST_F(KeeperTargets, CoverFocusClampedAndLevelled) {
    // The owner beyond the limits (x above 1790, z above 1000) stands on x = 1770, z = 1050; his
    // height is replaced by the match height, and without an owner the ball is the focus.
    const uint32_t index = 12;  // period 0: the goal at +1800
    guest_store<float>(kMatchHeight, 3.0f);
    cover_from(index, 1770.0f, 3.0f, 1050.0f);
    const std::vector<uint32_t> want = target_words(index);
    // Passing a limit moves the focus to a fixed value, not to the limit: x 2500 exceeds 1790 and
    // becomes 1770, z 1020 exceeds 1000 and becomes 1050, further out than it was. The result has
    // to equal the baseline bit for bit.
    cover_from(index, 2500.0f, 80.0f, 1020.0f);
    EXPECT_EQ(target_words(index), want);
    set_slot(0, kNoPlayer);
    set_ball(1770.0f, -20.0f, 1050.0f);
    call_guest_v(gva::ComputeGoalCoverTarget, {player(index)});
    EXPECT_EQ(target_words(index), want);
    // And the lower limits.
    cover_from(index, -1770.0f, 3.0f, -1050.0f);
    const std::vector<uint32_t> low = target_words(index);
    cover_from(index, -2500.0f, 3.0f, -1001.0f);
    EXPECT_EQ(target_words(index), low);
}

TEST_F(KeeperTargets, GuardSideSpotInTheCornerZone) {
    zone_wing = 1;
    for (uint32_t period : {0u, 1u}) {
        set_period(period);
        for (uint32_t index : {2u, 13u}) {
            const double e = end_sign(index / 11);
            for (float bz : {0.0f, -3.0f, 3.0f}) {
                set_ball(1000.0f, 0.0f, bz);
                set_target(player(index), 0.0f, 0.0f, 0.0f, 7.0f);
                call_guest_v(gva::SetGoalGuardTarget, {player(index)});
                // A ball on the centre line counts for the negative side: z 0 and -3 give -165,
                // and 3 gives 165.
                const float x = static_cast<float>(1800.0 * e - e * kGuardSpot);
                EXPECT_EQ(target_words(index), (std::vector<uint32_t>{fw(x), 0, fw(bz > 0.0f ? 165.0f : -165.0f), fw(1.0f)}))
                    << "period " << period << " player " << index << " ball z " << bz;
            }
        }
    }
}

TEST_F(KeeperTargets, GuardStandsOffTowardsTheBall) {
    for (uint32_t period : {0u, 3u}) {
        set_period(period);
        for (uint32_t index : {2u, 13u}) {
            const float e = end_sign(index / 11), g = 1800.0f * e;
            // The target lies 60 from the goal centre along the line to the ball, height included.
            // For the offset (120, 160) the length is 200, so it moves 60 * 120 / 200 = 36 and 60
            // * 160 / 200 = 48. At offset 0 there is no direction, and the centre itself is
            // expected.
            struct Case {
                float bx, by, bz;
                float tx, ty, tz;
            } cases[] = {
                {g - 120.0f * e, 0.0f, 0.0f, g - 60.0f * e, 0.0f, 0.0f},
                {g - 120.0f * e, 160.0f, 0.0f, g - 36.0f * e, 48.0f, 0.0f},  // a high ball lifts the target
                {g, 0.0f, 0.0f, g, 0.0f, 0.0f},                              // on the centre: the centre
                {g - 300.0f * e, 0.0f, 400.0f, g - 36.0f * e, 0.0f, 48.0f},
            };
            for (const Case& c : cases) {
                set_ball(c.bx, c.by, c.bz);
                set_target(player(index), 0.0f, 0.0f, 0.0f, 7.0f);
                call_guest_v(gva::SetGoalGuardTarget, {player(index)});
                EXPECT_NEAR(target(player(index), 0), c.tx, 1e-3);
                EXPECT_NEAR(target(player(index), 1), c.ty, 1e-3);
                EXPECT_NEAR(target(player(index), 2), c.tz, 1e-3);
                EXPECT_EQ(target(player(index), 3), 7.0f);
            }
        }
    }
}
