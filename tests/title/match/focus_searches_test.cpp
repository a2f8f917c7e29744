// The nearest-to-focus searches: the side scans from the ball's target point, the side's last
// record, and the two focus searches with their phase rules read through the title's tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;
using namespace player_record;

constexpr GuestVa kVec0 = 0x33EF10, kVec6 = 0x33EF70, kLimit = 0x232080;
constexpr GuestVa kFocusBytes = 0x0D7A93, kFocusLabels = 0x0D7A7F, kFreeBytes = 0x0D7DBE, kFreeLabels = 0x0D7DAA;
constexpr GuestVa kFocusBlocks[5] = {0x0D778B, 0x0D77D9, 0x0D7843, 0x0D788E, 0x0D78A9};
constexpr GuestVa kFreeBlocks[5] = {0x0D7B76, 0x0D7BBD, 0x0D7C04, 0x0D7C0D, 0x0D7C21};
enum { A, B, C, D, E };

class FocusSearchTest : public PickerTest {
protected:
    void SetUp() override {
        PickerTest::SetUp();
        fake_exact_roots(calls);
        guest_store<float>(kLimit, 100.0f);
        for (uint32_t i = 0; i < kPlayerCount; ++i) {
            store32(player(i) + kActive, 1);
            set_position(player(i), 9000.0f, 0.0f, 0.0f);
        }
        put_vec(kVec0, 0.0f, 0.0f, 0.0f);
        put_vec(kVec6, 1000.0f, 0.0f, 0.0f);
        // The labels in a permuted order (E, D, C, B, A), the phases' bytes pointing into it.
        write_jump_labels(kFocusLabels, {kFocusBlocks[E], kFocusBlocks[D], kFocusBlocks[C], kFocusBlocks[B], kFocusBlocks[A]});
        write_jump_labels(kFreeLabels, {kFreeBlocks[E], kFreeBlocks[D], kFreeBlocks[C], kFreeBlocks[B], kFreeBlocks[A]});
        focus_rules({A, A, B, C, D, E, E, E, E, E, E, E});                   // phases 3..14
        free_rules({A, A, B, C, D, E, E, E, E, E, E, E, E, E});              // phases 1..14
    }
    static uint8_t slot_of(int rule) { return static_cast<uint8_t>(4 - rule); }
    static void focus_rules(std::vector<int> rules) {
        std::vector<uint8_t> b;
        for (int r : rules) b.push_back(slot_of(r));
        write_jump_bytes(kFocusBytes, b);
    }
    static void free_rules(std::vector<int> rules) {
        std::vector<uint8_t> b;
        for (int r : rules) b.push_back(slot_of(r));
        write_jump_bytes(kFreeBytes, b);
    }
    static GuestVa ask(GuestVa routine, GuestVa record) { return call_balanced(routine, {record}); }
    static void phase(uint32_t p) { store32(kMatchPhase, p); }
};

