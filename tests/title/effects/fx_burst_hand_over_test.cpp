// The trail's kinds, the wide path burst kit, the timed burst kit's second copy and the hand-over
// sprites: every kind's life against a model of the record and its calls, the burst's draws and
// placement (and the title generator after a burst against a reference), the fountain's counts,
// the fast test and the pull, the flip frames, the movement test and the hand-overs, the box
// emitter's order, and the fountain kit run through the group tick against a host model.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_model_fixture.h"

GUEST_EXTERN(FxSizeColourChanceStart, 0x121F70)
GUEST_EXTERN(FxShrinkColourChanceStep, 0x121FB4)
GUEST_EXTERN(FxSizeColourTurnStart, 0x122019)
GUEST_EXTERN(FxResizeColourStep_122064, 0x122064)
GUEST_EXTERN(FxWidePathBurstEmit, 0x1220AA)
GUEST_EXTERN(FxPullSpinStart, 0x122337)
GUEST_EXTERN(FxPullFloorStep, 0x1224AC)
GUEST_EXTERN(FxJitterSpinStart, 0x122652)
GUEST_EXTERN(FxDampColourSizeStep, 0x122751)
GUEST_EXTERN(FxTimedBurstEmit_1227E5, 0x1227E5)
GUEST_EXTERN(FxTiltSpinCopyStart_1228A0, 0x1228A0)
GUEST_EXTERN(FxFallToFloorStep_122969, 0x122969)
GUEST_EXTERN(FxStopColourStart_122A14, 0x122A14)
GUEST_EXTERN(FxColourLifeStep_122A3D, 0x122A3D)
GUEST_EXTERN(FxScaleTiltJitterStart_122A71, 0x122A71)
GUEST_EXTERN(FxFallGrowStep_122BA8, 0x122BA8)
GUEST_EXTERN(FxBoxRateEmit, 0x122C75)
GUEST_EXTERN(FxFlipStart_122DCF, 0x122DCF)
GUEST_EXTERN(FxFlipStep_122E53, 0x122E53)
GUEST_EXTERN(FxDriftBobStart, 0x122F54)
GUEST_EXTERN(FxDriftBobStep, 0x122FCE)
GUEST_EXTERN(FxFlipStart_1230B0, 0x1230B0)
GUEST_EXTERN(FxFlipStep_12313D, 0x12313D)

using namespace effects;
using namespace effects_test;
using fx_model::Want;
using fx_model::Words;

