// The rebound scatter: the start of a kind whose particles bounce off what they hit. The velocity
// taken from the template is reflected upwards, turned by a random angle of up to about pi, pushed
// along x, scaled per component by a random factor about a title centre and then by a common
// factor; seven draws of the title's generator in all. Its step is the floor-spot kind's.
#include <cstdint>

#include "host/core/translated.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace {
constexpr GuestVa kPushX = 0x231210, kFactorCentre = 0x23EE2C, kCommonFactor = 0x2313E8;
constexpr GuestVa kRecord = 0x235C54, kColour = 0x235C68;
constexpr float kTurnSpread = 3.14159f, kFactorSpread = 0.15f, kSize = 10.0f;
}  // namespace

GUEST_FUNCTION(FxReboundScatterInit, 0x1194BA) {
    constexpr GuestVa self = gva::FxReboundScatterInit;
    frame_enter();
    const GuestVa o = arg32(0);
    guest::fx::negate(*this, o + guest::fx::kChildVelY);
    guest::fx::random_turn(*this, o, kTurnSpread, 0, self);
    guest::fx::add_title_float(*this, o + guest::fx::kChildVelX, kPushX);
    store32(o + kChildFrame, kRecord);
    for (uint32_t c = 0; c < 12; c += 4)
        guest::fx::scale_by_jitter(*this, o + kChildVel + c, kFactorCentre, kFactorSpread, self);
    guest::fx::damp(*this, o, kCommonFactor);
    store32(o + kChildColour, load32(kColour));
    store32(o + kChildSize, f32_bits(kSize));
    frame_leave();
    ret();
}
