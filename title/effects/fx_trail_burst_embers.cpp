// The trail burst, its embers and the trail fill. The burst throws up to 200 children of kind 0
// once a start, each on a random bearing in the x-z plane with its own speed factors, given a
// share of the group's movement since its recorded position and strung back along that movement,
// the n-th n steps behind an offset of the group's position. The embers drag, colour by age, are
// lifted and pulled toward the point (0, 50, 0), shed a kind-1 copy by an even chance while their
// speed measure reaches a threshold, and end at age 15 or below the ground; the shed copies'
// init scatters the velocity they inherit. The trail fill lays two children a step on the stretch
// the group moved since the previous step and never switches its group off.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr int32_t kBurstChildren = 200;
constexpr GuestVa kBurstInherit = 0x2320E8, kBurstStep = 0x23EC8C, kBurstSpeedBase = 0x23EC88,
                  kBurstOffset = 0x2327D4;
constexpr float kBurstSpeedSpread = 1.5f;

constexpr GuestVa kEmberDrag = 0x231F8C, kEmberColours = 0x2327E8, kEmberThreshold = 0x23EC94,
                  kEmberSpinBias = 0x2311C8, kEmberLift = 0x2324AC, kEmberPull = 0x23EC90, kEmberSizeBase = 0x2325D0,
                  kEmberSizeScale = 0x23EC98, kEmberSizes = 0x232838;
constexpr uint32_t kEmberRecord = 0x232828, kShedKind = 1;
constexpr float kEmberSize = 1.25f, kEmberSpinSpread = 4.0f, kShedChance = 50.0f;
constexpr int32_t kEmberLast = 15;

constexpr GuestVa kSparkFactorBase = 0x23120C, kSparkDamping = 0x2312D4, kSparkColour = 0x232848,
                  kSparkSpinBias = 0x2311DC;
constexpr uint32_t kSparkRecord = 0x23289C;
constexpr float kSparkFactorSpread = 0.25f, kSparkSpinSpread = 2.0f;

constexpr GuestVa kFillVelocity = 0x232954;
constexpr int32_t kFillChildren = 2;
constexpr float kFillFraction = 0.5f;

// out := a - b, component by component.
void sub_vec3(Routine& rt, GuestVa out, GuestVa a, GuestVa b) {
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 12; c += 4) {
        rt.fld_f32(a + c);
        rt.fsub(loadf32(b + c));
        rt.fstp_f32(out + c);
    }
}
// out := v x F[k], component by component.
void scale_vec3(Routine& rt, GuestVa out, GuestVa v, GuestVa k) {
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 12; c += 4) {
        rt.fld_f32(v + c);
        rt.fmul(K(k));
        rt.fstp_f32(out + c);
    }
}
// The speed measure reaching the threshold decides whether the chance is drawn at all.
void ember_shed(Routine& rt, GuestVa o, GuestVa self) {
    if (fx::speed_reaches(rt, o, kEmberThreshold)) fx::chance_clone(rt, o, kShedChance, kShedKind, self);
}
// The lift, then the pull: the unit vector from the ember toward (0, 50, 0) (zero at the point
// itself) times F[kEmberPull], added to the velocity.
void ember_lift_pull(Routine& rt, GuestVa o, GuestVa toward, GuestVa self) {
    fx::add_title_float(rt, o + fx::kChildVelY, kEmberLift);
    fx::pull_to_centre(rt, o, kEmberPull, toward, self);
}
}  // namespace
}  // namespace guest

// Switched off before the first take: one burst a start. The y speed factor is drawn and its
// product stored, then the y velocity is set to 0; the offset is added in the group's frame before
// the matrix, the steps back and the inherited velocity (world quantities) after it.
GUEST_FUNCTION(FxTrailBurstGroup, 0x11022F) {
    using namespace guest;
    constexpr GuestVa self = gva::FxTrailBurstGroup;
    frame_enter(76);
    const GuestVa pos = cpu.ebp - 12, world = cpu.ebp - 24, moved = cpu.ebp - 36, inherit = cpu.ebp - 48,
                  step = cpu.ebp - 60, back = cpu.ebp - 76;
    const GuestVa group = arg32(0);
    call_cdecl(*this, gva::GetEffectWorldPos, self, {pos, world, group});
    sub_vec3(*this, moved, world, group + kGroupCurrent);
    scale_vec3(*this, inherit, moved, kBurstInherit);
    scale_vec3(*this, step, moved, kBurstStep);
    call_cdecl(*this, gva::Vec4Zero, self, {back});
    fx::switch_off(group);
    int32_t n = kBurstChildren;
    GuestVa child = call_cdecl(*this, gva::TakePoolObjectOrSteal, self);
    while (child != 0) {
        const uint32_t bearing = call_cdecl(*this, gva::NextRandom, self);
        push32(child + fx::kChildVelZ);
        push32(bearing);
        call(gva::SinCosInt, self);
        pop_args(8);
        fstp_f32(child + fx::kChildVelX);
#pragma GCC unroll 3
        for (uint32_t c = 0; c < 12; c += 4)
            fx::scale_by_jitter(*this, child + kChildVel + c, kBurstSpeedBase, kBurstSpeedSpread, self);
        store32(child + fx::kChildVelY, 0);
        fx::place_at_offset(*this, child, group, pos, kBurstOffset, self);
        fx::step_back(*this, child, back, step);
        fx::add_to_velocity(*this, child, inherit);
        store8(child + kChildKind, 0);
        if (--n < 1) break;
        child = call_cdecl(*this, gva::TakePoolObjectOrSteal, self);
    }
    fx::record_world(group, world);
    frame_leave();
    ret();
}

