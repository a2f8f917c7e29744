// Render-target cache, reduction of scaled and multisampled targets, and readback into guest
// memory (copied at the flip and written when its frame is shown, or immediately).
#include "host/render/d3d11_targets.h"

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/core/guest_memory.h"
#include "host/gpu/nv2a_aperture.h"
#include "host/gpu/nv2a_formats.h"
#include "host/gpu/nv2a_method_names.h"
#include "host/gpu/nv2a_surface.h"
#include "host/render/d3d11_backend.h"
#include "host/render/d3d11_internal.h"
#include "host/render/d3d11_shaders.h"
#include "host/platform/log.h"

namespace {

// Keeps GPU versions of the guest's colour surfaces and brings their pixels back to guest memory.
// rt_lookup finds or creates an entry; the way back is resolve, shrink to guest size, copy to
// staging (rt_copy_to_staging), then map and store (rt_write_back). In an entry, dirty marks
// pixels not yet copied to staging, pending marks staging pixels not yet in guest memory, and a
// null color marks a free slot. d3d11_flip_readback spreads the two halves of a readback over the
// flip and the showing of the frame.
RenderTargetEntry g_rt[kRenderTargets];
// Counts evictions; taken modulo the table size, it picks the victims in turn, whatever their last
// use.
uint32_t g_evict = 0;
// Indexed by the clamped request, 2 to 8. Zero can stand for "not probed" because a finished probe
// stores at least 1.
int g_samples[9] = {};  // supported count per requested count, 0 = not probed
// Addresses already reported, so that a swizzled target is logged once and not at each lookup.
// Nothing but the log depends on them.
uint32_t g_swizzled_seen[16];
uint32_t g_swizzled_count = 0;
// Each refusal is logged once until rt_reset, since the same surface may be looked up again and
// again.
bool g_page0_logged = false, g_bpp_logged = false, g_range_logged = false, g_size_logged = false;
int g_pipelined = -1;  // read at the first flip

// Shared by all entries: created by the first downsample and kept until rt_reset.
gfx::Shader* g_blit_vs = nullptr;
gfx::Shader* g_blit_ps = nullptr;
gfx::SamplerState* g_blit_samp = nullptr;

gfx::Context* ctx() { return d3d11_context(); }

// A zero in either dimension makes the target linear, and its pitch then decides the layout.
bool swizzled(const RenderTargetState& t) { return t.swizzled_width && t.swizzled_height; }

// Whether the rows of a linear target lie in guest memory, one after the other.
bool linear_rows_ok(const RenderTargetState& t) {
    // The last row needs just its pixels, not a full pitch: 640x480 at pitch 4096 covers 4096 *
    // 479 + 2560 = 1964544 bytes. The sum is made in 64 bits so that a large pitch cannot wrap.
    // The height must not be 0, or height - 1 wraps; rt_lookup refuses that before it gets here.
    return t.pitch >= t.width * 4 && t.pitch % 4 == 0 &&
           gpu_surface_range_ok(t.color_address, uint64_t{t.pitch} * (t.height - 1) + uint64_t{t.width} * 4);
}

// Whether the guest bytes a target's write-back covers may be written.
bool in_guest(const RenderTargetState& t) {
    // The whole Morton surface is checked, even when the target is smaller, because its texels are
    // scattered through it. Pitch plays no part in this layout.
    if (swizzled(t)) return gpu_surface_range_ok(t.color_address, uint64_t{t.swizzled_width} * t.swizzled_height * 4);
    return linear_rows_ok(t);
}

void blit_init() {
    // The vertex shader stands for all three objects, which are created together.
    if (g_blit_vs) return;
    gfx::Device* dev = d3d11_device();
    char log[1024];
    if (gfx::failed(dev->CreateVertexShader(kBlitVs, &g_blit_vs, log, sizeof log)) ||
        gfx::failed(dev->CreatePixelShader(kBlitPs, &g_blit_ps, log, sizeof log))) {
        LOG_INFO(render, "%s", log);
        d3d11_fatal("shader compilation", gfx::E_FAIL);
    }
    gfx::SamplerDesc sm{};
    sm.filter = gfx::FILTER_MIN_MAG_MIP_LINEAR;
    sm.address_u = sm.address_v = sm.address_w = gfx::ADDRESS_CLAMP;
    sm.max_lod = FLT_MAX;
    d3d11_check(dev->CreateSamplerState(sm, &g_blit_samp), "ID3D11Device_CreateSamplerState(dev,&sm,&blit_samp)");
}

// The caller owns the returned texture; those stored in an entry are given up by rt_release. With
// a null init the contents are undefined until something clears or draws to them.
gfx::Texture2D* make_texture(uint32_t w, uint32_t h, gfx::Format f, uint32_t samples, gfx::Usage usage, uint32_t bind,
                             const gfx::SubresourceData* init, const char* call) {
    gfx::Texture2DDesc d;
    d.width = w;
    d.height = h;
    d.format = f;
    d.samples = samples;
    d.usage = usage;
    d.bind = bind;
    gfx::Texture2D* t = nullptr;
    d3d11_check(d3d11_device()->CreateTexture2D(d, init, &t), call);
    return t;
}

// Expects target, scale and msaa to be set and the object pointers to be null. color is always
// single-sampled, so that shaders and copies can read it; msaa_color exists when msaa is above 1,
// and down when scale is above 1.
void create_entry(RenderTargetEntry* e) {
    gfx::Device* dev = d3d11_device();
    const RenderTargetState& t = e->target;
    // The size drawn at: 640x480 with scale 2 gives 1280x960, while staging and down stay at
    // 640x480 to match guest memory.
    const uint32_t sw = t.width * e->scale, sh = t.height * e->scale;
    const uint32_t colour_bind = gfx::BIND_RENDER_TARGET | gfx::BIND_SHADER_RESOURCE;
    if (e->scale == 1 && e->msaa == 1) {
        // Unscaled single-sampled targets start from what guest memory holds.
        std::vector<uint32_t> seed;
        // Points straight at guest rows and their pitch; the branches below replace it when those
        // rows cannot be used as they lie.
        gfx::SubresourceData init{guest_ptr(t.color_address), t.pitch};
        if (swizzled(t) && t.swizzled_width >= t.width && t.swizzled_height >= t.height) {
            seed.resize(size_t{t.swizzled_width} * t.swizzled_height);
            morton_unswizzle(seed.data(), guest_ptr(t.color_address), t.swizzled_width, t.swizzled_height, 4);
            // The texture takes the top left part of the unswizzled surface, stepping by the full
            // Morton width. init merely points into seed, which therefore lives outside this
            // branch until the texture has been made.
            init = {seed.data(), t.swizzled_width * 4};
        } else if (!linear_rows_ok(t)) {
            // A swizzled surface smaller than its clip, read as rows that leave guest memory:
            // nothing to seed from.
            seed.assign(size_t{t.width} * t.height, 0);
            init = {seed.data(), t.width * 4};
        }
        e->color = make_texture(t.width, t.height, gfx::FORMAT_B8G8R8A8_UNORM, 1, gfx::USAGE_DEFAULT, colour_bind, &init,
                                "ID3D11Device_CreateTexture2D(dev,&td,&data,&t->color)");
    } else {
        e->color = make_texture(sw, sh, gfx::FORMAT_B8G8R8A8_UNORM, 1, gfx::USAGE_DEFAULT, colour_bind, nullptr,
                                "ID3D11Device_CreateTexture2D(dev,&td,NULL,&t->color)");
    }
    d3d11_check(dev->CreateRenderTargetView(e->color, &e->rtv),
                "ID3D11Device_CreateRenderTargetView(dev,(ID3D11Resource*)t->color,NULL,&t->rtv)");
    d3d11_check(dev->CreateShaderResourceView(e->color, &e->color_srv),
                "ID3D11Device_CreateShaderResourceView(dev,(ID3D11Resource*)t->color,NULL,&t->color_srv)");
    if (e->msaa > 1) {
        e->msaa_color = make_texture(sw, sh, gfx::FORMAT_B8G8R8A8_UNORM, e->msaa, gfx::USAGE_DEFAULT, gfx::BIND_RENDER_TARGET,
                                     nullptr, "ID3D11Device_CreateTexture2D(dev,&md,NULL,&t->msaa_color)");
        d3d11_check(dev->CreateRenderTargetView(e->msaa_color, &e->msaa_rtv),
                    "ID3D11Device_CreateRenderTargetView(dev,(ID3D11Resource*)t->msaa_color,NULL,&t->msaa_rtv)");
    }
    if (e->scale > 1) {
        e->down = make_texture(t.width, t.height, gfx::FORMAT_B8G8R8A8_UNORM, 1, gfx::USAGE_DEFAULT, gfx::BIND_RENDER_TARGET,
                               nullptr, "ID3D11Device_CreateTexture2D(dev,&dd,NULL,&t->down)");
        d3d11_check(dev->CreateRenderTargetView(e->down, &e->down_rtv),
                    "ID3D11Device_CreateRenderTargetView(dev,(ID3D11Resource*)t->down,NULL,&t->down_rtv)");
    }
    // A copy needs source and destination of equal size and format, so a scaled target reaches
    // this texture by way of down.
    e->staging = make_texture(t.width, t.height, gfx::FORMAT_B8G8R8A8_UNORM, 1, gfx::USAGE_STAGING, 0, nullptr,
                              "ID3D11Device_CreateTexture2D(dev,&sd,NULL,&t->staging)");
    // Depth has to match the size and sample count of the colour surface it is bound with.
    e->depth = make_texture(sw, sh, gfx::FORMAT_D24_UNORM_S8_UINT, e->msaa, gfx::USAGE_DEFAULT, gfx::BIND_DEPTH_STENCIL, nullptr,
                            "ID3D11Device_CreateTexture2D(dev,&zd,NULL,&t->depth)");
    d3d11_check(dev->CreateDepthStencilView(e->depth, &e->dsv),
                "ID3D11Device_CreateDepthStencilView(dev,(ID3D11Resource*)t->depth,NULL,&t->dsv)");
    // These textures were created without contents, so the surface that draws go to is cleared:
    // the multisampled one if there is one, else color.
    if (e->scale > 1 || e->msaa > 1) {
        const float zero[4] = {0, 0, 0, 0};
        ctx()->ClearRenderTargetView(e->msaa_rtv ? e->msaa_rtv : e->rtv, zero);
    }
    // Depth is not seeded from guest memory; it starts at the far value with stencil 0.
    ctx()->ClearDepthStencilView(e->dsv, gfx::CLEAR_DEPTH | gfx::CLEAR_STENCIL, 1.0f, 0);
}

// A texture cannot be a render target and a shader input at once, so both kinds of binding are
// dropped before one is sampled, released or reused.
void unbind_targets() {
    ctx()->OMSetRenderTargets(nullptr, nullptr);
    unbind_ps_resources();
}

}  // namespace

