// The timed burst: the emitter's twenty calls and its unsigned counter test, a refused take; the
// falling kinds' starts with their draws and the kind-2 copy; the ground test before the age; the
// resting kind and the alpha-table life of both kits; and the kit run frame by frame through the
// group tick.
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"

GUEST_EXTERN(FxTimedBurstEmit, 0x11BED5)
GUEST_EXTERN(FxTiltSpinCopyStart, 0x11BF90)
GUEST_EXTERN(FxFallToFloorStep, 0x11C059)
GUEST_EXTERN(FxStopColourStart, 0x11C104)
GUEST_EXTERN(FxAlphaTableLifeStep_11C12D, 0x11C12D)
GUEST_EXTERN(FxAlphaTableLifeStep_11C6B9, 0x11C6B9)
GUEST_EXTERN(FxScaleTiltJitterStart, 0x11C160)
GUEST_EXTERN(FxFallFadeGrowStep, 0x11C297)

using namespace effects;
using namespace effects_test;
using fx_test::add_f32;
using fx_test::FxCall;
using fx_test::kFallVel;

namespace {
constexpr GuestVa kVelocity = 0x236804;
constexpr GuestVa kFallScale = 0x2312D4, kFallLift = 0x2320CC, kFallSpinBias = 0x231210, kShedScale = 0x232090,
                  kShedTurn = 0x23ED8C, kShedBase = 0x23120C, kShedLift = 0x2324AC, kShedGrowth = 0x231FC4;
constexpr uint32_t kGround = 0xC1400000;  // -12.0

class FxTimedBurstTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        fake_services(real);
        put_burst_matrix();
        put_floats({kFallScale, kFallLift, kFallSpinBias, kShedScale, kShedTurn, kShedBase, kShedLift, kShedGrowth});
        for (const GuestVa a : {0x236824u, 0x236828u, 0x23687Cu}) put_words(a, 1);
        put_bytes(0x23682C, 61);
        put_bytes(0x236880, 81);
        put_bytes(0x236918, 11);
        group = new_group(kFlagOwnPos);
    }
    static uint16_t spin(double spread, GuestVa bias) {
        return static_cast<uint16_t>(static_cast<int32_t>(std::trunc((spread + f(bias)) * f(kAngleFactor2))));
    }
    fx_test::Real real = fx_test::kScripted;
    GuestVa group = 0;
};

// Eight children a call at the group's position with the velocity words, through the matrix when
// there is one, kind 0 and size 1; the call that sees 20 or more (unsigned) switches the group off
// and still emits; a refused take ends the call.
TEST_F(FxTimedBurstTest, TheEmitterThrowsEightChildrenACallUntilItsTwentiethCall) {
    put_vec(kVelocity, {0.5f, -1.25f, 4});
    const struct {
        uint32_t counter;
        GuestVa matrix;
        uint32_t free;
        bool off;
        size_t made;
    } cases[] = {{1, 0, 100, false, 8},          {19, fx_test::kBurstMatrix, 100, false, 8}, {20, 0, 100, true, 8},
                 {0x80000000u, 0, 100, true, 8}, {0xFFFFFFFFu, 0, 100, true, 8},             {5, 0, 3, false, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "counter " << c.counter << " matrix " << c.matrix << " free " << c.free);
        const GuestVa g = emitter_group({1.5f, -2, 3}, c.matrix, c.counter);
        keep_free(c.free);  // what a call takes never comes back: the cases run in one pool
        const size_t from = calls().size();
        run(gva::FxTimedBurstEmit, g);
        EXPECT_EQ(load16(g + kGroupFlags), c.off ? kFlagOwnPos : kFlagOwnPos | kFlagActive);
        const std::vector<GuestVa> kids = chain(g);
        ASSERT_EQ(kids.size(), c.made);
        EXPECT_EQ(calls_of(gva::TakePoolObjectOrSteal, from).size(), c.made < 8 ? c.made + 1 : 8);
        EXPECT_EQ(calls_of(gva::GetEffectPos, from).size(), 1u);
        EXPECT_EQ(calls_of(gva::TransformEffectPos, from).size(), c.matrix != 0 ? c.made : 0u);
        for (const GuestVa k : kids) {
            const Vec3 pos = c.matrix != 0 ? fx_test::burst_point({1.5f, -2, 3}) : Vec3{1.5f, -2, 3};
            const Vec3 vel = c.matrix != 0 ? Vec3{1, -2.5f, 8} : Vec3{0.5f, -1.25f, 4};
            EXPECT_EQ(get_vec(k + kChildPos), pos);
            EXPECT_EQ(get_vec(k + kChildVel), vel);
            EXPECT_EQ(load8(k + kChildKind), 0u);
            EXPECT_EQ(f(k + kChildSize), 1.0f);
        }
    }
}

