// The three group 4 handlers over the title's two tables each (the test's and a permuted one),
// with the match core's tests answering from the case's flags: the measurements in their order
// with 4A's search asked only beyond -288 and the strict z edges of the real test; stage 1 (the
// base kind, the pending kind, a held kind kept unless the lane-side test with equal signs or a
// stop condition ends it, kind 3 while its repeat count lasts, kinds outside 1..11 to stage 2);
// stage 2's rule orders with their pickers, hold and repeat counts, each run aimed with the
// record's turn sign and kind; stage 3's hand-over and circle; stage 4's records: standing, the
// lane points with their factors and floors, the repeat count, the run ahead, 4C's fixed point
// and its kind-3 target.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;
using namespace player_record;

constexpr uint32_t kPlus = 0x3F800000, kMinus = 0xBF800000;
constexpr GuestVa kRunRecord = 0x00410600, kCircleRecord = 0x00410660;
GuestVa lane_run_record(uint32_t i) { return 0x00410700 + 48 * i; }
GuestVa point_record(uint32_t k) { return 0x00410800 + 48 * k; }

struct Flags {
    bool focus_beyond288 = true, nearest = false, own_ahead = false, behind288 = false, behind108 = false,
         behind_target = false, behind_focus = false, ahead216 = false, ahead360 = false, ahead288 = false,
         ahead504 = false, far_z = false, dz129 = false, dz302 = false, z_near = false, off_lane = false,
         focus_slow = false, corner = false, deep = false, z_side = true;
    uint32_t side_sign = kPlus;
};

struct Handler {
    GuestVa va;
    GuestVa keep_bytes, keep_cases;
    GuestVa keep_labels[5];  // base, pending, hold, repeat 3, stage 2
    GuestVa build_bytes, build_cases;
    uint32_t build_first;
    std::vector<GuestVa> build_labels;
    std::vector<uint8_t> build_map;  // codes from build_first
};
// Stage 1 maps kinds 1..11: 1, 2, 7..10 to stage 2, 3 to the repeat, 4 and 6 to the hold, 5 to
// the base kind, 11 to the pending kind.
const std::vector<uint8_t> kKeepMap = {4, 4, 3, 2, 0, 2, 4, 4, 4, 4, 1};
const Handler k4A{gva::SupportPointHandler4A, 0x10A4F1, 0x10A4DD, {0x10A1D4, 0x10A1E0, 0x10A1EE, 0x10A230, 0x10A24E},
                  0x10A50C, 0x10A4FC, 3, {0x10A3A7, 0x10A3D2, 0x10A3EA, 0x10A4AE}, {1, 3, 2, 3, 2, 2, 2, 2, 0}};
const Handler k4B{gva::SupportPointHandler4B, 0x10ACA0, 0x10AC8C, {0x10A814, 0x10A81F, 0x10A82D, 0x10A87B, 0x10A899},
                  0x10ACBF, 0x10ACAB, 1, {0x10AAB6, 0x10AAE1, 0x10AB81, 0x10AB99, 0x10AC5D},
                  {1, 3, 2, 4, 3, 4, 3, 3, 3, 3, 0}};
const Handler k4C{gva::SupportPointHandler4C, 0x10B477, 0x10B463, {0x10AFD5, 0x10AFE1, 0x10AFEF, 0x10B03D, 0x10B05B},
                  0x10B492, 0x10B482, 3, {0x10B239, 0x10B264, 0x10B3D8, 0x10B434}, {2, 3, 1, 3, 1, 1, 1, 1, 0, 1}};
const Handler* const kHandlers[3] = {&k4A, &k4B, &k4C};

