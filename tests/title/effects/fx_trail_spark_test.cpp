#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"

GUEST_EXTERN(FxLiftedSparkInit_115E41, 0x115E41)
GUEST_EXTERN(FxLiftedSparkInit_1168BC, 0x1168BC)
GUEST_EXTERN(FxLiftedSparkInit_116CE7, 0x116CE7)
GUEST_EXTERN(FxLiftedSparkInit_117B22, 0x117B22)
GUEST_EXTERN(FxLiftedSparkInit_118161, 0x118161)
GUEST_EXTERN(FxLiftedSparkInit_118F0A, 0x118F0A)
GUEST_EXTERN(FxLiftedSparkUpdate_1169AF, 0x1169AF)
GUEST_EXTERN(FxLiftedSparkUpdate_116DDA, 0x116DDA)
GUEST_EXTERN(FxLiftedSparkUpdate_117C15, 0x117C15)
GUEST_EXTERN(FxLiftedSparkUpdate_118254, 0x118254)
GUEST_EXTERN(FxLiftedSparkUpdate_118FFD, 0x118FFD)

using namespace effects;
using namespace effects_test;
using fx_test::add_f32;
using fx_test::FxCall;
using fx_test::mul_f32;

namespace {
constexpr GuestVa kBaseAngle = 0x23ECBC, kSlowing = 0x23120C, kDamping = 0x23ECF4, kLift = 0x23EDD0;


class FxTrailSparkTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        put_floats({kBaseAngle, kSlowing, kDamping, kLift, 0x23EDE4, 0x23EDFC, 0x23EE10});
        group = new_group(kFlagOwnPos);
    }
    // A trail spark as the head leaves it: a kind-5 clone at age `age`.
    GuestVa spark(int16_t age) const {
        const GuestVa o = child(group, 5, age);
        put_vec(o + kChildPos, {4, 5, 6});
        put_vec(o + kChildVel, {0.5f, -0.25f, 2});
        store32(o + kChildColour, 0x11223344);
        guest_store<float>(o + kChildSize, 0.75f);
        return o;
    }
    GuestVa group = 0;
};

const struct InitMember {
    GuestVa va, record, colours;
    uint32_t spark_kind;
} kInits[] = {
    {gva::FxLiftedSparkInit_115E41, 0x234788, 0x234798, 4}, {gva::FxLiftedSparkInit_1168BC, 0x234B00, 0x234B10, 4},
    {gva::FxLiftedSparkInit_116CE7, 0x234D1C, 0x234D30, 2}, {gva::FxLiftedSparkInit_117B22, 0x235228, 0x235238, 4},
    {gva::FxLiftedSparkInit_118161, 0x23555C, 0x235570, 2}, {gva::FxLiftedSparkInit_118F0A, 0x235B78, 0x235B88, 4},
};

// Record, colour entry 0 and size 0.25; the spread of pi / 18, then the turn of the inherited
// velocity by F[base] + r passed as a float; the two slowings and the lift; then the one chance,
// and on success a clone of the spinning-spark kind carrying the damped, lifted velocity.
TEST_F(FxTrailSparkTest, EveryTrailInitTurnsSlowsAndLiftsTheSparkThenMayDropASpinningSpark) {
    fake_services();
    for (const InitMember& m : kInits) {
        put_words(m.colours, 1);
        for (const uint32_t chance : {1u, 0u}) {
            SCOPED_TRACE(testing::Message() << std::hex << m.va << " chance " << chance);
            script_spread({0.0625});
            script_chance({chance});
            const GuestVa o = spark(0);
            const size_t from = calls().size();
            run(m.va, o);
            EXPECT_EQ(load32(o + kChildFrame), m.record);
            EXPECT_EQ(load32(o + kChildColour), table_word(m.colours, 0));
            EXPECT_EQ(f(o + kChildSize), 0.25f);
            Vec3 v{0.5f, -0.25f, 2};
            for (float& x : v) x = mul_f32(x, f(kSlowing));
            for (float& x : v) x = mul_f32(x, f(kDamping));
            v[1] = add_f32(v[1], f(kLift));
            EXPECT_EQ(get_vec(o + kChildVel), v);
            EXPECT_EQ(get_vec(o + kChildPos), (Vec3{4, 5, 6}));
            std::vector<GuestVa> expected{gva::RandomSpread, gva::RandomDirectionVector, gva::ChancePercent};
            if (chance != 0) expected.push_back(gva::TakePoolObject);
            ASSERT_EQ(order_since(from), expected);
            EXPECT_EQ(calls()[from].argf(0), 0.174533f);
            const FxCall turn = calls()[from + 1];
            EXPECT_EQ(turn.args, (std::vector<uint32_t>{o + kChildVel, fw(add_f32(0.0625f, f(kBaseAngle)))}));
            EXPECT_EQ(turn.vecs.at(0), (Vec3{0.5f, -0.25f, 2}));
            EXPECT_EQ(calls()[from + 2].argf(0), 50.0f);
            if (chance != 0) {
                const FxCall take = calls()[from + 3];
                EXPECT_EQ(take.args, (std::vector<uint32_t>{o, m.spark_kind}));
                EXPECT_EQ(load8(chain(group)[0] + kChildKind), m.spark_kind);
                EXPECT_EQ(get_vec(chain(group)[0] + kChildVel), v);
            }
        }
    }
}

