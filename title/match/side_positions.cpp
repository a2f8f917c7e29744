// Where a side's players stand, as the decision code asks it: whether a player of the side
// (two left out) stands inside an ellipse around a point, the x of the side's rearmost free
// player, and how soon the nearest opponent reaches a point. Each call inside a routine pushes
// the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/match_names.h"
#include "title/match/match_side.h"
#include "title/match/players/players_names.h"
#include "title/math/math_names.h"

namespace guest {
namespace {
using namespace match_side;

// The ellipse's squared half-axes along and across the pitch, and its bound (1.0).
constexpr GuestVa kEllipseX = 0x231F70, kEllipseZ = 0x231F6C, kOne = 0x2311C8;
// The pitch's length (the rearmost start is its x times the direction), the reach's factor and
// offset.
constexpr GuestVa kPitchLength = 0x231F64, kReachFactor = 0x23122C, kReachOffset = 0x231F74;
constexpr float kNoReach = 6.0f;

// The player of an entry and his position.
GuestVa entry_position(Routine& rt, GuestVa entry, GuestVa self) {
    const GuestVa player = call_cdecl(rt, gva::GetPlayer, self, {load32(entry + kEntryPlayer)});
    return call_cdecl(rt, gva::PlayerPositionAddr, self, {player});
}
}  // namespace
}  // namespace guest

using namespace match_side;

// (side, a, b, point): eax 1 when a player of the side other than a and b stands strictly inside
// the ellipse around the point on the ground, else 0.
GUEST_FUNCTION(SidePlayerInEllipse, 0x08A7C3) {
    constexpr GuestVa self = gva::SidePlayerInEllipse;
    frame_enter(16);
    const GuestVa e = cpu.ebp - 4, p = cpu.ebp - 8, dx = cpu.ebp - 12, dz = cpu.ebp - 16;
    for (store32(e, load32(arg32(0) + kSideFirstEntry)); load32(e) != 0; store32(e, load32(load32(e) + kEntryNext))) {
        const uint32_t index = load32(load32(e) + kEntryPlayer);
        if (index == arg32(1) || index == arg32(2)) continue;
        store32(p, entry_position(*this, load32(e), self));
        fld_f32(load32(p) + 0);
        fsub(loadf32(arg32(3) + 0));
        fstp_f32(dx);
        fld_f32(load32(p) + 8);
        fsub(loadf32(arg32(3) + 8));
        fstp_f32(dz);
        fld_f32(dx);
        fmul(loadf32(dx));
        fdiv(K(kEllipseX));
        fld_f32(dz);
        fmul(loadf32(dz));
        fdiv(K(kEllipseZ));
        faddp(1);
        if (fcomp(K(kOne)) == kBelow) {
            cpu.eax = 1;
            frame_leave();
            return ret();
        }
    }
    cpu.eax = 0;
    frame_leave();
    ret();
}

// (side): st(0) = the smallest x along the side's direction of its players after the first entry
// whose busy word is not above 0; the pitch length times the direction when there is none.
GUEST_FUNCTION(SideRearmostX, 0x08A9CB) {
    constexpr GuestVa self = gva::SideRearmostX;
    frame_enter(24);
    const GuestVa x = cpu.ebp - 16, dir = cpu.ebp - 20, e = cpu.ebp - 24;
    store32(dir, load32(arg32(0) + kSideDirection));
    fld_f32(kPitchLength);
    fmul(loadf32(dir));
    fstp_f32(x + 0);
    store32(x + 4, 0);
    store32(x + 8, 0);
    for (store32(e, load32(load32(arg32(0) + kSideFirstEntry) + kEntryNext)); load32(e) != 0;
         store32(e, load32(load32(e) + kEntryNext))) {
        if (call_cdecl(*this, gva::PlayerField556PositiveByIndex, self, {load32(load32(e) + kEntryPlayer)}) != 0) continue;
        const GuestVa p = entry_position(*this, load32(e), self);
        if (call_cdecl(*this, gva::IsBehindX, self, {p, x, load32(dir)}) != 0) store32(x + 0, load32(p + 0));
    }
    fld_f32(x + 0);
    frame_leave();
    ret();
}

// (point, side): st(0) = the least reach value over all players of the opposing side, the
// distance to the point scaled and offset; 6.0 when none is below it.
GUEST_FUNCTION(OpponentReachValue, 0x08AA79) {
    constexpr GuestVa self = gva::OpponentReachValue;
    frame_enter(32);
    const GuestVa d = cpu.ebp - 16, best = cpu.ebp - 20, e = cpu.ebp - 24, value = cpu.ebp - 28;
    storef32(best, kNoReach);
    for (store32(e, load32(load32(arg32(1) + kSideOpponent) + kSideFirstEntry)); load32(e) != 0;
         store32(e, load32(load32(e) + kEntryNext))) {
        const GuestVa p = entry_position(*this, load32(e), self);
        call_cdecl(*this, gva::Vec3Sub, self, {d, arg32(0), p});
        call_cdecl(*this, gva::Vec3Length, self, {d});
        fmul(K(kReachFactor));
        fdiv(K(kPitchLength));
        fsub(K(kReachOffset));
        fstp_f32(value);
        fld_f32(value);
        if (fcomp(loadf32(best)) == kBelow) store32(best, load32(value));
    }
    fld_f32(best);
    frame_leave();
    ret();
}
