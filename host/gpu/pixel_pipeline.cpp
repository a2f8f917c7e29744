// Pixel pipeline: coverage, depth, alpha test, blending and surface writes.
#include "host/gpu/pixel_pipeline.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "host/core/guest_memory.h"
#include "host/gpu/gpu_env.h"
#include "host/gpu/gpu_limits.h"
#include "host/gpu/nv2a_aperture.h"
#include "host/gpu/nv2a_method_names.h"
#include "host/gpu/nv2a_surface.h"
#include "host/gpu/raster_pool.h"
#include "host/gpu/raster_row_runs.h"
#include "host/gpu/raster_shading.h"
#include "host/gpu/raster_span_simd.h"
#include "host/platform/log.h"

namespace {
PixelTarget g_target;
RasterShading g_shading;
bool g_simd_allowed = true;

struct DepthEntry {
    uint32_t key = 0;
    bool used = false;
    std::unique_ptr<float[]> buffer;
    std::unique_ptr<uint8_t[]> stencil;  // made on first use, zero when made or re-keyed
};
DepthEntry g_depth[4];
uint32_t g_depth_next = 0;

constexpr uint32_t kDepthEntries = uint32_t(kDepthStride) * uint32_t(kDepthRows);
static_assert(uint32_t(kDepthStride) == kDepthBufferStride && uint32_t(kDepthRows) == kDepthBufferRows);

// The far value a fresh depth buffer holds (the float 0x7F7FC99E).
float far_depth() { return f32_from_bits(0x7F7FC99Eu); }

uint32_t read_surface(const uint8_t* p, int32_t bpp, uint32_t alpha16) {
    if (bpp == 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    if (bpp == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return alpha16 | (uint32_t((v >> 11) & 0x1F) << 19) | (uint32_t((v >> 5) & 0x3F) << 10) |
               (uint32_t(v & 0x1F) << 3);
    }
    return 0xFF000000u;
}

void store_surface(uint8_t* p, int32_t bpp, uint32_t c) {
    if (bpp == 4) {
        std::memcpy(p, &c, 4);
    } else {
        const uint16_t v = uint16_t(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F));
        std::memcpy(p, &v, 2);
    }
}


// Four channels at once in SSE lanes (R, G, B, A). Every lane operation is the IEEE single
// operation the scalar formulas use, in the same order, so results are identical to them.
inline __m128 unpack4(uint32_t c) {
    const __m128i zero = _mm_setzero_si128();
    __m128i v = _mm_cvtsi32_si128(int(c));  // bytes B, G, R, A
    v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero);
    const __m128 f = _mm_div_ps(_mm_cvtepi32_ps(v), _mm_set1_ps(255.0f));
    return _mm_shuffle_ps(f, f, _MM_SHUFFLE(3, 0, 1, 2));
}

// clamp01 per lane (maxps answers its second operand, 0, for a NaN), then (int)(v * 255 + 0.5).
inline uint32_t pack4(__m128 rgba) {
    __m128 v = _mm_min_ps(_mm_max_ps(rgba, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    v = _mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f));
    v = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 1, 2));  // B, G, R, A
    __m128i i = _mm_cvttps_epi32(v);
    i = _mm_packs_epi32(i, i);
    i = _mm_packus_epi16(i, i);
    return uint32_t(_mm_cvtsi128_si32(i));
}

inline __m128 splat(__m128 v, int lane) {
    switch (lane) {
    case 0: return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
    case 1: return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
    case 2: return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
    default: return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
    }
}

// blend_factor for all four channels.
inline __m128 factor4(uint32_t code, __m128 S, __m128 D, __m128 K) {
    const __m128 one = _mm_set1_ps(1.0f);
    switch (code) {
    case 0: return _mm_setzero_ps();
    case 0x300: return S;
    case 0x301: return _mm_sub_ps(one, S);
    case 0x302: return splat(S, 3);
    case 0x303: return _mm_sub_ps(one, splat(S, 3));
    case 0x304: return splat(D, 3);
    case 0x305: return _mm_sub_ps(one, splat(D, 3));
    case 0x306: return D;
    case 0x307: return _mm_sub_ps(one, D);
    case 0x308: {
        alignas(16) float s[4], d[4];
        _mm_store_ps(s, S);
        _mm_store_ps(d, D);
        const float f = s[3] < 1.0f - d[3] ? s[3] : 1.0f - d[3];
        return _mm_set_ps(1.0f, f, f, f);
    }
    case 0x8001: return K;
    case 0x8002: return _mm_sub_ps(one, K);
    case 0x8003: return splat(K, 3);
    case 0x8004: return _mm_sub_ps(one, splat(K, 3));
    default: return one;
    }
}

