// The side searches: the nearest player to a point with the leave-out rule of flag 1 (the count
// of pad-driven players asked once, on the second entry's side), the first entry never a result,
// the strict start distance and ties; the search with an excluded player; the formation-slot
// search across the pitch; the ground-radius test; the sector word by index; the two track
// velocities by track index; the role-4 search; and the travel time with its bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;
using namespace player_record;

constexpr GuestVa kPoint = kScratch, kOut = kScratch + 0x100;
constexpr uint32_t kLeaveOut = 8;  // the bit of the second flag word

class SideSearchTest : public SideTest {
protected:
    void SetUp() override {
        SideTest::SetUp();
        // Every player out of reach (ground distance above 3600 from the origin), height 7.
        for (uint32_t i = 0; i < kPlayerCount; ++i) set_position(player(i), 4000.0f + i, 7.0f, 0.0f);
        put_vec(kPoint, 0.0f, 0.0f, 0.0f);
        for (uint32_t s = 0; s < 2; ++s) store32(side(s) + 32, 0);
    }
    static uint32_t nearest(uint32_t s, uint32_t flag) { return ask(gva::NearestSidePlayerToPoint, {kPoint, side(s), flag}); }
};

TEST_F(SideSearchTest, TheFirstEntryIsNeverTheNearest) {
    set_position(player(10), 0.0f, 0.0f, 0.0f);  // on the point
    set_position(player(4), 30.0f, 0.0f, 40.0f);
    EXPECT_EQ(nearest(0, 0), 4u);
    EXPECT_EQ(ask(gva::NearestSidePlayerToPointExcept, {kPoint, side(0), 99}), 4u);
    set_position(player(4), 4000.0f, 0.0f, 0.0f);
    EXPECT_EQ(nearest(0, 0), kNoPlayer);
    EXPECT_EQ(ask(gva::NearestSidePlayerToPointExcept, {kPoint, side(0), 99}), kNoPlayer);
}

TEST_F(SideSearchTest, FlagOneLeavesOutMarkedPlayersOnlyWhileTheSideIsDriven) {
    set_position(player(16), 1.0f, 0.0f, 0.0f);   // marked, nearest
    set_position(player(18), 50.0f, 0.0f, 0.0f);
    store32(player(16) + kFlags2, kLeaveOut | 0x100);
    // One pad-driven player on side 1.
    store32(player(13) + kPad, 2);
    EXPECT_EQ(nearest(1, 1), 18u);
    EXPECT_EQ(nearest(1, 0), 16u);
    EXPECT_EQ(nearest(1, 2), 16u);
    // No pad: flag 1 leaves out nobody while the side's setting is 0, and the marked player again
    // once it is above 0.
    store32(player(13) + kPad, kNoPlayer);
    EXPECT_EQ(nearest(1, 1), 16u);
    store32(side(1) + 32, 1);
    EXPECT_EQ(nearest(1, 1), 18u);
    store32(side(1) + 32, 0xFFFFFFFF);  // -1: not above 0
    EXPECT_EQ(nearest(1, 1), 16u);
}

TEST_F(SideSearchTest, ThePadCountIsAskedOnceForTheSecondEntrysSide) {
    store32(player(0) + kSide, 1);  // the second entry of side 0
    set_position(player(3), 10.0f, 0.0f, 0.0f);
    calls.clear();
    EXPECT_EQ(nearest(0, 1), 3u);
    const auto asked = calls.of(gva::CountControlledSidePlayers);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].word(0), 1u);
}

TEST_F(SideSearchTest, StartDistanceIsStrictAndTiesKeepTheEarlierEntry) {
    // Ground distance exactly 3600 (x 2160, z 2880), and just below it; height plays no part.
    set_position(player(2), 2160.0f, 900.0f, 2880.0f);
    EXPECT_EQ(nearest(0, 0), kNoPlayer);
    set_position(player(2), 3599.9f, 900.0f, 0.0f);
    EXPECT_EQ(nearest(0, 0), 2u);
    set_position(player(7), 0.0f, -50.0f, 3599.9f);  // the same distance, later in the list
    EXPECT_EQ(nearest(0, 0), 2u);
    EXPECT_EQ(ask(gva::NearestSidePlayerToPointExcept, {kPoint, side(0), 5}), 2u);
    EXPECT_EQ(ask(gva::NearestSidePlayerToPointExcept, {kPoint, side(0), 2}), 7u);
    set_position(player(2), std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f);  // a NaN never wins
    EXPECT_EQ(nearest(0, 0), 7u);
}

