// The figure and point sets: still sprites laid out on figures of points about the group's
// position. Two twin sets trace a 108-point figure one sprite a step; their sprites stand at angle
// 450, play 61 colours, size themselves from a byte table and may leave a spinning copy (kind 1)
// or a turning one (kind 2). Two twin sets lay a 54-point figure two sprites a step (the second
// twin stops a step early and never places its last two points); their still sprites grow and at
// age 2 throw off, each by its own chance, a spinning drifter that splits into three sparks, a
// drifter and a spinner. A one-shot set places 85 sprites at once; a cascade set places one sprite
// a step on 14 points, which splits into drifters and shells, the shells into sparks. Each twin's
// members are the one body with their own data.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr int16_t kStandingAngle = 450;

// The 108-point figures: the figure step, and per twin the kinds' data (the spinning copy draws
// its spin after its record, angle and colour are stored).
constexpr fx::PointSpawn k12323E{0x238F08, 108, 1, 108, false, false, 0}, k1234A9{0x2394D0, 108, 1, 108, false, false, 0};
struct FigureKinds {
    GuestVa record0, colours0, scale_bytes;
    float chance1;
    GuestVa record1, colours1, record2, colours2;
};
constexpr FigureKinds kFigure1{0x239268, 0x239278, 0x23936C, 35.0f, 0x2393AC, 0x2393C0, 0x23943C, 0x239450},
    kFigure2{0x239830, 0x239840, 0x239934, 25.0f, 0x239974, 0x239988, 0x239A04, 0x239A18};
constexpr GuestVa kFigureScale = 0x23EF18, kFigureBase = 0x23EF14, kFigureSpinBias = 0x231228;
constexpr float kFigureSize = 0.07f, kFigureSpin = -2.0f, kChance2 = 15.0f;
constexpr int16_t kTurnSpin = 30;
constexpr int32_t kFigureLimit = 60, kCopyLimit = 30;
constexpr fx::AngleLookStart k123307{kFigure1.record0, kFigure1.colours0, true, kFigureSize},
    k123572{kFigure2.record0, kFigure2.colours0, true, kFigureSize};
constexpr fx::AngleSpinStart k1233D6{kFigure1.record1, kFigure1.colours1, kFigureSpin, kFigureSpinBias},
    k123641{kFigure2.record1, kFigure2.colours1, kFigureSpin, kFigureSpinBias};

// The byte is read unsigned; the chance at 60 is drawn before the one at 30 would be, and a copy
// carries the colour and size of this step.
void figure_sprite_step(Routine& rt, const FigureKinds& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::colour_by_age(o, m.colours0, age);
    fx::size_by_age(rt, o, kFigureBase, kFigureScale, m.scale_bytes, age);
    if (age == 60) fx::chance_clone(rt, o, m.chance1, 1, self);
    if (age == 30) fx::chance_clone(rt, o, kChance2, 2, self);
    if (age >= kFigureLimit) fx::mark_dead(rt, o, self);
    frame_leave();
    ret();
}
// The angle and size stay as inherited; the copy turns by 30 after every call, this one included.
void figure_turn_start(const FigureKinds& m) {
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, m.record2);
    store16(o + kChildAngleStep, static_cast<uint16_t>(kTurnSpin));
    fx::colour_by_age(o, m.colours2, 0);
    frame_leave();
    ret();
}

// The 54-point figures. The second twin stops at step 26: its last two points are never placed.
constexpr fx::PointSpawn k123714{0x239A98, 54, 2, 27, true, false, 0}, k123BD2{0x239DF0, 54, 2, 26, true, false, 0};
constexpr fx::PlainStart k123806{0x239C48, 0x239C58, 0.01f, false, 0, 0}, k123CC4{0x239FA0, 0x239FB0, 0.02f, false, 0, 0},
    k1238E0{0x239C84, 0x239C94, 0.01f, true, 0, 0}, k123D9E{0x239FDC, 0x239FEC, 0.01f, true, 0, 0},
    k123A8A{0x239D4C, 0x239D5C, 0.015f, true, 8.0f, 0x231F74}, k123F48{0x23A0A4, 0x23A0B4, 0.015f, true, 8.0f, 0x231F74},
    k123B42{0x239D88, 0x239D98, 0.01f, false, 12.0f, 0x231F74}, k124000{0x23A0E0, 0x23A0F0, 0.01f, false, 12.0f, 0x231F74};
