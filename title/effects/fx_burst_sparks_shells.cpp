// The burst sparks and the launched shell. A burst child (two instances with their own data)
// changes colour and size for eight steps and at age 1 clones itself into 5 to 15 sparks by one
// draw of the run-time's rand; a spark turns at random, falls under a title gravity with damping,
// sheds an ember by a 2 percent chance each step and, strictly below the ground, leaves a kind-4
// mark at the ground height and ends; the embers fall likewise without shedding. The shell's group
// routine launches one child a start at the group's position, moving by the group's movement since
// its recorded position times a title factor; the shell drifts, takes three kind-3 companions, and
// bursts into 35 kind-1 sparks at age 5 and 50 kind-2 sparks at age 6; the sparks turn, fall, fade
// and end at ages 45 and 60.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kSpinBias = 0x231F74;
constexpr float kSpinSpread = 6.0f;

// A falling spark's step: size + F[growth], the alpha byte (or, with whole_word, the colour word)
// of its age, gravity, then damping; an ember by a 2 percent chance where it sheds (before the
// ground test); strictly below the ground a kind-4 mark at the ground height and the end where it
// is grounded; else the end at its limit.
struct FallStep {
    GuestVa growth, colours;
    bool whole_word;
    GuestVa gravity, damping;
    bool sheds, grounded;
    int32_t limit;
};
constexpr float kEmberChance = 2.0f;
constexpr uint32_t kEmberKind = 3, kMarkKind = 4;

void fall_step(Routine& rt, const FallStep& m, GuestVa self) {
    frame_enter(4);
    const GuestVa o = arg32(0), ground = fx::keep_ground(cpu.ebp - 4);
    const int32_t age = fx::age_of(o);
    fx::add_title_float(rt, o + kChildSize, m.growth);
    if (m.whole_word)
        fx::colour_by_age(o, m.colours, age);
    else
        fx::alpha_by_age(o, m.colours, age);
    fx::add_title_float(rt, o + fx::kChildVelY, m.gravity);
    fx::damp(rt, o, m.damping);
    if (m.sheds) fx::chance_clone(rt, o, kEmberChance, kEmberKind, self);
    if (!(m.grounded && fx::rest_below_ground(rt, o, kMarkKind, ground, self)) && age >= m.limit)
        fx::mark_dead(rt, o, self);
    frame_leave();
    ret();
}

// --- The burst sparks --------------------------------------------------------------------------
struct BurstKit {
    GuestVa burst_colours, burst_growth;
    uint32_t spark_record;
    GuestVa spark_colour;
    uint32_t ember_record;
    GuestVa ember_colour;
    FallStep spark, ember;
};
constexpr GuestVa kSparkLift = 0x2313EC, kGravity = 0x23ED74, kSparkDamping = 0x232090, kEmberDamping = 0x23ED08,
                  kSparkGrowth = 0x231238, kEmberTurn = 0x23ECA0;
constexpr float kSparkTurnSpread = 1.88496f, kSparkSize = 3.5f, kEmberTurnSpread = 0.349066f, kEmberSize = 1.5f;
constexpr uint32_t kSparkKind = 2;
constexpr int32_t kBurstLast = 8, kFallLast = 30;

constexpr BurstKit kKitA{0x233940,
                         0x23ED6C,
                         0x2339CC,
                         0x2339A8,
                         0x233A00,
                         0x2339DC,
                         {kSparkGrowth, 0x2339AC, false, kGravity, kSparkDamping, true, true, kFallLast},
                         {0x23ED78, 0x2339E0, false, kGravity, kEmberDamping, false, true, kFallLast}};
constexpr BurstKit kKitB{0x233A10,
                         0x23ED7C,
                         0x233AFC,
                         0x233A80,
                         0x233B30,
                         0x233B0C,
                         {kSparkGrowth, 0x233A80, true, kGravity, kSparkDamping, true, true, kFallLast},
                         {0x231238, 0x233B10, false, kGravity, kEmberDamping, false, true, kFallLast}};

// One rand draw at age 1: rand mod 11 + 5 sparks.
void burst_colour_update(Routine& rt, const BurstKit& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::colour_by_age(o, m.burst_colours, age);
    fx::add_title_float(rt, o + kChildSize, m.burst_growth);
    if (age == 1) {
        const int32_t draw = static_cast<int32_t>(call_cdecl(rt, gva::CrtRand, self));
        fx::take_clones(rt, o, kSparkKind, static_cast<uint32_t>(draw % 11 + 5), self);
    }
    if (age >= kBurstLast) fx::mark_dead(rt, o, self);
    frame_leave();
    ret();
}

