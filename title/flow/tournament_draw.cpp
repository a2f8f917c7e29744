// The knockout tournament's draw and progress: users copied in, teams drawn with every user's
// team among those that play, the first round given venues and match conditions, matches without
// a user decided by the result simulation, winners moved on, and each user match handed to the
// match code and recorded until no user match is left.
// Mends over the title: a user's team missing from the drawn list goes to the first position
// from the user's own on that holds no other user's team (the title overwrites the user's
// position, which can hold another user's team, who then has no place in the cup); a result for
// a side whose team has no entry counts nothing for that side (the title would count at guest
// address 4); copies into the 64-byte name fields keep at most 63 characters. A start with more
// than four users or a team count other than 4, 8 or 16 is refused (it would write past the
// record or draw for ever).
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/flow/flow_names.h"
#include "title/flow/match_setup_block.h"
#include "title/flow/match_setup_names.h"
#include "title/flow/tournament_access.h"
#include "title/flow/tournament_names.h"

using namespace guest::tournament_access;

namespace guest {
namespace {
constexpr uint32_t kListTeams = 50, kPlacementBound = 16, kVenuePicks = 15, kVenuesDealt = 7;
constexpr uint32_t kDefaultNameText = 463, kFinal = 14;
constexpr uint32_t kVariantsPerVenue = 9, kEffectLevels = 3, kNoSetup = 0xFFFF;

uint32_t random_below(Routine& rt, uint32_t n, GuestVa self) { return call_cdecl(rt, gva::RandomBelow, self, {n}); }

void swap_words(Routine& rt, GuestVa a, GuestVa b, GuestVa self) { call_cdecl(rt, gva::SwapWords, self, {a, b}); }

void shuffle(Routine& rt, GuestVa list, uint32_t n, uint32_t bound, GuestVa self) {
    for (uint32_t i = 0; i < n; ++i) swap_words(rt, list + 4 * i, list + 4 * random_below(rt, bound, self), self);
}

void add_one(GuestVa word) { store32(word, load32(word) + 1); }
}  // namespace
}  // namespace guest

// (users array, user count, team count): a new tournament from the set-up screens' users.
GUEST_FUNCTION(StartKnockoutTournament, 0x15BBE4) {
    constexpr GuestVa self = gva::StartKnockoutTournament;
    const GuestVa users = stack_arg32(0);
    const uint32_t count = stack_arg32(1), teams = stack_arg32(2);
    if (count > kMaxUsers || (teams != 4 && teams != 8 && teams != 16)) {
        ret();
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const GuestVa entry = user(i);
        call_cdecl(*this, gva::CrtMemcpy, self, {entry, users + kUserBytes * i, kUserBytes});
        store8(entry + kName + kNameBytes - 1, 0);
        const uint32_t team_id = load32(entry + kUserTeamId);
        if (load8(entry + kName) != 0 && (team_id & 0x8000) != 0) {
            const uint32_t j = call_cdecl(*this, gva::LowByteMinus4, self, {team_id});
            call_cdecl(*this, gva::CrtMemcpy, self,
                       {entry + kCustomTeam, team_stores::profile_team(i, j), team_stores::kProfileTeamBytes});
        }
        if (load8(entry + kName) == 0) {
            const GuestVa word = call_cdecl(*this, gva::GetText, self, {kDefaultNameText, 0});
            call_cdecl(*this, gva::CrtSprintf, self, {entry + kName, kDefaultNameFormat, word, i + 1});
            store8(entry + kName + kNameBytes - 1, 0);
        }
    }
    store32(record() + kUserCount, count);
    store32(record() + kTeamCount, teams);
    call(gva::DrawTeams, self);
    call(gva::DrawBracket, self);
    store32(record() + kActive, 1);
    store32(record() + kFinished, 0);
    store32(record() + kUserWon, 0);
    store32(record() + kWinnerUser, 0);
    store32(record() + kCurrentMatch, 0xFFFFFFFF);
    ret();
}