namespace {
constexpr uint32_t kVelY = kChildVel + 4, kPosY = kChildPos + 4;
constexpr double kSpread = 0.0625;
// The answer of the scripted Vec3SubNormalizeEng: the unit vector it writes.
constexpr Vec3 kUnit{0.6f, 0.8f, 0};

class FxBurstHandOverTest : public FxRecordModelTest {
protected:
    void SetUp() override {
        FxRecordModelTest::SetUp();
        kit_services();
        put_burst_matrix();
        put_floats({0x2311DC, 0x23ECAC, 0x231F48, 0x231F8C, 0x2311C8, 0x2324AC, 0x23EC90, 0x23EC94, 0x2325D0, 0x23EC98,
                    0x23120C, 0x2312D4, 0x23EC9C, 0x2320CC, 0x231210, 0x232090, 0x23ED8C, 0x231FC4, 0x23EED8, 0x23EED4,
                    0x23EEEC, 0x23EEE8, 0x23EEF8, 0x23EEF4, 0x23EEF0, 0x23EF0C, 0x23EF08, 0x23EE8C, 0x23EF10, 0x23ED48});
        put_words(0x238ACC, 11);
        put_words(0x238B08, 21);
        put_words(0x238B80, 16);
        put_bytes(0x238BD0, 16);
        put_words(0x238BE0, 21);
        put_bytes(0x238C44, 21);
        put_words(0x238C80, 61);
        put_words(0x238D88, 81);
        for (const GuestVa w : {0x238C7Cu, 0x238EECu, 0x238EF0u, 0x238F04u}) store32(w, table_word(w, 0));
        guest_store<double>(0x23EEE0, 5.0);
        guest_store<double>(0x23EF00, 7.0);
        script_spread({kSpread});
        // The pull's normalisation, scripted: it writes kUnit over its output.
        record(
            gva::Vec3SubNormalizeEng, 3, [](const fx_test::FxCall& c) { put_vec(c.args[0], kUnit); }, {1, 2});
    }
    static void turn_model(GuestVa o, float spread_x, GuestVa base, const Words& r, std::vector<Want>& w) {
        turn_call(o, spread_x, base, kSpread, r, w);
    }
    static void spin_model(float x, GuestVa bias, Words& r, std::vector<Want>& w) {
        w.push_back(spread(x));
        spin(r, kSpread, bias);
    }
    // The speed measure's test on the model: ((vx vx + vy vy) + vz) + vz not below F[0x23EC94].
    static bool fast(const Words& r) {
        const double x = word_f(r, kChildVel), y = word_f(r, kChildVel + 4), z = word_f(r, kChildVel + 8);
        const double m = x87(x87(x87(x87(x * x) + x87(y * y)) + z) + z);
        return m >= tf(0x23EC94);
    }
    static void pull(Words& r) {
        for (uint32_t c = 0; c < 3; ++c)
            set_f(r, kChildVel + 4 * c,
                  static_cast<float>(x87(x87(static_cast<double>(kUnit[c]) * tf(0x23EC90)) + word_f(r, kChildVel + 4 * c))));
    }
    // The bobbing of y: the two products added first, then y.
    static void bob(Words& r, int32_t a, GuestVa rate, GuestVa sine_weight, GuestVa cos_weight, double s, float c,
                    std::vector<Want>& w) {
        w.push_back(sin_cos(sway_angle(a, rate)));
        const double sum = x87(x87(s * tf(sine_weight)) + x87(static_cast<double>(c) * tf(cos_weight)));
        set_f(r, kPosY, static_cast<float>(x87(sum + word_f(r, kPosY))));
    }
    static void frame(Words& r, int32_t a) { set_word(r, kChildFrame, 0x2B5FC8 + 16 * static_cast<uint32_t>((a / 2) % 6)); }
    // The kinds of one flipping member and its drift kind as the model has them.
    struct Flip {
        GuestVa start, step, colour, fall, scale, extra_fall;
        bool angle;
    };
};

class FxBurstHandOverKindsTest : public FxBurstHandOverTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        FxBurstHandOverTest::SetUp();
        cpu.x87_control = GetParam() ? kPcSingle : kPcDouble;
    }
};

// The trail's kinds and the burst's kinds, life by life; the pull kind sheds a copy only while its
// speed measure reaches the threshold, and below the ground goes with its damping and colour only.
TEST_P(FxBurstHandOverKindsTest, TheTrailAndBurstKindsAgainstTheirModel) {
    script_chance({1});
    expect_life(
        spark(), gva::FxSizeColourChanceStart,
        [](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
            set_f(r, kChildSize, 20.0f);
            colour(r, 0x238ACC, 0);
            w.push_back(chance(25.0f));
            w.push_back(take(o, 1, r));
            set_word(r, kChildFrame, 0x238AF8);
        },
        gva::FxShrinkColourChanceStep,
        [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            sub(r, kChildSize, 0x2311DC);
            colour(r, 0x238ACC, a);
            w.push_back(chance(25.0f));
            w.push_back(take(o, 1, r));
            end_at(o, a, 10, r, w);
        },
        10);
    expect_life(
        spark(), gva::FxSizeColourTurnStart,
        [](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
            set_f(r, kChildSize, 7.5f);
            colour(r, 0x238B08, 0);
            turn_model(o, 0.349066f, 0x23ECAC, r, w);
            set_word(r, kChildFrame, 0x238B5C);
        },
        gva::FxResizeColourStep_122064,
        [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            sub(r, kChildSize, 0x231F48);
            colour(r, 0x238B08, a);
            end_at(o, a, 20, r, w);
        },
        20);
    const auto pull_start = [](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
        damp(r, 0x231F8C);
        colour(r, 0x238B80, 0);
        if (fast(r)) {
            w.push_back(chance(50.0f));
            w.push_back(take(o, 1, r));
        }
        set_word(r, kChildFrame, 0x238BC0);
        spin_model(4.0f, 0x2311C8, r, w);
        set_f(r, kChildSize, 1.25f);
        add(r, kVelY, 0x2324AC);
        pull(r);
    };
    const auto pull_step = [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
        if (a == 12) {
            guest_store<float>(o + kPosY, -12.5f);
            set_f(r, kPosY, -12.5f);
        }
        damp(r, 0x231F8C);
        colour(r, 0x238B80, a);
        if (below_floor(r)) {
            end_at(o, 0, 0, r, w);
            return;
        }
        if (fast(r)) {
            w.push_back(chance(50.0f));
            w.push_back(take(o, 1, r));
        }
        size_by_byte(r, 0x2325D0, 0x23EC98, 0x238BD0, a);
        add(r, kVelY, 0x2324AC);
        pull(r);
        end_at(o, a, 15, r, w);
    };
    // Fast (the kept velocity measures 9.8125), slow (a threshold of 1000) and a NaN measure, which
    // never passes.
    for (const float threshold : {0.0f, 1000.0f, -1.0f}) {
        SCOPED_TRACE(threshold);
        if (threshold != 0) guest_store<float>(0x23EC94, threshold);
        const GuestVa o = spark();
        if (threshold < 0) guest_store<float>(o + kChildVel + 8, std::numeric_limits<float>::quiet_NaN());
        expect_life(o, gva::FxPullSpinStart, pull_start, gva::FxPullFloorStep, pull_step, threshold < 0 ? 12 : 15);
        EXPECT_TRUE(marked(o));
    }
    expect_life(
        spark(), gva::FxJitterSpinStart,
        [](GuestVa, int32_t, Words& r, std::vector<Want>& w) {
            for (int i = 0; i < 3; ++i) w.push_back(spread(0.25f));
            jitter(r, 0x23120C, kSpread);
            damp(r, 0x2312D4);
            colour(r, 0x238BE0, 0);
            set_word(r, kChildFrame, 0x238C34);
            spin_model(2.0f, 0x2311DC, r, w);
            set_f(r, kChildSize, 1.25f);
        },
        gva::FxDampColourSizeStep,
        [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            damp(r, 0x2312D4);
            colour(r, 0x238BE0, a);
            size_by_byte(r, 0x2325D0, 0x23EC9C, 0x238C44, a);
            end_at(o, a, 20, r, w);
        },
        20);
}

