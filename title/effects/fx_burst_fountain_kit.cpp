// The trail emitter's kinds, the wide path burst kit and the second copy of the timed burst kit.
// The trail's kind 0 shrinks through eleven colours and leaves kind-1 copies by a quarter chance;
// its kind 1 is turned once and shrinks through 21 colours. The wide path burst throws up to 200
// children once a start, outward in random horizontal directions and strung back along the group's
// movement since its previous step; its kind 0 is pulled towards the point (0, 50, 0), sheds kind-1
// copies by an even chance while its speed measure reaches the threshold and ends below the ground
// or at age 15, sizing itself from a byte table; its kind 1 is jittered and damped and sizes itself
// likewise until age 20. The timed burst kit's second copy has the first one's design with its own
// data; its resting kind here plays a colour table.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kEmberColours = 0x238ACC, kEmberRecord = 0x238AF8, kEmberShrink = 0x2311DC;
constexpr float kEmberSize = 20.0f, kEmberChance = 25.0f;
constexpr uint32_t kEmberCopyKind = 1;
constexpr int32_t kEmberLimit = 10;

constexpr GuestVa kGlowColours = 0x238B08, kGlowRecord = 0x238B5C, kGlowTurnBase = 0x23ECAC;
constexpr float kGlowSize = 7.5f, kGlowTurn = 0.349066f;
constexpr fx::ResizeColourStep k122064{0x231F48, true, kGlowColours, 0, 20};

constexpr GuestVa kBurstOffset = 0x238B6C, kBurstVelocity = 0x2320E8, kBurstSpacing = 0x23EC8C,
                  kBurstFactorBase = 0x23EC88;
constexpr float kBurstFactorSpread = 1.5f;
constexpr int32_t kBurstChildren = 200;

constexpr GuestVa kPullDamping = 0x231F8C, kPullColours = 0x238B80, kPullRecord = 0x238BC0, kPullSpinBias = 0x2311C8,
                  kPullLift = 0x2324AC, kPullFactor = 0x23EC90, kFastThreshold = 0x23EC94, kPullSizes = 0x238BD0,
                  kPullSizeScale = 0x23EC98, kSizeBase = 0x2325D0;
constexpr float kPullSpin = 4.0f, kPullSize = 1.25f, kPullChance = 50.0f;
constexpr uint32_t kPullCopyKind = 1;
constexpr int32_t kPullLimit = 15;

constexpr GuestVa kFlakeFactorBase = 0x23120C, kFlakeDamping = 0x2312D4, kFlakeColours = 0x238BE0,
                  kFlakeRecord = 0x238C34, kFlakeSpinBias = 0x2311DC, kFlakeSizes = 0x238C44,
                  kFlakeSizeScale = 0x23EC9C;
constexpr float kFlakeFactorSpread = 0.25f, kFlakeSpin = 2.0f, kFlakeSize = 1.25f;
constexpr int32_t kFlakeLimit = 20;

constexpr fx::TimedBurstEmit k1227E5{0x238C5C, 20, 8, 1.0f};
constexpr fx::TiltSpinCopyStart k1228A0{1.0472f, 0x2312D4, 0x2320CC, 0x238C6C, 6.0f, 0x231210, 0x238C7C, 25.0f, 2};
constexpr GuestVa kRestColours = 0x238C80;
constexpr int32_t kRestLimit = 60;
constexpr fx::ScaleTiltJitterStart k122A71{0x232090, 0x23ED8C, 2.0944f, 0x238D74, 1.0f, 0x2311C8,
                                           0x238D88, 0x23120C, 0.1f, 0x2324AC, 4.0f};
}  // namespace
}  // namespace guest

// The copy is taken before the record is stored: it carries the record its maker was taken with.
GUEST_FUNCTION(FxSizeColourChanceStart, 0x121F70) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildSize, f32_bits(kEmberSize));
    fx::colour_by_age(o, kEmberColours, 0);
    fx::chance_clone(*this, o, kEmberChance, kEmberCopyKind, gva::FxSizeColourChanceStart);
    store32(o + kChildFrame, kEmberRecord);
    frame_leave();
    ret();
}

