#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_model_fixture.h"

GUEST_EXTERN(FxTurnCopyRiseStart, 0x11A062)
GUEST_EXTERN(FxSwayTrailStep, 0x11A0D4)
GUEST_EXTERN(FxStillSizeStart, 0x11A1A9)
GUEST_EXTERN(FxColourTableStep, 0x11A1DD)
GUEST_EXTERN(FxSizeAlphaTableStart, 0x11A32A)
GUEST_EXTERN(FxSizeAlphaTableStep, 0x11A3AB)
GUEST_EXTERN(FxGrowAlphaTableStart, 0x11A48A)
GUEST_EXTERN(FxGrowAlphaTableStep, 0x11A4EB)
GUEST_EXTERN(FxChanceCopyStart, 0x11A563)
GUEST_EXTERN(FxChanceCopyStep, 0x11A656)
GUEST_EXTERN(FxSwaySplitStart, 0x11A7E9)
GUEST_EXTERN(FxSwaySplitStep, 0x11A816)
GUEST_EXTERN(FxStillShrinkStart, 0x11A958)
GUEST_EXTERN(FxStillShrinkStep, 0x11A982)
GUEST_EXTERN(FxDriftSwayStart, 0x11A9C7)
GUEST_EXTERN(FxDriftSwayStep, 0x11AA06)
GUEST_EXTERN(FxCircleSwayStart, 0x11AC7C)
GUEST_EXTERN(FxCircleSwayStep, 0x11ACCD)
GUEST_EXTERN(FxStripTiltOnlyStart, 0x11C86A)
GUEST_EXTERN(FxStripSpawnStep, 0x11C8B5)
GUEST_EXTERN(FxStripTiltScaleStart, 0x11C96D)
GUEST_EXTERN(FxStripSlowFrameStep, 0x11C9F3)
GUEST_EXTERN(FxStripTiltStart_11CA62, 0x11CA62)
GUEST_EXTERN(FxStripAgeStep_11CAFA, 0x11CAFA)
GUEST_EXTERN(FxStripTiltStart_11CCBE, 0x11CCBE)
GUEST_EXTERN(FxStripAgeStep_11CD56, 0x11CD56)

using namespace effects;
using namespace effects_test;
using fx_model::Want;
using fx_model::Words;

namespace {
constexpr uint32_t kVelX = kChildVel, kVelY = kChildVel + 4, kPosY = kChildPos + 4,
                   kPosZ = kChildPos + 8;
constexpr unsigned kCosY = 2, kCosZ = 4;
constexpr double kSpread = 0.0625, kSine = 0.1;
constexpr float kCosine = -0.5f;
constexpr GuestVa kStrip = 0x231640;

class FxAreaKindsTest : public FxRecordModelTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        FxRecordModelTest::SetUp();
        kit_services();
        put_floats({0x23EE38, 0x23ED2C, 0x23EDEC, 0x23ECF0, 0x2322D0, 0x232090, 0x23EE3C, 0x231210, 0x23120C, 0x231280,
                    0x23EE44, 0x23ED08, 0x23ECA0, 0x23EE40, 0x23EE48, 0x23ED58, 0x23ED50, 0x23ED54, 0x23EE34, 0x231238,
                    0x232140, 0x23ED68, 0x23ED64, 0x23ED60, 0x23ECF8, 0x2325D0, 0x23ECAC, 0x2313E4, 0x231FC0, 0x23ECBC,
                    0x23EE90, 0x23EE94});
        for (const GuestVa t : {0x236160u, 0x2361FCu, 0x236938u, 0x2369C0u}) put_words(t, 101);
        for (const GuestVa t : {0x236B58u, 0x236F40u}) put_words(t, 241);
        for (const GuestVa t : {0x236238u, 0x2362E0u, 0x236398u, 0x2363B8u, 0x236494u, 0x2364E8u}) put_bytes(t, 181);
        for (const GuestVa w : {0x2362DCu, 0x236394u, 0x2363B4u, 0x23648Cu, 0x236490u, 0x2364C0u, 0x2364E4u})
            store32(w, table_word(w, 0));
        script_spread({kSpread});
        script_sin_cos({{kSine, kCosine}});
        cpu.x87_control = GetParam() ? kPcSingle : kPcDouble;
    }
    static void sway_model(int32_t a, GuestVa rate, GuestVa ax, GuestVa ay, GuestVa az, unsigned cos_axes, Words& r,
                           std::vector<Want>& w) {
        sway_call(a, rate, {ax, ay, az}, cos_axes, kSine, kCosine, r, w);
    }
    static void turn_model(GuestVa o, float spread_x, GuestVa base, const Words& r, std::vector<Want>& w) {
        turn_call(o, spread_x, base, kSpread, r, w);
    }
    static void strip(Words& r, int32_t n) { set_word(r, kChildFrame, kStrip + 16 * static_cast<uint32_t>(n)); }
    // The model's floor test: below -12.0, the mark (and a floor copy of `kind` when it is not 0).
    static bool floored(GuestVa o, uint32_t kind, Words& r, std::vector<Want>& w) {
        if (!below_floor(r)) return false;
        if (kind != 0) w.push_back(floor_copy(o, kind, r));
        end_at(o, 0, 0, r, w);
        return true;
    }
    // A child that sinks below the floor before its step at `age`.
    static void sink_at(GuestVa o, int32_t a, int32_t age, Words& r) {
        if (a != age) return;
        guest_store<float>(o + kPosY, -12.5f);
        r = record_words(o);
    }
};

