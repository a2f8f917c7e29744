// The offset rate emitter's kinds, the scatter sway kit and the seven-child trail emitter. The
// offset emitter's three kinds fall or slow, end below the ground and fade by alpha tables of their
// age: kind 0 copies itself once as kind 2 at its start and acts on even ages only, sizing itself
// from a byte table; kind 1 grows on even ages and ends at 10; kind 2 leaves kind-1 copies by a
// twenty percent chance at its start and on every step above the ground. The scatter emitter
// takes a child every step at a random point of a flat box about the group with a random velocity
// turned by a random angle; its kind sways along a diagonal of the x-z plane and ends at age 60.
// The trail emitter lays up to seven children a step back along the group's movement.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kDropLift = 0x23135C, kDropColour = 0x238824, kDropDamping = 0x23EECC, kDropRecord = 0x2388CC,
                  kDropSizes = 0x238780, kDropAlphas = 0x238828, kDropSizeScale = 0x23EE3C, kDropSizeBase = 0x231210;
constexpr float kDropSize = 10.0f;
constexpr uint32_t kDropCopyKind = 2;
constexpr int32_t kDropLimit = 160;

constexpr GuestVa kPuffDamping = 0x23120C, kPuffColour = 0x2388DC, kPuffRecord = 0x2388EC, kPuffAlphas = 0x2388E0,
                  kPuffGrowth = 0x231280;
constexpr float kPuffSize = 60.0f;
constexpr int32_t kPuffLimit = 10;

constexpr GuestVa kSparkLift = 0x23EE44, kSparkColour = 0x2388FC, kSparkDamping = 0x23ED08, kSparkRecord = 0x2389A4,
                  kSparkTurnBase = 0x23ECA0, kSparkSlow = 0x23EE40, kSparkAlphas = 0x238900;
constexpr float kSparkTurn = 0.349066f, kSparkSize = 50.0f, kSparkChance = 20.0f;
constexpr uint32_t kSparkCopyKind = 1;
constexpr int32_t kSparkLimit = 160;

constexpr GuestVa kScatterScales = 0x2389B4, kScatterBase = 0x231FCC, kScatterTurnBase = 0x23ED2C;
constexpr float kScatterWidth = 150.0f, kScatterDepth = 620.0f, kScatterSpread = 2.5f, kScatterTurn = 1.0472f,
                kScatterSize = 500.0f;

constexpr GuestVa kSwayRecord = 0x2389C4, kSwayColours = 0x2389D8, kSwayAmplitude = 0x23ED8C, kSwayRate = 0x23ECF8;
constexpr float kSwaySpin = 1.0f;
constexpr int32_t kSwayLimit = 60;

constexpr GuestVa kTrailVelocity = 0x2324AC, kTrailSpacing = 0x23EED0;
constexpr uint32_t kTrailSteps = 40;
constexpr int32_t kTrailChildren = 7;
}  // namespace
}  // namespace guest

// The kind-2 copy carries the colour, record and velocity as this start left them.
GUEST_FUNCTION(FxLiftLookCopyStart, 0x12178B) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::add_title_float(*this, o + fx::kChildVelY, kDropLift);
    store32(o + kChildSize, f32_bits(kDropSize));
    store32(o + kChildColour, load32(kDropColour));
    fx::damp(*this, o, kDropDamping);
    store32(o + kChildFrame, kDropRecord);
    fx::take_clone(*this, o, kDropCopyKind, gva::FxLiftLookCopyStart);
    frame_leave();
    ret();
}

// Even ages only, the ground test included: a child that passed below the ground on an odd step
// goes at the next even one, without its size or alpha.
GUEST_FUNCTION(FxEvenFloorSizeAlphaStep, 0x12180C) {
    using namespace guest;
    constexpr GuestVa self = gva::FxEvenFloorSizeAlphaStep;
    frame_enter(4);
    const GuestVa o = arg32(0), ground = fx::keep_ground(cpu.ebp - 4);
    const int32_t age = fx::age_of(o);
    if ((age & 1) == 0) {
        fx::add_title_float(*this, o + fx::kChildVelY, kDropLift);
        if (fx::below_ground(*this, o, ground)) {
            fx::mark_dead(*this, o, self);
        } else {
            fx::size_by_age(*this, o, kDropSizeBase, kDropSizeScale, kDropSizes, age);
            fx::alpha_by_age(o, kDropAlphas, age);
            fx::damp(*this, o, kDropDamping);
            if (age >= kDropLimit) fx::mark_dead(*this, o, self);
        }
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxDampLookStart, 0x1218EB) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::damp(*this, o, kPuffDamping);
    store32(o + kChildColour, load32(kPuffColour));
    store32(o + kChildSize, f32_bits(kPuffSize));
    store32(o + kChildFrame, kPuffRecord);
    frame_leave();
    ret();
}

