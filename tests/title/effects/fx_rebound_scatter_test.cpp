// The rebound scatter start: its steps and draws in order over scripted answers, and a zero
// velocity through the landed generator and turn.
#include <cstdint>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"

GUEST_EXTERN(FxReboundScatterInit, 0x1194BA)

using namespace effects;
using namespace effects_test;
using fx_test::add_f32;
using fx_test::FxCall;
using fx_test::mul_f32;

namespace {
constexpr GuestVa kPushX = 0x231210, kCentre = 0x23EE2C, kCommon = 0x2313E8, kColour = 0x235C68;

class FxReboundScatterTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        put_floats({kPushX, kCentre, kCommon});
        put_words(kColour, 1);
        group = new_group(kFlagOwnPos);
    }
    GuestVa particle(const Vec3& v) const {
        const GuestVa o = child(group, 1, 0);
        put_vec(o + kChildPos, {4, -12.5f, 6});
        put_vec(o + kChildVel, v);
        return o;
    }
    // v x (F[centre] + r), the sum kept in double as the x87 keeps it, rounded at the store.
    static float jittered(float v, double r) { return static_cast<float>((static_cast<double>(f(kCentre)) + r) * v); }
    GuestVa group = 0;
};

// vy reflected before the turn sees the velocity; the turn's angle the first spread as a float;
// the push on x; each component read, then its own spread about the centre; the common factor;
// the colour and size last. No clones, the position untouched.
TEST_F(FxReboundScatterTest, TheVelocityIsReflectedTurnedPushedAndScaledInOrder) {
    fake_services();
    script_spread({2.5, 0.125, -0.0625, 0.03125});
    const GuestVa o = particle({0.5f, -0.25f, 2});
    const size_t from = calls().size();
    run(gva::FxReboundScatterInit, o);
    ASSERT_EQ(order_since(from), (std::vector<GuestVa>{gva::RandomSpread, gva::RandomDirectionVector, gva::RandomSpread,
                                             gva::RandomSpread, gva::RandomSpread}));
    const std::vector<FxCall> spreads = calls_of(gva::RandomSpread);
    EXPECT_EQ(spreads[0].argf(0), 3.14159f);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(spreads[i].argf(0), 0.15f);
    const FxCall turn = calls_of(gva::RandomDirectionVector)[0];
    EXPECT_EQ(turn.args, (std::vector<uint32_t>{o + kChildVel, fw(2.5f)}));
    EXPECT_EQ(turn.vecs[0], (Vec3{0.5f, 0.25f, 2}));
    const Vec3 v{mul_f32(jittered(add_f32(0.5f, f(kPushX)), 0.125), f(kCommon)),
                 mul_f32(jittered(0.25f, -0.0625), f(kCommon)), mul_f32(jittered(2, 0.03125), f(kCommon))};
    EXPECT_EQ(get_vec(o + kChildVel), v);
    EXPECT_EQ(load32(o + kChildFrame), 0x235C54u);
    EXPECT_EQ(load32(o + kChildColour), table_word(kColour, 0));
    EXPECT_EQ(f(o + kChildSize), 10.0f);
    EXPECT_EQ(get_vec(o + kChildPos), (Vec3{4, -12.5f, 6}));
    EXPECT_EQ(chain(group), std::vector<GuestVa>{o});
}

// Seven draws of the title's generator (the turn's spread, the turn's three, the three factors)
// and none of rand. A zero velocity stays zero through the reflection and the landed turn, so
// only the push is left: (F[push] x (F[centre] + r5) x F[common], 0, 0), r5 the fifth draw's spread.
TEST_F(FxReboundScatterTest, AZeroVelocityLeavesOnlyThePushThroughTheLandedTurn) {
    fake_services(fx_test::kAllReal);
    store32(kSeed, 0x2468ACE0);
    uint32_t seed = 0x2468ACE0, draw = 0;
    for (int i = 0; i < 5; ++i) {
        seed = seed * 1103515245u + 12345u;
        draw = seed & 0x7FFF;
    }
    const double r5 = (static_cast<double>(draw) - 0x3FFF) * (0.15f * f(kDrawScale));
    const GuestVa o = particle({0, 0, 0});
    run(gva::FxReboundScatterInit, o);
    EXPECT_EQ(calls_of(gva::NextRandom).size(), 7u);
    EXPECT_TRUE(calls_of(gva::CrtRand).empty());
    const Vec3 v = get_vec(o + kChildVel);
    EXPECT_EQ(v[0], mul_f32(jittered(f(kPushX), r5), f(kCommon)));
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_EQ(v[2], 0.0f);
}
}  // namespace