// The timed burst kit's second copy, on its own data; the falling kind leaves one kind-1 copy at
// the ground height below it, the shed kind likewise, and each else lives to 80.
TEST_P(FxBurstHandOverKindsTest, TheSecondTimedBurstCopyAgainstItsModel) {
    script_chance({1});
    for (const int32_t floor_at : {0, 30}) {
        SCOPED_TRACE(floor_at);
        const auto sink = [floor_at](GuestVa o, int32_t a, Words& r) {
            if (a != floor_at) return;
            guest_store<float>(o + kPosY, -12.5f);
            set_f(r, kPosY, -12.5f);
        };
        expect_life(
            spark(), gva::FxTiltSpinCopyStart_1228A0,
            [](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
                w.push_back(spread(1.0472f));
                w.push_back(turn(o, static_cast<float>(kSpread), r));
                damp(r, 0x2312D4);
                add(r, kVelY, 0x2320CC);
                set_word(r, kChildFrame, 0x238C6C);
                spin_model(6.0f, 0x231210, r, w);
                set_word(r, kChildColour, table_word(0x238C7C, 0));
                w.push_back(chance(25.0f));
                w.push_back(take(o, 2, r));
            },
            gva::FxFallToFloorStep_122969,
            [&](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
                sink(o, a, r);
                damp(r, 0x2312D4);
                add(r, kVelY, 0x2320CC);
                if (below_floor(r)) {
                    w.push_back(floor_copy(o, 1, r));
                    end_at(o, 0, 0, r, w);
                    return;
                }
                end_at(o, a, 80, r, w);
            },
            floor_at != 0 ? floor_at : 80);
        expect_life(
            spark(), gva::FxScaleTiltJitterStart_122A71,
            [](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
                damp(r, 0x232090);
                turn_model(o, 2.0944f, 0x23ED8C, r, w);
                set_word(r, kChildFrame, 0x238D74);
                spin_model(1.0f, 0x2311C8, r, w);
                colour(r, 0x238D88, 0);
                for (int i = 0; i < 3; ++i) w.push_back(spread(0.1f));
                jitter(r, 0x23120C, kSpread);
                add(r, kVelY, 0x2324AC);
                set_f(r, kChildSize, 4.0f);
            },
            gva::FxFallGrowStep_122BA8,
            [&](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
                sink(o, a, r);
                damp(r, 0x232090);
                if (below_floor(r)) {
                    w.push_back(floor_copy(o, 1, r));
                    end_at(o, 0, 0, r, w);
                    return;
                }
                colour(r, 0x238D88, a);
                add(r, kVelY, 0x2324AC);
                add(r, kChildSize, 0x231FC4);
                end_at(o, a, 80, r, w);
            },
            floor_at != 0 ? floor_at : 80);
    }
    expect_life(
        spark(), gva::FxStopColourStart_122A14,
        [](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
            w.push_back(zero(o + kChildVel));
            for (uint32_t c = 0; c < 16; c += 4) set_word(r, kChildVel + c, 0);
            colour(r, 0x238C80, 0);
            r.at(kChildAngleStep / 4) &= 0xFFFFu;
        },
        gva::FxColourLifeStep_122A3D,
        [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            colour(r, 0x238C80, a);
            end_at(o, a, 60, r, w);
        },
        60);
    // Exactly at the ground is not below it.
    const GuestVa o = spark();
    guest_store<float>(o + kPosY, -12.0f);
    store16(o + kChildAge, 5);
    run(gva::FxFallGrowStep_122BA8, o);
    EXPECT_FALSE(marked(o));
    EXPECT_EQ(load32(o + kChildColour), table_word(0x238D88, 5));
}

