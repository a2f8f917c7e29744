// The clear and the draw batch: render target, constants, state objects from four small
// caches, vertices appended to a ring, one draw per batch.
#include "host/render/d3d11_draw.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/gpu/raster.h"
#include "host/gpu/nv2a_formats.h"
#include "host/render/d3d11_backend.h"
#include "host/render/d3d11_combiners.h"
#include "host/render/d3d11_gpu_vs.h"
#include "host/render/d3d11_internal.h"
#include "host/render/d3d11_shaders.h"
#include "host/render/d3d11_targets.h"
#include "host/render/d3d11_textures.h"
#include "host/platform/log.h"
#include "host/render/render_config.h"

namespace {

// Equal descriptors share one object; a full cache replaces its entries in rotation.
template <typename Desc, typename Obj>
struct StateCache {
    static constexpr uint32_t kEntries = 256;
    // Compared byte for byte, so callers start from a value-initialised descriptor. A stray
    // difference costs an extra entry but never returns an object with the wrong state.
    Desc desc[kEntries];
    // The cache owns these objects; only the first `filled` slots are in use.
    Obj* obj[kEntries];
    uint32_t filled = 0, rotate = 0;

    // Scans the filled slots and creates the object on a miss. The returned pointer is borrowed:
    // it holds until its slot is reused or clear() runs, so callers bind it at once and do not
    // keep it.
    template <typename Create>
    Obj* lookup(const Desc& d, Create create, const char* call) {
        for (uint32_t i = 0; i < filled; ++i)
            if (std::memcmp(&desc[i], &d, sizeof d) == 0) return obj[i];
        uint32_t i;
        if (filled < kEntries) {
            i = filled++;
        } else {
            // With 256 slots filled, the 257th distinct descriptor replaces slot 0, the 258th slot
            // 1, and the 513th slot 0 again. Age counts here, not use: a hit does not protect an
            // entry.
            i = rotate++ % kEntries;
            gfx::safe_release(obj[i]);
        }
        desc[i] = d;
        obj[i] = nullptr;
        d3d11_check(create(d, &obj[i]), call);
        return obj[i];
    }
    void clear() {
        for (uint32_t i = 0; i < filled; ++i) gfx::safe_release(obj[i]);
        filled = rotate = 0;
    }
};

StateCache<gfx::BlendDesc, gfx::BlendState> g_blend;
StateCache<gfx::DepthStencilDesc, gfx::DepthStencilState> g_depth;
StateCache<gfx::RasterizerDesc, gfx::RasterizerState> g_raster;
StateCache<gfx::SamplerDesc, gfx::SamplerState> g_sampler;

gfx::Buffer* g_vb = nullptr;
// g_vb_offset is the next free byte of the ring; it stays 0 in the old discard mode.
uint32_t g_vb_size = 0, g_vb_offset = 0;
int g_ring_mode = -1;  // 1 ring, 0 old discard; read at first use
int g_log_switch = -1;
uint32_t g_logged_batches = 0;

gfx::Device* dev() { return d3d11_device(); }
gfx::Context* ctx() { return d3d11_context(); }

// Direct3D 11 refuses colour factors in the alpha half of a blend description. The alpha channel
// of a colour factor is that source's alpha, so the swap leaves the result unchanged.
uint32_t alpha_form(uint32_t b) {
    switch (b) {
    case gfx::BLEND_SRC_COLOR: return gfx::BLEND_SRC_ALPHA;
    case gfx::BLEND_INV_SRC_COLOR: return gfx::BLEND_INV_SRC_ALPHA;
    case gfx::BLEND_DEST_COLOR: return gfx::BLEND_DEST_ALPHA;
    case gfx::BLEND_INV_DEST_COLOR: return gfx::BLEND_INV_DEST_ALPHA;
    default: return b;
    }
}

// Code 3 and unknown codes fall to clamp.
uint32_t address_from_nv2a(uint32_t a) {
    switch (a) {
    case 1: return gfx::ADDRESS_WRAP;
    case 2: return gfx::ADDRESS_MIRROR;
    case 4: return gfx::ADDRESS_BORDER;
    default: return gfx::ADDRESS_CLAMP;
    }
}

// The write-discard upload of a small constant buffer.
void upload_constants(gfx::Buffer* b, const void* data, uint32_t bytes, const char* call) {
    gfx::MappedSubresource m;
    const uint64_t start = d3d11_ticks();
    d3d11_check(ctx()->Map(b, gfx::MAP_WRITE_DISCARD, &m), call);
    // Write-discard leaves the old contents undefined, so the caller must pass the complete block,
    // not just the changed part.
    std::memcpy(m.data, data, bytes);
    ctx()->Unmap(b);
    D3d11Stats& s = d3d11_stats();
    d3d11_map_timed(d3d11_ticks() - start, &s.map_cb, &s.map_cb_peak);
}

gfx::SamplerDesc sampler_for(const TextureStageDesc* desc) {
    gfx::SamplerDesc d{};
    d.filter = gfx::FILTER_MIN_MAG_MIP_POINT;
    d.address_u = d.address_v = d.address_w = gfx::ADDRESS_CLAMP;
    d.comparison = gfx::COMPARISON_ALWAYS;
    d.max_lod = FLT_MAX;
    // A stage without a descriptor keeps the defaults set so far: point filtering and clamped
    // coordinates.
    if (!desc) return d;
    const uint32_t min = (desc->filter >> 16) & 0xFF, mag = (desc->filter >> 24) & 0xF;
    // Point filtering needs both fields to be 1, as in filter word 0x01010000. If either differs,
    // minification, magnification and mip selection all become linear, or anisotropic from 2x up.
    if (min != 1 || mag != 1) {
        const int aniso = tex_anisotropy();
        d.filter = aniso >= 2 ? gfx::FILTER_ANISOTROPIC : gfx::FILTER_MIN_MAG_MIP_LINEAR;
        d.max_anisotropy = aniso >= 2 ? static_cast<uint32_t>(aniso) : 0;
    }
    d.address_u = address_from_nv2a(desc->wrap_u);
    d.address_v = address_from_nv2a(desc->wrap_v);
    // The level-of-detail bias: bits 0-12 of the filter word, signed, in 1/256 of a level.
    d.mip_lod_bias = static_cast<float>(static_cast<int32_t>(desc->filter << 19) >> 19) / 256.0f;
    return d;
}

// Reads vertices[0], so the batch must hold at least one CPU vertex; d3d11_submit_batch ensures
// this with its early return and its test of b.gpu.
void log_batch(const RenderBatch& b, const RenderRasterState& r, int decoded) {
    if (g_log_switch < 0) g_log_switch = render_config().log;
    // Stays silent for the first 10 frames and after 100 logged batches, which keeps the log
    // short.
    if (!g_log_switch || d3d11_frame_count() <= 10 || g_logged_batches >= 100) return;
    ++g_logged_batches;
    const TextureStageDesc z{};
    const TextureStageDesc& t = b.stage0 ? *b.stage0 : z;
    const BatchVertex& v = b.vertices[0];
    LOG_INFO(render, "batch %u tex=%08X fmt=%X %ux%u decoded=%d v0=(%.1f %.1f %.3f %.3f %08X %.1f %.1f) "
                 "blend=%u/%X/%X alpha=%u/%X/%u depth=%u/%X cull=%u/%X",
                 b.count, t.address, t.format, t.width, t.height, decoded, v.x, v.y, v.z, v.rhw, v.diffuse, v.s, v.t,
                 r.blend_enable, r.blend_src, r.blend_dst, r.alpha_test_enable, r.alpha_func, r.alpha_ref,
                 r.depth_test_enable, r.depth_func, r.cull_enable, r.cull_face);
}

}  // namespace

