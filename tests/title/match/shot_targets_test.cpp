// The shot targets: the plain shot, the zone shot's rules, mirror and miss offset, the two readings
// of the aim angle and the column shot.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;
using namespace player_record;
using T3 = std::array<float, 3>;

constexpr GuestVa kVec6 = 0x33EF70;
constexpr float kPi = 3.14159265358979323846f;

class ShotTargetTest : public ShotTest {
protected:
    void SetUp() override {
        ShotTest::SetUp();
        // The shooter near the attacked goal (no miss offset) unless a test moves him.
        set_position(player(3), 1500.0f, 0.0f, 0.0f);
        set_position(player(14), -1500.0f, 0.0f, 0.0f);
    }
    // The aim giving zone z to a shooter of the attacked end's side word.
    static float own_aim(uint32_t z) {
        constexpr float kAims[6] = {2.5f, 1.5f, 0.5f, -2.5f, -1.5f, -0.5f};
        return kAims[z];
    }
    static uint32_t zone_of(GuestVa record) { return call_balanced(gva::ShotZoneFromAim, {record}); }
    static uint32_t unsided_zone_of(GuestVa record) { return call_balanced(gva::ShotZoneFromAimUnsided, {record}); }
};

TEST_F(ShotTargetTest, PlainShotAimsAtTheGoalsMiddle) {
    // Player 3 (side 0): the other side's last player is 21 (side 1).
    struct Case {
        GuestVa shooter;
        uint32_t swapped;
        float x;
    };
    for (const Case c : {Case{player(3), 0, 1800.0f}, Case{player(3), 1, -1800.0f}, Case{player(14), 0, -1800.0f},
                         Case{player(14), 1, 1800.0f}}) {
        swapped = c.swapped;
        random.bounds.clear();
        random.queue({7});
        store32(0x33F04C, 0);
        put_vec(kVec6, 9.0f, 9.0f, 9.0f, 9.0f);
        call_balanced(gva::ChooseShotTarget, {c.shooter});
        EXPECT_EQ(target(), (T3{c.x, 37.0f, 0.0f}));
        EXPECT_EQ(f(kVec6 + 12), 1.0f);
        EXPECT_EQ(shot_zone(), 4u);
        EXPECT_EQ(random.bounds, (std::vector<uint32_t>{15}));
    }
    // Flag 8 on the other side's last player: the zone shot instead (its first draw of 100).
    swapped = 0;
    set_side_flags(player(21), 8);
    set_aim(player(3), own_aim(4));
    random.bounds.clear();
    random.queue({50, 1000, 1000});
    call_balanced(gva::ChooseShotTarget, {player(3)});
    EXPECT_EQ(random.bounds, (std::vector<uint32_t>{100, 2000, 2000}));
    EXPECT_EQ(target(), (T3{1800.0f, 60.0f, 0.0f}));
}

// A term of a rule: a jitter (the draw less 5) or a spread ((draw - 1000) factor / divisor).
struct Term {
    uint32_t n;  // the draw's bound: 8 or 11 for a jitter, 2000 for a spread
    GuestVa factor = 0, divisor = 0;
};
constexpr Term J8{8}, J11{11};
constexpr Term W(GuestVa factor, GuestVa divisor) { return Term{2000, factor, divisor}; }
constexpr GuestVa kHigh = 0x231FBC, kLowB = 0x231FB8, kMid = 0x2313D0, kLow = 0x231AD4, kRight = 0x232038,
                  kLeft = 0x232040, kZero = 0x2311D8, kWide = 0x232048, kTight = 0x232044, kLoose = 0x23203C;