// The hand-over sprites, life by life: the frame of the age, the bobbing, and below the movement
// limit the fall, damping and expiry; at the limit the hand-over (the copy first, then the mark).
// A NaN movement total stays below, so the particle lives to its expiry; a hand-over at the age of
// expiry takes its copy all the same.
TEST_P(FxBurstHandOverKindsTest, TheHandOverSpritesAgainstTheirModel) {
    constexpr double kSine = 0.375;
    constexpr float kCosine = -0.5f;
    script_sin_cos({{kSine, kCosine}});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        GuestVa start, step, colour, fall, scale, extra_fall, limit_double, rate, sine_weight, cos_weight;
        bool angle, flips;
        uint32_t next;
        int32_t expiry;
    } kinds[] = {
        {gva::FxFlipStart_122DCF, gva::FxFlipStep_122E53, 0x238EEC, 0x2324AC, 0x23EED4, 0, 0x23EEE0, 0x23EEEC, 0x23EEE8,
         0x23EED8, true, true, 1, 300},
        {gva::FxDriftBobStart, gva::FxDriftBobStep, 0x238EF0, 0x23EEF0, 0x23EEF4, 0, 0x23EF00, 0x23EF0C, 0x23EF08, 0x23EEF8,
         false, false, 2, 800},
        {gva::FxFlipStart_1230B0, gva::FxFlipStep_12313D, 0x238F04, 0x23EE8C, 0x23EF10, 0x23ED48, 0x23EEE0, 0x23EEEC,
         0x23EEE8, 0x23EED8, false, true, 1, 300},
    };
    for (const auto& k : kinds) {
        // The movement total: below the limit until `over` (0: never), or a NaN throughout.
        for (const int32_t over : {0, 9, -1, k.expiry}) {
            SCOPED_TRACE(testing::Message() << std::hex << k.step << std::dec << " over " << over);
            const GuestVa o = spark();
            expect_life(
                o, k.start,
                [&k](GuestVa, int32_t, Words& r, std::vector<Want>&) {
                    if (k.flips) {
                        set_word(r, kChildFrame, 0x2B5FC8);
                        add(r, kPosY, 0x23EED8);
                        set_word(r, kChildColour, table_word(k.colour, 0));
                        add(r, kVelY, k.fall);
                        damp(r, k.scale);
                        if (k.extra_fall != 0) add(r, kVelY, k.extra_fall);
                        if (k.angle) r.at(kChildAngle / 4) = (r.at(kChildAngle / 4) & 0xFFFF0000u) | 120;
                    } else {
                        add(r, kPosY, 0x23EEF8);
                        set_word(r, kChildColour, table_word(k.colour, 0));
                        damp(r, k.scale);
                        set_word(r, kChildFrame, 0x238EF4);
                        add(r, kVelY, k.fall);
                    }
                },
                k.step,
                [&](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
                    const float total = over < 0 ? nan : (over != 0 && a >= over) ? 10.0f : 1.0f;
                    guest_store<float>(o + kChildMeasure, total);
                    r = record_words(o);
                    if (k.flips) frame(r, a);
                    bob(r, a, k.rate, k.sine_weight, k.cos_weight, kSine, kCosine, w);
                    if (!k.flips) damp(r, k.scale);
                    if (over > 0 && a >= over) {
                        w.push_back(take(o, k.next, r));
                        end_at(o, 0, 0, r, w);
                        return;
                    }
                    add(r, kVelY, k.fall);
                    if (k.flips) damp(r, k.scale);
                    end_at(o, a, k.expiry, r, w);
                },
                over > 0 ? over : k.expiry);
            EXPECT_TRUE(marked(o));
            if (over > 0) {
                ASSERT_FALSE(chain(load32(kCurrentGroup)).empty());
                const GuestVa copy = chain(load32(kCurrentGroup))[0];
                EXPECT_EQ(load8(copy + kChildKind), k.next);
                EXPECT_FALSE(marked(copy));
            }
        }
    }
}

