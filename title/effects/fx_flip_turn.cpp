// The flip-turn kind: its start reflects the velocity it was taken with upwards, gives each
// component its own random factor about a title base, turns it by a random angle of up to about
// pi about a title base angle, scales and biases it, and lifts the particle; its step acts on
// even ages, ends the particle below the ground (nothing else changed) and else scales and biases
// the velocity again, grows, takes the colour of its age and sways the position along the sine
// and cosine of its age, ending at age 80 after all of that.
#include <cstdint>

#include "host/core/translated.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kRecord = 0x235D3C, kColours = 0x235D50;
constexpr GuestVa kJitterBase = 0x2322F0, kTurnBase = 0x23ECAC, kScale = 0x2320D0, kBiasX = 0x231AB4,
                  kBiasY = 0x232140, kLift = 0x23ED2C, kGrowth = 0x2311C8, kSwayRate = 0x23ECF8;
constexpr float kJitterSpread = 0.05f, kTurnSpread = 3.14159f, kSize = 40.0f;
constexpr int32_t kLimit = 80;

void scale_and_bias(Routine& rt, GuestVa o) {
    fx::damp(rt, o, kScale);
    fx::add_title_float(rt, o + fx::kChildVelX, kBiasX);
    fx::add_title_float(rt, o + fx::kChildVelY, kBiasY);
}

// field += F[kLift] x the value at the top of the x87 stack, which it pops.
void add_sway(Routine& rt, GuestVa field) {
    rt.fmul(K(kLift));
    rt.fadd(loadf32(field));
    rt.fstp_f32(field);
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(FxFlipTurnStart, 0x11970B) {
    using namespace guest;
    constexpr GuestVa self = gva::FxFlipTurnStart;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::negate(*this, o + fx::kChildVelY);
    for (uint32_t c = 0; c < 12; c += 4) fx::scale_by_jitter(*this, o + kChildVel + c, kJitterBase, kJitterSpread, self);
    fx::random_turn(*this, o, kTurnSpread, kTurnBase, self);
    store32(o + kChildFrame, kRecord);
    scale_and_bias(*this, o);
    store32(o + kChildSize, f32_bits(kSize));
    fx::colour_by_age(o, kColours, 0);
    fx::add_title_float(*this, o + kChildPos + 4, kLift);
    fx::add_title_float(*this, o + kChildPos + 8, kLift);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxDampSwayStep, 0x119861) {
    using namespace guest;
    constexpr GuestVa self = gva::FxDampSwayStep;
    frame_enter(8);
    const GuestVa o = arg32(0), ground = fx::keep_ground(cpu.ebp - 4), cosine = cpu.ebp - 8;
    const int32_t age = fx::age_of(o);
    if ((age & 1) == 0) {
        if (fx::below_ground(*this, o, ground)) {
            fx::mark_dead(*this, o, self);
        } else {
            scale_and_bias(*this, o);
            fx::add_title_float(*this, o + kChildSize, kGrowth);
            fx::colour_by_age(o, kColours, age);
            fx::sway_sin_cos(*this, age, kSwayRate, cosine, self);
            add_sway(*this, o + kChildPos + 0);
            fld_f32(cosine);
            add_sway(*this, o + kChildPos + 4);
            fld_f32(cosine);
            add_sway(*this, o + kChildPos + 8);
            if (age >= kLimit) fx::mark_dead(*this, o, self);
        }
    }
    frame_leave();
    ret();
}
