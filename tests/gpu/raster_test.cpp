// The transformed route and the screen-space filler on small synthetic surfaces.
#include <array>
#include <random>
#include <vector>

#include "tests/gpu/raster_fixture.h"

namespace {
constexpr float kHalf = 0.5f;

TEST_F(RasterTest, FillsPixelsWhoseCentresLieInsideOrOnAnEdge) {
    surface(6, 6);
    tri(vtx(0, 0), vtx(4, 0), vtx(0, 4));
    EXPECT_EQ(picture(6, 6),
              "####..\n"
              "###...\n"
              "##....\n"
              "#.....\n"
              "......\n"
              "......\n");
    EXPECT_EQ(px(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(raster_stats().pixels_written, 10u);
}

TEST_F(RasterTest, BothWindingsAreDrawn) {
    surface(6, 6);
    tri(vtx(0, 0), vtx(0, 4), vtx(4, 0));
    EXPECT_EQ(raster_stats().pixels_written, 10u);
}

TEST_F(RasterTest, ASharedEdgeIsShadedByBothTriangles) {
    surface(4, 4);
    m(0x0304, 1);  // additive blending
    m(0x0344, 1);
    m(0x0348, 1);
    const TransformedVertex a = vtx(0, 0, kHalf, 1, 0, 0, 0.25f), b = vtx(4, 0, kHalf, 1, 0, 0, 0.25f);
    const TransformedVertex c = vtx(0, 4, kHalf, 1, 0, 0, 0.25f), d = vtx(4, 4, kHalf, 1, 0, 0, 0.25f);
    tri(a, b, c);
    tri(b, d, c);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(px(x, y) & 0xFF, x + y == 3 ? 0x80u : 0x40u) << x << "," << y;
}

TEST_F(RasterTest, DepthTestKeepsTheNearerTriangleInEitherOrder) {
    surface(8, 8);
    m(0x030C, 1);
    m(0x0354, 0x201);  // less
    m(0x035C, 1);
    auto quad = [&](float z, float r, float g) {
        tri(vtx(0, 0, z, 1, r, g, 0), vtx(8, 0, z, 1, r, g, 0), vtx(0, 8, z, 1, r, g, 0));
        tri(vtx(8, 0, z, 1, r, g, 0), vtx(8, 8, z, 1, r, g, 0), vtx(0, 8, z, 1, r, g, 0));
    };
    quad(0.8f, 1, 0);
    quad(0.2f, 0, 1);
    EXPECT_EQ(px(3, 3), 0xFF00FF00u);
    quad(0.5f, 1, 0);
    EXPECT_EQ(px(3, 3), 0xFF00FF00u);
    // The diagonal belongs to both halves of each quad, so every quad fails there once more.
    EXPECT_EQ(raster_stats().pixels_depth_failed, 8u + 8u + (64u + 8u));
    const float* depth = depth_buffer_get(0);
    ASSERT_NE(depth, nullptr);
    EXPECT_FLOAT_EQ(depth[3 * kDepthStride + 3], 0.2f);
}

TEST_F(RasterTest, AFreshDepthBufferPassesLess) {
    surface(4, 4);
    m(0x030C, 1);
    m(0x0354, 0x201);
    tri(vtx(0, 0, 1e30f), vtx(4, 0, 1e30f), vtx(0, 4, 1e30f));
    EXPECT_EQ(raster_stats().pixels_depth_failed, 0u);
    EXPECT_EQ(px(0, 0), 0xFFFFFFFFu);
}

TEST_F(RasterTest, AlphaTestFailureWritesNeitherColourNorDepth) {
    surface(4, 4);
    m(0x0300, 1);
    m(0x033C, 0x206);  // greater or equal
    m(0x0340, 0x80);
    m(0x030C, 1);
    m(0x0354, 0x207);
    m(0x035C, 1);
    tri(vtx(0, 0, 0.3f, 1, 1, 1, 1, 0.49f), vtx(4, 0, 0.3f, 1, 1, 1, 1, 0.49f), vtx(0, 4, 0.3f, 1, 1, 1, 1, 0.49f));
    EXPECT_EQ(px(0, 0), 0u);
    EXPECT_EQ(depth_buffer_get(0)[0], f32_from_bits(0x7F7FC99E));
    tri(vtx(0, 0, 0.3f, 1, 1, 1, 1, 0.5f), vtx(4, 0, 0.3f, 1, 1, 1, 1, 0.5f), vtx(0, 4, 0.3f, 1, 1, 1, 1, 0.5f));
    EXPECT_EQ(px(0, 0), 0x80FFFFFFu);
    EXPECT_EQ(depth_buffer_get(0)[0], 0.3f);
}

TEST_F(RasterTest, WriteMaskZeroStillWritesDepthAndCountsZPass) {
    surface(4, 4);
    m(0x0358, 0);
    m(0x030C, 1);
    m(0x0354, 0x207);
    m(0x035C, 1);
    m(0x17CC, 1);
    tri(vtx(0, 0, 0.25f), vtx(4, 0, 0.25f), vtx(0, 4, 0.25f));
    EXPECT_EQ(px(0, 0), 0u);
    EXPECT_EQ(depth_buffer_get(0)[0], 0.25f);
    EXPECT_EQ(nv2a_state().report_value, 10u);
}

TEST_F(RasterTest, ColoursAreInterpolatedAcrossTheTriangle) {
    surface(8, 1);
    tri(vtx(0, 0, kHalf, 1, 0, 0, 0), vtx(8, 0, kHalf, 1, 1, 0, 0), vtx(8, 8, kHalf, 1, 1, 0, 0));
    tri(vtx(0, 0, kHalf, 1, 0, 0, 0), vtx(8, 8, kHalf, 1, 1, 0, 0), vtx(0, 8, kHalf, 1, 0, 0, 0));
    // Red follows x: weight of the right-hand vertices at centre x + 0.5.
    for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ((px(x, 0) >> 16) & 0xFF, colour_byte((x + 0.5f) / 8.0f)) << x;
}

TEST_F(RasterTest, BoundsStopAtTheDepthBufferWidth) {
    m(0x0200, 4000u << 16);
    m(0x0204, 2u << 16);
    m(0x0208, kArgb | 1 << 8);
    m(0x020C, 16000);
    m(0x0210, kColour);
    tri(vtx(1270, 0), vtx(2000, 0), vtx(1270, 200));
    EXPECT_EQ(load32(kColour + 1279 * 4), 0xFFFFFFFFu);
    EXPECT_EQ(load32(kColour + 1280 * 4), 0u);
}

TEST_F(RasterTest, ARefusedSurfaceDrawsNothing) {
    surface(4, 4, kArgb, 8);  // rows of 16 bytes on an 8-byte pitch
    tri(vtx(0, 0), vtx(4, 0), vtx(0, 4));
    EXPECT_EQ(raster_stats().pixels_written, 0u);
    EXPECT_EQ(load32(kColour + 8), 0u);
}

TEST_F(RasterTest, DegenerateAndBehindEyeTrianglesAreCounted) {
    surface(4, 4);
    tri(vtx(0, 0), vtx(2, 2), vtx(4, 4));
    tri(vtx(0, 0, kHalf, 0), vtx(4, 0), vtx(0, 4));
    tri(vtx(0, 0), vtx(NAN, 0), vtx(0, 4));
    EXPECT_EQ(raster_stats().degenerate, 2u);
    EXPECT_EQ(raster_stats().behind_eye, 1u);
    EXPECT_EQ(raster_stats().pixels_written, 0u);
}

// A busy scene of overlapping blended, depth-tested triangles.
void draw_scene(uint32_t w, uint32_t h, uint32_t count) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> px(-20.0f, float(w) + 20.0f), py(-20.0f, float(h) + 20.0f), u(0, 1);
    for (uint32_t i = 0; i < count; ++i) {
        TransformedVertex v[3];
        for (auto& t : v) {
            t = TransformedVertex{};
            t.f[0] = px(rng);
            t.f[1] = py(rng);
            t.f[2] = u(rng);
            t.f[3] = 0.5f + u(rng);
            for (int c = 4; c < 8; ++c) t.f[c] = u(rng);
        }
        raster_setup_triangle(v[0], v[1], v[2]);
    }
    raster_flush();
}

TEST_F(RasterTest, OneAndSixteenThreadsGiveIdenticalColourAndDepth) {
    constexpr uint32_t W = 160, H = 120;
    auto run = [&](int threads, std::vector<uint8_t>* colour, std::vector<float>* depth) {
        raster_reset();
        raster_set_thread_count(threads);
        test_guest_clear(kColour, W * H * 4);
        surface(W, H);
        m(0x0304, 1);
        m(0x0344, 0x302);
        m(0x0348, 0x303);
        m(0x030C, 1);
        m(0x0354, 0x203);
        m(0x035C, 1);
        draw_scene(W, H, 3000);
        colour->assign(guest_ptr(kColour), guest_ptr(kColour) + W * H * 4);
        const float* d = depth_buffer_get(0);
        depth->clear();
        for (uint32_t y = 0; y < H; ++y) depth->insert(depth->end(), d + y * kDepthStride, d + y * kDepthStride + W);
        return raster_stats().pixels_written;
    };
    std::vector<uint8_t> c1, c16;
    std::vector<float> d1, d16;
    const uint64_t n1 = run(1, &c1, &d1);
    const uint64_t n16 = run(16, &c16, &d16);
    EXPECT_GT(n1, 10000u);
    EXPECT_EQ(n1, n16);
    EXPECT_TRUE(c1 == c16);
    EXPECT_EQ(std::memcmp(d1.data(), d16.data(), d1.size() * 4), 0);
}

TEST_F(RasterTest, ThreadCountIsClampedToOneToSixteen) {
    raster_set_thread_count(40);
    EXPECT_EQ(raster_thread_count(), 16);
    raster_set_thread_count(-2);
    EXPECT_EQ(raster_thread_count(), 1);
}

// ---------------------------------------------------------------------------------------
// Draws through the executor.

class RasterDrawTest : public RasterTest {
protected:
    static constexpr uint32_t kVertices = 0x00200000;
    void SetUp() override {
        RasterTest::SetUp();
        raster_install();
    }
    void TearDown() override {
        nv2a_set_draw_dispatch(nullptr);
        nv2a_set_depth_buffer_source(nullptr);
        RasterTest::TearDown();
    }
    // Float positions (x, y, z, w) at kVertices, attribute 0.
    void positions(std::initializer_list<std::array<float, 4>> pts) {
        uint32_t va = kVertices;
        for (const auto& p : pts)
            for (float f : p) {
                storef32(va, f);
                va += 4;
            }
        m(0x1720, kVertices);
        m(0x1760, 2 | 4 << 4 | 16 << 8);
    }
    void draw(uint32_t prim, uint32_t n) {
        m(0x17FC, prim);
        for (uint32_t i = 0; i < n; ++i) m(0x1808, i);
        m(0x17FC, 0);
    }
    void identity_transform() {
        for (uint32_t i = 0; i < 16; ++i) m(0x0680 + 4 * i, (i % 5 == 0) ? 0x3F800000u : 0u);
        for (uint32_t i = 0; i < 4; ++i) m(0x0A20 + 4 * i, 0);
    }
};

TEST_F(RasterDrawTest, FixedFunctionQuadFillsTheSurface) {
    surface(8, 8);
    identity_transform();
    positions({{{0, 0, 0.5f, 1}}, {{8, 0, 0.5f, 1}}, {{8, 8, 0.5f, 1}}, {{0, 8, 0.5f, 1}}});
    draw(8, 4);
    EXPECT_EQ(raster_stats().pixels_written, 64u + 8u);
    EXPECT_EQ(px(7, 7), 0xFFFFFFFFu);
}

TEST_F(RasterDrawTest, PointsLinesAndShortDrawsDrawNothing) {
    surface(8, 8);
    identity_transform();
    positions({{{0, 0, 0.5f, 1}}, {{8, 0, 0.5f, 1}}, {{8, 8, 0.5f, 1}}, {{0, 8, 0.5f, 1}}});
    for (uint32_t prim : {1u, 2u, 3u, 4u, 11u}) draw(prim, 4);
    draw(5, 2);
    EXPECT_EQ(raster_stats().pixels_written, 0u);
}

TEST_F(RasterDrawTest, OneVertexBehindTheNearPlaneGivesTwoTriangles) {
    surface(8, 8);
    identity_transform();
    // w of the third vertex is negative: the clip leaves a quadrilateral.
    for (uint32_t i = 0; i < 16; ++i) m(0x0680 + 4 * i, 0);
    m(0x0680, 0x3F800000);  // x
    m(0x0694, 0x3F800000);  // y
    m(0x06A8, 0x3F800000);  // z
    m(0x06BC, 0x3F800000);  // w = input w
    positions({{{0, 0, 0.5f, 1}}, {{8, 0, 0.5f, 1}}, {{0, 8, 0.5f, -1}}});
    draw(5, 3);
    EXPECT_EQ(raster_stats().set_up, 2u);
    EXPECT_GT(raster_stats().pixels_written, 0u);
}

TEST_F(RasterDrawTest, ScreenSpaceDrawsBelowEightPixelsAreSkipped) {
    surface(16, 16);
    positions({{{0, 0, 0, 1}}, {{7, 0, 0, 1}}, {{7, 7, 0, 1}}, {{0, 7, 0, 1}}});
    draw(8, 4);
    EXPECT_EQ(raster_stats().skipped_not_screen, 1u);
    positions({{{0, 0, 0, 1}}, {{8, 0, 0, 1}}, {{8, 7, 0, 1}}, {{0, 7, 0, 1}}});
    draw(8, 4);
    EXPECT_EQ(raster_stats().skipped_not_screen, 1u);
    EXPECT_EQ(raster_stats().triangles, 2u);
    EXPECT_EQ(px(0, 0), 0xFFFFFFFFu);  // no diffuse array: white
}

TEST_F(RasterDrawTest, ScreenSpaceStripColoursFollowTheFirstVertexOfEachTriangle) {
    surface(16, 16);
    positions({{{0, 0, 0, 1}}, {{0, 16, 0, 1}}, {{16, 0, 0, 1}}, {{16, 16, 0, 1}}});
    // D3D colours at 0x00300000, attribute 3.
    const uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    for (uint32_t i = 0; i < 4; ++i) store32(0x00300000 + 4 * i, colours[i]);
    m(0x172C, 0x00300000);
    m(0x176C, 0 | 4 << 4 | 4 << 8);
    draw(6, 4);
    EXPECT_EQ(px(1, 1), 0xFFFF0000u);   // first triangle (0, 1, 2)
    EXPECT_EQ(px(14, 14), 0xFF00FF00u);  // second triangle (1, 2, 3) takes vertex 1
}
}  // namespace
