// The drop spawner: a group routine that releases drops at a steady rate, a title fraction of one
// drop a frame gathered in the group's carry (+44). Each frame the carry reaches the title's
// threshold it pays the threshold and places one still drop of kind 0 and size 0.75 at height
// 1000 over a random point of a square about the origin, x drawn before z; at most one a frame,
// the surplus carried on. The threshold is paid even when the pool refuses the drop, and a NaN
// carry never reaches it. Nothing here clears the carry: a group started again goes on from what
// its last run left.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace {
constexpr GuestVa kRate = 0x2324AC, kThreshold = 0x2311C8;
constexpr float kHalfWidth = 1000.0f, kHeight = 1000.0f, kDropSize = 0.75f;
}  // namespace

GUEST_FUNCTION(FxDropSpawnerGroup, 0x119148) {
    constexpr GuestVa self = gva::FxDropSpawnerGroup;
    frame_enter();
    const GuestVa group = arg32(0);
    // The sum is stored and compared as it stands on the x87 stack, before the store's rounding.
    fld_f32(group + kGroupCarry);
    fadd(K(kRate));
    fst_f32(group + kGroupCarry);
    if ((fcomp(K(kThreshold)) & (kBelow | kUnordered)) != 0) {
        frame_leave();
        return ret();
    }
    guest::fx::sub_title_float(*this, group + kGroupCarry, kThreshold);
    const GuestVa child = call_cdecl(*this, gva::TakePoolObjectOrSteal, self);
    if (child != 0) {
        call_cdecl(*this, gva::RandomSpread, self, {float_arg(kHalfWidth)});
        fstp_f32(child + kChildPos + 0);
        store32(child + kChildPos + 4, f32_bits(kHeight));
        call_cdecl(*this, gva::RandomSpread, self, {float_arg(kHalfWidth)});
        fstp_f32(child + kChildPos + 8);
        call_cdecl(*this, gva::Vec4Zero, self, {child + kChildVel});
        store8(child + kChildKind, 0);
        store32(child + kChildSize, f32_bits(kDropSize));
    }
    frame_leave();
    ret();
}
