// The render-target cache: sizes at scale and multisampling, refusals, eviction, and when
// pictures reach guest memory.
#include <atomic>
#include <thread>

#include "host/render/d3d11_internal.h"
#include "tests/render/gl_fixture.h"

namespace {

class TargetsTest : public GlBackendTest {
protected:
    static void sizes(gfx::Texture2D* t, uint32_t w, uint32_t h, uint32_t samples) {
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->desc.width, w);
        EXPECT_EQ(t->desc.height, h);
        EXPECT_EQ(t->desc.samples, samples);
    }
    static bool driver_has_samples(uint32_t n) {
        uint32_t levels = 0;
        d3d11_device()->CheckMultisampleQualityLevels(gfx::FORMAT_B8G8R8A8_UNORM, n, &levels);
        return levels > 0;
    }
};

TEST_F(TargetsTest, ScaleThreeWithFourSamples) {
    setenv("ZUZAZE_D3D11_SCALE", "3", 1);
    setenv("ZUZAZE_D3D11_MSAA", "4", 1);
    gpu_on();
    RenderTargetEntry* e = rt_lookup(target(640, 480));
    ASSERT_NE(e, nullptr);
    if (!driver_has_samples(4)) GTEST_SKIP() << "no four-sample targets on this driver";
    sizes(e->msaa_color, 1920, 1440, 4);
    sizes(e->color, 1920, 1440, 1);
    sizes(e->down, 640, 480, 1);
    sizes(e->staging, 640, 480, 1);
    sizes(e->depth, 1920, 1440, 4);
    // A clear reaches guest memory through resolve, reduction and staging.
    d3d11_clear(target(640, 480), raster(), 0xF0, 0xFF336699, 0);
    rt_readback_all();
    EXPECT_EQ(word(639, 479, 640), 0xFF336699u);
    EXPECT_EQ(word(0, 0, 640), 0xFF336699u);
}

TEST_F(TargetsTest, SmallTargetsTakeAtMostScaleTwoAndOneSample) {
    setenv("ZUZAZE_D3D11_SCALE", "4", 1);
    setenv("ZUZAZE_D3D11_MSAA", "4", 1);
    gpu_on();
    RenderTargetEntry* e = rt_lookup(target(320, 240));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->scale, 2);
    EXPECT_EQ(e->msaa, 1);
    EXPECT_EQ(e->msaa_color, nullptr);
    sizes(e->color, 640, 480, 1);
    // A scaled picture comes back at guest size: a quad over the right half, reduced.
    d3d11_clear(target(320, 240), raster(), 0xF0, 0xFF000000, 0);
    draw_batch(target(320, 240), raster(), quad(160, 0, 320, 240, 0.5f, 0xFFFFFFFF));
    rt_readback_all();
    EXPECT_EQ(word(159, 100, 320), 0xFF000000u);
    EXPECT_EQ(word(160, 100, 320), 0xFFFFFFFFu);
}

TEST_F(TargetsTest, EightSamplesProbeDownToWhatTheDriverHas) {
    setenv("ZUZAZE_D3D11_MSAA", "8", 1);
    gpu_on();
    d3d11_device_init();
    if (driver_has_samples(8)) GTEST_SKIP() << "this driver has eight samples";
    const int expected = driver_has_samples(4) ? 4 : driver_has_samples(2) ? 2 : 1;
    EXPECT_EQ(rt_supported_samples(8), expected);
    EXPECT_EQ(rt_lookup(target(640, 480))->msaa, expected);
}

TEST_F(TargetsTest, RefusalsAreReportedOnce) {
    gpu_on();
    StderrCapture err;
    RenderTargetState page0 = target(64, 64, 0x80000800u);
    RenderTargetState bpp16 = target(64, 64);
    bpp16.bpp = 2;
    RenderTargetState outside = target(64, 64, 0x05000000u);  // beyond guest RAM
    RenderTargetState no_pitch = target(64, 64);
    no_pitch.pitch = 0;  // rows on top of each other: the seed would read past the checked bytes
    // An anti-aliased surface 2100 pixels wide as the title gives it: 4200 to draw.
    m(0x0200, 2100u << 16);
    m(0x0208, kArgb | 1u << 8 | 1u << 12);
    const RenderTargetState wide = target(4200, 16);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(rt_lookup(wide), nullptr);
        EXPECT_EQ(rt_lookup(page0), nullptr);
        EXPECT_EQ(rt_lookup(bpp16), nullptr);
        EXPECT_EQ(rt_lookup(outside), nullptr);
        EXPECT_EQ(rt_lookup(no_pitch), nullptr);
        draw_batch(bpp16, raster(), quad(0, 0, 64, 64, 0.5f, 0xFFFFFFFF));
    }
    const std::string text = err.text();
    EXPECT_EQ(count_of(text, "skipping reserved contig page-0 surface va=80000800 64x64 pitch 256\n"), 1u);
    EXPECT_EQ(count_of(text, "skipping unsupported color surface bpp=2 va=00100000 64x64 pitch 256 (need 32-bit)\n"),
              1u);
    EXPECT_EQ(count_of(text, "skipping color surface guest memory cannot hold"), 1u);  // reported once for both
    EXPECT_EQ(count_of(text, "skipping color surface larger than 4096 x 4096 va=00100000 4200x16 "
                             "(SET_SURFACE_FORMAT 0x00001108)\n"),
              1u);
    EXPECT_EQ(d3d11_stats().gpu_batches, 0u);
}

