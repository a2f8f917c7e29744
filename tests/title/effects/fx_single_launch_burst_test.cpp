// The single-launch burst: the launch and its empty pool, the shell's 150 copies taken before its
// own record and colour, the age limits, the two spark members' starts and steps with their draw
// order, speed measure and ground test, and the embers.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"

GUEST_EXTERN(FxSingleLaunchEmit, 0x11B69F)
GUEST_EXTERN(FxBurstSpawnStart, 0x11B739)
GUEST_EXTERN(FxAgeLimitStep_11B774, 0x11B774)
GUEST_EXTERN(FxAgeLimitStep_11D466, 0x11D466)
GUEST_EXTERN(FxJitterTurnDriftStart_11B798, 0x11B798)
GUEST_EXTERN(FxDriftFadeSpawnStep_11B933, 0x11B933)
GUEST_EXTERN(FxJitterTurnDriftStart_11BA51, 0x11BA51)
GUEST_EXTERN(FxDriftFadeSpawnStep_11BBEC, 0x11BBEC)
GUEST_EXTERN(FxJitterScaleTurnStart, 0x11BD0A)
GUEST_EXTERN(FxScaleVerticalFadeStep, 0x11BE42)

using namespace effects;
using namespace effects_test;
using fx_test::add_f32;
using fx_test::FxCall;
using fx_test::kFallVel;
using fx_test::mul_f32;

namespace {
constexpr GuestVa kShellVelocity = 0x2366F0;
constexpr uint32_t kSignallingNaN = 0x7F812345, kKept = 0x5A5A5A5A;
constexpr GuestVa kSparkScale = 0x231F8C, kDriftY = 0x23EE78, kThreshold = 0x23132C, kSparkGrowth = 0x23EE84,
                  kSpinBias = 0x2311DC, kEmberBase = 0x2320E8, kEmberScale = 0x232090, kEmberLift = 0x23EE8C,
                  kEmberTurn = 0x23ECAC, kEmberGrowth = 0x23EC90;

const struct Spark {
    GuestVa start, step, turn, drift_x, colour, record, alpha;
} kSparks[] = {
    {gva::FxJitterTurnDriftStart_11B798, gva::FxDriftFadeSpawnStep_11B933, 0x23EE80, 0x23EE7C, 0x236714, 0x236758,
     0x236718},
    {gva::FxJitterTurnDriftStart_11BA51, gva::FxDriftFadeSpawnStep_11BBEC, 0x23EE88, 0x23EE78, 0x236768, 0x2367AC,
     0x23676C},
};

class FxSingleLaunchBurstTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        fake_services(real);
        put_burst_matrix();
        put_floats({0x23EE80, 0x23EE88, kSparkScale, 0x23EE7C, kDriftY, kSparkGrowth, kSpinBias, kEmberBase,
                    kEmberScale, kEmberLift, kEmberTurn, kEmberGrowth});
        for (const Spark& m : kSparks) {
            put_words(m.colour, 1);
            put_bytes(m.alpha, 61);
        }
        put_words(0x2367BC, 1);
        put_bytes(0x2367C0, 51);
        guest_store<float>(kThreshold, 1e30f);  // no spark is fast unless a test says so
        group = new_group(kFlagOwnPos);
    }
    // A component scaled by (F[base] + the spread drawn after it was read), as the x87 keeps the sum.
    static float jittered(float v, double spread, GuestVa base) {
        return static_cast<float>((spread + f(base)) * static_cast<double>(v));
    }
    static uint16_t spin(double spread, GuestVa bias) {
        return static_cast<uint16_t>(static_cast<int32_t>(std::trunc((spread + f(bias)) * f(kAngleFactor2))));
    }
    fx_test::Real real = fx_test::kScripted;
    GuestVa group = 0;
};
class FxSingleLaunchBurstRealTest : public FxSingleLaunchBurstTest {
protected:
    FxSingleLaunchBurstRealTest() { real = fx_test::kAllReal; }
};

