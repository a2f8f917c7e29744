#pragma once
// The vectorised pixel pipeline's building blocks, shared by the plain and the combiner spans.
// Every lane performs the scalar pipeline's IEEE operations in the scalar order. Included only
// by files that compile these functions for AVX2.
#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "host/gpu/pixel_types.h"
#include "host/gpu/raster_row_runs.h"
#include "host/gpu/raster_span_constants.h"

#define SPAN_AVX2 __attribute__((target("avx2,fma")))
#define SPAN_INLINE __attribute__((target("avx2,fma"), always_inline)) inline
#define SPAN_INLINE_LAMBDA __attribute__((target("avx2,fma"), always_inline))

namespace span_simd {

// The integer constants (raster_span_constants.h), read from memory beside the operation that
// takes them.
SPAN_INLINE __m256i from_memory(const VectorConstant& c) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(&c));
}

// The four channels of eight pixels.
struct Rgba8 {
    __m256 c[4];  // R, G, B, A
};

// byte / 255 without a division, from the byte tripled: the tripled byte is exact as a float,
// and its product with the float nearest 1/765 is the correctly rounded quotient for every
// byte (the product with 1/255 itself is off by one unit for about half of them).
SPAN_INLINE __m256 unit_from_tripled(__m256i tripled) {
    return _mm256_mul_ps(_mm256_cvtepi32_ps(tripled), _mm256_set1_ps(1.0f / 765.0f));
}

// ARGB words -> channels as byte / 255. Red and blue, then alpha and green, are tripled
// together, each in its 16-bit half, by one multiply-add of bytes each (the byte times 3 plus
// its neighbour times 0).
SPAN_INLINE Rgba8 unpack(__m256i argb) {
    const __m256i low = from_memory(kLow16);
    const __m256i rb3 = _mm256_maddubs_epi16(argb, _mm256_set1_epi16(3));
    const __m256i ag3 = _mm256_maddubs_epi16(argb, _mm256_set1_epi16(3 << 8));
    return {{unit_from_tripled(_mm256_srli_epi32(rb3, 16)), unit_from_tripled(_mm256_and_si256(ag3, low)),
             unit_from_tripled(_mm256_and_si256(rb3, low)), unit_from_tripled(_mm256_srli_epi32(ag3, 16))}};
}

// clamp01 of each lane: v > 0 ? (v < 1 ? v : 1) : 0, NaN giving 0.
SPAN_AVX2 inline __m256 clamp01v(__m256 v) {
    return _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
}