// The step at age 10 still colours and may copy before the mark.
GUEST_FUNCTION(FxShrinkColourChanceStep, 0x121FB4) {
    using namespace guest;
    constexpr GuestVa self = gva::FxShrinkColourChanceStep;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::sub_title_float(*this, o + kChildSize, kEmberShrink);
    fx::colour_by_age(o, kEmberColours, age);
    fx::chance_clone(*this, o, kEmberChance, kEmberCopyKind, self);
    if (age >= kEmberLimit) fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxSizeColourTurnStart, 0x122019) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildSize, f32_bits(kGlowSize));
    fx::colour_by_age(o, kGlowColours, 0);
    fx::random_turn(*this, o, kGlowTurn, kGlowTurnBase, gva::FxSizeColourTurnStart);
    store32(o + kChildFrame, kGlowRecord);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxResizeColourStep_122064, 0x122064) {
    guest::fx::resize_colour_step(*this, guest::k122064, gva::FxResizeColourStep_122064);
}

// Switched off before the first take: one burst a start. Each child: x the sine and z the cosine of
// a random angle, each scaled by a random factor (the y factor is drawn and dropped, which moves
// the generator all the same), no rise; placed at the position plus the title offset through the
// group's matrix, the k-th moved back by k spacings, and given the movement's share. The world
// position is recorded also when the pool gave nothing.
GUEST_FUNCTION(FxWidePathBurstEmit, 0x1220AA) {
    using namespace guest;
    constexpr GuestVa self = gva::FxWidePathBurstEmit;
    frame_enter(76);
    const fx::PathLocals l = fx::path_locals(cpu.ebp);
    const GuestVa move = cpu.ebp - 64, velocity = cpu.ebp - 76;
    const GuestVa group = arg32(0);
    call_cdecl(*this, gva::GetEffectWorldPos, self, {l.pos, l.world, group});
    fx::split_movement(*this, group, l.world, move, velocity, kBurstVelocity, l.step, kBurstSpacing);
    call_cdecl(*this, gva::Vec4Zero, self, {l.back});
    fx::switch_off(group);
    int32_t n = kBurstChildren;
    GuestVa child = call_cdecl(*this, gva::TakePoolObjectOrSteal, self);
    while (child != 0) {
        const uint32_t r = call_cdecl(*this, gva::NextRandom, self);
        call_cdecl(*this, gva::SinCosInt, self, {r, child + fx::kChildVelZ});
        fstp_f32(child + fx::kChildVelX);
        fx::scale_by_jitter(*this, child + fx::kChildVelX, kBurstFactorBase, kBurstFactorSpread, self);
        call_cdecl(*this, gva::RandomSpread, self, {float_arg(kBurstFactorSpread)});
        fpop();
        fx::scale_by_jitter(*this, child + fx::kChildVelZ, kBurstFactorBase, kBurstFactorSpread, self);
        store32(child + fx::kChildVelY, f32_bits(0.0f));
        for (uint32_t c = 0; c < 12; c += 4) {
            fld_f32(l.pos + c);
            fadd(K(kBurstOffset + c));
            fstp_f32(child + kChildPos + c);
        }
        fx::transform_by_group(*this, child, group, self);
        fx::step_back(*this, child, l.back, l.step);
        fx::add_to_velocity(*this, child, velocity);
        store8(child + kChildKind, 0);
        if (--n <= 0) break;
        child = call_cdecl(*this, gva::TakePoolObjectOrSteal, self);
    }
    fx::record_world(group, l.world);
    frame_leave();
    ret();
}

// The chance is drawn only while the speed measure reaches the threshold; the copy carries the
// colour but not yet the record, spin, size, lift or pull.
GUEST_FUNCTION(FxPullSpinStart, 0x122337) {
    using namespace guest;
    constexpr GuestVa self = gva::FxPullSpinStart;
    frame_enter(12);
    const GuestVa o = arg32(0), l = cpu.ebp - 12;
    fx::damp(*this, o, kPullDamping);
    fx::colour_by_age(o, kPullColours, 0);
    if (fx::speed_reaches(*this, o, kFastThreshold)) fx::chance_clone(*this, o, kPullChance, kPullCopyKind, self);
    store32(o + kChildFrame, kPullRecord);
    fx::random_spin(*this, o, kPullSpin, kPullSpinBias, self);
    store32(o + kChildSize, f32_bits(kPullSize));
    fx::add_title_float(*this, o + fx::kChildVelY, kPullLift);
    fx::pull_to_centre(*this, o, kPullFactor, l, self);
    frame_leave();
    ret();
}

