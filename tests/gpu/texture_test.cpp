// Texel fetch in every NV2A texture format and address mode, the samplers and the
// texture-stage fetch of the combiner path, on tiny synthetic textures in guest memory.
#include <cmath>
#include <cstdlib>

#include "host/gpu/combiners.h"
#include "host/gpu/pixel_pipeline.h"
#include "host/gpu/nv2a_formats.h"
#include "host/gpu/raster_shading.h"
#include "host/gpu/raster_span_simd.h"
#include "host/gpu/raster_span_simd_impl.h"
#include "host/gpu/raster_span_wide.h"
#include "host/gpu/texture.h"
#include "tests/support/switches.h"
#include "tests/gpu/gpu_fixture.h"
#include "tests/support/log_capture.h"

namespace {
constexpr GuestVa kTex = 0x00200000;
constexpr GuestVa kPalette = 0x00300000;

class TextureTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        switch_unset("ZUZAZE_TEX_BILINEAR");
        switch_unset("ZUZAZE_TEX_ANISO");
        texture_shadow_reset();
        test_guest_clear(kTex, 0x10000);
        test_guest_clear(kPalette, 0x400);
    }
    void TearDown() override {
        switch_unset("ZUZAZE_TEX_BILINEAR");
        switch_unset("ZUZAZE_TEX_ANISO");
        GpuTest::TearDown();
    }
    // Stage `k` as the executor would leave it: clamp addressing unless told otherwise.
    static TextureStageState& stage(int k, uint32_t format, uint32_t w, uint32_t h, uint32_t pitch = 0,
                                    GuestVa address = kTex) {
        TextureStageState& t = nv2a_state().tex[k];
        t = TextureStageState{};
        t.address = address;
        t.format = format;
        t.width = w;
        t.height = h;
        t.pitch = pitch;
        t.wrap_u = t.wrap_v = 3;
        t.valid = 1;
        return t;
    }
    static uint32_t fetch(int x, int y, int k = 0) {
        uint32_t v = 0xDEADBEEF;
        EXPECT_EQ(texel_fetch(k, 0, x, y, &v), 1) << "texel " << x << "," << y;
        return v;
    }
};

