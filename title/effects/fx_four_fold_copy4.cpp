// The four-fold kit's fourth copy, where three of its kinds differ from the other copies': kind 3
// turns over a wider spread and lifts, lives until age 120 and where it falls below the ground
// leaves a kind-8 floor mark; kind 4 at age 8 may leave two kind-7 copies. The floor mark, the
// copy's ninth kind, stops, takes size 5.0 and the colour of its age, and shrinks until age 60,
// keeping its maker's record, angle and spin.
#include <cstdint>

#include "host/core/translated.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kTiltBias = 0x23EE30, kJitterBase = 0x23120C, kDamping = 0x231F8C, kLift = 0x2320C4;
constexpr GuestVa kRiseRecord = 0x237F68, kRiseColours = 0x237F78, kRiseGrowth = 0x231290;
constexpr float kRiseTurnSpread = 1.0472f, kJitterSpread = 0.05f, kRiseSize = 2.5f;
constexpr uint32_t kMarkKind = 8;
constexpr int32_t kRiseLast = 120;

constexpr GuestVa kPairColours = 0x238170, kPairGrowth = 0x23ED04;
constexpr int32_t kPairAge = 8, kPairLast = 14;  // the mark comes past it, at age 15
constexpr float kPairChance = 50.0f;
constexpr uint32_t kPairKind = 7, kPairCopies = 2;

constexpr GuestVa kMarkColours = 0x2382D8, kMarkShrink = 0x23ED78;
constexpr float kMarkSize = 5.0f;
constexpr int32_t kMarkLast = 60;
}  // namespace
}  // namespace guest

// Seven draws: the turn's four, then one factor a component.
GUEST_FUNCTION(FxBiasTiltJitterLiftStart, 0x1206A2) {
    using namespace guest;
    constexpr GuestVa self = gva::FxBiasTiltJitterLiftStart;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::random_turn(*this, o, kRiseTurnSpread, kTiltBias, self);
    fx::jitter_velocity(*this, o, kJitterBase, kJitterSpread, self);
    fx::look(o, kRiseRecord, kRiseSize, kRiseColours);
    fx::damp(*this, o, kDamping);
    fx::add_title_float(*this, o + fx::kChildVelY, kLift);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxGrowDampLiftFloorStep, 0x1207B5) {
    using namespace guest;
    constexpr GuestVa self = gva::FxGrowDampLiftFloorStep;
    frame_enter(4);
    const GuestVa o = arg32(0), ground = fx::keep_ground(cpu.ebp - 4);
    const int32_t age = fx::age_of(o);
    fx::grow_colour_damp_lift(*this, o, age, kRiseGrowth, kRiseColours, kDamping, kLift);
    if (!fx::rest_below_ground(*this, o, kMarkKind, ground, self) && age >= kRiseLast) fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}

// The chance is drawn only at age 8.
GUEST_FUNCTION(FxGrowDampPairSpawnAtStep, 0x120909) {
    using namespace guest;
    constexpr GuestVa self = gva::FxGrowDampPairSpawnAtStep;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::damp(*this, o, kDamping);
    fx::add_title_float(*this, o + kChildSize, kPairGrowth);
    fx::colour_by_age(o, kPairColours, age);
    if (age == kPairAge && fx::chance(*this, kPairChance, self)) fx::take_clones(*this, o, kPairKind, kPairCopies, self);
    if (age > kPairLast) fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxFloorMarkColourStart, 0x120C7B) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::stop(*this, o, gva::FxFloorMarkColourStart);
    store32(o + kChildSize, f32_bits(kMarkSize));
    fx::colour_by_age(o, kMarkColours, 0);
    frame_leave();
    ret();
}

// No lower bound on the size; the mark keeps turning by its maker's spin.
GUEST_FUNCTION(FxShrinkColourAgeStep, 0x120CA4) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::sub_title_float(*this, o + kChildSize, kMarkShrink);
    fx::colour_by_age(o, kMarkColours, age);
    if (age >= kMarkLast) fx::mark_dead(*this, o, gva::FxShrinkColourAgeStep);
    frame_leave();
    ret();
}
