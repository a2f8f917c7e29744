/*
 * Feeds single methods to nv2a_exec_method and checks what each leaves behind: decoded fields in
 * nv2a_state(), the raw word in nv2a_shadow(), records of unhandled methods, guest memory, or the
 * host depth and stencil buffers. The state is shared and persists from one method to the next, so
 * the order of calls inside a test matters. Parameters such as load slots, the clip and the clear
 * value go in before the method that uses them. Tests that write to guest memory set up the
 * pointers or claim the contiguous block first.
 */
#include <algorithm>
#include <cstring>
#include <functional>

#include "host/core/contig_arena.h"
#include "tests/gpu/gpu_fixture.h"
#include "tests/support/switches.h"

namespace {

class ExecutorTest : public GpuTest {
protected:
    // The subchannel moves to the end so that it can default to 0, while nv2a_exec_method takes it
    // first.
    static void exec(uint32_t method, uint32_t param, uint32_t sub = 0) { nv2a_exec_method(sub, method, param); }
    static Nv2aMethodState& st() { return nv2a_state(); }
    // The index has one entry per method word, so 0x1D70 looks at entry 0x75C. An entry holds the
    // record's position plus one, which leaves 0 free to mean that the method was never recorded;
    // the caller then gets null.
    static const UnhandledMethod* unhandled(uint32_t method) {
        const uint16_t idx = st().unhandled_index[(method >> 2) & 0x7FF];
        return idx ? &st().unhandled[idx - 1] : nullptr;
    }
};

TEST_F(ExecutorTest, FirstMethodAppliesDefaultsEvenWhenShadowOnly) {
    exec(0x0104, 1);  // SET_WARNING_ENABLE: shadow only
    const Nv2aMethodState& s = st();
    EXPECT_TRUE(s.defaults_applied);
    EXPECT_EQ(s.color_mask, 0x01010101u);
    EXPECT_EQ(nv2a_shadow(0x0364), 0x207u);
    EXPECT_EQ(nv2a_shadow(0x036C), 255u);
    EXPECT_EQ(nv2a_shadow(0x0360), 255u);
    EXPECT_EQ(nv2a_shadow(0x0378), 0x1E00u);
    EXPECT_EQ(s.immediate[7].w, 1.0f);
    EXPECT_EQ(s.aa_x, 1.0f);
    EXPECT_EQ(s.min_x, 1e30f);
    // Applying the defaults must not swallow the method that triggered them: its own parameter is
    // still in the shadow.
    EXPECT_EQ(nv2a_shadow(0x0104), 1u);
}

class FenceTest : public ExecutorTest {
    // The GPU derives its choices from the switches at first use, so the switch is set in this
    // hook, before a test body sends its first method.
    void environment() override {
        ExecutorTest::environment();
        switch_set("ZUZAZE_FENCE_EXEC", "1");
    }
};

TEST_F(FenceTest, SemaphoreReleaseWritesTheFenceWordWithoutDefaults) {
    // Device object at 0x300000 whose completion pointer (+0x34) names a contiguous word.
    store32(0x201480, 0x300000);
    // The release follows a chain: the word at 0x201480 gives the device 0x300000, and the word at
    // 0x300034 gives the fence address 0x80400000.
    store32(0x300000 + 0x34, 0x80400000);
    store32(0x80400000, 0);
    // Registration may print to stderr; capturing and discarding the text keeps it out of the test
    // output.
    testing::internal::CaptureStderr();
    ASSERT_EQ(fence_mirror_register(0x201480, 0x30, 0x34), 0);
    testing::internal::GetCapturedStderr();
    exec(0x1D70, 0x1234);
    EXPECT_EQ(load32(0x80400000), 0x1234u);
    // Unlike the shadow-only method in the first test, a release handled as a fence leaves the
    // defaults unapplied, so it must be dealt with ahead of that step.
    EXPECT_FALSE(st().defaults_applied);
    EXPECT_EQ(st().unhandled_total, 0u);
}

// The setup matches the fence test except for the switch. The registration alone must not make the
// release write: the fence word stays 0 and the parameter ends up in the unhandled record instead.
TEST_F(ExecutorTest, SemaphoreReleaseWithoutFenceExecIsUnhandled) {
    store32(0x201480, 0x300000);
    store32(0x300000 + 0x34, 0x80400000);
    store32(0x80400000, 0);
    testing::internal::CaptureStderr();
    fence_mirror_register(0x201480, 0x30, 0x34);
    testing::internal::GetCapturedStderr();
    exec(0x1D70, 0x1234);
    EXPECT_EQ(load32(0x80400000), 0u);
    ASSERT_NE(unhandled(0x1D70), nullptr);
    EXPECT_EQ(unhandled(0x1D70)->last, 0x1234u);
}

TEST_F(ExecutorTest, MethodTableStoresIntoItsFields) {
    struct Case {
        uint32_t method, param;
        // A callable and not a value, because the table is built before any of the methods run;
        // the field has to be read after its own method.
        std::function<uint32_t()> field;
    };
    Nv2aMethodState& s = st();
    // The transform constants are compared as raw words, so 0x3F800000 is expected back as that
    // bit pattern and not as 1.0.
    const Case cases[] = {
        {0x020C, 0xABCD1280, [&] { return s.color_pitch; }},
        {0x0210, 0x00100000, [&] { return s.color_offset; }},
        {0x0214, 0x00200000, [&] { return s.zeta_offset; }},
        {0x0264, 7, [&] { return s.combiner.w[9]; }},
        {0x0288, 8, [&] { return s.combiner.w[48]; }},
        {0x02A8, 0xFF00FF00, [&] { return s.fog_colour; }},
        {0x0304, 1, [&] { return s.blend_enable; }},
        {0x0340, 0x80, [&] { return s.alpha_ref; }},
        {0x0358, 0x01000001, [&] { return s.color_mask; }},
        {0x0A64, 9, [&] { return s.combiner.w[33]; }},
        {0x0A9C, 10, [&] { return s.combiner.w[47]; }},
        {0x0AA4, 11, [&] { return s.combiner.w[25]; }},
        {0x0ADC, 12, [&] { return s.combiner.w[7]; }},
        {0x1E24, 13, [&] { return s.combiner.w[51]; }},
        {0x1E44, 14, [&] { return s.combiner.w[17]; }},
        {0x1E60, 3, [&] { return s.combiner.w[52]; }},
        {0x1E70, 15, [&] { return s.combiner.w[53]; }},
        {0x1E94, 2, [&] { return s.transform_mode; }},
        {0x1D8C, 0xFFFFFF00, [&] { return s.zeta_clear; }},
        {0x1D90, 0xFF112233, [&] { return s.color_clear; }},
        {0x17CC, 1, [&] { return s.pass_count_enable; }},
        {0x09D4, 0x3F800000, [&] { return s.constants[57][1]; }},
        {0x0A28, 0x40000000, [&] { return s.constants[59][2]; }},
        {0x0A5C, 0x40400000, [&] { return s.constants[56][3]; }},
        {0x0AF0, 0x40800000, [&] { return s.constants[58][0]; }},
        {0x1724, 0x00123400, [&] { return s.arrays[1].offset; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        exec(c.method, c.param);
        // Only the pitch method stores less than its parameter: 0xABCD1280 leaves 0x1280 in
        // color_pitch, while the shadow keeps the full word.
        const uint32_t expect = c.method == 0x020C ? (c.param & 0xFFFF) : c.param;
        EXPECT_EQ(c.field(), expect);
        EXPECT_EQ(nv2a_shadow(c.method), c.param);
    }
    EXPECT_TRUE(s.combiners_configured);
    EXPECT_EQ(s.unhandled_total, 0u);
    // Composite elements are held as floats, unlike the constants above. 0x068C is 12 bytes past
    // 0x0680, hence element 3.
    exec(0x068C, 0x3F800000);
    EXPECT_EQ(s.composite[3], 1.0f);
    EXPECT_EQ(s.composite_loaded, 1u);
    exec(0x09C4, 0x3F000000);
    EXPECT_EQ(s.fog_param1, 0.5f);
}

TEST_F(ExecutorTest, SurfaceGeometryFollowsTheAntiAliasingMode) {
    // The low half of each clip word is the origin and the high half the size, here x 8 with width
    // 640.
    exec(0x0200, (640u << 16) | 8);
    exec(0x0204, (480u << 16) | 4);
    // The clip words came in before the mode, so this write has to rescale them: 8 becomes 16 and
    // 640 becomes 1280.
    exec(0x0208, 0x2005);  // anti-aliasing field 2: doubled both ways
    const Nv2aMethodState& s = st();
    EXPECT_EQ(s.clip_x, 16u);
    EXPECT_EQ(s.clip_width, 1280u);
    EXPECT_EQ(s.clip_y, 8u);
    EXPECT_EQ(s.clip_height, 960u);
    EXPECT_EQ(s.aa_y, 2.0f);
    // Mode 1 doubles x only. The scale is applied to the words as sent, not to the earlier result,
    // so the width is 1280 again and not 2560, and the height drops from 960 to 480.
    exec(0x0208, 0x1003);
    EXPECT_EQ(s.clip_width, 1280u);
    EXPECT_EQ(s.clip_height, 480u);
    EXPECT_EQ(surface_bytes_per_pixel(), 2u);
}

TEST_F(ExecutorTest, VertexArrayFormatFields) {
    exec(0x1768, 0xFF72);  // array 2: type 2, size 7 (meaning 3), stride 255
    EXPECT_EQ(st().arrays[2].type, 2u);
    EXPECT_EQ(st().arrays[2].size, 3u);
    EXPECT_EQ(st().arrays[2].stride, 255u);
    // The word splits into type 5, size 4 and stride 0x23; bit 16, the leading 1, falls outside
    // the stride.
    exec(0x1768, 0x12345);  // stride bits above 15 are not part of the field
    EXPECT_EQ(st().arrays[2].stride, 0x23u);
}

// With modulo 3 the write index runs 1, 2, 0, 1, while flip_count goes on to 4 without wrapping.
TEST_F(ExecutorTest, FlipIncrementCyclesThroughTheModulo) {
    exec(0x0128, 3);
    uint32_t seen[4];
    for (uint32_t& w : seen) {
        exec(0x012C, 0);
        w = st().flip_write;
    }
    EXPECT_EQ(seen[0], 1u);
    EXPECT_EQ(seen[1], 2u);
    EXPECT_EQ(seen[2], 0u);
    EXPECT_EQ(seen[3], 1u);
    EXPECT_EQ(st().flip_count, 4u);
}

TEST_F(ExecutorTest, TextureStageValidity) {
    struct Case {
        uint32_t format_word, pitch_word, rect;
        uint32_t valid, width, height;
    };
    // Linear formats take their size from the rectangle word, 0x0040 by 0x0040 here, and need a
    // pitch to be valid; the size is decoded even when the stage is invalid. The other formats
    // take powers of two from the format word: exponents 6 and 5 give 64 by 32.
    const Case cases[] = {
        {0x12 << 8, 0, 0x00400040, 0, 64, 64},                      // linear, pitch 0
        {0x12 << 8, 256u << 16, 0x00400040, 1, 64, 64},             // linear with a pitch
        {(0x0C << 8) | (6u << 20) | (5u << 24), 0, 0, 1, 64, 32},   // DXT1: size from the format word
        {(0x06 << 8) | (3u << 20) | (3u << 24), 0, 0, 1, 8, 8},     // swizzled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format_word);
        // A case with no rectangle sends none, so without the reset it would run with the
        // rectangle of an earlier case.
        nv2a_state_reset();
        exec(0x1B40, 0x00100000);  // stage 1 offset
        exec(0x1B44, c.format_word);
        if (c.rect) exec(0x1B5C, c.rect);
        exec(0x1B50, c.pitch_word);
        const TextureStageState& t = st().tex[1];
        EXPECT_EQ(t.valid, c.valid);
        EXPECT_EQ(t.width, c.width);
        EXPECT_EQ(t.height, c.height);
    }
    // The low byte is the u wrap and the next byte the v wrap. In the palette word below, the low
    // digit is dropped from the address.
    exec(0x1B48, 0x0302);
    exec(0x1B60, 0x12345);
    EXPECT_EQ(st().tex[1].wrap_u, 2u);
    EXPECT_EQ(st().tex[1].wrap_v, 3u);
    EXPECT_EQ(st().tex[1].palette, 0x12340u);
}

TEST_F(ExecutorTest, ReportWritesSixteenBytesAtTheTranslatedAddress) {
    contig_claim(0x80200000, 16);  // the report lies in a contiguous block: physical 0x200000 -> window
    exec(0x17C8, 0);
    st().report_value = 77;
    // All ones beforehand, so the zero expected in the last word proves that the report wrote it.
    store64(0x80200000, ~0ull);
    store64(0x80200008, ~0ull);
    exec(0x17D0, 0x200000);
    exec(0x17D0, 0x200000);
    // Both reports go to the same address, so these are the second one's values, and
    // report_counter has counted both.
    EXPECT_EQ(load64(0x80200000), 1000u);
    EXPECT_EQ(load32(0x80200008), 77u);
    EXPECT_EQ(load32(0x8020000C), 0u);
    EXPECT_EQ(st().report_counter, 2u);
}

TEST_F(ExecutorTest, OtherSubchannelsAreUnhandledAndLeaveTheShadow) {
    exec(0x0304, 5, 3);
    // The same method number on subchannel 0 would set blend_enable, so the subchannel has to be
    // checked before the shadow is written.
    EXPECT_EQ(nv2a_shadow(0x0304), 0u);
    EXPECT_EQ(st().blend_enable, 0u);
    ASSERT_NE(unhandled(0x0304), nullptr);
    EXPECT_EQ(unhandled(0x0304)->count, 1u);
    // Subchannel 5 method 0310 reaches the PGRAPH register in the DMA walk mode.
    exec(0x0310, 0xABC, 5);
    EXPECT_EQ(nv2a_reg_load(nv2a::kPgraphFenceCopy), 0xABCu);
}

TEST_F(ExecutorTest, VertexProgramUploadsAndLimits) {
    exec(0x1E9C, 135);
    // The eight words fill two slots. Words 100 to 103 land in slot 135, the last one; the next
    // four are dropped, yet the load slot still advances to 137.
    for (uint32_t i = 0; i < 8; ++i) exec(0x0B00 + 4 * (i & 3), 100 + i);  // slot 135, then dropped
    EXPECT_EQ(st().program[135][3], 103u);
    EXPECT_EQ(st().program_load_slot, 137u);
    exec(0x1EA4, 191);
    // 191 is the last constant. The second group of four must neither wrap nor overwrite it, so
    // 200 to 203 remain.
    for (uint32_t i = 0; i < 8; ++i) exec(0x0B80 + 4 * (i & 3), 200 + i);
    EXPECT_EQ(st().constants[191][0], 200u);
    EXPECT_EQ(st().constants[191][3], 203u);
}

TEST_F(ExecutorTest, AddressTranslation) {
    // Only a claimed block is mapped into the window: 0x80010 lies in the page at physical 0x80000
    // and gains 0x80000000, while the unclaimed 0x1000000 comes back unchanged.
    contig_claim(0x80080000, 0x1000);
    GpuGuestLayout& l = gpu_guest_layout();
    l.stack_start = 0x3F00000;
    l.stack_end = 0x4000000;
    EXPECT_EQ(nv2a_translate_address(0x80010), 0x80080010u);  // a page of the contiguous arena
    // The kernel hands a stack address out as itself, so it names the stack in RAM (it used to
    // be moved into the contiguous window).
    EXPECT_EQ(nv2a_translate_address(0x3F00010), 0x3F00010u);
    EXPECT_EQ(nv2a_translate_address(0x1000000), 0x1000000u);  // above the arena's high water
}

// The host depth and stencil buffers are filled whole, beyond the clear rectangle and the
// surface, for both depth formats.
TEST_F(ExecutorTest, ADepthClearFillsTheWholeDepthAndStencilBuffers) {
    // Static, so that the captureless lambdas below can name the buffers.
    static float* depth = new float[kDepthBufferEntries];
    static uint8_t* stencil = new uint8_t[kDepthBufferEntries];
    nv2a_set_depth_buffer_source([](int) { return depth; });
    nv2a_set_stencil_buffer_source([](int) { return stencil; });
    struct Case {
        const char* what;
        uint32_t width, height, format, zeta_clear, method;
        float depth;
        // In the 24-bit format the clear value is depth above an 8-bit stencil: 0x123456A5 gives
        // 0x123456 and 0xA5. The 16-bit format uses the low half, 0x1234. Method bit 0 clears
        // depth and bit 1 stencil. The depths are whole numbers below 2^24, which a float holds
        // exactly, so the check can compare for equality.
        int stencil;  // -1: left as it was
    } cases[] = {
        {"24-bit depth", 640, 480, 0x20, 0x80000000, 1, 8388608.0f, -1},
        {"24-bit depth and stencil", 640, 480, 0x20, 0x123456A5, 3, float(0x123456), 0xA5},
        {"16-bit depth, which has no stencil", 640, 480, 0x10, 0xABCD1234, 3, float(0x1234), -1},
        // A surface whose rows end off the 16-byte grid of the buffer's rows.
        {"an odd-sized surface", 643, 481, 0x20, 0x00000100 | 0x5A, 3, 1.0f, 0x5A},
        {"a surface as large as the buffer", 1280, 1024, 0x20, 0xFFFFFF00, 3, float(0xFFFFFF), 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No case expects -7 or, for a cleared stencil, 0x3C, so an entry that the clear missed
        // stands out.
        std::fill(depth, depth + kDepthBufferEntries, -7.0f);
        std::memset(stencil, 0x3C, kDepthBufferEntries);
        exec(0x0200, c.width << 16);  // a linear surface with a clip of its size
        exec(0x0204, c.height << 16);
        exec(0x0208, c.format);
        exec(0x1D98, 5u | 5u << 16);  // a one-pixel clear rectangle, which changes nothing
        exec(0x1D9C, 5u | 5u << 16);
        exec(0x1D8C, c.zeta_clear);
        // This method performs the clear, so the clip, format and clear value must already be in
        // place.
        exec(0x1D94, c.method);
        // Every entry, inside the surface and out: the first one that differs names the place.
        const uint8_t want_stencil = c.stencil < 0 ? 0x3C : uint8_t(c.stencil);
        uint32_t wrong_depth = 0, wrong_stencil = 0, first_depth = 0, first_stencil = 0;
        for (uint32_t i = 0; i < kDepthBufferEntries; ++i) {
            // The post-increment counts each mismatch but stores the index of the first one only,
            // giving one message per buffer instead of one per entry.
            if (depth[i] != c.depth && !wrong_depth++) first_depth = i;
            if (stencil[i] != want_stencil && !wrong_stencil++) first_stencil = i;
        }
        EXPECT_EQ(wrong_depth, 0u) << "first at (" << first_depth % kDepthBufferStride << ", "
                                   << first_depth / kDepthBufferStride << ")";
        EXPECT_EQ(wrong_stencil, 0u) << "first at (" << first_stencil % kDepthBufferStride << ", "
                                     << first_stencil / kDepthBufferStride << ")";
    }
    // The sources are global to the GPU, so they are taken back before another test can reach
    // these buffers.
    nv2a_set_depth_buffer_source(nullptr);
    nv2a_set_stencil_buffer_source(nullptr);
}

}  // namespace
