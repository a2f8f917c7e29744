// The floor cascade kit and its neighbours. First the last kind of the rate burst kit: turned by a
// random angle at its start, damped, grown and coloured by age every step until age 90. Then a
// second rate emitter of the rate burst's design (the carry set back to 0 at each child, the group
// switched off at step 60) whose kind 0 bursts at age 2 into fifteen kind-2 and thirty kind-3
// copies; the kind-3 children fall, leave kind-1 copies by a five percent chance each step and,
// below the ground, one stopped kind-4 copy at the ground height. Last the emitter of the next kit,
// which releases a child at the same kind of rate at a title offset from the group, with a title
// velocity, and never stops its group.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kThreshold = 0x2311C8, kRate = 0x23120C;

constexpr GuestVa kTurnColours = 0x2383E8, kTurnBase = 0x23EDD4, kTurnDamping = 0x2312D4, kTurnGrowth = 0x23EEB4;
constexpr float kTurnSpread = 0.0872665f, kTurnSize = 3.0f, kTurnSpin = 6.0f;
constexpr int32_t kTurnLimit = 90;

constexpr fx::RateMoveEmit k120FDE{0x231354, kRate, kThreshold, 60, 3.0f};

constexpr GuestVa kBurstRecord = 0x238554, kBurstColours = 0x238564;
constexpr uint32_t kBurstCopies2 = 15, kBurstCopies3 = 30;

constexpr GuestVa kJitterBase = 0x23EEB8, kJitterRecord = 0x238570, kJitterColours = 0x238580,
                  kJitterDamping = 0x231F8C;
constexpr float kJitterTurn = 0.0698131f, kJitterSpread = 0.05f, kJitterSize = 5.0f;
constexpr fx::ResizeColourStep k1212D1{0x23EEBC, false, kJitterColours, kJitterDamping, 6};

constexpr GuestVa kNarrowBase = 0x23EEC0;
constexpr float kNarrowTurn = 0.0349066f;
constexpr GuestVa kLookRecord = 0x23859C, kLookColours = 0x2385B0, kLookDamping = 0x23EEAC;
constexpr float kLookSize = 2.5f;
constexpr fx::ResizeColourStep k1213DA{0x23EEC4, false, kLookColours, kLookDamping, 40};

constexpr GuestVa kFallRecord = 0x238654, kFallColours = 0x238668, kFallLift = 0x23EC7C, kFallDamping = 0x23ED08,
                  kFallGrowth = 0x231290;
constexpr float kFallSize = 1.25f, kFallChance = 5.0f;
constexpr uint32_t kFallCopyKind = 1, kFloorKind = 4;
constexpr int32_t kFallLimit = 60;

constexpr float kStopSize = 4.0f;
constexpr GuestVa kShrink = 0x23EEC8;
constexpr int32_t kShrinkLimit = 60;

constexpr GuestVa kOffset = 0x23875C, kOffsetVelocity = 0x23876C;
constexpr float kDepthSpread = 50.0f;
}  // namespace
}  // namespace guest

GUEST_FUNCTION(FxTurnSpinStart, 0x120EC0) {
    using namespace guest;
    constexpr GuestVa self = gva::FxTurnSpinStart;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::random_turn(*this, o, kTurnSpread, kTurnBase, self);
    fx::damp(*this, o, kTurnDamping);
    store32(o + kChildSize, f32_bits(kTurnSize));
    fx::colour_by_age(o, kTurnColours, 0);
    fx::random_spin_unbiased(*this, o, kTurnSpin, self);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxDampGrowColourStep, 0x120F5C) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::damp(*this, o, kTurnDamping);
    fx::add_title_float(*this, o + kChildSize, kTurnGrowth);
    fx::colour_by_age(o, kTurnColours, age);
    if (age >= kTurnLimit) fx::mark_dead(*this, o, gva::FxDampGrowColourStep);
    frame_leave();
    ret();
}

// The rate burst's emitter with this kit's factor and rate.
GUEST_FUNCTION(FxRateMoveEmit_120FDE, 0x120FDE) { guest::fx::rate_move_emit(*this, guest::k120FDE, gva::FxRateMoveEmit_120FDE); }

// The size is left as the emitter gave it.
GUEST_FUNCTION(FxRecordColourStart, 0x121149) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, kBurstRecord);
    fx::colour_by_age(o, kBurstColours, 0);
    frame_leave();
    ret();
}

