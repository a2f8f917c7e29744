// The cascade kit, fed by the path-fill emitter: its kinds leave one another by chance and at
// fixed ages, and where one falls below the ground it leaves a kind-6 floor mark and ends. Kind 0
// lives seven steps and on even ages may leave kinds 3 and 5; kind 1 slows once and ends in its
// first step; kind 2 turns anywhere, slows, lifts and may leave kinds 1 and 4 on every call until
// age 90; kind 3 turns about a base angle, may leave kinds 4, 1 and 5, and at age 10 bursts into
// five kind-2 copies; kind 4 turns once and grows until age 10; kind 5 grows and fades its alpha.
// The floor mark stops, keeps its maker's record and colour and shrinks until age 20; its step,
// and the shape of its start, serve the path burst kit too, as does the fading step with a ground
// test.
#include <cstdint>

#include "host/core/translated.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr uint32_t kMarkKind = 6;

constexpr GuestVa kDotRecord = 0x237A54, kDotColours = 0x237A64;
constexpr int32_t kDotLast = 4;  // the mark comes past it, at age 6

constexpr GuestVa kFlashRecord = 0x237A7C, kFlashColour = 0x237A8C, kFlashDamping = 0x23120C;
constexpr float kFlashSize = 10.0f;

constexpr GuestVa kEmberDamping = 0x23EEAC, kEmberGrowth = 0x23ED88, kEmberLift = 0x23EDF4, kEmberRecord = 0x237A90,
                  kEmberColours = 0x237AA0;
constexpr float kEmberTurnSpread = 6.28319f, kEmberSize = 5.0f, kEmberChance = 25.0f;
constexpr int32_t kEmberLast = 89;  // the mark comes past it, at age 90

constexpr GuestVa kBurstBias = 0x23EE30, kBurstRecord = 0x237C0C, kBurstColours = 0x237C1C, kBurstDamping = 0x23ED08,
                  kBurstGrowth = 0x2320E8;
constexpr float kBurstTurnSpread = 1.39626f, kBurstSize = 5.0f;
constexpr int32_t kBurstAge = 10;
constexpr uint32_t kBurstCopies = 5;

constexpr GuestVa kGlintRecord = 0x237C48, kGlintColours = 0x237C58, kGlintDamping = 0x2320E8, kGlintGrowth = 0x23120C;
constexpr float kGlintSize = 2.5f, kGlintTurnSpread = 0.436332f;
constexpr int32_t kGlintLast = 9;  // the mark comes past it, at age 10

constexpr GuestVa kFadeDamping = 0x2320D0;

constexpr GuestVa kMarkShrink = 0x23EE2C;
constexpr float kMarkSize = 3.0f;
constexpr int32_t kMarkLast = 20;

void dot_chances(Routine& rt, GuestVa o, GuestVa self) {
    fx::chance_clone(rt, o, 10.0f, 3, self);
    fx::chance_clone(rt, o, 20.0f, 5, self);
}
void ember_chances(Routine& rt, GuestVa o, GuestVa self) {
    fx::chance_clone(rt, o, kEmberChance, 1, self);
    fx::chance_clone(rt, o, kEmberChance, 4, self);
}
void burst_chances(Routine& rt, GuestVa o, GuestVa self) {
    fx::chance_clone(rt, o, 50.0f, 4, self);
    fx::chance_clone(rt, o, 30.0f, 1, self);
}

struct AlphaFade {
    GuestVa growth, alpha;
    bool ground;  // tested after the damping, with the floor mark
    int32_t last;
};

// Only the alpha byte changes of the colour.
void grow_alpha_age_damp_step(Routine& rt, const AlphaFade& m, GuestVa self) {
    frame_enter(4);
    const GuestVa o = arg32(0), ground = fx::keep_ground(cpu.ebp - 4);
    const int32_t age = fx::age_of(o);
    fx::add_title_float(rt, o + kChildSize, m.growth);
    fx::alpha_by_age(o, m.alpha, age);
    fx::damp(rt, o, kFadeDamping);
    if (!(m.ground && fx::rest_below_ground(rt, o, kMarkKind, ground, self)) && age >= m.last)
        fx::mark_dead(rt, o, self);
    frame_leave();
    ret();
}

constexpr AlphaFade kFadeCascade{0x23ED04, 0x237C98, false, 75}, kFadePathBurst{0x2313B8, 0x237540, true, 120};

// The floor mark stops and takes its size; the order of the two stores is each kit's own.
void floor_mark_start(Routine& rt, bool size_first, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    if (size_first) store32(o + kChildSize, f32_bits(kMarkSize));
    fx::stop(rt, o, self);
    if (!size_first) store32(o + kChildSize, f32_bits(kMarkSize));
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(FxChanceTwoStart, 0x11F0A2) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, kDotRecord);
    fx::colour_by_age(o, kDotColours, 0);
    dot_chances(*this, o, gva::FxChanceTwoStart);
    frame_leave();
    ret();
}

// Odd ages leave the child as it stands; no ground test.
GUEST_FUNCTION(FxChanceTwoStep, 0x11F0FB) {
    using namespace guest;
    constexpr GuestVa self = gva::FxChanceTwoStep;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    if ((age & 1) == 0) {
        fx::colour_by_age(o, kDotColours, age);
        dot_chances(*this, o, self);
        if (age > kDotLast) fx::mark_dead(*this, o, self);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxLookDampStart, 0x11F179) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::look_colour_first(o, kFlashRecord, kFlashColour, kFlashSize);
    fx::damp(*this, o, kFlashDamping);
    frame_leave();
    ret();
}

