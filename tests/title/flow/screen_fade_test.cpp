// The screen fade: its colour sequences, the overlay's draw passes and the quad it draws.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/flow/flow_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/flow/flow_names.h"
#include "title/flow/overlay_neighbours.h"
#include "title/state/replay_names.h"

namespace {
// These words sit directly after the quad: four vertices of 28 bytes from 0x3B3EC0 end at
// 0x3B3F30. The word at 0x3B3F44, skipped here, holds the target colour, as the trigger test reads
// it.
constexpr GuestVa kDuration = 0x3B3F30, kCounter = 0x3B3F34, kRunning = 0x3B3F38, kKind = 0x3B3F3C,
                  kCurrent = 0x3B3F40, kStart = 0x3B3F48, kReplayMode = 0x3B3F4C, kTrigger = 0x3B3F50;
constexpr GuestVa kFadeQuad = 0x3B3EC0, kAuxSurface = 0x339AF0;

// Red goes in the lowest byte and alpha in the highest, so rgba(0, 170, 170, 205) is 0xCDAAAA00.
// Widening before the shifts keeps an alpha of 128 or more out of the sign bit of an int.
uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return r | uint32_t{g} << 8 | uint32_t{b} << 16 | uint32_t{a} << 24;
}

class ScreenFadeTest : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        // One clear covers both the quad and the fade's words, so no count, kind or colour leaks
        // from one test into the next. The auxiliary surface pointer lies outside this range and
        // is zeroed by itself.
        test_guest_clear(0x3B3EC0, 0x100);
        store32(kAuxSurface, 0);  // no auxiliary surface yet
        // FadeSetColor multiplies alpha by this float, so 1.0 leaves colours as given until a test
        // changes it.
        storef32(0x2311C8, 1.0f);
        storef32(0x2311D8, 0.0f);
        log.fake(gva::StateBGetMode, 1);
    }
    // Starts a timed fade as the match behaviour and the replay do.
    void start(uint32_t kind, uint32_t frames, uint32_t target) {
        // The kind has to be set before FadeSetActive, which looks at it to decide whether to copy
        // the current colour to the start colour. None of these calls puts the counter back to
        // zero.
        call_guest_v(gva::FadeSetKind, {kind});
        call_guest_v(gva::FadeSetTargetColor, {target});
        call_guest_v(gva::FadeSetDuration, {frames});
        call_guest_v(gva::FadeSetActive, {1});
    }
    void frame() { call_guest_v(gva::UpdateScreenFade, {}); }
    // Byte c of the current colour, 0 for red up to 3 for alpha, which works because the guest
    // stores the low byte first.
    uint8_t channel(int c) { return load8(kCurrent + c); }
    CallLog log;
};

TEST_F(ScreenFadeTest, KindOneRaisesAlphaAndKeepsTheLastValueAfterTheEnd) {
    for (uint32_t pc : {uint32_t{kPcDouble}, uint32_t{kPcSingle}}) {
        // The x87 precision decides how the ratio is rounded before the multiplication, and the
        // product is then truncated, so a value close to a whole number could come out one lower.
        // Both settings are checked against their own arithmetic.
        cpu.x87_control = static_cast<uint16_t>(pc);
        store32(kCurrent, rgba(9, 8, 7, 0));
        start(1, 45, rgba(0, 0, 0, 205));
        // Frame k works with the count before it is raised, so the first frame gives alpha 0. Red
        // stays at 9 although the target has 0, since this kind changes alpha alone.
        for (int k = 0; k < 45; ++k) {
            frame();
            const double expect = pc == kPcSingle ? double(float(float(k) / 45.0f) * 205.0f) : double(k) / 45 * 205;
            ASSERT_EQ(channel(3), static_cast<int>(expect)) << k;
            EXPECT_EQ(channel(0), 9);
        }
        // The last ratio is 44/45, and 44 * 205 / 45 = 200.4 is cut to 200; the target of 205 is
        // not reached.
        EXPECT_EQ(channel(3), 200);
        // The 46th frame finds the count equal to the duration. It closes the fade by setting
        // running to 3, kind to 4 and the count to 0, and leaves the colour alone.
        frame();
        EXPECT_EQ(load32(kRunning), 3u);
        EXPECT_EQ(load32(kKind), 4u);
        EXPECT_EQ(load32(kCounter), 0u);
        EXPECT_EQ(channel(3), 200);
        frame();  // ended: nothing steps any more
        EXPECT_EQ(load32(kCounter), 0u);
        EXPECT_EQ(load32(kReplayMode), 1u);
    }
}