// (int)(clamp01(v) * 255 + 0.5) of each channel, packed as ARGB. Only the upper clamp is
// made: a NaN passes minps (the limit first) and, like every value below 0, converts to a
// negative integer or the conversion's overflow answer, which the saturating packs turn to 0.
// Channels known to lie in [0, 1] (a product of two such values, whose rounding cannot pass
// 1) skip the clamp: it would answer them unchanged. v * 255 + 0.5 is one fused step: for every
// float in [0, 1] its truncation is that of the two rounded steps (each one checked), and below
// 0 both truncate to 0 or a negative number.
template <bool in_unit = false>
SPAN_INLINE __m256i pack(const Rgba8& v) {
    __m256i b[4];
    for (int k = 0; k < 4; ++k) {
        const __m256 c = in_unit ? v.c[k] : _mm256_min_ps(_mm256_set1_ps(1.0f), v.c[k]);
        b[k] = _mm256_cvttps_epi32(_mm256_fmadd_ps(c, _mm256_set1_ps(255.0f), _mm256_set1_ps(0.5f)));
    }
    // Per 128-bit half: bytes B0-3, G0-3, R0-3, A0-3, then each pixel's four gathered.
    const __m256i planes = _mm256_packus_epi16(_mm256_packus_epi32(b[2], b[1]), _mm256_packus_epi32(b[0], b[3]));
    return _mm256_shuffle_epi8(planes, _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,  //
                                                        0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
}

// blend_factor for channel k of eight pixels.
SPAN_INLINE __m256 factor(uint32_t code, int k, const Rgba8& S, const Rgba8& D, const float K[4]) {
    const __m256 one = _mm256_set1_ps(1.0f);
    switch (code) {
    case 0: return _mm256_setzero_ps();
    case 0x300: return S.c[k];
    case 0x301: return _mm256_sub_ps(one, S.c[k]);
    case 0x302: return S.c[3];
    case 0x303: return _mm256_sub_ps(one, S.c[3]);
    case 0x304: return D.c[3];
    case 0x305: return _mm256_sub_ps(one, D.c[3]);
    case 0x306: return D.c[k];
    case 0x307: return _mm256_sub_ps(one, D.c[k]);
    case 0x308: {
        if (k == 3) return one;
        const __m256 inv = _mm256_sub_ps(one, D.c[3]);
        // s < 1 - d ? s : 1 - d
        return _mm256_blendv_ps(inv, S.c[3], _mm256_cmp_ps(S.c[3], inv, _CMP_LT_OQ));
    }
    case 0x8001: return _mm256_set1_ps(K[k]);
    case 0x8002: return _mm256_sub_ps(one, _mm256_set1_ps(K[k]));
    case 0x8003: return _mm256_set1_ps(K[3]);
    case 0x8004: return _mm256_sub_ps(one, _mm256_set1_ps(K[3]));
    default: return one;
    }
}

// The blend of equation eq with factors src and dst (constants fold away where the caller
// passes them as such).
SPAN_INLINE __m256i blend_codes(uint32_t src_code, uint32_t dst_code, uint32_t eq, const float K[4], __m256i src,
                                __m256i dst) {
    const Rgba8 S = unpack(src), D = unpack(dst);
    Rgba8 out;
    for (int k = 0; k < 4; ++k) {
        switch (eq) {
        case 0x8007: out.c[k] = _mm256_min_ps(S.c[k], D.c[k]); continue;  // S < D ? S : D
        case 0x8008: out.c[k] = _mm256_max_ps(S.c[k], D.c[k]); continue;  // S > D ? S : D
        default: break;
        }
        const __m256 s = _mm256_mul_ps(S.c[k], factor(src_code, k, S, D, K));
        const __m256 d = _mm256_mul_ps(D.c[k], factor(dst_code, k, S, D, K));
        switch (eq) {
        case 0x800A: out.c[k] = _mm256_sub_ps(s, d); break;
        case 0x800B: out.c[k] = _mm256_sub_ps(d, s); break;
        default: out.c[k] = _mm256_add_ps(s, d); break;
        }
    }
    return pack(out);
}

// The source-alpha blend (source alpha, one minus source alpha, added) in integers. Per
// channel the float pipeline computes s/255 * a/255 + d/255 * (1 - a/255), then rounds
// value * 255 to a byte: the exact value is n / 255 with n = s * a + d * (255 - a), never
// within 1/510 of a rounding boundary, while the float steps stray by under 1e-4, so the byte
// is n / 255 rounded to nearest (every triple of bytes is checked against the float blend).
// n and n + 128 fit 16 bits, and the high half of (n + 128) * 257 is (n + 128) / 255 rounded
// down for them (every 16-bit value checked). n comes from one multiply-add of bytes per
// channel: with s and d moved down by 128 to signed bytes, a * (s - 128) + (255 - a) * (d - 128)
// is n - 128 * 255, which neither saturates nor wraps (it lies in [-32640, 32385]); n + 128 is
// then that sum plus 32768, in 16 bits. 255 - a is a with its bits flipped.
SPAN_INLINE __m256i blend_source_alpha_half(__m256i sd, __m256i weights) {
    const __m256i n_less = _mm256_maddubs_epi16(weights, sd);
    return _mm256_mulhi_epu16(_mm256_xor_si256(n_less, from_memory(kWords8000)), from_memory(kWords257));
}

SPAN_INLINE __m256i blend_source_alpha(__m256i src, __m256i dst) {
    const __m256i bias = from_memory(kBytes80);
    const __m256i s = _mm256_xor_si256(src, bias), d = _mm256_xor_si256(dst, bias);
    // Each pixel's alpha byte beside its flip, for each channel's pair (s, d) of its unpacked half.
    const __m256i alpha_lo = _mm256_setr_epi8(3, 3, 3, 3, 3, 3, 3, 3, 7, 7, 7, 7, 7, 7, 7, 7,  //
                                              3, 3, 3, 3, 3, 3, 3, 3, 7, 7, 7, 7, 7, 7, 7, 7);
    const __m256i alpha_hi = _mm256_setr_epi8(11, 11, 11, 11, 11, 11, 11, 11, 15, 15, 15, 15, 15, 15, 15, 15,  //
                                              11, 11, 11, 11, 11, 11, 11, 11, 15, 15, 15, 15, 15, 15, 15, 15);
    const __m256i flip = from_memory(kHighBytes);
    const __m256i lo = blend_source_alpha_half(_mm256_unpacklo_epi8(s, d),
                                               _mm256_xor_si256(_mm256_shuffle_epi8(src, alpha_lo), flip));
    const __m256i hi = blend_source_alpha_half(_mm256_unpackhi_epi8(s, d),
                                               _mm256_xor_si256(_mm256_shuffle_epi8(src, alpha_hi), flip));
    return _mm256_packus_epi16(lo, hi);
}

SPAN_INLINE __m256i blend(const PixelTarget& t, __m256i src, __m256i dst) {
    return blend_codes(t.blend_src, t.blend_dst, t.blend_equation, t.blend_constant, src, dst);
}

// depth_test_pass for eight pixels.
SPAN_INLINE __m256 depth_pass(uint32_t func, __m256 z, __m256 d) {
    switch (func) {
    case 0x200: return _mm256_setzero_ps();
    case 0x201: return _mm256_cmp_ps(z, d, _CMP_LT_OQ);
    case 0x202: return _mm256_cmp_ps(z, d, _CMP_EQ_OQ);
    case 0x203: return _mm256_cmp_ps(d, z, _CMP_NLT_UQ);  // !(d < z)
    case 0x204: return _mm256_cmp_ps(z, d, _CMP_GT_OQ);
    case 0x205: return _mm256_cmp_ps(z, d, _CMP_NEQ_UQ);  // !(z == d)
    case 0x206: return _mm256_cmp_ps(z, d, _CMP_NLT_UQ);  // !(z < d)
    default: return _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    }
}

// The texture's floor_int: NaN and values at or below -1e9 give -1e9, above 1e9 give 1e9.
// maxps answers its second operand when the first is NaN, so the clamp alone gives all three
// (both limits are whole floats).
SPAN_AVX2 inline __m256i floor_int(__m256 v) {
    return _mm256_cvttps_epi32(
        _mm256_floor_ps(_mm256_min_ps(_mm256_max_ps(v, _mm256_set1_ps(-1e9f)), _mm256_set1_ps(1e9f))));
}

// texture_address_reduce for wrap (power-of-two sizes) or clamp.
SPAN_AVX2 inline __m256i reduce(__m256i c, bool wrap, int32_t size) {
    if (wrap) return _mm256_and_si256(c, _mm256_set1_epi32(size - 1));
    return _mm256_min_epi32(_mm256_max_epi32(c, _mm256_setzero_si256()), _mm256_set1_epi32(size - 1));
}

// Bit b of each lane at bit 2b (lanes below 2^16).
SPAN_INLINE __m256i spread_bits(__m256i v) {
    v = _mm256_and_si256(_mm256_or_si256(v, _mm256_slli_epi32(v, 8)), _mm256_set1_epi32(0x00FF00FF));
    v = _mm256_and_si256(_mm256_or_si256(v, _mm256_slli_epi32(v, 4)), _mm256_set1_epi32(0x0F0F0F0F));
    v = _mm256_and_si256(_mm256_or_si256(v, _mm256_slli_epi32(v, 2)), _mm256_set1_epi32(0x33333333));
    return _mm256_and_si256(_mm256_or_si256(v, _mm256_slli_epi32(v, 1)), _mm256_set1_epi32(0x55555555));
}

// The Morton index from the nibbles of x and y (lanes below 2^8): x's low and high nibbles in
// the low 16 bits of the lanes of lo and hi, y's in the high 16. Both go through one nibble table
// (a nibble's bits spread), x's bits landing on the even bits and y's on the odd, and one
// multiply-add joins the halves.
SPAN_INLINE __m256i morton_of_nibbles(__m256i lo, __m256i hi) {
    const __m256i spread = _mm256_setr_epi8(0, 1, 4, 5, 16, 17, 20, 21, 64, 65, 68, 69, 80, 81, 84, 85,  //
                                            0, 1, 4, 5, 16, 17, 20, 21, 64, 65, 68, 69, 80, 81, 84, 85);
    lo = _mm256_shuffle_epi8(spread, lo);
    hi = _mm256_shuffle_epi8(spread, hi);
    return _mm256_madd_epi16(_mm256_or_si256(lo, _mm256_slli_epi32(hi, 8)), _mm256_set1_epi32(0x00020001));
}
// The Morton index of x and y (lanes below 2^8). The high nibbles need no mask: shifted down,
// the bytes beside them hold 0 or y's low nibble moved up, and both look up entry 0 (or nothing,
// the top bit set), which is 0 as the masked zero byte's is.
SPAN_INLINE __m256i morton_byte(__m256i x, __m256i y) {
    const __m256i xy = _mm256_or_si256(x, _mm256_slli_epi32(y, 16));
    return morton_of_nibbles(_mm256_and_si256(xy, from_memory(kNibbles)), _mm256_srli_epi32(xy, 4));
}

// morton_x[x] | morton_y[y] of tables with the plain pattern of `bits` interleaved bits.
SPAN_INLINE __m256i interleave(__m256i x, __m256i y, int32_t bits) {
    const __m256i low = _mm256_set1_epi32((1 << bits) - 1);
    const __m128i shift = _mm_cvtsi32_si128(bits), up = _mm_cvtsi32_si128(2 * bits);
    const __m256i lx = spread_bits(_mm256_and_si256(x, low));
    const __m256i ly = _mm256_slli_epi32(spread_bits(_mm256_and_si256(y, low)), 1);
    const __m256i high = _mm256_or_si256(_mm256_sll_epi32(_mm256_srl_epi32(x, shift), up),
                                         _mm256_sll_epi32(_mm256_srl_epi32(y, shift), up));
    return _mm256_or_si256(_mm256_or_si256(lx, ly), high);
}

// The texels of base at the eight indices at, in their order. Loads beat the gather, eight wide
// and sixteen (a gather's many steps hold up the instructions behind it): the indices are in
// reach of the texture. The texels are joined in pairs, then fours, then the
// halves: a chain of inserts would queue on the one shuffle unit that the inserts need, and
// texels stored one by one and loaded as one vector would wait for the stores to reach the
// cache (a load that spans several stores takes none of them forwarded). Each pair is its first
// texel loaded and its second inserted from memory, one instruction for the load and the shuffle
// that an unpack of two loaded texels would take apart, the chains no longer.
SPAN_INLINE __m256i texels_at(const uint32_t* base, const uint32_t at[8]) {
    __m128i v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = _mm_insert_epi32(_mm_cvtsi32_si128(int(base[at[2 * i]])), int(base[at[2 * i + 1]]), 1);
    const __m128i lo = _mm_unpacklo_epi64(v[0], v[1]);
    const __m128i hi = _mm_unpacklo_epi64(v[2], v[3]);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// The fetch of a stage whose kind is other than kFetchAny, with the stage's fields taken once
// (per triangle): read through the stage for every group, they are loaded again after each of
// the row's stores, which may alias them. kSmall: whether the kind is kFetchMortonWrapSmall,
// where the caller has chosen its code by the kind (else -1, and the kind is tested for every
// group).
template <int kSmall = -1>
struct MortonFetchOf {
    const uint32_t* base;
    // The bits below the size of the low and of the high nibble, in both 16-bit halves.
    __m256i low_wrap, high_wrap, alpha_or;
    bool small;
    SPAN_INLINE explicit MortonFetchOf(const Stage0Direct& tex)
        : base(reinterpret_cast<const uint32_t*>(tex.base)),
          low_wrap(_mm256_set1_epi32(int(uint32_t((tex.width - 1) & 15) * 0x10001u))),
          high_wrap(_mm256_set1_epi32(int(uint32_t((tex.width - 1) >> 4) * 0x10001u))),
          alpha_or(_mm256_set1_epi32(int(tex.alpha_or))),
          small(kSmall < 0 ? tex.fetch == kFetchMortonWrapSmall : kSmall != 0) {}
    SPAN_INLINE __m256i operator()(__m256 s, __m256 t) const {
        const bool small = kSmall < 0 ? this->small : kSmall != 0;
        const __m256i x = small ? _mm256_cvttps_epi32(_mm256_floor_ps(s)) : floor_int(s);
        const __m256i y = small ? _mm256_cvttps_epi32(_mm256_floor_ps(t)) : floor_int(t);
        // x's low 16 bits beside y's, each wrapped by its nibbles' masks: as the size lies
        // below 2^8, the bits that y's half shifts into x's are masked off with x's own.
        const __m256i xy = _mm256_blend_epi16(x, _mm256_slli_epi32(y, 16), 0xAA);
        const __m256i index = morton_of_nibbles(_mm256_and_si256(xy, low_wrap),
                                                _mm256_and_si256(_mm256_srli_epi32(xy, 4), high_wrap));
        alignas(32) uint32_t at[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
        return _mm256_or_si256(texels_at(base, at), alpha_or);
    }
};
using MortonFetch = MortonFetchOf<>;

SPAN_INLINE __m256i fetch(const Stage0Direct& tex, __m256 s, __m256 t) {
    if (tex.fetch != kFetchAny) return MortonFetch(tex)(s, t);
    const __m256i x = reduce(floor_int(s), tex.wrap_u, tex.width);
    const __m256i y = reduce(floor_int(t), tex.wrap_v, tex.height);
    __m256i texel;
    if (tex.swizzled && tex.interleaved >= 0 && tex.width == tex.height && tex.width <= 256) {
        // A square texture of up to 256 x 256: x and y (reduced below the size) hold only the
        // interleaved bits, x on the even ones and y on the odd.
        texel = _mm256_i32gather_epi32(reinterpret_cast<const int*>(tex.base), morton_byte(x, y), 4);
    } else if (tex.swizzled && tex.interleaved >= 0) {
        texel = _mm256_i32gather_epi32(reinterpret_cast<const int*>(tex.base), interleave(x, y, tex.interleaved), 4);
    } else if (tex.swizzled) {
        const __m256i ix = _mm256_i32gather_epi32(reinterpret_cast<const int*>(tex.morton_x), x, 4);
        const __m256i iy = _mm256_i32gather_epi32(reinterpret_cast<const int*>(tex.morton_y), y, 4);
        texel = _mm256_i32gather_epi32(reinterpret_cast<const int*>(tex.base), _mm256_or_si256(ix, iy), 4);
    } else {
        const __m256i off = _mm256_add_epi32(_mm256_mullo_epi32(y, _mm256_set1_epi32(int(tex.pitch))),
                                             _mm256_slli_epi32(x, 2));
        texel = _mm256_i32gather_epi32(reinterpret_cast<const int*>(tex.base), off, 1);
    }
    return _mm256_or_si256(texel, _mm256_set1_epi32(int(tex.alpha_or)));
}

// w0 * a[0] + w1 * a[1] + w2 * a[2], in that order.
SPAN_INLINE __m256 lerp(const __m256 w[3], const __m256 a[3]) {
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(w[0], a[0]), _mm256_mul_ps(w[1], a[1])), _mm256_mul_ps(w[2], a[2]));
}

// Per-triangle values broadcast once, out of reach of the row's stores.
struct Splat3 {
    __m256 v[3];
    SPAN_INLINE void set(float a, float b, float c) {
        v[0] = _mm256_set1_ps(a);
        v[1] = _mm256_set1_ps(b);
        v[2] = _mm256_set1_ps(c);
    }
    SPAN_INLINE void set(const float a[3]) { set(a[0], a[1], a[2]); }
};

SPAN_AVX2 inline int popcount8(__m256 m) { return __builtin_popcount(unsigned(_mm256_movemask_ps(m))); }

// Coverage of the eight pixels from x of a row (below row_end_x): the edge values l and the
// lanes whose centres pass the test for either winding.
SPAN_INLINE __m256 coverage(int32_t x, __m256i row_end_x, const __m256 er[3], const __m256 eX[3], const __m256 ed[3],
                            __m256 l[3]) {
    const __m256 zero = _mm256_setzero_ps();
    const __m256i xs = _mm256_add_epi32(_mm256_set1_epi32(x), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256 in_span = _mm256_castsi256_ps(_mm256_cmpgt_epi32(row_end_x, xs));
    const __m256 cx = _mm256_add_ps(_mm256_cvtepi32_ps(xs), _mm256_set1_ps(0.5f));
    for (int k = 0; k < 3; ++k) l[k] = _mm256_sub_ps(er[k], _mm256_mul_ps(_mm256_sub_ps(cx, eX[k]), ed[k]));
    const __m256 pos = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(l[0], zero, _CMP_GE_OQ),
                                                   _mm256_cmp_ps(l[1], zero, _CMP_GE_OQ)),
                                     _mm256_cmp_ps(l[2], zero, _CMP_GE_OQ));
    const __m256 neg = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(l[0], zero, _CMP_LE_OQ),
                                                   _mm256_cmp_ps(l[1], zero, _CMP_LE_OQ)),
                                     _mm256_cmp_ps(l[2], zero, _CMP_LE_OQ));
    return _mm256_and_ps(_mm256_or_ps(pos, neg), in_span);
}

