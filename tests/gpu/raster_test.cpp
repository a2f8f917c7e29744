// The transformed route and the screen-space filler on small synthetic surfaces.
#include <array>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "host/gpu/combiners_simd.h"
#include "host/gpu/raster_span_simd.h"
#include "tests/support/switches.h"
#include "tests/gpu/combiner_cases.h"
#include "tests/gpu/raster_fixture.h"
#include "tests/gpu/vsh_encode.h"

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
// The stages' q coordinates of draw_scene: left 0, 1 at every vertex, or varied (some 0).
enum class SceneQ { kZero, kOne, kVaried };

// held: the draws are held as a push-buffer walk holds them, so bins fill across draws and are
// shaded beside the set-up of the next ones; otherwise each draw is flushed at its end.
// before_draw, when given, is called with each draw's number before its first triangle.
// wild_colours: the vertex colours range over -0.5 .. 1.5, and one vertex in 29 has a NaN channel.
void draw_scene(uint32_t w, uint32_t h, uint32_t count, SceneQ q = SceneQ::kZero, bool held = false,
                void (*before_draw)(uint32_t draw) = nullptr, bool wild_colours = false) {
    std::mt19937 rng(1234);
    nv2a_draw_hold(held);
    std::uniform_real_distribution<float> px(-20.0f, float(w) + 20.0f), py(-20.0f, float(h) + 20.0f), u(0, 1);
    for (uint32_t i = 0; i < count; ++i) {
        if (before_draw && i % 100 == 0) before_draw(i / 100);
        TransformedVertex v[3];
        for (auto& t : v) {
            t = TransformedVertex{};
            t.f[0] = px(rng);
            t.f[1] = py(rng);
            t.f[2] = u(rng);
            t.f[3] = 0.5f + u(rng);
            for (int c = 4; c < 8; ++c) t.f[c] = wild_colours ? 2 * u(rng) - 0.5f : u(rng);
            if (wild_colours && rng() % 29 == 0) t.f[4 + rng() % 4] = std::nanf("");
            t.f[16] = 2 * u(rng);  // stage-0 s, t: normalised, wrapping
            t.f[17] = 2 * u(rng);
            t.f[20] = 40 * u(rng);  // stage-1 s, t: texels of a linear texture
            t.f[21] = 30 * u(rng);
            if (q != SceneQ::kZero) {
                t.f[19] = t.f[23] = 1;
                if (q == SceneQ::kVaried) {
                    t.f[19] = u(rng) < 0.1f ? 0 : 0.5f + u(rng);
                    t.f[23] = 0.5f + u(rng);
                }
            }
        }
        raster_setup_triangle(v[0], v[1], v[2]);
        // Draws of 100 triangles.
        if (i % 100 == 99) raster_draw_end();
    }
    raster_draw_end();
    nv2a_draw_hold(false);
}

// The first `bytes` of the colour surface and the top left w x h of the depth buffer.
void read_colour_and_depth(GuestVa colour_va, uint32_t bytes, uint32_t w, uint32_t h, std::vector<uint8_t>* colour,
                           std::vector<float>* depth) {
    colour->assign(guest_ptr(colour_va), guest_ptr(colour_va) + bytes);
    const float* d = depth_buffer_get(0);
    depth->clear();
    for (uint32_t y = 0; y < h; ++y) depth->insert(depth->end(), d + y * kDepthStride, d + y * kDepthStride + w);
}

// Shading is split between threads by rows; whatever the thread count, and whether the draws
// are held or flushed one by one, every pixel of every scene comes out the same, and so does
// the depth buffer.
TEST_F(RasterDrawTest, AnyThreadCountGivesIdenticalSurfacesAndDepth) {
    constexpr uint32_t W = 160, H = 128, kTexture = 0x00600000;
    enum Scene { kColoured, kTextured, kCombiners, k16Bit, kSwizzled };
    for (Scene scene : {kColoured, kTextured, kCombiners, k16Bit, kSwizzled}) {
        SCOPED_TRACE(scene);
        bool held = false;
        auto run = [&](int threads, std::vector<uint8_t>* colour, std::vector<float>* depth) {
            nv2a_state_reset();
            raster_reset();
            raster_set_thread_count(threads);
            test_guest_clear(kColour, 256 * 256 * 4);
            if (scene == k16Bit) surface(W, H, kR5G6B5);
            else if (scene == kSwizzled) surface(256, 128, kArgb, 0, 2);
            else surface(W, H);
            blend_alpha_depth_lequal();
            if (scene != kColoured && scene != k16Bit) {
                // 32 x 32 A8R8G8B8, swizzled, wrapping.
                for (uint32_t i = 0; i < 32 * 32; ++i) store32(kTexture + 4 * i, 0x80000000u | i * 0x9E3779u);
                m(0x1B04, 5u << 20 | 5u << 24 | 0x06u << 8);
                m(0x1B08, 1 | 1 << 8);
                m(0x1B00, kTexture);
            }
            if (scene == kCombiners) {
                m(0x0AC0, 0x04080000);  // stage 0: diffuse x texture 0 -> spare 0
                m(0x1E40, 0x000000C0);
                m(0x0AC4, 0x0C200120);  // stage 1: spare 0 + constant 0 -> spare 0
                m(0x1E44, 0x00000C00);
                m(0x0A60, 0x80402010);
                m(0x0288, 0x0000000C);
                m(0x028C, 0x00001C00);
                m(0x1E70, 1);
                m(0x1E60, 2);
            }
            draw_scene(W, H, 5000, SceneQ::kZero, held);
            read_colour_and_depth(kColour, scene == kSwizzled ? 256 * 128 * 4 : W * H * bpp_, W, H, colour, depth);
            return raster_stats().pixels_written;
        };
        std::vector<uint8_t> c1, cn;
        std::vector<float> d1, dn;
        const uint64_t n1 = run(1, &c1, &d1);
        EXPECT_GT(n1, 10000u);
        for (bool hold : {false, true}) {
            held = hold;
            for (int threads : {3, 16}) {
                SCOPED_TRACE(testing::Message() << threads << " threads" << (held ? ", held" : ""));
                const uint64_t n = run(threads, &cn, &dn);
                EXPECT_EQ(n1, n);
                EXPECT_TRUE(c1 == cn);
                EXPECT_EQ(std::memcmp(d1.data(), dn.data(), d1.size() * 4), 0);
            }
        }
    }
}

