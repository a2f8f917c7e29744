// Sprites that move themselves besides their velocity: every sway, wobble and swirl against a
// reference that rounds where the routine stores, under both precision controls; then each family
// over its life: the animated sprite's chances, the even-frame sways and their strips, the rising
// wobble and cone inits, the sway and spray particles, the puffs, the trail head, the swirl and the
// side kick; and one sway effect through the group tick.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"

GUEST_EXTERN(FxAnimSpriteInit, 0x110E9E)
GUEST_EXTERN(FxAnimSpriteSpawnUpdate, 0x110F20)
GUEST_EXTERN(FxSwayInitLift_110FED, 0x110FED)
GUEST_EXTERN(FxSwayInitLift_1112DC, 0x1112DC)
GUEST_EXTERN(FxSwayInitDrift, 0x111163)
GUEST_EXTERN(FxSwayEvenFrameUpdate_1110AB, 0x1110AB)
GUEST_EXTERN(FxSwayEvenFrameUpdate_11139A, 0x11139A)
GUEST_EXTERN(FxSwayEvenFrameUpdate_111221, 0x111221)
GUEST_EXTERN(FxRiseWobbleInit, 0x111AB7)
GUEST_EXTERN(FxRiseWobbleUpdate_111B62, 0x111B62)
GUEST_EXTERN(FxRiseWobbleUpdate_111FBD, 0x111FBD)
GUEST_EXTERN(FxConeScatterInit_111C50, 0x111C50)
GUEST_EXTERN(FxConeScatterInit_1120AB, 0x1120AB)
GUEST_EXTERN(FxWobbleInit, 0x11289C)
GUEST_EXTERN(FxWobbleUpdate, 0x11297A)
GUEST_EXTERN(FxRandomSprayInit, 0x112A6D)
GUEST_EXTERN(FxRandomSprayUpdate, 0x112AEA)
GUEST_EXTERN(FxDriftPuffInit, 0x1146E1)
GUEST_EXTERN(FxDriftPuffUpdate, 0x1147E1)
GUEST_EXTERN(FxTrailHeadInit, 0x114C88)
GUEST_EXTERN(FxWobbleTrailUpdate, 0x114DD5)
GUEST_EXTERN(FxRiseInit, 0x114EB4)
GUEST_EXTERN(FxSwirlUpdate, 0x114F5A)
GUEST_EXTERN(FxPerpendicularKickInit, 0x115593)
GUEST_EXTERN(FxDampedFadeUpdate, 0x11563F)
GUEST_EXTERN(FxSingleSpawnGroup, 0x11265F)

using namespace effects;
using namespace effects_test;
using fx_test::add_f32;
using fx_test::FxCall;
using fx_test::kFallVel;
using fx_test::mul_f32;

namespace {
constexpr GuestVa kSpinScale = 0x2313EC;
constexpr uint32_t kStrip = 0x231640;
constexpr Vec3 kStart{4, 5, 6};  // where faller() puts a child (at y 5)

// A sway term: the axis it moves and its factors on the sine and on the cosine (0: none).
struct Term {
    int axis;
    GuestVa on_sine, on_cosine;
};
struct Sway {
    GuestVa va, rate;
    std::vector<Term> terms;
    // What the routine's other steps make of the velocity (the sway leaves it alone).
    std::function<Vec3(Vec3)> velocity;
};

class FxSwayWobbleTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        kit_services(real);
        std::vector<GuestVa> floats;
        for (GuestVa a = 0x23EC80; a < 0x23EDC0; a += 4) floats.push_back(a);
        for (const GuestVa a : floats) guest_store<float>(a, title_float(a));
        put_floats({0x2311DC, 0x231F48, 0x231FC0, 0x23120C, 0x2320E8, 0x232020, 0x23229C, 0x231AD0, 0x2311C8,
                    0x231F74, 0x232568, 0x2312D4, 0x2320CC, 0x2313D8, 0x231FA4});
        for (const GuestVa a : {0x232964u, 0x233314u, 0x233370u, 0x233430u}) put_words(a, 1);
        for (const GuestVa a : {0x232990u, 0x232B28u, 0x232E00u, 0x233DF8u}) put_words(a, 181);
        put_words(0x233698, 19);
        put_words(0x2336E8, 21);
        put_words(0x2342A4, 4);
        put_words(0x2342C4, 11);
        put_words(0x234460, 46);
        put_bytes(0x232968, 33);
        put_bytes(0x233318, 81);
        put_bytes(0x2333D8, 81);
        group = new_group(kFlagOwnPos);
    }
    static uint16_t spin(double spread, GuestVa bias) {
        return static_cast<uint16_t>(static_cast<int32_t>(std::trunc((spread + f(bias)) * f(kSpinScale))));
    }
    fx_test::Real real = fx_test::kScripted;
    GuestVa group = 0;
};

