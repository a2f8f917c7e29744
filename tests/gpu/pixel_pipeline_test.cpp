// Blending, the write mask, 16-bit and swizzled stores, the tests of the pixel pipeline and
// the safety check of the render target.
#include <iterator>
#include <random>
#include <vector>

#include "host/gpu/raster_span_simd.h"
#include "host/gpu/raster_span_simd_impl.h"
#include "host/gpu/raster_span_wide.h"
#include "tests/gpu/raster_fixture.h"

namespace {
// Packed ARGB with alpha in the top byte: the source is A 40, R C0, G 80, B 20. Within each colour
// the four channels differ, so a swapped channel shows in the stored pixel.
constexpr uint32_t kSrc = 0x40C08020u, kDst = 0x80402010u, kConstant = 0x20604080u;

// Drives pixel_write directly, with no triangle set up. Each test writes the surface and pipeline
// methods, binds the target, and only then writes pixels and reads guest memory back.
class PixelTest : public RasterTest {
protected:
    // Blends kSrc onto kDst in a 1 x 1 ARGB surface and returns the stored pixel.
    uint32_t blend1(uint32_t src_factor, uint32_t dst_factor, uint32_t equation) {
        // The surface and all the blend state are written again on every call, so calls in a loop
        // do not depend on each other. The destination has to be stored anew as well, because the
        // call before left its own result in that pixel.
        surface(1, 1);
        store32(kColour, kDst);
        m(0x0304, 1);
        m(0x0344, src_factor);
        m(0x0348, dst_factor);
        m(0x034C, kConstant);
        m(0x0350, equation);
        // EXPECT rather than ASSERT, since a fatal gtest assertion can only stand in a function
        // returning void.
        EXPECT_TRUE(raster_target_bind());
        RasterCounters c;
        pixel_write(pixel_target(), 0, 0, kSrc, c);
        return load32(kColour);
    }
};

// One blend factor code with two results: as_source when it scales the source and the destination
// is multiplied by ZERO, as_destination the other way round.
struct FactorCase {
    uint32_t code, as_source, as_destination;
};
// Expected values worked out in single precision: source 40C08020, destination 80402010,
// constant 20604080; the other factor ZERO and the equation ADD.
const FactorCase kFactors[] = {
    {0x0, 0x00000000u, 0x00000000u},     {0x1, 0x40C08020u, 0x80402010u},     {0x300, 0x10914004u, 0x20301002u},
    {0x301, 0x302F401Cu, 0x6010100Eu},   {0x302, 0x10302008u, 0x20100804u},   {0x303, 0x30906018u, 0x6030180Cu},
    {0x304, 0x20604010u, 0x40201008u},   {0x305, 0x20604010u, 0x40201008u},   {0x306, 0x20301002u, 0x40100401u},
    {0x307, 0x2090701Eu, 0x40301C0Fu},   {0x308, 0x40302008u, 0x80100804u},   {0x8001, 0x08482010u, 0x10180808u},
    {0x8002, 0x38786010u, 0x70281808u},  {0x8003, 0x08181004u, 0x10080402u},  {0x8004, 0x38A8701Cu, 0x70381C0Eu},
    {0x1234, 0x40C08020u, 0x80402010u},  // unknown codes act as ONE
};

// For 0x302, the source alpha, the factor is 40/FF, about 0.251. Source red C0 is 192, and 192 *
// 0.251 = 48.2, stored as 30; destination red 40 gives 16.1, stored as 10. Code 0x308 scales the
// colours only: alpha stays 40 as source and 80 as destination.
TEST_F(PixelTest, EveryBlendFactorAsSourceAndAsDestination) {
    for (const FactorCase& c : kFactors) {
        EXPECT_EQ(blend1(c.code, 0, 0x8006), c.as_source) << std::hex << c.code;
        EXPECT_EQ(blend1(0, c.code, 0x8006), c.as_destination) << std::hex << c.code;
    }
}

// All cases use source alpha and one minus source alpha as factors. For red, the scaled source is
// 48.2 and the scaled destination 47.9: add gives 96.1, stored as 60, while subtract leaves 0.25,
// which rounds to 0. For blue, reverse subtract gives 12.0 - 8.0, stored as 04.
TEST_F(PixelTest, EveryBlendEquation) {
    const struct {
        uint32_t equation, expected;
    } cases[] = {
        {0x8006, 0x70603814u},  // add
        {0x8007, 0x40402010u},  // min ignores the factors
        {0x8008, 0x80C08020u},  // max ignores the factors
        {0x800A, 0x00000800u},  // subtract, clamped at 0
        {0x800B, 0x50000004u},  // reverse subtract
    };
    for (const auto& c : cases) EXPECT_EQ(blend1(0x302, 0x303, c.equation), c.expected) << std::hex << c.equation;
}

// The blend as written per channel, from the public helpers: the reference the pixel
// pipeline's four-lane blend must match bit for bit.
uint32_t reference_blend(uint32_t src, uint32_t dst, uint32_t sf, uint32_t df, uint32_t eq, uint32_t k) {
    // Index 0 is red and 3 is alpha, the order pack_argb takes its arguments in.
    float S[4], D[4], K[4], fs[4], fd[4], out[4];
    argb_to_floats(src, S);
    argb_to_floats(dst, D);
    argb_to_floats(k, K);
    // Both factors are computed from the unscaled colours, before either product is formed.
    blend_factor(sf, S, D, K, fs);
    blend_factor(df, S, D, K, fd);
    for (int i = 0; i < 4; ++i) {
        const float s = S[i] * fs[i], d = D[i] * fd[i];
        // Min and max compare S and D themselves, not the products s and d. An equation code not
        // named here falls through to add.
        if (eq == 0x8007) out[i] = S[i] < D[i] ? S[i] : D[i];
        else if (eq == 0x8008) out[i] = S[i] > D[i] ? S[i] : D[i];
        else if (eq == 0x800A) out[i] = s - d;
        else if (eq == 0x800B) out[i] = d - s;
        else out[i] = s + d;
    }
    // Sums above 1 and negative differences are left as they are up to here; pack_argb clamps
    // them.
    return pack_argb(out[0], out[1], out[2], out[3]);
}

// The fixed seed makes a failing combination come back on every run, and the message prints the
// colours, factors and equation needed to replay it.
TEST_F(PixelTest, BlendMatchesThePerChannelFormulaOverRandomColours) {
    std::mt19937 rng(5);
    const uint32_t equations[] = {0x8006, 0x8007, 0x8008, 0x800A, 0x800B};
    surface(1, 1);
    m(0x0304, 1);
    for (int n = 0; n < 4000; ++n) {
        const uint32_t src = rng(), dst = rng(), k = rng();
        const uint32_t sf = kFactors[rng() % std::size(kFactors)].code, df = kFactors[rng() % std::size(kFactors)].code;
        const uint32_t eq = equations[rng() % std::size(equations)];
        // With ONE and ZERO the pipeline does not read the destination whatever the equation,
        // while the reference would still take the min or max with it. The check is on the codes,
        // so 0x1234, which also acts as ONE, is not skipped when paired with ZERO.
        if (sf == 1 && df == 0) continue;
        store32(kColour, dst);
        m(0x0344, sf);
        m(0x0348, df);
        m(0x034C, k);
        m(0x0350, eq);
        // Bound again in every round, after the new factors, constant and equation are in place.
        ASSERT_TRUE(raster_target_bind());
        RasterCounters c;
        pixel_write(pixel_target(), 0, 0, src, c);
        ASSERT_EQ(load32(kColour), reference_blend(src, dst, sf, df, eq, k))
            << std::hex << src << " " << dst << " " << sf << " " << df << " " << eq;
    }
}

TEST_F(PixelTest, OneZeroBlendNeverReadsTheDestination) {
    // Were the destination read, MIN would give 40402010.
    EXPECT_EQ(blend1(1, 0, 0x8007), kSrc);
}

// Blending stays off here, so the result is a plain mix of bytes: alpha 40 and green 80 come from
// the source, red 40 and blue 10 stay from the destination.
TEST_F(PixelTest, WriteMaskKeepsDisabledChannels) {
    surface(1, 1);
    store32(kColour, kDst);
    m(0x0358, 0x01000100);  // alpha and green
    ASSERT_TRUE(raster_target_bind());
    RasterCounters c;
    pixel_write(pixel_target(), 0, 0, kSrc, c);
    EXPECT_EQ(load32(kColour), 0x40408010u);
}

// Alpha has no place in the 16-bit word and is dropped. The second colour tells truncation from
// rounding: blue 47 is 71, and 71 * 31 / 255 = 8.6 would round to 9, but the stored field is 8.
TEST_F(PixelTest, SixteenBitSurfacesStoreR5G6B5) {
    surface(2, 1, kR5G6B5);
    ASSERT_TRUE(raster_target_bind());
    RasterCounters c;
    pixel_write(pixel_target(), 0, 0, 0x00FF0000u, c);
    pixel_write(pixel_target(), 1, 0, 0xFF0C8A47u, c);
    EXPECT_EQ(load16(kColour), 0xF800u);
    EXPECT_EQ(load16(kColour + 2), 0x0C48u);  // truncated: 0C>>3, 8A>>2, 47>>3
}

// Source and destination are both multiplied by ONE. Blue 8 is the smallest value that survives
// the shift by 3, so it sets exactly the lowest bit of the word while red must come back as F8.
TEST_F(PixelTest, SixteenBitBlendExpandsTheDestination) {
    surface(1, 1, kR5G6B5);
    store16(kColour, 0xF800);  // red 0xF8 after expansion
    m(0x0304, 1);
    m(0x0344, 1);
    m(0x0348, 1);
    ASSERT_TRUE(raster_target_bind());
    RasterCounters c;
    pixel_write(pixel_target(), 0, 0, 0x00000008u, c);  // adds blue 8
    EXPECT_EQ(load16(kColour), 0xF801u);
}

// Morton order interleaves the coordinate bits, x in the even places and y in the odd ones. So (1,
// 0) is texel 1, (0, 1) is texel 2 and (3, 3) is binary 1111, texel 15; in a linear surface (0, 1)
// would be texel 256.
TEST_F(PixelTest, SwizzledTargetsUseMortonOrder) {
    surface(256, 256, kArgb, 0, 2);
    ASSERT_TRUE(raster_target_bind());
    RasterCounters c;
    pixel_write(pixel_target(), 1, 0, 0x11111111u, c);
    pixel_write(pixel_target(), 0, 1, 0x22222222u, c);
    pixel_write(pixel_target(), 3, 3, 0x33333333u, c);
    EXPECT_EQ(load32(kColour + 1 * 4), 0x11111111u);
    EXPECT_EQ(load32(kColour + 2 * 4), 0x22222222u);
    EXPECT_EQ(load32(kColour + 15 * 4), 0x33333333u);
}

TEST_F(PixelTest, SwizzledPixelsBeyondTheSwizzledSizeAreDropped) {
    // Clip 64 x 64 on a 32 x 32 swizzled surface.
    m(0x0200, 64u << 16);
    m(0x0204, 64u << 16);
    // Written by hand because surface() derives the swizzled size from the clip. Here the size
    // fields hold 5 and 5, so 32 x 32, and x = 40 passes the clip but has no place in the surface.
    m(0x0208, kArgb | 2 << 8 | 5 << 16 | 5 << 24);
    m(0x0210, kColour);
    ASSERT_TRUE(raster_target_bind());
    RasterCounters c;
    pixel_write(pixel_target(), 40, 0, 0xFFFFFFFFu, c);
    EXPECT_EQ(c.written, 0u);
}

TEST_F(PixelTest, TheBindingCoversTheExtentReallyWritten) {
    // The methods are written directly because surface() would replace a pitch of 0 by a computed
    // one. The linear surface at 0x03FFD000 needs 64 * 256 = 0x4000 bytes and ends at 0x04001000,
    // past the 64 MB of RAM. The swizzled one is 256 x 256 x 4 = 0x40000 bytes by its size fields
    // and is refused for that whole extent, although its clip is only 16 x 16.
    const struct {
        const char* name;
        uint32_t clip_w, clip_h, format, pitch, offset;
        int expected;
    } cases[] = {
        {"linear inside RAM", 64, 64, kArgb | 1 << 8, 256, kColour, 1},
        {"pitch zero", 64, 64, kArgb | 1 << 8, 0, kColour, 0},
        {"rows wider than the pitch", 64, 64, kArgb | 1 << 8, 128, kColour, 0},
        {"last row past the end of RAM", 64, 64, kArgb | 1 << 8, 256, 0x03FFD000, 0},
        {"swizzled whose Morton extent leaves RAM", 16, 16, kArgb | 2 << 8 | 8 << 16 | 8 << 24, 0, 0x03FF0000, 0},
        {"swizzled inside RAM, pitch ignored", 16, 16, kArgb | 2 << 8 | 8 << 16 | 8 << 24, 0, kColour, 1},
        {"empty clip", 0, 64, kArgb | 1 << 8, 256, kColour, 0},
    };
    // Every case writes all five methods, so none inherits a value from the case before.
    for (const auto& c : cases) {
        m(0x0200, c.clip_w << 16);
        m(0x0204, c.clip_h << 16);
        m(0x0208, c.format);
        m(0x020C, c.pitch);
        m(0x0210, c.offset);
        EXPECT_EQ(raster_target_bind(), c.expected) << c.name;
    }
}

// The same address binds in the other tests, so the refusal comes from the image range alone. The
// next SetUp puts the layout back to its default.
TEST_F(PixelTest, TheBindingRefusesTheTitleImage) {
    gpu_guest_layout().image_start = 0x00010000;
    gpu_guest_layout().image_end = 0x00400000;
    surface(16, 16);  // colour at 1 MB: inside the image
    EXPECT_EQ(raster_target_bind(), 0);
}

// The clip is written before the format, so the format write has to work the size out again. The
// second one brings the height from 960 back to 480, which shows that scaling starts from the
// title's clip and not from the last result.
TEST_F(PixelTest, AntiAliasingDoublesTheClip) {
    m(0x0200, 640u << 16);
    m(0x0204, 480u << 16);
    m(0x0208, kArgb | 2u << 12);
    EXPECT_EQ(nv2a_state().clip_width, 1280u);
    EXPECT_EQ(nv2a_state().clip_height, 960u);
    m(0x0208, kArgb | 1u << 12);
    EXPECT_EQ(nv2a_state().clip_height, 480u);
}

// The incoming depth z is on the left of the comparison and the stored depth d on the right. NaN
// passes 0x205 because it is unequal to everything, and the unknown code 0x999 passes as 0x207
// does.
TEST(PixelFunctions, DepthFunctions) {
    const struct {
        uint32_t func;
        float z, d;
        bool pass;
    } cases[] = {
        {0x200, 0, 1, false}, {0x201, 0, 1, true},  {0x201, 1, 1, false}, {0x202, 1, 1, true},
        {0x203, 1, 1, true},  {0x203, 2, 1, false}, {0x204, 2, 1, true},  {0x205, NAN, 1, true},
        {0x205, 1, 1, false}, {0x206, 1, 1, true},  {0x206, 0, 1, false}, {0x207, NAN, 1, true},
        {0x999, 5, 1, true},
    };
    for (const auto& c : cases) EXPECT_EQ(depth_test_pass(c.func, c.z, c.d), c.pass) << std::hex << c.func << " " << c.z;
}

// Alpha is compared as a rounded byte, not as a float: 0.5 * 255 = 127.5 becomes 80 and so equals
// the reference 80, while 0.49 becomes 7D and is less. NaN becomes 0, so it passes "greater or
// equal" against 0, which a float comparison would fail.
TEST(PixelFunctions, AlphaFunctions) {
    const struct {
        uint32_t func, ref;
        float alpha;
        int pass;
    } cases[] = {
        {0x200, 0, 1.0f, 0},     {0x201, 0x80, 0.49f, 1},  {0x201, 0x80, 0.5f, 0}, {0x202, 0x80, 0.5f, 1},
        {0x203, 0x80, 0.5f, 1},  {0x204, 0x80, 0.5f, 0},   {0x205, 0x80, 0.5f, 0}, {0x206, 0x80, 0.5f, 1},
        {0x206, 0x180, 0.5f, 1},  // only the low byte of the reference counts
        {0x207, 0xFF, 0.0f, 1},  {0x206, 0x00, NAN, 1},    {0x204, 0x00, NAN, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(alpha_test_pass(c.func, c.ref, c.alpha), c.pass) << std::hex << c.func;
}

// NaN packs to 0 and the infinities clamp to 0 and FF. The last two values lie either side of the
// rounding point: 0.0019 * 255 = 0.48 gives 0 and 0.002 * 255 = 0.51 gives 1.
TEST(PixelFunctions, PackClampsAndDefinesNaN) {
    EXPECT_EQ(pack_argb(1.0f, 0.5f, 0.0f, 1.0f), 0xFFFF8000u);
    EXPECT_EQ(pack_argb(2.0f, -1.0f, NAN, INFINITY), 0xFFFF0000u);
    EXPECT_EQ(pack_argb(-INFINITY, 1e30f, 0.0019f, 0.002f), 0x0100FF00u);
}

// The vectorised pack rounds every channel as pack_argb does, across the clamps, NaN and the
// values whose conversion overflows.
__attribute__((target("avx2,fma"))) void vector_pack(const float rgba[4][8], uint32_t out[8]) {
    // Each vector holds one channel of eight pixels, so rgba[k][i] is channel k of pixel i. The
    // function is compiled for AVX2 whatever the build's flags, so callers check
    // span_simd_available() first.
    span_simd::Rgba8 v;
    for (int k = 0; k < 4; ++k) v.c[k] = _mm256_loadu_ps(rgba[k]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), span_simd::pack(v));
}

TEST(PixelFunctions, VectorPackEqualsTheScalarPack) {
    if (!span_simd_available()) GTEST_SKIP() << "no AVX2";
    std::vector<float> values = {NAN, -NAN, INFINITY, -INFINITY, 0.0f, -0.0f, 1.0f, 1.0000001f, 0.99999994f, -1e-9f,
                                 -0.0019f, -0.002f, 0.0019607f, 0.5f / 255.0f, 3e9f, -3e9f, 1e38f, -1e38f, 2.0f};
    // Every exact byte quotient, which must come back as the byte it was made from.
    for (int i = 0; i <= 255; ++i) values.push_back(float(i) / 255.0f);
    std::mt19937 rng(7);
    // The 19 special values and 256 quotients make 275; random ones, some outside 0 to 1, fill up
    // to 288, so that each batch below has its full 32 values.
    std::uniform_real_distribution<float> u(-0.2f, 1.2f);
    while (values.size() % 32) values.push_back(u(rng));
    // Each batch deals 32 values out to four channels of eight pixels. The channels are rotated by
    // one: alpha takes the first eight, red the next eight, then green and blue.
    for (size_t base = 0; base < values.size(); base += 32) {
        float rgba[4][8];
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < 8; ++i) rgba[k][i] = values[(base + 8 * ((k + 1) % 4) + i) % values.size()];
        uint32_t out[8];
        vector_pack(rgba, out);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(out[i], pack_argb(rgba[0][i], rgba[1][i], rgba[2][i], rgba[3][i]))
                << rgba[0][i] << " " << rgba[1][i] << " " << rgba[2][i] << " " << rgba[3][i];
    }
}

// The vectorised spans turn bytes into byte / 255 without dividing; every byte of every channel
// must give the quotient the scalar pipeline's table holds.
__attribute__((target("avx2,fma"))) void vector_units(uint32_t word, float out[4][8]) {
    // Lane j has each of its four bytes XORed with j, so one word gives eight different values per
    // channel.
    const span_simd::Rgba8 v = span_simd::unpack(
        _mm256_xor_si256(_mm256_set1_epi32(int(word)), _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                                                          _mm256_set1_epi32(0x01010101))));
    for (int k = 0; k < 4; ++k) _mm256_storeu_ps(out[k], v.c[k]);
}

