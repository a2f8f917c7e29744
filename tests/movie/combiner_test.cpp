// Register combiners: key decoding, input expressions, output scales, the generated programs
// drawn on the device against a CPU evaluation, the key and text caches, the fall-back.
#include <gmock/gmock.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/movie/combiners.h"
#include "tests/support/switches.h"
#include "tests/movie/movie_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace movie;
using testing::HasSubstr;

// Packs one combiner input: register in bits 0 to 3, alpha replicate in bit 4, mapping from bit 5.
// Register 4 with replicate and mapping 6 is 0xD4. The arguments are not masked, so a register
// above 15 would spill into the replicate bit.
uint32_t input_byte(uint32_t reg, uint32_t replicate, uint32_t mapping) { return reg | replicate << 4 | mapping << 5; }
// Input A sits in the lowest byte and D in the highest, so bytes 4 and 1 for A and B give
// 0x00000104.
uint32_t input_word(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a | b << 8 | c << 16 | d << 24; }

// The low digit of the handle is the stage count, raised to 1 when it is 0 and cut to 8 when it is
// 12. The texture modes are the hex digits from bit 8 up: 0x00312001 has 0, 2, 1 and 3 there. The
// render states stay zero, so the results come from the handle alone.
TEST(CombinerKey, HandleGivesStageCountTextureModesAndHighByte) {
    uint32_t rs[256] = {};
    struct Case {
        uint32_t handle, stages, modes[4], high;
    } cases[] = {{0x00312001u, 1, {0, 2, 1, 3}, 0},
                 {0xAB000000u, 1, {0, 0, 0, 0}, 0xAB},
                 {0x0000000Cu, 8, {0, 0, 0, 0}, 0},
                 {0x00003335u, 5, {3, 3, 0, 0}, 0}};
    for (const Case& c : cases) {
        CombinerKey k;
        combiner_build_key(c.handle, rs, &k);
        EXPECT_EQ(k.stage_count, c.stages) << std::hex << c.handle;
        for (int t = 0; t < 4; ++t) EXPECT_EQ(k.texture_modes[t], c.modes[t]) << std::hex << c.handle << " tex " << t;
        EXPECT_EQ(k.handle_high, c.high);
    }
}

TEST(CombinerKey, StatesSplitIntoInputsOutputsAndConstants) {
    uint32_t rs[256] = {};
    // The per-stage states are runs of eight, indexed by stage: 200 alpha inputs, 210 colour
    // inputs, 218 colour outputs, 226 alpha outputs, 235 and 243 the two constants. The + 2 here
    // fills the third stage in each run.
    rs[210 + 2] = input_word(input_byte(8, 0, 1), input_byte(4, 1, 6), input_byte(15, 1, 2), input_byte(1, 0, 7));
    rs[200 + 2] = input_word(input_byte(9, 1, 0), 0, 0, input_byte(2, 0, 3));
    // Three destinations of four bits, then the CD dot, AB dot and multiplex flags, then the scale
    // from bit 15. These values pack to 0x1FEDC.
    rs[218 + 2] = 12 | 13 << 4 | 14 << 8 | 1 << 12 | 1 << 13 | 1 << 14 | 3 << 15;
    rs[226 + 2] = 4 | 5 << 15;
    rs[208] = input_word(input_byte(5, 0, 0), 0, 0, input_byte(14, 0, 6));
    // The final combiner has seven inputs: four in state 208 and three here. The top byte is not
    // an input, and 0xFF is there to show that it does not disturb the others.
    rs[209] = input_word(input_byte(3, 1, 4), input_byte(12, 0, 5), input_byte(10, 1, 6), 0xFF);
    rs[235 + 2] = 0x11223344u;
    rs[243 + 2] = 0x55667788u;
    CombinerKey k;
    // Three stages make stage 2 the last one, which the checks on the final constants depend on.
    combiner_build_key(3, rs, &k);
    const CombinerStage& s = k.stages[2];
    EXPECT_EQ(s.rgb[0].reg, 8u);
    EXPECT_EQ(s.rgb[0].mapping, 1u);
    EXPECT_EQ(s.rgb[1].alpha_replicate, 1u);
    EXPECT_EQ(s.rgb[2].reg, 15u);
    EXPECT_EQ(s.rgb[3].mapping, 7u);
    EXPECT_EQ(s.alpha[0].reg, 9u);
    EXPECT_EQ(s.alpha[3].mapping, 3u);
    const CombinerOutput& o = s.rgb_out;
    EXPECT_EQ(o.ab_dest, 12u);
    EXPECT_EQ(o.cd_dest, 13u);
    EXPECT_EQ(o.sum_dest, 14u);
    EXPECT_EQ(o.cd_dot, 1u);  // bit 12
    EXPECT_EQ(o.ab_dot, 1u);  // bit 13
    EXPECT_EQ(o.mux, 1u);
    EXPECT_EQ(o.op, 3u);
    EXPECT_EQ(s.alpha_out.ab_dest, 4u);
    EXPECT_EQ(s.alpha_out.op, 5u);
    EXPECT_EQ(k.final_inputs[3].reg, 14u);
    EXPECT_EQ(k.final_inputs[4].reg, 3u);
    EXPECT_EQ(k.final_inputs[4].mapping, 4u);
    EXPECT_EQ(k.final_inputs[6].reg, 10u);
    // The final combiner's constants are the last stage's.
    EXPECT_EQ(k.final_c0, 0x11223344u);
    EXPECT_EQ(k.final_c1, 0x55667788u);
}

