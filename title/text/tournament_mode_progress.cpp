// The tournament mode between the user's matches: the start for the user's team, the knockout
// participants filled in as groups and fixtures are decided, every fixture without the user's
// team played by the score simulation up to the user's next one, and each result booked with
// its counters and, for the user's wins of certain fixtures, rewards in the save profile.
// Mends over the title: a result for a team without an entry counts nothing for that team, and
// the simulation stops at a fixture whose participant has no entry (a drawn knockout fixture's
// -999), as it does for an undecided one; the title would count at and hand the simulation
// squads near address 0.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/text/tournament_mode_block.h"
#include "title/text/tournament_mode_names.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(SimulateMatchResult, 0x0EAC58)
GUEST_EXTERN(ProfileListAAdd, 0x0FEFD4)
GUEST_EXTERN(ProfileListBAdd, 0x0FF023)
GUEST_EXTERN(TournamentLowByteMinus4, 0x0E19CE)   // the tournament mode's own copy of LowByteMinus4

using namespace guest::tournament_mode;

namespace guest {
namespace {
// Rewards: a byte per setup id 19..37 picks one of four cases of the title's jump table.
constexpr GuestVa kRewardBytes = 0xE1383, kRewardCases = 0xE1373, kRewardCode = 0x368314;
constexpr uint32_t kFirstRewardSetup = 19, kRewardSetups = 19, kRewardActions = 4;
// The raised value of the user's team and the second copy of its record.
constexpr uint32_t kRaisedValue = 40, kValueBase = 32, kValueCap = 500, kValueStep = 10;
constexpr GuestVa kSecondTeamsWord = 0x271F0C, kSecondTeams = 0x3438F0;
constexpr uint32_t kSecondTeamIndex = 3732;

void add_one(GuestVa word, uint32_t n = 1) { store32(word, load32(word) + n); }
}  // namespace
}  // namespace guest

// (team id): a new tournament for the user's team (an edited team's record copied in).
GUEST_FUNCTION(StartTournament, 0x0E1921) {
    constexpr GuestVa self = gva::StartTournament;
    uint32_t id = stack_arg32(0);
    if (id & 0x8000) {
        const uint32_t j = call_cdecl(*this, gva::TournamentLowByteMinus4, self, {id});
        call_cdecl(*this, gva::CrtMemcpy, self, {block() + kUserTeamCopy, kProfileTeams + kProfileTeamBytes * j,
                                          kProfileTeamBytes});
        store32(block() + kUserTeamIndex, j);
        id |= 0x2000;
    }
    store32(block() + kUserTeam, id);
    call_cdecl(*this, gva::DrawTournamentGroups, self, {id});
    call(gva::BuildTournamentSchedule, self);
    store32(block() + kStarted, 1);
    store32(block() + kOver, 0);
    store32(block() + kChampion, 0);
    call(gva::RankTournamentGroups, self);
    ret();
}

// (): the state words back to 0.
GUEST_FUNCTION(ClearTournamentState, 0x0E0ABA) {
    store32(block() + kStarted, 0);
    store32(block() + kOver, 0);
    store32(block() + kChampion, 0);
    ret();
}

// (): the knockout participants that are decided now, pass after pass until one fills nothing.
GUEST_FUNCTION(ResolveFixtureParticipants, 0x0E1624) {
    constexpr GuestVa self = gva::ResolveFixtureParticipants;
    // A code's team: a group's winner or runner-up, a fixture's winner, or 0 while undecided.
    const auto resolve = [&](uint32_t code) -> uint32_t {
        const uint32_t n = code & ~kCodeKinds;
        if (code & kGroupWinnerCode) return call_cdecl(*this, gva::GetGroupWinner, self, {n});
        if (code & kRunnerUpCode) return call_cdecl(*this, gva::GetGroupRunnerUp, self, {n});
        if (code & kFixtureWinnerCode) return load32(fixture(n) + kWinner);
        return 0;
    };
    const auto fill = [&](GuestVa f, uint32_t id_field, uint32_t code_field) {
        if (load32(f + id_field) != 0) return false;
        const uint32_t id = resolve(load32(f + code_field));
        if (id == 0) return false;
        store32(f + id_field, id);
        return true;
    };
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t k = kGroupFixtures; static_cast<int32_t>(k) < static_cast<int32_t>(fixture_count()); ++k) {
            if (fill(fixture(k), kHome, kHomeCode)) changed = true;
            if (fill(fixture(k), kAway, kAwayCode)) changed = true;
        }
    }
    ret();
}

