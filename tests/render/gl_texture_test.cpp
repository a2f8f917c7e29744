// The texture cache: every decode path against the software sampler's texels, the snapshot
// that spares unchanged textures their upload, the entry rotation, the sizes that give no
// texture, render targets sampled as textures, and textured batches drawn.
#include <algorithm>
#include <random>

#include "host/gpu/nv2a_formats.h"
#include "host/gpu/texture.h"
#include "host/render/d3d11_textures.h"
#include "tests/support/switches.h"
#include "tests/render/gl_fixture.h"

namespace {

constexpr uint32_t kTexture = 0x00400000, kPalette = 0x00600000;

class TextureCacheTest : public GlBackendTest {
protected:
    void SetUp() override {
        switch_unset("ZUZAZE_D3D11_ANISO");
        GlBackendTest::SetUp();
        gpu_on();
        d3d11_device_init();
    }
    static TextureStageDesc desc(uint32_t w, uint32_t h, uint32_t format, uint32_t pitch = 0, uint32_t palette = 0) {
        // Point filtering: one level unless a test asks for mips.
        return TextureStageDesc{kTexture, w, h, pitch, format, 1, 1, 1, 0x01010000u, palette};
    }
    static void fill_random(uint32_t address, uint32_t bytes, uint32_t seed) {
        std::mt19937 rng(seed);
        for (uint32_t i = 0; i < bytes; i += 4) store32(address + i, rng());
    }
    // Level 0 of an entry's texture as ARGB words.
    static std::vector<uint32_t> texels_of(const TextureCacheEntry* e) { return texture_words(e->tex, gfx::FORMAT_B8G8R8A8_UNORM); }
    // The software sampler's texel (x, y) of the description.
    static uint32_t soft_texel(const TextureStageDesc& d, int x, int y) {
        TextureStageState t;
        t.address = d.address;
        t.width = d.width;
        t.height = d.height;
        t.pitch = d.pitch;
        t.format = d.format;
        t.wrap_u = t.wrap_v = 3;
        t.palette = d.palette;
        t.mip_levels = 1;
        t.valid = 1;
        uint32_t argb = 0;
        EXPECT_EQ(texel_fetch_state(t, 0, x, y, &argb), 1);
        return argb;
    }
};

TEST_F(TextureCacheTest, EveryDecodePathGivesTheSoftwareSamplersTexels) {
    struct Case {
        const char* name;
        TextureStageDesc d;
        uint32_t alpha_mask;  // alpha bits the texture shows (X8 formats hide theirs)
    };
    const Case cases[] = {
        {"swizzled A8R8G8B8 (unswizzled directly)", desc(16, 8, 6), 0xFF000000u},
        {"swizzled X8R8G8B8: alpha 255", desc(8, 16, 7), 0xFF000000u},
        {"8-bit palette indices", desc(16, 16, 11, 0, kPalette), 0xFF000000u},
        {"linear A8R8G8B8 with a wider pitch, direct", desc(12, 10, 18, 64), 0xFF000000u},
        {"linear X8R8G8B8, direct", desc(8, 8, 30, 32), 0},
        {"DXT1 through the decoder", desc(16, 8, 12), 0xFF000000u},
        {"swizzled R5G6B5 through the decoder", desc(8, 8, 5), 0xFF000000u},
        {"swizzled A8R8G8B8 of a size not a power of two, through the decoder", desc(8, 6, 6), 0xFF000000u},
    };
    uint32_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill_random(kTexture, 64 * 64, seed++);
        fill_random(kPalette, 1024, seed++);
        const TextureCacheEntry* e = tex_lookup(c.d);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->tex->desc.format, c.d.format == 30 ? gfx::FORMAT_B8G8R8X8_UNORM : gfx::FORMAT_B8G8R8A8_UNORM);
        const std::vector<uint32_t> gpu = texels_of(e);
        uint32_t off = 0;
        for (uint32_t y = 0; y < c.d.height; ++y)
            for (uint32_t x = 0; x < c.d.width; ++x) {
                const uint32_t mask = 0x00FFFFFFu | c.alpha_mask;
                const uint32_t soft = soft_texel(c.d, static_cast<int>(x), static_cast<int>(y));
                off += (gpu[y * c.d.width + x] & mask) != (soft & mask);
                if (c.d.format == 7) off += gpu[y * c.d.width + x] >> 24 != 0xFF;
            }
        EXPECT_EQ(off, 0u);
    }
}