// The turn spread and its turn, scaled and lifted, the record, the spin spread, the colour, then
// one 25 percent chance, drawn also with the pool empty; the kind-2 copy carries the new record,
// spin and colour.
TEST_F(FxTimedBurstTest, AFallingChildTurnsSpinsAndMayShedAKind2Copy) {
    for (const bool empty : {false, true}) {
        for (const uint32_t chance : {1u, 0u}) {
            SCOPED_TRACE(testing::Message() << "empty " << empty << " chance " << chance);
            script_spread({0.0625, -2.5});
            script_chance({chance});
            const GuestVa o = faller(group, 0, 0, 5);
            const GuestVa free_head = load32(kChildFreeHead);
            if (empty) keep_free(0);
            const size_t from = calls().size();
            run(gva::FxTiltSpinCopyStart, o);
            if (empty) store32(kChildFreeHead, free_head);
            Vec3 v = times(kFallVel, kFallScale);
            v[1] = add_f32(v[1], f(kFallLift));
            EXPECT_EQ(get_vec(o + kChildVel), v);
            EXPECT_EQ(load32(o + kChildFrame), 0x236814u);
            EXPECT_EQ(load16(o + kChildAngleStep), spin(-2.5, kFallSpinBias));
            EXPECT_EQ(load32(o + kChildColour), table_word(0x236824, 0));
            std::vector<GuestVa> expected{gva::RandomSpread, gva::RandomDirectionVector, gva::RandomSpread,
                                          gva::ChancePercent};
            if (chance != 0) expected.push_back(gva::TakePoolObject);
            ASSERT_EQ(order_since(from), expected);
            EXPECT_EQ(calls()[from].argf(0), 1.0472f);
            EXPECT_EQ(calls()[from + 1].argf(1), 0.0625f);  // no base angle
            EXPECT_EQ(calls()[from + 2].argf(0), 6.0f);
            EXPECT_EQ(calls()[from + 3].argf(0), 25.0f);
            if (chance != 0) {
                const FxCall& take = calls()[from + 4];
                EXPECT_EQ(take.args, (std::vector<uint32_t>{o, 2}));
                EXPECT_EQ(take.snapshot[kChildFrame / 4], 0x236814u);
                EXPECT_EQ(take.snapshot[kChildColour / 4], table_word(0x236824, 0));
                EXPECT_EQ(take.snapshot[kChildAngleStep / 4] >> 16, spin(-2.5, kFallSpinBias));
                EXPECT_EQ(chain(group)[0] != o, !empty);
            }
        }
    }
}

