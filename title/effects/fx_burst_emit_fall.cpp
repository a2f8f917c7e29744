// The burst emitter and its falling particles: the group routine throws eight children of kind 0
// from the group's position on each of the first twenty steps after a start, moving by three title
// words with a random lift; two inits scale, lift and turn a child's velocity within a cone and
// give it a spin and a colour (one of them splits it into two kind-1 copies by an even chance);
// the falling update in two members drags and pulls a child down until it passes below the ground,
// where it leaves a kind-2 copy at the ground height, or reaches its age limit; and an update that
// takes colour and size from tables by age until age 20.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kEmitVelocity = 0x2328C4;
constexpr uint32_t kEmitSteps = 20;
constexpr int32_t kEmitChildren = 8;
constexpr float kEmitLiftSpread = 1.0f, kEmitSize = 3.0f;

constexpr GuestVa kAgeDamping = 0x2312D4, kAgeColours = 0x232848, kAgeSizes = 0x2328AC, kAgeSizeScale = 0x23EC9C,
                  kAgeSizeBase = 0x2325D0;
constexpr int32_t kAgeLast = 20;

// A cone init's constants; split_chance 0: no split.
struct ScatterInit {
    GuestVa record, damping, lift;
    float turn_spread;
    GuestVa colour;
    float split_chance;
};
constexpr GuestVa kSpinBias = 0x231210;
constexpr float kSpinSpread = 6.0f;
constexpr uint32_t kSplitKind = 1, kSplitCopies = 2;

void scatter_init(Routine& rt, const ScatterInit& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, m.record);
    fx::damp(rt, o, m.damping);
    fx::add_title_float(rt, o + fx::kChildVelY, m.lift);
    fx::random_turn(rt, o, m.turn_spread, 0, self);
    fx::random_spin(rt, o, kSpinSpread, kSpinBias, self);
    if (m.split_chance != 0 && fx::chance(rt, m.split_chance, self))
        fx::take_clones(rt, o, kSplitKind, kSplitCopies, self);
    store32(o + kChildColour, load32(m.colour));
    frame_leave();
    ret();
}

struct FallToFloor {
    GuestVa drag, gravity;
    int32_t limit;
};
constexpr uint32_t kFloorKind = 2;

// The ground test comes before the age: a child below the ground at its limit age still leaves
// its copy.
void fall_to_floor_update(Routine& rt, const FallToFloor& m, GuestVa self) {
    frame_enter(4);
    const GuestVa o = arg32(0), ground = fx::keep_ground(cpu.ebp - 4);
    const int32_t age = fx::age_of(o);
    fx::damp(rt, o, m.drag);
    fx::add_title_float(rt, o + fx::kChildVelY, m.gravity);
    if (!fx::rest_below_ground(rt, o, kFloorKind, ground, self) && age >= m.limit) fx::mark_dead(rt, o, self);
    frame_leave();
    ret();
}

constexpr ScatterInit kSplit{0x2328D4, 0x2320D0, 0x2320CC, 0.698131f, 0x2328E4, 50.0f},
    kWide{0x2328E8, 0x2312D4, 0x232140, 2.0944f, 0x2328F8, 0};
// The first member shares its drag and gravity with the split init, the second with the wide one.
constexpr FallToFloor k110B10{kSplit.damping, kSplit.lift, 80}, k110C65{kWide.damping, kWide.lift, 60};
}  // namespace
}  // namespace guest

// The counter (unsigned) is tested before the children are thrown: the call that sees 20 switches
// the group off and still throws its eight.
GUEST_FUNCTION(FxBurstEmitGroup, 0x11096A) {
    using namespace guest;
    constexpr GuestVa self = gva::FxBurstEmitGroup;
    frame_enter(12);
    const GuestVa pos = cpu.ebp - 12;
    const GuestVa group = fx::group_pos(*this, pos, self);
    if (load32(group + kGroupTicks) >= kEmitSteps) fx::switch_off(group);
    int32_t n = kEmitChildren;
    GuestVa child = call_cdecl(*this, gva::TakePoolObjectOrSteal, self);
    while (child != 0) {
        for (uint32_t c = 0; c < 12; c += 4) store32(child + kChildVel + c, load32(kEmitVelocity + c));
        call_cdecl(*this, gva::RandomSpread, self, {float_arg(kEmitLiftSpread)});
        fadd(loadf32(child + fx::kChildVelY));
        fstp_f32(child + fx::kChildVelY);
        fx::place_at(*this, child, group, pos, self);
        store8(child + kChildKind, 0);
        store32(child + kChildSize, f32_bits(kEmitSize));
        if (--n < 1) break;
        child = call_cdecl(*this, gva::TakePoolObjectOrSteal, self);
    }
    frame_leave();
    ret();
}

// At age 20 the colour and size of entry 20 are still written before the mark.
GUEST_FUNCTION(FxAgeTableUpdate, 0x1108D6) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::damp(*this, o, kAgeDamping);
    fx::colour_by_age(o, kAgeColours, age);
    fx::size_by_age(*this, o, kAgeSizeBase, kAgeSizeScale, kAgeSizes, age);
    if (age >= kAgeLast) fx::mark_dead(*this, o, gva::FxAgeTableUpdate);
    frame_leave();
    ret();
}

// The two copies carry the record, the turned velocity and the spin, not yet the colour.
GUEST_FUNCTION(FxScatterInitSplit, 0x110A45) { guest::scatter_init(*this, guest::kSplit, gva::FxScatterInitSplit); }
GUEST_FUNCTION(FxScatterInit, 0x110BBB) { guest::scatter_init(*this, guest::kWide, gva::FxScatterInit); }

GUEST_FUNCTION(FxFallToFloorUpdate_110B10, 0x110B10) {
    guest::fall_to_floor_update(*this, guest::k110B10, gva::FxFallToFloorUpdate_110B10);
}
GUEST_FUNCTION(FxFallToFloorUpdate_110C65, 0x110C65) {
    guest::fall_to_floor_update(*this, guest::k110C65, gva::FxFallToFloorUpdate_110C65);
}
