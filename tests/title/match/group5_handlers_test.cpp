// The group 5 handlers. The twins as one table over their constants: the hold point in the wide
// end zone, phase 6 or with the flag 0x08000000 (asked in that order), never clamped nor limited;
// the lane z, 935.99994 not deep, the deep focus player's side g, the floor of r, the clamp into
// 180..1368 before the rearmost-line limit. The decision-kind handler: its working values in
// order, stage 1 through the title's tables (the test's and a permuted one), the rules of stage 2,
// the hand-over of stage 3 and the records of stage 4.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;
using namespace player_record;

constexpr uint32_t kMinus = 0xBF800000;
constexpr GuestVa kRecord = 0x00410300;

class Group5Scene : public DecideBTest {
protected:
    void SetUp() override {
        DecideBTest::SetUp();
        calls.fake(gva::PlayerInWideEndZone, 1, [this](const GuestCall&) { return corner ? 1u : 0u; });
        calls.fake(gva::GetMatchPhase, 0, [this](const GuestCall&) { return phase; });
        calls.fake_f(gva::SideRearmostX, 1, [this](const GuestCall& c) {
            return std::isnan(line) ? (c.word(0) == side_record(1) ? 5000.0 : -5000.0) : double(line);
        });
        calls.fake(gva::PickPointDecision1, 4, [this](const GuestCall& c) {
            target = words(c.word(3), 3);
            store32(kRecord + 12, 1);
            return kRecord;
        });
        calls.fake(gva::ApplyDecision, 2, [this](const GuestCall& c) {
            applied = c.word(1);
            applied_kind = load32(c.word(1) + 12);
            return 0u;
        });
        for (uint32_t s = 0; s < 2; ++s) {
            guest_store<float>(side_entry(s, 2) + 12, -40.0f);
            guest_store<float>(side_record(s) + 28, 20.0f);  // lane z 20 / 2 + 40 dir: 50, or -30
        }
    }
    static GuestVa entry() { return side_entry(0, 2); }
    bool corner = false;
    uint32_t phase = 0;
    float line = NAN;  // NaN: beyond nothing
    std::vector<uint32_t> target;
    GuestVa applied = 0;
    uint32_t applied_kind = 0;
};

struct Twin {
    GuestVa va;
    float floor_limit, floor_value;
    bool two_factors;
};
const Twin kTwins[2] = {{gva::SupportPointHandler5A, 0.6f, f32_from_bits(0x3F4CCCCD), false},
                        {gva::SupportPointHandler5C, 0.5f, 0.75f, true}};

class Group5TwinTest : public Group5Scene {
protected:
    void run(const Twin& t, uint32_t s, float fx, float fz, float own_z = 0.0f) {
        calls.clear();
        set_position(player(11 * s + 5), fx, 0.0f, fz);
        set_position(player(11 * s + 2), 300.0f, 0.0f, own_z);
        call_guest_v(t.va, {side_entry(s, 2), side_record(s), side_entry(s, 5)});
    }
    // x of the lane point before its limits: focus x + r (offset), r floored.
    static float lane_x(const Twin& t, uint32_t s, float fx, float fz, float z) {
        const double dir = s == 0 ? 1.0 : -1.0;
        float r = static_cast<float>(1.0 - std::fabs(static_cast<float>(double(fz) - z)) / 300.0);
        if (r < t.floor_limit) r = t.floor_value;
        const double off = t.two_factors ? double(r) * (100.0 * (0.25 * dir)) : double(r) * (dir * 120.0);
        return static_cast<float>(fx + off);
    }
};