// Both falling steps test the ground before the age: strictly below -12.0 a kind-1 copy at -12.0
// and the mark (once, also at age 80); exactly -12.0 is not below.
TEST_F(FxTimedBurstTest, TheFallingStepsLeaveARestingCopyBelowTheGround) {
    const struct {
        int16_t age;
        float y;
    } cases[] = {{1, 5}, {79, 5}, {80, 5}, {7, -12.0f}, {7, -12.5f}, {80, -13}};
    for (const GuestVa va : {gva::FxFallToFloorStep, gva::FxFallFadeGrowStep}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << va << std::dec << " age " << c.age << " y " << c.y);
            const GuestVa o = faller(group, va == gva::FxFallToFloorStep ? 0 : 2, c.age, c.y);
            const size_t from = calls().size();
            run(va, o);
            const bool below = c.y < -12.0f;
            std::vector<GuestVa> expected;
            if (below) expected.push_back(gva::TakePoolObjectEx);
            if (below || c.age >= 80) expected.push_back(gva::SetPoolObjectFlag38);
            ASSERT_EQ(order_since(from), expected);
            if (below) {
                EXPECT_EQ(calls()[from].args, (std::vector<uint32_t>{o, 1, kGround}));
                const GuestVa copy = chain(group)[0];
                EXPECT_EQ(f(copy + 4), -12.0f);
                EXPECT_FALSE(marked(copy));
            }
            if (va == gva::FxFallToFloorStep) {
                Vec3 v = times(kFallVel, kFallScale);
                v[1] = add_f32(v[1], f(kFallLift));
                EXPECT_EQ(get_vec(o + kChildVel), v);
            } else {
                Vec3 v = times(kFallVel, kShedScale);
                if (!below) v[1] = add_f32(v[1], f(kShedLift));
                EXPECT_EQ(get_vec(o + kChildVel), v);
                EXPECT_EQ(f(o + kChildSize), below ? fx_test::kFallSize : add_f32(fx_test::kFallSize, f(kShedGrowth)));
                EXPECT_EQ(load8(o + kChildColour + 3),
                          below ? fx_test::kFallColour >> 24 : table_byte(0x236880, c.age));
            }
        }
    }
}

// The resting kind stops (the velocity slot's four words and the spin cleared) with its colour,
// keeping position, record, size and sprite angle; the alpha-table life of both kits.
TEST_F(FxTimedBurstTest, TheRestingKindStopsAndFadesByItsAlphaTable) {
    const GuestVa o = faller(group, 1, 0, -12);
    store32(o + kChildVel + 12, 0x77777777);
    store16(o + kChildAngle, 0x1234);
    store16(o + kChildAngleStep, 0x4321);
    store32(o + kChildFrame, 0x236814);
    run(gva::FxStopColourStart, o);
    EXPECT_EQ(get_vec(o + kChildVel), (Vec3{0, 0, 0}));
    EXPECT_EQ(load32(o + kChildVel + 12), 0u);
    EXPECT_EQ(load16(o + kChildAngleStep), 0u);
    EXPECT_EQ(load16(o + kChildAngle), 0x1234u);
    EXPECT_EQ(get_vec(o + kChildPos), (Vec3{4, -12, 6}));
    EXPECT_EQ(load32(o + kChildFrame), 0x236814u);
    EXPECT_EQ(f(o + kChildSize), fx_test::kFallSize);
    EXPECT_EQ(load32(o + kChildColour), table_word(0x236828, 0));

    const struct {
        GuestVa va, alpha;
        int16_t limit;
    } members[] = {{gva::FxAlphaTableLifeStep_11C12D, 0x23682C, 60}, {gva::FxAlphaTableLifeStep_11C6B9, 0x236918, 10}};
    for (const auto& m : members) {
        for (const int16_t age : {static_cast<int16_t>(1), static_cast<int16_t>(m.limit - 1), m.limit}) {
            SCOPED_TRACE(testing::Message() << std::hex << m.va << std::dec << " age " << age);
            const GuestVa r = faller(group, 1, age, -100);
            run(m.va, r);
            EXPECT_EQ(load8(r + kChildColour + 3), table_byte(m.alpha, age));
            EXPECT_EQ(load32(r + kChildColour) & 0xFFFFFF, fx_test::kFallColour & 0xFFFFFF);
            EXPECT_EQ(marked(r), age >= m.limit);
        }
    }
}