class Group4Test : public DecideBTest {
protected:
    void SetUp() override {
        DecideBTest::SetUp();
        for (const Handler* h : kHandlers) {
            write_jump_labels(h->keep_cases, std::vector<GuestVa>(std::begin(h->keep_labels), std::end(h->keep_labels)));
            write_jump_bytes(h->keep_bytes, kKeepMap);
            write_jump_labels(h->build_cases, h->build_labels);
            write_jump_bytes(h->build_bytes, h->build_map);
        }
        auto by = [this](bool Flags::*f) { return [this, f](const GuestCall&) { return flags.*f ? 1u : 0u; }; };
        calls.fake(gva::IsXScaledAbove, 3, [this](const GuestCall& c) {
            if (c.word(1) == fw(-288.0f)) return flags.focus_beyond288 ? 1u : 0u;
            if (c.word(1) == fw(1224.0f)) return flags.deep ? 1u : 0u;
            return guest_load<float>(c.word(0)) * f32_from_bits(c.word(2)) > f32_from_bits(c.word(1)) ? 1u : 0u;
        });
        calls.fake(gva::NearestSideEntryTo, 4, [this](const GuestCall&) { return flags.nearest ? 2u : 7u; });
        calls.fake(gva::IsAheadX, 3, by(&Flags::own_ahead));
        calls.fake(gva::IsBehindX, 3, by(&Flags::behind_focus));
        calls.fake(gva::IsBehindXBy, 4, [this](const GuestCall& c) {
            const float m = f32_from_bits(c.word(2));
            return (m == -288.0f ? flags.behind288 : m == -108.0f ? flags.behind108 : flags.behind_target) ? 1u : 0u;
        });
        calls.fake(gva::IsAheadXBy, 4, [this](const GuestCall& c) {
            const float m = f32_from_bits(c.word(2));
            return (m == 216.0f ? flags.ahead216 : m == 360.0f ? flags.ahead360 : m == 288.0f ? flags.ahead288 : flags.ahead504)
                       ? 1u : 0u;
        });
        calls.fake(gva::IsZDistanceBelow, 3, [this](const GuestCall& c) {
            if (c.word(2) == 0x442CCCCD) return flags.far_z ? 0u : 1u;
            return (c.word(2) == 0x43019999 ? flags.dz129 : flags.dz302) ? 1u : 0u;
        });
        calls.fake(gva::IsZNear, 4, by(&Flags::z_near));
        calls.fake(gva::PlayerSpeedAbove, 2, by(&Flags::focus_slow));
        calls.fake(gva::PlayerInWideEndZone, 1, by(&Flags::corner));
        calls.fake(gva::IsZScaledAbove, 4, by(&Flags::z_side));
        calls.fake_f(gva::SignOfField1184, 2, [this](const GuestCall&) { return double(f32_from_bits(flags.side_sign)); });
        const GuestVa pickers[3] = {gva::PickLaneRunA, gva::PickLaneRunB, gva::PickLaneRunC};
        for (uint32_t i = 0; i < 3; ++i)
            calls.fake(pickers[i], 3, [this, i](const GuestCall&) {
                store32(lane_run_record(i) + 12, run_kind);
                store32(lane_run_record(i) + 44, kMinus);
                return lane_run_record(i);
            });
        calls.fake(gva::AimRunDirection, 5);
        calls.fake(gva::MakeRunAheadDecision, 4, [](const GuestCall& c) {
            store32(kRunRecord + 12, c.word(3));
            return kRunRecord;
        });
        const GuestVa points[3] = {gva::PickPointDecision1, gva::PickPointDecision2, gva::PickPointDecision3};
        for (uint32_t k = 1; k <= 3; ++k)
            calls.fake(points[k - 1], 4, [this, k](const GuestCall& c) {
                target = words(c.word(3), 3);
                store32(point_record(k) + 12, k);
                return point_record(k);
            });
        calls.fake(gva::PickFocusCircleTarget, 6, [](const GuestCall&) {
            store32(kCircleRecord + 12, 1);
            return kCircleRecord;
        });
        calls.fake(gva::ApplyDecision, 2, [this](const GuestCall& c) {
            applied = c.word(1);
            applied_kind = load32(c.word(1) + 12);
            return 0u;
        });
        guest_store<float>(entry() + 12, -40.0f);  // the lane at z 40, its sign +1.0
        set_position(player(5), -100.0f, 0.0f, 40.0f);
    }
    static GuestVa entry() { return side_entry(0, 2); }
    void place_own() { set_position(player(2), 0.0f, 0.0f, flags.off_lane ? 300.0f : 60.0f); }
    uint32_t decide(const Handler& h, uint32_t kind) {
        calls.clear();
        place_own();
        store32(entry() + 76, kind);
        call_guest_v(h.va, {entry(), side_record(0), side_entry(0, 5)});
        return applied_kind;
    }
    // The routine among the pickers and builders the last decision called.
    GuestVa built_by() const {
        for (const GuestCall& c : calls.calls())
            for (GuestVa v : {gva::PickLaneRunA, gva::PickLaneRunB, gva::PickLaneRunC, gva::MakeRunAheadDecision,
                              gva::PickPointDecision1, gva::PickPointDecision2, gva::PickPointDecision3,
                              gva::PickFocusCircleTarget})
                if (c.va == v && v != gva::PickLaneRunA && v != gva::PickLaneRunB && v != gva::PickLaneRunC) return v;
        return 0;
    }
    GuestVa run_picker() const {
        for (const GuestCall& c : calls.calls())
            if (c.va == gva::PickLaneRunA || c.va == gva::PickLaneRunB || c.va == gva::PickLaneRunC) return c.va;
        return 0;
    }
    Flags flags;
    uint32_t run_kind = 6;
    std::vector<uint32_t> target;
    GuestVa applied = 0;
    uint32_t applied_kind = 0;
};

