// The flat path burst: once a start, the group routine throws up to 50 children of kind 0 outward
// in random horizontal directions, strung back along the way the group's world position moved
// since the position it last recorded (the k-th child k fiftieths of that movement back, so the
// fiftieth lies on the recorded position), and records the new world position. The children turn
// slightly, spin, fall and fade; below the ground they leave a resting kind-1 copy (the still
// colour kind with its alpha table life) and end, else they end at age 40.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr uint32_t kBurstChildren = 50;
constexpr float kPathStep = 0.02f;  // one fiftieth
constexpr GuestVa kOutwardFactor = 0x231FC0;
constexpr float kOutwardSpread = 0.025f, kRise = 0.5f, kBurstSize = 2.0f;

constexpr GuestVa kFallLift = 0x23ED44, kFallScale = 0x23ED08, kFallColour = 0x2368D4, kFallTurn = 0x23EE30,
                  kFallRecord = 0x236904, kFallSpinBias = 0x231F74, kFallAlpha = 0x2368D8;
constexpr float kFallTurnSpread = 0.0349066f, kFallSpinSpread = 6.0f;
constexpr uint32_t kRestKind = 1;
constexpr int32_t kFallLimit = 40;
}  // namespace
}  // namespace guest

// Switched off before the first take: one burst a start. The recorded position is rewritten also
// when the pool gave nothing.
GUEST_FUNCTION(FxPathFlatBurstEmit, 0x11C363) {
    using namespace guest;
    constexpr GuestVa self = gva::FxPathFlatBurstEmit;
    frame_enter(52);
    const fx::PathLocals l = fx::path_locals(cpu.ebp);
    const GuestVa group = arg32(0), step = l.step, back = l.back;
    fx::begin_path_burst(*this, group, l, kPathStep, self);
    uint32_t n = kBurstChildren;
    GuestVa child = call_cdecl(*this, gva::TakePoolObjectOrSteal, self);
    while (child != 0) {
        // Outward: x the sine and z the cosine of a random angle.
        const uint32_t r = call_cdecl(*this, gva::NextRandom, self);
        call_cdecl(*this, gva::SinCosInt, self, {r, child + fx::kChildVelZ});
        fstp_f32(child + fx::kChildVelX);
        // The y factor is drawn too, though the rise replaces its result.
        for (uint32_t c = 0; c < 12; c += 4)
            fx::scale_by_jitter(*this, child + kChildVel + c, kOutwardFactor, kOutwardSpread, self);
        store32(child + fx::kChildVelY, f32_bits(kRise));
        fx::place_at(*this, child, group, l.pos, self);
        for (uint32_t c = 0; c < 12; c += 4) {
            fld_f32(back + c);
            fadd(loadf32(step + c));
            fstp_f32(back + c);
            fld_f32(child + kChildPos + c);
            fsub(loadf32(back + c));
            fstp_f32(child + kChildPos + c);
        }
        store8(child + kChildKind, 0);
        store32(child + kChildSize, f32_bits(kBurstSize));
        if (--n < 1) break;
        child = call_cdecl(*this, gva::TakePoolObjectOrSteal, self);
    }
    fx::record_world(group, l.world);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxDragTiltSpinStart, 0x11C52B) {
    using namespace guest;
    constexpr GuestVa self = gva::FxDragTiltSpinStart;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::add_title_float(*this, o + fx::kChildVelY, kFallLift);
    fx::damp(*this, o, kFallScale);
    store32(o + kChildColour, load32(kFallColour));
    fx::random_turn(*this, o, kFallTurnSpread, kFallTurn, self);
    store32(o + kChildFrame, kFallRecord);
    fx::random_spin(*this, o, kFallSpinSpread, kFallSpinBias, self);
    frame_leave();
    ret();
}

// The lift comes before the ground test, the damping only for a child that stays.
GUEST_FUNCTION(FxFallFadeStep, 0x11C5DF) {
    using namespace guest;
    constexpr GuestVa self = gva::FxFallFadeStep;
    frame_enter(4);
    const GuestVa o = arg32(0), ground = fx::keep_ground(cpu.ebp - 4);
    const int32_t age = fx::age_of(o);
    fx::add_title_float(*this, o + fx::kChildVelY, kFallLift);
    if (!fx::rest_below_ground(*this, o, kRestKind, ground, self)) {
        fx::damp(*this, o, kFallScale);
        fx::alpha_by_age(o, kFallAlpha, age);
        if (age >= kFallLimit) fx::mark_dead(*this, o, self);
    }
    frame_leave();
    ret();
}
