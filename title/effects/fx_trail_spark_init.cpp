// The trail sparks of the firework kits: the head leaves three of them in each fast frame, and
// their init gives each its record, colour and size, turns the velocity it took from the head by
// its own random angle about the kit's base angle (so the three part at once), slows and lifts
// it, and drops one spinning spark with an even chance.
#include <cstdint>

#include "host/core/translated.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kBaseAngle = 0x23ECBC, kSlowing = 0x23120C, kDamping = 0x23ECF4, kLift = 0x23EDD0;
constexpr float kTrailSize = 0.25f, kSparkChance = 50.0f;

struct TrailSparkInit {
    GuestVa record, colours;
    uint32_t spark_kind;
    bool colour_before_size;
};

void lifted_spark_init(Routine& rt, const TrailSparkInit& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, m.record);
    if (m.colour_before_size) {
        store32(o + kChildColour, load32(m.colours));
        store32(o + kChildSize, f32_bits(kTrailSize));
    } else {
        store32(o + kChildSize, f32_bits(kTrailSize));
        store32(o + kChildColour, load32(m.colours));
    }
    fx::deflect(rt, o, kBaseAngle, self);
    fx::damp(rt, o, kSlowing);
    fx::damp(rt, o, kDamping);
    fx::add_title_float(rt, o + fx::kChildVelY, kLift);
    if (fx::chance(rt, kSparkChance, self)) fx::take_clone(rt, o, m.spark_kind, self);
    frame_leave();
    ret();
}

constexpr TrailSparkInit k115E41{0x234788, 0x234798, 4, true}, k1168BC{0x234B00, 0x234B10, 4, false},
    k116CE7{0x234D1C, 0x234D30, 2, false}, k117B22{0x235228, 0x235238, 4, false},
    k118161{0x23555C, 0x235570, 2, false}, k118F0A{0x235B78, 0x235B88, 4, false};
}  // namespace
}  // namespace guest

GUEST_FUNCTION(FxLiftedSparkInit_115E41, 0x115E41) {
    guest::lifted_spark_init(*this, guest::k115E41, gva::FxLiftedSparkInit_115E41);
}
GUEST_FUNCTION(FxLiftedSparkInit_1168BC, 0x1168BC) {
    guest::lifted_spark_init(*this, guest::k1168BC, gva::FxLiftedSparkInit_1168BC);
}
GUEST_FUNCTION(FxLiftedSparkInit_116CE7, 0x116CE7) {
    guest::lifted_spark_init(*this, guest::k116CE7, gva::FxLiftedSparkInit_116CE7);
}
GUEST_FUNCTION(FxLiftedSparkInit_117B22, 0x117B22) {
    guest::lifted_spark_init(*this, guest::k117B22, gva::FxLiftedSparkInit_117B22);
}
GUEST_FUNCTION(FxLiftedSparkInit_118161, 0x118161) {
    guest::lifted_spark_init(*this, guest::k118161, gva::FxLiftedSparkInit_118161);
}
GUEST_FUNCTION(FxLiftedSparkInit_118F0A, 0x118F0A) {
    guest::lifted_spark_init(*this, guest::k118F0A, gva::FxLiftedSparkInit_118F0A);
}