TEST_F(TextureTest, AddressModesReduceCoordinates) {
    struct Case {
        int c;
        uint32_t mode, size;
        int want;
    } cases[] = {
        {-1, kTexWrap, 8, 7},   {8, kTexWrap, 8, 0},    {-9, kTexWrap, 8, 7},  {8, kTexMirror, 8, 7},
        {9, kTexMirror, 8, 6},  {-1, kTexMirror, 8, 0}, {15, kTexMirror, 8, 0}, {9, 3, 8, 7},
        {-3, 3, 8, 0},          {9, kTexBorder, 8, 7},  {5, kTexWrap, 0, 0},    {-5, 3, 0, 0},
        // Sizes that are not powers of two (linear textures).
        {-1, kTexWrap, 6, 5},   {13, kTexWrap, 6, 1},   {13, kTexMirror, 6, 1}, {-2, kTexMirror, 6, 1},
        {7, kTexMirror, 6, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texture_address_reduce(c.c, c.mode, c.size), c.want) << c.c << " mode " << c.mode << " size " << c.size;
}

TEST_F(TextureTest, BorderModeAnswersTheBorderColourOnlyPastTheFarEdge) {
    TextureStageState& t = stage(0, 0x12, 2, 2, 8);
    t.wrap_u = t.wrap_v = kTexBorder;
    t.border_source = 1;
    t.border_colour = 0x11223344;
    store32(kTex, 0xFF0000FF);
    EXPECT_EQ(fetch(2, 0), 0x11223344u);
    EXPECT_EQ(fetch(0, 5), 0x11223344u);
    EXPECT_EQ(fetch(-1, 0), 0xFF0000FFu);  // clamps to texel 0
    t.border_source = 0;                    // border from the texture's own edge
    store32(kTex + 4, 0xFF00FF00);
    EXPECT_EQ(fetch(2, 0), 0xFF00FF00u);
}

TEST_F(TextureTest, EveryPlainFormatDecodes) {
    struct Case {
        uint32_t format, bytes, stored, want;
    } cases[] = {
        {0x10, 2, 0x7C1F, 0x00FF00FF},     {0x10, 2, 0x8000, 0xFF000000},     {0x11, 2, 0x8410, 0xFF838183},
        {0x12, 4, 0x12345678, 0x12345678}, {0x13, 1, 0x40, 0xFF404040},       {0x1C, 2, 0x7C00, 0xFFFF0000},
        {0x1D, 2, 0x8F3C, 0x88FF33CC},     {0x1E, 4, 0x00123456, 0xFF123456}, {0x1F, 1, 0x80, 0x80FFFFFF},
        {0x3F, 4, 0x11223344, 0x11443322}, {0x40, 4, 0x11223344, 0x44332211}, {0x41, 4, 0x11223344, 0x44112233},
        // Swizzled formats decode like their linear partners.
        {0x00, 1, 0x40, 0xFF404040},       {0x02, 2, 0x7C1F, 0x00FF00FF},     {0x03, 2, 0x7C00, 0xFFFF0000},
        {0x04, 2, 0x8F3C, 0x88FF33CC},     {0x05, 2, 0x8410, 0xFF838183},     {0x06, 4, 0x12345678, 0x12345678},
        {0x07, 4, 0x00123456, 0xFF123456}, {0x19, 1, 0x80, 0x80FFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const bool swizzled = nv2a_format_is_swizzled(c.format);
        stage(0, c.format, 2, 2, swizzled ? 0 : 16);
        // Texel (1, 1): Morton index 3 when swizzled, else one row and one texel in.
        const GuestVa at = kTex + (swizzled ? 3 * c.bytes : 16 + c.bytes);
        test_guest_clear(kTex, 64);
        if (c.bytes == 1) store8(at, static_cast<uint8_t>(c.stored));
        if (c.bytes == 2) store16(at, static_cast<uint16_t>(c.stored));
        if (c.bytes == 4) store32(at, c.stored);
        EXPECT_EQ(fetch(1, 1), c.want);
    }
}

TEST_F(TextureTest, SwizzledTexelsFollowMortonOrder) {
    stage(0, 0x06, 4, 2);  // x mask 0b101, y mask 0b010
    for (uint32_t i = 0; i < 8; ++i) store32(kTex + 4 * i, 0xFF000000 | i);
    EXPECT_EQ(fetch(1, 0) & 0xFF, 1u);
    EXPECT_EQ(fetch(0, 1) & 0xFF, 2u);
    EXPECT_EQ(fetch(2, 0) & 0xFF, 4u);
    EXPECT_EQ(fetch(3, 1) & 0xFF, 7u);
}

TEST_F(TextureTest, PaletteLookupAndItsFailures) {
    TextureStageState& t = stage(0, 0x0B, 2, 2);
    t.palette = kPalette;
    store8(kTex + 2, 5);  // texel (0, 1)
    store32(kPalette + 20, 0x80C0FFEE);
    EXPECT_EQ(fetch(0, 1), 0x80C0FFEEu);
    uint32_t v = 0;
    t.palette = 0;
    EXPECT_EQ(texel_fetch(0, 0, 0, 1, &v), 0);
}

TEST_F(TextureTest, YuvPairsShareChromaAndPickLumaByColumn) {
    // Y0 = 235 (white), Y1 = 16 (black), neutral chroma.
    for (uint32_t format : {0x24u, 0x25u}) {
        SCOPED_TRACE(format);
        stage(0, format, 4, 1, 8);
        const uint8_t yuyv[4] = {235, 128, 16, 128}, uyvy[4] = {128, 235, 128, 16};
        guest_write(kTex + 4, format == 0x24 ? yuyv : uyvy, 4);  // texels 2 and 3
        EXPECT_EQ(fetch(2, 0), 0xFFFFFFFFu);
        EXPECT_EQ(fetch(3, 0), 0xFF000000u);
    }
    // Saturated colour: pure chroma clamps per channel.
    stage(0, 0x24, 2, 1, 4);
    const uint8_t red[4] = {81, 90, 81, 240};
    guest_write(kTex, red, 4);
    EXPECT_EQ(fetch(0, 0), 0xFFFF0000u);  // R 255.1, G 0.01, B -0.4 clamp to 255, 0, 0
}

TEST_F(TextureTest, UnsupportedFormatsAndAddressesOutsideGuestMemoryFail) {
    uint32_t v = 0;
    stage(0, 0x01, 2, 2);
    EXPECT_EQ(texel_fetch(0, 0, 0, 0, &v), 0);
    stage(0, 0x30, 2, 2, 8);
    EXPECT_EQ(texel_fetch(0, 0, 0, 0, &v), 0);
    stage(0, 0x12, 4, 4, 0x1000, 0x03FFF000);  // row 1 lies past the end of RAM
    EXPECT_EQ(texel_fetch(0, 0, 0, 0, &v), 1);
    log_capture_begin();
    EXPECT_EQ(texel_fetch(0, 0, 0, 1, &v), 0);
    stage(0, 0x0C, 8, 8, 0, 0x70000000);
    EXPECT_EQ(texel_fetch(0, 0, 0, 0, &v), 0);
    // Reported once per run, for the first texture that reached outside.
    EXPECT_EQ(log_capture_texts(),
              "texture at 0x03FFF000 (4x4, format 0x12) reaches outside guest memory at 0x04000000; those "
              "texels are not drawn (reported once)\n");
    nv2a_state().tex[1].valid = 0;
    EXPECT_EQ(texel_fetch(1, 0, 0, 0, &v), 0);
    EXPECT_EQ(texel_fetch(4, 0, 0, 0, &v), 0);
}

// DXT blocks, written byte by byte.
void put_bytes(GuestVa va, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) store8(va++, b);
}

TEST_F(TextureTest, Dxt1FourAndThreeColourModes) {
    stage(0, 0x0C, 8, 4);
    // Block 0: c0 red > c1 blue, texels 0-3 use indices 0, 1, 2, 3.
    put_bytes(kTex, {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0});
    EXPECT_EQ(fetch(0, 0), 0xFFFF0000u);
    EXPECT_EQ(fetch(1, 0), 0xFF0000FFu);
    EXPECT_EQ(fetch(2, 0), 0xFFAA0055u);
    EXPECT_EQ(fetch(3, 0), 0xFF5500AAu);
    // Block 1 (x 4..7): c0 == c1 is the three-colour mode; index 3 is transparent black.
    put_bytes(kTex + 8, {0x1F, 0x00, 0x1F, 0x00, 0xE4, 0, 0, 0});
    EXPECT_EQ(fetch(6, 0), 0xFF0000FFu);
    EXPECT_EQ(fetch(7, 0), 0x00000000u);
    // c0 < c1: the third colour is the midpoint.
    put_bytes(kTex + 8, {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0});
    EXPECT_EQ(fetch(6, 0), 0xFF7F007Fu);
}

TEST_F(TextureTest, Dxt3AlphaNibblesAndAlwaysFourColours) {
    stage(0, 0x0E, 4, 4);
    // Alpha nibbles: texel 0 = 5, texel 1 = 10, texel 2 = 15; colours c0 = 0 < c1 = white.
    put_bytes(kTex, {0xA5, 0x0F, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0xFF, 0xFF, 0xC4, 0, 0, 0});
    EXPECT_EQ(fetch(0, 0), 0x55000000u);
    EXPECT_EQ(fetch(1, 0), 0xAAFFFFFFu);
    EXPECT_EQ(fetch(2, 0), 0xFF000000u);
    EXPECT_EQ(fetch(3, 0), 0x00AAAAAAu);  // index 3 = (c0 + 2 c1) / 3 even though c0 < c1
}

TEST_F(TextureTest, Dxt5AlphaPalettes) {
    stage(0, 0x0F, 8, 4);
    // a0 = 200 > a1 = 100: eight interpolated values; texels 0, 1, 2 use indices 0, 2, 7.
    put_bytes(kTex, {200, 100, 0xD0, 0x01, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
    EXPECT_EQ(fetch(0, 0) >> 24, 200u);
    EXPECT_EQ(fetch(1, 0) >> 24, 185u);
    EXPECT_EQ(fetch(2, 0) >> 24, 114u);
    // a0 == a1: six values, indices 6 and 7 give 0 and 255; index 2 interpolates.
    put_bytes(kTex + 16, {50, 50, 0xBE, 0x00, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
    EXPECT_EQ(fetch(4, 0) >> 24, 0u);
    EXPECT_EQ(fetch(5, 0) >> 24, 255u);
    EXPECT_EQ(fetch(6, 0) >> 24, 50u);
}

TEST_F(TextureTest, RewrittenDxtBlockIsSeenOnTheNextFetch) {
    stage(0, 0x0C, 4, 4);
    put_bytes(kTex, {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0});
    EXPECT_EQ(fetch(2, 2), 0xFFFF0000u);
    EXPECT_EQ(fetch(2, 2), 0xFFFF0000u);  // served from the block cache
    put_bytes(kTex, {0xE0, 0x07, 0xE0, 0x07});
    EXPECT_EQ(fetch(2, 2), 0xFF00FF00u);
    // The same bytes under another format are decoded again, not taken from the cache.
    stage(0, 0x0E, 4, 4);
    put_bytes(kTex, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0});
    EXPECT_EQ(fetch(2, 2), 0xFFFF0000u);
}

TEST_F(TextureTest, DxtDecodeRejectsOtherFormatsAndZeroWidth) {
    const uint8_t block[8] = {0x00, 0xF8, 0x00, 0xF8};
    uint32_t v = 0;
    EXPECT_EQ(dxt_decode_texel(block, 0x0C, 1, 1, 4, &v), 1);
    EXPECT_EQ(v, 0xFFFF0000u);
    EXPECT_EQ(dxt_decode_texel(block, 0x12, 1, 1, 4, &v), 0);
    EXPECT_EQ(dxt_decode_texel(block, 0x0C, 1, 1, 0, &v), 0);
    stage(0, 0x0C, 0, 4);
    EXPECT_EQ(texel_fetch(0, 0, 0, 0, &v), 0);
}

TEST_F(TextureTest, CubeMapPicksFaceAndFaceCoordinates) {
    TextureStageState& t = stage(0, 0x06, 2, 2);
    t.cube_map = 1;
    t.mip_levels = 1;
    ASSERT_EQ(texture_cube_face_bytes(t), 128u);
    for (uint32_t f = 0; f < 6; ++f)
        for (uint32_t i = 0; i < 4; ++i) store32(kTex + 128 * f + 4 * i, 0xFF000000 | f << 8 | i);
    nv2a_state().combiner.w[53] = 3;
    struct Case {
        float s, t, r;
        uint32_t face, texel;
    } cases[] = {
        {1, 0.5f, -0.5f, 0, 1},  // sc = -r, tc = -t: (0.75, 0.25)
        {-1, 0, 0, 1, 3},        {0, 1, 0, 2, 3},  {0, -1, 0, 3, 3}, {0, 0, 1, 4, 3},
        {0, 0, -1, 5, 3},        {0, 0, 0, 1, 3},  // a zero major axis counts as negative, centre (0.5, 0.5)
        {0.2f, 0.2f, -0.9f, 5, 0},
    };
    for (const Case& c : cases) {
        const float coords[4] = {c.s, c.t, c.r, 1};
        float out[4];
        ASSERT_EQ(rc_stage_fetch(0, coords, nullptr, nullptr, out), 1);
        uint32_t want_colour = 0xFF000000 | c.face << 8 | c.texel;
        float want[4];
        argb_to_floats(want_colour, want);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[i], want[i]) << c.s << "," << c.t << "," << c.r;
    }
    // Without the cube-map bit the stage samples in 2D at (s, t).
    t.cube_map = 0;
    const float coords[4] = {0.9f, 0.1f, 5, 1};
    float out[4];
    rc_stage_fetch(0, coords, nullptr, nullptr, out);
    EXPECT_FLOAT_EQ(out[2], 1 / 255.0f);
    EXPECT_FLOAT_EQ(out[1], 0.0f);
}

TEST_F(TextureTest, CubeFaceSizes) {
    TextureStageState t;
    t.format = 0x12;
    t.width = 10;
    t.height = 3;
    t.pitch = 40;
    EXPECT_EQ(texture_cube_face_bytes(t), 128u);  // 120 rounded up
    t.format = 0x0C;
    t.width = t.height = 4;
    t.mip_levels = 3;  // 1 + 1 + 1 blocks of 8 bytes
    EXPECT_EQ(texture_cube_face_bytes(t), 128u);
    t.format = 0x06;
    t.width = t.height = 16;
    t.mip_levels = 2;  // 1024 + 256
    EXPECT_EQ(texture_cube_face_bytes(t), 1280u);
    t.format = 0x05;
    t.mip_levels = 0;  // counts as one level of 2-byte texels
    EXPECT_EQ(texture_cube_face_bytes(t), 512u);
}

// A 2 x 2 linear texture with red 0, 255 on the top row and 0, 255 below.
void checker(uint32_t pitch = 8) {
    store32(kTex, 0xFF000000);
    store32(kTex + 4, 0xFFFF0000);
    store32(kTex + pitch, 0xFF000000);
    store32(kTex + pitch + 4, 0xFFFF0000);
}

TEST_F(TextureTest, IntegerBilinearWeightsAndFailure) {
    stage(0, 0x12, 2, 2, 8);
    checker();
    uint32_t acc[4] = {};
    ASSERT_EQ(texel_bilinear_u8(1.0f, 1.0f, acc), 1);
    EXPECT_EQ(acc[2], 16384u * 510);    // red: four quarter weights
    EXPECT_EQ(acc[3], 65536u * 255);    // alpha
    uint32_t argb = 0;
    ASSERT_EQ(texel_filtered_u8(0.5f, 0.5f, nullptr, &argb), 1);
    EXPECT_EQ(argb, 0xFF000000u);       // a texel centre is that texel
    ASSERT_EQ(texel_filtered_u8(1.0f, 1.0f, nullptr, &argb), 1);
    EXPECT_EQ(argb, 0xFF800000u);       // 127.5 rounds up
    nv2a_state().tex[0].valid = 0;
    uint32_t untouched[4] = {7, 7, 7, 7};
    EXPECT_EQ(texel_bilinear_u8(1.0f, 1.0f, untouched), 0);
    EXPECT_EQ(untouched[0], 7u);
}

TEST_F(TextureTest, FloatBilinearAndFailedTexelsAsWhite) {
    stage(0, 0x12, 2, 2, 8);
    checker();
    float out[4];
    texel_bilinear_f32(0, 0, 1.25f, 0.5f, out);  // fx = 0.75
    EXPECT_FLOAT_EQ(out[0], 0.75f);
    EXPECT_FLOAT_EQ(out[3], 1.0f);
    nv2a_state().tex[0].valid = 0;
    texel_bilinear_f32(0, 0, 1.0f, 1.0f, out);
    for (float v : out) EXPECT_FLOAT_EQ(v, 1.0f);
}

TEST_F(TextureTest, CombinerSamplerChoosesPointOrBilinearAndScalesNormalisedCoordinates) {
    TextureStageState& t = stage(0, 0x06, 2, 2);  // swizzled: (1, 0) is index 1
    store32(kTex + 4, 0xFFFF0000);
    store32(kTex + 12, 0xFFFF0000);
    float out[4];
    texture_sample(0, 0, 0.5f, 0.5f, nullptr, out);  // texel (1, 1): point sampling
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    t.filter = 0x02000000;  // magnification filter 2: bilinear
    texture_sample(0, 0, 0.5f, 0.5f, nullptr, out);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    t.filter = 0x00040000;  // minification filter 4
    texture_sample(0, 0, 0.5f, 0.5f, nullptr, out);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    t.filter = 0x00030000;
    switch_set("ZUZAZE_TEX_BILINEAR", "1");
    texture_sample(0, 0, 0.5f, 0.5f, nullptr, out);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    t.valid = 0;
    switch_set("ZUZAZE_TEX_BILINEAR", "0");
    texture_sample(0, 0, 0.5f, 0.5f, nullptr, out);
    for (float v : out) EXPECT_FLOAT_EQ(v, 1.0f);
}

TEST_F(TextureTest, AnisotropyLevelsFromTheSwitch) {
    EXPECT_EQ(texture_aniso_level(nullptr), 0);
    EXPECT_EQ(texture_aniso_level("4"), 0);
    EXPECT_EQ(texture_aniso_level("8"), 8);
    EXPECT_EQ(texture_aniso_level("12"), 8);
    EXPECT_EQ(texture_aniso_level("16"), 16);
    EXPECT_EQ(texture_aniso_level("99"), 16);
    EXPECT_EQ(texture_aniso_level("x"), 0);
}

TEST_F(TextureTest, AnisotropicFootprintSpreadsSamplesAlongTheMajorAxis) {
    TexFootprint fp;
    fp.dsdx = 4;
    fp.dtdy = 1;
    AnisoSamples a = texture_aniso_footprint(fp, 16);
    EXPECT_EQ(a.count, 4);
    EXPECT_FLOAT_EQ(a.first_s, -1.5f);
    EXPECT_FLOAT_EQ(a.step_s, 1.0f);
    EXPECT_FLOAT_EQ(a.step_t, 0.0f);
    fp.dtdy = 0;  // a degenerate minor axis uses the full level
    EXPECT_EQ(texture_aniso_footprint(fp, 8).count, 8);
    fp.dsdx = 20;
    fp.dtdy = 1;  // ratio 20 is capped at the level
    EXPECT_EQ(texture_aniso_footprint(fp, 8).count, 8);
    fp = TexFootprint{};  // no footprint: one sample at the centre
    a = texture_aniso_footprint(fp, 16);
    EXPECT_EQ(a.count, 1);
    EXPECT_FLOAT_EQ(a.first_s, 0.0f);
    fp.dsdy = 1.5f;  // the y axis is major; ratio 1.5 -> 2 samples
    fp.dtdx = 1.0f;
    a = texture_aniso_footprint(fp, 16);
    EXPECT_EQ(a.count, 2);
    EXPECT_FLOAT_EQ(a.step_s, 0.75f);
}

TEST_F(TextureTest, AnisotropicIntegerSamplerAveragesWithRounding) {
    switch_set("ZUZAZE_TEX_ANISO", "16");
    stage(0, 0x12, 4, 1, 16);
    const uint32_t reds[4] = {0, 255, 0, 255};
    for (uint32_t i = 0; i < 4; ++i) store32(kTex + 4 * i, 0xFF000000 | reds[i] << 16);
    TexFootprint fp;
    fp.dsdx = 4;
    fp.dtdy = 1;
    uint32_t argb = 0;
    ASSERT_EQ(texel_filtered_u8(2.0f, 0.5f, &fp, &argb), 1);
    EXPECT_EQ(argb, 0xFF800000u);
    // The float sampler takes the same footprint in normalised units for swizzled textures.
    stage(1, 0x06, 4, 1);
    for (uint32_t i = 0; i < 4; ++i) store32(kTex + 4 * i, 0xFF000000 | reds[i] << 16);
    TexFootprint nfp;
    nfp.dsdx = 1.0f;
    nfp.dtdy = 1.0f;
    float out[4];
    texture_sample(1, 0, 0.5f, 0.5f, &nfp, out);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
}

TEST_F(TextureTest, StageFetchModes) {
    Nv2aMethodState& s = nv2a_state();
    const float c[4] = {-1.0f, 0.5f, 2.0f, 1.0f};
    float out[4];
    s.combiner.w[53] = 0;
    ASSERT_EQ(rc_stage_fetch(0, c, nullptr, nullptr, out), 1);
    EXPECT_FLOAT_EQ(out[3], 1.0f);
    s.combiner.w[53] = 4u << 5;  // stage 1 pass-through
    ASSERT_EQ(rc_stage_fetch(1, c, nullptr, nullptr, out), 1);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[1], 0.5f);
    EXPECT_FLOAT_EQ(out[2], 1.0f);
    EXPECT_FLOAT_EQ(out[3], 1.0f);
    s.combiner.w[53] = 9u << 10;  // stage 2, unused mode
    ASSERT_EQ(rc_stage_fetch(2, c, nullptr, nullptr, out), 1);
    for (float v : out) EXPECT_FLOAT_EQ(v, 0.0f);

    // Projective 2D: (s, t) / q.
    stage(3, 0x06, 2, 2);
    store32(kTex + 12, 0xFF00FF00);
    s.combiner.w[53] = 1u << 15;
    const float proj[4] = {1.6f, 1.6f, 0, 2.0f};
    ASSERT_EQ(rc_stage_fetch(3, proj, nullptr, nullptr, out), 1);
    EXPECT_FLOAT_EQ(out[1], 1.0f);
    const float q0[4] = {0.8f, 0.8f, 0, 0};  // q of 0 counts as 1
    ASSERT_EQ(rc_stage_fetch(3, q0, nullptr, nullptr, out), 1);
    EXPECT_FLOAT_EQ(out[1], 1.0f);
}

TEST_F(TextureTest, ClipPlaneStageKillsBySign) {
    Nv2aMethodState& s = nv2a_state();
    s.combiner.w[53] = 5u << 5;  // stage 1
    float out[4];
    s.shader_clip_mode = 0;  // all bits clear: any negative coordinate kills
    const float pos[4] = {0, 1, 2, 3}, neg[4] = {0, 1, -2, 3};
    EXPECT_EQ(rc_stage_fetch(1, pos, nullptr, nullptr, out), 1);
    for (float v : out) EXPECT_FLOAT_EQ(v, 0.0f);
    EXPECT_EQ(rc_stage_fetch(1, neg, nullptr, nullptr, out), 0);
    s.shader_clip_mode = 1u << 6;  // bit 4 * 1 + 2: coordinate r kills when >= 0
    EXPECT_EQ(rc_stage_fetch(1, pos, nullptr, nullptr, out), 0);
    EXPECT_EQ(rc_stage_fetch(1, neg, nullptr, nullptr, out), 1);
}

TEST_F(TextureTest, NeighbourCoordinatesArePerspectiveCorrect) {
    const float inv_w[3] = {1.0f, 0.5f, 1.0f};
    float cow[48] = {};
    cow[16 + 4] = 2.0f * 0.5f;  // vertex 1, stage 1 s = 2
    cow[16 + 5] = 4.0f * 0.5f;  // and t = 4
    const float g[6] = {-0.1f, 0.0f, 0.1f, 0.2f, 0.0f, -0.2f};
    const float w[3] = {1, 0, 0};
    float out[4];
    texcoord_at_neighbour(inv_w, cow, g, 1, w, 0, out);
    EXPECT_NEAR(out[0], 0.1f / 0.95f, 1e-6);
    EXPECT_NEAR(out[1], 0.2f / 0.95f, 1e-6);
    texcoord_at_neighbour(inv_w, cow, g, 1, w, 1, out);  // down: weights (1, 0.2, -0.2)
    EXPECT_NEAR(out[0], 0.2f / 0.9f, 1e-6);
}

TEST_F(TextureTest, DecodeWholeTextureLeavesStageZeroAlone) {
    TextureStageState& t0 = stage(0, 0x0C, 64, 64, 0, 0x00400000);
    const TextureStageState before = t0;
    checker(8);
    const uint32_t desc[10] = {kTex, 2, 2, 8, 0x12, 0, 0, 0, 0, 0};
    uint32_t out[4] = {};
    ASSERT_EQ(nv2a_decode_texture_rgba(desc, out), 1);
    EXPECT_EQ(out[0], 0xFF000000u);
    EXPECT_EQ(out[1], 0xFFFF0000u);
    EXPECT_EQ(out[3], 0xFFFF0000u);
    EXPECT_EQ(std::memcmp(&before, &t0, sizeof before), 0);
    const uint32_t outside[10] = {0x70000000, 2, 2, 8, 0x12, 0, 0, 0, 0, 0};
    EXPECT_EQ(nv2a_decode_texture_rgba(outside, out), 0);
    const uint32_t empty[10] = {kTex, 0, 2, 8, 0x12, 0, 0, 0, 0, 0};
    EXPECT_EQ(nv2a_decode_texture_rgba(empty, out), 0);
    const uint32_t unsupported[10] = {kTex, 2, 2, 8, 0x30, 0, 0, 0, 0, 0};
    EXPECT_EQ(nv2a_decode_texture_rgba(unsupported, out), 0);
}

TEST_F(TextureTest, ExecutorShadowsStageZeroMethods) {
    nv2a_exec_method(0, 0x1B04, 0x00221229);  // stage 0 format
    nv2a_exec_method(0, 0x1B44, 0x12345678);  // stage 1: not shadowed
    uint32_t v = 0;
    ASSERT_EQ(texture_shadow_word(1, &v), 1);
    EXPECT_EQ(v, 0x00221229u);
    EXPECT_EQ(texture_shadow_word(0, &v), 0);
    EXPECT_EQ(texture_shadow_word(17, &v), 0);
    EXPECT_EQ(texture_shadow_word(64, &v), 0);
    // The executor's stage record follows the same words: swizzled 4 x 4, valid once placed.
    EXPECT_EQ(nv2a_state().tex[0].format, 0x12u);
    nv2a_exec_method(0, 0x1B04, (2u << 20) | (2u << 24) | (0x06 << 8));
    nv2a_exec_method(0, 0x1B00, kTex);
    EXPECT_EQ(nv2a_state().tex[0].width, 4u);
    EXPECT_EQ(nv2a_state().tex[0].valid, 1u);
}
}  // namespace

namespace {
TEST_F(TextureTest, PlainPipelineStageZeroTexel) {
    TextureStageState& t = stage(0, 0x12, 2, 1, 8);
    t.wrap_u = kTexWrap;
    store32(kTex, 0xFF0000FF);
    store32(kTex + 4, 0xFF00FF00);
    uint32_t v = 0;
    ASSERT_EQ(texture_stage0_texel(-0.5f, 0.2f, nullptr, false, &v), 1);
    EXPECT_EQ(v, 0xFF00FF00u);  // floor(-0.5) = -1 wraps to texel 1
    ASSERT_EQ(texture_stage0_texel(-0.5f, 0.2f, nullptr, true, &v), 1);
    EXPECT_EQ(v, 0xFF0000FFu);  // the screen-space filler clamps at 0 first
    switch_set("ZUZAZE_TEX_BILINEAR", "1");
    ASSERT_EQ(texture_stage0_texel(1.0f, 0.5f, nullptr, true, &v), 1);
    EXPECT_EQ(v, 0xFF008080u);  // halfway between the two texels, rounded
    t.valid = 0;
    EXPECT_EQ(texture_stage0_texel(1.0f, 0.5f, nullptr, false, &v), 0);
}

TEST_F(TextureTest, CombinerPixelSamplesStagesThenCombines) {
    stage(0, 0x06, 2, 2);
    store32(kTex + 12, 0x80FF8000);  // texel (1, 1)
    CombinerState& cs = nv2a_state().combiner;
    cs.w[52] = 1;
    cs.w[53] = 1 | 5u << 5;  // stage 0: 2D texture; stage 1: clip plane
    cs.w[0] = 0x08200000;    // colour: texture 0 x 1 -> spare 0
    cs.w[16] = 0x000000C0;
    cs.w[8] = 0x18200000;    // alpha: texture 0 alpha x 1 -> spare 0
    cs.w[24] = 0x000000C0;
    const float diffuse[4] = {}, specular[4] = {}, fog[4] = {};
    float coords[4][4] = {{0.75f, 0.75f, 0, 1}, {1, 1, 1, 1}};
    float out[4];
    ASSERT_EQ(rc_shade_pixel(diffuse, specular, fog, coords, nullptr, nullptr, out), 1);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[1], 128 / 255.0f);
    EXPECT_FLOAT_EQ(out[2], 0.0f);
    EXPECT_FLOAT_EQ(out[3], 128 / 255.0f);
    coords[1][3] = -1;  // the clip-plane stage kills the pixel
    EXPECT_EQ(rc_shade_pixel(diffuse, specular, fog, coords, nullptr, nullptr, out), 0);
}
}  // namespace

