// The group 6 and 7 handlers as tables over their members: the hold tests in order (the wide end
// zone first in 6C and 7C, phase 6 and the flag in every member, also in phase 5 with ball mode 6;
// the deep and wide test of the others, strict at 935.99994, its side not computed when the first
// call fails) and the hold points; the slot-6 point from the own and the slot-6 player's sides,
// and with an empty slot the focus player's; group 6's lanes (the lead, the wide tests, the lane
// z rule, the side correction, 6C's forward branch) and group 7's (the flank, 7C's deep-focus rule
// comparing floats); the support point's weight, advance, clamp, line limit and picker.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;
using namespace player_record;

constexpr GuestVa kRecord1 = 0x00410300, kRecord2 = 0x00410340;
constexpr float kDeep = 935.99994f;

struct Member {
    GuestVa va;
    bool group7, corner_first, deep_wide, w_factor;
    float floor_limit, floor_value;
    int advance;  // 0: 130 dir; 1: 240 or 150 dir by the focus group; 2: 100 (0.25 dir)
    float bound;  // group 7's lane bound
};
const Member kMembers[6] = {
    {gva::SupportPointHandler6A, false, false, true, false, 0.6f, 0.8f, 0, 0.0f},
    {gva::SupportPointHandler6B, false, false, true, false, 0.5f, 0.75f, 1, 0.0f},
    {gva::SupportPointHandler6C, false, true, false, true, 0.5f, 0.75f, 2, 0.0f},
    {gva::SupportPointHandler7A, true, false, true, false, 0.6f, 0.8f, 0, 540.0f},
    {gva::SupportPointHandler7B, true, false, true, false, 0.5f, 0.75f, 1, f32_from_bits(0x43C26667)},
    {gva::SupportPointHandler7C, true, true, false, true, 0.5f, 0.75f, 2, f32_from_bits(0x43C26667)},
};

class Group67Test : public DecideBTest {
protected:
    void SetUp() override {
        DecideBTest::SetUp();
        calls.fake(gva::PlayerInWideEndZone, 1, [this](const GuestCall&) { return corner ? 1u : 0u; });
        calls.fake(gva::GetMatchPhase, 0, [this](const GuestCall&) { return phase; });
        calls.fake(gva::GetMatchSlot6, 0, [this](const GuestCall&) { return slot6; });
        calls.fake_f(gva::SideRearmostX, 1, [this](const GuestCall&) { return double(line); });
        for (GuestVa p : {gva::PickPointDecision1, gva::PickPointDecision2})
            calls.fake(p, 4, [this, p](const GuestCall& c) {
                target = words(c.word(3), 3);
                picker = p;
                return p == gva::PickPointDecision1 ? kRecord1 : kRecord2;
            });
        calls.fake(gva::ApplyDecision, 2);
        guest_store<float>(entry() + 12, -40.0f);  // flank +1.0 (-40 times -1.0 is not below zero)
        guest_store<float>(side_record(0) + 28, 20.0f);
    }
    static GuestVa entry() { return side_entry(0, 2); }
    void run(const Member& m, float fx, float fz, float ox, float oz) {
        calls.clear();
        set_position(player(5), fx, 0.0f, fz);
        set_position(player(2), ox, 0.0f, oz);
        call_guest_v(m.va, {entry(), side_record(0), side_entry(0, 5)});
    }
    // The scaled side sign: F(0x231228) times +1.0 when dir (0 - z) is above zero, else -1.0.
    static float side_sign(float z) { return static_cast<float>(double(k(0x231228)) * (0.0 - z > 0.0 ? 1.0 : -1.0)); }
    static std::vector<uint32_t> pair(float zs, float r) {
        const bool same = zs == r;
        return {fw(same ? k(0x2325DC) : k(0x2325FC)), 0u, fw(static_cast<float>((same ? k(0x2325E0) : k(0x232600)) * (1.0 * zs)))};
    }
    // The support point's x for the lane z, before the line limit.
    static float support_x(const Member& m, float fx, float fz, float z, uint32_t focus_group = 0) {
        const double abs = std::fabs(static_cast<float>(double(fz) - z));
        float t = static_cast<float>(1.0 - (m.w_factor ? abs * 0.8f : abs) / 300.0);
        if (t < m.floor_limit) t = m.floor_value;
        const double a = m.advance == 0 ? 130.0 : m.advance == 1 ? (focus_group == 6 ? 240.0 : 150.0) : 100.0 * 0.25;
        float x = static_cast<float>(fx + t * a);
        if (x > 1404.0f) x = 1404.0f;
        if (x < 180.0f) x = 180.0f;
        return x;
    }
    bool corner = false;
    uint32_t phase = 0, slot6 = 14;
    float line = 5000.0f;
    std::vector<uint32_t> target;
    GuestVa picker = 0;
};

