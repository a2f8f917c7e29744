// Sprites that move themselves besides their velocity, second part: the sway particles that play
// the 32-record strip, sway x and y by a mix of the sine and cosine of their age and try a burst of
// 25 kind-3 copies by an 11 percent chance in every call of their life; the random-spray particles;
// the drifting puffs that act on even ages only; the trail head that clones itself every step and
// wobbles; the rising swirl; and the sprite kicked sideways off its course that then slows.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr uint32_t kStrip = 0x231640;
constexpr float kFullTurn = 6.28319f;

constexpr GuestVa kSwayColours = 0x233698, kSwayScale = 0x23229C, kSwayMix = 0x23ECD4, kSwayY = 0x23ED24,
                  kSwayX = 0x23ED28, kSwayRate = 0x23ED2C, kSwayLift = 0x23ED20, kSwayShrink = 0x23ED30;
constexpr float kSwaySize = 2.8f, kBurstChance = 11.0f;
constexpr uint32_t kBurstKind = 3, kBurstCopies = 25;
constexpr int32_t kSwayLast = 18;

constexpr GuestVa kSprayColours = 0x2336E8, kSprayScale = 0x231AD0, kSprayShrink = 0x23ECE0;
constexpr float kSpraySize = 3.5f;
constexpr int32_t kSprayLast = 20;

constexpr GuestVa kPuffDamping = 0x23ED08, kPuffSpinBias = 0x2311C8, kPuffTurn = 0x23ECBC, kPuffDrift = 0x23EC8C,
                  kPuffGrowth = 0x23ED9C, kPuffColours = 0x233DF8;
constexpr float kPuffSpinSpread = 1.0f, kPuffSize = 90.0f, kPuffTurnSpread = 0.349066f;
constexpr int32_t kPuffLast = 180;

constexpr GuestVa kDamping = 0x2312D4;
constexpr GuestVa kHeadColours = 0x2342A4, kHeadSpinBias = 0x231F74, kHeadBiasX = 0x2311C8, kHeadBiasY = 0x232568,
                  kHeadFactorBase = 0x2311C8, kHeadAmplitudeY = 0x23EDA8, kHeadRate = 0x23EDAC,
                  kHeadGrowth = 0x23EDB0;
constexpr uint32_t kHeadRecord = 0x234294, kHeadCloneKind = 3;
constexpr float kHeadSpinSpread = 12.0f, kHeadFactorSpread = 0.5f, kHeadSize = 4.0f;
constexpr int32_t kHeadLast = 3;

constexpr GuestVa kRiseColours = 0x2342C4, kRiseVelX = 0x2313EC, kRiseVelY = 0x2320CC, kSwirl = 0x23ED50,
                  kSwirlX = 0x23EDB4, kRiseGrowth = 0x2313D8;
constexpr uint32_t kRiseRecord = 0x2342B4;
constexpr float kRiseSize = 2.0f;
constexpr int32_t kRiseLast = 10;

constexpr GuestVa kKickColours = 0x234460, kKickScale = 0x231FA4;
constexpr uint32_t kKickRecord = 0x23444C;
constexpr float kKickSize = 5.0f;
constexpr int32_t kKickLast = 45;

void burst_chance(Routine& rt, GuestVa o, GuestVa self) {
    if (fx::chance(rt, kBurstChance, self)) fx::take_clones(rt, o, kBurstKind, kBurstCopies, self);
}
// The sway of an age as sway_sin_cos gives it, the sine stored in the float local `sine` (a table
// value, a float already) beside the cosine in `cosine`, for the mixed terms below.
void sway_to_locals(Routine& rt, int32_t age, GuestVa rate, GuestVa sine, GuestVa cosine, GuestVa self) {
    fx::sway_sin_cos(rt, age, rate, cosine, self);
    rt.fstp_f32(sine);
}
// field += S x F[ks] + C x F[kc]: the two products and their sum are not stored before the field's.
void add_sway_mix(Routine& rt, GuestVa field, GuestVa sine, GuestVa ks, GuestVa cosine, GuestVa kc) {
    rt.fld_f32(sine);
    rt.fmul(K(ks));
    rt.fld_f32(cosine);
    rt.fmul(K(kc));
    rt.faddp(1);
    rt.fadd(loadf32(field));
    rt.fstp_f32(field);
}
void drift_xy(Routine& rt, GuestVa o) {
    fx::add_title_float(rt, o + fx::kChildVelX, kPuffDrift);
    fx::add_title_float(rt, o + fx::kChildVelY, kPuffDrift);
}
}  // namespace
}  // namespace guest