TEST_F(TargetsTest, TheThirtyThirdTargetReadsAllBackAndReplacesEntryZero) {
    gpu_on();
    for (uint32_t i = 0; i < kRenderTargets; ++i) ASSERT_NE(rt_lookup(target(8, 8, kColour + i * 0x1000)), nullptr);
    d3d11_clear(target(8, 8, kColour + 5 * 0x1000), raster(), 0xF0, 0xFFABCDEF, 0);
    EXPECT_EQ(word(0, 0, 8, kColour + 5 * 0x1000), 0u);
    RenderTargetEntry* e = rt_lookup(target(8, 8, kColour + 32 * 0x1000));
    EXPECT_EQ(e, rt_entry(0));
    EXPECT_EQ(word(0, 0, 8, kColour + 5 * 0x1000), 0xFFABCDEFu);  // read back before the eviction
    EXPECT_EQ(rt_lookup(target(8, 8, kColour + 33 * 0x1000)), rt_entry(1));
}

// Pipelined, the flip only copies the target and the copy lands when the flip's frame is shown;
// immediate, it lands at the flip. A scan-out without a flip copies like a flip.
TEST_F(TargetsTest, PipelinedReadbackLandsWhenTheFrameIsShown) {
    for (const char* mode : {"1", "0"}) {
        for (int moment : {kFlipHookFlip, kFlipHookScanout}) {
            SCOPED_TRACE(testing::Message() << mode << " " << moment);
            d3d11_backend_reset();
            setenv("ZUZAZE_SYNC_PIPELINE", mode, 1);
            test_guest_clear(kColour, 320 * 240 * 4);
            gpu_on();
            d3d11_clear(target(320, 240), raster(), 0xF0, 0xFF102030, 0);
            d3d11_flip_readback(moment);
            EXPECT_EQ(word(10, 10, 320), mode[0] == '0' ? 0xFF102030u : 0u);
            d3d11_flip_readback(kFlipHookShow);
            EXPECT_EQ(word(10, 10, 320), 0xFF102030u);
        }
    }
}

TEST_F(TargetsTest, SmallTargetsStayDirtyAcrossFlips) {
    gpu_on();
    d3d11_clear(target(256, 256), raster(), 0xF0, 0xFF102030, 0);
    for (int i = 0; i < 3; ++i) d3d11_flip_readback(0);
    EXPECT_TRUE(rt_lookup(target(256, 256))->dirty);
    EXPECT_EQ(word(0, 0, 256), 0u);
    rt_readback_now(rt_lookup(target(256, 256)));  // what a texture lookup or a dump does
    EXPECT_EQ(word(0, 0, 256), 0xFF102030u);
}

TEST_F(TargetsTest, UnscaledTargetsStartFromGuestMemory) {
    gpu_on();
    for (uint32_t i = 0; i < 16; ++i) store32(kColour + 4 * i, 0xFF000000u | i);
    draw_batch(target(4, 4), raster(), quad(0, 0, 2, 2, 0.5f, 0xFFFFFFFF));
    rt_readback_all();
    EXPECT_EQ(word(0, 0, 4), 0xFFFFFFFFu);
    EXPECT_EQ(word(3, 3, 4), 0xFF00000Fu);
}

TEST_F(TargetsTest, MortonUnswizzle) {
    // 4 x 2: x takes bit 0, y bit 1, x bit 2.
    const uint32_t src[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    uint32_t dst[8];
    morton_unswizzle(dst, src, 4, 2, 4);
    EXPECT_EQ(std::vector<uint32_t>(dst, dst + 8), (std::vector<uint32_t>{0, 1, 4, 5, 2, 3, 6, 7}));
    uint8_t b3[24], d3[24];
    for (uint8_t i = 0; i < 24; ++i) b3[i] = i;
    morton_unswizzle(d3, b3, 4, 2, 3);
    EXPECT_EQ(d3[3 * 2], 3 * 4);  // texel (2, 0) is source texel 4, byte-wise
}

// The setters run on the game window's thread while the executor draws; the executor applies
// them between two of its operations.
TEST_F(TargetsTest, SettersFromAnotherThreadApplyBetweenOperations) {
    gpu_on();
    std::atomic<bool> stop{false};
    std::thread window([&] {
        for (int i = 0; !stop; ++i) {
            d3d11_set_render_scale(1 + i % 3);
            d3d11_set_msaa(i % 2 ? 4 : 1);
        }
    });
    for (int i = 0; i < 40; ++i) {
        d3d11_clear(target(640, 480), raster(), 0xF0, 0xFF000000u | static_cast<uint32_t>(i), 0);
        draw_batch(target(640, 480), raster(), quad(0, 0, 64, 64, 0.5f, 0xFFFFFFFF));
        RenderTargetEntry* e = rt_lookup(target(640, 480));
        EXPECT_EQ(e->scale, d3d11_render_scale());
    }
    stop = true;
    window.join();
    d3d11_set_render_scale(1);
    d3d11_set_msaa(1);
    d3d11_flip_readback(0);
    d3d11_set_render_scale(2);
    EXPECT_EQ(d3d11_render_scale(), 1);  // recorded, not applied yet
    {
        StderrCapture err;
        d3d11_clear(target(640, 480), raster(), 0xF0, 0xFF00FF00u, 0);
        d3d11_set_render_scale(2);  // the same value again: nothing released, nothing logged
        d3d11_end_frame();
        EXPECT_EQ(count_of(err.text(), "render scale 2x (1280x960)\n"), 1u);
    }
    EXPECT_EQ(rt_lookup(target(640, 480))->scale, 2);
    rt_readback_all();
    EXPECT_EQ(word(5, 5, 640), 0xFF00FF00u);
}

}  // namespace
