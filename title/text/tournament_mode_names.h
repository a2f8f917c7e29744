#pragma once
// The tournament mode's routines (group draw, schedule, standings, progression, fixture labels,
// match preparation and results), named once for their code, the game flow that calls them and
// their tests.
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

GUEST_EXTERN(StartTournament, 0x0E1921)
GUEST_EXTERN(ClearTournamentState, 0x0E0ABA)
GUEST_EXTERN(PlayFixturesUntilUserFixture, 0x0E0E7D)
GUEST_EXTERN(ApplyFixtureResult, 0x0E0FDC)
GUEST_EXTERN(ResolveFixtureParticipants, 0x0E1624)
GUEST_EXTERN(GetFixtureWinner, 0x0E190C)

GUEST_EXTERN(FormatFixtureHomeName, 0x0E0AE5)
GUEST_EXTERN(FormatFixtureAwayName, 0x0E0BE0)
GUEST_EXTERN(GetFixtureVenueText, 0x0E0CDB)
GUEST_EXTERN(FormatFixtureDate, 0x0E0CF9)
GUEST_EXTERN(FixtureHasTeam, 0x0E0D8A)
// The mode's own copies of the choice-list refresh and entry name of the team choice screens.
GUEST_EXTERN(PrepareEntryRecord0, 0x0E0930)
GUEST_EXTERN(GetChoiceListEntryName, 0x0E09D9)

// The match preparation and result booking the game flow's match set-up calls in mode 1.
GUEST_EXTERN(FindNextUserFixture, 0x0E316E)
GUEST_EXTERN(PrepareMatchMode1, 0x0E2D68)
GUEST_EXTERN(FinishMatchMode1, 0x0E31F8)
