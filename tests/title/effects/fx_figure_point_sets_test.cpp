// The figure and point sets: the spin value as a table, the point group steps (both index rules,
// both stop rules, refused takes, a new start), the figure sprites' chances and copies, the shell,
// splitting and chance steps, every member's life against the record model, and the 54-point set
// through the group tick against a host model.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_model_fixture.h"

GUEST_EXTERN(FxPointSpawn_12323E, 0x12323E)
GUEST_EXTERN(FxAngleLookStart_123307, 0x123307)
GUEST_EXTERN(FxFigureSpriteStep_123334, 0x123334)
GUEST_EXTERN(FxAngleSpinStart_1233D6, 0x1233D6)
GUEST_EXTERN(FxColourLifeStep_12341E, 0x12341E)
GUEST_EXTERN(FxFigureTurnStart_123452, 0x123452)
GUEST_EXTERN(FxColourLifeStep_123475, 0x123475)
GUEST_EXTERN(FxPointSpawn_1234A9, 0x1234A9)
GUEST_EXTERN(FxAngleLookStart_123572, 0x123572)
GUEST_EXTERN(FxFigureSpriteStep_12359F, 0x12359F)
GUEST_EXTERN(FxAngleSpinStart_123641, 0x123641)
GUEST_EXTERN(FxColourLifeStep_123689, 0x123689)
GUEST_EXTERN(FxFigureTurnStart_1236BD, 0x1236BD)
GUEST_EXTERN(FxColourLifeStep_1236E0, 0x1236E0)
GUEST_EXTERN(FxPointSpawn_123714, 0x123714)
GUEST_EXTERN(FxPlainStart_123806, 0x123806)
GUEST_EXTERN(FxPerAgeStep_12382B, 0x12382B)
GUEST_EXTERN(FxPlainStart_1238E0, 0x1238E0)
GUEST_EXTERN(FxPerAgeStep_123917, 0x123917)
GUEST_EXTERN(FxSparkStart_12395D, 0x12395D)
GUEST_EXTERN(FxPerAgeStep_123A08, 0x123A08)
GUEST_EXTERN(FxPlainStart_123A8A, 0x123A8A)
GUEST_EXTERN(FxPerAgeStep_123AE6, 0x123AE6)
GUEST_EXTERN(FxPlainStart_123B42, 0x123B42)
GUEST_EXTERN(FxPerAgeStep_123B8C, 0x123B8C)
GUEST_EXTERN(FxPointSpawn_123BD2, 0x123BD2)
GUEST_EXTERN(FxPlainStart_123CC4, 0x123CC4)
GUEST_EXTERN(FxPerAgeStep_123CE9, 0x123CE9)
GUEST_EXTERN(FxPlainStart_123D9E, 0x123D9E)
GUEST_EXTERN(FxPerAgeStep_123DD5, 0x123DD5)
GUEST_EXTERN(FxSparkStart_123E1B, 0x123E1B)
GUEST_EXTERN(FxPerAgeStep_123EC6, 0x123EC6)
GUEST_EXTERN(FxPlainStart_123F48, 0x123F48)
GUEST_EXTERN(FxPerAgeStep_123FA4, 0x123FA4)
GUEST_EXTERN(FxPlainStart_124000, 0x124000)
GUEST_EXTERN(FxPerAgeStep_12404A, 0x12404A)
GUEST_EXTERN(FxPointSpawn_124090, 0x124090)
GUEST_EXTERN(FxStandingColourStart, 0x124183)
GUEST_EXTERN(FxColourLifeStep_1241A7, 0x1241A7)
GUEST_EXTERN(FxPointSpawn_1241DB, 0x1241DB)
GUEST_EXTERN(FxPlainStart_1242A4, 0x1242A4)
GUEST_EXTERN(FxPerAgeStep_1242C9, 0x1242C9)
GUEST_EXTERN(FxPlainStart_12433B, 0x12433B)
GUEST_EXTERN(FxPerAgeStep_124372, 0x124372)
GUEST_EXTERN(FxSparkStart_1243B8, 0x1243B8)
GUEST_EXTERN(FxPerAgeStep_124463, 0x124463)
GUEST_EXTERN(FxPlainStart_1244E5, 0x1244E5)
GUEST_EXTERN(FxPerAgeStep_12451C, 0x12451C)

