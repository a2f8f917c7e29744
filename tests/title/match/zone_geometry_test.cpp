// The zone geometry: the zone line's bands and group lines, the zone point's bounds, line and
// shifts per group and its push from the ball in the two restart situations, the search for an
// opponent in the zone, and a point kept away from the ball. The match core's helpers answer as
// their models in the fixture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;
using namespace motion_fields;
using namespace player_record;

constexpr GuestVa kOut = kScratch, kPoint = kScratch + 0x20;
constexpr uint32_t kOtherFarLineBits = 0xC37BFFFE, kRestartWidthBits = 0x44819999;
constexpr GuestVa kZoneDepth = 0x231F70, kZoneWidth = 0x232300;

class ZoneGeometryTest : public MotionTest {
protected:
    void SetUp() override {
        MotionTest::SetUp();
        fake_motion_core(calls);
        fake_exact_roots(calls);
        // Everyone far off, outside every zone.
        for (uint32_t i = 0; i < kPlayerCount; ++i) set_position(player(i), 5000, 0, 5000);
    }
    static float v(GuestVa va, uint32_t c) { return f(va + 4 * c); }
};

TEST_F(ZoneGeometryTest, ZoneLineBandsAndGroupLines) {
    const float other_far = f32_from_bits(kOtherFarLineBits);
    struct Row {
        uint32_t side;
        float focus_x;
        uint32_t group;
        float expected;
    };
    // Side 0 (d = 1): below 432 a = 0.5 (600 - x); from 432 a = 1000 - x; from 900 a = 0.
    const Row rows[] = {
        {0, 100, 1, -144 - 250.0f},
        {0, 100, 2, 432 - 250.0f},
        {0, 100, 0, -720 - 250.0f},
        {0, 432, 1, 324 - 568.0f},
        {0, 432, 2, 900 - 568.0f},
        {0, 432, 5, float(double(other_far) - 568)},
        {0, 899.5f, 2, 900 - 100.5f},
        {0, 900, 1, 324},
        {0, 900, 2, 900},
        {0, 900, 3, other_far},
        {1, -432, 1, -(324 - 568.0f)},
        {1, -900, 0, -other_far},
        {1, 0, 2, -(432 - 300.0f)},
    };
    const uint32_t focus = 15;
    for (const uint16_t pc : {kPcDouble, kPcSingle}) {
        cpu.x87_control = pc;
        for (const Row& r : rows) {
            SCOPED_TRACE(::testing::Message()
                         << "side " << r.side << " x " << r.focus_x << " group " << r.group << " pc " << pc);
            set_position(player(focus), r.focus_x, 7, 33);
            store32(entry(4) + kEntryGroup, r.group);
            calls.clear();
            EXPECT_EQ(fw(float(call_guest_f(gva::ZoneLineX, {entry(4), side(r.side), entry(focus)}))), fw(r.expected));
            const std::vector<GuestCall> tests = calls.of(gva::IsXScaledBelow);
            ASSERT_GE(tests.size(), 1u);
            EXPECT_EQ(tests[0].word(1), fw(432.0f));
            EXPECT_EQ(tests[0].word(2), fw(r.side == 0 ? 1.0f : -1.0f));
            EXPECT_EQ(words(tests[0].word(0), 3), words(player(focus) + kPosition, 3));
            if (tests.size() == 2) {
                EXPECT_EQ(tests[1].word(1), fw(900.0f));
            }
        }
    }
}