// The reference: each product and sum rounded to a float under the single precision control, kept
// in a double under the double one, the field's sum rounded at its store.
float sway_ref(float x, double s, double c, const Term& t, bool single) {
    const auto r = [single](double v) { return single ? static_cast<double>(static_cast<float>(v)) : v; };
    double sum = 0;
    bool first = true;
    for (const auto& [k, v] : {std::pair{t.on_sine, s}, std::pair{t.on_cosine, c}}) {
        if (k == 0) continue;
        const double p = r(v * static_cast<double>(guest_load<float>(k)));
        sum = first ? p : r(sum + p);
        first = false;
    }
    return static_cast<float>(sum + x);
}

Vec3 damped(Vec3 v, GuestVa k) {
    for (float& x : v) x = mul_f32(x, guest_load<float>(k));
    return v;
}
Vec3 lifted(Vec3 v, GuestVa k) {
    v[1] = add_f32(v[1], guest_load<float>(k));
    return v;
}

const std::vector<Sway>& sways() {
    static const std::vector<Sway> all = {
        {gva::FxSwayEvenFrameUpdate_1110AB, 0x23ECB4, {{0, 0x23ECB0, 0}, {1, 0, 0x23ECA8}}, [](Vec3 v) { return v; }},
        {gva::FxSwayEvenFrameUpdate_11139A, 0x23ECD4, {{0, 0x23ECC0, 0}, {1, 0, 0x23ECCC}}, [](Vec3 v) { return v; }},
        {gva::FxSwayEvenFrameUpdate_111221, 0x23ECB4, {{0, 0x23ECC4, 0}, {1, 0x23ECC0, 0}}, [](Vec3 v) { return v; }},
        {gva::FxRiseWobbleUpdate_111B62,
         0x23ECF8,
         {{0, 0x23ECF0, 0}, {1, 0, 0x23ECF0}, {2, 0x23ECF0, 0}},
         [](Vec3 v) { return lifted(damped(v, 0x23ECF4), 0x23ECEC); }},
        {gva::FxRiseWobbleUpdate_111FBD,
         0x23ECF8,
         {{0, 0x23ECF0, 0}, {1, 0, 0x23ECF0}, {2, 0x23ECF0, 0}},
         [](Vec3 v) { return lifted(damped(v, 0x23ED08), 0x23EC8C); }},
        {gva::FxWobbleUpdate,
         0x23ED2C,
         {{0, 0x23ED28, 0x23ECD4}, {1, 0x23ECD4, 0x23ED24}},
         [](Vec3 v) { return lifted(v, 0x23ED20); }},
        {gva::FxWobbleTrailUpdate, 0x23EDAC, {{0, 0x23EDAC, 0}, {1, 0, 0x23EDA8}}, [](Vec3 v) { return damped(v, 0x2312D4); }},
        {gva::FxSwirlUpdate,
         0x23ED50,
         {{0, 0x23EDB4, 0}, {1, 0, 0x23ED50}, {2, 0x23ED50, 0}},
         [](Vec3 v) { return damped(v, 0x2312D4); }},
    };
    return all;
}

// --- Every sway ----------------------------------------------------------------------------------

// The angle is the age converted exactly times the title rate, passed as a float; the sine and
// cosine terms move the position as the reference rounds them; the velocity only takes the
// routine's other steps.
TEST_F(FxSwayWobbleTest, EverySwayMovesThePositionAsTheReferenceRoundsIt) {
    for (const Sway& m : sways()) {
        for (const uint16_t pc : {kPcDouble, kPcSingle}) {
            SCOPED_TRACE(testing::Message() << std::hex << m.va << std::dec << " pc " << pc);
            script_sin_cos({{0.3826834261417389, -0.9238795042037964}});  // floats
            const GuestVa o = faller(group, 0, 2, 5);
            const size_t from = calls().size();
            cpu.x87_control = pc;
            run(m.va, o);
            cpu.x87_control = kPcDouble;
            const std::vector<FxCall> sc = calls_of(gva::SinCosScaled, from);
            ASSERT_EQ(sc.size(), 1u);
            EXPECT_EQ(sc[0].argf(0), static_cast<float>(2.0 * f(m.rate)));
            Vec3 pos = kStart;
            for (const Term& t : m.terms)
                pos[t.axis] = sway_ref(kStart[t.axis], 0.3826834261417389, -0.9238795042037964, t, pc == kPcSingle);
            EXPECT_EQ(get_vec(o + kChildPos), pos);
            if (pc == kPcDouble) {
                EXPECT_EQ(get_vec(o + kChildVel), m.velocity(kFallVel));
            }
        }
    }
}

