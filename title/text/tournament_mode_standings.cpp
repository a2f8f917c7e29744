// The tournament mode's group tables: a team's entry by id, the ranking of every group by points,
// wins minus losses and the squads' totals, the winner and runner-up of a finished group, and the
// entries and names the group-table screens show by slot.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/text/tournament_mode_block.h"
#include "title/text/tournament_mode_names.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(GetNameText, 0x0EAB28)
GUEST_EXTERN(SwapTournamentWords, 0x0E14E5)   // the tournament mode's own copy of SwapWords

using namespace guest::tournament_mode;

namespace guest {
namespace {
// A group is decided once its six fixtures are booked: each adds two to draws + 2 x wins.
constexpr uint32_t kFixturesPerGroup = 6;

// The group has played out its fixtures.
bool group_decided(uint32_t g) {
    int32_t played = 0;
    for (uint32_t t = 0; t < kPositions; ++t) {
        const GuestVa entry = group_entry(g, t);
        played += static_cast<int32_t>(load32(entry + kDraws) + 2 * load32(entry + kWins));
    }
    return played / 2 >= static_cast<int32_t>(kFixturesPerGroup);
}
}  // namespace
}  // namespace guest

// (team id): the team's group entry, else the extra entry of 55 or of 57 and 58, else 0.
GUEST_FUNCTION(FindTournamentTeamEntry, 0x0E0DC2) {
    const uint32_t id = stack_arg32(0);
    for (uint32_t g = 0; g < kGroups; ++g) {
        for (uint32_t t = 0; t < kPositions; ++t) {
            if (load32(group_entry(g, t) + kTeamId) == id) {
                cpu.eax = group_entry(g, t);
                ret();
                return;
            }
        }
    }
    if (id == kBonusTeam)
        cpu.eax = block() + kExtraEntry55;
    else if (id == kBonusPairA || id == kBonusPairB)
        cpu.eax = block() + kExtraEntry5758;
    else
        cpu.eax = 0;
    ret();
}

// (a, b): above zero when b ranks above a: points, then wins minus losses, then the squads'
// totals at +16 and at +12, each summed in single precision.
GUEST_FUNCTION(CompareGroupStanding, 0x0E1507) {
    frame_enter(20);
    const GuestVa difference = cpu.ebp - 4, sum_a = cpu.ebp - 8, sum_b = cpu.ebp - 12, result = cpu.ebp - 16;
    const GuestVa a = arg32(0), b = arg32(1);
    const auto integer_result = [&](uint32_t value) {
        store32(difference, value);
        fild32(difference);
        frame_leave();
        ret();
    };
    if (load32(a + kPoints) != load32(b + kPoints)) return integer_result(load32(b + kPoints) - load32(a + kPoints));
    const uint32_t da = load32(a + kWins) - load32(a + kLosses), db = load32(b + kWins) - load32(b + kLosses);
    if (da != db) return integer_result(db - da);
    // The squad sums: each total converted and added, the sum kept as a float.
    const auto sum_totals = [&](GuestVa entry, uint32_t word, GuestVa sum) {
        fldz();
        fstp_f32(sum);
        for (uint32_t k = 0; k < kSquadMembers; ++k) {
            fild32(entry + kSquad + kTotalsBytes * k + word);
            fadd(loadf32(sum));
            fstp_f32(sum);
        }
    };
    sum_totals(a, 16, sum_a);
    sum_totals(b, 16, sum_b);
    fld_f32(sum_a);
    if (fcomp(loadf32(sum_b)) != kEqual) {   // unordered counts as different
        fld_f32(sum_b);
        fsub(loadf32(sum_a));
        frame_leave();
        ret();
        return;
    }
    sum_totals(a, 12, sum_a);
    sum_totals(b, 12, sum_b);
    fld_f32(sum_b);
    fsub(loadf32(sum_a));
    fstp_f32(result);
    fld_f32(result);
    frame_leave();
    ret();
}

// (): the rank word of every group entry, by bubble passes over the positions; entries that
// compare equal keep their position order.
GUEST_FUNCTION(RankTournamentGroups, 0x0E1396) {
    constexpr GuestVa self = gva::RankTournamentGroups;
    frame_enter(16);
    const GuestVa order = cpu.ebp - 16;
    for (uint32_t g = 0; g < kGroups; ++g) {
        for (uint32_t t = 0; t < kPositions; ++t) store32(order + 4 * t, t);
        for (bool changed = true; changed;) {
            changed = false;
            for (uint32_t j = 0; j < kPositions - 1; ++j) {
                call_cdecl(*this, gva::CompareGroupStanding, self,
                           {group_entry(g, load32(order + 4 * j)), group_entry(g, load32(order + 4 * (j + 1)))});
                if (fcomp(K(kZero)) == kAbove) {
                    call_cdecl(*this, gva::SwapTournamentWords, self, {order + 4 * j, order + 4 * (j + 1)});
                    changed = true;
                }
            }
        }
        for (uint32_t i = 0; i < kPositions; ++i) store32(group_entry(g, load32(order + 4 * i)) + kRank, i);
    }
    frame_leave();
    ret();
}

// (group): the id of the group's winner, or 0 while the group is unfinished.
GUEST_FUNCTION(GetGroupWinner, 0x0E17D2) {
    const uint32_t g = stack_arg32(0);
    cpu.eax = 0;
    if (group_decided(g))
        cpu.eax = load32(call_cdecl(*this, gva::FindGroupEntryByRank, gva::GetGroupWinner, {g, 0}) + kTeamId);
    ret();
}

// (group): the id of the group's runner-up, or 0 while the group is unfinished.
GUEST_FUNCTION(GetGroupRunnerUp, 0x0E186F) {
    const uint32_t g = stack_arg32(0);
    cpu.eax = 0;
    if (group_decided(g))
        cpu.eax = load32(call_cdecl(*this, gva::FindGroupEntryByRank, gva::GetGroupRunnerUp, {g, 1}) + kTeamId);
    ret();
}

// (group, rank): the first entry of the group with that rank, or 0.
GUEST_FUNCTION(FindGroupEntryByRank, 0x0E09F3) {
    const uint32_t g = stack_arg32(0), rank = stack_arg32(1);
    cpu.eax = 0;
    for (uint32_t t = 0; t < kPositions; ++t) {
        if (load32(group_entry(g, t) + kRank) == rank) {
            cpu.eax = group_entry(g, t);
            break;
        }
    }
    ret();
}

// (slot 0..31): the entry of group slot / 4, position slot % 4.
GUEST_FUNCTION(GetGroupSlotEntry, 0x0E0A62) {
    const int32_t slot = static_cast<int32_t>(stack_arg32(0));
    cpu.eax = block() + kGroupEntries + kGroupBytes * static_cast<uint32_t>(slot / 4) +
              kEntryBytes * static_cast<uint32_t>(slot % 4);
    ret();
}

// (slot): the name text of the slot's team.
GUEST_FUNCTION(GetGroupSlotName, 0x0E0A9E) {
    constexpr GuestVa self = gva::GetGroupSlotName;
    const GuestVa entry = call_cdecl(*this, gva::GetGroupSlotEntry, self, {stack_arg32(0)});
    call_cdecl(*this, gva::GetNameText, self, {load32(entry + kTeamId)});
    ret();
}