TEST(CombinerText, InputExpressionsAndScales) {
    // Mappings 0 to 5 clamp the register at zero before they scale or negate it, while 6 and 7
    // pass negative values through. Alpha replicate turns .rgb into .aaa and leaves .a as it is.
    // The stage number shows in the text just for the constants, registers 1 and 2.
    struct Case {
        CombinerInput in;
        const char* part;
        uint32_t stage;
        const char* expr;
    } cases[] = {
        {{8, 0, 0}, ".rgb", 0, "max(r_t0.rgb, 0.0)"},
        {{4, 0, 1}, ".a", 0, "max(1.0 - r_v0.a, 0.0)"},
        {{15, 1, 2}, ".rgb", 0, "(2.0 * max(r_v1r0sum.aaa, 0.0) - 1.0)"},
        {{5, 1, 3}, ".a", 0, "(1.0 - 2.0 * max(r_v1.a, 0.0))"},
        {{12, 0, 4}, ".rgb", 0, "(max(r_r0.rgb, 0.0) - 0.5)"},
        {{13, 0, 5}, ".rgb", 0, "(0.5 - max(r_r1.rgb, 0.0))"},
        {{14, 0, 6}, ".rgb", 0, "r_ef.rgb"},
        {{3, 0, 7}, ".a", 0, "(-r_fog.a)"},
        {{1, 0, 6}, ".rgb", 3, "c0[3].rgb"},  // the stage's constant, read directly
        {{2, 1, 6}, ".rgb", 5, "c1[5].aaa"},
        {{6, 0, 6}, ".rgb", 0, "r_zero.rgb"},
        {{0, 0, 6}, ".a", 0, "r_zero.a"},
    };
    for (const Case& c : cases) {
        char out[128];
        ASSERT_TRUE(combiner_input_expr(c.in, c.part, c.stage, out, sizeof out));
        EXPECT_STREQ(out, c.expr);
    }
    // The expression needs 18 characters and a terminator; a buffer too small for it gives false.
    char tiny[8];
    EXPECT_FALSE(combiner_input_expr({8, 0, 0}, ".rgb", 0, tiny, sizeof tiny));
    // Prefix and suffix wrap an expression x: scale 3 makes ((x - 0.5) * 2.0). Scales 0, 6 and 7
    // add nothing.
    const char* scales[8][2] = {{"", ""},        {"(", " - 0.5)"}, {"(", " * 2.0)"}, {"((", " - 0.5) * 2.0)"},
                                {"(", " * 4.0)"}, {"(", " * 0.5)"}, {"", ""},        {"", ""}};
    for (uint32_t op = 0; op < 8; ++op) {
        EXPECT_STREQ(combiner_scale_prefix(op), scales[op][0]) << op;
        EXPECT_STREQ(combiner_scale_suffix(op), scales[op][1]) << op;
    }
}

TEST(CombinerText, TexturesOfTheHandleAndTheOverflow) {
    uint32_t rs[256] = {};
    CombinerKey k;
    // Modes 0, 2, 1 and 3 for the four textures: 2D, cube, volume and none. The unused one gets no
    // sampler, but its register is still declared as zero so that a stage may read it.
    combiner_build_key(0x00312001u, rs, &k);
    std::vector<char> text(16384);
    ASSERT_GT(combiner_generate(k, text.data(), text.size()), 0);
    const std::string t(text.data());
    EXPECT_THAT(t, HasSubstr("uniform sampler2D tex0;"));
    EXPECT_THAT(t, HasSubstr("uniform samplerCube tex1;"));
    EXPECT_THAT(t, HasSubstr("uniform sampler3D tex2;"));
    EXPECT_THAT(t, testing::Not(HasSubstr("tex3")));
    EXPECT_THAT(t, HasSubstr("vec4 r_t3 = vec4(0.0, 0.0, 0.0, 0.0);"));
    EXPECT_THAT(t, HasSubstr("/* ---- Stage 0 ---- */"));
    EXPECT_THAT(t, testing::Not(HasSubstr("Stage 1")));
    // Text that does not fit gives -1, where success gives a positive result.
    EXPECT_EQ(combiner_generate(k, text.data(), 100), -1);
}

