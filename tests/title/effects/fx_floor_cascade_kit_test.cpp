// The floor cascade kit, the offset emitter's kinds, the scatter sway kit and the seven-child
// trail: the emission accumulator in both of its forms as one table (with the box emitter of the
// hand-over sprites), the rate burst's emitter in its two members, the offset, scatter and trail
// emitters, and every kind's life against a model of the record and its calls.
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
GUEST_EXTERN(FxLiftLookCopyStart, 0x12178B)
GUEST_EXTERN(FxEvenFloorSizeAlphaStep, 0x12180C)
GUEST_EXTERN(FxDampLookStart, 0x1218EB)
GUEST_EXTERN(FxEvenAlphaGrowStep, 0x12194C)
GUEST_EXTERN(FxLiftTurnChanceStart, 0x1219C4)
GUEST_EXTERN(FxFloorAlphaChanceStep, 0x121AB7)
GUEST_EXTERN(FxScatterTurnEmit, 0x121B81)
GUEST_EXTERN(FxLiftSpinLookStart, 0x121CC4)
GUEST_EXTERN(FxDiagonalSwayStep, 0x121D10)
GUEST_EXTERN(FxTrailSevenEmit, 0x121D9F)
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
                    0x23EC7C, 0x23ED08, 0x231290, 0x23EEC8, 0x23135C, 0x23EECC, 0x23EE3C, 0x231210, 0x231280,
                    0x23EE44, 0x23ECA0, 0x23EE40, 0x23ED8C, 0x23ECF8});
        for (const GuestVa w : {0x238824u, 0x2388DCu, 0x2388FCu}) store32(w, table_word(w, 0));
        put_bytes(0x238780, 161);
        put_bytes(0x238828, 161);
        put_bytes(0x2388E0, 11);
        put_bytes(0x238900, 161);
        put_words(0x2389D8, 61);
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
            w.push_back(spread(6.0f));
            unbiased_spin(r, kSpread);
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
            jitter(r, 0x23120C, kSpread);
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
    // The falling kind's step; `floor_at` odd ages meet the ground exactly (7) or pass below it (9).
    const auto fall_step = [](bool floors) {
        return [floors](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            if (floors && (a == 7 || a == 9)) {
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
        };
    };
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
        gva::FxFallFloorCopyStep, fall_step(true), 9);
    EXPECT_TRUE(marked(faller3));
    const GuestVa rest = of_kind(load32(kCurrentGroup), 4).at(0);
    EXPECT_EQ(f(rest + kPosY), -12.0f);
    EXPECT_EQ(get_vec(rest + kChildVel), get_vec(faller3 + kChildVel));
    // Untouched by any floor, the step runs to its age limit.
    expect_life(spark(), 0, {}, gva::FxFallFloorCopyStep, fall_step(false), 60);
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

