// The two-stage burst: the emitter's two children a call and its twelfth call, their spread
// positions and shared velocity; kind 0's turn and its change into kind 1 at age 20 (nothing with
// the pool empty); kind 1's turn, lift, growth and colour table up to its end at 60.
#include <cstdint>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"

GUEST_EXTERN(FxTwoPerStepEmit, 0x11CDDA)
GUEST_EXTERN(FxTiltDampColourStart, 0x11CEF1)
GUEST_EXTERN(FxDampGrowMorphStep, 0x11CF6D)
GUEST_EXTERN(FxTiltDampAccelStart, 0x11D001)
GUEST_EXTERN(FxDampAccelColourStep, 0x11D08F)

using namespace effects;
using namespace effects_test;
using fx_test::add_f32;
using fx_test::FxCall;
using fx_test::kFallVel;

namespace {
constexpr GuestVa kVelocity = 0x237304, kColours = 0x237318;
constexpr GuestVa kScale = 0x23ED08, kFirstTurn = 0x23ECAC, kSecondTurn = 0x23ECA0, kFirstGrowth = 0x231AB4,
                  kSecondGrowth = 0x23EE98, kLift = 0x23EE8C;

class FxTwoStageBurstTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        fake_services();
        put_burst_matrix();
        put_floats({kScale, kFirstTurn, kSecondTurn, kFirstGrowth, kSecondGrowth, kLift});
        put_words(0x237314, 1);
        put_words(kColours, 61);
        group = new_group(kFlagOwnPos);
    }
    GuestVa group = 0;
};

// Two children a call, each at three spreads of 1.0 (x, y, z) plus the group's position, with the
// velocity words and record 0x2641A0, kind 0, through the matrix when there is one; the call that
// sees 12 or more switches the group off and still emits; a refused take ends the call.
TEST_F(FxTwoStageBurstTest, TheEmitterMakesTwoSpreadChildrenACallUntilItsTwelfth) {
    put_vec(kVelocity, {0.5f, -1.25f, 4});
    const struct {
        uint32_t counter;
        GuestVa matrix;
        bool empty, off;
        size_t made;
    } cases[] = {{1, 0, false, false, 2},
                 {11, fx_test::kBurstMatrix, false, false, 2},
                 {12, 0, false, true, 2},
                 {0x80000000u, 0, false, true, 2},
                 {3, 0, true, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "counter " << c.counter << " matrix " << c.matrix);
        const GuestVa g = emitter_group({1.5f, -2, 3}, c.matrix, c.counter);
        if (c.empty) keep_free(0);
        script_spread({0.25, -0.5, 0.75, -0.25, 0.5, -0.75});
        const size_t from = calls().size();
        run(gva::FxTwoPerStepEmit, g);
        EXPECT_EQ(load16(g + kGroupFlags), c.off ? kFlagOwnPos : kFlagOwnPos | kFlagActive);
        const std::vector<GuestVa> kids = chain(g);
        ASSERT_EQ(kids.size(), c.made);
        std::vector<GuestVa> expected{gva::GetEffectPos};
        for (size_t k = 0; k < c.made; ++k) {
            for (const GuestVa va :
                 {gva::TakePoolObjectOrSteal, gva::RandomSpread, gva::RandomSpread, gva::RandomSpread})
                expected.push_back(va);
            if (c.matrix != 0) expected.push_back(gva::TransformEffectPos);
        }
        if (c.made < 2) expected.push_back(gva::TakePoolObjectOrSteal);
        ASSERT_EQ(order_since(from), expected);
        if (c.made == 0) continue;
        EXPECT_EQ(calls_of(gva::RandomSpread, from)[0].argf(0), 1.0f);
        const Vec3 at[] = {{1.75f, -2.5f, 3.75f}, {1.25f, -1.5f, 2.25f}};
        for (size_t k = 0; k < 2; ++k) {
            const GuestVa o = kids[1 - k];
            const Vec3 pos = c.matrix != 0 ? fx_test::burst_point(at[k]) : at[k];
            const Vec3 vel = c.matrix != 0 ? Vec3{1, -2.5f, 8} : Vec3{0.5f, -1.25f, 4};
            EXPECT_EQ(get_vec(o + kChildPos), pos);
            EXPECT_EQ(get_vec(o + kChildVel), vel);
            EXPECT_EQ(load8(o + kChildKind), 0u);
            EXPECT_EQ(load32(o + kChildFrame), 0x2641A0u);
        }
    }
}

