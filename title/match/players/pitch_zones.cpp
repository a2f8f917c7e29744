// Where a player stands against the end of the pitch his side attacks: whether he runs toward
// it, whether he stands in one of three zones near it, and whether he stands beyond the
// opponents' rear line. The side whose side word equals PeriodSwapsEnds() attacks x = +1800,
// the other x = -1800; each test asks PeriodSwapsEnds again wherever it needs the end. Limits are
// strict, and the comparisons with zero use the math core's zero constant. Each call inside a
// routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/attacking_end.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

// Routines of families above this one.
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)

using namespace player_record;

namespace guest {
namespace {
constexpr GuestVa kZero = 0x2311D8, kDefenceMargin = 0x2323EC;

bool attacks_minus_end(Routine& rt, uint32_t side, GuestVa self) {
    return attacking_end::attacks_minus_end(rt, gva::PeriodSwapsEnds, side, self);
}
bool attacks_plus_end(Routine& rt, uint32_t side, GuestVa self) {
    return attacking_end::attacks_plus_end(rt, gva::PeriodSwapsEnds, side, self);
}

// (record): 1 when the player stands beyond x_limit toward his end and |z| is above z_limit
// (`outside`) or below it; 0 for a record that is not a player. The limits are kept as locals.
void zone_test(Routine& rt, float x_limit, float z_limit, bool outside, GuestVa self) {
    frame_enter(8);
    const GuestVa xl = cpu.ebp - 4, zl = cpu.ebp - 8;
    uint32_t result = 0;
    if (call_cdecl(rt, gva::IsPlayer, self, {arg32(0)}) != 0) {
        storef32(xl, x_limit);
        storef32(zl, z_limit);
        bool in_x;
        if (attacks_minus_end(rt, load32(arg32(0) + kSide), self)) {
            rt.fld_f32(xl);
            rt.fchs();
            in_x = rt.fcomp(loadf32(arg32(0) + kPosX)) == kAbove;
        } else {
            rt.fld_f32(arg32(0) + kPosX);
            in_x = rt.fcomp(loadf32(xl)) == kAbove;
        }
        if (in_x) {
            push32(load32(arg32(0) + kPosZ));
            rt.call(gva::AbsF, self);
            pop_args(4);
            const X87Outcome o = rt.fcomp(loadf32(zl));
            if (o == (outside ? kAbove : kBelow)) result = 1;
        }
    }
    cpu.eax = result;
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// (record): 1 when the player's x velocity points toward his end or is 0; 0 for a side word other
// than 0 and 1.
GUEST_FUNCTION(PlayerMovingForward, 0x0DBE69) {
    constexpr GuestVa self = gva::PlayerMovingForward;
    frame_enter();
    uint32_t result = 0;
    if (guest::attacks_minus_end(*this, load32(arg32(0) + kSide), self)) {
        fld_f32(arg32(0) + kStepX);
        const X87Outcome o = fcomp(K(guest::kZero));
        if (o == kBelow || o == kEqual) result = 1;
    }
    if (result == 0 && guest::attacks_plus_end(*this, load32(arg32(0) + kSide), self)) {
        fld_f32(arg32(0) + kStepX);
        const X87Outcome o = fcomp(K(guest::kZero));
        if (o == kAbove || o == kEqual) result = 1;
    }
    cpu.eax = result;
    frame_leave();
    ret();
}

GUEST_FUNCTION(PlayerInWideEndZone, 0x0DC121) {
    guest::zone_test(*this, 1170.0f, 750.0f, true, gva::PlayerInWideEndZone);
}
// One body at both entries: the box in front of the attacked goal.
GUEST_FUNCTION(IsInPenaltyArea, 0x0DC3A4, 0x0DC45A) {
    guest::zone_test(*this, 1260.0f, 648.0f, false, gva::IsInPenaltyArea);
}
GUEST_FUNCTION(PlayerInEndZone, 0x0DC510) {
    guest::zone_test(*this, 1044.0f, 734.4f, false, gva::PlayerInEndZone);
}

// (record): 1 when the player stands in the half of his attacking end, at least level with the
// player of match slot 6, and at least the margin nearer to that end than every active opponent
// whose +556 counter is clear; 0 when either is not a player.
GUEST_FUNCTION(PlayerBeyondDefence, 0x0DC1D7) {
    constexpr GuestVa self = gva::PlayerBeyondDefence;
    frame_enter(8);
    const GuestVa m = cpu.ebp - 4, q = cpu.ebp - 8;
    const auto at_least = [&](X87Outcome o) { return o == kAbove || o == kEqual; };
    uint32_t result = 0;
    store32(m, call_cdecl(*this, gva::GetPlayer, self, {call_cdecl(*this, gva::GetMatchSlot6, self)}));
    const GuestVa p = arg32(0);
    bool pass = call_cdecl(*this, gva::IsPlayer, self, {p}) != 0 &&
                call_cdecl(*this, gva::IsPlayer, self, {load32(m)}) != 0;
    if (pass && guest::attacks_plus_end(*this, load32(p + kSide), self)) {
        fld_f32(p + kPosX);
        pass = at_least(fcomp(K(guest::kZero)));
        if (pass) {
            fld_f32(p + kPosX);
            pass = at_least(fcomp(loadf32(load32(m) + kPosX)));
        }
    }
    if (pass && guest::attacks_minus_end(*this, load32(p + kSide), self)) {
        fld_f32(p + kPosX);
        const X87Outcome o = fcomp(K(guest::kZero));
        pass = o == kBelow || o == kEqual;
        if (pass) {
            fld_f32(p + kPosX);
            const X87Outcome o2 = fcomp(loadf32(load32(m) + kPosX));
            pass = o2 == kBelow || o2 == kEqual;
        }
    }
    if (pass) {
        const uint32_t first = load32(p + kSide) == 0 ? kSideSize : 0;
        for (uint32_t i = first; pass && i <= first + 10; ++i) {
            store32(q, call_cdecl(*this, gva::GetPlayer, self, {i}));
            if (call_cdecl(*this, gva::PlayerInactive, self, {load32(q)}) != 0) continue;
            if (call_cdecl(*this, gva::PlayerField556PositiveByIndex, self, {i}) == 1) continue;
            if (guest::attacks_minus_end(*this, load32(p + kSide), self)) {
                fld_f32(load32(q) + kPosX);
                fsub(K(guest::kDefenceMargin));
                if (fcomp(loadf32(p + kPosX)) == kBelow) pass = false;
            } else {
                fld_f32(load32(q) + kPosX);
                fadd(K(guest::kDefenceMargin));
                if (fcomp(loadf32(p + kPosX)) == kAbove) pass = false;
            }
        }
        if (pass) result = 1;
    }
    cpu.eax = result;
    frame_leave();
    ret();
}