namespace {
TEST_F(TextureTest, NonFiniteCoordinatesNeverReachATexelAddress) {
    stage(0, 0x12, 2, 2, 8);
    checker();
    uint32_t acc[4] = {};
    EXPECT_EQ(texel_bilinear_u8(NAN, 1.0f, acc), 0);
    EXPECT_EQ(texel_bilinear_u8(1.0f, INFINITY, acc), 0);
    float out[4];
    texture_sample(0, 0, NAN, -INFINITY, nullptr, out);  // clamps to an edge texel
    EXPECT_FLOAT_EQ(out[3], 1.0f);
    uint32_t v = 0;
    EXPECT_EQ(texture_stage0_texel(1e30f, -1e30f, nullptr, false, &v), 1);
    EXPECT_EQ(v, 0xFFFF0000u);  // clamp addressing: texel (1, 0)
}

__attribute__((target("avx2,fma"))) void vector_fetch(const Stage0Direct& d, const float s[8], const float t[8],
                                                      uint32_t out[8]) {
    const __m256i texels = span_simd::fetch(d, _mm256_loadu_ps(s), _mm256_loadu_ps(t));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), texels);
}

// The sixteen-pixel fetch of a Morton kind, where the processor has it.
SPAN_WIDE void wide_fetch(const Stage0Direct& d, const float s[16], const float t[16], uint32_t out[16]) {
    const __m512i texels = span_simd::MortonFetch16<>(d)(_mm512_loadu_ps(s), _mm512_loadu_ps(t));
    _mm512_storeu_si512(out, texels);
}