// Even ages only: the alpha and the growth come before the ground test.
GUEST_FUNCTION(FxEvenAlphaGrowStep, 0x12194C) {
    using namespace guest;
    constexpr GuestVa self = gva::FxEvenAlphaGrowStep;
    frame_enter(4);
    const GuestVa o = arg32(0), ground = fx::keep_ground(cpu.ebp - 4);
    const int32_t age = fx::age_of(o);
    if ((age & 1) == 0) {
        fx::alpha_by_age(o, kPuffAlphas, age);
        fx::add_title_float(*this, o + kChildSize, kPuffGrowth);
        if (fx::below_ground(*this, o, ground) || age >= kPuffLimit) fx::mark_dead(*this, o, self);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxLiftTurnChanceStart, 0x1219C4) {
    using namespace guest;
    constexpr GuestVa self = gva::FxLiftTurnChanceStart;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::add_title_float(*this, o + fx::kChildVelY, kSparkLift);
    store32(o + kChildColour, load32(kSparkColour));
    fx::damp(*this, o, kSparkDamping);
    store32(o + kChildFrame, kSparkRecord);
    fx::random_turn(*this, o, kSparkTurn, kSparkTurnBase, self);
    store32(o + kChildSize, f32_bits(kSparkSize));
    fx::damp(*this, o, kSparkSlow);
    fx::chance_clone(*this, o, kSparkChance, kSparkCopyKind, self);
    frame_leave();
    ret();
}

// The ground test comes after the lift and before the alpha: a child that goes makes no copy.
GUEST_FUNCTION(FxFloorAlphaChanceStep, 0x121AB7) {
    using namespace guest;
    constexpr GuestVa self = gva::FxFloorAlphaChanceStep;
    frame_enter(4);
    const GuestVa o = arg32(0), ground = fx::keep_ground(cpu.ebp - 4);
    const int32_t age = fx::age_of(o);
    fx::add_title_float(*this, o + fx::kChildVelY, kSparkLift);
    if (fx::below_ground(*this, o, ground)) {
        fx::mark_dead(*this, o, self);
    } else {
        fx::alpha_by_age(o, kSparkAlphas, age);
        fx::damp(*this, o, kSparkDamping);
        fx::chance_clone(*this, o, kSparkChance, kSparkCopyKind, self);
        if (age >= kSparkLimit) fx::mark_dead(*this, o, self);
    }
    frame_leave();
    ret();
}

// A child every call while the pool gives one; the group is never switched off and its recorded
// position never written.
GUEST_FUNCTION(FxScatterTurnEmit, 0x121B81) {
    using namespace guest;
    constexpr GuestVa self = gva::FxScatterTurnEmit;
    frame_enter(12);
    const GuestVa group = arg32(0), p = cpu.ebp - 12;
    call_cdecl(*this, gva::GetEffectPos, self, {p, group});
    const GuestVa c = call_cdecl(*this, gva::TakePoolObjectOrSteal, self);
    if (c != 0) {
        fx::spread_in_area(*this, c, kScatterWidth, 0.0f, kScatterDepth, self);
        for (uint32_t i = 0; i < 12; i += 4) {
            call_cdecl(*this, gva::RandomSpread, self, {float_arg(kScatterSpread)});
            fadd(K(kScatterBase));
            fmul(K(kScatterScales + i));
            fstp_f32(c + kChildVel + i);
        }
        fx::random_turn(*this, c, kScatterTurn, kScatterTurnBase, self);
        fx::add_to_position(*this, c, p);
        fx::transform_by_group(*this, c, group, self);
        store8(c + kChildKind, 0);
        store32(c + kChildSize, f32_bits(kScatterSize));
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxLiftSpinLookStart, 0x121CC4) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, kSwayRecord);
    fx::colour_by_age(o, kSwayColours, 0);
    fx::add_title_float(*this, o + fx::kChildPos + 4, kSwayAmplitude);
    fx::random_spin_unbiased(*this, o, kSwaySpin, gva::FxLiftSpinLookStart);
    frame_leave();
    ret();
}

// x and z both take the sine, y the cosine: the sway runs along a diagonal of the x-z plane.
GUEST_FUNCTION(FxDiagonalSwayStep, 0x121D10) {
    using namespace guest;
    constexpr GuestVa self = gva::FxDiagonalSwayStep;
    frame_enter(4);
    const GuestVa o = arg32(0), cosine = cpu.ebp - 4;
    const int32_t age = fx::age_of(o);
    fx::colour_by_age(o, kSwayColours, age);
    fx::sway(*this, o, age, kSwayRate, kSwayAmplitude, fx::kCosY, cosine, self);
    if (age >= kSwayLimit) fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}

// Each child at the local position through the group's matrix (the world position), moved back by
// one more spacing than the one before, all with the one velocity; the first refused take ends the
// placing, and the world position is recorded whatever was placed. The call whose counter
// (unsigned) reaches 40 switches the group off and still places.
GUEST_FUNCTION(FxTrailSevenEmit, 0x121D9F) {
    using namespace guest;
    constexpr GuestVa self = gva::FxTrailSevenEmit;
    frame_enter(64);
    const fx::PathLocals l = fx::path_locals(cpu.ebp);
    const GuestVa velocity = cpu.ebp - 64;
    const GuestVa group = arg32(0);
    call_cdecl(*this, gva::GetEffectWorldPos, self, {l.pos, l.world, group});
    fx::split_movement(*this, group, l.world, l.step, velocity, kTrailVelocity, l.step, kTrailSpacing);
    call_cdecl(*this, gva::Vec4Zero, self, {l.back});
    if (load32(group + kGroupTicks) >= kTrailSteps) fx::switch_off(group);
    int32_t n = kTrailChildren;
    GuestVa c = call_cdecl(*this, gva::TakePoolObjectOrSteal, self);
    while (c != 0) {
        fx::stop(*this, c, self);
        fx::place_at(*this, c, group, l.pos, self);
        fx::step_back(*this, c, l.back, l.step);
        fx::add_to_velocity(*this, c, velocity);
        store8(c + kChildKind, 0);
        if (--n <= 0) break;
        c = call_cdecl(*this, gva::TakePoolObjectOrSteal, self);
    }
    fx::record_world(group, l.world);
    frame_leave();
    ret();
}