// (): every fixture before the user's next one played by simulation, in index order, stopping
// at a fixture whose participants are not both known.
GUEST_FUNCTION(PlayFixturesUntilUserFixture, 0x0E0E7D) {
    constexpr GuestVa self = gva::PlayFixturesUntilUserFixture;
    frame_enter(8);
    const GuestVa home_goals = cpu.ebp - 4, away_goals = cpu.ebp - 8;
    call(gva::RankTournamentGroups, self);
    call(gva::ResolveFixtureParticipants, self);
    for (uint32_t k = 0; static_cast<int32_t>(k) < static_cast<int32_t>(fixture_count()); ++k) {
        const GuestVa f = fixture(k);
        const uint32_t home = load32(f + kHome), away = load32(f + kAway);
        if (home == 0 || away == 0) break;
        if (load32(f + kWinner) != 0) continue;
        if (home == user_team() || away == user_team()) break;
        const GuestVa h = call_cdecl(*this, gva::FindTournamentTeamEntry, self, {home});
        const GuestVa a = call_cdecl(*this, gva::FindTournamentTeamEntry, self, {away});
        if (h == 0 || a == 0) break;
        const uint32_t group = k < kGroupFixtures ? 1 : 0;
        call_cdecl(*this, gva::SimulateMatchResult, self,
                   {home, away, home_goals, away_goals, h + kSquad, a + kSquad, group});
        call_cdecl(*this, gva::ApplyFixtureResult, self, {f, load32(home_goals), load32(away_goals), group});
        call(gva::RankTournamentGroups, self);
        call(gva::ResolveFixtureParticipants, self);
    }
    frame_leave();
    ret();
}

// (fixture, home goals, away goals, group flag): the score, the winner (-999 when level), the
// teams' counters, and the reward of a user's win.
GUEST_FUNCTION(ApplyFixtureResult, 0x0E0FDC) {
    constexpr GuestVa self = gva::ApplyFixtureResult;
    frame_enter();
    const GuestVa f = arg32(0);
    const int32_t home_goals = static_cast<int32_t>(arg32(1)), away_goals = static_cast<int32_t>(arg32(2));
    const bool group = arg32(3) != 0;
    store32(f + kHomeGoals, arg32(1));
    store32(f + kAwayGoals, arg32(2));
    const GuestVa h = call_cdecl(*this, gva::FindTournamentTeamEntry, self, {load32(f + kHome)});
    const GuestVa a = call_cdecl(*this, gva::FindTournamentTeamEntry, self, {load32(f + kAway)});
    // A counter of a team that has an entry.
    const auto count = [](GuestVa entry, uint32_t field, uint32_t n = 1) {
        if (entry != 0) add_one(entry + field, n);
    };
    if (home_goals > away_goals) {
        store32(f + kWinner, load32(f + kHome));
        if (group) {
            count(h, kWins);
            count(a, kLosses);
            count(h, kPoints, 3);
        } else {
            count(h, kKnockoutWins);
            count(a, kKnockoutLosses);
        }
    } else if (away_goals > home_goals) {
        store32(f + kWinner, load32(f + kAway));
        if (group) {
            count(h, kLosses);
            count(a, kWins);
            count(a, kPoints, 3);
        } else {
            count(h, kKnockoutLosses);
            count(a, kKnockoutWins);
        }
    } else {
        store32(f + kWinner, kDrawn);
        if (group) {
            count(h, kDraws);
            count(h, kPoints);
            count(a, kDraws);
            count(a, kPoints);
        }
    }
    const uint32_t reward = load32(f + kSetupId) - kFirstRewardSetup;
    if (load32(f + kWinner) == user_team() && reward < kRewardSetups) {
        const uint32_t action = 1 + case_of(kRewardCases, load8(kRewardBytes + reward), kRewardActions);
        const auto add_a = [&](uint32_t v) { call_cdecl(*this, gva::ProfileListAAdd, self, {v}); };
        const auto add_b = [&](uint32_t v) { call_cdecl(*this, gva::ProfileListBAdd, self, {v}); };
        const auto raise = [&] {
            const GuestVa r = kProfileTeams + kProfileTeamBytes * load32(block() + kUserTeamIndex);
            uint32_t v = load32(r + kRaisedValue) + kValueStep;
            if (static_cast<int32_t>(load32(r + kValueBase) + v) > static_cast<int32_t>(kValueCap))
                v = kValueCap - load32(r + kValueBase);
            store32(r + kRaisedValue, v);
            return v;
        };
        if (action == 1) {
            add_a(19);
            add_b(57);
            add_b(58);
            store32(kRewardCode, 14);
            const uint32_t v = raise();
            const uint32_t w = load32(load32(kSecondTeamsWord) + kSecondTeamIndex);
            store32(kSecondTeams + kProfileTeamBytes * w + kRaisedValue, v);
        } else if (action == 2) {
            add_a(37);
            add_b(55);
            store32(kRewardCode, 15);
            raise();
        } else if (action == 3) {
            for (uint32_t v : {33u, 34u, 35u, 36u}) add_a(v);
            store32(kRewardCode, 7);
            raise();
        }
    }
    frame_leave();
    ret();
}

// (fixture index): the fixture's winner word.
GUEST_FUNCTION(GetFixtureWinner, 0x0E190C) {
    cpu.eax = load32(fixture(stack_arg32(0)) + kWinner);
    ret();
}