// Below the ground the child goes with its damping and colour only: no copy, size, lift or pull.
GUEST_FUNCTION(FxPullFloorStep, 0x1224AC) {
    using namespace guest;
    constexpr GuestVa self = gva::FxPullFloorStep;
    frame_enter(16);
    const GuestVa o = arg32(0), l = cpu.ebp - 12, ground = fx::keep_ground(cpu.ebp - 16);
    const int32_t age = fx::age_of(o);
    fx::damp(*this, o, kPullDamping);
    fx::colour_by_age(o, kPullColours, age);
    if (fx::below_ground(*this, o, ground)) {
        fx::mark_dead(*this, o, self);
    } else {
        if (fx::speed_reaches(*this, o, kFastThreshold)) fx::chance_clone(*this, o, kPullChance, kPullCopyKind, self);
        fx::size_by_age(*this, o, kSizeBase, kPullSizeScale, kPullSizes, age);
        fx::add_title_float(*this, o + fx::kChildVelY, kPullLift);
        fx::pull_to_centre(*this, o, kPullFactor, l, self);
        if (age >= kPullLimit) fx::mark_dead(*this, o, self);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxJitterSpinStart, 0x122652) {
    using namespace guest;
    constexpr GuestVa self = gva::FxJitterSpinStart;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::jitter_velocity(*this, o, kFlakeFactorBase, kFlakeFactorSpread, self);
    fx::damp(*this, o, kFlakeDamping);
    fx::colour_by_age(o, kFlakeColours, 0);
    store32(o + kChildFrame, kFlakeRecord);
    fx::random_spin(*this, o, kFlakeSpin, kFlakeSpinBias, self);
    store32(o + kChildSize, f32_bits(kFlakeSize));
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxDampColourSizeStep, 0x122751) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::damp(*this, o, kFlakeDamping);
    fx::colour_by_age(o, kFlakeColours, age);
    fx::size_by_age(*this, o, kSizeBase, kFlakeSizeScale, kFlakeSizes, age);
    if (age >= kFlakeLimit) fx::mark_dead(*this, o, gva::FxDampColourSizeStep);
    frame_leave();
    ret();
}

// The timed burst kit's second copy.
GUEST_FUNCTION(FxTimedBurstEmit_1227E5, 0x1227E5) {
    guest::fx::timed_burst_emit(*this, guest::k1227E5, gva::FxTimedBurstEmit_1227E5);
}
GUEST_FUNCTION(FxTiltSpinCopyStart_1228A0, 0x1228A0) {
    guest::fx::tilt_spin_copy_start(*this, guest::k1228A0, gva::FxTiltSpinCopyStart_1228A0);
}
GUEST_FUNCTION(FxFallToFloorStep_122969, 0x122969) {
    guest::fx::fall_to_floor_step(*this, 0x2312D4, 0x2320CC, 1, 80, gva::FxFallToFloorStep_122969);
}
GUEST_FUNCTION(FxStopColourStart_122A14, 0x122A14) {
    guest::fx::stop_colour_start(*this, guest::kRestColours, gva::FxStopColourStart_122A14);
}

// The resting kind of this copy plays a colour table rather than an alpha one.
GUEST_FUNCTION(FxColourLifeStep_122A3D, 0x122A3D) {
    guest::fx::colour_life_step(*this, guest::kRestColours, guest::kRestLimit, gva::FxColourLifeStep_122A3D);
}

GUEST_FUNCTION(FxScaleTiltJitterStart_122A71, 0x122A71) {
    guest::fx::scale_tilt_jitter_start(*this, guest::k122A71, gva::FxScaleTiltJitterStart_122A71);
}
