// The spinning sparks of the firework kits: always clones (the trail sparks drop them by chance),
// given their own record, size, colour and a random spin and slowed once more than every later
// frame; each frame they grow, take the colour of their age, are damped and lifted, and they end
// at the kit's age limit (10 to 25 frames). The spin is the only field of the spawner's motion
// they do not keep: the angle goes on from the spawner's.
#include <cstdint>

#include "host/core/translated.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_kind_steps.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kSparkDamping = fx::kSparkDamping, kLift = fx::kSparkLift, kSpinBias = 0x23128C;
constexpr float kSpinSpread = 2.0f;

struct SpinInit {
    GuestVa record, colours;
    float size;
    GuestVa slowing;  // the init's extra factor
    bool size_first;
};

void spin_damp_init(Routine& rt, const SpinInit& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    if (m.size_first) {
        store32(o + kChildSize, f32_bits(m.size));
        store32(o + kChildFrame, m.record);
    } else {
        store32(o + kChildFrame, m.record);
        store32(o + kChildSize, f32_bits(m.size));
    }
    fx::random_spin(rt, o, kSpinSpread, kSpinBias, self);
    store32(o + kChildColour, load32(m.colours));
    fx::damp(rt, o, kSparkDamping);
    fx::add_title_float(rt, o + fx::kChildVelY, kLift);
    fx::damp(rt, o, m.slowing);
    frame_leave();
    ret();
}

constexpr GuestVa kSlowing = 0x231FC0, kSlowingF = 0x23120C;
constexpr SpinInit k115CD9{0x234734, 0x234748, 1.0f, kSlowing, true};
constexpr SpinInit k116754{0x234AC4, 0x234AD4, 1.0f, kSlowing, false};
constexpr SpinInit k116E8D{0x234DAC, 0x234DC0, 1.0f, kSlowing, false};
constexpr SpinInit k1179BA{0x2351D4, 0x2351E8, 1.0f, kSlowing, false};
constexpr SpinInit k118307{0x2355C4, 0x2355D8, 1.0f, kSlowing, false};
constexpr SpinInit k118DA2{0x235AFC, 0x235B10, 3.5f, kSlowingF, false};
}  // namespace
}  // namespace guest

GUEST_FUNCTION(FxSpinDampInit_115CD9, 0x115CD9) {
    guest::spin_damp_init(*this, guest::k115CD9, gva::FxSpinDampInit_115CD9);
}
GUEST_FUNCTION(FxSpinDampInit_116754, 0x116754) {
    guest::spin_damp_init(*this, guest::k116754, gva::FxSpinDampInit_116754);
}
GUEST_FUNCTION(FxSpinDampInit_116E8D, 0x116E8D) {
    guest::spin_damp_init(*this, guest::k116E8D, gva::FxSpinDampInit_116E8D);
}
GUEST_FUNCTION(FxSpinDampInit_1179BA, 0x1179BA) {
    guest::spin_damp_init(*this, guest::k1179BA, gva::FxSpinDampInit_1179BA);
}
GUEST_FUNCTION(FxSpinDampInit_118307, 0x118307) {
    guest::spin_damp_init(*this, guest::k118307, gva::FxSpinDampInit_118307);
}
GUEST_FUNCTION(FxSpinDampInit_118DA2, 0x118DA2) {
    guest::spin_damp_init(*this, guest::k118DA2, gva::FxSpinDampInit_118DA2);
}

GUEST_FUNCTION(FxRampDampUpdate_115DAD, 0x115DAD) {
    fx::ramp_damp_update(*this, fx::member_at(fx::kRampDampUpdates, gva::FxRampDampUpdate_115DAD));
}
GUEST_FUNCTION(FxRampDampUpdate_116828, 0x116828) {
    fx::ramp_damp_update(*this, fx::member_at(fx::kRampDampUpdates, gva::FxRampDampUpdate_116828));
}
GUEST_FUNCTION(FxRampDampUpdate_116F61, 0x116F61) {
    fx::ramp_damp_update(*this, fx::member_at(fx::kRampDampUpdates, gva::FxRampDampUpdate_116F61));
}
GUEST_FUNCTION(FxRampDampUpdate_117A8E, 0x117A8E) {
    fx::ramp_damp_update(*this, fx::member_at(fx::kRampDampUpdates, gva::FxRampDampUpdate_117A8E));
}
GUEST_FUNCTION(FxRampDampUpdate_1183DB, 0x1183DB) {
    fx::ramp_damp_update(*this, fx::member_at(fx::kRampDampUpdates, gva::FxRampDampUpdate_1183DB));
}
GUEST_FUNCTION(FxRampDampUpdate_118E76, 0x118E76) {
    fx::ramp_damp_update(*this, fx::member_at(fx::kRampDampUpdates, gva::FxRampDampUpdate_118E76));
}