// The raster state a span loop reads for every group: the bound target's, read as it runs.
struct AnyState {
    const PixelTarget& pt;
    static bool depth_buffer(const TriangleSetup& t) { return t.depth != nullptr; }
    bool test_depth(const TriangleSetup& t) const { return t.depth && pt.depth_test; }
    bool write_depth(const TriangleSetup& t) const { return t.depth && pt.depth_write; }
    bool blending() const { return pt.blend && !(pt.blend_src == 1 && pt.blend_dst == 0); }
    SPAN_INLINE __m256 depth(__m256 z, __m256 d) const { return depth_pass(pt.depth_func, z, d); }
    SPAN_INLINE __m256i blend(__m256i src, __m256i dst) const { return span_simd::blend(pt, src, dst); }
};

// The state most draws use, as constants: a depth buffer tested less-or-equal and written,
// and source-alpha blending (added).
struct AlphaLequalState {
    const PixelTarget& pt;
    static bool applies(const TriangleSetup& t, const PixelTarget& p) {
        const uint32_t eq = p.blend_equation;  // every equation but these four adds
        return t.depth && p.depth_test && p.depth_write && p.depth_func == 0x203 && p.blend && p.blend_src == 0x302 &&
               p.blend_dst == 0x303 && eq != 0x8007 && eq != 0x8008 && eq != 0x800A && eq != 0x800B;
    }
    static constexpr bool depth_buffer(const TriangleSetup&) { return true; }
    static constexpr bool test_depth(const TriangleSetup&) { return true; }
    static constexpr bool write_depth(const TriangleSetup&) { return true; }
    static constexpr bool blending() { return true; }
    SPAN_INLINE __m256 depth(__m256 z, __m256 d) const { return depth_pass(0x203, z, d); }
    SPAN_INLINE __m256i blend(__m256i src, __m256i dst) const { return blend_source_alpha(src, dst); }
};


