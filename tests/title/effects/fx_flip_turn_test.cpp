// The flip-turn kind: its start over scripted answers and its draws through the landed
// generator; its sway step over a table of ages and heights.
#include <cstdint>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"

GUEST_EXTERN(FxFlipTurnStart, 0x11970B)
GUEST_EXTERN(FxDampSwayStep, 0x119861)

using namespace effects;
using namespace effects_test;
using fx_test::add_f32;
using fx_test::FxCall;

namespace {
constexpr GuestVa kColours = 0x235D50, kJitterBase = 0x2322F0, kTurnBase = 0x23ECAC, kScale = 0x2320D0,
                  kBiasX = 0x231AB4, kBiasY = 0x232140, kLift = 0x23ED2C, kGrowth = 0x2311C8, kSwayRate = 0x23ECF8;
using fx_test::kFallVel;

class FxFlipTurnTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        put_floats({kJitterBase, kTurnBase, kScale, kBiasX, kBiasY, kLift, kSwayRate});
        put_words(kColours, 81);
        group = new_group(kFlagOwnPos);
    }
    GuestVa particle(int16_t age, float y) const { return faller(group, 4, age, y); }
    static Vec3 scaled_and_biased(Vec3 v) {
        v = times(v, kScale);
        v[0] = add_f32(v[0], f(kBiasX));
        v[1] = add_f32(v[1], f(kBiasY));
        return v;
    }
    GuestVa group = 0;
};

// vy reflected; each component read, then its own spread about the jitter base; the turn's
// spread added to the base angle and passed as a float to the turn, which sees the jittered
// velocity; then record, scale and bias, size 40, colour entry 0, and y and z lifted alike.
TEST_F(FxFlipTurnTest, TheStartReflectsJittersTurnsScalesAndLifts) {
    fake_services();
    const double jitter[] = {0.03125, -0.015625, 0.0078125}, turn = 1.25;
    script_spread({jitter[0], jitter[1], jitter[2], turn});
    const GuestVa o = particle(0, 7);
    const size_t from = calls().size();
    run(gva::FxFlipTurnStart, o);
    ASSERT_EQ(order_since(from), (std::vector<GuestVa>{gva::RandomSpread, gva::RandomSpread, gva::RandomSpread,
                                             gva::RandomSpread, gva::RandomDirectionVector}));
    const std::vector<FxCall> spreads = calls_of(gva::RandomSpread);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(spreads[i].argf(0), 0.05f);
    EXPECT_EQ(spreads[3].argf(0), 3.14159f);
    const Vec3 reflected{0.5f, 0.25f, 2};
    Vec3 jittered;
    for (int c = 0; c < 3; ++c)
        jittered[c] = static_cast<float>((static_cast<double>(f(kJitterBase)) + jitter[c]) * reflected[c]);
    const FxCall t = calls_of(gva::RandomDirectionVector)[0];
    EXPECT_EQ(t.args, (std::vector<uint32_t>{o + kChildVel, fw(static_cast<float>(turn + f(kTurnBase)))}));
    EXPECT_EQ(t.vecs[0], jittered);
    EXPECT_EQ(get_vec(o + kChildVel), scaled_and_biased(jittered));
    EXPECT_EQ(load32(o + kChildFrame), 0x235D3Cu);
    EXPECT_EQ(f(o + kChildSize), 40.0f);
    EXPECT_EQ(load32(o + kChildColour), table_word(kColours, 0));
    EXPECT_EQ(get_vec(o + kChildPos), (Vec3{4, add_f32(7, f(kLift)), add_f32(6, f(kLift))}));
}

// Through the landed generator: the three jitter spreads and the turn's spread draw before the
// turn's own three draws, whatever the velocity (a zero one too); nothing of rand.
TEST_F(FxFlipTurnTest, TheStartDrawsFourSpreadsBeforeTheTurnDraws) {
    fake_services(fx_test::kAllReal);
    for (const Vec3& v : {kFallVel, Vec3{0, 0, 0}}) {
        const GuestVa o = particle(0, 7);
        put_vec(o + kChildVel, v);
        const size_t from = calls().size();
        run(gva::FxFlipTurnStart, o);
        std::vector<GuestVa> draws;
        for (const GuestVa va : order_since(from))
            if (va == gva::RandomSpread || va == gva::RandomDirectionVector || va == gva::NextRandom ||
                va == gva::CrtRand)
                draws.push_back(va);
        EXPECT_EQ(draws, (std::vector<GuestVa>{gva::RandomSpread, gva::NextRandom, gva::RandomSpread, gva::NextRandom,
                                               gva::RandomSpread, gva::NextRandom, gva::RandomSpread, gva::NextRandom,
                                               gva::RandomDirectionVector, gva::NextRandom, gva::NextRandom,
                                               gva::NextRandom}));
    }
}

// Odd ages: nothing, below the ground too. An even age below the ground (strictly): the mark and
// nothing else. Above it: scale and bias, growth, the colour of the age, then the sway by
// SinCosScaled(age x rate as a float): x += K s, y += K k, z += K k (the one cosine for y and z);
// the end at 80 after all of it.
TEST_F(FxFlipTurnTest, TheSwayStepActsOnEvenAgesAndSwaysAlongSineAndCosine) {
    fake_services();
    guest_store<float>(kGrowth, title_float(kGrowth));  // the math core's one in the title
    const double s = 0.375, k = -0.8125;
    script_sin_cos({{s, k}});
    const struct {
        int16_t age;
        float y;
    } cases[] = {{1, -20}, {79, 5}, {2, 5}, {78, 5}, {80, 5}, {6, -12.0f}, {6, -12.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "age " << c.age << " y " << c.y);
        const GuestVa o = particle(c.age, c.y);
        const std::vector<uint32_t> before = record_words(o);
        const size_t from = calls().size();
        run(gva::FxDampSwayStep, o);
        if (c.age % 2 != 0) {
            EXPECT_TRUE(order_since(from).empty());
            EXPECT_EQ(record_words(o), before);
            continue;
        }
        if (c.y < -12.0f) {
            EXPECT_EQ(order_since(from), std::vector<GuestVa>{gva::SetPoolObjectFlag38});
            std::vector<uint32_t> marked = before;
            marked[kChildMark / 4] |= 1u << (8 * (kChildMark % 4));
            EXPECT_EQ(record_words(o), marked);
            continue;
        }
        const bool ends = c.age >= 80;
        ASSERT_EQ(order_since(from), ends ? (std::vector<GuestVa>{gva::SinCosScaled, gva::SetPoolObjectFlag38})
                                          : std::vector<GuestVa>{gva::SinCosScaled});
        const FxCall sway = calls()[from];
        EXPECT_EQ(sway.args[0], fw(static_cast<float>(c.age * static_cast<double>(f(kSwayRate)))));
        EXPECT_EQ(get_vec(o + kChildVel), scaled_and_biased(kFallVel));
        EXPECT_EQ(f(o + kChildSize), add_f32(fx_test::kFallSize, f(kGrowth)));
        EXPECT_EQ(load32(o + kChildColour), table_word(kColours, c.age));
        const double lift = f(kLift), cosine = static_cast<float>(k);
        EXPECT_EQ(get_vec(o + kChildPos), (Vec3{static_cast<float>(s * lift + 4), static_cast<float>(cosine * lift + c.y),
                                                static_cast<float>(cosine * lift + 6)}));
        EXPECT_EQ(load8(o + kChildMark) & 1, ends ? 1u : 0u);
    }
}
}  // namespace
