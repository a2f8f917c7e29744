// Matches nobody plays: a score drawn from the two teams' five team values, with the winner
// decided first from their strengths, and random per-member counts added to the callers'
// tally tables; and the weighted pick of the member a count goes to.
// Mends over the title: a side whose V0 + V1 is 0 (all values 0, a name id without a team)
// gets k = 0 where the title divides by zero; a simulation without draws whose attempts keep
// ending level (both sides scoring 0 every time) stops after 1,000 attempts with one goal more
// for the designated winner; and a pick that falls to an empty group (custom teams carry no
// member groups) answers member 0 without a further draw. And a side scores at most 99 goals:
// team values from a damaged save can make the title's count run into the millions, and the
// tallies draw once per goal.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/common/case_labels.h"
#include "title/flow/flow_names.h"
#include "title/flow/match_setup_block.h"
#include "title/flow/match_setup_names.h"

namespace guest {
namespace {
// The five value cases of the fetch loop, for custom teams and for team-table teams.
constexpr GuestVa kCustomValueCases = 0x0EB61E, kTeamValueCases = 0x0EB632;
constexpr uint32_t kValueWords = 48, kValueStride = 8;
constexpr GuestVa kF0 = 0x2311C8, kF1 = 0x2311DC, kF2 = 0x23122C, kF3 = 0x232338, kF4 = 0x231280, kD = 0x2324E0;
constexpr uint32_t kWinnerChecks = 50, kAttemptLimit = 1000;
constexpr int32_t kMostGoals = 99;
constexpr uint32_t kRowBytes = 20, kCount0 = 0, kCount1 = 4, kCount2 = 8, kCount3 = 12, kCount4 = 16;
// Member groups: a byte per code 0..48 naming one of five labels.
constexpr GuestVa kGroupBytes = 0x0EB7FB, kGroupLabels = 0x0EB7E7;
constexpr GuestVa kGroupLabelsABCD[4] = {0x0EB6EE, 0x0EB706, 0x0EB727, 0x0EB742};
constexpr uint32_t kLastCode = 48, kMembersPicked = 10;

constexpr GuestVa kStatReaders[5] = {gva::TeamGetStat0, gva::TeamGetStat1, gva::TeamGetStat2, gva::TeamGetStat3,
                                     gva::TeamGetStat4};

uint32_t random_below(Routine& rt, uint32_t n, GuestVa self) { return call_cdecl(rt, gva::RandomBelow, self, {n}); }

// The value a case of the fetch loop fills: its label's rank among the table's five labels,
// the case bodies lying in value order in the title's code.
uint32_t value_of_case(GuestVa table, uint32_t j) {
    const GuestVa label = load32(table + 4 * j);
    uint32_t rank = 0;
    for (uint32_t i = 0; i < 5; ++i)
        if (load32(table + 4 * i) < label) ++rank;
    return rank;
}

void read_team_values(Routine& rt, uint32_t name_id, int32_t v[5], GuestVa self) {
    const bool custom = (name_id & 0x8000) != 0;
    const GuestVa cases = custom ? kCustomValueCases : kTeamValueCases;
    for (uint32_t j = 0; j < 5; ++j) {
        const uint32_t n = value_of_case(cases, j);
        if (n >= 5) continue;
        if (custom) {
            const uint32_t k = call_cdecl(rt, gva::GetNameIdSlot, self, {name_id});
            const uint32_t entry = call_cdecl(rt, gva::LowByteMinus4, self, {name_id});
            v[n] = static_cast<int32_t>(load32(team_stores::profile_team(k, entry) + kValueWords + kValueStride * n));
        } else {
            v[n] = static_cast<int32_t>(call_cdecl(rt, kStatReaders[n], self, {name_id}));
        }
    }
}

int32_t strength(const int32_t v[5]) {
    return static_cast<int32_t>(static_cast<uint32_t>(v[0]) + static_cast<uint32_t>(v[1]) +
                                static_cast<uint32_t>(v[3] / 2) + static_cast<uint32_t>(v[2] / 2) +
                                static_cast<uint32_t>(v[4] / 4));
}

// (V0 - V1) / (V0 + V1), truncating; 0 for a sum of 0, and the wrapped quotient where the
// division would overflow.
int32_t balance(const int32_t v[5]) {
    const int32_t diff = static_cast<int32_t>(static_cast<uint32_t>(v[0]) - static_cast<uint32_t>(v[1]));
    const int32_t sum = static_cast<int32_t>(static_cast<uint32_t>(v[0]) + static_cast<uint32_t>(v[1]));
    if (sum == 0) return 0;
    if (sum == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(diff));
    return diff / sum;
}

// One side's goals of an attempt: G + (RandomBelow(5) - 2), truncated, at least 0. The float
// steps are stored as 32-bit floats in the frame slot f.
int32_t side_goals(Routine& rt, const int32_t v[5], GuestVa f, GuestVa self) {
    rt.fld(static_cast<double>(balance(v)));
    rt.fadd(K(kF0));
    rt.fdiv(K(kF1));
    rt.fstp_f32(f);  // X
    rt.fld(static_cast<double>(v[0]));
    rt.fmul(loadf32(f));
    rt.fdiv(K(kF3));
    rt.fstp_f32(f);  // E
    rt.fld_f32(f);
    rt.fmul(K(kF4));
    rt.fstp_f32(f);  // G
    const int32_t spread = static_cast<int32_t>(random_below(rt, 5, self)) - 2;
    rt.fld(static_cast<double>(spread));
    rt.fadd(loadf32(f));
    rt.call(gva::CrtFloatToInt, self);
    const int32_t goals = static_cast<int32_t>(cpu.eax);
    return goals < 0 ? 0 : goals > kMostGoals ? kMostGoals : goals;
}

void add_to_row(GuestVa table, uint32_t row, uint32_t counter) {
    const GuestVa word = table + kRowBytes * row + counter;
    store32(word, load32(word) + 1);
}

// Random counts of one side into its tally table, drawn in the title's order.
void tally(Routine& rt, GuestVa table, uint32_t name_id, uint32_t goals, bool side_b, GuestVa self) {
    for (int32_t n = static_cast<int32_t>(random_below(rt, 6, self)) - 4; n > 0; --n) {
        const uint32_t row = random_below(rt, 10, self);
        add_to_row(table, row, kCount0);
        add_to_row(table, row, kCount2);
    }
    const int32_t second = side_b ? static_cast<int32_t>(random_below(rt, 12, self)) - 9
                                  : static_cast<int32_t>(random_below(rt, 9, self)) - 2;
    for (int32_t n = second; n > 0; --n) {
        const uint32_t row = random_below(rt, 10, self);
        add_to_row(table, row, kCount1);
        add_to_row(table, row, kCount2);
    }
    for (int32_t n = static_cast<int32_t>(random_below(rt, 15, self)) - 5; n > 0; --n)
        add_to_row(table, random_below(rt, 10, self), kCount2);
    for (int32_t n = static_cast<int32_t>(random_below(rt, 10, self)) + 5; n > 0; --n)
        add_to_row(table, call_cdecl(rt, gva::PickWeightedMember, self, {name_id}), kCount3);
    for (uint32_t g = 0; g < goals; ++g) {
        const uint32_t row = call_cdecl(rt, gva::PickWeightedMember, self, {name_id});
        add_to_row(table, row, kCount4);
        add_to_row(table, row, kCount3);
    }
}
}  // namespace
}  // namespace guest