uint32_t blend(const PixelTarget& t, uint32_t src_argb, uint32_t dst_argb) {
    const __m128 S = unpack4(src_argb), D = unpack4(dst_argb);
    switch (t.blend_equation) {
    case 0x8007: return pack4(_mm_min_ps(S, D));  // S < D ? S : D
    case 0x8008: return pack4(_mm_max_ps(S, D));  // S > D ? S : D
    default: break;
    }
    const __m128 K = _mm_loadu_ps(t.blend_constant);
    const __m128 s = _mm_mul_ps(S, factor4(t.blend_src, S, D, K));
    const __m128 d = _mm_mul_ps(D, factor4(t.blend_dst, S, D, K));
    switch (t.blend_equation) {
    case 0x800A: return pack4(_mm_sub_ps(s, d));
    case 0x800B: return pack4(_mm_sub_ps(d, s));
    default: return pack4(_mm_add_ps(s, d));
    }
}

// Channels whose write-mask byte has its low bit set, as an ARGB bit mask.
uint32_t channel_bits(uint32_t mask) {
    uint32_t m = 0;
    for (int i = 0; i < 4; ++i)
        if (mask & (1u << (8 * i))) m |= 0xFFu << (8 * i);
    return m;
}

float lerp3(const float w[3], float a, float b, float c) { return w[0] * a + w[1] * b + w[2] * c; }

// Perspective-correct stage-0 coordinates for weights w.
void stage0_at(const TriangleSetup& t, const float w[3], float* s, float* tt) {
    const float q = lerp3(w, t.inv_w[0], t.inv_w[1], t.inv_w[2]);
    *s = lerp3(w, t.st_over_w[0], t.st_over_w[2], t.st_over_w[4]) / q;
    *tt = lerp3(w, t.st_over_w[1], t.st_over_w[3], t.st_over_w[5]) / q;
}

// The stages' coordinates for weights w; stages outside `stages` (a bit per stage) read 0.
void coords_at(const TriangleSetup& t, const float w[3], float out[4][4], uint32_t stages) {
    const float q = lerp3(w, t.inv_w[0], t.inv_w[1], t.inv_w[2]);
    for (int k = 0; k < 16; ++k)
        out[k >> 2][k & 3] = (stages >> (k >> 2)) & 1
                                 ? lerp3(w, t.coords_over_w[0][k], t.coords_over_w[1][k], t.coords_over_w[2][k]) / q
                                 : 0.0f;
}

uint32_t plain_colour(const TriangleSetup& t, const PixelTarget& pt, const float w[3]) {
    const float* a = t.v[0]->f + tv::kDiffuse;
    const float* b = t.v[1]->f + tv::kDiffuse;
    const float* c = t.v[2]->f + tv::kDiffuse;
    // w0 * a + w1 * b + w2 * c per channel, as lerp3 orders it.
    const __m128 lerp = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(w[0]), _mm_loadu_ps(a)),
                                              _mm_mul_ps(_mm_set1_ps(w[1]), _mm_loadu_ps(b))),
                                   _mm_mul_ps(_mm_set1_ps(w[2]), _mm_loadu_ps(c)));
    if (!t.textured || !g_shading.stage0_texel) return pack4(lerp);
    float col[4];
    _mm_storeu_ps(col, lerp);
    for (int i = 0; i < 4; ++i) col[i] = clamp01(col[i]);
    Stage0Sample smp{};
    smp.shading = pt.shading_captured ? &pt.shading : nullptr;
    stage0_at(t, w, &smp.s, &smp.t);
    if (pt.combine_reads & kCombineReadsNeighbours) {  // only the anisotropic footprint reads them
        const float wx[3] = {w[0] + t.grad[0], w[1] + t.grad[2], w[2] + t.grad[4]};
        const float wy[3] = {w[0] + t.grad[1], w[1] + t.grad[3], w[2] + t.grad[5]};
        stage0_at(t, wx, &smp.s_x1, &smp.t_x1);
        stage0_at(t, wy, &smp.s_y1, &smp.t_y1);
    }
    uint32_t texel;
    if (g_shading.stage0_texel(smp, &texel)) {
        float tx[4];
        argb_to_floats(texel, tx);
        for (int i = 0; i < 4; ++i) col[i] = tx[i] * col[i];
    }
    return pack_argb(col[0], col[1], col[2], col[3]);
}