// The blend constant is not part of the descriptor; it is passed to OMSetBlendState with each
// batch, so a changing colour does not fill the cache with new objects.
gfx::BlendState* d3d11_blend_state_for(const RenderRasterState& r) {
    gfx::BlendDesc bd{};
    gfx::RenderTargetBlendDesc& rt = bd.rt[0];
    rt.blend_enable = r.blend_enable;
    rt.src = blend_factor_from_nv2a(r.blend_src);
    rt.dst = blend_factor_from_nv2a(r.blend_dst);
    rt.op = rt.op_alpha = blend_op_from_nv2a(r.blend_equation);
    rt.src_alpha = alpha_form(rt.src);
    rt.dst_alpha = alpha_form(rt.dst);
    // The mask has one byte per channel, alpha highest and blue lowest, and the lowest bit of each
    // byte counts: 0x01010101 writes everything, 0x00010101 leaves alpha alone.
    rt.write_mask = static_cast<uint8_t>(((r.color_mask >> 16) & 1 ? gfx::WRITE_RED : 0) |
                                         ((r.color_mask >> 8) & 1 ? gfx::WRITE_GREEN : 0) |
                                         (r.color_mask & 1 ? gfx::WRITE_BLUE : 0) | ((r.color_mask >> 24) & 1 ? gfx::WRITE_ALPHA : 0));
    return g_blend.lookup(
        bd, [](const gfx::BlendDesc& d, gfx::BlendState** out) { return dev()->CreateBlendState(d, out); },
        "ID3D11Device_CreateBlendState(dev,d,&c[i].o)");
}

