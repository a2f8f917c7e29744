#include <cstdint>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"

GUEST_EXTERN(FxDriftSpawnInit, 0x1123CA)
GUEST_EXTERN(FxDriftSpawnUpdate_11249F, 0x11249F)
GUEST_EXTERN(FxDriftFadeInit, 0x112558)
GUEST_EXTERN(FxDriftFadeUpdate, 0x1125CB)

using namespace effects;
using namespace effects_test;
using fx_test::add_f32;
using fx_test::FxCall;

namespace {
using fx_test::kKept;
constexpr Vec3 kMoving = fx_test::kKeptVel;
constexpr GuestVa kDriftX = 0x2324AC;

class FxDriftParticlesTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        fake_services();
        put_floats({kDriftX, 0x2320E8, 0x23ED08, 0x23ECA0, 0x232090, 0x23ED18, 0x23ED14, 0x23EDE4, 0x23ECF4, 0x23EDD0});
    }
    // A kept child of size 1.5.
    static GuestVa drifter(int16_t age) {
        const GuestVa c = kept_child(age);
        store32(c + kChildSize, fw(1.5f));
        return c;
    }
    // v scaled by F[factor], then F[drift] added to component `i`.
    static Vec3 drifted(Vec3 v, GuestVa factor, unsigned i, GuestVa drift) {
        v = times(v, factor);
        v[i] = add_f32(v[i], title_float(drift));
        return v;
    }
};

// Both spawn updates as a table over their lives: colour of the age, size step, factor, drift on
// x or y; the 10 percent chance of a kind-1 copy at age 20 alone against 50 percent for kind 4 in
// every call; the marks at 30 and 20.
TEST_F(FxDriftParticlesTest, TheSpawnUpdatesDriftAndSpawnByChanceToTheirLimits) {
    const struct {
        GuestVa va, colours, growth, factor;
        unsigned axis;
        GuestVa drift;
        int16_t chance_age;
        float percent;
        uint32_t kind;
        int16_t limit;
    } members[] = {
        {gva::FxDriftSpawnUpdate_11249F, 0x2334D8, 0x23ED14, 0x23ED08, 0, kDriftX, 20, 10.0f, 1, 30},
        {gva::FxDriftSpawnUpdate_115F35, 0x234798, 0x23EDE4, 0x23ECF4, 1, 0x23EDD0, -1, 50.0f, 4, 20},
    };
    script_chance({1});
    for (const auto& m : members) {
        SCOPED_TRACE(testing::Message() << std::hex << m.va);
        put_words(m.colours, m.limit + 1);
        const GuestVa c = drifter(1);
        for (int16_t a = 1; a <= m.limit; ++a) {
            store16(c + kChildAge, static_cast<uint16_t>(a));
            const Vec3 v = drifted(get_vec(c + kChildVel), m.factor, m.axis, m.drift);
            const float size = add_f32(guest_load<float>(c + kChildSize), title_float(m.growth));
            const size_t before = calls().size();
            run(m.va, c);
            ASSERT_EQ(load32(c + kChildColour), table_word(m.colours, a)) << a;
            ASSERT_EQ(load32(c + kChildSize), fw(size)) << a;
            ASSERT_EQ(get_vec(c + kChildVel), v) << a;
            const std::vector<FxCall> chances = calls_of(gva::ChancePercent, before);
            const bool tries = m.chance_age < 0 || a == m.chance_age;
            ASSERT_EQ(chances.size(), tries ? 1u : 0u) << a;
            if (tries) {
                EXPECT_EQ(chances[0].argf(0), m.percent);
                ASSERT_EQ(calls_of(gva::TakePoolObject, before).size(), 1u);
                EXPECT_EQ(calls_of(gva::TakePoolObject, before)[0].args, (std::vector<uint32_t>{c, m.kind}));
            }
            ASSERT_EQ(marked(c), a == m.limit) << a;
        }
    }
}

// The spawn init: look, two scales, then the turn by F[0x23ECA0] + a spread of 5 degrees of the
// vector as it stands, then the x drift. The fade init and update share the factor and drift.
TEST_F(FxDriftParticlesTest, TheInitsScaleTurnAndDriftInTheirOrder) {
    put_words(0x2334D8, 1);
    put_words(0x233568, 21);
    script_spread({0.03125});
    record(gva::RandomDirectionVector, 2, {}, {0});
    const GuestVa c = drifter(0);
    const size_t before = calls().size();
    run(gva::FxDriftSpawnInit, c);
    const std::vector<FxCall> turns = calls_of(gva::RandomDirectionVector, before);
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(calls_of(gva::RandomSpread, before).at(0).argf(0), 0.0872664f);
    EXPECT_EQ(turns[0].argf(1), static_cast<float>(0.03125 + title_float(0x23ECA0)));
    const Vec3 scaled = times(times(kMoving, 0x2320E8), 0x23ED08);
    EXPECT_EQ(turns[0].vecs.at(0), scaled);
    EXPECT_EQ(get_vec(c + kChildVel), (Vec3{add_f32(scaled[0], title_float(kDriftX)), scaled[1], scaled[2]}));
    EXPECT_EQ(load32(c + kChildColour), table_word(0x2334D8, 0));
    EXPECT_EQ(load32(c + kChildSize), fw(1.5f));
    EXPECT_EQ(load32(c + kChildFrame), 0x233554u);

    const GuestVa fade = drifter(0);
    run(gva::FxDriftFadeInit, fade);
    EXPECT_EQ(get_vec(fade + kChildVel), drifted(kMoving, 0x232090, 0, kDriftX));
    EXPECT_EQ(load32(fade + kChildColour), table_word(0x233568, 0));
    EXPECT_EQ(load32(fade + kChildSize), fw(2.5f));
    EXPECT_EQ(load32(fade + kChildFrame), 0x2335BCu);
    for (int16_t a = 1; a <= 20; ++a) {
        store16(fade + kChildAge, static_cast<uint16_t>(a));
        const Vec3 v = drifted(get_vec(fade + kChildVel), 0x232090, 0, kDriftX);
        const float size = add_f32(guest_load<float>(fade + kChildSize), title_float(0x23ED18));
        run(gva::FxDriftFadeUpdate, fade);
        ASSERT_EQ(get_vec(fade + kChildVel), v) << a;
        ASSERT_EQ(load32(fade + kChildSize), fw(size)) << a;
        ASSERT_EQ(load32(fade + kChildColour), table_word(0x233568, a)) << a;
        ASSERT_EQ(marked(fade), a == 20) << a;
    }
}
}  // namespace