// --- The animated sprite -------------------------------------------------------------------------

// The init: spin spread, the scatter's spread and turn; size 11.25, colour, record 0, the x offset.
// The update: two independent 25 percent chances at age 2 (kind 1, then kind 3), one of 33 percent
// at 16 (kind 2), none at other ages; at 32 it grows, writes alpha entry 32 and record 16, marks.
TEST_F(FxSwayWobbleTest, TheAnimatedSpriteSpawnsByChanceAtAges2And16) {
    script_spread({-1.5, 0.03125});
    GuestVa o = faller(group, 0, 0, 5);
    size_t from = calls().size();
    run(gva::FxAnimSpriteInit, o);
    EXPECT_EQ(draws_since(from).size(), 0u);
    std::vector<GuestVa> seen = order_since(from);
    EXPECT_EQ(seen, (std::vector<GuestVa>{gva::RandomSpread, gva::RandomSpread, gva::RandomDirectionVector}));
    EXPECT_EQ(calls()[from].argf(0), 4.0f);
    EXPECT_EQ(calls()[from + 1].argf(0), 0.0872664f);
    EXPECT_EQ(calls()[from + 2].argf(1), static_cast<float>(0.03125 + f(0x23ECA0)));
    EXPECT_EQ(load16(o + kChildAngleStep), spin(-1.5, 0x2311DC));
    EXPECT_EQ(f(o + kChildSize), 11.25f);
    EXPECT_EQ(load32(o + kChildColour), table_word(0x232964, 0));
    EXPECT_EQ(load32(o + kChildFrame), kStrip);
    EXPECT_EQ(f(o + kChildVel), add_f32(kFallVel[0], f(0x231F48)));

    const struct {
        int16_t age;
        std::vector<uint32_t> chance;
        std::vector<float> drawn;
        std::vector<uint32_t> kinds;
    } cases[] = {{2, {1, 1}, {25, 25}, {1, 3}}, {2, {0, 1}, {25, 25}, {3}}, {2, {1, 0}, {25, 25}, {1}},
                 {2, {0, 0}, {25, 25}, {}},     {16, {1}, {33}, {2}},        {16, {0}, {33}, {}},
                 {1, {1}, {}, {}},              {3, {1}, {}, {}},            {32, {1}, {}, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        script_chance(c.chance);
        o = faller(group, 0, c.age, 5);
        from = calls().size();
        run(gva::FxAnimSpriteSpawnUpdate, o);
        std::vector<float> drawn;
        for (const FxCall& k : calls_of(gva::ChancePercent, from)) drawn.push_back(k.argf(0));
        EXPECT_EQ(drawn, c.drawn);
        std::vector<uint32_t> kinds;
        for (const FxCall& k : calls_of(gva::TakePoolObject, from)) kinds.push_back(k.args[1]);
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(f(o + kChildSize), add_f32(fx_test::kFallSize, f(0x23ECA4)));
        EXPECT_EQ(load8(o + kChildColour + 3), table_byte(0x232968, c.age));
        EXPECT_EQ(load32(o + kChildFrame), kStrip + 16u * ((c.age / 2) & 31));
        EXPECT_EQ(marked(o), c.age == 32);
    }
}

// --- The even-frame sways ------------------------------------------------------------------------

// The inits: spin, size, the scatter, colour, (lift), record 0, the scale, (x drift), as a table.
TEST_F(FxSwayWobbleTest, TheSwayInitsScatterColourAndScale) {
    const struct {
        GuestVa va;
        float size, scatter;
        GuestVa base, colour, lift, scale, drift;
    } members[] = {{gva::FxSwayInitLift_110FED, 3.75f, 0.0872664f, 0x23ECAC, 0x232990, 0x23ECA8, 0x231FC0, 0},
                   {gva::FxSwayInitLift_1112DC, 20.0f, 1.39626f, 0x23ECD0, 0x232E00, 0x23ECCC, 0x23120C, 0},
                   {gva::FxSwayInitDrift, 20.0f, 0.0872664f, 0x23ECBC, 0x232B28, 0, 0x23120C, 0x2320E8}};
    for (const auto& m : members) {
        SCOPED_TRACE(testing::Message() << std::hex << m.va);
        script_spread({2.5, -0.0625});
        const GuestVa o = faller(group, 0, 0, 5);
        const size_t from = calls().size();
        run(m.va, o);
        EXPECT_EQ(order_since(from), (std::vector<GuestVa>{gva::RandomSpread, gva::RandomSpread, gva::RandomDirectionVector}));
        EXPECT_EQ(calls()[from].argf(0), 4.0f);
        EXPECT_EQ(calls()[from + 1].argf(0), m.scatter);
        EXPECT_EQ(calls()[from + 2].argf(1), static_cast<float>(-0.0625 + f(m.base)));
        EXPECT_EQ(load16(o + kChildAngleStep), spin(2.5, 0x2311DC));
        EXPECT_EQ(f(o + kChildSize), m.size);
        EXPECT_EQ(load32(o + kChildColour), table_word(m.colour, 0));
        EXPECT_EQ(load32(o + kChildFrame), kStrip);
        EXPECT_EQ(f(o + kChildPos + 4), m.lift != 0 ? add_f32(5, f(m.lift)) : 5.0f);
        Vec3 v = damped(kFallVel, m.scale);
        if (m.drift != 0) v[0] = add_f32(v[0], f(m.drift));
        EXPECT_EQ(get_vec(o + kChildVel), v);
    }
}

// The updates over their lives: odd ages change nothing (the limit test neither); even ones grow,
// colour by age and step the strip (age / step) & 31, the last record shown 25 at 100 or 22 at 180.
TEST_F(FxSwayWobbleTest, TheEvenFrameSwaysActOnEvenAgesToTheirLimits) {
    const struct {
        GuestVa va, growth, colours;
        int32_t step;
        int16_t limit;
        uint32_t last_record;
    } members[] = {{gva::FxSwayEvenFrameUpdate_1110AB, 0x23ECB8, 0x232990, 4, 100, 25},
                   {gva::FxSwayEvenFrameUpdate_11139A, 0x232020, 0x232E00, 4, 100, 25},
                   {gva::FxSwayEvenFrameUpdate_111221, 0x23ECC8, 0x232B28, 8, 180, 22}};
    for (const auto& m : members) {
        SCOPED_TRACE(testing::Message() << std::hex << m.va);
        const GuestVa o = faller(group, 0, 1, 5);
        float size = fx_test::kFallSize;
        int16_t removed = -1;
        for (int16_t age = 1; age <= 200 && removed < 0; ++age) {
            store16(o + kChildAge, static_cast<uint16_t>(age));
            const std::vector<uint32_t> before = record_words(o);
            const size_t from = calls().size();
            run(m.va, o);
            if (age & 1) {
                EXPECT_EQ(record_words(o), before) << age;
                EXPECT_TRUE(order_since(from).empty()) << age;
                continue;
            }
            size = add_f32(size, f(m.growth));
            EXPECT_EQ(f(o + kChildSize), size) << age;
            EXPECT_EQ(load32(o + kChildColour), table_word(m.colours, age)) << age;
            EXPECT_EQ(load32(o + kChildFrame), kStrip + 16u * ((age / m.step) & 31)) << age;
            if (marked(o)) removed = age;
        }
        EXPECT_EQ(removed, m.limit);
        EXPECT_EQ(load32(o + kChildFrame), kStrip + 16 * m.last_record);
    }
}

// --- The rising wobble and the cone inits --------------------------------------------------------

// The rising init and both cone inits make four title draws each (a spread and the turn's three),
// no chance and no copy; the update draws nothing, writes alpha entry a and the growth, and marks
// at 80 after all its steps.
TEST_F(FxSwayWobbleTest, TheRiseWobbleAndConeInitsDrawFourAndTheUpdateNone) {
    script_spread({0.125});
    const struct {
        GuestVa va, base, scale, colour;
        float scatter, size;
        uint32_t record;
    } inits[] = {{gva::FxRiseWobbleInit, 0x23ECAC, 0x23ECF4, 0x233314, 0.436332f, 7.5f, 0x233304},
                 {gva::FxConeScatterInit_111C50, 0x23ED00, 0x231FC0, 0x233370, 0.855211f, 7.5f, 0x231540},
                 {gva::FxConeScatterInit_1120AB, 0x23ED00, 0x231FC0, 0x233430, 0.855211f, 7.5f, 0x231540}};
    for (const auto& m : inits) {
        SCOPED_TRACE(testing::Message() << std::hex << m.va);
        const GuestVa o = faller(group, 0, 0, 5);
        const size_t from = calls().size();
        run(m.va, o);
        EXPECT_EQ(order_since(from), (std::vector<GuestVa>{gva::RandomSpread, gva::RandomDirectionVector}));
        EXPECT_EQ(calls()[from].argf(0), m.scatter);
        EXPECT_EQ(calls()[from + 1].argf(1), static_cast<float>(0.125 + f(m.base)));
        EXPECT_EQ(load32(o + kChildColour), table_word(m.colour, 0));
        EXPECT_EQ(f(o + kChildSize), m.size);
        EXPECT_EQ(load32(o + kChildFrame), m.record);
        const bool rise = m.va == gva::FxRiseWobbleInit;
        EXPECT_EQ(get_vec(o + kChildVel), rise ? lifted(damped(kFallVel, m.scale), 0x23ECEC) : damped(kFallVel, m.scale));
        EXPECT_EQ(f(o + kChildPos + 4), rise ? add_f32(5, f(0x23ECF0)) : 5.0f);
    }
    const struct {
        GuestVa va, alpha, growth;
    } updates[] = {{gva::FxRiseWobbleUpdate_111B62, 0x233318, 0x23ECFC}, {gva::FxRiseWobbleUpdate_111FBD, 0x2333D8, 0x23ED0C}};
    for (const auto& m : updates) {
        SCOPED_TRACE(testing::Message() << std::hex << m.va);
        for (const int16_t age : {1, 79, 80}) {
            const GuestVa o = faller(group, 0, age, 5);
            const size_t from = calls().size();
            run(m.va, o);
            EXPECT_EQ(load8(o + kChildColour + 3), table_byte(m.alpha, age));
            EXPECT_EQ(f(o + kChildSize), add_f32(fx_test::kFallSize, f(m.growth)));
            std::vector<GuestVa> expected{gva::SinCosScaled};
            if (age >= 80) expected.push_back(gva::SetPoolObjectFlag38);
            EXPECT_EQ(order_since(from), expected);
        }
    }
}

// --- The sway and spray particles ----------------------------------------------------------------

// The sway init's order: record, factor, size 2.8, colour, the 11 percent chance and 25 kind-3
// copies, the angle from one NextRandom, the full-turn spread and its turn, the two offsets (the
// update's sway at angle 0), the lift.
TEST_F(FxSwayWobbleTest, TheSwayInitBurstsByChanceThenTurns) {
    script_chance({1});
    script_next_random({0x7ABC});
    script_spread({0.75});
    const GuestVa o = faller(group, 0, 0, 5);
    const size_t from = calls().size();
    run(gva::FxWobbleInit, o);
    const std::vector<GuestVa> seen = order_since(from);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], gva::ChancePercent);
    EXPECT_EQ(seen[1], gva::TakePoolObjects);
    EXPECT_EQ(std::vector<GuestVa>(seen.end() - 3, seen.end()),
              (std::vector<GuestVa>{gva::NextRandom, gva::RandomSpread, gva::RandomDirectionVector}));
    EXPECT_EQ(calls()[from].argf(0), 11.0f);
    EXPECT_EQ(calls()[from + 1].args, (std::vector<uint32_t>{o, 3, 25}));
    const FxCall& burst = calls()[from + 1];
    EXPECT_EQ(burst.snapshot[kChildFrame / 4], kStrip);
    EXPECT_EQ(burst.snapshot[kChildSize / 4], fw(2.8f));
    EXPECT_EQ(burst.snapshot[kChildColour / 4], table_word(0x233698, 0));
    EXPECT_EQ(burst.snapshot[kChildVel / 4], fw(mul_f32(kFallVel[0], f(0x23229C))));
    EXPECT_EQ(burst.snapshot[kChildAngle / 4] & 0xFFFF, 0u);
    EXPECT_EQ(calls_of(gva::RandomSpread, from)[0].argf(0), 6.28319f);
    EXPECT_EQ(calls_of(gva::RandomDirectionVector, from)[0].argf(1), 0.75f);
    EXPECT_EQ(load16(o + kChildAngle), 0x7ABCu);
    const Term x{0, 0x23ED28, 0x23ECD4}, y{1, 0x23ECD4, 0x23ED24};
    EXPECT_EQ(f(o + kChildPos), sway_ref(4, 0, 1, x, false));
    EXPECT_EQ(f(o + kChildPos + 4), sway_ref(5, 0, 1, y, false));
    EXPECT_EQ(get_vec(o + kChildVel), lifted(damped(kFallVel, 0x23229C), 0x23ED20));
}

