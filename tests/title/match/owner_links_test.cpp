// The ball-owner link decisions as one table over the four members: the situation gates, the time
// gate with its limit and -1, the pad gate, a missing owner or one of the other side, the owner's
// flag 0x80000 (B, C and D), the distance band strict at both ends and unordered, the two
// candidates (the path score and the goal bonus with the stored weight as its fifth argument, D
// without it; the alternative's kind and weight), the codes ORed per member; C's stand step on
// every call; and a frame of ApplyDecision in situation 7 with the side's last player on the ball,
// whose calls A, D and B run two real picks of one draw each.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;
using namespace player_record;

constexpr uint32_t kNoHeading = 0xC479C000;

struct Member {
    GuestVa va;
    uint32_t situation;   // the gate's situation (C: none, 0)
    int32_t k;            // the time gate's seconds back
    float upper;          // the band's upper bound (test values)
    bool owner_flag;
    bool bonus;
    uint32_t alt_kind;
    float alt_weight;
    uint32_t link_code;   // the column ORed when the link wins (D: outside situation 17)
    int32_t alt_code;     // the column ORed when the alternative wins, -1 none
};
const Member kA{gva::DecideOwnerLinkFlagA, 7, 1, 900.0f, false, true, 2, 8.0f, 4, -1};
const Member kB{gva::DecideOwnerLinkFlagB, 13, 2, 1500.0f, true, true, 2, 8.0f, 7, -1};
const Member kC{gva::DecideOwnerLinkFlagC, 0, 3, 700.0f, true, true, 14, 8.0f, 4, 6};
const Member kD{gva::DecideOwnerLinkFlagD, 17, 2, 1500.0f, true, false, 2, 11.0f, 7, -1};
const Member kMembers[4] = {kA, kB, kC, kD};

// The scene: player 2 (the entry) 300 ahead of player 4 on the ball, both of side 0; the pad
// count as the players' routine counts, and the two scores faked.
class OwnerLinkScene : public DecideBTest {
protected:
    void SetUp() override {
        DecideBTest::SetUp();
        fake_count_controlled_side_players(calls);
        calls.fake_f(gva::ScorePlayersAlongLine, 4, [this](const GuestCall& c) {
            own_seen = words(c.word(2), 3);
            return path;
        });
        calls.fake_f(gva::ScoreDirectionToGoal, 5, [this](const GuestCall& c) {
            link_seen = words(c.word(2), 3);
            return bonus;
        });
        set_position(player(2), 300.0f, 0.0f, 40.0f);
        set_position(player(4), 0.0f, 0.0f, 40.0f);
        set_slot(0, 4);
        fill_pattern(candidate(0) + 4, 2 * 48 - 4);
        store32(candidate(1), 2);
    }
    static GuestVa entry() { return side_entry(0, 2); }
    static GuestVa side() { return side_record(0); }
    double path = 5.0, bonus = 0.5;
    std::vector<uint32_t> own_seen, link_seen;
};

class OwnerLinkTest : public OwnerLinkScene {
protected:
    void SetUp() override {
        OwnerLinkScene::SetUp();
        pick.install(calls);
    }
    // The member's gate open: its situation, or for C any.
    static void open(const Member& m) { store32(kMatchSituation, m.va == kC.va ? 5 : m.situation); }
    // Runs a member; true when it reached the pick.
    bool run(const Member& m, uint32_t pick_slot = 0) {
        calls.clear();
        pick.counts.clear();
        pick.scores.clear();
        pick.slots.clear();
        pick.queue({pick_slot});
        call_balanced(m.va, {entry(), side()});
        const bool picked = !pick.counts.empty();
        if (!picked) pick.slots.clear();
        return picked;
    }
    ScriptedPick pick;
};

TEST_F(OwnerLinkTest, SituationGates) {
    struct Case {
        uint32_t situation;
        uint32_t owner;
        bool pass[4];  // A, B, C, D
    };
    // Player 10 is the last player of side 0 (index side x 11 + 10).
    for (const Case& c : {Case{7, 4, {true, false, true, false}}, Case{13, 4, {false, true, true, false}},
                          Case{17, 4, {false, false, true, true}}, Case{0, 4, {false, false, true, false}},
                          Case{5, 4, {false, false, true, false}}, Case{0, 10, {false, false, true, true}},
                          Case{7, 10, {true, false, true, true}}}) {
        set_position(player(10), 0.0f, 0.0f, 40.0f);
        set_slot(0, c.owner);
        store32(kMatchSituation, c.situation);
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(run(kMembers[i]), c.pass[i]) << i << " situation " << c.situation << " owner " << c.owner;
    }
    // For side 1 the last player is 21.
    set_position(player(21), 0.0f, 0.0f, 40.0f);
    set_position(player(13), 300.0f, 0.0f, 40.0f);
    set_slot(0, 21);
    store32(kMatchSituation, 0);
    calls.clear();
    pick.counts.clear();
    pick.queue({0});
    call_balanced(gva::DecideOwnerLinkFlagD, {side_entry(1, 2), side_record(1)});
    EXPECT_EQ(pick.counts.size(), 1u);
}

