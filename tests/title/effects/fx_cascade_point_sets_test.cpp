// The cascade, chance-spawn, point-pattern, six-kind and trail sets: the point group steps of every
// set (index and stop rules, short pools, a new start), the lives of the kinds as tables of their
// copies and expiry, the draw orders of the starts, every start and step against the record model,
// and the 16-point chance set and the six-kind cascade through the group tick against host models.
#include <cmath>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_model_fixture.h"

GUEST_EXTERN(FxPointSpawn_124578, 0x124578)
GUEST_EXTERN(FxPlainStart_124641, 0x124641)
GUEST_EXTERN(FxPerAgeStep_124666, 0x124666)
GUEST_EXTERN(FxPlainStart_1246D8, 0x1246D8)
GUEST_EXTERN(FxPerAgeStep_12470F, 0x12470F)
GUEST_EXTERN(FxSparkStart_124755, 0x124755)
GUEST_EXTERN(FxPerAgeStep_124825, 0x124825)
GUEST_EXTERN(FxPlainStart_1248A7, 0x1248A7)
GUEST_EXTERN(FxPerAgeStep_124903, 0x124903)
GUEST_EXTERN(FxPointSpawn_12495F, 0x12495F)
GUEST_EXTERN(FxPlainStart_124A28, 0x124A28)
GUEST_EXTERN(FxPerAgeStep_124A4D, 0x124A4D)
GUEST_EXTERN(FxPlainStart_124ABF, 0x124ABF)
GUEST_EXTERN(FxPerAgeStep_124AF6, 0x124AF6)
GUEST_EXTERN(FxSparkStart_124B3C, 0x124B3C)
GUEST_EXTERN(FxPerAgeStep_124BE7, 0x124BE7)
GUEST_EXTERN(FxPlainStart_124C69, 0x124C69)
GUEST_EXTERN(FxPerAgeStep_124CA0, 0x124CA0)
GUEST_EXTERN(FxPointSpawn_124CFC, 0x124CFC)
GUEST_EXTERN(FxPlainStart_124DC5, 0x124DC5)
GUEST_EXTERN(FxPerAgeStep_124DEA, 0x124DEA)
GUEST_EXTERN(FxPlainStart_124E5C, 0x124E5C)
GUEST_EXTERN(FxPerAgeStep_124E93, 0x124E93)
GUEST_EXTERN(FxSparkStart_124ED9, 0x124ED9)
GUEST_EXTERN(FxPerAgeStep_124F84, 0x124F84)
GUEST_EXTERN(FxPlainStart_125006, 0x125006)
GUEST_EXTERN(FxPerAgeStep_125062, 0x125062)
GUEST_EXTERN(FxPointSpawn_1250BE, 0x1250BE)
GUEST_EXTERN(FxChanceSpriteStart, 0x1251AA)
GUEST_EXTERN(FxChanceSpriteStep, 0x1251F6)
GUEST_EXTERN(FxRandomAngleStart_125280, 0x125280)
GUEST_EXTERN(FxGrowColourStep_1252D2, 0x1252D2)
GUEST_EXTERN(FxRandomAngleStart_125318, 0x125318)
GUEST_EXTERN(FxGrowColourStep_12535B, 0x12535B)
GUEST_EXTERN(FxPointSpawn_1253A1, 0x1253A1)
GUEST_EXTERN(FxAngleLookStart_12549D, 0x12549D)
GUEST_EXTERN(FxColourLifeStep_1254DF, 0x1254DF)
GUEST_EXTERN(FxPlainStart_125513, 0x125513)
GUEST_EXTERN(FxColourLifeStep_12555D, 0x12555D)
GUEST_EXTERN(FxPointSpawn_125591, 0x125591)
GUEST_EXTERN(FxPatternSpinStart, 0x12567A)
GUEST_EXTERN(FxSizeAlphaBytesStep, 0x1256C4)
GUEST_EXTERN(FxPointSpawn_12571B, 0x12571B)
GUEST_EXTERN(FxRingSpriteStart, 0x125807)
GUEST_EXTERN(FxAlphaGrowStep, 0x125835)
GUEST_EXTERN(FxPointSpawn_12587A, 0x12587A)
GUEST_EXTERN(FxAngleLookStart_125966, 0x125966)
GUEST_EXTERN(FxColourSizeHandOverStep, 0x125993)
GUEST_EXTERN(FxAngleSpinStart_1259FF, 0x1259FF)
GUEST_EXTERN(FxColourLifeStep_125A47, 0x125A47)
GUEST_EXTERN(FxPointSpawn_125A7B, 0x125A7B)
GUEST_EXTERN(FxStageStart, 0x125B3B)
GUEST_EXTERN(FxGrowColourStep_125B5F, 0x125B5F)
GUEST_EXTERN(FxPlainStart_125BB9, 0x125BB9)
GUEST_EXTERN(FxPerAgeStep_125C03, 0x125C03)
GUEST_EXTERN(FxThrowStart_125C71, 0x125C71)
GUEST_EXTERN(FxGrowColourStep_125CF2, 0x125CF2)
GUEST_EXTERN(FxThrowStart_125D4E, 0x125D4E)
GUEST_EXTERN(FxGrowColourStep_125DCF, 0x125DCF)
GUEST_EXTERN(FxFlyStart_125E2B, 0x125E2B)
GUEST_EXTERN(FxGrowColourStep_125ED6, 0x125ED6)
GUEST_EXTERN(FxFlyStart_125F1C, 0x125F1C)
GUEST_EXTERN(FxGrowColourStep_125FC7, 0x125FC7)
GUEST_EXTERN(FxPointSpawn_12600D, 0x12600D)
GUEST_EXTERN(FxTrailSpriteStart, 0x1260FF)
GUEST_EXTERN(FxGrowColourStep_126143, 0x126143)
GUEST_EXTERN(FxTrailChildStart, 0x1261A0)
GUEST_EXTERN(FxGrowColourStep_1261CD, 0x1261CD)
GUEST_EXTERN(FxPointSpawn_126213, 0x126213)
GUEST_EXTERN(FxDriftSpriteStart, 0x1262B9)
GUEST_EXTERN(FxGrowColourStep_1262EF, 0x1262EF)
GUEST_EXTERN(FxBurstDrifterStart, 0x12634B)
GUEST_EXTERN(FxGrowColourStep_126401, 0x126401)
GUEST_EXTERN(FxSpinnerStart, 0x126497)
GUEST_EXTERN(FxGrowColourStep_126507, 0x126507)
GUEST_EXTERN(FxPointSpawn_12654D, 0x12654D)
GUEST_EXTERN(FxAngleLookStart_126640, 0x126640)
GUEST_EXTERN(FxAlphaLifeStep_126663, 0x126663)
GUEST_EXTERN(FxPointSpawn_126696, 0x126696)
GUEST_EXTERN(FxAngleLookStart_126789, 0x126789)
GUEST_EXTERN(FxAlphaLifeStep_1267AC, 0x1267AC)
GUEST_EXTERN(FxPointSpawn_1267DF, 0x1267DF)
GUEST_EXTERN(FxAngleLookStart_1268D2, 0x1268D2)
GUEST_EXTERN(FxAlphaLifeStep_1268F5, 0x1268F5)

