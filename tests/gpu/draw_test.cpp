#include <cmath>
#include <vector>

#include "tests/gpu/gpu_fixture.h"
#include "tests/support/log_capture.h"

namespace {

// Records what each draw saw: the index list and attribute 0 of every vertex.
struct DrawLog {
    static inline std::vector<std::vector<uint32_t>> indices;
    static inline std::vector<std::vector<Float4>> positions;
    static void record() {
        const Nv2aMethodState& s = nv2a_state();
        indices.emplace_back(s.index_list, s.index_list + s.index_count);
        std::vector<Float4> pos;
        for (uint32_t i = 0; i < s.index_count; ++i) {
            Float4 p;
            fetch_attr(s.arrays[0], s.index_list[i], &p);
            pos.push_back(p);
        }
        positions.push_back(pos);
    }
};

class DrawTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        DrawLog::indices.clear();
        DrawLog::positions.clear();
        nv2a_set_draw_dispatch(&DrawLog::record);
    }
    void TearDown() override {
        nv2a_set_draw_dispatch(nullptr);
        GpuTest::TearDown();
    }
    static void exec(uint32_t method, uint32_t param) { nv2a_exec_method(0, method, param); }
};

TEST_F(DrawTest, IndexGatheringAndDraw) {
    exec(0x1800, 0x00050004);  // outside a begin/end pair: ignored
    exec(0x17FC, 5);
    exec(0x1800, 0x00050004);
    exec(0x1808, 0x12345);
    exec(0x1810, 0x02000010);
    exec(0x17FC, 0);
    ASSERT_EQ(DrawLog::indices.size(), 1u);
    EXPECT_EQ(DrawLog::indices[0], (std::vector<uint32_t>{4, 5, 0x12345, 16, 17, 18}));
    EXPECT_EQ(nv2a_state().primitive, 0u);
    EXPECT_EQ(nv2a_state().draws, 1u);
    EXPECT_EQ(nv2a_state().indices, 6u);
}

TEST_F(DrawTest, IndexListStopsGrowingWhenFull) {
    exec(0x17FC, 5);
    for (uint32_t i = 0; i < 300; ++i) exec(0x1810, 0xFF000000u | (i * 256));  // 256 indices each
    exec(0x1800, 0x00010000);
    EXPECT_EQ(nv2a_state().index_count, kNv2aListMax);
    EXPECT_EQ(nv2a_state().index_list[kNv2aListMax - 1], kNv2aListMax - 1);
}

TEST_F(DrawTest, FetchEveryAttributeType) {
    struct Case {
        const char* name;
        uint32_t type, size;
        std::vector<uint8_t> bytes;
        Float4 expect;
    };
    auto le16 = [](int16_t a, int16_t b) {
        return std::vector<uint8_t>{uint8_t(a), uint8_t(uint16_t(a) >> 8), uint8_t(b), uint8_t(uint16_t(b) >> 8)};
    };
    std::vector<uint8_t> floats(12);
    const float fv[3] = {1.5f, -2.0f, 8.0f};
    std::memcpy(floats.data(), fv, 12);
    const Case cases[] = {
        {"d3dcolor", 0, 4, {0x11, 0x22, 0x33, 0x44}, {0x33 / 255.f, 0x22 / 255.f, 0x11 / 255.f, 0x44 / 255.f}},
        {"d3dcolor size 1 still reads four", 0, 1, {0x11, 0x22, 0x33, 0x44},
         {0x33 / 255.f, 0x22 / 255.f, 0x11 / 255.f, 0x44 / 255.f}},
        {"s16 normalised", 1, 2, le16(32767, -32767), {1.0f, -1.0f, 0, 1}},
        {"float3", 2, 3, floats, {1.5f, -2.0f, 8.0f, 1}},
        {"ubyte", 4, 3, {0, 255, 51, 9}, {0, 1.0f, 0.2f, 1}},
        {"s16 raw", 5, 2, le16(-300, 7), {-300.0f, 7.0f, 0, 1}},
        {"packed 11:11:10", 6, 1, {0x01, 0x04, 0xC0, 0x7F}, {-1.0f, 0.0f, 1.0f, 1.0f}},
    };
    const GuestVa base = 0x80100000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_guest_clear(base, 64);
        guest_write(base + 16, c.bytes.data(), c.bytes.size());
        const VertexArray a{base, c.type, c.size, 16};
        Float4 out;
        ASSERT_EQ(fetch_attr(a, 1, &out), 1);
        EXPECT_NEAR(out.x, c.expect.x, 1e-6);
        EXPECT_NEAR(out.y, c.expect.y, 1e-6);
        EXPECT_NEAR(out.z, c.expect.z, 1e-6);
        EXPECT_NEAR(out.w, c.expect.w, 1e-6);
    }
}

TEST_F(DrawTest, FetchFailuresLeaveTheDefault) {
    const VertexArray bad[] = {
        {0, 2, 3, 12},           // array at guest address 0
        {0x80100000, 3, 3, 12},  // unlisted type
        {0x80100000, 2, 0, 12},  // size 0
        {0x80100000, 2, 3, 0},   // stride 0
        {0x03FFFFF8, 2, 3, 12},  // the last component would be past RAM
        {0x83FFFFF8, 2, 3, 12},  // the last component would be past the contiguous window
        {0x40000000, 2, 1, 4},   // not guest memory at all
    };
    log_capture_begin();
    for (const VertexArray& a : bad) {
        SCOPED_TRACE(a.offset);
        Float4 out{9, 9, 9, 9};
        EXPECT_EQ(fetch_attr(a, 0, &out), 0);
        EXPECT_EQ(out.x, 0.0f);
        EXPECT_EQ(out.w, 1.0f);
    }
    // The arrays reaching outside guest memory are reported once per run, the first by address.
    EXPECT_EQ(log_capture_texts(),
              "vertex array at 0x03FFFFF8 (stride 12) reaches outside guest memory at vertex 0; its draws "
              "are skipped (reported once)\n");
    Float4 out;
    EXPECT_EQ(fetch_attr({0x03FFFFF4, 2, 3, 12}, 0, &out), 1);  // ends exactly at the end of RAM
}

