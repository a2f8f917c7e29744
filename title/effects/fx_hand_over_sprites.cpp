// The shed kind's step of the timed burst kit's second copy, and the hand-over sprites: a rate
// emitter that pays its threshold from the group's carry for each particle it releases in a box
// about the group, and three kinds of falling sprites that bob on y by the sine and cosine of their
// age and hand over to one another once their movement total reaches a title limit (kind 0 to 1,
// 1 to 2, 2 back to 1). Kinds 0 and 2 flip through six sprite records and end at age 300, kind 1
// keeps one record and ends at 800.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr fx::FallGrowStep k122BA8{0x232090, 1, 0x238D88, false, 0x2324AC, 0x231FC4, 80};

constexpr GuestVa kRate = 0x23ED20, kThreshold = 0x2311C8, kBoxOffset = 0x238ECC, kBoxVelocity = 0x238EDC;
constexpr float kBoxSpread = 300.0f, kBoxSize = 20.0f;

constexpr GuestVa kFrames = 0x2B5FC8;
constexpr int16_t kFlipAngle = 120;

// A flipping kind's start, and its step: the frame of its age, bobbing, and while its movement
// total is below the limit the fall, the damping and the age limit, else the hand-over.
struct FlipStart {
    GuestVa lift, colour, fall, scale, extra_fall;  // extra_fall 0: none
    bool angle;
};
struct FlipStep {
    GuestVa rate, sine_weight, cos_weight, limit, fall, scale;
    uint32_t next_kind;
    int32_t expiry;
};
constexpr FlipStart k122DCF{0x23EED8, 0x238EEC, 0x2324AC, 0x23EED4, 0, true},
    k1230B0{0x23EED8, 0x238F04, 0x23EE8C, 0x23EF10, 0x23ED48, false};
constexpr FlipStep k122E53{0x23EEEC, 0x23EEE8, 0x23EED8, 0x23EEE0, 0x2324AC, 0x23EED4, 1, 300},
    k12313D{0x23EEEC, 0x23EEE8, 0x23EED8, 0x23EEE0, 0x23EE8C, 0x23EF10, 1, 300};

void flip_start(Routine& rt, const FlipStart& m) {
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, kFrames);
    fx::add_title_float(rt, o + fx::kChildPos + 4, m.lift);
    store32(o + kChildColour, load32(m.colour));
    fx::add_title_float(rt, o + fx::kChildVelY, m.fall);
    fx::damp(rt, o, m.scale);
    if (m.extra_fall != 0) fx::add_title_float(rt, o + fx::kChildVelY, m.extra_fall);
    if (m.angle) store16(o + kChildAngle, static_cast<uint16_t>(kFlipAngle));
    frame_leave();
    ret();
}

// A hand-over at the age of expiry wins: the copy is taken and only the child goes.
void flip_step(Routine& rt, const FlipStep& m, GuestVa self) {
    frame_enter(4);
    const GuestVa o = arg32(0), cosine = cpu.ebp - 4;
    const int32_t age = fx::age_of(o);
    fx::flip_frame(o, kFrames, age);
    fx::bob(rt, o, age, m.rate, m.sine_weight, m.cos_weight, cosine, self);
    if (fx::moved_below(rt, o, m.limit)) {
        fx::add_title_float(rt, o + fx::kChildVelY, m.fall);
        fx::damp(rt, o, m.scale);
        if (age >= m.expiry) fx::mark_dead(rt, o, self);
    } else {
        fx::hand_over(rt, o, m.next_kind, self);
    }
    frame_leave();
    ret();
}

constexpr GuestVa kDriftLift = 0x23EEF8, kDriftColour = 0x238EF0, kDriftScale = 0x23EEF4, kDriftRecord = 0x238EF4,
                  kDriftFall = 0x23EEF0, kDriftRate = 0x23EF0C, kDriftSine = 0x23EF08, kDriftLimit = 0x23EF00;
constexpr uint32_t kDriftNext = 2;
constexpr int32_t kDriftExpiry = 800;
}  // namespace
}  // namespace guest

// Exactly at the ground is not below: the child colours, falls and grows as usual.
GUEST_FUNCTION(FxFallGrowStep_122BA8, 0x122BA8) {
    guest::fx::fall_grow_step(*this, guest::k122BA8, gva::FxFallGrowStep_122BA8);
}

// At most one particle a call; the spreads are drawn after the take, x, y and z in turn, before the
// velocity words are copied. A refused take loses the threshold paid.
GUEST_FUNCTION(FxBoxRateEmit, 0x122C75) {
    using namespace guest;
    constexpr GuestVa self = gva::FxBoxRateEmit;
    frame_enter(12);
    const GuestVa group = arg32(0), p = cpu.ebp - 12;
    call_cdecl(*this, gva::GetEffectPos, self, {p, group});
    if (fx::carry_pay(*this, group, kRate, kThreshold)) {
        const GuestVa c = call_cdecl(*this, gva::TakePoolObjectOrSteal, self);
        if (c != 0) {
            for (uint32_t i = 0; i < 12; i += 4) {
                call_cdecl(*this, gva::RandomSpread, self, {float_arg(kBoxSpread)});
                fstp_f32(c + kChildPos + i);
            }
            fx::title_velocity(c, kBoxVelocity);
            fx::place_around_group(*this, c, group, p, kBoxOffset, self);
            store32(c + kChildSize, f32_bits(kBoxSize));
        }
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxFlipStart_122DCF, 0x122DCF) { guest::flip_start(*this, guest::k122DCF); }
GUEST_FUNCTION(FxFlipStep_122E53, 0x122E53) { guest::flip_step(*this, guest::k122E53, gva::FxFlipStep_122E53); }

GUEST_FUNCTION(FxDriftBobStart, 0x122F54) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::add_title_float(*this, o + fx::kChildPos + 4, kDriftLift);
    store32(o + kChildColour, load32(kDriftColour));
    fx::damp(*this, o, kDriftScale);
    store32(o + kChildFrame, kDriftRecord);
    fx::add_title_float(*this, o + fx::kChildVelY, kDriftFall);
    frame_leave();
    ret();
}

// The damping comes before the movement test, on both of its paths.
GUEST_FUNCTION(FxDriftBobStep, 0x122FCE) {
    using namespace guest;
    constexpr GuestVa self = gva::FxDriftBobStep;
    frame_enter(4);
    const GuestVa o = arg32(0), cosine = cpu.ebp - 4;
    const int32_t age = fx::age_of(o);
    fx::bob(*this, o, age, kDriftRate, kDriftSine, kDriftLift, cosine, self);
    fx::damp(*this, o, kDriftScale);
    if (fx::moved_below(*this, o, kDriftLimit)) {
        fx::add_title_float(*this, o + fx::kChildVelY, kDriftFall);
        if (age >= kDriftExpiry) fx::mark_dead(*this, o, self);
    } else {
        fx::hand_over(*this, o, kDriftNext, self);
    }
    frame_leave();
    ret();
}

// The angle stays as inherited.
GUEST_FUNCTION(FxFlipStart_1230B0, 0x1230B0) { guest::flip_start(*this, guest::k1230B0); }
GUEST_FUNCTION(FxFlipStep_12313D, 0x12313D) { guest::flip_step(*this, guest::k12313D, gva::FxFlipStep_12313D); }
