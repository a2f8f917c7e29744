/*
 * Checks the routines that read and update the tournament record: bracket arithmetic, results,
 * names, pending matches and choices. The tests write users, matches and teams straight into the
 * record, without a draw, call one guest routine at a time and compare its answer or the words it
 * changed. The record is cleared before each test, so matches a test does not set have team 0 on
 * both sides and no winner. Within a test the state carries over, and several counts build on
 * earlier calls.
 */
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "tests/title/flow/tournament_fixture.h"

namespace {
using namespace tournament;

class TournamentQueryTest : public TournamentTest {
protected:
    void set_users(std::vector<uint32_t> teams) {
        store32(kRecord + kUserCount, static_cast<uint32_t>(teams.size()));
        for (uint32_t k = 0; k < teams.size(); ++k) {
            store32(user(k) + kUserTeamId, teams[k]);
            put_text(user(k) + kName, "user" + std::to_string(k));
        }
    }
    // A winner of 0 means undecided and a team id of 0 an open side. Goals are not touched, so a
    // test that needs them stores them itself.
    void set_match(uint32_t m, uint32_t a, uint32_t b, uint32_t winner = 0) {
        store32(match(m) + kMatchTeamA, a);
        store32(match(m) + kMatchTeamB, b);
        store32(match(m) + kWinner, winner);
    }
};

TEST_F(TournamentQueryTest, BracketArithmetic) {
    // Rounds start at matches 0, 8, 12 and 14, so round 2, slot 1 is 13. A round outside 0..3 adds
    // nothing, and the slot comes back as the index.
    const std::tuple<uint32_t, uint32_t, uint32_t> index_cases[] = {
        {2, 1, 13}, {0, 5, 5}, {1, 3, 11}, {3, 0, 14}, {7, 2, 2}, {static_cast<uint32_t>(-1), 4, 4}};
    for (const auto& [round, slot, m] : index_cases) EXPECT_EQ(call_guest(gva::MatchIndexOf, {round, slot}), m);

    // The inverse, with its ends: a match past the final is held to round 3, slot 0, and -1 stays
    // in round 0 with slot -1, hence the signed comparison.
    const std::tuple<int32_t, uint32_t, int32_t> round_cases[] = {
        {13, 2, 1}, {14, 3, 0}, {20, 3, 0}, {-1, 0, -1}, {9, 1, 1}, {7, 0, 7}, {12, 2, 0}};
    for (const auto& [m, round, slot] : round_cases) {
        call_guest(gva::MatchRoundOf, {static_cast<uint32_t>(m), kScratch, kScratch + 4});
        EXPECT_EQ(load32(kScratch), round) << m;
        EXPECT_EQ(static_cast<int32_t>(load32(kScratch + 4)), slot) << m;
    }

    // The rounds' cases come from the title's table; the test puts them in reverse.
    const GuestVa labels[4] = {0x15CA94, 0x15CA9B, 0x15CAA2, 0x15CAA9};
    // Reversed, round 0 leads to the one-match case and round 3 to the eight-match case. A routine
    // with fixed counts would fail here; rounds beyond the table's four give 0.
    for (uint32_t r = 0; r < 4; ++r) store32(0x15CAB6 + 4 * r, labels[3 - r]);
    const std::pair<uint32_t, uint32_t> count_cases[] = {{0, 1}, {1, 2}, {2, 4}, {3, 8}, {4, 0}, {0xFFFFFFFF, 0}};
    for (const auto& [round, n] : count_cases) EXPECT_EQ(call_guest(gva::MatchesInRound, {round}), n) << round;

    // A team count other than 4 and 8 starts at match 0, even an odd one such as 5.
    for (const auto& [teams, first] : {std::pair{4u, 12u}, {8u, 8u}, {16u, 0u}, {5u, 0u}}) {
        store32(kRecord + kTeamCount, teams);
        EXPECT_EQ(call_guest(gva::FirstMatchIndex, {}), first);
    }
}

TEST_F(TournamentQueryTest, ScoresAndResults) {
    set_match(3, 12, 30, 0);
    store32(match(3) + kMatchGoalsA, 2);
    store32(match(3) + kMatchGoalsB, 2);
    // The winner decides whether a score exists, not the goals: 2:2 is stored, yet the answer is
    // 0xFFFFFFFF.
    EXPECT_EQ(call_guest(gva::GetMatchScore, {3, 0}), 0xFFFFFFFFu);
    // The team id is the first word of a team entry. Without these entries the results below would
    // have no counters to go to.
    store32(team(0), 12);
    store32(team(1), 30);
    call_guest(gva::RecordMatchResult, {match(3), 2, 2});  // level: undecided
    EXPECT_EQ(call_guest(gva::GetMatchScore, {3, 0}), 0xFFFFFFFFu);
    EXPECT_EQ(call_guest(gva::GetMatchScore, {3, 1}), 0xFFFFFFFFu);
    EXPECT_EQ(load32(team(0) + kDraws), 1u);
    EXPECT_EQ(load32(team(1) + kDraws), 1u);
    call_guest(gva::RecordMatchResult, {match(3), 1, 3});
    EXPECT_EQ(match_word(3, kWinner), 30u);
    EXPECT_EQ(call_guest(gva::GetMatchScore, {3, 0}), 1u);
    // Any side other than 0 reads as side B, so side 5 answers its 3 goals.
    EXPECT_EQ(call_guest(gva::GetMatchScore, {3, 5}), 3u);
    EXPECT_EQ(load32(team(0) + kLosses), 1u);
    EXPECT_EQ(load32(team(1) + kWins), 1u);

    // A side without a team entry counts nothing, and nothing is written at guest address 4.
    store32(4, 0xA5A5A5A5);
    store32(12, 0xA5A5A5A5);
    set_match(4, 12, 44);
    call_guest(gva::RecordMatchResult, {match(4), 0, 1});
    // The winner is stored although team 44 has no entry, and the loss of team 12 is still
    // counted, its second in this test.
    EXPECT_EQ(match_word(4, kWinner), 44u);
    EXPECT_EQ(load32(team(0) + kLosses), 2u);
    EXPECT_EQ(load32(4), 0xA5A5A5A5u);
    EXPECT_EQ(load32(12), 0xA5A5A5A5u);

    store32(team(5), 30);  // a second entry of a team: the first is found
    EXPECT_EQ(call_guest(gva::FindTournamentTeam, {30}), team(1));
    // No entry answers 0, a null guest address that callers have to check before they add a field
    // offset.
    EXPECT_EQ(call_guest(gva::FindTournamentTeam, {77}), 0u);
}

TEST_F(TournamentQueryTest, SideUserNames) {
    // Users 0 and 2 share team 12 to show which of them a side is credited to.
    set_users({12, 30, 12});
    set_match(2, 12, 44);
    set_match(5, 0, 30);
    EXPECT_EQ(call_guest(gva::GetSideUserName, {2, 0}), user(0) + kName);  // the lower-numbered user
    EXPECT_EQ(call_guest(gva::GetSideUserName, {2, 1}), text(468));
    // An open side is told apart from a computer side: team 0 does not get the text used for team
    // 44.
    EXPECT_EQ(call_guest(gva::GetSideUserName, {5, 0}), 0x3B9046u);
    EXPECT_EQ(call_guest(gva::GetSideUserName, {5, 7}), user(1) + kName);

    call_guest(gva::CopyMatchTeamName, {2, 0, kScratch});
    EXPECT_EQ(text_at(kScratch), "Team 12");
    call_guest(gva::CopyMatchTeamName, {5, 0, kScratch});
    EXPECT_EQ(text_at(kScratch), "");
    call_guest(gva::CopyMatchTeamName, {5, 1, kScratch});
    EXPECT_EQ(text_at(kScratch), "Team 30");
}

// The side copies answer the destination, as the copy they make does: the bracket's match
// chooser formats that answer as the side's name. An open side answers it too.
TEST_F(TournamentQueryTest, SideTeamNameCopiesAnswerTheDestination) {
    set_match(5, 0, 30);
    set_match(6, 12, 0);
    const struct {
        GuestVa copy;
        uint32_t m;
        const char* name;
    } cases[] = {{gva::CopySideATeamName, 6, "Team 12"},
                 {gva::CopySideATeamName, 5, ""},
                 {gva::CopySideBTeamName, 5, "Team 30"},
                 {gva::CopySideBTeamName, 6, ""}};
    for (const auto& c : cases) {
        // Old text in the destination shows that an open side writes an empty name and does not
        // leave the buffer as it was.
        put_text(kScratch, "stale");
        EXPECT_EQ(call_guest(c.copy, {c.m, kScratch}), kScratch) << c.m;
        EXPECT_EQ(text_at(kScratch), c.name) << c.m;
    }
}

TEST_F(TournamentQueryTest, PendingUserMatches) {
    set_users({12, 30});
    set_match(0, 1, 2, 1);     // decided
    set_match(1, 12, 0);       // a user's team, the other side still unknown
    set_match(2, 5, 30);       // pending
    set_match(3, 6, 7);        // no user
    set_match(9, 12, 30);      // pending
    // This query does not ask for the other side: match 1 has a user's team and no winner, so it
    // answers 1. The count and the search below leave match 1 out because its side B is still
    // open.
    EXPECT_EQ(call_guest(gva::IsPendingUserMatch, {1}), 1u);
    EXPECT_EQ(call_guest(gva::IsPendingUserMatch, {0}), 0u);
    EXPECT_EQ(call_guest(gva::IsPendingUserMatch, {3}), 0u);
    EXPECT_EQ(call_guest(gva::CountPendingUserMatches, {}), 2u);
    // The argument is the rank among pending matches, not a match index: rank 0 is match 2, rank 1
    // is match 9, and rank 2 is past the end.
    EXPECT_EQ(call_guest(gva::FindPendingUserMatch, {0}), 2u);
    EXPECT_EQ(call_guest(gva::FindPendingUserMatch, {1}), 9u);
    EXPECT_EQ(call_guest(gva::FindPendingUserMatch, {2}), 0xFFFFFFFFu);
    EXPECT_EQ(call_guest(gva::MatchHasTeam, {9, 30}), 1u);
    EXPECT_EQ(call_guest(gva::MatchHasTeam, {9, 31}), 0u);
}

TEST_F(TournamentQueryTest, ChoicesUsersAndTeams) {
    choices[2] = {{3, 1}, {5, 1}, {33, 0}, {-2, 0}};
    // Arguments are choice, then user. Mark 1 builds a custom id from user and entry, 2 << 16 |
    // 0x8000 | 5; mark 0 passes the id on.
    EXPECT_EQ(call_guest(gva::TeamIdOfChoice, {1, 2}), 0x28005u);
    EXPECT_EQ(call_guest(gva::TeamIdOfChoice, {2, 2}), 33u);
    // The 16-bit id is sign-extended: -2 becomes 0xFFFFFFFE, not 0xFFFE.
    EXPECT_EQ(call_guest(gva::TeamIdOfChoice, {3, 2}), 0xFFFFFFFEu);
    EXPECT_EQ(call_guest(gva::GetChoiceCount, {2}), 4u);
    // Team names start after text 619, so team 33 is text 619 + 33 = 652.
    EXPECT_EQ(call_guest(gva::ChoiceNameText, {2, 2}), text(652));
    EXPECT_EQ(log.calls_of(gva::BuildChoiceList).back().arg[0], 0x393D2Cu + 42180 * 2);
    // Each user has a list area of 316 bytes, so the lists of different users do not overlap.
    EXPECT_EQ(log.calls_of(gva::BuildChoiceList).back().arg[1], 0x34A910u + 316 * 2);

    // Names are cut to 63 characters and a terminator.
    const std::string long_name(100, 'n');
    put_text(kScratch, long_name);
    // The first byte behind the 64-byte name, marked to catch a copy that runs over.
    store8(user(1) + kName + 64, 0x77);
    EXPECT_EQ(call_guest(gva::SetUserName, {1, kScratch}), user(1) + kName);
    EXPECT_EQ(text_at(call_guest(gva::GetUserName, {1})), std::string(63, 'n'));
    EXPECT_EQ(load8(user(1) + kName + 64), 0x77u);

    call_guest(gva::SetUserProfileWord, {3, 0xBEEF});
    EXPECT_EQ(call_guest(gva::GetUserProfileWord, {3}), 0xBEEFu);
    store32(team(6), 21);
    EXPECT_EQ(call_guest(gva::TournamentTeamNameText, {6}), text(640));

    store32(match(8) + kVenue, 3);
    EXPECT_EQ(call_guest(gva::GetKnockoutMatchVenueText, {8}), text(303));
    store32(match(8) + kVenue, 0xFFFFFFFF);
    EXPECT_EQ(call_guest(gva::GetKnockoutMatchVenueText, {8}), 0x3B9046u);

    // The record's word is read anew on every call.
    store32(kRecordWord, kRecord + 0x2000);
    EXPECT_EQ(call_guest(gva::GetUserName, {1}), kRecord + 0x2000 + 668 + kName);
    // Put back before the next stores, which go through kRecord and must reach the record the
    // title reads.
    store32(kRecordWord, kRecord);

    store32(kRecord + kActive, 1);
    store32(kRecord + kCurrentMatch, 4);
    call_guest(gva::TournamentReset, {});
    EXPECT_EQ(load32(kRecord + kActive), 0u);
    // Reset uses 0xFFFFFFFF for no current match because 0 is a valid match index.
    EXPECT_EQ(load32(kRecord + kCurrentMatch), 0xFFFFFFFFu);
}
}  // namespace