// 0 when a combiner stage killed the pixel.
int combiner_colour(const TriangleSetup& t, const PixelTarget& pt, const float w[3], int32_t x, int32_t y,
                    uint32_t* out) {
    if (!g_shading.combine) {
        *out = plain_colour(t, pt, w);
        return 1;
    }
    CombinerPixel px;
    for (int i = 0; i < 4; ++i) {
        px.diffuse[i] = lerp3(w, t.v[0]->f[tv::kDiffuse + i], t.v[1]->f[tv::kDiffuse + i], t.v[2]->f[tv::kDiffuse + i]);
        px.specular[i] =
            lerp3(w, t.v[0]->f[tv::kSpecular + i], t.v[1]->f[tv::kSpecular + i], t.v[2]->f[tv::kSpecular + i]);
    }
    px.fog[0] = t.fog_colour[0];
    px.fog[1] = t.fog_colour[1];
    px.fog[2] = t.fog_colour[2];
    px.fog[3] = lerp3(w, t.fog[0], t.fog[1], t.fog[2]);
    const uint32_t reads = pt.combine_reads;
    coords_at(t, w, px.coords, reads);
    if (reads & kCombineReadsNeighbours) {
        const float wx[3] = {w[0] + t.grad[0], w[1] + t.grad[2], w[2] + t.grad[4]};
        const float wy[3] = {w[0] + t.grad[1], w[1] + t.grad[3], w[2] + t.grad[5]};
        coords_at(t, wx, px.coords_x1, reads);
        coords_at(t, wy, px.coords_y1, reads);
    }
    px.x = x;
    px.y = y;
    px.shading = pt.shading_captured ? &pt.shading : nullptr;
    float rgba[4];
    if (!g_shading.combine(px, rgba)) return 0;
    *out = pack_argb(rgba[0], rgba[1], rgba[2], rgba[3]);
    return 1;
}
}  // namespace

void raster_set_shading(const RasterShading& shading) { g_shading = shading; }
const RasterShading& raster_shading() { return g_shading; }

const PixelTarget& pixel_target() { return g_target; }

void raster_allow_simd(bool allowed) { g_simd_allowed = allowed; }

namespace {
constexpr UnitFromByte make_unit_table() {
    UnitFromByte t{};
    for (int i = 0; i < 256; ++i) t.v[i] = float(i) / 255.0f;
    return t;
}
}  // namespace
constexpr UnitFromByte kUnitFromByte = make_unit_table();

void blend_factor(uint32_t code, const float S[4], const float D[4], const float K[4], float out[4]) {
    switch (code) {
    case 0: for (int i = 0; i < 4; ++i) out[i] = 0.0f; return;
    case 0x300: for (int i = 0; i < 4; ++i) out[i] = S[i]; return;
    case 0x301: for (int i = 0; i < 4; ++i) out[i] = 1.0f - S[i]; return;
    case 0x302: for (int i = 0; i < 4; ++i) out[i] = S[3]; return;
    case 0x303: for (int i = 0; i < 4; ++i) out[i] = 1.0f - S[3]; return;
    case 0x304: for (int i = 0; i < 4; ++i) out[i] = D[3]; return;
    case 0x305: for (int i = 0; i < 4; ++i) out[i] = 1.0f - D[3]; return;
    case 0x306: for (int i = 0; i < 4; ++i) out[i] = D[i]; return;
    case 0x307: for (int i = 0; i < 4; ++i) out[i] = 1.0f - D[i]; return;
    case 0x308: {
        const float f = S[3] < 1.0f - D[3] ? S[3] : 1.0f - D[3];
        out[0] = out[1] = out[2] = f;
        out[3] = 1.0f;
        return;
    }
    case 0x8001: for (int i = 0; i < 4; ++i) out[i] = K[i]; return;
    case 0x8002: for (int i = 0; i < 4; ++i) out[i] = 1.0f - K[i]; return;
    case 0x8003: for (int i = 0; i < 4; ++i) out[i] = K[3]; return;
    case 0x8004: for (int i = 0; i < 4; ++i) out[i] = 1.0f - K[3]; return;
    default: for (int i = 0; i < 4; ++i) out[i] = 1.0f; return;
    }
}