// Past the end the result is null, so a caller can walk the table without knowing its size. A
// returned entry may still be a free slot.
RenderTargetEntry* rt_entry(uint32_t i) { return i < kRenderTargets ? &g_rt[i] : nullptr; }

void unbind_ps_resources() {
    if (!ctx()) return;
    for (uint32_t i = 0; i < 4; ++i) ctx()->PSSetShaderResource(i, nullptr);
}

// Tries the request and then keeps halving it. If 8 fails and 4 works, the answer is 4; a request
// of 6 tries 6 and 3 and then settles for 1, which means no multisampling.
int rt_supported_samples(int requested) {
    // The upper limit also keeps the index inside g_samples.
    const int c = requested > 8 ? 8 : requested;
    if (c < 2) return 1;
    if (!g_samples[c]) {
        int h = c, got = 1;
        for (;;) {
            uint32_t a = 0, b = 0;
            d3d11_device()->CheckMultisampleQualityLevels(gfx::FORMAT_B8G8R8A8_UNORM, static_cast<uint32_t>(h), &a);
            d3d11_device()->CheckMultisampleQualityLevels(gfx::FORMAT_D24_UNORM_S8_UINT, static_cast<uint32_t>(h), &b);
            // Colour and depth are bound together with the same sample count, so both formats must
            // support it.
            if (a >= 1 && b >= 1) {
                got = h;
                break;
            }
            if (h < 4) break;
            h /= 2;
        }
        g_samples[c] = got;
    }
    return g_samples[c];
}

