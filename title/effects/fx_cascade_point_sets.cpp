// The cascade, chance-spawn, point-pattern, six-kind and trail sets, all still sprites placed at
// points about the group's position. Three more cascade sets of the 14-point shape (the first
// one's sparks take a new spin); a 16-point set placed two a step whose sprites copy themselves by
// chance into sprites of a random angle; the 88-point set placed eight a step; the one-shot
// 88-point set, the 128-point and 32-point sets placed four a step, sizing and fading by byte
// tables; the six-kind cascade placed one a step on 16 points, each stage cloning the next; the
// six-offset trail whose sprites leave a child at every step; the endless two-point set that bursts
// into five drifters each leaving a spinner; and three one-shot sets of 67, 67 and 42 sprites whose
// alpha follows a byte table. Members of one body differ only in their data.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
using fx::PerAgeStep;
constexpr float kSparkSpread = 0.418879f;

// The three cascade sets on 14 points.
constexpr fx::PointSpawn k124578{0x23A7A8, 14, 1, 14, false, false, 0}, k12495F{0x23A958, 14, 1, 14, false, false, 0},
    k124CFC{0x23AC08, 14, 1, 14, false, false, 0};
constexpr fx::PlainStart k124641{0x23A818, 0x23A828, 0.01f, false, 0, 0}, k1246D8{0x23A854, 0x23A864, 0.005f, true, 0, 0},
    k1248A7{0x23A91C, 0x23A92C, 0.01f, true, 8.0f, 0x231F74}, k124A28{0x23A9C8, 0x23A9D8, 0.01f, false, 0, 0},
    k124ABF{0x23AA2C, 0x23AA40, 0.005f, true, 0, 0}, k124C69{0x23AB9C, 0x23ABB0, 0.01f, true, 0, 0},
    k124DC5{0x23AC78, 0x23AC88, 0.01f, false, 0, 0}, k124E5C{0x23ACB4, 0x23ACC4, 0.005f, true, 0, 0},
    k125006{0x23AD7C, 0x23AD8C, 0.01f, true, 8.0f, 0x231F74};
constexpr PerAgeStep k124666{0x23A828, 0x23EF44, 9, PerAgeStep::kShell}, k12470F{0x23A864, 0x23EF48, 9, PerAgeStep::kPlain},
    k124825{0x23A890, 0x23EF28, 29, PerAgeStep::kDamped}, k124903{0x23A92C, 0x23EF4C, 9, PerAgeStep::kSplitting, 5},
    k124A4D{0x23A9D8, 0x2311E4, 19, PerAgeStep::kShell}, k124AF6{0x23AA40, 0x23EF38, 19, PerAgeStep::kPlain},
    k124BE7{0x23AA98, 0x23EF50, 59, PerAgeStep::kDamped}, k124CA0{0x23ABB0, 0x23EF40, 19, PerAgeStep::kSplitting, 3},
    k124DEA{0x23AC88, 0x23EF44, 9, PerAgeStep::kShell}, k124E93{0x23ACC4, 0x23EF48, 9, PerAgeStep::kPlain},
    k124F84{0x23ACF0, 0x23EF28, 29, PerAgeStep::kDamped}, k125062{0x23AD8C, 0x23EF4C, 9, PerAgeStep::kSplitting, 3};
// The first set's sparks draw a new spin after their angle; the others keep their parent's.
constexpr fx::SparkStart k124755{0x23A890, 0.698132f, 0x23A90C, 6.0f, 0x2311C8}, k124B3C{0x23AA98, kSparkSpread, 0x23AB8C},
    k124ED9{0x23ACF0, kSparkSpread, 0x23AD6C};