// The burst is tried before the angle and the turn; the two position offsets are the update's sway
// at angle 0 (sine 0, cosine 1).
GUEST_FUNCTION(FxWobbleInit, 0x11289C) {
    using namespace guest;
    constexpr GuestVa self = gva::FxWobbleInit;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, kStrip);
    fx::damp(*this, o, kSwayScale);
    store32(o + kChildSize, f32_bits(kSwaySize));
    fx::colour_by_age(o, kSwayColours, 0);
    burst_chance(*this, o, self);
    store16(o + kChildAngle, call_cdecl(*this, gva::NextRandom, self));
    fx::random_turn(*this, o, kFullTurn, 0, self);
    fx::add_title_float(*this, o + kChildPos + 0, kSwayMix);
    fx::add_title_float(*this, o + kChildPos + 4, kSwayY);
    fx::add_title_float(*this, o + fx::kChildVelY, kSwayLift);
    frame_leave();
    ret();
}

// The burst is tried in every call, so one life may burst several times.
GUEST_FUNCTION(FxWobbleUpdate, 0x11297A) {
    using namespace guest;
    constexpr GuestVa self = gva::FxWobbleUpdate;
    frame_enter(8);
    const GuestVa o = arg32(0), cosine = cpu.ebp - 4, sine = cpu.ebp - 8;
    const int32_t age = fx::age_of(o);
    fx::strip_frame(o, kStrip, age & 31);
    fx::sub_title_float(*this, o + kChildSize, kSwayShrink);
    fx::colour_by_age(o, kSwayColours, age);
    burst_chance(*this, o, self);
    sway_to_locals(*this, age, kSwayRate, sine, cosine, self);
    add_sway_mix(*this, o + kChildPos + 0, sine, kSwayX, cosine, kSwayMix);
    add_sway_mix(*this, o + kChildPos + 4, sine, kSwayMix, cosine, kSwayY);
    fx::add_title_float(*this, o + fx::kChildVelY, kSwayLift);
    if (age >= kSwayLast) fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxRandomSprayInit, 0x112A6D) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, kStrip);
    fx::random_turn(*this, o, kFullTurn, 0, gva::FxRandomSprayInit);
    fx::damp(*this, o, kSprayScale);
    store32(o + kChildSize, f32_bits(kSpraySize));
    fx::colour_by_age(o, kSprayColours, 0);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxRandomSprayUpdate, 0x112AEA) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::strip_frame(o, kStrip, age & 31);
    fx::sub_title_float(*this, o + kChildSize, kSprayShrink);
    fx::colour_by_age(o, kSprayColours, age);
    if (age >= kSprayLast) fx::mark_dead(*this, o, gva::FxRandomSprayUpdate);
    frame_leave();
    ret();
}

// The velocity doubled last, as v + v.
GUEST_FUNCTION(FxDriftPuffInit, 0x1146E1) {
    using namespace guest;
    constexpr GuestVa self = gva::FxDriftPuffInit;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::damp(*this, o, kPuffDamping);
    fx::random_spin(*this, o, kPuffSpinSpread, kPuffSpinBias, self);
    store32(o + kChildSize, f32_bits(kPuffSize));
    fx::random_turn(*this, o, kPuffTurnSpread, kPuffTurn, self);
    fx::colour_by_age(o, kPuffColours, 0);
    store32(o + kChildFrame, kStrip);
    drift_xy(*this, o);
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 12; c += 4) {
        fld_f32(o + kChildVel + c);
        fadd(loadf32(o + kChildVel + c));
        fstp_f32(o + kChildVel + c);
    }
    frame_leave();
    ret();
}

// Odd ages change nothing, not even the limit test.
GUEST_FUNCTION(FxDriftPuffUpdate, 0x1147E1) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    if ((age & 1) == 0) {
        fx::damp(*this, o, kPuffDamping);
        fx::add_title_float(*this, o + kChildSize, kPuffGrowth);
        fx::colour_by_age(o, kPuffColours, age);
        fx::strip_frame(o, kStrip, (age / 8) & 31);
        drift_xy(*this, o);
        if (age >= kPuffLast) fx::mark_dead(*this, o, gva::FxDriftPuffUpdate);
    }
    frame_leave();
    ret();
}