// The sway update tries its burst in every call (several in one life), strip record age & 31, the
// end at 18; the spray's start and step, the end at 20, no draw in its step.
TEST_F(FxSwayWobbleTest, TheSwayBurstsInEveryCallAndTheSprayEndsAt20) {
    script_chance({1, 0, 1});
    const fx_test::Life sway = life(0, gva::FxWobbleInit, gva::FxWobbleUpdate);
    EXPECT_EQ(sway.removed_at, 18);
    EXPECT_EQ(sway.spawning.size(), 19u);
    EXPECT_EQ(calls_of(gva::ChancePercent).size(), 19u);
    EXPECT_EQ(calls_of(gva::TakePoolObjects).size(), 18u);  // all but the second call's
    const fx_test::Life spray = life(0, gva::FxRandomSprayInit, gva::FxRandomSprayUpdate);
    EXPECT_EQ(spray.removed_at, 20);
    EXPECT_TRUE(spray.spawning.empty());
    for (const int16_t age : {1, 17, 20}) {
        const GuestVa o = faller(group, 0, age, 5);
        const size_t from = calls().size();
        run(gva::FxRandomSprayUpdate, o);
        EXPECT_EQ(load32(o + kChildFrame), kStrip + 16u * (age & 31));
        EXPECT_EQ(f(o + kChildSize), fx_test::kFallSize - f(0x23ECE0));
        EXPECT_EQ(load32(o + kChildColour), table_word(0x2336E8, age));
        EXPECT_EQ(order_since(from).size(), age >= 20 ? 1u : 0u);
        const int16_t sway_age = std::min<int16_t>(age, 18);  // the sway's colour table ends at 18
        const GuestVa w = faller(group, 0, sway_age, 5);
        run(gva::FxWobbleUpdate, w);
        EXPECT_EQ(load32(w + kChildFrame), kStrip + 16u * (sway_age & 31));
        EXPECT_EQ(f(w + kChildSize), fx_test::kFallSize - f(0x23ED30));
        EXPECT_EQ(load32(w + kChildColour), table_word(0x233698, sway_age));
    }
    script_spread({-0.5});
    const GuestVa o = faller(group, 0, 0, 5);
    const size_t from = calls().size();
    run(gva::FxRandomSprayInit, o);
    EXPECT_EQ(order_since(from), (std::vector<GuestVa>{gva::RandomSpread, gva::RandomDirectionVector}));
    EXPECT_EQ(calls()[from].argf(0), 6.28319f);
    EXPECT_EQ(get_vec(o + kChildVel), damped(kFallVel, 0x231AD0));
    EXPECT_EQ(f(o + kChildSize), 3.5f);
    EXPECT_EQ(load32(o + kChildColour), table_word(0x2336E8, 0));
    EXPECT_EQ(load32(o + kChildFrame), kStrip);
}