// Refuses what cannot be held, settles scale and sample count, then looks for a match, a free slot
// or a victim, in that order. Null tells the caller that there is nothing to draw to. An entry's
// pointer stays valid, but a later lookup may give its slot to another surface.
RenderTargetEntry* rt_lookup(const RenderTargetState& t) {
    if (t.width == 0 || t.height == 0) return nullptr;
    if (t.width > 4096 || t.height > 4096) {
        if (!g_size_logged) {
            g_size_logged = true;
            const uint32_t m = surface_refusal_method(t.color_address);
            LOG_INFO(render, "skipping color surface larger than 4096 x 4096 va=%08X %ux%u (%s 0x%08X)",
                         t.color_address, t.width, t.height, nv2a_method_label(m), nv2a_shadow(m));
        }
        return nullptr;
    }
    if (t.color_address >= 0x80000000u && t.color_address <= 0x80000FFFu) {
        if (!g_page0_logged) {
            g_page0_logged = true;
            LOG_INFO(render, "skipping reserved contig page-0 surface va=%08X %ux%u pitch %u", t.color_address,
                         t.width, t.height, t.pitch);
        }
        return nullptr;
    }
    // The textures here are 32-bit BGRA, and both seeding and write-back move four bytes per
    // pixel.
    if (t.bpp != 4) {
        if (!g_bpp_logged) {
            g_bpp_logged = true;
            LOG_INFO(render, "skipping unsupported color surface bpp=%u va=%08X %ux%u pitch %u (need 32-bit)", t.bpp,
                         t.color_address, t.width, t.height, t.pitch);
        }
        return nullptr;
    }
    // Seeding and write-back touch these guest bytes: a surface outside guest memory, or over
    // the title image or its stack, is refused like an unsupported one.
    if (!in_guest(t)) {
        if (!g_range_logged) {
            g_range_logged = true;
            LOG_INFO(render, "skipping color surface guest memory cannot hold va=%08X %ux%u pitch %u",
                         t.color_address, t.width, t.height, t.pitch);
        }
        return nullptr;
    }
    // Done after the refusals, so a refused surface does not bring up the device; the sample probe
    // and the texture creation below need it.
    d3d11_device_init();
    int s = d3d11_render_scale();
    int m = 1;
    // Being short in one dimension is enough: 512x512 counts as small, gets no multisampling, and
    // has a render scale of 4 cut to 2.
    const bool small = t.width < 640 || t.height < 480;
    if (!small && d3d11_msaa() > 1) m = rt_supported_samples(d3d11_msaa());
    if (small && s > 2) s = 2;
    const bool is_swizzled = t.swizzled_width != 0;
    if (is_swizzled) {
        bool seen = false;
        for (uint32_t i = 0; i < g_swizzled_count; ++i) seen |= g_swizzled_seen[i] == t.color_address;
        if (!seen && g_swizzled_count < 16) {
            g_swizzled_seen[g_swizzled_count++] = t.color_address;
            LOG_INFO(render, "swizzled render target %08X %ux%u (Morton %ux%u)", t.color_address, t.width,
                         t.height, t.swizzled_width, t.swizzled_height);
        }
    }
    // The scan goes on past a free slot, because a match may sit further along.
    RenderTargetEntry* free_entry = nullptr;
    for (RenderTargetEntry& e : g_rt) {
        if (!e.color) {
            if (!free_entry) free_entry = &e;
            continue;
        }
        // Pitch and swizzle size are not part of the match. When they alone change, the textures
        // are kept and the stored state is replaced, so pixels still waiting are written back in
        // the new layout. A changed scale or sample count gives a new entry.
        if (e.target.color_address == t.color_address && e.target.width == t.width && e.target.height == t.height &&
            e.scale == s && e.msaa == m) {
            e.target = t;
            return &e;
        }
    }
    // The order matters: pixels not yet in guest memory are saved while the textures still exist,
    // then the bindings are dropped and the GPU finishes before the victim is released.
    if (!free_entry) {
        rt_readback_all();
        free_entry = &g_rt[g_evict++ % kRenderTargets];
        unbind_targets();
        d3d11_wait_idle(5000);
        rt_release(free_entry);
    }
    RenderTargetEntry* e = free_entry;
    e->target = t;
    e->scale = s;
    e->msaa = m;
    create_entry(e);
    LOG_INFO(render, "target %08X %ux%u pitch %u scale %dx msaa %dx (%ux%u)%s", t.color_address, t.width,
                 t.height, t.pitch, s, m, t.width * s, t.height * s, is_swizzled ? " swizzled" : "");
    return e;
}

