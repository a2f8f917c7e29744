// Same scene, two renderers: push-buffer methods through the executor, drawn once by the
// software rasteriser and once by the OpenGL back end; the guest surfaces after readback
// agree within two levels per channel, except for a few pixels on triangle edges.
#include <cmath>
#include <functional>

#include "host/gpu/frame_sink.h"
#include "host/gpu/nv2a_flip.h"
#include "host/gpu/nv2a_formats.h"
#include "host/render/fb_frames.h"
#include "tests/support/switches.h"
#include "tests/gpu/vsh_encode.h"
#include "tests/render/gl_fixture.h"

namespace {

constexpr uint32_t kW = 32, kH = 32;
constexpr uint32_t kLevels = 2;      // per channel, inside triangles
constexpr uint32_t kEdgePixels = 8;  // pixels on edges the two fill rules may give differently

class TwoRenderersTest : public GlBackendTest {
protected:
    static void colour(float r, float g, float b, float a) {
        const float c[4] = {r, g, b, a};
        for (uint32_t i = 0; i < 4; ++i) m(0x1A30 + 4 * i, f32_bits(c[i]));
    }
    void triangle(float x0, float y0, float x1, float y1, float x2, float y2, float z) {
        positions({{{x0, y0, z, 1}}, {{x1, y1, z, 1}}, {{x2, y2, z, 1}}});
        draw(5, 3);
    }
    void rect(float x0, float y0, float x1, float y1, float z) {
        triangle(x0, y0, x1, y0, x0, y1, z);
        triangle(x1, y0, x1, y1, x0, y1, z);
    }
    // Blending, alpha test and depth off, every channel written, then a clear to a colour.
    static void base(uint32_t background) {
        for (uint32_t method : {0x0300u, 0x0304u, 0x030Cu}) m(method, 0);
        m(0x0358, 0x01010101);
        m(0x035C, 0);
        m(0x1D90, background);
        m(0x1D94, 0xF0);
    }
    std::vector<uint32_t> run(const std::function<void()>& scene, bool gpu) {
        test_guest_clear(kColour, kW * kH * 4);
        if (gpu) gpu_on();
        else register_render_backend(nullptr, nullptr);
        surface(kW, kH);
        position_colour_program();
        scene();
        if (gpu) rt_readback_all();
        return words(kW * kH);
    }
    void compare(const std::function<void()>& scene) {
        const std::vector<uint32_t> soft = run(scene, false);
        const std::vector<uint32_t> gl = run(scene, true);
        std::string where;
        const uint32_t off = pixels_apart(soft, gl, kW, kLevels, &where);
        EXPECT_LE(off, kEdgePixels) << where;
        // A scene that leaves the surface blank proves nothing.
        EXPECT_NE(soft, std::vector<uint32_t>(soft.size(), 0u));
    }
};

TEST_F(TwoRenderersTest, ClearsOfEveryColourMask) {
    for (uint32_t mask : {0x10u, 0x20u, 0x40u, 0x80u, 0xF0u, 0xF3u}) {
        SCOPED_TRACE(mask);
        compare([&] {
            m(0x1D90, 0x80402010);
            m(0x1D94, mask);
        });
    }
}

// A colour clear of a swizzled surface covers its rectangle (the viewport the library writes,
// inclusive limits), within the swizzled size; one of a linear surface covers the whole clip,
// whatever the rectangle, also on an anti-aliased surface twice as wide. A depth clear (seen
// through a depth-tested quad over the whole surface) covers the whole surface on both.
TEST_F(TwoRenderersTest, ClearsCoverTheirRectangleWhenSwizzledAndTheClipWhenLinear) {
    struct Case {
        const char* name;
        uint32_t x0, x1, y0, y1;         // the clear rectangle's methods
        bool depth, aa, swizzled;
        uint32_t px0, px1, py0, py1;     // the pixels expected in the clear's colour
    };
    const Case cases[] = {
        {"linear", 4, 19, 8, 15, false, false, false, 0, kW, 0, kH},
        {"linear_depth", 4, 19, 8, 15, true, false, false, 0, kW, 0, kH},
        {"linear_anti_aliased", 2, 5, 3, 9, false, true, false, 0, kW, 0, kH},
        {"swizzled", 4, 19, 8, 15, false, false, true, 4, 20, 8, 16},
        {"swizzled_past_the_surface", 24, 40, 0, 40, false, false, true, 24, 32, 0, 32},
        {"swizzled_one_pixel", 5, 5, 7, 7, false, false, true, 5, 6, 7, 8},
        {"swizzled_depth", 4, 19, 8, 15, true, false, true, 0, kW, 0, kH},
    };
    constexpr uint32_t kBackground = 0xFF000040u, kCleared = 0xFF20A040u;
    const MortonMasks masks = morton_masks(kW, kH);
    for (const Case& c : cases) {
        for (bool gpu : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (gpu ? " OpenGL" : " software"));
            const std::vector<uint32_t> got = run(
                [&] {
                    if (c.aa) {
                        m(0x0200, (kW / 2) << 16);
                        m(0x0208, kArgb | 1u << 8 | 1u << 12);
                    }
                    if (c.swizzled) m(0x0208, kArgb | 2u << 8 | 5u << 16 | 5u << 24);
                    m(0x1D98, (kW - 1) << 16);  // the whole surface first
                    m(0x1D9C, (kH - 1) << 16);
                    base(kBackground);
                    m(0x1D8C, 0);  // depth 0: nothing passes a LESS test
                    m(0x1D94, 0x03);
                    m(0x1D98, c.x0 | c.x1 << 16);
                    m(0x1D9C, c.y0 | c.y1 << 16);
                    if (!c.depth) {
                        m(0x1D90, kCleared);
                        m(0x1D94, 0xF0);
                        return;
                    }
                    m(0x1D8C, 0xFFFFFF00u);
                    m(0x1D94, 0x01);
                    m(0x030C, 1);
                    m(0x0354, 0x201);  // LESS
                    colour(32 / 255.0f, 160 / 255.0f, 64 / 255.0f, 1);
                    rect(0, 0, kW, kH, 0.5f);
                },
                gpu);
            std::string wrong;
            for (uint32_t y = 0; y < kH; ++y)
                for (uint32_t x = 0; x < kW; ++x) {
                    const bool inside = x >= c.px0 && x < c.px1 && y >= c.py0 && y < c.py1;
                    const uint32_t at = c.swizzled ? morton_index(x, y, masks) : y * kW + x;
                    if (got[at] != (inside ? kCleared : kBackground) && wrong.size() < 200)
                        wrong += (testing::Message() << " (" << x << "," << y << ")=" << std::hex << got[at]).GetString();
                }
            EXPECT_EQ(wrong, "");
        }
    }
}

