// The knockout tournament's record and the queries its screens use: the users' choices and
// names, the teams, the bracket's arithmetic (15 matches: round 0 is matches 0..7, round 1 8..11,
// round 2 12..13, the final 14), the names, venue and score of a match, and the users' pending
// matches. Indexes are the callers' (match numbers 0..14, users 0..3, team entries 0..15).
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/common/case_labels.h"
#include "title/flow/flow_names.h"
#include "title/flow/match_setup_block.h"
#include "title/flow/match_setup_names.h"
#include "title/flow/tournament_access.h"
#include "title/flow/tournament_names.h"

// Routines of the screens beside this family.
GUEST_EXTERN(BuildChoiceList, 0x0B02EF)

using namespace guest::tournament_access;

namespace guest {
namespace {
constexpr uint32_t kUserTeamText = 468;
// MatchesInRound's cases: rounds 0..3 hold 8, 4, 2 and 1 matches.
constexpr GuestVa kRoundCases = 0x15CAB6;
constexpr GuestVa kRoundLabels[4] = {0x15CA94, 0x15CA9B, 0x15CAA2, 0x15CAA9};
constexpr uint32_t kRoundMatches[4] = {8, 4, 2, 1};
constexpr uint32_t kVenues = 19;

// ChoiceList k rebuilt from profile k; its address.
GuestVa build_choice_list(Routine& rt, uint32_t k, GuestVa self) {
    const GuestVa list = team_stores::kChoiceLists + team_stores::kChoiceListBytes * k;
    call_cdecl(rt, gva::BuildChoiceList, self, {team_stores::kProfileAreas + team_stores::kProfileBytes * k, list, k});
    return list;
}

// A pending user match: undecided, both sides known and one of them a user's team.
bool pending_user_match(uint32_t m) {
    const GuestVa entry = match(m);
    return load32(entry + kWinner) == 0 && load32(entry + kMatchTeamA) != 0 && load32(entry + kMatchTeamB) != 0 &&
           (is_user_team(load32(entry + kMatchTeamA)) || is_user_team(load32(entry + kMatchTeamB)));
}

// The name copied into `to`, which is the answer, as the string copy's own answer is.
void copy_team_name(Routine& rt, uint32_t team_id, GuestVa empty, GuestVa to, GuestVa self) {
    if (team_id != 0)
        copy_name(to, call_cdecl(rt, gva::GetNameText, self, {team_id}));
    else
        copy_name(to, empty);
    cpu.eax = to;
}
}  // namespace
}  // namespace guest

// (user k): builds the user's choice list; its count.
GUEST_FUNCTION(GetChoiceCount, 0x15B9A0) {
    cpu.eax = static_cast<uint32_t>(
        load_s16(build_choice_list(*this, stack_arg32(0), gva::GetChoiceCount) + team_stores::kChoiceCount));
    ret();
}

// (choice j, user k): the team id of the user's choice; a custom team of profile k is
// ((k << 16) + 0x8000) | its id.
GUEST_FUNCTION(TeamIdOfChoice, 0x15B9E1) {
    const uint32_t j = stack_arg32(0), k = stack_arg32(1);
    const GuestVa list = build_choice_list(*this, k, gva::TeamIdOfChoice);
    const uint32_t id = static_cast<uint32_t>(load_s16(list + 4 * j));
    cpu.eax = load_s16(list + 4 * j + 2) != 0 ? ((k << 16) + 0x8000) | id : id;
    ret();
}

// (choice j, user k): the name text of the choice's team.
GUEST_FUNCTION(ChoiceNameText, 0x15BA61) {
    constexpr GuestVa self = gva::ChoiceNameText;
    build_choice_list(*this, stack_arg32(1), self);
    const uint32_t team_id = call_cdecl(*this, gva::TeamIdOfChoice, self, {stack_arg32(0), stack_arg32(1)});
    call_cdecl(*this, gva::GetNameText, self, {team_id});
    ret();
}

GUEST_FUNCTION(GetUserName, 0x15BAAB) {
    cpu.eax = user(stack_arg32(0)) + kName;
    ret();
}