// Even ages only: at age 2 the colour of that age, the copies of kind 2 before those of kind 3 (a
// short pool gives the first ones), then the mark.
GUEST_FUNCTION(FxEvenAgeBurstStep, 0x121164) {
    using namespace guest;
    constexpr GuestVa self = gva::FxEvenAgeBurstStep;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    if ((age & 1) == 0) {
        fx::colour_by_age(o, kBurstColours, age);
        if (age == 2) {
            fx::take_clones(*this, o, 2, kBurstCopies2, self);
            fx::take_clones(*this, o, 3, kBurstCopies3, self);
        }
        if (age >= 2) fx::mark_dead(*this, o, self);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxDeflectJitterStart, 0x1211D0) {
    using namespace guest;
    constexpr GuestVa self = gva::FxDeflectJitterStart;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::random_turn(*this, o, kJitterTurn, kJitterBase, self);
    fx::jitter_velocity(*this, o, kRate, kJitterSpread, self);
    store32(o + kChildFrame, kJitterRecord);
    store32(o + kChildSize, f32_bits(kJitterSize));
    fx::colour_by_age(o, kJitterColours, 0);
    fx::damp(*this, o, kJitterDamping);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxResizeColourStep_1212D1, 0x1212D1) {
    guest::fx::resize_colour_step(*this, guest::k1212D1, gva::FxResizeColourStep_1212D1);
}

GUEST_FUNCTION(FxDeflectLookStart, 0x121353) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::random_turn(*this, o, kNarrowTurn, kNarrowBase, gva::FxDeflectLookStart);
    store32(o + kChildFrame, kLookRecord);
    store32(o + kChildSize, f32_bits(kLookSize));
    fx::colour_by_age(o, kLookColours, 0);
    fx::damp(*this, o, kLookDamping);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxResizeColourStep_1213DA, 0x1213DA) {
    guest::fx::resize_colour_step(*this, guest::k1213DA, gva::FxResizeColourStep_1213DA);
}

// The copy is taken before the lift and the damping: it carries the velocity as it was.
GUEST_FUNCTION(FxDeflectFallStart, 0x12145C) {
    using namespace guest;
    constexpr GuestVa self = gva::FxDeflectFallStart;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::random_turn(*this, o, kNarrowTurn, kNarrowBase, self);
    store32(o + kChildFrame, kFallRecord);
    store32(o + kChildSize, f32_bits(kFallSize));
    fx::colour_by_age(o, kFallColours, 0);
    fx::chance_clone(*this, o, kFallChance, kFallCopyKind, self);
    fx::add_title_float(*this, o + fx::kChildVelY, kFallLift);
    fx::damp(*this, o, kFallDamping);
    frame_leave();
    ret();
}

// The floor copy carries this step's velocity (after the lift and the damping); a child exactly
// at the ground is not below it.
GUEST_FUNCTION(FxFallFloorCopyStep, 0x121514) {
    using namespace guest;
    constexpr GuestVa self = gva::FxFallFloorCopyStep;
    frame_enter(4);
    const GuestVa o = arg32(0), ground = fx::keep_ground(cpu.ebp - 4);
    const int32_t age = fx::age_of(o);
    fx::add_title_float(*this, o + kChildSize, kFallGrowth);
    fx::colour_by_age(o, kFallColours, age);
    fx::chance_clone(*this, o, kFallChance, kFallCopyKind, self);
    fx::add_title_float(*this, o + fx::kChildVelY, kFallLift);
    fx::damp(*this, o, kFallDamping);
    if (!fx::rest_below_ground(*this, o, kFloorKind, ground, self) && age >= kFallLimit) fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}

// Colour and record stay as copied.
GUEST_FUNCTION(FxStopSizeStart, 0x121600) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::stop(*this, o, gva::FxStopSizeStart);
    store32(o + kChildSize, f32_bits(kStopSize));
    frame_leave();
    ret();
}

// The size shrinks without a clamp.
GUEST_FUNCTION(FxShrinkLifeStep, 0x12161E) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::sub_title_float(*this, o + kChildSize, kShrink);
    if (age >= kShrinkLimit) fx::mark_dead(*this, o, gva::FxShrinkLifeStep);
    frame_leave();
    ret();
}

// At most one child a call, at (0, 0, RandomSpread(50)) plus the group's position and the title
// offset, with the title velocity, both through the group's matrix; the group runs until stopped.
GUEST_FUNCTION(FxOffsetRateEmit, 0x121654) {
    using namespace guest;
    constexpr GuestVa self = gva::FxOffsetRateEmit;
    frame_enter(12);
    const GuestVa group = arg32(0), p = cpu.ebp - 12;
    call_cdecl(*this, gva::GetEffectPos, self, {p, group});
    if (fx::carry_reset(*this, group, kRate, kThreshold)) {
        const GuestVa c = call_cdecl(*this, gva::TakePoolObjectOrSteal, self);
        if (c != 0) {
            store32(c + kChildPos + 0, f32_bits(0.0f));
            store32(c + kChildPos + 4, f32_bits(0.0f));
            call_cdecl(*this, gva::RandomSpread, self, {float_arg(kDepthSpread)});
            fstp_f32(c + kChildPos + 8);
            fx::title_velocity(c, kOffsetVelocity);
            fx::place_around_group(*this, c, group, p, kOffset, self);
        }
    }
    frame_leave();
    ret();
}
