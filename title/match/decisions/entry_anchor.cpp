// The entry's anchor point and its forward probe, refreshed before decision root A chooses a
// task: the probe asks whether a kind-8 run from the player toward the point on the side's
// forward axis grades well against the opposing side (the first opposing entry left out); the
// anchor lies on that axis, pushed sideways for the entry codes 3, 7 and 9 while the probe fails
// and the player stands wide and short of the far end.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/decisions/decision_fields.h"
#include "title/match/decisions/decisions_a_names.h"
#include "title/match/match_side.h"
#include "title/match/player_record.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Vec3Normalize, 0x06E5DD)
GUEST_EXTERN(Vec3AddScaled, 0x06E6A2)

// Routines of families above this one.
GUEST_EXTERN(GetFrameRateScale, 0x0E9C8F)

namespace guest {
namespace {
using namespace decision_fields;
using namespace match_side;

constexpr GuestVa kProbeAlign = 0x2320E8,  // the way to the axis point must point forward beyond it
    kProbeSpeedA = 0x232384, kProbeSpeedB = 0x232380, kProbeRate = 0x232038,  // the probe run's length
    kProbeGrade = 0x231F74,                // the grade the probe must pass
    kSidewaysZ = 0x23212C;                 // the sideways anchor's distance across
constexpr uint32_t kWideZ = 0x44220000, kFarX = 0x44B40000;  // 648.0 and 1440.0
constexpr uint32_t kKindRun8 = 8;
}  // namespace
}  // namespace guest

// (entry, side): 1 when the probe run grades above the constant, else 0; 0 without a run when the
// way to the axis point does not point forward enough.
GUEST_FUNCTION(ProbeForwardChance, 0x1074EB) {
    using namespace player_record;
    constexpr GuestVa self = gva::ProbeForwardChance;
    frame_enter(60);
    const GuestVa ground = cpu.ebp - 16, g = cpu.ebp - 32, way = cpu.ebp - 48, p = cpu.ebp - 52,
                  axis_x = cpu.ebp - 56, reach = cpu.ebp - 60;
    store32(p, call_cdecl(*this, gva::GetPlayer, self, {load32(arg32(0) + kEntryPlayer)}));
    call_cdecl(*this, gva::Vec4Set, self, {ground, load32(load32(p) + kPosX), 0, load32(load32(p) + kPosZ)});
    fld_f32(kForwardAxisX);
    fmul(loadf32(arg32(1) + kSideDirection));
    fstp_f32(axis_x);
    call_cdecl(*this, gva::Vec4Set, self, {g, load32(axis_x), 0, 0});
    call_cdecl(*this, gva::Vec3Sub, self, {way, g, ground});
    call_cdecl(*this, gva::Vec3Normalize, self, {way});
    fld_f32(way + 0);
    fmul(loadf32(arg32(1) + kSideDirection));
    if (!(fcomp(K(kProbeAlign)) == kAbove)) {
        cpu.eax = 0;
        frame_leave();
        ret();
        return;
    }
    // reach = ((speed x a) x b) x GetFrameRateScale() x c; the product waits on the stack
    // across the call.
    fld_f32(load32(p) + kSpeed);
    fmul(K(kProbeSpeedA));
    fmul(K(kProbeSpeedB));
    call_cdecl(*this, gva::GetFrameRateScale, self);
    fmulp(1);
    fmul(K(kProbeRate));
    fstp_f32(reach);
    call_cdecl(*this, gva::Vec3AddScaled, self, {g, ground, way, load32(reach)});
    call_cdecl(*this, gva::RateLaneSafety, self, {arg32(0), arg32(1), g, kKindRun8, 1});
    cpu.eax = fcomp(K(kProbeGrade)) == kAbove ? 1 : 0;
    frame_leave();
    ret();
}

// (entry, side): the forward-probe flag +188, then the anchor +52 = (axis x, 0, z, 1): z across
// for the codes 3, 7 and 9 while the probe fails, the player's z beyond 648 on the side of the
// sign and his x short of 1440 in the side's direction (both strict), else 0.
GUEST_FUNCTION(UpdateEntryAnchor, 0x1075F8) {
    constexpr GuestVa self = gva::UpdateEntryAnchor;
    frame_enter(28);
    const GuestVa l = cpu.ebp - 16, s = cpu.ebp - 20, x = cpu.ebp - 24, z = cpu.ebp - 28;
    auto entry = [] { return arg32(0); };
    auto dir = [] { return load32(arg32(1) + kSideDirection); };
    const GuestVa player = call_cdecl(*this, gva::GetPlayer, self, {load32(entry() + kEntryPlayer)});
    call_cdecl(*this, gva::Vec3Copy, self, {l, call_cdecl(*this, gva::PlayerPositionAddr, self, {player})});
    call_cdecl(*this, gva::ScaledSignOfZOffset, self, {l, dir()});
    fstp_f32(s);
    store32(entry() + kEntryProbe, call_cdecl(*this, gva::ProbeForwardChance, self, {entry(), arg32(1)}));
    fld_f32(kForwardAxisX);
    fmul(loadf32(arg32(1) + kSideDirection));
    fstp_f32(x);
    const uint32_t code = load32(entry() + kEntryCode);
    if (load32(entry() + kEntryProbe) == 0 && (code == 3 || code == 9 || code == 7) &&
        call_cdecl(*this, gva::IsZScaledAbove, self, {l, kWideZ, load32(s), dir()}) != 0 &&
        call_cdecl(*this, gva::IsXScaledBelow, self, {l, kFarX, dir()}) != 0) {
        fld_f32(kSidewaysZ);
        fmul(loadf32(s));
        fmul(loadf32(arg32(1) + kSideDirection));
        fstp_f32(z);
    } else {
        store32(z, 0);
    }
    call_cdecl(*this, gva::Vec4Set, self, {entry() + kEntryAnchor, load32(x), 0, load32(z)});
    frame_leave();
    ret();
}
