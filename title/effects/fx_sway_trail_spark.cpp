// Swaying sparks that leave trails. The swaying trail spark leaves in a wide random direction
// about the velocity it inherited, leaves a kind-4 copy of itself on every frame of its life (and
// at age 30 may shed five more), and sways along the sine and cosine of its age to age 60. The
// swaying spark pairs (three members a family, each init paired with the update of its colour
// table) start tiny, turn about a title angle, and leave a kind-4 copy by chance each frame.
#include <cstdint>

#include "host/core/translated.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kSparkDamping = 0x23ECF4;
constexpr int32_t kLimit = 60;

// --- The swaying trail spark ---------------------------------------------------------------------
constexpr GuestVa kTrailRecord = 0x2348B4, kTrailColours = 0x2348C8, kTrailFirstDamping = 0x231210, kTrailLift = 0x23EDD0,
                  kTrailRaise = 0x23EDEC, kTrailGrowth = 0x23EDF0, kTrailRate = 0x23ECF8;
constexpr float kTrailSize = 0.1f, kTrailSpread = 2.61799f;

// --- The swaying spark pairs ----------------------------------------------------------------------
struct SwaySparkInit {
    GuestVa colours;
    float cone;
    GuestVa turn, record, factor;
    float percent;
};
struct SwaySparkUpdate {
    GuestVa colours;
    float percent;
};
constexpr GuestVa kPairLift = 0x23EDF4, kPairRaise = 0x23ECF8, kPairGrowth = 0x23EDF8, kPairRate = 0x23ED2C;
constexpr float kPairSize = 0.001f;

// Damped twice about the lift and the z step, so the lift is scaled by the member's factor; the
// chance of a copy is the last step.
void sway_spark_init(Routine& rt, const SwaySparkInit& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    fx::colour_by_age(o, m.colours, 0);
    store32(o + kChildSize, f32_bits(kPairSize));
    fx::random_turn(rt, o, m.cone, m.turn, self);
    fx::damp(rt, o, kSparkDamping);
    store32(o + kChildFrame, m.record);
    fx::add_title_float(rt, o + fx::kChildVelY, kPairLift);
    fx::add_title_float(rt, o + kChildPos + 8, kPairRaise);
    fx::damp(rt, o, m.factor);
    fx::chance_clone(rt, o, m.percent, 4, self);
    frame_leave();
    ret();
}

// The copy comes after the sway (x and y by the sine, z by the cosine).
void sway_spark_update(Routine& rt, const SwaySparkUpdate& m, GuestVa self) {
    frame_enter(4);
    const GuestVa o = arg32(0), cosine = cpu.ebp - 4;
    const int32_t age = fx::age_of(o);
    fx::colour_by_age(o, m.colours, age);
    fx::add_title_float(rt, o + kChildSize, kPairGrowth);
    fx::damp(rt, o, kSparkDamping);
    fx::add_title_float(rt, o + fx::kChildVelY, kPairLift);
    fx::sway(rt, o, age, kPairRate, kPairRaise, fx::kCosZ, cosine, self);
    fx::chance_clone(rt, o, m.percent, 4, self);
    if (age >= kLimit) fx::mark_dead(rt, o, self);
    frame_leave();
    ret();
}

constexpr SwaySparkInit kInit116540{0x2349C0, 0.349066f, 0x23ED10, 0x234AB4, 0x231210, 35.0f},
    kInit1177A6{0x2350D0, 0.0349066f, 0x23EE0C, 0x2351C4, 0x232144, 50.0f},
    kInit117CC8{0x2352A0, 3.49066f, 0x23ECA0, 0x235394, 0x23EE14, 50.0f};
constexpr SwaySparkUpdate kUpdate116646{0x2349C0, 35.0f}, kUpdate1178AC{0x2350D0, 50.0f}, kUpdate117DCE{0x2352A0, 50.0f};
}  // namespace
}  // namespace guest

// The kind-4 copy is taken before the height is raised, so it keeps the old height.
GUEST_FUNCTION(FxSwayTrailInit, 0x11631F) {
    using namespace guest;
    constexpr GuestVa self = gva::FxSwayTrailInit;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, kTrailRecord);
    fx::colour_by_age(o, kTrailColours, 0);
    store32(o + kChildSize, f32_bits(kTrailSize));
    fx::damp(*this, o, kTrailFirstDamping);
    fx::random_turn(*this, o, kTrailSpread, 0, self);
    fx::damp(*this, o, kSparkDamping);
    fx::add_title_float(*this, o + fx::kChildVelY, kTrailLift);
    fx::take_clone(*this, o, 4, self);
    fx::add_title_float(*this, o + kChildPos + 4, kTrailRaise);
    frame_leave();
    ret();
}

// At age 30 the five-copy burst comes before the copy of every frame; the sway after both moves
// x and z by the sine and y by the cosine.
GUEST_FUNCTION(FxSwayTrailUpdate, 0x116413) {
    using namespace guest;
    constexpr GuestVa self = gva::FxSwayTrailUpdate;
    frame_enter(4);
    const GuestVa o = arg32(0), cosine = cpu.ebp - 4;
    const int32_t age = fx::age_of(o);
    fx::colour_by_age(o, kTrailColours, age);
    fx::add_title_float(*this, o + kChildSize, kTrailGrowth);
    fx::damp(*this, o, kSparkDamping);
    fx::add_title_float(*this, o + fx::kChildVelY, kTrailLift);
    if (age == 30 && fx::chance(*this, 50.0f, self)) fx::take_clones(*this, o, 4, 5, self);
    fx::take_clone(*this, o, 4, self);
    fx::sway(*this, o, age, kTrailRate, kTrailRaise, fx::kCosY, cosine, self);
    if (age >= kLimit) fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxSwaySparkInit_116540, 0x116540) {
    guest::sway_spark_init(*this, guest::kInit116540, gva::FxSwaySparkInit_116540);
}
GUEST_FUNCTION(FxSwaySparkInit_1177A6, 0x1177A6) {
    guest::sway_spark_init(*this, guest::kInit1177A6, gva::FxSwaySparkInit_1177A6);
}
GUEST_FUNCTION(FxSwaySparkInit_117CC8, 0x117CC8) {
    guest::sway_spark_init(*this, guest::kInit117CC8, gva::FxSwaySparkInit_117CC8);
}
GUEST_FUNCTION(FxSwaySparkUpdate_116646, 0x116646) {
    guest::sway_spark_update(*this, guest::kUpdate116646, gva::FxSwaySparkUpdate_116646);
}
GUEST_FUNCTION(FxSwaySparkUpdate_1178AC, 0x1178AC) {
    guest::sway_spark_update(*this, guest::kUpdate1178AC, gva::FxSwaySparkUpdate_1178AC);
}
GUEST_FUNCTION(FxSwaySparkUpdate_117DCE, 0x117DCE) {
    guest::sway_spark_update(*this, guest::kUpdate117DCE, gva::FxSwaySparkUpdate_117DCE);
}