// The zone point with the zone line faked: the entry of player 4 (side 0 unless stated), the
// focus player 15.
class ComputeZonePointTest : public ZoneGeometryTest {
protected:
    void SetUp() override {
        ZoneGeometryTest::SetUp();
        calls.fake_f(gva::ZoneLineX, 3, [this](const GuestCall&) { return line_x; });
        guest_store<float>(side(0) + kSideLateralBase, 10);
        guest_store<float>(side(1) + kSideLateralBase, 10);
    }
    void place(uint32_t s, uint32_t group, uint32_t position, float slot, float x, float focus_x, float focus_z) {
        const GuestVa e = entry(s == 0 ? 4 : 16);
        store32(e + kEntryGroup, group);
        store32(e + kEntryPosition, position);
        guest_store<float>(e + kEntryLateral, slot);
        line_x = x;
        set_position(player(s == 0 ? 15 : 4), focus_x, 0, focus_z);
        fill_pattern(kOut, 16);
        calls.clear();
        call_guest_v(gva::ComputeZonePoint, {e, side(s), entry(s == 0 ? 15 : 4), kOut});
        EXPECT_EQ(v(kOut, 1), 0.0f);
    }
    std::vector<uint32_t> clamp_x_bounds() const {
        const std::vector<GuestCall> c = calls.of(gva::ClampXScaled);
        return c.empty() ? std::vector<uint32_t>{} : std::vector<uint32_t>{c[0].word(1), c[0].word(2)};
    }
    double line_x = 0;
};

TEST_F(ComputeZonePointTest, MiddleGroupIsHeldAndShiftedByTheCutWeight) {
    // z = 10 - slot; the weight 1 - 1.5 |dz| / 900 shifts x by 900 w (side 0).
    place(0, 2, 0, 40, 1200, 0, -30);  // held at 900, dz 0: w 1
    EXPECT_EQ(v(kOut, 0), 1800.0f);
    EXPECT_EQ(v(kOut, 2), -30.0f);
    EXPECT_EQ(clamp_x_bounds(), (std::vector<uint32_t>{fw(900.0f), fw(-540.0f)}));
    place(0, 2, 0, 40, 100, 0, 270);  // dz 300: w 0.5
    EXPECT_NEAR(v(kOut, 0), 550.0f, 1e-3);
    place(0, 2, 0, 40, -700, 0, 870);  // held at -540, dz 900: w -0.5 cut to 0
    EXPECT_EQ(v(kOut, 0), -540.0f);
    // Side 1 (d = -1): z = 10 + slot, x held at -900 and shifted towards -x.
    place(1, 2, 0, 40, -1200, 0, 50);
    EXPECT_EQ(v(kOut, 2), 50.0f);
    EXPECT_EQ(v(kOut, 0), -1800.0f);
}

TEST_F(ComputeZonePointTest, ForwardGroupFromPositionSixLinesUpWithTheFocusPlayer) {
    // x = 300 - 0.15 x 3600 = -240, held in -1260..0; the focus player ahead at (600, 480): z on
    // the line through it and (-1800, 0), 0.2 (x + 1800) = 312; then shifted by 720 w, w = 1 -
    // 0.8 |480 - 312| / 900.
    place(0, 1, 6, 0, 300, 600, 480);
    EXPECT_EQ(clamp_x_bounds(), (std::vector<uint32_t>{fw(0.0f), fw(-1260.0f)}));
    EXPECT_NEAR(v(kOut, 2), 312.0f, 1e-3);
    EXPECT_NEAR(v(kOut, 0), -240 + 720 * (1 - 0.8 * 168 / 900), 1e-2);
    ASSERT_EQ(calls.count(gva::ClampZScaled), 1u);
    EXPECT_EQ(calls.of(gva::ClampZScaled)[0].word(1), fw(475.2f));
    EXPECT_EQ(calls.of(gva::ClampZScaled)[0].word(2), fw(475.2f));
    // Farther across, the line's z is held at 475.2.
    place(0, 1, 6, 0, 300, 600, 900);
    EXPECT_EQ(v(kOut, 2), 475.2f);
    // A focus player behind the point leaves z at the slot, held all the same.
    place(0, 1, 6, -600, 300, -600, 0);
    EXPECT_EQ(v(kOut, 2), 475.2f);
    EXPECT_NEAR(v(kOut, 0), -240 + 720 * (1 - 0.8 * 475.2 / 900), 1e-2);
    // Another position: held in -1080..180, no line, no z bound.
    place(0, 1, 3, 0, 300, 600, 900);
    EXPECT_EQ(clamp_x_bounds(), (std::vector<uint32_t>{fw(180.0f), fw(-1080.0f)}));
    EXPECT_EQ(calls.count(gva::IsAheadX), 0u);
    EXPECT_EQ(calls.count(gva::ClampZScaled), 0u);
    EXPECT_EQ(v(kOut, 2), 10.0f);
}