TEST_F(Group5TwinTest, TheHoldPointComesFirst) {
    struct Case {
        bool corner;
        uint32_t phase;
        uint32_t flags;
        bool hold;
        unsigned phase_asked;
    };
    for (const Twin& t : kTwins) {
        for (const Case& c : {Case{true, 6, 0x08000000, true, 0}, Case{false, 6, 0, true, 1},
                              Case{false, 0, 0x08000000, true, 1}, Case{false, 5, 0x04000000, false, 1}}) {
            for (uint32_t s : {0u, 1u}) {
                corner = c.corner;
                phase = c.phase;
                store32(player(11 * s + 5) + kFlags, c.flags);
                run(t, s, 200.0f, 300.0f);
                const double dir = s == 0 ? 1.0 : -1.0;
                EXPECT_EQ(calls.count(gva::GetMatchPhase), c.phase_asked);
                if (c.hold) {
                    // (1500 dir, 0, 500 (dir u)), u the factor at 0x231228 times the side sign: not
                    // clamped to 1368 nor limited by the line.
                    const double u = guest_load<float>(0x231228) * (dir * (0.0 - 300.0) > 0.0 ? 1.0 : -1.0);
                    EXPECT_EQ(target, (std::vector<uint32_t>{fw(static_cast<float>(1500.0 * dir)), 0u,
                                                             fw(static_cast<float>(500.0 * (dir * u)))}));
                    EXPECT_EQ(calls.count(gva::SideRearmostX), 0u);
                } else {
                    EXPECT_EQ(target.at(2), fw(s == 0 ? 50.0f : -30.0f));
                }
                store32(player(11 * s + 5) + kFlags, 0);
            }
        }
    }
}

TEST_F(Group5TwinTest, TheLanePoint) {
    const float deep = f32_from_bits(0x4469FFFF), wide = f32_from_bits(0x43019999);
    struct Case {
        uint32_t s;
        float fx, fz, own_z;
        float z;  // the expected z
    };
    // Side 0: the lane at 50; deep: z = 20 + dir (g 90). Side 1: lane 10 - 40 = -30.
    const Case cases[] = {
        {0, 400.0f, 50.0f, 0.0f, 50.0f},             // on the lane: r 1
        {0, deep, 300.0f, 0.0f, 50.0f},              // exactly 935.99994: not deep
        {0, 1000.0f, 200.0f, 0.0f, 20.0f - 90.0f},   // deep, wide on +z: g -1
        {0, 1000.0f, -200.0f, 0.0f, 20.0f + 90.0f},  // wide on -z: g +1
        {0, 1000.0f, wide, 0.0f, 20.0f - 90.0f},     // 129.59999 itself is not wide: the own side, below: -1
        {0, 1000.0f, 0.0f, 40.0f, 20.0f + 90.0f},    // the own player on +z of the focus player: +1
        {0, 1000.0f, 0.0f, 0.0f, 20.0f - 90.0f},     // level: -1
        {1, -1000.0f, -200.0f, 0.0f, 20.0f + 90.0f},     // side 1: wide on -z is its far side, g -1
        {1, -300.0f, 100.0f, 0.0f, -30.0f},
    };
    for (const Twin& t : kTwins) {
        for (const Case& c : cases) {
            run(t, c.s, c.fx, c.fz, c.own_z);
            ASSERT_EQ(target.size(), 3u);
            EXPECT_EQ(target[2], fw(c.z)) << t.va << " " << c.fx << " " << c.fz;
            const double dir = c.s == 0 ? 1.0 : -1.0;
            float x = lane_x(t, c.s, c.fx, c.fz, c.z);
            if (x * dir > 1368.0) x = static_cast<float>(1368.0 * dir);
            if (x * dir < 180.0) x = static_cast<float>(180.0 * dir);
            EXPECT_EQ(target[0], fw(x)) << t.va << " " << c.fx << " " << c.fz;
        }
    }
    // r exactly the floor limit stays; below it the floor value.
    for (const Twin& t : kTwins) {
        const float d = (1.0f - t.floor_limit) * 300.0f;
        run(t, 0, 400.0f, 50.0f + d);
        EXPECT_EQ(target[0], fw(static_cast<float>(400.0 + (t.two_factors ? t.floor_limit * 25.0 : t.floor_limit * 120.0))));
        run(t, 0, 400.0f, 50.0f + d + 3.0f);
        EXPECT_EQ(target[0],
                  fw(static_cast<float>(400.0 + (t.two_factors ? t.floor_value * 25.0 : double(t.floor_value) * 120.0))));
    }
}