using namespace effects;
using namespace effects_test;
using fx_model::Want;
using fx_model::Words;

namespace {
constexpr double kSpread = 0.0625;

class FxFigurePointSetsTest : public FxRecordModelTest {
protected:
    void SetUp() override {
        FxRecordModelTest::SetUp();
        kit_services();
        put_floats({0x23EF18, 0x23EF14, 0x231228, 0x23EF1C, 0x23EF20, 0x23EF24, 0x23EDD4, 0x2311E0, 0x2311E4, 0x23ED08,
                    0x23EF28, 0x23EF2C, 0x23EF30, 0x231F74, 0x23EF34, 0x232000, 0x23EF38, 0x23EF3C, 0x23EF40});
        for (const GuestVa t : {0x239278u, 0x239840u, 0x23A3F0u, 0x23A638u}) put_words(t, 61);
        for (const GuestVa t : {0x2393C0u, 0x239450u, 0x239988u, 0x239A18u, 0x239CC0u, 0x23A018u}) put_words(t, 31);
        for (const GuestVa t : {0x239C58u, 0x239C94u, 0x239D5Cu, 0x239FB0u, 0x239FECu, 0x23A0B4u}) put_words(t, 11);
        for (const GuestVa t : {0x239D98u, 0x23A0F0u, 0x23A578u, 0x23A5E0u, 0x23A750u}) put_words(t, 21);
        put_bytes(0x23936C, 61);
        put_bytes(0x239934, 61);
        script_spread({kSpread});
    }
    static void turn_model(GuestVa o, float spread_x, GuestVa base, const Words& r, std::vector<Want>& w) {
        turn_call(o, spread_x, base, kSpread, r, w);
    }
};

class FxFigurePointKindsTest : public FxFigurePointSetsTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        FxFigurePointSetsTest::SetUp();
        cpu.x87_control = GetParam() ? kPcSingle : kPcDouble;
    }
};

// The spin value: the low 16 bits of the run-time's truncation of (r + F[C]) x F[0x2313EC] to a
// 64-bit integer; a product beyond that range or a NaN converts to the indefinite value, whose low
// bits are 0.
TEST_F(FxFigurePointSetsTest, TheSpinValueKeepsTheLow16BitsOfTheTruncation) {
    guest_store<float>(0x2313EC, 1.0f);
    guest_store<float>(0x231228, 0.0f);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double r;
        uint16_t spin;
    } cases[] = {{100.75, 100},   {-100.75, 0xFF9C}, {70000.5, 70000 & 0xFFFF}, {-70000.5, (-70000) & 0xFFFF},
                 {0.9, 0},        {3.0e9, 0x5E00},   {-3.0e9, 0xA200},          {1.0e20, 0},
                 {nan, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.r);
        script_spread({c.r});
        const GuestVa o = spark();
        run(gva::FxAngleSpinStart_1233D6, o);
        EXPECT_EQ(load16(o + kChildAngleStep), c.spin);
    }
}