using namespace effects;
using namespace effects_test;
using fx_model::Want;
using fx_model::Words;
using fx_test::LifeCall;

namespace {
constexpr double kSpread = 0.0625;

class FxCascadePointSetsTest : public FxRecordModelTest {
protected:
    void SetUp() override {
        FxRecordModelTest::SetUp();
        kit_services();
        put_floats({0x2311C8, 0x2311E0, 0x2311E4, 0x231F74, 0x23ED08, 0x23EDD4, 0x23EF20, 0x23EF28, 0x23EF38, 0x23EF40,
                    0x23EF44, 0x23EF48, 0x23EF4C, 0x23EF50, 0x23EF54, 0x23EF58, 0x2311DC, 0x23EF5C, 0x231F68, 0x23EF60,
                    0x23EF64, 0x23ECE0, 0x231228, 0x23ED20, 0x23EF68, 0x23EC8C, 0x23EF70, 0x23128C, 0x23ECF8, 0x23ED8C,
                    0x23EF74, 0x23EF6C, 0x232274, 0x23EF78, 0x23EF7C, 0x2312D4});
        // Colour tables: L + 2 words each (entry 0 to the mark's age).
        for (const GuestVa t : {0x23A828u, 0x23A864u, 0x23A92Cu, 0x23AC88u, 0x23ACC4u, 0x23AD8Cu, 0x23AE48u, 0x23AED8u,
                                0x23BD80u})
            put_words(t, 11);
        for (const GuestVa t : {0x23A9D8u, 0x23AA40u, 0x23ABB0u, 0x23B1D8u, 0x23B240u, 0x23BDC0u, 0x23BE90u, 0x23BEF8u})
            put_words(t, 21);
        for (const GuestVa t : {0x23A890u, 0x23ACF0u, 0x23BC70u, 0x23C038u, 0x23C0B8u}) put_words(t, 31);
        for (const GuestVa t : {0x23AA98u, 0x23BB28u}) put_words(t, 61);
        put_words(0x23AE88, 16);
        put_words(0x23BE24, 9);
        put_words(0x23BE58, 9);
        put_words(0x23BF8C, 7);
        put_words(0x23BFB8, 3);
        put_words(0x23BFE8, 16);
        for (const GuestVa w : {0x23B5A8u, 0x23BA00u, 0x23C370u, 0x23C5B8u, 0x23C738u}) store32(w, table_word(w, 0));
        for (const GuestVa b : {0x23B568u, 0x23B5ACu, 0x23BC1Cu}) put_bytes(b, 61);
        for (const GuestVa b : {0x23BA04u}) put_bytes(b, 17);
        for (const GuestVa b : {0x23C374u, 0x23C5BCu, 0x23C73Cu}) put_bytes(b, 21);
        script_spread({kSpread});
    }
};

class FxCascadePointKindsTest : public FxCascadePointSetsTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        FxCascadePointSetsTest::SetUp();
        cpu.x87_control = GetParam() ? kPcSingle : kPcDouble;
    }
};