TEST_F(TwoRenderersTest, DepthTestsAndWrites) {
    struct Case {
        uint32_t clear, func, write;
    };
    const Case cases[] = {{0xFFFFFF00u, 0x203, 1}, {0xFFFFFF00u, 0x201, 1}, {0x00000000u, 0x204, 1},
                          {0xFFFFFF00u, 0x203, 0}, {0x00000000u, 0x201, 1}, {0xFFFFFF00u, 0x207, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.func);
        compare([&] {
            base(0xFF000000);
            m(0x1D8C, c.clear);
            m(0x1D94, 0x03);
            m(0x030C, 1);
            m(0x0354, c.func);
            m(0x035C, c.write);
            colour(1, 0, 0, 1);
            rect(2, 2, 20, 20, 0.6f);
            colour(0, 1, 0, 1);
            rect(10, 10, 30, 30, 0.3f);
            colour(0, 0, 1, 1);
            rect(5, 15, 25, 25, 0.45f);
        });
    }
}

TEST_F(TwoRenderersTest, EveryBlendFactor) {
    const uint32_t factors[] = {0, 1, 0x300, 0x301, 0x302, 0x303, 0x304, 0x305, 0x306, 0x307, 0x308, 0x8001, 0x8002, 0x8003, 0x8004};
    for (uint32_t f : factors) {
        for (bool as_source : {true, false}) {
            SCOPED_TRACE(testing::Message() << std::hex << f << (as_source ? " src" : " dst"));
            compare([&] {
                base(0x40206080);
                colour(0.2f, 0.4f, 0.6f, 0.75f);
                rect(0, 0, 16, 32, 0.5f);  // a second destination colour on the left
                m(0x0304, 1);
                m(0x034C, 0x80FF4020);
                m(0x0350, 0x8006);
                m(0x0344, as_source ? f : 0x302);
                m(0x0348, as_source ? 0x303 : f);
                colour(0.9f, 0.5f, 0.1f, 0.5f);
                rect(4.3f, 3.3f, 28.7f, 29.6f, 0.5f);
            });
        }
    }
}