// Kind 0 turns by F[0x23ECAC] + RandomSpread(0.349066), damps, takes its colour and size 1.5; each
// step damps and grows, and at age 20 takes its kind-1 copy (carrying that step's velocity and
// size) and then the mark; with the pool empty the mark alone.
TEST_F(FxTwoStageBurstTest, KindZeroTurnsGrowsAndBecomesKindOneAtAge20) {
    script_spread({0.125});
    const GuestVa o = faller(group, 0, 0, 5);
    const size_t from = calls().size();
    run(gva::FxTiltDampColourStart, o);
    ASSERT_EQ(order_since(from), (std::vector<GuestVa>{gva::RandomSpread, gva::RandomDirectionVector}));
    EXPECT_EQ(calls()[from].argf(0), 0.349066f);
    EXPECT_EQ(calls()[from + 1].argf(1), static_cast<float>(0.125 + f(kFirstTurn)));
    EXPECT_EQ(get_vec(o + kChildVel), times(kFallVel, kScale));
    EXPECT_EQ(load32(o + kChildColour), table_word(0x237314, 0));
    EXPECT_EQ(f(o + kChildSize), 1.5f);

    for (const int16_t age : {1, 19, 20, 21}) {
        for (const bool empty : {false, true}) {
            SCOPED_TRACE(testing::Message() << "age " << age << " empty " << empty);
            const GuestVa s = faller(group, 0, age, 5);
            const GuestVa free_head = load32(kChildFreeHead);
            if (empty) keep_free(0);
            const size_t step_from = calls().size();
            run(gva::FxDampGrowMorphStep, s);
            if (empty) store32(kChildFreeHead, free_head);
            EXPECT_EQ(get_vec(s + kChildVel), times(kFallVel, kScale));
            EXPECT_EQ(f(s + kChildSize), add_f32(fx_test::kFallSize, f(kFirstGrowth)));
            std::vector<GuestVa> expected;
            if (age >= 20) expected = {gva::TakePoolObject, gva::SetPoolObjectFlag38};
            ASSERT_EQ(order_since(step_from), expected);
            if (age < 20) continue;
            EXPECT_EQ(calls()[step_from].args, (std::vector<uint32_t>{s, 1}));
            if (empty) {
                EXPECT_EQ(chain(group)[0], s);
            } else {
                const GuestVa copy = chain(group)[0];
                EXPECT_EQ(load8(copy + kChildKind), 1u);
                EXPECT_EQ(get_vec(copy + kChildVel), times(kFallVel, kScale));
                EXPECT_EQ(f(copy + kChildSize), add_f32(fx_test::kFallSize, f(kFirstGrowth)));
                EXPECT_FALSE(marked(copy));
            }
        }
    }
}

// Kind 1 turns by F[0x23ECA0] + RandomSpread(0.698132), damps, takes size 2.5, lifts and takes
// colour entry 0; each step damps, grows, lifts and takes the colour of its age, and the step at
// 60 marks after entry 60.
TEST_F(FxTwoStageBurstTest, KindOneTurnsOnceThenLiftsGrowsAndColoursUntil60) {
    script_spread({-0.25});
    const GuestVa o = faller(group, 1, 0, 5);
    const size_t from = calls().size();
    run(gva::FxTiltDampAccelStart, o);
    ASSERT_EQ(order_since(from), (std::vector<GuestVa>{gva::RandomSpread, gva::RandomDirectionVector}));
    EXPECT_EQ(calls()[from].argf(0), 0.698132f);
    EXPECT_EQ(calls()[from + 1].argf(1), static_cast<float>(-0.25 + f(kSecondTurn)));
    Vec3 v = times(kFallVel, kScale);
    v[1] = add_f32(v[1], f(kLift));
    EXPECT_EQ(get_vec(o + kChildVel), v);
    EXPECT_EQ(f(o + kChildSize), 2.5f);
    EXPECT_EQ(load32(o + kChildColour), table_word(kColours, 0));

    for (const int16_t age : {1, 59, 60}) {
        SCOPED_TRACE(age);
        const GuestVa s = faller(group, 1, age, -100);
        run(gva::FxDampAccelColourStep, s);
        EXPECT_EQ(get_vec(s + kChildVel), v);
        EXPECT_EQ(f(s + kChildSize), add_f32(fx_test::kFallSize, f(kSecondGrowth)));
        EXPECT_EQ(load32(s + kChildColour), table_word(kColours, age));
        EXPECT_EQ(marked(s), age >= 60);
    }
}
}  // namespace
