// The task pick and its application: the eight slots of the final draw filled 1:5:2 whatever the
// scores, the draw of eight and the winner applied; the level penalty as a table over kinds and
// levels and through a permuted kind table; the application per kind: the stay along the side's
// direction, the pass receivers' slots, the renewed and the near chase, the look-ahead of a
// kind-10 run at the lowest level, and the common tail.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

// Runs the guest routines that draw, penalise and apply a player's task, and checks the words they
// leave in guest memory. The tests write candidates into numbered slots, call the routine under
// test, then read back the candidate or the entry of player 2 by raw offset. Collaborating guest
// routines are replaced by fakes where a test needs to fix their result, and the call log gives
// their order and arguments. Expected floats are often produced by the guest's own vector routines
// or compared as bit patterns, so a match must be exact.
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)
GUEST_EXTERN(Vec3Normalize, 0x06E5DD)

namespace {
using namespace match_test;
using namespace player_record;

// Held as bits because the tests compare it with the raw word at offset 192.
constexpr uint32_t kNoHeading = 0xC479C000;  // -999.0

// Side 0 at level 1 and player 2 at (100, 0, 50) are the starting state. A test that needs another
// level must set it before calling the routine.
class TaskPickTest : public TaskRootTest {
protected:
    void SetUp() override {
        TaskRootTest::SetUp();
        set_side_level(0, 1);
        // Distances and directions in the tests are measured from here: a target at x 400, z 450
        // lies (300, 0, 400) away.
        set_position(player(2), 100.0f, 0.0f, 50.0f);
    }
    // Offsets read from this entry: 76 the kind, 100 the countdown, 124 the target, 140 the
    // direction, 172 the reached flag, 192 the heading, 196 the word copied from the candidate's
    // offset 40.
    static GuestVa entry() { return side_entry(0, 2); }
    static float heading() { return guest_load<float>(entry() + 192); }
    void apply(uint32_t slot) { call_guest_v(gva::ApplyEntryTask, {entry(), candidate(slot)}); }
};

TEST_F(TaskPickTest, FillsTheDrawOneFiveTwoWhateverTheScoresAndAppliesTheWinner) {
    // Levels 0 to 2 take points from kinds 13 and 15, both of which are drawn here; level 3 leaves
    // the scores as the makers wrote them.
    set_side_level(0, 3);  // no penalty
    ScriptedPick pick;
    pick.install(calls);
    // Index 3 of the draw holds kind 15 with score 1, so the applied task differs from the
    // best-scoring one, the pass at index 0 with 9.
    pick.queue({3});
    // Each maker fills a slot of its own beyond the eight; the pass scores highest.
    auto maker = [&](GuestVa va, uint32_t slot, float score, uint32_t kind, float x) {
        calls.fake(va, 2, [=](const GuestCall&) {
            put_candidate(slot, score, kind, 7, x, -20.0f, 0x100 * kind);
            return candidate(slot);
        });
    };
    maker(gva::ProposePassTask, 20, 9.0f, 13, 400.0f);
    maker(gva::ProposeMoveTask, 21, -3.0f, 7, 300.0f);
    maker(gva::ProposeStepTask, 22, 1.0f, 15, 200.0f);
    call_guest_v(gva::PickEntryTask, {entry(), side_record(0)});

    // One pass, five moves and two steps, interleaved rather than grouped: the steps sit at
    // indices 3 and 7.
    const uint32_t kinds[8] = {13, 7, 7, 15, 7, 7, 7, 15};
    const float scores[8] = {9.0f, -3.0f, -3.0f, 1.0f, -3.0f, -3.0f, -3.0f, 1.0f};
    for (uint32_t i = 0; i < 8; ++i) {
        // The makers' results come from slots 20 to 22, so a copy of the whole record would
        // overwrite this number.
        EXPECT_EQ(load32(candidate(i) + 0), i + 1) << i;  // the numbers stay
        EXPECT_EQ(load32(candidate(i) + 12), kinds[i]) << i;
        EXPECT_EQ(load32(candidate(i) + 40), 0x100 * kinds[i]) << i;
        EXPECT_EQ(pick.scores.at(0).at(i), fw(scores[i])) << i;
    }
    EXPECT_EQ(pick.counts, std::vector<uint32_t>{8});
    EXPECT_EQ(load32(entry() + 76), 15u);
    EXPECT_EQ(f(entry() + 124), 200.0f);
    EXPECT_EQ(load32(entry() + 196), 0x100u * 15);
    // Each maker runs once although its result may fill several slots; the pick comes after all
    // three, and the entry is stepped last.
    EXPECT_EQ(calls.order(), (std::vector<GuestVa>{gva::ProposePassTask, gva::ProposeMoveTask, gva::ProposeStepTask,
                                                   gva::RandomTreePick, gva::SideEntryStep}));
}

TEST_F(TaskPickTest, PenaltyByKindAndLevel) {
    const float by_level[3] = {0.8f, 5.0f, 0.25f};
    // Levels 3, 7 and -1 lie outside the three-value table and must leave the score alone, as must
    // kinds 11, 12, 18 and 19 at any level.
    for (int32_t level : {0, 1, 2, 3, 7, -1}) {
        for (uint32_t kind = 11; kind <= 19; ++kind) {
            set_side_level(0, level);
            put_candidate(0, 20.0f, kind, 0, 0.0f, 0.0f, 0);
            call_guest_v(gva::PenaliseTaskByLevel, {candidate(0), side_record(0)});
            const bool taken = kind >= 13 && kind <= 17 && level >= 0 && level <= 2;
            // The subtraction is done in double and narrowed once, so the 0.8f case matches to the
            // bit. From 20, level 1 leaves 15 and level 2 leaves 19.75.
            EXPECT_EQ(f(candidate(0) + 4), taken ? static_cast<float>(20.0 - by_level[level]) : 20.0f)
                << "kind " << kind << " level " << level;
        }
    }
}

TEST_F(TaskPickTest, PenaltyFollowsThePermutedKindTable) {
    // Label i belongs to kind 13 + i, so the taken labels at positions 1 and 4 select kinds 14 and
    // 17. This shows that the routine reads the table from guest memory instead of fixing the
    // kinds in code.
    write_jump_labels(kPenaltyKindTable, {kPenaltyNone, kPenaltyTaken, kPenaltyNone, kPenaltyNone, kPenaltyTaken});
    set_side_level(0, 0);
    for (uint32_t kind = 13; kind <= 17; ++kind) {
        put_candidate(0, 20.0f, kind, 0, 0.0f, 0.0f, 0);
        call_guest_v(gva::PenaliseTaskByLevel, {candidate(0), side_record(0)});
        EXPECT_EQ(f(candidate(0) + 4), kind == 14 || kind == 17 ? static_cast<float>(20.0 - 0.8f) : 20.0f) << kind;
    }
}

TEST_F(TaskPickTest, PenaltyTableValueOfNoCaseIsJumpedTo) {
    constexpr GuestVa kElsewhere = 0x107790;
    // Kind 15 uses position 2, which now holds an address that is neither of the two known cases.
    write_jump_labels(kPenaltyKindTable, {kPenaltyTaken, kPenaltyTaken, kElsewhere, kPenaltyTaken, kPenaltyTaken});
    calls.fake(kElsewhere, 2);
    set_side_level(0, 0);
    put_candidate(0, 20.0f, 15, 0, 0.0f, 0.0f, 0);
    call_guest_v(gva::PenaliseTaskByLevel, {candidate(0), side_record(0)});
    // The score stays at 20 because the jump goes to the fake, bypassing the subtraction.
    EXPECT_EQ(f(candidate(0) + 4), 20.0f);
    ASSERT_EQ(calls.count(kElsewhere), 1u);
    EXPECT_EQ(calls.of(kElsewhere)[0].word(0), candidate(0));  // the routine's own arguments
}

TEST_F(TaskPickTest, StayPointsAlongTheSideWithoutHeadingAndReached) {
    for (uint32_t s = 0; s < 2; ++s) {
        const GuestVa e = side_entry(s, 2);
        put_candidate(0, 1.0f, 11, 0, 700.0f, 300.0f, 0x44);
        call_guest_v(gva::ApplyEntryTask, {e, candidate(0)});
        // Side 0 faces along +x and side 1 along -x, whatever the candidate's target; the fourth
        // word is 1.0.
        EXPECT_EQ(words(e + 140, 4), (std::vector<uint32_t>{fw(s == 0 ? 1.0f : -1.0f), 0, 0, fw(1.0f)}));
        EXPECT_EQ(load32(e + 192), kNoHeading);
        EXPECT_EQ(load32(e + 172), 1u);
        EXPECT_EQ(load32(e + 76), 11u);
        EXPECT_EQ(f(e + 124), 700.0f);
        EXPECT_EQ(load32(e + 196), 0x44u);
    }
}

TEST_F(TaskPickTest, PassesSetTheReceiversSlot) {
    struct Case {
        uint32_t kind, slot;
    };
    for (const Case& c : {Case{13, 3}, Case{14, 3}, Case{16, 4}, Case{17, 4}}) {
        set_slot(3, kNoPlayer);
        set_slot(4, kNoPlayer);
        // Set beforehand so that the zero expected below proves the application clears the flag.
        store32(entry() + 172, 1);
        put_candidate(0, 1.0f, c.kind, 6, 400.0f, 50.0f, 0);
        apply(0);
        EXPECT_EQ(slot(c.slot), 6u) << c.kind;
        // The slots are 3 and 4, so 7 minus one gives the other, which must stay empty.
        EXPECT_EQ(slot(7 - c.slot), kNoPlayer) << c.kind;
        EXPECT_EQ(load32(entry() + 172), 0u) << c.kind;
    }
}

TEST_F(TaskPickTest, RenewedChaseKeepsHeadingAndReachedButRestartsTheTask) {
    // The keep distance is exactly the length the guest measures for the move.
    put_vec(kScratch, 3.0f, 0.0f, 4.0f);
    // Storing the measured length, about 5, puts the first move exactly on the limit and shows
    // that the limit itself still counts as near. A typed constant could differ in the last bit.
    guest_store<float>(0x2322E8, static_cast<float>(call_guest_f(gva::Vec3Length, {kScratch})));
    // Both rounds make the same move from (500, 100) to (503, 104); only the previous kind
    // differs. Kind 21 after 21 is a renewal, while 21 after 7 is a new chase.
    for (uint32_t renewed_kind : {21u, 7u}) {
        store32(entry() + 76, renewed_kind);
        put_vec(entry() + 124, 500.0f, 0.0f, 100.0f);
        guest_store<float>(entry() + 192, 1.25f);
        store32(entry() + 172, 1);
        // Cleared so that the 7 read afterwards can only come from a restart, which happens for a
        // renewed chase too.
        store32(entry() + 100, 0);
        put_candidate(0, 1.0f, 21, 0, 503.0f, 104.0f, 0x55);
        apply(0);
        if (renewed_kind == 21) {
            EXPECT_EQ(heading(), 1.25f);
            EXPECT_EQ(load32(entry() + 172), 1u);
        } else {
            EXPECT_NE(heading(), 1.25f);  // a chase that is new aims at its target
            EXPECT_EQ(load32(entry() + 172), 0u);
        }
        EXPECT_EQ(load32(entry() + 100), 7u);  // level 1 at 60 Hz: 8 - 1
        EXPECT_EQ(f(entry() + 124), 503.0f);
        EXPECT_EQ(load32(entry() + 196), 0x55u);
    }
    // A move just beyond the keep distance aims again.
    store32(entry() + 76, 21);
    put_vec(entry() + 124, 500.0f, 0.0f, 100.0f);
    guest_store<float>(entry() + 192, 1.25f);
    // The move is now (3, 0, 4.5), about 5.4 long against a limit of about 5.
    put_candidate(0, 1.0f, 21, 0, 503.0f, 104.5f, 0);
    apply(0);
    EXPECT_NE(heading(), 1.25f);
}

TEST_F(TaskPickTest, NearChaseTargetGivesNoHeadingAndReached) {
    // The target shares the player's z, so dx is the whole distance; 15 and 17 fall on either side
    // of 16.
    for (float dx : {15.0f, 17.0f}) {
        // Without this the second round would find kind 21 from the first and could be treated as
        // a renewed chase.
        store32(entry() + 76, 0);
        put_candidate(0, 1.0f, 21, 0, 100.0f + dx, 50.0f, 0);
        apply(0);
        EXPECT_EQ(load32(entry() + 192) == kNoHeading, dx < 16.0f) << dx;
        EXPECT_EQ(load32(entry() + 172), dx < 16.0f ? 1u : 0u) << dx;
    }
}

TEST_F(TaskPickTest, WatchedRunLooksAheadOnlyAtLevelZeroOnItsLastHold) {
    put_vec(player(2) + kDirH, 0.0f, 0.0f, 1.0f);
    // The direction the guest's normalisation gives the way to the target (300, 0, 400).
    put_vec(kScratch, 300.0f, 0.0f, 400.0f);
    call_guest_v(gva::Vec3Normalize, {kScratch});
    const std::vector<uint32_t> unit = words(kScratch, 3);
    std::vector<std::vector<float>> aimed;
    // The vector is copied during the call, since the guest may reuse the memory behind the
    // pointer afterwards. The fixed 0.75 makes the heading independent of the angle routine.
    calls.fake_f(gva::Vec3AngleXZ, 1, [&](const GuestCall& c) {
        aimed.push_back({f(c.word(0)), f(c.word(0) + 4), f(c.word(0) + 8)});
        return 0.75;
    });
    const float u[3] = {f(kScratch), f(kScratch + 4), f(kScratch + 8)};
    // The player's direction (0, 0, 1) plus 1.5 times the unit way to the target, roughly (0.6, 0,
    // 0.8), gives about (0.9, 0, 2.2).
    const std::vector<float> ahead = {static_cast<float>(0.0 + 1.5 * u[0]), static_cast<float>(0.0 + 1.5 * u[1]),
                                      static_cast<float>(1.0 + 1.5 * u[2])};
    const std::vector<float> straight = {300.0f, 0.0f, 400.0f};
    struct Case {
        int32_t level;
        uint32_t kind, counter_b;
        bool looks_ahead;
    };
    // SideLevelHold is 2 at level 0 and 3 at level 1.
    for (const Case& c : {Case{0, 10, 1, true}, Case{0, 10, 0, false}, Case{0, 10, 2, false}, Case{1, 10, 2, false},
                          Case{0, 7, 1, false}, Case{0, 19, 1, false}}) {
        set_side_level(0, c.level);
        store32(entry() + 120, c.counter_b);
        store32(entry() + 172, 1);
        aimed.clear();
        put_candidate(0, 1.0f, c.kind, 0, 400.0f, 450.0f, 0);
        apply(0);
        ASSERT_EQ(aimed.size(), 1u);
        EXPECT_EQ(aimed[0], c.looks_ahead ? ahead : straight) << c.level << " " << c.kind << " " << c.counter_b;
        EXPECT_EQ(heading(), 0.75f);
        EXPECT_EQ(load32(entry() + 172), 0u);
        // The stored direction is the plain unit way to the target even when the heading was taken
        // from the look-ahead vector.
        EXPECT_EQ(words(entry() + 140, 3), unit);
    }
}

TEST_F(TaskPickTest, CommonTailRestartsTheCountdownAndStepsTheEntry) {
    struct Case {
        int32_t level;
        uint32_t hz, countdown;
    };
    // The countdown depends on both level and refresh rate: level 0 gives 11 at 60 Hz but 9 at 50
    // Hz, and level 2 at 60 Hz gives 5.
    for (const Case& c : {Case{0, 60, 11}, Case{0, 50, 9}, Case{2, 60, 5}, Case{3, 50, 2}}) {
        set_side_level(0, c.level);
        set_refresh_rate(c.hz);
        // The log is emptied for each case, otherwise the count of one step below would fail from
        // the second case on.
        calls.clear();
        put_candidate(0, 1.0f, 18, 0, 130.0f, 90.0f, 0x1234);
        apply(0);
        EXPECT_EQ(load32(entry() + 100), c.countdown);
        EXPECT_EQ(load32(entry() + 76), 18u);
        EXPECT_EQ(words(entry() + 124, 3), (std::vector<uint32_t>{fw(130.0f), 0, fw(90.0f)}));
        EXPECT_EQ(load32(entry() + 196), 0x1234u);
        ASSERT_EQ(calls.count(gva::SideEntryStep), 1u);
        EXPECT_EQ(calls.of(gva::SideEntryStep)[0].word(0), entry());
    }
}
}  // namespace