TEST_F(Group5TwinTest, ClampedBeforeTheLineLimit) {
    // The clamp into 180..1368, then the line: a target beyond the line comes back to the line less
    // the margin 100 x 0.5 dir, so it can end below 180; a target short of the line stays.
    struct Case {
        uint32_t s;
        float fx, line;
        float x;
    };
    for (const Twin& t : kTwins) {
        for (const Case& c : {Case{0, 1500.0f, NAN, 1368.0f}, Case{0, 1500.0f, 1000.0f, 950.0f},
                              Case{0, -900.0f, NAN, 180.0f}, Case{0, -900.0f, 150.0f, 100.0f},
                              Case{0, 400.0f, 900.0f, lane_x(t, 0, 400.0f, 50.0f, 50.0f)},
                              Case{1, -1500.0f, -1000.0f, -950.0f}}) {
            line = c.line;
            run(t, c.s, c.fx, c.s == 0 ? 50.0f : -30.0f);
            EXPECT_EQ(target.at(0), fw(c.x)) << t.va << " " << c.fx << " " << c.line;
            EXPECT_EQ(calls.of(gva::SideRearmostX).at(0).words, (std::vector<uint32_t>{side_record(1 - c.s)}));
        }
    }
}
}  // namespace

namespace {
constexpr GuestVa kKeepBytes = 0x10BEF1, kKeepCases = 0x10BEE1, kBuildBytes = 0x10BF0C, kBuildCases = 0x10BEFC;
constexpr GuestVa kKeepLabels[4] = {0x10BA5A, 0x10BA66, 0x10BA74, 0x10BAB5};
constexpr GuestVa kBuildLabels[4] = {0x10BC5D, 0x10BC88, 0x10BCFB, 0x10BEB2};
constexpr GuestVa kRunRecord = 0x00410600;
GuestVa lane_run_record(uint32_t i) { return 0x00410700 + 48 * i; }

struct Flags {
    bool behind216 = false, behind_focus = false, ahead360 = false, ahead576 = false, z130 = false, z302 = false,
         z_far = false, focus_speed = false, deep = false, offside = false, off_lane = false;
};

class Group5KindTest : public Group5Scene {
protected:
    void SetUp() override {
        Group5Scene::SetUp();
        // Kinds 1..11: 1 to n = 1, 4 and 6 to the hold, 11 to the pending kind, the others to stage 2.
        write_jump_labels(kKeepCases, {kKeepLabels[0], kKeepLabels[1], kKeepLabels[2], kKeepLabels[3]});
        write_jump_bytes(kKeepBytes, {0, 3, 3, 2, 3, 2, 3, 3, 3, 3, 1});
        // New kinds 3..11: 4 and 6 the run ahead, 11 stand here, 5 the held-or-lane block, the others the lane point.
        write_jump_labels(kBuildCases, {kBuildLabels[0], kBuildLabels[1], kBuildLabels[2], kBuildLabels[3]});
        write_jump_bytes(kBuildBytes, {2, 3, 1, 3, 2, 2, 2, 2, 0});
        auto by = [this](bool Flags::*f) { return [this, f](const GuestCall&) { return flags.*f ? 1u : 0u; }; };
        calls.fake(gva::IsBehindXBy, 4, by(&Flags::behind216));
        calls.fake(gva::IsBehindX, 3, by(&Flags::behind_focus));
        calls.fake(gva::IsAheadXBy, 4, [this](const GuestCall& c) {
            return (c.word(2) == fw(360.0f) ? flags.ahead360 : flags.ahead576) ? 1u : 0u;
        });
        calls.fake(gva::IsZDistanceBelow, 3, [this](const GuestCall& c) {
            if (c.word(2) == 0x442CCCCD) return flags.z_far ? 0u : 1u;
            return (c.word(2) == 0x43019999 ? flags.z130 : flags.z302) ? 1u : 0u;
        });
        calls.fake(gva::PlayerSpeedAbove, 2, by(&Flags::focus_speed));
        calls.fake(gva::IsXBeyondLimit, 3, by(&Flags::offside));
        calls.fake(gva::IsXScaledAbove, 3, [this](const GuestCall& c) {
            if (c.word(1) == fw(1368.0f)) return flags.deep ? 1u : 0u;
            return guest_load<float>(c.word(0)) * f32_from_bits(c.word(2)) > f32_from_bits(c.word(1)) ? 1u : 0u;
        });
        const GuestVa pickers[3] = {gva::PickLaneRunA, gva::PickLaneRunB, gva::PickLaneRunC};
        for (uint32_t i = 0; i < 3; ++i)
            calls.fake(pickers[i], 3, [i](const GuestCall&) {
                store32(lane_run_record(i) + 12, 6);
                store32(lane_run_record(i) + 44, kMinus);
                return lane_run_record(i);
            });
        calls.fake(gva::AimRunDirection, 5);
        calls.fake(gva::MakeRunAheadDecision, 4, [](const GuestCall& c) {
            store32(kRunRecord + 12, c.word(3));
            return kRunRecord;
        });
        set_position(player(5), 200.0f, 0.0f, 50.0f);
    }
    uint32_t decide(uint32_t kind) {
        calls.clear();
        set_position(player(2), 100.0f, 0.0f, flags.off_lane ? 300.0f : 60.0f);
        store32(entry() + 76, kind);
        call_guest_v(gva::SupportPointHandler5B, {entry(), side_record(0), side_entry(0, 5)});
        return applied_kind;
    }
    GuestVa picker() const {
        for (const GuestCall& c : calls.calls())
            if (c.va == gva::PickLaneRunA || c.va == gva::PickLaneRunB || c.va == gva::PickLaneRunC) return c.va;
        return 0;
    }
    Flags flags;
};

TEST_F(Group5KindTest, WorkingValuesInOrder) {
    decide(0);
    std::vector<uint32_t> seen;
    for (const GuestCall& c : calls.calls()) {
        if (c.va == gva::IsBehindXBy || c.va == gva::IsAheadXBy || c.va == gva::IsZDistanceBelow) seen.push_back(c.word(2));
        else if (c.va == gva::IsXScaledAbove) seen.push_back(c.word(1));
        else if (c.va == gva::IsBehindX || c.va == gva::PlayerSpeedAbove || c.va == gva::PlayerInWideEndZone ||
                 c.va == gva::GetMatchPhase || c.va == gva::SideRearmostX || c.va == gva::IsXBeyondLimit)
            seen.push_back(c.va);
        if (c.va == gva::IsXBeyondLimit) break;
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{fw(-216.0f), gva::IsBehindX, fw(360.0f), fw(576.0f), 0x43019999, 0x43973333,
                                           0x442CCCCD, gva::PlayerSpeedAbove, gva::PlayerInWideEndZone,
                                           gva::GetMatchPhase, fw(1368.0f), gva::SideRearmostX, gva::IsXBeyondLimit}));
    // `held` stops at the first that holds: the wide end zone asks neither phase nor flag.
    corner = true;
    decide(0);
    EXPECT_EQ(calls.count(gva::GetMatchPhase), 0u);
    // offside against the opponents' rearmost x.
    EXPECT_EQ(calls.of(gva::IsXBeyondLimit).at(0).word(1), fw(5000.0f));  // the fake's line of side 1
}