// The 108-point figure: the counters 1 to 107 use points 1 to 107, the counter 108 point 0 with the
// group switched off in the same call; a refused take leaves its point empty; a new start traces
// again from point 1.
TEST_F(FxFigurePointSetsTest, TheFigureStepTracesOnePointACallByTheCounter) {
    for (const GuestVa step : {gva::FxPointSpawn_12323E, gva::FxPointSpawn_1234A9}) {
        SCOPED_TRACE(step);
        put_points(step == gva::FxPointSpawn_12323E ? 0x238F08 : 0x2394D0, 108);
        const GuestVa g = emitter_group({10, 20, 30}, 0);
        for (uint32_t counter = 1; counter <= 109; ++counter) {
            store32(g + kGroupTicks, counter);
            run(step, g);
            const GuestVa c = chain(g).at(0);
            EXPECT_EQ(point_of(c), static_cast<int>(counter % 108)) << counter;
            EXPECT_EQ(get_vec(c + kChildVel), (Vec3{0, 0, 0}));
            EXPECT_EQ(load32(c + kChildVel + 12), 0u);
            EXPECT_EQ(load8(c + kChildKind), 0u);
            EXPECT_EQ((load16(g + kGroupFlags) & kFlagActive) == 0, counter >= 108) << counter;
        }
        EXPECT_EQ(load32(g + kGroupCursor), 0u);
    }
    // Through the group tick: a refused take at the counter 5 leaves point 5 out; the start after
    // the figure traces it again from point 1.
    put_points(0x238F08, 108);
    const GuestVa noop = callback("kind");
    const GuestVa g = kit(gva::FxPointSpawn_12323E, {{noop, noop}}, {10, 20, 30});
    frames(g, 4);
    const GuestVa free_head = load32(kChildFreeHead);
    store32(kChildFreeHead, 0);
    frames(g, 1);
    store32(kChildFreeHead, free_head);
    frames(g, 110);
    std::vector<int> points;
    for (const GuestVa c : chain(g)) points.insert(points.begin(), point_of(c));
    ASSERT_EQ(points.size(), 107u);
    EXPECT_EQ(points[3], 4);
    EXPECT_EQ(points[4], 6);
    EXPECT_EQ(points.back(), 0);
    call_guest_v(gva::SetEffectActive, {g, 1});
    frames(g, 1);
    EXPECT_EQ(point_of(chain(g).at(0)), 1);
}

// The 54-point figures, two takes a call by the spawn counter: the set that stops at 27 places
// every point once, its twin that stops at 26 never places 52 and 53; a call whose second take
// fails places one sprite and moves the counter by one; a start clears the counter.
TEST_F(FxFigurePointSetsTest, ThePairFigureStepsPlaceTwoPointsACall) {
    const struct {
        GuestVa step, points;
        uint32_t stop;
    } members[] = {{gva::FxPointSpawn_123714, 0x239A98, 27}, {gva::FxPointSpawn_123BD2, 0x239DF0, 26}};
    for (const auto& m : members) {
        SCOPED_TRACE(m.stop);
        put_points(m.points, 54);
        const GuestVa noop = callback("kind");
        const GuestVa g = kit(m.step, {{noop, noop}}, {10, 20, 30});
        frames(g, 40);
        EXPECT_EQ(load16(g + kGroupFlags) & kFlagActive, 0u);
        std::vector<int> points;
        for (const GuestVa c : chain(g)) points.insert(points.begin(), point_of(c));
        ASSERT_EQ(points.size(), 2 * m.stop);
        for (size_t i = 0; i < points.size(); ++i) EXPECT_EQ(points[i], static_cast<int>(i));
        EXPECT_EQ(load32(g + kGroupCursor), 2 * m.stop);
        call_guest_v(gva::SetEffectActive, {g, 1});
        EXPECT_EQ(load32(g + kGroupCursor), 0u);
    }
    put_points(0x239A98, 54);
    const GuestVa g = emitter_group({10, 20, 30}, 0, 3);
    store32(g + kGroupCursor, 4);
    keep_free(1);
    run(gva::FxPointSpawn_123714, g);
    ASSERT_EQ(chain(g).size(), 1u);
    EXPECT_EQ(point_of(chain(g)[0]), 4);
    EXPECT_EQ(load32(g + kGroupCursor), 5u);
}

