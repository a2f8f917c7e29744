// The path burst kit: once a start the emitter throws up to 100 children of kind 0, strung back
// along the way the group's world position moved since it was started (the k-th child k
// hundredths of it back), each with random speed factors and a random turn of up to a full turn.
// Kind 0 lives five steps, may leave a kind-3 copy at ages 0, 2 and 4 and, found below the ground
// on an even age, leaves a kind-6 floor mark and ends. Kind 3 leaves copies of kinds 4, 1 and 5
// by chance on every call and a floor mark where it falls; kind 4 grows, lifts and leaves a floor
// mark likewise; kind 2 slows, grows and takes the colour of its age until age 20. Kind 1's step,
// kind 5 and the floor mark are the cascade kit's routines and members shared with other kits.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr uint32_t kBurstChildren = 100;
constexpr float kPathStep = 0.01f;  // one hundredth
constexpr GuestVa kSpeedFactors = 0x23740C, kSpeedBase = 0x231288;
constexpr float kSpeedSpread = 0.75f, kBurstTurnSpread = 6.28319f, kBurstSize = 6.0f;

constexpr GuestVa kDropRecord = 0x23741C, kDropColours = 0x23742C, kDropDamping = 0x2312D4, kLift = 0x23EE9C;
constexpr float kDropChance = 25.0f;
constexpr uint32_t kSparkKind = 3, kMarkKind = 6;
constexpr int32_t kDropLast = 3;  // the step at age 4 is the last

constexpr GuestVa kFlashRecord = 0x23743C, kFlashColour = 0x23744C;
constexpr float kFlashSize = 10.0f;

constexpr GuestVa kTrailDamping = 0x231F8C, kSparkGrowth = 0x2320E8, kTrailColours = 0x237460;
constexpr int32_t kTrailLast = 20;

constexpr GuestVa kSparkBias = 0x23EE30, kSparkRecord = 0x2374B4, kSparkColours = 0x2374C4, kSparkBase = 0x23120C,
                  kSparkDamping = 0x23ED08;
constexpr float kSparkSize = 2.5f, kSparkFactorSpread = 0.25f;
constexpr int32_t kSparkLast = 10;

constexpr GuestVa kGlintRecord = 0x2374F0, kGlintColours = 0x237500, kGlintGrowth = 0x231F48;
constexpr float kGlintSize = 1.25f, kGlintTurnSpread = 0.0349066f;

// The spark's three chances, each drawn whatever the one before gave.
void spark_chances(Routine& rt, GuestVa o, GuestVa self) {
    fx::chance_clone(rt, o, 25.0f, 4, self);
    fx::chance_clone(rt, o, 50.0f, 1, self);
    fx::chance_clone(rt, o, 15.0f, 5, self);
}
}  // namespace
}  // namespace guest

// Switched off before the first take: one burst a start. The world position is recorded also when
// the pool gave nothing.
GUEST_FUNCTION(FxPathBurstEmit, 0x11D123) {
    using namespace guest;
    constexpr GuestVa self = gva::FxPathBurstEmit;
    frame_enter(52);
    const fx::PathLocals l = fx::path_locals(cpu.ebp);
    const GuestVa group = arg32(0);
    fx::begin_path_burst(*this, group, l, kPathStep, self);
    int32_t n = kBurstChildren;
    GuestVa child = call_cdecl(*this, gva::TakePoolObjectOrSteal, self);
    while (child != 0) {
        for (uint32_t c = 0; c < 12; c += 4) {
            call_cdecl(*this, gva::RandomSpread, self, {float_arg(kSpeedSpread)});
            fadd(K(kSpeedBase));
            fmul(K(kSpeedFactors + c));
            fstp_f32(child + kChildVel + c);
        }
        fx::random_turn(*this, child, kBurstTurnSpread, 0, self);
        fx::place_at(*this, child, group, l.pos, self);
        fx::step_back(*this, child, l.back, l.step);
        store8(child + kChildKind, 0);
        store32(child + kChildSize, f32_bits(kBurstSize));
        if (--n <= 0) break;
        child = call_cdecl(*this, gva::TakePoolObjectOrSteal, self);
    }
    fx::record_world(group, l.world);
    frame_leave();
    ret();
}

// The copy comes before the damping and the lift, so it keeps the velocity it was thrown with.
GUEST_FUNCTION(FxChanceSpawnDampStart, 0x11D2D0) {
    using namespace guest;
    constexpr GuestVa self = gva::FxChanceSpawnDampStart;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, kDropRecord);
    fx::colour_by_age(o, kDropColours, 0);
    fx::chance_clone(*this, o, kDropChance, kSparkKind, self);
    fx::damp(*this, o, kDropDamping);
    fx::add_title_float(*this, o + fx::kChildVelY, kLift);
    frame_leave();
    ret();
}

