#pragma once
// The tournament mode's block: its state words, 65 fixtures, the 32 group entries and two extra
// entries, and the title tables the draw and the schedule read. The block lies wherever the
// title's word at 0x292664 points; every access reads that word anew.
#include <cstdint>

#include "host/core/translated.h"

namespace guest {
namespace tournament_mode {
inline constexpr GuestVa kBlockWord = 0x292664;

// Block fields.
inline constexpr uint32_t kUserTeam = 0, kStarted = 4, kOver = 8, kChampion = 12;
inline constexpr uint32_t kFixtures = 16, kFixtureBytes = 60, kFixtureSlots = 65;
inline constexpr uint32_t kGroupEntries = 3916, kGroupBytes = 1584, kEntryBytes = 396;
inline constexpr uint32_t kExtraEntry55 = 16588, kExtraEntry5758 = 16984;
inline constexpr uint32_t kFixtureCount = 17380, kUserTeamCopy = 17384, kUserTeamIndex = 17420;
inline constexpr uint32_t kGroups = 8, kPositions = 4, kGroupFixtures = 48;

// TournamentFixture fields.
inline constexpr uint32_t kIndex = 0, kDay = 4, kSlot = 8, kHome = 12, kAway = 16, kGroup = 20,
                          kHomeCode = 24, kAwayCode = 28, kWinner = 32, kHomeGoals = 36, kAwayGoals = 40,
                          kVenue = 44, kVariant = 48, kTimeClass = 52, kSetupId = 56;
inline constexpr uint32_t kKnockout = 0xFFFFFFFF, kBonus = 0xFFFFFFFE, kNoVenue = 0xFFFFFFFF;
inline constexpr uint32_t kDrawn = static_cast<uint32_t>(-999);
// ParticipantCode kinds; the low twelve bits name the group or fixture.
inline constexpr uint32_t kGroupWinnerCode = 0x1000, kRunnerUpCode = 0x2000, kFixtureWinnerCode = 0x4000,
                          kCodeKinds = 0xF000;

// TournamentTeamEntry fields.
inline constexpr uint32_t kTeamId = 0, kWins = 4, kLosses = 8, kDraws = 12, kPoints = 16, kKnockoutWins = 20,
                          kKnockoutLosses = 24, kRank = 28, kFlags = 32, kSquad = 36;
inline constexpr uint32_t kUserFlag = 1, kSquadMembers = 18, kTotalsBytes = 20, kTotalsWords = 5;

// Team ids with a fixed role: the first bonus opponent, and the pair of the second.
inline constexpr uint32_t kBonusTeam = 55, kBonusPairA = 57, kBonusPairB = 58;

// Title tables.
inline constexpr GuestVa kGroupSeedTable = 0x232418;
inline constexpr GuestVa kVenueTable = 0x292668, kRoundOf16Pairs = 0x2926CC, kQuarterHome = 0x2926AC,
                         kQuarterAway = 0x2926BC, kSemiHome = 0x29269C, kSemiAway = 0x2926A4;
inline constexpr GuestVa kFixtureSetupTable = 0x28B6B8;
inline constexpr uint32_t kSetupsPerVenue = 9, kSetupsPerClass = 3;
inline constexpr GuestVa kZero = 0x2311D8;
// SaveProfile 0's edited teams (CustomTeamRecord, the team name first).
inline constexpr GuestVa kProfileTeams = 0x39216C;
inline constexpr uint32_t kProfileTeamBytes = 592;

inline GuestVa block() { return load32(kBlockWord); }
inline GuestVa fixture(uint32_t k) { return block() + kFixtures + kFixtureBytes * k; }
inline GuestVa group_entry(uint32_t g, uint32_t t) {
    return block() + kGroupEntries + kGroupBytes * g + kEntryBytes * t;
}
inline uint32_t fixture_count() { return load32(block() + kFixtureCount); }
inline uint32_t user_team() { return load32(block() + kUserTeam); }

// The case that entry i of a title jump table of n labels selects: the case bodies lie in case
// order in the title's code, so a label's rank among the table's labels is its case.
inline uint32_t case_of(GuestVa table, uint32_t i, uint32_t n) {
    const GuestVa label = load32(table + 4 * i);
    uint32_t rank = 0;
    for (uint32_t j = 0; j < n; ++j) rank += load32(table + 4 * j) < label;
    return rank;
}

// The seven counters and the flag word (+4 .. +32).
inline void clear_counters(GuestVa entry) {
    for (uint32_t field = kWins; field <= kFlags; field += 4) store32(entry + field, 0);
}
// The five totals of every squad member.
inline void clear_squad(GuestVa entry) {
    for (uint32_t k = 0; k < kSquadMembers; ++k)
        for (uint32_t w = 0; w < kTotalsWords; ++w) store32(entry + kSquad + kTotalsBytes * k + 4 * w, 0);
}
}  // namespace tournament_mode
}  // namespace guest