SPAN_INLINE __m256 lane_index() { return _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7); }

SPAN_INLINE uint32_t lane_sum(__m256i v) {
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(1, 0, 3, 2)));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
    return uint32_t(_mm_cvtsi128_si32(s));
}

// Whether a colour source offers shade in two halves (early and late, with its Early type),
// and where it does, split() says whether this triangle takes them.
template <typename C, typename = void>
struct SplitColour : std::false_type {};
template <typename C>
struct SplitColour<C, std::void_t<decltype(C::kSplit)>> : std::bool_constant<C::kSplit> {};

// What Groups::front hands Groups::back.
template <typename C>
struct GroupFront {
    __m256 w[3], z, dold, live;
    typename C::Early early;
};

// The pixels of one triangle's rows in groups of eight, from their edge values on: depth test
// and write, colour.shade(w, x, live) for the ARGB words of the live lanes (it may clear lanes
// of live to kill them), the brightest colour, blending and the store.
template <typename Colour, typename State>
struct Groups {
    const PixelTarget& pt;
    Colour& colour_source;
    const State& state;
    const bool test_depth, write_depth, blending;
    const __m256 ia;  // the inverse area, with the sign the edge values are given
    Splat3 Z;
    // OneWinding::depth_floor under AlphaLequalState, else -inf.
    __m256 depth_floor = _mm256_set1_ps(-__builtin_inff());
    float* const depth;
    float* drow = nullptr;
    uint32_t* crow = nullptr;
    // Each lane counts down once for every pixel it wrote or failed the depth test.
    __m256i written = _mm256_setzero_si256(), failed = _mm256_setzero_si256();
    // What the sixteen-pixel groups (raster_span_wide.h) wrote and failed.
    uint32_t wide_written = 0, wide_failed = 0;
    uint32_t brightest;
    __m256i brightest_rgb;
    static constexpr bool kSplit = SplitColour<Colour>::value && std::is_same_v<State, AlphaLequalState>;

    SPAN_INLINE Groups(const TriangleSetup& t, const PixelTarget& target, Colour& colour, const State& s,
                       float inv_area, uint32_t brightest_so_far)
        : pt(target), colour_source(colour), state(s), test_depth(s.test_depth(t)), write_depth(s.write_depth(t)),
          blending(s.blending()), ia(_mm256_set1_ps(inv_area)), depth(s.depth_buffer(t) ? t.depth : nullptr),
          brightest(brightest_so_far), brightest_rgb(_mm256_set1_epi32(int(brightest_so_far & 0xFFFFFF))) {
        Z.set(t.v[0]->f[2], t.v[1]->f[2], t.v[2]->f[2]);
    }

    // Enters row y, whose groups all start below x_end; answers whether they may read and write
    // all eight lanes (unchanged where not live): the row belongs to this thread, and plain
    // loads and stores forward to each other where masked ones would wait for memory.
    SPAN_INLINE bool row(int32_t y, int32_t x_end) {
        drow = depth ? depth + size_t(y) * kDepthStride : nullptr;
        crow = reinterpret_cast<uint32_t*>(pt.base + size_t(y) * pt.pitch);
        return x_end + 7 <= kDepthStride && uint64_t(x_end + 7) * 4 <= pt.pitch;
    }

