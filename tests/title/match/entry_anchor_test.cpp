// The forward probe and the entry anchor: the probe runs its lane grade only when the way to the
// axis point points forward beyond the constant (at equality it answers 0 without one), with
// kind 8 and the first opposing entry left out, at the point the run reaches, and answers whether
// the grade passes; the anchor's x is the side's, its z goes sideways for the codes 3, 7 and 9
// only while the probe fails and the player stands wide and short (both strict); and a whole
// refresh with the real probe on an open and on a blocked pitch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "tests/title/match/match_fixture.h"
#include "title/flow/flow_block.h"

GUEST_EXTERN(Vec3Normalize, 0x06E5DD)

namespace {
using namespace match_test;
using namespace player_record;

constexpr GuestVa kWay = kScratch;

class EntryAnchorTest : public DecisionTest {
protected:
    static GuestVa entry(uint32_t s = 0, uint32_t i = 0) { return side_entry(s, i); }
    // The normalised way from the player's ground spot to the side's axis point, as the title
    // computes it.
    static void title_way(uint32_t index, float dir, float (&way)[3]) {
        const float g[3] = {static_cast<float>(double(k(0x231FFC)) * dir), 0.0f, 0.0f};
        const float ground[3] = {f(player(index) + kPosX), 0.0f, f(player(index) + kPosZ)};
        for (uint32_t i = 0; i < 3; ++i) guest_store<float>(kWay + 4 * i, static_cast<float>(double(g[i]) - ground[i]));
        call_guest_v(gva::Vec3Normalize, {kWay});
        for (uint32_t i = 0; i < 3; ++i) way[i] = f(kWay + 4 * i);
    }
};

TEST_F(EntryAnchorTest, ProbeAtTheAlignmentLimitRunsNoGrade) {
    calls.fake_f(gva::RateLaneSafety, 5, 12.0);
    set_position(player(0), 900.0f, 0.0f, 600.0f);
    float way[3];
    title_way(0, 1.0f, way);
    guest_store<float>(0x2320E8, way[0]);  // D.x x dir equal to the limit
    EXPECT_EQ(call_guest(gva::ProbeForwardChance, {entry(), side_record(0)}), 0u);
    EXPECT_EQ(calls.count(gva::RateLaneSafety), 0u);
    guest_store<float>(0x2320E8, std::nextafter(way[0], 0.0f));
    EXPECT_EQ(call_guest(gva::ProbeForwardChance, {entry(), side_record(0)}), 1u);
    EXPECT_EQ(calls.count(gva::RateLaneSafety), 1u);
    // Side 1 plays toward -x: its way times -1 meets the limit the same way.
    set_position(player(11), -900.0f, 0.0f, 600.0f);
    title_way(11, -1.0f, way);
    guest_store<float>(0x2320E8, -way[0]);
    EXPECT_EQ(call_guest(gva::ProbeForwardChance, {entry(1), side_record(1)}), 0u);
    EXPECT_EQ(calls.count(gva::RateLaneSafety), 1u);
}

// The probe grades the lane to A + D reach, reach = ((speed x 1.25) x 1.0) x scale x 30, with kind
// 8 and skipFirst 1, and passes only strictly above the constant (5.0).
TEST_F(EntryAnchorTest, ProbeRunsKind8WithoutTheFirstEntryToTheReachedPoint) {
    const GuestVa e = entry(0, 4);
    set_position(player(4), 700.0f, 12.0f, -450.0f);
    guest_store<float>(player(4) + kSpeed, 5.5f);
    guest_store<float>(flow_block::kFrameRateScale, 1.2f);
    float way[3];
    title_way(4, 1.0f, way);
    const float reach = static_cast<float>(((double(5.5f) * k(0x232384)) * k(0x232380)) * double(1.2f) * k(0x232038));
    const float ground[3] = {700.0f, 0.0f, -450.0f};
    double answer = 0;
    std::vector<float> point;
    calls.fake_f(gva::RateLaneSafety, 5, [&](const GuestCall& c) {
        point = {f(c.word(2)), f(c.word(2) + 4), f(c.word(2) + 8)};
        return answer;
    });
    const struct {
        double grade;
        uint32_t result;
    } rows[] = {{5.0, 0}, {std::nextafter(5.0f, 6.0f), 1}, {12.0, 1}, {-16.0, 0},
                {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& r : rows) {
        answer = r.grade;
        EXPECT_EQ(call_guest(gva::ProbeForwardChance, {e, side_record(0)}), r.result) << r.grade;
        const GuestCall c = calls.of(gva::RateLaneSafety).back();
        EXPECT_EQ(c.word(0), e);
        EXPECT_EQ(c.word(1), side_record(0));
        EXPECT_EQ(c.word(3), 8u);
        EXPECT_EQ(c.word(4), 1u);
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(fw(point[i]), fw(static_cast<float>(double(reach) * way[i] + ground[i]))) << i;
    }
}

// The anchor: x = 1800 dir for every entry, y 0, w 1; z = 400 s dir for the codes 3, 7 and 9
// while the probe fails, |z| beyond 648 on the side of the sign and x dir short of 1440.
TEST_F(EntryAnchorTest, SidewaysAnchorOnlyForItsCodesWhileTheProbeFails) {
    fake_side_tests(calls);
    uint32_t probe = 0;
    calls.fake(gva::ProbeForwardChance, 2, [&](const GuestCall&) { return probe; });
    const struct {
        uint32_t side, code, probe;
        float x, z;
        float anchor_z;
    } rows[] = {
        {0, 3, 0, 0, 700, 400},       {0, 7, 0, 0, -700, -400},    {0, 9, 0, 1000, 649, 400},
        {1, 9, 0, 0, 700, 400},       {1, 3, 0, 200, -700, -400},  {0, 5, 0, 0, 700, 0},
        {0, 0, 0, 0, 700, 0},         {0, 3, 1, 0, 700, 0},        {0, 7, 2, 0, 700, 0},
        {0, 3, 0, 0, 648, 0},         {0, 3, 0, 0, -648, 0},       {0, 3, 0, 1440, 700, 0},
        {0, 3, 0, 1439.9f, 700, 400}, {1, 3, 0, -1440, 700, 0},   {1, 3, 0, -1439.9f, 700, 400},
        {0, 3, 0, 0, 300, 0},
    };
    for (const auto& r : rows) {
        const GuestVa e = entry(r.side, 2);
        const uint32_t index = 11 * r.side + 2;
        const float dir = r.side == 0 ? 1.0f : -1.0f;
        store32(e + 4, r.code);
        set_position(player(index), r.x, 25.0f, r.z);
        probe = r.probe;
        calls.clear();
        fill_pattern(e + 52, 16);
        call_guest_v(gva::UpdateEntryAnchor, {e, side_record(r.side)});
        EXPECT_EQ(load32(e + 188), r.probe);
        EXPECT_EQ(words(e + 52, 4), (std::vector<uint32_t>{fw(1800.0f * dir), 0, fw(r.anchor_z), fw(1.0f)}))
            << r.side << " " << r.code << " " << r.x << " " << r.z;
        // The sign is taken from a copy of the position; the tests only run while the probe
        // fails for the three codes.
        ASSERT_EQ(calls.count(gva::ScaledSignOfZOffset), 1u);
        const GuestCall sign = calls.of(gva::ScaledSignOfZOffset)[0];
        EXPECT_NE(sign.word(0), player(index) + kPosition);
        EXPECT_EQ(sign.word(1), fw(dir));
        const bool tested = r.probe == 0 && (r.code == 3 || r.code == 7 || r.code == 9);
        EXPECT_EQ(calls.count(gva::IsZScaledAbove) != 0, tested) << r.code << " " << r.probe;
        if (tested) {
            EXPECT_EQ(calls.of(gva::IsZScaledAbove)[0].word(1), fw(648.0f));
        }
    }
}

// Every entry of a side shares the anchor's x, wherever its player stands.
TEST_F(EntryAnchorTest, AnchorXIsTheSides) {
    fake_side_tests(calls);
    calls.fake(gva::ProbeForwardChance, 2, 1u);
    for (uint32_t s = 0; s < 2; ++s) {
        for (uint32_t i = 0; i < 11; ++i) {
            set_position(player(11 * s + i), -1500.0f + 290.0f * i, 0.0f, 800.0f - 160.0f * i);
            call_guest_v(gva::UpdateEntryAnchor, {entry(s, i), side_record(s)});
            EXPECT_EQ(load32(entry(s, i) + 52), fw(s == 0 ? 1800.0f : -1800.0f)) << s << " " << i;
        }
    }
}

// The whole refresh with the real probe and lane grade: a wide player of code 3 on an open pitch
// passes the probe and keeps the anchor on the axis; with an opponent on his way (the second of
// the list: the first is left out) the probe fails and the anchor goes sideways.
TEST_F(EntryAnchorTest, RefreshWithTheRealProbe) {
    fake_side_tests(calls);
    const GuestVa e = entry(0, 0);
    store32(e + 4, 3);
    set_position(player(0), 0.0f, 0.0f, 700.0f);
    for (uint32_t i = 11; i < 22; ++i) {
        set_position(player(i), -1600.0f, 0.0f, -900.0f + 100.0f * (i - 11));
        guest_store<float>(player(i) + kSpeed, 0.0f);
    }
    call_guest_v(gva::UpdateEntryAnchor, {e, side_record(0)});
    EXPECT_EQ(load32(e + 188), 1u);
    EXPECT_EQ(words(e + 52, 4), (std::vector<uint32_t>{fw(1800.0f), 0, 0, fw(1.0f)}));

    set_position(player(12), 160.0f, 0.0f, 640.0f);
    guest_store<float>(player(12) + kSpeed, 6.0f);
    call_guest_v(gva::UpdateEntryAnchor, {e, side_record(0)});
    EXPECT_EQ(load32(e + 188), 0u);
    EXPECT_EQ(words(e + 52, 4), (std::vector<uint32_t>{fw(1800.0f), 0, fw(400.0f), fw(1.0f)}));
    // The same opponent as the first of the list is left out, and the probe passes again.
    set_side_list(1, 2);
    store32(side_record(1) + 40, side_entry(1, 1));
    store32(side_entry(1, 1) + 1164, side_entry(1, 0));
    store32(side_entry(1, 0) + 1164, 0);
    call_guest_v(gva::UpdateEntryAnchor, {e, side_record(0)});
    EXPECT_EQ(load32(e + 188), 1u);
}
}  // namespace