// Must run while dirty is still set, since a clean entry is skipped. It leaves dirty alone, so a
// second call resolves again. Afterwards no render target is bound.
void rt_resolve_msaa(RenderTargetEntry* e) {
    if (!e->msaa_color || !e->color || e->msaa <= 1 || !e->dirty) return;
    ctx()->OMSetRenderTargets(nullptr, nullptr);
    ctx()->ResolveSubresource(e->color, e->msaa_color);
}

// Reads color, so a multisampled target has to be resolved first. The blend, depth, raster,
// viewport and shader state set here is not restored; the next draw has to set its own.
void rt_downsample(RenderTargetEntry* e) {
    if (!e->down || !e->down_rtv || !e->color_srv) return;
    blit_init();
    gfx::Context* c = ctx();
    unbind_targets();
    c->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFFu);
    c->OMSetDepthStencilState(nullptr, 0);
    c->RSSetState(nullptr);
    c->OMSetRenderTargets(e->down_rtv, nullptr);
    c->RSSetViewport(0, 0, static_cast<float>(e->target.width), static_cast<float>(e->target.height), 0, 1);
    // No vertex buffer is needed: the shader makes the three corners of one covering triangle from
    // gl_VertexID.
    c->IASetInputLayout(nullptr);
    c->VSSetShader(g_blit_vs);
    c->PSSetShader(g_blit_ps);
    c->PSSetShaderResource(0, e->color_srv);
    c->PSSetSampler(0, g_blit_samp);
    c->Draw(3, 0);
    // Otherwise color would still be bound as a shader input when it is next drawn to.
    unbind_ps_resources();
    c->OMSetRenderTargets(nullptr, nullptr);
}