    // The eight pixels from x with edge values l, of which the lanes of live are covered.
    template <bool whole>
    SPAN_INLINE void group(int32_t x, __m256 live, const __m256 l[3]) {
        const __m256 w[3] = {_mm256_mul_ps(l[0], ia), _mm256_mul_ps(l[1], ia), _mm256_mul_ps(l[2], ia)};
        const __m256 z = lerp(w, Z.v);
        __m256 dold = _mm256_setzero_ps();
        if (drow) {
            if constexpr (whole) dold = _mm256_loadu_ps(drow + x);
            else dold = _mm256_maskload_ps(drow + x, _mm256_castps_si256(live));
        }
        if (test_depth) {
            const __m256 pass = _mm256_and_ps(state.depth(z, dold), live);
            failed = _mm256_add_epi32(failed, _mm256_castps_si256(_mm256_andnot_ps(pass, live)));
            live = pass;
            if (_mm256_testz_ps(live, live)) return;
        }
        __m256i colour = colour_source.shade(w, x, live);
        if (_mm256_testz_ps(live, live)) return;
        const __m256i mask = _mm256_castps_si256(live);
        if (write_depth) {
            if constexpr (whole) _mm256_storeu_ps(drow + x, _mm256_blendv_ps(dold, z, live));
            else _mm256_maskstore_ps(drow + x, mask, z);
        }
        written = _mm256_add_epi32(written, mask);
        note_brightest(colour, live, mask);
        if constexpr (whole) {
            const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(crow + x));
            if (blending) colour = state.blend(colour, old);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(crow + x), _mm256_blendv_epi8(old, colour, mask));
        } else {
            if (blending)
                colour = state.blend(colour, _mm256_maskload_epi32(reinterpret_cast<const int*>(crow + x), mask));
            _mm256_maskstore_epi32(reinterpret_cast<int*>(crow + x), mask, colour);
        }
    }

    // The brightest source colour, found in pixel order as the scalar pipeline does; only a
    // group holding a brighter one needs the walk. (24-bit parts: the signed comparison is the
    // unsigned one.)
    SPAN_INLINE void note_brightest(__m256i colour, __m256 live, __m256i mask) {
        const __m256i rgb = _mm256_and_si256(colour, from_memory(kRgb));
        if (!_mm256_testz_si256(_mm256_cmpgt_epi32(rgb, brightest_rgb), mask)) {
            alignas(32) uint32_t lanes[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), colour);
            for (unsigned b = unsigned(_mm256_movemask_ps(live)); b; b &= b - 1) {
                const uint32_t v = lanes[__builtin_ctz(b)];
                if ((v & 0xFFFFFF) > (brightest & 0xFFFFFF)) brightest = v;
            }
            brightest_rgb = _mm256_set1_epi32(int(brightest & 0xFFFFFF));
        }
    }

    // group<true> in two halves, for colours whose shading starts with a long wait (the texel
    // fetch): front takes the depth test and the colour's first steps, back the rest, so that
    // the next group's front can be issued before this group's back. Nothing back writes is
    // read by the next front: the groups of a row cover distinct pixels, and the texture stays
    // unchanged while the spans run.
    using Front = GroupFront<Colour>;
    // Whether every live lane of the eight pixels from x fails the depth test, seen from its
    // stored depth alone (never for a state without depth_floor); they are counted failed.
    template <bool whole = true>
    SPAN_INLINE bool behind(int32_t x, __m256 live) {
        return behind_at<whole>(drow + x, live);
    }
    // behind, front and back for the group whose depths start at d and colours at c.
    template <bool whole = true>
    SPAN_INLINE bool behind_at(const float* d_at, __m256 live) {
        if constexpr (!std::is_same_v<State, AlphaLequalState>) return false;
        const __m256 d = whole ? _mm256_loadu_ps(d_at) : _mm256_maskload_ps(d_at, _mm256_castps_si256(live));
        if (!_mm256_testc_ps(_mm256_cmp_ps(d, depth_floor, _CMP_LT_OQ), live)) return false;
        failed = _mm256_add_epi32(failed, _mm256_castps_si256(live));
        return true;
    }
    SPAN_INLINE bool front(int32_t x, __m256 live, const __m256 l[3], Front& f) { return front_at(drow + x, live, l, f); }
    SPAN_INLINE bool front_at(const float* d, __m256 live, const __m256 l[3], Front& f) {
        for (int k = 0; k < 3; ++k) f.w[k] = _mm256_mul_ps(l[k], ia);
        f.z = lerp(f.w, Z.v);
        f.dold = _mm256_loadu_ps(d);
        const __m256 pass = _mm256_and_ps(state.depth(f.z, f.dold), live);
        failed = _mm256_add_epi32(failed, _mm256_castps_si256(_mm256_andnot_ps(pass, live)));
        if (_mm256_testz_ps(pass, pass)) return false;
        f.live = pass;
        f.early = colour_source.early(f.w);
        return true;
    }
    SPAN_INLINE void back(int32_t x, const Front& f) { back_at(drow + x, crow + x, f); }
    SPAN_INLINE void back_at(float* d, uint32_t* c, const Front& f) {
        __m256i colour = colour_source.late(f.w, f.early);
        const __m256 live = f.live;
        const __m256i mask = _mm256_castps_si256(live);
        _mm256_storeu_ps(d, _mm256_blendv_ps(f.dold, f.z, live));
        written = _mm256_add_epi32(written, mask);
        note_brightest(colour, live, mask);
        const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c));
        colour = state.blend(colour, old);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(c), _mm256_blendv_epi8(old, colour, mask));
    }

    SPAN_INLINE void finish(RasterCounters& c) const {
        const uint32_t n = wide_written - lane_sum(written);
        c.brightest = brightest;
        c.written += n;
        c.depth_failed += wide_failed - lane_sum(failed);
        if (pt.zpass) c.zpass += n;
    }
};

// The edges of a triangle all of whose covered pixels pass the test of one winding, turned
// (every edge value negated where the winding is negative) so that covered means every edge
// value >= 0. Each row's covered pixels are then exactly the run between the edges' crossings.
//
// The coverage test computes l = r - ((x + 0.5) - X) * d with r = (y + 0.5 - Y) * DX in four
// rounded steps and DX, d rounded differences of vertex coordinates: l is within 4.01 * 2^-24
// * (|(y + 0.5 - Y) * DX| + |(x + 0.5 - X) * d|) of the exact edge function, and the computed
// area within 4.01 * 2^-24 times the sum of its two products' magnitudes. The three exact edge
// functions add up to the exact area everywhere, so one of them is at least a third of it;
// when a third of the area, less its error, exceeds every edge value's error over the
// triangle's pixel bounds, that edge value comes out with the area's sign at every pixel, and
// no pixel passes the other winding's test. The bound below takes twice these factors.
//
// Along a row l is monotone, and for a RowRuns-bounded triangle the pixels before c - 3 lie on
// one side of the edge and those from c + 4 on the other, c being the estimate of the crossing
// that RowRuns makes: the values at c - 3 ... c + 3 find the exact pixel.
struct OneWinding {
    float Y[3], DX[3], X[3], d[3], inv_d[3];  // edge k in the coverage test's order
    uint32_t rising = 0, falling = 0, level = 0;  // edges whose value rises, falls, stays along a row
    float turn = 1.0f;
    // No covered pixel's interpolated depth lies below this (-inf where nothing is known), so a
    // group whose stored depths all lie below it fails the less-or-equal test whole.
    //
    // At a covered pixel every turned edge value l[k] is >= 0, and their sum lies within the
    // edge values' error bound of the exact area; the inverse area is that of the computed
    // area, within 4.01 * 2^-24 * area_error of the exact one. So the weights w[k] = l[k] * ia
    // are >= 0 and add up to at least 1 - rho less a few rounding units, rho being twice
    // 4.01 * 2^-24 * (area_error + edge_error) / |area|. With every vertex depth finite and
    // >= 0, the depth's three products and two sums (rounded to nearest, which keeps order)
    // are then at least min(Z) * (1 - rho - 2^-20), less 2^-120 for underflow: the weights
    // never exceed a few units, so no product overflows into a NaN.
    float depth_floor = -__builtin_inff();

    bool set(const TriangleSetup& t, const RowRuns& runs) {
        if (!runs.bounded) return false;
        const float* P0 = t.v[0]->f;
        const float* P1 = t.v[1]->f;
        const float* P2 = t.v[2]->f;
        const float X0 = P0[0], Y0 = P0[1], X1 = P1[0], Y1 = P1[1], X2 = P2[0], Y2 = P2[1];
        const float area = (X1 - X0) * (Y2 - Y0) - (Y1 - Y0) * (X2 - X0);
        const float ys[3] = {Y1, Y2, Y0}, dxs[3] = {X2 - X1, X0 - X2, X1 - X0};
        const float xs[3] = {X1, X2, X0}, ds[3] = {Y2 - Y1, Y0 - Y2, Y1 - Y0};
        const float cy0 = float(t.y0) + 0.5f, cy1 = float(t.y1) - 0.5f;
        const float cx0 = float(t.x0) + 0.5f, cx1 = float(t.x1) - 0.5f;
        auto reach = [](float a, float b, float v) { return std::max(__builtin_fabsf(a - v), __builtin_fabsf(b - v)); };
        float edge_error = 0.0f;
        for (int k = 0; k < 3; ++k)
            edge_error += reach(cy0, cy1, ys[k]) * __builtin_fabsf(dxs[k]) + reach(cx0, cx1, xs[k]) * __builtin_fabsf(ds[k]);
        const float area_error = __builtin_fabsf((X1 - X0) * (Y2 - Y0)) + __builtin_fabsf((Y1 - Y0) * (X2 - X0));
        if (!(__builtin_fabsf(area) > 0x1p-21f * (area_error + 3.0f * edge_error))) return false;
        turn = area > 0.0f ? 1.0f : -1.0f;
        const float Z0 = P0[2], Z1 = P1[2], Z2 = P2[2];
        const float z_least = Z0 < Z1 ? (Z0 < Z2 ? Z0 : Z2) : (Z1 < Z2 ? Z1 : Z2);
        if (__builtin_isfinite(Z0) && __builtin_isfinite(Z1) && __builtin_isfinite(Z2) && z_least >= 0.0f) {
            const double rho = 0x1p-21 * (double(area_error) + double(edge_error)) / __builtin_fabs(double(area));
            if (rho <= 0x1p-8) depth_floor = float(double(z_least) * (1.0 - rho - 0x1p-20) - 0x1p-120);
        }
        for (int k = 0; k < 3; ++k) {
            Y[k] = ys[k];
            DX[k] = dxs[k] * turn;
            X[k] = xs[k];
            d[k] = ds[k] * turn;
            inv_d[k] = runs.inv_d[k] * turn;
            if (d[k] > 0.0f) falling |= 1u << k;
            else if (d[k] < 0.0f) rising |= 1u << k;
            else level |= 1u << k;
        }
        return true;
    }
};

