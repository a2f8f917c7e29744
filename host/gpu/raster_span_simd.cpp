#include "host/gpu/raster_span_simd.h"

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

// The plain pipeline's colour: the interpolated diffuse colour, modulated by stage 0 read
// directly when the triangle is textured.
template <bool textured>
struct PlainColour {
    static constexpr bool kCostly = textured;
    const TriangleSetup& t;
    const PixelTarget& pt;
    Splat3 colour_in[4], inv_w, s_w, t_w;
    SPAN_INLINE PlainColour(const TriangleSetup& tri, const PixelTarget& target) : t(tri), pt(target) {
        const float* P[3] = {t.v[0]->f, t.v[1]->f, t.v[2]->f};
        for (int k = 0; k < 4; ++k) colour_in[k].set(P[0][4 + k], P[1][4 + k], P[2][4 + k]);
        inv_w.set(t.inv_w[0], t.inv_w[1], t.inv_w[2]);
        s_w.set(t.st_over_w[0], t.st_over_w[2], t.st_over_w[4]);
        t_w.set(t.st_over_w[1], t.st_over_w[3], t.st_over_w[5]);
    }
    SPAN_INLINE __m256i shade(const __m256 w[3], int32_t, __m256&) {
        Rgba8 col;
        for (int k = 0; k < 4; ++k) col.c[k] = lerp(w, colour_in[k].v);
        if constexpr (textured) {
            for (int k = 0; k < 4; ++k) col.c[k] = clamp01v(col.c[k]);
            const __m256 q = lerp(w, inv_w.v);
            const __m256 s = _mm256_div_ps(lerp(w, s_w.v), q);
            const __m256 tt = _mm256_div_ps(lerp(w, t_w.v), q);
            const Rgba8 tx = unpack(fetch(pt.stage0, s, tt));
            for (int k = 0; k < 4; ++k) col.c[k] = _mm256_mul_ps(tx.c[k], col.c[k]);
            return pack<true>(col);
        }
        return pack(col);
    }
};

// PlainColour sixteen pixels wide.
template <bool textured>
struct WidePlainColour {
    const Stage0Direct& tex;
    Splat3w colour_in[4], inv_w, s_w, t_w;
    SPAN_WIDE_INLINE WidePlainColour(const TriangleSetup& t, const PixelTarget& pt) : tex(pt.stage0) {
        const float* P[3] = {t.v[0]->f, t.v[1]->f, t.v[2]->f};
        for (int k = 0; k < 4; ++k) colour_in[k].set(P[0][4 + k], P[1][4 + k], P[2][4 + k]);
        inv_w.set(t.inv_w[0], t.inv_w[1], t.inv_w[2]);
        s_w.set(t.st_over_w[0], t.st_over_w[2], t.st_over_w[4]);
        t_w.set(t.st_over_w[1], t.st_over_w[3], t.st_over_w[5]);
    }
    SPAN_WIDE_INLINE __m512i shade(const __m512 w[3]) const {
        Rgba16 col;
        for (int k = 0; k < 4; ++k) col.c[k] = lerp16(w, colour_in[k].v);
        if constexpr (textured) {
            for (int k = 0; k < 4; ++k) col.c[k] = clamp01w(col.c[k]);
            const __m512 q = lerp16(w, inv_w.v);
            const __m512 s = _mm512_div_ps(lerp16(w, s_w.v), q);
            const __m512 tt = _mm512_div_ps(lerp16(w, t_w.v), q);
            const Rgba16 tx = unpack16(fetch16(tex, s, tt));
            for (int k = 0; k < 4; ++k) col.c[k] = _mm512_mul_ps(tx.c[k], col.c[k]);
            return pack16<true>(col);
        }
        return pack16(col);
    }
};

// The plain rows of a triangle under AlphaLequalState: those of a triangle of one winding in
// pairs, sixteen pixels a step.
template <bool textured>
SPAN_WIDE_INLINE void wide_rows(const TriangleSetup& t, const PixelTarget& pt, int32_t first_row, int32_t row_end,
                                int32_t stride, RasterCounters& c) {
    PlainColour<textured> colour(t, pt);
    const AlphaLequalState state{pt};
    const RowRuns runs(t);
    OneWinding ow;
    if (!ow.set(t, runs)) {
        Groups<PlainColour<textured>, AlphaLequalState> g(t, pt, colour, state, t.inv_area, c.brightest);
        any_rows(t, first_row, row_end, stride, runs, g);
        g.finish(c);
        return;
    }
    using G = Groups<PlainColour<textured>, AlphaLequalState>;
    G g(t, pt, colour, state, t.inv_area * ow.turn, c.brightest);
    WidePlainColour<textured> wide(t, pt);
    WideGroups<WidePlainColour<textured>, G> wg(g, wide, t, t.inv_area * ow.turn, ow);
    one_winding_rows_wide(t, first_row, row_end, stride, ow, g, wg);
    g.finish(c);
}

SPAN_WIDE void plain_rows_wide(const TriangleSetup& t, const PixelTarget& pt, int32_t first_row, int32_t row_end,
                               int32_t stride, RasterCounters& c) {
    if (t.textured && pt.stage0_direct) wide_rows<true>(t, pt, first_row, row_end, stride, c);
    else wide_rows<false>(t, pt, first_row, row_end, stride, c);
}

SPAN_AVX2 void plain_rows(const TriangleSetup& t, const PixelTarget& pt, int32_t first_row, int32_t row_end,
                          int32_t stride, RasterCounters& c) {
    if (span_wide_available() && AlphaLequalState::applies(t, pt) &&
        (!t.textured || !pt.stage0_direct || pt.stage0.fetch != kFetchAny)) {
        plain_rows_wide(t, pt, first_row, row_end, stride, c);
        return;
    }
    if (t.textured && pt.stage0_direct) {
        PlainColour<true> colour(t, pt);
        rows(t, pt, first_row, row_end, stride, c, colour);
    } else {
        PlainColour<false> colour(t, pt);
        rows(t, pt, first_row, row_end, stride, c, colour);
    }
}
}  // namespace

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