// (): the teams drawn from the 50 team-table teams and the users' own, every user's team among
// the first teamCount.
GUEST_FUNCTION(DrawTeams, 0x15C181) {
    constexpr GuestVa self = gva::DrawTeams;
    frame_enter(4 * kListTeams);
    const GuestVa list = cpu.ebp - 4 * kListTeams;
    const uint32_t users = user_count(), teams = load32(record() + kTeamCount);
    for (uint32_t k = 0; k < users; ++k)
        store32(user(k) + kUserTeamId, call_cdecl(*this, gva::TeamIdOfChoice, self, {load32(user(k) + kChoice), k}));
    for (uint32_t i = 0; i < kListTeams; ++i) store32(list + 4 * i, i + 1);
    shuffle(*this, list, kListTeams, kListTeams, self);
    for (uint32_t k = 0; k < users; ++k) {
        bool present = false;
        for (uint32_t i = 0; i < kListTeams && !present; ++i) present = load32(list + 4 * i) == user_team(k);
        if (present) continue;
        for (uint32_t p = k; p < kListTeams; ++p) {
            if (!is_user_team(load32(list + 4 * p))) {
                store32(list + 4 * p, user_team(k));
                break;
            }
        }
    }
    shuffle(*this, list, kListTeams, kListTeams, self);
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t k = 0; k < users; ++k) {
            uint32_t p = 0;
            while (p < kListTeams && load32(list + 4 * p) != user_team(k)) ++p;
            if (p < kListTeams && p >= teams) {
                swap_words(*this, list + 4 * p, list + 4 * random_below(*this, kPlacementBound, self), self);
                changed = true;
            }
        }
    }
    for (uint32_t i = 0; i < kTeamSlots; ++i) {
        const GuestVa entry = team(i);
        store32(entry + kTeamId, load32(list + 4 * i));
        store32(entry + kUserMark, 0);
        store32(entry + kWins, 0);
        store32(entry + kLosses, 0);
        store32(entry + kDraws, 0);
        for (uint32_t k = 0; k < users; ++k)
            if (user_team(k) == load32(list + 4 * i)) store32(entry + kUserMark, k | 1);
    }
    frame_leave();
    ret();
}

// (): the bracket cleared, and the first round played given teams in drawn order, venues and
// conditions.
GUEST_FUNCTION(DrawBracket, 0x15BDAE) {
    constexpr GuestVa self = gva::DrawBracket;
    frame_enter(4 * kVenuePicks);
    const GuestVa picks = cpu.ebp - 4 * kVenuePicks;
    for (uint32_t m = 0; m < kMatchCount; ++m) {
        const GuestVa entry = match(m);
        store32(entry + kIndex, m);
        call_cdecl(*this, gva::MatchRoundOf, self, {m, entry + kRound, entry + kSlot});
        for (uint32_t field : {kConditionRoll, kMatchTeamA, kMatchTeamB, kWinner, kMatchGoalsA, kMatchGoalsB, kCleared})
            store32(entry + field, 0);
        store32(entry + kVenue, 0xFFFFFFFF);
        store32(entry + kMatchEffectLevel, 0);
        store32(entry + kVariant, 0);
        store32(entry + kMatchSetupId, 0);
    }
    for (uint32_t k = 0; k < kVenuePicks; ++k) store32(picks + 4 * k, k % kVenuesDealt);
    shuffle(*this, picks, kVenuePicks, kVenuePicks, self);

    const uint32_t teams = load32(record() + kTeamCount);
    const uint32_t first = teams == 4 ? 12 : teams == 8 ? 8 : 0, last = teams == 4 ? 13 : teams == 8 ? 11 : 7;
    uint32_t venue_pick = 0, next_team = 0;
    for (uint32_t m = first; m <= last; ++m) {
        const GuestVa entry = match(m);
        store32(entry + kIndex, m);
        store32(entry + kConditionRoll, random_below(*this, 4, self));
        const uint32_t venue = load32(kVenueTable + 4 * load32(picks + 4 * venue_pick++));
        call_cdecl(*this, gva::RollMatchConditions, self, {entry, venue});
        store32(entry + kMatchTeamA, load32(team(next_team) + kTeamId));
        store32(entry + kMatchTeamB, load32(team(next_team + 1) + kTeamId));
        next_team += 2;
    }
    frame_leave();
    ret();
}