// Queues the copy without waiting for it. It overwrites what staging holds, so callers run
// rt_write_back first to keep a pending copy from being lost.
void rt_copy_to_staging(RenderTargetEntry* e) {
    if (!e->dirty || !e->color || !e->staging) return;
    rt_resolve_msaa(e);
    gfx::Texture2D* src = e->color;
    if (e->scale >= 2) {
        rt_downsample(e);
        src = e->down;
    }
    ctx()->CopyResource(e->staging, src);
    e->pending = true;
    e->dirty = false;
}

void rt_write_back(RenderTargetEntry* e) {
    if (!e->pending || !e->staging) return;
    // Cleared before the range check, so a surface that no longer fits is dropped and not tried
    // again at each flip.
    e->pending = false;
    const RenderTargetState& t = e->target;
    // The state may have moved since the draw (a new pitch): check the bytes again.
    if (!in_guest(t)) return;
    gfx::MappedSubresource m;
    const uint64_t start = d3d11_ticks();
    // Mapping for reading waits until the GPU has finished the copy; map_read measures that wait.
    d3d11_check(ctx()->Map(e->staging, gfx::MAP_READ, &m), "map_resource(ctx,(ID3D11Resource*)t->staging,0,D3D11_MAP_READ,0,&m)");
    d3d11_stats().map_read += d3d11_ticks() - start;
    const auto* src = static_cast<const uint8_t*>(m.data);
    if (swizzled(t)) {
        const MortonMasks mm = morton_masks(t.swizzled_width, t.swizzled_height);
        // Staging holds just the target's pixels and guest memory just the Morton surface, so the
        // loops stop at the smaller of the two.
        const uint32_t h = t.swizzled_height < t.height ? t.swizzled_height : t.height;
        const uint32_t w = t.swizzled_width < t.width ? t.swizzled_width : t.width;
        for (uint32_t y = 0; y < h; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(src + size_t{y} * m.row_pitch);
            for (uint32_t x = 0; x < w; ++x) store32(t.color_address + 4 * morton_index(x, y, mm), row[x]);
        }
    } else {
        // Copied row by row because the two pitches can differ: with a guest pitch of 2560, row 2
        // starts 5120 bytes in. Guest bytes between the end of a row and the next pitch step are
        // left untouched.
        for (uint32_t y = 0; y < t.height; ++y)
            guest_write(t.color_address + y * t.pitch, src + size_t{y} * m.row_pitch, size_t{t.width} * 4);
    }
    ctx()->Unmap(e->staging);
}

// Waits for the GPU, so the pixels are in guest memory on return. A copy already pending is
// written first, and newer pixels then land on top of it.
void rt_readback_now(RenderTargetEntry* e) {
    rt_write_back(e);
    if (e->dirty) {
        rt_copy_to_staging(e);
        rt_write_back(e);
    }
}

void rt_readback_all() {
    for (RenderTargetEntry& e : g_rt)
        if (e.color) rt_readback_now(&e);
}

