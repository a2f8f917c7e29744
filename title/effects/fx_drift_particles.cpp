// The drifting particles: each frame the colour of their age, a size step, the velocity scaled by
// a factor and a constant drift added to one component, until their age limit; the spawning kind
// may release a copy by chance. The inits set the look, scale the velocity and add the drift.
// Each member with its own constants is a routine of its own over its family's body.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kDriftX = 0x2324AC, kSpawnColours = 0x2334D8, kSpawnRecord = 0x233554, kSpawnFirstScale = 0x2320E8,
                  kSpawnFactor = 0x23ED08, kSpawnTurn = 0x23ECA0, kFadeColours = 0x233568, kFadeRecord = 0x2335BC,
                  kFadeFactor = 0x232090, kFadeGrowth = 0x23ED18;
constexpr float kSpawnSize = 1.5f, kFadeSize = 2.5f, kSpawnSpread = 0.0872664f;

struct DriftSpawn {
    GuestVa colours, growth, factor;
    uint32_t drift_field;  // +16 or +20
    GuestVa drift;
    int32_t chance_age;  // -1: a chance in every call
    float percent;
    uint32_t kind;
    int32_t limit;
};

void drift_spawn_update(Routine& rt, const DriftSpawn& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::colour_by_age(o, m.colours, age);
    fx::add_title_float(rt, o + kChildSize, m.growth);
    fx::damp(rt, o, m.factor);
    fx::add_title_float(rt, o + m.drift_field, m.drift);
    if (m.chance_age < 0 || age == m.chance_age) fx::chance_clone(rt, o, m.percent, m.kind, self);
    if (age >= m.limit) fx::mark_dead(rt, o, self);
    frame_leave();
    ret();
}

// The plain drift's velocity step, which its init and its update both take.
void fade_drift(Routine& rt, GuestVa o) {
    fx::damp(rt, o, kFadeFactor);
    fx::add_title_float(rt, o + fx::kChildVelX, kDriftX);
}

constexpr DriftSpawn k11249F{kSpawnColours, 0x23ED14, kSpawnFactor, fx::kChildVelX, kDriftX, 20, 10.0f, 1, 30},
    k115F35{0x234798, 0x23EDE4, 0x23ECF4, fx::kChildVelY, 0x23EDD0, -1, 50.0f, 4, 20};
}  // namespace
}  // namespace guest

// Two scales before the turn (which keeps the length), the x drift last.
GUEST_FUNCTION(FxDriftSpawnInit, 0x1123CA) {
    using namespace guest;
    constexpr GuestVa self = gva::FxDriftSpawnInit;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildColour, load32(kSpawnColours));
    store32(o + kChildSize, f32_bits(kSpawnSize));
    store32(o + kChildFrame, kSpawnRecord);
    fx::damp(*this, o, kSpawnFirstScale);
    fx::damp(*this, o, kSpawnFactor);
    fx::random_turn(*this, o, kSpawnSpread, kSpawnTurn, self);
    fx::add_title_float(*this, o + fx::kChildVelX, kDriftX);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxDriftSpawnUpdate_11249F, 0x11249F) {
    guest::drift_spawn_update(*this, guest::k11249F, gva::FxDriftSpawnUpdate_11249F);
}
GUEST_FUNCTION(FxDriftSpawnUpdate_115F35, 0x115F35) {
    guest::drift_spawn_update(*this, guest::k115F35, gva::FxDriftSpawnUpdate_115F35);
}

GUEST_FUNCTION(FxDriftFadeInit, 0x112558) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildColour, load32(kFadeColours));
    store32(o + kChildSize, f32_bits(kFadeSize));
    store32(o + kChildFrame, kFadeRecord);
    fade_drift(*this, o);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxDriftFadeUpdate, 0x1125CB) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::colour_by_age(o, kFadeColours, age);
    fx::add_title_float(*this, o + kChildSize, kFadeGrowth);
    fade_drift(*this, o);
    if (age >= 20) fx::mark_dead(*this, o, gva::FxDriftFadeUpdate);
    frame_leave();
    ret();
}