TEST_F(Group67Test, HoldTestsInOrderAndTheHoldPoints) {
    for (const Member& m : kMembers) {
        const float flank = 1.0f;
        // The hold point of the member for the focus player at z 300 and the own player at z -200.
        const std::vector<uint32_t> hold = m.group7 ? pair(side_sign(300.0f), flank)
                                           : m.corner_first ? pair(side_sign(300.0f), 1e9f)  // 6C: the unequal form
                                                            : pair(side_sign(300.0f), side_sign(-200.0f));
        struct Case {
            bool corner;
            uint32_t phase, mode, flags;
            bool hold;
            unsigned phase_asked;
        };
        for (const Case& c : {Case{true, 0, 0, 0, m.corner_first, m.corner_first ? 0u : 2u},
                              Case{false, 6, 0, 0, true, 1}, Case{false, 0, 0, 0x08000000, true, 1},
                              Case{false, 5, 6, 0x08000000, true, 1}, Case{false, 0, 0, 0x04000000, false, 2}}) {
            corner = c.corner;
            phase = c.phase;
            store32(kBallMode, c.mode);
            store32(player(5) + kFlags, c.flags);
            run(m, 200.0f, 300.0f, 100.0f, -200.0f);
            EXPECT_EQ(calls.count(gva::GetMatchPhase), c.phase_asked) << m.va;
            if (c.hold) {
                EXPECT_EQ(target, hold) << m.va << " phase " << c.phase;
                EXPECT_EQ(picker, gva::PickPointDecision1);
            } else {
                EXPECT_NE(target, hold) << m.va;
            }
        }
        corner = false;
        phase = 0;
        store32(player(5) + kFlags, 0);
        store32(kBallMode, 0);
        // Deep and wide (6A, 6B, 7A, 7B): beyond 935.99994 and beyond 669.6 on its own side.
        run(m, 1000.0f, 700.0f, 100.0f, -200.0f);
        const std::vector<uint32_t> deep_hold = m.group7 ? pair(side_sign(700.0f), flank)
                                                : pair(side_sign(700.0f), side_sign(-200.0f));
        EXPECT_EQ(target == deep_hold, m.deep_wide) << m.va;
        // Exactly 935.99994 is not deep: the side is not asked for the wide test.
        run(m, kDeep, 700.0f, 100.0f, -200.0f);
        EXPECT_NE(target, deep_hold) << m.va;
        if (m.deep_wide) {
            unsigned wide_tests = 0;
            for (const GuestCall& c : calls.calls()) wide_tests += c.va == gva::IsZScaledAbove && c.word(1) == 0x44276666;
            EXPECT_EQ(wide_tests, 0u);
        }
        // Deep but not wide goes on.
        run(m, 1000.0f, 600.0f, 100.0f, -200.0f);
        EXPECT_EQ(picker, gva::PickPointDecision1);
    }
}

TEST_F(Group67Test, TheSlotSixPoint) {
    phase = 5;
    store32(kBallMode, 6);
    for (const Member& m : kMembers) {
        struct Case {
            uint32_t slot;
            float slot_z, own_z;
        };
        for (const Case& c : {Case{14, 300.0f, 100.0f}, Case{14, 300.0f, -100.0f}, Case{3, -50.0f, -100.0f},
                              Case{0xFFFFFFFF, 0.0f, -100.0f}}) {
            slot6 = c.slot;
            if (c.slot != 0xFFFFFFFF) set_position(player(c.slot), 900.0f, 0.0f, c.slot_z);
            run(m, 400.0f, 250.0f, 100.0f, c.own_z);
            // With the slot empty the focus player's position (z 250) stands in.
            const float zs = side_sign(c.slot == 0xFFFFFFFF ? 250.0f : c.slot_z);
            EXPECT_EQ(target, pair(zs, side_sign(c.own_z))) << m.va << " slot " << c.slot;
            EXPECT_EQ(picker, gva::PickPointDecision1);
        }
    }
}

