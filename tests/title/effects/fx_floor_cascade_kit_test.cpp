// The floor cascade kit and its neighbours: the emission accumulator in both of its forms as one
// table (with the box emitter of the hand-over sprites), the rate burst's emitter in its two
// members, the offset emitter, and every kind's life against a model of the record and its calls.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_model_fixture.h"

GUEST_EXTERN(FxRateMoveEmit, 0x120CEA)
GUEST_EXTERN(FxTurnSpinStart, 0x120EC0)
GUEST_EXTERN(FxDampGrowColourStep, 0x120F5C)
GUEST_EXTERN(FxRateMoveEmit_120FDE, 0x120FDE)
GUEST_EXTERN(FxRecordColourStart, 0x121149)
GUEST_EXTERN(FxEvenAgeBurstStep, 0x121164)
GUEST_EXTERN(FxDeflectJitterStart, 0x1211D0)
GUEST_EXTERN(FxResizeColourStep_1212D1, 0x1212D1)
GUEST_EXTERN(FxDeflectLookStart, 0x121353)
GUEST_EXTERN(FxResizeColourStep_1213DA, 0x1213DA)
GUEST_EXTERN(FxDeflectFallStart, 0x12145C)
GUEST_EXTERN(FxFallFloorCopyStep, 0x121514)
GUEST_EXTERN(FxStopSizeStart, 0x121600)
GUEST_EXTERN(FxShrinkLifeStep, 0x12161E)
GUEST_EXTERN(FxOffsetRateEmit, 0x121654)
GUEST_EXTERN(FxBoxRateEmit, 0x122C75)

using namespace effects;
using namespace effects_test;
using fx_model::Want;
using fx_model::Words;

namespace {
constexpr uint32_t kVelY = kChildVel + 4, kPosY = kChildPos + 4;
constexpr double kSpread = 0.0625;
constexpr GuestVa kThreshold = 0x2311C8;

class FxFloorCascadeKitTest : public FxRecordModelTest {
protected:
    void SetUp() override {
        FxRecordModelTest::SetUp();
        kit_services();
        put_burst_matrix();
        put_floats({0x23EDD4, 0x2312D4, 0x23EEB4, 0x23EEB8, 0x23120C, 0x231F8C, 0x23EEBC, 0x23EEC0, 0x23EEAC, 0x23EEC4,
                    0x23EC7C, 0x23ED08, 0x231290, 0x23EEC8});
        put_words(0x2383E8, 91);
        put_words(0x238564, 3);
        put_words(0x238580, 7);
        put_words(0x2385B0, 41);
        put_words(0x238668, 61);
        script_spread({kSpread});
    }
    static void turn_model(GuestVa o, float spread_x, GuestVa base, const Words& r, std::vector<Want>& w) {
        turn_call(o, spread_x, base, kSpread, r, w);
    }
    // A spin drawn with no bias: RandomSpread(x) x F[0x2313EC], truncated.
    static void unbiased_spin(float x, Words& r, std::vector<Want>& w) {
        w.push_back(spread(x));
        const double product = x87(kSpread * static_cast<double>(tf(0x2313EC)));
        const auto s = static_cast<uint32_t>(static_cast<int32_t>(std::trunc(product))) & 0xFFFF;
        r.at(kChildAngleStep / 4) = (r.at(kChildAngleStep / 4) & 0xFFFFu) | (s << 16);
    }
    // One component times (F[base] + the spread), as the jitter stores it.
    static void jitter(Words& r, GuestVa base) {
        for (uint32_t c = 0; c < 12; c += 4)
            set_f(r, kChildVel + c,
                  static_cast<float>(x87(x87(kSpread + static_cast<double>(tf(base))) * word_f(r, kChildVel + c))));
    }
};

class FxFloorCascadeKindsTest : public FxFloorCascadeKitTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        FxFloorCascadeKitTest::SetUp();
        cpu.x87_control = GetParam() ? kPcSingle : kPcDouble;
    }
};