// The flip frames of ages 1 to 13; and a hand-over with the pool empty still removes the child.
TEST_F(FxBurstHandOverTest, TheFramesFlipEveryTwoAgesAndAnEmptyPoolStillRemoves) {
    const uint32_t frames_of[] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 0, 0};
    for (int16_t a = 1; a <= 13; ++a) {
        const GuestVa o = spark(a);
        guest_store<float>(o + kChildMeasure, 0.0f);
        run(gva::FxFlipStep_122E53, o);
        EXPECT_EQ(load32(o + kChildFrame), 0x2B5FC8 + 16 * frames_of[a - 1]) << a;
    }
    const GuestVa o = spark(20);
    guest_store<float>(o + kChildMeasure, 100.0f);
    keep_free(0);
    run(gva::FxFlipStep_12313D, o);
    EXPECT_TRUE(marked(o));
    EXPECT_EQ(chain(load32(kCurrentGroup)).size(), 1u);
}

// The pull: the point (0, 50, 0) normalised from the child's position with the output over the
// first operand.
TEST_F(FxBurstHandOverTest, ThePullNormalisesTowardsTheCentreInPlace) {
    const GuestVa o = spark();
    const size_t from = calls().size();
    run(gva::FxPullSpinStart, o);
    const std::vector<fx_test::FxCall> n = calls_of(gva::Vec3SubNormalizeEng, from);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].args[0], n[0].args[1]);
    EXPECT_EQ(n[0].args[2], o);
    EXPECT_EQ(n[0].vecs[0], (Vec3{0, 50, 0}));
    EXPECT_EQ(n[0].vecs[1], get_vec(o + kChildPos));
}

// One burst a start: per child the draw, the sine lookup into +16 and +24, three spreads of which
// the middle is dropped, then the placement at the position plus the offset, the k-th moved back
// by k spacings, with the movement's share. The group is switched off on its first call and the
// world position recorded; a short pool gives a short burst. The title generator, real, stands
// after a burst where four draws a child leave a reference.
TEST_F(FxBurstHandOverTest, TheWidePathBurstThrowsOneBurstAStart) {
    guest_store<float>(0x2320E8, 0.5f);
    guest_store<float>(0x23EC8C, 0.25f);
    guest_store<float>(0x23EC88, 1.0f);
    put_vec(0x238B6C, {1, 2, 3});
    script_next_random({77});
    script_sin_cos({{0.5, -0.25}});
    script_spread({0.5, 100.0, 1.0});
    for (const uint32_t free_records : {500u, 5u}) {
        SCOPED_TRACE(free_records);
        const GuestVa g = emitter_group({10, 20, 30}, 0, 1);
        put_vec(g + kGroupCurrent, {6, 16, 34});
        keep_free(free_records);
        const size_t from = calls().size();
        run(gva::FxWidePathBurstEmit, g);
        EXPECT_EQ(load16(g + kGroupFlags) & kFlagActive, 0u);
        EXPECT_EQ(get_vec(g + kGroupCurrent), (Vec3{10, 20, 30}));
        const std::vector<GuestVa> kids = chain(g);
        ASSERT_EQ(kids.size(), free_records == 5 ? 5u : 200u);
        for (size_t i = 0; i < kids.size(); ++i) {
            const float k = static_cast<float>(kids.size() - i);
            // Velocity: (0.5 x 1.5, 0, -0.25 x 2) plus (2, 2, -2) for the first taken (the later
            // children's x spread answers 1.0); position: (11, 22, 33) - k (1, 1, -1).
            EXPECT_EQ(get_vec(kids[i] + kChildVel), (Vec3{i + 1 == kids.size() ? 2.75f : 3.0f, 2, -2.5f})) << i;
            EXPECT_EQ(get_vec(kids[i] + kChildPos), (Vec3{11 - k, 22 - k, 33 + k})) << i;
            EXPECT_EQ(load8(kids[i] + kChildKind), 0u);
        }
        // Per child: NextRandom, SinCosInt, three spreads (1.5 each).
        std::vector<GuestVa> own, want;
        for (size_t i = from; i < calls().size(); ++i)
            if (calls()[i].return_va == gva::FxWidePathBurstEmit && calls()[i].va != gva::TakePoolObjectOrSteal)
                own.push_back(calls()[i].va);
        want = {gva::GetEffectWorldPos, gva::Vec4Zero};
        for (size_t i = 0; i < kids.size(); ++i)
            want.insert(want.end(), {gva::NextRandom, gva::SinCosInt, gva::RandomSpread, gva::RandomSpread, gva::RandomSpread});
        EXPECT_EQ(own, want);
        const std::vector<fx_test::FxCall> lookups = calls_of(gva::SinCosInt, from);
        EXPECT_EQ(lookups[0].args, (std::vector<uint32_t>{77, kids.back() + kChildVel + 8}));
        for (const fx_test::FxCall& s : calls_of(gva::RandomSpread, from)) EXPECT_EQ(s.argf(0), 1.5f);
        script_spread({0.5, 100.0, 1.0});
    }
}