// Even ages only, the ground test too. Entry 4 of the colour table is the first word of kind 1's
// record, which the title reads as the colour of the last step (and its copies carry it).
GUEST_FUNCTION(FxChanceSpawnFloorStep, 0x11D358) {
    using namespace guest;
    constexpr GuestVa self = gva::FxChanceSpawnFloorStep;
    frame_enter(4);
    const GuestVa o = arg32(0), ground = fx::keep_ground(cpu.ebp - 4);
    const int32_t age = fx::age_of(o);
    if ((age & 1) == 0) {
        fx::colour_by_age(o, kDropColours, age);
        fx::chance_clone(*this, o, kDropChance, kSparkKind, self);
        fx::damp(*this, o, kDropDamping);
        fx::add_title_float(*this, o + fx::kChildVelY, kLift);
        if (!fx::rest_below_ground(*this, o, kMarkKind, ground, self) && age >= kDropLast)
            fx::mark_dead(*this, o, self);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxSpriteColourSizeStart, 0x11D441) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::look_colour_first(o, kFlashRecord, kFlashColour, kFlashSize);
    frame_leave();
    ret();
}

// The step at age 20 still writes entry 20 before the mark.
GUEST_FUNCTION(FxDampGrowColourAgeStep, 0x11D511) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::damp(*this, o, kTrailDamping);
    fx::add_title_float(*this, o + kChildSize, kSparkGrowth);
    fx::colour_by_age(o, kTrailColours, age);
    if (age >= kTrailLast) fx::mark_dead(*this, o, gva::FxDampGrowColourAgeStep);
    frame_leave();
    ret();
}

// The copies carry the turned velocity before the speed factors, the damping and the lift.
GUEST_FUNCTION(FxBiasTiltChanceJitterStart, 0x11D593) {
    using namespace guest;
    constexpr GuestVa self = gva::FxBiasTiltChanceJitterStart;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::deflect(*this, o, kSparkBias, self);
    fx::look(o, kSparkRecord, kSparkSize, kSparkColours);
    spark_chances(*this, o, self);
    fx::jitter_velocity(*this, o, kSparkBase, kSparkFactorSpread, self);
    fx::damp(*this, o, kSparkDamping);
    fx::add_title_float(*this, o + fx::kChildVelY, kLift);
    frame_leave();
    ret();
}

// Below the ground the spark has copied and slowed but gets no lift.
GUEST_FUNCTION(FxGrowChanceDampFloorStep, 0x11D703) {
    using namespace guest;
    constexpr GuestVa self = gva::FxGrowChanceDampFloorStep;
    frame_enter(4);
    const GuestVa o = arg32(0), ground = fx::keep_ground(cpu.ebp - 4);
    const int32_t age = fx::age_of(o);
    fx::add_title_float(*this, o + kChildSize, kSparkGrowth);
    fx::colour_by_age(o, kSparkColours, age);
    spark_chances(*this, o, self);
    fx::damp(*this, o, kSparkDamping);
    if (!fx::rest_below_ground(*this, o, kMarkKind, ground, self)) {
        fx::add_title_float(*this, o + fx::kChildVelY, kLift);
        if (age >= kSparkLast) fx::mark_dead(*this, o, self);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxLookTiltLiftStart, 0x11D82D) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::look(o, kGlintRecord, kGlintSize, kGlintColours);
    fx::random_turn(*this, o, kGlintTurnSpread, 0, gva::FxLookTiltLiftStart);
    fx::add_title_float(*this, o + fx::kChildVelY, kLift);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxGrowColourLiftFloorStep, 0x11D87F) {
    using namespace guest;
    constexpr GuestVa self = gva::FxGrowColourLiftFloorStep;
    frame_enter(4);
    const GuestVa o = arg32(0), ground = fx::keep_ground(cpu.ebp - 4);
    const int32_t age = fx::age_of(o);
    fx::add_title_float(*this, o + kChildSize, kGlintGrowth);
    fx::colour_by_age(o, kGlintColours, age);
    if (!fx::rest_below_ground(*this, o, kMarkKind, ground, self)) {
        fx::add_title_float(*this, o + fx::kChildVelY, kLift);
        if (age >= kSparkLast) fx::mark_dead(*this, o, self);
    }
    frame_leave();
    ret();
}