// (match address, venue): the venue, and the variant, effect level and set-up id it offers.
GUEST_FUNCTION(RollMatchConditions, 0x15C069) {
    constexpr GuestVa self = gva::RollMatchConditions;
    const GuestVa entry = stack_arg32(0);
    const uint32_t venue = stack_arg32(1);
    store32(entry + kVenue, venue);
    store32(entry + kMatchEffectLevel, 0);
    const uint32_t roll = load32(entry + kConditionRoll);
    const uint32_t variant = roll == 2 ? 1 : roll == 3 ? 2 : 0;
    if (random_below(*this, 100, self) < 10)
        store32(entry + kMatchEffectLevel, random_below(*this, 100, self) < 30 ? 2 : 1);
    store32(entry + kVariant, variant);
    const uint32_t position = venue * kVariantsPerVenue + variant * kEffectLevels + load32(entry + kMatchEffectLevel);
    const uint16_t setup = load16(kSetupTable + 2 * position);
    store32(entry + kMatchSetupId, static_cast<uint32_t>(static_cast<int16_t>(setup)));
    if (setup == kNoSetup) {
        store32(entry + kMatchSetupId, static_cast<uint32_t>(load_s16(kSetupTable + 2 * venue * kVariantsPerVenue)));
        store32(entry + kMatchEffectLevel, 0);
        store32(entry + kVariant, 0);
    }
    ret();
}

// (): every match that can be played before the next user match, decided by simulation.
GUEST_FUNCTION(PlayComputerMatches, 0x15C798) {
    constexpr GuestVa self = gva::PlayComputerMatches;
    frame_enter(8);
    const GuestVa goals_a = cpu.ebp - 4, goals_b = cpu.ebp - 8;
    call(gva::AdvanceWinners, self);
    for (uint32_t m = call_cdecl(*this, gva::FirstMatchIndex, self, {}); m < kMatchCount; ++m) {
        const GuestVa entry = match(m);
        const uint32_t a = load32(entry + kMatchTeamA), b = load32(entry + kMatchTeamB);
        if (a == 0 && b == 0) break;
        if (load32(entry + kWinner) != 0) continue;
        if (is_user_team(a) || is_user_team(b)) break;
        call_cdecl(*this, gva::SimulateMatchResult, self, {a, b, goals_a, goals_b, 0, 0, 0});
        call_cdecl(*this, gva::RecordMatchResult, self, {entry, load32(goals_a), load32(goals_b)});
        call(gva::AdvanceWinners, self);
    }
    frame_leave();
    ret();
}

// (): winners copied into the empty sides of the matches they feed, until nothing changes.
GUEST_FUNCTION(AdvanceWinners, 0x15C8DC) {
    constexpr GuestVa self = gva::AdvanceWinners;
    const uint32_t teams = load32(record() + kTeamCount);
    const uint32_t first_round = teams == 16 ? 1 : teams == 8 ? 2 : 3;
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t r = first_round; r <= 3; ++r) {
            const uint32_t matches = call_cdecl(*this, gva::MatchesInRound, self, {r});
            for (uint32_t j = 0; j < matches; ++j) {
                const GuestVa entry = match(call_cdecl(*this, gva::MatchIndexOf, self, {r, j}));
                const GuestVa feeder_a = match(call_cdecl(*this, gva::MatchIndexOf, self, {r - 1, 2 * j}));
                if (load32(entry + kMatchTeamA) == 0 && load32(feeder_a + kWinner) != 0) {
                    store32(entry + kMatchTeamA, load32(feeder_a + kWinner));
                    changed = true;
                }
                const GuestVa feeder_b = match(call_cdecl(*this, gva::MatchIndexOf, self, {r - 1, 2 * j + 1}));
                if (load32(entry + kMatchTeamB) == 0 && load32(feeder_b + kWinner) != 0) {
                    store32(entry + kMatchTeamB, load32(feeder_b + kWinner));
                    changed = true;
                }
            }
        }
    }
    ret();
}

