// The point pickers and the application of a decision. Pickers: a focus player inside the speed
// band fills one record with the point, the kind and weight 1.0; at the band's edges or with no
// band four records (the point, z + D, z - D, and the point with weight -40.0) go to a pick of four;
// only z changes, every record carries the picker's kind, the number words stay. Application: the
// kinds that hold the first button code, the move threshold (equal and unordered within) for a
// standing and a walking entry, a moved target with and without arrival, the re-think interval
// standing or by the travel time at both rates, and the three owner-link decisions last.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

namespace {
using namespace match_test;
using namespace player_record;

constexpr uint32_t kNoHeading = 0xC479C000;
constexpr uint32_t kOne = 0x3F800000, kShunned = 0xC2200000;  // 1.0, -40.0
constexpr GuestVa kPoint = kScratch;

struct Picker {
    GuestVa va;
    uint32_t kind;
};
constexpr Picker kPickers[3] = {{gva::PickPointDecision1, 1}, {gva::PickPointDecision2, 2}, {gva::PickPointDecision3, 3}};

class PointPickerTest : public DecideBTest {
protected:
    void SetUp() override {
        DecideBTest::SetUp();
        pick.install(calls);
        scramble();
        put_vec(kPoint, 120.0f, 2.5f, -60.0f, 9.0f);
    }
    // The focus player 5 of side s with speed and x velocity.
    static void focus(uint32_t s, float speed, float vx) {
        guest_store<float>(player(11 * s + 5) + kSpeed, speed);
        put_vec(side_entry(s, 5) + 20, vx, 0.0f, 7.0f);
    }
    // The first four records a pattern, their number words kept.
    static void scramble() {
        fill_pattern(candidate(0) + 4, 4 * 48 - 4);
        for (uint32_t i = 0; i < 4; ++i) store32(candidate(i), i + 1);
    }
    uint32_t run(const Picker& p, uint32_t s = 0) {
        return call_balanced(p.va, {side_entry(s, 2), side_record(s), side_entry(s, 5), kPoint});
    }
    ScriptedPick pick;
};

TEST_F(PointPickerTest, InsideTheSpeedBandOneRecordWithThePoint) {
    // K 0.75: the band is |vx dir| < 0.75 speed.
    struct Case {
        uint32_t s;
        float speed, vx;
    };
    for (const Picker& p : kPickers) {
        for (const Case& c : {Case{0, 4.0f, 0.0f}, Case{0, 4.0f, 2.99f}, Case{1, 4.0f, -2.99f}, Case{0, 4.0f, -2.99f}}) {
            calls.clear();
            scramble();
            focus(c.s, c.speed, c.vx);
            EXPECT_EQ(run(p, c.s), candidate(0));
            EXPECT_EQ(words(candidate(0) + 20, 3), (std::vector<uint32_t>{fw(120.0f), fw(2.5f), fw(-60.0f)}));
            EXPECT_EQ(load32(candidate(0) + 32), 0x5EED0000u + 28);  // w untouched
            EXPECT_EQ(load32(candidate(0) + 12), p.kind);
            EXPECT_EQ(load32(candidate(0) + 4), kOne);
            EXPECT_EQ(load32(candidate(1) + 12), 0x5EED0000u + 56);  // the second record untouched
            EXPECT_EQ(calls.count(gva::RandomTreePick), 0u);
            EXPECT_EQ(load32(candidate(0)), 1u);
            EXPECT_EQ(load32(candidate(1)), 2u);
        }
    }
}

TEST_F(PointPickerTest, FastOrNoBandGivesFourVariantsToAPickOfFour) {
    struct Case {
        uint32_t s;
        float speed, vx;
    };
    for (const Picker& p : kPickers) {
        for (const Case& c : {Case{0, 4.0f, 3.0f}, Case{0, 4.0f, -3.0f}, Case{1, 4.0f, 3.0f}, Case{0, 0.0f, 0.0f},
                              Case{0, -1.0f, 0.0f}, Case{0, 4.0f, 50.0f}}) {
            calls.clear();
            pick.counts.clear();
            pick.scores.clear();
            scramble();
            focus(c.s, c.speed, c.vx);
            pick.queue({2});
            EXPECT_EQ(run(p, c.s), candidate(2));
            EXPECT_EQ(pick.counts, (std::vector<uint32_t>{4}));
            EXPECT_EQ(pick.scores.at(0), (std::vector<uint32_t>{kOne, kOne, kOne, kShunned}));
            const float z[4] = {-60.0f, -30.0f, -90.0f, -60.0f};
            for (uint32_t i = 0; i < 4; ++i) {
                EXPECT_EQ(load32(candidate(i)), i + 1);  // the number words stay
                EXPECT_EQ(load32(candidate(i) + 12), p.kind) << i;
                EXPECT_EQ(words(candidate(i) + 20, 3), (std::vector<uint32_t>{fw(120.0f), fw(2.5f), fw(z[i])})) << i;
            }
            // The shifted two come from the vector setter (w 1.0); the copies keep their w.
            EXPECT_EQ(load32(candidate(1) + 32), kOne);
            EXPECT_EQ(load32(candidate(2) + 32), kOne);
            EXPECT_EQ(load32(candidate(0) + 32), 0x5EED0000u + 28);
            EXPECT_EQ(load32(candidate(3) + 32), 0x5EED0000u + 144 + 28);
        }
    }
}

class ApplyDecisionTest : public DecideBTest {
protected:
    void SetUp() override {
        DecideBTest::SetUp();
        calls.fake(gva::SideEntryStep, 1, [this](const GuestCall&) {
            flags_at_step = load32(entry() + 196);
            return 0u;
        });
        for (GuestVa v : {gva::DecideOwnerLinkFlagA, gva::DecideOwnerLinkFlagB, gva::DecideOwnerLinkFlagD}) calls.fake(v, 2);
        store32(entry() + 1168, kEntrySideWord);
        set_position(player(2), 100.0f, 0.0f, 50.0f);
        guest_store<float>(player(2) + kSpeed, 5.0f);
        put_vec(entry() + 124, 100.0f, 0.0f, 50.0f);
        store32(entry() + 172, 1);
        store32(entry() + 192, kNoHeading);
    }
    static GuestVa entry() { return side_entry(0, 2); }
    static void record(uint32_t kind, float x, float y, float z) {
        store32(candidate(5) + 12, kind);
        put_vec(candidate(5) + 20, x, y, z);
    }
    void apply() { call_balanced(gva::ApplyDecision, {entry(), candidate(5)}); }
    void fake_travel(uint32_t frames) {
        calls.fake(gva::EntryTravelTime, 4, [frames](const GuestCall&) { return frames; });
    }
    static constexpr uint32_t kEntrySideWord = 0x00420040;
    uint32_t flags_at_step = 0;
};

TEST_F(ApplyDecisionTest, RunKindsHoldTheFirstButtonCode) {
    for (uint32_t kind : {4u, 6u, 5u, 0u, 1u, 2u, 3u, 7u, 11u, 13u, 0xFFFFFFFFu}) {
        calls.clear();
        store32(entry() + 196, 0xFFFFFFFF);
        record(kind, 100.0f, 0.0f, 50.0f);
        apply();
        const bool run = kind == 4 || kind == 5 || kind == 6;
        EXPECT_EQ(load32(entry() + 76), kind);
        EXPECT_EQ(flags_at_step, run ? kButtonRow[0] : 0u) << kind;
        EXPECT_EQ(load32(entry() + 196), run ? kButtonRow[0] : 0u) << kind;
    }
}

TEST_F(ApplyDecisionTest, WithinTheMoveThresholdTheTargetStays) {
    fake_travel(27);
    struct Case {
        float dx, dy;  // the record's point minus the target
        uint32_t arrived;
        bool measured;
    };
    // 4.0 is the threshold; a NaN point counts as within.
    for (const Case& c : {Case{4.0f, 0.0f, 1, false}, Case{0.0f, -4.0f, 1, false}, Case{NAN, 0.0f, 1, false},
                          Case{4.0f, 0.0f, 0, true}, Case{NAN, 0.0f, 0, true}}) {
        calls.clear();
        put_vec(entry() + 124, 160.0f, 0.0f, 130.0f);  // 100 from the player
        store32(entry() + 172, c.arrived);
        guest_store<float>(entry() + 192, 0.75f);
        record(1, 160.0f + c.dx, c.dy, 130.0f);
        apply();
        EXPECT_EQ(words(entry() + 124, 3), (std::vector<uint32_t>{fw(160.0f), 0u, fw(130.0f)}));
        EXPECT_EQ(load32(entry() + 172), c.arrived);
        if (!c.measured) {
            EXPECT_EQ(load32(entry() + 192), kNoHeading);
            EXPECT_EQ(calls.count(gva::EntryTravelTime), 0u);
            EXPECT_EQ(load32(entry() + 100), 30u);
        } else {
            EXPECT_EQ(load32(entry() + 192), fw(0.75f));  // the heading stays
            ASSERT_EQ(calls.count(gva::EntryTravelTime), 1u);
            EXPECT_EQ(calls.of(gva::EntryTravelTime)[0].words, (std::vector<uint32_t>{entry(), fw(100.0f), 20, 35}));
            EXPECT_EQ(load32(entry() + 100), 26u);
        }
    }
}

TEST_F(ApplyDecisionTest, AMovedPointRetargetsAndArrivesWithinTheArrivalDistance) {
    fake_travel(22);
    // 4.5 beyond the threshold and within the arrival distance 16: the entry stands.
    for (uint32_t hz : {60u, 50u}) {
        set_refresh_rate(hz);
        put_vec(entry() + 124, 100.0f, 0.0f, 50.0f);
        record(2, 104.5f, 0.0f, 50.0f);
        store32(entry() + 172, 0);
        guest_store<float>(entry() + 192, 0.75f);
        apply();
        EXPECT_EQ(words(entry() + 124, 3), (std::vector<uint32_t>{fw(104.5f), 0u, fw(50.0f)}));
        EXPECT_EQ(load32(entry() + 172), 1u);
        EXPECT_EQ(load32(entry() + 192), kNoHeading);
        EXPECT_EQ(load32(entry() + 100), hz == 60 ? 30u : 25u);
        EXPECT_EQ(calls.count(gva::EntryTravelTime), 0u);
    }

    // 16.0 exactly still arrives.
    calls.clear();
    record(2, 116.0f, 0.0f, 50.0f);
    store32(entry() + 172, 0);
    apply();
    EXPECT_EQ(load32(entry() + 172), 1u);

    // Farther: the heading along the way, reached flag 0, the travel time less one.
    for (uint32_t hz : {60u, 50u}) {
        calls.clear();
        set_refresh_rate(hz);
        record(3, 40.0f, 8.0f, 130.0f);
        put_vec(entry() + 124, 100.0f, 0.0f, 50.0f);
        store32(entry() + 172, 1);
        apply();
        put_vec(kScratch, -60.0f, 8.0f, 80.0f);
        const double angle = call_guest_f(gva::Vec3AngleXZ, {kScratch});
        EXPECT_EQ(load32(entry() + 192), fw(static_cast<float>(angle)));
        EXPECT_EQ(load32(entry() + 172), 0u);
        ASSERT_EQ(calls.count(gva::EntryTravelTime), 1u);
        const uint32_t dist = fw(static_cast<float>(std::sqrt(60.0 * 60.0 + 8.0 * 8.0 + 80.0 * 80.0)));
        EXPECT_EQ(calls.of(gva::EntryTravelTime)[0].words,
                  (std::vector<uint32_t>{entry(), dist, hz == 60 ? 20u : 16u, hz == 60 ? 35u : 30u}));
        EXPECT_EQ(load32(entry() + 100), 21u);
    }
}

TEST_F(ApplyDecisionTest, TheTravelTimeCountdownStaysWithinItsBounds) {
    // The real travel time: speed 5, so 5 frames per 25 units; a run kind makes the player faster.
    for (uint32_t hz : {60u, 50u}) {
        set_refresh_rate(hz);
        const uint32_t lo = hz == 60 ? 19 : 15, hi = hz == 60 ? 34 : 29;
        uint32_t seen_lo = 99, seen_hi = 0;
        for (float d : {20.0f, 60.0f, 120.0f, 150.0f, 400.0f, 4000.0f}) {
            for (uint32_t kind : {1u, 4u}) {
                calls.clear();
                record(kind, 100.0f + d, 0.0f, 50.0f);
                put_vec(entry() + 124, 0.0f, 0.0f, 0.0f);
                apply();
                const uint32_t n = load32(entry() + 100);
                EXPECT_GE(n, lo) << d;
                EXPECT_LE(n, hi) << d;
                seen_lo = std::min(seen_lo, n);
                seen_hi = std::max(seen_hi, n);
            }
        }
        EXPECT_EQ(seen_lo, lo);
        EXPECT_EQ(seen_hi, hi);
    }
}

TEST_F(ApplyDecisionTest, TheOwnerLinkDecisionsComeLastWithTheEntrysSide) {
    fake_travel(25);
    record(1, 300.0f, 0.0f, 50.0f);
    apply();
    EXPECT_EQ(calls.order(), (std::vector<GuestVa>{gva::SideEntryStep, gva::EntryTravelTime, gva::DecideOwnerLinkFlagA,
                                                   gva::DecideOwnerLinkFlagD, gva::DecideOwnerLinkFlagB}));
    for (GuestVa v : {gva::DecideOwnerLinkFlagA, gva::DecideOwnerLinkFlagD, gva::DecideOwnerLinkFlagB})
        EXPECT_EQ(calls.of(v)[0].words, (std::vector<uint32_t>{entry(), kEntrySideWord}));
    EXPECT_EQ(calls.of(gva::SideEntryStep)[0].words, (std::vector<uint32_t>{entry()}));
}
}  // namespace