TEST_F(Group4Test, MeasurementsInTheirOrder) {
    auto order = [this](const Handler& h) {
        decide(h, 0);
        std::vector<uint32_t> out;  // the tests asked, with their distinguishing argument
        for (const GuestCall& c : calls.calls()) {
            if (c.va == gva::IsBehindXBy || c.va == gva::IsAheadXBy) out.push_back(c.word(2));
            else if (c.va == gva::IsXScaledAbove) out.push_back(c.word(1));
            else if (c.va == gva::IsZDistanceBelow) out.push_back(c.word(2));
            else if (c.va == gva::NearestSideEntryTo || c.va == gva::IsAheadX || c.va == gva::IsBehindX ||
                     c.va == gva::IsZNear || c.va == gva::PlayerSpeedAbove || c.va == gva::PlayerInWideEndZone ||
                     c.va == gva::SignOfField1184)
                out.push_back(c.va);
            if (c.va == gva::PickLaneRunA || c.va == gva::PickLaneRunB || c.va == gva::PickLaneRunC) break;
        }
        return out;
    };
    const uint32_t m288 = fw(-288.0f), d691 = 0x442CCCCD, d129 = 0x43019999, d302 = 0x43973333, x1224 = fw(1224.0f);
    EXPECT_EQ(order(k4A), (std::vector<uint32_t>{gva::SignOfField1184, m288, gva::NearestSideEntryTo, gva::IsAheadX, m288,
                                                 d691, gva::IsZNear, d129, x1224}));
    flags.focus_beyond288 = false;  // 4A asks the search only for a focus player beyond -288
    EXPECT_EQ(order(k4A), (std::vector<uint32_t>{gva::SignOfField1184, m288, gva::IsAheadX, m288, d691, gva::IsZNear,
                                                 d129, x1224}));
    EXPECT_EQ(order(k4B), (std::vector<uint32_t>{gva::SignOfField1184, fw(-108.0f), m288, fw(216.0f), fw(360.0f),
                                                 gva::NearestSideEntryTo, gva::IsZNear, d129, d302, d691,
                                                 gva::PlayerSpeedAbove, x1224}));
    EXPECT_EQ(order(k4C), (std::vector<uint32_t>{gva::SignOfField1184, fw(-144.0f), gva::IsBehindX, fw(288.0f),
                                                 fw(504.0f), gva::NearestSideEntryTo, gva::IsZNear, d129, d302, d691,
                                                 gva::PlayerSpeedAbove, gva::PlayerInWideEndZone, x1224}));
}