// The 16-point chance set.
constexpr fx::PointSpawn k1250BE{0x23ADB8, 16, 2, 8, true, false, 0};
constexpr GuestVa kChanceRecord = 0x23AE38, kChanceColours = 0x23AE48, kChanceGrowth = 0x23EF44;
constexpr float kChanceSize = 0.01f, kCopyChance = 5.0f, kAge3Chance = 60.0f;
constexpr int16_t kChanceAngle = 350;
constexpr int32_t kChanceLast = 9;
struct RandomAngleStart {
    GuestVa record, colours;
    bool stops;
};
constexpr RandomAngleStart k125280{0x23AE74, 0x23AE88, true}, k125318{0x23AEC8, 0x23AED8, false};
constexpr float kRandomAngleSize = 0.01f, kRandomAngleSpread = 90.0f;
constexpr fx::GrowColourStep k1252D2{0x23EF54, 0x23AE88, 15}, k12535B{0x23EF58, 0x23AED8, 10};

// The random angle comes after the record, size and colour; the first member also stops its child.
void random_angle_start(Routine& rt, const RandomAngleStart& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, m.record);
    store32(o + kChildSize, f32_bits(kRandomAngleSize));
    fx::colour_by_age(o, m.colours, 0);
    fx::random_angle(rt, o, kRandomAngleSpread, self);
    if (m.stops) fx::stop(rt, o, self);
    frame_leave();
    ret();
}

// The 88-point sets.
constexpr fx::PointSpawn k1253A1{0x23AF08, 88, 8, 11, true, true, 0.025f}, k125591{0x23B298, 88, 88, 0, true, false, 0};
constexpr fx::AngleLookStart k12549D{0x23B1C8, 0x23B1D8, false, 0, 75.0f, 1};
constexpr fx::PlainStart k125513{0x23B22C, 0x23B240, 0.07f, false, 10.0f, 0x2311DC};
constexpr GuestVa kPatternRecord = 0x23B558, kPatternColour = 0x23B5A8, kPatternSpinBias = 0x2311C8,
                  kPatternSizes = 0x23B568, kPatternAlphas = 0x23B5AC, kPatternScale = 0x23EF5C, kPatternBase = 0x231F68;
constexpr float kPatternSize = 0.02f, kPatternSpin = 1.0f;
constexpr int32_t kPatternLimit = 60;

// The four-a-step sets: all 128 or all 32 points once a start.
constexpr fx::PointSpawn k12571B{0x23B5F0, 128, 4, 32, true, false, 0}, k12587A{0x23BA18, 32, 4, 8, true, false, 0};
constexpr GuestVa kRingRecord = 0x23B9F0, kRingColour = 0x23BA00, kRingAlphas = 0x23BA04, kRingGrowth = 0x23EF60;
constexpr float kRingSize = 0.00848925f;
constexpr int32_t kRingLimit = 16;
constexpr fx::AngleLookStart k125966{0x23BB18, 0x23BB28, true, 0.035f};
constexpr GuestVa kHandColours = 0x23BB28, kHandSizes = 0x23BC1C, kHandScale = 0x23EF64, kHandBase = 0x23ECE0;
constexpr int32_t kHandAge = 60;
constexpr fx::AngleSpinStart k1259FF{0x23BC5C, 0x23BC70, -2.0f, 0x231228};

// The six-kind cascade on 16 points, one a step by the step counter.
constexpr fx::PointSpawn k125A7B{0x23BCF0, 16, 1, 16, false, false, 0};
constexpr GuestVa kStageRecord = 0x23BD70, kStageColours = 0x23BD80;
constexpr fx::GrowColourStep k125B5F{0x23ED20, 0x23BD80, 10, 0, fx::GrowColourStep::kAtAge, 3, 1};
constexpr fx::PlainStart k125BB9{0x23BDAC, 0x23BDC0, 0.01f, false, 12.0f, 0x231F74};
constexpr PerAgeStep k125C03{0x23BDC0, 0x23EF68, 19, PerAgeStep::kClones, 0, 0, 0x23ED08, 15, 3, 2};
struct ThrowStart {
    GuestVa record, colours, lift;
};
constexpr ThrowStart k125C71{0x23BE14, 0x23BE24, 0x23EF4C}, k125D4E{0x23BE48, 0x23BE58, 0x23EF6C};
constexpr GuestVa kThrowTurn = 0x23ECF8, kThrowSpinBias = 0x23128C;
constexpr float kThrowSize = 0.01f, kThrowSpin = 6.0f;
constexpr fx::GrowColourStep k125CF2{0x23EC8C, 0x23BE24, 8, 0, fx::GrowColourStep::kAtAge, 6, 5, 4},
    k125DCF{0x23EC8C, 0x23BE58, 8, 0, fx::GrowColourStep::kAtAge, 6, 4, 4};