// The kind-2 start: scaled, turned about its base, its record, spin and colour, three factors of
// F[0x23120C] + RandomSpread(0.1) each read before its draw, lifted, size 4.
TEST_F(FxTimedBurstTest, TheShedCopyScalesTurnsAndJittersItsVelocity) {
    script_spread({0.03125, -0.5, 0.0625, -0.03125, 0.09375});
    const GuestVa o = faller(group, 2, 0, 5);
    const size_t from = calls().size();
    run(gva::FxScaleTiltJitterStart, o);
    ASSERT_EQ(order_since(from), (std::vector<GuestVa>{gva::RandomSpread, gva::RandomDirectionVector, gva::RandomSpread,
                                                       gva::RandomSpread, gva::RandomSpread, gva::RandomSpread}));
    EXPECT_EQ(calls()[from].argf(0), 2.0944f);
    EXPECT_EQ(calls()[from + 1].argf(1), static_cast<float>(0.03125 + f(kShedTurn)));
    EXPECT_EQ(calls()[from + 2].argf(0), 1.0f);
    EXPECT_EQ(calls()[from + 3].argf(0), 0.1f);
    const Vec3 scaled = times(kFallVel, kShedScale);
    const double spreads[] = {0.0625, -0.03125, 0.09375};
    Vec3 v;
    for (int i = 0; i < 3; ++i) v[i] = static_cast<float>((spreads[i] + f(kShedBase)) * static_cast<double>(scaled[i]));
    v[1] = add_f32(v[1], f(kShedLift));
    EXPECT_EQ(get_vec(o + kChildVel), v);
    EXPECT_EQ(load32(o + kChildFrame), 0x23686Cu);
    EXPECT_EQ(load16(o + kChildAngleStep), spin(-0.5, 0x2311C8));
    EXPECT_EQ(load32(o + kChildColour), table_word(0x23687C, 0));
    EXPECT_EQ(f(o + kChildSize), 4.0f);
}

class FxTimedBurstKitTest : public FxTimedBurstTest {
protected:
    FxTimedBurstKitTest() { real = fx_test::kAllReal; }
};

// With the landed services: the turn spread, the turn's three draws and the spin spread of the
// title's generator, then the chance's rand.
TEST_F(FxTimedBurstKitTest, AFallingChildsStartDrawsFiveThenTheChance) {
    const size_t from = calls().size();
    run(gva::FxTiltSpinCopyStart, faller(group, 0, 0, 5));
    const GuestVa n = gva::NextRandom;
    EXPECT_EQ(draws_since(from), (std::vector<GuestVa>{n, n, n, n, n, gva::CrtRand}));
}

// Through the group tick: the emitter on each of the first 20 frames and never again, its children
// started in the frame they are made, each resting copy started one frame after its maker passed
// below the ground, and the children stepped on after the group went off.
TEST_F(FxTimedBurstKitTest, TheKitRunsTwentyBurstsWhoseChildrenComeToRestOnTheGround) {
    put_vec(kVelocity, {0, -1, 0});
    guest_store<float>(kFallScale, 1.0f);
    guest_store<float>(kFallLift, -1.0f);
    record_through(gva::FxTimedBurstEmit, 1);
    record_through(gva::FxTiltSpinCopyStart, 1);
    record_through(gva::FxStopColourStart, 1);
    const GuestVa g = kit(gva::FxTimedBurstEmit, {{gva::FxTiltSpinCopyStart, gva::FxFallToFloorStep},
                                                  {gva::FxStopColourStart, gva::FxAlphaTableLifeStep_11C12D},
                                                  {gva::FxScaleTiltJitterStart, gva::FxFallFadeGrowStep}});
    std::set<GuestVa> resting;  // the copies made in the last frame
    size_t later_steps = 0;
    for (uint32_t frame = 1; frame <= 30; ++frame) {
        SCOPED_TRACE(frame);
        const size_t from = calls().size();
        frames(g, 1);
        EXPECT_EQ(calls_of(gva::FxTimedBurstEmit, from).size(), frame <= 20 ? 1u : 0u);
        EXPECT_EQ(calls_of(gva::FxTiltSpinCopyStart, from).size(), frame <= 20 ? 8u : 0u);
        std::set<GuestVa> started;
        for (const FxCall& c : calls_of(gva::FxStopColourStart, from)) started.insert(c.args[0]);
        EXPECT_EQ(started, resting);
        resting.clear();
        for (const GuestVa c : chain(g)) {
            if (load8(c + kChildKind) == 0) {
                EXPECT_GT(load_s16(c + kChildAge), 0);  // started and stepped
            }
            if (load8(c + kChildKind) == 1 && load_s16(c + kChildAge) == 0) {
                EXPECT_EQ(f(c + 4), -12.0f);
                resting.insert(c);
            }
        }
        if (frame > 20) later_steps += chain(g).size();
    }
    EXPECT_EQ(load16(g + kGroupFlags) & kFlagActive, 0u);
    EXPECT_GT(later_steps, 0u);
    EXPECT_GT(calls_of(gva::FxStopColourStart).size(), 0u);
}
}  // namespace
