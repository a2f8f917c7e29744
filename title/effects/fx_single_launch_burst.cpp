// The single-launch burst: the group routine switches its group off and launches one shell of
// kind 0 from the group's position; the shell's start leaves 75 sparks of kind 1 and 75 of kind 2
// (copies of it as the pool handed it over, before it takes its own record and colour) and the
// shell ends at age 20. The sparks scatter with a random factor on each velocity component and a
// random turn, then drift, grow and fade by an alpha table; while fast they may leave a kind-3
// ember, and they end below the ground or at age 60. The embers fade for 50 steps with no ground
// test. The age limit also serves the path burst kit, whose kind 1 ends in its first step.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kShellVelocity = 0x2366F0, kShellRecord = 0x236700, kShellColour = 0x236710;
constexpr float kShellSize = 0.75f;
constexpr uint32_t kSparkCopies = 75, kEmberKind = 3;

// The sparks: a factor F[kSparkFactorBase] + RandomSpread(0.25) on each component, the turn about
// the member's base angle, the velocity scaled, drifted and measured against the threshold on the
// start and every step.
constexpr GuestVa kSparkFactorBase = 0x2311C8, kSparkScale = 0x231F8C, kSparkDriftY = 0x23EE78,
                  kSparkThreshold = 0x23132C, kSparkGrowth = 0x23EE84, kSpinBias = 0x2311DC;
constexpr float kFactorSpread = 0.25f, kSparkTurnSpread = 0.436332f, kSparkSize = 1.875f, kSparkSpinSpread = 4.0f;
constexpr float kEmberChance = 50.0f;
constexpr int32_t kSparkLimit = 60;

// The embers: the same factor about their own base, scaled and lifted on the start and every step.
constexpr GuestVa kEmberFactorBase = 0x2320E8, kEmberScale = 0x232090, kEmberLift = 0x23EE8C, kEmberColour = 0x2367BC,
                  kEmberTurn = 0x23ECAC, kEmberRecord = 0x2367F4, kEmberAlpha = 0x2367C0, kEmberGrowth = 0x23EC90;
constexpr float kEmberTurnSpread = 0.0872664f, kEmberSize = 1.875f, kEmberSpinSpread = 2.0f;
constexpr int32_t kEmberLimit = 50;

void jitter_components(Routine& rt, GuestVa o, GuestVa base, GuestVa self) {
    for (uint32_t c = 0; c < 12; c += 4) fx::scale_by_jitter(rt, o + kChildVel + c, base, kFactorSpread, self);
}

// An ember when the speed measure reaches the threshold and then a 50 percent chance succeeds;
// the chance is drawn only for a fast spark.
void maybe_ember(Routine& rt, GuestVa o, GuestVa self) {
    if (fx::speed_reaches(rt, o, kSparkThreshold) && fx::chance(rt, kEmberChance, self))
        fx::take_clone(rt, o, kEmberKind, self);
}

// A spark member: its base turn, x drift (y drifts by F[kSparkDriftY] for both), colour, record
// and alpha table.
struct Spark {
    GuestVa turn, drift_x, colour, record, alpha;
};
constexpr Spark k11B798{0x23EE80, 0x23EE7C, 0x236714, 0x236758, 0x236718};
constexpr Spark k11BA51{0x23EE88, 0x23EE78, 0x236768, 0x2367AC, 0x23676C};

void drift(Routine& rt, GuestVa o, const Spark& m) {
    fx::damp(rt, o, kSparkScale);
    fx::add_title_float(rt, o + fx::kChildVelX, m.drift_x);
    fx::add_title_float(rt, o + fx::kChildVelY, kSparkDriftY);
}

void jitter_turn_drift_start(Routine& rt, const Spark& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    jitter_components(rt, o, kSparkFactorBase, self);
    fx::random_turn(rt, o, kSparkTurnSpread, m.turn, self);
    drift(rt, o, m);
    store32(o + kChildSize, f32_bits(kSparkSize));
    store32(o + kChildColour, load32(m.colour));
    maybe_ember(rt, o, self);
    store32(o + kChildFrame, m.record);
    fx::random_spin(rt, o, kSparkSpinSpread, kSpinBias, self);
    frame_leave();
    ret();
}