struct FlyStart {
    GuestVa record, colours, turn;
};
constexpr FlyStart k125E2B{0x23BE7C, 0x23BE90, 0x23ED8C}, k125F1C{0x23BEE4, 0x23BEF8, 0x23EF74};
constexpr GuestVa kFlyFactor = 0x232274, kFlySpinBias = 0x231F74;
constexpr float kFlySize = 0.0075f, kFlySpin = 12.0f;
constexpr fx::GrowColourStep k125ED6{0x23EF70, 0x23BE90, 20}, k125FC7{0x23EF70, 0x23BEF8, 20};

// The kinds 2 and 3 turn the velocity of their standing parent (which stays zero: a zero vector
// turns to zero) and rise by their own constant.
void throw_start(Routine& rt, const ThrowStart& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    fx::look(o, m.record, kThrowSize, m.colours);
    fx::random_turn(rt, o, kSparkSpread, kThrowTurn, self);
    fx::random_spin(rt, o, kThrowSpin, kThrowSpinBias, self);
    fx::add_title_float(rt, o + fx::kChildVelY, m.lift);
    frame_leave();
    ret();
}
// The kinds 4 and 5 turn and scale the velocity they inherit, then spin.
void fly_start(Routine& rt, const FlyStart& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    fx::look(o, m.record, kFlySize, m.colours);
    fx::random_turn(rt, o, kSparkSpread, m.turn, self);
    fx::damp(rt, o, kFlyFactor);
    fx::random_spin(rt, o, kFlySpin, kFlySpinBias, self);
    frame_leave();
    ret();
}

// The six-offset trail.
constexpr fx::PointSpawn k12600D{0x23BF4C, 6, 6, 11, true, false, 0};
constexpr GuestVa kTrailRecord = 0x23BF7C, kTrailColours = 0x23BF8C, kTrailChildRecord = 0x23BFA8,
                  kTrailChildColours = 0x23BFB8;
constexpr fx::GrowColourStep k126143{0x23EC8C, 0x23BF8C, 6, 0, fx::GrowColourStep::kEveryStep, 0, 1},
    k1261CD{0x231F68, 0x23BFB8, 2};
constexpr int16_t kTrailChildAngle = 225;

// The endless two-point set.
constexpr fx::PointSpawn k126213{0x23BFC4, 2, 1, 0, false, false, 0, true};
constexpr GuestVa kDriftRecord = 0x23BFD4, kDriftColours = 0x23BFE8, kDriftX = 0x23EF20, kBurstRecord = 0x23C028,
                  kBurstColours = 0x23C038, kBurstTurn = 0x23EDD4, kBurstFactor = 0x2312D4, kSpinnerColours = 0x23C0B8,
                  kSpinnerRecord = 0x23C134, kSpinnerSpinBias = 0x23128C;
constexpr float kBurstSpread = 0.523599f, kSpinnerSpin = 6.0f;
constexpr fx::GrowColourStep k1262EF{0x23EF78, 0x23BFE8, 15, 0, fx::GrowColourStep::kAtAge, 10, 1, 5},
    k126401{0x2311E4, 0x23C038, 30, 0x2312D4, fx::GrowColourStep::kAtAge, 15, 2},
    k126507{0x23EF7C, 0x23C0B8, 30};

// The one-shot sets of 67, 67 and 42 sprites of size 0.03.
constexpr fx::PointSpawn k12654D{0x23C148, 67, 67, 0, true, true, 0.03f}, k126696{0x23C390, 67, 67, 0, true, true, 0.03f},
    k1267DF{0x23C5D8, 42, 42, 0, true, true, 0.03f};
constexpr fx::AngleLookStart k126640{0x23C360, 0x23C370, false, 0}, k126789{0x23C5A8, 0x23C5B8, false, 0},
    k1268D2{0x23C728, 0x23C738, false, 0};