// The carry as one table: the reset form (the rate burst's second member and the offset emitter)
// sets it to 0.0 at the threshold, so the excess is lost and one child comes at most a call; the
// paying form (the box emitter) takes the threshold off, so a carry above twice the threshold
// releases a child on each of the following calls. A NaN carry is below the threshold.
TEST_F(FxFloorCascadeKitTest, TheCarryIsSetBackOrPaysTheThreshold) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    guest_store<float>(kThreshold, 1.0f);
    guest_store<float>(0x23120C, 0.25f);
    guest_store<float>(0x23ED20, 0.25f);
    const struct {
        GuestVa emitter;
        float carry;
        std::vector<bool> emits;
        std::vector<float> after;
    } cases[] = {
        {gva::FxRateMoveEmit_120FDE, 0.5f, {false, true, false}, {0.75f, 0.0f, 0.25f}},
        {gva::FxRateMoveEmit_120FDE, 2.75f, {true, false}, {0.0f, 0.25f}},
        {gva::FxOffsetRateEmit, 0.5f, {false, true, false}, {0.75f, 0.0f, 0.25f}},
        {gva::FxOffsetRateEmit, 2.75f, {true, false}, {0.0f, 0.25f}},
        {gva::FxBoxRateEmit, 0.5f, {false, true, false}, {0.75f, 0.0f, 0.25f}},
        {gva::FxBoxRateEmit, 2.75f, {true, true, true, false}, {2.0f, 1.25f, 0.5f, 0.75f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.emitter << std::dec << " from " << c.carry);
        const GuestVa g = emitter_group({1, 2, 3}, 0, 1);
        guest_store<float>(g + kGroupCarry, c.carry);
        for (size_t i = 0; i < c.emits.size(); ++i) {
            const size_t before = chain(g).size();
            run(c.emitter, g);
            EXPECT_EQ(chain(g).size() - before, c.emits[i] ? 1u : 0u) << i;
            EXPECT_EQ(f(g + kGroupCarry), c.after[i]) << i;
        }
    }
    for (const GuestVa e : {gva::FxRateMoveEmit_120FDE, gva::FxOffsetRateEmit, gva::FxBoxRateEmit}) {
        const GuestVa g = emitter_group({1, 2, 3}, 0, 1);
        guest_store<float>(g + kGroupCarry, nan);
        run(e, g);
        EXPECT_TRUE(chain(g).empty());
    }
    // A start leaves the carry as the group's last run left it.
    const GuestVa g = new_group(kFlagOwnPos);
    guest_store<float>(g + kGroupCarry, 0.5f);
    call_guest_v(gva::SetEffectActive, {g, 1});
    EXPECT_EQ(f(g + kGroupCarry), 0.5f);
}