TEST_F(TwoRenderersTest, EveryBlendEquation) {
    for (uint32_t eq : {0x8006u, 0x800Au, 0x800Bu, 0x8007u, 0x8008u}) {
        SCOPED_TRACE(eq);
        compare([&] {
            base(0x80406080);
            m(0x0304, 1);
            m(0x0344, 1);
            m(0x0348, 1);
            m(0x0350, eq);
            colour(0.9f, 0.2f, 0.5f, 0.25f);
            // The shared diagonal passes no pixel centre: the software rasteriser blends a
            // centre that lies exactly on a shared edge twice.
            rect(3.3f, 3.3f, 28.6f, 28.6f, 0.5f);
        });
    }
}

TEST_F(TwoRenderersTest, AlphaTests) {
    for (uint32_t func = 0x200; func <= 0x207; ++func) {
        SCOPED_TRACE(func);
        compare([&] {
            base(0xFF102030);
            m(0x0300, 1);
            m(0x033C, func);
            m(0x0340, 0x80);
            colour(1, 1, 1, 128 / 255.0f);  // equal to the reference
            rect(1, 1, 15, 31, 0.5f);
            colour(1, 0, 0, 0.25f);  // below
            rect(16, 1, 31, 15, 0.5f);
            colour(0, 1, 0, 0.9f);  // above
            rect(16, 16, 31, 31, 0.5f);
        });
    }
}

TEST_F(TwoRenderersTest, ColourWriteMasks) {
    for (uint32_t mask : {0x01000000u, 0x00010000u, 0x00000100u, 0x00000001u, 0x01010000u, 0u}) {
        SCOPED_TRACE(mask);
        compare([&] {
            base(0x80808080);
            m(0x0358, mask);
            colour(1, 0.25f, 0, 1);
            rect(4, 4, 28, 28, 0.5f);
        });
    }
}

// Culling by the winding the surface shows: a triangle clockwise on screen on the left, one
// counter-clockwise on the right, for every front face and cull face.
TEST_F(TwoRenderersTest, FaceCullingByTheWindingOnScreen) {
    struct Case {
        uint32_t front, face;
        bool left_drawn, right_drawn;
    };
    const Case cases[] = {{0x901, 0x405, false, true}, {0x901, 0x404, true, false}, {0x900, 0x405, true, false},
                          {0x900, 0x404, false, true}, {0x901, 0x408, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.front << " " << c.face);
        compare([&] {
            base(0xFF000000);
            m(0x0308, 1);
            m(0x03A0, c.front);
            m(0x039C, c.face);
            colour(1, 0, 0, 1);
            triangle(2, 2, 14, 2, 2, 28, 0.5f);    // right, then down: clockwise on screen
            colour(0, 1, 0, 1);
            triangle(18, 2, 18, 28, 30, 2, 0.5f);  // down, then right: counter-clockwise
            m(0x0308, 0);
            colour(0, 0, 1, 1);
            rect(0, 30, 32, 32, 0.5f);  // something drawn in every case
        });
        EXPECT_EQ(word(5, 5, kW), c.left_drawn ? 0xFFFF0000u : 0xFF000000u);
        EXPECT_EQ(word(20, 5, kW), c.right_drawn ? 0xFF00FF00u : 0xFF000000u);
    }
}