// (match address, goals A, goals B): the result and the teams' counts; a level result leaves the
// match undecided.
GUEST_FUNCTION(RecordMatchResult, 0x15CAC6) {
    constexpr GuestVa self = gva::RecordMatchResult;
    const GuestVa entry = stack_arg32(0);
    const int32_t goals_a = static_cast<int32_t>(stack_arg32(1)), goals_b = static_cast<int32_t>(stack_arg32(2));
    store32(entry + kMatchGoalsA, stack_arg32(1));
    store32(entry + kMatchGoalsB, stack_arg32(2));
    const GuestVa a = call_cdecl(*this, gva::FindTournamentTeam, self, {load32(entry + kMatchTeamA)});
    const GuestVa b = call_cdecl(*this, gva::FindTournamentTeam, self, {load32(entry + kMatchTeamB)});
    uint32_t count_a = kDraws, count_b = kDraws;
    if (goals_a > goals_b) {
        store32(entry + kWinner, load32(entry + kMatchTeamA));
        count_a = kWins;
        count_b = kLosses;
    } else if (goals_a < goals_b) {
        store32(entry + kWinner, load32(entry + kMatchTeamB));
        count_a = kLosses;
        count_b = kWins;
    } else {
        store32(entry + kWinner, 0);
    }
    if (a != 0) add_one(a + count_a);
    if (b != 0) add_one(b + count_b);
    ret();
}

// (): the current match handed to the match code through the set-up block; 1.
GUEST_FUNCTION(PrepareCurrentMatch, 0x15CE50) {
    constexpr GuestVa self = gva::PrepareCurrentMatch;
    using namespace match_setup;
    call(gva::PlayComputerMatches, self);
    const uint32_t m = load32(record() + kCurrentMatch);
    const GuestVa entry = match(m);
    store32(kTournamentMatch, m);
    store32(kTeamA, load32(entry + kMatchTeamA));
    store32(kTeamB, load32(entry + kMatchTeamB));
    store32(kSetupId, load32(entry + kMatchSetupId));
    store32(kEffectLevel, load32(entry + kMatchEffectLevel));
    store32(kFlowWordMChoice, 0);
    call_cdecl(*this, gva::CopyMatchTeamName, self, {m, 0, kTeamNameA});
    call_cdecl(*this, gva::CopyMatchTeamName, self, {m, 1, kTeamNameB});
    copy_name(kUserNameA, call_cdecl(*this, gva::GetSideUserName, self, {m, 0}));
    copy_name(kUserNameB, call_cdecl(*this, gva::GetSideUserName, self, {m, 1}));
    bool user_a = false, user_b = false;
    for (uint32_t k = 0; static_cast<int32_t>(k) < static_cast<int32_t>(user_count()); ++k) {
        if (load32(kTeamA) == user_team(k)) {
            user_a = true;
            store32(kUserA, k);
        }
        if (load32(kTeamB) == user_team(k)) {
            user_b = true;
            store32(kUserB, k);
        }
    }
    const uint32_t pad = load32(kActiveController);
    if (user_a && user_b) {
        store32(kControlA, pad);
        store32(kControlB, pad ^ 1);
    } else if (user_a) {
        store32(kControlA, pad);
        store32(kControlB, 0xFFFFFFFF);
    } else {
        store32(kControlA, 0xFFFFFFFF);
        store32(kControlB, pad);
    }
    cpu.eax = 1;
    ret();
}

// (): the played match recorded and the computer matches after it settled; 1 while a user match
// is left, 0 once the tournament is over.
GUEST_FUNCTION(FinishCurrentMatch, 0x15D009) {
    constexpr GuestVa self = gva::FinishCurrentMatch;
    using namespace match_setup;
    call_cdecl(*this, gva::RecordMatchResult, self,
               {match(load32(kTournamentMatch)), load32(kGoalsA), load32(kGoalsB)});
    call(gva::AdvanceWinners, self);
    call(gva::PlayComputerMatches, self);
    if (static_cast<int32_t>(call_cdecl(*this, gva::FindPendingUserMatch, self, {0})) >= 0) {
        cpu.eax = 1;
        ret();
        return;
    }
    for (uint32_t k = 0; static_cast<int32_t>(k) < static_cast<int32_t>(user_count()); ++k) {
        if (load32(match(kFinal) + kWinner) == user_team(k)) {
            store32(kUserChampion, 1);
            store32(record() + kUserWon, 1);
            store32(kChampionUser, k);
            store32(record() + kWinnerUser, k);
            copy_name(kChampionName, user(k) + kName);
        }
    }
    store32(kTournamentOver, 1);
    store32(record() + tournament::kFinished, 1);
    cpu.eax = 0;
    ret();
}