constexpr int32_t kFadeLimit = 20;
}  // namespace
}  // namespace guest

// The three cascade sets on 14 points: counters 1 to 13 place points 1 to 13, the call at 14
// point 0 and the stop; a refused take skips that call's point.
GUEST_FUNCTION(FxPointSpawn_124578, 0x124578) { guest::fx::point_spawn(*this, guest::k124578, gva::FxPointSpawn_124578); }
GUEST_FUNCTION(FxPlainStart_124641, 0x124641) { guest::fx::plain_start(*this, guest::k124641, gva::FxPlainStart_124641); }
GUEST_FUNCTION(FxPerAgeStep_124666, 0x124666) { guest::fx::per_age_step(*this, guest::k124666, gva::FxPerAgeStep_124666); }
GUEST_FUNCTION(FxPlainStart_1246D8, 0x1246D8) { guest::fx::plain_start(*this, guest::k1246D8, gva::FxPlainStart_1246D8); }
GUEST_FUNCTION(FxPerAgeStep_12470F, 0x12470F) { guest::fx::per_age_step(*this, guest::k12470F, gva::FxPerAgeStep_12470F); }
GUEST_FUNCTION(FxSparkStart_124755, 0x124755) { guest::fx::spark_start(*this, guest::k124755, gva::FxSparkStart_124755); }
GUEST_FUNCTION(FxPerAgeStep_124825, 0x124825) { guest::fx::per_age_step(*this, guest::k124825, gva::FxPerAgeStep_124825); }
GUEST_FUNCTION(FxPlainStart_1248A7, 0x1248A7) { guest::fx::plain_start(*this, guest::k1248A7, gva::FxPlainStart_1248A7); }
GUEST_FUNCTION(FxPerAgeStep_124903, 0x124903) { guest::fx::per_age_step(*this, guest::k124903, gva::FxPerAgeStep_124903); }
GUEST_FUNCTION(FxPointSpawn_12495F, 0x12495F) { guest::fx::point_spawn(*this, guest::k12495F, gva::FxPointSpawn_12495F); }
GUEST_FUNCTION(FxPlainStart_124A28, 0x124A28) { guest::fx::plain_start(*this, guest::k124A28, gva::FxPlainStart_124A28); }
GUEST_FUNCTION(FxPerAgeStep_124A4D, 0x124A4D) { guest::fx::per_age_step(*this, guest::k124A4D, gva::FxPerAgeStep_124A4D); }
GUEST_FUNCTION(FxPlainStart_124ABF, 0x124ABF) { guest::fx::plain_start(*this, guest::k124ABF, gva::FxPlainStart_124ABF); }
GUEST_FUNCTION(FxPerAgeStep_124AF6, 0x124AF6) { guest::fx::per_age_step(*this, guest::k124AF6, gva::FxPerAgeStep_124AF6); }
GUEST_FUNCTION(FxSparkStart_124B3C, 0x124B3C) { guest::fx::spark_start(*this, guest::k124B3C, gva::FxSparkStart_124B3C); }
GUEST_FUNCTION(FxPerAgeStep_124BE7, 0x124BE7) { guest::fx::per_age_step(*this, guest::k124BE7, gva::FxPerAgeStep_124BE7); }
GUEST_FUNCTION(FxPlainStart_124C69, 0x124C69) { guest::fx::plain_start(*this, guest::k124C69, gva::FxPlainStart_124C69); }
GUEST_FUNCTION(FxPerAgeStep_124CA0, 0x124CA0) { guest::fx::per_age_step(*this, guest::k124CA0, gva::FxPerAgeStep_124CA0); }
GUEST_FUNCTION(FxPointSpawn_124CFC, 0x124CFC) { guest::fx::point_spawn(*this, guest::k124CFC, gva::FxPointSpawn_124CFC); }
GUEST_FUNCTION(FxPlainStart_124DC5, 0x124DC5) { guest::fx::plain_start(*this, guest::k124DC5, gva::FxPlainStart_124DC5); }
GUEST_FUNCTION(FxPerAgeStep_124DEA, 0x124DEA) { guest::fx::per_age_step(*this, guest::k124DEA, gva::FxPerAgeStep_124DEA); }
GUEST_FUNCTION(FxPlainStart_124E5C, 0x124E5C) { guest::fx::plain_start(*this, guest::k124E5C, gva::FxPlainStart_124E5C); }
GUEST_FUNCTION(FxPerAgeStep_124E93, 0x124E93) { guest::fx::per_age_step(*this, guest::k124E93, gva::FxPerAgeStep_124E93); }
GUEST_FUNCTION(FxSparkStart_124ED9, 0x124ED9) { guest::fx::spark_start(*this, guest::k124ED9, gva::FxSparkStart_124ED9); }
GUEST_FUNCTION(FxPerAgeStep_124F84, 0x124F84) { guest::fx::per_age_step(*this, guest::k124F84, gva::FxPerAgeStep_124F84); }
GUEST_FUNCTION(FxPlainStart_125006, 0x125006) { guest::fx::plain_start(*this, guest::k125006, gva::FxPlainStart_125006); }
GUEST_FUNCTION(FxPerAgeStep_125062, 0x125062) { guest::fx::per_age_step(*this, guest::k125062, gva::FxPerAgeStep_125062); }

