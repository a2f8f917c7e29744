// The strip kinds and the rate emitter. A strip kind starts at its size turned about a title angle
// and scaled, and on even ages grows, takes the colour of its age, plays the 32-record strip and
// lifts, to age 240 (241 callbacks). The rate emitter gathers a title rate in the group's carry
// (+44) and, when the stored carry reaches the threshold, sets it to 0 and places one kind-0 child
// in a rectangle about the group (plus a title offset, through the group's matrix when it has one):
// an emission the pool refuses is lost, and a NaN carry never emits and is never reset.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kStrip = 0x231640;

struct StripTiltStart {
    float size, spread;
    GuestVa turn, colours, factor, lift;
};
struct StripAgeStep {
    GuestVa growth, colours;
    int32_t ages_a_record;
    GuestVa lift;
};

void strip_tilt_start(Routine& rt, const StripTiltStart& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildSize, f32_bits(m.size));
    fx::random_turn(rt, o, m.spread, m.turn, self);
    fx::colour_by_age(o, m.colours, 0);
    store32(o + kChildFrame, kStrip);
    fx::damp(rt, o, m.factor);
    fx::add_title_float(rt, o + fx::kChildVelY, m.lift);
    frame_leave();
    ret();
}

// Odd ages change nothing at all; at 240 every step runs before the mark.
void strip_age_step(Routine& rt, const StripAgeStep& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    if ((age & 1) == 0) {
        fx::add_title_float(rt, o + kChildSize, m.growth);
        fx::colour_by_age(o, m.colours, age);
        fx::strip_frame(o, kStrip, (age / m.ages_a_record) & 31);
        fx::add_title_float(rt, o + fx::kChildVelY, m.lift);
        if (age >= 240) fx::mark_dead(rt, o, self);
    }
    frame_leave();
    ret();
}

constexpr StripTiltStart kStartA{60.0f, 0.0872664f, 0x23ECBC, 0x236B58, 0x23120C, 0x23EE90},
    kStartB{80.0f, 0.698132f, 0x23ECA0, 0x236F40, 0x231FC0, 0x23EE94};
constexpr StripAgeStep kStepA{0x23EE34, 0x236B58, 8, 0x23EE90}, kStepB{0x23120C, 0x236F40, 4, 0x23EE94};

constexpr GuestVa kRate = 0x23120C, kThreshold = 0x2311C8, kOffset = 0x236F1C, kVelocity = 0x236F2C;
constexpr float kHalfWidth = 100.0f, kHalfDepth = 120.0f;
}  // namespace
}  // namespace guest

GUEST_FUNCTION(FxStripTiltStart_11CA62, 0x11CA62) {
    guest::strip_tilt_start(*this, guest::kStartA, gva::FxStripTiltStart_11CA62);
}
GUEST_FUNCTION(FxStripAgeStep_11CAFA, 0x11CAFA) {
    guest::strip_age_step(*this, guest::kStepA, gva::FxStripAgeStep_11CAFA);
}
GUEST_FUNCTION(FxStripTiltStart_11CCBE, 0x11CCBE) {
    guest::strip_tilt_start(*this, guest::kStartB, gva::FxStripTiltStart_11CCBE);
}
GUEST_FUNCTION(FxStripAgeStep_11CD56, 0x11CD56) {
    guest::strip_age_step(*this, guest::kStepB, gva::FxStripAgeStep_11CD56);
}

// The carry is compared as it was stored; size, colour and record are left to the kind's start.
GUEST_FUNCTION(FxRateRectEmit, 0x11CB7E) {
    using namespace guest;
    constexpr GuestVa self = gva::FxRateRectEmit;
    frame_enter(12);
    const GuestVa group = arg32(0), p = cpu.ebp - 12;
    call_cdecl(*this, gva::GetEffectPos, self, {p, group});
    fx::add_title_float(*this, group + kGroupCarry, kRate);
    fld_f32(group + kGroupCarry);
    if ((fcomp(K(kThreshold)) & (kBelow | kUnordered)) != 0) {
        frame_leave();
        return ret();
    }
    store32(group + kGroupCarry, 0);
    const GuestVa c = call_cdecl(*this, gva::TakePoolObjectOrSteal, self);
    if (c != 0) {
        fx::spread_in_area(*this, c, kHalfWidth, 0.0f, kHalfDepth, self);
        fx::title_velocity(c, kVelocity);
        fx::place_around_group(*this, c, group, p, kOffset, self);
    }
    frame_leave();
    ret();
}
