/*
 * Drives the tournament's start, match preparation and match finish through guest calls, and
 * checks what they leave in the record and the match set-up block. Tests fill the choice lists and
 * the user array, start() draws the bracket, and play_user_matches() then repeats find, prepare,
 * write goals and finish until the cup ends. The current-match word has to be set before prepare,
 * and the goals between prepare and finish. All rounds share one array of 15 matches (0..7, 8..11,
 * 12..13, 14), so a smaller cup begins further in. PrepareMatchTest sets up its record by hand in
 * place of a draw.
 */
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/title/flow/tournament_fixture.h"

namespace {
using namespace tournament;
namespace ms = match_setup;

class TournamentDrawTest : public TournamentTest {
protected:
    SequenceRandom sequence;

    void SetUp() override {
        TournamentTest::SetUp();
        // Draws that a test has not scripted come from the fixed sequence, so a whole cup can run
        // without listing its numbers. Set after the base SetUp, which installs the scripted
        // source.
        random.fallback = [this](uint32_t n) { return sequence(n); };
    }
    // Users 0..n-1 choosing the team ids given (a custom id is 0x8000 | entry + 4 of their profile).
    void users_with_teams(const std::vector<uint32_t>& teams) {
        for (uint32_t k = 0; k < teams.size(); ++k) {
            const bool custom = (teams[k] & 0x8000) != 0;
            // Each user gets a list of one entry, which is why user_in passes choice 0. A custom
            // id keeps its low byte and gets mark 1: 0x8005 becomes {5, 1}, while team 7 becomes
            // {7, 0}.
            choices[k] = {{static_cast<int16_t>(custom ? teams[k] & 0xFF : teams[k]), static_cast<int16_t>(custom)}};
            user_in(k, 0, "user" + std::to_string(k));
            // The user's number goes into the upper half of a custom id, so equal entries of two
            // profiles stay distinct: user 1 with 0x8005 gives 0x18005.
            store32(kUsersIn + 668 * k + 4, custom ? ((k << 16) | teams[k]) : teams[k]);
        }
    }
    void start(uint32_t users, uint32_t teams) {
        call_guest_v(gva::StartKnockoutTournament, {kUsersIn, users, teams});
    }
    uint32_t first_match() const {
        const uint32_t teams = load32(kRecord + kTeamCount);
        // Eight teams skip the first eight matches and four teams skip twelve; 16 teams use the
        // whole array.
        return teams == 4 ? 12 : teams == 8 ? 8 : 0;
    }
    std::set<uint32_t> user_teams() const {
        std::set<uint32_t> s;
        for (uint32_t k = 0; k < load32(kRecord + kUserCount); ++k) s.insert(load32(user(k) + kUserTeamId));
        return s;
    }
    bool user_side(GuestVa team_word) const { return user_teams().count(load32(team_word)) != 0; }
    // Plays the user matches as the screens do; a user side wins 1:0 when user_wins, else loses
    // 0:2. The answers of FinishCurrentMatch.
    std::vector<uint32_t> play_user_matches(bool user_wins) {
        std::vector<uint32_t> answers;
        // The bound of 20 exceeds the 15 matches of the largest bracket, so it ends the loop only
        // if a match stays pending after it was finished.
        for (int guard = 0; guard < 20; ++guard) {
            const uint32_t m = call_guest(gva::FindPendingUserMatch, {0});
            if (m == 0xFFFFFFFF) break;
            store32(kRecord + kCurrentMatch, m);
            EXPECT_EQ(call_guest(gva::PrepareCurrentMatch, {}), 1u);
            const bool a_user = user_side(ms::kTeamA);
            // Equality picks the side that wins. With user_wins, a user on side A gives 1:0 and a
            // user on B alone gives 0:1; without it, a user on A gives 0:2. When both sides are
            // users, A counts as the user side, so a user still goes through.
            store32(ms::kGoalsA, a_user == user_wins ? (user_wins ? 1 : 2) : 0);
            store32(ms::kGoalsB, a_user == user_wins ? 0 : (user_wins ? 1 : 2));
            answers.push_back(call_guest(gva::FinishCurrentMatch, {}));
            if (answers.back() == 0) break;
        }
        return answers;
    }
    // Every match from the first played on is decided, by one of its sides, and every later
    // side is the winner of its feeder.
    void expect_bracket_complete() {
        for (uint32_t m = first_match(); m < 15; ++m) {
            const uint32_t w = match_word(m, kWinner), a = match_word(m, kMatchTeamA), b = match_word(m, kMatchTeamB);
            EXPECT_NE(w, 0u) << m;
            EXPECT_TRUE(w == a || w == b) << m;
        }
        // Match, feeder of side A, feeder of side B. The winner of the even-numbered feeder
        // becomes side A: match 9 takes A from match 2 and B from match 3.
        const std::tuple<uint32_t, uint32_t, uint32_t> feeds[] = {{8, 0, 1}, {9, 2, 3}, {10, 4, 5}, {11, 6, 7},
                                                                  {12, 8, 9}, {13, 10, 11}, {14, 12, 13}};
        for (const auto& [m, fa, fb] : feeds) {
            // The first round played has no feeders to compare. With 8 teams this skips matches
            // 8..11, and with 4 teams also 12 and 13, leaving the final fed by 12 and 13.
            if (fa < first_match()) continue;
            EXPECT_EQ(match_word(m, kMatchTeamA), match_word(fa, kWinner)) << m;
            EXPECT_EQ(match_word(m, kMatchTeamB), match_word(fb, kWinner)) << m;
        }
    }
};

TEST_F(TournamentDrawTest, StartCopiesUsersNamesAndCustomTeams) {
    users_with_teams({7, 0x8005, 0x8004});
    store8(kUsersIn + 668 * 2 + 12, 0);  // user 2 has no name
    for (uint32_t i = 0; i < 592; ++i) {
        // Entry 1 belongs to id 0x8005, whose low byte is the entry plus 4. The varying pattern
        // makes a copy from a shifted address show up.
        store8(0x39216C + 42180 * 1 + 592 * 1 + i, static_cast<uint8_t>(i * 3));  // profile 1, entry 1
        // Filled with a value other than 0, so that a copy made for the unnamed user 2 would be
        // noticed below.
        store8(0x39216C + 42180 * 2 + 592 * 0 + i, 0xEE);                          // profile 2, entry 0
    }
    start(3, 8);
    EXPECT_EQ(load32(kRecord + kUserCount), 3u);
    EXPECT_EQ(load32(kRecord + kTeamCount), 8u);
    EXPECT_EQ(load32(kRecord + kActive), 1u);
    EXPECT_EQ(load32(kRecord + kFinished), 0u);
    EXPECT_EQ(load32(kRecord + kCurrentMatch), 0xFFFFFFFFu);
    EXPECT_EQ(text_at(user(0) + kName), "user0");
    EXPECT_EQ(text_at(user(2) + kName), "Player 3");
    for (uint32_t i = 0; i < 592; ++i) {
        ASSERT_EQ(load8(user(1) + kCustomTeam + i), static_cast<uint8_t>(i * 3)) << i;
        ASSERT_EQ(load8(user(2) + kCustomTeam + i), 0u) << i;  // unnamed: no copy
    }
    EXPECT_EQ(load32(user(1) + kUserTeamId), 0x18005u);  // resolved from the choice list
    // A missing name stops the copy of the custom team but not the resolving of its id.
    EXPECT_EQ(load32(user(2) + kUserTeamId), 0x28004u);

    // Every user's team among the eight that play, marked k | 1.
    std::vector<uint32_t> drawn;
    for (uint32_t i = 0; i < 16; ++i) drawn.push_back(load32(team(i) + kTeamId));
    // k | 1 for users 0, 1 and 2. Users 0 and 1 share mark 1, so the mark alone does not tell them
    // apart.
    const uint32_t marks[3] = {1, 1, 3};
    for (uint32_t k = 0; k < 3; ++k) {
        const auto at = std::find(drawn.begin(), drawn.end(), load32(user(k) + kUserTeamId));
        ASSERT_TRUE(at != drawn.end()) << k;
        EXPECT_LT(at - drawn.begin(), 8) << k;
        EXPECT_EQ(load32(team(static_cast<uint32_t>(at - drawn.begin())) + kUserMark), marks[k]);
    }
    // The list holds 16 different teams even in a cup of eight; the first eight are the ones that
    // play.
    EXPECT_EQ(std::set<uint32_t>(drawn.begin(), drawn.end()).size(), 16u);

    // The first round played is matches 8..11, in drawn order, with venues from the table.
    for (uint32_t m = 0; m < 15; ++m) {
        EXPECT_EQ(match_word(m, kIndex), m);
        const bool played = m >= 8 && m <= 11;
        // Neighbours in the drawn list meet: match 8 gets positions 0 and 1, match 11 gets 6 and
        // 7.
        EXPECT_EQ(match_word(m, kMatchTeamA), played ? drawn[2 * (m - 8)] : 0u) << m;
        EXPECT_EQ(match_word(m, kMatchTeamB), played ? drawn[2 * (m - 8) + 1] : 0u) << m;
        const uint32_t venue = match_word(m, kVenue);
        if (!played) {
            EXPECT_EQ(venue, 0xFFFFFFFFu) << m;
            EXPECT_EQ(match_word(m, kMatchSetupId), 0u);
            continue;
        }
        EXPECT_TRUE(std::count(kVenues.begin(), kVenues.end(), venue) == 1) << m;
        const uint32_t variant = match_word(m, kVariant), effect = match_word(m, kMatchEffectLevel);
        // Nine set-up entries per venue, three effect levels per variant: venue 3, variant 1,
        // level 2 gives 1000 + 27 + 3 + 2 = 1032. The sum also holds for a roll on a missing
        // entry, because variant and level then fall back to 0 together with the id.
        EXPECT_EQ(match_word(m, kMatchSetupId), 1000 + venue * 9 + variant * 3 + effect) << m;
    }
}

TEST_F(TournamentDrawTest, RefusesCountsTheRecordCannotHold) {
    users_with_teams({1, 2, 3, 4});
    // One user too many for the record's four, then two team counts other than 4, 8 and 16.
    for (const auto& [users, teams] : {std::pair{5u, 8u}, {2u, 6u}, {2u, 0u}}) {
        start(users, teams);
        EXPECT_EQ(load32(kRecord + kActive), 0u);
        EXPECT_EQ(load32(kRecord + kUserCount), 0u);
    }
    // A refused start draws no random numbers, so it is turned down before any shuffle.
    EXPECT_TRUE(random.bounds.empty());
}

// The first shuffle puts user 1's team 7 at position 0; user 0's team 60 is missing from the
// list and goes to the first position from 0 on that holds no user's team: position 1.
TEST_F(TournamentDrawTest, AMissingTeamKeepsTheOtherUsersPlace) {
    users_with_teams({60, 7});
    // The draw of 6 swaps positions 0 and 6, which brings team 7 to the front; each following draw
    // i leaves position i where it is.
    random.queue({6});
    for (uint32_t i = 1; i < 50; ++i) random.queue({i});
    for (uint32_t i = 0; i < 50; ++i) random.queue({i});  // the second shuffle changes nothing
    start(2, 4);
    std::vector<uint32_t> drawn;
    for (uint32_t i = 0; i < 4; ++i) drawn.push_back(load32(team(i) + kTeamId));
    // Team 60 replaces team 2 at position 1, and the teams behind it keep their places.
    EXPECT_EQ(drawn, (std::vector<uint32_t>{7, 60, 3, 4}));
    EXPECT_EQ(load32(team(0) + kUserMark), 1u);
    EXPECT_EQ(load32(team(1) + kUserMark), 1u);
}

TEST_F(TournamentDrawTest, MatchConditionsFromTheRolls) {
    struct Case {
        uint32_t roll;
        std::vector<uint32_t> draws;
        uint32_t variant, effect, position;  // position within the venue's nine
    };
    // Rolls 0 and 1 give variant 0, roll 2 variant 1 and roll 3 variant 2. A first draw of 10 or
    // 50 ends at level 0, while 9 leads to a second draw, where 29 gives level 2 and 30 gives
    // level 1. The position is variant * 3 + effect, so variant 2 at level 1 is 7.
    const Case cases[] = {
        {0, {50}, 0, 0, 0}, {1, {9, 29}, 0, 2, 2}, {2, {5, 10}, 1, 2, 5},
        {3, {9, 30}, 2, 1, 7}, {2, {10}, 1, 0, 3},
        {3, {0, 0}, 0, 0, 0},  // variant 2 at level 2 is missing: the venue's base entry
    };
    for (const Case& c : cases) {
        store32(kScratch + kConditionRoll, c.roll);
        random.answers.assign(c.draws.begin(), c.draws.end());
        call_guest(gva::RollMatchConditions, {kScratch, 4});
        EXPECT_EQ(load32(kScratch + kVenue), 4u);
        EXPECT_EQ(load32(kScratch + kVariant), c.variant) << c.roll;
        EXPECT_EQ(load32(kScratch + kMatchEffectLevel), c.effect) << c.roll;
        // Venue 4 starts at entry 4 * 9 = 36.
        EXPECT_EQ(load32(kScratch + kMatchSetupId), 1000 + 36 + c.position) << c.roll;
        // Nothing left over shows that the second draw was taken in the cases that list one.
        EXPECT_TRUE(random.answers.empty());
    }
}

TEST_F(TournamentDrawTest, WholeCupsWonByAUser) {
    for (uint32_t teams : {16u, 8u, 4u}) {
        for (uint32_t users = 1; users <= 4; ++users) {
            // The fixture clears the record and the block once per test, but this test plays
            // twelve cups, and results of the last one would otherwise remain.
            test_guest_clear(kRecord, 4096);
            test_guest_clear(ms::kBase, ms::kBytes);
            std::vector<uint32_t> ids = {55, 0x8006, 12, 40};
            ids.resize(users);
            users_with_teams(ids);
            start(users, teams);
            const auto answers = play_user_matches(true);
            ASSERT_FALSE(answers.empty());
            EXPECT_EQ(answers.back(), 0u) << teams << "/" << users;
            expect_bracket_complete();
            const uint32_t champion_team = match_word(14, kWinner);
            // User sides win every match they play and two users meeting leave one of them in, so
            // the champion has to be a user's team for every count.
            EXPECT_EQ(user_teams().count(champion_team), 1u) << teams << "/" << users;
            EXPECT_EQ(load32(ms::kUserChampion), 1u);
            EXPECT_EQ(load32(kRecord + kUserWon), 1u);
            const uint32_t k = load32(ms::kChampionUser);
            EXPECT_EQ(load32(kRecord + kWinnerUser), k);
            EXPECT_EQ(load32(user(k) + kUserTeamId), champion_team);
            EXPECT_EQ(text_at(ms::kChampionName), "user" + std::to_string(k));
            EXPECT_EQ(load32(kRecord + kFinished), 1u);
            EXPECT_EQ(load32(ms::kTournamentOver), 1u);
        }
    }
}

TEST_F(TournamentDrawTest, AUserKnockedOutSeesTheRestPlayed) {
    users_with_teams({33});
    start(1, 16);
    const auto answers = play_user_matches(false);
    // One answer, and it is 0: with the only user out, finishing the match also plays the
    // remaining rounds and ends the cup.
    EXPECT_EQ(answers, std::vector<uint32_t>{0});
    expect_bracket_complete();
    EXPECT_EQ(load32(kRecord + kUserWon), 0u);
    EXPECT_EQ(load32(ms::kUserChampion), 0u);
    EXPECT_EQ(load32(kRecord + kFinished), 1u);
}

TEST_F(TournamentDrawTest, ALevelUserMatchStaysUndecidedAndBlocksLaterMatches) {
    users_with_teams({33});
    start(1, 16);
    const uint32_t m = call_guest(gva::FindPendingUserMatch, {0});
    store32(kRecord + kCurrentMatch, m);
    call_guest(gva::PrepareCurrentMatch, {});
    // Computer matches ahead of the user's match are already decided once it has been prepared.
    for (uint32_t before = 0; before < m; ++before) EXPECT_NE(match_word(before, kWinner), 0u) << before;
    store32(ms::kGoalsA, 1);
    store32(ms::kGoalsB, 1);
    EXPECT_EQ(call_guest(gva::FinishCurrentMatch, {}), 1u);
    EXPECT_EQ(match_word(m, kWinner), 0u);
    const GuestVa a = call_guest(gva::FindTournamentTeam, {match_word(m, kMatchTeamA)});
    const GuestVa b = call_guest(gva::FindTournamentTeam, {match_word(m, kMatchTeamB)});
    EXPECT_EQ(load32(a + kDraws), 1u);
    EXPECT_EQ(load32(b + kDraws), 1u);
    for (uint32_t after = m + 1; after < 15; ++after) EXPECT_EQ(match_word(after, kWinner), 0u) << after;
    // The level match is still the first one pending, so it can be played again.
    EXPECT_EQ(call_guest(gva::FindPendingUserMatch, {0}), m);

    store32(ms::kGoalsA, 2);
    store32(ms::kGoalsB, 0);
    // Finished again without a new prepare, so the current-match word must still name m.
    call_guest(gva::FinishCurrentMatch, {});
    EXPECT_NE(match_word(m, kWinner), 0u);
    // Below 7, match m + 1 belongs to the first round too. The single user plays one match there,
    // so the next is between computer teams and is played as soon as m is decided.
    if (m < 7) {
        EXPECT_NE(match_word(m + 1, kWinner), 0u);
    }
}

// Prepares matches whose sides the test picks itself, over a hand-written record of three users,
// one with a custom team.
class PrepareMatchTest : public TournamentDrawTest {
protected:
    void SetUp() override {
        TournamentDrawTest::SetUp();
        store32(kRecord + kUserCount, 3);
        store32(kRecord + kTeamCount, 16);
        const uint32_t teams[3] = {12, 30, 0x18005};
        for (uint32_t k = 0; k < 3; ++k) {
            store32(user(k) + kUserTeamId, teams[k]);
            put_text(user(k) + kName, "user" + std::to_string(k));
        }
        // A custom team's name stands at the start of its 592-byte entry; this is the entry that
        // id 0x18005 refers to.
        put_text(0x39216C + 42180 * 1 + 592 * 1, "Custom");  // profile 1, entry 1
        store32(ms::kActiveController, 2);
        // Match 0 empty: no computer match is played before the ones set here.
        for (uint32_t m = 0; m < 15; ++m) store32(match(m) + kVenue, 0xFFFFFFFF);
    }
    void prepare(uint32_t m, uint32_t a, uint32_t b) {
        store32(match(m) + kMatchTeamA, a);
        store32(match(m) + kMatchTeamB, b);
        store32(kRecord + kCurrentMatch, m);
        // Set to 1 beforehand so that the 0 expected after prepare proves it was reset.
        store32(ms::kFlowWordMChoice, 1);
        EXPECT_EQ(call_guest(gva::PrepareCurrentMatch, {}), 1u);
    }
};

TEST_F(PrepareMatchTest, ControllersBySide) {
    struct Case {
        uint32_t a, b, control_a, control_b;
    };
    // With an active controller of 2, a lone user's side gets 2 and the other side 0xFFFFFFFF. Two
    // users get 2 and 3, and a match without users gives side B the controller.
    const Case cases[] = {
        {12, 30, 2, 3},                       // both users' teams
        {12, 44, 2, 0xFFFFFFFF},              // side A only
        {44, 30, 0xFFFFFFFF, 2},              // side B only
        {44, 45, 0xFFFFFFFF, 2},              // no user
    };
    for (const Case& c : cases) {
        prepare(9, c.a, c.b);
        EXPECT_EQ(load32(ms::kControlA), c.control_a) << c.a << "-" << c.b;
        EXPECT_EQ(load32(ms::kControlB), c.control_b) << c.a << "-" << c.b;
    }
    // Prepare takes set-up id and level from the match entry, so they are placed there before the
    // call.
    store32(match(9) + kMatchSetupId, 1044);
    store32(match(9) + kMatchEffectLevel, 2);
    prepare(9, 0x18005, 30);
    EXPECT_EQ(load32(ms::kTournamentMatch), 9u);
    EXPECT_EQ(load32(ms::kTeamA), 0x18005u);
    EXPECT_EQ(load32(ms::kTeamB), 30u);
    EXPECT_EQ(load32(ms::kSetupId), 1044u);
    EXPECT_EQ(load32(ms::kEffectLevel), 2u);
    EXPECT_EQ(load32(ms::kFlowWordMChoice), 0u);
    // User numbers follow the teams, not the order of the users: user 2 owns 0x18005 on side A,
    // user 1 owns team 30 on side B.
    EXPECT_EQ(load32(ms::kUserA), 2u);
    EXPECT_EQ(load32(ms::kUserB), 1u);
    EXPECT_EQ(text_at(ms::kTeamNameA), "Custom");
    EXPECT_EQ(text_at(ms::kTeamNameB), "Team 30");
    EXPECT_EQ(text_at(ms::kUserNameA), "user2");
    EXPECT_EQ(text_at(ms::kUserNameB), "user1");
}

// Only the first round gets conditions: a semi-final carries set-up id 0 and level 0.
TEST_F(PrepareMatchTest, LaterRoundsCarryNoConditions) {
    users_with_teams({33});
    start(1, 16);
    store32(match(12) + kMatchTeamA, 33);
    store32(match(12) + kMatchTeamB, 34);
    store32(kRecord + kCurrentMatch, 12);
    // A leftover value, to show that prepare overwrites it with 0 and does not just leave the word
    // alone.
    store32(ms::kSetupId, 77);
    call_guest(gva::PrepareCurrentMatch, {});
    EXPECT_EQ(load32(ms::kSetupId), 0u);
    EXPECT_EQ(load32(ms::kEffectLevel), 0u);
}
}  // namespace
