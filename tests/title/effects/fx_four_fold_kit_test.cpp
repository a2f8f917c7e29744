// The four-fold kit in its four copies: the life and offspring of every kind as one table; the
// chances, colours and turns of kinds 0 to 2 and the alpha-by-age step; the jitter, the damping
// members and the single spawn chance of kinds 3 and 4; the copies before the damping, the scatter
// and the spin of kinds 5 to 7; and copy 1 run frame by frame through the group tick.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"

GUEST_EXTERN(FxPathFillEmitA, 0x11DAA5)
GUEST_EXTERN(FxChanceFourStartA, 0x11DC80)
GUEST_EXTERN(FxChanceFourStepA, 0x11DD16)
GUEST_EXTERN(FxLookTiltStartA, 0x11DDD5)
GUEST_EXTERN(FxLookBiasTiltStartA, 0x11DE5B)
GUEST_EXTERN(FxGrowAlphaAgeStepA, 0x11E49D)
GUEST_EXTERN(FxGrowColourAgeStepA, 0x11DE15)
GUEST_EXTERN(FxBiasTiltJitterStartB, 0x11DEEB)
GUEST_EXTERN(FxBiasTiltJitterStartC, 0x11E928)
GUEST_EXTERN(FxBiasTiltJitterStartD, 0x11FCBE)
GUEST_EXTERN(FxBiasTiltDampStartB, 0x11D48A)
GUEST_EXTERN(FxBiasTiltDampStartC, 0x11E093)
GUEST_EXTERN(FxBiasTiltDampStartD, 0x11EAD0)
GUEST_EXTERN(FxBiasTiltDampStartE, 0x11FE66)
GUEST_EXTERN(FxBiasTiltDampStartF, 0x120882)
GUEST_EXTERN(FxGrowDampSpawnAtStepA, 0x11DFEC)
GUEST_EXTERN(FxGrowDampSpawnAtStepC, 0x11E248)
GUEST_EXTERN(FxBiasTiltLookDampStartA, 0x11D910)
GUEST_EXTERN(FxBiasTiltLookDampStartB, 0x11E1C1)
GUEST_EXTERN(FxBiasTiltLookDampStartC, 0x11F71C)
GUEST_EXTERN(FxBiasTiltSpawnDampStartA, 0x11EBFE)
GUEST_EXTERN(FxGrowSpawnDampStepA, 0x11ECA4)
GUEST_EXTERN(FxTiltScatterSpawnStart, 0x11E2EF)
GUEST_EXTERN(FxLookBiasTiltSpawnStartC, 0x120AF9)
GUEST_EXTERN(FxLookBiasTiltSpinStartA, 0x11E42E)
GUEST_EXTERN(FxBiasTiltJitterLiftStart, 0x1206A2)
GUEST_EXTERN(FxGrowDampLiftFloorStep, 0x1207B5)
GUEST_EXTERN(FxGrowDampPairSpawnAtStep, 0x120909)
GUEST_EXTERN(FxFloorMarkColourStart, 0x120C7B)
GUEST_EXTERN(FxShrinkColourAgeStep, 0x120CA4)

using namespace effects;
using namespace effects_test;
using fx_test::add_f32;
using fx_test::FxCall;
using fx_test::kFallVel;
using fx_test::LifeCall;
using fx_test::mul_f32;