float* depth_buffer_get(int create) {
    const uint32_t key = nv2a_state().zeta_offset;
    for (DepthEntry& e : g_depth)
        if (e.used && e.key == key && e.buffer) return e.buffer.get();
    if (!create) return nullptr;
    DepthEntry& e = g_depth[g_depth_next++ % 4];
    if (!e.buffer) {
        e.buffer.reset(new (std::nothrow) float[kDepthEntries]);
        if (!e.buffer) return nullptr;
    }
    e.key = key;
    e.used = true;
    const float far = far_depth();
    for (uint32_t i = 0; i < kDepthEntries; ++i) e.buffer[i] = far;
    if (e.stencil) std::memset(e.stencil.get(), 0, kDepthEntries);
    return e.buffer.get();
}

uint8_t* stencil_buffer_get(int create) {
    const uint32_t key = nv2a_state().zeta_offset;
    DepthEntry* found = nullptr;
    for (DepthEntry& e : g_depth)
        if (e.used && e.key == key && e.buffer) found = &e;
    if (!found) {
        if (!create || !depth_buffer_get(1)) return nullptr;
        for (DepthEntry& e : g_depth)
            if (e.used && e.key == key && e.buffer) found = &e;
        if (!found) return nullptr;
    }
    if (!found->stencil) {
        if (!create) return nullptr;
        found->stencil.reset(new (std::nothrow) uint8_t[kDepthEntries]());
    }
    return found->stencil.get();
}

void depth_buffer_pool_reset() {
    for (DepthEntry& e : g_depth) {
        e.used = false;
        e.key = 0;
    }
    g_depth_next = 0;
}

namespace {
// A draw's surface refused (or cut): one line per kind and run, naming the method that made the
// surface so and the value it was given.
void notice_draw_surface(GpuNotice kind, const PixelTarget& t, uint32_t va, const char* what) {
    if (!gpu_notice_first(kind)) return;
    const uint32_t m = surface_refusal_method(va);
    LOG_INFO(gpu, "draw on surface 0x%08X %dx%d (pitch %u): %s (%s 0x%08X) (reported once)", va,
                 t.clip_x1, t.clip_y1, t.pitch, what, nv2a_method_label(m), nv2a_shadow(m));
}
}  // namespace