// --- The puffs -----------------------------------------------------------------------------------

// The init damps, spins, sizes 90, turns, drifts x and y, then doubles the velocity as v + v; odd
// ages change nothing; the update at 180 damps, grows, writes colour 180 and record 22, drifts and
// marks.
TEST_F(FxSwayWobbleTest, ThePuffDriftsOnEvenAgesAndEndsAt180) {
    script_spread({0.5, -0.125});
    GuestVa o = faller(group, 0, 0, 5);
    size_t from = calls().size();
    run(gva::FxDriftPuffInit, o);
    EXPECT_EQ(order_since(from), (std::vector<GuestVa>{gva::RandomSpread, gva::RandomSpread, gva::RandomDirectionVector}));
    EXPECT_EQ(calls()[from].argf(0), 1.0f);
    EXPECT_EQ(calls()[from + 1].argf(0), 0.349066f);
    EXPECT_EQ(calls()[from + 2].argf(1), static_cast<float>(-0.125 + f(0x23ECBC)));
    EXPECT_EQ(load16(o + kChildAngleStep), spin(0.5, 0x2311C8));
    EXPECT_EQ(f(o + kChildSize), 90.0f);
    EXPECT_EQ(load32(o + kChildColour), table_word(0x233DF8, 0));
    EXPECT_EQ(load32(o + kChildFrame), kStrip);
    Vec3 v = damped(kFallVel, 0x23ED08);
    v[0] = add_f32(v[0], f(0x23EC8C));
    v[1] = add_f32(v[1], f(0x23EC8C));
    for (float& x : v) x = add_f32(x, x);
    EXPECT_EQ(get_vec(o + kChildVel), v);

    for (const int16_t age : {1, 179, 178, 180}) {
        SCOPED_TRACE(age);
        o = faller(group, 0, age, 5);
        const std::vector<uint32_t> before = record_words(o);
        from = calls().size();
        run(gva::FxDriftPuffUpdate, o);
        if (age & 1) {
            EXPECT_EQ(record_words(o), before);
            EXPECT_TRUE(order_since(from).empty());
            continue;
        }
        v = damped(kFallVel, 0x23ED08);
        v[0] = add_f32(v[0], f(0x23EC8C));
        v[1] = add_f32(v[1], f(0x23EC8C));
        EXPECT_EQ(get_vec(o + kChildVel), v);
        EXPECT_EQ(f(o + kChildSize), add_f32(fx_test::kFallSize, f(0x23ED9C)));
        EXPECT_EQ(load32(o + kChildColour), table_word(0x233DF8, age));
        EXPECT_EQ(load32(o + kChildFrame), kStrip + 16u * ((age / 8) & 31));
        EXPECT_EQ(marked(o), age == 180);
    }
    EXPECT_EQ(load32(o + kChildFrame), kStrip + 16 * 22);
}

