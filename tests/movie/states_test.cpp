// Pipeline state objects: value maps, descriptors from render and stage states, objects
// rebuilt only when their inputs change, samplers every draw.
#include "host/movie/d3d8_states.h"
#include "tests/movie/movie_fixture.h"

namespace {

using namespace movie;

// Each row sends one value through one map. Values outside a map's range fall to a fixed default:
// compare 0 and 9 give 4, stencil 0 and 9 give 1, factors 0 and 12 give 2, blend operation 6 gives
// 1. The alpha form swaps the colour factors 3, 4, 9 and 10 for 5, 6, 7 and 8, and leaves 5 as it
// is.
TEST(MovieStates, ValueMaps) {
    struct Case {
        uint32_t (*map)(uint32_t);
        uint32_t in, out;
    };
    const Case cases[] = {
        {compare_func_map, 0, 4}, {compare_func_map, 1, 1}, {compare_func_map, 8, 8}, {compare_func_map, 9, 4},
        {stencil_op_map, 0, 1},   {stencil_op_map, 8, 8},   {stencil_op_map, 9, 1},   {blend_factor_map, 0, 2},
        {blend_factor_map, 11, 11}, {blend_factor_map, 12, 2}, {blend_op_map, 5, 5},  {blend_op_map, 6, 1},
        {blend_alpha_form, 3, 5}, {blend_alpha_form, 4, 6}, {blend_alpha_form, 9, 7}, {blend_alpha_form, 10, 8},
        {blend_alpha_form, 5, 5},
    };
    for (const Case& c : cases) EXPECT_EQ(c.map(c.in), c.out) << c.in;
}

TEST(MovieStates, DescriptorsFromRenderStates) {
    uint32_t rs[256] = {};
    rs[27] = 1;
    rs[19] = 3;
    rs[20] = 12;
    rs[171] = 3;
    // Only the low bits of the mask count: 0x1F5 comes out as 5.
    rs[168] = 0x1F5;
    gfx::BlendDesc b = blend_desc_of(rs);
    EXPECT_EQ(b.rt[0].blend_enable, 1u);
    EXPECT_EQ(b.rt[0].src, 3u);
    EXPECT_EQ(b.rt[0].src_alpha, 5u);
    EXPECT_EQ(b.rt[0].dst, 2u);  // 12 (both source alpha) gives one
    EXPECT_EQ(b.rt[0].dst_alpha, 2u);
    EXPECT_EQ(b.rt[0].op, 3u);
    EXPECT_EQ(b.rt[0].op_alpha, 3u);
    EXPECT_EQ(b.rt[0].write_mask, 5u);
    rs[19] = 12;
    EXPECT_EQ(blend_desc_of(rs).rt[0].src, 2u);
    // 5 and 6 are already alpha factors, so the alpha pair takes them unchanged, unlike the 3
    // above, which became 5.
    rs[19] = 5;
    rs[20] = 6;
    b = blend_desc_of(rs);
    EXPECT_EQ(b.rt[0].src_alpha, 5u);
    EXPECT_EQ(b.rt[0].dst_alpha, 6u);

    // The values differ from state to state, so a swapped index shows up. Zero in 23 and 53 checks
    // the defaults (function 4, operation 1), and 0x1FF in 58 and 59 checks that the stencil masks
    // are cut to eight bits.
    rs[7] = 1;
    rs[14] = 0;
    rs[23] = 0;
    rs[52] = 1;
    rs[58] = 0x1FF;
    rs[59] = 0x1FF;
    rs[53] = 0;
    rs[54] = 3;
    rs[55] = 7;
    rs[56] = 6;
    const gfx::DepthStencilDesc ds = depth_stencil_desc_of(rs);
    EXPECT_EQ(ds.depth_enable, 1u);
    EXPECT_EQ(ds.depth_write_all, 0u);
    EXPECT_EQ(ds.depth_func, 4u);
    EXPECT_EQ(ds.stencil_read_mask, 0xFF);
    EXPECT_EQ(ds.stencil_write_mask, 0xFF);
    EXPECT_EQ(ds.front.fail, 1u);
    EXPECT_EQ(ds.front.depth_fail, 3u);
    EXPECT_EQ(ds.front.pass, 7u);
    EXPECT_EQ(ds.front.func, 6u);
    // One set of stencil states feeds both faces, so the two halves must match byte for byte.
    EXPECT_EQ(std::memcmp(&ds.front, &ds.back, sizeof ds.front), 0);

    struct Raster {
        uint32_t fill, cull, gl_fill, gl_cull;
    };
    // Fill 1 and 2 both end as wireframe. The last row is out of range for both states and gives
    // solid fill with back faces culled.
    for (const Raster& r : {Raster{1, 1, gfx::FILL_WIREFRAME, gfx::CULL_NONE}, Raster{2, 2, gfx::FILL_WIREFRAME, gfx::CULL_FRONT},
                            Raster{3, 3, gfx::FILL_SOLID, gfx::CULL_BACK}, Raster{0, 0, gfx::FILL_SOLID, gfx::CULL_BACK}}) {
        rs[8] = r.fill;
        rs[22] = r.cull;
        const gfx::RasterizerDesc d = rasterizer_desc_of(rs);
        EXPECT_EQ(d.fill, r.gl_fill) << r.fill;
        EXPECT_EQ(d.cull, r.gl_cull) << r.cull;
        EXPECT_EQ(d.front_counter_clockwise, 0u);
        EXPECT_EQ(d.depth_clip_enable, 1u);
    }
}

TEST(MovieStates, SamplerFilterRules) {
    struct Case {
        uint32_t mag, min, mip, filter;
    };
    // A 3 in mag or min selects anisotropic whatever the rest says. A mip value of 2 counts only
    // when mag and min are both 2: {1, 2, 2} still ends with point mips.
    const Case cases[] = {
        {3, 1, 0, gfx::FILTER_ANISOTROPIC},        {1, 3, 0, gfx::FILTER_ANISOTROPIC},
        {2, 2, 2, gfx::FILTER_MIN_MAG_MIP_LINEAR}, {2, 2, 1, gfx::FILTER_MIN_MAG_LINEAR_MIP_POINT},
        {1, 2, 2, gfx::FILTER_MIN_LINEAR_MAG_MIP_POINT}, {2, 1, 2, gfx::FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT},
        {1, 1, 2, gfx::FILTER_MIN_MAG_MIP_POINT},  {0, 0, 0, gfx::FILTER_MIN_MAG_MIP_POINT},
    };
    for (const Case& c : cases) {
        uint32_t ts[32] = {};
        ts[16] = c.mag;
        ts[17] = c.min;
        ts[18] = c.mip;
        EXPECT_EQ(sampler_desc_of(ts).filter, c.filter) << c.mag << c.min << c.mip;
    }
    // Address 5 is kept and 9 falls back to 1. The entries left at zero must still give usable
    // values, so address_w, max_anisotropy and comparison are 1.
    uint32_t ts[32] = {};
    ts[13] = 5;
    ts[14] = 9;
    ts[21] = 0;
    gfx::SamplerDesc d = sampler_desc_of(ts);
    EXPECT_EQ(d.address_u, 5u);
    EXPECT_EQ(d.address_v, 1u);
    EXPECT_EQ(d.address_w, 1u);
    EXPECT_EQ(d.max_anisotropy, 1u);
    EXPECT_EQ(d.comparison, 1u);
    // The bits are compared rather than the float: 0x7F7FFFFF is the largest finite float, so no
    // mip level is cut off.
    uint32_t max_lod;
    std::memcpy(&max_lod, &d.max_lod, 4);
    EXPECT_EQ(max_lod, 0x7F7FFFFFu);
}

TEST_F(MovieDeviceTest, ObjectsAreRebuiltOnlyWhenTheirStatesChange) {
    states_bind();
    gfx::BlendState* blend = states_blend();
    gfx::DepthStencilState* depth = states_depth_stencil();
    gfx::RasterizerState* raster = states_rasterizer();
    ASSERT_TRUE(blend && depth && raster);
    // Ids are copied out now, because after a rebuild an old pointer may dangle or its address may
    // be reused.
    const uint64_t sampler = states_sampler(0)->id, depth_id = depth->id, raster_id = raster->id;
    states_bind();
    EXPECT_EQ(states_blend(), blend);
    EXPECT_EQ(states_depth_stencil(), depth);
    EXPECT_EQ(states_rasterizer(), raster);
    EXPECT_NE(states_sampler(0)->id, sampler);  // samplers are made anew every draw

    auto* d = dev->table;
    // State 22 feeds the rasterizer and 23 the depth-stencil object. No blend state changes, so
    // the blend pointer must survive the next bind.
    d->SetRenderState(dev, 22, 1);
    d->SetRenderState(dev, 23, 5);
    states_bind();
    EXPECT_NE(states_rasterizer()->id, raster_id);
    EXPECT_NE(states_depth_stencil()->id, depth_id);
    EXPECT_EQ(states_blend(), blend);

    // Two blend configurations with values above 15 share a key: the first object stays.
    d->SetRenderState(dev, 168, 0xF);
    // States 168, 171 and 20 stay fixed for both binds below, so only 19 and 27 tell the two
    // configurations apart.
    d->SetRenderState(dev, 171, 0);
    d->SetRenderState(dev, 20, 0);
    d->SetRenderState(dev, 19, 0);
    d->SetRenderState(dev, 27, 0x10);
    states_bind();
    const uint64_t first = states_blend()->id;
    // 0x10 in state 27 with 0 in 19 gives the same key as 0 in 27 with 1 in 19. Both states change
    // before the next bind, so no mixed configuration is ever looked up.
    d->SetRenderState(dev, 19, 1);
    d->SetRenderState(dev, 27, 0);
    states_bind();
    EXPECT_EQ(states_blend()->id, first);
}

TEST_F(MovieDeviceTest, AlphaBlendingMixesWithTheTarget) {
    create(2, 2);
    struct V {
        float x, y, z, rhw;
        uint32_t colour;
    };
    // Alpha 0x80 is 128 of 255. Red over a blue target therefore gives 255 * 128 / 255 = 128 red
    // and leaves 255 * 127 / 255 = 127 blue; the checks allow 1 for rounding.
    const V q[4] = {{0, 0, 0, 1, 0x80FF0000u}, {2, 0, 0, 1, 0x80FF0000u}, {0, 2, 0, 1, 0x80FF0000u},
                    {2, 2, 0, 1, 0x80FF0000u}};
    auto* d = dev->table;
    d->SetTexture(dev, 0, nullptr);
    d->SetRenderState(dev, 7, 0);
    d->SetRenderState(dev, 27, 1);
    d->SetRenderState(dev, 19, 5);
    d->SetRenderState(dev, 20, 6);
    // The vertex format has to agree with V: a position with rhw, already in target pixels,
    // followed by one colour.
    d->SetVertexShader(dev, 0x044);
    clear(0xFF0000FFu);
    ASSERT_EQ(d->DrawPrimitiveUP(dev, 5, 2, q, sizeof(V)), S_OK);
    present();
    const uint32_t p = pixel(1, 1);
    EXPECT_NEAR(static_cast<int>(p >> 16 & 255), 128, 1);
    EXPECT_NEAR(static_cast<int>(p & 255), 127, 1);
    // Colour writes off: the target keeps its colour.
    d->SetRenderState(dev, 168, 0);
    // The clear comes after the mask is set to 0 and is still expected to fill the target; only
    // the draw is masked.
    clear(0xFF0000FFu);
    ASSERT_EQ(d->DrawPrimitiveUP(dev, 5, 2, q, sizeof(V)), S_OK);
    EXPECT_EQ(present(), std::vector<uint32_t>(4, 0xFF0000FFu));
}

}  // namespace