// The 16-point chance set: two a call by the spawn counter, stopping at step 8.
GUEST_FUNCTION(FxPointSpawn_1250BE, 0x1250BE) { guest::fx::point_spawn(*this, guest::k1250BE, gva::FxPointSpawn_1250BE); }
// A copy made here carries this record, size, colour and the angle 350.
GUEST_FUNCTION(FxChanceSpriteStart, 0x1251AA) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, kChanceRecord);
    store32(o + kChildSize, f32_bits(kChanceSize));
    fx::colour_by_age(o, kChanceColours, 0);
    store16(o + kChildAngle, static_cast<uint16_t>(kChanceAngle));
    fx::chance_clone(*this, o, kCopyChance, 1, gva::FxChanceSpriteStart);
    frame_leave();
    ret();
}
// One chance of a kind-1 copy every step, one of a kind-2 copy at age 3 only, both before the mark.
GUEST_FUNCTION(FxChanceSpriteStep, 0x1251F6) {
    using namespace guest;
    constexpr GuestVa self = gva::FxChanceSpriteStep;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::add_title_float(*this, o + kChildSize, kChanceGrowth);
    fx::colour_by_age(o, kChanceColours, age);
    fx::chance_clone(*this, o, kCopyChance, 1, self);
    if (age == 3) fx::chance_clone(*this, o, kAge3Chance, 2, self);
    if (age > kChanceLast) fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}
GUEST_FUNCTION(FxRandomAngleStart_125280, 0x125280) {
    guest::random_angle_start(*this, guest::k125280, gva::FxRandomAngleStart_125280);
}
GUEST_FUNCTION(FxGrowColourStep_1252D2, 0x1252D2) {
    guest::fx::grow_colour_step(*this, guest::k1252D2, gva::FxGrowColourStep_1252D2);
}
GUEST_FUNCTION(FxRandomAngleStart_125318, 0x125318) {
    guest::random_angle_start(*this, guest::k125318, gva::FxRandomAngleStart_125318);
}
GUEST_FUNCTION(FxGrowColourStep_12535B, 0x12535B) {
    guest::fx::grow_colour_step(*this, guest::k12535B, gva::FxGrowColourStep_12535B);
}

// The 88-point set placed eight a step by the spawn counter, stopping at step 11.
GUEST_FUNCTION(FxPointSpawn_1253A1, 0x1253A1) { guest::fx::point_spawn(*this, guest::k1253A1, gva::FxPointSpawn_1253A1); }
// A clone keeps the angle 450 and no spin until its own start.
GUEST_FUNCTION(FxAngleLookStart_12549D, 0x12549D) {
    guest::fx::angle_look_start(*this, guest::k12549D, gva::FxAngleLookStart_12549D);
}
GUEST_FUNCTION(FxColourLifeStep_1254DF, 0x1254DF) {
    guest::fx::colour_life_step(*this, 0x23B1D8, 20, gva::FxColourLifeStep_1254DF);
}
GUEST_FUNCTION(FxPlainStart_125513, 0x125513) { guest::fx::plain_start(*this, guest::k125513, gva::FxPlainStart_125513); }
GUEST_FUNCTION(FxColourLifeStep_12555D, 0x12555D) {
    guest::fx::colour_life_step(*this, 0x23B240, 20, gva::FxColourLifeStep_12555D);
}