// Every point group step of this run through the group tick, as one table: the points placed over
// one start with a full pool, by the step counter (14 and 16 points, one a call: entries 1 to 13
// or 15 and then 0) or by the spawn counter (several a call, each point once), the call that sees
// the stop step still placing; the endless set alternates from entry 1 and never stops.
TEST_F(FxCascadePointSetsTest, ThePointGroupStepsOverOneStart) {
    std::vector<int> fourteen = fx_model::ints(1, 14), sixteen = fx_model::ints(1, 16);
    fourteen.push_back(0);
    sixteen.push_back(0);
    std::vector<int> alternating;
    for (int i = 0; i < 40; ++i) alternating.push_back((i + 1) & 1);
    const struct {
        GuestVa step, points;
        uint32_t n;
        std::vector<int> placed;
        float size;
        bool stops;
    } sets[] = {
        {gva::FxPointSpawn_124578, 0x23A7A8, 14, fourteen, -1, true},
        {gva::FxPointSpawn_12495F, 0x23A958, 14, fourteen, -1, true},
        {gva::FxPointSpawn_124CFC, 0x23AC08, 14, fourteen, -1, true},
        {gva::FxPointSpawn_1250BE, 0x23ADB8, 16, fx_model::ints(0, 16), -1, true},
        {gva::FxPointSpawn_1253A1, 0x23AF08, 88, fx_model::ints(0, 88), 0.025f, true},
        {gva::FxPointSpawn_125591, 0x23B298, 88, fx_model::ints(0, 88), -1, true},
        {gva::FxPointSpawn_12571B, 0x23B5F0, 128, fx_model::ints(0, 128), -1, true},
        {gva::FxPointSpawn_12587A, 0x23BA18, 32, fx_model::ints(0, 32), -1, true},
        {gva::FxPointSpawn_125A7B, 0x23BCF0, 16, sixteen, -1, true},
        {gva::FxPointSpawn_12600D, 0x23BF4C, 6, [] {
             std::vector<int> v;
             for (int k = 0; k < 11; ++k)
                 for (int i = 0; i < 6; ++i) v.push_back(i);
             return v;
         }(), -1, true},
        {gva::FxPointSpawn_126213, 0x23BFC4, 2, alternating, -1, false},
        {gva::FxPointSpawn_12654D, 0x23C148, 67, fx_model::ints(0, 67), 0.03f, true},
        {gva::FxPointSpawn_126696, 0x23C390, 67, fx_model::ints(0, 67), 0.03f, true},
        {gva::FxPointSpawn_1267DF, 0x23C5D8, 42, fx_model::ints(0, 42), 0.03f, true},
    };
    for (const auto& s : sets) {
        SCOPED_TRACE(testing::Message() << std::hex << s.step);
        expect_one_start(s.step, s.points, s.n, s.placed, s.size, s.stops, 40);
    }
}

// Short pools: by the step counter a refused take loses that call's entry; by the spawn counter a
// pool that runs dry in a call leaves the following points for the next call, and those left at
// the stop are not placed; the one-shot sets place fewer and a new start begins at entry 0.
TEST_F(FxCascadePointSetsTest, AShortPoolSkipsOrDefersPoints) {
    put_points(0x23A7A8, 14);
    put_points(0x23BCF0, 16);
    for (const GuestVa step : {gva::FxPointSpawn_124578, gva::FxPointSpawn_125A7B}) {
        const GuestVa noop = callback("kind");
        const GuestVa g = kit(step, {{noop, noop}}, {10, 20, 30});
        frames(g, 2);
        const GuestVa head = load32(kChildFreeHead);
        store32(kChildFreeHead, 0);
        frames(g, 1);
        store32(kChildFreeHead, head);
        frames(g, 1);
        EXPECT_EQ(placed(g), (std::vector<int>{1, 2, 4}));
        call_guest_v(gva::StopEffect, {g});
        frames(g, 1);
    }
    // Two a call over 16 points: a call that finds one record places one and the counter moves by
    // one; the next call goes on from the following point.
    put_points(0x23ADB8, 16);
    const GuestVa noop = callback("kind");
    const GuestVa g = kit(gva::FxPointSpawn_1250BE, {{noop, noop}}, {10, 20, 30});
    frames(g, 2);
    keep_free(1);
    frames(g, 1);
    EXPECT_EQ(load32(g + kGroupCursor), 5u);
    EXPECT_EQ(placed(g), fx_model::ints(0, 5));
    // The rest of the pool back: the placing goes on from point 5 to the stop at step 8.
    store32(kChildFreeHead, 0);
    for (uint32_t i = 0; i < 40; ++i) {
        const GuestVa c = kChildRecords + kChildBytes * (kChildCount - 1 - i);
        store32(c + kChildNext, load32(kChildFreeHead));
        store32(kChildFreeHead, c);
    }
    frames(g, 10);
    EXPECT_EQ(placed(g), fx_model::ints(0, 15));
    // The one-shot set with 30 records: 30 sprites; the next start begins at entry 0.
    put_points(0x23C5D8, 42);
    const GuestVa one = kit(gva::FxPointSpawn_1267DF, {{noop, noop}}, {10, 20, 30});
    keep_free(30);
    frames(one, 1);
    EXPECT_EQ(placed(one), fx_model::ints(0, 30));
    EXPECT_EQ(load32(one + kGroupCursor), 30u);
}

