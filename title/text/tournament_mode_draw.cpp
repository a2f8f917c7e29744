// The tournament mode's group draw: the seeded 32 teams in their groups, the two extra entries
// for the bonus opponents, every counter and total cleared, and the user's team marked in its
// seeded place or, when it is not seeded, put in place of a drawn slot's team.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/text/tournament_mode_block.h"
#include "title/text/tournament_mode_names.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(RandomBelow, 0x0710C0)

using namespace guest::tournament_mode;

// (user team id): the 32 group entries and the two extra entries of a new tournament.
GUEST_FUNCTION(DrawTournamentGroups, 0x0E2A6A) {
    constexpr GuestVa self = gva::DrawTournamentGroups;
    bool found = false;
    for (uint32_t g = 0; g < kGroups; ++g) {
        for (uint32_t t = 0; t < kPositions; ++t) {
            const GuestVa entry = group_entry(g, t);
            store32(entry + kTeamId, load32(kGroupSeedTable + 16 * g + 4 * t));
            clear_counters(entry);
            if (load32(entry + kTeamId) == stack_arg32(0)) {
                found = true;
                store32(entry + kFlags, load32(entry + kFlags) | kUserFlag);
            }
            clear_squad(entry);
        }
    }
    for (uint32_t i = 0; i < 2; ++i) {
        const GuestVa entry = block() + (i == 0 ? kExtraEntry55 : kExtraEntry5758);
        if (i == 0)
            store32(entry + kTeamId, kBonusTeam);
        else
            store32(entry + kTeamId, call_cdecl(*this, gva::RandomBelow, self, {2}) != 0 ? kBonusPairA : kBonusPairB);
        clear_counters(entry);
        clear_squad(entry);
    }
    if (!found) {
        const uint32_t g = call_cdecl(*this, gva::RandomBelow, self, {kGroups});
        const uint32_t t = call_cdecl(*this, gva::RandomBelow, self, {kPositions});
        const GuestVa entry = group_entry(g, t);
        store32(entry + kTeamId, stack_arg32(0));
        store32(entry + kFlags, load32(entry + kFlags) | kUserFlag);
    }
    ret();
}