namespace {
// The kit's layout: the emitter, then (start, step) a kind; copy 4 has a ninth kind.
struct Copy {
    GuestVa emitter;
    std::vector<std::array<GuestVa, 2>> kinds;
};
const Copy kCopies[] = {
    {0x11DAA5,
     {{0x11DC80, 0x11DD16}, {0x11DDD5, 0x11DE15}, {0x11DE5B, 0x11DEA5}, {0x11DEEB, 0x11DFEC}, {0x11E093, 0x11E11A},
      {0x11E1C1, 0x11E248}, {0x11E2EF, 0x11E3C9}, {0x11E42E, 0x11E49D}}},
    {0x11E4E2,
     {{0x11E6BD, 0x11E753}, {0x11E812, 0x11E852}, {0x11E898, 0x11E8E2}, {0x11E928, 0x11EA29}, {0x11EAD0, 0x11EB57},
      {0x11EBFE, 0x11ECA4}, {0x11ED45, 0x11EDAE}, {0x11EE13, 0x11EE82}}},
    {0x11F878,
     {{0x11FA53, 0x11FAE9}, {0x11FBA8, 0x11FBE8}, {0x11FC2E, 0x11FC78}, {0x11FCBE, 0x11FDBF}, {0x11FE66, 0x11FEED},
      {0x11FF94, 0x12003A}, {0x1200DB, 0x120144}, {0x1201A9, 0x120218}}},
    {0x12025D,
     {{0x120438, 0x1204CE}, {0x12058D, 0x1205CD}, {0x120612, 0x12065C}, {0x1206A2, 0x1207B5}, {0x120882, 0x120909},
      {0x1209B2, 0x120A58}, {0x120AF9, 0x120B62}, {0x120BC7, 0x120C36}, {0x120C7B, 0x120CA4}}},
};

// The spawning calls at the ages from..to (every `each`-th), each with the same chances and kinds.
std::vector<LifeCall> at_ages(int from, int to, int each, std::vector<float> chances, std::vector<uint32_t> kinds) {
    std::vector<LifeCall> out;
    for (int a = from; a <= to; a += each) out.push_back({static_cast<int16_t>(a), chances, kinds});
    return out;
}

class FxFourFoldKitTest : public FxCallbackTest {
protected:
    void services(fx_test::Real real = fx_test::kScripted) { kit_services(real); }
};

// Every kind of every copy with all chances true: the age of its removal, its spawning calls
// (the percentages and kinds in order) and its draws of the title's generator.
TEST_F(FxFourFoldKitTest, TheLifeAndOffspringOfEveryKindOfEveryCopy) {
    services(fx_test::kRealRandom);
    script_chance({1});
    const float kind3[] = {40, 30, 25}, kind5[] = {50, 25, 20, 10}, kind6[] = {50, 15, 20, 10};
    for (int copy = 0; copy < 4; ++copy) {
        const bool fourth = copy == 3;
        struct Expected {
            int16_t removed_at;
            std::vector<LifeCall> spawning;
            size_t start_draws;
        };
        std::vector<Expected> expected{
            {4, at_ages(0, 4, 2, {40, 40, 40, 40}, {2, 1, 4, 5}), 0},
            {4, {}, 4},
            {3, {}, 4},
            fourth ? Expected{120, {}, 7} : Expected{15, at_ages(8, 8, 1, {kind3[copy]}, {7}), 7},
            {15, fourth ? at_ages(8, 8, 1, {50}, {7, 7}) : at_ages(8, 8, 1, {kind3[copy]}, {7}), 4},
            {15, copy == 0 ? at_ages(5, 5, 1, {50}, {6}) : at_ages(0, 15, 1, {kind5[copy]}, {6}), 4},
            {static_cast<int16_t>(copy == 0 ? 45 : 20), at_ages(0, copy == 0 ? 45 : 20, 1, {kind6[copy]}, {3}),
             static_cast<size_t>(copy == 0 ? 7 : 4)},
            {static_cast<int16_t>(copy < 2 ? 75 : 90), {}, 5},
        };
        if (fourth) expected.push_back({60, {}, 0});
        ASSERT_EQ(kCopies[copy].kinds.size(), expected.size());
        for (size_t k = 0; k < expected.size(); ++k) {
            SCOPED_TRACE(::testing::Message() << "copy " << copy + 1 << " kind " << k);
            const fx_test::Life l = life(static_cast<uint8_t>(k), kCopies[copy].kinds[k][0], kCopies[copy].kinds[k][1]);
            EXPECT_EQ(l.removed_at, expected[k].removed_at);
            EXPECT_EQ(l.spawning, expected[k].spawning);
            EXPECT_EQ(l.start_draws, expected[k].start_draws);
            EXPECT_EQ(l.step_draws, 0u);
        }
    }
}

// Kind 0: the four chances in the order 2, 1, 4, 5, each drawn whatever the one before gave; the
// start writes its colour after them (its copies carry the new record and the old colour); odd
// ages change nothing; the step at age 4 marks it after its last chances. No title draw.
TEST_F(FxFourFoldKitTest, KindZeroDrawsItsFourChancesInOrderAndColoursAfterThem) {
    services();
    put_words(0x2375CC, 5);
    script_chance({1, 0, 0, 1});
    const GuestVa o = faller(new_group(kFlagOwnPos), 0, 0, 0);
    size_t from = calls().size();
    run(gva::FxChanceFourStartA, o);
    EXPECT_EQ(order_since(from), (std::vector<GuestVa>{gva::ChancePercent, gva::TakePoolObject, gva::ChancePercent,
                                                       gva::ChancePercent, gva::ChancePercent, gva::TakePoolObject}));
    for (const FxCall& c : calls_of(gva::ChancePercent, from)) EXPECT_EQ(c.argf(0), 40.0f);
    const std::vector<FxCall> takes = calls_of(gva::TakePoolObject, from);
    EXPECT_EQ(takes[0].args[1], 2u);
    EXPECT_EQ(takes[1].args[1], 5u);
    EXPECT_EQ(takes[1].snapshot[kChildFrame / 4], 0x2375BCu);
    EXPECT_EQ(takes[1].snapshot[kChildColour / 4], fx_test::kFallColour);
    EXPECT_EQ(load32(o + kChildColour), table_word(0x2375CC, 0));
    EXPECT_TRUE(draws_since(from).empty());

    store16(o + kChildAge, 3);
    const std::vector<uint32_t> before = record_words(o);
    from = calls().size();
    run(gva::FxChanceFourStepA, o);
    EXPECT_EQ(record_words(o), before);
    EXPECT_TRUE(order_since(from).empty());
    for (const int16_t age : {2, 4}) {
        store16(o + kChildAge, static_cast<uint16_t>(age));
        script_chance({0});
        from = calls().size();
        run(gva::FxChanceFourStepA, o);
        EXPECT_EQ(load32(o + kChildColour), table_word(0x2375CC, age));
        std::vector<GuestVa> expected(4, gva::ChancePercent);
        if (age == 4) expected.push_back(gva::SetPoolObjectFlag38);
        EXPECT_EQ(order_since(from), expected);
    }
}

// Kind 1 turns by RandomSpread(0.0349066), kind 2 by F[0x23ECBC] + RandomSpread(0.174533), both
// with their record, size 5.0 and first colour; the alpha-by-age step grows and writes +51 only.
TEST_F(FxFourFoldKitTest, KindsOneAndTwoTurnAndTheAlphaStepTouchesOnlyTheAlpha) {
    services();
    put_floats({0x23ECBC, 0x23EEA8});
    put_words(0x2375EC, 1);
    put_words(0x237610, 1);
    put_bytes(0x2377F0, 76);
    const struct {
        GuestVa start, record, colours;
        float spread;
        double bias;
    } kinds[] = {{gva::FxLookTiltStartA, 0x2375DC, 0x2375EC, 0.0349066f, 0},
                 {gva::FxLookBiasTiltStartA, 0x237600, 0x237610, 0.174533f, f(0x23ECBC)}};
    for (const auto& k : kinds) {
        script_spread({0.01});
        const GuestVa o = faller(new_group(kFlagOwnPos), 1, 0, 0);
        const size_t from = calls().size();
        run(k.start, o);
        ASSERT_EQ(order_since(from), (std::vector<GuestVa>{gva::RandomSpread, gva::RandomDirectionVector}));
        EXPECT_EQ(calls()[from].argf(0), k.spread);
        EXPECT_EQ(calls()[from + 1].argf(1), static_cast<float>(0.01 + k.bias));
        EXPECT_EQ(calls()[from + 1].args[0], o + kChildVel);
        EXPECT_EQ(load32(o + kChildFrame), k.record);
        EXPECT_EQ(f(o + kChildSize), 5.0f);
        EXPECT_EQ(load32(o + kChildColour), table_word(k.colours, 0));
    }
    const GuestVa o = faller(new_group(kFlagOwnPos), 7, 9, 0);
    std::vector<uint32_t> expected = record_words(o);
    run(gva::FxGrowAlphaAgeStepA, o);
    expected[kChildSize / 4] = fw(add_f32(fx_test::kFallSize, f(0x23EEA8)));
    expected[kChildColour / 4] = (fx_test::kFallColour & 0x00FFFFFF) | uint32_t{table_byte(0x2377F0, 9)} << 24;
    EXPECT_EQ(record_words(o), expected);
}

// FxBiasTiltJitterStart: seven draws (the turn's spread, the turn, then one factor a component)
// and each component times F[0x23120C] + its own draw, then the damping; a still parent stays
// still while the draws are made. FxBiasTiltDampStart's six members: spread, base, record, size,
// colour.
TEST_F(FxFourFoldKitTest, KindThreeJittersEachComponentAndKindFourStartsAsItsMemberSays) {
    services();
    put_floats({0x23EE30, 0x23120C, 0x231F8C, 0x23ECBC, 0x23ECAC});
    const struct {
        GuestVa start, record;
        float size;
        GuestVa colours;
    } jitters[] = {{gva::FxBiasTiltJitterStartA, 0x235EFC, 10.0f, 0x235F10},
                   {gva::FxBiasTiltJitterStartB, 0x237620, 2.5f, 0x237630},
                   {gva::FxBiasTiltJitterStartC, 0x2378A0, 2.5f, 0x2378B0},
                   {gva::FxBiasTiltJitterStartD, 0x237D48, 2.5f, 0x237D58}};
    for (const auto& m : jitters) {
        SCOPED_TRACE(::testing::Message() << std::hex << m.start);
        put_words(m.colours, 1);
        for (const bool still : {false, true}) {
            script_spread({0.02, 0.01, -0.02, 0.03});
            const GuestVa o = faller(new_group(kFlagOwnPos), 3, 0, 0);
            if (still) put_vec(o + kChildVel, {0, 0, 0});
            const size_t from = calls().size();
            run(m.start, o);
            ASSERT_EQ(order_since(from), (std::vector<GuestVa>{gva::RandomSpread, gva::RandomDirectionVector,
                                                               gva::RandomSpread, gva::RandomSpread, gva::RandomSpread}));
            EXPECT_EQ(calls()[from].argf(0), 0.0349066f);
            EXPECT_EQ(calls()[from + 1].argf(1), static_cast<float>(0.02 + f(0x23EE30)));
            EXPECT_EQ(calls()[from + 2].argf(0), 0.05f);
            Vec3 v = still ? Vec3{0, 0, 0} : kFallVel;
            const double spreads[] = {0.01, -0.02, 0.03};
            for (int c = 0; c < 3; ++c) v[c] = static_cast<float>(v[c] * static_cast<float>(spreads[c] + f(0x23120C)));
            EXPECT_EQ(get_vec(o + kChildVel), times(v, 0x231F8C));
            EXPECT_EQ(load32(o + kChildFrame), m.record);
            EXPECT_EQ(f(o + kChildSize), m.size);
            EXPECT_EQ(load32(o + kChildColour), table_word(m.colours, 0));
        }
    }
    const struct {
        GuestVa start;
        float spread;
        GuestVa bias, record;
        float size;
        GuestVa colours;
    } damps[] = {{gva::FxBiasTiltDampStartA, 0.174533f, 0x23ECBC, 0x235F50, 10.0f, 0x235F60},
                 {gva::FxBiasTiltDampStartB, 0.0872664f, 0x23ECBC, 0x237450, 5.0f, 0x237460},
                 {gva::FxBiasTiltDampStartC, 0.349066f, 0x23ECAC, 0x237670, 5.0f, 0x237680},
                 {gva::FxBiasTiltDampStartD, 0.349066f, 0x23ECAC, 0x2378F0, 5.0f, 0x237900},
                 {gva::FxBiasTiltDampStartE, 0.349066f, 0x23ECAC, 0x237D98, 5.0f, 0x237DA8},
                 {gva::FxBiasTiltDampStartF, 0.349066f, 0x23ECAC, 0x23815C, 5.0f, 0x238170}};
    for (const auto& m : damps) {
        SCOPED_TRACE(::testing::Message() << std::hex << m.start);
        put_words(m.colours, 1);
        script_spread({-0.01});
        const GuestVa o = faller(new_group(kFlagOwnPos), 4, 0, 0);
        const size_t from = calls().size();
        run(m.start, o);
        ASSERT_EQ(order_since(from), (std::vector<GuestVa>{gva::RandomSpread, gva::RandomDirectionVector}));
        EXPECT_EQ(calls()[from].argf(0), m.spread);
        EXPECT_EQ(calls()[from + 1].argf(1), static_cast<float>(-0.01 + f(m.bias)));
        EXPECT_EQ(get_vec(o + kChildVel), times(kFallVel, 0x231F8C));
        EXPECT_EQ(load32(o + kChildFrame), m.record);
        EXPECT_EQ(f(o + kChildSize), m.size);
        EXPECT_EQ(load32(o + kChildColour), table_word(m.colours, 0));
    }
}

// FxGrowDampSpawnAtStep: the one chance at the spawn age (8, member C 5), its copy carrying the
// damped velocity; at age 15 the size, colour and damping come before the mark.
TEST_F(FxFourFoldKitTest, TheSpawnAtStepDrawsOnceAtItsAgeAndEndsAtFifteen) {
    services();
    put_floats({0x23EE34, 0x231F8C, 0x23ED04, 0x23ED08});
    put_words(0x237630, 16);
    put_words(0x2376D0, 16);
    script_chance({1});
    const struct {
        GuestVa step, growth, colours, damping;
        int16_t age;
        float chance;
        uint32_t kind;
    } members[] = {{gva::FxGrowDampSpawnAtStepA, 0x23EE34, 0x237630, 0x231F8C, 8, 40.0f, 7},
                   {gva::FxGrowDampSpawnAtStepC, 0x23ED04, 0x2376D0, 0x23ED08, 5, 50.0f, 6}};
    for (const auto& m : members) {
        for (const int16_t age : {static_cast<int16_t>(m.age - 1), m.age, static_cast<int16_t>(m.age + 1), int16_t{15}}) {
            SCOPED_TRACE(age);
            const GuestVa o = faller(new_group(kFlagOwnPos), 3, age, 0);
            const size_t from = calls().size();
            run(m.step, o);
            EXPECT_EQ(f(o + kChildSize), add_f32(fx_test::kFallSize, f(m.growth)));
            EXPECT_EQ(load32(o + kChildColour), table_word(m.colours, age));
            EXPECT_EQ(get_vec(o + kChildVel), times(kFallVel, m.damping));
            const std::vector<FxCall> chances = calls_of(gva::ChancePercent, from);
            ASSERT_EQ(chances.size(), age == m.age ? 1u : 0u);
            if (age == m.age) {
                EXPECT_EQ(chances[0].argf(0), m.chance);
                const FxCall take = calls_of(gva::TakePoolObject, from).at(0);
                EXPECT_EQ(take.args[1], m.kind);
                EXPECT_EQ(take.snapshot[kChildVel / 4], fw(times(kFallVel, m.damping)[0]));
            }
            EXPECT_EQ(marked(o), age == 15);
        }
    }
}

// Kind 5's spawning start and step take their kind-6 copy before the damping; copy 1's kind 6
// multiplies each component by its own RandomSpread(0.25) and then pushes x by F[0x2311C8] (a
// still parent gives (F[0x2311C8], 0, 0)); kind 7's spin is F[0x2313EC] x (F[0x2311C8] +
// RandomSpread(6.0)), truncated, its low 16 bits.
TEST_F(FxFourFoldKitTest, KindsFiveToSevenCopyBeforeDampingScatterAndSpin) {
    services();
    put_floats({0x23ECAC, 0x23ED08, 0x23ED04, 0x23ECBC, 0x2320D0, 0x23EE30, 0x23EEA0});
    script_chance({1});
    for (const GuestVa va : {gva::FxBiasTiltSpawnDampStartA, gva::FxGrowSpawnDampStepA}) {
        const GuestVa o = faller(new_group(kFlagOwnPos), 5, va == gva::FxGrowSpawnDampStepA ? 3 : 0, 0);
        const size_t from = calls().size();
        run(va, o);
        EXPECT_EQ(calls_of(gva::ChancePercent, from).at(0).argf(0), 25.0f);
        const FxCall take = calls_of(gva::TakePoolObject, from).at(0);
        EXPECT_EQ(take.args[1], 6u);
        EXPECT_EQ(take.snapshot[kChildVel / 4 + 1], fw(kFallVel[1]));
        EXPECT_EQ(get_vec(o + kChildVel), times(kFallVel, 0x23ED08));
    }
    const struct {
        GuestVa start;
        float spread;
        GuestVa bias, record, colours, damping;
    } looks[] = {{gva::FxBiasTiltLookDampStartA, 0.349066f, 0x23EE30, 0x23752C, 0x23753C, 0x2320D0},
                 {gva::FxBiasTiltLookDampStartB, 0.0872664f, 0x23EEA0, 0x2376C0, 0x2376D0, 0x23ED08},
                 {gva::FxBiasTiltLookDampStartC, 0.349066f, 0x23EE30, 0x237C84, 0x237C94, 0x2320D0}};
    for (const auto& m : looks) {
        put_words(m.colours, 1);
        script_spread({0.5});
        const GuestVa o = faller(new_group(kFlagOwnPos), 5, 0, 0);
        const size_t from = calls().size();
        run(m.start, o);
        EXPECT_EQ(calls()[from].argf(0), m.spread);
        EXPECT_EQ(calls()[from + 1].argf(1), static_cast<float>(0.5 + f(m.bias)));
        EXPECT_EQ(load32(o + kChildFrame), m.record);
        EXPECT_EQ(f(o + kChildSize), 5.0f);
        EXPECT_EQ(load32(o + kChildColour), table_word(m.colours, 0));
        EXPECT_EQ(get_vec(o + kChildVel), times(kFallVel, m.damping));
    }
    for (const bool still : {false, true}) {
        script_spread({0.1, -0.5, 0.25, 2});
        const GuestVa o = faller(new_group(kFlagOwnPos), 6, 0, 0);
        if (still) put_vec(o + kChildVel, {0, 0, 0});
        const size_t from = calls().size();
        run(gva::FxTiltScatterSpawnStart, o);
        EXPECT_EQ(calls()[from].argf(0), 0.349066f);
        EXPECT_EQ(calls_of(gva::RandomSpread, from).at(1).argf(0), 0.25f);
        const Vec3 v = still ? Vec3{0, 0, 0} : kFallVel;
        EXPECT_EQ(get_vec(o + kChildVel), (Vec3{add_f32(mul_f32(v[0], -0.5f), f(kOne)), mul_f32(v[1], 0.25f),
                                                mul_f32(v[2], 2)}));
        EXPECT_EQ(load32(o + kChildFrame), 0x237710u);
        EXPECT_EQ(f(o + kChildSize), 5.0f);
        EXPECT_EQ(calls_of(gva::ChancePercent, from).at(0).argf(0), 50.0f);
        EXPECT_EQ(calls_of(gva::TakePoolObject, from).at(0).args[1], 3u);
    }
    script_spread({0.1, -3});
    const GuestVa o = faller(new_group(kFlagOwnPos), 7, 0, 0);
    const size_t from = calls().size();
    run(gva::FxLookBiasTiltSpinStartA, o);
    EXPECT_EQ(calls_of(gva::RandomSpread, from).at(0).argf(0), 1.5708f);
    EXPECT_EQ(calls_of(gva::RandomSpread, from).at(1).argf(0), 6.0f);
    EXPECT_EQ(calls_of(gva::RandomDirectionVector, from).at(0).argf(1), static_cast<float>(0.1 + f(0x23ECAC)));
    EXPECT_EQ(load16(o + kChildAngleStep),
              static_cast<uint16_t>(static_cast<int32_t>(std::trunc((-3 + f(kOne)) * f(kAngleFactor2)))));
    EXPECT_EQ(f(o + kChildSize), 2.5f);
    EXPECT_EQ(load32(o + kChildFrame), 0x2377D8u);
}

// Copy 1 through the group tick for 80 frames of a moving group, only the 40 percent chances
// true: the emitter's children start in their own frame, copies one frame after they are made,
// and after frame 60 no emitter runs while the kind-7 copies live on.
TEST_F(FxFourFoldKitTest, CopyOneRunsFrameByFrameThroughTheGroupTick) {
    services();
    record(gva::ChancePercent, 1, [](const FxCall& c) { cpu.eax = c.argf(0) == 40.0f ? 1 : 0; });
    std::initializer_list<std::array<GuestVa, 2>> kinds{
        {0x11DC80, 0x11DD16}, {0x11DDD5, 0x11DE15}, {0x11DE5B, 0x11DEA5}, {0x11DEEB, 0x11DFEC},
        {0x11E093, 0x11E11A}, {0x11E1C1, 0x11E248}, {0x11E2EF, 0x11E3C9}, {0x11E42E, 0x11E49D}};
    const GuestVa g = kit(gva::FxPathFillEmitA, kinds, {0, 0, 0});
    put_vec(g + kGroupPos, {1, 0, 0});
    frames(g, 1);
    std::vector<GuestVa> zeros, copies;
    for (const GuestVa o : chain(g)) (load8(o + kChildKind) == 0 ? zeros : copies).push_back(o);
    ASSERT_EQ(zeros.size(), 5u);
    for (const GuestVa o : zeros) {
        EXPECT_EQ(load16(o + kChildAge), 1u);
        EXPECT_EQ(load32(o + kChildFrame), 0x2375BCu);
    }
    ASSERT_EQ(copies.size(), 20u);
    for (const GuestVa o : copies) {
        EXPECT_EQ(load16(o + kChildAge), 0u);
        EXPECT_EQ(load32(o + kChildFrame), 0x2375BCu);  // the record of the kind-0 start that made it
    }
    frames(g, 1);
    for (const GuestVa o : copies) EXPECT_EQ(load16(o + kChildAge), 1u);
    EXPECT_NE(load32(copies[0] + kChildFrame), 0x2375BCu);
    for (int i = 2; i < 80; ++i) {
        put_vec(g + kGroupPos, {static_cast<float>(i), 0, 0});
        frames(g, 1);
    }
    EXPECT_EQ(calls_of(gva::GetEffectWorldPos).size(), 60u);
    EXPECT_EQ(load16(g + kGroupFlags) & kFlagActive, 0u);
    size_t sevens = 0;
    for (const GuestVa o : chain(g)) {
        EXPECT_EQ(load8(o + kChildKind), 7u);
        sevens += load8(o + kChildKind) == 7;
    }
    EXPECT_GT(sevens, 0u);
}

// Copy 4's kind 3: seven draws (the turn spread 1.0472, the turn, then x, y and z factors), the
// damping and then the lift; its step below the floor leaves a kind-8 mark at -12.0 (exactly
// -12.0 and NaN are not below). Its kind 4 draws its 50 percent chance only at age 8 and then
// takes two kind-7 copies.
TEST_F(FxFourFoldKitTest, TheFourthCopysKindThreeLiftsAndLeavesKindEight) {
    services();
    put_floats({0x23EE30, 0x23120C, 0x231F8C, 0x2320C4, 0x231290, 0x23ED04});
    put_words(0x237F78, 121);
    put_words(0x238170, 16);
    script_spread({0.02, 0.01, -0.02, 0.03});
    GuestVa o = faller(new_group(kFlagOwnPos), 3, 0, 0);
    size_t from = calls().size();
    run(gva::FxBiasTiltJitterLiftStart, o);
    ASSERT_EQ(order_since(from), (std::vector<GuestVa>{gva::RandomSpread, gva::RandomDirectionVector,
                                                       gva::RandomSpread, gva::RandomSpread, gva::RandomSpread}));
    EXPECT_EQ(calls()[from].argf(0), 1.0472f);
    EXPECT_EQ(calls()[from + 2].argf(0), 0.05f);
    Vec3 v;
    const double spreads[] = {0.01, -0.02, 0.03};
    for (int c = 0; c < 3; ++c) v[c] = static_cast<float>(kFallVel[c] * static_cast<float>(spreads[c] + f(0x23120C)));
    v = times(v, 0x231F8C);
    v[1] = add_f32(v[1], f(0x2320C4));
    EXPECT_EQ(get_vec(o + kChildVel), v);
    EXPECT_EQ(load32(o + kChildFrame), 0x237F68u);
    EXPECT_EQ(f(o + kChildSize), 2.5f);
    EXPECT_EQ(load32(o + kChildColour), table_word(0x237F78, 0));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const float y : {-12.5f, -12.0f, nan}) {
        SCOPED_TRACE(y);
        o = faller(new_group(kFlagOwnPos), 3, 7, y);
        from = calls().size();
        run(gva::FxGrowDampLiftFloorStep, o);
        Vec3 d = times(kFallVel, 0x231F8C);
        d[1] = add_f32(d[1], f(0x2320C4));
        EXPECT_EQ(get_vec(o + kChildVel), d);
        const std::vector<FxCall> floor = calls_of(gva::TakePoolObjectEx, from);
        const bool below = y < -12.0f;
        ASSERT_EQ(floor.size(), below ? 1u : 0u);
        if (below) {
            EXPECT_EQ(floor[0].args, (std::vector<uint32_t>{o, 8, 0xC1400000u}));
        }
        EXPECT_EQ(marked(o), below);
    }