// With pipelining, the flip starts the copies and the later show call stores them, which gives the
// GPU time between the two. Without it, the flip does both at once and the show call finds little
// or nothing pending.
void d3d11_flip_readback(int moment) {
    d3d11_apply_pending();
    if (g_pipelined < 0) {
        const char* v = std::getenv("ZUZAZE_SYNC_PIPELINE");
        // Only a value starting with 0 turns pipelining off; unset, empty or anything else leaves
        // it on.
        g_pipelined = !(v && v[0] == '0');
        if (g_pipelined) LOG_INFO(render, "pipelined target readback (ZUZAZE_SYNC_PIPELINE=0 for immediate)");
    }
    if (!ctx()) return;
    const uint64_t start = d3d11_ticks();
    if (moment == kFlipHookShow) {
        // The frame is due: what the flip copied goes into guest memory for the window. The
        // copy has had the flip's hold (its wait for the vertical blank) to finish.
        for (RenderTargetEntry& e : g_rt) rt_write_back(&e);
    } else if (!g_pipelined) {
        rt_readback_all();
    } else {
        // Copies left from an earlier flip go out first, because the loop below reuses their
        // staging textures.
        for (RenderTargetEntry& e : g_rt) rt_write_back(&e);
        // Small targets wait for whoever needs them (a texture, an eviction, a dump).
        for (RenderTargetEntry& e : g_rt)
            if (e.color && e.dirty && e.target.width >= 320 && e.target.height >= 240) rt_copy_to_staging(&e);
    }
    d3d11_stats().readback += d3d11_ticks() - start;
    // The time covers both moments, but a run is counted once, at the flip.
    if (moment != kFlipHookShow) d3d11_stats().readback_runs++;
}

// Drops unsaved pixels without writing them, so a caller that needs them reads back first. Views
// go before the textures they refer to, and resetting the entry marks the slot as free.
void rt_release(RenderTargetEntry* e) {
    for (gfx::View** v : {&e->rtv, &e->msaa_rtv, &e->down_rtv, &e->color_srv, &e->dsv}) gfx::safe_release(*v);
    for (gfx::Texture2D** t : {&e->color, &e->msaa_color, &e->down, &e->staging, &e->depth}) gfx::safe_release(*t);
    *e = RenderTargetEntry{};
}

void rt_release_all() {
    if (ctx()) {
        unbind_targets();
        // Pixels not yet in guest memory are given up here, not read back.
        for (RenderTargetEntry& e : g_rt) e.dirty = e.pending = false;
        d3d11_wait_idle(100);
    }
    for (RenderTargetEntry& e : g_rt) rt_release(&e);
}

// dst receives w * h texels packed without padding, and must not overlap src. morton_walk supplies
// the linear index to and the Morton index from, both counted in texels and scaled to bytes here.
void morton_unswizzle(void* dst, const void* src, uint32_t w, uint32_t h, uint32_t bytes_per_texel) {
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    // The common sizes get a constant length, which a compiler can turn into a single move per
    // texel.
    switch (bytes_per_texel) {
    case 1: morton_walk(w, h, [&](size_t to, uint32_t from) { d[to] = s[from]; }); break;
    case 2: morton_walk(w, h, [&](size_t to, uint32_t from) { std::memcpy(d + 2 * to, s + size_t{2} * from, 2); }); break;
    case 4: morton_walk(w, h, [&](size_t to, uint32_t from) { std::memcpy(d + 4 * to, s + size_t{4} * from, 4); }); break;
    default:
        morton_walk(w, h, [&](size_t to, uint32_t from) {
            std::memcpy(d + to * bytes_per_texel, s + size_t{from} * bytes_per_texel, bytes_per_texel);
        });
    }
}

// Returns the module to its state before first use, without saving pixels. Unlike rt_release_all
// it also drops the blit objects, the probed sample counts and the log flags, and has the
// environment read again at the next flip.
void rt_reset() {
    if (d3d11_context()) unbind_targets();
    for (RenderTargetEntry& e : g_rt) rt_release(&e);
    gfx::safe_release(g_blit_vs);
    gfx::safe_release(g_blit_ps);
    gfx::safe_release(g_blit_samp);
    g_evict = 0;
    std::memset(g_samples, 0, sizeof g_samples);
    // The addresses themselves can stay, as the count limits how many are looked at.
    g_swizzled_count = 0;
    g_page0_logged = g_bpp_logged = g_range_logged = g_size_logged = false;
    g_pipelined = -1;
}