TEST_F(Group4Test, TheRealZTestsEdges) {
    // With the match core's own test: 691.2 apart is far, 129.59999 and 302.4 apart are not near.
    calls.fake(gva::IsZDistanceBelow, 3, [](const GuestCall& c) {
        guest::HostRoutine rt;
        const float d = std::fabs(guest_load<float>(c.word(0) + 8) - guest_load<float>(c.word(1) + 8));
        return d < f32_from_bits(c.word(2)) ? 1u : 0u;
    });
    // 4C, no earlier rule: far in z gives kind 3 with a repeat of 3.
    set_position(player(5), -100.0f, 0.0f, 60.0f + f32_from_bits(0x442CCCCD));
    decide(k4C, 0);
    EXPECT_EQ(applied_kind, 3u);
    EXPECT_EQ(load32(entry() + 108), 2u);  // 3, used once by the record
    // 129.59999 apart is not within: behind the focus player, the run picks B, not A.
    flags.behind_focus = true;
    set_position(player(5), 100.0f, 0.0f, 60.0f + f32_from_bits(0x43019999));
    decide(k4C, 0);
    EXPECT_EQ(run_picker(), gva::PickLaneRunB);
    // 302.4 apart is not within: ahead, the run picks C, not B.
    flags.behind_focus = false;
    set_position(player(5), -100.0f, 0.0f, 60.0f + f32_from_bits(0x43973333));
    decide(k4C, 0);
    EXPECT_EQ(run_picker(), gva::PickLaneRunC);
}

TEST_F(Group4Test, StageOneKeepsOrHandsOn) {
    for (const Handler* h : kHandlers) {
        const bool is_b = h == &k4B;
        // The base kind: kind 5 reaches it (4B: 2, its focus entry not of group 6).
        flags = Flags{};
        EXPECT_EQ(decide(*h, 5), is_b ? 2u : 1u) << h->va;
        EXPECT_EQ(run_picker(), 0u);
        // The pending kind (kind 11): 7, built as a lane point.
        store32(entry() + 80, 7);
        decide(*h, 11);
        EXPECT_EQ(run_picker(), 0u) << h->va;
        // A held run (kind 4 with holdCount 2) stays...
        store32(entry() + 104, 2);
        EXPECT_EQ(decide(*h, 4), 4u) << h->va;
        EXPECT_EQ(built_by(), gva::MakeRunAheadDecision);
        // ...unless a stop condition holds or the lane-side test finds equal signs: then stage 2.
        std::vector<bool Flags::*> stops = {&Flags::deep, &Flags::off_lane};
        if (h == &k4B) stops.push_back(&Flags::ahead360);
        if (h == &k4C) stops.push_back(&Flags::ahead504);
        for (bool Flags::*stop : stops) {
            flags = Flags{};
            flags.*stop = true;
            store32(entry() + 104, 2);
            decide(*h, 4);
            // Stage 2: a new run, or (deep, far ahead) the base kind, handed over after the run.
            EXPECT_TRUE(run_picker() != 0 || applied_kind == 11u) << h->va;
        }
        flags = Flags{};
        flags.z_near = true;
        store32(entry() + 104, 2);
        decide(*h, 4);
        EXPECT_NE(run_picker(), 0u) << h->va;
        flags.side_sign = kMinus;  // unequal signs keep the run
        store32(entry() + 104, 2);
        EXPECT_EQ(decide(*h, 4), 4u);
        EXPECT_EQ(load32(entry() + 104), 2u);
        // Kind 3 stays while its repeat count lasts.
        flags = Flags{};
        store32(entry() + 108, 2);
        EXPECT_EQ(decide(*h, 3), 3u) << h->va;
        EXPECT_EQ(load32(entry() + 108), 1u);  // counted down by stage 4
        store32(entry() + 108, 0);
        decide(*h, 3);
        EXPECT_NE(run_picker(), 0u) << h->va;  // stage 2
        // Kinds outside 1..11 go to stage 2.
        for (uint32_t k : {0u, 12u, 0xFFFFFFFFu}) {
            decide(*h, k);
            EXPECT_NE(run_picker(), 0u) << h->va << " " << k;
        }
    }
}

