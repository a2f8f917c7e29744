// The ring scatter emitter and its circling kind. The emitter places six children a frame at
// random points of a circle in the horizontal plane about the group's position (plus a title
// offset, through the group's matrix when it has one), each with the title velocity and a random
// vertical jitter. The circling kind takes a random size of a 32-entry byte table times a title
// double, and from age 1 circles in the horizontal plane while its alpha follows its age, to 180.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kOffset = 0x2364C4, kVelocity = 0x2364D4, kRadius = 0x23EE4C;
constexpr uint32_t kPerFrame = 6;
constexpr GuestVa kColour = 0x2364E4, kAlphas = 0x2364E8, kRecord = 0x2365A0, kSizes = 0x2365B0, kSizeScale = 0x23EE50,
                  kCircle = 0x23ED64, kRate = 0x23ECF8;
}  // namespace
}  // namespace guest

// Per child one NextRandom for the angle (the sine to x, the cosine to z, both times the radius),
// then one spread of 10 for the vertical velocity.
GUEST_FUNCTION(FxRingScatterEmit, 0x11AB10) {
    using namespace guest;
    constexpr GuestVa self = gva::FxRingScatterEmit;
    frame_enter(16);
    const GuestVa group = arg32(0), p = cpu.ebp - 12;
    call_cdecl(*this, gva::GetEffectPos, self, {p, group});
    for (uint32_t n = kPerFrame; n > 0; --n) {
        const GuestVa c = call_cdecl(*this, gva::TakePoolObjectOrSteal, self);
        if (c == 0) break;
        const uint32_t r = call_cdecl(*this, gva::NextRandom, self);
        call_cdecl(*this, gva::SinCosInt, self, {r, c + kChildPos + 8});
        fstp_f32(c + kChildPos + 0);
        for (const uint32_t axis : {0u, 8u}) {
            fld_f32(c + kChildPos + axis);
            fmul(K(kRadius));
            fstp_f32(c + kChildPos + axis);
        }
        store32(c + kChildPos + 4, 0);
        fx::title_velocity(c, kVelocity);
        fx::add_spread(*this, c + fx::kChildVelY, 10.0f, self);
        fx::place_around_group(*this, c, group, p, kOffset, self);
    }
    frame_leave();
    ret();
}

// The size: the title double times a byte of the table picked by the low five bits of one
// NextRandom, rounded to a float once, at the store.
GUEST_FUNCTION(FxCircleSwayStart, 0x11AC7C) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildColour, load32(kColour));
    fx::add_title_float(*this, o + kChildPos + 8, kCircle);
    store32(o + kChildFrame, kRecord);
    const uint32_t i = call_cdecl(*this, gva::NextRandom, gva::FxCircleSwayStart) & 31;
    fld(static_cast<double>(load8(kSizes + i)));
    fmul(KD(kSizeScale));
    fstp_f32(o + kChildSize);
    frame_leave();
    ret();
}

// x += sine x k and z += cosine x k every age from 1.
GUEST_FUNCTION(FxCircleSwayStep, 0x11ACCD) {
    using namespace guest;
    constexpr GuestVa self = gva::FxCircleSwayStep;
    frame_enter(4);
    const GuestVa o = arg32(0), cosine = cpu.ebp - 4;
    const int32_t age = fx::age_of(o);
    fx::alpha_by_age(o, kAlphas, age);
    fx::sway(*this, o, age, kRate, fx::SwayAmplitudes{kCircle, 0, kCircle}, fx::kCosZ, cosine, self);
    if (age >= 180) fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}
