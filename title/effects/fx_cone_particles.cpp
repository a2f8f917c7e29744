// The cone particles: two kinds that leave in a random cone about the velocity they were given,
// play the shared strip of 32 records one a frame, take the colour of their age and step their
// vertical speed each frame. The spinning kind starts at a random angle with a spin of 10 units a
// frame and never sets its size (it keeps the one it was copied or taken with); the wide kind
// starts at size 0.9 and shrinks.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kConeFrames = 0x231640;
constexpr GuestVa kSpinColours = 0x233740, kSpinTurn = 0x23ED40, kSpinFirstScale = 0x23ED3C, kSpinFactor = 0x23ED38,
                  kSpinLift = 0x23ED34;
constexpr GuestVa kWideColours = 0x2337A8, kWideEarlyLift = 0x23ED48, kWideLift = 0x23ED44, kWideShrink = 0x23ED4C;
constexpr float kSpinSpread = 0.418879f, kWideSpread = 1.39626f, kWideSize = 0.9f;
constexpr uint16_t kSpinStep = 10;

// The record of the age in the strip, wrapping at 32.
void cone_frame(GuestVa o, int32_t age) { fx::strip_frame(o, kConeFrames, age & 31); }
}  // namespace
}  // namespace guest

// The turn about the title's base angle, then the random start angle (one more draw of the
// title's generator), two scales and the lift; the spin last.
GUEST_FUNCTION(FxSpinConeInit, 0x112B45) {
    using namespace guest;
    constexpr GuestVa self = gva::FxSpinConeInit;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, kConeFrames);
    fx::colour_by_age(o, kSpinColours, 0);
    fx::random_turn(*this, o, kSpinSpread, kSpinTurn, self);
    call(gva::NextRandom, self);
    store16(o + kChildAngle, cpu.eax);
    fx::damp(*this, o, kSpinFirstScale);
    fx::damp(*this, o, kSpinFactor);
    fx::add_title_float(*this, o + fx::kChildVelY, kSpinLift);
    store16(o + kChildAngleStep, kSpinStep);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxSpinConeUpdate, 0x112C25) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    cone_frame(o, age);
    fx::colour_by_age(o, kSpinColours, age);
    fx::damp(*this, o, kSpinFactor);
    fx::add_title_float(*this, o + fx::kChildVelY, kSpinLift);
    if (age >= 25) fx::mark_dead(*this, o, gva::FxSpinConeUpdate);
    frame_leave();
    ret();
}

// The first lift comes before the turn, which turns it with the velocity; the second after.
GUEST_FUNCTION(FxWideConeInit, 0x112CBC) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, kConeFrames);
    store32(o + kChildSize, f32_bits(kWideSize));
    fx::colour_by_age(o, kWideColours, 0);
    fx::add_title_float(*this, o + fx::kChildVelY, kWideEarlyLift);
    fx::random_turn(*this, o, kWideSpread, 0, gva::FxWideConeInit);
    fx::add_title_float(*this, o + fx::kChildVelY, kWideLift);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxWideConeUpdate, 0x112D20) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    cone_frame(o, age);
    fx::sub_title_float(*this, o + kChildSize, kWideShrink);
    fx::colour_by_age(o, kWideColours, age);
    fx::add_title_float(*this, o + fx::kChildVelY, kWideLift);
    if (age >= 40) fx::mark_dead(*this, o, gva::FxWideConeUpdate);
    frame_leave();
    ret();
}