// Every step callback runs at age 1 or more: the first one ends the child.
GUEST_FUNCTION(FxFloorOrEndStep, 0x11F1DA) {
    using namespace guest;
    constexpr GuestVa self = gva::FxFloorOrEndStep;
    frame_enter(4);
    const GuestVa o = arg32(0), ground = fx::keep_ground(cpu.ebp - 4);
    const int32_t age = fx::age_of(o);
    if (!fx::rest_below_ground(*this, o, kMarkKind, ground, self) && age >= 1) fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}

// The copies carry the scaled and lifted velocity.
GUEST_FUNCTION(FxFullTiltLiftSpawnStart, 0x11F237) {
    using namespace guest;
    constexpr GuestVa self = gva::FxFullTiltLiftSpawnStart;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::random_turn(*this, o, kEmberTurnSpread, 0, self);
    fx::damp(*this, o, kEmberDamping);
    fx::look(o, kEmberRecord, kEmberSize, kEmberColours);
    fx::add_title_float(*this, o + fx::kChildVelY, kEmberLift);
    ember_chances(*this, o, self);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxGrowDampLiftSpawnStep, 0x11F304) {
    using namespace guest;
    constexpr GuestVa self = gva::FxGrowDampLiftSpawnStep;
    frame_enter(4);
    const GuestVa o = arg32(0), ground = fx::keep_ground(cpu.ebp - 4);
    const int32_t age = fx::age_of(o);
    fx::damp(*this, o, kEmberDamping);
    fx::add_title_float(*this, o + kChildSize, kEmberGrowth);
    fx::colour_by_age(o, kEmberColours, age);
    fx::add_title_float(*this, o + fx::kChildVelY, kEmberLift);
    ember_chances(*this, o, self);
    if (!fx::rest_below_ground(*this, o, kMarkKind, ground, self) && age > kEmberLast) fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxBiasTiltChanceThreeStart, 0x11F40F) {
    using namespace guest;
    constexpr GuestVa self = gva::FxBiasTiltChanceThreeStart;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::random_turn(*this, o, kBurstTurnSpread, kBurstBias, self);
    fx::look(o, kBurstRecord, kBurstSize, kBurstColours);
    fx::damp(*this, o, kBurstDamping);
    burst_chances(*this, o, self);
    fx::chance_clone(*this, o, 20.0f, 5, self);
    frame_leave();
    ret();
}

// At age 10 the five kind-2 copies come first; below the ground the floor mark follows without the
// kind-5 chance, above it the chance and the mark.
GUEST_FUNCTION(FxGrowDampBurstStep, 0x11F4F3) {
    using namespace guest;
    constexpr GuestVa self = gva::FxGrowDampBurstStep;
    frame_enter(4);
    const GuestVa o = arg32(0), ground = fx::keep_ground(cpu.ebp - 4);
    const int32_t age = fx::age_of(o);
    fx::add_title_float(*this, o + kChildSize, kBurstGrowth);
    fx::colour_by_age(o, kBurstColours, age);
    fx::damp(*this, o, kBurstDamping);
    burst_chances(*this, o, self);
    if (age == kBurstAge) fx::take_clones(*this, o, 2, kBurstCopies, self);
    if (!fx::rest_below_ground(*this, o, kMarkKind, ground, self)) {
        fx::chance_clone(*this, o, 20.0f, 5, self);
        if (age >= kBurstAge) fx::mark_dead(*this, o, self);
    }
    frame_leave();
    ret();
}

// The velocity is set once, here.
GUEST_FUNCTION(FxLookTiltDampStart, 0x11F621) {
    using namespace guest;
    constexpr GuestVa self = gva::FxLookTiltDampStart;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::look(o, kGlintRecord, kGlintSize, kGlintColours);
    fx::random_turn(*this, o, kGlintTurnSpread, 0, self);
    fx::damp(*this, o, kGlintDamping);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxGrowColourFloorStep, 0x11F69D) {
    using namespace guest;
    constexpr GuestVa self = gva::FxGrowColourFloorStep;
    frame_enter(4);
    const GuestVa o = arg32(0), ground = fx::keep_ground(cpu.ebp - 4);
    const int32_t age = fx::age_of(o);
    fx::add_title_float(*this, o + kChildSize, kGlintGrowth);
    fx::colour_by_age(o, kGlintColours, age);
    if (!fx::rest_below_ground(*this, o, kMarkKind, ground, self) && age > kGlintLast) fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxGrowAlphaAgeDampStep, 0x11F7A3) {
    guest::grow_alpha_age_damp_step(*this, guest::kFadeCascade, gva::FxGrowAlphaAgeDampStep);
}
// The path burst kit's kind 5: with a ground test and to age 120.
GUEST_FUNCTION(FxGrowAlphaAgeDampFloorStep, 0x11D997) {
    guest::grow_alpha_age_damp_step(*this, guest::kFadePathBurst, gva::FxGrowAlphaAgeDampFloorStep);
}

// The path burst kit's floor mark stores its size first, the cascade kit's stops it first.
GUEST_FUNCTION(FxFloorMarkStart_11DA51, 0x11DA51) {
    guest::floor_mark_start(*this, true, gva::FxFloorMarkStart_11DA51);
}
GUEST_FUNCTION(FxFloorMarkStart_11F824, 0x11F824) {
    guest::floor_mark_start(*this, false, gva::FxFloorMarkStart_11F824);
}

// Both kits' floor marks: no lower bound on the size, the end at 20 whatever it is.
GUEST_FUNCTION(FxFloorMarkStep, 0x11DA6F, 0x11F842) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::sub_title_float(*this, o + kChildSize, kMarkShrink);
    if (age >= kMarkLast) fx::mark_dead(*this, o, gva::FxFloorMarkStep);
    frame_leave();
    ret();
}