// Off before the take (an empty pool makes nothing, the group off all the same); the launch words
// bit for bit at the group's position, through the matrix when there is one; kind 0, size 0.75.
TEST_F(FxSingleLaunchBurstTest, TheEmitterLaunchesOneShellAndSwitchesTheGroupOff) {
    for (const GuestVa matrix : {0u, fx_test::kBurstMatrix}) {
        SCOPED_TRACE(matrix);
        const GuestVa g = emitter_group({1.5f, -2, 3}, matrix);
        if (matrix == 0) {
            put_words(kShellVelocity, 3);
            store32(kShellVelocity + 4, kSignallingNaN);
        } else {
            put_vec(kShellVelocity, {0.5f, -1.25f, 4});
        }
        const GuestVa head = load32(kChildFreeHead);
        for (uint32_t w = 0; w < kChildNext; w += 4) store32(head + w, kKept);
        run(gva::FxSingleLaunchEmit, g);
        EXPECT_EQ(load16(g + kGroupFlags), kFlagOwnPos);
        ASSERT_EQ(chain(g), (std::vector<GuestVa>{head}));
        if (matrix == 0) {
            EXPECT_EQ(get_vec(head + kChildPos), (Vec3{1.5f, -2, 3}));
            EXPECT_EQ(load32(head + kChildVel), table_word(kShellVelocity, 0));
            EXPECT_EQ(load32(head + kChildVel + 4), kSignallingNaN);
            EXPECT_EQ(load32(head + kChildVel + 8), table_word(kShellVelocity, 2));
        } else {
            EXPECT_EQ(calls_of(gva::TransformEffectPos).back().args, (std::vector<uint32_t>{head, matrix}));
            EXPECT_EQ(get_vec(head + kChildPos), fx_test::burst_point({1.5f, -2, 3}));
            EXPECT_EQ(get_vec(head + kChildVel), (Vec3{1, -2.5f, 8}));
        }
        EXPECT_EQ(load8(head + kChildKind), 0u);
        EXPECT_EQ(f(head + kChildSize), 0.75f);
        EXPECT_EQ(load32(head + kChildColour), kKept);
    }
    const GuestVa g = emitter_group({1.5f, -2, 3}, 0);
    keep_free(0);
    const size_t from = calls().size();
    run(gva::FxSingleLaunchEmit, g);
    EXPECT_EQ(load16(g + kGroupFlags), kFlagOwnPos);
    EXPECT_TRUE(chain(g).empty());
    EXPECT_EQ(order_since(from), (std::vector<GuestVa>{gva::GetEffectPos, gva::TakePoolObjectOrSteal}));
}

// 75 copies of kind 1, then 75 of kind 2, both carrying what the record held; then the shell's own
// record and colour.
TEST_F(FxSingleLaunchBurstTest, TheShellsCopiesCarryWhatThePooledRecordHeld) {
    put_words(0x236710, 1);
    const GuestVa o = faller(group, 0, 0, 5);
    store32(o + kChildFrame, 0x12345678);
    run(gva::FxBurstSpawnStart, o);
    const std::vector<FxCall> takes = calls_of(gva::TakePoolObjects);
    ASSERT_EQ(takes.size(), 2u);
    EXPECT_EQ(takes[0].args, (std::vector<uint32_t>{o, 1, 75}));
    EXPECT_EQ(takes[1].args, (std::vector<uint32_t>{o, 2, 75}));
    EXPECT_EQ(chain(group).size(), 151u);
    for (const GuestVa c : chain(group)) {
        if (c == o) continue;
        EXPECT_EQ(load32(c + kChildFrame), 0x12345678u);
        EXPECT_EQ(load32(c + kChildColour), fx_test::kFallColour);
    }
    EXPECT_EQ(load32(o + kChildFrame), 0x236700u);
    EXPECT_EQ(load32(o + kChildColour), table_word(0x236710, 0));
}

// The shell at age 20, the path burst's kind 1 in its first step; nothing else is touched.
TEST_F(FxSingleLaunchBurstTest, TheAgeLimitMarksFromItsLimitOn) {
    const struct {
        GuestVa va;
        int16_t limit;
    } members[] = {{gva::FxAgeLimitStep_11B774, 20}, {gva::FxAgeLimitStep_11D466, 1}};
    for (const auto& m : members) {
        for (const int16_t age : {static_cast<int16_t>(m.limit - 1), m.limit, static_cast<int16_t>(m.limit + 7)}) {
            SCOPED_TRACE(testing::Message() << std::hex << m.va << std::dec << " age " << age);
            const GuestVa o = faller(group, 0, age, 5);
            std::vector<uint32_t> before = record_words(o);
            run(m.va, o);
            EXPECT_EQ(marked(o), age >= m.limit);
            store8(o + kChildMark, 0);
            EXPECT_EQ(record_words(o), before);
        }
    }
}