// --- The trail head, the swirl and the kick ------------------------------------------------------

// The head's clone is taken before its y raise in the init and before the wobble in each update:
// four kind-3 clones over a life that ends at age 3; the per-axis factors drawn x, y, z after the
// spin.
TEST_F(FxSwayWobbleTest, TheTrailHeadClonesItselfEveryStepBeforeMoving) {
    script_spread({1.5, 0.125, -0.25, 0.0625});
    script_sin_cos({{0.5, -0.75}});
    const fx_test::Life l = life(0, gva::FxTrailHeadInit, gva::FxWobbleTrailUpdate, 5);
    EXPECT_EQ(l.removed_at, 3);
    const std::vector<FxCall> clones = calls_of(gva::TakePoolObject);
    ASSERT_EQ(clones.size(), 4u);
    for (const FxCall& c : clones) EXPECT_EQ(c.args[1], 3u);
    EXPECT_EQ(clones[0].snapshot[kChildPos / 4 + 1], fw(5.0f));  // before the raise
    const std::vector<FxCall> spreads = calls_of(gva::RandomSpread);
    ASSERT_EQ(spreads.size(), 4u);
    EXPECT_EQ(spreads[0].argf(0), 12.0f);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(spreads[i].argf(0), 0.5f);
    // Each update's clone holds the position the previous step left, before this step's wobble.
    const GuestVa head = clones[0].args[0];
    EXPECT_EQ(clones[3].snapshot[kChildPos / 4], fw(f(head + kChildPos) - static_cast<float>(0.5 * f(0x23EDAC))));

    script_spread({1.5, 0.125, -0.25, 0.0625});
    const GuestVa o = faller(group, 0, 0, 5);
    run(gva::FxTrailHeadInit, o);
    Vec3 v = kFallVel;
    v[0] = add_f32(v[0], f(0x2311C8));
    v[1] = add_f32(v[1], f(0x232568));
    const double factors[] = {0.125, -0.25, 0.0625};
    for (int c = 0; c < 3; ++c) v[c] = static_cast<float>((factors[c] + f(0x2311C8)) * v[c]);
    EXPECT_EQ(get_vec(o + kChildVel), damped(v, 0x2312D4));
    EXPECT_EQ(load16(o + kChildAngleStep), spin(1.5, 0x231F74));
    EXPECT_EQ(f(o + kChildSize), 4.0f);
    EXPECT_EQ(f(o + kChildPos + 4), add_f32(5, f(0x23EDA8)));
}