TEST(PixelFunctions, VectorByteUnitsEqualTheQuotients) {
    if (!span_simd_available()) GTEST_SKIP() << "no AVX2";
    // Since i is a multiple of 8, XOR with j from 0 to 7 only fills its low three bits and equals
    // i + j. In 255 - i those bits are all set, so the XOR there subtracts j. The 32 rounds thus
    // take every channel through all 256 bytes.
    for (uint32_t i = 0; i < 256; i += 8) {
        // Lane j holds i + j in red and blue, 255 - i - j in green and alpha.
        float v[4][8];
        vector_units(i * 0x00010001u | (255 - i) * 0x01000100u, v);
        for (uint32_t j = 0; j < 8; ++j) {
            const uint32_t up = i ^ j, down = (255 - i) ^ j;
            // The bit patterns are compared, so a quotient off by one unit in the last place
            // fails, as would a zero of the wrong sign.
            EXPECT_EQ(f32_bits(v[0][j]), f32_bits(float(up) / 255.0f)) << up;
            EXPECT_EQ(f32_bits(v[1][j]), f32_bits(float(down) / 255.0f)) << down;
            EXPECT_EQ(f32_bits(v[2][j]), f32_bits(float(up) / 255.0f)) << up;
            EXPECT_EQ(f32_bits(v[3][j]), f32_bits(float(down) / 255.0f)) << down;
        }
    }
}

