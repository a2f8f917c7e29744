// The per-player side step and the role arbiter: the role dispatch through the title's table
// (permuted), the timers, the three gate bits and situation 3, the hand-over of headings and
// buttons by hand-over word and task kind with a fresh player for every store; the arbiter's
// reset and clear, an absent focus, the pad-driven target's own entry, the four rules by role,
// side and target, and the per-target words; the entry heading.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/title/match/match_fixture.h"

GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

namespace {
using namespace match_test;
using namespace player_record;

constexpr uint32_t kNone = kNoAngleBits;
constexpr GuestVa kRoleCases = 0x0894E7;
// The seven case labels of the role switch in the order of their routines.
constexpr GuestVa kLabels[7] = {0x089330, 0x089342, 0x089354, 0x089366, 0x089378, 0x08938A, 0x08939A};

class SideRoleTest : public SideTest {
protected:
    void SetUp() override {
        SideTest::SetUp();
        set_roles({0, 1, 2, 3, 4, 5, 6});
        for (GuestVa r : routines()) calls.fake(r, 2);
        calls.fake(gva::GetPlayer, 1, [](const GuestCall& c) { return player(c.word(0)); });
    }
    // The role switch's table: role r reaches routine order[r] (6 the empty case).
    static void set_roles(const std::vector<uint32_t>& order) {
        std::vector<GuestVa> labels;
        for (uint32_t o : order) labels.push_back(kLabels[o]);
        write_jump_labels(kRoleCases, labels);
    }
    static std::vector<GuestVa> routines() {
        return {gva::DecideSideEntryRole, gva::DecideEntryTaskA, gva::DecideEntryTaskB,
                gva::DecisionRoot,        gva::MarkerEntryStep,  gva::ZoneEntryStep};
    }
    static void run(uint32_t index) { call_guest_v(gva::RunSideEntry, {index}); }
    // Player 3's entry with a heading of 1.25 and buttons 0x30, the player's input fields marked.
    static GuestVa ready(uint32_t kind, uint32_t hand_over) {
        const GuestVa e = entry_of(3);
        store32(e + 72, 7);  // no role routine
        store32(e + 76, kind);
        store32(e + 192, fw(1.25f));
        store32(e + 196, 0x30);
        store32(player(3) + kHandOver, hand_over);
        store32(player(3) + kMoveHeading, fw(5.0f));
        store32(player(3) + kMarkD, fw(6.0f));
        store32(player(3) + kPadHeld, 0x77);
        return e;
    }
};

TEST_F(SideRoleTest, RolesReachTheirRoutinesThroughTheTable) {
    for (const std::vector<uint32_t>& order :
         {std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6}, std::vector<uint32_t>{6, 4, 0, 5, 1, 3, 2}}) {
        set_roles(order);
        for (uint32_t role = 0; role <= 7; ++role) {
            calls.clear();
            const GuestVa e = entry_of(14);
            store32(e + 72, role);
            run(14);
            for (uint32_t r = 0; r < 6; ++r) {
                const bool reached = role < 7 && order[role] == r;
                ASSERT_EQ(calls.count(routines()[r]), reached ? 1u : 0u) << "role " << role << " routine " << r;
                if (reached) {
                    EXPECT_EQ(calls.of(routines()[r])[0].word(0), e);
                    EXPECT_EQ(calls.of(routines()[r])[0].word(1), side(1));
                }
            }
        }
    }
}

TEST_F(SideRoleTest, AnIndexWithoutAnEntryDoesNothing) {
    run(22);
    EXPECT_EQ(calls.count(gva::GetPlayer), 0u);
    for (GuestVa r : routines()) EXPECT_EQ(calls.count(r), 0u);
}

TEST_F(SideRoleTest, TimerCountsDownToZeroOnly) {
    const GuestVa e = entry_of(5);
    store32(e + 72, 7);
    for (auto [before, after] : std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {0, 0}, {-3, -3}, {9, 8}}) {
        store32(e + 112, static_cast<uint32_t>(before));
        run(5);
        EXPECT_EQ(static_cast<int32_t>(load32(e + 112)), after) << before;
    }
}

