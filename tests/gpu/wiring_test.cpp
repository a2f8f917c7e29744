// The rasteriser as installed for the product: texture sampling and the register combiners
// behind its pixel pipeline, the GPU vertex-program path offered each draw first, and the
// diagnostics it feeds, all driven through the method executor.
#include <unistd.h>

#include <array>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/gpu/ffp_transform.h"
#include "host/gpu/gpu_vs_batch.h"
#include "host/gpu/nv2a_report.h"
#include "host/gpu/texture.h"
#include "tests/support/switches.h"
#include "tests/gpu/combiner_cases.h"
#include "tests/gpu/raster_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/log_capture.h"

namespace {
constexpr uint32_t kCoords = 0x00210000;
constexpr uint32_t kTexture = 0x00300000;

// The four texels of the 2 x 2 test texture, by (x, y).
constexpr uint32_t kTexels[2][2] = {{0xFFFF0000u, 0xFF00FF00u}, {0xFF0000FFu, 0xFF40FF40u}};

class WiringTest : public RasterDrawTest {
protected:
    void SetUp() override {
        for (const char* v : {"ZUZAZE_D3D11_GPUVS", "ZUZAZE_GVS_FFP", "ZUZAZE_NO_VSH", "ZUZAZE_TEX_BILINEAR",
                              "ZUZAZE_TEX_ANISO", "ZUZAZE_FB_DUMP", "ZUZAZE_TEX_DUMP", "ZUZAZE_FRAME_TRACE"}) {
            switch_unset(v);
        }
        RasterDrawTest::SetUp();
        gvs_reset();
        nv2a_report_reset();
        test_guest_clear(kVertices, 0x20000);
        test_guest_clear(kTexture, 0x1000);
    }
    // A quad over the whole w x h surface with normalised stage-0 coordinates from (0, 0) to
    // (1, 1) in attribute 9.
    void quad(float w, float h) {
        positions({{{0, 0, 0.5f, 1}}, {{w, 0, 0.5f, 1}}, {{w, h, 0.5f, 1}}, {{0, h, 0.5f, 1}}});
        const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (uint32_t k = 0; k < 4; ++k) {
            storef32(kCoords + 8 * k, st[k][0]);
            storef32(kCoords + 8 * k + 4, st[k][1]);
        }
        m(0x1720 + 4 * 9, kCoords);
        m(0x1760 + 4 * 9, 2 | 2 << 4 | 8 << 8);
    }
    // Stage 0: the 2 x 2 swizzled A8R8G8B8 texture (a 2 x 2 swizzle is row order).
    void texture() {
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 2; ++x) store32(kTexture + 8 * y + 4 * x, kTexels[y][x]);
        m(0x1B04, 1u << 20 | 1u << 24 | 0x06u << 8);
        m(0x1B00, kTexture);
    }
};

TEST_F(WiringTest, TexturedQuadsSampleTheTextureOnBothRoutes) {
    for (const bool transformed : {false, true}) {
        SCOPED_TRACE(transformed ? "transformed" : "screen space");
        SetUp();
        surface(8, 8);
        if (transformed) identity_transform();
        quad(8, 8);
        texture();
        draw(8, 4);
        EXPECT_EQ(raster_stats().triangles, 2u);
        // One quadrant of the surface per texel (white diffuse leaves the texel as it is).
        for (uint32_t ty = 0; ty < 2; ++ty)
            for (uint32_t tx = 0; tx < 2; ++tx)
                for (uint32_t y = 4 * ty; y < 4 * ty + 4; ++y)
                    for (uint32_t x = 4 * tx; x < 4 * tx + 4; ++x)
                        ASSERT_EQ(px(x, y), kTexels[ty][tx]) << "pixel " << x << "," << y;
        // The texture-use table saw the draw.
        log_capture_begin();
        nv2a_report();
        const std::string err = log_capture_texts();
        EXPECT_NE(err.find("[TEXUSE] 0x00300000 2x2 fmt 0x06 swz: 1 batches\n"), std::string::npos) << err;
        TearDown();
    }
}