// Eight stages over every register, mapping, dot product, multiplex and scale, with 2D, cube
// and volume textures.
CombinerKey every_feature_key() {
    uint32_t rs[256] = {};
    for (uint32_t s = 0; s < 8; ++s) {
        // Registers stay within 0 to 15: stage 7 has r = 14 and reads 14, 15, 1 and 0. Over the
        // eight stages A takes the even registers and B the odd ones.
        const uint32_t r = 2 * s;
        rs[210 + s] = input_word(input_byte(r, s & 1, s), input_byte(r + 1, 0, 7 - s), input_byte(15 - r, 1, s),
                                 input_byte(14 - r, 0, (s + 3) & 7));
        rs[200 + s] = input_word(input_byte(15 - s, 1, s), input_byte(s, 0, 7 - s), input_byte(8 + s, 0, 6),
                                 input_byte(s + 4, 1, 2));
        // The three low bits of the stage number become the two dot flags and the multiplex flag,
        // so the eight stages cover their eight combinations. Stage 5, binary 101, sets the CD dot
        // and the multiplex. The stage number is also the scale.
        rs[218 + s] = (4 + s % 8) | (12 + s % 2) << 4 | (8 + s % 4) << 8 | (s & 1) << 12 | (s >> 1 & 1) << 13 |
                      (s >> 2 & 1) << 14 | s << 15;
        rs[226 + s] = 13 | 12 << 4 | 5 << 8 | (s & 1) << 14 | (7 - s) << 15;
        rs[235 + s] = 0x10203040u * (s + 1);
    }
    rs[208] = input_word(input_byte(14, 0, 0), input_byte(15, 1, 1), input_byte(1, 0, 2), input_byte(2, 1, 7));
    rs[209] = input_word(input_byte(12, 0, 0), input_byte(5, 1, 6), input_byte(8, 1, 6), 0);
    CombinerKey k;
    // Eight stages, with 2D, cube, none and volume for textures 0 to 3.
    combiner_build_key(0x0F132008u, rs, &k);
    return k;
}

TEST(CombinerText, TextsPassGlslang) {
    // The shell's command -v fails when the tool is not on the path; the test is then skipped
    // instead of failing.
    if (std::system("command -v glslangValidator >/dev/null 2>&1") != 0) GTEST_SKIP() << "glslangValidator not installed";
    namespace fs = std::filesystem;
    const TempFolder temp("combiner_texts_");
    const fs::path dir = temp.path();
    uint32_t rs[256] = {};
    CombinerKey plain;
    combiner_build_key(0x00312001u, rs, &plain);
    const CombinerKey keys[2] = {plain, every_feature_key()};
    std::vector<char> text(16384);
    for (int i = 0; i < 2; ++i) {
        ASSERT_GT(combiner_generate(keys[i], text.data(), text.size()), 0);
        const fs::path file = dir / ("combiner" + std::to_string(i) + ".frag");
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the validator opens it. The .frag ending tells the validator which shader stage to
        // expect.
        std::ofstream(file) << text.data();
        const std::string cmd = "glslangValidator " + file.string() + " >" + (dir / "log").string() + " 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << text.data();
    }
}

// The device with combiner programs: drawn pixels against the combiner's formulas on the CPU.
class CombinerDrawTest : public MovieDeviceTest {
protected:
    void set(uint32_t state, uint32_t value) { dev->table->SetRenderState(dev, state, value); }
    // A quad over the target with a diffuse colour per vertex (pre-transformed, no texture).
    void draw(uint32_t diffuse) {
        // Positions are in pixels. Direct3D 8 puts pixel centres at whole coordinates, so the
        // shift by half a pixel makes the quad cover a 640 x 480 target exactly. The order of the
        // corners is that of a strip of two triangles.
        struct V {
            float x, y, z, rhw;
            uint32_t colour;
        } v[4] = {{-0.5f, -0.5f, 0, 1, diffuse},
                  {639.5f, -0.5f, 0, 1, diffuse},
                  {-0.5f, 479.5f, 0, 1, diffuse},
                  {639.5f, 479.5f, 0, 1, diffuse}};
        dev->table->SetVertexShader(dev, 0x044);  // position with rhw, diffuse
        set(137, 0);
        set(7, 0);
        ASSERT_EQ(dev->table->DrawPrimitiveUP(dev, 5, 2, v, sizeof(V)), S_OK);
    }
    // Shifts 16, 8, 0 and 24 pick red, green, blue and alpha; the result runs from 0 to 1.
    static float channel(uint32_t c, int shift) { return static_cast<float>(c >> shift & 255) / 255.0f; }
};

