#include <cstdint>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_model_fixture.h"

GUEST_EXTERN(FxSplitSparkInit, 0x11599F)
GUEST_EXTERN(FxSplitSparkUpdate, 0x115A84)
GUEST_EXTERN(FxSwaySparkNoCloneInit, 0x115B3F)
GUEST_EXTERN(FxSwaySparkNoCloneUpdate, 0x115BEA)
GUEST_EXTERN(FxSwayTrailInit, 0x11631F)
GUEST_EXTERN(FxSwayTrailUpdate, 0x116413)
GUEST_EXTERN(FxSwaySparkInit_116540, 0x116540)
GUEST_EXTERN(FxSwaySparkInit_1177A6, 0x1177A6)
GUEST_EXTERN(FxSwaySparkInit_117CC8, 0x117CC8)
GUEST_EXTERN(FxSwaySparkUpdate_116646, 0x116646)
GUEST_EXTERN(FxSwaySparkUpdate_1178AC, 0x1178AC)
GUEST_EXTERN(FxSwaySparkUpdate_117DCE, 0x117DCE)
GUEST_EXTERN(FxSwayEmitterInitA, 0x117592)
GUEST_EXTERN(FxSwayEmitterUpdateA, 0x117698)
GUEST_EXTERN(FxSwayEmitterInitB, 0x1189E4)
GUEST_EXTERN(FxSwayEmitterUpdateB, 0x118AE0)
GUEST_EXTERN(FxSwayEmitterInitC, 0x118BEE)
GUEST_EXTERN(FxSwayEmitterUpdateC, 0x118CA6)

using namespace effects;
using namespace effects_test;
using fx_model::Want;
using fx_model::Words;

namespace {
constexpr uint32_t kVelY = kChildVel + 4, kPosY = kChildPos + 4, kPosZ = kChildPos + 8;
constexpr unsigned kCosY = 2, kCosZ = 4;
// The scripted answers: every spread, every chance (a success), every sine lookup. The sine is
// no float, so a sway that rounded it before use would show.
constexpr double kSpread = 0.0625, kSine = 0.1;
constexpr float kCosine = -0.5f;

class FxKitSparksTest : public FxRecordModelTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        FxRecordModelTest::SetUp();
        fake_services();
        put_floats({0x23EDD4, 0x232144, 0x23ECF4, 0x23EDD0, 0x231284, 0x23EDD8, 0x23EDDC, 0x23ED2C, 0x23ECF8, 0x231210,
                    0x23EDEC, 0x23EDF0, 0x23ED10, 0x23EE0C, 0x23ECA0, 0x23EE14, 0x23EDF4, 0x23EDF8, 0x23EE08, 0x23ED78,
                    0x231FC0, 0x23EE20, 0x23ECAC, 0x23EE24});
        for (const GuestVa t : {0x234588u, 0x234658u, 0x2348C8u, 0x2349C0u, 0x2350D0u, 0x2352A0u, 0x234FD8u, 0x2359F8u})
            put_words(t, 61);
        put_words(0x235810, 121);
        script_spread({kSpread});
        script_chance({1});
        script_sin_cos({{kSine, kCosine}});
        cpu.x87_control = GetParam() ? kPcSingle : kPcDouble;
    }
    static void sway_model(int32_t a, GuestVa rate, GuestVa amplitude, unsigned cos_axes, Words& r,
                           std::vector<Want>& w) {
        sway_call(a, rate, {amplitude, amplitude, amplitude}, cos_axes, kSine, kCosine, r, w);
    }
    static void turn_model(GuestVa o, float spread_x, GuestVa base, const Words& r, std::vector<Want>& w) {
        turn_call(o, spread_x, base, kSpread, r, w);
    }
    static void look(Words& r, GuestVa record, GuestVa colours, float size) {
        set_word(r, kChildFrame, record);
        colour(r, colours, 0);
        set_f(r, kChildSize, size);
    }
};