TEST_F(ShotTargetTest, ZoneRulesByZoneAndDraw) {
    struct Case {
        uint32_t zone;
        bool flag8;
        uint32_t r;
        GuestVa y_base;
        Term y;
        GuestVa z_base;
        Term z;
    };
    const Case cases[] = {
        // Limit 8, half 4.
        {0, false, 3, kHigh, J8, kLowB, W(kWide, kTight)},
        {0, false, 4, kMid, W(kLow, kTight), kLeft, J11},
        {0, false, 7, kMid, W(kLow, kTight), kLeft, J11},
        {0, false, 8, kMid, W(kLow, kLoose), kLowB, W(kWide, kLoose)},
        {1, false, 7, kHigh, J8, kZero, W(kWide, kTight)},
        {1, false, 8, kMid, W(kLow, kLoose), kZero, W(kWide, kLoose)},
        {2, false, 3, kHigh, J11, kHigh, W(kWide, kTight)},
        {2, false, 4, kMid, W(kLow, kTight), kRight, J11},
        {2, false, 99, kMid, W(kLow, kLoose), kHigh, W(kWide, kLoose)},
        {3, false, 7, kLow, W(kLow, kTight), kLeft, J11},
        {3, false, 8, kLow, W(kLow, kLoose), kLowB, W(kWide, kLoose)},
        {4, false, 0, kLow, W(kLow, kTight), kZero, W(kWide, kTight)},
        {4, false, 99, kLow, W(kLow, kTight), kZero, W(kWide, kTight)},
        {5, false, 7, kLow, W(kLow, kTight), kRight, J11},
        {5, false, 8, kLow, W(kLow, kLoose), kHigh, W(kWide, kLoose)},
        // Flag 8: limit 4, half 2.
        {0, true, 1, kHigh, J8, kLowB, W(kWide, kTight)},
        {0, true, 2, kMid, W(kLow, kTight), kLeft, J11},
        {0, true, 3, kMid, W(kLow, kTight), kLeft, J11},
        {0, true, 4, kMid, W(kLow, kLoose), kLowB, W(kWide, kLoose)},
        {2, true, 1, kHigh, J11, kHigh, W(kWide, kTight)},
        {2, true, 3, kMid, W(kLow, kTight), kRight, J11},
        {2, true, 4, kMid, W(kLow, kLoose), kHigh, W(kWide, kLoose)},
        {5, true, 3, kLow, W(kLow, kTight), kRight, J11},
        {5, true, 4, kLow, W(kLow, kLoose), kHigh, W(kWide, kLoose)},
    };
    const auto draw_for = [](const Term& t) { return t.n == 2000 ? 1700u : 3u; };
    const auto value = [](GuestVa base, const Term& t, uint32_t d) {
        const int32_t v = static_cast<int32_t>(d) - (t.n == 2000 ? 1000 : 5);
        if (t.n != 2000) return static_cast<float>(static_cast<double>(k(base)) + v);
        return static_cast<float>(static_cast<double>(v) * k(t.factor) / k(t.divisor) + k(base));
    };
    for (const Case& c : cases) {
        set_side_flags(player(21), c.flag8 ? 8 : 0);
        set_aim(player(3), own_aim(c.zone));
        random.bounds.clear();
        random.queue({c.r, draw_for(c.y), draw_for(c.z)});
        call_balanced(gva::ChooseZoneShotTarget, {player(3)});
        EXPECT_EQ(shot_zone(), c.zone);
        EXPECT_EQ(random.bounds, (std::vector<uint32_t>{100, c.y.n, c.z.n})) << c.zone << " " << c.r;
        EXPECT_EQ(target(), (T3{1800.0f, value(c.y_base, c.y, draw_for(c.y)), value(c.z_base, c.z, draw_for(c.z))}))
            << c.zone << " " << c.r << " " << c.flag8;
    }
}

