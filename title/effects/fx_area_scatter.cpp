// The area scatter emitter and its kinds. The emitter drops five children a frame at height 500
// over random points of a square about the origin (the group itself is never read), each with the
// title velocity jittered on x and y. The sway-split kind sways on even ages, leaves a floor copy
// and ends below the floor, may split into a kind-2 copy by a small chance from age 25 (a second,
// smaller one from 50), leaves a kind-2 copy at 40 and ends at 100; the still-shrink kind stands
// and fades; the drift-sway kind drifts and sways on even ages and ends below the floor or at 50.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kVelocity = 0x23646C;
constexpr float kHalfWidth = 1000.0f, kHeight = 500.0f, kSize = 2.5f;
constexpr uint32_t kPerFrame = 5;

constexpr GuestVa kSplitRecord = 0x23647C, kSplitColour = 0x23648C, kSplitLift = 0x23EE48, kSplitRate = 0x23ED58,
                  kSplitSwayX = 0x23ED50, kSplitSwayZ = 0x23ED54;
constexpr GuestVa kShrinkColour = 0x236490, kShrinkAlphas = 0x236494, kShrink = 0x23EE34;
constexpr GuestVa kDriftRecord = 0x2364B0, kDriftColour = 0x2364C0, kDriftX = 0x231238, kDriftY = 0x232140,
                  kDriftRate = 0x23ED68, kDriftSwayX = 0x23ED64, kDriftSwayZ = 0x23ED60;

void drift(Routine& rt, GuestVa o) {
    fx::add_title_float(rt, o + fx::kChildVelX, kDriftX);
    fx::add_title_float(rt, o + fx::kChildVelY, kDriftY);
}
}  // namespace
}  // namespace guest

// Four draws a child: x, z, then the velocity's x and y jitters.
GUEST_FUNCTION(FxAreaScatterEmit, 0x11A720) {
    using namespace guest;
    constexpr GuestVa self = gva::FxAreaScatterEmit;
    frame_enter();
    for (uint32_t n = kPerFrame; n > 0; --n) {
        const GuestVa c = call_cdecl(*this, gva::TakePoolObjectOrSteal, self);
        if (c == 0) break;
        fx::spread_in_area(*this, c, kHalfWidth, kHeight, kHalfWidth, self);
        fx::title_velocity(c, kVelocity);
        fx::add_spread(*this, c + fx::kChildVelX, 1.0f, self);
        fx::add_spread(*this, c + fx::kChildVelY, 2.0f, self);
        store8(c + kChildKind, 0);
        store32(c + kChildSize, f32_bits(kSize));
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxSwaySplitStart, 0x11A7E9) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, kSplitRecord);
    store32(o + kChildColour, load32(kSplitColour));
    fx::add_title_float(*this, o + kChildPos + 4, kSplitLift);
    frame_leave();
    ret();
}

// Even ages only. The floor test sees the height after this step's sway; below the floor no
// chance is drawn. The second chance is drawn only when the first failed.
GUEST_FUNCTION(FxSwaySplitStep, 0x11A816) {
    using namespace guest;
    constexpr GuestVa self = gva::FxSwaySplitStep;
    frame_enter(8);
    const GuestVa o = arg32(0), cosine = cpu.ebp - 4, ground = fx::keep_ground(cpu.ebp - 8);
    const int32_t age = fx::age_of(o);
    if ((age & 1) == 0) {
        fx::sway(*this, o, age, kSplitRate, fx::SwayAmplitudes{kSplitSwayX, kSplitLift, kSplitSwayZ}, fx::kCosY,
                 cosine, self);
        if (!fx::rest_below_ground(*this, o, 1, ground, self)) {
            if ((age >= 25 && fx::chance(*this, 0.4f, self)) || (age >= 50 && fx::chance(*this, 0.2f, self))) {
                fx::take_clone(*this, o, 2, self);
                fx::mark_dead(*this, o, self);
            } else {
                if (age == 40) fx::take_clone(*this, o, 2, self);
                if (age >= 100) fx::mark_dead(*this, o, self);
            }
        }
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxStillShrinkStart, 0x11A958) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::stop(*this, o, gva::FxStillShrinkStart);
    store32(o + kChildColour, load32(kShrinkColour));
    store32(o + kChildSize, f32_bits(4.0f));
    frame_leave();
    ret();
}

// Entry 24 and one more shrink come before the mark.
GUEST_FUNCTION(FxStillShrinkStep, 0x11A982) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::alpha_by_age(o, kShrinkAlphas, age);
    fx::sub_title_float(*this, o + kChildSize, kShrink);
    if (age >= 24) fx::mark_dead(*this, o, gva::FxStillShrinkStep);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxDriftSwayStart, 0x11A9C7) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, kDriftRecord);
    store32(o + kChildColour, load32(kDriftColour));
    drift(*this, o);
    frame_leave();
    ret();
}

// Even ages only: the sway of x and z by the sine (the cosine unused), the floor test, then the
// drift.
GUEST_FUNCTION(FxDriftSwayStep, 0x11AA06) {
    using namespace guest;
    constexpr GuestVa self = gva::FxDriftSwayStep;
    frame_enter(8);
    const GuestVa o = arg32(0), cosine = cpu.ebp - 4, ground = fx::keep_ground(cpu.ebp - 8);
    const int32_t age = fx::age_of(o);
    if ((age & 1) == 0) {
        fx::sway(*this, o, age, kDriftRate, fx::SwayAmplitudes{kDriftSwayX, 0, kDriftSwayZ}, 0, cosine, self);
        if (!fx::rest_below_ground(*this, o, 1, ground, self)) {
            drift(*this, o);
            if (age >= 50) fx::mark_dead(*this, o, self);
        }
    }
    frame_leave();
    ret();
}