    script_chance({1});
    for (const int16_t age : {7, 8, 9, 15}) {
        SCOPED_TRACE(age);
        o = faller(new_group(kFlagOwnPos), 4, age, 0);
        from = calls().size();
        run(gva::FxGrowDampPairSpawnAtStep, o);
        const std::vector<FxCall> chances = calls_of(gva::ChancePercent, from);
        ASSERT_EQ(chances.size(), age == 8 ? 1u : 0u);
        if (age == 8) {
            EXPECT_EQ(chances[0].argf(0), 50.0f);
            EXPECT_EQ(calls_of(gva::TakePoolObjects, from).at(0).args, (std::vector<uint32_t>{o, 7, 2}));
            const std::vector<FxCall> takes = calls_of(gva::TakePoolObject, from);
            ASSERT_EQ(takes.size(), 2u);
            EXPECT_EQ(takes[1].snapshot[kChildVel / 4], fw(times(kFallVel, 0x231F8C)[0]));
        }
        EXPECT_EQ(load32(o + kChildColour), table_word(0x238170, age));
        EXPECT_EQ(marked(o), age == 15);
    }
}

// Kind 8 stops, starts at size 5.0 with entry 0, loses the decrement each step (rounded each
// step), writes entries 1 to 60 and ends at 60; through the group tick it stays at its place and
// goes on turning by the spin it was made with.
TEST_F(FxFourFoldKitTest, TheFourthCopysFloorMarkShrinksAndKeepsTurning) {
    services();
    guest_store<float>(0x23ED78, 0.1f);
    put_words(0x2382D8, 61);
    const GuestVa g = kit(callback("emitter"), {{gva::FxFloorMarkColourStart, gva::FxShrinkColourAgeStep}});
    const GuestVa o = faller(g, 0, 0, -12);
    store16(o + kChildAngleStep, 7);
    store32(o + kChildFrame, 0x237F68);
    float size = 5.0f;
    for (int frame = 0; frame <= 60; ++frame) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(chain(g).size(), 1u);
        frames(g, 1);
        if (frame > 0) size = size - 0.1f;
        if (frame == 60) break;
        EXPECT_EQ(f(o + kChildSize), size);
        EXPECT_EQ(load32(o + kChildColour), table_word(0x2382D8, frame));
        EXPECT_EQ(get_vec(o + kChildPos), (Vec3{4, -12, 6}));
        EXPECT_EQ(load16(o + kChildAngle), static_cast<uint16_t>(7 * (frame + 1)));
        EXPECT_EQ(load32(o + kChildFrame), 0x237F68u);
    }
    EXPECT_TRUE(chain(g).empty());
}
}  // namespace