TEST_F(WiringTest, CombinerDrawsAreShadedByTheRegisterCombiners) {
    using namespace combiner_cases;
    surface(8, 8);
    identity_transform();
    quad(8, 8);
    texture();
    // Stage 0 a 2D texture; no general stages; final colour = texture 0 x constant 0, alpha
    // = diffuse alpha. The plain pipeline could not give this colour.
    m(0x1E70, 1);
    m(0x1E20, 0x80808080u);
    m(0x0288, inputs(in(kTex0), in(kC0), in(kZero), in(kZero)));
    m(0x028C, in(kDiffuse, kUnsigned, true) << 8);
    m(0x1E60, 0);
    draw(8, 4);
    auto half = [](uint32_t argb) {
        uint32_t out = 0xFF000000u;
        for (int sh = 0; sh < 24; sh += 8) {
            const float v = float((argb >> sh) & 0xFF) / 255.0f * (128.0f / 255.0f);
            out |= colour_byte(v) << sh;
        }
        return out;
    };
    EXPECT_EQ(px(1, 1), half(kTexels[0][0]));
    EXPECT_EQ(px(6, 1), half(kTexels[0][1]));
    EXPECT_EQ(px(1, 6), half(kTexels[1][0]));
    EXPECT_EQ(px(6, 6), 0xFF208020u);  // 0x40 and 0xFF halved, rounded
}

// A renderer with the GPU vertex-program path, and what it was handed.
struct GpuRenderer {
    static inline uint32_t batches = 0, count = 0;
    static inline bool had_gpu = false;
    static inline std::vector<uint32_t> constants;  // first words of the staging block
    static int accept(const GpuVertexBatch&) { return 1; }
    static void draw(const RenderTargetState&, const RenderBatch& b) {
        ++batches;
        count = b.count;
        had_gpu = b.gpu != nullptr;
        constants.clear();
        if (b.gpu)
            for (uint32_t i = 0; i < kFfpConstantWords; ++i) {
                uint32_t w;
                std::memcpy(&w, b.gpu->data + 4 * i, 4);
                constants.push_back(w);
            }
    }
};

TEST_F(WiringTest, DrawsGoToTheGpuProgramPathFirstAndFallBackToTheCpu) {
    switch_set("ZUZAZE_D3D11_GPUVS", "1");
    switch_set("ZUZAZE_GVS_FFP", "1");
    RendererOps ops;
    ops.draw_batch = &GpuRenderer::draw;
    ops.gpu_vertex_batch = &GpuRenderer::accept;
    surface(8, 8);
    identity_transform();
    quad(8, 8);
    m(0x1E60, 0);  // combiners configured

    // With a back end that takes vertex batches the draw never reaches the CPU transform; the
    // fixed-function constants come from the CPU side's own block.
    register_render_backend(&ops, nullptr);
    draw(8, 4);
    EXPECT_EQ(GpuRenderer::batches, 1u);
    EXPECT_TRUE(GpuRenderer::had_gpu);
    EXPECT_EQ(GpuRenderer::count, 6u);
    EXPECT_EQ(raster_stats().set_up, 0u);
    EXPECT_EQ(gvs_stats().ok, 1u);
    uint32_t want[kFfpConstantWords];
    ffp_gpu_constants(want, 3, texcoord_attr_find());
    ASSERT_EQ(GpuRenderer::constants.size(), size_t{kFfpConstantWords});
    EXPECT_EQ(std::memcmp(GpuRenderer::constants.data(), want, sizeof want), 0);

    // Without it the same draw is rasterised here, the reason counted.
    register_render_backend(nullptr, nullptr);
    draw(8, 4);
    EXPECT_EQ(GpuRenderer::batches, 1u);
    EXPECT_EQ(gvs_stats().skips[kGvsSkipNoBackend], 1u);
    EXPECT_EQ(raster_stats().set_up, 2u);
    EXPECT_EQ(raster_stats().pixels_written, 64u + 8u);  // the diagonal's centres belong to both
}

