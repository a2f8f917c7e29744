// The lane-run pickers as the table of their cases (zNear, else offLane, else the random pair or
// four) with the records {kind, turn sign, weight} and the pick's n, zNear winning over offLane,
// a zero lane offset's sign +1.0, and the three draws of a real pick of four; the run direction
// per kind (the lead's angle at dx 0, the strict upper test first, the clamp values, a NaN angle
// kept, the sine asked first, the quarter turn) with no draw; the run-ahead decision 162 along
// the run direction with the hold count counted down below 0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(CosFast, 0x067897)
GUEST_EXTERN(Vec3Normalize, 0x06E5DD)

namespace {
using namespace match_test;
using namespace player_record;

constexpr uint32_t kOne = 0x3F800000, kMinusOne = 0xBF800000, kShunned = 0xC2C80000;

struct Rec {
    uint32_t kind, sign, weight;
    bool operator==(const Rec&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Rec& r) {
    return o << "{" << r.kind << ", " << std::hex << r.sign << ", " << r.weight << std::dec << "}";
}

class LaneRunTest : public DecideBTest {
protected:
    void SetUp() override {
        DecideBTest::SetUp();
        pick.install(calls);
        // The lane at z 400 (offset -400, no shift), the touch line at 150 (the factor 300 over 2).
        guest_store<float>(side_entry(0, 2) + 12, -400.0f);
    }
    uint32_t run(GuestVa picker, float own_z, float focus_z, uint32_t slot = 0) {
        calls.clear();
        pick.counts.clear();
        pick.slots.clear();
        pick.queue({slot});
        set_position(player(2), 0.0f, 0.0f, own_z);
        set_position(player(5), 0.0f, 0.0f, focus_z);
        const uint32_t r = call_balanced(picker, {side_entry(0, 2), side_record(0), side_entry(0, 5)});
        if (pick.counts.empty()) pick.slots.clear();
        return r;
    }
    static std::vector<Rec> records(uint32_t n) {
        std::vector<Rec> v;
        for (uint32_t i = 0; i < n; ++i) v.push_back({load32(candidate(i) + 12), load32(candidate(i) + 44), load32(candidate(i) + 4)});
        return v;
    }
    ScriptedPick pick;
};

TEST_F(LaneRunTest, TheCasesOfThePickers) {
    struct Case {
        GuestVa picker;
        float own_z, focus_z;
        uint32_t n;  // the pick's count, 0 for none
        std::vector<Rec> recs;
    };
    // own z 200: in the touch zone and off the lane (zNear wins); 600: off the lane only, the lane
    // on the -z side (laneSideSign -1.0); 420: neither. laneSign +1.0. focusSign: the focus player
    // further along +z than the own player gives +1.0.
    const Case cases[] = {
        {gva::PickLaneRunA, 200.0f, 0.0f, 0, {{6, kMinusOne, kOne}}},
        {gva::PickLaneRunA, 600.0f, 0.0f, 0, {{6, kMinusOne, kOne}}},
        {gva::PickLaneRunA, 420.0f, 0.0f, 2, {{6, kOne, kOne}, {6, kMinusOne, kOne}}},
        {gva::PickLaneRunB, 200.0f, 0.0f, 2, {{4, kMinusOne, kOne}, {6, kMinusOne, kShunned}}},  // focusSign -1 = -laneSign
        {gva::PickLaneRunB, 200.0f, 900.0f, 2, {{4, kMinusOne, kOne}, {6, kMinusOne, kOne}}},
        {gva::PickLaneRunB, 600.0f, 0.0f, 2, {{4, kMinusOne, kOne}, {6, kMinusOne, kShunned}}},  // laneSideSign = focusSign
        {gva::PickLaneRunB, 600.0f, 900.0f, 2, {{4, kMinusOne, kOne}, {6, kMinusOne, kOne}}},
        {gva::PickLaneRunB, 420.0f, 900.0f, 4,
         {{4, kOne, kOne}, {4, kMinusOne, kOne}, {6, kMinusOne, kOne}, {6, kOne, kShunned}}},
        {gva::PickLaneRunB, 420.0f, 0.0f, 4,
         {{4, kOne, kOne}, {4, kMinusOne, kOne}, {6, kOne, kOne}, {6, kMinusOne, kShunned}}},
        {gva::PickLaneRunC, 200.0f, 0.0f, 2, {{4, kMinusOne, kOne}, {6, kMinusOne, kOne}}},
        {gva::PickLaneRunC, 600.0f, 0.0f, 2, {{4, kMinusOne, kOne}, {6, kMinusOne, kOne}}},
        {gva::PickLaneRunC, 420.0f, 0.0f, 4,
         {{4, kOne, kOne}, {4, kMinusOne, kOne}, {6, kOne, kOne}, {6, kMinusOne, kOne}}},
    };
    for (const Case& c : cases) {
        fill_pattern(candidate(0) + 4, 4 * 48 - 4);
        for (uint32_t i = 0; i < 4; ++i) store32(candidate(i), i + 1);
        const uint32_t r = run(c.picker, c.own_z, c.focus_z, 1);
        EXPECT_EQ(records(static_cast<uint32_t>(c.recs.size())), c.recs) << c.picker << " " << c.own_z << " " << c.focus_z;
        EXPECT_EQ(pick.counts, c.n == 0 ? std::vector<uint32_t>{} : std::vector<uint32_t>{c.n});
        EXPECT_EQ(r, c.n == 0 ? candidate(0) : candidate(1));
        EXPECT_EQ(load32(candidate(0) + 20), 0x5EED0000u + 16);  // the point stays
        EXPECT_EQ(load32(candidate(1)), 2u);
    }
}

TEST_F(LaneRunTest, AZeroLaneOffsetHasTheSignPlusOne) {
    // Lane at 0, touch line at +150 for laneSign +1.0: a player at z 100 is in the zone and turns
    // back inside with -1.0 (with laneSign -1.0 the line would lie at -150, 250 away).
    guest_store<float>(side_entry(0, 2) + 12, 0.0f);
    run(gva::PickLaneRunA, 100.0f, 0.0f);
    EXPECT_EQ(records(1), (std::vector<Rec>{{6, kMinusOne, kOne}}));
}

class LaneRunDrawTest : public DecideBTest {
protected:
    void SetUp() override {
        DecideBTest::SetUp();
        random.install(calls);
        build_pick_tree();
        guest_store<float>(side_entry(0, 2) + 12, -400.0f);
        set_position(player(2), 0.0f, 0.0f, 420.0f);
    }
    ScriptedRandom random;
};

TEST_F(LaneRunDrawTest, APickOfFourDrawsThreeTimesAndOfTwoOnce) {
    random.queue({0, 0, 0});
    EXPECT_EQ(call_balanced(gva::PickLaneRunC, {side_entry(0, 2), side_record(0), side_entry(0, 5)}), candidate(0));
    EXPECT_EQ(random.bounds, (std::vector<uint32_t>{1000, 1000, 1000}));
    random.bounds.clear();
    random.queue({999});
    EXPECT_EQ(call_balanced(gva::PickLaneRunA, {side_entry(0, 2), side_record(0), side_entry(0, 5)}), candidate(1));
    EXPECT_EQ(random.bounds, (std::vector<uint32_t>{1000}));
}

class RunDirectionTest : public DecideBTest {
protected:
    void SetUp() override {
        DecideBTest::SetUp();
        calls.fake_f(gva::SinFast, 1, 0.6);
        calls.fake_f(gva::CosFast, 1, 0.8);
        calls.forbid(gva::RandomBelow, "RandomBelow");
        calls.forbid(gva::RandomTreePick, "RandomTreePick");
    }
    // The angle AimRunDirection gives SinFast for the lead dx of the own player.
    uint32_t aim(uint32_t s, float dx, float turn, uint32_t kind) {
        calls.clear();
        set_position(player(11 * s + 5), 100.0f, 0.0f, 30.0f);
        set_position(player(11 * s + 2), 100.0f + dx, 0.0f, -20.0f);
        call_guest_v(gva::AimRunDirection, {side_entry(s, 2), side_record(s), side_entry(s, 5), fw(turn), kind});
        EXPECT_EQ(calls.order(), (std::vector<GuestVa>{gva::SinFast, gva::CosFast}));
        EXPECT_EQ(calls.of(gva::CosFast).at(0).word(0), calls.of(gva::SinFast).at(0).word(0));
        return calls.of(gva::SinFast).at(0).word(0);
    }
};

TEST_F(RunDirectionTest, TheAngleByKind) {
    struct Case {
        uint32_t kind;
        uint32_t s;
        float dx;
        double before;  // NAN: clamped
        uint32_t clamped;
    };
    const double f88 = 0.9f, f614 = 0.8f;
    const Case cases[] = {
        {5, 0, 0.0f, f88, 0}, {6, 0, 0.0f, f614, 0}, {4, 0, 0.0f, 0.0, 0}, {11, 0, 0.0f, 0.0, 0},
        {5, 0, 600.0f, 0.9f + 600.0 * 0.5f / 1000.0, 0},          // 1.2, within
        {5, 0, 2000.0f, NAN, 0x3FC90FDB},                          // above pi/2
        {5, 0, -10.0f, NAN, 0x3F96CBE4},                           // below 0.9
        {5, 1, 10.0f, NAN, 0x3F96CBE4},                            // the lead counts along the direction
        {6, 0, 600.0f, NAN, 0x3FA78D36},                           // above 1.2
        {6, 0, 200.0f, 0.8f + 200.0 * 0.8f / 1000.0, 0},
        {6, 0, -1.0f, NAN, 0x3F278D36},
        {4, 0, 1000.0f, NAN, 0x3F060A92},                          // above 0.4
        {4, 0, 350.0f, 350.0 * 0.4f / 700.0, 0},                   // 0.2
        {4, 0, -350.0f, NAN, 0},                                   // below zero: 0.0
        {4, 0, 700.0f, 700.0 * 0.4f / 700.0, 0},                   // 0.4 itself: not above
        {4, 0, NAN, std::nan(""), 0},                              // unordered: kept
    };
    for (const Case& c : cases) {
        for (float turn : {1.0f, -1.0f}) {
            const uint32_t got = aim(c.s, c.dx, turn, c.kind);
            const float a = std::isnan(c.before) && c.clamped != 0 ? f32_from_bits(c.clamped)
                            : std::isnan(c.before) && !std::isnan(c.dx) ? 0.0f
                                                                        : static_cast<float>(c.before);
            if (std::isnan(c.dx)) {
                EXPECT_TRUE(std::isnan(f32_from_bits(got)));
            } else {
                EXPECT_EQ(got, fw(static_cast<float>(double(turn) * a))) << c.kind << " " << c.dx << " " << turn;
            }
        }
    }
}

TEST_F(RunDirectionTest, TheDirectionAndItsQuarterTurn) {
    for (uint32_t s : {0u, 1u}) {
        const float dir = s == 0 ? 1.0f : -1.0f;
        aim(s, 50.0f, 1.0f, 4);
        const GuestVa e = side_entry(s, 2);
        EXPECT_EQ(words(e + 1176, 4), (std::vector<uint32_t>{fw(0.8f * dir), 0u, fw(0.6f * dir), kOne}));
        put_vec(kScratch, -0.6f * dir, 0.0f, 0.8f * dir);
        call_guest_v(gva::Vec3Normalize, {kScratch});
        EXPECT_EQ(words(e + 1192, 3), words(kScratch, 3));
    }
}

TEST_F(RunDirectionTest, TheRunAheadDecision) {
    const GuestVa e = side_entry(0, 2);
    put_vec(e + 1176, 0.6f, 0.0f, 0.8f);
    set_position(player(2), 100.0f, 5.0f, -50.0f);
    fill_pattern(candidate(0) + 4, 44);
    for (int32_t hold : {2, 0, -3}) {
        store32(e + 104, static_cast<uint32_t>(hold));
        EXPECT_EQ(call_balanced(gva::MakeRunAheadDecision, {e, side_record(0), side_entry(0, 5), 6}), candidate(0));
        EXPECT_EQ(words(candidate(0) + 20, 4),
                  (std::vector<uint32_t>{fw(static_cast<float>(100.0 + 0.6f * 162.0)), fw(5.0f),
                                         fw(static_cast<float>(-50.0 + 0.8f * 162.0)), 0x5EED0000u + 28}));
        EXPECT_EQ(load32(candidate(0) + 12), 6u);
        EXPECT_EQ(load32(candidate(0) + 4), kOne);
        EXPECT_EQ(static_cast<int32_t>(load32(e + 104)), hold - 1);
    }
}
}  // namespace
