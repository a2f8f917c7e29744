// The kinds that turn their start's velocity by a narrow random angle and may copy themselves,
// and the steps that grow them, colour them by age, copy them by chance, scale their velocity and
// end them below the ground or at their age limit: the short spark, the two chance-copy kinds,
// the two burst-kit steps and the turn-copy kind, each as a table over its members.
#include <cstdint>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"

GUEST_EXTERN(FxShortSparkInit, 0x1193CF)
GUEST_EXTERN(FxShortSparkUpdate, 0x11942E)
GUEST_EXTERN(FxNarrowTurnCopyStart_119999, 0x119999)
GUEST_EXTERN(FxFloorThenCopyStep, 0x1199F8)
GUEST_EXTERN(FxNarrowTurnCopyStart_119EC1, 0x119EC1)
GUEST_EXTERN(FxCopyThenFloorStep, 0x119F20)
GUEST_EXTERN(FxGrowDampStep, 0x119B85)
GUEST_EXTERN(FxDampGrowStep, 0x119CB5)
GUEST_EXTERN(FxTurnCopyScaleStart, 0x119D5E)
GUEST_EXTERN(FxCopyScaleStep, 0x119DF9)

using namespace effects;
using namespace effects_test;
using fx_test::add_f32;
using fx_test::FxCall;

namespace {
using fx_test::kFallVel;

class FxFloorKindsTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        put_floats({0x231F48, 0x2313B8, 0x23EDB0, 0x23ED04, 0x231F8C, 0x23EE34, 0x23ED08});
        group = new_group(kFlagOwnPos);
    }
    GuestVa particle(int16_t age, float y) const { return faller(group, 2, age, y); }
    GuestVa group = 0;
};

const struct Start {
    GuestVa va, record, colours;
    float size, spread, chance;
    uint32_t kind;
    GuestVa scale;  // 0: none
} kStarts[] = {
    {gva::FxShortSparkInit, 0x235BF0, 0x235C00, 2.5f, 0.0349066f, 50, 6, 0},
    {gva::FxNarrowTurnCopyStart_119999, 0x235E94, 0x235EA8, 2.5f, 0.0349066f, 75, 6, 0},
    {gva::FxNarrowTurnCopyStart_119EC1, 0x2360E4, 0x2360F8, 2.5f, 0.0349066f, 5, 6, 0},
    {gva::FxTurnCopyScaleStart, 0x235FDC, 0x235FF0, 10.0f, 0.0872664f, 50, 9, 0x23ED08},
};

// Record, size and colour entry 0; one spread, passed unchanged (no base angle) as the turn of
// the velocity; one chance of a copy, which keeps the velocity the turn-copy kind scales after it.
TEST_F(FxFloorKindsTest, EveryStartTurnsItsVelocityThenMayCopyItself) {
    fake_services();
    for (const Start& m : kStarts) {
        put_words(m.colours, 1);
        for (const uint32_t chance : {1u, 0u}) {
            SCOPED_TRACE(testing::Message() << std::hex << m.va << " chance " << chance);
            script_spread({-0.0123456789});
            script_chance({chance});
            const GuestVa o = particle(0, 30);
            const size_t from = calls().size();
            run(m.va, o);
            EXPECT_EQ(load32(o + kChildFrame), m.record);
            EXPECT_EQ(f(o + kChildSize), m.size);
            EXPECT_EQ(load32(o + kChildColour), table_word(m.colours, 0));
            EXPECT_EQ(get_vec(o + kChildVel), m.scale != 0 ? times(kFallVel, m.scale) : kFallVel);
            std::vector<GuestVa> expected{gva::RandomSpread, gva::RandomDirectionVector, gva::ChancePercent};
            if (chance != 0) expected.push_back(gva::TakePoolObject);
            ASSERT_EQ(order_since(from), expected);
            EXPECT_EQ(calls()[from].argf(0), m.spread);
            EXPECT_EQ(calls()[from + 1].args, (std::vector<uint32_t>{o + kChildVel, fw(-0.0123456789f)}));
            EXPECT_EQ(calls()[from + 2].argf(0), m.chance);
            if (chance != 0) {
                EXPECT_EQ(calls()[from + 3].args, (std::vector<uint32_t>{o, m.kind}));
                const GuestVa copy = chain(group)[0];
                EXPECT_EQ(load8(copy + kChildKind), m.kind);
                EXPECT_EQ(f(copy + kChildSize), m.size);
                EXPECT_EQ(get_vec(copy + kChildVel), kFallVel);
            }
        }
    }
}

// With the landed services: the spread's draw and the turn's three of the title's generator, then
// the chance's one of the run-time's rand.
TEST_F(FxFloorKindsTest, AStartDrawsFourTimesFromTheTitleGeneratorThenOnceFromRand) {
    fake_services(fx_test::kAllReal);
    for (const Start& m : kStarts) {
        SCOPED_TRACE(testing::Message() << std::hex << m.va);
        const size_t from = calls().size();
        run(m.va, particle(0, 30));
        std::vector<GuestVa> draws;
        for (const GuestVa va : order_since(from))
            if (va == gva::NextRandom || va == gva::CrtRand) draws.push_back(va);
        EXPECT_EQ(draws, (std::vector<GuestVa>{gva::NextRandom, gva::NextRandom, gva::NextRandom, gva::NextRandom,
                                               gva::CrtRand}));
    }
}