constexpr fx::PerAgeStep k12382B{0x239C58, 0x23EF1C, 9, fx::PerAgeStep::kChances, 0, 80.0f},
    k123CE9{0x239FB0, 0x23EF34, 9, fx::PerAgeStep::kChances, 0, 80.0f},
    k123917{0x239C94, 0x23EF24, 9, fx::PerAgeStep::kPlain}, k123DD5{0x239FEC, 0x23EF24, 9, fx::PerAgeStep::kPlain},
    k123A08{0x239CC0, 0x23EF28, 29, fx::PerAgeStep::kDamped}, k123EC6{0x23A018, 0x23EF28, 29, fx::PerAgeStep::kDamped},
    k123AE6{0x239D5C, 0x23EF2C, 9, fx::PerAgeStep::kSplitting, 3}, k123FA4{0x23A0B4, 0x23EF2C, 9, fx::PerAgeStep::kSplitting, 3},
    k123B8C{0x239D98, 0x23EF30, 19, fx::PerAgeStep::kPlain}, k12404A{0x23A0F0, 0x232000, 19, fx::PerAgeStep::kPlain};
constexpr float kSparkSpread = 0.418879f;
constexpr fx::SparkStart k12395D{0x239CC0, kSparkSpread, 0x239D3C}, k123E1B{0x23A018, kSparkSpread, 0x23A094};

// The one-shot set: 85 sprites of size 0.02 in its one call a start, standing at angle 450.
constexpr fx::PointSpawn k124090{0x23A148, 85, 85, 0, true, true, 0.02f};
constexpr GuestVa kBurstColours = 0x23A3F0, kBurstRecord = 0x23A4E4;
constexpr int32_t kBurstLimit = 60;

// The cascade set on 14 points, one a step by the step counter.
constexpr fx::PointSpawn k1241DB{0x23A4F8, 14, 1, 14, false, false, 0};
constexpr fx::PlainStart k1242A4{0x23A568, 0x23A578, 0.01f, false, 0, 0}, k12433B{0x23A5CC, 0x23A5E0, 0.005f, true, 0, 0},
    k1244E5{0x23A73C, 0x23A750, 0.01f, true, 0, 0};
constexpr fx::PerAgeStep k1242C9{0x23A578, 0x2311E4, 19, fx::PerAgeStep::kShell},
    k124372{0x23A5E0, 0x23EF38, 19, fx::PerAgeStep::kPlain}, k124463{0x23A638, 0x23EF3C, 59, fx::PerAgeStep::kDamped},
    k12451C{0x23A750, 0x23EF40, 19, fx::PerAgeStep::kSplitting, 3};
constexpr fx::SparkStart k1243B8{0x23A638, kSparkSpread, 0x23A72C};
}  // namespace
}  // namespace guest