// The kinds' lives as one table: the ages of their chances and copies (each single take, also
// those of a multiple one) and the age of the mark, every chance answering yes.
TEST_F(FxCascadePointSetsTest, TheKindsLivesAsATable) {
    script_chance({1});
    const auto cascade = [](uint32_t sparks) { return std::vector<LifeCall>{{2, {}, std::vector<uint32_t>(sparks, 2)}}; };
    const std::vector<LifeCall> shell{{2, {}, {3, 3, 1, 1}}};
    std::vector<LifeCall> chance0, trail;
    for (int16_t a = 1; a <= 10; ++a) chance0.push_back({a, a == 3 ? std::vector<float>{5.0f, 60.0f} : std::vector<float>{5.0f},
                                                         a == 3 ? std::vector<uint32_t>{1, 2} : std::vector<uint32_t>{1}});
    for (int16_t a = 0; a <= 6; ++a) trail.push_back({a, {}, {1}});
    const struct {
        GuestVa start, step;
        int16_t removed_at;
        std::vector<LifeCall> spawning;
    } kinds[] = {
        {gva::FxPlainStart_124641, gva::FxPerAgeStep_124666, 10, shell},
        {gva::FxPlainStart_1246D8, gva::FxPerAgeStep_12470F, 10, {}},
        {gva::FxSparkStart_124755, gva::FxPerAgeStep_124825, 30, {}},
        {gva::FxPlainStart_1248A7, gva::FxPerAgeStep_124903, 10, cascade(5)},
        {gva::FxPlainStart_124A28, gva::FxPerAgeStep_124A4D, 20, shell},
        {gva::FxPlainStart_124ABF, gva::FxPerAgeStep_124AF6, 20, {}},
        {gva::FxSparkStart_124B3C, gva::FxPerAgeStep_124BE7, 60, {}},
        {gva::FxPlainStart_124C69, gva::FxPerAgeStep_124CA0, 20, cascade(3)},
        {gva::FxPlainStart_124DC5, gva::FxPerAgeStep_124DEA, 10, shell},
        {gva::FxPlainStart_124E5C, gva::FxPerAgeStep_124E93, 10, {}},
        {gva::FxSparkStart_124ED9, gva::FxPerAgeStep_124F84, 30, {}},
        {gva::FxPlainStart_125006, gva::FxPerAgeStep_125062, 10, cascade(3)},
        {gva::FxChanceSpriteStart, gva::FxChanceSpriteStep, 10, [&] {
             std::vector<LifeCall> v{{0, {5.0f}, {1}}};
             v.insert(v.end(), chance0.begin(), chance0.end());
             return v;
         }()},
        {gva::FxRandomAngleStart_125280, gva::FxGrowColourStep_1252D2, 15, {}},
        {gva::FxRandomAngleStart_125318, gva::FxGrowColourStep_12535B, 10, {}},
        {gva::FxAngleLookStart_12549D, gva::FxColourLifeStep_1254DF, 20, {{0, {75.0f}, {1}}}},
        {gva::FxPlainStart_125513, gva::FxColourLifeStep_12555D, 20, {}},
        {gva::FxPatternSpinStart, gva::FxSizeAlphaBytesStep, 60, {}},
        {gva::FxRingSpriteStart, gva::FxAlphaGrowStep, 16, {}},
        {gva::FxAngleLookStart_125966, gva::FxColourSizeHandOverStep, 60, {{60, {}, {1}}}},
        {gva::FxAngleSpinStart_1259FF, gva::FxColourLifeStep_125A47, 30, {}},
        {gva::FxStageStart, gva::FxGrowColourStep_125B5F, 10, {{3, {}, {1}}}},
        {gva::FxPlainStart_125BB9, gva::FxPerAgeStep_125C03, 20, {{15, {}, {3, 2}}}},
        {gva::FxThrowStart_125C71, gva::FxGrowColourStep_125CF2, 8, {{6, {}, {5, 5, 5, 5}}}},
        {gva::FxThrowStart_125D4E, gva::FxGrowColourStep_125DCF, 8, {{6, {}, {4, 4, 4, 4}}}},
        {gva::FxFlyStart_125E2B, gva::FxGrowColourStep_125ED6, 20, {}},
        {gva::FxFlyStart_125F1C, gva::FxGrowColourStep_125FC7, 20, {}},
        {gva::FxTrailSpriteStart, gva::FxGrowColourStep_126143, 6, trail},
        {gva::FxTrailChildStart, gva::FxGrowColourStep_1261CD, 2, {}},
        {gva::FxDriftSpriteStart, gva::FxGrowColourStep_1262EF, 15, {{10, {}, {1, 1, 1, 1, 1}}}},
        {gva::FxBurstDrifterStart, gva::FxGrowColourStep_126401, 30, {{15, {}, {2}}}},
        {gva::FxSpinnerStart, gva::FxGrowColourStep_126507, 30, {}},
        {gva::FxAngleLookStart_126640, gva::FxAlphaLifeStep_126663, 20, {}},
        {gva::FxAngleLookStart_126789, gva::FxAlphaLifeStep_1267AC, 20, {}},
        {gva::FxAngleLookStart_1268D2, gva::FxAlphaLifeStep_1268F5, 20, {}},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(testing::Message() << std::hex << k.start);
        const fx_test::Life life = this->life(0, k.start, k.step);
        EXPECT_EQ(life.removed_at, k.removed_at);
        EXPECT_EQ(life.spawning, k.spawning);
    }
}