TEST_F(Group4Test, APermutedFirstTable) {
    // Kind 5 now reaches the repeat case (kind 5 is not 3: stage 2) and kind 3 the base kind.
    std::vector<uint8_t> permuted = kKeepMap;
    permuted[2] = 0;
    permuted[4] = 3;
    write_jump_bytes(k4A.keep_bytes, permuted);
    EXPECT_EQ(decide(k4A, 3), 1u);
    decide(k4A, 5);
    EXPECT_EQ(run_picker(), gva::PickLaneRunB);
}

TEST_F(Group4Test, StageTwoRuleOrders) {
    struct Case {
        const Handler* h;
        Flags f;
        uint32_t current;   // the current kind (stage 1 sends 1 and 7 to stage 2)
        uint32_t code;      // the kind built (run: the picker's kind)
        GuestVa picker;     // 0: no run
        int32_t hold, repeat;  // -5: untouched
    };
    auto with = [](auto edit) {
        Flags f;
        edit(f);
        return f;
    };
    const Case cases[] = {
        // 4A: nearestLane, ahead or deep: 1; behind 288: 3 once; far: 3 three times; else a run, hold 3.
        {&k4A, with([](Flags& f) { f.own_ahead = true; f.behind288 = true; }), 7, 1, 0, -5, -5},
        {&k4A, with([](Flags& f) { f.deep = true; }), 7, 1, 0, -5, -5},
        {&k4A, with([](Flags& f) { f.behind288 = true; f.far_z = true; }), 7, 3, 0, -5, 0},  // repeat 1, used once
        {&k4A, with([](Flags& f) { f.far_z = true; }), 7, 3, 0, -5, 2},
        {&k4A, with([](Flags& f) { f.dz129 = true; }), 7, 6, gva::PickLaneRunA, 3, -5},
        {&k4A, with([](Flags&) {}), 7, 6, gva::PickLaneRunB, 3, -5},
        // 4B.
        {&k4B, with([](Flags& f) { f.ahead360 = true; f.far_z = true; }), 7, 2, 0, -5, -5},
        {&k4B, with([](Flags& f) { f.focus_slow = true; }), 7, 2, 0, -5, -5},
        {&k4B, with([](Flags& f) { f.focus_slow = true; f.behind108 = true; }), 7, 6, gva::PickLaneRunB, 3, -5},
        {&k4B, with([](Flags& f) { f.far_z = true; }), 7, 3, 0, -5, 2},
        {&k4B, with([](Flags& f) { f.behind108 = true; f.behind288 = true; }), 7, 3, 0, -5, 0},
        {&k4B, with([](Flags& f) { f.behind108 = true; f.dz129 = true; }), 7, 6, gva::PickLaneRunA, 3, -5},
        {&k4B, with([](Flags& f) { f.ahead216 = true; f.dz302 = true; }), 7, 6, gva::PickLaneRunA, 2, -5},
        {&k4B, with([](Flags& f) { f.dz302 = true; }), 7, 6, gva::PickLaneRunB, 2, -5},
        {&k4B, with([](Flags&) {}), 7, 6, gva::PickLaneRunC, 2, -5},
        // 4C: the corner zone among the first rule's causes; behind both focus and target: 3 once.
        {&k4C, with([](Flags& f) { f.corner = true; f.far_z = true; }), 7, 1, 0, -5, -5},
        {&k4C, with([](Flags& f) { f.ahead504 = true; }), 7, 1, 0, -5, -5},
        {&k4C, with([](Flags& f) { f.focus_slow = true; }), 7, 1, 0, -5, -5},
        {&k4C, with([](Flags& f) { f.far_z = true; }), 7, 3, 0, -5, 2},
        {&k4C, with([](Flags& f) { f.behind_focus = true; f.behind_target = true; }), 7, 3, 0, -5, 0},
        {&k4C, with([](Flags& f) { f.behind_focus = true; f.focus_slow = true; }), 7, 6, gva::PickLaneRunB, 3, -5},
        {&k4C, with([](Flags& f) { f.behind_focus = true; f.dz129 = true; }), 7, 6, gva::PickLaneRunA, 3, -5},
        {&k4C, with([](Flags& f) { f.ahead288 = true; }), 7, 6, gva::PickLaneRunA, 2, -5},
        {&k4C, with([](Flags&) {}), 7, 6, gva::PickLaneRunC, 2, -5},
    };
    for (const Case& c : cases) {
        flags = c.f;
        store32(entry() + 104, static_cast<uint32_t>(-5));
        store32(entry() + 108, static_cast<uint32_t>(-5));
        const uint32_t got = decide(*c.h, c.current);
        EXPECT_EQ(got, c.code) << c.h->va << " case " << (&c - cases);
        EXPECT_EQ(run_picker(), c.picker) << c.h->va << " case " << (&c - cases);
        if (c.hold != -5) {
            EXPECT_EQ(static_cast<int32_t>(load32(entry() + 104)), c.hold);  // the faked run-ahead uses none
        }
        if (c.repeat != -5) {
            EXPECT_EQ(static_cast<int32_t>(load32(entry() + 108)), c.repeat);
        }
        if (c.picker != 0) {
            const GuestCall aim = calls.of(gva::AimRunDirection).at(0);
            EXPECT_EQ(aim.word(3), kMinus);
            EXPECT_EQ(aim.word(4), run_kind);
        }
    }
    // A far player in a run keeps the base kind (4B, 4C), which the hand-over then turns into 11.
    flags = Flags{};
    flags.far_z = true;
    for (const Handler* h : {&k4B, &k4C}) {
        store32(entry() + 104, 0);
        EXPECT_EQ(decide(*h, 6), 11u) << h->va;
        EXPECT_EQ(load32(entry() + 80), h == &k4B ? 2u : 1u);
    }
}