// The one-shot 88-point set: switched off first, up to 88 sprites in its one call a start.
GUEST_FUNCTION(FxPointSpawn_125591, 0x125591) { guest::fx::point_spawn(*this, guest::k125591, gva::FxPointSpawn_125591); }
GUEST_FUNCTION(FxPatternSpinStart, 0x12567A) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, kPatternRecord);
    store32(o + kChildSize, f32_bits(kPatternSize));
    fx::random_spin(*this, o, kPatternSpin, kPatternSpinBias, gva::FxPatternSpinStart);
    store32(o + kChildColour, load32(kPatternColour));
    frame_leave();
    ret();
}
// The size and the alpha byte from byte tables of the age (ages 1 to 60).
GUEST_FUNCTION(FxSizeAlphaBytesStep, 0x1256C4) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::size_by_age(*this, o, kPatternBase, kPatternScale, kPatternSizes, age);
    fx::alpha_by_age(o, kPatternAlphas, age);
    if (age >= kPatternLimit) fx::mark_dead(*this, o, gva::FxSizeAlphaBytesStep);
    frame_leave();
    ret();
}

// The four-a-step sets: the counter's low 7 or 5 bits, stopping at step 32 or 8.
GUEST_FUNCTION(FxPointSpawn_12571B, 0x12571B) { guest::fx::point_spawn(*this, guest::k12571B, gva::FxPointSpawn_12571B); }
GUEST_FUNCTION(FxRingSpriteStart, 0x125807) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::look_colour_first(o, kRingRecord, kRingColour, kRingSize);
    store16(o + kChildAngle, 450);
    frame_leave();
    ret();
}
GUEST_FUNCTION(FxAlphaGrowStep, 0x125835) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::alpha_by_age(o, kRingAlphas, age);
    fx::add_title_float(*this, o + kChildSize, kRingGrowth);
    if (age >= kRingLimit) fx::mark_dead(*this, o, gva::FxAlphaGrowStep);
    frame_leave();
    ret();
}
GUEST_FUNCTION(FxPointSpawn_12587A, 0x12587A) { guest::fx::point_spawn(*this, guest::k12587A, gva::FxPointSpawn_12587A); }
GUEST_FUNCTION(FxAngleLookStart_125966, 0x125966) {
    guest::fx::angle_look_start(*this, guest::k125966, gva::FxAngleLookStart_125966);
}
// At age 60 the hand-over: the kind-1 clone, with colour word 60 and this step's size, before the
// mark.
GUEST_FUNCTION(FxColourSizeHandOverStep, 0x125993) {
    using namespace guest;
    constexpr GuestVa self = gva::FxColourSizeHandOverStep;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::colour_by_age(o, kHandColours, age);
    fx::size_by_age(*this, o, kHandBase, kHandScale, kHandSizes, age);
    if (age == kHandAge) fx::take_clone(*this, o, 1, self);
    if (age >= kHandAge) fx::mark_dead(*this, o, self);
    frame_leave();
    ret();
}
GUEST_FUNCTION(FxAngleSpinStart_1259FF, 0x1259FF) {
    guest::fx::angle_spin_start(*this, guest::k1259FF, gva::FxAngleSpinStart_1259FF);
}
GUEST_FUNCTION(FxColourLifeStep_125A47, 0x125A47) {
    guest::fx::colour_life_step(*this, 0x23BC70, 30, gva::FxColourLifeStep_125A47);
}