// The offset emitter's kinds and the sway kind on the model. The even-age steps do nothing at odd
// ages, also below the ground; the floor goes at the next even step, and the chance kind's floor
// test comes before its alpha and its copy.
TEST_P(FxFloorCascadeKindsTest, TheAlphaFloorAndSwayKindsAgainstTheirModel) {
    constexpr double kSine = 0.375;
    constexpr float kCosine = -0.5f;
    script_chance({1});
    script_sin_cos({{kSine, kCosine}});
    const auto sink = [](GuestVa o, int32_t a, int32_t at, Words& r) {
        if (a != at) return;
        guest_store<float>(o + kPosY, -12.5f);
        set_f(r, kPosY, -12.5f);
    };
    for (const int32_t floor_at : {0, 5}) {
        SCOPED_TRACE(floor_at);
        const GuestVa o = spark();
        expect_life(
            o, gva::FxLiftLookCopyStart,
            [](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
                add(r, kVelY, 0x23135C);
                set_f(r, kChildSize, 10.0f);
                set_word(r, kChildColour, table_word(0x238824, 0));
                damp(r, 0x23EECC);
                set_word(r, kChildFrame, 0x2388CC);
                w.push_back(take(o, 2, r));
            },
            gva::FxEvenFloorSizeAlphaStep,
            [&](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
                sink(o, a, floor_at, r);
                if (a % 2 != 0) return;
                add(r, kVelY, 0x23135C);
                if (below_floor(r)) {
                    end_at(o, 0, 0, r, w);
                    return;
                }
                size_by_byte(r, 0x231210, 0x23EE3C, 0x238780, a);
                alpha(r, 0x238828, a);
                damp(r, 0x23EECC);
                end_at(o, a, 160, r, w);
            },
            floor_at != 0 ? 6 : 160);
        EXPECT_TRUE(marked(o));
        const GuestVa puff = spark();
        expect_life(
            puff, gva::FxDampLookStart,
            [](GuestVa, int32_t, Words& r, std::vector<Want>&) {
                damp(r, 0x23120C);
                set_word(r, kChildColour, table_word(0x2388DC, 0));
                set_f(r, kChildSize, 60.0f);
                set_word(r, kChildFrame, 0x2388EC);
            },
            gva::FxEvenAlphaGrowStep,
            [&](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
                sink(o, a, floor_at, r);
                if (a % 2 != 0) return;
                alpha(r, 0x2388E0, a);
                add(r, kChildSize, 0x231280);
                if (below_floor(r) || a >= 10) end_at(o, 0, 0, r, w);
            },
            floor_at != 0 ? 6 : 10);
        EXPECT_TRUE(marked(puff));
        const GuestVa drop = spark();
        expect_life(
            drop, gva::FxLiftTurnChanceStart,
            [](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
                add(r, kVelY, 0x23EE44);
                set_word(r, kChildColour, table_word(0x2388FC, 0));
                damp(r, 0x23ED08);
                set_word(r, kChildFrame, 0x2389A4);
                turn_model(o, 0.349066f, 0x23ECA0, r, w);
                set_f(r, kChildSize, 50.0f);
                damp(r, 0x23EE40);
                w.push_back(chance(20.0f));
                w.push_back(take(o, 1, r));
            },
            gva::FxFloorAlphaChanceStep,
            [&](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
                sink(o, a, floor_at, r);
                add(r, kVelY, 0x23EE44);
                if (below_floor(r)) {
                    end_at(o, 0, 0, r, w);
                    return;
                }
                alpha(r, 0x238900, a);
                damp(r, 0x23ED08);
                w.push_back(chance(20.0f));
                w.push_back(take(o, 1, r));
                end_at(o, a, 160, r, w);
            },
            floor_at != 0 ? 5 : 160);
        EXPECT_TRUE(marked(drop));
    }
    // x and z both move by the sine, y by the cosine.
    expect_life(
        spark(), gva::FxLiftSpinLookStart,
        [](GuestVa, int32_t, Words& r, std::vector<Want>& w) {
            set_word(r, kChildFrame, 0x2389C4);
            colour(r, 0x2389D8, 0);
            add(r, kPosY, 0x23ED8C);
            w.push_back(spread(1.0f));
            unbiased_spin(r, kSpread);
        },
        gva::FxDiagonalSwayStep,
        [&](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            colour(r, 0x2389D8, a);
            sway_call(a, 0x23ECF8, {0x23ED8C, 0x23ED8C, 0x23ED8C}, 2, kSine, kCosine, r, w);
            end_at(o, a, 60, r, w);
        },
        60);
}

