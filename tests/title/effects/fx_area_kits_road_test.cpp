#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_area_sway_rows.h"
#include "tests/title/effects/fx_callback_harness.h"

GUEST_EXTERN(FxAreaRateEmit, 0x119FAC)
GUEST_EXTERN(FxTurnCopyRiseStart, 0x11A062)
GUEST_EXTERN(FxSwayTrailStep, 0x11A0D4)
GUEST_EXTERN(FxStillSizeStart, 0x11A1A9)
GUEST_EXTERN(FxColourTableStep, 0x11A1DD)
GUEST_EXTERN(FxPairSpreadEmit, 0x11A211)
GUEST_EXTERN(FxSizeAlphaTableStart, 0x11A32A)
GUEST_EXTERN(FxSizeAlphaTableStep, 0x11A3AB)
GUEST_EXTERN(FxGrowAlphaTableStart, 0x11A48A)
GUEST_EXTERN(FxGrowAlphaTableStep, 0x11A4EB)
GUEST_EXTERN(FxChanceCopyStart, 0x11A563)
GUEST_EXTERN(FxChanceCopyStep, 0x11A656)
GUEST_EXTERN(FxAreaScatterEmit, 0x11A720)
GUEST_EXTERN(FxSwaySplitStart, 0x11A7E9)
GUEST_EXTERN(FxSwaySplitStep, 0x11A816)
GUEST_EXTERN(FxStillShrinkStart, 0x11A958)
GUEST_EXTERN(FxStillShrinkStep, 0x11A982)
GUEST_EXTERN(FxDriftSwayStart, 0x11A9C7)
GUEST_EXTERN(FxDriftSwayStep, 0x11AA06)
GUEST_EXTERN(FxRingScatterEmit, 0x11AB10)
GUEST_EXTERN(FxCircleSwayStart, 0x11AC7C)
GUEST_EXTERN(FxCircleSwayStep, 0x11ACCD)
GUEST_EXTERN(FxAreaSingleEmit, 0x11AD49)
GUEST_EXTERN(FxAreaTrailEmit, 0x11C6EC)
GUEST_EXTERN(FxStripTiltOnlyStart, 0x11C86A)
GUEST_EXTERN(FxStripSpawnStep, 0x11C8B5)
GUEST_EXTERN(FxStripTiltScaleStart, 0x11C96D)
GUEST_EXTERN(FxStripSlowFrameStep, 0x11C9F3)
GUEST_EXTERN(FxStripTiltStart_11CA62, 0x11CA62)
GUEST_EXTERN(FxStripAgeStep_11CAFA, 0x11CAFA)
GUEST_EXTERN(FxRateRectEmit, 0x11CB7E)
GUEST_EXTERN(FxStripTiltStart_11CCBE, 0x11CCBE)
GUEST_EXTERN(FxStripAgeStep_11CD56, 0x11CD56)

using namespace effects;
using namespace effects_test;