TEST_F(DrawTest, InlineFetchIsBoundedByTheBytesTheAttributeReads) {
    Nv2aMethodState& s = nv2a_state();
    s.inline_source = true;
    s.inline_word_count = 4;  // 16 bytes
    Float4 out;
    EXPECT_EQ(fetch_attr({0, 2, 4, 16}, 0, &out), 1);
    // A float4 starting at byte 4 would read bytes 4..19: past the gathered words.
    EXPECT_EQ(fetch_attr({4, 2, 4, 16}, 0, &out), 0);
    EXPECT_EQ(fetch_attr({4, 2, 3, 16}, 0, &out), 1);
    // The last words of the host array are never read past.
    s.inline_word_count = kNv2aListMax;
    EXPECT_EQ(fetch_attr({4 * kNv2aListMax - 8, 2, 4, 16}, 0, &out), 0);
    s.inline_source = false;
}

TEST_F(DrawTest, InlineArrayNeedsThreeVertices) {
    exec(0x1760, 0x0C32);  // array 0: float3, stride 12
    exec(0x1768, 0x0C32);  // array 2: float3
    for (uint32_t words : {17u, 18u}) {
        SCOPED_TRACE(words);
        DrawLog::positions.clear();
        exec(0x17FC, 6);
        for (uint32_t i = 0; i < words; ++i) exec(0x1818, f32_bits(static_cast<float>(i)));
        exec(0x17FC, 0);
        if (words == 17) {
            EXPECT_TRUE(DrawLog::positions.empty());
        } else {
            ASSERT_EQ(DrawLog::positions.size(), 1u);
            ASSERT_EQ(DrawLog::positions[0].size(), 3u);
            EXPECT_EQ(DrawLog::positions[0][2].x, 12.0f);  // vertex 2 starts at word 12
            EXPECT_EQ(DrawLog::positions[0][2].z, 14.0f);
        }
    }
    // The array records are restored after the draw.
    EXPECT_EQ(nv2a_state().arrays[0].stride, 12u);
    EXPECT_EQ(nv2a_state().arrays[0].offset, 0u);
    EXPECT_FALSE(nv2a_state().inline_source);
}

TEST_F(DrawTest, ImmediateVerticesDrawFromTheInlineWords) {
    // Two vertices, then end: nothing is drawn and the next begin starts clean.
    exec(0x17FC, 5);
    for (int v = 0; v < 2; ++v) {
        exec(0x1500, f32_bits(1.0f));
        exec(0x1504, f32_bits(2.0f));
        exec(0x1508, f32_bits(3.0f));
    }
    exec(0x17FC, 0);
    EXPECT_TRUE(DrawLog::positions.empty());
    exec(0x17FC, 5);
    EXPECT_EQ(nv2a_state().inline_vertex_count, 0u);
    // Three vertices through three different immediate forms.
    exec(0x1940, 0xFF0000FF);  // attribute 0 as bytes: emits (1, 0, 0, 1)
    exec(0x1900, 0x0002FFFF);  // attribute 0 as two shorts: emits (-1, 2, 0, 1)
    exec(0x1A00, f32_bits(5.0f));
    exec(0x1A04, f32_bits(6.0f));
    exec(0x1A08, f32_bits(7.0f));
    exec(0x1A0C, f32_bits(1.0f));  // w emits (5, 6, 7, 1)
    exec(0x17FC, 0);
    ASSERT_EQ(DrawLog::positions.size(), 1u);
    const auto& p = DrawLog::positions[0];
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].x, 1.0f);
    EXPECT_EQ(p[0].w, 1.0f);
    EXPECT_EQ(p[1].x, -1.0f);
    EXPECT_EQ(p[1].y, 2.0f);
    EXPECT_EQ(p[2].z, 7.0f);
    EXPECT_EQ(nv2a_state().draws_with_coords, 1u);
    EXPECT_EQ(nv2a_state().max_x, 1.0f);
}

TEST_F(DrawTest, ImmediateVerticesBeyond1024AreDropped) {
    exec(0x17FC, 1);
    for (int v = 0; v < 1100; ++v) exec(0x1940, 0xFFFFFFFF);
    EXPECT_EQ(nv2a_state().inline_vertex_count, 1024u);
    exec(0x17FC, 0);
    ASSERT_EQ(DrawLog::indices.size(), 1u);
    EXPECT_EQ(DrawLog::indices[0].size(), 1024u);
}

TEST_F(DrawTest, TexcoordZeroScalesForNormalisedFormats) {
    const GuestVa base = 0x80200000;
    const float uv[2] = {0.5f, 0.25f};
    guest_write(base, uv, 8);
    exec(0x1744, 0x80200000);  // array 9 offset
    exec(0x1784, 0x0822);      // float2, stride 8
    float u, v;
    exec(0x1B04, (0x12 << 8));  // linear: texel coordinates as fetched
    ASSERT_EQ(nv2a_fetch_texcoord0(0, &u, &v), 1);
    EXPECT_EQ(u, 0.5f);
    exec(0x1B04, (0x06 << 8) | (7u << 20) | (6u << 24));  // swizzled 128 x 64
    nv2a_fetch_texcoord0(0, &u, &v);
    EXPECT_EQ(u, 64.0f);
    EXPECT_EQ(v, 16.0f);
}

}  // namespace
