// Match preparation and result booking: whole tournaments played through the game flow's two
// calls, the description of the user's fixture (teams, controllers, the opponent's class in the
// order of the title's jump table, names), the line-ups' totals, and a fixture word outside the
// schedule.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/guest_text.h"
#include "tests/title/text/tournament_mode_fixture.h"

// Runs PrepareMatchMode1 and FinishMatchMode1 against guest memory in which the callees that
// matter are replaced by logged fakes. Prepare puts the index and description of the user's next
// fixture into the match globals, a test stores the goals a match would leave there, and Finish
// books them into the tournament block. The two calls share the fixture word, so a test that skips
// Prepare stores that word itself. The fixture class supplies predictable opponent values, player
// counters, scales and jump tables, which lets each expected number be worked out by hand.
GUEST_EXTERN(ProfileListAAdd, 0x0FEFD4)
GUEST_EXTERN(ProfileListBAdd, 0x0FF023)

namespace {
constexpr GuestVa kMatchFixture = 0x368340, kGoalsHome = 0x368458, kGoalsAway = 0x36845C;
constexpr GuestVa kOver = 0x368554, kChampion = 0x368560, kClass = 0x368470, kController = 0x36D098;
// Two adjacent jump tables of five 4-byte entries: 0x0E3146 + 20 is 0x0E315A. The first serves a
// user playing at home, the second a user playing away.
constexpr GuestVa kHomeCases = 0x0E3146, kAwayCases = 0x0E315A;
constexpr GuestVa kStats[5] = {gva::TeamGetStat0, gva::TeamGetStat1, gva::TeamGetStat2, gva::TeamGetStat3,
                               gva::TeamGetStat4};
// The position in this array, not the field number, decides the fake value: index 3 (field 600)
// answers 4000 + player.
constexpr GuestVa kFields[5] = {gva::GetPlayerField556ByIndex, gva::GetPlayerField560ByIndex,
                                gva::GetPlayerField564ByIndex, gva::GetPlayerField600ByIndex,
                                gva::GetPlayerField604ByIndex};

class TournamentMatchTest : public TournamentModeTest {
protected:
    uint32_t stat[5] = {};   // the opponent's five values; 0 for ids outside 1..65

    void SetUp() override {
        TournamentModeTest::SetUp();
        fake_simulation();
        log.fake(gva::ProfileListAAdd);
        log.fake(gva::ProfileListBAdd);
        // The lambda captures this and reads stat at call time, so a test can change the values
        // after SetUp.
        for (uint32_t s = 0; s < 5; ++s)
            log.fake(kStats[s], [this, s](const CallLog::Call& c) { return c.arg[0] <= 65 ? stat[s] : 0u; });
        // Player counters: 1000 x (field 1..5) + player index.
        for (uint32_t f = 0; f < 5; ++f)
            log.fake(kFields[f], [f](const CallLog::Call& c) { return 1000 * (f + 1) + c.arg[0]; });
        // Entry i points at case i, 0x10 bytes apart, so by default both tables add the quotients
        // in the order 0 to 4.
        for (uint32_t i = 0; i < 5; ++i) {
            store32(kHomeCases + 4 * i, 0x0E3000 + 0x10 * i);
            store32(kAwayCases + 4 * i, 0x0E3000 + 0x10 * i);
        }
        // Scales of 1 make each quotient equal its raw value, so the sum can be compared directly
        // with the two class limits, 10 and 20.
        for (GuestVa scale : {0x2311C8u, 0x2311DCu, 0x231280u}) storef32(scale, 1.0f);
        storef32(0x231FD8, 10.0f);
        storef32(0x232244, 20.0f);
        test_guest_clear(0x368338, 628);   // the match set-up's globals
        store32(kController, 3);
        put_text(0x359548, "XY");
    }