TEST_F(ShotTargetTest, MissOffsetForFarInaccurateShots) {
    // Zone 0's loose rule: y = 0.5 + (d - 1000) 60 / 500, z = -70 + (d - 1000) 50 / 500.
    set_position(player(3), 0.0f, 0.0f, 0.0f);  // 1800 from the goal, beyond 900
    set_aim(player(3), own_aim(0));
    struct Case {
        uint32_t z_draw;
        float z;  // before the offset
        float sign;
    };
    for (const Case c : {Case{1000, -70.0f, -1.0f}, Case{1700, 0.0f, 1.0f}, Case{1900, 20.0f, 1.0f}}) {
        random.bounds.clear();
        random.queue({8, 1000, c.z_draw, 10, 20});
        call_balanced(gva::ChooseZoneShotTarget, {player(3)});
        EXPECT_EQ(random.bounds, (std::vector<uint32_t>{100, 2000, 2000, 80, 150}));
        EXPECT_EQ(target(), (T3{1800.0f, 0.5f + 45.0f, c.z + c.sign * 85.0f})) << c.z_draw;
    }
    // Zones 1 and 4 and situation 22 never; within the miss distance no draws.
    for (const uint32_t zone : {1u, 4u}) {
        set_aim(player(3), own_aim(zone));
        random.bounds.clear();
        random.queue({8, 1000, 1000});
        call_balanced(gva::ChooseZoneShotTarget, {player(3)});
        EXPECT_EQ(random.bounds.size(), 3u) << zone;
    }
    set_aim(player(3), own_aim(0));
    store32(kMatchSituation, 22);
    random.bounds.clear();
    random.queue({8, 1000, 1000});
    call_balanced(gva::ChooseZoneShotTarget, {player(3)});
    EXPECT_EQ(random.bounds.size(), 3u);
    EXPECT_EQ(target(), (T3{1800.0f, 0.5f, -70.0f}));
    store32(kMatchSituation, 0);
    set_position(player(3), 900.0f, 0.0f, 0.0f);  // exactly the miss distance
    random.bounds.clear();
    random.queue({8, 1000, 1000});
    call_balanced(gva::ChooseZoneShotTarget, {player(3)});
    EXPECT_EQ(random.bounds.size(), 3u);
    EXPECT_EQ(target(), (T3{1800.0f, 0.5f, -70.0f}));
}

TEST_F(ShotTargetTest, MirrorOutsidePeriodFourAndTheOneShotAimFlag) {
    // Player 14 (side 1) outside period 4, ends not swapped: mirrored (x and z times -1). Zone 5 for
    // side 1 is the own reading's zone 0.
    set_aim(player(14), own_aim(0));
    EXPECT_EQ(zone_of(player(14)), 5u);
    random.queue({7, 1700, 3});
    call_balanced(gva::ChooseZoneShotTarget, {player(14)});
    EXPECT_EQ(target(), (T3{-1800.0f, 60.0f + 42.0f, -(100.0f - 2.0f)}));
    // Period 4: not mirrored; the miss offset measured to the side rule's end (x = -1800 for side 1).
    period = 4;
    set_position(player(14), -1000.0f, 0.0f, 0.0f);  // 800 from -1800: no offset
    random.bounds.clear();
    random.queue({8, 1000, 1000});
    call_balanced(gva::ChooseZoneShotTarget, {player(14)});
    EXPECT_EQ(random.bounds.size(), 3u);
    EXPECT_EQ(target(), (T3{1800.0f, 60.0f, 70.0f}));
    // Flag 0x2000: the unsided reading once (3.0 is zone 3 unsided, zone 0 sided), then cleared.
    period = 1;
    set_aim(player(3), 3.0f);
    set_side_flags(player(3), 0x2000 | 0x40);
    random.queue({8, 1000, 1000, 8, 1000, 1000});
    call_balanced(gva::ChooseZoneShotTarget, {player(3)});
    EXPECT_EQ(shot_zone(), 3u);
    EXPECT_EQ(load32(player(3) + kFlags2), 0x40u);
    call_balanced(gva::ChooseZoneShotTarget, {player(3)});
    EXPECT_EQ(shot_zone(), 0u);
}

TEST_F(ShotTargetTest, ZoneFromAimEdges) {
    const float below2 = std::nextafter(2.0f, 0.0f), above2 = std::nextafter(2.0f, 3.0f);
    struct Case {
        float a;
        uint32_t zone;  // the own reading
    };
    const Case cases[] = {{kPi, 0},   {above2, 0}, {2.0f, 1},  {below2, 1}, {1.0f, 2},   {std::nextafter(0.0f, 1.0f), 2},
                          {0.0f, 5},  {-1.0f, 4},  {-2.0f, 3}, {-kPi, 3},   {-0.99f, 5}, {-1.01f, 4}};
    for (const Case& c : cases) {
        set_aim(player(3), c.a);
        set_aim(player(14), c.a);
        swapped = 0;
        EXPECT_EQ(zone_of(player(3)), c.zone) << c.a;
        EXPECT_EQ(zone_of(player(14)), 5 - c.zone) << c.a;
        swapped = 1;  // the columns change places with the ends
        EXPECT_EQ(zone_of(player(14)), c.zone) << c.a;
    }
    swapped = 0;
    // No aim, and a NaN: 4 for both sides.
    for (const float a : {-999.0f, std::numeric_limits<float>::quiet_NaN()}) {
        set_aim(player(3), a);
        set_aim(player(14), a);
        EXPECT_EQ(zone_of(player(3)), 4u);
        EXPECT_EQ(zone_of(player(14)), 4u);
    }
}