namespace {
class FxAreaKitsRoadTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        // Title data: the floats of every kit at 1 to 2, the rates at 1 (a child a frame), the
        // tables their own words and bytes, the launch velocities 0.
        for (GuestVa a = 0x231000; a < 0x232800; a += 4) guest_store<float>(a, title_float(a));
        for (GuestVa a = 0x23EC00; a < 0x23EF00; a += 4) guest_store<float>(a, title_float(a));
        guest_store<float>(0x2311C8, 1.0f);
        guest_store<float>(0x231AB4, 1.0f);
        guest_store<float>(0x23120C, 1.0f);
        guest_store<float>(0x231A40, 325.9493f);
        guest_store<float>(0x231A44, 1.0f / 16384);
        guest_store<double>(0x23EE50, 0.5);
        put_words(0x236000, 0x400);
        for (const GuestVa v : {0x23614Cu, 0x236224u, 0x23646Cu, 0x2364D4u, 0x236924u, 0x236F2Cu})
            for (uint32_t i = 0; i < 12; i += 4) store32(v + i, 0);
    }
    // A kit run frame by frame: after each frame the children at age 1 are the ones the emitter
    // made in it (their start ran in the same frame) and the copies the kinds took in the frame
    // before (age 0 at its end); the copies of this frame are at age 0. After `on` frames the
    // group is switched off: no emitter call, the children go on.
    void run_kit(GuestVa emitter, std::initializer_list<std::array<GuestVa, 2>> kinds, unsigned on, unsigned off) {
        if (!real_) kit_services(fx_test::kRealRandom | fx_test::kRealChance | fx_test::kRealRand | fx_test::kRealSine);
        real_ = true;
        const GuestVa g = kit(emitter, kinds, {30, 40, 50});
        store32(g + kGroupCarry, 0);
        record_through(emitter, 1);
        size_t copies = 0, stepped = 0;
        for (unsigned f = 1; f <= on + off; ++f) {
            SCOPED_TRACE(testing::Message() << "frame " << f);
            if (f == on + 1) call_guest_v(gva::SetEffectActive, {g, 0});
            const size_t from = calls().size();
            frames(g, 1);
            const size_t emitted = calls_of(gva::TakePoolObjectOrSteal, from).size();
            EXPECT_EQ(calls_of(emitter, from).size(), f <= on ? 1u : 0u);
            if (f > on) {
                EXPECT_EQ(emitted, 0u);
            }
            size_t young = 0, fresh = 0;
            for (const GuestVa c : chain(g)) {
                young += load_s16(c + kChildAge) == 1;
                fresh += load_s16(c + kChildAge) == 0;
            }
            EXPECT_EQ(young, emitted + copies);
            copies = fresh;
            if (f > on) stepped += chain(g).size();
        }
        EXPECT_GT(stepped, 0u);  // children still there and stepped after the switch-off
    }
    static bool holds(GuestVa g, GuestVa c) {
        const std::vector<GuestVa> kids = chain(g);
        return std::find(kids.begin(), kids.end(), c) != kids.end();
    }

private:
    bool real_ = false;
};

TEST_F(FxAreaKitsRoadTest, TheAreaRateKit) {
    run_kit(gva::FxAreaRateEmit, {{gva::FxTurnCopyRiseStart, gva::FxSwayTrailStep},
                                  {gva::FxStillSizeStart, gva::FxColourTableStep}}, 12, 6);
}
TEST_F(FxAreaKitsRoadTest, ThePairSpreadKit) {
    run_kit(gva::FxPairSpreadEmit, {{gva::FxSizeAlphaTableStart, gva::FxSizeAlphaTableStep},
                                    {gva::FxGrowAlphaTableStart, gva::FxGrowAlphaTableStep},
                                    {gva::FxChanceCopyStart, gva::FxChanceCopyStep}}, 8, 6);
}
TEST_F(FxAreaKitsRoadTest, TheAreaScatterKit) {
    run_kit(gva::FxAreaScatterEmit, {{gva::FxSwaySplitStart, gva::FxSwaySplitStep},
                                     {gva::FxStillShrinkStart, gva::FxStillShrinkStep},
                                     {gva::FxDriftSwayStart, gva::FxDriftSwayStep}}, 8, 6);
}
TEST_F(FxAreaKitsRoadTest, TheRingKit) {
    run_kit(gva::FxRingScatterEmit, {{gva::FxCircleSwayStart, gva::FxCircleSwayStep}}, 8, 6);
}
TEST_F(FxAreaKitsRoadTest, BothAreaSwayKits) {
    run_kit(gva::FxAreaSingleEmit, {{gva::FxFrameSwayStart_11ADB0, gva::FxFrameSwayStep_11AE26},
                                    {gva::FxColourHaltStart_11AF79, gva::FxEvenAlphaTableStep_11AFA2},
                                    {gva::FxFrameSwayTurnStart_11AFE1, gva::FxFrameSwayTurnStep_11B083},
                                    {gva::FxColourHaltStart_11B18C, gva::FxEvenAlphaTableStep_11B1B5}}, 16, 6);
    run_kit(0x11B1F4, {{gva::FxFrameSwayStart_11B25B, gva::FxFrameSwayStep_11B2D1},
                       {gva::FxColourHaltStart_11B424, gva::FxEvenAlphaTableStep_11B44D},
                       {gva::FxFrameSwayTurnStart_11B48C, gva::FxFrameSwayTurnStep_11B52E},
                       {gva::FxColourHaltStart_11B637, gva::FxEvenAlphaTableStep_11B660}}, 16, 6);
}
TEST_F(FxAreaKitsRoadTest, TheAreaTrailKit) {
    run_kit(gva::FxAreaTrailEmit, {{gva::FxStripTiltOnlyStart, gva::FxStripSpawnStep},
                                   {gva::FxStripTiltScaleStart, gva::FxStripSlowFrameStep},
                                   {gva::FxStripTiltStart_11CA62, gva::FxStripAgeStep_11CAFA}}, 20, 6);
}
TEST_F(FxAreaKitsRoadTest, TheStripRateKit) {
    run_kit(gva::FxRateRectEmit, {{gva::FxStripTiltStart_11CCBE, gva::FxStripAgeStep_11CD56}}, 8, 6);
}