// The vectorised fetches (eight and sixteen pixels) of a directly read stage 0 read the texel
// the scalar fetch reads at any coordinate. Square swizzled wrapping textures take shortcuts past the Morton tables and (up
// to 64 x 64) the texel floor's limits, so the coordinates hold NaN, infinities, the limits and
// the floats between them and 2^31; the Morton tables are checked against the shortcut too.
TEST_F(TextureTest, VectorFetchReadsTheScalarTexelAtAnyCoordinate) {
    if (!span_simd_available()) GTEST_SKIP() << "no AVX2";
    struct Case {
        uint32_t width, height, wrap;
        Stage0Fetch kind;
    };
    const Case cases[] = {
        {4, 4, kTexWrap, kFetchMortonWrapSmall},   {16, 16, kTexWrap, kFetchMortonWrapSmall},
        {64, 64, kTexWrap, kFetchMortonWrapSmall}, {128, 128, kTexWrap, kFetchMortonWrap},
        {256, 256, kTexWrap, kFetchMortonWrap},    {64, 8, kTexWrap, kFetchAny},
        {64, 64, 3, kFetchAny},
    };
    const float coords[] = {NAN,     -INFINITY, INFINITY,  -1e9f,         1e9f,       999999936.0f, -999999936.0f,
                            1.5e9f,  -1.5e9f,   0x1p29f + 64, -0x1p29f - 64, 0x1p30f + 128, 2.1e9f,      -3e9f,
                            -0.5f,   0.0f,      63.999f,   64.0f,         200.5f,     -129.25f};
    constexpr size_t kCoords = sizeof coords / sizeof coords[0];
    static_assert(kCoords * kCoords % 16 == 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        SCOPED_TRACE(c.height);
        TextureStageState& st = stage(0, 0x06, c.width, c.height);  // A8R8G8B8, swizzled
        st.wrap_u = st.wrap_v = c.wrap;
        for (uint32_t i = 0; i < c.width * c.height; ++i) store32(kTex + 4 * i, i * 0x9E3779B1u);
        Stage0Direct direct;
        ASSERT_EQ(texture_stage0_direct(&direct), 1);
        EXPECT_EQ(direct.fetch, c.kind);
        Stage0Direct tables = direct;  // the general path through the Morton tables
        tables.fetch = kFetchAny;
        tables.interleaved = -1;
        // Sixteen coordinates a step (kCoords squared is a multiple of 16): two eight-pixel fetches
        // through the shortcut and two through the tables, and one sixteen-pixel fetch of the Morton
        // kinds where the processor has it.
        const bool wide = direct.fetch != kFetchAny && span_simd::span_wide_available();
        for (size_t i = 0; i < kCoords * kCoords; i += 16) {
            float s[16], t[16];
            uint32_t expected[16], got[16], through_tables[16], got_wide[16];
            for (size_t k = 0; k < 16; ++k) {
                s[k] = coords[(i + k) / kCoords];
                t[k] = coords[(i + k) % kCoords];
                ASSERT_EQ(texture_stage0_texel(s[k], t[k], nullptr, false, &expected[k]), 1);
            }
            for (size_t half = 0; half < 16; half += 8) {
                vector_fetch(direct, s + half, t + half, got + half);
                vector_fetch(tables, s + half, t + half, through_tables + half);
            }
            if (wide) wide_fetch(direct, s, t, got_wide);
            for (size_t k = 0; k < 16; ++k) {
                EXPECT_EQ(got[k], expected[k]) << s[k] << ", " << t[k];
                EXPECT_EQ(through_tables[k], expected[k]) << s[k] << ", " << t[k];
                if (wide) {
                    EXPECT_EQ(got_wide[k], expected[k]) << "sixteen wide: " << s[k] << ", " << t[k];
                }
            }
        }
    }
}
}  // namespace
