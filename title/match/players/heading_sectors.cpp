// The direction sector of a target as a player faces: the signed angle from the facing vector
// (sin a, 0, cos a) of the heading +320 or the second angle +304 to the direction from the origin
// to the target, sorted by the title's nine bounds into four sectors or eight finer ones. The
// move tables of the action pickers have a row per sector. Each call inside a routine pushes the
// routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/math/math_names.h"

// The fast cosine and sine (the math family), and the signed angle of two vectors (the title's
// state objects).
GUEST_EXTERN(CosFast, 0x067897)
GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(Vec3SignedAngle, 0x160B93)

using namespace player_record;

namespace guest {
namespace {
constexpr GuestVa kB1 = 0x232018, kB2 = 0x2323F8, kB3 = 0x2323F4, kB4 = 0x2323F0, kB5 = 0x23121C,
                  kB6 = 0x232408, kB7 = 0x232404, kB8 = 0x232400, kB9 = 0x2323FC;

// The angle t at ebp - 4 from the facing of the angle at `field` to target - origin.
void signed_angle(Routine& rt, uint32_t field, GuestVa self) {
    const GuestVa t = cpu.ebp - 4, c = cpu.ebp - 8, s = cpu.ebp - 12;
    const GuestVa facing = cpu.ebp - 28, d = cpu.ebp - 44;
    push32(load32(arg32(0) + field));
    rt.call(gva::CosFast, self);
    pop_args(4);
    rt.fstp_f32(c);
    push32(load32(arg32(0) + field));
    rt.call(gva::SinFast, self);
    pop_args(4);
    rt.fstp_f32(s);
    call_cdecl(rt, gva::Vec4Set, self, {facing, load32(s), 0, load32(c)});
    call_cdecl(rt, gva::Vec3Sub, self, {d, arg32(1), arg32(2)});
    call_cdecl(rt, gva::Vec3SignedAngle, self, {d, facing});
    rt.fstp_f32(t);
}

// Compares t with the bound, popping.
X87Outcome against(Routine& rt, GuestVa bound) {
    rt.fld_f32(cpu.ebp - 4);
    return rt.fcomp(K(bound));
}

// (record, target, origin): the four sectors of the angle at `field`.
void four_sectors(Routine& rt, uint32_t field, GuestVa self) {
    frame_enter(44);
    signed_angle(rt, field, self);
    uint32_t sector;
    if (against(rt, kB1) == kBelow || against(rt, kB2) == kAbove)
        sector = 0;
    else if (against(rt, kB3) == kAbove && against(rt, kB4) == kBelow)
        sector = 2;
    else if (against(rt, kB5) & (kBelow | kEqual | kUnordered))
        sector = 1;
    else
        sector = 3;
    cpu.eax = sector;
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(TargetSectorByHeading, 0x0DD9DE) { guest::four_sectors(*this, kHeading, gva::TargetSectorByHeading); }
GUEST_FUNCTION(TargetSectorByAltHeading, 0x0DDAB6) {
    guest::four_sectors(*this, kAltHeading, gva::TargetSectorByAltHeading);
}

// (record, target, origin): the eight sectors of the heading.
GUEST_FUNCTION(TargetFineSectorByHeading, 0x0DDB8E) {
    using guest::against;
    frame_enter(44);
    guest::signed_angle(*this, kHeading, gva::TargetFineSectorByHeading);
    const auto at_most = [](X87Outcome o) { return o == kBelow || o == kEqual; };
    uint32_t sector;
    if (against(*this, guest::kB1) == kBelow || against(*this, guest::kB2) == kAbove)
        sector = 0;
    else if (against(*this, guest::kB3) == kAbove && against(*this, guest::kB4) == kBelow)
        sector = 4;
    else if (against(*this, guest::kB6) == kAbove && against(*this, guest::kB7) == kBelow)
        sector = 2;
    else if (against(*this, guest::kB8) == kAbove && against(*this, guest::kB9) == kBelow)
        sector = 6;
    else if (at_most(against(*this, guest::kB6)))
        sector = 1;
    else if (const X87Outcome o = against(*this, guest::kB9); o == kAbove || o == kEqual)
        sector = 7;
    else if (against(*this, guest::kB5) == kBelow)
        sector = 3;
    else
        sector = 5;
    cpu.eax = sector;
    frame_leave();
    ret();
}