// The sway-trail kind (68.205): the start turns by a spread of 6.28319 with no base, lifts, colours,
// clones kind 1 (with the first height only), lifts again; the step sways by its first term,
// colours, clones, sways by its second term and marks at 30 after all of them; no floor test.
// The still kind: stopped, record, size 15.0 and entry 0; its colour step writes entries 1 to 5
// and marks at 5 on the same call, and at age 0 writes entry 0 without a mark.
TEST_P(FxAreaKindsTest, TheSwayTrailAndStillKinds) {
    const GuestVa c = spark();
    guest_store<float>(c + kPosY, -100.0f);  // far below the floor: nothing tests it
    expect_life(
        c, gva::FxTurnCopyRiseStart,
        [](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
            turn_model(o, 6.28319f, 0, r, w);
            add(r, kPosY, 0x23EE38);
            colour(r, 0x236160, 0);
            set_word(r, kChildFrame, 0x2361DC);
            w.push_back(take(o, 1, r));
            add(r, kPosY, 0x23ED2C);
        },
        gva::FxSwayTrailStep,
        [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            sway_model(a, 0x23EDEC, 0x23EE38, 0x23EE38, 0, kCosY, r, w);
            colour(r, 0x236160, a);
            w.push_back(take(o, 1, r));
            sway_model(a, 0x23ECF0, 0x23EE38, 0x23ED2C, 0, kCosY, r, w);
            end_at(o, a, 30, r, w);
        },
        30);
    const GuestVa still = spark();
    expect_life(
        still, gva::FxStillSizeStart,
        [](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
            set_word(r, kChildFrame, 0x2361EC);
            w.push_back(zero(o + kChildVel));
            for (uint32_t i = 0; i < 16; i += 4) set_word(r, kChildVel + i, 0);
            set_f(r, kChildSize, 15.0f);
            colour(r, 0x2361FC, 0);
        },
        gva::FxColourTableStep,
        [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            colour(r, 0x2361FC, a);
            end_at(o, a, 5, r, w);
        },
        5);
    const GuestVa zero_age = spark();
    store32(zero_age + kChildColour, 0);
    run(gva::FxColourTableStep, zero_age);
    EXPECT_EQ(load32(zero_age + kChildColour), table_word(0x2361FC, 0));
    EXPECT_FALSE(marked(zero_age));
}