enum class Copy { kNone, kBeforeGround, kAboveGround };
const struct Step {
    GuestVa va, pre_scale, growth, colours;
    Copy copy;
    float chance;
    uint32_t kind;
    GuestVa scale;
    int16_t limit;
} kSteps[] = {
    {gva::FxShortSparkUpdate, 0, 0x231F48, 0x235C00, Copy::kBeforeGround, 50, 6, 0, 20},
    {gva::FxFloorThenCopyStep, 0, 0x2313B8, 0x235EA8, Copy::kAboveGround, 75, 6, 0, 20},
    {gva::FxCopyThenFloorStep, 0, 0x231F48, 0x2360F8, Copy::kBeforeGround, 5, 6, 0, 20},
    {gva::FxGrowDampStep, 0, 0x23EDB0, 0x235F10, Copy::kNone, 0, 0, 0x231F8C, 15},
    {gva::FxDampGrowStep, 0x231F8C, 0x23ED04, 0x235F60, Copy::kNone, 0, 0, 0, 30},
    {gva::FxCopyScaleStep, 0, 0x23EE34, 0x235FF0, Copy::kAboveGround, 50, 9, 0x23ED08, 60},
};

// Growth and the colour of the age on every step; the scaling a kind does first, on every step;
// a chance before the ground test or after it; below the ground (strictly) the mark and nothing
// more, above it the later scaling and the end at the limit after the step's other work. A copy
// carries the size and colour of this step and the velocity before the later scaling.
TEST_F(FxFloorKindsTest, EveryStepGrowsColoursCopiesAndEndsAsItsKindOrdersIt) {
    fake_services();
    for (const Step& m : kSteps) {
        put_words(m.colours, m.limit + 1);
        const struct {
            int16_t age;
            float y;
        } cases[] = {{1, 5}, {static_cast<int16_t>(m.limit - 1), 5}, {m.limit, 5}, {3, -12.0f}, {3, -12.5f},
                     {m.limit, -13}};
        for (const auto& c : cases) {
            for (const uint32_t chance : {1u, 0u}) {
                SCOPED_TRACE(testing::Message() << std::hex << m.va << std::dec << " age " << c.age << " y " << c.y
                                                << " chance " << chance);
                script_chance({chance});
                const GuestVa o = particle(c.age, c.y);
                const size_t from = calls().size();
                run(m.va, o);
                const bool below = c.y < -12.0f;
                const Vec3 copied = m.pre_scale != 0 ? times(kFallVel, m.pre_scale) : kFallVel;
                EXPECT_EQ(f(o + kChildSize), add_f32(fx_test::kFallSize, f(m.growth)));
                EXPECT_EQ(load32(o + kChildColour), table_word(m.colours, c.age));
                EXPECT_EQ(get_vec(o + kChildVel), m.scale != 0 && !below ? times(copied, m.scale) : copied);
                EXPECT_EQ(get_vec(o + kChildPos), (Vec3{4, c.y, 6}));
                const bool chance_drawn = m.copy == Copy::kBeforeGround || (m.copy == Copy::kAboveGround && !below);
                std::vector<GuestVa> expected;
                if (chance_drawn) expected.push_back(gva::ChancePercent);
                if (chance_drawn && chance != 0) expected.push_back(gva::TakePoolObject);
                if (below || c.age >= m.limit) expected.push_back(gva::SetPoolObjectFlag38);
                ASSERT_EQ(order_since(from), expected);
                if (chance_drawn) {
                    EXPECT_EQ(calls()[from].argf(0), m.chance);
                }
                if (chance_drawn && chance != 0) {
                    EXPECT_EQ(calls()[from + 1].args, (std::vector<uint32_t>{o, m.kind}));
                    const GuestVa copy = chain(group)[0];
                    EXPECT_EQ(get_vec(copy + kChildVel), copied);
                    EXPECT_EQ(get_vec(copy + kChildPos), (Vec3{4, c.y, 6})) << "a copy below the ground stays there";
                    EXPECT_EQ(f(copy + kChildSize), f(o + kChildSize));
                    EXPECT_EQ(load32(copy + kChildColour), load32(o + kChildColour));
                    EXPECT_EQ(load8(copy + kChildMark), 0u);
                }
                EXPECT_EQ(load8(o + kChildMark) & 1, below || c.age >= m.limit ? 1u : 0u);
            }
        }
    }
    for (const GuestVa draw : {gva::NextRandom, gva::RandomSpread, gva::RandomDirectionVector})
        EXPECT_TRUE(calls_of(draw).empty());
}
}  // namespace
