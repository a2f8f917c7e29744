#include <cstdint>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"

GUEST_EXTERN(FxDriftSpawnInit, 0x1123CA)
GUEST_EXTERN(FxDriftSpawnUpdate_11249F, 0x11249F)
GUEST_EXTERN(FxDriftFadeInit, 0x112558)
GUEST_EXTERN(FxDriftFadeUpdate, 0x1125CB)
GUEST_EXTERN(FxDriftTrioInit_11157D, 0x11157D)
GUEST_EXTERN(FxDriftTrioInit_11173B, 0x11173B)
GUEST_EXTERN(FxDriftTrioInit_1118F9, 0x1118F9)
GUEST_EXTERN(FxDriftTrioUpdate_111665, 0x111665)
GUEST_EXTERN(FxDriftTrioUpdate_111823, 0x111823)
GUEST_EXTERN(FxDriftTrioUpdate_1119E1, 0x1119E1)
GUEST_EXTERN(FxTrailEmitterInit, 0x1121F5)
GUEST_EXTERN(FxTrailEmitterUpdate, 0x1122F5)

using namespace effects;
using namespace effects_test;
using fx_test::add_f32;
using fx_test::FxCall;
using fx_test::mul_f32;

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
        put_floats({0x23ECE4, 0x2312D4, 0x23ECD8, 0x23ECE0, 0x23ECE8, 0x23120C, 0x231F74, 0x2313EC, 0x23ECDC});
        put_floats({0x23ED10, 0x232274, 0x231238, 0x231FCC, 0x23EC90});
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

// The drift trio's three instances: drag, colour table and x drift.
struct Trio {
    GuestVa init, update, drag, colours, drift;
};
const Trio kTrios[] = {
    {gva::FxDriftTrioInit_11157D, gva::FxDriftTrioUpdate_111665, 0x232090, 0x232FA8, 0x23ECD8},
    {gva::FxDriftTrioInit_11173B, gva::FxDriftTrioUpdate_111823, 0x23ECE4, 0x2330C8, 0x23ECE0},
    {gva::FxDriftTrioInit_1118F9, gva::FxDriftTrioUpdate_1119E1, 0x2312D4, 0x2331E8, 0x23ECE8},
};

// The trio's init: the turn by exactly 1.39626 with no spread drawn for it (the vector as it
// came), the drag and the second factor, colour entry 0, size 2.5, the strip's first record, the
// spin from one spread of 6.0 about the bias, the x drift last.
TEST_F(FxDriftParticlesTest, TheTrioInitsTurnByAFixedAngleThenScaleLookSpinAndDrift) {
    record(gva::RandomDirectionVector, 2, {}, {0});
    for (const Trio& m : kTrios) {
        SCOPED_TRACE(testing::Message() << std::hex << m.init);
        put_words(m.colours, 71);
        script_spread({-2.75});
        const GuestVa c = drifter(0);
        const size_t before = calls().size();
        run(m.init, c);
        std::vector<GuestVa> draws;
        for (const GuestVa va : order_since(before))
            if (va == gva::RandomDirectionVector || va == gva::RandomSpread) draws.push_back(va);
        EXPECT_EQ(draws, (std::vector<GuestVa>{gva::RandomDirectionVector, gva::RandomSpread}));
        const std::vector<FxCall> turns = calls_of(gva::RandomDirectionVector, before);
        ASSERT_EQ(turns.size(), 1u);
        EXPECT_EQ(turns[0].args[0], c + kChildVel);
        EXPECT_EQ(turns[0].argf(1), 1.39626f);
        EXPECT_EQ(turns[0].vecs.at(0), kMoving);
        EXPECT_EQ(calls_of(gva::RandomSpread, before).at(0).argf(0), 6.0f);
        Vec3 v = times(times(kMoving, m.drag), 0x23120C);
        v[0] = add_f32(v[0], title_float(m.drift));
        EXPECT_EQ(get_vec(c + kChildVel), v);
        EXPECT_EQ(load32(c + kChildColour), table_word(m.colours, 0));
        EXPECT_EQ(load32(c + kChildSize), fw(2.5f));
        EXPECT_EQ(load32(c + kChildFrame), 0x231540u);
        const auto spin = static_cast<int32_t>((-2.75 + title_float(0x231F74)) * title_float(0x2313EC));
        EXPECT_EQ(load16(c + kChildAngleStep), static_cast<uint16_t>(spin));
    }
}

// The trio's update over a life: drag, colour of the age, growth, record (a / 8) & 7 (the first
// again from 64 to 70), x drift; one 75 percent chance at 40 alone, its kind-4 copy carrying that
// call's state; at 70 every step before the mark.
TEST_F(FxDriftParticlesTest, TheTrioUpdatesCycleTheirStripAndMayCopyOnceAtForty) {
    script_chance({1});
    for (const Trio& m : kTrios) {
        SCOPED_TRACE(testing::Message() << std::hex << m.update);
        put_words(m.colours, 71);
        const GuestVa c = drifter(1);
        const size_t life = calls().size();
        for (int16_t a = 1; a <= 70; ++a) {
            store16(c + kChildAge, static_cast<uint16_t>(a));
            std::vector<uint32_t> want = record_words(c);
            Vec3 v = times(get_vec(c + kChildVel), m.drag);
            v[0] = add_f32(v[0], title_float(m.drift));
            for (unsigned i = 0; i < 3; ++i) want.at(kChildVel / 4 + i) = fw(v[i]);
            want.at(kChildColour / 4) = table_word(m.colours, a);
            want.at(kChildSize / 4) = fw(add_f32(guest_load<float>(c + kChildSize), title_float(0x23ECDC)));
            want.at(kChildFrame / 4) = 0x231540 + 16 * ((a / 8) & 7);
            const size_t before = calls().size();
            run(m.update, c);
            const std::vector<FxCall> takes = calls_of(gva::TakePoolObject, before);
            if (a == 40) {
                ASSERT_EQ(calls_of(gva::ChancePercent, before).at(0).argf(0), 75.0f);
                ASSERT_EQ(takes.size(), 1u);
                EXPECT_EQ(takes[0].args, (std::vector<uint32_t>{c, 4}));
                EXPECT_EQ(std::vector<uint32_t>(takes[0].snapshot.begin(), takes[0].snapshot.begin() + 15), want);
            } else {
                ASSERT_TRUE(takes.empty()) << a;
            }
            if (a == 70) want.at(kChildMark / 4) = load32(c + (kChildMark & ~3u));
            ASSERT_EQ(record_words(c), want) << a;
            ASSERT_EQ(marked(c), a == 70) << a;
            if (a >= 64) {
                ASSERT_EQ(load32(c + kChildFrame), 0x231540u) << a;
            }
        }
        EXPECT_EQ(calls_of(gva::ChancePercent, life).size(), 1u);
        EXPECT_EQ(order().back(), gva::SetPoolObjectFlag38);
    }
}