// Copies at age 2 carry colour word 2, the grown size and a clear mark, the kind-3 copies of a
// shell taken first (so the kind-1 copies stand first in the list).
TEST_F(FxCascadePointSetsTest, ShellAndSplittingCopiesCarryTheStepsEntry) {
    const struct {
        GuestVa step, colours, growth;
        std::vector<uint8_t> kinds;
    } steps[] = {{gva::FxPerAgeStep_124666, 0x23A828, 0x23EF44, {1, 1, 3, 3}},
                 {gva::FxPerAgeStep_124A4D, 0x23A9D8, 0x2311E4, {1, 1, 3, 3}},
                 {gva::FxPerAgeStep_124903, 0x23A92C, 0x23EF4C, {2, 2, 2, 2, 2}},
                 {gva::FxPerAgeStep_124CA0, 0x23ABB0, 0x23EF40, {2, 2, 2}}};
    for (const auto& s : steps) {
        const GuestVa g = emitter_group({0, 0, 0}, 0);
        const GuestVa o = faller(g, 0, 2, 5);
        run(s.step, o);
        std::vector<GuestVa> kids = chain(g);
        kids.pop_back();
        ASSERT_EQ(kids.size(), s.kinds.size());
        for (size_t i = 0; i < kids.size(); ++i) {
            EXPECT_EQ(load8(kids[i] + kChildKind), s.kinds[i]);
            EXPECT_EQ(load32(kids[i] + kChildColour), table_word(s.colours, 2));
            EXPECT_EQ(f(kids[i] + kChildSize), fx_test::add_f32(fx_test::kFallSize, f(s.growth)));
            EXPECT_FALSE(marked(kids[i]));
        }
    }
}

// The draw orders: the first cascade's spark draws its spread, then its turn's draws, then a new
// spin after its record; the second keeps the spin it inherited; 0x1248A7 draws its spin after
// record, colour, size and drift are stored; the kinds 2 and 3 of the six-kind set turn (spread,
// then the turn) before their spin; 0x126497 stores its record after its spin.
TEST_F(FxCascadePointSetsTest, TheStartsDrawInTheirOrder) {
    const auto draws = [this](GuestVa start, GuestVa o) {
        const size_t from = calls().size();
        run(start, o);
        std::vector<GuestVa> out;
        for (const GuestVa va : order_since(from))
            if (va == gva::RandomSpread || va == gva::RandomDirectionVector || va == gva::CrtFloatToInt) out.push_back(va);
        return out;
    };
    record_through(gva::CrtFloatToInt, 0);
    const std::vector<GuestVa> turn_spin{gva::RandomSpread, gva::RandomDirectionVector, gva::RandomSpread,
                                         gva::CrtFloatToInt};
    GuestVa o = spark();
    store16(o + kChildAngleStep, 77);
    EXPECT_EQ(draws(gva::FxSparkStart_124755, o), turn_spin);
    o = spark();
    store16(o + kChildAngleStep, 77);
    EXPECT_EQ(draws(gva::FxSparkStart_124B3C, o), (std::vector<GuestVa>{gva::RandomSpread, gva::RandomDirectionVector}));
    EXPECT_EQ(load16(o + kChildAngleStep), 77u);
    EXPECT_EQ(draws(gva::FxThrowStart_125C71, spark()), turn_spin);
    EXPECT_EQ(draws(gva::FxFlyStart_125E2B, spark()), turn_spin);
    EXPECT_EQ(draws(gva::FxSpinnerStart, spark()), turn_spin);

    o = spark();
    std::vector<uint32_t> seen;
    record(gva::RandomSpread, 1, [&](const fx_test::FxCall&) {
        seen = {load32(o + kChildFrame), load32(o + kChildColour), load32(o + kChildSize), load32(o + kChildFrame)};
        fld(kSpread);
    });
    run(gva::FxPlainStart_1248A7, o);
    EXPECT_EQ(seen[0], 0x23A91Cu);
    EXPECT_EQ(seen[1], table_word(0x23A92C, 0));
    EXPECT_EQ(seen[2], fw(0.01f));
    o = spark();
    seen.clear();
    run(gva::FxSpinnerStart, o);
    EXPECT_EQ(seen.at(0), fx_test::kKept);  // the record is not yet stored at the draws
    EXPECT_EQ(load32(o + kChildFrame), 0x23C134u);
}