// The codes are the OpenGL blend-factor values. 1 has no case of its own: it reaches BLEND_ONE
// through the default, together with unknown codes.
uint32_t blend_factor_from_nv2a(uint32_t v) {
    switch (v) {
    case 0: return gfx::BLEND_ZERO;
    case 0x300: return gfx::BLEND_SRC_COLOR;
    case 0x301: return gfx::BLEND_INV_SRC_COLOR;
    case 0x302: return gfx::BLEND_SRC_ALPHA;
    case 0x303: return gfx::BLEND_INV_SRC_ALPHA;
    case 0x304: return gfx::BLEND_DEST_ALPHA;
    case 0x305: return gfx::BLEND_INV_DEST_ALPHA;
    case 0x306: return gfx::BLEND_DEST_COLOR;
    case 0x307: return gfx::BLEND_INV_DEST_COLOR;
    case 0x308: return gfx::BLEND_SRC_ALPHA_SAT;
    case 0x8001: return gfx::BLEND_BLEND_FACTOR;
    case 0x8002: return gfx::BLEND_INV_BLEND_FACTOR;
    // Constant alpha in every channel, as the software pixel pipeline blends it.
    case 0x8003: return gfx::BLEND_FACTOR_ALPHA;
    case 0x8004: return gfx::BLEND_INV_FACTOR_ALPHA;
    default: return gfx::BLEND_ONE;
    }
}

// OpenGL blend-equation values; plain addition and unknown codes share the default.
uint32_t blend_op_from_nv2a(uint32_t v) {
    switch (v) {
    case 0x800A: return gfx::BLEND_OP_SUBTRACT;
    case 0x800B: return gfx::BLEND_OP_REV_SUBTRACT;
    case 0x8007: return gfx::BLEND_OP_MIN;
    case 0x8008: return gfx::BLEND_OP_MAX;
    default: return gfx::BLEND_OP_ADD;
    }
}

// Two kinds of counting must stay apart: 0x1E02 and 0x1E03 stop at 255 and 0, while 0x8507 and
// 0x8508 wrap round. Unknown codes keep the stencil value.
uint32_t stencil_op_from_nv2a(uint32_t v) {
    switch (v) {
    case 0: return gfx::STENCIL_OP_ZERO;
    case 0x1E01: return gfx::STENCIL_OP_REPLACE;
    case 0x1E02: return gfx::STENCIL_OP_INCR_SAT;
    case 0x1E03: return gfx::STENCIL_OP_DECR_SAT;
    case 0x150A: return gfx::STENCIL_OP_INVERT;
    case 0x8507: return gfx::STENCIL_OP_INCR;
    case 0x8508: return gfx::STENCIL_OP_DECR;
    default: return gfx::STENCIL_OP_KEEP;
    }
}

