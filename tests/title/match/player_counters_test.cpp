// The counters by index, the input lock of all players, the event credit, the level and its
// clamp, the chance rolls with their draws, and the fields by record.
#include <cmath>
#include <limits>

#include "tests/title/match/match_fixture.h"

using namespace player_record;
using namespace match_test;

namespace {
// Runs guest routines on a table of player records in guest memory and checks the words they
// leave, the values they return and the random draws they take. Cases set their inputs as record
// words, match slots, the phase or fixture variables such as option_c, then call the routine with
// a player index or a record address. Stray writes are caught by comparing the entire table with a
// copy taken before the call. Draws are scripted through random.queue and counted through
// random.bounds, so a row that expects a draw has to queue its value before the call.
class PlayerCountersTest : public PlayerQueryTest {};

// The getter must return the word read straight from the filled table, and the setter must change
// that word and no other in the table.
TEST_F(PlayerCountersTest, ByIndexAccessorsReachTheirWords) {
    struct Row {
        GuestVa get, set;
        uint32_t field;
    };
    // A zero in the set column marks a field tested through its getter alone; the loop skips the
    // write half for it.
    const Row rows[] = {
        {gva::GetPlayerField604ByIndex, gva::SetPlayerField604ByIndex, kWord604},
        {gva::GetPlayerField600ByIndex, gva::SetPlayerField600ByIndex, kEventCredit},
        {gva::GetPlayerField564ByIndex, gva::SetPlayerField564ByIndex, kRestartCount},
        {gva::GetPlayerField560ByIndex, 0, kCounter560},
        {gva::GetPlayerField556ByIndex, 0, kBusy},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.field);
        fill_pattern(kPlayers, kTableBytes);
        const uint32_t seen = call_guest(r.get, {17});
        EXPECT_EQ(seen, word(17, r.field));
        if (r.set == 0) continue;
        const auto before = words(kPlayers, kTableBytes / 4);
        call_guest_v(r.set, {17, 0xC0FFEE});
        auto expected = before;
        // The copy is indexed in 4-byte words from the table base, so the byte offset of the
        // record plus the field is divided by 4.
        expected[(player(17) + r.field - kPlayers) / 4] = 0xC0FFEE;
        EXPECT_EQ(words(kPlayers, kTableBytes / 4), expected);
    }
}

TEST_F(PlayerCountersTest, GuardedIncrementsAndThePositiveTest) {
    for (const auto& [routine, field] : {std::pair{gva::ApplyRestartOutcomeA, kCounter560},
                                         std::pair{gva::ApplyRestartOutcomeB, kBusy}}) {
        set_word(9, field, 4);
        call_guest_v(routine, {9});
        EXPECT_EQ(word(9, field), 5u);
        // The copy is taken after the valid increment from 4 to 5, so it isolates the two calls
        // that follow: index 22 and kNoPlayer must both leave the table untouched.
        const auto before = words(kPlayers, kTableBytes / 4);
        call_guest_v(routine, {22});
        call_guest_v(routine, {kNoPlayer});
        EXPECT_EQ(words(kPlayers, kTableBytes / 4), before);
    }
    // The word is tested as signed: 0x80000000 is nonzero but negative, so it answers 0.
    for (const auto& [value, positive] : {std::pair{0u, 0u}, std::pair{1u, 1u}, std::pair{0x80000000u, 0u}}) {
        set_word(12, kBusy, value);
        EXPECT_EQ(call_guest(gva::PlayerField556PositiveByIndex, {12}), positive);
    }
}

TEST_F(PlayerCountersTest, InputLockOfAllPlayersInIndexOrder) {
    // The spy records the argument of each GetPlayer call, which shows that the sweep goes through
    // that routine from index 0 upwards, once per player.
    CallSpy get(gva::GetPlayer, 1);
    call_guest_v(gva::SetPlayersWord728, {30});
    ASSERT_EQ(get.calls().size(), kPlayerCount);
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        EXPECT_EQ(get.calls()[i].word(0), i);
        EXPECT_EQ(word(i, kInputLock), 30u);
    }
    // The record at kExtra must keep its zero, so the sweep has to stop at kPlayerCount.
    EXPECT_EQ(load32(kExtra + kInputLock), 0u);
}