TEST_F(Group4Test, StageThreeHandOverAndCircle) {
    for (const Handler* h : kHandlers) {
        const uint32_t base = h == &k4B ? 2 : 1;
        // A base kind after a run: 11 with the base kind pending, even for the nearest entry.
        flags = Flags{};
        flags.nearest = true;
        flags.deep = true;  // ends the held run in stage 1
        store32(entry() + 104, 1);
        store32(entry() + 80, 0);
        EXPECT_EQ(decide(*h, 4), 11u) << h->va;
        EXPECT_EQ(applied, candidate(0));
        EXPECT_EQ(load32(entry() + 80), base);
        EXPECT_EQ(calls.count(gva::PickFocusCircleTarget), 0u);
        // Otherwise the nearest entry takes the circle with the band of its attack limits.
        for (uint32_t attack : {1u, 0u}) {
            store32(entry() + 88, attack);
            decide(*h, 7);
            EXPECT_EQ(applied, kCircleRecord) << h->va;
            const GuestCall c = calls.of(gva::PickFocusCircleTarget).at(0);
            EXPECT_EQ(c.word(3), attack == 1 ? fw(1080.0f) : 0x4469FFFFu);
            EXPECT_EQ(c.word(4), attack == 1 ? fw(-288.0f) : fw(-432.0f));
            EXPECT_EQ(c.word(5), fw(432.0f));
        }
        store32(entry() + 88, 0);
    }
}