int raster_target_bind() {
    const Nv2aMethodState& s = nv2a_state();
    PixelTarget t;
    t.bpp = int32_t(surface_bytes_per_pixel());
    if ((t.bpp != 2 && t.bpp != 4) || !s.clip_width || !s.clip_height || !guest_memory_base) return 0;
    t.pitch = s.color_pitch;
    t.clip_x0 = int32_t(s.clip_x);
    t.clip_y0 = int32_t(s.clip_y);
    t.clip_x1 = int32_t(s.clip_x + s.clip_width);
    t.clip_y1 = int32_t(s.clip_y + s.clip_height);
    t.swizzled = surface_swizzled();
    const GuestVa va = nv2a_translate_address(s.color_offset);
    uint64_t extent;
    if (t.swizzled) {
        t.sw_width = int32_t(surface_swizzled_width());
        t.sw_height = int32_t(surface_swizzled_height());
        t.masks = morton_masks(uint32_t(t.sw_width), uint32_t(t.sw_height));
        // Pixels beyond the swizzled size are dropped anyway; a clip larger than it must not
        // make the fillers walk pixels that can never be written.
        t.clip_x1 = std::min(t.clip_x1, t.sw_width);
        t.clip_y1 = std::min(t.clip_y1, t.sw_height);
        t.clip_x0 = std::min(t.clip_x0, t.clip_x1);
        t.clip_y0 = std::min(t.clip_y0, t.clip_y1);
        extent = uint64_t(t.sw_width) * uint64_t(t.sw_height) * uint64_t(t.bpp);
    } else {
        // Every written pixel lies inside the clip rectangle, so the extent is the clip's last
        // row end; a row that does not fit the pitch would spill into the next one or past the
        // end, and pitch 0 would stack every row on the first.
        if (!t.pitch || uint64_t(t.clip_x1) * uint64_t(t.bpp) > t.pitch) {
            notice_draw_surface(GpuNotice::kDrawSurface, t, va, "refused, its rows are wider than its pitch");
            return 0;
        }
        extent = uint64_t(t.clip_y1) * t.pitch;
    }
    if (!gpu_surface_range_ok(va, extent)) {
        notice_draw_surface(GpuNotice::kDrawSurface, t, va,
                            "refused, it reaches outside guest memory, over the title image or a thread stack");
        return 0;
    }
    if (t.clip_x1 > kDepthStride || t.clip_y1 > kDepthRows)
        notice_draw_surface(GpuNotice::kDepthBufferSize, t, va, "only its first 1280 x 1024 pixels are drawn");
    t.base = guest_memory_base + va;

    t.blend = s.blend_enable != 0;
    t.blend_src = s.blend_src;
    t.blend_dst = s.blend_dst;
    t.blend_equation = s.blend_equation;
    argb_to_floats(s.blend_colour, t.blend_constant);
    t.color_mask = s.color_mask;
    t.alpha_test = s.alpha_test_enable != 0;
    t.alpha_func = s.alpha_func;
    t.alpha_ref = s.alpha_ref;
    t.depth_test = s.depth_test_enable != 0;
    t.depth_write = s.depth_write_enable != 0;
    t.depth_func = s.depth_func;
    t.zpass = s.pass_count_enable != 0;
    // The stencil lives beside the depth of a 24-bit zeta surface; a 16-bit one has none.
    if (nv2a_shadow(0x032C) && s.zeta_offset && ((s.surface_format >> 4) & 0xF) != 1) {
        t.stencil = stencil_buffer_get(1);
        t.stencil_test = t.stencil != nullptr;
        t.stencil_func = nv2a_shadow(0x0364);
        t.stencil_ref = nv2a_shadow(0x0368) & 0xFF;
        t.stencil_func_mask = nv2a_shadow(0x036C) & 0xFF;
        t.stencil_write_mask = nv2a_shadow(0x0360) & 0xFF;
        t.stencil_fail = nv2a_shadow(0x0370);
        t.stencil_zfail = nv2a_shadow(0x0374);
        t.stencil_zpass = nv2a_shadow(0x0378);
    }
    t.simd = g_simd_allowed && span_simd_handles(t);
    t.stage0_direct = t.simd && g_shading.stage0_direct && g_shading.stage0_direct(&t.stage0);
    t.combine_reads = g_shading.combine_reads ? g_shading.combine_reads() : 0x1F;
    t.combine_simd = t.simd && g_shading.combine && g_shading.combine_span && g_shading.combine_simd_prepare &&
                     g_shading.combine_simd_prepare(&t.combine_program, t.combine_stage);
    t.shading_captured = g_shading.capture != nullptr;
    if (g_shading.capture) g_shading.capture(&t.shading);
    g_target = t;
    return 1;
}

namespace {
// The store behind pixel_write, inlined into the span loop.
inline void store_pixel(const PixelTarget& t, int32_t x, int32_t y, uint32_t c, RasterCounters& rc) {
    if (x < t.clip_x0 || x >= t.clip_x1 || y < t.clip_y0 || y >= t.clip_y1) return;
    uint8_t* p;
    if (t.swizzled) {
        if (x >= t.sw_width || y >= t.sw_height) return;
        p = t.base + size_t(morton_index(uint32_t(x), uint32_t(y), t.masks)) * size_t(t.bpp);
    } else {
        p = t.base + size_t(y) * t.pitch + size_t(x) * size_t(t.bpp);
    }
    rc.written++;
    if ((c & 0xFFFFFF) > (rc.brightest & 0xFFFFFF)) rc.brightest = c;
    if (t.blend && !(t.blend_src == 1 && t.blend_dst == 0)) c = blend(t, c, read_surface(p, t.bpp, 0xFF000000u));
    if (t.color_mask != 0x01010101u) {
        const uint32_t keep = channel_bits(t.color_mask);
        if (!keep) return;
        c = (c & keep) | (read_surface(p, t.bpp, 0) & ~keep);
    }
    store_surface(p, t.bpp, c);
}
}  // namespace