// (k, text): the text into the user's name; the name.
GUEST_FUNCTION(SetUserName, 0x15BAC3) {
    const GuestVa name = user(stack_arg32(0)) + kName;
    copy_name(name, stack_arg32(1));
    cpu.eax = name;
    ret();
}

GUEST_FUNCTION(GetUserProfileWord, 0x15BAE8) {
    cpu.eax = load32(user(stack_arg32(0)) + kProfileWord);
    ret();
}

GUEST_FUNCTION(SetUserProfileWord, 0x15BB00) {
    store32(user(stack_arg32(0)) + kProfileWord, stack_arg32(1));
    ret();
}

GUEST_FUNCTION(GetTournamentTeamId, 0x15BB1B) {
    cpu.eax = load32(team(stack_arg32(0)) + kTeamId);
    ret();
}

GUEST_FUNCTION(TournamentTeamNameText, 0x15BB33) {
    constexpr GuestVa self = gva::TournamentTeamNameText;
    call_cdecl(*this, gva::GetNameText, self, {call_cdecl(*this, gva::GetTournamentTeamId, self, {stack_arg32(0)})});
    ret();
}

// (round, slot): the bracket match number.
GUEST_FUNCTION(MatchIndexOf, 0x15BB4D) {
    const uint32_t slot = stack_arg32(1);
    switch (stack_arg32(0)) {
    case 1: cpu.eax = slot + 8; break;
    case 2: cpu.eax = slot + 12; break;
    case 3: cpu.eax = slot + 14; break;
    default: cpu.eax = slot; break;
    }
    ret();
}

// (): the tournament's flags cleared; users, matches and teams stay.
GUEST_FUNCTION(TournamentReset, 0x15BB91) {
    store32(record() + kActive, 0);
    store32(record() + kFinished, 0);
    store32(record() + kUserWon, 0);
    store32(record() + kWinnerUser, 0);
    store32(record() + kCurrentMatch, 0xFFFFFFFF);
    ret();
}

// (match number, round address, slot address)
GUEST_FUNCTION(MatchRoundOf, 0x15C001) {
    const int32_t m = static_cast<int32_t>(stack_arg32(0));
    uint32_t round, slot;
    if (m < 8) {
        round = 0;
        slot = static_cast<uint32_t>(m);
    } else if (m < 12) {
        round = 1;
        slot = static_cast<uint32_t>(m - 8);
    } else if (m <= 13) {
        round = 2;
        slot = static_cast<uint32_t>(m - 12);
    } else {
        round = 3;
        slot = 0;
    }
    store32(stack_arg32(1), round);
    store32(stack_arg32(2), slot);
    ret();
}

// (match m, destination) -> destination: side A's team name, or the empty text.
GUEST_FUNCTION(CopySideATeamName, 0x15C55D) {
    copy_team_name(*this, load32(match(stack_arg32(0)) + kMatchTeamA), kEmptyTextA, stack_arg32(1),
                   gva::CopySideATeamName);
    ret();
}

GUEST_FUNCTION(CopySideBTeamName, 0x15C5B3) {
    copy_team_name(*this, load32(match(stack_arg32(0)) + kMatchTeamB), kEmptyTextB, stack_arg32(1),
                   gva::CopySideBTeamName);
    ret();
}

// (match m): the venue's name text; a match without a venue (every match after the first round
// played) has none, and answers the empty text.
GUEST_FUNCTION(GetKnockoutMatchVenueText, 0x15C609) {
    const uint32_t venue = load32(match(stack_arg32(0)) + kVenue);
    if (venue >= kVenues) {
        cpu.eax = kEmptyTextUser;
    } else {
        const uint32_t text = static_cast<uint32_t>(load_s16(kVenueTextIds + 2 * venue));
        call_cdecl(*this, gva::GetText, gva::GetKnockoutMatchVenueText, {text, 0});
    }
    ret();
}

// (match m, team id): 1 when either side is the team.
GUEST_FUNCTION(MatchHasTeam, 0x15C634) {
    const GuestVa entry = match(stack_arg32(0));
    const uint32_t id = stack_arg32(1);
    cpu.eax = load32(entry + kMatchTeamA) == id || load32(entry + kMatchTeamB) == id ? 1 : 0;
    ret();
}