// The six-kind cascade: the entry is the step counter's low 4 bits, not the number placed.
GUEST_FUNCTION(FxPointSpawn_125A7B, 0x125A7B) { guest::fx::point_spawn(*this, guest::k125A7B, gva::FxPointSpawn_125A7B); }
GUEST_FUNCTION(FxStageStart, 0x125B3B) {
    using namespace guest;
    frame_enter();
    fx::look(arg32(0), kStageRecord, 0.0f, kStageColours);
    frame_leave();
    ret();
}
GUEST_FUNCTION(FxGrowColourStep_125B5F, 0x125B5F) {
    guest::fx::grow_colour_step(*this, guest::k125B5F, gva::FxGrowColourStep_125B5F);
}
GUEST_FUNCTION(FxPlainStart_125BB9, 0x125BB9) { guest::fx::plain_start(*this, guest::k125BB9, gva::FxPlainStart_125BB9); }
// At age 15 the kind-3 clone first, the kind-2 clone second.
GUEST_FUNCTION(FxPerAgeStep_125C03, 0x125C03) { guest::fx::per_age_step(*this, guest::k125C03, gva::FxPerAgeStep_125C03); }
GUEST_FUNCTION(FxThrowStart_125C71, 0x125C71) { guest::throw_start(*this, guest::k125C71, gva::FxThrowStart_125C71); }
GUEST_FUNCTION(FxGrowColourStep_125CF2, 0x125CF2) {
    guest::fx::grow_colour_step(*this, guest::k125CF2, gva::FxGrowColourStep_125CF2);
}
GUEST_FUNCTION(FxThrowStart_125D4E, 0x125D4E) { guest::throw_start(*this, guest::k125D4E, gva::FxThrowStart_125D4E); }
GUEST_FUNCTION(FxGrowColourStep_125DCF, 0x125DCF) {
    guest::fx::grow_colour_step(*this, guest::k125DCF, gva::FxGrowColourStep_125DCF);
}
GUEST_FUNCTION(FxFlyStart_125E2B, 0x125E2B) { guest::fly_start(*this, guest::k125E2B, gva::FxFlyStart_125E2B); }
GUEST_FUNCTION(FxGrowColourStep_125ED6, 0x125ED6) {
    guest::fx::grow_colour_step(*this, guest::k125ED6, gva::FxGrowColourStep_125ED6);
}
GUEST_FUNCTION(FxFlyStart_125F1C, 0x125F1C) { guest::fly_start(*this, guest::k125F1C, gva::FxFlyStart_125F1C); }
GUEST_FUNCTION(FxGrowColourStep_125FC7, 0x125FC7) {
    guest::fx::grow_colour_step(*this, guest::k125FC7, gva::FxGrowColourStep_125FC7);
}

// The six-offset trail: six a call by the spawn counter, stopping at step 11 (66 at most a start).
GUEST_FUNCTION(FxPointSpawn_12600D, 0x12600D) { guest::fx::point_spawn(*this, guest::k12600D, gva::FxPointSpawn_12600D); }
// The copy carries angle 450, size 0 and colour word 0 until its own start.
GUEST_FUNCTION(FxTrailSpriteStart, 0x1260FF) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::look(o, kTrailRecord, 0.0f, kTrailColours);
    store16(o + kChildAngle, 450);
    fx::take_clone(*this, o, 1, gva::FxTrailSpriteStart);
    frame_leave();
    ret();
}
GUEST_FUNCTION(FxGrowColourStep_126143, 0x126143) {
    guest::fx::grow_colour_step(*this, guest::k126143, gva::FxGrowColourStep_126143);
}
GUEST_FUNCTION(FxTrailChildStart, 0x1261A0) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::look(o, kTrailChildRecord, 0.0f, kTrailChildColours);
    store16(o + kChildAngle, static_cast<uint16_t>(kTrailChildAngle));
    frame_leave();
    ret();
}
GUEST_FUNCTION(FxGrowColourStep_1261CD, 0x1261CD) {
    guest::fx::grow_colour_step(*this, guest::k1261CD, gva::FxGrowColourStep_1261CD);
}