// The stencil: a first rectangle writes its reference where it passes, a second one is drawn
// only where the stencil differs from its own reference, as the title draws planar shadows.
TEST_F(TwoRenderersTest, StencilTestsAndOperations) {
    struct Case {
        uint32_t func, pass_op, ref2;
        uint32_t inside, outside;  // the second rectangle's colour where the first was, and beside it
    };
    const Case cases[] = {
        {0x205, 0x1E01, 1, 0xFFFF0000u, 0xFF0000FFu},  // not equal to 1: only beside the first
        {0x205, 0x1E01, 2, 0xFF0000FFu, 0xFF0000FFu},  // not equal to 2: everywhere
        {0x202, 0x1E01, 1, 0xFF0000FFu, 0xFF000000u},  // equal to 1: only over the first
        {0x205, 0x1E00, 1, 0xFF0000FFu, 0xFF0000FFu},  // the first kept 0: everything differs from 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.func << " " << c.pass_op << " " << c.ref2);
        compare([&] {
            base(0xFF000000);
            m(0x1D8C, 0xFFFFFF00u);
            m(0x1D94, 0x03);  // depth 1.0 and stencil 0
            m(0x032C, 1);
            m(0x0364, 0x207);
            m(0x0368, 1);
            m(0x0378, c.pass_op);
            colour(1, 0, 0, 1);
            rect(4, 4, 16, 28, 0.5f);
            m(0x0364, c.func);
            m(0x0368, c.ref2);
            m(0x0378, 0x1E00);
            colour(0, 0, 1, 1);
            rect(10, 8, 28, 24, 0.5f);
        });
        EXPECT_EQ(word(12, 16, kW), c.inside);
        EXPECT_EQ(word(24, 16, kW), c.outside);
    }
}

// Points as squares of the point size (in eighths of a pixel) and lines one pixel wide, each
// kept inside its own pixels; the second point takes the smallest size of the parameters.
TEST_F(TwoRenderersTest, PointsAndLines) {
    compare([&] {
        base(0xFF000000);
        colour(1, 1, 0, 1);
        m(0x043C, 6 * 8);
        positions({{{10.3f, 10.3f, 0.5f, 1}}});
        draw(1, 1);
        m(0x0A3C, f32_bits(3.0f));  // smallest size
        m(0x043C, 1 * 8);
        positions({{{24.3f, 6.3f, 0.5f, 1}}});
        draw(1, 1);
        colour(0, 1, 1, 1);
        positions({{{2.3f, 20.2f, 0.5f, 1}}, {{28.7f, 20.2f, 0.5f, 1}}, {{28.2f, 24.3f, 0.5f, 1}}});
        draw(4, 3);  // a strip: along row 20, then down column 28
    });
    const auto is = [&](uint32_t x, uint32_t y) { return word(x, y, kW); };
    for (uint32_t y = 6; y <= 13; ++y)
        for (uint32_t x = 6; x <= 13; ++x) {
            const bool inside = x >= 7 && x <= 12 && y >= 7 && y <= 12;
            EXPECT_EQ(is(x, y), inside ? 0xFFFFFF00u : 0xFF000000u) << x << "," << y;
        }
    EXPECT_EQ(is(23, 5), 0xFFFFFF00u);  // three pixels across from 22.8 to 25.8
    EXPECT_EQ(is(25, 7), 0xFFFFFF00u);
    EXPECT_EQ(is(21, 6), 0xFF000000u);
    EXPECT_EQ(is(26, 6), 0xFF000000u);
    for (uint32_t x = 2; x <= 27; ++x) EXPECT_EQ(is(x, 20), 0xFF00FFFFu) << x;
    EXPECT_EQ(is(15, 19), 0xFF000000u);
    EXPECT_EQ(is(15, 21), 0xFF000000u);
    EXPECT_EQ(is(28, 22), 0xFF00FFFFu);
    EXPECT_EQ(is(27, 22), 0xFF000000u);
}