// Group 6's lane z by its rules, for side 0 (dir +1.0), the lane offset -40 and the shift 20; the
// branch taken is named so that the scenes are seen to reach every rule.
float group6_z(float fx, float fz, float ox, float oz, bool forward, std::string& branch) {
    auto ss = [](float z) { return static_cast<float>(double(guest_load<float>(0x231228)) * (0.0 - z > 0.0 ? 1.0 : -1.0)); };
    auto above = [](float v, float limit, float a) { return v * (a < 0.0f ? -1.0f : 1.0f) > limit; };
    auto sozo = [](float a, float b) { return a - b > 0.0f ? 1.0f : -1.0f; };
    const float wide = f32_from_bits(0x43019999);
    float ls;
    if (forward) {
        ls = above(fz, wide, 1.0f) ? -1.0f : above(fz, wide, -1.0f) ? 1.0f : sozo(oz, fz);
        branch = "forward";
        return static_cast<float>(20.0 + ls * 90.0);
    }
    if (!(ox - fx > 100.0f)) {
        ls = ss(oz);
        branch = "lead ";
    } else if (above(oz, 432.0f, 1.0f) || above(oz, 432.0f, -1.0f)) {
        ls = ss(oz);
        branch = "own-wide ";
    } else if (above(fz, wide, 1.0f)) {
        ls = 1.0f;
        branch = "focus+ ";
    } else if (above(fz, wide, -1.0f)) {
        ls = -1.0f;
        branch = "focus- ";
    } else {
        ls = sozo(oz, fz);
        branch = "own-side ";
    }
    float z;
    if (above(fz, 540.0f, ls * guest_load<float>(0x231228))) {
        z = static_cast<float>(20.0 + -40.0 * ls);
        branch += "lane ";
    } else {
        z = static_cast<float>(ls * 350.0);
        branch += "flank ";
    }
    if (sozo(oz, fz) != sozo(z, fz)) {
        if (!above(oz, f32_from_bits(0x442CCCCD), ls)) {
            z = static_cast<float>(fz + 300.0 * (0.2f * ls));
            branch += "corrected";
        } else {
            branch += "beyond";
        }
    }
    return z;
}

TEST_F(Group67Test, GroupSixLanes) {
    struct Case {
        float fx, fz, ox, oz;
        const char* branch;
    };
    const Case cases[] = {
        {200.0f, 100.0f, 300.0f, -50.0f, "lead flank "},             // d 100 equal to the lead: not above
        {200.0f, 100.0f, 250.0f, 500.0f, "lead flank "},
        {200.0f, -200.0f, 250.0f, -100.0f, "lead flank corrected"},
        {200.0f, -500.0f, 250.0f, -800.0f, "lead flank beyond"},     // the own player beyond 691.2
        {200.0f, 100.0f, 350.0f, 500.0f, "own-wide flank "},
        {200.0f, 200.0f, 350.0f, 100.0f, "focus+ flank corrected"},
        {200.0f, 200.0f, 350.0f, 300.0f, "focus+ flank "},
        {200.0f, -200.0f, 350.0f, 100.0f, "focus- flank corrected"},
        {200.0f, 0.0f, 350.0f, 50.0f, "own-side flank "},
        {200.0f, 0.0f, 350.0f, -50.0f, "own-side flank "},
        {200.0f, 600.0f, 250.0f, -100.0f, "lead lane "},             // the focus player beyond 540
        {200.0f, -600.0f, 250.0f, 100.0f, "lead lane "},
    };
    for (const Case& c : cases) {
        std::string branch;
        const float z = group6_z(c.fx, c.fz, c.ox, c.oz, false, branch);
        EXPECT_EQ(branch, c.branch) << c.fz << " " << c.oz;
        for (const Member* m : {&kMembers[0], &kMembers[1]}) {
            run(*m, c.fx, c.fz, c.ox, c.oz);
            EXPECT_EQ(target.at(2), fw(z)) << m->va << " " << c.fz << " " << c.oz;
        }
    }
    // 6C: the same rules below 935.99994, the forward branch's opposite signs beyond it.
    for (const Case& c : {Case{1000.0f, 200.0f, 900.0f, 0.0f, "forward"}, Case{1000.0f, -200.0f, 900.0f, 0.0f, "forward"},
                          Case{1000.0f, 0.0f, 900.0f, 50.0f, "forward"}, Case{kDeep, 200.0f, 1100.0f, 100.0f, "focus+ flank corrected"}}) {
        std::string branch;
        const float z = group6_z(c.fx, c.fz, c.ox, c.oz, c.fx > kDeep, branch);
        EXPECT_EQ(branch, c.branch);
        run(kMembers[2], c.fx, c.fz, c.ox, c.oz);
        EXPECT_EQ(target.at(2), fw(z)) << c.fx << " " << c.fz;
    }
    // Literally: the focus player wide on +z takes -1.0 in the forward branch, +1.0 in step 4.2.
    run(kMembers[2], 1000.0f, 200.0f, 900.0f, 0.0f);
    EXPECT_EQ(target.at(2), fw(20.0f - 90.0f));
    run(kMembers[0], 200.0f, 200.0f, 350.0f, 300.0f);
    EXPECT_EQ(target.at(2), fw(350.0f));
}