// A frame whose draws are separated by state changes: every draw is shaded under the state it
// was issued with, whatever the thread count and whether the draws are held across the changes
// (blend, depth and write mask, textures of two sizes and none, mirrored textures fetched texel
// by texel, the combiners on and off with programs, constants, second stages and filters that
// change between draws) or flushed one by one.
TEST_F(RasterDrawTest, DrawsHeldAcrossStateChangesKeepTheirOwnState) {
    constexpr uint32_t W = 160, H = 128;
    static constexpr uint32_t kSmall = 0x00600000, kLarge = 0x00700000;
    for (uint32_t i = 0; i < 64 * 64; ++i) store32(kLarge + 4 * i, 0xC0000000u | i * 0x2545F491u);
    for (uint32_t i = 0; i < 32 * 32; ++i) store32(kSmall + 4 * i, 0x80000000u | i * 0x9E3779u);
    // The state before draw d; combiners come and go.
    auto state_of_draw = [](uint32_t d) {
        m(0x0344, d % 3 == 0 ? 0x302 : 1);
        m(0x0348, d % 3 == 0 ? 0x303 : 1);
        m(0x0354, d % 4 == 1 ? 0x201 : 0x203);
        m(0x0358, d % 5 == 2 ? 0x01000101u : 0x01010101u);  // a mask the vectorised spans leave alone
        if (d % 3 == 2) {
            m(0x1B00, 0);
        } else {
            const uint32_t log2_size = d % 2 ? 5 : 6;
            m(0x1B04, log2_size << 20 | log2_size << 24 | 0x06u << 8);
            // Mirrored, stage 0 is fetched texel by texel, not read directly.
            m(0x1B08, d % 11 == 4 ? 2 | 2 << 8 : 1 | 1 << 8);
            m(0x1B00, d % 2 ? kSmall : kLarge);
        }
        // Bilinear on stage 0: the combiners fetch it texel by texel.
        m(0x1B14, d % 4 == 3 ? 2u << 16 | 2u << 24 : 0);
        // Stage 1: the large texture, which the two-stage programs below read.
        m(0x1B44, 6u << 20 | 6u << 24 | 0x06u << 8);
        m(0x1B48, 1 | 1 << 8);
        m(0x1B40, d % 3 ? kLarge : kSmall);
        // Diffuse x texture 0, alone; then spare 0 + a constant that changes with every draw; or
        // spare 0 x texture 1.
        const bool combiners = d % 7 == 6 || d % 5 == 1 || d % 9 == 2;
        m(0x0AC0, 0x04080000);
        m(0x1E40, 0x000000C0);
        m(0x0AC4, d % 5 == 1 ? 0x0C090000 : 0x0C200120);
        m(0x1E44, d % 5 == 1 ? 0x000000C0 : 0x00000C00);
        m(0x0A60, 0x10203040u * (d % 4 + 1));
        m(0x0288, 0x0000000C);
        m(0x028C, 0x00001C00);
        m(0x1E70, d % 5 == 1 ? 1 | 1 << 5 : 1);
        m(0x1E60, combiners ? (d % 7 == 6 ? 1 : 2) : 0);
        nv2a_state().combiners_configured = combiners;
    };
    auto run = [&](int threads, bool held, std::vector<uint8_t>* colour, std::vector<float>* depth) {
        nv2a_state_reset();
        raster_reset();
        raster_set_thread_count(threads);
        test_guest_clear(kColour, W * H * 4);
        surface(W, H);
        blend_alpha_depth_lequal();
        draw_scene(W, H, 4000, SceneQ::kZero, held, state_of_draw);
        read_colour_and_depth(kColour, W * H * 4, W, H, colour, depth);
        return raster_stats().pixels_written;
    };
    std::vector<uint8_t> c1, cn;
    std::vector<float> d1, dn;
    const uint64_t n1 = run(1, false, &c1, &d1);
    EXPECT_GT(n1, 10000u);
    for (bool held : {false, true}) {
        for (int threads : {1, 3, 16}) {
            SCOPED_TRACE(testing::Message() << threads << " threads" << (held ? ", held" : ""));
            EXPECT_EQ(run(threads, held, &cn, &dn), n1);
            EXPECT_TRUE(c1 == cn);
            EXPECT_EQ(std::memcmp(d1.data(), dn.data(), d1.size() * 4), 0);
        }
    }
}