// Flat shading gives a triangle the colours of its first vertex; smooth shading blends them.
TEST_F(TwoRenderersTest, FlatAndSmoothShading) {
    for (const uint32_t mode : {0x1D00u, 0x1D01u}) {
        SCOPED_TRACE(mode);
        compare([&] {
            base(0xFF000000);
            m(0x037C, mode);
            const float p[3][4] = {{2, 2, 0.5f, 1}, {30, 4, 0.5f, 1}, {6, 30, 0.5f, 1}};
            const uint32_t c[3] = {0xFF2040C0u, 0xFFF00000u, 0xFF00F000u};
            for (uint32_t v = 0; v < 3; ++v) {
                for (uint32_t k = 0; k < 4; ++k) storef32(kVertices + 20 * v + 4 * k, p[v][k]);
                store32(kVertices + 20 * v + 16, c[v]);
            }
            m(0x1720, kVertices);
            m(0x1760, 2 | 4 << 4 | 20 << 8);
            m(0x172C, kVertices + 16);
            m(0x176C, 0 | 4 << 4 | 20 << 8);
            draw(5, 3);
            m(0x176C, 2);
        });
        if (mode == 0x1D00) {
            EXPECT_EQ(word(20, 6, kW), 0xFF2040C0u);
            EXPECT_EQ(word(6, 24, kW), 0xFF2040C0u);
        } else {
            EXPECT_NE(word(20, 6, kW), 0xFF2040C0u);
        }
    }
}

// Texture stages through the combiners: a 16 x 16 quad over 4 x 4 swizzled textures (a texel
// to 4 x 4 pixels), spare 0 = the texture of `shown`, which the final combiner puts out.
constexpr GuestVa kStageTextures = 0x00500000, kCoordinates = 0x00210000;
uint32_t morton4(uint32_t x, uint32_t y) { return (x & 1) | (y & 1) << 1 | (x & 2) << 1 | (y & 2) << 2; }
class TextureStagesTest : public TwoRenderersTest {
protected:
    static void stage_texture(uint32_t stage, const std::function<uint32_t(uint32_t, uint32_t)>& texel,
                              uint32_t filter_bits, uint32_t control_bits) {
        const GuestVa at = kStageTextures + 0x100 * stage;
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x) store32(at + 4 * morton4(x, y), texel(x, y));
        const uint32_t b = 0x1B00 + 64 * stage;
        m(b + 0x00, at);
        m(b + 0x04, 2u << 20 | 2u << 24 | 0x06u << 8 | 2u << 4);  // 4 x 4 A8R8G8B8, swizzled, 2D
        m(b + 0x08, 3 | 3 << 8);                                  // clamped
        m(b + 0x0C, 1u << 30 | control_bits);
        m(b + 0x14, 0x01010000u | filter_bits);  // point sampled
    }
    // mov o0 = v0; mov o9 = v9; mov o10 = v10 (final): positions and two coordinate sets.
    static void program_with_coordinates() {
        uint32_t prog[12];
        const uint32_t regs[3][2] = {{0, 0}, {9, 9}, {10, 10}};
        for (uint32_t i = 0; i < 3; ++i) {
            vsh_test::Ins ins;
            ins.mac = 1;
            ins.input = regs[i][0];
            ins.out_mask = 0xF;
            ins.out_reg = 1;
            ins.out_addr = regs[i][1];
            ins.final = i == 2;
            const auto w = vsh_test::encode(ins);
            for (uint32_t k = 0; k < 4; ++k) prog[4 * i + k] = w[k];
        }
        m(0x1E9C, 0);
        for (uint32_t i = 0; i < 12; ++i) m(0x0B00 + 4 * (i & 3), prog[i]);
        m(0x1EA0, 0);
        m(0x1E94, 2);
    }
    // Through a program passing positions and two coordinate sets, or with `fixed` through the
    // fixed-function transform (identity composite, the stages' matrices as set).
    void textured_quad(uint32_t shown, uint32_t texture_program, bool fixed = false) {
        if (fixed) {
            identity_transform();
            m(0x1E94, 0);
        } else {
            program_with_coordinates();
        }
        const float corner[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
        for (uint32_t v = 0; v < 6; ++v) {
            const float p[4] = {16 * corner[v][0], 16 * corner[v][1], 0.5f, 1};
            for (uint32_t k = 0; k < 4; ++k) storef32(0x00200000 + 16 * v + 4 * k, p[k]);
            for (uint32_t k = 0; k < 2; ++k) storef32(kCoordinates + 8 * v + 4 * k, corner[v][k]);
        }
        m(0x1720, 0x00200000);
        m(0x1760, 2 | 4 << 4 | 16 << 8);
        for (uint32_t a : {9u, 10u}) {
            m(0x1720 + 4 * a, kCoordinates);
            m(0x1760 + 4 * a, 2 | 2 << 4 | 8 << 8);
        }
        m(0x1E70, texture_program);
        m(0x0AC0, (0x08 + shown) << 24 | 0x20 << 16);  // texture x one
        m(0x1E40, 0x0C << 4);                          // to spare 0
        m(0x0260, (0x18 + shown) << 24 | 0x20 << 16);  // its alpha too
        m(0x0AA0, 0x0C << 4);
        m(0x0288, 0x0000000C);
        m(0x028C, 0x00001C00);
        m(0x1E60, 1);
        m(0x17FC, 5);
        for (uint32_t i = 0; i < 6; ++i) m(0x1808, i);
        m(0x17FC, 0);
        for (uint32_t a : {9u, 10u}) m(0x1760 + 4 * a, 2);
    }
};