// Three factors, each read before its draw; the turn spread about the member's base angle and the
// turn; scaled and drifted; size, colour; the chance only for a fast spark, then the record and
// the spin spread.
TEST_F(FxSingleLaunchBurstTest, ASparkStartScattersTurnsDriftsAndMayLeaveAnEmber) {
    for (const Spark& m : kSparks) {
        for (const uint32_t chance : {1u, 0u}) {
            SCOPED_TRACE(testing::Message() << std::hex << m.start << " chance " << chance);
            guest_store<float>(kThreshold, -1e30f);
            script_spread({0.125, -0.0625, 0.25, 0.01, -1.5});
            script_chance({chance});
            const GuestVa o = faller(group, 1, 0, 5);
            const size_t from = calls().size();
            run(m.start, o);
            Vec3 v{jittered(kFallVel[0], 0.125, 0x2311C8), jittered(kFallVel[1], -0.0625, 0x2311C8),
                   jittered(kFallVel[2], 0.25, 0x2311C8)};
            v = times(v, kSparkScale);
            v[0] = add_f32(v[0], f(m.drift_x));
            v[1] = add_f32(v[1], f(kDriftY));
            EXPECT_EQ(get_vec(o + kChildVel), v);
            EXPECT_EQ(f(o + kChildSize), 1.875f);
            EXPECT_EQ(load32(o + kChildColour), table_word(m.colour, 0));
            EXPECT_EQ(load32(o + kChildFrame), m.record);
            EXPECT_EQ(load16(o + kChildAngleStep), spin(-1.5, kSpinBias));
            std::vector<GuestVa> expected{gva::RandomSpread, gva::RandomSpread,    gva::RandomSpread,
                                          gva::RandomSpread, gva::RandomDirectionVector, gva::ChancePercent};
            if (chance != 0) expected.push_back(gva::TakePoolObject);
            expected.push_back(gva::RandomSpread);
            ASSERT_EQ(order_since(from), expected);
            EXPECT_EQ(calls()[from].argf(0), 0.25f);
            EXPECT_EQ(calls()[from + 3].argf(0), 0.436332f);
            EXPECT_EQ(calls()[from + 4].argf(1), static_cast<float>(0.01 + f(m.turn)));
            EXPECT_EQ(calls()[from + 5].argf(0), 50.0f);
            EXPECT_EQ(calls().back().argf(0), 4.0f);
            if (chance != 0) {
                EXPECT_EQ(calls()[from + 6].args, (std::vector<uint32_t>{o, 3}));
                EXPECT_EQ(calls()[from + 6].snapshot[kChildColour / 4], table_word(m.colour, 0));
                EXPECT_EQ(calls()[from + 6].snapshot[kChildFrame / 4], 0u);  // the record comes after
            }
        }
    }
}

// The speed measure ((vx vx + vy vy) + vz) + vz against the threshold: equal passes, below and NaN
// fail and draw no chance; a z velocity counts added, not squared.
TEST_F(FxSingleLaunchBurstTest, OnlyAFastSparkDrawsTheEmberChance) {
    // Factors of 1, no drift: the velocity stays as taken.
    guest_store<float>(kSparkScale, 1.0f);
    guest_store<float>(0x23EE7C, 0.0f);
    guest_store<float>(kDriftY, 0.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        Vec3 v;
        float threshold;
        bool passes;
    } cases[] = {{{1, 2, 3}, 11, true},   {{1, 2, 3}, 11.5f, false}, {{1, 2, -3}, -1, true},
                 {{1, 2, -3}, -0.5f, false}, {{nan, 2, 3}, -1e30f, false}};
    script_chance({1});
    for (const Spark& m : kSparks) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << m.start << std::dec << " threshold " << c.threshold);
            guest_store<float>(kThreshold, c.threshold);
            for (const GuestVa va : {m.start, m.step}) {
                const GuestVa o = faller(group, 1, va == m.start ? 0 : 5, 5);
                put_vec(o + kChildVel, c.v);
                const size_t chances = calls_of(gva::ChancePercent).size();
                run(va, o);
                EXPECT_EQ(calls_of(gva::ChancePercent).size(), chances + (c.passes ? 1 : 0));
            }
        }
    }
}