TEST_F(SideRoleTest, GateBitsStopTheRoleAndClearTheInput) {
    for (uint32_t bit : {8u, 128u, 1024u}) {
        for (uint32_t situation : {7u, 3u}) {
            calls.clear();
            const GuestVa e = ready(0, 0);
            store32(e + 72, 1);  // would run a routine
            store32(e + 100, 5);
            store32(player(3) + kFlags2, bit | 0x10000);
            store32(kMatchSituation, situation);
            run(3);
            for (GuestVa r : routines()) EXPECT_EQ(calls.count(r), 0u);
            EXPECT_EQ(load32(e + 100), 4u);
            EXPECT_EQ(load32(e + 192), kNone);
            EXPECT_EQ(load32(e + 196), 0u);
            if (situation == 3) {
                EXPECT_EQ(load32(player(3) + kMoveHeading), fw(5.0f));
                EXPECT_EQ(load32(player(3) + kMarkD), fw(6.0f));
                EXPECT_EQ(load32(player(3) + kPadHeld), 0x77u);
            } else {
                EXPECT_EQ(load32(player(3) + kMoveHeading), kNone);
                EXPECT_EQ(load32(player(3) + kMarkD), kNone);
                EXPECT_EQ(load32(player(3) + kPadHeld), 0u);
                // One GetPlayer to test the bits, one for each of the three stores.
                EXPECT_EQ(calls.count(gva::GetPlayer), 4u);
            }
        }
    }
}

TEST_F(SideRoleTest, HandOverByHandOverWordAndTaskKind) {
    struct Case {
        uint32_t hand_over, kind, f520, f532, pad, stores;
    };
    const Case cases[] = {
        {1, 16, fw(5.0f), fw(6.0f), 0x30, 1},  {1, 17, fw(5.0f), fw(6.0f), 0x30, 1},
        {1, 18, fw(5.0f), fw(1.25f), 0x30, 2}, {1, 0, fw(5.0f), fw(6.0f), 0, 1},
        {1, 15, fw(5.0f), fw(6.0f), 0, 1},     {0, 15, fw(5.0f), fw(1.25f), 0x30, 2},
        {0, 0, fw(1.25f), kNone, 0x30, 3},     {0, 18, fw(1.25f), kNone, 0x30, 3},
        {0xFFFFFFFF, 16, fw(1.25f), kNone, 0x30, 3},  // a negative hand-over word is not set
    };
    for (const Case& c : cases) {
        calls.clear();
        ready(c.kind, c.hand_over);
        run(3);
        const std::string what = "hand-over " + std::to_string(c.hand_over) + " kind " + std::to_string(c.kind);
        EXPECT_EQ(load32(player(3) + kMoveHeading), c.f520) << what;
        EXPECT_EQ(load32(player(3) + kMarkD), c.f532) << what;
        EXPECT_EQ(load32(player(3) + kPadHeld), c.pad) << what;
        // The gate's player, the hand-over's player, then one for each store.
        EXPECT_EQ(calls.count(gva::GetPlayer), 2u + c.stores) << what;
    }
}

class EntryRoleTest : public SideTest {
protected:
    void SetUp() override {
        SideTest::SetUp();
        store32(kMatchSituation, 7);  // the ball owner is focus and target
    }
    static uint32_t decide(GuestVa e, uint32_t s) { return ask(gva::DecideSideEntryRole, {e, side(s)}); }
    static void set_owner(uint32_t i) { set_slot(0, i); }
    // Every field the arbiter writes marked.
    static void mark(GuestVa e, uint32_t role, uint32_t target) {
        store32(e + 72, role);
        for (uint32_t f : {76u, 100u, 104u, 108u, 112u, 116u, 120u, 196u}) store32(e + f, 0x100 + f);
        store32(e + 96, target);
        store32(e + 192, fw(2.5f));
    }
};

TEST_F(EntryRoleTest, OutsideTheSituationsTheEntryIsReset) {
    for (uint32_t situation : {2u, 26u, 0u, 0xFFFFFFFFu}) {
        store32(kMatchSituation, situation);
        const GuestVa e = entry_of(4);
        mark(e, 3, 9);
        EXPECT_EQ(decide(e, 0), 1u) << situation;
        EXPECT_EQ(load32(e + 72), 0u);
        EXPECT_EQ(load32(e + 76), 0u);
        EXPECT_EQ(load32(e + 100), 0u);
        EXPECT_EQ(load32(e + 192), kNone);
        EXPECT_EQ(load32(e + 196), 0u);
        EXPECT_EQ(load32(e + 96), 9u);  // the target stays
        EXPECT_EQ(load32(e + 108), 0x100u + 108);
    }
}

