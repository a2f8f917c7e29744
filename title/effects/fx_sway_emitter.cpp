// The swaying emitter particles, three pairs told apart by their colour tables: each leaves in a
// random direction about the velocity it inherited, slows down, may be lifted, sways along the
// sine and cosine of its age, takes the colour of its age, grows and now and then sheds a copy of
// another kind. The pairs differ in their constants and in the order of their steps, which the
// copies show (a copy is the particle as it stands at its take), so each routine is written out.
#include <cstdint>

#include "host/core/translated.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kEmitDamping = 0x23ECF4, kEmitLift = 0x23EDD0, kEmitRaise = 0x23EDEC, kEmitRate = 0x23ECF8;
// A and B: the damping and lift of every frame.
void damp_lift(Routine& rt, GuestVa o) {
    fx::damp(rt, o, kEmitDamping);
    fx::add_title_float(rt, o + fx::kChildVelY, kEmitLift);
}

constexpr GuestVa kRecordA = 0x234FC8, kColoursA = 0x234FD8, kFirstDampingA = 0x232144, kTurnA = 0x23EE08,
                  kGrowthA = 0x23EDF0;
constexpr GuestVa kRecordB = 0x2357FC, kColoursB = 0x235810, kFirstDampingB = 0x231210, kGrowthBC = 0x23ED78;
constexpr GuestVa kRecordC = 0x235AEC, kColoursC = 0x2359F8, kDampingC = 0x231FC0, kPushC = 0x23EE20, kTurnC = 0x23ECAC,
                  kRateC = 0x23EE24;
}  // namespace
}  // namespace guest

// The copy is taken before the height is raised.
GUEST_FUNCTION(FxSwayEmitterInitA, 0x117592) {
    using namespace guest;
    constexpr GuestVa self = gva::FxSwayEmitterInitA;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::look(o, kRecordA, 0.1f, kColoursA);
    fx::damp(*this, o, kFirstDampingA);
    fx::random_turn(*this, o, 0.0349066f, kTurnA, self);
    damp_lift(*this, o);
    fx::chance_clone(*this, o, 50.0f, 4, self);
    fx::add_title_float(*this, o + kChildPos + 4, kEmitRaise);
    frame_leave();
    ret();
}

// The copy before the sway (x and z by the sine, y by the cosine).
GUEST_FUNCTION(FxSwayEmitterUpdateA, 0x117698) {
    using namespace guest;
    constexpr GuestVa self = gva::FxSwayEmitterUpdateA;
    frame_enter(4);
    const GuestVa o = arg32(0), cosine = cpu.ebp - 4;
    const int32_t age = fx::age_of(o);
    fx::colour_by_age(o, kColoursA, age);
    fx::add_title_float(*this, o + kChildSize, kGrowthA);
    damp_lift(*this, o);
    fx::chance_clone(*this, o, 50.0f, 4, self);
    fx::sway(*this, o, age, kEmitRate, kEmitRaise, fx::kCosY, cosine, self);
    if (age >= 60) fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}

// The height is raised before the copy, and the colour comes last: the copy keeps the colour
// word of the particle it was copied from.
GUEST_FUNCTION(FxSwayEmitterInitB, 0x1189E4) {
    using namespace guest;
    constexpr GuestVa self = gva::FxSwayEmitterInitB;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, kRecordB);
    store32(o + kChildSize, f32_bits(10.0f));
    fx::damp(*this, o, kFirstDampingB);
    fx::random_turn(*this, o, 1.22173f, 0, self);
    damp_lift(*this, o);
    fx::add_title_float(*this, o + kChildPos + 4, kEmitRaise);
    fx::chance_clone(*this, o, 25.0f, 3, self);
    fx::colour_by_age(o, kColoursB, 0);
    frame_leave();
    ret();
}

// The copy after the sway, with the previous frame's colour.
GUEST_FUNCTION(FxSwayEmitterUpdateB, 0x118AE0) {
    using namespace guest;
    constexpr GuestVa self = gva::FxSwayEmitterUpdateB;
    frame_enter(4);
    const GuestVa o = arg32(0), cosine = cpu.ebp - 4;
    const int32_t age = fx::age_of(o);
    fx::add_title_float(*this, o + kChildSize, kGrowthBC);
    damp_lift(*this, o);
    fx::sway(*this, o, age, kEmitRate, kEmitRaise, fx::kCosY, cosine, self);
    fx::chance_clone(*this, o, 25.0f, 3, self);
    fx::colour_by_age(o, kColoursB, age);
    if (age >= 120) fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}

// No lift: pushed in z, then turned about a title angle.
GUEST_FUNCTION(FxSwayEmitterInitC, 0x118BEE) {
    using namespace guest;
    constexpr GuestVa self = gva::FxSwayEmitterInitC;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::colour_by_age(o, kColoursC, 0);
    store32(o + kChildSize, f32_bits(2.5f));
    fx::damp(*this, o, kDampingC);
    store32(o + kChildFrame, kRecordC);
    fx::add_title_float(*this, o + kChildPos + 8, kPushC);
    fx::random_turn(*this, o, 0.174533f, kTurnC, self);
    fx::chance_clone(*this, o, 5.0f, 4, self);
    frame_leave();
    ret();
}

// The sway moves x and y by the sine and z by the cosine; the copy after it.
GUEST_FUNCTION(FxSwayEmitterUpdateC, 0x118CA6) {
    using namespace guest;
    constexpr GuestVa self = gva::FxSwayEmitterUpdateC;
    frame_enter(4);
    const GuestVa o = arg32(0), cosine = cpu.ebp - 4;
    const int32_t age = fx::age_of(o);
    fx::colour_by_age(o, kColoursC, age);
    fx::add_title_float(*this, o + kChildSize, kGrowthBC);
    fx::damp(*this, o, kDampingC);
    fx::sway(*this, o, age, kRateC, kPushC, fx::kCosZ, cosine, self);
    fx::chance_clone(*this, o, 5.0f, 4, self);
    if (age >= 60) fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}
