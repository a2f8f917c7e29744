// Fixed-function transform, lighting and fog.
#include <array>
#include <cmath>
#include <cstring>

#include "host/gpu/ffp_transform.h"
#include "tests/gpu/ffp_light_cases.h"
#include "tests/gpu/gpu_fixture.h"

namespace {
// Tests describe their vertices as guest arrays and their matrices and lights as methods, then
// call the transform or the lighting directly. Positions, normals and colours have separate
// addresses, so filling one array leaves the others intact.
class FfpTest : public GpuTest {
protected:
    static constexpr uint32_t kPositions = 0x00200000, kNormals = 0x00210000, kColours = 0x00220000;
    void SetUp() override {
        GpuTest::SetUp();
        identity();
    }
    static void m(uint32_t method, uint32_t p) { nv2a_exec_method(0, method, p); }
    // Copies the bits, because a method parameter is a raw word and a numeric conversion would
    // change it.
    static void mf(uint32_t method, float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        m(method, u);
    }
    // Elements 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix. The block at 0x0680 is the
    // composite matrix, so positions pass through unchanged until a test edits it.
    static void identity() {
        for (uint32_t i = 0; i < 16; ++i) mf(0x0680 + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
        for (uint32_t i = 0; i < 16; ++i) mf(0x0480 + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    }
    // Packs the array format word: a float4 with stride 16 is 2 | 4 << 4 | 16 << 8 = 0x1042.
    static void array(uint32_t attr, uint32_t va, uint32_t type, uint32_t size, uint32_t stride) {
        m(0x1720 + 4 * attr, va);
        m(0x1760 + 4 * attr, type | size << 4 | stride << 8);
    }
    static void floats(uint32_t va, std::initializer_list<float> v) {
        for (float f : v) {
            storef32(va, f);
            va += 4;
        }
    }
    void position(float x, float y, float z, float w) {
        floats(kPositions, {x, y, z, w});
        array(0, kPositions, 2, 4, 16);
    }
    // Besides storing the vector, this sets up array 2, which lighting needs; a test that skips it
    // stays unlit.
    void normal(float x, float y, float z) {
        floats(kNormals, {x, y, z});
        array(2, kNormals, 2, 3, 12);
    }
};

TEST_F(FfpTest, PositionIsDividedOffsetAndScaled) {
    mf(0x06B0, 0.0f);  // row 3 = (0, 0, 0, 2): w' = 2 w
    mf(0x06BC, 2.0f);
    mf(0x0A20, 10.0f);
    mf(0x0A24, 20.0f);
    mf(0x0A28, 0.5f);
    m(0x0208, 8 | 2u << 12);  // anti-aliasing doubles x and y
    position(4, 8, 1, 1);
    TransformedVertex v;
    ASSERT_EQ(ffp_transform_vertex(0, &v), 1);
    // The order is divide, offset, scale: x is (4 / 2 + 10) * 2 = 24 and y is (8 / 2 + 20) * 2 =
    // 48. Anti-aliasing leaves z alone, and w comes out undivided.
    EXPECT_EQ(v.f[0], (4.0f / 2 + 10) * 2);
    EXPECT_EQ(v.f[1], (8.0f / 2 + 20) * 2);
    EXPECT_EQ(v.f[2], 1.0f / 2 + 0.5f);
    EXPECT_EQ(v.f[3], 2.0f);
    EXPECT_EQ(v.f[tv::kDiffuse], 1.0f);  // no colour array: white
    EXPECT_EQ(v.f[tv::kSpecular], 0.0f);
}

TEST_F(FfpTest, NearZeroWKeepsItsSignAndNaNFails) {
    // A w smaller than 1e-6 in magnitude is pushed out to 1e-6 on its own side of zero, which
    // keeps the divide finite. A NaN makes the transform return 0.
    const struct {
        float w;
        int ok;
        float expect;
    } cases[] = {{0.0f, 1, 1e-6f}, {-0.0f, 1, -1e-6f}, {5e-7f, 1, 1e-6f}, {-5e-7f, 1, -1e-6f}, {NAN, 0, 0}};
    for (const auto& c : cases) {
        // With positive x, y and z, the zero elements of row 3 would contribute +0, and +0 plus -0
        // is +0, so the negative zero would lose its sign.
        position(c.w, c.w, c.w, c.w);  // every term of row 3 keeps the sign of w
        TransformedVertex v;
        ASSERT_EQ(ffp_transform_vertex(0, &v), c.ok) << c.w;
        if (c.ok) {
            EXPECT_EQ(v.f[3], c.expect) << c.w;
        }
    }
}

TEST_F(FfpTest, AMissingPositionFails) {
    // The fixture sets only matrices, so array 0 has no address or format here.
    TransformedVertex v;
    EXPECT_EQ(ffp_transform_vertex(0, &v), 0);
}

TEST_F(FfpTest, LightingWithoutANormalArrayTakesTheDiffuseArrayUnlit) {
    position(0, 0, 0, 1);
    store32(kColours, 0x80FF4000);  // D3D colour: A R G B
    array(3, kColours, 0, 4, 4);
    m(0x0314, 1);
    float lit[4];
    // A return of 0 means that no lit colour was produced; the transform then takes the colour
    // array as it is.
    EXPECT_EQ(ffp_light_vertex(0, lit), 0);
    TransformedVertex v;
    ASSERT_EQ(ffp_transform_vertex(0, &v), 1);
    EXPECT_EQ(v.f[tv::kDiffuse + 0], 1.0f);
    EXPECT_EQ(v.f[tv::kDiffuse + 1], 0x40 / 255.0f);
    EXPECT_EQ(v.f[tv::kDiffuse + 3], 0x80 / 255.0f);
}

TEST_F(FfpTest, InfiniteAndLocalLights) {
    // The vertex sits at the origin with its normal along +z, so each light below shines straight
    // along the normal and contributes its full diffuse colour before attenuation.
    position(0, 0, 0, 1);
    normal(0, 0, 1);
    m(0x0314, 1);
    mf(0x0A10, 0.1f);  // scene ambient
    mf(0x0A14, 0.1f);
    mf(0x0A18, 0.1f);
    mf(0x03B4, 0.75f);  // material alpha
    // Light 0: infinite along +z, diffuse (0.5, 0.25, 0).
    m(0x03BC, 1);
    mf(0x1000 + 0x0C, 0.5f);
    mf(0x1000 + 0x10, 0.25f);
    mf(0x1000 + 0x3C, 1.0f);
    float c[4];
    // Scene ambient plus diffuse: 0.1 + 0.5 in red, 0.1 + 0.25 in green, and ambient alone in
    // blue.
    ASSERT_EQ(ffp_light_vertex(0, c), 1);
    EXPECT_FLOAT_EQ(c[0], 0.6f);
    EXPECT_FLOAT_EQ(c[1], 0.35f);
    EXPECT_FLOAT_EQ(c[2], 0.1f);
    EXPECT_EQ(c[3], 0.75f);
    // Light 1: local at distance 2 along z with range 0 (never culled), attenuation 1 + d.
    m(0x03BC, 2 << 2);
    // The mode word has two bits per light, so writing 2 << 2 also switches light 0 off. Light 1's
    // registers start 0x80 after light 0's.
    mf(0x1080 + 0x0C, 1.0f);
    mf(0x1080 + 0x64, 2.0f);
    mf(0x1080 + 0x68, 1.0f);
    mf(0x1080 + 0x6C, 1.0f);
    ASSERT_EQ(ffp_light_vertex(0, c), 1);
    // At distance 2 the attenuation is 1 + 1 * 2 = 3, so a diffuse of 1 adds 1/3.
    EXPECT_FLOAT_EQ(c[0], 0.1f + 1.0f / 3.0f);
    // With a range below the distance the light is skipped.
    mf(0x1080 + 0x24, 1.5f);
    ASSERT_EQ(ffp_light_vertex(0, c), 1);
    EXPECT_FLOAT_EQ(c[0], 0.1f);
}

// The lighting cases both renderers share (ffp_light_cases.h), through the light and the whole
// transform.
TEST_F(FfpTest, NormalsSpotLightsAndAmbientFromTheVertex) {
    position(0, 0, 0, 1);
    floats(kColours, {0.5f, 0.5f, 0.5f, 1.0f});
    array(3, kColours, 2, 4, 16);
    m(0x0314, 1);
    for (const FfpLightCase& c : kFfpLightCases) {
        SCOPED_TRACE(c.name);
        // Without normalising, nz = 3 would give 0.1 + 0.5 * 3 = 1.6 and nz = 0.5 would give 0.35,
        // where both cases expect 0.6.
        normal(0, 0, c.nz);
        m(0x0298, c.material);
        for (uint32_t k = 0; k < 3; ++k) {
            mf(0x0A10 + 4 * k, c.scene);
            mf(0x1000 + 4 * k, 0.1f);          // light ambient
            mf(0x1000 + 0x0C + 4 * k, 0.5f);   // light diffuse
        }
        // The infinite and the local parameters are both loaded in each case; only the mode word
        // sent last picks the set that counts.
        mf(0x1000 + 0x3C, 1.0f);  // infinite: along +z
        mf(0x1000 + 0x64, 2.0f);  // local and spot: at (0, 0, 2), constant attenuation 1
        mf(0x1000 + 0x68, 1.0f);
        m(0x03BC, c.mode);
        float got[4];
        ASSERT_EQ(ffp_light_vertex(0, got), 1);
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(got[k], c.expect) << "channel " << k;
        // The same colour has to come out of the full transform, which shows that it uses the
        // lighting result and not the vertex colour.
        TransformedVertex v;
        ASSERT_EQ(ffp_transform_vertex(0, &v), 1);
        EXPECT_FLOAT_EQ(v.f[tv::kDiffuse], c.expect);
    }
}

TEST_F(FfpTest, ColourMaterialTakesDiffuseAndAlphaFromTheVertex) {
    position(0, 0, 0, 1);
    normal(0, 0, 1);
    store32(kColours, 0x40800000);  // alpha 0x40, red 0x80
    array(3, kColours, 0, 4, 4);
    m(0x0314, 1);
    m(0x0298, 1 << 4);  // diffuse from the vertex
    m(0x03BC, 1);
    mf(0x1000 + 0x0C, 1.0f);
    mf(0x1000 + 0x3C, 1.0f);
    float c[4];
    ASSERT_EQ(ffp_light_vertex(0, c), 1);
    // Scene ambient is 0 and the light's red is 1, so the result is the vertex red alone. Alpha
    // follows the diffuse source and comes from the vertex too.
    EXPECT_FLOAT_EQ(c[0], 0x80 / 255.0f);
    EXPECT_EQ(c[3], 0x40 / 255.0f);
}

TEST_F(FfpTest, FogModes) {
    // The linear modes compute p1 * f + p0 - 1. With p0 = 1.5, p1 = -0.5 and f = 3 that is -1,
    // which mode 0x804 turns into 1 by taking the absolute value. The results are then clamped to
    // 0..1.
    const struct {
        uint32_t enable, mode;
        float p0, p1, f, expect;
    } cases[] = {
        {0, 0x804, 0, 0, 123, 1.0f},         // disabled
        {1, 0x2601, 1.5f, -0.5f, 1, 0.0f},   // linear: -0.5 + 1.5 - 1
        {1, 0x804, 1.5f, -0.5f, 3, 1.0f},    // |-1|
        {1, 0x804, 1.0f, -0.25f, 1, 0.25f},  // |-0.25|
        {1, 0x2601, 1.0f, 2.0f, 1, 1.0f},    // clamped high
        {1, 0x800, 1.5f, 0.0f, 1, 1.0f},     // 2^0 + 1.5 - 1.5
        {1, 0x801, 1.0f, 0.25f, 1, 0.0f},    // 2^-2 + 1 - 1.5, clamped low
        {1, 0x803, 1.0f, 0.25f, 1, 0.25f},   // the same, absolute
        {1, 0x2601, NAN, 1.0f, 1, 1.0f},     // NaN gives 1
    };
    for (const auto& c : cases) {
        m(0x02A4, c.enable);
        m(0x029C, c.mode);
        mf(0x09C0, c.p0);
        mf(0x09C4, c.p1);
        // The expected values 0, 0.25 and 1 are exact in binary, so plain equality works.
        EXPECT_EQ(fog_factor(c.f), c.expect) << std::hex << c.mode << " " << c.f;
    }
}

TEST_F(FfpTest, GpuConstantBlockCarriesTheLightsOnlyWhenLit) {
    position(0, 0, 0, 1);
    mf(0x0A24, 7.0f);
    m(0x0298, 0x14);
    m(0x03BC, 3 << 2);  // light 1 is a spot light
    mf(0x1080 + 0x5C, 3.0f);
    uint32_t block[kFfpConstantWords];
    ffp_gpu_constants(block, 3, 9);
    EXPECT_EQ(f32_from_bits(block[17]), 7.0f);
    // The two arguments land at bits 8 and 12, and the material word 0x14 appears at bit 16 as 5,
    // which is 0x14 >> 2. Bits 0 and 2 are clear while there is neither lighting nor a colour
    // array.
    EXPECT_EQ(block[20], 3u << 8 | 9u << 12 | 5u << 16);
    EXPECT_EQ(block[40 + 16 + 8], 0u);  // not lit: no lights
    normal(0, 0, 1);
    m(0x0314, 1);
    ffp_gpu_constants(block, 3, 9);
    EXPECT_EQ(block[20] & 1, 1u);
    // Light records are 16 words each from word 40, so light 1 starts at word 56.
    EXPECT_EQ(f32_from_bits(block[40 + 16 + 3]), 3.0f);
    EXPECT_EQ(f32_from_bits(block[40 + 16 + 8]), 3.0f);
    EXPECT_EQ(f32_from_bits(block[24]), 1.0f);
    // Only the presence of the array matters here, so it can point at the position data.
    array(3, kPositions, 4, 4, 16);  // a diffuse array turns on bit 2, the body's vertex colour
    ffp_gpu_constants(block, 3, 9);
    EXPECT_EQ(block[20], 1u | 4u | 3u << 8 | 9u << 12 | 5u << 16);
}
}  // namespace