// The rise init zeroes the velocity (four words) before its two adds; the swirl ends at 10; the fade
// at 45.
TEST_F(FxSwayWobbleTest, TheRiseStartsFromRestAndTheSwirlAndFadeEndAtTheirLimits) {
    const GuestVa o = faller(group, 0, 0, 5);
    store32(o + kChildVel + 12, 0x55555555);
    run(gva::FxRiseInit, o);
    EXPECT_EQ(get_vec(o + kChildVel), damped({f(0x2313EC), f(0x2320CC), 0}, 0x2312D4));
    EXPECT_EQ(load32(o + kChildVel + 12), 0u);
    EXPECT_EQ(f(o + kChildPos + 4), add_f32(5, f(0x23ED50)));
    EXPECT_EQ(f(o + kChildSize), 2.0f);
    EXPECT_EQ(load32(o + kChildColour), table_word(0x2342C4, 0));
    EXPECT_EQ(load32(o + kChildFrame), 0x2342B4u);
    EXPECT_EQ(life(0, gva::FxRiseInit, gva::FxSwirlUpdate).removed_at, 10);
    EXPECT_EQ(life(0, gva::FxPerpendicularKickInit, gva::FxDampedFadeUpdate).removed_at, 45);
    for (const int16_t age : {1, 10}) {
        const GuestVa s = faller(group, 0, age, 5);
        run(gva::FxSwirlUpdate, s);
        EXPECT_EQ(load32(s + kChildColour), table_word(0x2342C4, age));
        EXPECT_EQ(f(s + kChildSize), add_f32(fx_test::kFallSize, f(0x2313D8)));
        const GuestVa d = faller(group, 0, age, 5);
        run(gva::FxDampedFadeUpdate, d);
        EXPECT_EQ(load32(d + kChildColour), table_word(0x234460, age));
        EXPECT_EQ(get_vec(d + kChildVel), damped(kFallVel, 0x2312D4));
    }
}