// Alpha kill drops the pixels whose texel has alpha 0, and only while it is asked for.
TEST_F(TextureStagesTest, AlphaKillDropsPixelsOfTransparentTexels) {
    const auto texel = [](uint32_t x, uint32_t y) { return ((x + y) & 1 ? 0x00000000u : 0xFF000000u) | 0x30C060u; };
    for (const uint32_t kill : {0u, 4u}) {
        SCOPED_TRACE(kill);
        compare([&] {
            base(0xFF102030);
            stage_texture(0, texel, 0, kill);
            textured_quad(0, 1);
        });
        for (uint32_t ty = 0; ty < 4; ++ty)
            for (uint32_t tx = 0; tx < 4; ++tx) {
                const bool clear = (tx + ty) & 1;
                const uint32_t want = clear ? (kill ? 0xFF102030u : 0x0030C060u) : 0xFF30C060u;
                EXPECT_EQ(word(4 * tx + 2, 4 * ty + 2, kW), want) << tx << "," << ty;
            }
    }
}

// Channels marked signed read their byte as two's complement over 127: red 0xC0 is negative
// (0 once clamped), green 0x40 is 64 / 127; blue, not marked, stays 0xFF.
TEST_F(TextureStagesTest, SignedChannelsReadAsTwosComplement) {
    for (const uint32_t sign : {0u, 0x60000000u}) {
        SCOPED_TRACE(sign);
        compare([&] {
            base(0xFF000000);
            stage_texture(0, [](uint32_t, uint32_t) { return 0xFFC040FFu; }, sign, 0);
            textured_quad(0, 1);
        });
        const uint32_t got = word(6, 6, kW);
        const uint32_t want_green = sign ? static_cast<uint32_t>(std::lround(64.0 / 127.0 * 255.0)) : 0x40;
        EXPECT_EQ(got >> 16 & 0xFF, sign ? 0u : 0xC0u);
        EXPECT_NEAR(static_cast<int>(got >> 8 & 0xFF), static_cast<int>(want_green), 1);
        EXPECT_EQ(got & 0xFF, 0xFFu);
    }
}