// Both members of the rate burst's emitter: on the first step after a start without a matrix the
// movement is 0; with a matrix the child is transformed (its zero velocity stays zero) before the
// movement is added; the call that sees 60 switches the group off and still emits and records; a
// refused take returns before the record, so the next movement spans both steps.
TEST_F(FxFloorCascadeKitTest, TheRateBurstEmittersMoveTheirChildWithTheGroup) {
    const struct {
        GuestVa emitter, factor, rate;
    } members[] = {{gva::FxRateMoveEmit, 0x231238, 0x2320E8}, {gva::FxRateMoveEmit_120FDE, 0x231354, 0x23120C}};
    guest_store<float>(kThreshold, 1.0f);
    for (const auto& m : members) {
        SCOPED_TRACE(testing::Message() << std::hex << m.emitter);
        guest_store<float>(m.factor, 0.5f);
        guest_store<float>(m.rate, 0.25f);
        const GuestVa g = new_group(kFlagOwnPos);
        put_vec(g + kGroupPos, {10, 20, 30});
        call_guest_v(gva::SetEffectActive, {g, 1});
        store32(kCurrentGroup, g);
        guest_store<float>(g + kGroupCarry, 0.75f);
        store32(g + kGroupTicks, 1);
        run(m.emitter, g);
        ASSERT_EQ(chain(g).size(), 1u);
        EXPECT_EQ(get_vec(chain(g)[0] + kChildVel), (Vec3{0, 0, 0}));
        EXPECT_EQ(f(chain(g)[0] + kChildSize), 3.0f);

        // A refused take at step 60: switched off, the carry set back, the position not recorded.
        put_vec(g + kGroupPos, {12, 22, 26});
        store32(g + kGroupTicks, 60);
        guest_store<float>(g + kGroupCarry, 0.75f);
        const GuestVa free_head = load32(kChildFreeHead);
        keep_free(0);
        run(m.emitter, g);
        store32(kChildFreeHead, free_head);
        EXPECT_EQ(load16(g + kGroupFlags) & kFlagActive, 0u);
        EXPECT_EQ(f(g + kGroupCarry), 0.0f);
        EXPECT_EQ(get_vec(g + kGroupCurrent), (Vec3{10, 20, 30}));

        // The next call, through a matrix: the movement spans both steps.
        put_vec(g + kGroupPos, {14, 24, 22});
        store32(g + kGroupMatrix, fx_test::kBurstMatrix);
        guest_store<float>(g + kGroupCarry, 0.75f);
        run(m.emitter, g);
        ASSERT_EQ(chain(g).size(), 2u);
        EXPECT_EQ(get_vec(chain(g)[0] + kChildPos), fx_test::burst_point({14, 24, 22}));
        EXPECT_EQ(get_vec(chain(g)[0] + kChildVel), (Vec3{2, 2, -4}));
        EXPECT_EQ(get_vec(g + kGroupCurrent), (Vec3{14, 24, 22}));
    }
}

// The offset emitter: (0, 0, RandomSpread(50)) plus the position plus the title offset, the title
// velocity words, both through the matrix, kind 0; it never switches its group off nor records.
TEST_F(FxFloorCascadeKitTest, TheOffsetEmitterPlacesAtItsOffsetWithItsVelocity) {
    guest_store<float>(kThreshold, 1.0f);
    guest_store<float>(0x23120C, 0.25f);
    put_vec(0x23875C, {1, 2, 3});
    put_vec(0x23876C, {0.5f, 0.25f, -1});
    script_spread({4.0});
    for (const GuestVa matrix : {0u, fx_test::kBurstMatrix}) {
        SCOPED_TRACE(matrix);
        const GuestVa g = emitter_group({10, 20, 30}, matrix, 5000);
        put_vec(g + kGroupCurrent, {7, 7, 7});
        guest_store<float>(g + kGroupCarry, 0.75f);
        const size_t from = calls().size();
        run(gva::FxOffsetRateEmit, g);
        ASSERT_EQ(chain(g).size(), 1u);
        const GuestVa c = chain(g)[0];
        const Vec3 at{11, 22, 37};
        EXPECT_EQ(get_vec(c + kChildPos), matrix != 0 ? fx_test::burst_point(at) : at);
        EXPECT_EQ(get_vec(c + kChildVel), matrix != 0 ? (Vec3{1, 0.5f, -2}) : (Vec3{0.5f, 0.25f, -1}));
        EXPECT_EQ(load8(c + kChildKind), 0u);
        EXPECT_EQ(load16(g + kGroupFlags) & kFlagActive, kFlagActive);
        EXPECT_EQ(get_vec(g + kGroupCurrent), (Vec3{7, 7, 7}));
        std::vector<GuestVa> want{gva::GetEffectPos, gva::TakePoolObjectOrSteal, gva::RandomSpread};
        if (matrix != 0) want.push_back(gva::TransformEffectPos);
        EXPECT_EQ(order_since(from), want);
    }
}