TEST_F(FocusSearchTest, SideScansFromTheTarget) {
    put_vec(kVec6, 0.0f, 0.0f, 0.0f);
    // Side 1 for player 14: 13 and 12 at 50 (12, the lower index, wins), 15 nearer but left out,
    // 16 nearer but inactive; player 2 of the other side nearest of all.
    set_position(player(13), 50.0f, 0.0f, 0.0f);
    set_position(player(12), -50.0f, 0.0f, 0.0f);
    set_position(player(15), 10.0f, 0.0f, 0.0f);
    store32(player(15) + kFlags2, 8);
    set_position(player(16), 10.0f, 0.0f, 0.0f);
    store32(player(16) + kActive, 0);
    set_position(player(2), 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(ask(gva::NearestSidePlayerToBallVec6, player(14)), player(12));
    EXPECT_EQ(ask(gva::NearestSidePlayerToBallVec6, player(3)), player(2));
    // The limit: exactly at it counts, beyond it none.
    set_position(player(12), 100.0f, 0.0f, 0.0f);
    set_position(player(13), 100.0f, 0.0f, 0.0f);
    EXPECT_EQ(ask(gva::NearestSidePlayerToBallVec6, player(14)), player(12));
    set_position(player(12), 100.5f, 0.0f, 0.0f);
    set_position(player(13), 100.5f, 0.0f, 0.0f);
    EXPECT_EQ(ask(gva::NearestSidePlayerToBallVec6, player(14)), 0u);
    // The pad-driven players only, without the limit; none of them: 0.
    EXPECT_EQ(ask(gva::NearestControlledToBallVec6, player(14)), 0u);
    store32(player(20) + kPad, 1);
    store32(player(15) + kPad, 2);  // left out
    EXPECT_EQ(ask(gva::NearestControlledToBallVec6, player(14)), player(20));
    // No eligible player at all.
    for (uint32_t i = 11; i < 22; ++i) store32(player(i) + kActive, 0);
    EXPECT_EQ(ask(gva::NearestSidePlayerToBallVec6, player(14)), 0u);
    // The side's last record, by address.
    EXPECT_EQ(ask(gva::GetSideLastPlayer, player(3)), 0x34E350u + 800 * 10);
    EXPECT_EQ(ask(gva::GetSideLastPlayer, player(14)), 0x34E350u + 800 * 21);
    EXPECT_EQ(ask(gva::GetSideLastPlayer, kExtra), 0x34E350u + 800 * 21);
}

TEST_F(FocusSearchTest, NearestToFocusByPhaseRule) {
    // Player 1 near the ball (0, 0, 0), player 2 near vec6 (1000), player 3 near the slot-3 player
    // 7 at (-500), player 4 near the owner 6 at (500).
    set_position(player(1), 5.0f, 0.0f, 0.0f);
    set_position(player(2), 1005.0f, 0.0f, 0.0f);
    set_position(player(7), -500.0f, 0.0f, 0.0f);
    set_position(player(3), -505.0f, 0.0f, 0.0f);
    set_position(player(6), 500.0f, 0.0f, 0.0f);
    set_position(player(4), 505.0f, 0.0f, 0.0f);
    store32(player(6) + kActive, 0);
    store32(player(7) + kActive, 0);
    set_slot(0, 6);
    set_slot(3, 7);
    struct Case {
        uint32_t phase, mode;
        GuestVa expected;
    };
    const Case cases[] = {
        {3, 0, player(4)},  {4, 0, player(4)},   // A: the owner
        {5, 6, player(2)},  {5, 19, player(2)},  {5, 0, player(3)},  // B: vec6 for modes 6, 19, else slot 3
        {6, 0, player(3)},                        // C: slot 3
        {7, 0, player(2)},                        // D: vec6
        {8, 0, player(1)},  {2, 0, player(1)},   {15, 0, player(1)},  // E, and outside 3..14
    };
    for (const Case& c : cases) {
        phase(c.phase);
        store32(kBallMode, c.mode);
        EXPECT_EQ(ask(gva::NearestPlayerToFocus, player(9)), c.expected) << c.phase << " " << c.mode;
    }
    // No owner or slot-3 player: the ball (A, C), vec6 (B).
    set_slot(0, kNoPlayer);
    set_slot(3, kNoPlayer);
    for (const Case c : {Case{3, 0, player(1)}, Case{5, 0, player(2)}, Case{6, 0, player(1)}}) {
        phase(c.phase);
        EXPECT_EQ(ask(gva::NearestPlayerToFocus, player(9)), c.expected) << c.phase;
    }
    // Situations 8, 9, 10 and 14: the argument, the phase not read.
    for (const uint32_t sit : {8u, 9u, 10u, 14u}) {
        store32(kMatchSituation, sit);
        CallSpy phase_read(gva::GetMatchPhase, 0);
        EXPECT_EQ(ask(gva::NearestPlayerToFocus, player(9)), player(9));
        EXPECT_EQ(phase_read.calls().size(), 0u);
    }
}

TEST_F(FocusSearchTest, OwnersOwnNearestHandsOver) {
    // Rule A, the player the owner himself: the nearest other eligible one, else himself.
    phase(3);
    set_slot(0, 4);
    set_position(player(4), 500.0f, 0.0f, 0.0f);
    set_position(player(8), 600.0f, 0.0f, 0.0f);
    set_position(player(5), 650.0f, 0.0f, 0.0f);
    EXPECT_EQ(ask(gva::NearestPlayerToFocus, player(4)), player(8));
    for (uint32_t i = 0; i < 11; ++i)
        if (i != 4) store32(player(i) + kActive, 0);
    EXPECT_EQ(ask(gva::NearestPlayerToFocus, player(4)), player(4));
    // Rule C (no slot-3 player: the ball): the player may be its own answer; none eligible:
    // itself, never 0.
    phase(6);
    set_position(player(4), 1000.0f, 0.0f, 0.0f);
    EXPECT_EQ(ask(gva::NearestPlayerToFocus, player(4)), player(4));
    store32(player(4) + kActive, 0);
    EXPECT_EQ(ask(gva::NearestPlayerToFocus, player(4)), player(4));
}

TEST_F(FocusSearchTest, NearestUncontrolled) {
    // An active, unpadded owner of either side is the answer.
    set_slot(0, 15);
    phase(5);  // rule D: the ball
    set_position(player(1), 5.0f, 0.0f, 0.0f);
    EXPECT_EQ(ask(gva::NearestUncontrolledToFocus, player(3)), player(15));
    store32(player(15) + kPad, 0);
    EXPECT_EQ(ask(gva::NearestUncontrolledToFocus, player(3)), player(1));
    store32(player(15) + kPad, kNoPlayer);
    store32(player(15) + kActive, 0);
    EXPECT_EQ(ask(gva::NearestUncontrolledToFocus, player(3)), player(1));
    // The scan skips the player itself, pad-driven, left-out players, and in situation 13 the owner.
    set_slot(0, 1);
    store32(player(1) + kPad, 0);  // a padded owner: searched past
    set_position(player(2), 6.0f, 0.0f, 0.0f);
    set_position(player(3), 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(ask(gva::NearestUncontrolledToFocus, player(3)), player(2));
    store32(player(1) + kPad, kNoPlayer);
    store32(player(1) + kActive, 0);  // an inactive owner: searched past, and skipped
    store32(player(2) + kFlags2, 8);
    set_position(player(5), 7.0f, 0.0f, 0.0f);
    EXPECT_EQ(ask(gva::NearestUncontrolledToFocus, player(3)), player(5));
    // Situation 13: the owner asked anew for each candidate that passes the other tests (0, 4 .. 10).
    store32(kMatchSituation, 13);
    {
        CallSpy owner(gva::GetBallOwnerPlayer, 0);
        EXPECT_EQ(ask(gva::NearestUncontrolledToFocus, player(3)), player(5));
        EXPECT_EQ(owner.calls().size(), 1u + 8u);
    }
    // Rule E (vec6) and rule A (the owner's position; the ball without one).
    store32(kMatchSituation, 0);
    set_position(player(8), 990.0f, 0.0f, 0.0f);
    phase(6);
    EXPECT_EQ(ask(gva::NearestUncontrolledToFocus, player(3)), player(8));
    phase(1);
    set_slot(0, 16);
    store32(player(16) + kPad, 1);
    set_position(player(16), 985.0f, 0.0f, 0.0f);
    EXPECT_EQ(ask(gva::NearestUncontrolledToFocus, player(3)), player(8));
    // Nobody eligible: the player itself.
    for (uint32_t i = 0; i < 11; ++i) store32(player(i) + kPad, 0);
    EXPECT_EQ(ask(gva::NearestUncontrolledToFocus, player(3)), player(3));
    // Situations 8, 9, 10, 14: the argument.
    store32(kMatchSituation, 9);
    EXPECT_EQ(ask(gva::NearestUncontrolledToFocus, player(3)), player(3));
}

TEST_F(FocusSearchTest, NextPlayerRule) {
    phase(3);  // rule C of the free search
    set_slot(0, kNoPlayer);
    free_rules({A, A, C, C, C, C, C, C, C, C, C, C, C, C});
    EXPECT_EQ(ask(gva::NearestUncontrolledToFocus, player(4)), player(5));
    EXPECT_EQ(ask(gva::NearestUncontrolledToFocus, player(9)), player(0));   // 10 wraps to 0
    EXPECT_EQ(ask(gva::NearestUncontrolledToFocus, player(20)), player(11)); // 21 wraps to 11
    // The candidate fails: the same one is tested in each of the eleven passes, then the player.
    store32(player(5) + kPad, 1);
    CallSpy lookups(gva::GetPlayer, 1);
    EXPECT_EQ(ask(gva::NearestUncontrolledToFocus, player(4)), player(4));
    unsigned candidate = 0;
    for (const GuestCall& c : lookups.calls()) candidate += c.word(0) == 5u;
    EXPECT_EQ(candidate, 11u);
}
}  // namespace
