// Group 1's kind-choosing handler as a transition table through the title's byte and jump tables
// (the test's and a permuted one): the five cases, kinds 1 and 13 past the tables to the general
// rule, the general rule (never 2; its weighted draw of 3 and 4 written into the first two
// records), the hand-over of a new 12 to 11 with 12 pending, and the record of each kind: the run
// direction and its quarter turn with the run-ahead decision for 4, the own position for 11, the
// lane point held to 720 or 144 (the near test asked again) and -1296 for the others, the target
// having been measured before the clamp. The match core's tests answer from the case's flags.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;
using namespace player_record;

constexpr GuestVa kKindBytes = 0x10925F, kKindCases = 0x10924B;
constexpr GuestVa kLaneSide = 0x108F11, kBehindTarget = 0x108F36, kPending = 0x108F54, kHold = 0x108F62,
                  kGeneral = 0x108F9F;
constexpr GuestVa kRunRecord = 0x00410600, kPointRecord = 0x00410300;

struct Flags {
    bool behind_target = false, behind_focus = false, lane_side = false, speed_b = true, speed = false,
         z_close = false, just_ahead = false, far_ahead = false, deep1260 = false, deep540 = false,
         occupied = false;
};

class Group1KindTest : public DecideBTest {
protected:
    void SetUp() override {
        DecideBTest::SetUp();
        // Kinds 2..12: 2 the lane side case, 3 and 12 the behind-target case, 4 the hold case, 11
        // the pending case, the others the general rule.
        write_jump_labels(kKindCases, {kLaneSide, kBehindTarget, kPending, kHold, kGeneral});
        write_jump_bytes(kKindBytes, {0, 1, 3, 4, 4, 4, 4, 4, 4, 2, 1});
        auto flag = [this](bool Flags::*f) { return [this, f](const GuestCall&) { return flags.*f ? 1u : 0u; }; };
        calls.fake(gva::IsBehindXBy, 4, [this](const GuestCall& c) {
            if (c.word(2) == fw(144.0f)) {
                behind_target_x = guest_load<float>(c.word(1));
                return flags.behind_target ? 1u : 0u;
            }
            return flags.just_ahead ? 1u : 0u;
        });
        calls.fake(gva::IsBehindX, 3, flag(&Flags::behind_focus));
        calls.fake(gva::IsZScaledAbove, 4, [this](const GuestCall&) {
            if (!lane_side_answers.empty()) {
                const bool v = lane_side_answers.front();
                lane_side_answers.pop_front();
                return v ? 1u : 0u;
            }
            return flags.lane_side ? 1u : 0u;
        });
        calls.fake(gva::PlayerSpeedAboveB, 2, flag(&Flags::speed_b));
        calls.fake(gva::PlayerSpeedAbove, 2, flag(&Flags::speed));
        calls.fake(gva::IsZDistanceBelow, 3, flag(&Flags::z_close));
        calls.fake(gva::IsAheadXBy, 4, flag(&Flags::far_ahead));
        // The depth tests answer from the flags; the clamp's own test as the match core does.
        calls.fake(gva::IsXScaledAbove, 3, [this](const GuestCall& c) {
            if (c.word(1) == fw(1260.0f)) return flags.deep1260 ? 1u : 0u;
            if (c.word(1) == fw(540.0f)) return flags.deep540 ? 1u : 0u;
            return guest_load<float>(c.word(0)) * f32_from_bits(c.word(2)) > f32_from_bits(c.word(1)) ? 1u : 0u;
        });
        calls.fake(gva::SidePlayerInEllipse, 4, flag(&Flags::occupied));
        pick.install(calls);
        calls.fake(gva::MakeRunAheadDecision, 4, [](const GuestCall& c) {
            store32(kRunRecord + 12, c.word(3));  // as the real one does
            return kRunRecord;
        });
        calls.fake(gva::PickPointDecision3, 4, [this](const GuestCall& c) {
            point = words(c.word(3), 3);
            return kPointRecord;
        });
        calls.fake(gva::ApplyDecision, 2, [this](const GuestCall& c) {
            applied = c.word(1);
            applied_kind = load32(c.word(1) + 12);
            return 0u;
        });
        guest_store<float>(entry() + 12, -40.0f);
        set_position(player(5), -300.0f, 0.0f, 40.0f);  // the focus player
        set_position(player(2), -250.0f, 0.0f, 100.0f);
    }
    static GuestVa entry() { return side_entry(0, 2); }
    // Runs the handler from the current kind; the new kind as applied.
    uint32_t decide(uint32_t kind) {
        calls.clear();
        pick.counts.clear();
        store32(entry() + 76, kind);
        call_guest_v(gva::SupportPointHandler1B, {entry(), side_record(0), side_entry(0, 5)});
        return applied_kind;
    }