// The one-shot set: its one call a start switches the group off and places up to 85 sprites of
// size 0.02 at points 0 to 84; the cascade set: counters 1 to 14 place points 1 to 13 and 0, the
// call at 14 switching the group off.
TEST_F(FxFigurePointSetsTest, TheOneShotAndCascadeGroupSteps) {
    put_points(0x23A148, 85);
    put_points(0x23A4F8, 14);
    const GuestVa cascade = emitter_group({10, 20, 30}, 0);
    for (uint32_t counter = 1; counter <= 14; ++counter) {
        store32(cascade + kGroupTicks, counter);
        run(gva::FxPointSpawn_1241DB, cascade);
        EXPECT_EQ(point_of(chain(cascade).at(0)), static_cast<int>(counter % 14));
        EXPECT_EQ((load16(cascade + kGroupFlags) & kFlagActive) == 0, counter == 14);
    }
    EXPECT_EQ(chain(cascade).size(), 14u);
    for (const uint32_t free_records : {200u, 30u}) {
        const GuestVa g = emitter_group({10, 20, 30}, 0, 1);
        keep_free(free_records);
        run(gva::FxPointSpawn_124090, g);
        EXPECT_EQ(load16(g + kGroupFlags) & kFlagActive, 0u);
        const std::vector<GuestVa> kids = chain(g);
        ASSERT_EQ(kids.size(), free_records == 30 ? 30u : 85u);
        for (size_t i = 0; i < kids.size(); ++i) {
            EXPECT_EQ(point_of(kids[kids.size() - 1 - i]), static_cast<int>(i));
            EXPECT_EQ(f(kids[i] + kChildSize), 0.02f);
        }
        EXPECT_EQ(load32(g + kGroupCursor), kids.size());
        if (free_records == 30) break;
        // The sprite's start leaves that size, stands at 450 and does not spin.
        run(gva::FxStandingColourStart, kids[0]);
        EXPECT_EQ(f(kids[0] + kChildSize), 0.02f);
        EXPECT_EQ(load16(kids[0] + kChildAngle), 450u);
        EXPECT_EQ(load16(kids[0] + kChildAngleStep), 0u);
        EXPECT_EQ(load32(kids[0] + kChildFrame), 0x23A4E4u);
        EXPECT_EQ(load32(kids[0] + kChildColour), table_word(0x23A3F0, 0));
    }
}

// The figure sprites: one chance at age 30 (15 percent, kind 2) and one at 60 (35, or 25 in the
// twin; kind 1) before the mark, never more; each copy carries the colour and size of its step; a
// byte of 0xFF gives 255 x F + base. The spinning copy draws its spin after its record, angle and
// colour are stored.
TEST_F(FxFigurePointSetsTest, TheFigureSpritesDrawTwoChancesInTheirLife) {
    script_chance({1});
    const struct {
        GuestVa start, step;
        float chance1;
    } members[] = {{gva::FxAngleLookStart_123307, gva::FxFigureSpriteStep_123334, 35.0f},
                   {gva::FxAngleLookStart_123572, gva::FxFigureSpriteStep_12359F, 25.0f}};
    for (const auto& m : members) {
        const fx_test::Life life = this->life(0, m.start, m.step);
        EXPECT_EQ(life.removed_at, 60);
        EXPECT_EQ(life.spawning, (std::vector<fx_test::LifeCall>{{30, {15.0f}, {2}}, {60, {m.chance1}, {1}}}));
    }
    store8(0x23936C + 60, 0xFF);
    const GuestVa g = emitter_group({0, 0, 0}, 0);
    const GuestVa o = faller(g, 0, 60, 5);
    run(gva::FxFigureSpriteStep_123334, o);
    const float size = static_cast<float>(255.0 * f(0x23EF18) + f(0x23EF14));
    EXPECT_EQ(f(o + kChildSize), size);
    const std::vector<GuestVa> copies = of_kind(g, 1);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(f(copies[0] + kChildSize), size);
    EXPECT_EQ(load32(copies[0] + kChildColour), table_word(0x239278, 60));
    EXPECT_FALSE(marked(copies[0]));
    EXPECT_TRUE(marked(o));

    const GuestVa s = spark();
    uint32_t frame = 0, colour = 0;
    uint16_t angle = 0;
    record(gva::RandomSpread, 1, [&](const fx_test::FxCall&) {
        frame = load32(s + kChildFrame);
        angle = load16(s + kChildAngle);
        colour = load32(s + kChildColour);
        fld(kSpread);
    });
    run(gva::FxAngleSpinStart_1233D6, s);
    EXPECT_EQ(calls_of(gva::RandomSpread).back().argf(0), -2.0f);
    EXPECT_EQ(frame, 0x2393ACu);
    EXPECT_EQ(angle, 450u);
    EXPECT_EQ(colour, table_word(0x2393C0, 0));
}