TEST_F(OwnerLinkTest, TimeGateCountsBackFromSixSeconds) {
    for (const Member& m : kMembers) {
        open(m);
        for (uint32_t hz : {60u, 50u}) {
            set_refresh_rate(hz);
            const int32_t limit = (6 - m.k) * static_cast<int32_t>(hz);
            set_flow_marker(limit);
            EXPECT_TRUE(run(m));
            set_flow_marker(limit + 1);
            EXPECT_FALSE(run(m));
            set_flow_marker(-1);
            EXPECT_TRUE(run(m));
        }
    }
}

TEST_F(OwnerLinkTest, PadGateAndOwnerGates) {
    for (const Member& m : kMembers) {
        open(m);
        store32(player(7) + kPad, 0);  // a pad on the entry's side
        EXPECT_FALSE(run(m));
        store32(player(7) + kPad, kNoPlayer);
        store32(player(15) + kPad, 1);  // one on the other side does not count
        EXPECT_TRUE(run(m));
        store32(player(15) + kPad, kNoPlayer);

        set_slot(0, kNoPlayer);
        EXPECT_FALSE(run(m));
        set_slot(0, 15);  // the other side's
        EXPECT_FALSE(run(m));
        set_slot(0, 4);

        store32(player(4) + kFlags, 0x80000);
        EXPECT_EQ(run(m), !m.owner_flag) << m.va;
        store32(player(4) + kFlags, ~0x80000u);
        EXPECT_TRUE(run(m));
        store32(player(4) + kFlags, 0);
    }
}

TEST_F(OwnerLinkTest, TheDistanceBandIsStrictAtBothEnds) {
    for (const Member& m : kMembers) {
        open(m);
        struct Case {
            float x;
            bool pass;
        };
        for (const Case& c : {Case{50.0f, false}, Case{50.5f, true}, Case{m.upper - 0.5f, true}, Case{m.upper, false},
                              Case{-m.upper, false}, Case{NAN, false}}) {
            set_position(player(2), c.x, 0.0f, 40.0f);
            EXPECT_EQ(run(m), c.pass) << m.va << " " << c.x;
        }
    }
}

TEST_F(OwnerLinkTest, TheTwoCandidatesAndTheirWeights) {
    set_position(player(2), 300.0f, 6.0f, 80.0f);
    for (const Member& m : kMembers) {
        open(m);
        path = 5.25;
        bonus = 0.5;
        ASSERT_TRUE(run(m));
        EXPECT_EQ(pick.counts, (std::vector<uint32_t>{2}));
        const float w1 = m.bonus ? static_cast<float>(5.25 + 0.5) : 5.25f;
        EXPECT_EQ(pick.scores.at(0), (std::vector<uint32_t>{fw(w1), fw(m.alt_weight)})) << m.va;
        EXPECT_EQ(load32(candidate(0) + 12), 13u);
        EXPECT_EQ(load32(candidate(1) + 12), m.alt_kind);
        // The number and point words stay.
        EXPECT_EQ(load32(candidate(0)), 1u);
        EXPECT_EQ(load32(candidate(1)), 2u);
        for (uint32_t i = 20; i < 36; i += 4) {
            EXPECT_EQ(load32(candidate(0) + i), 0x5EED0000u + i - 4);
            EXPECT_EQ(load32(candidate(1) + i), 0x5EED0000u + 48 + i - 4);
        }
        const GuestCall s = calls.of(gva::ScorePlayersAlongLine).at(0);
        EXPECT_EQ(s.word(0), side_entry(0, 4));
        EXPECT_EQ(s.word(1), side());
        EXPECT_EQ(s.word(3), 4u);
        EXPECT_EQ(own_seen, (std::vector<uint32_t>{fw(300.0f), fw(6.0f), fw(80.0f)}));
        if (m.bonus) {
            const GuestCall b = calls.of(gva::ScoreDirectionToGoal).at(0);
            EXPECT_EQ(b.word(0), side_entry(0, 4));
            EXPECT_EQ(b.word(1), side());
            EXPECT_EQ(link_seen, (std::vector<uint32_t>{fw(300.0f), fw(6.0f), fw(40.0f)}));
            EXPECT_EQ(b.word(3), fw(static_cast<float>(std::sqrt(300.0 * 300.0 + 36.0 + 1600.0))));
            EXPECT_EQ(b.word(4), fw(5.25f));  // the path score as stored
        } else {
            EXPECT_EQ(calls.count(gva::ScoreDirectionToGoal), 0u);
        }
    }
}

