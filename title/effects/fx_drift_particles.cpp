// The drifting particles: each frame the colour of their age, a size step, the velocity scaled by
// a factor and a constant drift added to one component, until their age limit; the spawning kind
// may release a copy by chance. The inits set the look, scale the velocity and add the drift.
// Beside them the drifting child of three instances, which cycles a strip of eight records and may
// release one copy at age 40, and the trail emitter, which leaves five copies of itself every
// frame. Each member with its own constants is a routine of its own over its family's body.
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

// --- The drifting child of three instances ----------------------------------------------------
struct DriftTrio {
    GuestVa drag, colours, drift;
};
constexpr GuestVa kTrioFrames = 0x231540, kTrioSecondScale = 0x23120C, kTrioSpinBias = 0x231F74,
                  kTrioGrowth = 0x23ECDC;
// The init's turn is a fixed angle, 80 degrees, in a random direction: no spread is drawn for it.
constexpr float kTrioTurn = 1.39626f, kTrioSize = 2.5f, kTrioSpinSpread = 6.0f;

void drift_trio_init(Routine& rt, const DriftTrio& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    call_cdecl(rt, gva::RandomDirectionVector, self, {o + kChildVel, float_arg(kTrioTurn)});
    fx::damp(rt, o, m.drag);
    fx::damp(rt, o, kTrioSecondScale);
    fx::colour_by_age(o, m.colours, 0);
    store32(o + kChildSize, f32_bits(kTrioSize));
    store32(o + kChildFrame, kTrioFrames);
    fx::random_spin(rt, o, kTrioSpinSpread, kTrioSpinBias, self);
    fx::add_title_float(rt, o + fx::kChildVelX, m.drift);
    frame_leave();
    ret();
}

// A new record of the strip every eight frames, wrapping after eight; one chance of a kind-4 copy
// at age 40 alone, so a child draws one value of the run-time's rand in its life.
void drift_trio_update(Routine& rt, const DriftTrio& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::damp(rt, o, m.drag);
    fx::colour_by_age(o, m.colours, age);
    fx::add_title_float(rt, o + kChildSize, kTrioGrowth);
    fx::strip_frame(o, kTrioFrames, (age / 8) & 7);
    fx::add_title_float(rt, o + fx::kChildVelX, m.drift);
    if (age == 40) fx::chance_clone(rt, o, 75.0f, 4, self);
    if (age >= 70) fx::mark_dead(rt, o, self);
    frame_leave();
    ret();
}

constexpr DriftTrio kTrio1{0x232090, 0x232FA8, 0x23ECD8}, kTrio2{0x23ECE4, 0x2330C8, 0x23ECE0},
    kTrio3{0x2312D4, 0x2331E8, 0x23ECE8};

// --- The trail emitter -----------------------------------------------------------------------------
constexpr GuestVa kTrailColours = 0x233470, kTrailRecord = 0x2334C4, kTrailTurn = 0x23ED10, kTrailFirstScale = 0x232274,
                  kTrailFactor = 0x232090, kTrailDrift = 0x231238, kTrailLateDrift = 0x231FCC, kTrailGrowth = 0x23EC90;
constexpr float kTrailSize = 1.5f, kTrailSpread = 0.0872664f;
constexpr uint32_t kTrailKind = 4, kTrailCopies = 5;

// The velocity step of every frame: the factor, then the x drift.
void trail_drift(Routine& rt, GuestVa o) {
    fx::damp(rt, o, kTrailFactor);
    fx::add_title_float(rt, o + fx::kChildVelX, kTrailDrift);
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

GUEST_FUNCTION(FxDriftTrioInit_11157D, 0x11157D) {
    guest::drift_trio_init(*this, guest::kTrio1, gva::FxDriftTrioInit_11157D);
}
GUEST_FUNCTION(FxDriftTrioInit_11173B, 0x11173B) {
    guest::drift_trio_init(*this, guest::kTrio2, gva::FxDriftTrioInit_11173B);
}
GUEST_FUNCTION(FxDriftTrioInit_1118F9, 0x1118F9) {
    guest::drift_trio_init(*this, guest::kTrio3, gva::FxDriftTrioInit_1118F9);
}
GUEST_FUNCTION(FxDriftTrioUpdate_111665, 0x111665) {
    guest::drift_trio_update(*this, guest::kTrio1, gva::FxDriftTrioUpdate_111665);
}
GUEST_FUNCTION(FxDriftTrioUpdate_111823, 0x111823) {
    guest::drift_trio_update(*this, guest::kTrio2, gva::FxDriftTrioUpdate_111823);
}
GUEST_FUNCTION(FxDriftTrioUpdate_1119E1, 0x1119E1) {
    guest::drift_trio_update(*this, guest::kTrio3, gva::FxDriftTrioUpdate_1119E1);
}

// The velocity is changed twice about the first five copies: they carry the first x drift and
// not the second.
GUEST_FUNCTION(FxTrailEmitterInit, 0x1121F5) {
    using namespace guest;
    constexpr GuestVa self = gva::FxTrailEmitterInit;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::colour_by_age(o, kTrailColours, 0);
    fx::random_turn(*this, o, kTrailSpread, kTrailTurn, self);
    store32(o + kChildSize, f32_bits(kTrailSize));
    store32(o + kChildFrame, kTrailRecord);
    fx::damp(*this, o, kTrailFirstScale);
    trail_drift(*this, o);
    fx::take_clones(*this, o, kTrailKind, kTrailCopies, self);
    fx::add_title_float(*this, o + fx::kChildVelX, kTrailLateDrift);
    frame_leave();
    ret();
}

// Five trail copies every frame, at age 15 one kind-5 and one kind-1 copy after them; the mark at
// 20 comes after that frame's copies.
GUEST_FUNCTION(FxTrailEmitterUpdate, 0x1122F5) {
    using namespace guest;
    constexpr GuestVa self = gva::FxTrailEmitterUpdate;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::colour_by_age(o, kTrailColours, age);
    fx::add_title_float(*this, o + kChildSize, kTrailGrowth);
    trail_drift(*this, o);
    fx::take_clones(*this, o, kTrailKind, kTrailCopies, self);
    if (age == 15) fx::take_clone(*this, o, 5, self);
    if (age == 15) fx::take_clone(*this, o, 1, self);
    if (age >= 20) fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}