TEST_F(CombinerDrawTest, OneStageProgramsDrawWhatTheFormulasGive) {
    // Stage 0: r0.rgb = (v0 * c0 - 0.5) * 2 through op 3 and mapping 0; the final combiner
    // shows r0 (A = 0 gives C; C = r0) with alpha from c1.
    struct Case {
        uint32_t diffuse, c0, op;
    } cases[] = {{0xFFC08040u, 0xFFFFFFFFu, 3}, {0xFF804020u, 0xFF808080u, 2}, {0xFF204060u, 0xFF40C0FFu, 0}};
    // In the first case red is 192/255, or 0.753, and becomes (0.753 - 0.5) * 2 = 0.506. Blue is
    // 64/255 and falls below zero, so the clamp gives 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.diffuse << " " << c.c0 << " op " << c.op);
        set(210, input_word(input_byte(4, 0, 0), input_byte(1, 0, 0), 0, 0));
        set(218, 12u << 8 | c.op << 15);  // sum (AB + CD, CD = 0) to r0
        set(200, input_word(input_byte(2, 0, 6), input_byte(0, 0, 1), 0, 0));  // c1.a * 1
        set(226, 12u << 8);
        set(235, c.c0);
        set(243, 0x80000000u);
        set(208, input_word(input_byte(0, 0, 6), 0, input_byte(12, 0, 6), input_byte(0, 0, 6)));
        set(209, input_word(0, 0, input_byte(12, 0, 6), 0));
        // One stage, and mode 3 for the four textures, so no texture takes part.
        dev->table->SetPixelShader(dev, 0x00333301u);
        clear(0xFF000000u);
        draw(c.diffuse);
        present();
        for (int shift : {16, 8, 0}) {
            float v = channel(c.diffuse, shift) * channel(c.c0, shift);
            if (c.op == 3) v = (v - 0.5f) * 2.0f;
            if (c.op == 2) v = v * 2.0f;
            v = std::fmin(std::fmax(v, 0.0f), 1.0f);
            // The tolerance lets the 8-bit target be one step off through rounding.
            EXPECT_NEAR(channel(pixel(320, 240), shift), v, 1.5f / 255.0f) << "shift " << shift;
        }
        // Alpha is c1's 0x80 times an inverted zero, which is 1.
        EXPECT_NEAR(channel(pixel(320, 240), 24), 128.0f / 255.0f, 1.5f / 255.0f);
    }
}