// The integer source-alpha blend of the vectorised spans against the float formula of the
// scalar pipeline (S * Sa + D * (1 - Sa), each a byte / 255, rounded to a byte) for every
// source byte, source alpha and destination byte.
__attribute__((target("avx2,fma"))) void integer_blends(uint32_t alpha, uint32_t s, uint32_t out[256]) {
    // The source is grey: s in red, green and blue, with its alpha in the top byte.
    const __m256i src = _mm256_set1_epi32(int(alpha << 24 | s * 0x010101u));
    // Each lane repeats one destination byte in all four channels. The product cannot carry
    // between bytes, as 255 * 0x01010101 is 0xFFFFFFFF. out[d] ends up as the blend over
    // destination byte d.
    for (uint32_t d = 0; d < 256; d += 8) {
        const __m256i dst = _mm256_mullo_epi32(_mm256_add_epi32(_mm256_set1_epi32(int(d)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)),
                                               _mm256_set1_epi32(0x01010101));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + d), span_simd::blend_source_alpha(src, dst));
    }
}

// The same sixteen wide (lanes 8-15 take the destinations 8 on).
SPAN_WIDE void integer_blends16(uint32_t alpha, uint32_t s, uint32_t out[256]) {
    // Needs span_wide_available() to have been checked by the caller. The results land in the same
    // places as those of integer_blends, so one check serves both.
    const __m512i src = _mm512_set1_epi32(int(alpha << 24 | s * 0x010101u));
    for (uint32_t d = 0; d < 256; d += 16) {
        const __m512i dst =
            _mm512_mullo_epi32(_mm512_add_epi32(_mm512_set1_epi32(int(d)), _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9,
                                                                                               10, 11, 12, 13, 14, 15)),
                               _mm512_set1_epi32(0x01010101));
        _mm512_storeu_si512(out + d, span_simd::blend_source_alpha16(src, dst));
    }
}

