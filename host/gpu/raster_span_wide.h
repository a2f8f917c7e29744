#pragma once
// Sixteen pixels at a time (AVX-512): the groups of two rows side by side, lanes 0-7 eight
// pixels of one row and lanes 8-15 eight of the next, for triangles of one winding under the
// usual state (AlphaLequalState). Every lane performs the eight-pixel groups' operations in
// their order, so the pixels are the same bytes; a step costs about what an eight-pixel one
// does on a processor with full-width AVX-512. Included only by files that compile these
// functions for AVX-512.
#include "host/gpu/raster_span_simd_impl.h"

// gcc 12's AVX-512 intrinsics start many results from a deliberately undefined vector
// (_mm512_undefined_ps: a variable set to itself), which -Wmaybe-uninitialized (or, where the
// function inlined is small enough to see through, -Wuninitialized) takes for a read of an unset
// value wherever they are inlined. (clang has no such warning.)
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#define SPAN_WIDE __attribute__((target("avx2,fma,avx512f,avx512bw,avx512dq,avx512vl")))
#define SPAN_WIDE_INLINE __attribute__((target("avx2,fma,avx512f,avx512bw,avx512dq,avx512vl"), always_inline)) inline
#define SPAN_WIDE_INLINE_LAMBDA __attribute__((target("avx2,fma,avx512f,avx512bw,avx512dq,avx512vl"), always_inline))

namespace span_simd {

// Whether this processor runs the sixteen-pixel groups, asked once.
inline bool span_wide_available() {
    static const bool wide = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                             __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
    return wide;
}

SPAN_WIDE_INLINE __m512 pair_ps(__m256 a, __m256 b) { return _mm512_insertf32x8(_mm512_castps256_ps512(a), b, 1); }
SPAN_WIDE_INLINE __m512i pair_si(__m256i a, __m256i b) {
    return _mm512_inserti64x4(_mm512_castsi256_si512(a), b, 1);
}
SPAN_WIDE_INLINE __m256 high_ps(__m512 v) { return _mm512_extractf32x8_ps(v, 1); }
SPAN_WIDE_INLINE __m256i high_si(__m512i v) { return _mm512_extracti64x4_epi64(v, 1); }

// from_memory, sixteen wide.
SPAN_WIDE_INLINE __m512i from_memory16(const VectorConstant& c) { return _mm512_load_si512(&c); }

struct Rgba16 {
    __m512 c[4];  // R, G, B, A
};

// unpack, sixteen wide.
SPAN_WIDE_INLINE __m512 unit_from_tripled16(__m512i tripled) {
    return _mm512_mul_ps(_mm512_cvtepi32_ps(tripled), _mm512_set1_ps(1.0f / 765.0f));
}
SPAN_WIDE_INLINE Rgba16 unpack16(__m512i argb) {
    const __m512i low = from_memory16(kLow16);
    const __m512i rb3 = _mm512_maddubs_epi16(argb, _mm512_set1_epi16(3));
    const __m512i ag3 = _mm512_maddubs_epi16(argb, _mm512_set1_epi16(3 << 8));
    return {{unit_from_tripled16(_mm512_srli_epi32(rb3, 16)), unit_from_tripled16(_mm512_and_si512(ag3, low)),
             unit_from_tripled16(_mm512_and_si512(rb3, low)), unit_from_tripled16(_mm512_srli_epi32(ag3, 16))}};
}

// pack, sixteen wide (its fused step as pack's; the packs and the shuffle work within 128-bit
// lanes, as they do eight wide).
template <bool in_unit = false>
SPAN_WIDE_INLINE __m512i pack16(const Rgba16& v) {
    __m512i b[4];
    for (int k = 0; k < 4; ++k) {
        const __m512 c = in_unit ? v.c[k] : _mm512_min_ps(_mm512_set1_ps(1.0f), v.c[k]);
        b[k] = _mm512_cvttps_epi32(_mm512_fmadd_ps(c, _mm512_set1_ps(255.0f), _mm512_set1_ps(0.5f)));
    }
    const __m512i planes = _mm512_packus_epi16(_mm512_packus_epi32(b[2], b[1]), _mm512_packus_epi32(b[0], b[3]));
    return _mm512_shuffle_epi8(planes, _mm512_broadcast_i32x4(_mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3,
                                                                            7, 11, 15)));
}

