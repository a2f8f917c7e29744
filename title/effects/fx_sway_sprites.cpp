// Sprites that move themselves besides their velocity, first part: the animated sprite that grows,
// fades by an alpha table, steps through the 32-record strip and may start copies of three kinds at
// ages 2 and 16; the swaying children whose updates act on even ages only (grow, colour by age,
// sway the position by the sine and cosine of the age, step the strip) to their limits of 100 or
// 180; and the children pushed along y while they wobble, with the cone-scatter inits. Every sway
// moves the position, never the velocity.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr uint32_t kStrip = 0x231640;
constexpr GuestVa kSpinBias = 0x2311DC;
constexpr float kSpinSpread = 4.0f, kNarrowScatter = 0.0872664f;

constexpr GuestVa kAnimColour = 0x232964, kAnimTurn = 0x23ECA0, kAnimBiasX = 0x231F48, kAnimGrowth = 0x23ECA4,
                  kAnimAlpha = 0x232968;
constexpr float kAnimSize = 11.25f;
constexpr int32_t kAnimLast = 32;

// A swaying child's start: spin, size, the scattered velocity, colour, (a lift of its height), the
// strip's first record, the velocity scaled, (an x drift).
struct SwayInit {
    float size, scatter;
    GuestVa scatter_base, colour, lift, scale, drift;  // lift, drift 0: none
};

void sway_init(Routine& rt, const SwayInit& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    fx::random_spin(rt, o, kSpinSpread, kSpinBias, self);
    store32(o + kChildSize, f32_bits(m.size));
    fx::random_turn(rt, o, m.scatter, m.scatter_base, self);
    store32(o + kChildColour, load32(m.colour));
    if (m.lift != 0) fx::add_title_float(rt, o + kChildPos + 4, m.lift);
    store32(o + kChildFrame, kStrip);
    fx::damp(rt, o, m.scale);
    if (m.drift != 0) fx::add_title_float(rt, o + fx::kChildVelX, m.drift);
    frame_leave();
    ret();
}

struct SwayUpdate {
    GuestVa growth, colours, rate, x_amplitude, y_amplitude;
    bool y_by_sine;
    int32_t step, limit;
};

// Odd ages change nothing, not even the limit test.
void sway_even_frame_update(Routine& rt, const SwayUpdate& m, GuestVa self) {
    frame_enter(4);
    const GuestVa o = arg32(0), cosine = cpu.ebp - 4;
    const int32_t age = fx::age_of(o);
    if ((age & 1) == 0) {
        fx::add_title_float(rt, o + kChildSize, m.growth);
        fx::colour_by_age(o, m.colours, age);
        fx::sway(rt, o, age, m.rate, fx::SwayAmplitudes{m.x_amplitude, m.y_amplitude, 0}, m.y_by_sine ? 0 : fx::kCosY,
                 cosine, self);
        fx::strip_frame(o, kStrip, (age / m.step) & 31);
        if (age >= m.limit) fx::mark_dead(rt, o, self);
    }
    frame_leave();
    ret();
}

constexpr GuestVa kRiseRecord = 0x233304, kRiseColour = 0x233314, kRiseTurn = 0x23ECAC, kRiseScale = 0x23ECF4,
                  kWobbleAmplitude = 0x23ECF0, kRiseLift = 0x23ECEC, kWobbleRate = 0x23ECF8;
constexpr float kRiseSize = 7.5f, kRiseScatter = 0.436332f;
constexpr int32_t kRiseLast = 80;

struct RiseWobble {
    GuestVa alpha, growth, drag, rise;
};

// The update writes the alpha of its age, grows, drags, sways x and z by the sine term and y by the
// cosine term, and adds the rise; at 80 it marks after all of that.
void rise_wobble_update(Routine& rt, const RiseWobble& m, GuestVa self) {
    frame_enter(4);
    const GuestVa o = arg32(0), cosine = cpu.ebp - 4;
    const int32_t age = fx::age_of(o);
    fx::alpha_by_age(o, m.alpha, age);
    fx::add_title_float(rt, o + kChildSize, m.growth);
    fx::damp(rt, o, m.drag);
    fx::sway(rt, o, age, kWobbleRate, kWobbleAmplitude, fx::kCosY, cosine, self);
    fx::add_title_float(rt, o + fx::kChildVelY, m.rise);
    if (age >= kRiseLast) fx::mark_dead(rt, o, self);
    frame_leave();
    ret();
}

constexpr GuestVa kConeTurn = 0x23ED00, kConeScale = 0x231FC0;
constexpr uint32_t kConeRecord = 0x231540;
constexpr float kConeScatter = 0.855211f, kConeSize = 7.5f;

void cone_scatter_init(Routine& rt, GuestVa colour, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    fx::random_turn(rt, o, kConeScatter, kConeTurn, self);
    store32(o + kChildColour, load32(colour));
    fx::damp(rt, o, kConeScale);
    store32(o + kChildSize, f32_bits(kConeSize));
    store32(o + kChildFrame, kConeRecord);
    frame_leave();
    ret();
}