TEST_F(Group4Test, StageFourRecords) {
    // The hold record: kind 11 at the own position in the first record.
    fill_pattern(candidate(0) + 20, 16);
    store32(entry() + 80, 11);
    decide(k4A, 11);  // the pending kind 11
    EXPECT_EQ(applied, candidate(0));
    EXPECT_EQ(words(candidate(0) + 20, 4), (std::vector<uint32_t>{0u, 0u, fw(60.0f), 0x5EED000Cu}));
    EXPECT_EQ(load32(candidate(0) + 12), 11u);

    // The lane points: the focus player at (-100, z) with the lane at 40, the factor floored.
    struct Case {
        const Handler* h;
        uint32_t code;   // given through the pending kind
        float fz;
        GuestVa picker;
        float x;
    };
    // 4A: k = 1 - 0.8 |d| / 300 floored to 0.5 below 0.5; x = -100 + 200 k (0x2325BC 200).
    // 4B block A (code 1): k = 1 - 2 |d| / 300 floored to 0.25 below 0x2320E8; block B: 1 - 3 |d| / 300,
    // 0.0 below zero; x = -100 + 160 k (0x2325D8 160). 4C: 1 - 3 |d| / 300 floored to 0.2 below
    // 0.25; x = -100 + 200 k.
    const Case cases[] = {
        {&k4A, 1, 40.0f, gva::PickPointDecision1, 100.0f},
        {&k4A, 5, 40.0f + 187.5f, gva::PickPointDecision3, -100.0f + 200.0f * 0.5f},   // k 0.5 exactly: kept
        {&k4A, 5, 40.0f + 300.0f, gva::PickPointDecision3, -100.0f + 200.0f * 0.5f},   // floored
        {&k4B, 1, 40.0f + 75.0f, gva::PickPointDecision1, -100.0f + 160.0f * 0.5f},
        {&k4B, 1, 40.0f + 120.0f, gva::PickPointDecision1, -100.0f + 160.0f * 0.25f},  // 0.2 below 0.25
        {&k4B, 2, 40.0f + 50.0f, gva::PickPointDecision2, -100.0f + 160.0f * 0.5f},
        {&k4B, 5, 40.0f + 150.0f, gva::PickPointDecision3, -100.0f},                   // -0.5: 0.0
        {&k4C, 5, 40.0f + 50.0f, gva::PickPointDecision1, -100.0f + 200.0f * 0.5f},
        {&k4C, 5, 40.0f + 100.0f, gva::PickPointDecision1, -100.0f + 200.0f * 0.2f},   // 0.0: 0.2
    };
    for (const Case& c : cases) {
        flags = Flags{};
        set_position(player(5), -100.0f, 0.0f, c.fz);
        store32(entry() + 80, c.code);
        decide(*c.h, 11);
        EXPECT_EQ(built_by(), c.picker) << c.h->va << " " << c.fz;
        EXPECT_EQ(target.at(0), fw(c.x)) << c.h->va << " " << c.fz;
        EXPECT_EQ(target.at(2), fw(40.0f));
    }
}