// Effect A's split spark: turned about F[0x23EDD4] by a spread of 10 degrees, damped twice,
// lifted, then five kind-3 copies carrying its record, colour entry 0 and size 0.1; the update's
// one chance at age 15 (five kind-4 copies), the end at 50 after entry 50. The swaying spark:
// the same turn, one damping, its record, lift and the z raise; its sway moves x and y by the
// same sine term and z by the cosine term.
TEST_P(FxKitSparksTest, EffectASplitAndSwaySparks) {
    const GuestVa split = spark();
    expect_life(
        split, gva::FxSplitSparkInit,
        [](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
            look(r, 0x234578, 0x234588, 0.1f);
            turn_model(o, 0.174533f, 0x23EDD4, r, w);
            damp(r, 0x232144);
            damp(r, 0x23ECF4);
            add(r, kVelY, 0x23EDD0);
            w.push_back(takes(o, 3, 5, r));
        },
        gva::FxSplitSparkUpdate,
        [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            colour(r, 0x234588, a);
            add(r, kChildSize, 0x23EDD8);
            damp(r, 0x23ECF4);
            add(r, kVelY, 0x23EDD0);
            if (a == 15) {
                w.push_back(chance(50.0f));
                w.push_back(takes(o, 4, 5, r));
            }
            end_at(o, a, 50, r, w);
        },
        50);
    const GuestVa sway_spark = spark();
    expect_life(
        sway_spark, gva::FxSwaySparkNoCloneInit,
        [](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
            colour(r, 0x234658, 0);
            set_f(r, kChildSize, 0.001f);
            turn_model(o, 0.174533f, 0x23EDD4, r, w);
            damp(r, 0x23ECF4);
            set_word(r, kChildFrame, 0x234724);
            add(r, kVelY, 0x231284);
            add(r, kPosZ, 0x23ECF8);
        },
        gva::FxSwaySparkNoCloneUpdate,
        [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            colour(r, 0x234658, a);
            add(r, kChildSize, 0x23EDDC);
            damp(r, 0x23ECF4);
            add(r, kVelY, 0x231284);
            sway_model(a, 0x23ED2C, 0x23ECF8, kCosZ, r, w);
            end_at(o, a, 50, r, w);
        },
        50);
}

// The swaying trail spark: damped by F[0x231210], turned by a spread of 2.61799 with no base,
// damped, lifted, one kind-4 copy, then raised (the copy keeps the old height); every update a
// kind-4 copy after the age-30 chance of five more and before the sway (x and z by the sine, y
// by the cosine); the end at 60 after all of it. 61 copies in a life plus the five, the age-30
// burst behind that frame's single copy in list order.
TEST_P(FxKitSparksTest, TheSwayingTrailSparkLeavesACopyEveryFrame) {
    const GuestVa c = spark();
    const GuestVa g = load32(kCurrentGroup);
    expect_life(
        c, gva::FxSwayTrailInit,
        [](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
            look(r, 0x2348B4, 0x2348C8, 0.1f);
            damp(r, 0x231210);
            turn_model(o, 2.61799f, 0, r, w);
            damp(r, 0x23ECF4);
            add(r, kVelY, 0x23EDD0);
            w.push_back(take(o, 4, r));
            add(r, kPosY, 0x23EDEC);
        },
        gva::FxSwayTrailUpdate,
        [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            colour(r, 0x2348C8, a);
            add(r, kChildSize, 0x23EDF0);
            damp(r, 0x23ECF4);
            add(r, kVelY, 0x23EDD0);
            if (a == 30) {
                w.push_back(chance(50.0f));
                w.push_back(takes(o, 4, 5, r));
            }
            w.push_back(take(o, 4, r));
            sway_model(a, 0x23ECF8, 0x23EDEC, kCosY, r, w);
            end_at(o, a, 60, r, w);
        },
        29);
    // Age 30: the burst, then the frame's copy, which stands first in the list.
    store16(c + kChildAge, 30);
    run(gva::FxSwayTrailUpdate, c);
    const std::vector<GuestVa> copies = of_kind(g, 4);
    ASSERT_EQ(copies.size(), 1u + 29 + 6);
    EXPECT_EQ(chain(g).front(), copies.front());
    EXPECT_EQ(load32(copies[0] + kChildSize), load32(copies[1] + kChildSize));  // the same frame
    for (int16_t a = 31; a <= 60; ++a) {
        store16(c + kChildAge, static_cast<uint16_t>(a));
        run(gva::FxSwayTrailUpdate, c);
    }
    EXPECT_EQ(of_kind(g, 4).size(), 61u + 5);
    EXPECT_TRUE(marked(c));
    EXPECT_EQ(calls_of(gva::ChancePercent).size(), 1u);
}