// A kind-2 copy through the group tick: it starts at its parent's angle 450 and turns by 30 after
// every call, its init included.
TEST_F(FxFigurePointSetsTest, TheTurningCopyTurnsAfterEveryCall) {
    script_chance({0});
    put_points(0x238F08, 108);
    const GuestVa g = kit(gva::FxPointSpawn_12323E, {{gva::FxAngleLookStart_123307, gva::FxFigureSpriteStep_123334},
                                                     {gva::FxAngleSpinStart_1233D6, gva::FxColourLifeStep_12341E},
                                                     {gva::FxFigureTurnStart_123452, gva::FxColourLifeStep_123475}});
    script_chance({0});
    frames(g, 30);
    script_chance({1});  // the first sprite's chance at age 30, the only one drawn, gives its copy
    frames(g, 1);
    script_chance({0});
    for (int i = 0; i < 5; ++i) {
        frames(g, 1);
        const std::vector<GuestVa> turning = of_kind(g, 2);
        ASSERT_EQ(turning.size(), 1u);
        const int16_t age = load_s16(turning[0] + kChildAge);
        EXPECT_EQ(load16(turning[0] + kChildAngle), 450 + 30 * age);
        EXPECT_EQ(load16(turning[0] + kChildAngleStep), 30u);
    }
}

// The 54-point set's kind-0 step at age 2: three chances of 80 for kinds 3, 1 and 4 in turn, the
// copies with colour word 2 and this step's size, unmarked, the kind-4 copy first in the list;
// kind 3 splits at age 2 into three sparks sharing its velocity, spin, angle and size. The shell
// step takes two kind-3 copies, then two kind-1 copies, which stand first; copies carry entry 2,
// the grown size and a clear mark.
TEST_F(FxFigurePointSetsTest, TheChanceSplittingAndShellStepsAtAge2) {
    script_chance({1});
    GuestVa g = emitter_group({0, 0, 0}, 0);
    GuestVa o = faller(g, 0, 2, 5);
    const size_t from = calls().size();
    run(gva::FxPerAgeStep_12382B, o);
    const std::vector<fx_test::FxCall> chances = calls_of(gva::ChancePercent, from);
    ASSERT_EQ(chances.size(), 3u);
    for (const fx_test::FxCall& c : chances) EXPECT_EQ(c.argf(0), 80.0f);
    std::vector<uint32_t> kinds;
    for (const fx_test::FxCall& t : calls_of(gva::TakePoolObject, from)) kinds.push_back(t.args[1]);
    EXPECT_EQ(kinds, (std::vector<uint32_t>{3, 1, 4}));
    std::vector<GuestVa> kids = chain(g);
    ASSERT_EQ(kids.size(), 4u);
    EXPECT_EQ(load8(kids[0] + kChildKind), 4u);
    EXPECT_EQ(load8(kids[1] + kChildKind), 1u);
    EXPECT_EQ(load8(kids[2] + kChildKind), 3u);
    const float grown = fx_test::add_f32(fx_test::kFallSize, f(0x23EF1C));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(load32(kids[i] + kChildColour), table_word(0x239C58, 2));
        EXPECT_EQ(f(kids[i] + kChildSize), grown);
        EXPECT_FALSE(marked(kids[i]));
    }
    EXPECT_FALSE(marked(o));

    g = emitter_group({0, 0, 0}, 0);
    o = faller(g, 3, 2, 5);
    store16(o + kChildAngle, 77);
    store16(o + kChildAngleStep, 9);
    run(gva::FxPerAgeStep_123AE6, o);
    kids = of_kind(g, 2);
    ASSERT_EQ(kids.size(), 3u);
    for (const GuestVa k : kids) {
        EXPECT_EQ(get_vec(k + kChildVel), fx_test::kFallVel);
        EXPECT_EQ(load16(k + kChildAngle), 77u);
        EXPECT_EQ(load16(k + kChildAngleStep), 9u);
        EXPECT_EQ(f(k + kChildSize), fx_test::add_f32(fx_test::kFallSize, f(0x23EF2C)));
    }

    g = emitter_group({0, 0, 0}, 0);
    o = faller(g, 0, 2, 5);
    run(gva::FxPerAgeStep_1242C9, o);
    kids = chain(g);
    ASSERT_EQ(kids.size(), 5u);
    const uint8_t want[] = {1, 1, 3, 3, 0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(load8(kids[i] + kChildKind), want[i]) << i;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(load32(kids[i] + kChildColour), table_word(0x23A578, 2));
        EXPECT_EQ(f(kids[i] + kChildSize), fx_test::add_f32(fx_test::kFallSize, f(0x2311E4)));
        EXPECT_FALSE(marked(kids[i]));
    }
}