// The column parts ((x + 0.5) - X[k]) * d[k] of a OneWinding triangle's edge values, the same
// in every row: worked out once for the columns [x0, x0 + kColumns) and read by each row's
// groups. Null when the triangle's columns do not fit.
struct EdgeColumns {
    static constexpr int32_t kColumns = 1024;
    alignas(32) float m[3][kColumns];
    int32_t x0 = 0;
    // Fills the columns from t.x0 to t.x1 + 8 (the groups' last lanes); false when they do not fit.
    SPAN_INLINE bool set(const TriangleSetup& t, const __m256 eX[3], const __m256 ed[3]) {
        const int32_t n = t.x1 + 8 - t.x0;
        if (n > kColumns - 7) return false;
        x0 = t.x0;
        __m256 cx = _mm256_add_ps(_mm256_set1_ps(float(t.x0) + 0.5f), lane_index());
        for (int32_t i = 0; i < n; i += 8) {
            for (int k = 0; k < 3; ++k) _mm256_storeu_ps(m[k] + i, _mm256_mul_ps(_mm256_sub_ps(cx, eX[k]), ed[k]));
            cx = _mm256_add_ps(cx, _mm256_set1_ps(8.0f));
        }
        return true;
    }
};

// The edge values of the group at x (lane centres cx): er - (cx - eX) * ed, the column parts read
// from columns where given.
SPAN_INLINE void edge_values(const EdgeColumns* columns, int32_t x, __m256 cx, const __m256 er[3], const __m256 eX[3],
                             const __m256 ed[3], __m256 l[3]) {
    if (columns) {
        for (int k = 0; k < 3; ++k) l[k] = _mm256_sub_ps(er[k], _mm256_loadu_ps(columns->m[k] + (x - columns->x0)));
    } else {
        for (int k = 0; k < 3; ++k) l[k] = _mm256_sub_ps(er[k], _mm256_mul_ps(_mm256_sub_ps(cx, eX[k]), ed[k]));
    }
}

// The groups of the run [x_lo, x_hi) of a row whose edge values are er - ((x + 0.5) - eX) * ed.
template <bool whole, typename Groups>
SPAN_INLINE void run_groups(Groups& g, int32_t x_lo, int32_t x_hi, const __m256 er[3], const __m256 eX[3],
                            const __m256 ed[3], const EdgeColumns* columns = nullptr) {
    const __m256 end = _mm256_set1_ps(float(x_hi) + 0.5f);
    __m256 cx = _mm256_add_ps(_mm256_set1_ps(float(x_lo) + 0.5f), lane_index());
    for (int32_t x = x_lo; x < x_hi; x += 8) {
        const __m256 live = _mm256_cmp_ps(cx, end, _CMP_LT_OQ);
        if (!g.template behind<whole>(x, live)) {
            __m256 l[3];
            edge_values(columns, x, cx, er, eX, ed, l);
            g.template group<whole>(x, live, l);
        }
        cx = _mm256_add_ps(cx, _mm256_set1_ps(8.0f));
    }
}

// run_groups<true> with each group's front issued before the previous group's back (for a
// colour with Colour::kSplit under a state that tests and writes depth and blends).
template <typename Groups>
SPAN_INLINE void run_groups_split(Groups& g, int32_t x_lo, int32_t x_hi, const __m256 er[3], const __m256 eX[3],
                                  const __m256 ed[3], const EdgeColumns* columns) {
    const __m256 end = _mm256_set1_ps(float(x_hi) + 0.5f);
    __m256 cx = _mm256_add_ps(_mm256_set1_ps(float(x_lo) + 0.5f), lane_index());
    // The front of the group at x into f, or false when x is past the run or no pixel passes.
    auto front = [&](int32_t x, typename Groups::Front& f) SPAN_INLINE_LAMBDA {
        if (x >= x_hi) return false;
        const __m256 live = _mm256_cmp_ps(cx, end, _CMP_LT_OQ);
        bool any = false;
        if (!g.behind(x, live)) {
            __m256 l[3];
            edge_values(columns, x, cx, er, eX, ed, l);
            any = g.front(x, live, l, f);
        }
        cx = _mm256_add_ps(cx, _mm256_set1_ps(8.0f));
        return any;
    };
    // Two fronts in turn, so that none is copied.
    typename Groups::Front a, b;
    bool has_a = front(x_lo, a), has_b;
    for (int32_t x = x_lo;;) {
        has_b = front(x + 8, b);
        if (has_a) g.back(x, a);
        if ((x += 8) >= x_hi) break;
        has_a = front(x + 8, a);
        if (has_b) g.back(x, b);
        if ((x += 8) >= x_hi) break;
    }
}

// What stays the same over a OneWinding triangle's rows, for the exact runs of its rows.
struct OneWindingRows {
    __m256 eX[3], ed[3];
    __m256 lowest, highest;
    __m256i row_step;
    SPAN_INLINE OneWindingRows(const TriangleSetup& t, int32_t stride, const OneWinding& ow) {
        for (int k = 0; k < 3; ++k) {
            eX[k] = _mm256_set1_ps(ow.X[k]);
            ed[k] = _mm256_set1_ps(ow.d[k]);
        }
        lowest = _mm256_set1_ps(float(t.x0 - 8));
        highest = _mm256_set1_ps(float(t.x1 + 8));
        row_step = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(stride));
    }
};

// The exact runs of eight rows of a OneWinding triangle (lane i for the i-th row): row i's
// edge values are rs[k][i] - ((x + 0.5) - X[k]) * d[k], its covered pixels [los[i], his[i]).
struct EightRuns {
    alignas(32) float rs[3][8];
    alignas(32) int32_t los[8], his[8];
};

