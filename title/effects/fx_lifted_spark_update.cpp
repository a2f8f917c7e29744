// The update of the short-lived lifted sparks (the kits' trail sparks): each frame they grow,
// take the colour of their age, are damped and lifted, shed a clone of another kind with an even
// chance and end at their age limit. The chance comes before the age test, so the last frame may
// still shed a clone; the position is the group tick's to change.
#include <cstdint>

#include "host/core/translated.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kDamping = 0x23ECF4, kLift = 0x23EDD0;
constexpr float kCloneChance = 50.0f;

struct LiftedSparkUpdate {
    GuestVa growth, colours;
    uint32_t clone_kind;
    int32_t limit;
};

void lifted_spark_update(Routine& rt, const LiftedSparkUpdate& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::grow_colour_damp_lift(rt, o, age, m.growth, m.colours, kDamping, kLift);
    if (fx::chance(rt, kCloneChance, self)) fx::take_clone(rt, o, m.clone_kind, self);
    if (age >= m.limit) fx::mark_dead(rt, o, self);
    frame_leave();
    ret();
}

constexpr LiftedSparkUpdate k1169AF{0x23EDE4, 0x234B10, 4, 20}, k116DDA{0x23EDFC, 0x234D30, 2, 30},
    k117C15{0x23EE10, 0x235238, 4, 25}, k118254{0x23EDE4, 0x235570, 2, 20}, k118FFD{0x23EDE4, 0x235B88, 4, 20};
}  // namespace
}  // namespace guest

GUEST_FUNCTION(FxLiftedSparkUpdate_1169AF, 0x1169AF) {
    guest::lifted_spark_update(*this, guest::k1169AF, gva::FxLiftedSparkUpdate_1169AF);
}
GUEST_FUNCTION(FxLiftedSparkUpdate_116DDA, 0x116DDA) {
    guest::lifted_spark_update(*this, guest::k116DDA, gva::FxLiftedSparkUpdate_116DDA);
}
GUEST_FUNCTION(FxLiftedSparkUpdate_117C15, 0x117C15) {
    guest::lifted_spark_update(*this, guest::k117C15, gva::FxLiftedSparkUpdate_117C15);
}
GUEST_FUNCTION(FxLiftedSparkUpdate_118254, 0x118254) {
    guest::lifted_spark_update(*this, guest::k118254, gva::FxLiftedSparkUpdate_118254);
}
GUEST_FUNCTION(FxLiftedSparkUpdate_118FFD, 0x118FFD) {
    guest::lifted_spark_update(*this, guest::k118FFD, gva::FxLiftedSparkUpdate_118FFD);
}
