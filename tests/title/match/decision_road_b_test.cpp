// The road of one decision of the second decision code: an entry of group 6 whose countdown runs
// out goes through the real root, group 5's selector, the focus-lane handler of groups 5 to 7, the
// first point picker and the application; it ends with kind 1, the lane target and the travel
// time's countdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

namespace {
using namespace match_test;
using namespace player_record;

class DecisionRoadBTest : public DecideBTest {
protected:
    void SetUp() override {
        DecideBTest::SetUp();
        calls.fake(gva::DecideSideEntryRole, 2, 0);
        calls.fake(gva::TestSupportRole, 3, 0);
        calls.fake(gva::GetFocusPlayerIndex, 1, 5);
        calls.fake(gva::SideEntryStep, 1);
        fake_count_controlled_side_players(calls);
        for (uint32_t i = 0; i < 11; ++i) set_position(player(i), -400.0f + 60.0f * i, 0.0f, -200.0f + 40.0f * i);
        for (uint32_t i = 0; i < 11; ++i) guest_store<float>(player(i) + kSpeed, 5.0f);
    }
};

TEST_F(DecisionRoadBTest, ACountdownRunOutEndsOnTheLaneTarget) {
    const GuestVa e = side_entry(0, 2), fe = side_entry(0, 5);
    store32(e + 4, 6);      // the fixture's table sends group 6 to group 5's selector
    store32(fe + 68, 3);    // whose class-3 case is the focus-lane handler
    guest_store<float>(e + 12, -60.0f);
    guest_store<float>(side_record(0) + 28, 20.0f);
    store32(e + 100, 0);
    store32(e + 172, 1);
    store32(e + 76, 9);
    call_guest_v(gva::DecisionRoot, {e, side_record(0)});

    // The focus player 5 at (-100, 0, 0); lane z 60 + 20 = 80; t = 1 - 80/300; x = -100 + 100 (0.625 t).
    const float lane_z = 80.0f;
    const float t = static_cast<float>(1.0 - 80.0 / 300.0);
    const float x = static_cast<float>(-100.0 + 100.0 * (0.625 * (1.0 * t)));
    EXPECT_EQ(load32(e + 76), 1u);
    EXPECT_EQ(words(e + 124, 3), (std::vector<uint32_t>{fw(x), 0u, fw(lane_z)}));
    EXPECT_EQ(load32(e + 172), 0u);
    put_vec(kScratch, x - (-280.0f), 0.0f, lane_z - (-120.0f));
    EXPECT_EQ(load32(e + 192), fw(static_cast<float>(call_guest_f(gva::Vec3AngleXZ, {kScratch}))));
    // The travel time of the real routine: trunc(d / 5) - (trunc(1 + 16 / 5) + 1), held to 20..35, less one.
    const double d = static_cast<float>(std::sqrt(double(x + 280.0f) * (x + 280.0f) + 200.0 * 200.0));
    const int32_t frames = std::clamp(static_cast<int32_t>(d / 5.0) - 5, 20, 35);
    EXPECT_EQ(static_cast<int32_t>(load32(e + 100)), frames - 1);
    EXPECT_EQ(calls.count(gva::SideEntryStep), 1u);
}
}  // namespace