TEST_F(CombinerDrawTest, KeysDifferingInAConstantShareOneProgram) {
    set(210, input_word(input_byte(1, 0, 0), input_byte(0, 0, 1), 0, 0));
    set(218, 12u << 8);
    set(208, input_word(input_byte(0, 0, 6), 0, input_byte(12, 0, 6), input_byte(0, 0, 6)));
    dev->table->SetPixelShader(dev, 0x00333301u);
    // Taken before the first draw and compared as differences, because the program is made when
    // something is drawn. The generated text names the constants instead of holding their values:
    // the second colour is a new key with the same text.
    const uint32_t compiled = combiner_compiled_count(), reused = combiner_reused_count();
    set(235, 0xFF0000FFu);
    draw(0xFFFFFFFFu);
    present();
    EXPECT_EQ(pixel(1, 1) & 0xFFFFFF, 0x0000FFu);
    set(235, 0xFF00FF00u);
    draw(0xFFFFFFFFu);
    present();
    EXPECT_EQ(pixel(1, 1) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(combiner_compiled_count(), compiled + 1);
    EXPECT_EQ(combiner_reused_count(), reused + 1);
}

// With ZUZAZE_PS_TEXT_CACHE=0 every key compiles. The switch is read once per process: the
// check runs in a fresh one.
void two_keys_compile_twice() {
    // Must come before the first lookup of the process, which is when the switch may be read.
    switch_set("ZUZAZE_PS_TEXT_CACHE", "0");
    uint32_t rs[256] = {};
    CombinerKey a, b;
    combiner_build_key(0x00333301u, rs, &a);
    rs[235] = 0xFF00FF00u;
    combiner_build_key(0x00333301u, rs, &b);
    const uint32_t before = combiner_compiled_count();
    const bool made = combiner_lookup(a) && combiner_lookup(b);
    // The exit code carries the verdict to the parent. The keys differ in one constant and share
    // their text, so two compilations show that the text cache was off. The reuse count can be
    // compared with 0 since the process is new.
    std::exit(made && combiner_compiled_count() == before + 2 && combiner_reused_count() == 0 ? 0 : 1);
}

TEST_F(CombinerDrawTest, TextCacheOffCompilesEveryKey) {
    // The threadsafe style runs the test binary again for the child. A plain fork would inherit a
    // switch that earlier tests had already caused to be read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(two_keys_compile_twice(), testing::ExitedWithCode(0), "");
}

TEST_F(CombinerDrawTest, TheKeyCacheReplacesTheLeastRecentlyBound) {
    set(210, input_word(input_byte(1, 0, 0), input_byte(0, 0, 1), 0, 0));
    set(218, 12u << 8);
    set(208, input_word(input_byte(0, 0, 6), 0, input_byte(12, 0, 6), input_byte(0, 0, 6)));
    dev->table->SetPixelShader(dev, 0x00333301u);
    uint32_t rs[256];
    // Builds the key a draw would use: the current render states with state 235 replaced. It
    // matches just as long as the other states and the handle stay as they were at the draw.
    auto key_for = [&](uint32_t constant) {
        std::memcpy(rs, d3d8_render_states(), sizeof rs);
        rs[235] = constant;
        CombinerKey k;
        combiner_build_key(0x00333301u, rs, &k);
        return k;
    };
    // 128 different keys in a row fill the cache and push out what was there before.
    for (uint32_t i = 0; i < 128; ++i) {
        set(235, 0xFF000000u | i);
        draw(0xFFFFFFFFu);
    }
    // Key 0 bound again: key 1 is now the oldest.
    set(235, 0xFF000000u);
    draw(0xFFFFFFFFu);
    ASSERT_GE(combiner_slot_of(key_for(0xFF000001u)), 0);
    // Asking for a slot must not count as a use: if it did, key 1 would no longer be the oldest
    // and the eviction below would hit key 2.
    const int slot_of_1 = combiner_slot_of(key_for(0xFF000001u));
    set(235, 0xFF0000AAu);  // the 129th key
    draw(0xFFFFFFFFu);
    EXPECT_EQ(combiner_slot_of(key_for(0xFF000001u)), -1);
    // The new key takes over the slot of the one it pushed out.
    EXPECT_EQ(combiner_slot_of(key_for(0xFF0000AAu)), slot_of_1);
    EXPECT_GE(combiner_slot_of(key_for(0xFF000000u)), 0);
    EXPECT_GE(combiner_slot_of(key_for(0xFF000002u)), 0);
}

TEST_F(CombinerDrawTest, EveryRegisterMappingAndOperationCompiles) {
    const CombinerKey k = every_feature_key();
    testing::internal::CaptureStderr();
    // Goes through the device's own shader compiler, unlike the glslang check, and looks for a
    // failure in the log as well as in the returned pointer.
    EXPECT_NE(combiner_lookup(k), nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, testing::Not(HasSubstr("compile failed"))) << log;
}

TEST_F(CombinerDrawTest, HandleZeroKeepsTheFixedFunctionShader) {
    // A program set and then cleared: the fixed-function stages draw the texture again.
    set(208, input_word(input_byte(0, 0, 6), 0, input_byte(0, 0, 6), input_byte(0, 0, 6)));  // black
    dev->table->SetPixelShader(dev, 0x00333301u);
    D3D8Texture* t = texture32(2, 2, std::vector<uint32_t>(4, 0xFF3366CCu));
    clear(0xFF000000u);
    draw_movie_quad(t, 1.0f, 1.0f);
    present();
    // The combiner program ignores the bound texture. Alpha is masked out because the test does
    // not set the state that supplies it.
    EXPECT_EQ(pixel(5, 5) & 0xFFFFFF, 0u);
    dev->table->SetPixelShader(dev, 0);
    draw_movie_quad(t, 1.0f, 1.0f);
    present();
    EXPECT_EQ(pixel(5, 5), 0xFF3366CCu);
    texture_table(t)->base.Release(t);
}

}  // namespace