TEST_F(TextureCacheTest, UnchangedTexturesAreNotUploadedAgainAndOneChangedByteIsRedecodedInPlace) {
    for (uint32_t format : {6u, 11u, 12u}) {
        SCOPED_TRACE(format);
        tex_cache_reset();
        fill_random(kTexture, 256 * 256 * 4, format);
        fill_random(kPalette, 1024, 99);
        const TextureStageDesc d = desc(256, 256, format, 0, format == 11 ? kPalette : 0);
        TextureCacheEntry* first = tex_lookup(d);
        ASSERT_NE(first, nullptr);
        const TexCacheProbe before = tex_cache_probe();
        store32(kTexture, load32(kTexture));  // rewritten with the same bytes
        EXPECT_EQ(tex_lookup(d), first);
        EXPECT_EQ(tex_cache_probe().uploads, before.uploads);
        EXPECT_EQ(tex_cache_probe().decodes, before.decodes);

        const uint32_t changed = format == 11 ? kPalette + 4 * 200 : kTexture + 100;
        store32(changed, load32(changed) ^ 0x00010000u);
        EXPECT_EQ(tex_lookup(d), first);
        EXPECT_EQ(tex_cache_probe().uploads, before.uploads + 1);
        EXPECT_EQ(tex_cache_probe().decodes, before.decodes + 1);
        EXPECT_EQ(tex_cache_probe().rotation, before.rotation);
        EXPECT_EQ(texels_of(first)[0], soft_texel(d, 0, 0));
    }
}

TEST_F(TextureCacheTest, AddressModesAreSeparateEntriesAndThe257thDescriptionReplacesEntryZero) {
    fill_random(kTexture, 64 * 64 * 4, 3);
    TextureStageDesc wrap = desc(8, 8, 6), clamp = wrap;
    clamp.wrap_u = clamp.wrap_v = 3;
    TextureCacheEntry* a = tex_lookup(wrap);
    TextureCacheEntry* b = tex_lookup(clamp);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(tex_lookup(wrap), a);

    tex_cache_reset();
    for (uint32_t i = 0; i < kTextureCacheEntries; ++i) {
        TextureStageDesc d = desc(8, 8, 6);
        d.address = kTexture + 256 * i;
        ASSERT_EQ(tex_lookup(d), tex_cache_entry(i));
    }
    TextureStageDesc next = desc(8, 8, 6);
    next.address = kTexture + 256 * 300;
    EXPECT_EQ(tex_lookup(next), tex_cache_entry(0));
    EXPECT_EQ(tex_cache_entry(0)->desc.address, next.address);
}

TEST_F(TextureCacheTest, EmptyOversizedAndOutOfMemoryTexturesGiveNone) {
    struct Case {
        const char* name;
        TextureStageDesc d;
    };
    TextureStageDesc wraps = desc(65536, 65536, 6);  // w x h is 0 in 32 bits
    TextureStageDesc outside = desc(64, 64, 6);
    outside.address = 0xFFFFF000u;
    TextureStageDesc palette_outside = desc(16, 16, 11, 0, 0xFFFFFF00u);
    const Case cases[] = {{"0 x 16", desc(0, 16, 6)},
                          {"8192 x 4096", desc(8192, 4096, 6)},
                          {"65536 x 65536", wraps},
                          {"bytes outside guest memory", outside},
                          {"palette outside guest memory", palette_outside}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tex_lookup(c.d), nullptr);
    }
    EXPECT_EQ(tex_cache_probe().uploads, 0u);
}

TEST_F(TextureCacheTest, FilteredTexturesGetAMipChainAndLargeLinearOnesOneLevel) {
    fill_random(kTexture, 640 * 480 * 4, 8);
    TextureStageDesc mips = desc(16, 16, 6);
    mips.filter = 0x02020000u;
    const TextureCacheEntry* e = tex_lookup(mips);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->has_mips);
    EXPECT_EQ(e->tex->desc.mip_levels, 5u);

    TextureStageDesc screen = desc(640, 480, 30, 640 * 4);
    screen.filter = 0x02020000u;
    e = tex_lookup(screen);
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->has_mips);
    EXPECT_EQ(e->tex->desc.mip_levels, 1u);
    EXPECT_EQ(e->tex->desc.format, gfx::FORMAT_B8G8R8X8_UNORM);
    EXPECT_FALSE(e->replacement);
}