    Flags flags;
    std::deque<bool> lane_side_answers;
    ScriptedPick pick;
    float behind_target_x = NAN;
    std::vector<uint32_t> point;
    GuestVa applied = 0;
    uint32_t applied_kind = 0;
};

TEST_F(Group1KindTest, TheCasesOfTheTables) {
    struct Case {
        uint32_t kind;
        Flags f;
        int32_t hold_before;
        uint32_t expect;
        int32_t repeat_after;  // -5: untouched
        int32_t hold_after;
    };
    auto with = [](auto edit) {
        Flags f;
        edit(f);
        return f;
    };
    const Case cases[] = {
        {2, with([](Flags& f) { f.lane_side = true; }), 0, 2, -5, 0},
        {2, with([](Flags&) {}), 0, 3, 1, 0},
        {3, with([](Flags& f) { f.behind_target = true; }), 0, 2, -5, 0},
        {3, with([](Flags&) {}), 0, 12, -5, 0},                                     // speedAboveB: no hand-over
        {12, with([](Flags& f) { f.speed_b = false; }), 0, 11, -5, 0},              // hand-over
        {12, with([](Flags& f) { f.speed_b = false; f.z_close = true; f.just_ahead = true; }), 0, 12, -5, 0},
        {11, with([](Flags&) {}), 0, 7, -5, 0},                                     // the pending kind
        {4, with([](Flags&) {}), 2, 4, -5, 2},                                      // held
        {4, with([](Flags& f) { f.far_ahead = true; }), 2, 11, -5, 0},             // 12 from a current 4
        {4, with([](Flags& f) { f.deep1260 = true; }), 3, 11, -5, 0},
        {4, with([](Flags& f) { f.occupied = true; }), 1, 11, -5, 0},
        {4, with([](Flags& f) { f.lane_side = true; f.just_ahead = true; }), 0, 4, -5, 2},  // general
    };
    for (const Case& c : cases) {
        flags = c.f;
        store32(entry() + 80, 7);
        store32(entry() + 104, static_cast<uint32_t>(c.hold_before));
        store32(entry() + 108, static_cast<uint32_t>(-5));
        EXPECT_EQ(decide(c.kind), c.expect) << c.kind;
        EXPECT_EQ(static_cast<int32_t>(load32(entry() + 108)), c.repeat_after) << c.kind;
        EXPECT_EQ(static_cast<int32_t>(load32(entry() + 104)), c.hold_after) << c.kind;
        EXPECT_EQ(load32(entry() + 80), c.expect == 11 ? 12u : 7u) << c.kind;
    }
}

TEST_F(Group1KindTest, TheGeneralRuleNeverGivesTwo) {
    struct Case {
        Flags f;
        uint32_t draw;  // the slot the pick returns, when it draws
        uint32_t expect;
        int32_t hold;   // -5: untouched
    };
    auto with = [](auto edit) {
        Flags f;
        edit(f);
        return f;
    };
    const Case cases[] = {
        {with([](Flags& f) { f.far_ahead = true; f.behind_focus = true; }), 0, 12, -5},
        {with([](Flags& f) { f.deep1260 = true; }), 0, 12, -5},
        {with([](Flags& f) { f.behind_focus = true; }), 0, 3, -5},
        {with([](Flags& f) { f.behind_focus = true; f.lane_side = true; f.occupied = true; }), 0, 3, -5},
        {with([](Flags& f) { f.behind_focus = true; f.lane_side = true; f.deep540 = true; }), 0, 3, -5},
        {with([](Flags& f) { f.behind_focus = true; f.lane_side = true; }), 1, 4, 4},
        {with([](Flags& f) { f.behind_focus = true; f.lane_side = true; }), 0, 3, -5},
        {with([](Flags& f) { f.just_ahead = true; f.lane_side = true; }), 0, 4, 2},
        {with([](Flags& f) { f.just_ahead = true; f.lane_side = true; f.occupied = true; }), 0, 12, -5},
        {with([](Flags& f) { f.lane_side = true; }), 0, 4, 1},
        {with([](Flags& f) { f.lane_side = true; f.speed = true; }), 0, 12, -5},
        {with([](Flags&) {}), 0, 12, -5},
    };
    for (uint32_t kind : {1u, 13u, 6u, 0u}) {  // 1 and 13 pass the tables by; 6 reaches the general case
        for (const Case& c : cases) {
            flags = c.f;
            store32(entry() + 104, static_cast<uint32_t>(-5));
            store32(entry() + 108, static_cast<uint32_t>(-5));
            pick.slots.clear();
            pick.scores.clear();
            pick.queue({c.draw});
            EXPECT_EQ(decide(kind), c.expect) << kind;
            EXPECT_EQ(static_cast<int32_t>(load32(entry() + 104)), c.hold) << kind;
            EXPECT_EQ(static_cast<int32_t>(load32(entry() + 108)), -5);  // kind 3 here keeps the repeat count
            const bool drew = c.f.behind_focus && c.f.lane_side && !c.f.occupied && !c.f.deep540 && !c.f.far_ahead;
            EXPECT_EQ(pick.counts, drew ? std::vector<uint32_t>{2} : std::vector<uint32_t>{});
            if (drew) {
                EXPECT_EQ(pick.scores.at(0), (std::vector<uint32_t>{0xC0000000u, 0x40800000u}));
                EXPECT_EQ(load32(candidate(0) + 12), 3u);
                EXPECT_EQ(load32(candidate(1) + 12), 4u);
            }
        }
    }
}