TEST_F(Group67Test, GroupSevenLanes) {
    // The flank +1.0: lane test focus z times the sign of (1 x -1.0) above B, i.e. focus z below -B:
    // z = shift + dir (-laneOffset) = 60; else z = dir (flank 350) = 350.
    for (const Member* m : {&kMembers[3], &kMembers[4], &kMembers[5]}) {
        run(*m, 200.0f, -m->bound - 1.0f, 100.0f, 0.0f);
        EXPECT_EQ(target.at(2), fw(60.0f)) << m->va;
        run(*m, 200.0f, -m->bound, 100.0f, 0.0f);  // strict
        EXPECT_EQ(target.at(2), fw(350.0f)) << m->va;
    }
    // 7C's deep-focus rule for a focus entry of group 8 beyond 935.99994: u (the scaled side, +-1.0
    // with the factor -1.0) equal to the flank gives dir (flank 350), else shift + dir (flank 90).
    const Member& m7c = kMembers[5];
    store32(side_entry(0, 5) + 4, 8);
    run(m7c, 1000.0f, -100.0f, 900.0f, 0.0f);  // u = -1 x (0 + 100 > 0 ? 1 : -1) = -1.0: unequal
    EXPECT_EQ(target.at(2), fw(110.0f));
    run(m7c, 1000.0f, 100.0f, 900.0f, 0.0f);  // u +1.0: equal
    EXPECT_EQ(target.at(2), fw(350.0f));
    // Compared as floats: with the factor 2.5 the flank is -1.0 (-40 x 2.5 below zero) and u -2.5
    // for a focus player at z 100: the same sign, yet unequal, so z = 20 + (-1 x 90).
    guest_store<float>(0x231228, 2.5f);
    run(m7c, 1000.0f, 100.0f, 900.0f, 0.0f);
    EXPECT_EQ(target.at(2), fw(-70.0f));
    guest_store<float>(0x231228, -1.0f);
    // Exactly 935.99994 or another group: the flank rule.
    run(m7c, kDeep, 100.0f, 900.0f, 0.0f);
    EXPECT_EQ(target.at(2), fw(350.0f));
    store32(side_entry(0, 5) + 4, 7);
    run(m7c, 1000.0f, -100.0f, 900.0f, 0.0f);
    EXPECT_EQ(target.at(2), fw(350.0f));
}