SPAN_WIDE_INLINE __m512 lerp16(const __m512 w[3], const __m512 a[3]) {
    return _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(w[0], a[0]), _mm512_mul_ps(w[1], a[1])), _mm512_mul_ps(w[2], a[2]));
}

struct Splat3w {
    __m512 v[3];
    SPAN_WIDE_INLINE void set(float a, float b, float c) {
        v[0] = _mm512_set1_ps(a);
        v[1] = _mm512_set1_ps(b);
        v[2] = _mm512_set1_ps(c);
    }
    SPAN_WIDE_INLINE void set(const float a[3]) { set(a[0], a[1], a[2]); }
};

// morton_byte, sixteen wide.
SPAN_WIDE_INLINE __m512i morton_byte16(__m512i x, __m512i y) {
    const __m512i spread =
        _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 4, 5, 16, 17, 20, 21, 64, 65, 68, 69, 80, 81, 84, 85));
    const __m512i xy = _mm512_or_si512(x, _mm512_slli_epi32(y, 16));
    const __m512i lo = _mm512_shuffle_epi8(spread, _mm512_and_si512(xy, from_memory16(kNibbles)));
    const __m512i hi = _mm512_shuffle_epi8(spread, _mm512_srli_epi32(xy, 4));
    return _mm512_madd_epi16(_mm512_or_si512(lo, _mm512_slli_epi32(hi, 8)), _mm512_set1_epi32(0x00020001));
}