// The seven-child trail: the k-th child taken lies at W - k D' (D' the world movement times
// F[0x23EED0]) and all move by E, the movement times F[0x2324AC]; a group that stood still puts all
// seven on W; the first refused take ends the placing and W is recorded whatever was placed; the
// call whose counter is 40 switches the group off and still places.
TEST_F(FxFloorCascadeKitTest, TheTrailPlacesSevenChildrenBackAlongTheMovement) {
    guest_store<float>(0x2324AC, 0.5f);
    guest_store<float>(0x23EED0, 0.25f);
    const struct {
        GuestVa matrix;
        Vec3 recorded;
        uint32_t counter, free_records, placed;
        bool off;
    } cases[] = {{0, {6, 16, 34}, 1, 100, 7, false},
                 {fx_test::kBurstMatrix, {26, 56, 94}, 5, 100, 7, false},
                 {0, {10, 20, 30}, 39, 100, 7, false},
                 {0, {6, 16, 34}, 40, 100, 7, true},
                 {0, {6, 16, 34}, 2, 3, 3, false},
                 {0, {6, 16, 34}, 2, 0, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "matrix " << c.matrix << " counter " << c.counter << " free " << c.free_records);
        const GuestVa g = emitter_group({10, 20, 30}, c.matrix, c.counter);
        put_vec(g + kGroupCurrent, c.recorded);
        const GuestVa free_head = load32(kChildFreeHead);
        keep_free(c.free_records);
        run(gva::FxTrailSevenEmit, g);
        const std::vector<GuestVa> kids = chain(g);
        store32(kChildFreeHead, c.free_records == 0 ? free_head : load32(kChildFreeHead));
        const Vec3 w = c.matrix != 0 ? fx_test::burst_point({10, 20, 30}) : Vec3{10, 20, 30};
        EXPECT_EQ(get_vec(g + kGroupCurrent), w);
        EXPECT_EQ(load16(g + kGroupFlags) & kFlagActive, c.off ? 0u : kFlagActive);
        ASSERT_EQ(kids.size(), c.placed);
        Vec3 d{}, e{};
        for (int i = 0; i < 3; ++i) {
            d[i] = (w[i] - c.recorded[i]) * 0.25f;
            e[i] = (w[i] - c.recorded[i]) * 0.5f;
        }
        for (size_t i = 0; i < kids.size(); ++i) {
            const float k = static_cast<float>(kids.size() - i);  // the first taken stands last
            EXPECT_EQ(get_vec(kids[i] + kChildPos), (Vec3{w[0] - k * d[0], w[1] - k * d[1], w[2] - k * d[2]})) << i;
            EXPECT_EQ(get_vec(kids[i] + kChildVel), e) << i;
            EXPECT_EQ(load8(kids[i] + kChildKind), 0u);
        }
    }
}

// The scatter emitter: a child on every call, (RandomSpread(150), 0, RandomSpread(620)) plus the
// position, its velocity (F[0x231FCC] + a spread of 2.5) x the title scale of each axis, turned by
// RandomSpread(1.0472) + F[0x23ED2C], size 500; the group is neither switched off nor recorded.
TEST_F(FxFloorCascadeKitTest, TheScatterEmitterTakesAChildEveryCall) {
    put_floats({0x231FCC, 0x23ED2C});
    put_vec(0x2389B4, {2, 4, 8});
    script_spread({3.0, 5.0, 0.5, 0.25, 0.125, 0.75});
    const GuestVa g = emitter_group({10, 20, 30}, 0, 9999);
    put_vec(g + kGroupCurrent, {1, 1, 1});
    const size_t from = calls().size();
    run(gva::FxScatterTurnEmit, g);
    ASSERT_EQ(chain(g).size(), 1u);
    const GuestVa c = chain(g)[0];
    EXPECT_EQ(get_vec(c + kChildPos), (Vec3{13, 20, 35}));
    const float base = f(0x231FCC);
    EXPECT_EQ(get_vec(c + kChildVel), (Vec3{fx_test::mul_f32(fx_test::add_f32(0.5f, base), 2),
                                            fx_test::mul_f32(fx_test::add_f32(0.25f, base), 4),
                                            fx_test::mul_f32(fx_test::add_f32(0.125f, base), 8)}));
    EXPECT_EQ(f(c + kChildSize), 500.0f);
    EXPECT_EQ(get_vec(g + kGroupCurrent), (Vec3{1, 1, 1}));
    const std::vector<fx_test::FxCall> spreads = calls_of(gva::RandomSpread, from);
    ASSERT_EQ(spreads.size(), 6u);
    const float widths[] = {150.0f, 620.0f, 2.5f, 2.5f, 2.5f, 1.0472f};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(spreads[i].argf(0), widths[i]);
    const std::vector<fx_test::FxCall> turns = calls_of(gva::RandomDirectionVector, from);
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns[0].argf(1), fx_test::add_f32(0.75f, f(0x23ED2C)));
    run(gva::FxScatterTurnEmit, g);
    EXPECT_EQ(chain(g).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(PrecisionControl, FxFloorCascadeKindsTest, testing::Bool());
}  // namespace