TEST_F(SideSearchTest, FormationSlotSearchAcrossThePitch) {
    // Codes and lateral values of side 0's entries after the first (players 0..9).
    const uint32_t codes[10] = {3, 3, 5, 3, 3, 3, 6, 3, 3, 3};
    const float laterals[10] = {-400, 100, 0, 250, 600, 120, 0, -120, 250, 900};
    for (uint32_t i = 0; i < 10; ++i) {
        store32(entry_of(i) + 4, codes[i]);
        guest_store<float>(entry_of(i) + 12, laterals[i]);
    }
    store32(entry_of(10) + 4, 3);
    guest_store<float>(entry_of(10) + 12, 100.0f);  // the first entry never takes part
    // Only the point's z is read.
    put_vec(kPoint, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(), -110.0f);
    set_direction(0, 1.0f);  // the slot lies at -lateral: player 1 at -100
    EXPECT_EQ(ask(gva::NearestSideEntryTo, {kPoint, side(0), 99, 3}), 1u);
    EXPECT_EQ(ask(gva::NearestSideEntryTo, {kPoint, side(0), 1, 3}), 5u);  // -120, excluded 1
    set_direction(0, -1.0f);  // mirrored: player 7 at -120
    EXPECT_EQ(ask(gva::NearestSideEntryTo, {kPoint, side(0), 99, 3}), 7u);
    set_direction(0, 1.0f);
    guest_store<float>(kPoint + 8, -250.0f);  // players 3 and 8 both at -250: the earlier
    EXPECT_EQ(ask(gva::NearestSideEntryTo, {kPoint, side(0), 99, 3}), 3u);
    EXPECT_EQ(ask(gva::NearestSideEntryTo, {kPoint, side(0), 99, 6}), 6u);
    EXPECT_EQ(ask(gva::NearestSideEntryTo, {kPoint, side(0), 99, 4}), kNoPlayer);
}

TEST_F(SideSearchTest, GroundRadiusTest) {
    set_position(player(12), 3.0f, 10.0f, 4.0f);  // 5 away on the ground, 10 above the point
    struct Case {
        float radius;
        uint32_t within;
    };
    for (const Case c : {Case{5.0f, 0}, Case{5.001f, 1}, Case{4.99f, 0}, Case{std::numeric_limits<float>::quiet_NaN(), 0}})
        EXPECT_EQ(ask(gva::PlayerWithinXZ, {12, kPoint, fw(c.radius)}), c.within) << c.radius;
    set_position(player(12), 0.0f, 10.0f, 0.0f);
    EXPECT_EQ(ask(gva::PlayerWithinXZ, {12, kPoint, fw(0.001f)}), 1u);
}

TEST_F(SideSearchTest, SectorWordByPlayerIndex) {
    store32(entry_of(5) + 84, 4);
    store32(entry_of(14) + 84, 6);
    EXPECT_EQ(ask(gva::GetPlayerEntryWord84, {5}), 4u);
    EXPECT_EQ(ask(gva::GetPlayerEntryWord84, {14}), 6u);
    call_guest_v(gva::SetPlayerEntryWord84, {14, 1});
    EXPECT_EQ(load32(entry_of(14) + 84), 1u);
    auto sectors = [] {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < kPlayerCount; ++i) v.push_back(load32(entry_of(i) + 84));
        return v;
    };
    const std::vector<uint32_t> before = sectors();
    call_guest_v(gva::SetPlayerEntryWord84, {22, 5});  // no entry: nothing written
    EXPECT_EQ(sectors(), before);

    // Index -1 looks on side 0 and finds nothing.
    calls.fake(gva::FindSideEntry, 2);
    EXPECT_EQ(ask(gva::GetPlayerEntryWord84, {kNoPlayer}), 0u);
    ASSERT_EQ(calls.count(gva::FindSideEntry), 1u);
    EXPECT_EQ(calls.of(gva::FindSideEntry)[0].words, (std::vector<uint32_t>{kNoPlayer, side(0)}));
}

