// The spinning spark pairs and the puff starts of the kits. A spinning spark takes size 1.0, its
// record, a random spin and its first colour, is damped, turned about a title angle, damped again
// and lifted, and has a one-in-four chance of a kind-4 copy; its update grows it, colours it by
// age, damps it and takes the same chance every frame to age 60. A puff start sets the look and
// scales the velocity it inherited, calling nothing.
#include <cstdint>

#include "host/core/translated.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kSpinBias = 0x23128C, kSparkDamping = 0x2312D4, kSparkLift = 0x2311DC, kSparkGrowth = 0x23EE04,
                  kPuffScale = 0x2320E8;
constexpr float kSparkSize = 1.0f, kSpinSpread = 2.0f, kTurnSpread = 1.0472f, kPercent = 25.0f, kPuffSize = 10.0f;

struct SpinSparkInit {
    GuestVa record, colours, turn, factor;
};

void spin_spark_init(Routine& rt, const SpinSparkInit& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildSize, f32_bits(kSparkSize));
    store32(o + kChildFrame, m.record);
    fx::random_spin(rt, o, kSpinSpread, kSpinBias, self);
    fx::colour_by_age(o, m.colours, 0);
    fx::damp(rt, o, kSparkDamping);
    fx::random_turn(rt, o, kTurnSpread, m.turn, self);
    fx::damp(rt, o, m.factor);
    fx::add_title_float(rt, o + fx::kChildVelY, kSparkLift);
    fx::chance_clone(rt, o, kPercent, 4, self);
    frame_leave();
    ret();
}

// The copy carries this frame's size, colour and damped velocity at the position the update
// started from.
void spin_spark_update(Routine& rt, GuestVa colours, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::add_title_float(rt, o + kChildSize, kSparkGrowth);
    fx::colour_by_age(o, colours, age);
    fx::damp(rt, o, kSparkDamping);
    fx::chance_clone(rt, o, kPercent, 4, self);
    if (age >= 60) fx::mark_dead(rt, o, self);
    frame_leave();
    ret();
}

void puff_init(Routine& rt, GuestVa record, GuestVa colours) {
    frame_enter();
    const GuestVa o = arg32(0);
    fx::look(o, record, kPuffSize, colours);
    fx::damp(rt, o, kPuffScale);
    frame_leave();
    ret();
}

// Pair 1's second factor is the title float its spin bias is too.
constexpr SpinSparkInit k116FF5{0x234E00, 0x234E10, 0x23EE00, 0x23128C}, k11846F{0x23562C, 0x235640, 0x23ED8C, 0x231210};
}  // namespace
}  // namespace guest

GUEST_FUNCTION(FxSpinSparkInit_116FF5, 0x116FF5) {
    guest::spin_spark_init(*this, guest::k116FF5, gva::FxSpinSparkInit_116FF5);
}
GUEST_FUNCTION(FxSpinSparkInit_11846F, 0x11846F) {
    guest::spin_spark_init(*this, guest::k11846F, gva::FxSpinSparkInit_11846F);
}
GUEST_FUNCTION(FxSpinSparkUpdate_11710E, 0x11710E) {
    guest::spin_spark_update(*this, 0x234E10, gva::FxSpinSparkUpdate_11710E);
}
GUEST_FUNCTION(FxSpinSparkUpdate_118588, 0x118588) {
    guest::spin_spark_update(*this, 0x235640, gva::FxSpinSparkUpdate_118588);
}
GUEST_FUNCTION(FxPuffInit_1171AF, 0x1171AF) {
    guest::puff_init(*this, 0x234F04, 0x234F18);
}
GUEST_FUNCTION(FxPuffInit_118629, 0x118629) {
    guest::puff_init(*this, 0x235734, 0x235748);
}