// The spark start: its colour word and size are stored before its spread and its turn's draws.
TEST_F(FxFigurePointSetsTest, TheSparkDrawsAfterItsColourAndSize) {
    const GuestVa s = spark();
    uint32_t colour = 0, size = 0;
    record(gva::RandomSpread, 1, [&](const fx_test::FxCall&) {
        colour = load32(s + kChildColour);
        size = load32(s + kChildSize);
        fld(kSpread);
    });
    const size_t from = calls().size();
    run(gva::FxSparkStart_12395D, s);
    EXPECT_EQ(colour, table_word(0x239CC0, 0));
    EXPECT_EQ(size, fw(0.0001f));
    std::vector<GuestVa> draws;
    for (const GuestVa va : order_since(from))
        if (va == gva::RandomSpread || va == gva::RandomDirectionVector) draws.push_back(va);
    EXPECT_EQ(draws, (std::vector<GuestVa>{gva::RandomSpread, gva::RandomDirectionVector}));
}

// Every member's life against the record model: the plain, drift and spinning starts, the spark
// start, and the per-age steps (colour of the age, growth, extra work, the mark past the last
// age: the splitting member at 0x123FA4 ends at age 10 with entry 10).
TEST_P(FxFigurePointKindsTest, EveryMemberAgainstItsModel) {
    script_chance({0});
    struct Plain {
        GuestVa start, record, colours;
        float size;
        bool drifts;
        float spin;
        GuestVa step, growth;
        int32_t last;
        int extra;  // 0 plain, 1 damped, 2 splitting, 3 shell
    };
    const Plain members[] = {
        {gva::FxPlainStart_123806, 0x239C48, 0x239C58, 0.01f, false, 0, gva::FxPerAgeStep_12382B, 0x23EF1C, 9, 4},
        {gva::FxPlainStart_123CC4, 0x239FA0, 0x239FB0, 0.02f, false, 0, gva::FxPerAgeStep_123CE9, 0x23EF34, 9, 4},
        {gva::FxPlainStart_1238E0, 0x239C84, 0x239C94, 0.01f, true, 0, gva::FxPerAgeStep_123917, 0x23EF24, 9, 0},
        {gva::FxPlainStart_123D9E, 0x239FDC, 0x239FEC, 0.01f, true, 0, gva::FxPerAgeStep_123DD5, 0x23EF24, 9, 0},
        {gva::FxPlainStart_123A8A, 0x239D4C, 0x239D5C, 0.015f, true, 8.0f, gva::FxPerAgeStep_123AE6, 0x23EF2C, 9, 2},
        {gva::FxPlainStart_123F48, 0x23A0A4, 0x23A0B4, 0.015f, true, 8.0f, gva::FxPerAgeStep_123FA4, 0x23EF2C, 9, 2},
        {gva::FxPlainStart_123B42, 0x239D88, 0x239D98, 0.01f, false, 12.0f, gva::FxPerAgeStep_123B8C, 0x23EF30, 19, 0},
        {gva::FxPlainStart_124000, 0x23A0E0, 0x23A0F0, 0.01f, false, 12.0f, gva::FxPerAgeStep_12404A, 0x232000, 19, 0},
        {gva::FxPlainStart_1242A4, 0x23A568, 0x23A578, 0.01f, false, 0, gva::FxPerAgeStep_1242C9, 0x2311E4, 19, 3},
        {gva::FxPlainStart_12433B, 0x23A5CC, 0x23A5E0, 0.005f, true, 0, gva::FxPerAgeStep_124372, 0x23EF38, 19, 0},
        {gva::FxPlainStart_1244E5, 0x23A73C, 0x23A750, 0.01f, true, 0, gva::FxPerAgeStep_12451C, 0x23EF40, 19, 2},
    };
    for (const Plain& m : members) {
        SCOPED_TRACE(testing::Message() << std::hex << m.start);
        const GuestVa o = spark();
        expect_life(
            o, m.start,
            [&m](GuestVa, int32_t, Words& r, std::vector<Want>& w) {
                set_word(r, kChildFrame, m.record);
                colour(r, m.colours, 0);
                set_f(r, kChildSize, m.size);
                if (m.drifts) add(r, kChildVel, 0x23EF20);
                if (m.spin != 0) {
                    w.push_back(spread(m.spin));
                    spin(r, kSpread, 0x231F74);
                }
            },
            m.step,
            [&m](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
                colour(r, m.colours, a);
                add(r, kChildSize, m.growth);
                if (m.extra == 1) damp(r, 0x23ED08);
                if (m.extra == 2 && a == 2) w.push_back(takes(o, 2, 3, r));
                if (m.extra == 3 && a == 2) {
                    w.push_back(takes(o, 3, 2, r));
                    w.push_back(takes(o, 1, 2, r));
                }
                if (m.extra == 4 && a == 2)
                    for (int i = 0; i < 3; ++i) w.push_back(chance(80.0f));
                end_at(o, a, m.last + 1, r, w);
            },
            m.last + 1);
        EXPECT_TRUE(marked(o));
    }
    const struct {
        GuestVa start, colours, record, step, growth;
        int32_t last;
    } sparks[] = {{gva::FxSparkStart_12395D, 0x239CC0, 0x239D3C, gva::FxPerAgeStep_123A08, 0x23EF28, 29},
                  {gva::FxSparkStart_123E1B, 0x23A018, 0x23A094, gva::FxPerAgeStep_123EC6, 0x23EF28, 29},
                  {gva::FxSparkStart_1243B8, 0x23A638, 0x23A72C, gva::FxPerAgeStep_124463, 0x23EF3C, 59}};
    for (const auto& m : sparks) {
        SCOPED_TRACE(testing::Message() << std::hex << m.start);
        expect_life(
            spark(), m.start,
            [&m](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
                colour(r, m.colours, 0);
                set_f(r, kChildSize, 0.0001f);
                turn_model(o, 0.418879f, 0x23EDD4, r, w);
                add(r, kChildVel, 0x2311E0);
                add(r, kChildVel + 4, 0x2311E4);
                damp(r, 0x23ED08);
                set_word(r, kChildFrame, m.record);
            },
            m.step,
            [&m](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
                colour(r, m.colours, a);
                add(r, kChildSize, m.growth);
                damp(r, 0x23ED08);
                end_at(o, a, m.last + 1, r, w);
            },
            m.last + 1);
    }
    // The figure sets' kinds.
    const struct {
        GuestVa start0, step0, start1, step1, start2, step2, record0, colours0, bytes, record1, colours1, record2, colours2;
    } figures[] = {{gva::FxAngleLookStart_123307, gva::FxFigureSpriteStep_123334, gva::FxAngleSpinStart_1233D6,
                    gva::FxColourLifeStep_12341E, gva::FxFigureTurnStart_123452, gva::FxColourLifeStep_123475, 0x239268,
                    0x239278, 0x23936C, 0x2393AC, 0x2393C0, 0x23943C, 0x239450},
                   {gva::FxAngleLookStart_123572, gva::FxFigureSpriteStep_12359F, gva::FxAngleSpinStart_123641,
                    gva::FxColourLifeStep_123689, gva::FxFigureTurnStart_1236BD, gva::FxColourLifeStep_1236E0, 0x239830,
                    0x239840, 0x239934, 0x239974, 0x239988, 0x239A04, 0x239A18}};
    for (const auto& m : figures) {
        SCOPED_TRACE(testing::Message() << std::hex << m.start0);
        const auto angle450 = [](Words& r) { r.at(kChildAngle / 4) = (r.at(kChildAngle / 4) & 0xFFFF0000u) | 450; };
        expect_life(
            spark(), m.start0,
            [&](GuestVa, int32_t, Words& r, std::vector<Want>&) {
                set_word(r, kChildFrame, m.record0);
                angle450(r);
                colour(r, m.colours0, 0);
                set_f(r, kChildSize, 0.07f);
            },
            m.step0,
            [&](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
                colour(r, m.colours0, a);
                size_by_byte(r, 0x23EF14, 0x23EF18, m.bytes, a);
                if (a == 30 || a == 60) w.push_back(chance(a == 30 ? 15.0f : m.start0 == gva::FxAngleLookStart_123307 ? 35.0f : 25.0f));
                end_at(o, a, 60, r, w);
            },
            60);
        expect_life(
            spark(), m.start1,
            [&](GuestVa, int32_t, Words& r, std::vector<Want>& w) {
                set_word(r, kChildFrame, m.record1);
                angle450(r);
                colour(r, m.colours1, 0);
                w.push_back(spread(-2.0f));
                spin(r, kSpread, 0x231228);
            },
            m.step1,
            [&](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
                colour(r, m.colours1, a);
                end_at(o, a, 30, r, w);
            },
            30);
        expect_life(
            spark(), m.start2,
            [&](GuestVa, int32_t, Words& r, std::vector<Want>&) {
                set_word(r, kChildFrame, m.record2);
                r.at(kChildAngleStep / 4) = (r.at(kChildAngleStep / 4) & 0xFFFFu) | (30u << 16);
                colour(r, m.colours2, 0);
            },
            m.step2,
            [&](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
                colour(r, m.colours2, a);
                end_at(o, a, 30, r, w);
            },
            30);
    }
    expect_life(spark(), 0, {}, gva::FxColourLifeStep_1241A7,
                [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
                    colour(r, 0x23A3F0, a);
                    end_at(o, a, 60, r, w);
                },
                60);
}