TEST_F(TextureCacheTest, ADirtyRenderTargetIsCopiedOnTheGpuAndOneOfAnotherSizeReadBack) {
    d3d11_set_render_scale(2);
    const RenderTargetState t = target(32, 32);
    const RenderRasterState r = raster();
    draw_batch(t, r, quad(0, 0, 32, 32, 0.5f, 0xFF204080));
    RenderTargetEntry* rt = rt_lookup(t);
    ASSERT_TRUE(rt && rt->dirty);

    TextureStageDesc same = desc(32, 32, 18, 128);
    same.address = kColour;
    const TextureCacheEntry* e = tex_lookup(same);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(tex_cache_probe().gpu_copies, 1u);
    EXPECT_EQ(e->tex->desc.width, 64u);
    EXPECT_EQ(e->tex->desc.height, 64u);
    EXPECT_EQ(texels_of(e)[0], 0xFF204080u);
    EXPECT_TRUE(rt->dirty);  // still read back at the next flip

    // Once read back, the same description decodes guest memory into a texture of its own size.
    rt_readback_all();
    e = tex_lookup(same);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->tex->desc.width, 32u);
    EXPECT_EQ(texels_of(e)[32 * 5 + 7], 0xFF204080u);

    TextureStageDesc smaller = desc(16, 16, 18, 128);
    smaller.address = kColour;
    e = tex_lookup(smaller);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(tex_cache_probe().gpu_copies, 1u);
    EXPECT_EQ(e->tex->desc.width, 16u);
    EXPECT_EQ(texels_of(e)[0], 0xFF204080u);  // the picture reached guest memory first
}

TEST_F(TextureCacheTest, TurningReplacementsOffEmptiesTheCacheAtTheExecutorsNextOperation) {
    fill_random(kTexture, 8 * 8 * 4, 4);
    const TextureCacheEntry* e = tex_lookup(desc(8, 8, 6));
    ASSERT_NE(e, nullptr);
    d3d11_set_hires_textures(0);  // as the overlay does, from another thread
    EXPECT_NE(e->tex, nullptr);
    d3d11_apply_pending();
    EXPECT_EQ(e->tex, nullptr);
    EXPECT_EQ(tex_cache_probe().rotation, 0u);
}

TEST_F(TextureCacheTest, TexturedBatchesDrawTheTexels) {
    // Texel coordinates equal to pixel coordinates: every pixel shows its texel.
    fill_random(kTexture, 16 * 16 * 4, 11);
    TextureStageDesc d = desc(16, 16, 6);
    const RenderTargetState t = target(16, 16);
    const RenderRasterState r = raster();
    std::vector<BatchVertex> v = quad(0, 0, 16, 16, 0.5f, 0xFFFFFFFFu);
    for (BatchVertex& x : v) {
        x.s = x.x;
        x.t = x.y;
    }
    draw_batch(t, r, v, &d);
    rt_readback_all();
    uint32_t off = 0;
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) off += word(x, y, 16) != soft_texel(d, static_cast<int>(x), static_cast<int>(y));
    EXPECT_EQ(off, 0u);

    // An undecodable texture leaves the batch untextured.
    d.address = 0xFFFFF000u;
    for (BatchVertex& x : v) x.diffuse = 0xFF00FF00u;
    draw_batch(t, r, v, &d);
    rt_readback_all();
    EXPECT_EQ(word(5, 5, 16), 0xFF00FF00u);
}

// The level-of-detail bias of the filter word moves the lookup down the chain: a checkerboard
// of 2 x 2 texel squares shows its squares without a bias, and with a bias of two levels (512 in
// the 13-bit field, in 1/256 of a level) the even grey of level 2, where each texel averages
// two squares of each colour.
TEST_F(TextureCacheTest, TheLevelOfDetailBiasPicksALowerLevel) {
    // Swizzled: bits 2 and 3 of a texel's Morton number are bit 1 of its x and of its y.
    for (uint32_t i = 0; i < 16 * 16; ++i)
        store32(kTexture + 4 * i, ((i >> 2 ^ i >> 3) & 1) ? 0xFFFFFFFFu : 0xFF000000u);
    const RenderTargetState t = target(16, 16);
    const RenderRasterState r = raster();
    std::vector<BatchVertex> v = quad(0, 0, 16, 16, 0.5f, 0xFFFFFFFFu);
    for (BatchVertex& x : v) {
        x.s = x.x;
        x.t = x.y;
    }
    for (const uint32_t bias : {0u, 512u}) {
        SCOPED_TRACE(bias);
        TextureStageDesc d = desc(16, 16, 6);
        d.filter = 0x02060000u | bias;  // linear, linear between levels
        draw_batch(t, r, v, &d);
        rt_readback_all();
        int lowest = 255, highest = 0;
        for (uint32_t y = 2; y < 14; ++y)
            for (uint32_t x = 2; x < 14; ++x) {
                const int green = static_cast<int>(word(x, y, 16) >> 8 & 0xFF);
                lowest = std::min(lowest, green);
                highest = std::max(highest, green);
            }
        if (bias) {
            EXPECT_NEAR(lowest, 0x80, 4);
            EXPECT_NEAR(highest, 0x80, 4);
        } else {
            EXPECT_GT(highest - lowest, 0x40) << "the squares stay apart";
        }
    }
}

}  // namespace