TEST_F(OwnerLinkTest, TheCodesEachMemberORs) {
    struct Case {
        const Member* m;
        uint32_t situation, owner;
        uint32_t slot;  // 0 the link, 1 the alternative
        int32_t column;  // -1 none
    };
    set_position(player(10), 0.0f, 0.0f, 40.0f);
    for (const Case& c : {Case{&kA, 7, 4, 0, 4}, Case{&kA, 7, 4, 1, -1}, Case{&kB, 13, 4, 0, 7}, Case{&kB, 13, 4, 1, -1},
                          Case{&kC, 5, 4, 0, 4}, Case{&kC, 5, 4, 1, 6}, Case{&kD, 17, 4, 0, 4}, Case{&kD, 17, 4, 1, -1},
                          Case{&kD, 0, 10, 0, 7}, Case{&kD, 0, 10, 1, -1}}) {
        store32(kMatchSituation, c.situation);
        set_slot(0, c.owner);
        store32(entry() + 196, 0x80000000);
        ASSERT_TRUE(run(*c.m, c.slot));
        // C's stand step clears the word first; the others keep what it held.
        const uint32_t kept = c.m == &kC ? 0 : 0x80000000;
        EXPECT_EQ(load32(entry() + 196), kept | (c.column < 0 ? 0 : kButtonRow[c.column]))
            << c.m->va << " slot " << c.slot << " situation " << c.situation;
    }
}

TEST_F(OwnerLinkTest, CStandsTheEntryOnEveryCall) {
    for (uint32_t hz : {60u, 50u}) {
        set_refresh_rate(hz);
        for (bool gated : {true, false}) {
            set_slot(0, gated ? kNoPlayer : 4);
            fill_pattern(entry() + 76, 128);
            set_position(player(2), 300.0f, 7.0f, 40.0f);
            EXPECT_EQ(run(kC, 1), !gated);
            EXPECT_EQ(load32(entry() + 76), 11u);
            EXPECT_EQ(load32(entry() + 192), kNoHeading);
            EXPECT_EQ(load32(entry() + 196), gated ? 0u : kButtonRow[6]);
            EXPECT_EQ(load32(entry() + 100), hz == 60 ? 20u : 17u);
            EXPECT_EQ(words(entry() + 124, 3), (std::vector<uint32_t>{fw(300.0f), fw(7.0f), fw(40.0f)}));
            EXPECT_EQ(load32(entry() + 172), 1u);
        }
    }
}

// ApplyDecision and the three link decisions it calls, real, over the real pick on the built
// tree, every draw scripted; the entry's step and the travel time faked.
class OwnerLinkFrameTest : public OwnerLinkScene {
protected:
    void SetUp() override {
        OwnerLinkScene::SetUp();
        calls.fake(gva::SideEntryStep, 1);
        calls.fake(gva::EntryTravelTime, 4, 25);
        random.install(calls);
        build_pick_tree();
        store32(entry() + 1168, side());
        set_position(player(10), 0.0f, 0.0f, 40.0f);
        set_slot(0, 10);
        store32(kMatchSituation, 7);
        path = 6.0;
        bonus = 0.0;
        store32(candidate(5) + 12, 1);
        put_vec(candidate(5) + 20, 500.0f, 0.0f, 40.0f);
    }
    ScriptedRandom random;
};

TEST_F(OwnerLinkFrameTest, SituationSevenWithTheLastPlayerOnTheBallRunsTwoPicks) {
    // A and D pass (situation 7; the owner is player 10), B does not. With the test values a pick
    // of two draws r / 10 against 50 + 4 (w1 - w2): 0 takes the link, 999 the alternative.
    struct Case {
        uint32_t draw_a, draw_d;
        uint32_t flags;
    };
    for (const Case& c : {Case{0, 0, kButtonRow[4] | kButtonRow[7]}, Case{0, 999, kButtonRow[4]},
                          Case{999, 0, kButtonRow[7]}, Case{999, 999, 0}}) {
        calls.clear();
        random.bounds.clear();
        random.queue({c.draw_a, c.draw_d});
        store32(entry() + 196, 0xFFFFFFFF);
        call_balanced(gva::ApplyDecision, {entry(), candidate(5)});
        EXPECT_EQ(random.bounds, (std::vector<uint32_t>{1000, 1000}));
        EXPECT_EQ(calls.count(gva::ScorePlayersAlongLine), 2u);
        EXPECT_EQ(calls.count(gva::ScoreDirectionToGoal), 1u);  // A's; D has no bonus
        EXPECT_EQ(load32(entry() + 196), c.flags) << c.draw_a << " " << c.draw_d;
    }
}
}  // namespace
