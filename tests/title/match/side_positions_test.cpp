// Where a side's players stand: the ellipse test with its two left-out players and its strict
// border, the rearmost x without the first entry and busy players, and the opponents' reach with
// its 6.0 start.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;
using namespace player_record;

constexpr GuestVa kPoint = kScratch;
constexpr uint32_t kBusy = 556;

class SidePositionTest : public SideTest {
protected:
    void SetUp() override {
        SideTest::SetUp();
        fake_exact_roots(calls);
        guest_store<float>(0x231F70, 400.0f);  // 20 along the pitch
        guest_store<float>(0x231F6C, 100.0f);  // 10 across
        guest_store<float>(0x231F64, 3600.0f);
        guest_store<float>(0x23122C, 60.0f);
        guest_store<float>(0x231F74, 1.0f);  // reach = d / 60 - 1
        for (uint32_t i = 0; i < kPlayerCount; ++i) set_position(player(i), 1000.0f + 10.0f * i, 0.0f, 500.0f);
        put_vec(kPoint, 0.0f, 0.0f, 0.0f);
    }
    static uint32_t in_ellipse(uint32_t s, uint32_t a, uint32_t b) {
        return ask(gva::SidePlayerInEllipse, {side(s), a, b, kPoint});
    }
};

TEST_F(SidePositionTest, EllipseLeavesOutTwoPlayersAndItsBorder) {
    EXPECT_EQ(in_ellipse(0, 99, 99), 0u);
    set_position(player(10), 19.9f, 50.0f, 0.0f);  // the first entry counts here; height ignored
    EXPECT_EQ(in_ellipse(0, 99, 99), 1u);
    EXPECT_EQ(in_ellipse(0, 10, 99), 0u);
    set_position(player(4), 0.0f, 0.0f, -9.9f);
    EXPECT_EQ(in_ellipse(0, 10, 99), 1u);
    EXPECT_EQ(in_ellipse(0, 4, 10), 0u);
    EXPECT_EQ(in_ellipse(0, 10, 4), 0u);
    // On the border (v exactly 1.0) does not count.
    set_position(player(4), 20.0f, 0.0f, 0.0f);
    set_position(player(10), 0.0f, 0.0f, 10.0f);
    EXPECT_EQ(in_ellipse(0, 99, 99), 0u);
    EXPECT_EQ(in_ellipse(1, 99, 99), 0u);
}

TEST_F(SidePositionTest, RearmostSkipsTheFirstEntryAndBusyPlayers) {
    for (float dir : {1.0f, -1.0f}) {
        set_direction(1, dir);
        for (uint32_t i = 11; i < 22; ++i) {
            set_position(player(i), 5000.0f * dir, 0.0f, 0.0f);  // beyond the start: never rearmost
            store32(player(i) + kBusy, 0);
        }
        EXPECT_EQ(call_guest_f(gva::SideRearmostX, {side(1)}), 3600.0f * dir);
        set_position(player(21), -100.0f * dir, 0.0f, 0.0f);  // the first entry
        set_position(player(12), 300.0f * dir, 0.0f, 0.0f);
        set_position(player(15), 200.0f * dir, 0.0f, 0.0f);
        set_position(player(17), -50.0f * dir, 0.0f, 0.0f);
        store32(player(17) + kBusy, 1);
        EXPECT_EQ(call_guest_f(gva::SideRearmostX, {side(1)}), 200.0f * dir) << dir;
        store32(player(17) + kBusy, 0xFFFFFFFF);  // -1: not busy
        EXPECT_EQ(call_guest_f(gva::SideRearmostX, {side(1)}), -50.0f * dir) << dir;
    }
}

TEST_F(SidePositionTest, ReachStartsAtSixAndTakesTheLeast) {
    // All opponents far: d / 60 - 1 above 6.
    EXPECT_EQ(call_guest_f(gva::OpponentReachValue, {kPoint, side(0)}), 6.0f);
    set_position(player(21), 420.0f, 0.0f, 0.0f);  // exactly 6.0: not below
    EXPECT_EQ(call_guest_f(gva::OpponentReachValue, {kPoint, side(0)}), 6.0f);
    set_position(player(21), 300.0f, 0.0f, 0.0f);  // the first entry counts: 4.0
    set_position(player(13), 0.0f, 180.0f, 0.0f);  // 2.0, the height counts
    set_position(player(3), 0.0f, 0.0f, 6.0f);     // the own side's players do not
    EXPECT_EQ(call_guest_f(gva::OpponentReachValue, {kPoint, side(0)}), 2.0f);
    EXPECT_EQ(call_guest_f(gva::OpponentReachValue, {kPoint, side(1)}), -0.9f);
}
}  // namespace