// The burst step at age 2: colour entry 2, fifteen kind-2 copies, thirty kind-3 copies, the mark;
// with twenty free records fifteen of kind 2 and five of kind 3; odd ages change nothing.
TEST_F(FxFloorCascadeKitTest, TheBurstStepCopiesFifteenThenThirtyAtAge2) {
    for (const int16_t age : {1, 3}) {
        const GuestVa o = faller(emitter_group({0, 0, 0}, 0), 0, age, 5);
        const std::vector<uint32_t> before = record_words(o);
        const size_t from = calls().size();
        run(gva::FxEvenAgeBurstStep, o);
        EXPECT_EQ(record_words(o), before);
        EXPECT_EQ(calls().size(), from);
    }
    for (const uint32_t free_records : {100u, 20u}) {
        SCOPED_TRACE(free_records);
        const GuestVa g = emitter_group({0, 0, 0}, 0);
        const GuestVa o = faller(g, 0, 2, 5);
        keep_free(free_records);
        const size_t from = calls().size();
        run(gva::FxEvenAgeBurstStep, o);
        EXPECT_EQ(load32(o + kChildColour), table_word(0x238564, 2));
        EXPECT_TRUE(marked(o));
        std::vector<GuestVa> own;
        for (size_t i = from; i < calls().size(); ++i)
            if (calls()[i].return_va == gva::FxEvenAgeBurstStep) own.push_back(calls()[i].va);
        EXPECT_EQ(own, (std::vector<GuestVa>{gva::TakePoolObjects, gva::TakePoolObjects, gva::SetPoolObjectFlag38}));
        EXPECT_EQ(calls_of(gva::TakePoolObjects, from)[0].args, (std::vector<uint32_t>{o, 2, 15}));
        EXPECT_EQ(calls_of(gva::TakePoolObjects, from)[1].args, (std::vector<uint32_t>{o, 3, 30}));
        EXPECT_EQ(of_kind(g, 2).size(), 15u);
        EXPECT_EQ(of_kind(g, 3).size(), free_records == 20 ? 5u : 30u);
        for (const GuestVa c : of_kind(g, 3)) EXPECT_EQ(load32(c + kChildColour), table_word(0x238564, 2));
    }
}