TEST_F(ShotTargetTest, UnsidedZoneTestsInOrder) {
    const float half_pi = k(0x2311F0);
    struct Case {
        float a;
        uint32_t zone;
    };
    const Case cases[] = {
        {1.7f, 1},  {2.2f, 1},  {2.5f, 0},     {2.8f, 0},  {half_pi, 2}, {1.65f, 2}, {3.0f, 3},  {3.6f, 4},
        {1.0f, 5},  {0.9f, 4},  {0.5f, 4},     {-3.0f, 3},  // -3.0 + 2 pi
        {-kPi / 2, 4},
    };
    for (const Case& c : cases) {
        set_aim(player(3), c.a);
        set_aim(player(14), c.a);
        EXPECT_EQ(unsided_zone_of(player(3)), c.zone) << c.a;
        EXPECT_EQ(unsided_zone_of(player(14)), c.zone) << c.a;
    }
    // -999.0 is wrapped like any angle.
    set_aim(player(3), -999.0f);
    const uint32_t wrapped_zone = unsided_zone_of(player(3));
    storef32(kScratch, -999.0f);
    const float w = static_cast<float>(call_guest_f(gva::WrapAngle, {load32(kScratch)}));
    set_aim(player(3), w);
    EXPECT_EQ(unsided_zone_of(player(3)), wrapped_zone);
}

TEST_F(ShotTargetTest, ColumnTargetsByColumnOnly) {
    // y = 60 + (d - 1000) 60 / 100; column 0: z = -40 - d' 30 / 100, column 2: 40 + d' 30 / 100,
    // column 1: (d' - 1000) 50 / 100; extra (100-draw 88 up): y + 50, z -+ 30.
    const auto run = [&](float aim, std::initializer_list<uint32_t> draws) {
        set_aim(player(3), aim);
        random.bounds.clear();
        random.queue(draws);
        call_balanced(gva::ChooseColumnShotTarget, {player(3)});
        return target();
    };
    for (const uint32_t row : {0u, 3u}) {
        EXPECT_EQ(run(own_aim(row), {1010, 50, 87}), (T3{1800.0f, 66.0f, -55.0f})) << row;
        EXPECT_EQ(shot_zone(), row);
        EXPECT_EQ(random.bounds, (std::vector<uint32_t>{2000, 1000, 100}));
        EXPECT_EQ(run(own_aim(row), {1010, 50, 88}), (T3{1800.0f, 116.0f, -85.0f})) << row;
        EXPECT_EQ(run(own_aim(row + 2), {990, 50, 99}), (T3{1800.0f, 104.0f, 85.0f})) << row;
        EXPECT_EQ(shot_zone(), row + 2);
        EXPECT_EQ(run(own_aim(row + 2), {990, 50, 0}), (T3{1800.0f, 54.0f, 55.0f})) << row;
        EXPECT_EQ(run(own_aim(row + 1), {1000, 1300}), (T3{1800.0f, 60.0f, 150.0f})) << row;
        EXPECT_EQ(random.bounds, (std::vector<uint32_t>{2000, 2000}));
    }
    // Mirrored for the side whose word equals 1 while the ends are not swapped, in any period (the
    // period is not asked).
    period = 4;
    set_aim(player(14), own_aim(0));  // side 1: zone 5, column 2
    random.queue({990, 50, 0});
    call_balanced(gva::ChooseColumnShotTarget, {player(14)});
    EXPECT_EQ(target(), (T3{-1800.0f, 54.0f, -55.0f}));
    EXPECT_EQ(calls.count(gva::GetMatchPeriod), 0u);
    swapped = 1;
    set_aim(player(3), own_aim(0));
    random.queue({990, 50, 0});
    call_balanced(gva::ChooseColumnShotTarget, {player(3)});  // own: zone 5, column 2
    EXPECT_EQ(shot_zone(), 5u);
    EXPECT_EQ(target(), (T3{-1800.0f, 54.0f, -55.0f}));
}
}  // namespace