TEST(PixelFunctions, IntegerSourceAlphaBlendEqualsTheFloatBlendForEveryByte) {
    if (!span_simd_available()) GTEST_SKIP() << "no AVX2";
    auto reference = [](uint32_t s, uint32_t a, uint32_t d) {
        const float sa = kUnitFromByte.v[a];
        return colour_byte(kUnitFromByte.v[s] * sa + kUnitFromByte.v[d] * (1.0f - sa));
    };
    for (const bool wide : {false, true}) {
        // Without the wide instructions only the eight-wide pass runs, and the test still passes
        // on that one.
        if (wide && !span_simd::span_wide_available()) continue;
        SCOPED_TRACE(wide ? "sixteen wide" : "eight wide");
        uint32_t out[256];
        int mismatches = 0;
        for (uint32_t a = 0; a < 256; ++a) {
            for (uint32_t s = 0; s < 256; ++s) {
                if (wide) integer_blends16(a, s, out);
                else integer_blends(a, s, out);
                for (uint32_t d = 0; d < 256; ++d) {
                    // The alpha channel is blended by the same formula with alpha as its own
                    // source, hence reference(a, a, d). For source C0, alpha 40 and destination 40
                    // the expected word is 40606060.
                    const uint32_t c = reference(s, a, d), alpha = reference(a, a, d);
                    // There are 256 * 256 * 256 combinations, so differences are counted and only
                    // the first five are printed.
                    if (out[d] != (alpha << 24 | c * 0x010101u) && ++mismatches <= 5)
                        ADD_FAILURE() << std::hex << "source " << s << " alpha " << a << " destination " << d << ": "
                                      << out[d];
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

// Texel coordinates to integers as the texture's floor_int does, limits and NaN included.
__attribute__((target("avx2,fma"))) void vector_floors(const float in[8], int32_t out[8]) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), span_simd::floor_int(_mm256_loadu_ps(in)));
}

TEST(PixelFunctions, VectorTexelFloorsKeepTheLimits) {
    if (!span_simd_available()) GTEST_SKIP() << "no AVX2";
    // NaN goes to the lower limit, and -2e9 is clamped although it would fit in 32 bits. -0.5 must
    // give -1, where truncation would give 0.
    const float in[8] = {NAN, -INFINITY, INFINITY, -1e9f, -2e9f, 3e9f, -0.5f, 63.999f};
    const int32_t expected[8] = {-1000000000, -1000000000, 1000000000, -1000000000, -1000000000, 1000000000, -1, 63};
    int32_t out[8];
    vector_floors(in, out);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], expected[i]) << in[i];
}
}  // namespace