// The pair emitter's kinds (68.207). Size-alpha: the start's kind-2 copy carries everything it
// set; odd ages change nothing; size F[0x231210] + F[0x23EE3C] x the byte; ends at 160 or on an
// even age below the floor. Grow-alpha: size 60, entry 10 at 10 with the growth before the mark.
// Chance-copy: one spread, the turn about F[0x23ECA0], size 50, the second factor, a 20 percent
// chance; its step works on every age, draws no chance below the floor, may copy at 160.
TEST_P(FxAreaKindsTest, ThePairEmitterKinds) {
    script_chance({1});
    store8(0x236238 + 2, 0);
    store8(0x236238 + 4, 255);
    const auto size_alpha = [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
        if (a & 1) return;
        add(r, kVelY, 0x2322D0);
        if (floored(o, 0, r, w)) return;
        const double byte = load8(0x236238 + static_cast<uint32_t>(a));
        set_f(r, kChildSize, static_cast<float>(x87(x87(byte * tf(0x23EE3C)) + tf(0x231210))));
        alpha(r, 0x2362E0, a);
        damp(r, 0x232090);
        end_at(o, a, 160, r, w);
    };
    expect_life(
        spark(), gva::FxSizeAlphaTableStart,
        [](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
            add(r, kVelY, 0x2322D0);
            set_f(r, kChildSize, 10.0f);
            set_word(r, kChildColour, load32(0x2362DC));
            damp(r, 0x232090);
            set_word(r, kChildFrame, 0x236384);
            w.push_back(take(o, 2, r));
        },
        gva::FxSizeAlphaTableStep, size_alpha, 160);
    const GuestVa sinking = spark(1);
    expect_life(
        sinking, 0, {}, gva::FxSizeAlphaTableStep,
        [&size_alpha](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            sink_at(o, a, 7, r);
            size_alpha(o, a, r, w);
        },
        8);
    EXPECT_TRUE(marked(sinking));

    expect_life(
        spark(), gva::FxGrowAlphaTableStart,
        [](GuestVa, int32_t, Words& r, std::vector<Want>&) {
            damp(r, 0x23120C);
            set_word(r, kChildColour, load32(0x236394));
            set_f(r, kChildSize, 60.0f);
            set_word(r, kChildFrame, 0x2363A4);
        },
        gva::FxGrowAlphaTableStep,
        [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            if (a & 1) return;
            alpha(r, 0x236398, a);
            add(r, kChildSize, 0x231280);
            if (!floored(o, 0, r, w)) end_at(o, a, 10, r, w);
        },
        10);

    const auto chance_step = [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
        add(r, kVelY, 0x23EE44);
        if (floored(o, 0, r, w)) return;
        alpha(r, 0x2363B8, a);
        damp(r, 0x23ED08);
        w.push_back(chance(20.0f));
        w.push_back(take(o, 1, r));
        end_at(o, a, 160, r, w);
    };
    expect_life(
        spark(), gva::FxChanceCopyStart,
        [](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
            add(r, kVelY, 0x23EE44);
            set_word(r, kChildColour, load32(0x2363B4));
            damp(r, 0x23ED08);
            set_word(r, kChildFrame, 0x23645C);
            turn_model(o, 0.349066f, 0x23ECA0, r, w);
            set_f(r, kChildSize, 50.0f);
            damp(r, 0x23EE40);
            w.push_back(chance(20.0f));
            w.push_back(take(o, 1, r));
        },
        gva::FxChanceCopyStep, chance_step, 160);
    const GuestVa sunk = spark(1);
    expect_life(
        sunk, 0, {}, gva::FxChanceCopyStep,
        [&chance_step](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            sink_at(o, a, 3, r);
            chance_step(o, a, r, w);
        },
        3);
}

// The size rule of the size-alpha kind with bytes 0 and 255: the product first, then the sum, the
// byte as an unsigned integer.
TEST_P(FxAreaKindsTest, TheSizeRuleTakesTheByteUnsigned) {
    for (const uint8_t byte : {uint8_t{0}, uint8_t{255}}) {
        store8(0x236238 + 2, byte);
        const GuestVa c = spark(2);
        run(gva::FxSizeAlphaTableStep, c);
        const double want = x87(x87(byte * static_cast<double>(tf(0x23EE3C))) + tf(0x231210));
        EXPECT_EQ(f(c + kChildSize), static_cast<float>(want)) << int{byte};
        if (byte == 255) {
            EXPECT_GT(f(c + kChildSize), 255.0f);
        }
    }
}

