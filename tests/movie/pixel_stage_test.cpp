// The fixed-function pixel stage on small draws: colour and alpha operations and argument
// modifiers against the table's formulas, defaults, alpha-only formats, specular, vertex and
// table fog, the alpha test, shader variants by texture kind and their cache.
#include <cmath>
#include <string>

#include "host/movie/ffp.h"
#include "host/movie/ffp_internal.h"
#include "tests/movie/movie_fixture.h"

namespace {

using namespace movie;

// Works out in plain C++ the colour a texture stage should give, then draws a small quad through
// the device's function table and compares the pixel read back. The free functions split packed
// colours into floats, pick and modify arguments and apply one operation, and stage0 joins them
// into an expected colour. The fixture prepares the device, a one-texel texture and the render
// states. Tests then add their own states, draw, and compare within a tolerance. The last test
// looks at the generated shader text and the shader cache.
struct C4 {
    float r, g, b, a;
};
// Alpha sits in the top byte, then red, green and blue. kDiffuse, 0xC0806040, gives r 0.502, g
// 0.376, b 0.251 and a 0.753.
C4 unpack(uint32_t c) { return {(c >> 16 & 255) / 255.0f, (c >> 8 & 255) / 255.0f, (c & 255) / 255.0f, (c >> 24) / 255.0f}; }
float sat(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
// SetRenderState takes 32-bit integers, so a float state travels as its bit pattern: 2.0f goes in
// as 0x40000000, not as 2.
uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// The four alphas differ, and so do the channels within each colour, so a wrong source or a
// swapped channel moves the result well past the tolerance.
constexpr uint32_t kDiffuse = 0xC0806040u, kSpecular = 0x20304050u, kTexel = 0x60A0C0E0u, kFactor = 0x90204080u;

// One channel of the operation table.
float apply(uint32_t op, float a1, float a2, float wd, float wt, float wf, float wc) {
    // Operations that can leave 0..1 are saturated; products and blends of values in that range
    // stay inside it. With texel red 0.627 and diffuse red 0.502, operation 8 gives 0.629, while
    // operation 9 doubles that to 1.259 and clamps to 1.
    switch (op) {
    case 0: case 1: case 2: return a1;
    case 3: return a2;
    case 4: return a1 * a2;
    case 5: return sat(a1 * a2 * 2);
    case 6: return sat(a1 * a2 * 4);
    case 7: return sat(a1 + a2);
    case 8: return sat(a1 + a2 - 0.5f);
    case 9: return sat((a1 + a2 - 0.5f) * 2);
    case 10: return sat(a1 - a2);
    case 11: return sat(a1 + a2 - a1 * a2);
    // The four blends differ only in their weight: 1 gives a1, 0 gives a2. With texel red 0.627,
    // diffuse red 0.502 and diffuse alpha 0.753 the result is 0.596.
    case 12: return a2 + (a1 - a2) * wd;
    case 13: return a2 + (a1 - a2) * wt;
    case 14: return a2 + (a1 - a2) * wf;
    case 15: return a2 + (a1 - a2) * wc;
    // Reached for alpha only, because stage0 handles a colour operation of 24 itself. Texel alpha
    // 0.376 with diffuse alpha 0.753 gives -0.125, which clamps to 0.
    case 24: return sat(4 * (a1 - 0.5f) * (a2 - 0.5f));
    default: return a1 * a2;
    }
}

C4 argument(uint32_t arg, C4 current, C4 texel) {
    const C4 d = unpack(kDiffuse), s = unpack(kSpecular), f = unpack(kFactor);
    const uint32_t which = arg & 15;
    // The low four bits choose the source. 1 and any value without a case of its own, such as 9,
    // fall through to the current colour.
    C4 v = which == 0 ? d : which == 2 ? texel : which == 3 ? f : which == 4 ? s : current;
    if (arg & 0x10) v = {1 - v.r, 1 - v.g, 1 - v.b, 1 - v.a};
    // With both modifier bits set, every channel becomes one minus the source's alpha: 0x32 on the
    // texel gives 1 - 0.376 = 0.624.
    if (arg & 0x20) v = {v.a, v.a, v.a, v.a};
    return v;
}

// Stage 0 of the cascade over the diffuse colour, with the texel `texel`.
C4 stage0(uint32_t cop, uint32_t c1, uint32_t c2, uint32_t aop, uint32_t a1, uint32_t a2, C4 texel) {
    // No stage comes before stage 0, so its current colour is the diffuse one. Operations 12 and
    // 15 therefore expect the same result here.
    const C4 current = unpack(kDiffuse);
    const C4 x1 = argument(c1, current, texel), x2 = argument(c2, current, texel);
    const C4 y1 = argument(a1, current, texel), y2 = argument(a2, current, texel);
    const float wd = unpack(kDiffuse).a, wt = texel.a, wf = unpack(kFactor).a, wc = current.a;
    C4 out;
    if (cop == 24) {
        // The dot product sums over red, green and blue and puts one value in all three, so it
        // cannot go through apply channel by channel. Alpha is still worked out separately below.
        const float d = sat(4 * ((x1.r - 0.5f) * (x2.r - 0.5f) + (x1.g - 0.5f) * (x2.g - 0.5f) + (x1.b - 0.5f) * (x2.b - 0.5f)));
        out = {d, d, d, 0};
    } else {
        out = {apply(cop, x1.r, x2.r, wd, wt, wf, wc), apply(cop, x1.g, x2.g, wd, wt, wf, wc),
               apply(cop, x1.b, x2.b, wd, wt, wf, wc), 0};
    }
    out.a = aop == 0 || aop == 1 ? current.a : apply(aop, y1.a, y2.a, wd, wt, wf, wc);
    return out;
}

class PixelStageTest : public MovieDeviceTest {
protected:
    void SetUp() override {
        MovieDeviceTest::SetUp();
        create(2, 2);
        texel = texture32(1, 1, {kTexel});
        dev->table->SetRenderState(dev, 7, 0);
        dev->table->SetRenderState(dev, 60, kFactor);
        // This vertex code goes with the layout V in draw: position with rhw, two colours and one
        // pair of texture coordinates. A test that draws another layout must set its own code, as
        // the fog test does.
        dev->table->SetVertexShader(dev, 0x1C4);
    }
    void TearDown() override {
        // Every stage is unbound before the texture is released, and the base TearDown comes last
        // because both steps still need the device.
        for (uint32_t s = 0; s < 4; ++s) dev->table->SetTexture(dev, s, nullptr);
        texture_table(texel)->base.Release(texel);
        MovieDeviceTest::TearDown();
    }
    void stage(uint32_t s, uint32_t cop, uint32_t c1, uint32_t c2, uint32_t aop, uint32_t a1, uint32_t a2) {
        const uint32_t v[6] = {cop, c1, c2, aop, a1, a2};
        // State types 1 to 6 are the colour operation and its two arguments, then the alpha
        // operation and its two, in the order of the parameters.
        for (uint32_t type = 1; type <= 6; ++type) dev->table->SetTextureStageState(dev, s, type, v[type - 1]);
    }
    // A pre-transformed quad over the 2 x 2 target; returns pixel (0, 0) after clearing to `under`.
    uint32_t draw(uint32_t under = 0) {
        struct V {
            float x, y, z, rhw;
            uint32_t diffuse, specular;
            float u, v;
        };
        // The quad spans -0.5 to 1.5 on both axes and so covers the whole target. All corners
        // carry the same colours, so interpolation changes nothing and one pixel is enough to
        // check.
        const V q[4] = {{-0.5f, -0.5f, 0.5f, 1, kDiffuse, kSpecular, 0, 0}, {1.5f, -0.5f, 0.5f, 1, kDiffuse, kSpecular, 1, 0},
                        {-0.5f, 1.5f, 0.5f, 1, kDiffuse, kSpecular, 0, 1}, {1.5f, 1.5f, 0.5f, 1, kDiffuse, kSpecular, 1, 1}};
        clear(under);
        EXPECT_EQ(dev->table->DrawPrimitiveUP(dev, 5, 2, q, sizeof(V)), S_OK);
        present();
        return pixel(0, 0);
    }
    static void expect_colour(uint32_t got, C4 want) {
        const C4 g = unpack(got);
        // One and a half steps of an 8-bit channel: a result one step off through rounding passes,
        // one two steps off fails.
        const float tol = 1.5f / 255;
        EXPECT_NEAR(g.r, want.r, tol);
        EXPECT_NEAR(g.g, want.g, tol);
        EXPECT_NEAR(g.b, want.b, tol);
        EXPECT_NEAR(g.a, want.a, tol);
    }

    D3D8Texture* texel = nullptr;
};

TEST_F(PixelStageTest, EachOperationAndArgumentModifier) {
    dev->table->SetTexture(dev, 0, texel);
    struct Case {
        uint32_t cop, c1, c2, aop, a1, a2;
    };
    std::vector<Case> cases;
    // Each operation runs for colour and alpha alike, with the texel first and the diffuse colour
    // second. 20 has no case in apply and is expected to multiply.
    for (uint32_t op : {2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 24u, 20u})
        cases.push_back({op, 2, 0, op, 2, 0});
    // Modifiers and sources: complement, alpha replicate, both; factor, specular, current.
    cases.push_back({3, 2, 0x12, 2, 0x12, 0});
    // Colour takes the texel's alpha, 0.376, in every channel; alpha takes its complement, 0.624.
    cases.push_back({2, 0x22, 0, 2, 0x32, 0});
    cases.push_back({4, 3, 4, 4, 3, 4});
    // Adds one minus diffuse alpha to the current colour, so red is 0.502 + 0.247 = 0.749. Alpha
    // operation 1 keeps the current alpha whatever its arguments.
    cases.push_back({7, 1, 0x30, 1, 1, 1});
    cases.push_back({2, 9, 0, 3, 0, 0x11});  // an unknown source reads the current colour
    for (const Case& c : cases) {
        // std::hex comes after the operations, so those print in decimal and the arguments in
        // hexadecimal, as the cases are written.
        SCOPED_TRACE(testing::Message() << "ops " << c.cop << "/" << c.aop << " args " << std::hex << c.c1 << "," << c.c2
                                        << " " << c.a1 << "," << c.a2);
        stage(0, c.cop, c.c1, c.c2, c.aop, c.a1, c.a2);
        expect_colour(draw(), stage0(c.cop, c.c1, c.c2, c.aop, c.a1, c.a2, unpack(kTexel)));
    }
}

TEST_F(PixelStageTest, AllZeroStageStatesTakeTheDefaults) {
    dev->table->SetTexture(dev, 0, texel);
    stage(0, 0, 0, 0, 0, 0, 0);
    stage(1, 0, 0, 0, 0, 0, 0);
    // Texture times diffuse, texture alpha; stage 1 ends the cascade.
    const C4 d = unpack(kDiffuse), t = unpack(kTexel);
    // Red is 0.502 * 0.627 = 0.315.
    expect_colour(draw(), {d.r * t.r, d.g * t.g, d.b * t.b, t.a});
    // A second stage: add the factor.
    stage(1, 7, 1, 3, 1, 0, 0);
    // Stage 1 adds the factor to the first stage's result, so red is 0.315 + 0.125 = 0.440. Its
    // alpha operation 1 passes the texture's alpha on.
    expect_colour(draw(), {sat(d.r * t.r + unpack(kFactor).r), sat(d.g * t.g + unpack(kFactor).g),
                           sat(d.b * t.b + unpack(kFactor).b), t.a});
    std::vector<uint8_t> cb(208);
    ffp_fill_pixel(cb.data());
    uint32_t sc[4];
    // Each stage has 16 bytes from byte 64 on. Stage 0 was set to zeros, yet the buffer must hold
    // the resolved defaults: multiply the texel by the current colour and select the texel's
    // alpha.
    std::memcpy(sc, &cb[64], 16);
    EXPECT_EQ(sc[0], 4u);
    EXPECT_EQ(sc[1], 2u);
    EXPECT_EQ(sc[2], 1u);
    EXPECT_EQ(sc[3], 2u);
    std::memcpy(sc, &cb[64 + 32], 16);  // stage 2: its defaults
    // The default operation depends on the stage: 4 for stage 0, but 1 for this one.
    EXPECT_EQ(sc[0], 1u);
    EXPECT_EQ(sc[3], 1u);
}

TEST_F(PixelStageTest, AlphaOnlyFormatsSampleWhite) {
    for (uint32_t format : {25u, 31u}) {
        SCOPED_TRACE(format);
        D3D8Texture* a8 = nullptr;
        ASSERT_EQ(dev->table->CreateTexture(dev, 1, 1, 1, 0, format, 0, &a8), S_OK);
        D3D8LockedRect r{};
        texture_table(a8)->LockRect(a8, 0, &r, nullptr, 0);
        *static_cast<uint8_t*>(r.bits) = 0x40;
        texture_table(a8)->UnlockRect(a8, 0);
        dev->table->SetTexture(dev, 0, a8);
        // Passes the texel straight through for colour and alpha, so the pixel shows exactly what
        // sampling returned.
        stage(0, 2, 2, 0, 2, 2, 0);
        expect_colour(draw(), {1, 1, 1, 0x40 / 255.0f});
        dev->table->SetTexture(dev, 0, nullptr);
        texture_table(a8)->base.Release(a8);
    }
}

TEST_F(PixelStageTest, SpecularAddAndFog) {
    dev->table->SetTexture(dev, 0, nullptr);
    const C4 d = unpack(kDiffuse), s = unpack(kSpecular);
    dev->table->SetRenderState(dev, 29, 1);
    // Specular is added to the colour only, and alpha stays as it was: red is 0.502 + 0.188 =
    // 0.690.
    expect_colour(draw(), {sat(d.r + s.r), sat(d.g + s.g), sat(d.b + s.b), d.a});
    dev->table->SetRenderState(dev, 29, 0);
    // Vertex fog of pre-transformed vertices is 1: the colour stays.
    dev->table->SetRenderState(dev, 28, 1);
    // Pure green is far from the diffuse colour, so even a little fog would show.
    dev->table->SetRenderState(dev, 34, 0xFF00FF00u);
    expect_colour(draw(), d);
}

TEST_F(PixelStageTest, VertexAndTableFogOfTransformedVertices) {
    dev->table->SetTexture(dev, 0, nullptr);
    // Object space is clip space (identity transforms) with z negated into the camera, so the
    // camera-space depth is 0.5 and the eye sits at the origin.
    D3D8Matrix view{}, proj{};
    for (int i = 0; i < 4; ++i) view.m[i][i] = proj.m[i][i] = 1;
    // The two negations cancel: z 0.5 becomes -0.5 in camera space and 0.5 again in clip space, so
    // the quad stays in the visible depth range.
    view.m[2][2] = -1;
    proj.m[2][2] = -1;
    dev->table->SetTransform(dev, 2, &view);
    dev->table->SetTransform(dev, 3, &proj);
    struct V {
        float x, y, z;
        uint32_t diffuse;
    };
    const V q[4] = {{-1, 1, 0.5f, kDiffuse}, {1, 1, 0.5f, kDiffuse}, {-1, -1, 0.5f, kDiffuse}, {1, -1, 0.5f, kDiffuse}};
    dev->table->SetVertexShader(dev, 0x042);
    const uint32_t fog_colour = 0xFF20E040u;
    dev->table->SetRenderState(dev, 28, 1);
    dev->table->SetRenderState(dev, 34, fog_colour);
    // Fog start 0, end 2 and density 0.8. The linear factor is (end - distance) / (end - start).
    dev->table->SetRenderState(dev, 36, bits(0.0f));
    dev->table->SetRenderState(dev, 37, bits(2.0f));
    dev->table->SetRenderState(dev, 38, bits(0.8f));
    const C4 d = unpack(kDiffuse), f = unpack(fog_colour);
    // A factor of 1 keeps the drawn colour and 0 gives pure fog. Alpha is not fogged.
    auto fogged = [&](float k) { return C4{f.r + (d.r - f.r) * k, f.g + (d.g - f.g) * k, f.b + (d.b - f.b) * k, d.a}; };
    auto draw_quad = [&] {
        clear(0);
        EXPECT_EQ(dev->table->DrawPrimitiveUP(dev, 5, 2, q, sizeof(V)), S_OK);
        present();
        return pixel(0, 0);
    };
    struct Case {
        uint32_t table, vertex, range;
        float factor;
    };
    // A corner (1, 1, 0.5) is 1.5 from the eye. On a 2 x 2 target the centre of pixel (0, 0) lies
    // at (-0.5, 0.5) in clip space, which makes its distance 0.866.
    const float corner = std::sqrt(1 + 1 + 0.25f), centre = std::sqrt(0.25f + 0.25f + 0.25f);
    // The factors come to 0.25, 0.301 and 0.237 for vertex fog, then 0.75, 0.670 and 0.619 for
    // table fog. The vertex rows use the full distance although their range flag is 0.
    const Case cases[] = {
        // Vertex fog: the same distance at every corner.
        {0, 3, 0, (2 - corner) / 2},
        {0, 1, 0, std::exp(-0.8f * corner)},
        {0, 2, 0, std::exp(-(0.8f * corner) * (0.8f * corner))},
        // Table fog per pixel: depth 0.5, or the distance from the eye with range fog.
        {3, 0, 0, (2 - 0.5f) / 2},
        {1, 0, 0, std::exp(-0.8f * 0.5f)},
        {2, 0, 1, std::exp(-(0.8f * centre) * (0.8f * centre))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "table " << c.table << " vertex " << c.vertex << " range " << c.range);
        // All three states are written for every case, so no fog mode carries over from the one
        // before.
        dev->table->SetRenderState(dev, 35, c.table);
        dev->table->SetRenderState(dev, 140, c.vertex);
        dev->table->SetRenderState(dev, 48, c.range);
        expect_colour(draw_quad(), fogged(c.factor));
    }
}

TEST_F(PixelStageTest, EveryAlphaFunction) {
    dev->table->SetTexture(dev, 0, nullptr);
    dev->table->SetRenderState(dev, 15, 1);
    const uint32_t alpha = kDiffuse >> 24;  // 0xC0
    struct Case {
        uint32_t func, ref;
        bool passes;
    };
    // References at the drawn alpha and one step beside it tell strict comparisons from inclusive
    // ones. Function 2 rejects 192 against 192 but passes it against 193, while function 4 already
    // passes at 192.
    const Case cases[] = {{1, alpha, false}, {2, alpha, false}, {2, alpha + 1, true}, {3, alpha, true},
                          {3, alpha - 1, false}, {4, alpha, true}, {4, alpha - 1, false}, {5, alpha, false},
                          {5, alpha - 1, true}, {6, alpha, false}, {6, 0, true}, {7, alpha, true},
                          {7, alpha + 1, false}, {8, 255, true}, {0, 255, true}, {9, 255, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "func " << c.func << " ref " << c.ref);
        dev->table->SetRenderState(dev, 25, c.func);
        dev->table->SetRenderState(dev, 24, c.ref);
        // An unchanged pixel counts as a rejected draw, so the clear colour must differ from the
        // diffuse colour.
        EXPECT_EQ(draw(0xFF000000u) == 0xFF000000u, !c.passes);
    }
}

TEST_F(PixelStageTest, VariantsByTextureKindAndTheirCache) {
    std::vector<char> text(16384);
    // The signature holds two bits for each stage, stage 0 lowest: 0 is 2D, 1 is cube, 2 is
    // volume. 0x84 is binary 10 00 01 00, so stage 3 is a volume and stage 1 a cube.
    ffp_pixel_source(0x84, text.data(), text.size());
    const std::string s(text.data());
    for (const char* piece : {"uniform sampler2D tex0;", "uniform samplerCube tex1;", "uniform sampler2D tex2;",
                              "uniform sampler3D tex3;", "texture(tex0, v_tex0.xy)", "texture(tex1, v_tex1.xyz)",
                              "texture(tex2, v_tex2.xy)", "texture(tex3, v_tex3.xyz)"})
        EXPECT_NE(s.find(piece), std::string::npos) << piece;
    // A buffer too small cuts the text and stays terminated.
    char small[64];
    ffp_pixel_source(0, small, sizeof small);
    // 63 characters and the terminator fill the 64 bytes.
    EXPECT_EQ(std::strlen(small), sizeof small - 1);

    D3D8Texture* cube = nullptr;
    D3D8Texture* volume = nullptr;
    ASSERT_EQ(dev->table->CreateCubeTexture(dev, 1, 1, 0, 18, 0, &cube), S_OK);
    ASSERT_EQ(dev->table->CreateVolumeTexture(dev, 1, 1, 1, 1, 0, 18, 0, &volume), S_OK);
    dev->table->SetTexture(dev, 1, cube);
    dev->table->SetTexture(dev, 3, volume);
    EXPECT_EQ(ffp_signature(), 0x84u);
    ::testing::internal::CaptureStderr();
    draw();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // New variants go to the end of the cache, so the last entry is the one this draw used.
    EXPECT_EQ(ffp_pixel_cache_signature(ffp_pixel_cache_count() - 1), 0x84u);
    dev->table->SetTexture(dev, 1, nullptr);
    dev->table->SetTexture(dev, 3, nullptr);
    cube_table(cube)->base.Release(cube);
    volume_table(volume)->base.Release(volume);

    // Sixteen variants kept; the seventeenth evicts the oldest.
    const uint32_t first = ffp_pixel_cache_signature(0);
    // Asking for a signature the cache already holds adds no entry, so the loop runs on the count
    // and not on a fixed number of signatures.
    for (uint32_t sig = 1; ffp_pixel_cache_count() < 16; ++sig) ASSERT_NE(ffp_pixel_shader(sig), nullptr);
    // Read before the next request, which moves the entries down by one: entry 1 becomes entry 0
    // and the new variant takes place 15.
    const uint32_t second = ffp_pixel_cache_signature(1);
    ASSERT_NE(ffp_pixel_shader(0xAA), nullptr);
    EXPECT_EQ(ffp_pixel_cache_count(), 16u);
    EXPECT_EQ(ffp_pixel_cache_signature(0), second);
    EXPECT_EQ(ffp_pixel_cache_signature(15), 0xAAu);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_NE(ffp_pixel_cache_signature(i), first);
}

}  // namespace
