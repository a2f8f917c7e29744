// The area rate emitter and its kinds. The emitter gathers a title rate in the group's carry (+44)
// each frame and, each frame the carry reaches the title's threshold, pays the threshold and drops
// one child at height 250 over a random point of a square about the origin, x drawn before z: at
// most one a frame, the surplus carried on, paid also when the pool refuses the child, never for a
// NaN carry. Nothing here clears the carry, so a group started again goes on from what its last
// run left (the loaders clear it when they make the group). The sway-trail kind turns a full turn
// at random, sways along two sine and cosine terms of its age and leaves a copy every frame; the
// still kind stands where it was made and takes a colour a frame from a six-entry table.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kRate = 0x231AB4, kThreshold = 0x2311C8, kVelocity = 0x23614C;
constexpr float kHalfWidth = 1000.0f, kHeight = 250.0f, kNewSize = 5.0f;
constexpr GuestVa kTrailColours = 0x236160, kTrailRecord = 0x2361DC, kFirstLift = 0x23EE38, kSecondLift = 0x23ED2C,
                  kFirstRate = 0x23EDEC, kSecondRate = 0x23ECF0;
constexpr float kTurnSpread = 6.28319f;
constexpr GuestVa kStillRecord = 0x2361EC, kStillColours = 0x2361FC;
constexpr float kStillSize = 15.0f;
}  // namespace
}  // namespace guest

GUEST_FUNCTION(FxAreaRateEmit, 0x119FAC) {
    using namespace guest;
    constexpr GuestVa self = gva::FxAreaRateEmit;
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
    fx::sub_title_float(*this, group + kGroupCarry, kThreshold);
    const GuestVa c = call_cdecl(*this, gva::TakePoolObjectOrSteal, self);
    if (c != 0) {
        fx::spread_in_area(*this, c, kHalfWidth, kHeight, kHalfWidth, self);
        fx::title_velocity(c, kVelocity);
        store8(c + kChildKind, 0);
        store32(c + kChildSize, f32_bits(kNewSize));
    }
    frame_leave();
    ret();
}

// The copy is taken between the two lifts: it has the first height only.
GUEST_FUNCTION(FxTurnCopyRiseStart, 0x11A062) {
    using namespace guest;
    constexpr GuestVa self = gva::FxTurnCopyRiseStart;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::random_turn(*this, o, kTurnSpread, 0, self);
    fx::add_title_float(*this, o + kChildPos + 4, kFirstLift);
    fx::colour_by_age(o, kTrailColours, 0);
    store32(o + kChildFrame, kTrailRecord);
    fx::take_clone(*this, o, 1, self);
    fx::add_title_float(*this, o + kChildPos + 4, kSecondLift);
    frame_leave();
    ret();
}

// Two sways of x and y (the sine on x, the cosine on y) about the colour and the copy; no floor
// test.
GUEST_FUNCTION(FxSwayTrailStep, 0x11A0D4) {
    using namespace guest;
    constexpr GuestVa self = gva::FxSwayTrailStep;
    frame_enter(4);
    const GuestVa o = arg32(0), cosine = cpu.ebp - 4;
    const int32_t age = fx::age_of(o);
    fx::sway(*this, o, age, kFirstRate, fx::SwayAmplitudes{kFirstLift, kFirstLift, 0}, fx::kCosY, cosine, self);
    fx::colour_by_age(o, kTrailColours, age);
    fx::take_clone(*this, o, 1, self);
    fx::sway(*this, o, age, kSecondRate, fx::SwayAmplitudes{kFirstLift, kSecondLift, 0}, fx::kCosY, cosine, self);
    if (age >= 30) fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxStillSizeStart, 0x11A1A9) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, kStillRecord);
    fx::stop(*this, o, gva::FxStillSizeStart);
    store32(o + kChildSize, f32_bits(kStillSize));
    fx::colour_by_age(o, kStillColours, 0);
    frame_leave();
    ret();
}

// Entries 1 to 5 by age, the mark on the call that writes entry 5; at age 0 entry 0 and no mark.
GUEST_FUNCTION(FxColourTableStep, 0x11A1DD) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::colour_by_age(o, kStillColours, age);
    if (age >= 5) fx::mark_dead(*this, o, gva::FxColourTableStep);
    frame_leave();
    ret();
}