// The vectorised spans reproduce the scalar pipeline bit for bit: the same random scene under
// a table of depth, blend and texture states gives the same colour, depth and counts either way.
TEST_F(RasterDrawTest, VectorisedSpansMatchTheScalarPipeline) {
    constexpr uint32_t W = 160, H = 128, kTexture = 0x00600000;
    enum Tex { kNone, kSwizzledWrap, kLinearClamp, kSwizzledXrgbWide, kLinearXrgbWrap, kSwizzledWrapLarge };
    struct Case {
        const char* name;
        uint32_t depth_func, depth_write, blend_src, blend_dst, equation;
        Tex tex;
        bool wild_colours = false;  // colours beyond 0..1 and NaN (draw_scene)
    };
    const Case cases[] = {
        {"lequal, source alpha", 0x203, 1, 0x302, 0x303, 0x8006, kNone},
        {"lequal, source alpha, textured", 0x203, 1, 0x302, 0x303, 0x8006, kSwizzledWrap},
        {"lequal, source alpha, textured 128 x 128", 0x203, 1, 0x302, 0x303, 0x8006, kSwizzledWrapLarge},
        {"lequal, source alpha, textured, colours beyond 0..1", 0x203, 1, 0x302, 0x303, 0x8006, kSwizzledWrap, true},
        {"lequal, source alpha, colours beyond 0..1", 0x203, 1, 0x302, 0x303, 0x8006, kNone, true},
        {"lequal, source alpha, no depth writes", 0x203, 0, 0x302, 0x303, 0x8006, kLinearClamp},
        {"less, additive, textured", 0x201, 1, 1, 1, 0x8006, kSwizzledWrap},
        {"equal, no blend", 0x202, 0, 1, 0, 0x8006, kLinearClamp},
        {"notequal, colour subtract", 0x205, 1, 0x306, 0x300, 0x800A, kSwizzledXrgbWide},
        {"gequal, constant reverse subtract", 0x206, 1, 0x8001, 0x8004, 0x800B, kLinearXrgbWrap},
        {"greater, saturate", 0x204, 1, 0x308, 1, 0x8006, kSwizzledWrap},
        {"always, min", 0x207, 1, 0x302, 0x303, 0x8007, kNone},
        {"never, max", 0x200, 1, 0x302, 0x303, 0x8008, kLinearClamp},
        {"inverse factors", 0x203, 1, 0x301, 0x307, 0x8006, kSwizzledWrap},
        {"destination alpha factors", 0x203, 1, 0x304, 0x305, 0x8006, kNone},
        {"constant factors", 0x203, 1, 0x8003, 0x8002, 0x8006, kLinearClamp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = [&](bool simd, bool wide = true) {
            nv2a_state_reset();
            raster_reset();
            raster_allow_simd(simd);
            span_simd_allow_wide(wide);
            test_guest_clear(kColour, W * H * 4);
            for (uint32_t i = 0; i < W * H; ++i) store32(kColour + 4 * i, i * 0x01234567u);  // something to blend with
            surface(W, H);
            m(0x0304, 1);
            m(0x0344, c.blend_src);
            m(0x0348, c.blend_dst);
            m(0x0350, c.equation);
            m(0x034C, 0x80C04020);
            m(0x030C, 1);
            m(0x0354, c.depth_func);
            m(0x035C, c.depth_write);
            m(0x17CC, 1);  // z-pass counting
            for (uint32_t i = 0; i < 128 * 128; ++i) store32(kTexture + 4 * i, 0x40000000u | i * 0x9E3779u);
            // Stage-0 methods of each texture kind: format, then size, pitch and address modes.
            const std::vector<std::pair<uint32_t, uint32_t>> stage0[] = {
                {},
                {{0x1B04, 5u << 20 | 5u << 24 | 0x06u << 8}, {0x1B08, 1 | 1 << 8}},
                {{0x1B04, 0x12u << 8}, {0x1B1C, 40u << 16 | 24}, {0x1B10, 256u << 16}, {0x1B08, 3 | 3 << 8}},
                {{0x1B04, 6u << 20 | 3u << 24 | 0x07u << 8}, {0x1B08, 1 | 1 << 8}},
                {{0x1B04, 0x1Eu << 8}, {0x1B1C, 32u << 16 | 32}, {0x1B10, 128u << 16}, {0x1B08, 1 | 1 << 8}},
                {{0x1B04, 7u << 20 | 7u << 24 | 0x06u << 8}, {0x1B08, 1 | 1 << 8}},
            };
            for (const auto& [method, value] : stage0[c.tex]) m(method, value);
            if (c.tex != kNone) m(0x1B00, kTexture);
            draw_scene(W, H, 1500, SceneQ::kZero, false, nullptr, c.wild_colours);
            return drawn(W, H);
        };
        const Drawn scalar = run(false), narrow = run(true, false), simd = run(true);
        // The second run did take the vectorised spans (where the processor has them), reading
        // stage 0 directly when textured.
        EXPECT_EQ(pixel_target().simd, span_simd_available());
        EXPECT_EQ(pixel_target().stage0_direct, span_simd_available() && c.tex != kNone);
        // Swizzled textures of either shape have their Morton addresses computed, not looked up.
        const bool swizzled = c.tex == kSwizzledWrap || c.tex == kSwizzledXrgbWide || c.tex == kSwizzledWrapLarge;
        if (span_simd_available() && swizzled) {
            EXPECT_GE(pixel_target().stage0.interleaved, 0);
        }
        // Both kinds of the square swizzled texture's fetch, the small one's without the floor's limits.
        if (span_simd_available() && c.tex == kSwizzledWrap) {
            EXPECT_EQ(pixel_target().stage0.fetch, kFetchMortonWrapSmall);
        }
        if (span_simd_available() && c.tex == kSwizzledWrapLarge) {
            EXPECT_EQ(pixel_target().stage0.fetch, kFetchMortonWrap);
        }
        EXPECT_GT(scalar.written + scalar.failed, 10000u);
        EXPECT_TRUE(scalar.colour == simd.colour);
        EXPECT_EQ(std::memcmp(scalar.depth.data(), simd.depth.data(), scalar.depth.size() * 4), 0);
        EXPECT_EQ(scalar.written, simd.written);
        EXPECT_EQ(scalar.failed, simd.failed);
        EXPECT_EQ(scalar.zpass, simd.zpass);
        EXPECT_EQ(scalar.brightest, simd.brightest);
        // Eight pixels a step where sixteen would be taken: the same pixels too.
        EXPECT_TRUE(scalar.colour == narrow.colour);
        EXPECT_EQ(std::memcmp(scalar.depth.data(), narrow.depth.data(), scalar.depth.size() * 4), 0);
        EXPECT_EQ(scalar.zpass, narrow.zpass);
        EXPECT_EQ(scalar.brightest, narrow.brightest);
    }
}

// The vectorised combiners reproduce the scalar ones bit for bit: every reference combiner set-up,
// sampling a swizzled texture on stage 0 and a linear one on stage 1, gives the same pixels,
// whether the q coordinates are 0, 1 or varied, and whether the program runs as a kernel fixed for
// its shape, as straight-line stage kernels or through the general evaluation.
TEST_F(RasterDrawTest, VectorisedCombinersMatchTheScalarOnes) {
    constexpr uint32_t W = 96, H = 64, kTexture0 = 0x00600000, kTexture1 = 0x00640000;
    bool fixed = false, straight_line = false, general = false;  // programs run as each
    for (const combiner_cases::Case& c : combiner_cases::all()) {
        for (SceneQ q : {SceneQ::kZero, SceneQ::kOne, SceneQ::kVaried}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(int(q));
            auto run = [&](bool simd) {
                nv2a_state_reset();
                raster_reset();
                raster_allow_simd(simd);
                for (uint32_t i = 0; i < W * H; ++i) store32(kColour + 4 * i, i * 0x01234567u);
                surface(W, H);
                blend_alpha_depth_lequal();
                m(0x02A8, 0x00804020);  // fog colour
                for (uint32_t i = 0; i < 64 * 64; ++i) {
                    store32(kTexture0 + 4 * i, 0x40000000u | i * 0x9E3779u);
                    store32(kTexture1 + 4 * i, i * 0x01F3A5u);
                }
                m(0x1B04, 5u << 20 | 5u << 24 | 0x06u << 8);  // stage 0: 32 x 32 swizzled A8R8G8B8, wrapping
                m(0x1B08, 1 | 1 << 8);
                m(0x1B00, kTexture0);
                m(0x1B44, 0x1Eu << 8);  // stage 1: 40 x 24 linear X8R8G8B8, clamped
                m(0x1B5C, 40u << 16 | 24);
                m(0x1B50, 256u << 16);
                m(0x1B48, 3 | 3 << 8);
                m(0x1B40, kTexture1);
                for (uint32_t i = 0; i < 54; ++i) nv2a_state().combiner.w[i] = c.state.w[i];
                nv2a_state().combiner.w[53] = 1 | 1 << 5;  // stages 0 and 1 sample 2D textures
                nv2a_state().combiners_configured = true;
                draw_scene(W, H, 400, q);
                return std::vector<uint8_t>(guest_ptr(kColour), guest_ptr(kColour) + W * H * 4);
            };
            const std::vector<uint8_t> scalar = run(false), simd = run(true);
            (rc_simd_fixed_kernel() ? fixed : rc_simd_straight_line() ? straight_line : general) = true;
            EXPECT_EQ(pixel_target().combine_simd, span_simd_available());
            EXPECT_TRUE(scalar == simd);
        }
    }
    if (span_simd_available()) {
        EXPECT_TRUE(fixed);
        EXPECT_TRUE(straight_line);
        EXPECT_TRUE(general);
    }
}

// Held draws stay binned across methods that feed vertices to the next draw or change only the
// state later draws are drawn with; any other method, the screen-space filler and the end of
// the hold shade them first. Either way the pixels are those of draws shaded one at a time.
TEST_F(RasterDrawTest, HeldDrawsAreShadedBeforeAnythingCanChangeOrSeeThem) {
    constexpr uint32_t W = 32, H = 32;
    struct Case {
        const char* name;
        void (*between)();
        bool held_across;
        void (*before)();  // the state of the first draw, when not the plain one
    };
    static constexpr uint32_t kTexture = 0x00600000;
    // The first draw textured through the combiners, stage 0 bilinear so that its texels are
    // fetched one by one under the stage's state (not read directly).
    auto combined = [] {
        for (uint32_t i = 0; i < 8 * 8; ++i) store32(kTexture + 4 * i, 0xFF000000u | i * 0x9E3779u);
        m(0x1B04, 3u << 20 | 3u << 24 | 0x06u << 8);
        m(0x1B08, 1 | 1 << 8);
        m(0x1B14, 2u << 16 | 2u << 24);
        m(0x1B00, kTexture);
        m(0x0AC0, 0x04080000);  // diffuse x texture 0 -> spare 0
        m(0x1E40, 0x000000C0);
        m(0x0288, 0x0000000C);
        m(0x028C, 0x00001C00);
        m(0x1E70, 1);
        m(0x1E60, 1);
    };
    const Case cases[] = {
        {"vertex array methods", [] { m(0x1720, kVertices); m(0x1760, 2 | 4 << 4 | 16 << 8); }, true, nullptr},
        {"a blend change", [] { m(0x0344, 1); m(0x0348, 1); }, true, nullptr},
        {"a depth function and write mask change", [] { m(0x0354, 0x201); m(0x0358, 0x01000001); }, true, nullptr},
        {"a change of the combiners and the texture they read",
         [] {
             m(0x0AC0, 0x04000000);  // diffuse alone
             m(0x1B14, 0);
             m(0x1B00, 0);
             m(0x1E70, 0);
         },
         true, combined},
        {"a no-operation method", [] { m(0x0100, 0); }, false, nullptr},
        {"a colour clear", [] { m(0x1D90, 0xFF204060); m(0x1D94, 0xF0); }, false, nullptr},
        {"a report", [] { m(0x17D0, 0x00080000); }, false, nullptr},
        {"a screen-space triangle",
         [] {
             const float x[3] = {2, 30, 2}, y[3] = {2, 2, 30};
             raster_fill_triangle(x, y, 0x80FF00FFu, nullptr);
         },
         false, nullptr},
    };
    auto bytes = [] { return std::vector<uint8_t>(guest_ptr(kColour), guest_ptr(kColour) + W * H * 4); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = [&](bool hold, std::vector<uint8_t>* before_release) {
            nv2a_state_reset();
            raster_reset();
            test_guest_clear(kColour, W * H * 4);
            surface(W, H);
            blend_alpha_depth_lequal();
            if (c.before) c.before();
            nv2a_draw_hold(hold);
            raster_setup_triangle(vtx(0, 0, 0.6f, 1, 1, 0, 0, 0.5f), vtx(32, 0, 0.6f, 1, 1, 0, 0, 0.5f),
                                  vtx(0, 32, 0.6f, 1, 1, 0, 0, 0.5f));
            raster_draw_end();
            c.between();
            raster_setup_triangle(vtx(32, 32, 0.4f, 1, 0, 1, 0, 0.5f), vtx(0, 32, 0.4f, 1, 0, 1, 0, 0.5f),
                                  vtx(32, 0, 0.4f, 1, 0, 1, 0, 0.5f));
            raster_draw_end();
            *before_release = bytes();
            nv2a_draw_hold(false);
            return bytes();
        };
        std::vector<uint8_t> unheld_mid, held_mid;
        const std::vector<uint8_t> unheld = run(false, &unheld_mid), held = run(true, &held_mid);
        EXPECT_TRUE(held == unheld);
        if (c.held_across) EXPECT_TRUE(held_mid == std::vector<uint8_t>(W * H * 4, 0));  // nothing shaded yet
        else EXPECT_FALSE(held_mid == std::vector<uint8_t>(W * H * 4, 0));
    }
}

TEST_F(RasterTest, ThreadCountIsClampedToOneToSixteen) {
    raster_set_thread_count(40);
    EXPECT_EQ(raster_thread_count(), 16);
    raster_set_thread_count(-2);
    EXPECT_EQ(raster_thread_count(), 1);
}

// ---------------------------------------------------------------------------------------
// Draws through the executor.

TEST_F(RasterDrawTest, FixedFunctionQuadFillsTheSurface) {
    surface(8, 8);
    identity_transform();
    positions({{{0, 0, 0.5f, 1}}, {{8, 0, 0.5f, 1}}, {{8, 8, 0.5f, 1}}, {{0, 8, 0.5f, 1}}});
    draw(8, 4);
    EXPECT_EQ(raster_stats().pixels_written, 64u + 8u);
    EXPECT_EQ(px(7, 7), 0xFFFFFFFFu);
}

// Points and lines are drawn (TwoRenderersTest); points of size 0 and types past the polygon are
// not, nor triangles short of three vertices.
TEST_F(RasterDrawTest, UnsizedPointsUnknownTypesAndShortDrawsDrawNothing) {
    surface(8, 8);
    identity_transform();
    positions({{{0, 0, 0.5f, 1}}, {{8, 0, 0.5f, 1}}, {{8, 8, 0.5f, 1}}, {{0, 8, 0.5f, 1}}});
    for (uint32_t prim : {1u, 11u}) draw(prim, 4);
    draw(5, 2);
    EXPECT_EQ(raster_stats().pixels_written, 0u);
}

// A point's size from a program's point-size output, or in the fixed function from the point
// size scaled by the eye distance: both 4 pixels here where the plain point size is 8.
TEST_F(RasterDrawTest, PointsTakeTheProgramsSizeOrTheirEyeDistanceScale) {
    for (const bool program : {true, false}) {
        SCOPED_TRACE(program ? "program" : "fixed function");
        test_guest_clear(kColour, 16 * 16 * 4);
        surface(16, 16);
        identity_transform();
        m(0x043C, 8 * 8);
        if (program) {
            vsh_test::Ins size;
            size.mac = 1;
            size.a.src = 3;
            size.constant = 7;
            size.out_reg = 1;
            size.out_addr = 6;
            size.out_mask = 0xF;
            const auto w0 = vsh_test::encode(vsh_test::mov_to_position()), w1 = vsh_test::encode(size);
            m(0x1E9C, 0);
            for (const auto& w : {w1, w0})
                for (uint32_t k = 0; k < 4; ++k) m(0x0B00 + 4 * k, w[k]);
            m(0x1EA0, 0);
            m(0x1E94, 2);
            vsh_set_constant_component(7, 0, f32_bits(4.0f));
            positions({{{10, 10, 0.5f, 1}}});
        } else {
            for (uint32_t i = 0; i < 16; ++i) m(0x0480 + 4 * i, (i % 5 == 0) ? 0x3F800000u : 0u);
            m(0x0318, 1);
            m(0x0A38, f32_bits(1.0f));  // C: 1 / distance squared
            m(0x0A44, f32_bits(5.0f));  // scale
            m(0x0A20, f32_bits(4.0f));  // viewport offset: 10 from the eye, drawn at (10, 10)
            m(0x0A24, f32_bits(2.0f));
            positions({{{6, 8, 0, 1}}});
        }
        draw(1, 1);
        std::string square;
        for (int y = 0; y < 16; ++y) square += y >= 8 && y < 12 ? "........####....\n" : "................\n";
        EXPECT_EQ(picture(16, 16), square);
        m(0x1E94, 0);
        m(0x0318, 0);
    }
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
    // Unclipped, the third vertex would land at (0, 8 / -1) above the surface and the triangle
    // would miss it; clipped in homogeneous space the part in front of the eye runs from the
    // top edge far down past the bottom.
    positions({{{0, 0, 0.5f, 1}}, {{8, 0, 0.5f, 1}}, {{0, 8, 0.5f, -1}}});
    draw(5, 3);
    EXPECT_EQ(raster_stats().set_up, 2u);
    EXPECT_EQ(raster_stats().behind_eye, 0u);
    EXPECT_EQ(raster_stats().pixels_written, 64u);
    std::string full;
    for (int y = 0; y < 8; ++y) full += "########\n";
    EXPECT_EQ(picture(8, 8), full);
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

namespace {
// The row runs may skip only pixels that fail the coverage test; checked against the plain
// per-pixel test over slivers, huge and tiny triangles.
TEST_F(RasterTest, RowRunsHoldEveryCoveredPixel) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> pos(-50.0f, 150.0f), tiny(-0.01f, 0.01f), unit(0, 1);
    for (int n = 0; n < 3000; ++n) {
        TransformedVertex v[3];
        for (int k = 0; k < 3; ++k) v[k] = vtx(pos(rng), pos(rng));
        if (n % 3 == 1) {  // a sliver: the third vertex close to the line of the first two
            const float s = unit(rng);
            v[2] = vtx(v[0].f[0] + s * (v[1].f[0] - v[0].f[0]) + tiny(rng), v[0].f[1] + s * (v[1].f[1] - v[0].f[1]));
        }
        if (n % 7 == 0) v[1] = vtx(pos(rng) * 1e9f, pos(rng));  // far outside the surface
        if (n % 5 == 2) v[2] = vtx(pos(rng) * 5000.0f, pos(rng) * 5000.0f);  // far, runs still bounded
        if (n % 11 == 3) v[1].f[1] = v[0].f[1] + tiny(rng) * 1e-3f;  // an edge all but level
        TriangleSetup t{};
        for (int k = 0; k < 3; ++k) t.v[k] = &v[k];
        t.x0 = 0;
        t.x1 = 100;
        const float X0 = v[0].f[0], Y0 = v[0].f[1], X1 = v[1].f[0], Y1 = v[1].f[1], X2 = v[2].f[0], Y2 = v[2].f[1];
        for (int32_t y = 0; y < 100; ++y) {
            int32_t spans[4];
            const int ns = raster_row_spans(t, y, spans);
            const float cy = y + 0.5f;
            for (int32_t x = 0; x < 100; ++x) {
                const float cx = x + 0.5f;
                const float l0 = (cy - Y1) * (X2 - X1) - (cx - X1) * (Y2 - Y1);
                const float l1 = (cy - Y2) * (X0 - X2) - (Y0 - Y2) * (cx - X2);
                const float l2 = (X1 - X0) * (cy - Y0) - (Y1 - Y0) * (cx - X0);
                const bool covered = (l0 >= 0 && l1 >= 0 && l2 >= 0) || (l0 <= 0 && l1 <= 0 && l2 <= 0);
                if (!covered) continue;
                bool inside = false;
                for (int s = 0; s < ns; ++s) inside |= x >= spans[2 * s] && x < spans[2 * s + 1];
                ASSERT_TRUE(inside) << "triangle " << n << " pixel " << x << "," << y;
            }
        }
    }
}
}  // namespace

namespace {
// A stage-0 "texture" that answers the texel coordinates it was asked for.
Stage0Sample g_last_sample;
int coordinate_texel(const Stage0Sample& s, uint32_t* argb) {
    g_last_sample = s;
    *argb = 0xFF000000u | uint32_t(s.s) << 16 | uint32_t(s.t) << 8 | 0x80;
    return 1;
}
int failing_texel(const Stage0Sample&, uint32_t*) { return 0; }
int kill_right_half(const CombinerPixel& p, float out[4]) {
    if (p.x >= 2) return 0;
    out[0] = p.diffuse[0];
    out[1] = p.fog[3];
    out[2] = p.coords[1][0];
    out[3] = 1.0f;
    return 1;
}

TEST_F(RasterTest, TexturedPixelsAreModulatedByStageZero) {
    surface(4, 4);
    nv2a_state().tex[0] = {};
    nv2a_state().tex[0].valid = 1;
    nv2a_state().tex[0].width = nv2a_state().tex[0].height = 1;  // normalised or not, coordinates stay
    RasterShading sh;
    sh.stage0_texel = coordinate_texel;
    raster_set_shading(sh);
    auto tv3 = [](float x, float y, float s, float t) {
        TransformedVertex v = vtx(x, y, 0.5f, 1, 1, 1, 0.5f, 1);
        v.f[tv::kTex] = s;
        v.f[tv::kTex + 1] = t;
        return v;
    };
    tri(tv3(0, 0, 0, 0), tv3(4, 0, 64, 0), tv3(0, 4, 0, 64));
    // At pixel (1, 0) the centre (1.5, 0.5) maps to texel (24, 8); blue 0x80 times 0.5.
    EXPECT_EQ(px(1, 0), 0xFF180840u);
    raster_set_draw_untextured(true);
    tri(tv3(0, 0, 0, 0), tv3(4, 0, 64, 0), tv3(0, 4, 0, 64));
    EXPECT_EQ(px(1, 0), 0xFFFFFF80u);
    raster_set_draw_untextured(false);
    sh.stage0_texel = failing_texel;
    raster_set_shading(sh);
    test_guest_clear(kColour, 64);
    tri(tv3(0, 0, 0, 0), tv3(4, 0, 64, 0), tv3(0, 4, 0, 64));
    EXPECT_EQ(px(1, 0), 0xFFFFFF80u);  // a failed fetch keeps the colour
}

TEST_F(RasterTest, CombinerPixelsTakeTheCombinedColourAndMayBeKilled) {
    surface(4, 4);
    m(0x1E60, 1);  // combiners configured
    m(0x02A4, 1);  // fog on, linear: factor = p1 * f + p0 - 1
    m(0x029C, 0x2601);
    m(0x09C0, 0x3F800000);  // p0 = 1
    m(0x09C4, 0x3F000000);  // p1 = 0.5
    RasterShading sh;
    sh.combine = kill_right_half;
    raster_set_shading(sh);
    auto cv = [](float x, float y) {
        TransformedVertex v = vtx(x, y, 0.5f, 2, 1, 0, 0, 1);
        v.f[tv::kFog] = 1.0f;
        v.f[tv::kTex + 4] = 0.25f;
        return v;
    };
    tri(cv(0, 0), cv(4, 0), cv(0, 4));
    EXPECT_EQ(px(0, 0), 0xFFFF8040u);  // red from diffuse, fog factor 0.5, stage 1 s = 0.25
    EXPECT_EQ(px(2, 0), 0u);           // killed
}

TEST_F(RasterTest, ScreenSpaceFillerSamplesTexelsWithoutPerspective) {
    surface(8, 8);
    nv2a_state().tex[0].valid = 1;
    nv2a_state().tex[0].width = nv2a_state().tex[0].height = 1;
    RasterShading sh;
    sh.stage0_texel = coordinate_texel;
    raster_set_shading(sh);
    const float x[3] = {0, 8, 0}, y[3] = {0, 0, 8}, st[6] = {0, 0, 80, 0, 0, 160};
    raster_fill_triangle(x, y, 0xFF0000FFu, st);
    EXPECT_EQ(px(2, 1), 0xFF191E80u);  // centre (2.5, 1.5): s = 25, t = 30; the texel replaces the colour
}
}  // namespace

namespace {
TEST_F(RasterDrawTest, VertexProgramDrawsUseTheProgramOutputs) {
    surface(8, 8);
    position_colour_program();
    positions({{{0, 0, 0.5f, 0}}, {{8, 0, 0.5f, 0}}, {{0, 8, 0.5f, 0}}});  // w = +0 becomes 1
    m(0x1A38, 0x3F800000);  // no colour array: attribute 3 comes from its register, now (0, 0, 1, 1)
    draw(5, 3);
    EXPECT_EQ(raster_stats().program_draws, 1u);
    EXPECT_EQ(px(0, 0), 0xFF0000FFu);
}

TEST_F(RasterDrawTest, ADepthClearFillsTheBufferOfTheZetaSurface) {
    surface(4, 4);
    m(0x0208, kArgb | 1 << 4 | 1 << 8);  // 16-bit depth
    m(0x1D8C, 0x12345678);
    m(0x1D94, 1);
    const float* d = depth_buffer_get(0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d[0], float(0x5678));
    EXPECT_EQ(d[3 * kDepthStride + 3], float(0x5678));
    EXPECT_EQ(d[3 * kDepthStride + 4], float(0x5678)) << "beyond the surface too";
    EXPECT_EQ(d[kDepthBufferEntries - 1], float(0x5678));
}

struct CapturedBatch {
    static inline uint32_t count = 0, calls = 0;
    static inline BatchVertex first{};
    static inline const GpuVertexBatch* gpu = nullptr;
    static void draw(const RenderTargetState&, const RenderBatch& b) {
        ++calls;
        count = b.count;
        if (b.vertices) first = b.vertices[0];
        gpu = b.gpu;
    }
};

void register_capturing_renderer() {
    CapturedBatch::calls = 0;  // a test before may have drawn through it
    static const RendererOps ops = [] {
        RendererOps o;
        o.draw_batch = &CapturedBatch::draw;
        return o;
    }();
    register_render_backend(&ops, nullptr);
}

TEST_F(RasterDrawTest, WithARendererTransformedTrianglesBecomeABatch) {
    register_capturing_renderer();
    surface(8, 8);
    identity_transform();
    positions({{{0, 0, 0.5f, 1}}, {{8, 0, 0.5f, 1}}, {{8, 8, 0.5f, 1}}, {{0, 8, 0.5f, 1}}});
    draw(8, 4);
    EXPECT_EQ(CapturedBatch::calls, 1u);
    EXPECT_EQ(CapturedBatch::count, 6u);
    EXPECT_EQ(CapturedBatch::first.rhw, 1.0f);
    EXPECT_EQ(CapturedBatch::first.diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(render_batch_vertex_count(), 0u);
    EXPECT_EQ(px(1, 1), 0u);  // nothing drawn on the CPU
}
}  // namespace

namespace {
TEST_F(RasterTest, FlushesGoParallelFromEightThousandOneHundredNinetyTwoPixels) {
    raster_set_thread_count(4);
    surface(256, 128);
    // Bounds 127 x 64 and 63 x 1: 8191 pixels.
    raster_setup_triangle(vtx(0, 0), vtx(127, 0), vtx(0, 64));
    raster_setup_triangle(vtx(0, 100), vtx(63, 100), vtx(0, 101));
    raster_flush();
    EXPECT_EQ(raster_stats().parallel_flushes, 0u);
    // One pixel more.
    raster_setup_triangle(vtx(0, 0), vtx(127, 0), vtx(0, 64));
    raster_setup_triangle(vtx(0, 100), vtx(64, 100), vtx(0, 101));
    raster_flush();
    EXPECT_EQ(raster_stats().parallel_flushes, 1u);
}
}  // namespace

namespace {
// The clear's self-test draws through the rasteriser it finds installed.
class RasterSelfTest : public RasterDrawTest {
protected:
    void environment() override {
        RasterDrawTest::environment();
        switch_set("ZUZAZE_RASTER_TEST", "1");
    }
    void TearDown() override {
        switch_unset("ZUZAZE_RASTER_TEST");
        RasterDrawTest::TearDown();
    }
};

TEST_F(RasterSelfTest, AColourClearDrawsTheTestTriangle) {
    surface(100, 100);
    m(0x1D90, 0xFF000000u);
    m(0x1D94, 0xF0);
    EXPECT_EQ(px(50, 60), 0xFFFF00FFu);
    EXPECT_EQ(px(5, 5), 0xFF000000u);
}
}  // namespace

namespace {
TEST_F(RasterTest, AHugeClipOnASmallSwizzledSurfaceOnlyWalksTheSurface) {
    m(0x0200, 0xFFFFu << 16);
    m(0x0204, 0xFFFFu << 16);
    m(0x0208, kArgb | 2 << 8 | 5 << 16 | 5 << 24);  // 32 x 32 swizzled
    m(0x0210, kColour);
    const float x[3] = {0, 200000, 0}, y[3] = {0, 0, 200000};
    raster_fill_triangle(x, y, 0xFFFFFFFFu, nullptr);
    EXPECT_EQ(raster_stats().pixels_written, 32u * 32u);
    EXPECT_EQ(load32(kColour + 32 * 32 * 4), 0u);
}
}  // namespace

namespace {
TEST_F(RasterTest, AFullBatchTakesNoFurtherTriangle) {
    for (uint32_t i = 0; i < kBatchVertices; ++i) ASSERT_NE(batch_vertex_alloc(), nullptr) << i;
    EXPECT_EQ(batch_vertex_alloc(), nullptr);
    EXPECT_EQ(render_batch_vertex_count(), kBatchVertices);
}
}  // namespace

namespace {
int g_gpu_draws = 0;
int take_draw() {
    ++g_gpu_draws;
    return 1;
}

TEST_F(RasterDrawTest, TheGpuPathIsOfferedTheDrawFirstAndSubmitsItsOwnBatch) {
    register_capturing_renderer();
    raster_set_gpu_program_draw(&take_draw);
    surface(8, 8);
    identity_transform();
    positions({{{0, 0, 0.5f, 1}}, {{8, 0, 0.5f, 1}}, {{8, 8, 0.5f, 1}}});
    CapturedBatch::calls = 0;
    draw(5, 3);
    EXPECT_EQ(g_gpu_draws, 1);
    EXPECT_EQ(CapturedBatch::calls, 0u);
    EXPECT_EQ(raster_stats().set_up, 0u);
    const GpuVertexBatch* record = reinterpret_cast<const GpuVertexBatch*>(&g_gpu_draws);  // only passed along
    render_batch_submit_gpu(*record, 3);
    EXPECT_EQ(CapturedBatch::calls, 1u);
    EXPECT_EQ(CapturedBatch::count, 3u);
    EXPECT_EQ(CapturedBatch::gpu, record);
    raster_set_gpu_program_draw(nullptr);
}
}  // namespace

namespace {
int fog_colour_out(const CombinerPixel& p, float out[4]) {
    out[0] = p.fog[0];
    out[1] = p.fog[1];
    out[2] = p.fog[2];
    out[3] = 1.0f;
    return 1;
}

TEST_F(RasterTest, TheFogColourWordHoldsRedInItsLowByte) {
    surface(4, 4);
    m(0x1E60, 1);
    m(0x02A8, 0x00FF4020);  // blue FF, green 40, red 20
    RasterShading sh;
    sh.combine = fog_colour_out;
    raster_set_shading(sh);
    tri(vtx(0, 0), vtx(4, 0), vtx(0, 4));
    EXPECT_EQ(px(0, 0), 0xFF2040FFu);
}
}  // namespace