// The 108-point figures: counters 1 to 107 place points 1 to 107, the call at 108 places point 0
// and switches the group off; a refused take leaves that call's point empty for the start.
GUEST_FUNCTION(FxPointSpawn_12323E, 0x12323E) { guest::fx::point_spawn(*this, guest::k12323E, gva::FxPointSpawn_12323E); }
GUEST_FUNCTION(FxAngleLookStart_123307, 0x123307) {
    guest::fx::angle_look_start(*this, guest::k123307, gva::FxAngleLookStart_123307);
}
GUEST_FUNCTION(FxFigureSpriteStep_123334, 0x123334) {
    guest::figure_sprite_step(*this, guest::kFigure1, gva::FxFigureSpriteStep_123334);
}
GUEST_FUNCTION(FxAngleSpinStart_1233D6, 0x1233D6) {
    guest::fx::angle_spin_start(*this, guest::k1233D6, gva::FxAngleSpinStart_1233D6);
}
GUEST_FUNCTION(FxColourLifeStep_12341E, 0x12341E) {
    guest::fx::colour_life_step(*this, guest::kFigure1.colours1, guest::kCopyLimit, gva::FxColourLifeStep_12341E);
}
GUEST_FUNCTION(FxFigureTurnStart_123452, 0x123452) { guest::figure_turn_start(guest::kFigure1); }
GUEST_FUNCTION(FxColourLifeStep_123475, 0x123475) {
    guest::fx::colour_life_step(*this, guest::kFigure1.colours2, guest::kCopyLimit, gva::FxColourLifeStep_123475);
}
GUEST_FUNCTION(FxPointSpawn_1234A9, 0x1234A9) { guest::fx::point_spawn(*this, guest::k1234A9, gva::FxPointSpawn_1234A9); }
GUEST_FUNCTION(FxAngleLookStart_123572, 0x123572) {
    guest::fx::angle_look_start(*this, guest::k123572, gva::FxAngleLookStart_123572);
}
GUEST_FUNCTION(FxFigureSpriteStep_12359F, 0x12359F) {
    guest::figure_sprite_step(*this, guest::kFigure2, gva::FxFigureSpriteStep_12359F);
}
GUEST_FUNCTION(FxAngleSpinStart_123641, 0x123641) {
    guest::fx::angle_spin_start(*this, guest::k123641, gva::FxAngleSpinStart_123641);
}
GUEST_FUNCTION(FxColourLifeStep_123689, 0x123689) {
    guest::fx::colour_life_step(*this, guest::kFigure2.colours1, guest::kCopyLimit, gva::FxColourLifeStep_123689);
}
GUEST_FUNCTION(FxFigureTurnStart_1236BD, 0x1236BD) { guest::figure_turn_start(guest::kFigure2); }
GUEST_FUNCTION(FxColourLifeStep_1236E0, 0x1236E0) {
    guest::fx::colour_life_step(*this, guest::kFigure2.colours2, guest::kCopyLimit, gva::FxColourLifeStep_1236E0);
}

// The 54-point figures, two sprites a call by the spawn counter.
GUEST_FUNCTION(FxPointSpawn_123714, 0x123714) { guest::fx::point_spawn(*this, guest::k123714, gva::FxPointSpawn_123714); }
GUEST_FUNCTION(FxPlainStart_123806, 0x123806) { guest::fx::plain_start(*this, guest::k123806, gva::FxPlainStart_123806); }
GUEST_FUNCTION(FxPerAgeStep_12382B, 0x12382B) { guest::fx::per_age_step(*this, guest::k12382B, gva::FxPerAgeStep_12382B); }
GUEST_FUNCTION(FxPlainStart_1238E0, 0x1238E0) { guest::fx::plain_start(*this, guest::k1238E0, gva::FxPlainStart_1238E0); }
GUEST_FUNCTION(FxPerAgeStep_123917, 0x123917) { guest::fx::per_age_step(*this, guest::k123917, gva::FxPerAgeStep_123917); }
GUEST_FUNCTION(FxSparkStart_12395D, 0x12395D) { guest::fx::spark_start(*this, guest::k12395D, gva::FxSparkStart_12395D); }
GUEST_FUNCTION(FxPerAgeStep_123A08, 0x123A08) { guest::fx::per_age_step(*this, guest::k123A08, gva::FxPerAgeStep_123A08); }
GUEST_FUNCTION(FxPlainStart_123A8A, 0x123A8A) { guest::fx::plain_start(*this, guest::k123A8A, gva::FxPlainStart_123A8A); }
GUEST_FUNCTION(FxPerAgeStep_123AE6, 0x123AE6) { guest::fx::per_age_step(*this, guest::k123AE6, gva::FxPerAgeStep_123AE6); }
GUEST_FUNCTION(FxPlainStart_123B42, 0x123B42) { guest::fx::plain_start(*this, guest::k123B42, gva::FxPlainStart_123B42); }
GUEST_FUNCTION(FxPerAgeStep_123B8C, 0x123B8C) { guest::fx::per_age_step(*this, guest::k123B8C, gva::FxPerAgeStep_123B8C); }
GUEST_FUNCTION(FxPointSpawn_123BD2, 0x123BD2) { guest::fx::point_spawn(*this, guest::k123BD2, gva::FxPointSpawn_123BD2); }
GUEST_FUNCTION(FxPlainStart_123CC4, 0x123CC4) { guest::fx::plain_start(*this, guest::k123CC4, gva::FxPlainStart_123CC4); }
GUEST_FUNCTION(FxPerAgeStep_123CE9, 0x123CE9) { guest::fx::per_age_step(*this, guest::k123CE9, gva::FxPerAgeStep_123CE9); }
GUEST_FUNCTION(FxPlainStart_123D9E, 0x123D9E) { guest::fx::plain_start(*this, guest::k123D9E, gva::FxPlainStart_123D9E); }
GUEST_FUNCTION(FxPerAgeStep_123DD5, 0x123DD5) { guest::fx::per_age_step(*this, guest::k123DD5, gva::FxPerAgeStep_123DD5); }
GUEST_FUNCTION(FxSparkStart_123E1B, 0x123E1B) { guest::fx::spark_start(*this, guest::k123E1B, gva::FxSparkStart_123E1B); }
GUEST_FUNCTION(FxPerAgeStep_123EC6, 0x123EC6) { guest::fx::per_age_step(*this, guest::k123EC6, gva::FxPerAgeStep_123EC6); }
GUEST_FUNCTION(FxPlainStart_123F48, 0x123F48) { guest::fx::plain_start(*this, guest::k123F48, gva::FxPlainStart_123F48); }
GUEST_FUNCTION(FxPerAgeStep_123FA4, 0x123FA4) { guest::fx::per_age_step(*this, guest::k123FA4, gva::FxPerAgeStep_123FA4); }
GUEST_FUNCTION(FxPlainStart_124000, 0x124000) { guest::fx::plain_start(*this, guest::k124000, gva::FxPlainStart_124000); }
GUEST_FUNCTION(FxPerAgeStep_12404A, 0x12404A) { guest::fx::per_age_step(*this, guest::k12404A, gva::FxPerAgeStep_12404A); }