// The texel floor of fetch for a kind other than kFetchAny (the small kind needs no limits), in
// one conversion rounding down: a value within the integers' reach converts to its floor, and the
// rest (NaN, the infinities, beyond 2^31) to 0x80000000, as the floor truncated does.
SPAN_WIDE_INLINE __m512i texel_floor16(__m512 v, bool small) {
    if (!small) v = _mm512_min_ps(_mm512_max_ps(v, _mm512_set1_ps(-1e9f)), _mm512_set1_ps(1e9f));
    return _mm512_cvt_roundps_epi32(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
}

// MortonFetchOf, sixteen wide.
template <int kSmall = -1>
struct MortonFetch16 {
    const uint32_t* base;
    __m512i wrap, alpha_or;
    bool small;
    SPAN_WIDE_INLINE explicit MortonFetch16(const Stage0Direct& tex)
        : base(reinterpret_cast<const uint32_t*>(tex.base)), wrap(_mm512_set1_epi32(tex.width - 1)),
          alpha_or(_mm512_set1_epi32(int(tex.alpha_or))),
          small(kSmall < 0 ? tex.fetch == kFetchMortonWrapSmall : kSmall != 0) {}
    SPAN_WIDE_INLINE __m512i operator()(__m512 s, __m512 t) const {
        const bool small = kSmall < 0 ? this->small : kSmall != 0;
        const __m512i index =
            morton_byte16(_mm512_and_si512(texel_floor16(s, small), wrap), _mm512_and_si512(texel_floor16(t, small), wrap));
        alignas(64) uint32_t at[16];
        _mm512_store_si512(at, index);
        return _mm512_or_si512(pair_si(texels_at(base, at), texels_at(base, at + 8)), alpha_or);
    }
};

// blend_source_alpha, sixteen wide (every step works within 128-bit lanes).
SPAN_WIDE_INLINE __m512i blend_source_alpha_half16(__m512i sd, __m512i weights) {
    const __m512i n_less = _mm512_maddubs_epi16(weights, sd);
    return _mm512_mulhi_epu16(_mm512_xor_si512(n_less, from_memory16(kWords8000)), from_memory16(kWords257));
}
SPAN_WIDE_INLINE __m512i blend_source_alpha16(__m512i src, __m512i dst) {
    const __m512i bias = from_memory16(kBytes80);
    const __m512i s = _mm512_xor_si512(src, bias), d = _mm512_xor_si512(dst, bias);
    // Per 128-bit lane: bytes 3 (or 11) eight times, then 7 (or 15) eight times.
    const __m512i alpha_lo = _mm512_set4_epi64(0x0707070707070707, 0x0303030303030303, 0x0707070707070707,
                                               0x0303030303030303);
    const __m512i alpha_hi = _mm512_set4_epi64(0x0F0F0F0F0F0F0F0F, 0x0B0B0B0B0B0B0B0B, 0x0F0F0F0F0F0F0F0F,
                                               0x0B0B0B0B0B0B0B0B);
    const __m512i flip = from_memory16(kHighBytes);
    const __m512i lo = blend_source_alpha_half16(_mm512_unpacklo_epi8(s, d),
                                                 _mm512_xor_si512(_mm512_shuffle_epi8(src, alpha_lo), flip));
    const __m512i hi = blend_source_alpha_half16(_mm512_unpackhi_epi8(s, d),
                                                 _mm512_xor_si512(_mm512_shuffle_epi8(src, alpha_hi), flip));
    return _mm512_packus_epi16(lo, hi);
}

// The groups of a pair of rows of a OneWinding triangle under AlphaLequalState, counting into
// the eight-pixel groups g that shade its other rows. Wide is the colour source sixteen wide
// (shade(w) for the ARGB words of sixteen pixels).
template <typename Wide, typename Groups>
struct WideGroups {
    Groups& g;
    Wide& colour;
    const __m512 ia;
    const __m512 depth_floor;  // OneWinding::depth_floor
    Splat3w Z;
    __m512 eX[3], ed[3];
    float *drow_a = nullptr, *drow_b = nullptr;
    uint32_t *crow_a = nullptr, *crow_b = nullptr;
    uint32_t bright_a = 0, bright_b = 0;  // the brightest so far, found in each row's pixel order
    __m512i bright_rgb;

    SPAN_WIDE_INLINE WideGroups(Groups& groups, Wide& wide, const TriangleSetup& t, float inv_area, const OneWinding& ow)
        : g(groups), colour(wide), ia(_mm512_set1_ps(inv_area)), depth_floor(_mm512_set1_ps(ow.depth_floor)) {
        Z.set(t.v[0]->f[2], t.v[1]->f[2], t.v[2]->f[2]);
        for (int k = 0; k < 3; ++k) {
            eX[k] = _mm512_set1_ps(ow.X[k]);
            ed[k] = _mm512_set1_ps(ow.d[k]);
        }
    }

    // The brightest of the live lanes of c so far, row a's and row b's.
    SPAN_WIDE_INLINE void brighten(__m512i c, __mmask16 live) {
        const __m512i rgb = _mm512_and_si512(c, from_memory16(kRgb));
        if (_mm512_mask_cmpgt_epi32_mask(live, rgb, bright_rgb)) {
            alignas(64) uint32_t lanes[16];
            _mm512_store_si512(lanes, c);
            for (unsigned b = unsigned(live); b; b &= b - 1) {
                const unsigned i = unsigned(__builtin_ctz(b));
                uint32_t& bright = i < 8 ? bright_a : bright_b;
                if ((lanes[i] & 0xFFFFFF) > (bright & 0xFFFFFF)) bright = lanes[i];
            }
            bright_rgb = pair_si(_mm256_set1_epi32(int(bright_a & 0xFFFFFF)), _mm256_set1_epi32(int(bright_b & 0xFFFFFF)));
        }
    }

    // Whether every live lane of the pair of groups from xa and xb fails the depth test, seen
    // from its stored depth alone (Groups::behind); they are counted failed.
    template <bool whole>
    SPAN_WIDE_INLINE bool behind(int32_t xa, int32_t xb, __mmask16 live, uint32_t& failed) const {
        __m512 d;
        if constexpr (whole) d = pair_ps(_mm256_loadu_ps(drow_a + xa), _mm256_loadu_ps(drow_b + xb));
        else
            d = pair_ps(_mm256_maskz_loadu_ps(__mmask8(live), drow_a + xa),
                        _mm256_maskz_loadu_ps(__mmask8(live >> 8), drow_b + xb));
        if (_mm512_mask_cmp_ps_mask(live, d, depth_floor, _CMP_LT_OQ) != live) return false;
        failed += uint32_t(__builtin_popcount(unsigned(live)));
        return true;
    }

    // The eight pixels from xa of row a in lanes 0-7 and from xb of row b in 8-15, with edge
    // values l, of which the lanes of live are covered: Groups::group's steps. The pixels
    // written and failed are counted into the caller's locals: counted into the groups, they
    // went through memory at every step (the row's stores may alias them).
    template <bool whole>
    SPAN_WIDE_INLINE void group(int32_t xa, int32_t xb, __mmask16 live, const __m512 l[3], uint32_t& written,
                                uint32_t& failed) {
        const __m512 w[3] = {_mm512_mul_ps(l[0], ia), _mm512_mul_ps(l[1], ia), _mm512_mul_ps(l[2], ia)};
        const __m512 z = lerp16(w, Z.v);
        __m512 dold;
        if constexpr (whole) dold = pair_ps(_mm256_loadu_ps(drow_a + xa), _mm256_loadu_ps(drow_b + xb));
        else
            dold = pair_ps(_mm256_maskz_loadu_ps(__mmask8(live), drow_a + xa),
                           _mm256_maskz_loadu_ps(__mmask8(live >> 8), drow_b + xb));
        const __mmask16 pass = _mm512_mask_cmp_ps_mask(live, dold, z, _CMP_NLT_UQ);  // !(d < z)
        failed += uint32_t(__builtin_popcount(unsigned(live & ~pass)));
        live = pass;
        if (!live) return;
        __m512i c = colour.shade(w);
        if constexpr (whole) {
            const __m512 dnew = _mm512_mask_blend_ps(live, dold, z);
            _mm256_storeu_ps(drow_a + xa, _mm512_castps512_ps256(dnew));
            _mm256_storeu_ps(drow_b + xb, high_ps(dnew));
        } else {
            _mm256_mask_storeu_ps(drow_a + xa, __mmask8(live), _mm512_castps512_ps256(z));
            _mm256_mask_storeu_ps(drow_b + xb, __mmask8(live >> 8), high_ps(z));
        }
        written += uint32_t(__builtin_popcount(unsigned(live)));
        brighten(c, live);
        if constexpr (whole) {
            const __m512i old = pair_si(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(crow_a + xa)),
                                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(crow_b + xb)));
            const __m512i out = _mm512_mask_blend_epi32(live, old, blend_source_alpha16(c, old));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(crow_a + xa), _mm512_castsi512_si256(out));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(crow_b + xb), high_si(out));
        } else {
            const __m512i old = pair_si(_mm256_maskz_loadu_epi32(__mmask8(live), crow_a + xa),
                                        _mm256_maskz_loadu_epi32(__mmask8(live >> 8), crow_b + xb));
            c = blend_source_alpha16(c, old);
            _mm256_mask_storeu_epi32(crow_a + xa, __mmask8(live), _mm512_castsi512_si256(c));
            _mm256_mask_storeu_epi32(crow_b + xb, __mmask8(live >> 8), high_si(c));
        }
    }

    // group<true> in two halves where the colour splits (Groups::front and back, sixteen wide):
    // the next pair of groups' front is issued before this pair's back.
    struct Front {
        __m512 w[3], z, dold;
        __m512i texels;
        __mmask16 live;
    };
    SPAN_WIDE_INLINE bool front(int32_t xa, int32_t xb, __mmask16 live, const __m512 l[3], Front& f,
                                uint32_t& failed) {
        for (int k = 0; k < 3; ++k) f.w[k] = _mm512_mul_ps(l[k], ia);
        f.z = lerp16(f.w, Z.v);
        f.dold = pair_ps(_mm256_loadu_ps(drow_a + xa), _mm256_loadu_ps(drow_b + xb));
        const __mmask16 pass = _mm512_mask_cmp_ps_mask(live, f.dold, f.z, _CMP_NLT_UQ);  // !(d < z)
        failed += uint32_t(__builtin_popcount(unsigned(live & ~pass)));
        if (!pass) return false;
        f.live = pass;
        f.texels = colour.early(f.w);
        return true;
    }
    SPAN_WIDE_INLINE void back(int32_t xa, int32_t xb, const Front& f, uint32_t& written) {
        back_at(drow_a + xa, drow_b + xb, crow_a + xa, crow_b + xb, f, written);
    }
    // back for the groups whose depths start at da and db and colours at ca and cb.
    SPAN_WIDE_INLINE void back_at(float* da, float* db, uint32_t* ca, uint32_t* cb, const Front& f,
                                  uint32_t& written) {
        const __m512i c = colour.late(f.w, f.texels);
        const __mmask16 live = f.live;
        const __m512 dnew = _mm512_mask_blend_ps(live, f.dold, f.z);
        _mm256_storeu_ps(da, _mm512_castps512_ps256(dnew));
        _mm256_storeu_ps(db, high_ps(dnew));
        written += uint32_t(__builtin_popcount(unsigned(live)));
        brighten(c, live);
        const __m512i old = pair_si(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(ca)),
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cb)));
        const __m512i out = _mm512_mask_blend_epi32(live, old, blend_source_alpha16(c, old));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(ca), _mm512_castsi512_si256(out));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(cb), high_si(out));
    }

    // Whether the groups of row y up to the one from x_last may read and write all eight lanes
    // (Groups::row's test); points the row pointers at it.
    SPAN_WIDE_INLINE bool row(int32_t y, int32_t x_last, float*& drow, uint32_t*& crow) const {
        drow = g.depth + size_t(y) * kDepthStride;
        crow = reinterpret_cast<uint32_t*>(g.pt.base + size_t(y) * g.pt.pitch);
        return x_last + 8 <= kDepthStride && uint64_t(x_last + 8) * 4 <= g.pt.pitch;
    }

    // Rows i (y) and i + 1 (the next row) of eight runs, both with covered pixels. Each row's
    // groups are those run_groups would shade, in pairs; the brightest colour is found in pixel
    // order, row a's before row b's.
    SPAN_WIDE_INLINE void pair(int32_t ya, int32_t yb, const EightRuns& runs, int i) {
        const int32_t lo_a = runs.los[i], hi_a = runs.his[i], lo_b = runs.los[i + 1], hi_b = runs.his[i + 1];
        const int32_t steps_a = (hi_a - lo_a + 7) / 8, steps_b = (hi_b - lo_b + 7) / 8;
        const bool whole_a = row(ya, lo_a + 8 * (steps_a - 1), drow_a, crow_a);
        const bool whole = row(yb, lo_b + 8 * (steps_b - 1), drow_b, crow_b) && whole_a;
        const __m512 er[3] = {pair_ps(_mm256_set1_ps(runs.rs[0][i]), _mm256_set1_ps(runs.rs[0][i + 1])),
                              pair_ps(_mm256_set1_ps(runs.rs[1][i]), _mm256_set1_ps(runs.rs[1][i + 1])),
                              pair_ps(_mm256_set1_ps(runs.rs[2][i]), _mm256_set1_ps(runs.rs[2][i + 1]))};
        const __m512 end = pair_ps(_mm256_set1_ps(float(hi_a) + 0.5f), _mm256_set1_ps(float(hi_b) + 0.5f));
        __m512 cx = pair_ps(_mm256_add_ps(_mm256_set1_ps(float(lo_a) + 0.5f), lane_index()),
                            _mm256_add_ps(_mm256_set1_ps(float(lo_b) + 0.5f), lane_index()));
        bright_a = bright_b = g.brightest;
        bright_rgb = _mm512_set1_epi32(int(g.brightest & 0xFFFFFF));
        const int32_t both = std::min(steps_a, steps_b), steps = std::max(steps_a, steps_b);
        uint32_t written = 0, failed = 0;
        int32_t j = 0;
        if constexpr (Wide::kSplit) {
            // The groups both rows' runs reach, each pair's front before the previous pair's back.
            if (whole) {
                // The front of pair j into f, or false when j is past both runs or no pixel passes.
                auto front_at = [&](int32_t at, Front& f) SPAN_WIDE_INLINE_LAMBDA {
                    if (at >= both) return false;
                    const __mmask16 live = _mm512_cmp_ps_mask(cx, end, _CMP_LT_OQ);
                    bool any = false;
                    if (!behind<true>(lo_a + 8 * at, lo_b + 8 * at, live, failed)) {
                        __m512 l[3];
                        for (int k = 0; k < 3; ++k)
                            l[k] = _mm512_sub_ps(er[k], _mm512_mul_ps(_mm512_sub_ps(cx, eX[k]), ed[k]));
                        any = front(lo_a + 8 * at, lo_b + 8 * at, live, l, f, failed);
                    }
                    cx = _mm512_add_ps(cx, _mm512_set1_ps(8.0f));
                    return any;
                };
                // Two fronts in turn, so that none is copied.
                Front a, b;
                bool has_a = front_at(0, a), has_b;
                for (;;) {
                    has_b = front_at(j + 1, b);
                    if (has_a) back(lo_a + 8 * j, lo_b + 8 * j, a, written);
                    if (++j >= both) break;
                    has_a = front_at(j + 1, a);
                    if (has_b) back(lo_a + 8 * j, lo_b + 8 * j, b, written);
                    if (++j >= both) break;
                }
                j = both;
            }
        }
        for (; j < steps; ++j) {
            const __mmask16 live = _mm512_cmp_ps_mask(cx, end, _CMP_LT_OQ);
            // Past the shorter run its row's lanes are all out, and its memory is left alone.
            const bool both_whole = whole && j < both;
            if (!(both_whole ? behind<true>(lo_a + 8 * j, lo_b + 8 * j, live, failed)
                             : behind<false>(lo_a + 8 * j, lo_b + 8 * j, live, failed))) {
                __m512 l[3];
                for (int k = 0; k < 3; ++k)
                    l[k] = _mm512_sub_ps(er[k], _mm512_mul_ps(_mm512_sub_ps(cx, eX[k]), ed[k]));
                if (both_whole) group<true>(lo_a + 8 * j, lo_b + 8 * j, live, l, written, failed);
                else group<false>(lo_a + 8 * j, lo_b + 8 * j, live, l, written, failed);
            }
            cx = _mm512_add_ps(cx, _mm512_set1_ps(8.0f));
        }
        g.wide_written += written;
        g.wide_failed += failed;
        g.brightest = (bright_b & 0xFFFFFF) > (bright_a & 0xFFFFFF) ? bright_b : bright_a;
        g.brightest_rgb = _mm256_set1_epi32(int(g.brightest & 0xFFFFFF));
    }
};