TEST_F(PlayerCountersTest, EventCreditGoesToThePlayerTheEventConcerns) {
    const auto credits = [] {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < kPlayerCount; ++i) v.push_back(word(i, kEventCredit));
        return v;
    };
    // Builds the expected credits: n for player i and zero elsewhere, or all zeros when i is out
    // of range.
    const auto only = [](uint32_t i, uint32_t n) {
        std::vector<uint32_t> v(kPlayerCount, 0);
        if (i < kPlayerCount) v[i] = n;
        return v;
    };
    // Phase 4: the ball owner, whatever the argument.
    store32(kMatchPhase, 4);
    set_slot(0, 8);
    set_slot(1, 3);
    // Both calls credit the owner, player 8, which makes 2; neither argument 15 nor the player in
    // slot 1 gets anything.
    call_guest_v(gva::UpdatePlayersAfterGoal, {15});
    call_guest_v(gva::UpdatePlayersAfterGoal, {kNoPlayer});
    EXPECT_EQ(credits(), only(8, 2));
    set_slot(0, kNoPlayer);
    // With no owner in phase 4 the credit is dropped: it falls back neither to the argument nor to
    // slot 1.
    call_guest_v(gva::UpdatePlayersAfterGoal, {15});
    EXPECT_EQ(credits(), only(8, 2));

    // Another phase, -1: the last owner when he is active.
    test_guest_clear(kPlayers, 0);
    for (uint32_t i = 0; i < kPlayerCount; ++i) set_word(i, kEventCredit, 0);
    store32(kMatchPhase, 3);
    call_guest_v(gva::UpdatePlayersAfterGoal, {kNoPlayer});
    EXPECT_EQ(credits(), only(3, 1));
    // Two ways to lose the credit: first player 3 is still in slot 1 but inactive, then the slot
    // is empty. The count stays at 1 through both.
    set_active(3, 0);
    call_guest_v(gva::UpdatePlayersAfterGoal, {kNoPlayer});
    set_slot(1, kNoPlayer);
    call_guest_v(gva::UpdatePlayersAfterGoal, {kNoPlayer});
    EXPECT_EQ(credits(), only(3, 1));
    // Another index: credited without a test.
    set_active(20, 0);
    call_guest_v(gva::UpdatePlayersAfterGoal, {20});
    EXPECT_EQ(word(20, kEventCredit), 1u);
}