TEST_F(Group67Test, TheSupportPoint) {
    for (const Member& m : kMembers) {
        // Group 7 with the flank lane (z 350) and a focus player level with it: t = 1.
        // Group 6: own player level in x (d 0), at z -50 (side +1), lane 350, focus at z 350: no correction.
        for (float fz : {350.0f, 350.0f - 300.0f * (1.0f - m.floor_limit) / (m.w_factor ? 0.8f : 1.0f), -300.0f}) {
            for (uint32_t group : {6u, 3u}) {
                store32(side_entry(0, 5) + 4, group);
                run(m, 300.0f, fz, 300.0f, -50.0f);
                if (f32_from_bits(target.at(2)) != 350.0f) continue;  // a corrected lane: covered elsewhere
                EXPECT_EQ(target.at(0), fw(support_x(m, 300.0f, fz, 350.0f, group))) << m.va << " " << fz;
                EXPECT_EQ(picker, gva::PickPointDecision1);
            }
        }
        store32(side_entry(0, 5) + 4, 3);
        // Clamped into 180..1404 first: a far target comes back to 1404, a near one up to 180.
        run(m, 1400.0f, 350.0f, 300.0f, -50.0f);
        EXPECT_EQ(target.at(0), fw(1404.0f)) << m.va;
        run(m, -500.0f, 350.0f, -500.0f, -50.0f);
        EXPECT_EQ(target.at(0), fw(180.0f)) << m.va;
        // The line 500 + 100 (0.5) = 550: the own player beyond it limits the target to 550 - 50,
        // level with the rearmost opponent, with the second picker; behind it nothing changes.
        line = 500.0f;
        run(m, 900.0f, 350.0f, 700.0f, -50.0f);
        EXPECT_EQ(target.at(0), fw(500.0f)) << m.va;
        EXPECT_EQ(picker, gva::PickPointDecision2);
        run(m, 900.0f, 350.0f, 500.0f, -50.0f);
        EXPECT_EQ(picker, gva::PickPointDecision1) << m.va;
        // A limited target can end below 180: the line at 100 (limit 150) puts it at 100.
        line = 100.0f;
        run(m, -500.0f, 350.0f, 300.0f, -50.0f);
        EXPECT_EQ(target.at(0), fw(100.0f)) << m.va;
        // Kind 2 limits without asking where the own player stands, and picks with the second
        // picker even when the target is short of the line.
        line = 5000.0f;
        store32(entry() + 76, 2);
        run(m, 300.0f, 350.0f, -900.0f, -50.0f);
        EXPECT_EQ(calls.count(gva::IsXBeyondLimit), 0u);
        EXPECT_EQ(picker, gva::PickPointDecision2) << m.va;
        store32(entry() + 76, 0);
    }
}
}  // namespace

namespace {
// The feedback of kind 2 with the real pickers and application: a point limited at the line is
// picked as kind 2, which the entry keeps, so the next decision is limited and picked as kind 2
// again although the player now stands behind the line.
class Group67FeedbackTest : public DecideBTest {
protected:
    void SetUp() override {
        DecideBTest::SetUp();
        calls.fake(gva::GetMatchSlot6, 0, 14);
        calls.fake_f(gva::SideRearmostX, 1, 500.0);
        calls.fake(gva::SideEntryStep, 1);
        fake_count_controlled_side_players(calls);
        guest_store<float>(entry() + 12, -40.0f);
        guest_store<float>(player(5) + kSpeed, 5.0f);  // the focus player inside his speed band
        guest_store<float>(player(2) + kSpeed, 5.0f);
    }
    static GuestVa entry() { return side_entry(0, 2); }
};

TEST_F(Group67FeedbackTest, ALimitedPointKeepsKindTwo) {
    for (GuestVa h : {gva::SupportPointHandler6A, gva::SupportPointHandler7B}) {
        store32(entry() + 76, 0);
        set_position(player(5), 900.0f, 0.0f, 350.0f);
        set_position(player(2), 700.0f, 0.0f, -50.0f);  // beyond the line 550
        call_guest_v(h, {entry(), side_record(0), side_entry(0, 5)});
        EXPECT_EQ(load32(entry() + 76), 2u);
        EXPECT_EQ(f(entry() + 124), 500.0f);
        set_position(player(2), -300.0f, 0.0f, -50.0f);  // well behind it
        call_guest_v(h, {entry(), side_record(0), side_entry(0, 5)});
        EXPECT_EQ(load32(entry() + 76), 2u);
        EXPECT_EQ(f(entry() + 124), 500.0f);
        // Kind 1 again once something else decides it: the player behind the line is not limited.
        store32(entry() + 76, 1);
        call_guest_v(h, {entry(), side_record(0), side_entry(0, 5)});
        EXPECT_EQ(load32(entry() + 76), 1u);
    }
}
}  // namespace