TEST_F(EntryRoleTest, PhasesOutsideTheirRangeClearTheRole) {
    store32(kMatchSituation, 8);  // judged by the phase
    set_owner(4);
    for (uint32_t phase : {0u, 1u, 15u, 40u}) {
        store32(kMatchPhase, phase);
        const GuestVa e = entry_of(4);
        mark(e, 3, 9);
        EXPECT_EQ(decide(e, 0), 0u) << phase;
        EXPECT_EQ(load32(e + 72), 0u);
        EXPECT_EQ(load32(e + 192), kNone);
        EXPECT_EQ(load32(e + 196), 0u);
        EXPECT_EQ(load32(e + 96), 9u);
        EXPECT_EQ(load32(e + 76), 0x100u + 76);
    }
    // A phase in range takes the owner as in situation 7.
    store32(kMatchPhase, 2);
    const GuestVa e = entry_of(5);
    mark(e, 0, 9);
    EXPECT_EQ(decide(e, 0), 1u);
    EXPECT_EQ(load32(e + 72), 3u);
    EXPECT_EQ(load32(e + 96), 4u);
}

TEST_F(EntryRoleTest, NoFocusLeavesTheRole) {
    set_owner(kNoPlayer);
    const GuestVa e = entry_of(4);
    mark(e, 3, 9);
    EXPECT_EQ(decide(e, 0), 0u);
    EXPECT_EQ(load32(e + 72), 3u);
    EXPECT_EQ(load32(e + 96), 9u);
    EXPECT_EQ(load32(e + 108), 0x100u + 108);
    // Situation 3: only the owner's own entry is judged; any other is reset.
    store32(kMatchSituation, 3);
    set_owner(4);
    mark(e, 3, 9);
    EXPECT_EQ(decide(e, 0), 1u);  // role 3 on the own side, player the target: rule C
    EXPECT_EQ(load32(e + 72), 1u);
    const GuestVa other = entry_of(5);
    mark(other, 3, 9);
    EXPECT_EQ(decide(other, 0), 1u);
    EXPECT_EQ(load32(other + 72), 0u);
    EXPECT_EQ(load32(other + 96), 9u);
}

TEST_F(EntryRoleTest, APadDrivenTargetGetsItsOwnEntrysTarget) {
    set_owner(13);
    store32(player(13) + kPad, 1);
    store32(entry_of(13) + 96, 2);
    const GuestVa e = entry_of(4);
    mark(e, 6, 13);
    decide(e, 0);
    EXPECT_EQ(load32(entry_of(13) + 96), 13u);
    // Without a pad the target's entry is left alone.
    store32(player(13) + kPad, kNoPlayer);
    store32(entry_of(13) + 96, 2);
    decide(e, 0);
    EXPECT_EQ(load32(entry_of(13) + 96), 2u);
}