TEST_F(SideSearchTest, TrackVelocitiesByTrackIndex) {
    const GuestVa e = entry_of(6);
    for (uint32_t i = 0; i < 60; ++i) put_vec(e + 204 + 16 * i, 3.0f * i * i, 0.5f * i, -7.0f * i);
    auto component = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t scale) {
        const float d = f(e + 204 + 16 * a + 4 * c) - f(e + 204 + 16 * b + 4 * c);
        return static_cast<float>(double(d) * double(f32_from_bits(scale)));
    };
    struct Case {
        uint32_t n, newest, older60, older10;
    };
    for (const Case c : {Case{0, 59, 0, 49}, Case{10, 9, 10, 59}, Case{11, 10, 11, 0}, Case{1, 0, 1, 50}, Case{59, 58, 59, 48}}) {
        store32(e + 200, c.n);
        call_guest_v(gva::EntryTrackVelocity60, {e, kOut});
        call_guest_v(gva::EntryTrackVelocity10, {e, kOut + 16});
        for (uint32_t k = 0; k < 3; ++k) {
            EXPECT_EQ(f(kOut + 4 * k), component(c.newest, c.older60, k, 0x3C888889)) << c.n << " " << k;
            EXPECT_EQ(f(kOut + 16 + 4 * k), component(c.newest, c.older10, k, 0x3DCCCCCD)) << c.n << " " << k;
        }
    }
}

TEST_F(SideSearchTest, RoleFourSearchIncludesTheFirstEntry) {
    for (uint32_t k = 0; k < 11; ++k) store32(entry(1, k) + 72, 0), store32(entry(1, k) + 176, 0);
    EXPECT_EQ(ask(gva::FindSideEntryRole4Flag176, {side(1)}), 0u);
    store32(entry(1, 4) + 72, 4);
    EXPECT_EQ(ask(gva::FindSideEntryRole4Flag176, {side(1)}), 0u);  // flag 0
    store32(entry(1, 4) + 176, 1);
    store32(entry(1, 7) + 72, 4), store32(entry(1, 7) + 176, 1);
    EXPECT_EQ(ask(gva::FindSideEntryRole4Flag176, {side(1)}), entry(1, 4));
    store32(entry(1, 0) + 72, 4), store32(entry(1, 0) + 176, 1);
    EXPECT_EQ(ask(gva::FindSideEntryRole4Flag176, {side(1)}), entry(1, 0));
}

TEST_F(SideSearchTest, TravelTimeHeldToItsBounds) {
    // Speed 5.0, slack 16 / v + 1: t2 = 4 at factor 1.0, 3 at 1.365.
    const GuestVa e = entry_of(3);
    guest_store<float>(player(3) + kSpeed, 5.0f);
    store32(0x389B14, 0x40);
    struct Case {
        float distance;
        int32_t low, high;
        uint32_t buttons;
        int32_t frames;
    };
    for (const Case c : {Case{150, 14, 24, 0, 24},      // t1 30: 25, held to 24
                         Case{50, 14, 24, 0, 14},       // t1 10: 5, raised to 14
                         Case{100, 0, 99, 0x80, 15},    // another button: factor 1.0
                         Case{150, 14, 24, 0x41, 17},   // factor 1.365: 21 - 4
                         Case{150, 30, 20, 0, 30},      // a minimum above the maximum wins
                         Case{-52, -100, 100, 0, -15},  // truncated toward zero: -10 - 5
                         Case{50, 30, 20, 0, 30}}) {
        store32(e + 196, c.buttons);
        EXPECT_EQ(static_cast<int32_t>(ask(gva::EntryTravelTime, {e, fw(c.distance), static_cast<uint32_t>(c.low),
                                                                   static_cast<uint32_t>(c.high)})),
                  c.frames)
            << c.distance << " " << c.buttons;
    }
}

TEST_F(SideSearchTest, DistanceOfTwoPoints) {
    put_vec(kOut, 4.0f, 6.0f, 20.0f);
    put_vec(kOut + 16, 1.0f, 2.0f, 8.0f);
    put_vec(kOut + 32, 3.0f, 4.0f, 12.0f);
    EXPECT_EQ(call_guest_f(gva::MatchVec3Distance, {kOut, kOut + 16}), call_guest_f(gva::Vec3Length, {kOut + 32}));
    EXPECT_NEAR(call_guest_f(gva::MatchVec3Distance, {kOut, kOut + 16}), 13.0, 0.01);
}
}  // namespace