// The generator and the sine table real: the seed after a burst of n children stands where 4n
// draws of the reference generator leave it.
class FxBurstStreamTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        kit_services(fx_test::kRealRandom | fx_test::kRealSine);
    }
};

TEST_F(FxBurstStreamTest, TheBurstMovesTheTitleGeneratorFourDrawsAChild) {
    put_floats({0x2320E8, 0x23EC8C, 0x23EC88});
    store32(kSeed, 12345);
    const GuestVa g = emitter_group({10, 20, 30}, 0, 1);
    keep_free(37);
    run(gva::FxWidePathBurstEmit, g);
    ASSERT_EQ(chain(g).size(), 37u);
    uint32_t seed = 12345;
    for (int i = 0; i < 37 * 4; ++i) seed = seed * 1103515245u + 12345u;
    EXPECT_EQ(load32(kSeed), seed);
}

// The fountain: eight children in each call with counters 1 to 20, the call at 20 switching the
// group off; the first refused take ends the call.
TEST_F(FxBurstHandOverTest, TheFountainThrowsEightACallForTwentyCalls) {
    put_vec(0x238C5C, {0.5f, 3, -1});
    for (const uint32_t counter : {1u, 19u, 20u}) {
        const GuestVa g = emitter_group({1, 2, 3}, 0, counter);
        run(gva::FxTimedBurstEmit_1227E5, g);
        EXPECT_EQ(chain(g).size(), 8u);
        EXPECT_EQ(load16(g + kGroupFlags) & kFlagActive, counter == 20 ? 0u : kFlagActive);
        for (const GuestVa c : chain(g)) {
            EXPECT_EQ(get_vec(c + kChildVel), (Vec3{0.5f, 3, -1}));
            EXPECT_EQ(get_vec(c + kChildPos), (Vec3{1, 2, 3}));
            EXPECT_EQ(f(c + kChildSize), 1.0f);
        }
    }
    const GuestVa g = emitter_group({1, 2, 3}, 0, 4);
    keep_free(3);
    const size_t from = calls().size();
    run(gva::FxTimedBurstEmit_1227E5, g);
    EXPECT_EQ(chain(g).size(), 3u);
    EXPECT_EQ(calls_of(gva::TakePoolObjectOrSteal, from).size(), 4u);
}