// The one-shot set: switched off on its first call, up to 85 sprites in it.
GUEST_FUNCTION(FxPointSpawn_124090, 0x124090) { guest::fx::point_spawn(*this, guest::k124090, gva::FxPointSpawn_124090); }
// The size stays as the group step gave it; no spin (the take cleared it).
GUEST_FUNCTION(FxStandingColourStart, 0x124183) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::colour_by_age(o, kBurstColours, 0);
    store32(o + kChildFrame, kBurstRecord);
    store16(o + kChildAngle, static_cast<uint16_t>(kStandingAngle));
    frame_leave();
    ret();
}
GUEST_FUNCTION(FxColourLifeStep_1241A7, 0x1241A7) {
    guest::fx::colour_life_step(*this, guest::kBurstColours, guest::kBurstLimit, gva::FxColourLifeStep_1241A7);
}

// The cascade set: counters 1 to 13 place points 1 to 13, the call at 14 point 0 and the stop.
GUEST_FUNCTION(FxPointSpawn_1241DB, 0x1241DB) { guest::fx::point_spawn(*this, guest::k1241DB, gva::FxPointSpawn_1241DB); }
GUEST_FUNCTION(FxPlainStart_1242A4, 0x1242A4) { guest::fx::plain_start(*this, guest::k1242A4, gva::FxPlainStart_1242A4); }
GUEST_FUNCTION(FxPerAgeStep_1242C9, 0x1242C9) { guest::fx::per_age_step(*this, guest::k1242C9, gva::FxPerAgeStep_1242C9); }
GUEST_FUNCTION(FxPlainStart_12433B, 0x12433B) { guest::fx::plain_start(*this, guest::k12433B, gva::FxPlainStart_12433B); }
GUEST_FUNCTION(FxPerAgeStep_124372, 0x124372) { guest::fx::per_age_step(*this, guest::k124372, gva::FxPerAgeStep_124372); }
GUEST_FUNCTION(FxSparkStart_1243B8, 0x1243B8) { guest::fx::spark_start(*this, guest::k1243B8, gva::FxSparkStart_1243B8); }
GUEST_FUNCTION(FxPerAgeStep_124463, 0x124463) { guest::fx::per_age_step(*this, guest::k124463, gva::FxPerAgeStep_124463); }
GUEST_FUNCTION(FxPlainStart_1244E5, 0x1244E5) { guest::fx::plain_start(*this, guest::k1244E5, gva::FxPlainStart_1244E5); }
GUEST_FUNCTION(FxPerAgeStep_12451C, 0x12451C) { guest::fx::per_age_step(*this, guest::k12451C, gva::FxPerAgeStep_12451C); }
