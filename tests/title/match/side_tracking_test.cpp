// The sides' bookkeeping: the entries' reset, the first track update after it and the wrap of
// the track index, the mean outfield position with its rounded partial sums, the order of the
// frame's six steps, and the lateral shift by phase with its strict limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;
using namespace player_record;

class SideTrackingTest : public SideTest {
protected:
    // The velocity a track update computes for one component: the difference rounded to single,
    // times the scale's float, rounded to single.
    static float velocity(float newest, float older, uint32_t scale_bits) {
        return static_cast<float>(double(newest - older) * double(f32_from_bits(scale_bits)));
    }
    static GuestVa slot(GuestVa e, uint32_t i) { return e + 204 + 16 * i; }
};

TEST_F(SideTrackingTest, ResetPutsEveryEntryAtItsPlayer) {
    std::vector<uint32_t> order;
    calls.fake(gva::GetPlayer, 1, [&order](const GuestCall& c) {
        order.push_back(c.word(0));
        return player(c.word(0));
    });
    for (uint32_t i = 0; i < kPlayerCount; ++i) set_position(player(i), 10.0f * i, 2.0f + i, -5.0f * i);
    call_guest_v(gva::ResetSideEntries, {});
    const std::vector<uint32_t> lists = {10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 21, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    EXPECT_EQ(order, lists);
    for (uint32_t s = 0; s < 2; ++s) {
        for (uint32_t k = 0; k < 11; ++k) {
            const GuestVa e = entry(s, k);
            const uint32_t i = load32(e);
            EXPECT_EQ(words(e + 140, 4), (std::vector<uint32_t>{fw(1), 0, 0, fw(1)}));
            EXPECT_EQ(load32(e + 192), kNoAngleBits);
            for (uint32_t field : {72u, 76u, 80u, 84u, 100u, 104u, 108u, 112u, 116u, 120u, 172u, 196u, 200u})
                EXPECT_EQ(load32(e + field), 0u) << i << " +" << field;
            EXPECT_EQ(load32(e + 96), kNoPlayer);
            const std::vector<uint32_t> p = words(player(i) + kPosition, 3);
            EXPECT_EQ(words(e + 124, 3), p) << i;
            for (uint32_t t = 0; t < 60; ++t) {
                EXPECT_EQ(words(slot(e, t), 3), p) << i << " slot " << t;
                // The slots' fourth floats are not written: the heap's pattern stays.
                EXPECT_EQ(load32(slot(e, t) + 12), 0xA5A50000 + (slot(e, t) + 12 - kSideArena));
            }
        }
    }
}

TEST_F(SideTrackingTest, FirstTrackUpdateAfterAReset) {
    const float x0 = 310.0f, y0 = 12.0f, z0 = -75.0f;
    set_position(player(3), x0, y0, z0);
    call_guest_v(gva::ResetSideEntries, {});
    set_position(player(3), x0 + 60.0f, 30.0f, z0);
    call_guest_v(gva::UpdateEntryTracks, {side(0)});
    const GuestVa e = entry_of(3);
    EXPECT_EQ(f(slot(e, 0)), x0 + 60.0f);
    EXPECT_EQ(f(slot(e, 0) + 4), 0.0f);
    EXPECT_EQ(f(slot(e, 0) + 8), z0);
    EXPECT_EQ(f(slot(e, 0) + 12), 1.0f);
    EXPECT_EQ(load32(e + 200), 1u);
    // +20: slot 0 against slot 1 x 1/60; +36: slot 0 against slot 50 x 0.1.
    EXPECT_EQ(f(e + 20), 1.0f);
    EXPECT_EQ(f(e + 24), velocity(0.0f, y0, 0x3C888889));
    EXPECT_EQ(f(e + 28), 0.0f);
    EXPECT_EQ(f(e + 36), 6.0f);
    EXPECT_EQ(f(e + 40), velocity(0.0f, y0, 0x3DCCCCCD));
    EXPECT_EQ(f(e + 44), 0.0f);
    // The first entry of the list is tracked too; side 1 is not touched.
    EXPECT_EQ(load32(entry(0, 0) + 200), 1u);
    EXPECT_EQ(load32(entry(1, 0) + 200), 0u);
}

TEST_F(SideTrackingTest, TrackIndexWrapsAfterSlot59) {
    call_guest_v(gva::ResetSideEntries, {});
    const GuestVa e = entry_of(4);
    store32(e + 200, 59);
    set_position(player(4), 5.0f, 0.0f, 6.0f);
    call_guest_v(gva::UpdateEntryTracks, {side(0)});
    EXPECT_EQ(load32(e + 200), 0u);
    EXPECT_EQ(words(slot(e, 59), 4), (std::vector<uint32_t>{fw(5), 0, fw(6), fw(1)}));
}

TEST_F(SideTrackingTest, CentroidLeavesOutTheFirstEntryAndRoundsEachSum) {
    guest_store<float>(0x231210, 4.0f);
    // 2^24 plus nine ones: each partial sum rounds back to 2^24 in single precision.
    for (uint32_t i = 0; i < 10; ++i) set_position(player(i), i == 0 ? 16777216.0f : 1.0f, 99.0f, i == 0 ? -16777216.0f : -1.0f);
    set_position(player(10), 1.0e6f, 0.0f, 1.0e6f);
    put_vec(side(0) + 12, 7.0f, 7.0f, 7.0f, 7.0f);
    call_guest_v(gva::UpdateSideCentroid, {side(0)});
    EXPECT_EQ(f(side(0) + 12), 4194304.0f);
    EXPECT_EQ(f(side(0) + 16), 0.0f);
    EXPECT_EQ(f(side(0) + 20), -4194304.0f);
    EXPECT_EQ(f(side(0) + 24), 1.0f);
}

TEST_F(SideTrackingTest, TheFrameRunsItsSixStepsInOrder) {
    for (GuestVa va : {gva::UpdateSideCentroid, gva::UpdateEntryTracks, gva::UpdateSideShift}) calls.fake(va, 1);
    calls.clear();
    call_guest_v(gva::UpdateSideTracking, {});
    std::vector<std::pair<GuestVa, uint32_t>> steps;
    for (const GuestCall& c : calls.calls()) steps.emplace_back(c.va, c.word(0));
    const std::vector<std::pair<GuestVa, uint32_t>> expected = {
        {gva::UpdateSideCentroid, side(0)}, {gva::UpdateSideCentroid, side(1)}, {gva::UpdateEntryTracks, side(0)},
        {gva::UpdateEntryTracks, side(1)},  {gva::UpdateSideShift, side(0)},    {gva::UpdateSideShift, side(1)}};
    EXPECT_EQ(steps, expected);
}

TEST_F(SideTrackingTest, ShiftFollowsThePhasesFocus) {
    // The fixture's factor is 0.5 and its limits +-250.
    set_position(player(5), 0, 0, 100.0f);   // the ball owner
    set_position(player(14), 0, 0, -60.0f);  // slot 3
    set_position(player(8), 0, 0, 30.0f);    // slot 7
    guest_store<float>(kBallState + 8, 80.0f);
    struct Case {
        uint32_t phase, owner;
        float shift;
    };
    for (const Case c : {Case{4, 5, 50.0f}, Case{4, kNoPlayer, 40.0f},  // no owner: the ball
                         Case{13, 5, 50.0f}, Case{5, 5, -30.0f}, Case{6, 5, 15.0f}, Case{2, 5, 40.0f},
                         Case{7, 5, 0.0f}, Case{1, 5, 0.0f}, Case{15, 5, 0.0f}, Case{0xFFFFFFFF, 5, 0.0f}}) {
        store32(kMatchPhase, c.phase);
        set_slot(0, c.owner);
        set_slot(3, 14);
        set_slot(7, 8);
        guest_store<float>(side(1) + 28, 1234.0f);
        call_guest_v(gva::UpdateSideShift, {side(1)});
        EXPECT_EQ(f(side(1) + 28), c.shift) << c.phase << " " << c.owner;
    }
    // An index that is no player (slot 3 at 22) takes the ball too.
    store32(kMatchPhase, 5);
    set_slot(3, 22);
    call_guest_v(gva::UpdateSideShift, {side(0)});
    EXPECT_EQ(f(side(0) + 28), 40.0f);
}

TEST_F(SideTrackingTest, ShiftLimitsAreStrict) {
    store32(kMatchPhase, 2);  // the ball's z
    struct Case {
        float ball_z;
        uint32_t bits;
    };
    for (const Case c : {Case{500.0f, fw(250.0f)}, Case{501.0f, 0x43819999}, Case{-500.0f, fw(-250.0f)},
                         Case{-501.0f, 0xC3819999}, Case{100.0f, fw(50.0f)}}) {
        guest_store<float>(kBallState + 8, c.ball_z);
        call_guest_v(gva::UpdateSideShift, {side(0)});
        EXPECT_EQ(load32(side(0) + 28), c.bits) << c.ball_z;
    }
    guest_store<float>(kBallState + 8, std::numeric_limits<float>::quiet_NaN());
    call_guest_v(gva::UpdateSideShift, {side(0)});
    EXPECT_TRUE(std::isnan(f(side(0) + 28)));
}
}  // namespace