TEST_F(ScreenFadeTest, KindTwoGivesTheMatchBehavioursColour) {
    start(2, 45, rgba(0, 170, 170, 205));
    for (int k = 0; k < 45; ++k) {
        frame();
        // Each colour byte is one above its target from the first frame on (0 gives 1, 170 gives
        // 171), while alpha climbs as it does for kind 1.
        ASSERT_EQ(channel(0), 1);
        ASSERT_EQ(channel(1), 171);
        ASSERT_EQ(channel(2), 171);
        ASSERT_EQ(channel(3), static_cast<int>(double(k) / 45 * 205));
    }
}

TEST_F(ScreenFadeTest, KindThreeFadesToTransparentWhiteWithWrappingByteDifferences) {
    store32(kCurrent, rgba(200, 10, 255, 230));
    start(3, 25, rgba(100, 255, 255, 0));
    EXPECT_EQ(load32(kStart), rgba(200, 10, 255, 230));  // copied by FadeSetActive for kind 3
    for (int k = 0; k < 25; ++k) {
        frame();
        // The ratio is narrowed to single precision before it is multiplied, and the expected
        // values must repeat that rounding to truncate alike.
        const float ratio = static_cast<float>(double(k) / 25);
        ASSERT_EQ(channel(3), 230 - static_cast<int>(230.0 * ratio)) << k;
        // Red should go from 200 to 100, but the difference of -100 is held in a byte as 156, so
        // red climbs and wraps. At k = 10 the ratio is 0.4, 156 * 0.4 is cut to 62, and 262 wraps
        // to 6.
        ASSERT_EQ(channel(0), static_cast<uint8_t>(200 + static_cast<int>(156.0 * ratio))) << k;
        ASSERT_EQ(channel(1), 10 + static_cast<int>(245.0 * ratio)) << k;
        ASSERT_EQ(channel(2), 255);
    }
    // The closing frame writes transparent white to both the current and the start colour,
    // whatever the target was; red ends at 255 here, not at the target's 100.
    frame();
    EXPECT_EQ(load32(kCurrent), rgba(255, 255, 255, 0));
    EXPECT_EQ(load32(kStart), rgba(255, 255, 255, 0));
}

TEST_F(ScreenFadeTest, StartColourIsCopiedOnlyForKindThree) {
    store32(kCurrent, rgba(1, 2, 3, 4));
    store32(kStart, 0xAABBCCDD);
    call_guest_v(gva::FadeSetKind, {2});
    call_guest_v(gva::FadeSetActive, {1});
    EXPECT_EQ(load32(kStart), 0xAABBCCDDu);
    call_guest_v(gva::FadeSetKind, {3});
    // The argument is stored as it comes, not reduced to 0 or 1, so 7 is read back from the
    // running word.
    call_guest_v(gva::FadeSetActive, {7});
    EXPECT_EQ(load32(kStart), rgba(1, 2, 3, 4));
    EXPECT_EQ(load32(kRunning), 7u);
}

TEST_F(ScreenFadeTest, EndsOnTheFirstStepWithDurationZeroOrBelowTheCounter) {
    store32(kCurrent, rgba(5, 6, 7, 8));
    // With a duration of zero the end check must come before the ratio is formed. The untouched
    // colour shows that no step was computed.
    start(1, 0, rgba(0, 0, 0, 255));
    frame();
    EXPECT_EQ(load32(kRunning), 3u);
    EXPECT_EQ(load32(kCurrent), rgba(5, 6, 7, 8));

    // A restart with a shorter duration than the running count ends instead of running on.
    start(1, 10, rgba(0, 0, 0, 100));
    for (int k = 0; k < 6; ++k) frame();
    // Six frames have left the count at 6, and the restart keeps it. The end check therefore has
    // to accept a count above the duration, not just an equal one.
    start(1, 3, rgba(0, 0, 0, 100));
    frame();
    EXPECT_EQ(load32(kRunning), 3u);
    EXPECT_EQ(load32(kCounter), 0u);
    // Had the fade run on, a count of 6 over a duration of 3 would have given a ratio of 2 and an
    // alpha of 200.
    EXPECT_LE(channel(3), 100);
}

TEST_F(ScreenFadeTest, TriggerWordRestartsTheMatchBehavioursFadeEveryFrame) {
    store32(kTrigger, 1);
    call_guest_v(gva::FadeSetKind, {2});
    // The same frame sets the fade up and takes its first step, so the count is already 1
    // afterwards.
    frame();
    EXPECT_EQ(load32(0x3B3F44), rgba(0, 170, 170, 205));
    EXPECT_EQ(load32(kDuration), 45u);
    EXPECT_EQ(load32(kCounter), 1u);
    EXPECT_EQ(load32(kKind), 2u);
    // Marking the fade as ended does not hold it: while the trigger is set, the next frame makes
    // it run again, and the count goes on from 1 to 2 without a reset.
    store32(kRunning, 3);
    frame();
    EXPECT_EQ(load32(kCounter), 2u);
}

