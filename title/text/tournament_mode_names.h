#pragma once
// The tournament mode's routines (group draw, schedule, standings), named once for their code,
// the game flow that calls them and their tests.
#include "host/core/translated.h"

GUEST_EXTERN(DrawTournamentGroups, 0x0E2A6A)
GUEST_EXTERN(BuildTournamentSchedule, 0x0E19DE)
GUEST_EXTERN(AssignFixtureSetup, 0x0E2989)

GUEST_EXTERN(FindTournamentTeamEntry, 0x0E0DC2)
GUEST_EXTERN(RankTournamentGroups, 0x0E1396)
GUEST_EXTERN(CompareGroupStanding, 0x0E1507)
GUEST_EXTERN(GetGroupWinner, 0x0E17D2)
GUEST_EXTERN(GetGroupRunnerUp, 0x0E186F)
GUEST_EXTERN(FindGroupEntryByRank, 0x0E09F3)
GUEST_EXTERN(GetGroupSlotEntry, 0x0E0A62)
GUEST_EXTERN(GetGroupSlotName, 0x0E0A9E)
