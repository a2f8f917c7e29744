// The area sway kit, which the title holds twice (the second copy reads its own title data and
// ends kinds 0 and 2 at 800). The emitter drops one kind-0 child a frame at height 500 over a
// random point of a square about the origin and never switches its group off. Kind 0 drifts,
// sways along the sine and cosine of its age and steps through an eight-record strip on even ages;
// below the floor it leaves a kind-1 copy there, and at age 10 it may split off a kind-2 copy,
// which turns away by up to a quarter turn and sways the other way round, leaving a kind-3 floor
// copy. Kinds 1 and 3 stand still with their source's record, size and angle and fade on even
// ages to 60.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kStrip = 0x2314C0, kFrameSpinBias = 0x231F74, kTurnSpinBias = 0x23128C;
constexpr float kHalfWidth = 1000.0f, kHeight = 500.0f, kNewSize = 5.0f, kSpinSpread = 12.0f,
                kTurnSpread = 1.5708f;

// The strip record of an even age: a new one every four steps, the strip repeating every 32.
void strip_of_age(GuestVa o, int32_t age) { fx::strip_frame(o, kStrip, (age / 4) & 7); }

struct FrameSwayStart {
    GuestVa vel_x, vel_y, lift, colour;
};
struct FrameSwayStep {
    GuestVa vel_x, vel_y, rate;
    fx::SwayAmplitudes sway;
    int32_t limit;
};
struct FrameSwayTurnStart {
    GuestVa vel_x, vel_y, add_x, add_z, colour;
};
struct FrameSwayTurnStep {
    GuestVa vel_x, vel_y;
    fx::SwayAmplitudes sway;
    int32_t limit;
};
constexpr GuestVa kTurnRate = 0x23ED58;

void add_velocity(Routine& rt, GuestVa o, GuestVa x, GuestVa y) {
    fx::add_title_float(rt, o + fx::kChildVelX, x);
    fx::add_title_float(rt, o + fx::kChildVelY, y);
}

void frame_sway_start(Routine& rt, const FrameSwayStart& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, kStrip);
    add_velocity(rt, o, m.vel_x, m.vel_y);
    fx::add_title_float(rt, o + kChildPos + 4, m.lift);
    store32(o + kChildColour, load32(m.colour));
    fx::random_spin(rt, o, kSpinSpread, kFrameSpinBias, self);
    frame_leave();
    ret();
}

// Even ages only (a child below the floor at an odd age moves once more and is tested at the next
// even age). Below the floor its kind-1 copy and the mark; the one chance of a kind-2 copy at age
// 10 is drawn above the floor only, also when the pool is dry.
void frame_sway_step(Routine& rt, const FrameSwayStep& m, GuestVa self) {
    frame_enter(8);
    const GuestVa o = arg32(0), cosine = cpu.ebp - 4, ground = fx::keep_ground(cpu.ebp - 8);
    const int32_t age = fx::age_of(o);
    if ((age & 1) == 0) {
        strip_of_age(o, age);
        add_velocity(rt, o, m.vel_x, m.vel_y);
        fx::sway(rt, o, age, m.rate, m.sway, fx::kCosY, cosine, self);
        if (!fx::rest_below_ground(rt, o, 1, ground, self)) {
            if (age == 10) fx::chance_clone(rt, o, 50.0f, 2, self);
            if (age >= m.limit) fx::mark_dead(rt, o, self);
        }
    }
    frame_leave();
    ret();
}

// Stopped where it landed with its colour and no spin.
void colour_halt_start(Routine& rt, GuestVa colour, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildColour, load32(colour));
    fx::stop(rt, o, self);
    store16(o + kChildAngleStep, 0);
    frame_leave();
    ret();
}

// Even ages only: the alpha of the age, the mark at 60 after it.
void even_alpha_table_step(Routine& rt, GuestVa alphas, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    if ((age & 1) == 0) {
        fx::alpha_by_age(o, alphas, age);
        if (age >= 60) fx::mark_dead(rt, o, self);
    }
    frame_leave();
    ret();
}

void frame_sway_turn_start(Routine& rt, const FrameSwayTurnStart& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, kStrip);
    add_velocity(rt, o, m.vel_x, m.vel_y);
    fx::add_title_float(rt, o + kChildPos + 0, m.add_x);
    fx::add_title_float(rt, o + kChildPos + 8, m.add_z);
    store32(o + kChildColour, load32(m.colour));
    fx::random_turn(rt, o, kTurnSpread, 0, self);
    fx::random_spin(rt, o, kSpinSpread, kTurnSpinBias, self);
    frame_leave();
    ret();
}

// As kind 0 with the cosine on x and z and the sine on y, a kind-3 floor copy and no split.
void frame_sway_turn_step(Routine& rt, const FrameSwayTurnStep& m, GuestVa self) {
    frame_enter(8);
    const GuestVa o = arg32(0), cosine = cpu.ebp - 4, ground = fx::keep_ground(cpu.ebp - 8);
    const int32_t age = fx::age_of(o);
    if ((age & 1) == 0) {
        strip_of_age(o, age);
        add_velocity(rt, o, m.vel_x, m.vel_y);
        fx::sway(rt, o, age, kTurnRate, m.sway, fx::kCosX | fx::kCosZ, cosine, self);
        if (!fx::rest_below_ground(rt, o, 3, ground, self) && age >= m.limit) fx::mark_dead(rt, o, self);
    }
    frame_leave();
    ret();
}