TEST_F(ComputeZonePointTest, OtherGroupsFromPositionOneStepBack) {
    // Held in -1476..-180, shifted by 360 w, position 1 less 180 more.
    place(0, 3, 0, 0, -100, 0, 10);
    EXPECT_EQ(clamp_x_bounds(), (std::vector<uint32_t>{fw(-180.0f), fw(-1476.0f)}));
    EXPECT_NEAR(v(kOut, 0), -180 + 360.0f, 1e-3);
    place(0, 3, 1, 0, -100, 0, 10);
    EXPECT_NEAR(v(kOut, 0), -180 + 360.0f - 180.0f, 1e-3);
    place(0, 0, 1, 0, -2000, 0, 910);  // w cut to 0: only the step back
    EXPECT_NEAR(v(kOut, 0), -1476.0f - 180.0f, 1e-3);
}

TEST_F(ComputeZonePointTest, RestartSituationsKeepThePointFromTheBall) {
    CallSpy situation(gva::GetMatchSituation, 0);
    calls.fake(gva::KeepPointFromBall, 2);
    struct Row {
        uint32_t situation;
        unsigned asked;
        bool kept;
    };
    for (const Row& r : {Row{14, 1, true}, Row{13, 2, true}, Row{3, 2, false}, Row{5, 2, false}}) {
        SCOPED_TRACE(r.situation);
        store32(kMatchSituation, r.situation);
        const size_t before = situation.calls().size();
        place(0, 2, 0, 0, 100, 0, 10);
        EXPECT_EQ(situation.calls().size() - before, r.asked);
        ASSERT_EQ(calls.count(gva::KeepPointFromBall), r.kept ? 1u : 0u);
        ASSERT_EQ(calls.count(gva::ClampZScaled), r.kept ? 1u : 0u);
        if (!r.kept) continue;
        EXPECT_EQ(calls.of(gva::KeepPointFromBall)[0].words, (std::vector<uint32_t>{kOut, fw(315.0f)}));
        const GuestCall z = calls.of(gva::ClampZScaled)[0];
        EXPECT_EQ(z.words, (std::vector<uint32_t>{kOut, kRestartWidthBits, kRestartWidthBits, fw(1.0f)}));
        EXPECT_EQ(calls.order().back(), gva::ClampZScaled);
    }
}

// The zone opponent of the entry of player 2 (side 0) round the zone point (0, 0, 0), the ellipse
// 600 deep and 400 wide; the opponents are side 1's players 11..21.
class FindZoneOpponentTest : public ZoneGeometryTest {
protected:
    void SetUp() override {
        ZoneGeometryTest::SetUp();
        put_vec(kPoint, 0, 0, 0);
        calls.fake(gva::NearestSidePlayerToPoint, 3, [this](const GuestCall& c) {
            EXPECT_EQ(c.word(1), side(0));
            EXPECT_EQ(c.word(2), 0u);
            return nearest(c.word(0));
        });
    }
    uint32_t find(uint32_t focus = 21) {
        calls.clear();
        return call_guest(gva::FindZoneOpponent, {entry(2), side(0), entry(focus), kPoint});
    }
    std::function<uint32_t(GuestVa)> nearest = [](GuestVa) { return 2u; };
};

TEST_F(FindZoneOpponentTest, InsideTheEllipseStrictlyAndNeverTheFocus) {
    EXPECT_EQ(find(), kNoPlayer);
    set_position(player(12), 600, 0, 0);  // on the boundary
    EXPECT_EQ(find(), kNoPlayer);
    set_position(player(12), 0, 0, 400);
    EXPECT_EQ(find(), kNoPlayer);
    set_position(player(12), 0, 0, 399.9f);
    EXPECT_EQ(find(), 12u);
    // The focus player standing on the point is passed over.
    set_position(player(13), 0, 0, 0);
    EXPECT_EQ(find(13), 12u);
    set_position(player(12), 5000, 0, 5000);
    EXPECT_EQ(find(13), kNoPlayer);
    EXPECT_EQ(find(21), 13u);
}