TEST_F(Group1KindTest, APermutedJumpTable) {
    write_jump_labels(kKindCases, {kGeneral, kHold, kPending, kBehindTarget, kLaneSide});
    store32(entry() + 80, 7);
    flags.lane_side = true;
    EXPECT_EQ(decide(2), 4u);   // byte 0: now the general rule, a run (not the lane side case's 2)
    EXPECT_EQ(decide(11), 7u);  // byte 2: still the pending case
    flags = Flags{};
    flags.behind_target = true;
    EXPECT_EQ(decide(4), 2u);  // byte 3: now the behind-target case
}

TEST_F(Group1KindTest, TheRecordOfEachKind) {
    // Kind 4: the run direction towards the lane and ahead, normalised; its quarter turn (z, 0, -x).
    flags.lane_side = true;
    flags.just_ahead = true;
    store32(entry() + 1176 + 12, fw(7.0f));
    ASSERT_EQ(decide(6), 4u);
    EXPECT_EQ(applied, kRunRecord);
    EXPECT_EQ(calls.of(gva::MakeRunAheadDecision).at(0).words,
              (std::vector<uint32_t>{entry(), side_record(0), side_entry(0, 5), 4}));
    // Lane z: the factor at 0x231228 gives u = -1.0 for a focus player at z 40 > 0, s +1.0: no shift.
    const double rx = 90.0, rz = 40.0 - 100.0;
    const std::vector<uint32_t> rd = words(entry() + 1176, 3);
    EXPECT_NEAR(f32_from_bits(rd[0]), rx / std::sqrt(rx * rx + rz * rz), 1e-3);
    EXPECT_NEAR(f32_from_bits(rd[2]), rz / std::sqrt(rx * rx + rz * rz), 1e-3);
    EXPECT_EQ(rd[1], 0u);
    EXPECT_EQ(words(entry() + 1192, 3), (std::vector<uint32_t>{rd[2], 0u, rd[0] ^ 0x80000000u}));

    // Kind 11: the first record aimed at the own position.
    flags = Flags{};
    flags.speed_b = false;
    fill_pattern(candidate(0) + 20, 16);
    ASSERT_EQ(decide(3), 11u);
    EXPECT_EQ(applied, candidate(0));
    EXPECT_EQ(words(candidate(0) + 20, 4), (std::vector<uint32_t>{fw(-250.0f), 0u, fw(100.0f), 0x5EED000Cu}));

    // The others: T clamped after the behind-target test, with the near test asked again.
    struct Case {
        float fx;
        bool first_near, second_near;
        float x;  // the clamped x
    };
    for (const Case& c : {Case{600.0f, false, true, NAN}, Case{600.0f, true, false, 144.0f},
                          Case{2000.0f, false, true, 720.0f}, Case{-1500.0f, false, false, -1296.0f}}) {
        flags = Flags{};
        flags.behind_target = true;
        lane_side_answers = {c.first_near, c.second_near};
        set_position(player(5), c.fx, 0.0f, 400.0f);  // far from the lane: t the floor 0.2
        ASSERT_EQ(decide(3), 2u);
        EXPECT_EQ(applied, kPointRecord);
        EXPECT_EQ(load32(kPointRecord + 12), 2u);
        const float unclamped = static_cast<float>(c.fx - 180.0 * double(f32_from_bits(0x3E4CCCCD)));
        EXPECT_EQ(fw(behind_target_x), fw(unclamped)) << c.fx;
        EXPECT_EQ(point.at(0), fw(std::isnan(c.x) ? unclamped : c.x)) << c.fx;  // NaN: within the band
        EXPECT_EQ(calls.count(gva::IsZScaledAbove), 2u);
    }
}
}  // namespace