// The endless two-point set: entry (step counter AND 1), so entry 1 first; never switched off.
GUEST_FUNCTION(FxPointSpawn_126213, 0x126213) { guest::fx::point_spawn(*this, guest::k126213, gva::FxPointSpawn_126213); }
GUEST_FUNCTION(FxDriftSpriteStart, 0x1262B9) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::look(o, kDriftRecord, 0.0f, kDriftColours);
    fx::add_title_float(*this, o + fx::kChildVelX, kDriftX);
    frame_leave();
    ret();
}
GUEST_FUNCTION(FxGrowColourStep_1262EF, 0x1262EF) {
    guest::fx::grow_colour_step(*this, guest::k1262EF, gva::FxGrowColourStep_1262EF);
}
// Turned, each component doubled by adding it to itself, then damped.
GUEST_FUNCTION(FxBurstDrifterStart, 0x12634B) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    fx::look(o, kBurstRecord, 0.0f, kBurstColours);
    fx::random_turn(*this, o, kBurstSpread, kBurstTurn, gva::FxBurstDrifterStart);
    for (uint32_t c = 0; c < 12; c += 4) {
        fld_f32(o + kChildVel + c);
        fadd(loadf32(o + kChildVel + c));
        fstp_f32(o + kChildVel + c);
    }
    fx::damp(*this, o, kBurstFactor);
    frame_leave();
    ret();
}
GUEST_FUNCTION(FxGrowColourStep_126401, 0x126401) {
    guest::fx::grow_colour_step(*this, guest::k126401, gva::FxGrowColourStep_126401);
}
// The record is stored last, after the spin.
GUEST_FUNCTION(FxSpinnerStart, 0x126497) {
    using namespace guest;
    constexpr GuestVa self = gva::FxSpinnerStart;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildSize, f32_bits(0.0f));
    fx::colour_by_age(o, kSpinnerColours, 0);
    fx::random_turn(*this, o, kBurstSpread, kBurstTurn, self);
    fx::random_spin(*this, o, kSpinnerSpin, kSpinnerSpinBias, self);
    store32(o + kChildFrame, kSpinnerRecord);
    frame_leave();
    ret();
}
GUEST_FUNCTION(FxGrowColourStep_126507, 0x126507) {
    guest::fx::grow_colour_step(*this, guest::k126507, gva::FxGrowColourStep_126507);
}

// The one-shot sets of 67, 67 and 42 sprites.
GUEST_FUNCTION(FxPointSpawn_12654D, 0x12654D) { guest::fx::point_spawn(*this, guest::k12654D, gva::FxPointSpawn_12654D); }
GUEST_FUNCTION(FxAngleLookStart_126640, 0x126640) {
    guest::fx::angle_look_start(*this, guest::k126640, gva::FxAngleLookStart_126640);
}
GUEST_FUNCTION(FxAlphaLifeStep_126663, 0x126663) {
    guest::fx::alpha_life_step(*this, 0x23C374, guest::kFadeLimit, gva::FxAlphaLifeStep_126663);
}
GUEST_FUNCTION(FxPointSpawn_126696, 0x126696) { guest::fx::point_spawn(*this, guest::k126696, gva::FxPointSpawn_126696); }
GUEST_FUNCTION(FxAngleLookStart_126789, 0x126789) {
    guest::fx::angle_look_start(*this, guest::k126789, gva::FxAngleLookStart_126789);
}
GUEST_FUNCTION(FxAlphaLifeStep_1267AC, 0x1267AC) {
    guest::fx::alpha_life_step(*this, 0x23C5BC, guest::kFadeLimit, gva::FxAlphaLifeStep_1267AC);
}
GUEST_FUNCTION(FxPointSpawn_1267DF, 0x1267DF) { guest::fx::point_spawn(*this, guest::k1267DF, gva::FxPointSpawn_1267DF); }
GUEST_FUNCTION(FxAngleLookStart_1268D2, 0x1268D2) {
    guest::fx::angle_look_start(*this, guest::k1268D2, gva::FxAngleLookStart_1268D2);
}
GUEST_FUNCTION(FxAlphaLifeStep_1268F5, 0x1268F5) {
    guest::fx::alpha_life_step(*this, 0x23C73C, guest::kFadeLimit, gva::FxAlphaLifeStep_1268F5);
}