// The three spark pairs as one table (cone, D, R, K; table; percent): the init damps by
// F[0x23ECF4] and by K about the lift and the z raise (so K scales the lift), its chance copy
// last; the update's chance copy after the sway (x and y by the sine, z by the cosine); the end
// at 60.
TEST_P(FxKitSparksTest, TheSparkPairsSwayAndCopyByChance) {
    const struct {
        GuestVa init, update, colours;
        float cone;
        GuestVa turn, record, factor;
        float percent;
    } pairs[] = {
        {gva::FxSwaySparkInit_116540, gva::FxSwaySparkUpdate_116646, 0x2349C0, 0.349066f, 0x23ED10, 0x234AB4, 0x231210,
         35.0f},
        {gva::FxSwaySparkInit_1177A6, gva::FxSwaySparkUpdate_1178AC, 0x2350D0, 0.0349066f, 0x23EE0C, 0x2351C4, 0x232144,
         50.0f},
        {gva::FxSwaySparkInit_117CC8, gva::FxSwaySparkUpdate_117DCE, 0x2352A0, 3.49066f, 0x23ECA0, 0x235394, 0x23EE14,
         50.0f},
    };
    for (const auto& m : pairs) {
        SCOPED_TRACE(testing::Message() << std::hex << m.init);
        expect_life(
            spark(), m.init,
            [&m](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
                colour(r, m.colours, 0);
                set_f(r, kChildSize, 0.001f);
                turn_model(o, m.cone, m.turn, r, w);
                damp(r, 0x23ECF4);
                set_word(r, kChildFrame, m.record);
                add(r, kVelY, 0x23EDF4);
                add(r, kPosZ, 0x23ECF8);
                damp(r, m.factor);
                w.push_back(chance(m.percent));
                w.push_back(take(o, 4, r));
            },
            m.update,
            [&m](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
                colour(r, m.colours, a);
                add(r, kChildSize, 0x23EDF8);
                damp(r, 0x23ECF4);
                add(r, kVelY, 0x23EDF4);
                sway_model(a, 0x23ED2C, 0x23ECF8, kCosZ, r, w);
                w.push_back(chance(m.percent));
                w.push_back(take(o, 4, r));
                end_at(o, a, 60, r, w);
            },
            60);
    }
}

// The swaying emitters, each with its own order: init A copies before its y raise, init B raises
// before its copy and sets its colour last (the copy keeps the template's colour word); update A
// copies before the sway, update B after it with the previous frame's colour; C has no lift and
// sways x and y by the sine and z by the cosine; limits 60, 120, 60; each init four title draws
// then one chance.
TEST_P(FxKitSparksTest, TheSwayingEmittersKeepTheirOwnStepOrders) {
    expect_life(
        spark(), gva::FxSwayEmitterInitA,
        [](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
            set_word(r, kChildFrame, 0x234FC8);
            colour(r, 0x234FD8, 0);
            set_f(r, kChildSize, 0.1f);
            damp(r, 0x232144);
            turn_model(o, 0.0349066f, 0x23EE08, r, w);
            damp(r, 0x23ECF4);
            add(r, kVelY, 0x23EDD0);
            w.push_back(chance(50.0f));
            w.push_back(take(o, 4, r));
            add(r, kPosY, 0x23EDEC);
        },
        gva::FxSwayEmitterUpdateA,
        [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            colour(r, 0x234FD8, a);
            add(r, kChildSize, 0x23EDF0);
            damp(r, 0x23ECF4);
            add(r, kVelY, 0x23EDD0);
            w.push_back(chance(50.0f));
            w.push_back(take(o, 4, r));
            sway_model(a, 0x23ECF8, 0x23EDEC, kCosY, r, w);
            end_at(o, a, 60, r, w);
        },
        60);
    expect_life(
        spark(), gva::FxSwayEmitterInitB,
        [](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
            set_word(r, kChildFrame, 0x2357FC);
            set_f(r, kChildSize, 10.0f);
            damp(r, 0x231210);
            turn_model(o, 1.22173f, 0, r, w);
            damp(r, 0x23ECF4);
            add(r, kVelY, 0x23EDD0);
            add(r, kPosY, 0x23EDEC);
            w.push_back(chance(25.0f));
            w.push_back(take(o, 3, r));
            EXPECT_EQ(r.at(kChildColour / 4), fx_test::kKept);
            colour(r, 0x235810, 0);
        },
        gva::FxSwayEmitterUpdateB,
        [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            add(r, kChildSize, 0x23ED78);
            damp(r, 0x23ECF4);
            add(r, kVelY, 0x23EDD0);
            sway_model(a, 0x23ECF8, 0x23EDEC, kCosY, r, w);
            w.push_back(chance(25.0f));
            w.push_back(take(o, 3, r));
            colour(r, 0x235810, a);
            end_at(o, a, 120, r, w);
        },
        120);
    expect_life(
        spark(), gva::FxSwayEmitterInitC,
        [](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
            colour(r, 0x2359F8, 0);
            set_f(r, kChildSize, 2.5f);
            damp(r, 0x231FC0);
            set_word(r, kChildFrame, 0x235AEC);
            add(r, kPosZ, 0x23EE20);
            turn_model(o, 0.174533f, 0x23ECAC, r, w);
            w.push_back(chance(5.0f));
            w.push_back(take(o, 4, r));
        },
        gva::FxSwayEmitterUpdateC,
        [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            colour(r, 0x2359F8, a);
            add(r, kChildSize, 0x23ED78);
            damp(r, 0x231FC0);
            sway_model(a, 0x23EE24, 0x23EE20, kCosZ, r, w);
            w.push_back(chance(5.0f));
            w.push_back(take(o, 4, r));
            end_at(o, a, 60, r, w);
        },
        60);
}

INSTANTIATE_TEST_SUITE_P(PrecisionControl, FxKitSparksTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Single" : "Double"; });
}  // namespace
