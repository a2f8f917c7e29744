// The focus-circle target and group 3's first handler: the point at 45 degrees between the side's
// attacking direction and the way from the focus player towards the entry's lane, on a circle of
// the given radius round him; slid along the circle to the x band's edge when it leaves the band,
// held within 993.60004 of the long axis, and made a point decision of kind 1.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/decisions/decisions_b_fields.h"
#include "title/match/decisions/decisions_b_names.h"
#include "title/match/match_names.h"
#include "title/match/players/players_names.h"
#include "title/math/math_names.h"
#include "title/math/x87_steps.h"

GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(CosFast, 0x067897)
GUEST_EXTERN(ASinFast, 0x0671B4)

namespace guest {
namespace {
using namespace decisions_b;
constexpr GuestVa kZero = 0x2311D8;
constexpr uint32_t kQuarterPi = 0x3F490FDB, kPlus = 0x3F800000, kMinus = 0xBF800000;
constexpr uint32_t kZBand = 0x44786667;  // 993.60004
}  // namespace
}  // namespace guest

// (entry, side, focus entry, xMax, xMin, radius) -> the record of the point decision.
GUEST_FUNCTION(PickFocusCircleTarget, 0x10F029) {
    constexpr GuestVa self = gva::PickFocusCircleTarget;
    frame_enter(44);
    const GuestVa focus_pos = cpu.ebp - 16, zs = cpu.ebp - 20, p = cpu.ebp - 36, cls = cpu.ebp - 40, a = cpu.ebp - 44;
    auto dir = [] { return loadf32(arg32(1) + kDirection); };
    auto radius = [] { return loadf32(arg_addr(5)); };
    // st(0) = focus z - (radius zs) CosFast(angle).
    auto z_on_circle = [&](uint32_t angle) {
        fld(radius());
        fmul(loadf32(zs));
        call_cdecl(*this, gva::CosFast, self, {angle});
        fmulp(1);
        fsubr(loadf32(focus_pos + 8));
    };

    call_cdecl(*this, gva::Vec3Copy, self,
               {focus_pos, call_cdecl(*this, gva::PlayerPositionAddr, self,
                                      {call_cdecl(*this, gva::GetPlayer, self, {load32(arg32(2) + kPlayerIndex)})})});
    fld(dir());
    fmul(loadf32(arg32(0) + kLaneOffset));
    fadd(loadf32(focus_pos + 8));
    store32(zs, (fcomp(K(kZero)) & (kBelow | kUnordered)) ? kMinus : kPlus);

    fld(dir());
    fmul(radius());
    call_cdecl(*this, gva::SinFast, self, {kQuarterPi});
    fmulp(1);
    fadd(loadf32(focus_pos + 0));
    fstp_f32(p + 0);
    store32(p + 4, 0);
    z_on_circle(kQuarterPi);
    fstp_f32(p + 8);

    store32(cls, call_cdecl(*this, gva::ClassifyXScaled, self, {p, arg32(3), arg32(4), load32(arg32(1) + kDirection)}));
    if (load32(cls) == 1 || load32(cls) == 2) {
        const unsigned edge = load32(cls) == 1 ? 3 : 4;
        fld(dir());
        fmul(loadf32(focus_pos + 0));
        fsubr(loadf32(arg_addr(edge)));
        fdiv(radius());
        mathsteps::call_st0(*this, gva::ASinFast, self);
        fstp_f32(a);
        fld(dir());
        fmul(loadf32(arg_addr(edge)));
        fstp_f32(p + 0);
        store32(p + 4, 0);
        z_on_circle(load32(a));
        fstp_f32(p + 8);
    }
    call_cdecl(*this, gva::ClampZScaled, self, {p, kZBand, kZBand, load32(arg32(1) + kDirection)});
    call_cdecl(*this, gva::PickPointDecision1, self, {arg32(0), arg32(1), arg32(2), p});
    frame_leave();
    ret();
}

// (entry, side, focus entry): group 3's first handler, the circle of 432 in the band -1008..-288.
GUEST_FUNCTION(SupportPointHandler3A, 0x1099C0) {
    constexpr GuestVa self = gva::SupportPointHandler3A;
    frame_enter(4);
    const GuestVa record = cpu.ebp - 4;
    store32(record, call_cdecl(*this, gva::PickFocusCircleTarget, self,
                               {arg32(0), arg32(1), arg32(2), float_arg(-288.0f), float_arg(-1008.0f), float_arg(432.0f)}));
    call_cdecl(*this, gva::ApplyDecision, self, {arg32(0), load32(record)});
    frame_leave();
    ret();
}