void drift_fade_spawn_step(Routine& rt, const Spark& m, GuestVa self) {
    frame_enter(4);
    const GuestVa o = arg32(0), ground = fx::keep_ground(cpu.ebp - 4);
    const int32_t age = fx::age_of(o);
    drift(rt, o, m);
    fx::add_title_float(rt, o + kChildSize, kSparkGrowth);
    fx::alpha_by_age(o, m.alpha, age);
    if (fx::below_ground(rt, o, ground)) {
        fx::mark_dead(rt, o, self);
    } else {
        maybe_ember(rt, o, self);
        if (age >= kSparkLimit) fx::mark_dead(rt, o, self);
    }
    frame_leave();
    ret();
}

void age_limit_step(Routine& rt, int32_t limit, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    if (fx::age_of(o) >= limit) fx::mark_dead(rt, o, self);
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(FxSingleLaunchEmit, 0x11B69F) {
    using namespace guest;
    constexpr GuestVa self = gva::FxSingleLaunchEmit;
    frame_enter(12);
    const GuestVa pos = cpu.ebp - 12;
    const GuestVa group = arg32(0);
    call_cdecl(*this, gva::GetEffectPos, self, {pos, group});
    // Off before the pool is asked: a launch the pool refuses is not tried again.
    fx::switch_off(group);
    const GuestVa child = call_cdecl(*this, gva::TakePoolObjectOrSteal, self);
    if (child != 0) {
        fx::place_launched(*this, child, group, pos, kShellVelocity, self);
        store8(child + kChildKind, 0);
        store32(child + kChildSize, f32_bits(kShellSize));
    }
    frame_leave();
    ret();
}

// The sparks are copies of the shell as it stands, so they carry what the pooled record held until
// their own start gives them theirs.
GUEST_FUNCTION(FxBurstSpawnStart, 0x11B739) {
    using namespace guest;
    constexpr GuestVa self = gva::FxBurstSpawnStart;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::take_clones(*this, o, 1, kSparkCopies, self);
    fx::take_clones(*this, o, 2, kSparkCopies, self);
    store32(o + kChildFrame, kShellRecord);
    store32(o + kChildColour, load32(kShellColour));
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxAgeLimitStep_11B774, 0x11B774) { guest::age_limit_step(*this, 20, gva::FxAgeLimitStep_11B774); }
// The path burst kit's kind 1: marked in its first step.
GUEST_FUNCTION(FxAgeLimitStep_11D466, 0x11D466) { guest::age_limit_step(*this, 1, gva::FxAgeLimitStep_11D466); }

GUEST_FUNCTION(FxJitterTurnDriftStart_11B798, 0x11B798) {
    guest::jitter_turn_drift_start(*this, guest::k11B798, gva::FxJitterTurnDriftStart_11B798);
}
GUEST_FUNCTION(FxDriftFadeSpawnStep_11B933, 0x11B933) {
    guest::drift_fade_spawn_step(*this, guest::k11B798, gva::FxDriftFadeSpawnStep_11B933);
}
GUEST_FUNCTION(FxJitterTurnDriftStart_11BA51, 0x11BA51) {
    guest::jitter_turn_drift_start(*this, guest::k11BA51, gva::FxJitterTurnDriftStart_11BA51);
}
GUEST_FUNCTION(FxDriftFadeSpawnStep_11BBEC, 0x11BBEC) {
    guest::drift_fade_spawn_step(*this, guest::k11BA51, gva::FxDriftFadeSpawnStep_11BBEC);
}

GUEST_FUNCTION(FxJitterScaleTurnStart, 0x11BD0A) {
    using namespace guest;
    constexpr GuestVa self = gva::FxJitterScaleTurnStart;
    frame_enter();
    const GuestVa o = arg32(0);
    jitter_components(*this, o, kEmberFactorBase, self);
    fx::damp(*this, o, kEmberScale);
    fx::add_title_float(*this, o + fx::kChildVelY, kEmberLift);
    store32(o + kChildColour, load32(kEmberColour));
    store32(o + kChildSize, f32_bits(kEmberSize));
    fx::random_turn(*this, o, kEmberTurnSpread, kEmberTurn, self);
    store32(o + kChildFrame, kEmberRecord);
    fx::random_spin(*this, o, kEmberSpinSpread, kSpinBias, self);
    frame_leave();
    ret();
}

// An ember has no ground test.
GUEST_FUNCTION(FxScaleVerticalFadeStep, 0x11BE42) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::damp(*this, o, kEmberScale);
    fx::add_title_float(*this, o + fx::kChildVelY, kEmberLift);
    fx::alpha_by_age(o, kEmberAlpha, age);
    fx::add_title_float(*this, o + kChildSize, kEmberGrowth);
    if (age >= kEmberLimit) fx::mark_dead(*this, o, gva::FxScaleVerticalFadeStep);
    frame_leave();
    ret();
}