TEST_F(ScreenFadeTest, SetColorScalesAlphaAndAlphaZeroStopsDrawing) {
    storef32(0x2311C8, 0.5f);
    call_guest_v(gva::FadeSetColor, {rgba(255, 255, 255, 75)});
    // 75 * 0.5 = 37.5 is truncated to 37; the three colour bytes are not scaled.
    EXPECT_EQ(load32(kCurrent), rgba(255, 255, 255, 37));
    EXPECT_EQ(call_guest(gva::FadeGetAlpha, {}), 37u);

    log.fake(gva::DrawFadeQuad);
    store32(kAuxSurface, kScratch);
    store32(kRunning, 1);
    call_guest_v(gva::DrawScreenFade, {0x1234});
    ASSERT_EQ(log.count(gva::DrawFadeQuad), 1u);
    EXPECT_EQ(log.calls_of(gva::DrawFadeQuad)[0].arg[1], kScratch);
    EXPECT_EQ(log.calls_of(gva::DrawFadeQuad)[0].arg[2], rgba(255, 255, 255, 37));
    // The two gates are tried one at a time: first alpha 0 with the surface present, then no
    // surface with an alpha of 100 (200 * 0.5). The draw count stays at 1 through both.
    call_guest_v(gva::FadeSetColor, {rgba(255, 255, 255, 0)});
    call_guest_v(gva::DrawScreenFade, {0x1234});
    store32(kAuxSurface, 0);
    call_guest_v(gva::FadeSetColor, {rgba(255, 255, 255, 200)});
    call_guest_v(gva::DrawScreenFade, {0x1234});
    EXPECT_EQ(log.count(gva::DrawFadeQuad), 1u);
}

TEST_F(ScreenFadeTest, DrawFadeQuadSetsStatesDrawsTwiceAndRestores) {
    std::vector<std::pair<uint32_t, uint32_t>> engine_states, gfx_states;
    std::vector<std::vector<uint32_t>> stage_states, draws;
    log.fake(gva::EngSetRenderState, [&](const CallLog::Call& c) {
        engine_states.push_back({c.arg[0], c.arg[1]});
        return 0u;
    });
    log.fake(gva::EngGetRenderState, [](const CallLog::Call& c) {
        EXPECT_EQ(c.arg[0], 2u);
        // An unusual value, so that the pair {2, 77} in the restoring half can only have come from
        // this read.
        store32(c.arg[1], 77);
        return 0u;
    });
    log.fake(gva::SetGfxRenderState, [&](const CallLog::Call& c) {
        gfx_states.push_back({c.arg[0], c.arg[1]});
        return 0u;
    });
    log.fake(gva::SetGfxTextureStageState, [&](const CallLog::Call& c) {
        stage_states.push_back({c.arg[0], c.arg[1], c.arg[2]});
        return 0u;
    });
    log.fake(gva::GfxSetVertexShader, 0, 4);
    log.fake(gva::GfxSetPixelShader, 0, 4);
    auto five = [&](const CallLog::Call& c) {
        // The fifth argument is read from the guest stack: the return address is at esp and the
        // arguments follow from esp + 4, which puts the fifth at esp + 20.
        draws.push_back({c.va, c.arg[0], c.arg[1], c.arg[2], c.arg[3], load32(cpu.esp + 20)});
        return 0u;
    };
    log.fake(gva::GfxDrawIndexedVertices, five, 20);
    log.fake(gva::EngDraw2DIndexedPrimitive, five);

    call_guest_v(gva::DrawFadeQuad, {0, 0x5000, rgba(0x11, 0x22, 0x33, 0x44)});

    // Red and blue trade places on the way into the vertices: the argument is 0x44332211 and the
    // stored word 0x44112233.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(load32(kFadeQuad + 28 * i + 16), 0x44112233u);
    // The first ten pairs, up to {20, 1}, prepare the draw and the other eight follow it. Of those
    // eight, state 2 gets its saved value back and the rest get fixed ones. State 1 carries the
    // surface argument, 0x5000.
    const std::vector<std::pair<uint32_t, uint32_t>> expect_engine = {
        {9, 1}, {14, 0}, {6, 0}, {8, 0}, {1, 0x5000}, {12, 1}, {10, 5}, {11, 6}, {2, 3}, {20, 1},
        {2, 77}, {14, 0}, {6, 1}, {8, 1}, {1, 0}, {12, 0}, {10, 5}, {11, 6}};
    EXPECT_EQ(engine_states, expect_engine);
    const std::vector<std::vector<uint32_t>> expect_stages = {
        {0, 12, 4}, {0, 14, 0}, {0, 15, 2}, {0, 16, 2}, {0, 18, 0}};
    EXPECT_EQ(stage_states, expect_stages);
    EXPECT_EQ(gfx_states, (std::vector<std::pair<uint32_t, uint32_t>>{{93, 0}}));
    EXPECT_EQ(log.calls_of(gva::GfxSetVertexShader)[0].arg[0], 0x144u);
    EXPECT_EQ(log.calls_of(gva::GfxSetPixelShader)[0].arg[0], 0u);
    // Both passes use the same four vertices and the same table of six indices, but the two
    // functions take them in a different order.
    const std::vector<std::vector<uint32_t>> expect_draws = {
        {gva::GfxDrawIndexedVertices, 5, 6, 0x2B78C0, kFadeQuad, 28},
        {gva::EngDraw2DIndexedPrimitive, 3, kFadeQuad, 4, 0x2B78C0, 6}};
    EXPECT_EQ(draws, expect_draws);
    // The direct pass runs between the state changes and the engine's draw.
    const auto order = log.order();
    // This finds the first call of each function, so the checks below compare first calls and say
    // nothing about later ones.
    const auto at = [&](GuestVa va) { return std::find(order.begin(), order.end(), va) - order.begin(); };
    EXPECT_LT(at(gva::GfxDrawIndexedVertices), at(gva::EngDraw2DIndexedPrimitive));
    EXPECT_LT(at(gva::SetGfxTextureStageState), at(gva::SetGfxRenderState));
}