// A bump-environment stage moves its coordinates by the stage before's (du, dv) through its bump
// matrix: du = 0x40 / 255 with the identity matrix is a step of one texel (of four) to the right,
// and the luminance kind scales the colour by the bump map's blue times the scale plus the offset.
TEST_F(TextureStagesTest, BumpEnvironmentStagesOffsetTheNextStagesCoordinates) {
    const auto colours = [](uint32_t x, uint32_t y) {
        return 0xFF000000u | (0x40 * x + 0x30) << 16 | (0x40 * y + 0x30) << 8;
    };
    for (const uint32_t mode : {6u, 7u}) {
        SCOPED_TRACE(mode);
        compare([&] {
            base(0xFF000000);
            stage_texture(0, [](uint32_t, uint32_t) { return 0xFF400080u; }, 0, 0);
            stage_texture(1, colours, 0, 0);
            const float bump[6] = {1, 0, 1, 0, 1.0f, 0.25f};  // m00, m01, m11, m10, scale, offset
            for (uint32_t k = 0; k < 6; ++k) m(0x1B68 + 4 * k, f32_bits(bump[k]));
            textured_quad(1, 1 | mode << 5);
        });
        // Luminance: blue 0x80 / 255 x 1 + 0.25.
        const float l = mode == 7 ? 0x80 / 255.0f + 0.25f : 1.0f;
        for (uint32_t ty = 0; ty < 4; ++ty)
            for (uint32_t tx = 0; tx < 3; ++tx) {
                const uint32_t got = word(4 * tx + 2, 4 * ty + 2, kW), src = colours(tx + 1, ty);
                for (uint32_t shift : {16u, 8u}) {
                    const float want = static_cast<float>(src >> shift & 0xFF) * l;
                    EXPECT_NEAR(static_cast<float>(got >> shift & 0xFF), want, 1.5f)
                        << tx << "," << ty << " shift " << shift;
                }
            }
    }
}

// The fixed function's texture matrix of a stage: a shift of a quarter in s (one texel of four)
// and a halving of t, rows dotted with (s, t, 0, 1).
TEST_F(TextureStagesTest, TheStagesTextureMatrixMovesItsCoordinates) {
    const auto colours = [](uint32_t x, uint32_t y) {
        return 0xFF000000u | (0x40 * x + 0x30) << 16 | (0x40 * y + 0x30) << 8;
    };
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        compare([&] {
            base(0xFF000000);
            stage_texture(0, colours, 0, 0);
            const float matrix[16] = {1, 0, 0, 0.25f, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            for (uint32_t k = 0; k < 16; ++k) m(0x06C0 + 4 * k, f32_bits(matrix[k]));
            m(0x0420, on ? 1 : 0);
            textured_quad(0, 1, true);
            m(0x0420, 0);
        });
        for (uint32_t ty = 0; ty < 4; ++ty)
            for (uint32_t tx = 0; tx < 3; ++tx) {
                const uint32_t want = on ? colours(tx + 1, ty / 2) : colours(tx, ty);
                EXPECT_EQ(word(4 * tx + 2, 4 * ty + 2, kW), want) << tx << "," << ty;
            }
    }
}

TEST_F(TwoRenderersTest, SwizzledTargetsAreWrittenBackInMortonOrder) {
    switch_set("ZUZAZE_SWIZZLED_RT", "1");
    compare([&] {
        surface(kW, kH, kArgb, 0, 2);
        base(0xFF000040);
        colour(1, 1, 0, 1);
        triangle(2.5f, 1.5f, 30.5f, 6.5f, 8.5f, 29.5f, 0.5f);
    });
    switch_unset("ZUZAZE_SWIZZLED_RT");
}

}  // namespace

