#include "host/gpu/raster_span_simd.h"

#include "host/gpu/raster_span_simd_impl.h"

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

SPAN_AVX2 void plain_rows(const TriangleSetup& t, const PixelTarget& pt, int32_t first_row, int32_t row_end,
                          int32_t stride, RasterCounters& c) {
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
