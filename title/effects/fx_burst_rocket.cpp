// The rocket-like kinds of the kits: constant accelerations and a damping act on the velocity
// every frame, and while the speed measure reaches the kits' threshold the particle leaves three
// exhaust copies of itself. The burst rockets colour and grow by age and burst into a hundred
// kind-3 copies at age 80 before their end at 100; the kick init gives a particle its record,
// size, a kick on all three axes and a random spin; the damped spawner grows, leaves one kind-1
// copy at age 100 and ends there.
#include <cstdint>

#include "host/core/translated.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kRocketDamping = 0x23EDC8, kRocketThreshold = 0x23EDC4, kPull = 0x231284, kSideDrift = 0x2324AC,
                  kKick = 0x23EC8C;
constexpr uint32_t kExhaustClones = 3;

// The exhaust: three copies of `kind` when the speed measure reaches the threshold (a NaN
// measure takes none).
void exhaust(Routine& rt, GuestVa o, uint32_t kind, GuestVa self) {
    if (fx::speed_reaches(rt, o, kRocketThreshold)) fx::take_clones(rt, o, kind, kExhaustClones, self);
}

// The kick of every frame of the spawner and of the kick init: x and z by F[kKick], y by the
// pull, then the damping.
void kick(Routine& rt, GuestVa o) {
    fx::add_title_float(rt, o + fx::kChildVelX, kKick);
    fx::add_title_float(rt, o + fx::kChildVelY, kPull);
    fx::add_title_float(rt, o + fx::kChildVelZ, kKick);
    fx::damp(rt, o, kRocketDamping);
}

struct BurstRocket {
    GuestVa colours;
    // The two accelerations in turn: a velocity component and the title float added to it.
    uint32_t first;
    GuestVa first_by;
    uint32_t second;
    GuestVa second_by;
};
constexpr GuestVa kRocketGrowth = 0x23ECD8;

// At age 80 the exhaust comes first, so a fast rocket's hundred kind-3 copies lie before its
// three kind-1 copies in list order.
void burst_rocket_update(Routine& rt, const BurstRocket& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::colour_by_age(o, m.colours, age);
    fx::add_title_float(rt, o + kChildSize, kRocketGrowth);
    fx::add_title_float(rt, o + m.first, m.first_by);
    fx::add_title_float(rt, o + m.second, m.second_by);
    fx::damp(rt, o, kRocketDamping);
    exhaust(rt, o, 1, self);
    if (age == 80) fx::take_clones(rt, o, 3, 100, self);
    if (age >= 100) fx::mark_dead(rt, o, self);
    frame_leave();
    ret();
}

constexpr BurstRocket k116BDF{0x234B88, fx::kChildVelY, kPull, fx::kChildVelZ, kSideDrift},
    k118059{0x2353C8, fx::kChildVelX, kSideDrift, fx::kChildVelY, kPull};

constexpr GuestVa kKickRecord = 0x234F7C, kKickSpinBias = 0x231280, kSpawnerGrowth = 0x23EC90;
constexpr float kKickSize = 7.5f, kKickSpinSpread = 2.0f;
}  // namespace
}  // namespace guest

GUEST_FUNCTION(FxBurstRocketUpdate_116BDF, 0x116BDF) {
    guest::burst_rocket_update(*this, guest::k116BDF, gva::FxBurstRocketUpdate_116BDF);
}
GUEST_FUNCTION(FxBurstRocketUpdate_118059, 0x118059) {
    guest::burst_rocket_update(*this, guest::k118059, gva::FxBurstRocketUpdate_118059);
}

// No colour: the particle keeps the colour word it was copied with.
GUEST_FUNCTION(FxLaunchKickInit, 0x1172F0) {
    using namespace guest;
    constexpr GuestVa self = gva::FxLaunchKickInit;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, kKickRecord);
    store32(o + kChildSize, f32_bits(kKickSize));
    kick(*this, o);
    fx::random_spin(*this, o, kKickSpinSpread, kKickSpinBias, self);
    exhaust(*this, o, 5, self);
    frame_leave();
    ret();
}

// At age 100 the kind-1 copy, the exhaust and the mark in one call: the copies take the mark
// byte before it is set, so they live on.
GUEST_FUNCTION(FxDampedSpawnerUpdate, 0x1173E3) {
    using namespace guest;
    constexpr GuestVa self = gva::FxDampedSpawnerUpdate;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::add_title_float(*this, o + kChildSize, kSpawnerGrowth);
    kick(*this, o);
    if (age == 100) fx::take_clone(*this, o, 1, self);
    exhaust(*this, o, 5, self);
    if (age >= 100) fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}