// The chance is drawn last, after the five draws of the title's generator.
void spark_deflect_init(Routine& rt, const BurstKit& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    fx::add_title_float(rt, o + fx::kChildVelY, kSparkLift);
    fx::random_turn(rt, o, kSparkTurnSpread, 0, self);
    fx::look_size_first(o, kSparkSize, m.spark_colour, m.spark_record);
    fx::add_title_float(rt, o + fx::kChildVelY, kGravity);
    fx::damp(rt, o, kSparkDamping);
    fx::random_spin(rt, o, kSpinSpread, kSpinBias, self);
    fx::chance_clone(rt, o, kEmberChance, kEmberKind, self);
    frame_leave();
    ret();
}

void ember_deflect_init(Routine& rt, const BurstKit& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    fx::look_size_first(o, kEmberSize, m.ember_colour, m.ember_record);
    fx::add_title_float(rt, o + fx::kChildVelY, kGravity);
    fx::damp(rt, o, kEmberDamping);
    fx::random_turn(rt, o, kEmberTurnSpread, kEmberTurn, self);
    fx::random_spin(rt, o, kSpinSpread, kSpinBias, self);
    frame_leave();
    ret();
}

// --- The launched shell ------------------------------------------------------------------------
constexpr GuestVa kLaunchFactor = 0x2320E8;
constexpr GuestVa kShellColours = 0x233B40, kShellDrift = 0x2320E4, kShellGrowth = 0x23ED84;
constexpr uint32_t kShellRecord = 0x233B64, kCompanionKind = 3, kCompanions = 3;
constexpr float kShellSize = 2.5f;
constexpr int32_t kFirstWaveAge = 5, kSecondWaveAge = 6, kShellLast = 8;
constexpr uint32_t kFirstWaveKind = 1, kFirstWave = 35, kSecondWaveKind = 2, kSecondWave = 50;

struct ShellSpark {
    float size;
    GuestVa colour;
    uint32_t record;
    GuestVa gravity, turn, scale;
    bool drifts;  // then vx + F[0x2320E4], vy + F[0x23120C]
};
constexpr GuestVa kShellDamping = 0x2320D0, kDriftY = 0x23120C;
constexpr ShellSpark kDriftSpark{5.0f, 0x233B74, 0x233BA8, kGravity, kEmberTurn, 0x231210, true},
    kPlainSpark{2.0f, 0x233BB8, 0x233BFC, 0x23ED90, 0x23ED8C, 0x232144, false};
constexpr FallStep kFade45{0x23ED88, 0x233B78, false, kGravity, kShellDamping, false, false, 45},
    kFade60{0x23ED94, 0x233BBC, false, 0x23ED90, kShellDamping, false, false, 60};