TEST_F(PlayerCountersTest, LevelIsHeldBetweenZeroAndAHundred) {
    // The expected values depend on this 90.0 as the top. A sum of exactly 90.0 is kept, while
    // 80.0 + 10.5 = 90.5 passes it and becomes 100, not 90.
    set_k(0x23122C, 90.0f);
    struct Case {
        float level, amount, expected;
    };
    const Case cases[] = {
        {80.0f, 10.0f, 90.0f},   // equal to the top: stays
        {80.0f, 10.5f, 100.0f},  // above: 100
        {5.0f, -6.0f, 0.0f},     // below zero: 0
        {5.0f, -5.0f, 0.0f},     // exactly zero: stays
        {40.0f, 2.25f, 42.25f},
    };
    for (const Case& c : cases) {
        guest_store<float>(player(2) + kLevel, c.level);
        call_guest_v(gva::AddPlayerField544, {player(2), fw(c.amount)});
        EXPECT_EQ(f(player(2) + kLevel), c.expected) << c.level << " + " << c.amount;
        // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign bit is tested separately to require
        // a positive zero.
        EXPECT_FALSE(std::signbit(f(player(2) + kLevel)));
    }
    // Reads what the last row left, 40.0 + 2.25, so a row added after it changes this value.
    EXPECT_EQ(call_guest_f(gva::GetPlayerField544, {player(2)}), 42.25);

    guest_store<float>(player(2) + kLevel, 50.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The threshold is inclusive, so 50.0 against 50.0 answers 1. A NaN threshold compares false
    // and answers 0.
    for (const auto& [threshold, expected] : {std::pair{50.0f, 1u}, std::pair{49.0f, 1u}, std::pair{51.0f, 0u}, std::pair{nan, 0u}})
        EXPECT_EQ(call_guest(gva::PlayerField544AtLeast, {player(2), fw(threshold)}), expected) << threshold;
}

TEST_F(PlayerCountersTest, FlowOptionChanceDrawsOnlyWithTheOption) {
    // Without the option the answer is 0 and the random source is not touched, so no draw is used
    // up.
    EXPECT_EQ(call_guest(gva::FlowOptionCChance, {}), 0u);
    EXPECT_TRUE(random.bounds.empty());
    option_c = 1;
    // The draws sit on both sides of the limit: 84 answers 1 and 85 answers 0, out of a range of
    // 100.
    random.queue({84, 85, 0});
    EXPECT_EQ(call_guest(gva::FlowOptionCChance, {}), 1u);
    EXPECT_EQ(call_guest(gva::FlowOptionCChance, {}), 0u);
    EXPECT_EQ(call_guest(gva::FlowOptionCChance, {}), 1u);
    EXPECT_EQ(random.bounds, (std::vector<uint32_t>{100, 100, 100}));
}

TEST_F(PlayerCountersTest, RestartOutcomeAAnswersWithAndWithoutADraw) {
    struct Case {
        uint32_t index, activity, c560, count7, draw;
        bool draws;
        uint32_t expected;
    };
    // Where the draw decides, 44 answers 1 and 45 answers 0. The row with draw 99 shows that a
    // count of 4 with +560 set overrides the draw but still consumes it.
    const Case cases[] = {
        {22, 1, 0, 0, 0, false, 1},   // not a player
        {4, 5, 1, 0, 0, false, 1},    // activity 5 with +560 set
        {4, 9, 2, 0, 0, false, 1},
        {4, 9, 0, 0, 45, true, 0},    // activity 9 with +560 clear: the draw decides
        {4, 1, 1, 4, 99, true, 1},    // count above 3 with +560 set: 1, drawn all the same
        {4, 1, 0, 4, 44, true, 1},
        {4, 1, 1, 3, 45, true, 0},
    };
    for (const Case& c : cases) {
        // Cleared per row so that the size checked below counts this row's draws alone.
        random.bounds.clear();
        set_word(4, kActive, c.activity);
        set_word(4, kCounter560, c.c560);
        side_count7[0] = c.count7;
        if (c.draws) random.queue({c.draw});
        EXPECT_EQ(call_guest(gva::DecideRestartOutcomeA, {c.index}), c.expected) << c.index << " " << c.activity;
        EXPECT_EQ(random.bounds.size(), c.draws ? 1u : 0u);
    }
}

TEST_F(PlayerCountersTest, RestartOutcomeBDrawsOnlyForAPlainPlayer) {
    struct Case {
        uint32_t activity, c560, count7, draw;
        bool draws;
        uint32_t expected;
    };
    // The draw decides in the first two rows, where 9 answers 0 and 10 answers 1. A count of 4, or
    // activity 5 or 9, answers 1 without drawing. A nonzero +560 comes before all of these: the
    // last row has activity 9 and count 7 and still answers 0.
    const Case cases[] = {
        {1, 0, 3, 9, true, 0},  {1, 0, 3, 10, true, 1}, {1, 0, 4, 0, false, 1},
        {5, 0, 0, 0, false, 1}, {9, 0, 0, 0, false, 1}, {1, 1, 0, 0, false, 0},
        {9, 3, 7, 0, false, 0},
    };
    for (const Case& c : cases) {
        random.bounds.clear();
        set_word(14, kActive, c.activity);
        set_word(14, kCounter560, c.c560);
        // Player 14 is judged by the count at index 1, whereas player 4 in the outcome A test uses
        // index 0.
        side_count7[1] = c.count7;
        if (c.draws) random.queue({c.draw});
        EXPECT_EQ(call_guest(gva::DecideRestartOutcomeB, {14}), c.expected) << c.activity << " " << c.c560;
        EXPECT_EQ(random.bounds.size(), c.draws ? 1u : 0u);
    }
}

TEST_F(PlayerCountersTest, FieldsByRecord) {
    const FieldRoutine setters[] = {
        {gva::SetPlayerField616, kWord616}, {gva::SetPlayerField624, kWord624}, {gva::SetPlayerField460, kF460},
        {gva::SetPlayerField588, kWord588}, {gva::SetPlayerField592, kCountdown592}, {gva::SetPlayerField700, kFrameCount700},
    };
    for (const FieldRoutine& s : setters) {
        const auto before = words(kPlayers, kTableBytes / 4);
        // 0x7FC00001 is a NaN when read as a float. Comparing the table as words checks that the
        // exact bits arrive, which a float comparison could not do because NaN never equals
        // itself.
        call_guest_v(s.routine, {player(6), 0x7FC00001});
        auto expected = before;
        expected[(player(6) + s.field - kPlayers) / 4] = 0x7FC00001;
        EXPECT_EQ(words(kPlayers, kTableBytes / 4), expected) << s.field;
    }
    // These reads rely on the values the setter loop left in player 6.
    EXPECT_EQ(call_guest(gva::GetPlayerField588, {player(6)}), 0x7FC00001u);
    EXPECT_EQ(call_guest(gva::GetPlayerField700, {player(6)}), 0x7FC00001u);
    EXPECT_EQ(call_guest(gva::PlayerField588Is, {player(6), 0x7FC00001}), 1u);
    // One differing low bit is enough for a 0, so the match is on the whole word and not on both
    // values being NaN.
    EXPECT_EQ(call_guest(gva::PlayerField588Is, {player(6), 0x7FC00000}), 0u);
    // Replaces the NaN left by the setter loop, which would fail any equality test.
    guest_store<float>(player(6) + kF460, 2.5f);
    EXPECT_EQ(call_guest_f(gva::ObjGetFloat460, {player(6)}), 2.5);
    // The routine returns the guest address of the position inside the record, not its contents.
    EXPECT_EQ(call_guest(gva::PlayerTrackedPartPosAddr, {player(6)}), player(6) + kTrackedPartPos);
    call_guest_v(gva::StoreWord, {kScratch + 4, 0xFEEDBEEF});
    EXPECT_EQ(load32(kScratch + 4), 0xFEEDBEEFu);
}

TEST_F(PlayerCountersTest, TrackedPartIsStoredBeforeItsPositionIsAsked) {
    // The fake runs in the middle of SetPlayerTrackedPart, so its checks see the record as it
    // stands when the position is asked for; storing the part or the word afterwards would fail
    // here.
    calls.fake(gva::GetModelPartPos, 3, [](const GuestCall& c) {
        EXPECT_EQ(load32(c.word(0) + kTrackedPart), 12u);
        EXPECT_EQ(load32(c.word(0) + kTrackedWord), 77u);
        put_vec(c.word(2), 1.0f, 2.0f, 3.0f);
        return 0u;
    });
    call_guest_v(gva::SetPlayerTrackedPart, {player(9), 12, 77});
    const auto asked = calls.of(gva::GetModelPartPos);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].words, (std::vector<uint32_t>{player(9), 12, player(9) + kTrackedPartPos}));
    // The fake writes through its third argument, which points into the record, so the z value 3.0
    // must appear 8 bytes into the stored position.
    EXPECT_EQ(f(player(9) + kTrackedPartPos + 8), 3.0f);
}
}  // namespace
