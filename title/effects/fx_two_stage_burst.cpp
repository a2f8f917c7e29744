// The two-stage burst: the group routine makes two children of kind 0 on each of its first twelve
// steps, each within about one unit of the group's position in x, y and z, all with one velocity.
// Kind 0 turns once, then damps and grows; at age 20 it becomes kind 1 (a copy of it as it then
// stands) and ends. Kind 1 turns once more, then damps, lifts and grows while its colour follows
// a table by age, and ends at age 60.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kVelocity = 0x237304, kRecord = 0x2641A0;
constexpr uint32_t kEmitSteps = 12, kChildrenAStep = 2;
constexpr float kPlaceSpread = 1.0f;

constexpr GuestVa kScale = 0x23ED08;
constexpr GuestVa kFirstTurn = 0x23ECAC, kFirstColour = 0x237314, kFirstGrowth = 0x231AB4;
constexpr float kFirstTurnSpread = 0.349066f, kFirstSize = 1.5f;
constexpr uint32_t kSecondKind = 1;
constexpr int32_t kMorphAge = 20;
constexpr GuestVa kSecondTurn = 0x23ECA0, kSecondLift = 0x23EE8C, kSecondColours = 0x237318, kSecondGrowth = 0x23EE98;
constexpr float kSecondTurnSpread = 0.698132f, kSecondSize = 2.5f;
constexpr int32_t kSecondLimit = 60;
}  // namespace
}  // namespace guest

// The call that sees a counter of 12 switches the group off and still makes its children.
GUEST_FUNCTION(FxTwoPerStepEmit, 0x11CDDA) {
    using namespace guest;
    constexpr GuestVa self = gva::FxTwoPerStepEmit;
    frame_enter(12);
    const GuestVa pos = cpu.ebp - 12;
    const GuestVa group = arg32(0);
    call_cdecl(*this, gva::GetEffectPos, self, {pos, group});
    if (load32(group + kGroupTicks) >= kEmitSteps) fx::switch_off(group);
    int32_t n = kChildrenAStep;
    GuestVa child = call_cdecl(*this, gva::TakePoolObjectOrSteal, self);
    while (child != 0) {
        for (uint32_t c = 0; c < 12; c += 4) {
            call_cdecl(*this, gva::RandomSpread, self, {float_arg(kPlaceSpread)});
            fstp_f32(child + kChildPos + c);
        }
        for (uint32_t c = 0; c < 12; c += 4) store32(child + kChildVel + c, load32(kVelocity + c));
        for (uint32_t c = 0; c < 12; c += 4) {
            fld_f32(child + kChildPos + c);
            fadd(loadf32(pos + c));
            fstp_f32(child + kChildPos + c);
        }
        if (load32(group + kGroupMatrix) != 0)
            call_cdecl(*this, gva::TransformEffectPos, self, {child, load32(group + kGroupMatrix)});
        store8(child + kChildKind, 0);
        store32(child + kChildFrame, kRecord);
        if (--n <= 0) break;
        child = call_cdecl(*this, gva::TakePoolObjectOrSteal, self);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxTiltDampColourStart, 0x11CEF1) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::random_turn(*this, o, kFirstTurnSpread, kFirstTurn, gva::FxTiltDampColourStart);
    fx::damp(*this, o, kScale);
    store32(o + kChildColour, load32(kFirstColour));
    store32(o + kChildSize, f32_bits(kFirstSize));
    frame_leave();
    ret();
}

// The copy takes the velocity and size of this step; with the pool empty this branch just ends.
GUEST_FUNCTION(FxDampGrowMorphStep, 0x11CF6D) {
    using namespace guest;
    constexpr GuestVa self = gva::FxDampGrowMorphStep;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::damp(*this, o, kScale);
    fx::add_title_float(*this, o + kChildSize, kFirstGrowth);
    if (age >= kMorphAge) {
        fx::take_clone(*this, o, kSecondKind, self);
        fx::mark_dead(*this, o, self);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxTiltDampAccelStart, 0x11D001) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::random_turn(*this, o, kSecondTurnSpread, kSecondTurn, gva::FxTiltDampAccelStart);
    fx::damp(*this, o, kScale);
    store32(o + kChildSize, f32_bits(kSecondSize));
    fx::add_title_float(*this, o + fx::kChildVelY, kSecondLift);
    fx::colour_by_age(o, kSecondColours, 0);
    frame_leave();
    ret();
}

// The step at the last age still writes that age's colour before the mark.
GUEST_FUNCTION(FxDampAccelColourStep, 0x11D08F) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::damp(*this, o, kScale);
    fx::add_title_float(*this, o + kChildSize, kSecondGrowth);
    fx::add_title_float(*this, o + fx::kChildVelY, kSecondLift);
    fx::colour_by_age(o, kSecondColours, age);
    if (age >= kSecondLimit) fx::mark_dead(*this, o, gva::FxDampAccelColourStep);
    frame_leave();
    ret();
}
