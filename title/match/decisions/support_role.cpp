// Decision root B, the role handler that keeps an entry at its support point next to the focus
// player: half a second between decisions; at each decision the entry either stays the supporter
// (the support task, its target moved only when the point has moved far enough, then the
// owner-link decisions) or goes back to the role switch with role 3. The support point lies on a
// circle round the focus player, a quarter turn's half behind him in the side's direction and
// toward the long axis, its radius growing the further back he stands; held within x limits of
// the supporter's code and a band round the long axis, or pulled onto the axis.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/decisions/decision_fields.h"
#include "title/match/decisions/decisions_a_names.h"
#include "title/match/decisions/entry_target.h"
#include "title/match/match_names.h"
#include "title/match/match_side.h"
#include "title/match/motion/motion_names.h"
#include "title/math/math_names.h"
#include "title/math/x87_steps.h"

GUEST_EXTERN(Vec3AddScaled, 0x06E6A2)
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)
GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(CosFast, 0x067897)
GUEST_EXTERN(ASinFast, 0x0671B4)
GUEST_EXTERN(ACosFast, 0x066F8C)

// Routines of families above this one.
GUEST_EXTERN(GetRefreshRate, 0x0E9C60)

namespace guest {
namespace {
using namespace match_side;
using decision_fields::kZero;

constexpr uint32_t kQuarterPiBits = 0x3F490FDB;  // pi/4
constexpr uint32_t kBandBits = 0x43ED999A;       // 475.2
using decisions::kNoHeadingBits;
// The support point's x zones (on the focus player's x times the direction) and their radii.
constexpr float kZoneX[3] = {576.0f, -900.0f, -1260.0f}, kZoneRadius[3] = {324.0f, 360.0f, 396.0f};
// The support point moves the target only beyond this.
constexpr GuestVa kSupportKeep = 0x2325B8;
constexpr uint32_t kKindSupport = 3, kFallbackRole = 3;

// Half a second in frames: 30 at 60 Hz, else 25.
uint32_t half_second(Routine& rt, GuestVa self) { return call_cdecl(rt, gva::GetRefreshRate, self) == 60 ? 30 : 25; }
}  // namespace
}  // namespace guest

