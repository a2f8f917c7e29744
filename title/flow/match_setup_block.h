#pragma once
// The match set-up block through which the menus hand a match to the match code, and the
// knockout tournament record with its users, bracket and teams. The record lies wherever the
// title's tournament word points; every routine reads that word anew.
#include <cstdint>

#include "host/core/translated.h"

namespace match_setup {
inline constexpr GuestVa kBase = 0x368338;
inline constexpr uint32_t kBytes = 628;
inline constexpr GuestVa kMode = 0x368338, kTournamentMatch = 0x368340, kTeamA = 0x368344, kTeamB = 0x368348,
                         kEffectLevel = 0x36834C, kTeamNameA = 0x368350, kTeamNameB = 0x368390,
                         kUserNameA = 0x3683D0, kUserNameB = 0x368410, kUserA = 0x368450, kUserB = 0x368454,
                         kGoalsA = 0x368458, kGoalsB = 0x36845C, kControlA = 0x368460, kControlB = 0x368464,
                         kFlowWordMChoice = 0x36846C, kComputerSideWord = 0x368470, kSetupId = 0x368474,
                         kTournamentOver = 0x368554, kFinishGuard = 0x36855C, kUserChampion = 0x368560,
                         kChampionUser = 0x368564, kChampionName = 0x368568, kFinished = 0x3685A8;
// The front end's active controller word.
inline constexpr GuestVa kActiveController = 0x36D098;
}  // namespace match_setup

// Team stores that name ids point into (a block's team name text at +0, member entries from +88).
namespace team_stores {
inline constexpr GuestVa kBlockB1Word = 0x271F0C, kBlockB2Word = 0x292664;
inline constexpr uint32_t kB1Team = 3696, kB2Team = 17384;
inline constexpr GuestVa kProfileTeams = 0x39216C;
inline constexpr uint32_t kProfileBytes = 42180, kProfileTeamBytes = 592;
inline constexpr uint32_t kMembers = 88, kMemberBytes = 24;
// ChoiceList k: 316-byte records; entries {id, mark} of 16 bits each, the count at +308.
inline constexpr GuestVa kChoiceLists = 0x34A910, kProfileAreas = 0x393D2C;
inline constexpr uint32_t kChoiceListBytes = 316, kChoiceCount = 308, kChoiceWord = 312;

inline GuestVa profile_team(uint32_t profile, uint32_t entry) {
    return kProfileTeams + kProfileBytes * profile + kProfileTeamBytes * entry;
}
}  // namespace team_stores

namespace tournament {
// The word holding the record's guest address.
inline constexpr GuestVa kRecordWord = 0x2FBCE4;
inline constexpr uint32_t kUsers = 0, kUserBytes = 668, kUserCount = 2672, kCurrentMatch = 2676, kActive = 2680,
                          kFinished = 2684, kUserWon = 2688, kWinnerUser = 2692, kTeamCount = 2696,
                          kMatches = 2700, kMatchBytes = 56, kTeams = 3540, kTeamBytes = 20;
inline constexpr uint32_t kMatchCount = 15, kTeamSlots = 16, kMaxUsers = 4, kNameBytes = 64;
// TournamentUser fields.
inline constexpr uint32_t kChoice = 0, kUserTeamId = 4, kProfileWord = 8, kName = 12, kCustomTeam = 76;
// TournamentMatch fields.
inline constexpr uint32_t kIndex = 0, kRound = 4, kSlot = 8, kCleared = 12, kConditionRoll = 16, kMatchTeamA = 20,
                          kMatchTeamB = 24, kWinner = 28, kMatchGoalsA = 32, kMatchGoalsB = 36, kVenue = 40,
                          kMatchEffectLevel = 44, kVariant = 48, kMatchSetupId = 52;
// TournamentTeam fields.
inline constexpr uint32_t kTeamId = 0, kWins = 4, kLosses = 8, kDraws = 12, kUserMark = 16;
// Title data: venues, the default-name format, venue texts and the set-up table.
inline constexpr GuestVa kVenueTable = 0x2FBCE8, kDefaultNameFormat = 0x2FBD04, kVenueTextIds = 0x28B67C,
                         kSetupTable = 0x28B6B8;
inline constexpr GuestVa kEmptyTextA = 0x3B9044, kEmptyTextB = 0x3B9045, kEmptyTextUser = 0x3B9046;
}  // namespace tournament