// The area scatter's kinds (68.208). Sway-split: odd ages nothing; the floor test sees the height
// after this step's sway, below it a kind-1 copy at -12.0 and no chance; chance 0.4 from 25, then
// 0.2 from 50 only when the first failed, a success a kind-2 copy and the mark; at 40 a kind-2
// copy that keeps the child; the end at 100. Still-shrink: entry 24 and one more shrink before the
// mark. Drift-sway: the cosine unused; the drift after the floor test; the end at 50.
TEST_P(FxAreaKindsTest, TheAreaScatterKinds) {
    script_chance({0});
    const auto split_step = [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w, bool first, bool second) {
        if (a & 1) return;
        sway_model(a, 0x23ED58, 0x23ED50, 0x23EE48, 0x23ED54, kCosY, r, w);
        if (floored(o, 1, r, w)) return;
        bool split = false;
        if (a >= 25) {
            w.push_back(chance(0.4f));
            split = first;
        }
        if (!split && a >= 50) {
            w.push_back(chance(0.2f));
            split = second;
        }
        if (split) {
            w.push_back(take(o, 2, r));
            w.push_back(dead(o));
            mark(r);
            return;
        }
        if (a == 40) w.push_back(take(o, 2, r));
        end_at(o, a, 100, r, w);
    };
    expect_life(
        spark(), gva::FxSwaySplitStart,
        [](GuestVa, int32_t, Words& r, std::vector<Want>&) {
            set_word(r, kChildFrame, 0x23647C);
            set_word(r, kChildColour, load32(0x23648C));
            add(r, kPosY, 0x23EE48);
        },
        gva::FxSwaySplitStep,
        [&split_step](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) { split_step(o, a, r, w, false, false); },
        100);
    // The first chance comes up at 26; another child's second one at 50.
    script_chance({1});
    GuestVa c = spark(26);
    {
        Words r = record_words(c);
        std::vector<Want> w;
        split_step(c, 26, r, w, true, true);
        expect_run(gva::FxSwaySplitStep, c, r, w);
    }
    script_chance({0, 1});
    c = spark(50);
    {
        Words r = record_words(c);
        std::vector<Want> w;
        split_step(c, 50, r, w, false, true);
        expect_run(gva::FxSwaySplitStep, c, r, w);
    }
    // Below the floor after the sway at an even age: the floor copy, the mark, no chance.
    script_chance({1});
    c = spark(30);
    guest_store<float>(c + kPosY, -12.0f);  // the sway's cosine term takes it below
    {
        Words r = record_words(c);
        std::vector<Want> w;
        split_step(c, 30, r, w, true, true);
        ASSERT_TRUE(below_floor(r));
        expect_run(gva::FxSwaySplitStep, c, r, w);
    }

    expect_life(
        spark(), gva::FxStillShrinkStart,
        [](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
            w.push_back(zero(o + kChildVel));
            for (uint32_t i = 0; i < 16; i += 4) set_word(r, kChildVel + i, 0);
            set_word(r, kChildColour, load32(0x236490));
            set_f(r, kChildSize, 4.0f);
        },
        gva::FxStillShrinkStep,
        [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            alpha(r, 0x236494, a);
            sub(r, kChildSize, 0x23EE34);
            end_at(o, a, 24, r, w);
        },
        24);

    const auto drift_step = [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
        if (a & 1) return;
        sway_model(a, 0x23ED68, 0x23ED64, 0, 0x23ED60, 0, r, w);
        if (floored(o, 1, r, w)) return;
        add(r, kVelX, 0x231238);
        add(r, kVelY, 0x232140);
        end_at(o, a, 50, r, w);
    };
    expect_life(
        spark(), gva::FxDriftSwayStart,
        [](GuestVa, int32_t, Words& r, std::vector<Want>&) {
            set_word(r, kChildFrame, 0x2364B0);
            set_word(r, kChildColour, load32(0x2364C0));
            add(r, kVelX, 0x231238);
            add(r, kVelY, 0x232140);
        },
        gva::FxDriftSwayStep, drift_step, 50);
    expect_life(
        spark(1), 0, {}, gva::FxDriftSwayStep,
        [&drift_step](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            sink_at(o, a, 3, r);
            drift_step(o, a, r, w);
        },
        4);
}

// The circling kind (68.209): the start's size is the title double times the byte picked by
// NextRandom & 31, rounded to a float once (the double here is no float and its product lies just
// past a rounding midpoint, so rounding it first would show); the step's alpha by age and the
// circling s·k on x and t·k on z from age 1; the end at 180.
TEST_P(FxAreaKindsTest, TheCirclingKind) {
    put_bytes(0x2365B0, 32);
    const uint32_t byte = table_byte(0x2365B0, 0x14);
    const double scale = (byte + std::ldexp(1.0, -17) + std::ldexp(1.0, -40)) / byte;
    guest_store<double>(0x23EE50, scale);
    ASSERT_NE(static_cast<float>(scale * byte), static_cast<float>(static_cast<float>(scale) * byte));
    script_next_random({0x7FF4});  // & 31 = 0x14
    expect_life(
        spark(), gva::FxCircleSwayStart,
        [scale, byte](GuestVa, int32_t, Words& r, std::vector<Want>& w) {
            set_word(r, kChildColour, load32(0x2364E4));
            add(r, kPosZ, 0x23ED64);
            set_word(r, kChildFrame, 0x2365A0);
            w.push_back(Want(gva::NextRandom, {}));
            set_f(r, kChildSize, static_cast<float>(x87(scale * byte)));
        },
        gva::FxCircleSwayStep,
        [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            alpha(r, 0x2364E8, a);
            sway_model(a, 0x23ECF8, 0x23ED64, 0, 0x23ED64, kCosZ, r, w);
            end_at(o, a, 180, r, w);
        },
        180);
}