// The first area sway kit with scripted draws: one kind-0 child (the group switched off after its
// first frame), made to fall on its way: its kind-2 copy made at age 10 runs its start one frame
// later; when it is found below the floor at an even age its kind-1 copy stands at -12.0 in its
// place and starts in the next frame.
TEST_F(FxAreaKitsRoadTest, TheAreaSwayKitReplacesAFallenChildByItsFloorCopy) {
    kit_services();
    script_chance({1});
    guest_store<float>(0x23EE58, -10.0f);  // kind 0 falls by 10 more each even age
    guest_store<float>(0x23ED20, 0.0f);
    record_through(gva::FxFrameSwayTurnStart_11AFE1, 1);
    record_through(gva::FxColourHaltStart_11AF79, 1);
    const GuestVa g = kit(gva::FxAreaSingleEmit, {{gva::FxFrameSwayStart_11ADB0, gva::FxFrameSwayStep_11AE26},
                                                  {gva::FxColourHaltStart_11AF79, gva::FxEvenAlphaTableStep_11AFA2},
                                                  {gva::FxFrameSwayTurnStart_11AFE1, gva::FxFrameSwayTurnStep_11B083},
                                                  {gva::FxColourHaltStart_11B18C, gva::FxEvenAlphaTableStep_11B1B5}});
    frames(g, 1);
    call_guest_v(gva::SetEffectActive, {g, 0});
    ASSERT_EQ(chain(g).size(), 1u);
    const GuestVa head = chain(g).front();
    bool split = false, landed = false;
    for (unsigned frame = 2; frame < 80 && !landed; ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        const int16_t age = load_s16(head + kChildAge);  // the age of this frame's step
        const size_t from = calls().size();
        frames(g, 1);
        if (age == 10) {
            ASSERT_TRUE(holds(g, head));
            const std::vector<GuestVa> twos = of_kind(g, 2);
            ASSERT_EQ(twos.size(), 1u);
            EXPECT_EQ(load_s16(twos[0] + kChildAge), 0);
            EXPECT_TRUE(calls_of(gva::FxFrameSwayTurnStart_11AFE1, from).empty());
            const size_t next = calls().size();
            frames(g, 1);
            ++frame;
            const std::vector<fx_test::FxCall> starts = calls_of(gva::FxFrameSwayTurnStart_11AFE1, next);
            ASSERT_EQ(starts.size(), 1u);
            EXPECT_EQ(starts[0].args[0], twos[0]);
            split = true;
            continue;
        }
        if (!holds(g, head)) {
            EXPECT_EQ(age & 1, 0);
            EXPECT_GT(age, 10);
            const std::vector<GuestVa> ones = of_kind(g, 1);
            ASSERT_EQ(ones.size(), 1u);
            EXPECT_EQ(f(ones[0] + kChildPos + 4), -12.0f);
            EXPECT_EQ(load_s16(ones[0] + kChildAge), 0);
            EXPECT_TRUE(calls_of(gva::FxColourHaltStart_11AF79, from).empty());
            const size_t next = calls().size();
            frames(g, 1);
            EXPECT_EQ(calls_of(gva::FxColourHaltStart_11AF79, next).size(), 1u);
            landed = true;
        }
    }
    EXPECT_TRUE(split);
    EXPECT_TRUE(landed);
}
}  // namespace