// The clone is taken before the height is raised, so it keeps the unraised position.
GUEST_FUNCTION(FxTrailHeadInit, 0x114C88) {
    using namespace guest;
    constexpr GuestVa self = gva::FxTrailHeadInit;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, kHeadRecord);
    fx::colour_by_age(o, kHeadColours, 0);
    fx::random_spin(*this, o, kHeadSpinSpread, kHeadSpinBias, self);
    fx::add_title_float(*this, o + fx::kChildVelX, kHeadBiasX);
    fx::add_title_float(*this, o + fx::kChildVelY, kHeadBiasY);
    fx::jitter_velocity(*this, o, kHeadFactorBase, kHeadFactorSpread, self);
    fx::damp(*this, o, kDamping);
    store32(o + kChildSize, f32_bits(kHeadSize));
    fx::take_clone(*this, o, kHeadCloneKind, self);
    fx::add_title_float(*this, o + kChildPos + 4, kHeadAmplitudeY);
    frame_leave();
    ret();
}

// The clone is taken before this step's wobble.
GUEST_FUNCTION(FxWobbleTrailUpdate, 0x114DD5) {
    using namespace guest;
    constexpr GuestVa self = gva::FxWobbleTrailUpdate;
    frame_enter(4);
    const GuestVa o = arg32(0), cosine = cpu.ebp - 4;
    const int32_t age = fx::age_of(o);
    fx::colour_by_age(o, kHeadColours, age);
    fx::damp(*this, o, kDamping);
    fx::add_title_float(*this, o + kChildSize, kHeadGrowth);
    fx::take_clone(*this, o, kHeadCloneKind, self);
    fx::sway(*this, o, age, kHeadRate, fx::SwayAmplitudes{kHeadRate, kHeadAmplitudeY, 0}, fx::kCosY, cosine, self);
    if (age >= kHeadLast) fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}

// The velocity is zeroed before its two adds, whatever the child inherited.
GUEST_FUNCTION(FxRiseInit, 0x114EB4) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, kRiseRecord);
    fx::colour_by_age(o, kRiseColours, 0);
    store32(o + kChildSize, f32_bits(kRiseSize));
    fx::stop(*this, o, gva::FxRiseInit);
    fx::add_title_float(*this, o + fx::kChildVelX, kRiseVelX);
    fx::add_title_float(*this, o + fx::kChildVelY, kRiseVelY);
    fx::damp(*this, o, kDamping);
    fx::add_title_float(*this, o + kChildPos + 4, kSwirl);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxSwirlUpdate, 0x114F5A) {
    using namespace guest;
    constexpr GuestVa self = gva::FxSwirlUpdate;
    frame_enter(4);
    const GuestVa o = arg32(0), cosine = cpu.ebp - 4;
    const int32_t age = fx::age_of(o);
    fx::colour_by_age(o, kRiseColours, age);
    fx::add_title_float(*this, o + kChildSize, kRiseGrowth);
    fx::damp(*this, o, kDamping);
    fx::sway(*this, o, age, kSwirl, fx::SwayAmplitudes{kSwirlX, kSwirl, kSwirl}, fx::kCosY, cosine, self);
    if (age >= kRiseLast) fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}

// RandomCrossVec3 gives a vector across the inherited velocity with its length; a zero velocity stays
// zero.
GUEST_FUNCTION(FxPerpendicularKickInit, 0x115593) {
    using namespace guest;
    constexpr GuestVa self = gva::FxPerpendicularKickInit;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, kKickRecord);
    fx::colour_by_age(o, kKickColours, 0);
    call_cdecl(*this, gva::RandomCrossVec3, self, {o + kChildVel});
    fx::damp(*this, o, kKickScale);
    store32(o + kChildSize, f32_bits(kKickSize));
    fx::damp(*this, o, kDamping);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxDampedFadeUpdate, 0x11563F) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::colour_by_age(o, kKickColours, age);
    fx::damp(*this, o, kDamping);
    if (age >= kKickLast) fx::mark_dead(*this, o, gva::FxDampedFadeUpdate);
    frame_leave();
    ret();
}
