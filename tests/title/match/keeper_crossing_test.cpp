#include <cmath>
#include <cstdint>

#include "tests/title/match/match_fixture.h"

using namespace player_record;
using namespace match_test;

namespace {
constexpr GuestVa kOut = kScratch + 0x100, kPlane = kScratch + 0x200;
constexpr float kUntouched = 777.0f;

// The plane x = 10 with its normal along x, as the zone family builds it from the fixture's foot.
void put_plane(float qx, float qz) {
    guest_store<float>(kPlane + 0, qx);
    guest_store<float>(kPlane + 4, 0.0f);
    guest_store<float>(kPlane + 8, qz);
    guest_store<float>(kPlane + 16, 1.0f);
    guest_store<float>(kPlane + 20, 0.0f);
    guest_store<float>(kPlane + 24, 0.0f);
}
}  // namespace

// The plane x = 10 through (10, 0, 20); the ball from x = 40 at -7.5 a frame meets it at t = 4,
// 8 higher by its climb and 1 lower by gravity (g = -0.0625), so at height p.y + 7.
TEST_F(KeeperMoveTest, StraightCrossingTimesThePointAndTestsTheReach) {
    struct Case {
        const char* what;
        float px, py, pz, vx, vz;
        float horizon;
        uint32_t any_height;
        uint32_t eax;
        float frames;  // stored at +0xD0
    };
    const Case cases[] = {
        {"within reach", 40, 50, 20, -7.5f, 1.0f, 20, 0, 1, 5.0f},
        {"at the reach height", 40, 93, 20, -7.5f, 1.0f, 20, 0, 1, 5.0f},
        {"above the reach height", 40, 94, 20, -7.5f, 1.0f, 20, 0, 0, 5.0f},
        {"far above, any height", 40, 900, 20, -7.5f, 1.0f, 20, 1, 1, 5.0f},
        {"at the reach radius", 40, 50, 20, -7.5f, 7.5f, 20, 0, 1, 5.0f},
        {"beside the reach radius", 40, 50, 20, -7.5f, 7.75f, 20, 0, 0, 5.0f},
        {"far beside, any height", 40, 50, 20, -7.5f, 100.0f, 20, 1, 1, 5.0f},
        {"t = 0 accepted", 10, 50, 20, -7.5f, 1.0f, 20, 0, 1, 1.0f},
        {"t at the horizon", 40, 50, 20, -7.5f, 1.0f, 4, 0, 0, -1.0f},
        {"behind the ball", 40, 50, 20, 7.5f, 1.0f, 20, 1, 0, -1.0f},
        {"parallel to the plane", 40, 50, 20, 0.0f, 1.0f, 20, 1, 0, -1.0f},
        {"parallel within the plane", 10, 50, 20, 0.0f, 1.0f, 20, 1, 0, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        put_plane(10.0f, 20.0f);
        set_ball_path(c.px, c.py, c.pz, c.vx, 2.0f, c.vz);
        storef32(kBallHorizon, c.horizon);
        storef32(kBallFrames, kUntouched);
        put_vec(kOut, kUntouched, kUntouched, kUntouched);
        EXPECT_EQ(ask(gva::PredictStraightPlaneCrossing, {kOut, kPlane, c.any_height}), c.eax);
        EXPECT_EQ(f(kBallFrames), c.frames);
        if (c.frames < 0.0f) {
            EXPECT_EQ(f(kOut), kUntouched);
            EXPECT_EQ(calls.count(gva::GetFrameStep), 0u);
            continue;
        }
        const float t = c.px == 10.0f ? 0.0f : 4.0f;
        EXPECT_EQ(f(kOut + 0), c.px + c.vx * t);
        EXPECT_EQ(f(kOut + 4), c.py + 2.0f * t + t * (t * -0.0625f));
        EXPECT_EQ(f(kOut + 8), c.pz + c.vz * t);
        EXPECT_EQ(calls.count(gva::GetFrameStep), 2u);
    }
}

// The stored count is trunc(t + 1.0) and the gravity term follows the frame step: t = 3.5 stores
// 4.0; a frame step of 1.0 makes g four times as large.
TEST_F(KeeperMoveTest, StraightCrossingTruncatesTheCountAndScalesGravityByTheStep) {
    put_plane(10.0f, 20.0f);
    set_ball_path(38.0f, 50.0f, 20.0f, -8.0f, 0.0f, 0.0f);
    storef32(kBallHorizon, 20.0f);
    frame_step = 1.0f;
    EXPECT_EQ(ask(gva::PredictStraightPlaneCrossing, {kOut, kPlane, 1}), 1u);
    EXPECT_EQ(f(kBallFrames), 4.0f);
    EXPECT_EQ(f(kOut + 4), 50.0f + 3.5f * (3.5f * -0.25f));
}

// The zone of a crossing: the side point is q + 120 across (z 140 for the normal along x), the
// rows 40 high, the columns 16 wide.
TEST_F(KeeperMoveTest, CrossingZoneCountsColumnsFromTheSidePointAndRowsByHeight) {
    struct Case {
        const char* what;
        float y, z;
        uint32_t zone;
    };
    const Case cases[] = {
        {"row 1, column 2", 45.0f, 100.0f, 2 + 15 * 1},
        {"slightly below the ground: row 0", -5.0f, 100.0f, 2},
        {"high above the grid", 400.0f, 140.0f, 15 * 10},
        {"far along the plane", 10.0f, -100.0f, 15},
    };
    calls.fake(gva::PredictStraightPlaneCrossing, 3, [this](const GuestCall& c) {
        EXPECT_EQ(f(c.word(1) + 4), 0.0f) << "the foot point on the ground";
        EXPECT_EQ(f(c.word(1) + 16), 1.0f) << "the facing vector as the normal";
        EXPECT_EQ(c.word(2), 1u);
        for (uint32_t i = 0; i < 3; ++i) guest_store<float>(c.word(0) + 4 * i, crossing[i]);
        return 1u;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        crossing = {10.0f, c.y, c.z};
        EXPECT_EQ(ask(gva::ComputeCrossingZone, {player(0), 1}), c.zone);
        EXPECT_EQ(target(player(0), 1), c.y);
        EXPECT_EQ(target(player(0), 2), c.z);
    }
    EXPECT_EQ(f(player(0) + kDirH + 4), 0.0f);
}

// Only the answer 1 is a crossing: the target stays as it was otherwise.
TEST_F(KeeperMoveTest, CrossingZoneCopiesTheTargetOnlyOnSuccess) {
    for (const uint32_t answer : {0u, 2u}) {
        calls.fake(gva::PredictStraightPlaneCrossing, 3, [this, answer](const GuestCall& c) {
            for (uint32_t i = 0; i < 3; ++i) guest_store<float>(c.word(0) + 4 * i, 1.0f);
            return answer;
        });
        set_target(player(0), kUntouched, kUntouched, kUntouched);
        EXPECT_EQ(ask(gva::ComputeCrossingZone, {player(0), 0}), kNoPlayer);
        EXPECT_EQ(target(player(0), 0), kUntouched);
    }
}

// The curved path: the target follows the prediction even on a miss, only -1.0 exactly misses,
// and a crossing stores its own count trunc(t + 1.0).
TEST_F(KeeperMoveTest, CurvedCrossingZoneMissesOnlyOnMinusOneExactly) {
    crossing = {10.0f, 45.0f, 100.0f};
    curved_t = -1.0f;
    storef32(kBallFrames, kUntouched);
    EXPECT_EQ(ask(gva::ComputeCrossingZoneCurved, {player(0)}), kNoPlayer);
    EXPECT_EQ(target(player(0), 1), 45.0f);
    EXPECT_EQ(f(kBallFrames), kUntouched);
    ASSERT_EQ(calls.count(gva::PredictBallPlaneCrossing), 1u);
    EXPECT_EQ(calls.of(gva::PredictBallPlaneCrossing)[0].word(2), fw(200.0f));

    curved_t = std::nextafter(-1.0f, -2.0f);
    EXPECT_EQ(ask(gva::ComputeCrossingZoneCurved, {player(0)}), 17u);
    EXPECT_EQ(f(kBallFrames), 0.0f);

    curved_t = 6.25f;
    crossing = {10.0f, 90.0f, 140.0f};
    EXPECT_EQ(ask(gva::ComputeCrossingZoneCurved, {player(0)}), 30u);
    EXPECT_EQ(f(kBallFrames), 7.0f);
}