// The area trail kit's kinds (69.104): kind 0 on even ages only (the removal test too), record
// (age / 2) & 31, ChancePercent (50) only at 2 (kind 1) and 16 (kind 2), removed at 32; kind 1
// size 80, a second turn and the factor, record (age / 4) & 31, removed at 100. The strip kinds
// (69.105), members A and B: odd ages nothing at all; at 240 entry 240, record 30 (A) or 28 (B)
// and the growth before the mark, 241 callbacks; B's records run 0 to 31 for ages 0 to 127 and
// again from 0.
TEST_P(FxAreaKindsTest, TheStripKinds) {
    script_chance({1});
    expect_life(
        spark(), gva::FxStripTiltOnlyStart,
        [](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
            set_f(r, kChildSize, 40.0f);
            colour(r, 0x236938, 0);
            strip(r, 0);
            turn_model(o, 0.0872664f, 0x23ECA0, r, w);
        },
        gva::FxStripSpawnStep,
        [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            if (a & 1) return;
            add(r, kChildSize, 0x2325D0);
            colour(r, 0x236938, a);
            strip(r, (a / 2) & 31);
            if (a == 2 || a == 16) {
                w.push_back(chance(50.0f));
                w.push_back(take(o, a == 2 ? 1 : 2, r));
            }
            end_at(o, a, 32, r, w);
        },
        32);
    expect_life(
        spark(), gva::FxStripTiltScaleStart,
        [](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
            set_f(r, kChildSize, 80.0f);
            turn_model(o, 0.0872664f, 0x23ECAC, r, w);
            colour(r, 0x2369C0, 0);
            strip(r, 0);
            damp(r, 0x231FC0);
        },
        gva::FxStripSlowFrameStep,
        [](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
            if (a & 1) return;
            add(r, kChildSize, 0x2313E4);
            colour(r, 0x2369C0, a);
            strip(r, (a / 4) & 31);
            end_at(o, a, 100, r, w);
        },
        100);

    const struct {
        GuestVa start, step;
        float size, spread;
        GuestVa base, colours, factor, lift, growth;
        int32_t per_record, last_record;
    } members[] = {{gva::FxStripTiltStart_11CA62, gva::FxStripAgeStep_11CAFA, 60.0f, 0.0872664f, 0x23ECBC, 0x236B58,
                    0x23120C, 0x23EE90, 0x23EE34, 8, 30},
                   {gva::FxStripTiltStart_11CCBE, gva::FxStripAgeStep_11CD56, 80.0f, 0.698132f, 0x23ECA0, 0x236F40,
                    0x231FC0, 0x23EE94, 0x23120C, 4, 28}};
    for (const auto& m : members) {
        SCOPED_TRACE(testing::Message() << std::hex << m.start);
        const GuestVa c = spark();
        expect_life(
            c, m.start,
            [&m](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
                set_f(r, kChildSize, m.size);
                turn_model(o, m.spread, m.base, r, w);
                colour(r, m.colours, 0);
                strip(r, 0);
                damp(r, m.factor);
                add(r, kVelY, m.lift);
            },
            m.step,
            [&m](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
                if (a & 1) return;
                add(r, kChildSize, m.growth);
                colour(r, m.colours, a);
                strip(r, (a / m.per_record) & 31);
                add(r, kVelY, m.lift);
                end_at(o, a, 240, r, w);
            },
            240);
        EXPECT_EQ(load32(c + kChildFrame), kStrip + 16u * static_cast<uint32_t>(m.last_record));
        EXPECT_TRUE(marked(c));
    }
}

INSTANTIATE_TEST_SUITE_P(PrecisionControl, FxAreaKindsTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Single" : "Double"; });
}  // namespace