// The OpenGL comparison codes run in the same order as Direct3D's, which start at 1: 0x200 (never)
// gives 1, 0x203 (less or equal) gives 4, 0x207 (always) gives 8. Anything outside the range
// passes every test.
uint32_t comparison_from_nv2a(uint32_t v) { return v >= 0x200 && v <= 0x207 ? v - 0x1FF : gfx::COMPARISON_ALWAYS; }

// Copies the data into the shared vertex buffer and returns the byte offset where it starts, which
// the caller must bind. In ring mode batches are laid one after another; in the old mode each one
// replaces the buffer's contents and the offset is 0.
uint32_t vb_ring_append(const void* data, uint32_t bytes) {
    D3d11Stats& s = d3d11_stats();
    // The mode is read once and then kept until d3d11_draw_reset, so the buffer never changes its
    // role between batches.
    if (g_ring_mode < 0) {
        g_ring_mode = render_config().vb_ring;
        if (g_ring_mode) {
            if (g_vb && g_vb_size < kVertexRingBytes) gfx::safe_release(g_vb);
            if (!g_vb) {
                const gfx::BufferDesc bd{kVertexRingBytes, gfx::USAGE_DYNAMIC, gfx::BIND_VERTEX_BUFFER};
                d3d11_check(dev()->CreateBuffer(bd, nullptr, &g_vb), "ID3D11Device_CreateBuffer(dev,&bd,NULL,&vb)");
                g_vb_size = kVertexRingBytes;
            }
            g_vb_offset = 0;
            LOG_INFO(render, "vertex ring %u KB (NO_OVERWRITE appends; ZUZAZE_VB_RING=0 for old DISCARD)",
                         kVertexRingBytes / 1024);
        }
    }
    gfx::MappedSubresource m;
    if (!g_ring_mode) {
        if (g_vb_size < bytes) {
            gfx::safe_release(g_vb);
            // Rounds up to whole 64 KB blocks, so slightly larger batches do not each create a new
            // buffer: 70000 bytes give 131072, and 65536 stays 65536.
            g_vb_size = (bytes + 65535u) & ~65535u;
            const gfx::BufferDesc bd{g_vb_size, gfx::USAGE_DYNAMIC, gfx::BIND_VERTEX_BUFFER};
            d3d11_check(dev()->CreateBuffer(bd, nullptr, &g_vb), "ID3D11Device_CreateBuffer(dev,&bd,NULL,&vb)");
        }
        const uint64_t start = d3d11_ticks();
        // Discard hands out fresh memory, so a GPU still reading the previous batch is not
        // disturbed.
        d3d11_check(ctx()->Map(g_vb, gfx::MAP_WRITE_DISCARD, &m),
                    "map_bucket(ctx,(ID3D11Resource*)vb,0,D3D11_MAP_WRITE_DISCARD,0,&m,&map_vb_ticks,&map_vb_peak)");
        std::memcpy(m.data, data, bytes);
        ctx()->Unmap(g_vb);
        d3d11_map_timed(d3d11_ticks() - start, &s.map_vb, &s.map_vb_peak);
        s.vb_discard++;
        return 0;
    }
    // Starting again at offset 0 cannot make room for a batch larger than the whole ring.
    if (bytes > kVertexRingBytes) d3d11_fatal("vertex batch larger than VB ring", gfx::E_OUTOFMEMORY);
    // Discard is right only at offset 0, on the first append or after starting again. Everywhere
    // else it would throw away batches the GPU has yet to read, so those appends use no-overwrite,
    // which promises to touch only unused bytes.
    gfx::MapType mode = gfx::MAP_WRITE_DISCARD;
    // An exact fit is allowed: with 100 bytes left, a batch of 100 is appended, while one of 101
    // goes to offset 0 with a discard. The 64-bit sum cannot wrap.
    if (g_vb_offset + uint64_t{bytes} > kVertexRingBytes) g_vb_offset = 0;
    else if (g_vb_offset > 0) mode = gfx::MAP_WRITE_NO_OVERWRITE;
    const uint64_t start = d3d11_ticks();
    d3d11_check(ctx()->Map(g_vb, mode, &m), "map_bucket(ctx,(ID3D11Resource*)vb,0,mode,0,&m,&map_vb_ticks,&map_vb_peak)");
    std::memcpy(static_cast<uint8_t*>(m.data) + g_vb_offset, data, bytes);
    ctx()->Unmap(g_vb);
    d3d11_map_timed(d3d11_ticks() - start, &s.map_vb, &s.map_vb_peak);
    (mode == gfx::MAP_WRITE_DISCARD ? s.vb_discard : s.vb_no_overwrite)++;
    const uint32_t at = g_vb_offset;
    g_vb_offset += bytes;
    return at;
}