TEST_F(Group5KindTest, StageOneThroughTheTables) {
    EXPECT_EQ(decide(1), 1u);  // kind 1: n = 1
    EXPECT_EQ(picker(), 0u);
    store32(entry() + 80, 3);
    EXPECT_EQ(decide(11), 3u);  // the pending kind
    // A held run goes on while holdCount is above 0 and nothing stops it.
    store32(entry() + 104, 1);
    EXPECT_EQ(decide(4), 4u);
    EXPECT_EQ(calls.count(gva::MakeRunAheadDecision), 1u);
    for (bool Flags::*stop : {&Flags::deep, &Flags::ahead576, &Flags::off_lane, &Flags::offside}) {
        flags = Flags{};
        flags.*stop = true;
        store32(entry() + 104, 1);
        EXPECT_NE(decide(4), 4u);  // stage 2: kind 1 handed over (11), or a new run
    }
    flags = Flags{};
    corner = true;  // held
    store32(entry() + 104, 1);
    EXPECT_EQ(decide(4), 11u);
    EXPECT_EQ(load32(entry() + 104), 0u);
    corner = false;
    store32(entry() + 104, 0);
    decide(4);
    EXPECT_NE(picker(), 0u);  // stage 2
    for (uint32_t k : {0u, 12u, 2u}) {
        decide(k);
        EXPECT_NE(picker(), 0u) << k;
    }
    // A permuted byte table: kind 1 now reaches stage 2.
    write_jump_bytes(kKeepBytes, {3, 3, 3, 2, 3, 2, 3, 3, 3, 3, 1});
    decide(1);
    EXPECT_NE(picker(), 0u);
}

