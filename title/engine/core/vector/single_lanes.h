#pragma once
// Float operations on the lanes of a vector that give what the engine's single-precision steps
// give operation by operation (round_to_single_of: the float operation's result where it lies
// in the single normal range, a wider value otherwise), with the test that tells the two apart:
// where every intermediate result passes it, each lane holds the steps' result bit for bit.
// An exact zero passes too: a sum of two passing values that is zero in float is zero exactly,
// and so is a product where an operand is zero (the caller says where, since a product of two
// tiny values can also come out zero).
#include <emmintrin.h>

#include <cstdint>

namespace guest::single_lanes {
// The lanes of v whose value does not pass: out of the normal range (the exponent field 2..254),
// unless they are zero and `exact_zero` allows it. Once the sign is shifted out and the field's
// 2 taken away, out of range is 0xFD000000 and above and a zero is 0xFE000000 (unsigned compares
// as signed ones on the flipped sign bit).
inline __m128i off_range(__m128 v, __m128i exact_zero) {
    const __m128i flip = _mm_set1_epi32(static_cast<int32_t>(0x80000000u));
    const __m128i t =
        _mm_xor_si128(_mm_sub_epi32(_mm_slli_epi32(_mm_castps_si128(v), 1), _mm_set1_epi32(0x02000000)), flip);
    const __m128i out = _mm_cmpgt_epi32(t, _mm_set1_epi32(static_cast<int32_t>(0xFD000000u ^ 0x80000000u) - 1));
    const __m128i zero = _mm_cmpeq_epi32(t, _mm_set1_epi32(static_cast<int32_t>(0xFE000000u ^ 0x80000000u)));
    return _mm_andnot_si128(_mm_and_si128(zero, exact_zero), out);
}

// The tracked operations: `bad` gathers the lanes that do not pass.
struct Lanes {
    __m128i bad = _mm_setzero_si128();
    __m128 mul(__m128 a, __m128 b) {
        const __m128 p = _mm_mul_ps(a, b), zero = _mm_setzero_ps();
        bad = _mm_or_si128(bad, off_range(p, _mm_castps_si128(_mm_or_ps(_mm_cmpeq_ps(a, zero), _mm_cmpeq_ps(b, zero)))));
        return p;
    }
    __m128 add(__m128 a, __m128 b) {
        const __m128 s = _mm_add_ps(a, b);
        bad = _mm_or_si128(bad, off_range(s, _mm_set1_epi32(-1)));
        return s;
    }
    // A difference is a sum with the sign of b turned: zero in float only where it is exact.
    __m128 sub(__m128 a, __m128 b) {
        const __m128 d = _mm_sub_ps(a, b);
        bad = _mm_or_si128(bad, off_range(d, _mm_set1_epi32(-1)));
        return d;
    }
    // Whether lanes 0 to 2 all passed.
    bool three_pass() const { return (_mm_movemask_ps(_mm_castsi128_ps(bad)) & 7) == 0; }

    // ((x row0 + y row1) + z row2) [+ row3] on the lanes of a matrix's rows: lane c is column c
    // of the point times the matrix, as the transforms form it (a float sum taken either way
    // round is the same float).
    __m128 affine(float x, float y, float z, const __m128 (&rows)[4], bool with_row3) {
        __m128 v = add(mul(_mm_set1_ps(x), rows[0]), mul(_mm_set1_ps(y), rows[1]));
        v = add(v, mul(_mm_set1_ps(z), rows[2]));
        return with_row3 ? add(v, rows[3]) : v;
    }
};

// Whether lanes 0 to 2 of every vector hold zero or a magnitude from 2^-40 to 2^40. Then each
// product of two such values and each sum of up to three such products and one such value is an
// exact zero or lies in the single normal range, so the tracked operations on them would all
// pass: a nonzero product is at least 2^-80 in magnitude, so it and every such value is a
// multiple of 2^-103, and so is every sum of them, rounded to single or not (below 2^-80 the
// sum is exact); nothing comes near 2^127.
template <unsigned N>
inline bool all_modest(const __m128 (&v)[N]) {
    const __m128i lo = _mm_set1_epi32(0x2B800000), span = _mm_set1_epi32(0x53800000 - 0x2B800000);
    const __m128i flip = _mm_set1_epi32(static_cast<int32_t>(0x80000000u)), magnitude = _mm_set1_epi32(0x7FFFFFFF);
    __m128i bad = _mm_setzero_si128();
#pragma GCC unroll 16
    for (unsigned i = 0; i < N; ++i) {
        const __m128i m = _mm_and_si128(_mm_castps_si128(v[i]), magnitude);
        const __m128i out = _mm_cmpgt_epi32(_mm_xor_si128(_mm_sub_epi32(m, lo), flip), _mm_xor_si128(span, flip));
        bad = _mm_or_si128(bad, _mm_andnot_si128(_mm_cmpeq_epi32(m, _mm_setzero_si128()), out));
    }
    return (_mm_movemask_ps(_mm_castsi128_ps(bad)) & 7) == 0;
}

// Lane K of v in every lane.
template <int K>
inline __m128 splat(__m128 v) {
    return _mm_shuffle_ps(v, v, K * 0x55);
}

// Lanes::affine's operations alone, for operands all_modest has passed.
inline __m128 affine_modest(float x, float y, float z, const __m128 (&rows)[4], bool with_row3) {
    __m128 v = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(x), rows[0]), _mm_mul_ps(_mm_set1_ps(y), rows[1]));
    v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(z), rows[2]));
    return with_row3 ? _mm_add_ps(v, rows[3]) : v;
}

// Whether [a, a + a_bytes) and [b, b + b_bytes) share no byte, neither wrapping past 4 GB.
inline bool apart(uint32_t a, uint64_t a_bytes, uint32_t b, uint64_t b_bytes) {
    return a + a_bytes <= 0x100000000u && b + b_bytes <= 0x100000000u && (a + a_bytes <= b || b + b_bytes <= a);
}
}  // namespace guest::single_lanes
