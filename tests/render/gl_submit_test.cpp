// Draw submission: clears, state caches, the vertex ring, and what the software rasteriser
// does not do (culling, front faces, stencil) against simple expected pictures.
#include <cstring>

#include "host/render/d3d11_internal.h"
#include "tests/render/gl_fixture.h"

namespace {

// Draws small pictures through the backend and compares them with words read from guest memory. A
// drawing test takes an 8 x 8 target, starts from raster(), changes the fields it is about,
// clears, draws, and calls rt_readback_all before it looks at guest pixels. Depth and stencil are
// read from the host texture instead, so they need no readback. The blend cache and vertex ring
// tests draw nothing: they call d3d11_device_init themselves and then watch offsets, counters and
// cached descriptions.
class SubmitTest : public GlBackendTest {
protected:
    // One character per pixel of the 8 x 8 target: '#' where the colour is `c`.
    static std::string picture(uint32_t c) {
        std::string out;
        for (uint32_t y = 0; y < 8; ++y) {
            for (uint32_t x = 0; x < 8; ++x) out += word(x, y, 8) == c ? '#' : '.';
            out += '\n';
        }
        return out;
    }
    // The depth-stencil words of the entry, in the device's D24S8 layout.
    static std::vector<uint32_t> depth_words(RenderTargetEntry* e) {
        return texture_words(e->depth, gfx::FORMAT_D24_UNORM_S8_UINT);
    }
};

TEST_F(SubmitTest, ColourClearsTakeAllFourChannelsWhicheverBitIsSet) {
    const RenderTargetState t = target(8, 8);
    // 0x10 is one of the four colour bits in 0xF0. The four bytes of the colour differ, so a
    // channel left out or swapped would show in the word.
    d3d11_clear(t, raster(), 0x10, 0x11223344, 0);
    rt_readback_all();
    EXPECT_EQ(word(7, 7, 8), 0x11223344u);
}

TEST_F(SubmitTest, DepthStencilClears) {
    RenderTargetState t = target(8, 8);
    // The clear value holds depth in its upper 24 bits and stencil in the low 8, while the host
    // word has stencil on top. 0x0000005A is therefore depth 0 with stencil 0x5A and reads back as
    // 0x5A000000.
    d3d11_clear(t, raster(), 0x03, 0, 0xFFFFFF00u);
    RenderTargetEntry* e = rt_lookup(t);
    EXPECT_EQ(depth_words(e)[0], 0x00FFFFFFu);  // depth 1.0, stencil 0
    d3d11_clear(t, raster(), 0x03, 0, 0x0000005Au);
    EXPECT_EQ(depth_words(e)[63], 0x5A000000u);
    // A 16-bit depth surface: the low 16 bits over 65535, stencil left alone.
    t.zeta_format = 1;
    // 0xFFFF / 65535 is depth 1.0, and the 0xABCD above it must be ignored. The 0x5A still comes
    // from the clear before, though mask 0x03 asks for stencil too. Reading through `e` also
    // requires that the change of format keeps the same entry.
    d3d11_clear(t, raster(), 0x03, 0, 0xABCDFFFFu);
    EXPECT_EQ(depth_words(e)[9], 0x5AFFFFFFu);
}

TEST_F(SubmitTest, BlendFactorComesFromTheBlendColour) {
    const RenderTargetState t = target(8, 8);
    RenderRasterState r = raster();
    r.blend_enable = 1;
    r.blend_src = 0x8001;  // the blend factor itself
    r.blend_dst = 0;
    r.blend_colour = 0x80FF0000;
    d3d11_clear(t, r, 0xF0, 0xFF00FF00, 0);
    // White times the factor plus the green target times 0 leaves the factor itself, and alpha
    // 0x80 is 128 / 255 = 0.502.
    draw_batch(t, r, quad(0, 0, 8, 8, 0.5f, 0xFFFFFFFF));
    rt_readback_all();
    EXPECT_EQ(word(3, 3, 8), 0x80FF0000u);  // (1, 0, 0, 0.502)
    // Constant alpha (0x8003) is alpha in every channel.
    r.blend_src = 0x8003;
    // No clear is needed in between, because a destination factor of 0 drops the first picture.
    draw_batch(t, r, quad(0, 0, 8, 8, 0.5f, 0xFFFFFFFF));
    rt_readback_all();
    EXPECT_EQ(word(3, 3, 8), 0x80808080u);
}

TEST_F(SubmitTest, CullingAndFrontFaces) {
    const RenderTargetState t = target(8, 8);
    // Clockwise on the screen (y down), then counter-clockwise.
    const std::vector<BatchVertex> cw = {vertex(0, 0, 0.5f, 0xFFFF0000), vertex(8, 0, 0.5f, 0xFFFF0000), vertex(0, 8, 0.5f, 0xFFFF0000)};
    // The two triangles share the diagonal from (8, 0) to (0, 8) and do not overlap, so pixel (1,
    // 1) belongs to the clockwise one and (6, 6) to the other.
    const std::vector<BatchVertex> ccw = {vertex(8, 0, 0.5f, 0xFF00FF00), vertex(0, 8, 0.5f, 0xFF00FF00), vertex(8, 8, 0.5f, 0xFF00FF00)};
    struct Case {
        uint32_t enable, face, front;
        bool cw_drawn, ccw_drawn;
    };
    // Front 0x901 makes counter-clockwise the front, so culling 0x405 (back) drops the clockwise
    // triangle and 0x404 (front) drops the other. Front 0x900 swaps the roles, so the same 0x405
    // now drops the counter-clockwise one.
    const Case cases[] = {
        {0, 0x405, 0x901, true, true},   {1, 0x405, 0x901, false, true}, {1, 0x404, 0x901, true, false},
        {1, 0x408, 0x901, false, true},  // front and back culls back faces only
        {1, 0x405, 0x900, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enable << " " << std::hex << c.face << " " << c.front);
        RenderRasterState r = raster();
        r.cull_enable = c.enable;
        r.cull_face = c.face;
        r.front_face = c.front;
        // Cleared for each case, so a culled triangle leaves 0 and not the colour of the case
        // before.
        d3d11_clear(t, r, 0xF0, 0, 0);
        draw_batch(t, r, cw);
        draw_batch(t, r, ccw);
        rt_readback_all();
        EXPECT_EQ(word(1, 1, 8), c.cw_drawn ? 0xFFFF0000u : 0u);
        EXPECT_EQ(word(6, 6, 8), c.ccw_drawn ? 0xFF00FF00u : 0u);
    }
}

TEST_F(SubmitTest, StencilMarksAndTests) {
    const RenderTargetState t = target(8, 8);
    RenderRasterState r = raster();
    r.depth_address = 0x00800000;
    d3d11_clear(t, r, 0xF3, 0, 0xFFFFFF00u);
    r.stencil_enable = 1;
    r.stencil_func = 0x207;  // always, replace with 1
    r.stencil_ref = 1;
    r.stencil_pass = 0x1E01;
    // The marking quad writes no colour, so the picture can show only what the second quad draws.
    r.color_mask = 0;
    draw_batch(t, r, quad(0, 0, 4, 8, 0.5f, 0xFFFFFFFF));
    r.stencil_func = 0x202;  // equal to 1
    r.stencil_pass = 0x1E00;
    r.color_mask = 0x01010101;
    // This quad spans rows 2 to 5 over the full width, but stencil 1 exists only in columns 0 to
    // 3, which leaves a 4 x 4 block.
    draw_batch(t, r, quad(0, 2, 8, 6, 0.5f, 0xFF0000FF));
    rt_readback_all();
    EXPECT_EQ(picture(0xFF0000FF),
              "........\n"
              "........\n"
              "####....\n"
              "####....\n"
              "####....\n"
              "####....\n"
              "........\n"
              "........\n");
}

TEST_F(SubmitTest, DepthTestWithoutDepthSurfaceDrawsUntested) {
    const RenderTargetState t = target(8, 8);
    RenderRasterState r = raster();
    d3d11_clear(t, r, 0xF3, 0, 0);  // depth 0: any tested draw would fail
    r.depth_test_enable = 1;
    r.depth_func = 0x201;
    r.depth_address = 0;
    draw_batch(t, r, quad(0, 0, 8, 8, 0.5f, 0xFF123456));
    rt_readback_all();
    EXPECT_EQ(word(4, 4, 8), 0xFF123456u);
}

TEST_F(SubmitTest, BlendCacheReplacesEntriesInRotation) {
    d3d11_device_init();
    // 258 distinct blend states: source factor, destination factor and the write mask.
    const uint32_t factors[] = {0, 1, 0x300, 0x301, 0x302, 0x303, 0x304, 0x305, 0x306, 0x307, 0x308, 0x8001, 0x8002, 0x8003, 0x8004};
    std::vector<RenderRasterState> states;
    // The mask varies fastest, so neighbours differ in the mask alone: state 1 is state 0 with
    // alpha-only writes. States 256 and 257 both have source and destination factor 0x306, since
    // 256 / 2 = 128 = 8 * 15 + 8.
    for (uint32_t src : factors)
        for (uint32_t dst : factors)
            for (uint32_t mask : {0x01010101u, 0x01000000u})
                if (states.size() < 258) {
                    RenderRasterState r = raster();
                    r.blend_enable = 1;
                    r.blend_src = src;
                    r.blend_dst = dst;
                    r.color_mask = mask;
                    states.push_back(r);
                }
    for (uint32_t i = 0; i < 256; ++i) d3d11_blend_state_for(states[i]);
    EXPECT_EQ(d3d11_draw_probe().blend_filled, 256u);
    // A hit must not advance the rotation either, or state 256 would miss slot 0 below.
    EXPECT_EQ(d3d11_blend_state_for(states[0]), d3d11_blend_state_for(states[0]));  // a hit changes nothing
    d3d11_blend_state_for(states[256]);
    const gfx::BlendDesc* d = d3d11_draw_probe().blend_descs;
    EXPECT_EQ(d[0].rt[0].src, blend_factor_from_nv2a(states[256].blend_src));
    EXPECT_EQ(d[0].rt[0].dst, blend_factor_from_nv2a(states[256].blend_dst));
    EXPECT_EQ(d[1].rt[0].write_mask, gfx::WRITE_ALPHA);  // still the second state
    d3d11_blend_state_for(states[257]);
    EXPECT_EQ(d[1].rt[0].write_mask, states[257].color_mask == 0x01000000u ? gfx::WRITE_ALPHA : gfx::WRITE_ALL);
    // States 1 and 257 both write alpha only, so the mask cannot tell them apart. The destination
    // factor can: 0 before, 0x306 after.
    EXPECT_EQ(d[1].rt[0].dst, blend_factor_from_nv2a(states[257].blend_dst));
}

TEST_F(SubmitTest, VertexRingPlacement) {
    d3d11_device_init();
    std::vector<uint8_t> bytes(kVertexRingBytes, 0x5A);
    EXPECT_EQ(vb_ring_append(bytes.data(), 1000), 0u);
    EXPECT_EQ(vb_ring_append(bytes.data(), 500), 1000u);  // back to back
    EXPECT_EQ(d3d11_stats().vb_discard, 1u);
    EXPECT_EQ(d3d11_stats().vb_no_overwrite, 1u);
    // 1500 + 3998500 fills the ring up to offset 4000000, so the next 300000 bytes no longer fit
    // behind it.
    EXPECT_EQ(vb_ring_append(bytes.data(), 4000000 - 1500), 1500u);
    EXPECT_EQ(d3d11_draw_probe().ring_offset, 4000000u);
    EXPECT_EQ(vb_ring_append(bytes.data(), 300000), 0u);  // wraps with a discard
    EXPECT_EQ(d3d11_stats().vb_discard, 2u);
    // Exactly the ring's size fits.
    EXPECT_EQ(vb_ring_append(bytes.data(), kVertexRingBytes), 0u);
    EXPECT_EQ(d3d11_draw_probe().ring_offset, kVertexRingBytes);
}

TEST_F(SubmitTest, BatchLargerThanTheRingEndsTheProcess) {
    // The block runs in a child process, because the call ends the process. The device is
    // therefore started inside it.
    EXPECT_EXIT(
        {
            d3d11_device_init();
            std::vector<uint8_t> bytes(kVertexRingBytes + 1);
            vb_ring_append(bytes.data(), kVertexRingBytes + 1);
        },
        testing::ExitedWithCode(3), "\\[render\\] FATAL vertex batch larger than VB ring: status 8007000E");
}

TEST_F(SubmitTest, CombinerBatchesDraw) {
    const RenderTargetState t = target(8, 8);
    RenderRasterState r = raster();
    d3d11_clear(t, r, 0xF0, 0, 0);
    const auto v = quad(0, 0, 8, 8, 0.5f, 0xFFFFFFFF);
    CombinerState rc{};
    RenderBatch b{};
    // The batch holds plain pointers, so `v`, `r` and `rc` have to outlive the draw call.
    b.vertices = v.data();
    b.count = 6;
    b.raster = &r;
    b.combiners = &rc;
    d3d11_draw_batch(t, b);
    rt_readback_all();
    // No stages and no final combiner: spare 0, black with alpha 1.
    EXPECT_EQ(word(4, 4, 8), 0xFF000000u);
}

}  // namespace
