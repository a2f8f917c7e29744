// Register combiners on the GPU against the CPU evaluator: every row of the combiner case
// table drawn through the variant shaders on llvmpipe, the variant cache and its keys.
#include <cmath>

#include "host/gpu/combiners.h"
#include "host/render/d3d11_combiners.h"
#include "host/render/d3d11_textures.h"
#include "tests/gpu/combiner_cases.h"
#include "tests/render/gl_fixture.h"

namespace {

// Each test builds a CombinerState, binds four one-texel textures with stage_textures, and calls
// draw, which covers a 4 x 4 target with one flat quad and hands back a single pixel as an ARGB
// word. The table test feeds the same state and byte-rounded inputs to nv2a_rc_eval and compares
// channel by channel. The other draw tests check exact pixels, or how far rc_probe's compile
// counter has moved. The last test draws nothing and reads the generated shader prefix as text.
constexpr uint32_t kTexture = 0x00400000;
constexpr uint32_t kW = 4, kH = 4;

// Clamps first, so values outside 0 to 1 saturate instead of wrapping in the cast; 0.5 gives
// 127.5, which lround takes to 128.
uint8_t to_byte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
// Takes red, green, blue, alpha and puts alpha in the top byte: {1, 0.5, 0, 1} becomes 0xFFFF8000.
uint32_t pack(const float c[4]) {
    return uint32_t{to_byte(c[3])} << 24 | uint32_t{to_byte(c[0])} << 16 | uint32_t{to_byte(c[1])} << 8 | to_byte(c[2]);
}
// The inverse of pack, up to rounding: 0.5 sent through both comes back as 128/255, the value an
// 8-bit channel really holds.
void unpack(uint32_t w, float out[4]) {
    out[0] = ((w >> 16) & 0xFF) / 255.0f;
    out[1] = ((w >> 8) & 0xFF) / 255.0f;
    out[2] = (w & 0xFF) / 255.0f;
    out[3] = (w >> 24) / 255.0f;
}

class CombinerShaderTest : public GlBackendTest {
protected:
    void SetUp() override {
        GlBackendTest::SetUp();
        gpu_on();
        d3d11_device_init();
    }
    // One 1 x 1 texture per stage holding `argb[k]`; stage k's address is kTexture + 64k.
    static void stage_textures(RenderBatch& b, const uint32_t argb[4], uint32_t invalid_stages = 0) {
        for (uint32_t k = 0; k < 4; ++k) {
            store32(kTexture + 64 * k, argb[k]);
            // Bit k of invalid_stages swaps in an address that does not resolve, while the texel
            // is still stored at the usual place. 0x2 hits stage 1 alone.
            const uint32_t address = invalid_stages >> k & 1 ? 0xFFFFFFC0u : kTexture + 64 * k;
            b.stage_block[k] = TextureStageDesc{address, 1, 1, 0, 6, 3, 3, 1, 0x01010000u, 0};
        }
        // The batch points into itself here, so a copy of it would still refer to the first
        // batch's stage block.
        b.stages = b.stage_block;
        b.stage_flags = 0xF;
    }
    // Draws the state over the whole 4 x 4 target and returns pixel (1, 1).
    uint32_t draw(RenderBatch& b, const CombinerState& cs, uint32_t diffuse, const float specular[4], const float fog[4]) {
        const RenderTargetState t = target(kW, kH);
        const RenderRasterState r = raster();
        std::vector<BatchVertex> v = quad(0, 0, kW, kH, 0.5f, diffuse);
        for (BatchVertex& x : v) {
            std::memcpy(x.specular, specular, 16);
            for (auto& tc : x.tex) {
                // The middle of the single texel, the same at every vertex, so the texture input
                // is constant over the quad.
                tc[0] = tc[1] = 0.5f;
                tc[2] = 0;
                tc[3] = 1;
            }
            x.fog = fog[3];
        }
        // The batch borrows v and r, which die when this returns; each draw therefore sets these
        // pointers afresh.
        b.vertices = v.data();
        b.count = static_cast<uint32_t>(v.size());
        b.raster = &r;
        b.combiners = &cs;
        std::memcpy(b.fog_colour, fog, 16);
        d3d11_draw_batch(t, b);
        // The pixel is read only after the readback has brought the drawn target back.
        rt_readback_all();
        return word(1, 1, kW);
    }
    // Compares each byte by itself, since a one-level difference in red would look huge in the
    // whole word. 0x80 against 0x7F passes, 0x80 against 0x7E fails.
    static void expect_within_one_level(uint32_t gpu, const float cpu[4]) {
        const uint32_t want = pack(cpu);
        for (uint32_t shift = 0; shift < 32; shift += 8)
            EXPECT_LE(std::abs(static_cast<int>((gpu >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)), 1)
                << std::hex << "gpu " << gpu << " cpu " << want;
    }
};

TEST_F(CombinerShaderTest, EveryCaseOfTheTableMatchesTheCpuEvaluator) {
    for (const combiner_cases::Case& c : combiner_cases::all()) {
        SCOPED_TRACE(c.name);
        // Stages whose case texture is not the default (0, 0, 0, 1) are sampled textures, so
        // the texture reaches the shader; the CPU runs the same words over the same bytes.
        CombinerState cs = c.state;
        uint32_t argb[4];
        float textures[16];
        for (uint32_t k = 0; k < 4; ++k) {
            const float* t = c.textures + 4 * k;
            const bool plain = t[0] == 0 && t[1] == 0 && t[2] == 0 && t[3] == 1;
            // Word 53 holds one 5-bit mode per stage, stage 0 lowest. For stage 2 the shift is 10,
            // and setting that bit turns mode 0 into mode 1 without touching its neighbours.
            uint32_t mode = (cs.w[53] >> (5 * k)) & 31;
            if (!plain && mode == 0) {
                mode = 1;
                cs.w[53] |= 1u << (5 * k);
            }
            argb[k] = pack(t);
            // Sampled modes get the texel after byte rounding, as the shader sees it. Otherwise
            // the evaluator gets fixed values: opaque black for mode 0, all ones for mode 3, all
            // zeros for the rest.
            if (mode == 1 || mode == 2) unpack(argb[k], textures + 4 * k);
            else for (uint32_t i = 0; i < 4; ++i) textures[4 * k + i] = mode == 0 ? (i == 3 ? 1.0f : 0.0f) : mode == 3 ? 1.0f : 0.0f;
        }
        float diffuse[4];
        // The quad carries its diffuse colour as a packed word, so the evaluator must start from
        // the same rounded bytes; specular and fog go to both sides as floats.
        unpack(pack(c.diffuse), diffuse);
        float cpu[4];
        nv2a_rc_eval(cs, diffuse, c.specular, c.fog, textures, cpu);

        RenderBatch b{};
        stage_textures(b, argb);
        expect_within_one_level(draw(b, cs, pack(c.diffuse), c.specular, c.fog), cpu);
    }
}

TEST_F(CombinerShaderTest, StatesDifferingOnlyInConstantsShareOneVariant) {
    using namespace combiner_cases;
    CombinerState cs = Builder("c0 to spare 0")
                           .stages(1)
                           .colour(0, inputs(in(kC0), one(), 0, 0), outputs(0, kSpare0, 0))
                           .constants(0, 0x00402010, 0x00FFFFFF)
                           .want(0, 0, 0, 0)
                           .state;
    const float zero[4] = {};
    const uint32_t none[4] = {};
    RenderBatch b{};
    stage_textures(b, none);
    EXPECT_EQ(draw(b, cs, 0, zero, zero), 0xFF402010u);
    // Word 32 feeds the c0 that this stage reads, so the pixel must change, while the compile
    // count stays at 1 only if constants are left out of the cache key.
    cs.w[32] = 0x00C08040;
    cs.w[50] = 0x12345678;
    EXPECT_EQ(draw(b, cs, 0, zero, zero), 0xFFC08040u);
    EXPECT_EQ(rc_probe().variants_compiled, 1u);
}

TEST_F(CombinerShaderTest, AStageWhoseTextureDidNotResolveReadsWhite) {
    using namespace combiner_cases;
    for (uint32_t mode : {1u, 2u}) {
        SCOPED_TRACE(mode);
        // Shifting by 5 places the mode in stage 1's field, the stage whose texture the combiner
        // copies to spare 0.
        const CombinerState cs = Builder("texture 1 to spare 0")
                                     .stages(1)
                                     .stage_program(mode << 5)
                                     .colour(0, inputs(in(kTex1), one(), 0, 0), outputs(0, kSpare0, 0))
                                     .want(0, 0, 0, 0)
                                     .state;
        const float zero[4] = {};
        const uint32_t dark[4] = {0xFF101010u, 0xFF101010u, 0xFF101010u, 0xFF101010u};
        RenderBatch b{};
        stage_textures(b, dark, 0x2);
        EXPECT_EQ(draw(b, cs, 0, zero, zero), 0xFFFFFFFFu);
        // The same batch with its address valid again shows the dark texel, so the white above
        // came from the unresolved address and not from the stored data.
        stage_textures(b, dark);
        EXPECT_EQ(draw(b, cs, 0, zero, zero), 0xFF101010u);
    }
}

TEST_F(CombinerShaderTest, The129thVariantReplacesTheOldest) {
    const float zero[4] = {};
    const uint32_t none[4] = {};
    auto state = [](uint32_t i) {
        CombinerState cs;
        cs.w[48] = 0x0000000Cu | (i << 8);  // final D = spare 0; C varies, so the words do
        return cs;
    };
    RenderBatch b{};
    stage_textures(b, none);
    {
        StderrCapture quiet;
        // States 0 to 128 are 129 different keys, one more than the cache holds, so the last one
        // pushes out state 0.
        for (uint32_t i = 0; i < 129; ++i) draw(b, state(i), 0, zero, zero);
    }
    EXPECT_EQ(rc_probe().variants_compiled, 129u);
    {
        // A fresh capture, so the text searched below comes from these two draws alone.
        StderrCapture quiet;
        draw(b, state(128), 0, zero, zero);  // still cached
        EXPECT_EQ(rc_probe().variants_compiled, 129u);
        draw(b, state(0), 0, zero, zero);  // its slot went to the 129th
        EXPECT_EQ(rc_probe().variants_compiled, 130u);
        EXPECT_NE(quiet.text().find("compiled combiner variant 130 (0 stages)"), std::string::npos);
    }
}

TEST_F(CombinerShaderTest, TheVariantPrefixCarriesTheWordsAndAtMostEightStages) {
    CombinerState cs;
    // The stage count is limited to 8 in SPEC_N, while SPEC_H0 keeps the raw word, 12.
    cs.w[52] = 12;
    cs.w[0] = 0x11223344;
    char prefix[2048];
    rc_variant_prefix(cs, prefix, sizeof prefix);
    const std::string p = prefix;
    EXPECT_NE(p.find("#define SPEC_N 8\n"), std::string::npos);
    EXPECT_NE(p.find("#define SPEC_H0 12u\n"), std::string::npos);
    // 0x11223344 is 287454020 in decimal; the words are written four to a uvec4, starting with
    // word 0.
    EXPECT_NE(p.find("uvec4(287454020u,0u,0u,0u),uvec4(0u,"), std::string::npos);
}

}  // namespace