// (entry, focus entry, point A, point B, side): 1 with the support point in A and the task's
// target in B; 0, nothing written, when the focus player stands too far back.
GUEST_FUNCTION(ComputeSupportPoint, 0x1081DE) {
    constexpr GuestVa self = gva::ComputeSupportPoint;
    frame_enter(36);
    const GuestVa f = cpu.ebp - 16, sgn = cpu.ebp - 20, r = cpu.ebp - 24, hi = cpu.ebp - 28, lo = cpu.ebp - 32,
                  a = cpu.ebp - 36;
    auto focus = [] { return arg32(1); };
    auto pa = [] { return arg32(2); };
    auto pb = [] { return arg32(3); };
    auto dir = [] { return load32(arg32(4) + kSideDirection); };

    call_cdecl(*this, gva::Vec3Copy, self,
               {f, call_cdecl(*this, gva::PlayerPositionAddr, self,
                              {call_cdecl(*this, gva::GetPlayer, self, {load32(focus() + kEntryPlayer)})})});
    fld_f32(f + 8);
    store32(sgn, fcomp(K(kZero)) == kBelow ? float_arg(-1.0f) : float_arg(1.0f));

    uint32_t zone = 0;
    while (zone < 3 && call_cdecl(*this, gva::IsXScaledAbove, self, {f, float_arg(kZoneX[zone]), dir()}) == 0) ++zone;
    if (zone == 3) {
        cpu.eax = 0;
        frame_leave();
        ret();
        return;
    }
    store32(r, float_arg(kZoneRadius[zone]));

    // x = F.x - R dir sin(angle), z = F.z - sgn R cos(angle).
    auto x_on_circle = [&](uint32_t angle) {
        fld_f32(r);
        fmul(loadf32(arg32(4) + kSideDirection));
        call_cdecl(*this, gva::SinFast, self, {angle});
        fmulp(1);
        fsubr(loadf32(f + 0));
    };
    auto z_on_circle = [&](uint32_t angle) {
        fld_f32(sgn);
        fmul(loadf32(r));
        call_cdecl(*this, gva::CosFast, self, {angle});
        fmulp(1);
        fsubr(loadf32(f + 8));
    };
    x_on_circle(kQuarterPiBits);
    fstp_f32(pa() + 0);
    store32(pa() + 4, 0);
    z_on_circle(kQuarterPiBits);
    fstp_f32(pa() + 8);

    const uint32_t code = load32(arg32(0) + kEntryCode);
    if (code == 1 || code == 2) {
        store32(hi, float_arg(720.0f));
        store32(lo, float_arg(-1404.0f));
    } else if (code == 6) {
        store32(hi, float_arg(720.0f));
        store32(lo, float_arg(-1008.0f));
    } else {
        store32(hi, float_arg(3600.0f));
        store32(lo, float_arg(-3600.0f));
    }
    const uint32_t c = call_cdecl(*this, gva::ClassifyXScaled, self, {pa(), load32(hi), load32(lo), dir()});
    if (c == 1 || c == 2) {
        // Along the circle to the limit, then held within the band round the long axis.
        const GuestVa limit = c == 2 ? lo : hi;
        fld_f32(f + 0);
        fmul(loadf32(arg32(4) + kSideDirection));
        fsub(loadf32(limit));
        fdiv(loadf32(r));
        mathsteps::call_st0(*this, gva::ASinFast, self);
        fstp_f32(a);
        fld_f32(limit);
        fmul(loadf32(arg32(4) + kSideDirection));
        fstp_f32(pa() + 0);
        store32(pa() + 4, 0);
        z_on_circle(load32(a));
        fstp_f32(pa() + 8);
        call_cdecl(*this, gva::ClampZScaled, self, {pa(), kBandBits, kBandBits, dir()});
        call_cdecl(*this, gva::Vec3Copy, self, {pb(), pa()});
    } else {
        fld_f32(pa() + 8);
        fmul(loadf32(sgn));
        if (fcomp(K(kZero)) == kBelow) {
            // Across the long axis: onto the axis, along the circle.
            fld_f32(f + 8);
            fmul(loadf32(sgn));
            fdiv(loadf32(r));
            mathsteps::call_st0(*this, gva::ACosFast, self);
            fstp_f32(a);
            x_on_circle(load32(a));
            fstp_f32(pa() + 0);
            store32(pa() + 4, 0);
            store32(pa() + 8, 0);
            call_cdecl(*this, gva::Vec3Copy, self, {pb(), pa()});
        } else {
            const uint32_t frames = half_second(*this, self);
            call_cdecl(*this, gva::Vec3AddScaled, self,
                       {pb(), pa(), focus() + kEntryVelocity, float_arg(static_cast<float>(frames))});
        }
    }
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (entry, side, point out): 1 when the entry is the focus player's supporter, the support task's
// target in the point; else 0.
GUEST_FUNCTION(TestSupportRole, 0x108010) {
    constexpr GuestVa self = gva::TestSupportRole;
    frame_enter(24);
    const GuestVa q = cpu.ebp - 16, f = cpu.ebp - 20, fe = cpu.ebp - 24;
    auto entry = [] { return arg32(0); };
    auto side = [] { return arg32(1); };
    auto answer = [&](uint32_t v) {
        cpu.eax = v;
        frame_leave();
        ret();
    };

    store32(f, call_cdecl(*this, gva::GetFocusPlayerIndex, self, {side()}));
    if (load32(f) == 0xFFFFFFFF) return answer(0);
    store32(fe, call_cdecl(*this, gva::FindSideEntry, self, {load32(f), side()}));
    if (load32(fe) == 0) return answer(0);
    if (call_cdecl(*this, gva::ComputeSupportPoint, self, {entry(), load32(fe), q, arg32(2), side()}) == 0)
        return answer(0);

    auto focus_position = [&] {
        return call_cdecl(*this, gva::PlayerPositionAddr, self,
                          {call_cdecl(*this, gva::GetPlayer, self, {load32(load32(fe) + kEntryPlayer)})});
    };
    auto dir = [&] { return load32(side() + kSideDirection); };
    auto zone = [&] { return load32(load32(fe) + kEntryZone); };
    const int32_t code = static_cast<int32_t>(load32(entry() + kEntryCode));
    if (code == 1 || code == 2) {
        const bool back = zone() == 0 && call_cdecl(*this, gva::IsXScaledBelow, self,
                                                    {focus_position(), float_arg(-144.0f), dir()}) != 0;
        if (back || load32(load32(fe) + kEntryCode) == 6) {
            const uint32_t nearest = call_cdecl(*this, gva::NearestSideEntryTo, self,
                                                {q, side(), load32(f), static_cast<uint32_t>(code)});
            return answer(nearest == load32(entry() + kEntryPlayer) ? 1 : 0);
        }
        return answer(0);
    }
    if (code == 6) {
        bool support = false;
        if (zone() == 0 &&
            call_cdecl(*this, gva::IsXScaledAbove, self, {focus_position(), float_arg(-144.0f), dir()}) != 0) {
            support = true;
        } else if (zone() == 1 && call_cdecl(*this, gva::IsXScaledAbove, self,
                                             {focus_position(), float_arg(-1008.0f), dir()}) != 0) {
            support = true;
        } else if (zone() == 2 && call_cdecl(*this, gva::IsXScaledBelow, self,
                                             {focus_position(), float_arg(1080.0f), dir()}) != 0) {
            support = true;
        }
        return answer(support ? 1 : 0);
    }
    answer(0);
}

// (entry, side): the entry's decision for this frame.
GUEST_FUNCTION(DecideEntryTaskB, 0x107D56) {
    constexpr GuestVa self = gva::DecideEntryTaskB;
    frame_enter(36);
    const GuestVa s = cpu.ebp - 16, d = cpu.ebp - 32, p = cpu.ebp - 36;
    auto entry = [] { return arg32(0); };
    auto side = [] { return arg32(1); };
    auto done = [&] {
        frame_leave();
        ret();
    };

    if (decisions::root_ends_before_deciding(*this, entry(), side(), gva::GetRefreshRate, self)) return done();
    if (call_cdecl(*this, gva::TestSupportRole, self, {entry(), side(), s}) == 1) {
        store32(entry() + kEntryTask, kKindSupport);
        store32(entry() + kEntryButtons, 0);
        call_cdecl(*this, gva::Vec3Sub, self, {d, s, entry() + kEntryTargetPoint});
        call_cdecl(*this, gva::Vec3Length, self, {d});
        if (fcomp(K(kSupportKeep)) == kAbove) {
            call_cdecl(*this, gva::Vec3Copy, self, {entry() + kEntryTargetPoint, s});
            store32(p, call_cdecl(*this, gva::GetPlayer, self, {load32(entry() + kEntryPlayer)}));
            call_cdecl(*this, gva::Vec3Sub, self,
                       {d, entry() + kEntryTargetPoint, call_cdecl(*this, gva::PlayerPositionAddr, self, {load32(p)})});
            decisions::aim_or_arrive(*this, entry(), d, gva::Vec3AngleXZ, self);
        }
        store32(entry() + kEntryHoldTimer, half_second(*this, self));
        call_cdecl(*this, gva::SideEntryStep, self, {entry()});
        call_cdecl(*this, gva::DecideOwnerLinkFlagA, self, {entry(), side()});
        call_cdecl(*this, gva::DecideOwnerLinkFlagD, self, {entry(), side()});
        call_cdecl(*this, gva::DecideOwnerLinkFlagB, self, {entry(), side()});
        return done();
    }
    store32(entry() + kEntryRole, kFallbackRole);
    store32(entry() + kEntryTask, 0);
    store32(entry() + kEntryHoldTimer, 0);
    store32(entry() + kEntryButtons, 0);
    done();
}