namespace {

// Whole frames as the title sends them: a push buffer walked by the poller, the executor handing
// the clear to the back end, the flip calling its readback and the frame going to the game
// window's buffers. With the flip pacing on (as the host runs), each frame reaches the window at
// the vertical blank its flip waits for, showing itself, with the readback pipelined (the copy
// made at the flip, written into guest memory when the frame is shown) as with it immediate.
class PushBufferFrameTest : public GlBackendTest {
protected:
    void SetUp() override {
        GlBackendTest::SetUp();
        FrameSink sink;
        sink.set_scanout = fb_sink_set_scanout;
        sink.post_frame = fb_sink_post_frame;
        gpu_set_frame_sink(sink);
        fb_frames_reset();
        fb_window_running = 1;
    }
    void TearDown() override {
        fb_window_running = 0;
        fb_frames_reset();
        switch_unset("ZUZAZE_FLIP_PACING");
        switch_unset("ZUZAZE_SYNC_PIPELINE");
        GlBackendTest::TearDown();
    }
    // The window's newest frame: its number (0: none yet) and the colour of one pixel.
    static std::pair<uint64_t, uint32_t> window() {
        static std::vector<uint32_t> display(kScanPixels);
        uint64_t flip = 0;
        if (!fb_frames_copy_newest(display.data(), &flip)) return {0, 0};
        return {flip, display[7 * 640 + 7]};
    }
    // Starts the poller at `at` with a vblank clock that is running at count `v`.
    static void start(uint32_t at, uint32_t v) {
        FakeClock::vblank = v;
        nv2a_state().vblank_snapshot = v;
        flip_pacing().last_vblank = v - 1;
        flip_hold_poll();
        nv2a_reg_store(nv2a::kUserDmaGet, at);
        nv2a_reg_store(nv2a::kUserDmaPut, at);
        pb_poller_round();
    }
    // Frames of a 640 x 480 surface, each a clear to its colour and a flip of interval 1, from
    // `at`; the address after them.
    static uint32_t frames(uint32_t at, std::initializer_list<uint32_t> colours) {
        at = put_words(at, {pb_header(0, 0x0200, 6), 640u << 16, 480u << 16, kArgb | 1u << 8, 640u * 4, kColour, kZeta});
        for (uint32_t c : colours)
            at = put_words(at, {pb_header(0, 0x1D90, 1), c, pb_header(0, 0x1D94, 1), 0xF0u, pb_header(0, 0x0100, 1),
                                0x21u, pb_header(0, 0x0130, 1), 0u});
        return at;
    }
};

TEST_F(PushBufferFrameTest, EachFrameReachesTheWindowAtTheBlankItsFlipWaitsFor) {
    constexpr uint32_t kFrames[] = {0xFF112233u, 0xFF445566u, 0xFF778899u};
    for (const char* mode : {"1", "0"}) {
        SCOPED_TRACE(testing::Message() << "ZUZAZE_SYNC_PIPELINE=" << mode);
        switch_set("ZUZAZE_SYNC_PIPELINE", mode);
        switch_set("ZUZAZE_FLIP_PACING", "edge");
        d3d11_backend_reset();
        pb_walker_reset();
        pb_poller_reset();
        nv2a_state_reset();
        nv2a_flip_reset();
        fb_frames_reset();
        test_guest_clear(kColour, 640 * 480 * 4);
        gpu_on();
        start(0x1000, 10);
        nv2a_reg_store(nv2a::kUserDmaPut, frames(0x1000, {kFrames[0], kFrames[1], kFrames[2]}));
        pb_poller_round();  // the first frame's flip, waiting for blank 11
        for (uint32_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(flip_pacing().hold_active);
            EXPECT_EQ(window().first, i) << "not before its blank";
            FakeClock::vblank = 11 + i;
            pb_poller_round();  // the blank: the frame is shown, the next one walked to its flip
            EXPECT_EQ(window(), std::make_pair(uint64_t{i + 1}, kFrames[i]));
        }
        EXPECT_FALSE(flip_pacing().hold_active);
    }
}

// Without the pacing a flip's frame is the window's at once, itself, in both readback modes.
TEST_F(PushBufferFrameTest, WithoutPacingTheFlipShowsItsOwnFrame) {
    for (const char* mode : {"1", "0"}) {
        SCOPED_TRACE(testing::Message() << "ZUZAZE_SYNC_PIPELINE=" << mode);
        switch_set("ZUZAZE_SYNC_PIPELINE", mode);
        d3d11_backend_reset();
        pb_walker_reset();
        pb_poller_reset();
        fb_frames_reset();
        test_guest_clear(kColour, 640 * 480 * 4);
        gpu_on();
        start(0x1000, 10);
        const uint32_t first = frames(0x1000, {0xFF445566u});
        nv2a_reg_store(nv2a::kUserDmaPut, first);
        pb_poller_round();
        EXPECT_EQ(window(), std::make_pair(uint64_t{1}, 0xFF445566u));
        EXPECT_EQ(word(7, 7, 640), 0xFF445566u) << "in guest memory too";
        nv2a_reg_store(nv2a::kUserDmaPut, frames(first, {0xFF778899u}));
        pb_poller_round();
        EXPECT_EQ(window(), std::make_pair(uint64_t{2}, 0xFF778899u));
    }
}

}  // namespace