void pixel_write(const PixelTarget& t, int32_t x, int32_t y, uint32_t c, RasterCounters& rc) {
    store_pixel(t, x, y, c, rc);
}

namespace {
void prefetch_row(const PixelTarget& pt, const float* depth, int32_t y, const TriangleSetup& t) {
    span_prefetch_row(pt, depth, y, t);
}
}  // namespace

int raster_row_spans(const TriangleSetup& t, int32_t y, int32_t spans[4]) {
    SpanEdge e[3];
    span_row_edges(t, y, e);
    return RowRuns(t).of(e, spans);
}

namespace {
void shade_rows(const TriangleSetup& t, const PixelTarget& pt, int32_t first_row, int32_t row_end, int32_t stride,
                RasterCounters& c);
void prefetch_row(const PixelTarget& pt, const float* depth, int32_t y, const TriangleSetup& t);
}  // namespace

void raster_span_pixels(const TriangleSetup& t, int32_t first_row, int32_t stride, RasterCounters& c) {
    shade_rows(t, g_target, first_row, t.y1, stride, c);
}

void raster_span_rows(const TriangleSetup& t, const PixelTarget& pt, int32_t row_begin, int32_t row_end,
                      RasterCounters& c) {
    shade_rows(t, pt, std::max(row_begin, t.y0), std::min(row_end, t.y1), 1, c);
}

void raster_prefetch_rows(const TriangleSetup& t, const PixelTarget& pt, int32_t row_begin, int32_t row_end) {
    // Triangles land anywhere on the surface, so the colour and depth of their rows are seldom
    // in the first-level cache, even within one thread's band of 256 rows, and the spans wait on
    // those loads: every row of the triangle is asked for (up to kRowsAsked, so that the widest
    // rows asked fit in the second-level cache), in a worker's tile of 16 rows as in a band.
    // Frame by frame against llvmpipe in one process, the one-thread frames take 0.48 of its
    // time instead of 0.64 (textured) and 0.42 instead of 0.48 (coloured).
    constexpr int32_t kRowsAsked = 64;
    span_prefetch_triangle(t);
    const int32_t first = std::max(row_begin, t.y0);
    const int32_t end = std::min(std::min(row_end, t.y1), first + kRowsAsked);
    if (t.depth && !pt.swizzled && pt.base && pt.bpp == 4 && t.x0 < t.x1) {
        // span_prefetch_row's lines of the rows, with what is the same in every row taken once:
        // its tests and addresses cost more than its prefetches.
        const char* depth = reinterpret_cast<const char*>(t.depth + size_t(first) * kDepthStride) + t.x0 * 4;
        const char* colour = reinterpret_cast<const char*>(pt.base) + size_t(first) * pt.pitch + t.x0 * 4;
        const int32_t bytes = (t.x1 - t.x0) * 4;
        for (int32_t y = first; y < end; ++y) {
            const char* d = depth + size_t(y - first) * (kDepthStride * sizeof(float));
            const char* c = colour + size_t(y - first) * pt.pitch;
            for (int32_t b = 0; b < bytes; b += 64) {
                prefetch_line(d + b);
                prefetch_line(c + b);
            }
            prefetch_line(d + bytes - 1);
            prefetch_line(c + bytes - 1);
        }
        return;
    }
    for (int32_t y = first; y < end; ++y) prefetch_row(pt, t.depth, y, t);
}