TEST_F(FindZoneOpponentTest, NearerCountsOnlyWhenThisPlayerIsNearestToItsCoverPoint) {
    CallSpy cover(gva::PointTowardSideGoal, 4);
    set_position(player(15), 100, 0, 0);
    set_position(player(16), 200, 0, 0);
    // The cover points lie 180 towards side 1's goal point (-1800, 0, 0): -80 for 15, 20 for 16.
    nearest = [](GuestVa m) { return guest_load<float>(m) > 0 ? 2u : 7u; };
    EXPECT_EQ(find(), 16u);
    ASSERT_EQ(cover.calls().size(), 2u);
    for (const GuestCall& c : cover.calls()) {
        EXPECT_EQ(c.word(2), side(1));
        EXPECT_EQ(c.word(3), fw(180.0f));
    }
    EXPECT_NEAR(guest_load<float>(cover.calls()[0].word(0)), 20.0f, 1e-3);  // the last cover point
    // With 15 counting, 16 is not nearer and its cover point is not asked for.
    nearest = [](GuestVa) { return 2u; };
    EXPECT_EQ(find(), 15u);
    EXPECT_EQ(cover.calls().size(), 3u);
}

TEST_F(FindZoneOpponentTest, TiesKeepTheEarlierAndTheFarLimitNeverWins) {
    set_position(player(18), 0, 0, 300);
    set_position(player(17), 0, 0, -300);
    EXPECT_EQ(find(), 17u);
    set_position(player(17), 5000, 0, 5000);
    set_position(player(18), 5000, 0, 5000);
    // A zone as wide as the pitch: 3600 away is inside it but never nearer than the start.
    set_k(kZoneDepth, 1e9f);
    set_k(kZoneWidth, 1e9f);
    set_position(player(19), 3600, 0, 0);
    EXPECT_EQ(find(), kNoPlayer);
    set_position(player(19), 0, 0, -3599.5f);
    EXPECT_EQ(find(), 19u);
}

class KeepPointFromBallTest : public ZoneGeometryTest {
protected:
    void keep(float x, float y, float z, float radius = 315) {
        put_vec(kPoint, x, y, z);
        call_guest_v(gva::KeepPointFromBall, {kPoint, fw(radius)});
    }
};

TEST_F(KeepPointFromBallTest, PushesOutToTheRadiusInTheGroundPlane) {
    put_vec(kBallState, 100, 25, 100);
    keep(415, 0, 100);  // exactly at the radius
    EXPECT_EQ(words(kPoint, 3), (std::vector<uint32_t>{fw(415), 0, fw(100)}));
    keep(200, 30, 100);
    EXPECT_EQ(v(kPoint, 0), 415.0f);
    EXPECT_EQ(v(kPoint, 1), 30.0f);
    EXPECT_EQ(v(kPoint, 2), 100.0f);
    keep(100, 9, 160);
    EXPECT_EQ(v(kPoint, 2), 415.0f);
    EXPECT_EQ(v(kPoint, 1), 9.0f);
}

TEST_F(KeepPointFromBallTest, PointOnTheBallMovesTowardsTheCentre) {
    put_vec(kBallState, 300, 25, 400);
    keep(300.2f, 12, 400);
    // 314 from where it stood, along -(300, 0, 400) / 500.
    EXPECT_NEAR(v(kPoint, 0), 300.2f - 314 * 0.6f, 1e-2);
    EXPECT_EQ(v(kPoint, 1), 12.0f);
    EXPECT_NEAR(v(kPoint, 2), 400 - 314 * 0.8f, 1e-2);
    // With the ball at the centre there is no direction: the point stays.
    put_vec(kBallState, 0, 25, 0);
    keep(0.2f, 12, -0.1f);
    EXPECT_EQ(words(kPoint, 3), (std::vector<uint32_t>{fw(0.2f), fw(12), fw(-0.1f)}));
}
}  // namespace