// Every kind's life, its record and its calls call by call. The falling kind-3 step meets the
// ground exactly at -12.0 (not below) at age 7 and passes below it at age 9 (a kind-4 copy at the
// ground height with this step's velocity, then the mark).
TEST_P(FxFloorCascadeKindsTest, EveryKindAgainstItsModel) {
    script_chance({1});
    const GuestVa o = spark();
    expect_life(
        o, gva::FxTurnSpinStart,
        [](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
            turn_model(o, 0.0872665f, 0x23EDD4, r, w);
            damp(r, 0x2312D4);
            set_f(r, kChildSize, 3.0f);
            colour(r, 0x2383E8, 0);
            unbiased_spin(6.0f, r, w);
        },
        gva::FxDampGrowColourStep,
        [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            damp(r, 0x2312D4);
            add(r, kChildSize, 0x23EEB4);
            colour(r, 0x2383E8, a);
            end_at(o, a, 90, r, w);
        },
        90);
    EXPECT_TRUE(marked(o));
    expect_life(
        spark(), gva::FxRecordColourStart,
        [](GuestVa, int32_t, Words& r, std::vector<Want>&) {
            set_word(r, kChildFrame, 0x238554);
            colour(r, 0x238564, 0);
        },
        0, {}, 0);
    expect_life(
        spark(), gva::FxDeflectJitterStart,
        [](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
            turn_model(o, 0.0698131f, 0x23EEB8, r, w);
            for (int i = 0; i < 3; ++i) w.push_back(spread(0.05f));
            jitter(r, 0x23120C);
            set_word(r, kChildFrame, 0x238570);
            set_f(r, kChildSize, 5.0f);
            colour(r, 0x238580, 0);
            damp(r, 0x231F8C);
        },
        gva::FxResizeColourStep_1212D1,
        [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            add(r, kChildSize, 0x23EEBC);
            colour(r, 0x238580, a);
            damp(r, 0x231F8C);
            end_at(o, a, 6, r, w);
        },
        6);
    expect_life(
        spark(), gva::FxDeflectLookStart,
        [](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
            turn_model(o, 0.0349066f, 0x23EEC0, r, w);
            set_word(r, kChildFrame, 0x23859C);
            set_f(r, kChildSize, 2.5f);
            colour(r, 0x2385B0, 0);
            damp(r, 0x23EEAC);
        },
        gva::FxResizeColourStep_1213DA,
        [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            add(r, kChildSize, 0x23EEC4);
            colour(r, 0x2385B0, a);
            damp(r, 0x23EEAC);
            end_at(o, a, 40, r, w);
        },
        40);
    const GuestVa faller3 = spark();
    expect_life(
        faller3, gva::FxDeflectFallStart,
        [](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
            turn_model(o, 0.0349066f, 0x23EEC0, r, w);
            set_word(r, kChildFrame, 0x238654);
            set_f(r, kChildSize, 1.25f);
            colour(r, 0x238668, 0);
            w.push_back(chance(5.0f));
            w.push_back(take(o, 1, r));
            add(r, kVelY, 0x23EC7C);
            damp(r, 0x23ED08);
        },
        gva::FxFallFloorCopyStep,
        [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            if (a == 7 || a == 9) {
                guest_store<float>(o + kPosY, a == 7 ? -12.0f : -12.5f);
                set_f(r, kPosY, a == 7 ? -12.0f : -12.5f);
            }
            add(r, kChildSize, 0x231290);
            colour(r, 0x238668, a);
            w.push_back(chance(5.0f));
            w.push_back(take(o, 1, r));
            add(r, kVelY, 0x23EC7C);
            damp(r, 0x23ED08);
            if (below_floor(r)) {
                w.push_back(floor_copy(o, 4, r));
                mark(r);
                w.push_back(dead(o));
                return;
            }
            end_at(o, a, 60, r, w);
        },
        9);
    EXPECT_TRUE(marked(faller3));
    const GuestVa rest = of_kind(load32(kCurrentGroup), 4).at(0);
    EXPECT_EQ(f(rest + kPosY), -12.0f);
    EXPECT_EQ(get_vec(rest + kChildVel), get_vec(faller3 + kChildVel));
    // Untouched by any floor, the step runs to its age limit.
    expect_life(
        spark(), 0, {}, gva::FxFallFloorCopyStep,
        [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            add(r, kChildSize, 0x231290);
            colour(r, 0x238668, a);
            w.push_back(chance(5.0f));
            w.push_back(take(o, 1, r));
            add(r, kVelY, 0x23EC7C);
            damp(r, 0x23ED08);
            end_at(o, a, 60, r, w);
        },
        60);
    expect_life(
        spark(), gva::FxStopSizeStart,
        [](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
            w.push_back(zero(o + kChildVel));
            for (uint32_t c = 0; c < 16; c += 4) set_word(r, kChildVel + c, 0);
            set_f(r, kChildSize, 4.0f);
        },
        gva::FxShrinkLifeStep,
        [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            sub(r, kChildSize, 0x23EEC8);
            end_at(o, a, 60, r, w);
        },
        60);
}

// The burst kind's start and even-age step on the model: nothing at odd ages.
TEST_P(FxFloorCascadeKindsTest, TheBurstKindActsOnEvenAgesOnly) {
    const GuestVa o = spark();
    expect_life(o, 0, {}, gva::FxEvenAgeBurstStep,
                [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
                    if (a % 2 != 0) return;
                    colour(r, 0x238564, a);
                    w.push_back(takes(o, 2, 15, r));
                    w.push_back(takes(o, 3, 30, r));
                    end_at(o, a, 2, r, w);
                },
                2);
}

INSTANTIATE_TEST_SUITE_P(PrecisionControl, FxFloorCascadeKindsTest, testing::Bool());
}  // namespace