    // Plays the tournament through the game flow's calls; the user wins until fixture lose_at.
    std::vector<uint32_t> play(uint32_t user, uint32_t lose_at = 999) {
        // Alternates the two calls until Prepare finds no fixture or Finish reports the end with
        // 0. The generator's seed is fixed, so each run plays the same draw. The guard of 20 only
        // bounds a loop that fails to end; a champion needs nine passes.
        answer_from_mt(21);
        call_guest_v(gva::StartTournament, {user});
        std::vector<uint32_t> played;
        for (int guard = 0; guard < 20; ++guard) {
            if (call_guest(gva::PrepareMatchMode1, {}) != 1) break;
            const uint32_t n = load32(kMatchFixture);
            if (!played.empty()) {
                EXPECT_GT(n, played.back());
            }
            played.push_back(n);
            // Everything scheduled before the user's fixture must already have a winner word,
            // which shows that Prepare simulated the other teams' matches on the way.
            for (uint32_t f = 0; f < n; ++f) EXPECT_NE(fixture_word(f, 32), 0u) << "before " << n << ": " << f;
            const bool home = fixture_word(n, 12) == load32(kBlock);
            // The default of 999 lies above the last fixture index, 64, so the user then never
            // loses.
            const bool win = n < lose_at;
            // The home side gets the 2 goals when the user is at home and wins, or is away and
            // loses; both flags are then equal. No match played here ends level.
            store32(kGoalsHome, home == win ? 2 : 0);
            store32(kGoalsAway, home == win ? 0 : 2);
            if (call_guest(gva::FinishMatchMode1, {}) == 0) break;
        }
        return played;
    }
    static uint32_t winner_of(uint32_t k) { return fixture_word(k, 32); }
};

TEST_F(TournamentMatchTest, AUserWhoWinsEveryMatchIsChampion) {
    const uint32_t user = seeded(2, 1);
    const std::vector<uint32_t> played = play(user);
    ASSERT_EQ(played.size(), 9u);   // three group fixtures, four knockout rounds, two bonus fixtures
    EXPECT_EQ(played.back(), 64u);
    // After three group fixtures the fourth must be a knockout one, and those start at index 48.
    EXPECT_GE(played[3], 48u);
    for (uint32_t f = 0; f < 65; ++f) {
        EXPECT_NE(fixture_word(f, 12), 0u) << f;
        EXPECT_NE(fixture_word(f, 16), 0u) << f;
        EXPECT_NE(winner_of(f), 0u) << f;
        // A level result, stored as -999, is acceptable in the group phase only; a knockout
        // fixture has to name a team.
        if (f >= 48) {
            EXPECT_NE(winner_of(f), static_cast<uint32_t>(-999)) << f;
        }
    }
    // The bracket closes: each knockout side is the team its code names.
    for (uint32_t f = 48; f < 65; ++f) {
        for (uint32_t side : {0u, 1u}) {
            const uint32_t code = fixture_word(f, 24 + 4 * side), id = fixture_word(f, 12 + 4 * side);
            // Bit 0x4000 marks a code that names an earlier fixture's winner, with the index in
            // the low 12 bits: 0x403C is the winner of fixture 60. A code of 0 belongs to a bonus
            // side with a fixed team, so there is nothing to compare.
            if (code & 0x4000) {
                EXPECT_EQ(id, winner_of(code & 0xFFF)) << f;
            } else if (code != 0) {
                // A group's winner or runner-up as ranked when the group ended (the squads' totals
                // that break ties grow on in the knockout phase).
                const GuestVa e = call_guest(gva::FindTournamentTeamEntry, {id});
                // A group takes 1584 bytes, four entries of 396, so the division drops the
                // position and leaves the group. Position 3 of group 2 is at 2 * 1584 + 3 * 396 =
                // 4356, which gives 2.
                EXPECT_EQ((e - entry(0, 0)) / 1584, code & 7) << f;
            }
        }
    }
    EXPECT_EQ(fixture_word(62, 12), winner_of(60));
    EXPECT_EQ(fixture_word(62, 16), winner_of(61));
    EXPECT_EQ(winner_of(64), user);
    EXPECT_EQ(load32(kOver), 1u);
    EXPECT_EQ(load32(kChampion), 1u);
    EXPECT_EQ(load32(kBlock + 8), 1u);
    EXPECT_EQ(load32(kBlock + 12), 1u);
    EXPECT_EQ(call_guest(gva::PrepareMatchMode1, {}), 0u);
}

TEST_F(TournamentMatchTest, AUserOutInTheQuarterFinalEndsWithoutTheTitle) {
    const std::vector<uint32_t> played = play(seeded(5, 0), 56);
    // Losing from index 56 on means three group fixtures, the round of 16 and the lost
    // quarter-final.
    ASSERT_EQ(played.size(), 5u);
    EXPECT_GE(played.back(), 56u);
    EXPECT_LT(played.back(), 60u);
    for (uint32_t f = 0; f < 65; ++f) EXPECT_NE(winner_of(f), 0u) << f;   // the rest played out
    EXPECT_EQ(load32(kOver), 1u);
    EXPECT_EQ(load32(kBlock + 8), 1u);
    EXPECT_EQ(load32(kChampion), 0u);
    EXPECT_EQ(load32(kBlock + 12), 0u);
}

TEST_F(TournamentMatchTest, DescribesTheUsersFixtureForTheMatchSetUp) {
    const uint32_t user = seeded(0, 0), other = seeded(3, 0);
    put_text(kNameTexts + user, "Home side");
    put_text(kNameTexts + other, "Away side");
    store32(kBlock, user);
    // The word at +17380 is the fixture count; 50 makes fixture 49 the last one that is searched.
    store32(kBlock + 17380, 50);
    for (bool user_home : {true, false}) {
        log.clear();
        set_fixture(0, 0, 0, 0);   // undecided: nothing is simulated
        // Group 0xFFFFFFFF marks a knockout fixture. Swapping the sides on the second pass
        // separates what follows the home side, such as the names, from what follows the user,
        // such as the controller.
        set_fixture(49, 0xFFFFFFFF, user_home ? user : other, user_home ? other : user);
        store32(fixture(49) + 48, 1);
        store32(fixture(49) + 56, 1017);
        ASSERT_EQ(call_guest(gva::PrepareMatchMode1, {}), 1u);
        EXPECT_EQ(load32(kMatchFixture), 49u);
        EXPECT_EQ(load32(0x368344), fixture_word(49, 12));
        EXPECT_EQ(load32(0x368348), fixture_word(49, 16));
        EXPECT_EQ(load32(0x36834C), 1u);
        EXPECT_EQ(load32(0x36846C), 0u);   // knockout
        EXPECT_EQ(load32(0x368474), 1017u);
        // The user's side gets the controller number stored in SetUp and the opponent's side gets
        // -1.
        EXPECT_EQ(load32(0x368460), user_home ? 3u : 0xFFFFFFFFu);
        EXPECT_EQ(load32(0x368464), user_home ? 0xFFFFFFFFu : 3u);
        for (GuestVa s : kStats) EXPECT_EQ(log.calls_of(s).at(0).arg[0], other);   // the opponent rated
        EXPECT_EQ(text_at(0x368350), user_home ? "Home side" : "Away side");
        EXPECT_EQ(text_at(0x368390), user_home ? "Away side" : "Home side");
        EXPECT_EQ(text_at(0x3683D0), "XY");
        EXPECT_EQ(text_at(0x368410), "Y");
        EXPECT_EQ(log.count(gva::SimulateMatchResult), 0u);
    }
    set_fixture(3, 0, user, other);
    // A count of 4 takes fixture 49, still unplayed, out of the search, so fixture 3 is the only
    // one left for the user.
    store32(kBlock + 17380, 4);
    ASSERT_EQ(call_guest(gva::PrepareMatchMode1, {}), 1u);
    EXPECT_EQ(load32(kMatchFixture), 3u);
    EXPECT_EQ(load32(0x36846C), 1u);   // a group fixture
    // No unplayed fixture with the user: 0 and nothing written.
    store32(fixture(3) + 32, user);
    // A marker value, so that an unwanted write to the fixture word would show.
    store32(kMatchFixture, 0xABCD);
    EXPECT_EQ(call_guest(gva::PrepareMatchMode1, {}), 0u);
    EXPECT_EQ(load32(kMatchFixture), 0xABCDu);
    EXPECT_EQ(call_guest(gva::FindNextUserFixture, {}), 0xFFFFFFFFu);
}

TEST_F(TournamentMatchTest, RatesTheOpponentIntoAClass) {
    struct Case {
        uint32_t opponent, value, expected;
    };
    // Only stat[0] is set, so the sum is the value itself: below 10 gives 0x8000, 10 to 19 gives
    // 0x8001, and 20 or more gives 0x8002. Opponent 99 is rated 0 by the fake whatever the value.
    // The opponents in the second row get 0x8003 regardless of their sum, as 57 with 50 shows.
    const Case cases[] = {
        {30, 9, 0x8000}, {30, 10, 0x8001}, {30, 19, 0x8001}, {30, 20, 0x8002}, {99, 50, 0x8000},
        {2, 0, 0x8003},  {19, 0, 0x8003},  {55, 0, 0x8003},  {57, 50, 0x8003}, {58, 0, 0x8003},
    };
    const uint32_t user = seeded(0, 0);
    store32(kBlock, user);
    store32(kBlock + 17380, 1);
    for (const Case& c : cases) {
        set_fixture(0, 0, user, c.opponent);
        stat[0] = c.value;
        ASSERT_EQ(call_guest(gva::PrepareMatchMode1, {}), 1u);
        EXPECT_EQ(load32(kClass), c.expected) << c.opponent << " " << c.value;
    }
}

TEST_F(TournamentMatchTest, QuotientsAreAddedInTheJumpTablesOrder) {
    // 2^24 first absorbs the two 1s in single precision; the 1s first are kept.
    const uint32_t user = seeded(0, 0);
    store32(kBlock, user);
    store32(kBlock + 17380, 1);
    stat[0] = 1u << 24;   // case 0
    stat[1] = 1;          // case 1
    stat[3] = 1;          // case 2 (the fourth value over the second scale)
    // The lower limit is exactly 2^24 + 2. Starting from 16777216, each added 1 is rounded away
    // and the sum stays below it; 1 + 1 + 16777216 reaches it. The upper limit of 1e9 keeps 0x8002
    // out of reach.
    storef32(0x231FD8, 16777218.0f);
    storef32(0x232244, 1e9f);
    struct Case {
        bool user_home, swapped;
        uint32_t expected;
    };
    // The last case swaps the home table while the user plays away. Its result stays 0x8000
    // because the away table, left in order, is the one used.
    for (const Case& c : {Case{true, false, 0x8000}, Case{true, true, 0x8001}, Case{false, true, 0x8000}}) {
        const uint32_t first = 0x0E3000, third = 0x0E3020;
        store32(kHomeCases, c.swapped ? third : first);
        store32(kHomeCases + 8, c.swapped ? first : third);
        set_fixture(0, 0, c.user_home ? user : 30, c.user_home ? 30 : user);
        ASSERT_EQ(call_guest(gva::PrepareMatchMode1, {}), 1u);
        EXPECT_EQ(load32(kClass), c.expected) << c.user_home << c.swapped;
    }
}

TEST_F(TournamentMatchTest, BooksTheLineUpsTotalsInTheFieldOrder) {
    random.queue({1});
    call_guest_v(gva::DrawTournamentGroups, {seeded(0, 0)});
    store32(kBlock, seeded(0, 0));
    store32(kBlock + 17380, 1);
    set_fixture(0, 0, seeded(0, 0), seeded(0, 2));
    // Prepare is not called here, so the fixture word and the goals are stored by hand.
    store32(kMatchFixture, 0);
    store32(kGoalsHome, 1);
    store32(kGoalsAway, 0);
    EXPECT_EQ(call_guest(gva::FinishMatchMode1, {}), 0u);   // the only fixture: over, and won
    EXPECT_EQ(load32(kChampion), 1u);
    EXPECT_EQ(fixture_word(0, 32), seeded(0, 0));
    // Per player: +16, +12, +4, +0, +8 from fields 600, 604, 560, 556, 564.
    std::vector<GuestVa> order;
    // Player 0 is the first one read, so the first five calls with argument 0 give the order of
    // the fields for one player.
    for (const auto& call : log.calls())
        if (call.arg[0] == 0 && order.size() < 5) order.push_back(call.va);
    EXPECT_EQ(order, (std::vector<GuestVa>{kFields[3], kFields[4], kFields[1], kFields[0], kFields[2]}));
    for (uint32_t side = 0; side < 2; ++side) {
        const GuestVa e = entry(0, side == 0 ? 0 : 2);
        for (uint32_t m = 0; m < 18; ++m) {
            // The away line-up continues the player numbering at 11. Its slot 4 is player 15,
            // whose field 600 adds 4015 at offset 16. Slots 11 to 17 of either squad stay 0.
            const uint32_t player = m + 11 * side;
            const uint32_t offsets[5] = {0, 4, 8, 16, 12};   // fields 556, 560, 564, 600, 604
            for (uint32_t f = 0; f < 5; ++f)
                EXPECT_EQ(load32(e + 36 + 20 * m + offsets[f]), m < 11 ? 1000 * (f + 1) + player : 0u)
                    << side << " " << m << " " << f;
        }
    }
}

TEST_F(TournamentMatchTest, AFixtureWordOutsideTheScheduleChangesNothing) {
    answer_from_mt(5);
    call_guest_v(gva::StartTournament, {seeded(1, 1)});
    std::vector<uint32_t> before;
    for (uint32_t w = 0; w < kBlockBytes; w += 4) before.push_back(load32(kBlock + w));
    // -1 is what FindNextUserFixture returns when there is none, and 65 is the first index past
    // the schedule.
    for (uint32_t word : {0xFFFFFFFFu, 65u}) {
        // Drops the calls logged by StartTournament, or the check for an empty log below would
        // fail.
        log.clear();
        store32(kMatchFixture, word);
        EXPECT_EQ(call_guest(gva::FinishMatchMode1, {}), 0u);
        std::vector<uint32_t> after;
        for (uint32_t w = 0; w < kBlockBytes; w += 4) after.push_back(load32(kBlock + w));
        EXPECT_EQ(after, before) << word;
        EXPECT_EQ(load32(kOver), 0u);
        EXPECT_TRUE(log.calls().empty());
    }
}
}  // namespace