constexpr SwayInit k110FED{3.75f, kNarrowScatter, 0x23ECAC, 0x232990, 0x23ECA8, 0x231FC0, 0},
    k1112DC{20.0f, 1.39626f, 0x23ECD0, 0x232E00, 0x23ECCC, 0x23120C, 0},
    kSwayDrift{20.0f, kNarrowScatter, 0x23ECBC, 0x232B28, 0, 0x23120C, 0x2320E8};
constexpr SwayUpdate k1110AB{0x23ECB8, 0x232990, 0x23ECB4, 0x23ECB0, 0x23ECA8, false, 4, 100},
    k11139A{0x232020, 0x232E00, 0x23ECD4, 0x23ECC0, 0x23ECCC, false, 4, 100},
    k111221{0x23ECC8, 0x232B28, 0x23ECB4, 0x23ECC4, 0x23ECC0, true, 8, 180};
constexpr RiseWobble k111B62{0x233318, 0x23ECFC, kRiseScale, kRiseLift}, k111FBD{0x2333D8, 0x23ED0C, 0x23ED08, 0x23EC8C};
}  // namespace
}  // namespace guest

GUEST_FUNCTION(FxAnimSpriteInit, 0x110E9E) {
    using namespace guest;
    constexpr GuestVa self = gva::FxAnimSpriteInit;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::random_spin(*this, o, kSpinSpread, kSpinBias, self);
    store32(o + kChildSize, f32_bits(kAnimSize));
    store32(o + kChildColour, load32(kAnimColour));
    store32(o + kChildFrame, kStrip);
    fx::random_turn(*this, o, kNarrowScatter, kAnimTurn, self);
    fx::add_title_float(*this, o + fx::kChildVelX, kAnimBiasX);
    frame_leave();
    ret();
}

// The chances are drawn at ages 2 (two independent ones, kind 1 then kind 3) and 16 only.
GUEST_FUNCTION(FxAnimSpriteSpawnUpdate, 0x110F20) {
    using namespace guest;
    constexpr GuestVa self = gva::FxAnimSpriteSpawnUpdate;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::add_title_float(*this, o + kChildSize, kAnimGrowth);
    fx::alpha_by_age(o, kAnimAlpha, age);
    fx::strip_frame(o, kStrip, (age / 2) & 31);
    if (age == 2) fx::chance_clone(*this, o, 25.0f, 1, self);
    if (age == 16) fx::chance_clone(*this, o, 33.0f, 2, self);
    if (age == 2) fx::chance_clone(*this, o, 25.0f, 3, self);
    if (age >= kAnimLast) fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxSwayInitLift_110FED, 0x110FED) { guest::sway_init(*this, guest::k110FED, gva::FxSwayInitLift_110FED); }
GUEST_FUNCTION(FxSwayInitLift_1112DC, 0x1112DC) { guest::sway_init(*this, guest::k1112DC, gva::FxSwayInitLift_1112DC); }
GUEST_FUNCTION(FxSwayInitDrift, 0x111163) { guest::sway_init(*this, guest::kSwayDrift, gva::FxSwayInitDrift); }

GUEST_FUNCTION(FxSwayEvenFrameUpdate_1110AB, 0x1110AB) {
    guest::sway_even_frame_update(*this, guest::k1110AB, gva::FxSwayEvenFrameUpdate_1110AB);
}
GUEST_FUNCTION(FxSwayEvenFrameUpdate_11139A, 0x11139A) {
    guest::sway_even_frame_update(*this, guest::k11139A, gva::FxSwayEvenFrameUpdate_11139A);
}
// The sine moves y too; the cosine it is given is not read.
GUEST_FUNCTION(FxSwayEvenFrameUpdate_111221, 0x111221) {
    guest::sway_even_frame_update(*this, guest::k111221, gva::FxSwayEvenFrameUpdate_111221);
}

GUEST_FUNCTION(FxRiseWobbleInit, 0x111AB7) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, kRiseRecord);
    store32(o + kChildColour, load32(kRiseColour));
    store32(o + kChildSize, f32_bits(kRiseSize));
    fx::random_turn(*this, o, kRiseScatter, kRiseTurn, gva::FxRiseWobbleInit);
    fx::damp(*this, o, kRiseScale);
    fx::add_title_float(*this, o + kChildPos + 4, kWobbleAmplitude);
    fx::add_title_float(*this, o + fx::kChildVelY, kRiseLift);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxRiseWobbleUpdate_111B62, 0x111B62) {
    guest::rise_wobble_update(*this, guest::k111B62, gva::FxRiseWobbleUpdate_111B62);
}
GUEST_FUNCTION(FxRiseWobbleUpdate_111FBD, 0x111FBD) {
    guest::rise_wobble_update(*this, guest::k111FBD, gva::FxRiseWobbleUpdate_111FBD);
}

GUEST_FUNCTION(FxConeScatterInit_111C50, 0x111C50) {
    guest::cone_scatter_init(*this, 0x233370, gva::FxConeScatterInit_111C50);
}
GUEST_FUNCTION(FxConeScatterInit_1120AB, 0x1120AB) {
    guest::cone_scatter_init(*this, 0x233430, gva::FxConeScatterInit_1120AB);
}