TEST_F(Group4Test, TheThirdHandlersPointBlockAndKindThreeTarget) {
    // The fixed point: attack limits 1, the third formation word below 3, and the corner zone or
    // phase 5 with ball mode 6 (the phase asked only without the corner zone).
    struct Case {
        uint32_t attack;
        int32_t word3;
        bool corner;
        uint32_t phase, mode;
        bool fixed;
        bool phase_asked;
    };
    for (const Case& c : {Case{1, 2, true, 0, 0, true, false}, Case{1, 2, false, 5, 6, true, true},
                          Case{1, 2, false, 5, 7, false, true}, Case{1, 2, false, 4, 6, false, true},
                          Case{1, 3, true, 5, 6, false, false}, Case{0, 2, true, 5, 6, false, false},
                          Case{1, -1, true, 0, 0, true, false}}) {
        flags = Flags{};
        flags.corner = c.corner;
        store32(entry() + 88, c.attack);
        store32(side_record(0) + 52, static_cast<uint32_t>(c.word3));
        store32(kMatchPhase, c.phase);
        store32(kBallMode, c.mode);
        store32(entry() + 80, 5);
        calls.fake(gva::GetMatchPhase, 0, [c](const GuestCall&) { return c.phase; });
        decide(k4C, 11);
        EXPECT_EQ(calls.count(gva::GetMatchPhase), c.phase_asked ? 1u : 0u) << c.attack << " " << c.word3;
        EXPECT_EQ(built_by(), gva::PickPointDecision1);
        if (c.fixed) {
            // (F(0x2325DC) dir, 0, F(0x2325E0) (dir u)), u the scaled side sign of the focus player.
            const double u = guest_load<float>(0x231228) * (1.0 * (0.0 - 40.0) > 0.0 ? 1.0 : -1.0);
            EXPECT_EQ(target, (std::vector<uint32_t>{fw(k(0x2325DC)), 0u, fw(static_cast<float>(k(0x2325E0) * u))}));
        } else {
            EXPECT_EQ(target.at(2), fw(40.0f)) << c.attack << " " << c.word3;  // the lane point
        }
    }
    // The kind-3 target: the first step's target (x -100 - 90 laneWeight) clamped, kind 3 written
    // into the picked record, the repeat count used once.
    store32(entry() + 88, 0);
    for (float fx : {-100.0f, 1200.0f}) {
        flags = Flags{};
        set_position(player(5), fx, 0.0f, 40.0f);
        store32(entry() + 80, 3);
        store32(entry() + 108, 2);
        store32(point_record(3) + 12, 0);
        decide(k4C, 11);
        EXPECT_EQ(built_by(), gva::PickPointDecision3);
        const float x = static_cast<float>(fx - 1.0 * k(0x23209C) * 1.0);  // on the lane: laneWeight 1.0
        EXPECT_EQ(target.at(0), fw(x > 935.99994f ? f32_from_bits(0x4469FFFF) : x));
        EXPECT_EQ(applied_kind, 3u);
        EXPECT_EQ(load32(entry() + 108), 1u);
    }
}
}  // namespace

namespace {
TEST_F(Group4Test, TheSecondHandlersBaseKindAndZSideTest) {
    // A focus entry of group 6 makes the base kind 1 (lane block A), any other 2 (block B).
    store32(side_entry(0, 5) + 4, 6);
    EXPECT_EQ(decide(k4B, 5), 1u);
    EXPECT_EQ(built_by(), gva::PickPointDecision1);
    store32(side_entry(0, 5) + 4, 5);
    EXPECT_EQ(decide(k4B, 5), 2u);
    EXPECT_EQ(built_by(), gva::PickPointDecision2);
    // Formation 1 with a group-5 focus player: the nearest entry keeps nearestLane only when the
    // z-side test holds; in any other formation the test is not asked.
    struct Case {
        uint32_t formation;
        bool z_side;
        bool circle;
        unsigned asked;
    };
    for (const Case& c : {Case{1, true, true, 1}, Case{1, false, false, 1}, Case{0, false, true, 0}}) {
        flags = Flags{};
        flags.nearest = true;
        flags.z_side = c.z_side;
        store32(side_record(0) + 4, c.formation);
        decide(k4B, 7);
        EXPECT_EQ(built_by() == gva::PickFocusCircleTarget, c.circle) << c.formation << " " << c.z_side;
        ASSERT_EQ(calls.count(gva::IsZScaledAbove), c.asked);
        if (c.asked != 0) {
            const GuestCall z = calls.of(gva::IsZScaledAbove).at(0);
            EXPECT_EQ(z.word(1), 0u);  // the limit 0.0
            // SignOfWord12 of the entry (laneOffset -40 times the factor -1.0 at 0x231228: +1.0).
            EXPECT_EQ(z.word(2), kPlus);
            EXPECT_EQ(z.word(3), fw(1.0f));
        }
    }
    store32(side_record(0) + 4, 0);
}
}  // namespace