TEST_F(WiringTest, TheFirstEightScreenSpaceDrawsAreDumpedUnlessFlipsAre) {
    const struct {
        const char* flip_dumps;
        size_t files;
    } cases[] = {{nullptr, 8}, {"1", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flip_dumps ? "flip dumps on" : "flip dumps off");
        const TempFolder temp("wiring_dump_");
        const std::filesystem::path dir = temp.path();
        switch_set("ZUZAZE_FB_DUMP", (dir / "fb").c_str());
        if (c.flip_dumps) switch_set("ZUZAZE_FB_DUMP_FLIPS", c.flip_dumps);
        else switch_unset("ZUZAZE_FB_DUMP_FLIPS");
        nv2a_report_reset();
        raster_reset();
        surface(8, 8);
        quad(8, 8);
        log_capture_begin();
        for (int i = 0; i < 10; ++i) draw(8, 4);
        draw(8, 2);  // draws nothing: not dumped
        log_capture_texts();
        switch_unset("ZUZAZE_FB_DUMP");
        switch_unset("ZUZAZE_FB_DUMP_FLIPS");
        size_t files = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir)) files += e.path().extension() == ".bmp";
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(std::filesystem::exists(dir / "fb00007.bmp"), c.files == 8);
    }
}

// Flip dumps: "1" dumps every flip; any other value names a trigger file, and flips are
// dumped only while it exists.
TEST_F(WiringTest, FlipsAreDumpedWhileTheirSwitchSaysSo) {
    const TempFolder temp("wiring_flips_");
    const std::filesystem::path dir = temp.path();
    const std::filesystem::path trigger = dir / "dump.trigger";
    auto bmps = [&] {
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.path().extension() == ".bmp";
        return n;
    };
    auto flips_with = [&](const char* mode, int flips) {
        switch_set("ZUZAZE_FB_DUMP", (dir / "fb").c_str());
        switch_set("ZUZAZE_FB_DUMP_FLIPS", mode);
        nv2a_report_reset();
        raster_reset();
        surface(8, 8);
        quad(8, 8);
        log_capture_begin();
        draw(8, 4);
        for (int i = 0; i < flips; ++i) nv2a_flip(0);
        log_capture_texts();
    };
    flips_with("1", 3);
    EXPECT_EQ(bmps(), 3u) << "every flip, and no per-draw dump";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);

    flips_with(trigger.c_str(), 2);
    EXPECT_EQ(bmps(), 1u) << "no trigger file: the flips are not dumped, so the draw is";
    { std::FILE* f = std::fopen(trigger.c_str(), "wb"); ASSERT_NE(f, nullptr); std::fclose(f); }
    nv2a_flip(0);
    EXPECT_EQ(bmps(), 2u) << "the trigger file turns flip dumps on";
    switch_unset("ZUZAZE_FB_DUMP");
    switch_unset("ZUZAZE_FB_DUMP_FLIPS");
    nv2a_report_reset();
}

TEST_F(WiringTest, AFrameTraceShowsTheLastProgramTriangle) {
    const std::filesystem::path trigger =
        std::filesystem::temp_directory_path() / ("wiring_trace_" + std::to_string(getpid()));
    { std::FILE* f = std::fopen(trigger.c_str(), "wb"); ASSERT_NE(f, nullptr); std::fclose(f); }
    switch_set("ZUZAZE_FRAME_TRACE", trigger.c_str());
    nv2a_report_reset();
    surface(8, 8);
    position_colour_program();
    quad(8, 8);
    log_capture_begin();
    m(0x012C, 0);  // the frame begins
    draw(8, 4);
    const std::string err = log_capture_texts();
    switch_unset("ZUZAZE_FRAME_TRACE");
    std::filesystem::remove(trigger);
    // The quad's second triangle is (0, 2, 3).
    EXPECT_NE(err.find("[FTRACE]     v0 0 0 0.5 1  v1 8 8  v2 0 8\n"), std::string::npos) << err;
}
}  // namespace