TEST_F(ScreenFadeTest, BuildsTheQuadFromTheTwoSurfaces) {
    const GuestVa view = kScratch, buffer = kScratch + 0x200, aux = kScratch + 0x400;
    store32(view + 96, buffer);
    store32(buffer + 12, 640);
    store32(buffer + 16, 480);
    store32(aux + 12, 512);
    store32(aux + 16, 256);
    storef32(view + 128, 4.0f);
    storef32(0x2311D8, 0.5f);
    log.fake(gva::EngGetNearScreenZ, [](const CallLog::Call&) {
        // The guest function returns its float on the x87 stack, so the fake pushes it there and
        // its integer result has no meaning.
        fld(0.25);
        return 0u;
    });
    EXPECT_EQ(call_guest(gva::SetupFadeQuad, {view}), 0u);  // no auxiliary surface yet
    // The failed call left the quad untouched; a built quad has 0xFFFFFFFF in this word.
    EXPECT_EQ(load32(kFadeQuad + 16), 0u);
    store32(kAuxSurface, aux);
    EXPECT_EQ(call_guest(gva::SetupFadeQuad, {view}), 1u);
    EXPECT_EQ(log.count(gva::EngGetNearScreenZ), 4u);
    // Columns are x, y, u, v, and the corners run top left, bottom left, bottom right, top right.
    // The far edges lie 2 inside the 640 by 480 buffer and 1 inside the 512 by 256 surface. The
    // texture coordinates are in texels, not 0 to 1.
    const float expect[4][4] = {{2.5f, 2.5f, 2.5f, 2.5f},
                                {2.5f, 478.0f, 2.5f, 255.0f},
                                {638.0f, 478.0f, 511.0f, 255.0f},
                                {638.0f, 2.5f, 511.0f, 2.5f}};
    for (int i = 0; i < 4; ++i) {
        const GuestVa v = kFadeQuad + 28 * i;
        EXPECT_EQ(loadf32(v + 0), expect[i][0]) << i;
        EXPECT_EQ(loadf32(v + 4), expect[i][1]) << i;
        EXPECT_EQ(loadf32(v + 8), 0.25f);
        EXPECT_EQ(loadf32(v + 12), 0.25f);
        EXPECT_EQ(load32(v + 16), 0xFFFFFFFFu);
        EXPECT_EQ(loadf32(v + 20), expect[i][2]) << i;
        EXPECT_EQ(loadf32(v + 24), expect[i][3]) << i;
    }
}

TEST_F(ScreenFadeTest, ReleaseDestroysTheAuxiliarySurfaceOnce) {
    log.fake(gva::EngSurfaceDestroy, 1);
    store32(kAuxSurface, 0x9000);
    EXPECT_EQ(call_guest(gva::ReleaseFadeSurface, {}), 1u);
    EXPECT_EQ(log.calls_of(gva::EngSurfaceDestroy)[0].arg[0], 0x9000u);
    // The pointer is cleared after the destroy, which is what makes the second call return 0
    // without destroying again.
    EXPECT_EQ(load32(kAuxSurface), 0u);
    EXPECT_EQ(call_guest(gva::ReleaseFadeSurface, {}), 0u);
    EXPECT_EQ(log.count(gva::EngSurfaceDestroy), 1u);
}
}  // namespace