// The 54-point set through the group tick with its five kinds, every chance true and then every
// chance false, against a host model of the tick: two kind-0 sprites a step for 27 steps, each
// throwing off kinds 3, 1 and 4 at age 2 (when the chances give them) and ending at 10; kind 3
// splits into three kind-2 sparks at age 2 and ends at 10, kind 1 ends at 10, kind 2 at 30 and
// kind 4 at 20.
TEST_F(FxFigurePointSetsTest, ThePairFigureSetAgainstAHostModel) {
    for (const uint32_t chances : {1u, 0u}) {
        SCOPED_TRACE(chances);
        script_chance({chances});
        const GuestVa g = kit(gva::FxPointSpawn_123714, {{gva::FxPlainStart_123806, gva::FxPerAgeStep_12382B},
                                                         {gva::FxPlainStart_1238E0, gva::FxPerAgeStep_123917},
                                                         {gva::FxSparkStart_12395D, gva::FxPerAgeStep_123A08},
                                                         {gva::FxPlainStart_123A8A, gva::FxPerAgeStep_123AE6},
                                                         {gva::FxPlainStart_123B42, gva::FxPerAgeStep_123B8C}});
        std::vector<fx_model::HostChild> list;
        const int last[] = {9, 9, 29, 9, 19};
        for (uint32_t frame = 1; frame <= 60; ++frame) {
            fx_model::host_frame(
                list, frame <= 27 ? 2 : 0,
                [chances](const fx_model::HostChild& c) {
                    if (c.age == 2 && c.kind == 0 && chances != 0) return std::vector<int>{3, 1, 4};
                    if (c.age == 2 && c.kind == 3) return std::vector<int>{2, 2, 2};
                    return std::vector<int>{};
                },
                [&last](const fx_model::HostChild& c) { return c.age > last[c.kind]; });
            frames(g, 1);
            expect_counts(g, list, 5, frame);
            if (HasFailure()) return;
        }
        EXPECT_TRUE(chain(g).empty() == (chances == 0));
        call_guest_v(gva::StopEffect, {g});
        frames(g, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(PrecisionControl, FxFigurePointKindsTest, testing::Bool());
}  // namespace