// The six-kind set's kinds 2 and 3 start from their standing parent's zero velocity: the real
// turn of a zero vector stays zero, so they move by their rise only; kinds 4 and 5 turn and scale
// what they inherit. The generator, the sine table and the vector helpers are the landed ones.
class FxCascadeRealTurnTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        kit_services(fx_test::kRealRandom | fx_test::kRealSine);
        put_floats({0x23ECF8, 0x23128C, 0x23EF4C, 0x23EF6C, 0x23ED8C, 0x232274, 0x231F74});
    }
};

TEST_F(FxCascadeRealTurnTest, ThrownKindsFromAStandingParentMoveByTheirRiseOnly) {
    for (const auto& [start, lift] : {std::pair{gva::FxThrowStart_125C71, 0x23EF4Cu}, std::pair{gva::FxThrowStart_125D4E, 0x23EF6Cu}}) {
        const GuestVa o = kept_child(0);
        put_vec(o + kChildVel, {0, 0, 0});
        run(start, o);
        EXPECT_EQ(get_vec(o + kChildVel), (Vec3{0, f(lift), 0}));
    }
    const GuestVa o = kept_child(0);
    put_vec(o + kChildVel, {0, 0, 4});
    run(gva::FxFlyStart_125E2B, o);
    const Vec3 v = get_vec(o + kChildVel);
    const double length = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
    // The turn keeps the length as closely as the sine table and the engine's normalisation do.
    EXPECT_NEAR(length, 4.0 * f(0x232274), 0.01 * 4.0 * f(0x232274));
    EXPECT_NE(v[2], 4.0f * f(0x232274));
}

// The random angles: RandomSpread(90) x F[0x2313EC], its low 16 bits; the first member stops its
// child, the second keeps the velocity it inherited.
TEST_F(FxCascadePointSetsTest, TheRandomAngleStarts) {
    guest_store<float>(0x2313EC, 100.0f);
    script_spread({-3.25});
    for (const GuestVa start : {gva::FxRandomAngleStart_125280, gva::FxRandomAngleStart_125318}) {
        const GuestVa o = spark();
        run(start, o);
        EXPECT_EQ(load16(o + kChildAngle), static_cast<uint16_t>(-325));
        EXPECT_EQ(calls_of(gva::RandomSpread).back().argf(0), 90.0f);
        const Vec3 want = start == gva::FxRandomAngleStart_125280 ? Vec3{0, 0, 0} : fx_test::kKeptVel;
        EXPECT_EQ(get_vec(o + kChildVel), want);
        EXPECT_EQ(f(o + kChildSize), 0.01f);
    }
}