// With the landed services: four draws of the title's generator (the spread's, then the turn's
// three) before the run-time's one. The three trail clones a head leaves in one frame start as
// one velocity and each takes its own turn, so they part at once.
TEST_F(FxTrailSparkTest, ThreeTrailSparksOfOneFramePartEachWithItsOwnTurnBeforeTheChance) {
    fake_services(fx_test::kAllReal);
    const GuestVa head = spark(0);
    store8(head + kChildKind, 0);
    call_guest_v(gva::TakePoolObjects, {head, 5, 3});
    const std::vector<GuestVa> kids = chain(group);
    ASSERT_EQ(kids.size(), 4u);
    const std::vector<GuestVa> trail(kids.begin(), kids.begin() + 3);
    std::vector<Vec3> turned;
    for (const GuestVa o : trail) {
        const size_t from = calls().size();
        run(gva::FxLiftedSparkInit_115E41, o);
        std::vector<GuestVa> draws;
        for (const GuestVa va : order_since(from))
            if (va == gva::NextRandom || va == gva::CrtRand || va == gva::ChancePercent) draws.push_back(va);
        EXPECT_EQ(draws, (std::vector<GuestVa>{gva::NextRandom, gva::NextRandom, gva::NextRandom, gva::NextRandom,
                                               gva::ChancePercent, gva::CrtRand}));
        EXPECT_EQ(calls_of(gva::RandomDirectionVector).back().vecs.at(0), (Vec3{0.5f, -0.25f, 2}));
        turned.push_back(get_vec(o + kChildVel));
    }
    EXPECT_NE(turned[0], turned[1]);
    EXPECT_NE(turned[1], turned[2]);
    EXPECT_NE(turned[0], turned[2]);
}

const struct UpdateMember {
    GuestVa va, growth, colours;
    uint32_t clone_kind;
    int16_t limit;
} kUpdates[] = {
    {gva::FxLiftedSparkUpdate_1169AF, 0x23EDE4, 0x234B10, 4, 20},
    {gva::FxLiftedSparkUpdate_116DDA, 0x23EDFC, 0x234D30, 2, 30},
    {gva::FxLiftedSparkUpdate_117C15, 0x23EE10, 0x235238, 4, 25},
    {gva::FxLiftedSparkUpdate_118254, 0x23EDE4, 0x235570, 2, 20},
    {gva::FxLiftedSparkUpdate_118FFD, 0x23EDE4, 0x235B88, 4, 20},
};

// Growth, colour entry a, damping and lift; one chance a call, whose clone comes before the age
// test, so the call at the limit still sheds one and then marks the spark. The position is left
// to the group tick.
TEST_F(FxTrailSparkTest, EveryTrailUpdateTakesOneChanceAndEndsAtItsLimit) {
    fake_services();
    for (const UpdateMember& m : kUpdates) {
        put_words(m.colours, m.limit + 1);
        for (const int16_t age : {int16_t{1}, static_cast<int16_t>(m.limit - 1), m.limit}) {
            for (const uint32_t chance : {1u, 0u}) {
                SCOPED_TRACE(testing::Message() << std::hex << m.va << std::dec << " age " << age << " chance " << chance);
                script_chance({chance});
                const GuestVa o = spark(age);
                const size_t from = calls().size();
                run(m.va, o);
                EXPECT_EQ(f(o + kChildSize), add_f32(0.75f, f(m.growth)));
                EXPECT_EQ(load32(o + kChildColour), table_word(m.colours, age));
                Vec3 v{0.5f, -0.25f, 2};
                for (float& x : v) x = mul_f32(x, f(kDamping));
                v[1] = add_f32(v[1], f(kLift));
                EXPECT_EQ(get_vec(o + kChildVel), v);
                EXPECT_EQ(get_vec(o + kChildPos), (Vec3{4, 5, 6}));
                std::vector<GuestVa> expected{gva::ChancePercent};
                if (chance != 0) expected.push_back(gva::TakePoolObject);
                if (age == m.limit) expected.push_back(gva::SetPoolObjectFlag38);
                ASSERT_EQ(order_since(from), expected);
                EXPECT_EQ(calls()[from].argf(0), 50.0f);
                if (chance != 0) {
                    EXPECT_EQ(calls()[from + 1].args, (std::vector<uint32_t>{o, m.clone_kind}));
                    EXPECT_EQ(load8(chain(group)[0] + kChildKind), m.clone_kind);
                    EXPECT_EQ(load8(chain(group)[0] + kChildMark), 0u);  // copied before the mark
                }
                EXPECT_EQ(load8(o + kChildMark) & 1, age == m.limit ? 1u : 0u);
            }
        }
    }
}
}  // namespace