// one_winding_rows_wide for a colour that splits, as one stream of pairs of groups (as
// one_winding_stream does eight wide): the fronts of the groups that both rows of a pair reach
// are issued before the previous pair of groups' back across the ends of the pairs of rows as
// well, and the pairs of groups that fail whole are passed over before a front is taken. What
// the stream leaves (the groups past the shorter run, pairs of rows that cannot be read whole
// and rows without a partner) waits for the backs before it and is shaded as
// one_winding_rows_wide shades it. The brightest colour of each pair of rows is still found in
// pixel order: row a's and row b's apart, and joined before anything after the pair is noted.
template <typename Wide, typename Groups>
SPAN_WIDE_INLINE void one_winding_stream_wide(const TriangleSetup& t, int32_t first_row, int32_t row_end,
                                              int32_t stride, const OneWinding& ow, const OneWindingRows& c,
                                              Groups& g, WideGroups<Wide, Groups>& wg) {
    using Front = typename WideGroups<Wide, Groups>::Front;
    EightRuns runs;
    int32_t y0 = first_row - 8 * stride;
    int i = 6;  // the first row of the pair of runs being walked
    // The walk's place in pair i: the next pair of groups j of the both that the stream takes,
    // of the steps the longer run needs; the lanes' centres cx and ends, the pair's edge values
    // and its runs' first pixels.
    int32_t j = 0, both = 0, steps = 0, lo_a = 0, lo_b = 0;
    __m512 er[3], cx = _mm512_setzero_ps(), end = _mm512_setzero_ps();
    uint32_t written = 0, failed = 0;
    // The pair whose pixels the brightest colours bright_a and bright_b are of (pairs are
    // counted as the walk enters them; 0 for none).
    uint32_t pair_count = 0, bright_pair = 0;
    // Joins the brightest colours of the pair noted so far into the groups' (WideGroups::pair).
    auto join_bright = [&]() SPAN_WIDE_INLINE_LAMBDA {
        g.brightest = (wg.bright_b & 0xFFFFFF) > (wg.bright_a & 0xFFFFFF) ? wg.bright_b : wg.bright_a;
        g.brightest_rgb = _mm256_set1_epi32(int(g.brightest & 0xFFFFFF));
        wg.bright_a = wg.bright_b = g.brightest;
        wg.bright_rgb = _mm512_set1_epi32(int(g.brightest & 0xFFFFFF));
    };
    auto bright_of = [&](uint32_t pair) SPAN_WIDE_INLINE_LAMBDA {
        if (pair == bright_pair) return;
        join_bright();
        bright_pair = pair;
    };
    wg.bright_a = wg.bright_b = g.brightest;
    wg.bright_rgb = _mm512_set1_epi32(int(g.brightest & 0xFFFFFF));
    // What the stream left at pair i: the rows i and i + 1 one by one (`rows`), or the pair's
    // groups from j (`rest`).
    bool rows = false, rest = false;
    // Moves to the next pair of rows that both have covered pixels; false at the end of the rows
    // or where rows or rest is left.
    auto next_pair = [&]() SPAN_WIDE_INLINE_LAMBDA {
        for (;;) {
            if ((i += 2) == 8) {
                y0 += 8 * stride;
                if (y0 >= row_end) return false;
                eight_runs(t, y0, ow, c, runs);
                i = 0;
            }
            const int32_t ya = y0 + i * stride, yb = ya + stride;
            if (ya >= row_end) return false;
            ++pair_count;
            if (!(yb < row_end && runs.los[i] < runs.his[i] && runs.los[i + 1] < runs.his[i + 1])) {
                rows = true;
                return false;
            }
            lo_a = runs.los[i];
            lo_b = runs.los[i + 1];
            const int32_t steps_a = (runs.his[i] - lo_a + 7) / 8, steps_b = (runs.his[i + 1] - lo_b + 7) / 8;
            const bool whole_a = wg.row(ya, lo_a + 8 * (steps_a - 1), wg.drow_a, wg.crow_a);
            const bool whole = wg.row(yb, lo_b + 8 * (steps_b - 1), wg.drow_b, wg.crow_b) && whole_a;
            both = std::min(steps_a, steps_b);
            steps = std::max(steps_a, steps_b);
            j = 0;
            for (int k = 0; k < 3; ++k)
                er[k] = pair_ps(_mm256_set1_ps(runs.rs[k][i]), _mm256_set1_ps(runs.rs[k][i + 1]));
            end = pair_ps(_mm256_set1_ps(float(runs.his[i]) + 0.5f), _mm256_set1_ps(float(runs.his[i + 1]) + 0.5f));
            cx = pair_ps(_mm256_add_ps(_mm256_set1_ps(float(lo_a) + 0.5f), lane_index()),
                         _mm256_add_ps(_mm256_set1_ps(float(lo_b) + 0.5f), lane_index()));
            if (!whole) {
                rest = true;
                return false;
            }
            return true;
        }
    };
    struct Pending {
        Front f;
        float *da, *db;
        uint32_t *ca, *cb;
        uint32_t pair;
    };
    // The front of the next pair of groups with a pixel that passes, or false where the walk
    // stops.
    auto front = [&](Pending& p) SPAN_WIDE_INLINE_LAMBDA {
        for (;;) {
            if (j >= both) {
                if (j < steps) {
                    rest = true;
                    return false;
                }
                if (!next_pair()) return false;
            }
            const __mmask16 live = _mm512_cmp_ps_mask(cx, end, _CMP_LT_OQ);
            const int32_t xa = lo_a + 8 * j, xb = lo_b + 8 * j;
            const __m512 at_cx = cx;
            ++j;
            cx = _mm512_add_ps(cx, _mm512_set1_ps(8.0f));
            if (wg.template behind<true>(xa, xb, live, failed)) continue;
            __m512 l[3];
            for (int k = 0; k < 3; ++k) l[k] = _mm512_sub_ps(er[k], _mm512_mul_ps(_mm512_sub_ps(at_cx, wg.eX[k]), wg.ed[k]));
            if (wg.front(xa, xb, live, l, p.f, failed)) {
                p.da = wg.drow_a + xa;
                p.db = wg.drow_b + xb;
                p.ca = wg.crow_a + xa;
                p.cb = wg.crow_b + xb;
                p.pair = pair_count;
                return true;
            }
        }
    };
    auto back = [&](const Pending& p) SPAN_WIDE_INLINE_LAMBDA {
        bright_of(p.pair);
        wg.back_at(p.da, p.db, p.ca, p.cb, p.f, written);
    };
    for (;;) {
        // Two fronts in turn, so that none is copied.
        Pending a, b;
        bool has_a = front(a);
        while (has_a) {
            const bool has_b = front(b);
            back(a);
            if (!has_b) break;
            has_a = front(a);
            back(b);
        }
        if (rest) {
            // The pair's groups from j, past the shorter run or of a pair that cannot be read
            // whole, as WideGroups::pair shades them.
            rest = false;
            bright_of(pair_count);
            for (; j < steps; ++j) {
                const __mmask16 live = _mm512_cmp_ps_mask(cx, end, _CMP_LT_OQ);
                const int32_t xa = lo_a + 8 * j, xb = lo_b + 8 * j;
                if (!wg.template behind<false>(xa, xb, live, failed)) {
                    __m512 l[3];
                    for (int k = 0; k < 3; ++k)
                        l[k] = _mm512_sub_ps(er[k], _mm512_mul_ps(_mm512_sub_ps(cx, wg.eX[k]), wg.ed[k]));
                    wg.template group<false>(xa, xb, live, l, written, failed);
                }
                cx = _mm512_add_ps(cx, _mm512_set1_ps(8.0f));
            }
            continue;
        }
        if (!rows) break;
        // Rows i and i + 1 one by one, eight pixels a step.
        rows = false;
        bright_of(pair_count);
        join_bright();
        const int32_t ya = y0 + i * stride, yb = ya + stride;
        one_winding_row(g, ya, runs, i, c);
        if (yb < row_end) one_winding_row(g, yb, runs, i + 1, c);
        wg.bright_a = wg.bright_b = g.brightest;
        wg.bright_rgb = _mm512_set1_epi32(int(g.brightest & 0xFFFFFF));
        j = steps = both = 0;
    }
    join_bright();
    g.wide_written += written;
    g.wide_failed += failed;
}

// one_winding_rows with the rows in pairs where both have covered pixels.
template <typename Wide, typename Groups>
SPAN_WIDE_INLINE void one_winding_rows_wide(const TriangleSetup& t, int32_t first_row, int32_t row_end, int32_t stride,
                                            const OneWinding& ow, Groups& g, WideGroups<Wide, Groups>& wg) {
    const OneWindingRows c(t, stride, ow);
    if constexpr (Wide::kSplit) {
        one_winding_stream_wide(t, first_row, row_end, stride, ow, c, g, wg);
        return;
    }
    for (int32_t y0 = first_row; y0 < row_end; y0 += 8 * stride) {
        EightRuns runs;
        eight_runs(t, y0, ow, c, runs);
        for (int i = 0; i < 8; i += 2) {
            const int32_t ya = y0 + i * stride, yb = ya + stride;
            if (ya >= row_end) break;
            if (yb < row_end && runs.los[i] < runs.his[i] && runs.los[i + 1] < runs.his[i + 1]) {
                wg.pair(ya, yb, runs, i);
                continue;
            }
            one_winding_row(g, ya, runs, i, c);
            if (yb < row_end) one_winding_row(g, yb, runs, i + 1, c);
        }
    }
}
}  // namespace span_simd
