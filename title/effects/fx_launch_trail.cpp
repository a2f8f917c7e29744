// The head particle of the firework kits: launched by the kit's one-shot group routine, it flies
// under damping with the title's pull added to its velocity every frame, leaves three trail
// clones in each frame its speed measure reaches the kit's threshold (its first frame included),
// and at age 100 releases its burst clones and dies. The init gives it its record, colour, size
// and a random spin; the updates let it grow, and one of them takes a colour byte by age.
#include <cstdint>

#include "host/core/translated.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kHeadDamping = 0x23EDC8, kHeadGrowth = 0x231238;
constexpr uint32_t kTrailClones = 3, kBurstAge = 100, kBurstKind = 1, kShowerKind = 3, kShowerClones = 50;
constexpr uint32_t kHeadTrailKind = 5;

// The title floats a member adds to vx, vy and vz, in that order (0: none).
struct Offsets {
    GuestVa x, y, z;
};

void add_offsets(Routine& rt, GuestVa o, const Offsets& d) {
    if (d.x != 0) fx::add_title_float(rt, o + fx::kChildVelX, d.x);
    if (d.y != 0) fx::add_title_float(rt, o + fx::kChildVelY, d.y);
    if (d.z != 0) fx::add_title_float(rt, o + fx::kChildVelZ, d.z);
}

struct TrailInit {
    GuestVa record, colour;
    float size;
    Offsets offsets;
    float spin_spread;
    GuestVa spin_bias, threshold;
    uint32_t trail_kind;
};

void launch_trail_init(Routine& rt, const TrailInit& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, m.record);
    store32(o + kChildColour, load32(m.colour));
    store32(o + kChildSize, f32_bits(m.size));
    add_offsets(rt, o, m.offsets);
    fx::damp(rt, o, kHeadDamping);
    fx::random_spin(rt, o, m.spin_spread, m.spin_bias, self);
    if (fx::speed_reaches(rt, o, m.threshold)) fx::take_clones(rt, o, m.trail_kind, kTrailClones, self);
    frame_leave();
    ret();
}

struct TrailUpdate {
    bool blue_by_age;  // the blue byte from the table below, one byte an age
    Offsets offsets;
    bool single_burst;  // one burst clone taken alone, else two
    GuestVa threshold;
    bool shower;  // 50 clones of kind 3 after the trail at the burst
};
constexpr GuestVa kBlueByAge = 0x234810;

void launch_trail_update(Routine& rt, const TrailUpdate& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    if (m.blue_by_age) fx::colour_byte_by_age(o, fx::kChildBlue, kBlueByAge, age);
    fx::add_title_float(rt, o + kChildSize, kHeadGrowth);
    add_offsets(rt, o, m.offsets);
    fx::damp(rt, o, kHeadDamping);
    if (age == static_cast<int32_t>(kBurstAge)) {
        if (m.single_burst)
            fx::take_clone(rt, o, kBurstKind, self);
        else
            fx::take_clones(rt, o, kBurstKind, 2, self);
    }
    if (fx::speed_reaches(rt, o, m.threshold)) fx::take_clones(rt, o, kHeadTrailKind, kTrailClones, self);
    if (m.shower && age == static_cast<int32_t>(kBurstAge)) fx::take_clones(rt, o, kShowerKind, kShowerClones, self);
    if (age >= static_cast<int32_t>(kBurstAge)) fx::mark_dead(rt, o, self);
    frame_leave();
    ret();
}

// The pulls added to the velocity: the side pull, the lift, and the skewed pull of effect B.
constexpr GuestVa kSidePull = 0x2324AC, kLift = 0x231284, kSkewPull = 0x23EDE8;
constexpr GuestVa kSpinBias = 0x231280, kThreshold = 0x23EDC4, kThresholdF = 0x23EE1C, kSpinBiasF = 0x2311DC;

constexpr TrailInit k11573F{0x234528, 0x234538, 10.0f, {kSidePull, kLift, 0}, 2.0f, kSpinBias, kThreshold, 5};
constexpr TrailInit k116078{0x2347FC, 0x23480C, 10.0f, {kSkewPull, kLift, kSkewPull}, 2.0f, kSpinBias, kThreshold, 5};
constexpr TrailInit k116AF2{0x234B74, 0x234B88, 5.0f, {0, kLift, kSidePull}, 2.0f, kSpinBias, kThreshold, 1};
constexpr TrailInit k117F6C{0x2353B4, 0x2353C8, 5.0f, {kSidePull, kLift, 0}, 2.0f, kSpinBias, kThreshold, 1};
constexpr TrailInit k11875F{0x2357AC, 0x2357BC, 5.0f, {kSidePull, kLift, 0}, 1.0f, kSpinBiasF, kThresholdF, 5};

constexpr TrailUpdate k11582C{false, {kSidePull, kLift, 0}, false, kThreshold, false};
constexpr TrailUpdate k116177{true, {kSkewPull, kLift, kSkewPull}, true, kThreshold, true};
constexpr TrailUpdate k11884C{false, {kSidePull, kLift, 0}, true, kThresholdF, false};
}  // namespace
}  // namespace guest

GUEST_FUNCTION(FxLaunchTrailInit_11573F, 0x11573F) {
    guest::launch_trail_init(*this, guest::k11573F, gva::FxLaunchTrailInit_11573F);
}
GUEST_FUNCTION(FxLaunchTrailInit_116078, 0x116078) {
    guest::launch_trail_init(*this, guest::k116078, gva::FxLaunchTrailInit_116078);
}
GUEST_FUNCTION(FxLaunchTrailInit_116AF2, 0x116AF2) {
    guest::launch_trail_init(*this, guest::k116AF2, gva::FxLaunchTrailInit_116AF2);
}
GUEST_FUNCTION(FxLaunchTrailInit_117F6C, 0x117F6C) {
    guest::launch_trail_init(*this, guest::k117F6C, gva::FxLaunchTrailInit_117F6C);
}
GUEST_FUNCTION(FxLaunchTrailInit_11875F, 0x11875F) {
    guest::launch_trail_init(*this, guest::k11875F, gva::FxLaunchTrailInit_11875F);
}

GUEST_FUNCTION(FxLaunchTrailUpdate_11582C, 0x11582C) {
    guest::launch_trail_update(*this, guest::k11582C, gva::FxLaunchTrailUpdate_11582C);
}
GUEST_FUNCTION(FxLaunchTrailUpdate_116177, 0x116177) {
    guest::launch_trail_update(*this, guest::k116177, gva::FxLaunchTrailUpdate_116177);
}
GUEST_FUNCTION(FxLaunchTrailUpdate_11884C, 0x11884C) {
    guest::launch_trail_update(*this, guest::k11884C, gva::FxLaunchTrailUpdate_11884C);
}