int d3d11_clear(const RenderTargetState& t, const RenderRasterState&, uint32_t mask, uint32_t colour, uint32_t zeta,
                const ClearRect* rect) {
    // Must come before rt_lookup: a new scale or sample count releases the targets, and an entry
    // fetched earlier would be stale.
    d3d11_apply_pending();
    RenderTargetEntry* e = rt_lookup(t);
    if (!e) return 0;
    // The colour clear's pixels within the target, at the target's scale.
    gfx::Rect area{0, 0, t.width * e->scale, t.height * e->scale};
    if (rect) {
        // Limits first and scales afterwards: on a target 640 wide at scale 2, an edge at 700
        // becomes 640 and then 1280.
        const auto limit = [&](uint32_t v, uint32_t size) { return std::min(v, size) * e->scale; };
        area = {limit(rect->x0, t.width), limit(rect->y0, t.height), limit(rect->x1, t.width), limit(rect->y1, t.height)};
    }
    if (mask & 0xF0) {
        // All four channels, whichever colour bits are set.
        const float rgba[4] = {((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, (colour & 0xFF) / 255.0f,
                               (colour >> 24) / 255.0f};
        // When a multisampled view exists the draws go to it, so the clear must go there too.
        ctx()->ClearRenderTargetView(e->msaa_rtv ? e->msaa_rtv : e->rtv, rgba, &area);
        e->dirty = true;
    }
    // Depth and stencil are cleared whole, whatever the rectangle, as the software renderer
    // fills its whole depth buffer.
    if (mask & 3) {
        if (t.zeta_format == 1) {
            // A 16-bit depth surface: depth in the low 16 bits, and no stencil to clear.
            if (mask & 1) ctx()->ClearDepthStencilView(e->dsv, gfx::CLEAR_DEPTH, (zeta & 0xFFFF) / 65535.0f, 0);
        } else {
            // Here the word holds 24 bits of depth above 8 bits of stencil: 0xFFFFFF00 clears
            // depth to 1.0 and stencil to 0. The flags let either half be cleared alone.
            const uint32_t flags = ((mask & 1) ? gfx::CLEAR_DEPTH : 0u) | ((mask & 2) ? gfx::CLEAR_STENCIL : 0u);
            ctx()->ClearDepthStencilView(e->dsv, flags, static_cast<float>((zeta >> 8) / 16777215.0),
                                         static_cast<uint8_t>(zeta & 0xFF));
        }
    }
    return 0;
}

// Pending settings are applied here and not in d3d11_submit_batch, which works with the settings
// already in force. The time added to draw_callback covers the hooks and the submission.
void d3d11_draw_batch(const RenderTargetState& t, const RenderBatch& b) {
    d3d11_apply_pending();
    const uint64_t start = d3d11_ticks();
    d3d11_stats().last_target = t.color_address;
    d3d11_draw_hooks(t, b);
    d3d11_submit_batch(t, b);
    d3d11_stats().draw_callback += d3d11_ticks() - start;
}

// Gathers everything the batch needs (textures, constants, vertices, state objects), then binds it
// and draws once. b.raster must be set even for a batch that is skipped, because it is read before
// the early return.
void d3d11_submit_batch(const RenderTargetState& t, const RenderBatch& b) {
    RenderTargetEntry* e = rt_lookup(t);
    const RenderRasterState& r = *b.raster;
    // The packed colour has alpha in the top byte, then red, green and blue; it is reordered to
    // red, green, blue, alpha: 0x80FF0000 gives 1, 0, 0 and 128/255.
    const float factor[4] = {((r.blend_colour >> 16) & 0xFF) / 255.0f, ((r.blend_colour >> 8) & 0xFF) / 255.0f,
                             (r.blend_colour & 0xFF) / 255.0f, (r.blend_colour >> 24) / 255.0f};
    // A GPU vertex-program batch brings its vertex data in its record instead.
    if (!e || !b.count || (!b.vertices && !b.gpu)) return;
    D3d11Stats& s = d3d11_stats();
    D3d11Objects& o = d3d11_objects();
    gfx::Context* c = ctx();

    // Textures: every sampled stage with combiner state, else stage 0. A texture that cannot
    // be resolved leaves its stage unbound (the combiners read white for it).
    TextureCacheEntry* tex[4] = {};
    const RcObjects* rc = nullptr;
    gfx::Shader* variant = nullptr;
    if (b.combiners) {
        rc = &rc_init();
        variant = rc_variant_get(*b.combiners);
        const uint32_t* w = b.combiners->w;
        // Starts zeroed, so stages skipped below reach the shader as zeros.
        RcConstants k{};
        // The words are not copied in order: the shader's header wants the control word (52) and
        // the stage program (53) ahead of the final words 48 and 49.
        k.hdr[0] = w[52];
        k.hdr[1] = w[53];
        k.hdr[2] = w[48];
        k.hdr[3] = w[49];
        k.hdr2[0] = w[50];
        k.hdr2[1] = w[51];
        std::memcpy(k.fogc, b.fog_colour, sizeof k.fogc);
        for (uint32_t i = 0; i < 4; ++i) {
            // Word 53 holds five bits per texture stage, so stage 2 is in bits 10 to 14. A stage
            // is sampled only if its flag is set, those bits are not zero and the batch brings
            // stage descriptors.
            if (!(b.stage_flags >> i & 1) || !((w[53] >> (5 * i)) & 31) || !b.stages) continue;
            const TextureStageDesc& d = b.stages[i];
            tex[i] = tex_lookup(d);
            // Leaves uvs[i][2] at 0, which tells the shader that this stage has no texture.
            if (!tex[i]) continue;
            const bool normalised = texture_coords_normalised(d.format);
            // Formats without normalised coordinates deliver texels, so the scale divides by the
            // size: on a width of 256, coordinate 128 becomes 0.5.
            k.uvs[i][0] = normalised ? 1.0f : 1.0f / static_cast<float>(d.width);
            k.uvs[i][1] = normalised ? 1.0f : 1.0f / static_cast<float>(d.height);
            k.uvs[i][2] = 1.0f;
            // The first four bump values are the matrix, in the order m00, m01, m11, m10; the
            // fifth and sixth are the luminance scale and offset.
            for (uint32_t j = 0; j < 4; ++j) k.bmat[i][j] = b.bump[i][j];
            k.blum[i][0] = b.bump[i][4];
            k.blum[i][1] = b.bump[i][5];
            const uint32_t sign = d.filter >> 28;  // alpha, red, green, blue
            // Moves alpha from the lowest bit to the highest, as the shader expects: a sign field
            // of 3 (alpha and red) becomes 9, with bit 0 for red and bit 3 for alpha.
            k.sbits[i][0] = (sign >> 1 & 1) | (sign >> 2 & 1) << 1 | (sign >> 3 & 1) << 2 | (sign & 1) << 3;
            k.sbits[i][1] = b.stage_control[i] >> 2 & 1;
        }
        // Six groups of eight words are turned into two rows per index. For st = 3, row 6 gets
        // words 3, 11, 19 and 27, and row 7 gets words 35 and 43, with its last two entries left
        // at 0.
        for (uint32_t st = 0; st < 8; ++st) {
            k.stg[2 * st][0] = w[st];
            k.stg[2 * st][1] = w[8 + st];
            k.stg[2 * st][2] = w[16 + st];
            k.stg[2 * st][3] = w[24 + st];
            k.stg[2 * st + 1][0] = w[32 + st];
            k.stg[2 * st + 1][1] = w[40 + st];
        }
        gfx::MappedSubresource m;
        const uint64_t start = d3d11_ticks();
        d3d11_check(c->Map(rc->cb, gfx::MAP_WRITE_DISCARD, &m),
                    "map_bucket(ctx,(ID3D11Resource*)rc_cb,0,D3D11_MAP_WRITE_DISCARD,0,&m,&map_rc_ticks,&map_peak)");
        std::memcpy(m.data, &k, sizeof k);
        c->Unmap(rc->cb);
        d3d11_map_timed(d3d11_ticks() - start, &s.map_rc, &s.map_peak);
    } else if (b.stage0) {
        tex[0] = tex_lookup(*b.stage0);
    }
    TextureCacheEntry* tex0 = tex[0];
    uint32_t offset = 0;
    if (!b.gpu) {
        // Must run before the vertex buffer is bound: the append may create or replace g_vb, and
        // it yields the offset to bind.
        offset = vb_ring_append(b.vertices, b.count * static_cast<uint32_t>(sizeof(BatchVertex)));
        log_batch(b, r, tex0 != nullptr);
    }

    D3d11Params p{};
    p.size[0] = static_cast<float>(t.width);
    p.size[1] = static_cast<float>(t.height);
    float zmax;
    // clip_max carries the bits of a float in an integer, so they are copied, not converted.
    std::memcpy(&zmax, &r.clip_max, 4);
    // Brings depth into the range 0 to 1: a maximum of 65535 gives a scale of 1/65535. A maximum
    // of 1 or less is taken as already scaled, which also avoids dividing by zero.
    p.zscale = zmax > 1.0f ? 1.0f / zmax : 1.0f;
    p.aref = static_cast<float>(r.alpha_ref);
    p.atest = r.alpha_test_enable;
    // Counts from 0, unlike comparison_from_nv2a, which counts from 1: 0x204 becomes 4 here.
    p.afunc = r.alpha_func - 0x200;
    // Stage-0 coordinates arrive in texels.
    p.textured = tex0 && !b.combiners ? 1 : 0;
    // Only the path without combiners scales here; combiner batches carry their scale per stage in
    // uvs.
    p.invtex[0] = p.textured ? 1.0f / static_cast<float>(b.stage0->width) : 1.0f;
    p.invtex[1] = p.textured ? 1.0f / static_cast<float>(b.stage0->height) : 1.0f;
    // Uploaded for combiner batches as well, since slot 0 is bound for both kinds.
    upload_constants(o.cb, &p, sizeof p,
                     "map_bucket(ctx,(ID3D11Resource*)cb,0,D3D11_MAP_WRITE_DISCARD,0,&m,&map_cb_ticks,&map_cb_peak)");

    const uint64_t state_start = d3d11_ticks();
    gfx::BlendState* blend = d3d11_blend_state_for(r);

    gfx::DepthStencilDesc dd{};
    // A batch without a depth surface address runs with the test off. In Direct3D 11 that stops
    // depth writes too, whatever depth_write_all says.
    dd.depth_enable = r.depth_test_enable && r.depth_address;
    dd.depth_write_all = r.depth_write_enable ? 1 : 0;
    dd.depth_func = comparison_from_nv2a(r.depth_func);
    dd.stencil_enable = r.stencil_enable;
    dd.stencil_read_mask = static_cast<uint8_t>(r.stencil_func_mask);
    dd.stencil_write_mask = static_cast<uint8_t>(r.stencil_write_mask);
    dd.front = {stencil_op_from_nv2a(r.stencil_fail), stencil_op_from_nv2a(r.stencil_zfail), stencil_op_from_nv2a(r.stencil_pass),
                comparison_from_nv2a(r.stencil_func)};
    // The raster state has a single set of stencil operations, so both faces share it.
    dd.back = dd.front;
    gfx::DepthStencilState* depth = g_depth.lookup(
        dd, [](const gfx::DepthStencilDesc& d, gfx::DepthStencilState** out) { return dev()->CreateDepthStencilState(d, out); },
        "ID3D11Device_CreateDepthStencilState(dev,d,&c[i].o)");

    gfx::RasterizerDesc rd{};
    rd.fill = gfx::FILL_SOLID;
    // Only 0x404 culls front faces; any other value culls back faces.
    rd.cull = !r.cull_enable ? gfx::CULL_NONE : r.cull_face == 0x404 ? gfx::CULL_FRONT : gfx::CULL_BACK;
    rd.front_counter_clockwise = r.front_face == 0x901;
    // Only GPU vertex programs are clipped in depth: screen-space vertices are clamped to the
    // depth range by their shader instead.
    rd.depth_clip_enable = b.gpu ? 1 : 0;
    gfx::RasterizerState* raster = g_raster.lookup(
        rd, [](const gfx::RasterizerDesc& d, gfx::RasterizerState** out) { return dev()->CreateRasterizerState(d, out); },
        "ID3D11Device_CreateRasterizerState(dev,d,&c[i].o)");
    s.state_cache += d3d11_ticks() - state_start;

    c->OMSetRenderTargets(e->msaa_rtv ? e->msaa_rtv : e->rtv, e->dsv);
    c->OMSetBlendState(blend, factor, 0xFFFFFFFFu);
    c->OMSetDepthStencilState(depth, r.stencil_ref);
    c->RSSetState(raster);
    // The viewport carries the render scale while p.size keeps the unscaled size, so vertex
    // coordinates need no change when the scale does.
    c->RSSetViewport(0, 0, static_cast<float>(t.width * e->scale), static_cast<float>(t.height * e->scale), 0, 1);
    // Input layout, vertex shader and pixel shader switch together on rc, because the combiner
    // pixel shader reads the outputs of its own vertex shader.
    c->IASetInputLayout(rc ? rc->layout : o.layout);
    c->IASetVertexBuffer(g_vb, sizeof(BatchVertex), offset);
    c->VSSetShader(rc ? rc->vs : o.vs);
    c->PSSetShader(rc ? variant : o.ps);
    c->SetConstantBuffer(0, o.cb);
    if (rc) c->SetConstantBuffer(1, rc->cb);

    const uint64_t sampler_start = d3d11_ticks();
    // All four stages are set for every batch, with null where there is no texture, so nothing
    // from an earlier batch stays bound.
    for (uint32_t i = 0; i < 4; ++i) {
        c->PSSetShaderResource(i, tex[i] ? tex[i]->srv : nullptr);
        // Stage 0 keeps its own filter and wrap modes even if its texture could not be resolved;
        // other stages without a texture get the default sampler.
        const gfx::SamplerDesc sd = sampler_for(tex[i] ? &tex[i]->desc : i == 0 ? b.stage0 : nullptr);
        c->PSSetSampler(i, g_sampler.lookup(
                               sd, [](const gfx::SamplerDesc& d, gfx::SamplerState** out) { return dev()->CreateSamplerState(d, out); },
                               "ID3D11Device_CreateSamplerState(dev,d,&c[i].o)"));
    }
    s.state_cache += d3d11_ticks() - sampler_start;

    if (b.gpu) {
        // The probe has already accepted this batch, and there is no CPU path to turn to at this
        // point, so a failure ends the program.
        if (!gvs_draw(*b.gpu)) d3d11_fatal("GPU vertex draw failed after accepted probe", gfx::E_FAIL);
    } else {
        const uint64_t draw_start = d3d11_ticks();
        // Starts at vertex 0 because the bound byte offset already points at this batch.
        c->Draw(b.count, 0);
        s.draw_api += d3d11_ticks() - draw_start;
    }
    s.gpu_batches++;
    e->dirty = true;
}

D3d11DrawProbe d3d11_draw_probe() {
    // Only the first g_blend.filled descriptors have been written by lookups.
    return D3d11DrawProbe{g_vb_offset, g_vb_size, g_blend.filled, g_blend.desc};
}

// Must run while the device still exists, as d3d11_backend_reset arranges. The two switches go
// back to -1, so the next batch reads the configuration again and, in ring mode, creates a new
// ring.
void d3d11_draw_reset() {
    g_blend.clear();
    g_depth.clear();
    g_raster.clear();
    g_sampler.clear();
    gfx::safe_release(g_vb);
    g_vb_size = g_vb_offset = 0;
    g_ring_mode = -1;
    g_log_switch = -1;
    g_logged_batches = 0;
}
