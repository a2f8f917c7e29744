#include "host/gpu/raster_span_simd.h"

#include <atomic>

#include "host/gpu/raster_span_simd_impl.h"
#include "host/gpu/raster_span_wide.h"

namespace {
using namespace span_simd;

// Factors the vectorised blend knows: those of blend_factor's table.
bool factor_known(uint32_t code) {
    switch (code) {
    case 0: case 1: case 0x300: case 0x301: case 0x302: case 0x303: case 0x304: case 0x305: case 0x306: case 0x307:
    case 0x308: case 0x8001: case 0x8002: case 0x8003: case 0x8004:
        return true;
    default: return false;
    }
}

// What the plain colour interpolates, each at the three vertices: the diffuse R, G, B and A,
// 1 / w, s / w and t / w.
enum PlainInput { kInvW = 4, kSW = 5, kTW = 6, kPlainInputs = 7 };
struct PlainInputs {
    float f[kPlainInputs][3];
    explicit PlainInputs(const TriangleSetup& t) {
        for (int i = 0; i < 3; ++i) {
            for (int k = 0; k < 4; ++k) f[k][i] = t.v[i]->f[4 + k];
            f[kInvW][i] = t.inv_w[i];
            f[kSW][i] = t.st_over_w[2 * i];
            f[kTW][i] = t.st_over_w[2 * i + 1];
        }
    }
};

// The plain pipeline's colour: the interpolated diffuse colour, modulated by stage 0 read
// directly when the triangle is textured. small: MortonFetchOf's kSmall, the Morton kinds'
// code chosen once per triangle rather than tested for every group.
template <bool textured, int small = -1>
struct PlainColour {
    static constexpr bool kCostly = textured;
    // A Morton-read texture splits the shading at the texels (Groups::front and back).
    static constexpr bool kSplit = textured;
    using Early = __m256i;
    SPAN_INLINE bool split() const { return morton; }
    const TriangleSetup& t;
    const PixelTarget& pt;
    const bool morton;  // stage 0 is read by a MortonFetch
    const MortonFetchOf<small> morton_fetch;
    Splat3 v[kPlainInputs];
    SPAN_INLINE PlainColour(const TriangleSetup& tri, const PixelTarget& target)
        : t(tri), pt(target), morton(target.stage0.fetch != kFetchAny), morton_fetch(target.stage0) {
        const PlainInputs in(t);
        for (int k = 0; k < kPlainInputs; ++k) v[k].set(in.f[k]);
    }
    SPAN_INLINE __m256i shade(const __m256 w[3], int32_t, __m256&) {
        Rgba8 col;
        for (int k = 0; k < 4; ++k) col.c[k] = lerp(w, v[k].v);
        if constexpr (textured) {
            // Only the upper clamp is made: a channel below 0, -0 or NaN, which the full clamp
            // would make 0, gives a product that packs to 0 as well (a NaN passes minps, the
            // limit first).
            for (int k = 0; k < 4; ++k) col.c[k] = _mm256_min_ps(_mm256_set1_ps(1.0f), col.c[k]);
            const __m256 q = lerp(w, v[kInvW].v);
            const __m256 s = _mm256_div_ps(lerp(w, v[kSW].v), q);
            const __m256 tt = _mm256_div_ps(lerp(w, v[kTW].v), q);
            const Rgba8 tx = unpack(morton ? morton_fetch(s, tt) : fetch(pt.stage0, s, tt));
            for (int k = 0; k < 4; ++k) col.c[k] = _mm256_mul_ps(tx.c[k], col.c[k]);
            return pack<true>(col);
        }
        return pack(col);
    }
    // shade for a Morton-read texture in two halves: the texels, then the rest.
    SPAN_INLINE __m256i early(const __m256 w[3]) const {
        const __m256 q = lerp(w, v[kInvW].v);
        const __m256 s = _mm256_div_ps(lerp(w, v[kSW].v), q);
        const __m256 tt = _mm256_div_ps(lerp(w, v[kTW].v), q);
        return morton_fetch(s, tt);
    }
    SPAN_INLINE __m256i late(const __m256 w[3], __m256i texels) const {
        Rgba8 col;
        for (int k = 0; k < 4; ++k) col.c[k] = _mm256_min_ps(_mm256_set1_ps(1.0f), lerp(w, v[k].v));
        const Rgba8 tx = unpack(texels);
        for (int k = 0; k < 4; ++k) col.c[k] = _mm256_mul_ps(tx.c[k], col.c[k]);
        return pack<true>(col);
    }
};

// PlainColour sixteen pixels wide.
template <bool textured, int small = -1>
struct WidePlainColour {
    const MortonFetch16<small> tex;
    Splat3w v[kPlainInputs];
    SPAN_WIDE_INLINE WidePlainColour(const TriangleSetup& t, const PixelTarget& pt) : tex(pt.stage0) {
        const PlainInputs in(t);
        for (int k = 0; k < kPlainInputs; ++k) v[k].set(in.f[k]);
    }
    SPAN_WIDE_INLINE __m512i shade(const __m512 w[3]) const {
        Rgba16 col;
        for (int k = 0; k < 4; ++k) col.c[k] = lerp16(w, v[k].v);
        if constexpr (textured) {
            for (int k = 0; k < 4; ++k) col.c[k] = _mm512_min_ps(_mm512_set1_ps(1.0f), col.c[k]);
            const __m512 q = lerp16(w, v[kInvW].v);
            const __m512 s = _mm512_div_ps(lerp16(w, v[kSW].v), q);
            const __m512 tt = _mm512_div_ps(lerp16(w, v[kTW].v), q);
            const Rgba16 tx = unpack16(tex(s, tt));
            for (int k = 0; k < 4; ++k) col.c[k] = _mm512_mul_ps(tx.c[k], col.c[k]);
            return pack16<true>(col);
        }
        return pack16(col);
    }
    // shade in two halves where textured (WideGroups::front and back): the texels, then the rest.
    static constexpr bool kSplit = textured;
    SPAN_WIDE_INLINE __m512i early(const __m512 w[3]) const {
        const __m512 q = lerp16(w, v[kInvW].v);
        return tex(_mm512_div_ps(lerp16(w, v[kSW].v), q), _mm512_div_ps(lerp16(w, v[kTW].v), q));
    }
    SPAN_WIDE_INLINE __m512i late(const __m512 w[3], __m512i texels) const {
        Rgba16 col;
        for (int k = 0; k < 4; ++k) col.c[k] = _mm512_min_ps(_mm512_set1_ps(1.0f), lerp16(w, v[k].v));
        const Rgba16 tx = unpack16(texels);
        for (int k = 0; k < 4; ++k) col.c[k] = _mm512_mul_ps(tx.c[k], col.c[k]);
        return pack16<true>(col);
    }
};

// The plain rows of a triangle under AlphaLequalState: those of a triangle of one winding in
// pairs, sixteen pixels a step.
template <bool textured, int small = -1>
SPAN_WIDE_INLINE void wide_rows(const TriangleSetup& t, const PixelTarget& pt, int32_t first_row, int32_t row_end,
                                int32_t stride, RasterCounters& c) {
    PlainColour<textured, small> colour(t, pt);
    const AlphaLequalState state{pt};
    const RowRuns runs(t);
    OneWinding ow;
    if (!ow.set(t, runs)) {
        Groups<PlainColour<textured, small>, AlphaLequalState> g(t, pt, colour, state, t.inv_area, c.brightest);
        any_rows(t, first_row, row_end, stride, runs, g);
        g.finish(c);
        return;
    }
    using G = Groups<PlainColour<textured, small>, AlphaLequalState>;
    G g(t, pt, colour, state, t.inv_area * ow.turn, c.brightest);
    g.depth_floor = _mm256_set1_ps(ow.depth_floor);
    WidePlainColour<textured, small> wide(t, pt);
    WideGroups<WidePlainColour<textured, small>, G> wg(g, wide, t, t.inv_area * ow.turn, ow);
    one_winding_rows_wide(t, first_row, row_end, stride, ow, g, wg);
    g.finish(c);
}

SPAN_WIDE void plain_rows_wide(const TriangleSetup& t, const PixelTarget& pt, int32_t first_row, int32_t row_end,
                               int32_t stride, RasterCounters& c) {
    if (!t.textured || !pt.stage0_direct) wide_rows<false>(t, pt, first_row, row_end, stride, c);
    else if (pt.stage0.fetch == kFetchMortonWrapSmall) wide_rows<true, 1>(t, pt, first_row, row_end, stride, c);
    else wide_rows<true, 0>(t, pt, first_row, row_end, stride, c);
}

std::atomic<bool> g_wide_allowed{true};

SPAN_AVX2 void plain_rows(const TriangleSetup& t, const PixelTarget& pt, int32_t first_row, int32_t row_end,
                          int32_t stride, RasterCounters& c) {
    if (span_wide_available() && g_wide_allowed.load(std::memory_order_relaxed) && AlphaLequalState::applies(t, pt) &&
        (!t.textured || !pt.stage0_direct || pt.stage0.fetch != kFetchAny)) {
        plain_rows_wide(t, pt, first_row, row_end, stride, c);
        return;
    }
    if (t.textured && pt.stage0_direct && pt.stage0.fetch == kFetchMortonWrapSmall) {
        PlainColour<true, 1> colour(t, pt);
        rows(t, pt, first_row, row_end, stride, c, colour);
    } else if (t.textured && pt.stage0_direct) {
        PlainColour<true, 0> colour(t, pt);
        rows(t, pt, first_row, row_end, stride, c, colour);
    } else {
        PlainColour<false> colour(t, pt);
        rows(t, pt, first_row, row_end, stride, c, colour);
    }
}
}  // namespace

void span_simd_allow_wide(bool allowed) { g_wide_allowed.store(allowed, std::memory_order_relaxed); }

bool span_simd_available() {
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return avx2;
}

bool span_simd_handles(const PixelTarget& pt) {
    if (!span_simd_available() || pt.swizzled || pt.bpp != 4 || !pt.base) return false;
    if (pt.color_mask != 0x01010101u || pt.alpha_test || pt.stencil_test) return false;
    return !pt.blend || (factor_known(pt.blend_src) && factor_known(pt.blend_dst));
}

void span_simd_rows(const TriangleSetup& t, const PixelTarget& pt, int32_t first_row, int32_t row_end, int32_t stride,
                    RasterCounters& c) {
    plain_rows(t, pt, first_row, row_end, stride, c);
}