constexpr FrameSwayStart kStart11ADB0{0x23ED20, 0x23EE58, 0x23ECB0, 0x2365D0}, kStart11B25B{0x23ED20, 0x23ED44, 0x23EE60, 0x236660};
constexpr FrameSwayStep kStep11AE26{0x23ED20, 0x23EE58, 0x23ED58, {0x23ECB4, 0x23ECB0, 0x23EE48}, 700},
    kStep11B2D1{0x23ED20, 0x23ED44, 0x23EE68, {0x23EE48, 0x23EE60, 0x23EE64}, 800};
constexpr FrameSwayTurnStart kTurnStart11AFE1{0x231F68, 0x23EDF4, 0x23ECB0, 0x23EE48, 0x236618},
    kTurnStart11B48C{0x23EE70, 0x23EC7C, 0x23EE6C, 0x23EDA8, 0x2366A8};
constexpr FrameSwayTurnStep kTurnStep11B083{0x231F68, 0x23EDF4, {0x23ECB0, 0x23EE5C, 0x23EE48}, 500},
    kTurnStep11B52E{0x23EE70, 0x23EC7C, {0x23EE6C, 0x23EE74, 0x23EDA8}, 800};
}  // namespace
}  // namespace guest

// One child a call, none (and no draw) when the pool is dry; the group stays on.
GUEST_FUNCTION(FxAreaSingleEmit, 0x11AD49, 0x11B1F4) {
    using namespace guest;
    constexpr GuestVa self = gva::FxAreaSingleEmit;
    frame_enter();
    const GuestVa c = call_cdecl(*this, gva::TakePoolObjectOrSteal, self);
    if (c != 0) {
        fx::spread_in_area(*this, c, kHalfWidth, kHeight, kHalfWidth, self);
        fx::stop(*this, c, self);
        store8(c + kChildKind, 0);
        store32(c + kChildSize, f32_bits(kNewSize));
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxFrameSwayStart_11ADB0, 0x11ADB0) {
    guest::frame_sway_start(*this, guest::kStart11ADB0, gva::FxFrameSwayStart_11ADB0);
}
GUEST_FUNCTION(FxFrameSwayStart_11B25B, 0x11B25B) {
    guest::frame_sway_start(*this, guest::kStart11B25B, gva::FxFrameSwayStart_11B25B);
}
GUEST_FUNCTION(FxFrameSwayStep_11AE26, 0x11AE26) {
    guest::frame_sway_step(*this, guest::kStep11AE26, gva::FxFrameSwayStep_11AE26);
}
GUEST_FUNCTION(FxFrameSwayStep_11B2D1, 0x11B2D1) {
    guest::frame_sway_step(*this, guest::kStep11B2D1, gva::FxFrameSwayStep_11B2D1);
}
GUEST_FUNCTION(FxColourHaltStart_11AF79, 0x11AF79) {
    guest::colour_halt_start(*this, 0x2365D4, gva::FxColourHaltStart_11AF79);
}
GUEST_FUNCTION(FxColourHaltStart_11B18C, 0x11B18C) {
    guest::colour_halt_start(*this, 0x23661C, gva::FxColourHaltStart_11B18C);
}
GUEST_FUNCTION(FxColourHaltStart_11B424, 0x11B424) {
    guest::colour_halt_start(*this, 0x236664, gva::FxColourHaltStart_11B424);
}
GUEST_FUNCTION(FxColourHaltStart_11B637, 0x11B637) {
    guest::colour_halt_start(*this, 0x2366AC, gva::FxColourHaltStart_11B637);
}
GUEST_FUNCTION(FxEvenAlphaTableStep_11AFA2, 0x11AFA2) {
    guest::even_alpha_table_step(*this, 0x2365D8, gva::FxEvenAlphaTableStep_11AFA2);
}
GUEST_FUNCTION(FxEvenAlphaTableStep_11B1B5, 0x11B1B5) {
    guest::even_alpha_table_step(*this, 0x236620, gva::FxEvenAlphaTableStep_11B1B5);
}
GUEST_FUNCTION(FxEvenAlphaTableStep_11B44D, 0x11B44D) {
    guest::even_alpha_table_step(*this, 0x236668, gva::FxEvenAlphaTableStep_11B44D);
}
GUEST_FUNCTION(FxEvenAlphaTableStep_11B660, 0x11B660) {
    guest::even_alpha_table_step(*this, 0x2366B0, gva::FxEvenAlphaTableStep_11B660);
}
GUEST_FUNCTION(FxFrameSwayTurnStart_11AFE1, 0x11AFE1) {
    guest::frame_sway_turn_start(*this, guest::kTurnStart11AFE1, gva::FxFrameSwayTurnStart_11AFE1);
}
GUEST_FUNCTION(FxFrameSwayTurnStart_11B48C, 0x11B48C) {
    guest::frame_sway_turn_start(*this, guest::kTurnStart11B48C, gva::FxFrameSwayTurnStart_11B48C);
}
GUEST_FUNCTION(FxFrameSwayTurnStep_11B083, 0x11B083) {
    guest::frame_sway_turn_step(*this, guest::kTurnStep11B083, gva::FxFrameSwayTurnStep_11B083);
}
GUEST_FUNCTION(FxFrameSwayTurnStep_11B52E, 0x11B52E) {
    guest::frame_sway_turn_step(*this, guest::kTurnStep11B52E, gva::FxFrameSwayTurnStep_11B52E);
}