SPAN_INLINE void eight_runs(const TriangleSetup& t, int32_t y0, const OneWinding& ow, const OneWindingRows& c,
                            EightRuns& out) {
    const __m256 zero = _mm256_setzero_ps();
    const __m256 cy = _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(y0), c.row_step)),
                                    _mm256_set1_ps(0.5f));
    __m256i lo = _mm256_set1_epi32(t.x0), hi = _mm256_set1_epi32(t.x1);
    for (int k = 0; k < 3; ++k) {
        const uint32_t bit = 1u << k;
        const __m256 r = _mm256_mul_ps(_mm256_sub_ps(cy, _mm256_set1_ps(ow.Y[k])), _mm256_set1_ps(ow.DX[k]));
        _mm256_store_ps(out.rs[k], r);
        if (ow.level & bit) {  // the value is r all along the row
            const __m256i outside = _mm256_castps_si256(_mm256_cmp_ps(r, zero, _CMP_NGE_UQ));
            hi = _mm256_blendv_epi8(hi, _mm256_set1_epi32(INT32_MIN), outside);
            continue;
        }
        // The crossing's estimate c as RowRuns makes it; of the pixels c - 3 ... c + 4 only
        // the first seven can go either way.
        const __m256 cross = _mm256_sub_ps(_mm256_add_ps(c.eX[k], _mm256_mul_ps(r, _mm256_set1_ps(ow.inv_d[k]))),
                                           _mm256_set1_ps(0.5f));
        const __m256i x = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(cross, c.lowest), c.highest));
        const __m256 from = _mm256_sub_ps(_mm256_cvtepi32_ps(x), _mm256_set1_ps(2.5f));  // centre of c - 3
        // l is monotone along the row, so the seven's inside ones (falling) or outside ones
        // (rising) come first: of their count m, the tests of pixels 1, 3 and 5 (at once) give
        // all but the lowest bit, which the test of pixel 2 * (m / 2) gives, each pixel at the
        // same centre, from + j, as when all seven are tested.
        const bool falling = ow.falling & bit;
        auto first = [&](__m256 j) SPAN_INLINE_LAMBDA {
            const __m256 cx = _mm256_add_ps(from, j);
            const __m256 l = _mm256_sub_ps(r, _mm256_mul_ps(_mm256_sub_ps(cx, c.eX[k]), c.ed[k]));
            return falling ? _mm256_cmp_ps(l, zero, _CMP_GE_OQ) : _mm256_cmp_ps(l, zero, _CMP_NGE_UQ);
        };
        const __m256 two = _mm256_set1_ps(2.0f);
        const __m256 even = _mm256_add_ps(_mm256_add_ps(_mm256_and_ps(first(_mm256_set1_ps(1.0f)), two),
                                                        _mm256_and_ps(first(_mm256_set1_ps(3.0f)), two)),
                                          _mm256_and_ps(first(_mm256_set1_ps(5.0f)), two));
        const __m256 m = _mm256_add_ps(even, _mm256_and_ps(first(even), _mm256_set1_ps(1.0f)));
        // Inside up to the first that fails (falling), or from the first that passes (rising).
        const __m256i edge = _mm256_add_epi32(_mm256_sub_epi32(x, _mm256_set1_epi32(3)), _mm256_cvttps_epi32(m));
        if (falling) hi = _mm256_min_epi32(hi, edge);
        else lo = _mm256_max_epi32(lo, edge);
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.los), lo);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.his), hi);
}

// Row i of eight runs through the groups, with no coverage test but the run's end.
template <typename Groups>
SPAN_INLINE void one_winding_row(Groups& g, int32_t y, const EightRuns& runs, int i, const OneWindingRows& c,
                                 const EdgeColumns* columns = nullptr) {
    const int32_t x_lo = runs.los[i], x_hi = runs.his[i];
    if (x_lo >= x_hi) return;
    const __m256 er[3] = {_mm256_set1_ps(runs.rs[0][i]), _mm256_set1_ps(runs.rs[1][i]), _mm256_set1_ps(runs.rs[2][i])};
    if (g.row(y, x_hi)) {
        if constexpr (Groups::kSplit) {
            if (g.colour_source.split()) {
                run_groups_split(g, x_lo, x_hi, er, c.eX, c.ed, columns);
                return;
            }
        }
        run_groups<true>(g, x_lo, x_hi, er, c.eX, c.ed, columns);
    } else {
        run_groups<false>(g, x_lo, x_hi, er, c.eX, c.ed, columns);
    }
}

// The rows of a OneWinding triangle as one stream of groups, those of one_winding_row in its
// order, with what changes from row to row taken from the eight rows' runs at once. For a
// colour that splits (split) each group's front is issued before the previous group's back
// across the ends of rows as well (the rows are short, and a pipeline started afresh in every
// row hid little of the texel fetch), and the groups that fail whole are passed over before a
// front is taken. A row that cannot be read whole waits for the backs before it and goes
// through run_groups<false>.
template <bool split, typename Groups>
SPAN_INLINE void one_winding_stream(const TriangleSetup& t, int32_t first_row, int32_t row_end, int32_t stride,
                                    const OneWinding& ow, const OneWindingRows& c, Groups& g,
                                    const EdgeColumns* columns) {
    EightRuns runs;
    // The centres of each run's first pixel and of its end.
    alignas(32) float lo_centre[8], hi_centre[8];
    int32_t y0 = first_row - 8 * stride;
    int i = 7;  // the row of runs being walked
    int32_t rows_left = (row_end - first_row + stride - 1) / stride;
    // The walk's place: the next group of row i from x (none once x reaches x_hi), its lanes'
    // centres cx and depths at d_next, the row's edge values er and its colour row.
    int32_t x = 0, x_hi = 0;
    __m256 er[3], cx = _mm256_setzero_ps(), end = _mm256_setzero_ps();
    int32_t y = first_row - stride;  // row i
    float* d_next = nullptr;
    uint32_t* crow = nullptr;
    // Row i's depth and colour addresses, stepped from row to row (as integers: before the first
    // row and past the last they need not lie in the buffers).
    const uintptr_t depth_step = uintptr_t(stride) * kDepthStride * sizeof(float);
    const uintptr_t colour_step = uintptr_t(stride) * g.pt.pitch;
    uintptr_t depth_at = reinterpret_cast<uintptr_t>(g.depth) + uintptr_t(first_row) * kDepthStride * sizeof(float) -
                         depth_step;
    uintptr_t colour_at = reinterpret_cast<uintptr_t>(g.pt.base) + uintptr_t(first_row) * g.pt.pitch - colour_step;
    // Groups::row's test of whether a row's groups may be read whole: its run ends at or before.
    const int64_t whole_end = std::min<int64_t>(kDepthStride, g.pt.pitch / 4) - 7;
    bool part = false;  // the walk stopped at row i, which cannot be read whole
    // Moves to the next row with covered pixels; false at the end of the rows or (part) at a
    // row that cannot be read whole.
    auto next_row = [&]() SPAN_INLINE_LAMBDA {
        for (;;) {
            if (--rows_left < 0) return false;
            y += stride;
            depth_at += depth_step;
            colour_at += colour_step;
            if (++i == 8) {
                y0 += 8 * stride;
                eight_runs(t, y0, ow, c, runs);
                const __m256 half = _mm256_set1_ps(0.5f);
                _mm256_store_ps(lo_centre, _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_load_si256(
                                                             reinterpret_cast<const __m256i*>(runs.los))), half));
                _mm256_store_ps(hi_centre, _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_load_si256(
                                                             reinterpret_cast<const __m256i*>(runs.his))), half));
                i = 0;
            }
            x = runs.los[i];
            x_hi = runs.his[i];
            if (x >= x_hi) continue;
            for (int k = 0; k < 3; ++k) er[k] = _mm256_set1_ps(runs.rs[k][i]);
            if (x_hi > whole_end) {
                g.row(y, x_hi);
                part = true;
                return false;
            }
            if constexpr (split) {
                d_next = reinterpret_cast<float*>(depth_at) + x;
                crow = reinterpret_cast<uint32_t*>(colour_at);
            } else {  // the groups read the row through g (Groups::row's pointers)
                g.drow = g.depth ? reinterpret_cast<float*>(depth_at) : nullptr;
                g.crow = reinterpret_cast<uint32_t*>(colour_at);
            }
            end = _mm256_broadcast_ss(hi_centre + i);
            cx = _mm256_add_ps(_mm256_broadcast_ss(lo_centre + i), lane_index());
            return true;
        }
    };
    struct Pending {
        typename Groups::Front f;
        float* d;
        uint32_t* c;
    };
    // The front of the next group with a pixel that passes, or false where the walk stops.
    auto front = [&](Pending& p) SPAN_INLINE_LAMBDA {
        for (;;) {
            if (x >= x_hi && !next_row()) return false;
            const __m256 live = _mm256_cmp_ps(cx, end, _CMP_LT_OQ);
            const int32_t at = x;
            const __m256 at_cx = cx;
            float* const d = d_next;
            x += 8;
            d_next += 8;
            cx = _mm256_add_ps(cx, _mm256_set1_ps(8.0f));
            if (g.behind_at(d, live)) continue;
            __m256 l[3];
            edge_values(columns, at, at_cx, er, c.eX, c.ed, l);
            if (g.front_at(d, live, l, p.f)) {
                p.d = d;
                p.c = crow + at;
                return true;
            }
        }
    };
    for (;;) {
        if constexpr (split) {
            // Two fronts in turn, so that none is copied.
            Pending a, b;
            bool has_a = front(a);
            while (has_a) {
                const bool has_b = front(b);
                g.back_at(a.d, a.c, a.f);
                if (!has_b) break;
                has_a = front(a);
                g.back_at(b.d, b.c, b.f);
            }
        } else {
            for (;;) {
                if (x >= x_hi && !next_row()) break;
                const __m256 live = _mm256_cmp_ps(cx, end, _CMP_LT_OQ);
                if (!g.template behind<true>(x, live)) {
                    __m256 l[3];
                    edge_values(columns, x, cx, er, c.eX, c.ed, l);
                    g.template group<true>(x, live, l);
                }
                x += 8;
                cx = _mm256_add_ps(cx, _mm256_set1_ps(8.0f));
            }
        }
        if (!part) return;
        part = false;
        run_groups<false>(g, x, x_hi, er, c.eX, c.ed, columns);
        x = x_hi;
    }
}