class FxSwayWobbleRealTest : public FxSwayWobbleTest {
protected:
    void SetUp() override {
        real = fx_test::kRealRandom;
        FxSwayWobbleTest::SetUp();
    }
};

// The kick: the landed RandomCrossVec3's result (the cross product written component by component,
// then scaled to the old length), scaled, size 5, damped; a zero velocity stays zero.
TEST_F(FxSwayWobbleRealTest, TheKickTurnsTheVelocityAcrossItselfAndLeavesZeroAlone) {
    const GuestVa o = faller(group, 0, 0, 5);
    const GuestVa probe = kScratch + 0x100;
    put_vec(probe, kFallVel);
    const uint32_t seed = load32(kSeed);
    call_guest_v(gva::RandomCrossVec3, {probe});
    store32(kSeed, seed);
    run(gva::FxPerpendicularKickInit, o);
    EXPECT_EQ(get_vec(o + kChildVel), damped(damped(get_vec(probe), 0x231FA4), 0x2312D4));
    EXPECT_EQ(calls_of(gva::RandomCrossVec3).size(), 2u);
    EXPECT_EQ(f(o + kChildSize), 5.0f);
    EXPECT_EQ(load32(o + kChildColour), table_word(0x234460, 0));
    EXPECT_EQ(load32(o + kChildFrame), 0x23444Cu);

    const GuestVa still = faller(group, 0, 0, 5);
    put_vec(still + kChildVel, {0, 0, 0});
    run(gva::FxPerpendicularKickInit, still);
    EXPECT_EQ(get_vec(still + kChildVel), (Vec3{0, 0, 0}));
}

// --- Through the group tick ----------------------------------------------------------------------

// A sway child through the group tick: its init in the frame it is made, then on the odd age its
// update changes nothing while the core still moves it by its velocity; the even age sways it.
TEST_F(FxSwayWobbleTest, AnOddAgedSwayChildIsStillIntegratedByTheCore) {
    script_spread({0});
    script_sin_cos({{0.5, -0.75}});
    put_vec(0x2335CC, {1, 2, 3});
    const GuestVa g = kit(gva::FxSingleSpawnGroup,
                          {{gva::FxSwayInitLift_110FED, gva::FxSwayEvenFrameUpdate_1110AB}}, {10, 20, 30});
    frames(g, 1);
    const std::vector<GuestVa> kids = chain(g);
    ASSERT_EQ(kids.size(), 1u);
    const GuestVa o = kids[0];
    EXPECT_EQ(load16(o + kChildAge), 1u);
    EXPECT_EQ(f(o + kChildSize), 3.75f);
    const std::vector<uint32_t> after_first = record_words(o);
    const Vec3 pos = get_vec(o + kChildPos), vel = get_vec(o + kChildVel);
    const size_t from = calls().size();
    frames(g, 1);  // age 1: odd
    EXPECT_TRUE(calls_of(gva::SinCosScaled, from).empty());
    EXPECT_EQ(get_vec(o + kChildPos), (Vec3{pos[0] + vel[0], pos[1] + vel[1], pos[2] + vel[2]}));
    std::vector<uint32_t> now = record_words(o);
    EXPECT_EQ(now[kChildSize / 4], after_first[kChildSize / 4]);
    EXPECT_EQ(now[kChildColour / 4], after_first[kChildColour / 4]);
    EXPECT_EQ(now[kChildFrame / 4], after_first[kChildFrame / 4]);
    frames(g, 1);  // age 2: even
    EXPECT_EQ(calls_of(gva::SinCosScaled, from).size(), 1u);
    EXPECT_EQ(f(o + kChildSize), add_f32(3.75f, f(0x23ECB8)));
}
}  // namespace