// The trail emitter's init: colour entry 0, the turn by F[0x23ED10] + a spread of 5 degrees, size
// 1.5 and its record, the two scales and the first x drift, five kind-4 copies carrying that, the
// second x drift after them.
TEST_F(FxDriftParticlesTest, TheTrailEmitterInitCopiesBetweenItsTwoDrifts) {
    put_words(0x233470, 21);
    script_spread({0.015625});
    record(gva::RandomDirectionVector, 2, {}, {0});
    const GuestVa c = drifter(0);
    const GuestVa g = load32(kCurrentGroup);
    const size_t before = calls().size();
    run(gva::FxTrailEmitterInit, c);
    EXPECT_EQ(calls_of(gva::RandomSpread, before).at(0).argf(0), 0.0872664f);
    const std::vector<FxCall> turns = calls_of(gva::RandomDirectionVector, before);
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns[0].argf(1), static_cast<float>(0.015625 + title_float(0x23ED10)));
    EXPECT_EQ(turns[0].vecs.at(0), kMoving);
    Vec3 first = times(times(kMoving, 0x232274), 0x232090);
    first[0] = add_f32(first[0], title_float(0x231238));
    const std::vector<FxCall> takes = calls_of(gva::TakePoolObjects, before);
    ASSERT_EQ(takes.size(), 1u);
    EXPECT_EQ(takes[0].args, (std::vector<uint32_t>{c, 4, 5}));
    for (const GuestVa k : of_kind(g, 4)) EXPECT_EQ(get_vec(k + kChildVel), first);
    EXPECT_EQ(of_kind(g, 4).size(), 5u);
    Vec3 last = first;
    last[0] = add_f32(last[0], title_float(0x231FCC));
    EXPECT_EQ(get_vec(c + kChildVel), last);
    EXPECT_EQ(load32(c + kChildColour), table_word(0x233470, 0));
    EXPECT_EQ(load32(c + kChildSize), fw(1.5f));
    EXPECT_EQ(load32(c + kChildFrame), 0x2334C4u);
}

// The trail emitter's update over a life: five kind-4 copies every call, at 15 then one of kind 5
// and one of kind 1 (seven, in that order), the mark at 20 after that call's copies and its
// colour entry 20; 105 trail copies with the init's.
TEST_F(FxDriftParticlesTest, TheTrailEmitterLeavesFiveCopiesEveryFrame) {
    put_words(0x233470, 21);
    const GuestVa c = drifter(0);
    const GuestVa g = load32(kCurrentGroup);
    run(gva::FxTrailEmitterInit, c);
    for (int16_t a = 1; a <= 20; ++a) {
        store16(c + kChildAge, static_cast<uint16_t>(a));
        Vec3 v = times(get_vec(c + kChildVel), 0x232090);
        v[0] = add_f32(v[0], title_float(0x231238));
        const float size = add_f32(guest_load<float>(c + kChildSize), title_float(0x23EC90));
        const size_t before = calls().size();
        run(gva::FxTrailEmitterUpdate, c);
        ASSERT_EQ(get_vec(c + kChildVel), v) << a;
        ASSERT_EQ(load32(c + kChildSize), fw(size)) << a;
        ASSERT_EQ(load32(c + kChildColour), table_word(0x233470, a)) << a;
        std::vector<std::vector<uint32_t>> takes;
        for (const FxCall& t : calls_of(gva::TakePoolObjects, before)) takes.push_back({t.args[1], t.args[2]});
        for (const FxCall& t : calls_of(gva::TakePoolObject, before))
            if (t.return_va == gva::FxTrailEmitterUpdate) takes.push_back({t.args[1]});
        std::vector<std::vector<uint32_t>> want{{4, 5}};
        if (a == 15) want = {{4, 5}, {5}, {1}};
        ASSERT_EQ(takes, want) << a;
        if (a == 15) {
            std::vector<GuestVa> callees;
            for (size_t i = before; i < calls().size(); ++i)
                if (calls()[i].return_va == gva::FxTrailEmitterUpdate) callees.push_back(calls()[i].va);
            EXPECT_EQ(callees, (std::vector<GuestVa>{gva::TakePoolObjects, gva::TakePoolObject, gva::TakePoolObject}));
        }
        ASSERT_EQ(marked(c), a == 20) << a;
    }
    EXPECT_EQ(order().back(), gva::SetPoolObjectFlag38);
    EXPECT_EQ(of_kind(g, 4).size(), 105u);
    EXPECT_EQ(of_kind(g, 5).size(), 1u);
    EXPECT_EQ(of_kind(g, 1).size(), 1u);
}
}  // namespace