// Damped, drifted, grown, the alpha of the age; below the ground (strictly) the mark with no
// chance and no copy, else the chance and the end at 60.
TEST_F(FxSingleLaunchBurstTest, ASparkStepDriftsFadesAndEndsBelowTheGroundOrAt60) {
    guest_store<float>(kThreshold, -1e30f);
    script_chance({1});
    for (const Spark& m : kSparks) {
        const struct {
            int16_t age;
            float y;
        } cases[] = {{1, 5}, {59, 5}, {60, 5}, {7, -12.0f}, {7, -12.5f}, {60, -13}};
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << m.step << std::dec << " age " << c.age << " y " << c.y);
            const GuestVa o = faller(group, 1, c.age, c.y);
            const size_t from = calls().size();
            run(m.step, o);
            Vec3 v = times(kFallVel, kSparkScale);
            v[0] = add_f32(v[0], f(m.drift_x));
            v[1] = add_f32(v[1], f(kDriftY));
            EXPECT_EQ(get_vec(o + kChildVel), v);
            EXPECT_EQ(f(o + kChildSize), add_f32(fx_test::kFallSize, f(kSparkGrowth)));
            EXPECT_EQ(load8(o + kChildColour + 3), table_byte(m.alpha, c.age));
            const bool below = c.y < -12.0f;
            std::vector<GuestVa> expected;
            if (!below) expected = {gva::ChancePercent, gva::TakePoolObject};
            if (below || c.age >= 60) expected.push_back(gva::SetPoolObjectFlag38);
            EXPECT_EQ(order_since(from), expected);
        }
    }
}

// An ember: its factors about F[0x2320E8], scaled, lifted, coloured, sized, turned, its record and
// spin; each step scales, lifts, fades and grows it, with no ground test, and ends it at 50.
TEST_F(FxSingleLaunchBurstTest, AnEmberScattersOnceThenFadesFor50Steps) {
    script_spread({0.125, -0.0625, 0.25, 0.01, -1.5});
    const GuestVa o = faller(group, 3, 0, 5);
    const size_t from = calls().size();
    run(gva::FxJitterScaleTurnStart, o);
    Vec3 v{jittered(kFallVel[0], 0.125, kEmberBase), jittered(kFallVel[1], -0.0625, kEmberBase),
           jittered(kFallVel[2], 0.25, kEmberBase)};
    v = times(v, kEmberScale);
    v[1] = add_f32(v[1], f(kEmberLift));
    EXPECT_EQ(get_vec(o + kChildVel), v);
    EXPECT_EQ(load32(o + kChildColour), table_word(0x2367BC, 0));
    EXPECT_EQ(f(o + kChildSize), 1.875f);
    EXPECT_EQ(load32(o + kChildFrame), 0x2367F4u);
    EXPECT_EQ(load16(o + kChildAngleStep), spin(-1.5, kSpinBias));
    ASSERT_EQ(order_since(from), (std::vector<GuestVa>{gva::RandomSpread, gva::RandomSpread, gva::RandomSpread,
                                                       gva::RandomSpread, gva::RandomDirectionVector,
                                                       gva::RandomSpread}));
    EXPECT_EQ(calls()[from + 3].argf(0), 0.0872664f);
    EXPECT_EQ(calls()[from + 4].argf(1), static_cast<float>(0.01 + f(kEmberTurn)));
    EXPECT_EQ(calls().back().argf(0), 2.0f);

    for (const int16_t age : {1, 49, 50}) {
        SCOPED_TRACE(age);
        const GuestVa e = faller(group, 3, age, -100);
        run(gva::FxScaleVerticalFadeStep, e);
        Vec3 w = times(kFallVel, kEmberScale);
        w[1] = add_f32(w[1], f(kEmberLift));
        EXPECT_EQ(get_vec(e + kChildVel), w);
        EXPECT_EQ(load8(e + kChildColour + 3), table_byte(0x2367C0, age));
        EXPECT_EQ(f(e + kChildSize), add_f32(fx_test::kFallSize, f(kEmberGrowth)));
        EXPECT_EQ(marked(e), age >= 50);
    }
}

// With the landed services: three factor draws, the turn's four, then the spin's, all of the
// title's generator; a fast spark's chance from the run-time's rand in between.
TEST_F(FxSingleLaunchBurstRealTest, ASparkStartDrawsInItsOrderFromBothGenerators) {
    guest_store<float>(kThreshold, -1e30f);
    const GuestVa o = faller(group, 1, 0, 5);
    const size_t from = calls().size();
    run(kSparks[0].start, o);
    const GuestVa n = gva::NextRandom;
    EXPECT_EQ(draws_since(from), (std::vector<GuestVa>{n, n, n, n, n, n, n, gva::CrtRand, n}));
}
}  // namespace