// Five draws of the title's generator: the turn's spread, its three, the spin.
void shell_spark_init(Routine& rt, const ShellSpark& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    fx::look_size_first(o, m.size, m.colour, m.record);
    fx::add_title_float(rt, o + fx::kChildVelY, m.gravity);
    fx::random_turn(rt, o, kEmberTurnSpread, m.turn, self);
    fx::damp(rt, o, m.scale);
    fx::damp(rt, o, kShellDamping);
    fx::random_spin(rt, o, kSpinSpread, kSpinBias, self);
    if (m.drifts) {
        fx::add_title_float(rt, o + fx::kChildVelX, kShellDrift);
        fx::add_title_float(rt, o + fx::kChildVelY, kDriftY);
    }
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(FxBurstColourUpdate_113580, 0x113580) {
    guest::burst_colour_update(*this, guest::kKitA, gva::FxBurstColourUpdate_113580);
}
GUEST_FUNCTION(FxBurstColourUpdate_113B09, 0x113B09) {
    guest::burst_colour_update(*this, guest::kKitB, gva::FxBurstColourUpdate_113B09);
}
GUEST_FUNCTION(FxSparkDeflectInit_113684, 0x113684) {
    guest::spark_deflect_init(*this, guest::kKitA, gva::FxSparkDeflectInit_113684);
}
GUEST_FUNCTION(FxSparkDeflectInit_113C0D, 0x113C0D) {
    guest::spark_deflect_init(*this, guest::kKitB, gva::FxSparkDeflectInit_113C0D);
}
// The first member writes the alpha byte of its age, the second the whole colour word.
GUEST_FUNCTION(FxSparkTrailUpdate_113769, 0x113769) {
    guest::fall_step(*this, guest::kKitA.spark, gva::FxSparkTrailUpdate_113769);
}
GUEST_FUNCTION(FxSparkTrailUpdate_113CF2, 0x113CF2) {
    guest::fall_step(*this, guest::kKitB.spark, gva::FxSparkTrailUpdate_113CF2);
}
GUEST_FUNCTION(FxEmberDeflectInit_113854, 0x113854) {
    guest::ember_deflect_init(*this, guest::kKitA, gva::FxEmberDeflectInit_113854);
}
GUEST_FUNCTION(FxEmberDeflectInit_113DDE, 0x113DDE) {
    guest::ember_deflect_init(*this, guest::kKitB, gva::FxEmberDeflectInit_113DDE);
}
GUEST_FUNCTION(FxEmberFallUpdate_113912, 0x113912) {
    guest::fall_step(*this, guest::kKitA.ember, gva::FxEmberFallUpdate_113912);
}
GUEST_FUNCTION(FxEmberFallUpdate_113E9C, 0x113E9C) {
    guest::fall_step(*this, guest::kKitB.ember, gva::FxEmberFallUpdate_113E9C);
}

// Off before the take; a refused take leaves the recorded position as it was. The shell's zeroed
// velocity goes through the matrix with its position before the movement is added. As in the
// title, the movement is measured from the untransformed position, while the group's start records
// the transformed one.
GUEST_FUNCTION(FxLaunchFromMotionGroup, 0x113FBC) {
    using namespace guest;
    constexpr GuestVa self = gva::FxLaunchFromMotionGroup;
    frame_enter(24);
    const GuestVa pos = cpu.ebp - 12, moved = cpu.ebp - 24;
    const GuestVa group = fx::group_pos(*this, pos, self);
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 12; c += 4) {
        fld_f32(pos + c);
        fsub(loadf32(group + kGroupCurrent + c));
        fstp_f32(moved + c);
    }
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 12; c += 4) {
        fld_f32(moved + c);
        fmul(K(kLaunchFactor));
        fstp_f32(moved + c);
    }
    fx::switch_off(group);
    const GuestVa child = call_cdecl(*this, gva::TakePoolObjectOrSteal, self);
    if (child != 0) {
        fx::stop(*this, child, self);
        fx::place_at(*this, child, group, pos, self);
#pragma GCC unroll 3
        for (uint32_t c = 0; c < 12; c += 4) {
            fld_f32(child + kChildVel + c);
            fadd(loadf32(moved + c));
            fstp_f32(child + kChildVel + c);
        }
        store8(child + kChildKind, 0);
        fx::record_world(group, pos);
    }
    frame_leave();
    ret();
}

// The three companions carry the size, colour and record and the drifted velocity.
GUEST_FUNCTION(FxShellInit, 0x1140DE) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::look_size_first(o, kShellSize, kShellColours, kShellRecord);
    fx::add_title_float(*this, o + fx::kChildVelX, kShellDrift);
    fx::take_clones(*this, o, kCompanionKind, kCompanions, gva::FxShellInit);
    frame_leave();
    ret();
}

// Each wave is a copy of the shell with the size and colour of its age.
GUEST_FUNCTION(FxShellBurstUpdate, 0x114125) {
    using namespace guest;
    constexpr GuestVa self = gva::FxShellBurstUpdate;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::add_title_float(*this, o + kChildSize, kShellGrowth);
    fx::colour_by_age(o, kShellColours, age);
    if (age == kFirstWaveAge) fx::take_clones(*this, o, kFirstWaveKind, kFirstWave, self);
    if (age == kSecondWaveAge) fx::take_clones(*this, o, kSecondWaveKind, kSecondWave, self);
    if (age >= kShellLast) fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxShellSparkDriftInit, 0x114197) {
    guest::shell_spark_init(*this, guest::kDriftSpark, gva::FxShellSparkDriftInit);
}
GUEST_FUNCTION(FxShellSparkInit, 0x114348) {
    guest::shell_spark_init(*this, guest::kPlainSpark, gva::FxShellSparkInit);
}

// Gravity before damping; no ground test.
GUEST_FUNCTION(FxFallFadeUpdate_1142B5, 0x1142B5) {
    guest::fall_step(*this, guest::kFade45, gva::FxFallFadeUpdate_1142B5);
}
GUEST_FUNCTION(FxFallFadeUpdate_114442, 0x114442) {
    guest::fall_step(*this, guest::kFade60, gva::FxFallFadeUpdate_114442);
}