// (match m, side): the side's goals once decided, else -1.
GUEST_FUNCTION(GetMatchScore, 0x15C672) {
    const GuestVa entry = match(stack_arg32(0));
    if (load32(entry + kWinner) == 0)
        cpu.eax = 0xFFFFFFFF;
    else
        cpu.eax = load32(entry + (stack_arg32(1) != 0 ? kMatchGoalsB : kMatchGoalsA));
    ret();
}

// (match m, side): the name of the first user leading the side's team; text 468 for a team no
// user leads, the empty text for an empty side.
GUEST_FUNCTION(GetSideUserName, 0x15C6BF) {
    const GuestVa entry = match(stack_arg32(0));
    const uint32_t team_id = load32(entry + (stack_arg32(1) != 0 ? kMatchTeamB : kMatchTeamA));
    if (team_id == 0) {
        cpu.eax = kEmptyTextUser;
        ret();
        return;
    }
    for (uint32_t k = 0; static_cast<int32_t>(k) < static_cast<int32_t>(user_count()); ++k) {
        if (user_team(k) == team_id) {
            cpu.eax = user(k) + kName;
            ret();
            return;
        }
    }
    call_cdecl(*this, gva::GetText, gva::GetSideUserName, {kUserTeamText, 0});
    ret();
}

// (match m, side, destination)
GUEST_FUNCTION(CopyMatchTeamName, 0x15C76B) {
    const GuestVa copy = stack_arg32(1) != 0 ? gva::CopySideBTeamName : gva::CopySideATeamName;
    call_cdecl(*this, copy, gva::CopyMatchTeamName, {stack_arg32(0), stack_arg32(2)});
    ret();
}

// (): the first match played: 12 for 4 teams, 8 for 8, else 0.
GUEST_FUNCTION(FirstMatchIndex, 0x15C89E) {
    const uint32_t teams = load32(record() + kTeamCount);
    cpu.eax = teams == 4 ? 12 : teams == 8 ? 8 : 0;
    ret();
}

// (round): the matches of the round, through the title's table; 0 outside 0..3.
GUEST_FUNCTION(MatchesInRound, 0x15CA7A) {
    const uint32_t round = stack_arg32(0);
    if (round >= 4) {
        cpu.eax = 0;
        ret();
        return;
    }
    const GuestVa label = load32(kRoundCases + 4 * round);
    const int matches = case_index(label, kRoundLabels);
    if (matches < 0) {
        jump_indirect(label);
        return;
    }
    cpu.eax = kRoundMatches[matches];
    ret();
}

// (team id): the first team entry with the id, or 0.
GUEST_FUNCTION(FindTournamentTeam, 0x15CB96) {
    cpu.eax = 0;
    for (uint32_t i = 0; i < kTeamSlots; ++i) {
        if (load32(team(i) + kTeamId) == stack_arg32(0)) {
            cpu.eax = team(i);
            break;
        }
    }
    ret();
}

GUEST_FUNCTION(CountPendingUserMatches, 0x15CBE7) {
    uint32_t n = 0;
    for (uint32_t m = 0; m < kMatchCount; ++m) n += pending_user_match(m) ? 1 : 0;
    cpu.eax = n;
    ret();
}

// (n): the number of the n-th pending user match, or -1.
GUEST_FUNCTION(FindPendingUserMatch, 0x15CCCB) {
    int32_t n = static_cast<int32_t>(stack_arg32(0));
    cpu.eax = 0xFFFFFFFF;
    for (uint32_t m = 0; m < kMatchCount; ++m) {
        if (!pending_user_match(m)) continue;
        if (n == 0) {
            cpu.eax = m;
            break;
        }
        --n;
    }
    ret();
}

// (match m): 1 when the match is undecided and a side is a user's team, known or not.
GUEST_FUNCTION(IsPendingUserMatch, 0x15CDB3) {
    const GuestVa entry = match(stack_arg32(0));
    cpu.eax = load32(entry + kWinner) == 0 &&
                      (is_user_team(load32(entry + kMatchTeamA)) || is_user_team(load32(entry + kMatchTeamB)))
                  ? 1
                  : 0;
    ret();
}