// The shed copy carries the dragged velocity, before the lift and the pull.
GUEST_FUNCTION(FxEmberInit, 0x1104BC) {
    using namespace guest;
    constexpr GuestVa self = gva::FxEmberInit;
    frame_enter(12);
    const GuestVa o = arg32(0), toward = cpu.ebp - 12;
    fx::damp(*this, o, kEmberDrag);
    fx::colour_by_age(o, kEmberColours, 0);
    ember_shed(*this, o, self);
    store32(o + kChildFrame, kEmberRecord);
    fx::random_spin(*this, o, kEmberSpinSpread, kEmberSpinBias, self);
    store32(o + kChildSize, f32_bits(kEmberSize));
    ember_lift_pull(*this, o, toward, self);
    frame_leave();
    ret();
}

// Below the ground the ember only takes its mark, after the drag and the colour of its age.
GUEST_FUNCTION(FxEmberUpdate, 0x110631) {
    using namespace guest;
    constexpr GuestVa self = gva::FxEmberUpdate;
    frame_enter(16);
    const GuestVa o = arg32(0), toward = cpu.ebp - 12, ground = fx::keep_ground(cpu.ebp - 16);
    const int32_t age = fx::age_of(o);
    fx::damp(*this, o, kEmberDrag);
    fx::colour_by_age(o, kEmberColours, age);
    if (fx::below_ground(*this, o, ground)) {
        fx::mark_dead(*this, o, self);
    } else {
        ember_shed(*this, o, self);
        fx::size_by_age(*this, o, kEmberSizeBase, kEmberSizeScale, kEmberSizes, age);
        ember_lift_pull(*this, o, toward, self);
        if (age >= kEmberLast) fx::mark_dead(*this, o, self);
    }
    frame_leave();
    ret();
}

// Draws x, y, z factors, then the spin.
GUEST_FUNCTION(FxEmberSparkInit, 0x1107D7) {
    using namespace guest;
    constexpr GuestVa self = gva::FxEmberSparkInit;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::jitter_velocity(*this, o, kSparkFactorBase, kSparkFactorSpread, self);
    fx::damp(*this, o, kSparkDamping);
    store32(o + kChildColour, load32(kSparkColour));
    store32(o + kChildFrame, kSparkRecord);
    fx::random_spin(*this, o, kSparkSpinSpread, kSparkSpinBias, self);
    store32(o + kChildSize, f32_bits(kEmberSize));
    frame_leave();
    ret();
}

// Half and the whole of the way back to the previous world position; the position is recorded also
// when the pool gave nothing.
GUEST_FUNCTION(FxTrailFillGroup, 0x110D6C) {
    using namespace guest;
    constexpr GuestVa self = gva::FxTrailFillGroup;
    frame_enter(52);
    const fx::PathLocals l = fx::path_locals(cpu.ebp);
    const GuestVa group = arg32(0);
    call_cdecl(*this, gva::GetEffectWorldPos, self, {l.pos, l.world, group});
    call_cdecl(*this, gva::Vec3SubScale, self, {l.step, l.world, group + kGroupCurrent, float_arg(kFillFraction)});
    call_cdecl(*this, gva::Vec4Zero, self, {l.back});
    int32_t n = kFillChildren;
    GuestVa child = call_cdecl(*this, gva::TakePoolObjectOrSteal, self);
    while (child != 0) {
        fx::place_launched(*this, child, group, l.pos, kFillVelocity, self);
        fx::step_back(*this, child, l.back, l.step);
        store8(child + kChildKind, 0);
        if (--n < 1) break;
        child = call_cdecl(*this, gva::TakePoolObjectOrSteal, self);
    }
    fx::record_world(group, l.world);
    frame_leave();
    ret();
}