TEST_F(Group5KindTest, StageTwoRules) {
    struct Case {
        Flags f;
        bool held;
        uint32_t n;
        GuestVa picker;
        int32_t hold;  // -5 untouched
    };
    auto with = [](auto edit) {
        Flags f;
        edit(f);
        return f;
    };
    const Case cases[] = {
        {with([](Flags& f) { f.deep = true; f.z_far = true; }), false, 1, 0, -5},
        {with([](Flags& f) { f.ahead576 = true; }), false, 1, 0, -5},
        {with([](Flags& f) { f.offside = true; }), false, 1, 0, -5},
        {with([](Flags&) {}), true, 1, 0, -5},
        {with([](Flags& f) { f.focus_speed = true; }), false, 1, 0, -5},
        {with([](Flags& f) { f.focus_speed = true; f.behind_focus = true; }), false, 6, gva::PickLaneRunB, 3},
        {with([](Flags& f) { f.z_far = true; f.behind_focus = true; }), false, 3, 0, -5},
        {with([](Flags& f) { f.ahead360 = true; f.z302 = true; }), false, 6, gva::PickLaneRunA, 2},
        {with([](Flags& f) { f.z302 = true; }), false, 6, gva::PickLaneRunB, 2},
        {with([](Flags&) {}), false, 6, gva::PickLaneRunC, 2},
        {with([](Flags& f) { f.behind_focus = true; f.behind216 = true; f.z130 = true; }), false, 3, 0, -5},
        {with([](Flags& f) { f.behind_focus = true; f.z130 = true; }), false, 6, gva::PickLaneRunA, 3},
        {with([](Flags& f) { f.behind_focus = true; }), false, 6, gva::PickLaneRunB, 3},
    };
    for (const Case& c : cases) {
        flags = c.f;
        corner = c.held;
        store32(entry() + 104, static_cast<uint32_t>(-5));
        EXPECT_EQ(decide(7), c.n) << (&c - cases);
        EXPECT_EQ(picker(), c.picker) << (&c - cases);
        EXPECT_EQ(static_cast<int32_t>(load32(entry() + 104)), c.hold) << (&c - cases);
        if (c.picker != 0) {
            const GuestCall aim = calls.of(gva::AimRunDirection).at(0);
            EXPECT_EQ(aim.word(3), kMinus);
            EXPECT_EQ(aim.word(4), 6u);
            EXPECT_EQ(applied, kRunRecord);  // the pick's record serves only for its kind and sign
        }
    }
}

TEST_F(Group5KindTest, StageThreeAndFourRecords) {
    // Kind 1 after a run becomes 11 with 1 pending: the stand-here record at the own position.
    flags.deep = true;
    store32(entry() + 104, 0);
    EXPECT_EQ(decide(6), 11u);
    EXPECT_EQ(load32(entry() + 80), 1u);
    EXPECT_EQ(applied, candidate(0));
    EXPECT_EQ(words(candidate(0) + 20, 3), (std::vector<uint32_t>{fw(100.0f), 0u, fw(60.0f)}));
    // Kinds 1 and 2 reach the held-or-lane block: the hold point when held (kind 1 kept)...
    flags = Flags{};
    corner = true;
    EXPECT_EQ(decide(1), 1u);
    EXPECT_EQ(target.at(0), fw(1500.0f));
    // ...else the lane point with its kind set to n, F(0x2325EC) for a focus entry of group 6.
    corner = false;
    for (uint32_t group : {6u, 3u}) {
        store32(side_entry(0, 5) + 4, group);
        store32(entry() + 80, 2);
        EXPECT_EQ(decide(11), 2u);
        EXPECT_EQ(load32(kRecord + 12), 2u);
        const float k = group == 6 ? 240.0f : 150.0f;
        EXPECT_EQ(target.at(0), fw(static_cast<float>(200.0 + 1.0 * (k * 1.0))));  // r 1 on the lane
        EXPECT_EQ(target.at(2), fw(50.0f));
    }
    // New kind 3 through the lane-point block even when held.
    corner = true;
    flags.z_far = true;
    flags.deep = false;
    store32(side_entry(0, 5) + 4, 3);
    corner = false;
    EXPECT_EQ(decide(7), 3u);
    EXPECT_EQ(target.at(2), fw(50.0f));
    // A run goes to the run-ahead decision with n.
    flags = Flags{};
    EXPECT_EQ(decide(7), 6u);
    EXPECT_EQ(calls.of(gva::MakeRunAheadDecision).at(0).word(3), 6u);
    EXPECT_EQ(calls.order().back(), gva::ApplyDecision);
}
}  // namespace