namespace {
void shade_rows(const TriangleSetup& t, const PixelTarget& pt, int32_t first_row, int32_t row_end, int32_t stride,
                RasterCounters& c) {
    // Textured pixels go eight at a time only when stage 0 is read directly (or not at all).
    const bool simd = pt.simd && (t.combiners ? pt.combine_simd
                                              : !t.textured || !g_shading.stage0_texel || pt.stage0_direct);
    if (simd) {
        if (t.combiners) g_shading.combine_span(t, pt, first_row, row_end, stride, c);
        else span_simd_rows(t, pt, first_row, row_end, stride, c);
        return;
    }
    const float* P0 = t.v[0]->f;
    const float* P1 = t.v[1]->f;
    const float* P2 = t.v[2]->f;
    const float Z0 = P0[2], Z1 = P1[2], Z2 = P2[2];
    const bool want_colour = (pt.color_mask & 0x01010101u) != 0 || pt.alpha_test;
    const bool write_colour = (pt.color_mask & 0x01010101u) != 0;
    float* depth = t.depth;
    const bool test_depth = depth && pt.depth_test;
    const bool write_depth = depth && pt.depth_write;
    const float ia = t.inv_area;
    const RowRuns runs(t);
    for (int32_t y = first_row; y < row_end; y += stride) {
        SpanEdge e[3];
        span_row_edges(t, y, e);
        int32_t spans[4];
        const int nspans = runs.of(e, spans);
        const SpanEdge &e0 = e[0], &e1 = e[1], &e2 = e[2];
        float* drow = depth ? depth + size_t(y) * kDepthStride : nullptr;
        uint8_t* srow = pt.stencil_test ? pt.stencil + size_t(y) * kDepthStride : nullptr;
        // Triangles land anywhere on the surface, so their rows are seldom in cache: ask for the
        // next row of this thread while this one is shaded.
        if (y + stride < row_end) prefetch_row(pt, depth, y + stride, t);
        for (int sp = 0; sp < nspans; ++sp) {
            for (int32_t x = spans[2 * sp]; x < spans[2 * sp + 1]; ++x) {
                const float l0 = span_edge_at(e0, x), l1 = span_edge_at(e1, x), l2 = span_edge_at(e2, x);
                const bool pos = l0 >= 0.0f && l1 >= 0.0f && l2 >= 0.0f;
                const bool neg = l0 <= 0.0f && l1 <= 0.0f && l2 <= 0.0f;
                if (!(pos || neg)) continue;
                const float w[3] = {l0 * ia, l1 * ia, l2 * ia};
                const float z = w[0] * Z0 + w[1] * Z1 + w[2] * Z2;
                uint32_t colour = 0;
                if (srow) {
                    // With the stencil the alpha test comes first: a pixel it discards leaves
                    // the stencil alone.
                    if (want_colour) {
                        if (!t.combiners) colour = plain_colour(t, pt, w);
                        else if (!combiner_colour(t, pt, w, x, y, &colour)) continue;
                        if (pt.alpha_test && !alpha_test_pass(pt.alpha_func, pt.alpha_ref, float(colour >> 24) / 255.0f))
                            continue;
                    }
                    if (!stencil_test_pass(pt, srow[x])) {
                        srow[x] = stencil_apply(pt, pt.stencil_fail, srow[x]);
                        continue;
                    }
                    if (test_depth && !depth_test_pass(pt.depth_func, z, drow[x])) {
                        c.depth_failed++;
                        srow[x] = stencil_apply(pt, pt.stencil_zfail, srow[x]);
                        continue;
                    }
                    srow[x] = stencil_apply(pt, pt.stencil_zpass, srow[x]);
                } else {
                    if (test_depth && !depth_test_pass(pt.depth_func, z, drow[x])) {
                        c.depth_failed++;
                        continue;
                    }
                    if (want_colour) {
                        if (!t.combiners) colour = plain_colour(t, pt, w);
                        else if (!combiner_colour(t, pt, w, x, y, &colour)) continue;
                        if (pt.alpha_test && !alpha_test_pass(pt.alpha_func, pt.alpha_ref, float(colour >> 24) / 255.0f))
                            continue;
                    }
                }
                if (write_depth) drow[x] = z;
                if (pt.zpass) c.zpass++;
                if (write_colour) store_pixel(pt, x, y, colour, c);
            }
        }
    }
}
}  // namespace