// Rows of a OneWinding triangle: the exact runs of eight rows at a time, then each row's groups.
template <typename Colour, typename State>
SPAN_INLINE void one_winding_rows(const TriangleSetup& t, int32_t first_row, int32_t row_end, int32_t stride,
                                  const OneWinding& ow, Groups<Colour, State>& g) {
    const OneWindingRows c(t, stride, ow);
    // Where a thread takes a few rows of the triangle, their column parts are worked out once.
    EdgeColumns columns_store;
    const EdgeColumns* columns =
        (row_end - first_row) / stride >= 4 && columns_store.set(t, c.eX, c.ed) ? &columns_store : nullptr;
    if constexpr (Groups<Colour, State>::kSplit) {
        if (g.colour_source.split()) {
            one_winding_stream<true>(t, first_row, row_end, stride, ow, c, g, columns);
            return;
        }
    }
    if constexpr (!Colour::kCostly) {
        one_winding_stream<false>(t, first_row, row_end, stride, ow, c, g, columns);
        return;
    }
    for (int32_t y0 = first_row; y0 < row_end; y0 += 8 * stride) {
        EightRuns runs;
        eight_runs(t, y0, ow, c, runs);
        for (int i = 0; i < 8 && y0 + i * stride < row_end; ++i)
            one_winding_row(g, y0 + i * stride, runs, i, c, columns);
    }
}

// Rows of any triangle: the runs of each row that can hold covered pixels, each group tested.
template <typename Colour, typename State>
SPAN_INLINE void any_rows(const TriangleSetup& t, int32_t first_row, int32_t row_end, int32_t stride,
                          const RowRuns& runs, Groups<Colour, State>& g) {
    SpanEdge e[3];
    for (int32_t y = first_row; y < row_end; y += stride) {
        // Pixels outside the row's runs fail the coverage test; one walk covers both runs.
        span_row_edges(t, y, e);
        int32_t spans[4];
        const int nspans = runs.of(e, spans);
        if (!nspans) continue;
        const int32_t xa = std::min(spans[0], spans[2 * nspans - 2]), xb = std::max(spans[1], spans[2 * nspans - 1]);
        __m256 er[3], eX[3], ed[3];
        for (int k = 0; k < 3; ++k) {
            er[k] = _mm256_set1_ps(e[k].r);
            eX[k] = _mm256_set1_ps(e[k].X);
            ed[k] = _mm256_set1_ps(e[k].d);
        }
        const bool whole = g.row(y, xb);
        const __m256i row_end_x = _mm256_set1_epi32(xb);
        // Where a group's colour is dear, the groups begin at the row's first covered pixel: the
        // pixels before it are not drawn either way, and fewer groups then hold covered ones.
        int32_t x_first = xa;
        for (; Colour::kCostly && x_first < xb; x_first += 8) {
            __m256 l[3];
            const unsigned m = unsigned(_mm256_movemask_ps(coverage(x_first, row_end_x, er, eX, ed, l)));
            if (m) {
                x_first += __builtin_ctz(m);
                break;
            }
        }
        for (int32_t x = x_first; x < xb; x += 8) {
            __m256 l[3];
            const __m256 live = coverage(x, row_end_x, er, eX, ed, l);
            if (_mm256_testz_ps(live, live)) continue;
            if (whole) g.template group<true>(x, live, l);
            else g.template group<false>(x, live, l);
        }
    }
}

// Rows first_row, first_row + stride, ... below row_end of triangle t.
template <typename Colour, typename State>
SPAN_INLINE void rows_in(const TriangleSetup& t, const PixelTarget& pt, int32_t first_row, int32_t row_end,
                         int32_t stride, RasterCounters& c, Colour& colour_source, const State& state) {
    const RowRuns runs(t);
    OneWinding ow;
    if (ow.set(t, runs)) {
        Groups<Colour, State> g(t, pt, colour_source, state, t.inv_area * ow.turn, c.brightest);
        if constexpr (std::is_same_v<State, AlphaLequalState>) g.depth_floor = _mm256_set1_ps(ow.depth_floor);
        one_winding_rows(t, first_row, row_end, stride, ow, g);
        g.finish(c);
    } else {
        Groups<Colour, State> g(t, pt, colour_source, state, t.inv_area, c.brightest);
        any_rows(t, first_row, row_end, stride, runs, g);
        g.finish(c);
    }
}

// rows_in with the state's switches folded to constants where the target has the usual state.
template <typename Colour>
SPAN_INLINE void rows(const TriangleSetup& t, const PixelTarget& pt, int32_t first_row, int32_t row_end,
                      int32_t stride, RasterCounters& c, Colour& colour_source) {
    if (AlphaLequalState::applies(t, pt))
        rows_in(t, pt, first_row, row_end, stride, c, colour_source, AlphaLequalState{pt});
    else
        rows_in(t, pt, first_row, row_end, stride, c, colour_source, AnyState{pt});
}
}  // namespace span_simd