// (name id A, name id B, goals A address, goals B address, tally A or 0, tally B or 0, draws allowed)
GUEST_FUNCTION(SimulateMatchResult, 0x0EAC58) {
    constexpr GuestVa self = gva::SimulateMatchResult;
    frame_enter(16);
    const GuestVa f = cpu.ebp - 4, a = cpu.ebp - 8, b = cpu.ebp - 12, u = cpu.ebp - 16;
    int32_t v[2][5] = {};
    read_team_values(*this, arg32(0), v[0], self);
    read_team_values(*this, arg32(1), v[1], self);
    const int32_t t0 = strength(v[0]), t1 = strength(v[1]);
    const uint32_t weaker = t0 > t1 ? 1 : 0, stronger = 1 - weaker;
    const int32_t tw = weaker == 0 ? t0 : t1, ts = weaker == 0 ? t1 : t0;

    fld(static_cast<double>(tw));
    fdiv(static_cast<double>(ts));
    fstp_f32(f);  // r
    fld_f32(f);
    fmul(loadf32(f));
    fmul(loadf32(f));
    fdiv(K(kF1));
    fstp_f32(f);  // q
    fld(static_cast<double>(random_below(*this, 100, self)));
    fdiv(K(kF2));
    fstp_f32(u);
    fld_f32(f);
    fld_f32(f);
    fdiv(KD(kD));
    fsubp(1);
    fstp_f32(a);
    fld_f32(f);
    fld_f32(f);
    fdiv(KD(kD));
    faddp(1);
    fstp_f32(b);
    uint32_t winner = stronger;
    fld_f32(u);
    if (!(fcomp(loadf32(b)) & kAbove)) {
        fld_f32(u);
        if (fcomp(loadf32(a)) & kBelow) winner = weaker;
    }

    for (uint32_t attempts = 0;; ++attempts) {
        store32(arg32(2), static_cast<uint32_t>(side_goals(*this, v[0], f, self)));
        store32(arg32(3), static_cast<uint32_t>(side_goals(*this, v[1], f, self)));
        const int32_t g0 = static_cast<int32_t>(load32(arg32(2))), g1 = static_cast<int32_t>(load32(arg32(3)));
        bool rejected = arg32(6) == 0 && g0 == g1;
        if (attempts < kWinnerChecks && ((g0 > g1 && winner != 0) || (g1 > g0 && winner != 1))) rejected = true;
        if (!rejected) break;
        if (attempts + 1 >= kAttemptLimit) {
            const GuestVa goals = arg32(2 + winner);
            store32(goals, load32(goals) + 1);
            break;
        }
    }

    if (arg32(4) != 0) tally(*this, arg32(4), arg32(0), load32(arg32(2)), false, self);
    if (arg32(5) != 0) tally(*this, arg32(5), arg32(1), load32(arg32(3)), true, self);
    frame_leave();
    ret();
}

// (name id): a member 0..9 to credit a count to, weighted by the members' groups.
GUEST_FUNCTION(PickWeightedMember, 0x0EB646) {
    constexpr GuestVa self = gva::PickWeightedMember;
    uint32_t groups[4][kMembersPicked];
    uint32_t sizes[4] = {};
    for (uint32_t i = 0; i < kMembersPicked; ++i) {
        const uint32_t code = call_cdecl(*this, gva::TeamGetMemberByte14, self, {stack_arg32(0), i}) - 4;
        if (code > kLastCode) continue;
        const GuestVa label = load32(kGroupLabels + 4 * load8(kGroupBytes + code));
        const int group = case_index(label, kGroupLabelsABCD);
        if (group >= 0) groups[group][sizes[group]++] = i;
    }
    const uint32_t p = random_below(*this, 100, self);
    uint32_t pick = 0;
    if (p > 95 && sizes[3] != 0) pick = 3;
    else if (p > 87 && sizes[2] != 0) pick = 2;
    else if (p > 60 && sizes[1] != 0) pick = 1;
    if (sizes[pick] == 0) {
        cpu.eax = 0;
    } else {
        cpu.eax = groups[pick][random_below(*this, sizes[pick], self)];
    }
    ret();
}