// The box emitter: after the take, the three spreads x, y and z, then the velocity words, the
// position and offset added, through the matrix; kind 0 and size 20.
TEST_F(FxBurstHandOverTest, TheBoxEmitterDrawsItsSpreadsAfterTheTake) {
    guest_store<float>(0x2311C8, 1.0f);
    guest_store<float>(0x23ED20, 0.25f);
    put_vec(0x238ECC, {1, 2, 3});
    put_vec(0x238EDC, {0.5f, -1, 2});
    script_spread({4.0, 8.0, 16.0});
    const GuestVa g = emitter_group({10, 20, 30}, fx_test::kBurstMatrix, 1);
    guest_store<float>(g + kGroupCarry, 0.75f);
    const size_t from = calls().size();
    run(gva::FxBoxRateEmit, g);
    EXPECT_EQ(order_since(from), (std::vector<GuestVa>{gva::GetEffectPos, gva::TakePoolObjectOrSteal, gva::RandomSpread,
                                                       gva::RandomSpread, gva::RandomSpread, gva::TransformEffectPos}));
    ASSERT_EQ(chain(g).size(), 1u);
    const GuestVa c = chain(g)[0];
    EXPECT_EQ(get_vec(c + kChildPos), fx_test::burst_point({15, 30, 49}));
    EXPECT_EQ(get_vec(c + kChildVel), (Vec3{1, -2, 4}));
    EXPECT_EQ(load8(c + kChildKind), 0u);
    EXPECT_EQ(f(c + kChildSize), 20.0f);
}

// The fountain kit through the group tick, its descriptor and kind table written by the test, the
// random services scripted to leave the velocities alone and every chance true, against a host
// model of the tick (children linked in front, a child taken by the group run in the same step,
// a copy first run in the next one, a removal at the head passing the new head over).
TEST_F(FxBurstHandOverTest, TheFountainKitAgainstAHostModel) {
    script_chance({1});
    script_spread({0.0});
    put_vec(0x238C5C, {0, -3, 0});
    guest_store<float>(0x2312D4, 1.0f);
    guest_store<float>(0x2320CC, -1.0f);
    guest_store<float>(0x232090, 1.0f);
    guest_store<float>(0x23120C, 1.0f);
    guest_store<float>(0x2324AC, -0.5f);
    const GuestVa g = kit(gva::FxTimedBurstEmit_1227E5,
                          {{gva::FxTiltSpinCopyStart_1228A0, gva::FxFallToFloorStep_122969},
                           {gva::FxStopColourStart_122A14, gva::FxColourLifeStep_122A3D},
                           {gva::FxScaleTiltJitterStart_122A71, gva::FxFallGrowStep_122BA8}});
    struct P {
        int kind, age;
        float y, vy;
        bool marked;
    };
    std::vector<P> list;
    uint32_t counter = 0;
    const auto routine = [](P& p, std::vector<P>& copies) {
        switch (p.kind * 2 + (p.age > 0 ? 1 : 0)) {
        case 0:  // kind 0 start: lifted, a kind-2 copy by the chance
            p.vy += -1.0f;
            copies.push_back({2, 0, p.y, p.vy, false});
            break;
        case 1:  // kind 0 step
            p.vy += -1.0f;
            if (p.y < -12.0f) {
                copies.push_back({1, 0, -12.0f, p.vy, false});
                p.marked = true;
            } else if (p.age >= 80) {
                p.marked = true;
            }
            break;
        case 2:  // kind 1 start: stopped
            p.vy = 0;
            break;
        case 3:
            p.marked = p.age >= 60;
            break;
        case 4:  // kind 2 start
            p.vy += -0.5f;
            break;
        case 5:
            if (p.y < -12.0f) {
                copies.push_back({1, 0, -12.0f, p.vy, false});
                p.marked = true;
            } else {
                p.vy += -0.5f;
                p.marked = p.age >= 80;
            }
            break;
        }
    };
    for (int frame = 1; frame <= 40; ++frame) {
        ++counter;
        if (counter <= 20)
            for (int i = 0; i < 8; ++i) list.insert(list.begin(), P{0, 0, 0, -3, false});
        for (size_t i = 0; i < list.size();) {
            std::vector<P> copies;
            routine(list[i], copies);
            for (const P& c : copies) list.insert(list.begin(), c);
            i += copies.size();
            if (list[i].marked) {
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                if (i == 0 && !list.empty()) i = 1;
            } else {
                ++list[i].age;
                list[i].y += list[i].vy;
                ++i;
            }
        }
        frames(g, 1);
        for (uint8_t kind = 0; kind < 3; ++kind) {
            size_t n = 0;
            for (const P& p : list) n += p.kind == kind ? 1 : 0;
            EXPECT_EQ(of_kind(g, kind).size(), n) << "frame " << frame << " kind " << int(kind);
        }
        if (HasFailure()) break;
    }
    EXPECT_GT(of_kind(g, 1).size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(PrecisionControl, FxBurstHandOverKindsTest, testing::Bool());
}  // namespace