// The byte tables: the size byte read unsigned, times F, plus the base; the alpha writes byte +51
// alone. The clone of 0x12549D keeps angle 450 and no spin until its own start gives it size 0.07
// and a spin; none is made when the chance answers 0. The hand-over at age 60 clones with colour
// word 60 and that step's size before the mark. The trail sprite's clone at its start carries
// angle 450, size 0 and colour word 0 until its own start turns it to 225.
TEST_F(FxCascadePointSetsTest, TablesClonesAndHandOvers) {
    store8(0x23B568 + 7, 0xFF);
    GuestVa o = spark(7);
    store32(o + kChildColour, 0x11223344);
    run(gva::FxSizeAlphaBytesStep, o);
    EXPECT_EQ(f(o + kChildSize), static_cast<float>(255.0 * f(0x23EF5C) + f(0x231F68)));
    EXPECT_EQ(load32(o + kChildColour), 0x00223344u | (uint32_t{table_byte(0x23B5AC, 7)} << 24));

    for (const uint32_t answer : {0u, 1u}) {
        script_chance({answer});
        const GuestVa g = emitter_group({0, 0, 0}, 0);
        o = faller(g, 0, 0, 5);
        run(gva::FxAngleLookStart_12549D, o);
        const std::vector<GuestVa> clones = of_kind(g, 1);
        ASSERT_EQ(clones.size(), answer);
        if (answer == 0) continue;
        EXPECT_EQ(load16(clones[0] + kChildAngle), 450u);
        EXPECT_EQ(load16(clones[0] + kChildAngleStep), 0u);
        EXPECT_EQ(load32(clones[0] + kChildFrame), 0x23B1C8u);
        run(gva::FxPlainStart_125513, clones[0]);
        EXPECT_EQ(f(clones[0] + kChildSize), 0.07f);
        EXPECT_EQ(load16(clones[0] + kChildAngle), 450u);
    }

    GuestVa g = emitter_group({0, 0, 0}, 0);
    o = faller(g, 0, 60, 5);
    run(gva::FxColourSizeHandOverStep, o);
    EXPECT_TRUE(marked(o));
    ASSERT_EQ(of_kind(g, 1).size(), 1u);
    const GuestVa hand = of_kind(g, 1)[0];
    EXPECT_FALSE(marked(hand));
    EXPECT_EQ(load32(hand + kChildColour), table_word(0x23BB28, 60));
    EXPECT_EQ(load32(hand + kChildSize), load32(o + kChildSize));

    g = emitter_group({0, 0, 0}, 0);
    o = faller(g, 0, 0, 5);
    run(gva::FxTrailSpriteStart, o);
    ASSERT_EQ(of_kind(g, 1).size(), 1u);
    const GuestVa child = of_kind(g, 1)[0];
    EXPECT_EQ(load16(child + kChildAngle), 450u);
    EXPECT_EQ(f(child + kChildSize), 0.0f);
    EXPECT_EQ(load32(child + kChildColour), table_word(0x23BF8C, 0));
    run(gva::FxTrailChildStart, child);
    EXPECT_EQ(load16(child + kChildAngle), 225u);
    EXPECT_EQ(load32(child + kChildColour), table_word(0x23BFB8, 0));
}

// The two-point set's kinds: the drift start adds F[0x23EF20] to x; the burst drifter turns,
// doubles each component by adding it to itself, then applies its factor; its step clones kind 2
// at age 15 after that step's factor.
TEST_P(FxCascadePointKindsTest, TheTwoPointKindsAgainstTheirModel) {
    expect_life(
        spark(), gva::FxDriftSpriteStart,
        [](GuestVa, int32_t, Words& r, std::vector<Want>&) {
            set_word(r, kChildFrame, 0x23BFD4);
            set_f(r, kChildSize, 0.0f);
            colour(r, 0x23BFE8, 0);
            add(r, kChildVel, 0x23EF20);
        },
        gva::FxGrowColourStep_1262EF,
        [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            add(r, kChildSize, 0x23EF78);
            colour(r, 0x23BFE8, a);
            if (a == 10) w.push_back(takes(o, 1, 5, r));
            end_at(o, a, 15, r, w);
        },
        15);
    expect_life(
        spark(), gva::FxBurstDrifterStart,
        [](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
            set_word(r, kChildFrame, 0x23C028);
            set_f(r, kChildSize, 0.0f);
            colour(r, 0x23C038, 0);
            turn_call(o, 0.523599f, 0x23EDD4, kSpread, r, w);
            for (uint32_t c = 0; c < 12; c += 4) {
                const double v = word_f(r, kChildVel + c);
                set_f(r, kChildVel + c, static_cast<float>(x87(v + v)));
            }
            damp(r, 0x2312D4);
        },
        gva::FxGrowColourStep_126401,
        [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            add(r, kChildSize, 0x2311E4);
            colour(r, 0x23C038, a);
            damp(r, 0x2312D4);
            if (a == 15) w.push_back(take(o, 2, r));
            end_at(o, a, 30, r, w);
        },
        30);
    expect_life(
        spark(), gva::FxSpinnerStart,
        [](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
            set_f(r, kChildSize, 0.0f);
            colour(r, 0x23C0B8, 0);
            turn_call(o, 0.523599f, 0x23EDD4, kSpread, r, w);
            w.push_back(spread(6.0f));
            spin(r, kSpread, 0x23128C);
            set_word(r, kChildFrame, 0x23C134);
        },
        gva::FxGrowColourStep_126507,
        [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            add(r, kChildSize, 0x23EF7C);
            colour(r, 0x23C0B8, a);
            end_at(o, a, 30, r, w);
        },
        30);
    // The six-kind set's thrown and flying kinds.
    for (const auto& [start, record, colours, lift] :
         {std::tuple{gva::FxThrowStart_125C71, 0x23BE14u, 0x23BE24u, 0x23EF4Cu},
          std::tuple{gva::FxThrowStart_125D4E, 0x23BE48u, 0x23BE58u, 0x23EF6Cu}}) {
        expect_life(
            spark(), start,
            [&](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
                set_word(r, kChildFrame, record);
                set_f(r, kChildSize, 0.01f);
                colour(r, colours, 0);
                turn_call(o, 0.418879f, 0x23ECF8, kSpread, r, w);
                w.push_back(spread(6.0f));
                spin(r, kSpread, 0x23128C);
                add(r, kChildVel + 4, lift);
            },
            0, {}, 0);
    }
    for (const auto& [start, record, colours, turn] :
         {std::tuple{gva::FxFlyStart_125E2B, 0x23BE7Cu, 0x23BE90u, 0x23ED8Cu},
          std::tuple{gva::FxFlyStart_125F1C, 0x23BEE4u, 0x23BEF8u, 0x23EF74u}}) {
        expect_life(
            spark(), start,
            [&](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
                set_word(r, kChildFrame, record);
                set_f(r, kChildSize, 0.0075f);
                colour(r, colours, 0);
                turn_call(o, 0.418879f, turn, kSpread, r, w);
                damp(r, 0x232274);
                w.push_back(spread(12.0f));
                spin(r, kSpread, 0x231F74);
            },
            0, {}, 0);
    }
}