TEST_F(EntryRoleTest, RulesByRoleSideAndTarget) {
    // The focus owner: 3 (the entry's own player), 5 (a mate) or 14 (the other side); -1 below is
    // "unchanged".
    struct Case {
        uint32_t role, owner;
        int32_t new_role;
        bool heading_cleared, words_cleared;
    };
    const Case cases[] = {
        // Rule A (roles 0, 2, 4, 5).
        {0, 3, 3, true, false}, {2, 5, 3, true, false}, {4, 14, 6, true, false}, {5, 3, 3, true, false},
        // Rule B (role 1).
        {1, 14, 6, false, false}, {1, 3, -1, false, false}, {1, 5, 3, false, false},
        // Rule C (role 3).
        {3, 14, 6, false, false}, {3, 5, -1, false, false}, {3, 3, 1, false, true},
        // Rule D (role 6).
        {6, 14, -1, false, false}, {6, 3, 1, false, true}, {6, 5, 3, false, true},
        // Above 6: no rule.
        {7, 3, -1, false, false},
    };
    for (const Case& c : cases) {
        set_owner(c.owner);
        const GuestVa e = entry_of(3);
        mark(e, c.role, c.owner);  // the same target: the per-target words stay
        const std::string what = "role " + std::to_string(c.role) + " owner " + std::to_string(c.owner);
        const bool changed = c.new_role >= 0;
        EXPECT_EQ(decide(e, 0), changed ? 1u : 0u) << what;
        EXPECT_EQ(load32(e + 72), changed ? static_cast<uint32_t>(c.new_role) : c.role) << what;
        EXPECT_EQ(load32(e + 76), changed ? 0u : 0x100u + 76) << what;
        EXPECT_EQ(load32(e + 100), changed ? 0u : 0x100u + 100) << what;
        EXPECT_EQ(load32(e + 196), changed ? 0u : 0x100u + 196) << what;
        EXPECT_EQ(load32(e + 192), c.heading_cleared ? kNone : fw(2.5f)) << what;
        EXPECT_EQ(load32(e + 116), c.words_cleared ? 0u : 0x100u + 116) << what;
        EXPECT_EQ(load32(e + 120), c.words_cleared ? 0u : 0x100u + 120) << what;
        EXPECT_EQ(load32(e + 108), 0x100u + 108) << what;
        EXPECT_EQ(load32(e + 112), 0x100u + 112) << what;
        EXPECT_EQ(load32(e + 104), 0x100u + 104) << what;
        EXPECT_EQ(load32(e + 96), c.owner) << what;
    }
}

TEST_F(EntryRoleTest, ANewTargetRestartsThePerTargetWords) {
    for (uint32_t role : {1u, 7u}) {
        set_owner(14);
        const GuestVa e = entry_of(3);
        mark(e, role, 9);
        decide(e, 0);
        EXPECT_EQ(load32(e + 96), 14u);
        EXPECT_EQ(load32(e + 108), 0u);
        EXPECT_EQ(load32(e + 112), 0u);
        EXPECT_EQ(load32(e + 120), 0u);
        EXPECT_EQ(load32(e + 104), 0x100u + 104);
        EXPECT_EQ(load32(e + 116), 0x100u + 116);
        if (role == 7) {
            EXPECT_EQ(load32(e + 76), 0x100u + 76);
        }
    }
}

TEST_F(EntryRoleTest, PhasesChooseFocusAndTarget) {
    store32(kMatchSituation, 8);
    set_owner(2);
    set_slot(3, 4);
    set_slot(7, 6);
    set_slot(2, 14);  // the previous owner
    for (uint32_t i = 0; i < kPlayerCount; ++i) set_position(player(i), 100.0f * i, 0.0f, 0.0f);
    put_vec(kBallState + 0x60, 705.0f, 0.0f, 0.0f);  // the flight's target, beside player 7
    put_vec(kBallState, 310.0f, 0.0f, 0.0f);          // the ball, beside player 3
    struct Case {
        uint32_t phase, mode, target, role;
    };
    const Case cases[] = {{2, 0, 2, 3}, {4, 0, 4, 3}, {5, 0, 6, 3}, {3, 14, 7, 6}, {3, 8, 7, 6}, {3, 1, 3, 6}};
    for (const Case& c : cases) {
        store32(kMatchPhase, c.phase);
        store32(kBallMode, c.mode);
        const GuestVa e = entry_of(5);
        mark(e, 0, 9);
        decide(e, 0);
        EXPECT_EQ(load32(e + 96), c.target) << "phase " << c.phase << " mode " << c.mode;
        EXPECT_EQ(load32(e + 72), c.role) << "phase " << c.phase << " mode " << c.mode;
    }
}

TEST_F(EntryRoleTest, HeadingTowardTheTargetPoint) {
    set_position(player(3), 10.0f, 50.0f, -20.0f);
    const GuestVa e = entry_of(3);
    put_vec(e + 124, -30.0f, 0.0f, 40.0f);
    call_guest_v(gva::UpdateEntryHeading, {e, side(0)});
    put_vec(kScratch, -40.0f, -50.0f, 60.0f);
    const double expected = call_guest_f(gva::Vec3AngleXZ, {kScratch});
    EXPECT_EQ(load32(e + 192), fw(static_cast<float>(expected)));
}
}  // namespace