// The 16-point chance set over 20 frames with scripted chances, against the host model.
TEST_F(FxCascadePointSetsTest, TheChanceSetAgainstAHostModel) {
    for (const uint32_t answer : {1u, 0u}) {
        SCOPED_TRACE(answer);
        script_chance({answer});
        const GuestVa g = kit(gva::FxPointSpawn_1250BE, {{gva::FxChanceSpriteStart, gva::FxChanceSpriteStep},
                                                         {gva::FxRandomAngleStart_125280, gva::FxGrowColourStep_1252D2},
                                                         {gva::FxRandomAngleStart_125318, gva::FxGrowColourStep_12535B}});
        std::vector<fx_model::HostChild> list;
        const int limit[] = {10, 15, 10};
        for (uint32_t frame = 1; frame <= 20; ++frame) {
            fx_model::host_frame(
                list, frame <= 8 ? 2 : 0,
                [answer](const fx_model::HostChild& c) {
                    if (c.kind != 0 || answer == 0) return std::vector<int>{};
                    return c.age == 3 ? std::vector<int>{1, 2} : std::vector<int>{1};
                },
                [&limit](const fx_model::HostChild& c) { return c.age >= limit[c.kind]; });
            frames(g, 1);
            expect_counts(g, list, 3, frame);
            if (HasFailure()) return;
        }
        call_guest_v(gva::StopEffect, {g});
        frames(g, 1);
    }
}

// The six-kind cascade over 40 frames against the host model: kind 0 clones kind 1 at 3 and ends
// at 10; kind 1 clones kinds 3 and 2 at 15 and ends at 20; kinds 2 and 3 throw off four kind-5 or
// kind-4 clones at 6 and end at 8; kinds 4 and 5 end at 20.
TEST_F(FxCascadePointSetsTest, TheSixKindCascadeAgainstAHostModel) {
    const GuestVa g = kit(gva::FxPointSpawn_125A7B, {{gva::FxStageStart, gva::FxGrowColourStep_125B5F},
                                                     {gva::FxPlainStart_125BB9, gva::FxPerAgeStep_125C03},
                                                     {gva::FxThrowStart_125C71, gva::FxGrowColourStep_125CF2},
                                                     {gva::FxThrowStart_125D4E, gva::FxGrowColourStep_125DCF},
                                                     {gva::FxFlyStart_125E2B, gva::FxGrowColourStep_125ED6},
                                                     {gva::FxFlyStart_125F1C, gva::FxGrowColourStep_125FC7}});
    std::vector<fx_model::HostChild> list;
    const int limit[] = {10, 20, 8, 8, 20, 20};
    for (uint32_t frame = 1; frame <= 40; ++frame) {
        fx_model::host_frame(
            list, frame <= 16 ? 1 : 0,
            [](const fx_model::HostChild& c) {
                if (c.kind == 0 && c.age == 3) return std::vector<int>{1};
                if (c.kind == 1 && c.age == 15) return std::vector<int>{3, 2};
                if (c.kind == 2 && c.age == 6) return std::vector<int>{5, 5, 5, 5};
                if (c.kind == 3 && c.age == 6) return std::vector<int>{4, 4, 4, 4};
                return std::vector<int>{};
            },
            [&limit](const fx_model::HostChild& c) { return c.age >= limit[c.kind]; });
        frames(g, 1);
        expect_counts(g, list, 6, frame);
        if (HasFailure()) return;
    }
    EXPECT_FALSE(of_kind(g, 4).empty());
}

INSTANTIATE_TEST_SUITE_P(PrecisionControl, FxCascadePointKindsTest, testing::Bool());
}  // namespace
