#pragma once
// The sums of products of the matrix products and the vector transforms, as the x87 forms them:
// fld x0 / fmul y0, then fld xk / fmul yk / faddp for each further product, then fadd of an
// addend, every float read from memory as its step does, in the steps' order. The caller loads
// the floats (SumOperands, in that order) and stores or goes on with the sum left in st(0); the
// Routine takes the sum and the last product at the places the steps leave them (the sum in
// st(0), the product popped above it), so the register file comes out the same.
//
// Under the single precision control the common case runs in float arithmetic. The x87 rounds
// the product of two floats to a 24-bit significand, which is the float product while that lies
// inside the single normal range (the common case of round_to_single) or is an exact zero (a
// factor zero); the products are tested together. The sum of two floats is a multiple of the smallest
// single denormal, so below the normal range it needs no rounding at all and the float sum is
// the x87's wherever it is finite; and a sum that overflowed stays infinite or becomes a NaN
// through the sums after it, so one test of the last sum covers them all. A result outside
// those takes the x87's rounding itself, apart from the common path. Other precision controls
// round nothing: the products of floats are exact and the sums double sums.
#include <cstddef>
#include <cstdint>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/core/translated.h"

namespace guest::sumsteps {

// The floats of x0 y0 + ... + x(N-1) y(N-1) (+ addend), as loaded.
template <unsigned N, bool kAddend>
struct SumOperands {
    float x[N];
    float y[N];
    float addend = 0;
};

// Whether the x87 at single precision gives the float product p = x y as it is: p's exponent
// field is 2..254 (the lowest binade is left out, as round_to_single leaves it out), or p is a
// zero with a zero factor.
inline bool product_as_is(float p, float x, float y) {
    uint32_t b;
    __builtin_memcpy(&b, &p, sizeof b);
    if ((b << 1) - 0x02000000u < 0xFD000000u) [[likely]]
        return true;
    return p == 0.0f && (x == 0.0f || y == 0.0f);
}
// Whether a float is finite.
inline bool finite(float f) {
    uint32_t b;
    __builtin_memcpy(&b, &f, sizeof b);
    return (b & 0x7F800000u) != 0x7F800000u;
}

// Whether the precision control says single: the routines test it once and form all their sums
// under the one answer.
inline bool single_precision() { return (cpu.x87_control & 0x300) == 0; }

// The sum and the last product as the steps leave them.
struct SumValues {
    double sum, last_product;
};

// Under single precision, every result rounded as the x87 rounds it (round_to_single), also
// outside the single normal range: the rare case, apart from its callers. The floats come as
// arguments (x0 .. x(N-1), y0 .. y(N-1), then the addend), in registers. It reads no memory (the
// callers have tested the precision control), so a caller keeps the guest context in registers
// across the call instead of storing it before.
template <unsigned N, bool kAddend, class... F>
[[gnu::noinline, gnu::const]] SumValues sum_rounded(F... floats) {
    const float f[] = {floats...};
    double p = ::round_to_single(static_cast<double>(f[0]) * f[N]);
    double s = p;
    for (unsigned k = 1; k < N; ++k) {
        p = ::round_to_single(static_cast<double>(f[k]) * f[N + k]);
        s = ::round_to_single(s + p);
    }
    if constexpr (kAddend) s = ::round_to_single(s + f[2 * N]);
    return {s, p};
}
template <unsigned N, bool kAddend, size_t... I>
inline SumValues sum_rounded(const SumOperands<N, kAddend>& o, std::index_sequence<I...>) {
    if constexpr (kAddend)
        return sum_rounded<N, kAddend>(o.x[I]..., o.y[I]..., o.addend);
    else
        return sum_rounded<N, kAddend>(o.x[I]..., o.y[I]...);
}

// The float sum and its last product, or false where a result is not the x87's. The products
// are tested together: one whose magnitude is at least 2^-125 (exponent field 2 or more) is the
// x87's unless it is infinite, and an infinite or NaN product leaves the sum infinite or a NaN,
// which the sum's own test sends to the rare case; so only a product below 2^-125 among them
// needs product_as_is.
// Whether every product's magnitude is at least 2^-125 or a NaN: its bits with the sign cleared
// above 0x00FFFFFF. With SSE2 the (up to four) products are tested in one vector compare.
template <unsigned N>
inline bool products_not_small(const float (&p)[N]) {
    static_assert(N >= 2 && N <= 4);
#if defined(__SSE2__)
    const __m128 v = _mm_setr_ps(p[0], p[1], p[N > 2 ? 2 : 1], p[N - 1]);
    const __m128i bits = _mm_and_si128(_mm_castps_si128(v), _mm_set1_epi32(0x7FFFFFFF));
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(bits, _mm_set1_epi32(0x00FFFFFF)))) == 0xF;
#else
    bool all = true;
#pragma GCC unroll 4
    for (unsigned k = 0; k < N; ++k) {
        uint32_t b;
        __builtin_memcpy(&b, &p[k], sizeof b);
        all &= (b & 0x7FFFFFFFu) > 0x00FFFFFFu;
    }
    return all;
#endif
}

template <unsigned N, bool kAddend>
inline bool sum_in_single(const SumOperands<N, kAddend>& o, float& sum, float& last_product) {
    float p[N];
#pragma GCC unroll 4
    for (unsigned k = 0; k < N; ++k) p[k] = o.x[k] * o.y[k];
    if (!products_not_small(p)) [[unlikely]] {
#pragma GCC unroll 4
        for (unsigned k = 0; k < N; ++k)
            if (!product_as_is(p[k], o.x[k], o.y[k])) return false;
    }
    float s = p[0];
#pragma GCC unroll 4
    for (unsigned k = 1; k < N; ++k) s = s + p[k];
    if constexpr (kAddend) s = s + o.addend;
    if (!finite(s)) return false;
    sum = s;
    last_product = p[N - 1];
    return true;
}

// Under double or extended precision nothing is rounded: the products of floats are exact and
// the sums double sums.
template <unsigned N, bool kAddend>
inline SumValues sum_unrounded(const SumOperands<N, kAddend>& o) {
    double p = static_cast<double>(o.x[0]) * o.y[0];
    double s = p;
#pragma GCC unroll 4
    for (unsigned k = 1; k < N; ++k) {
        p = static_cast<double>(o.x[k]) * o.y[k];
        s = s + p;
    }
    if constexpr (kAddend) s = s + o.addend;
    return {s, p};
}

// The sum in st(0) and the last product popped above it, as the steps leave them; kSingle is
// single_precision() of the routine.
template <bool kSingle, unsigned N, bool kAddend>
inline void sum_of_products(Routine& rt, const SumOperands<N, kAddend>& o) {
    static_assert(N >= 2);
    SumValues v;
    if constexpr (kSingle) {
        float sum, last_product;
        if (sum_in_single(o, sum, last_product)) [[likely]]
            v = {sum, last_product};
        else
            v = sum_rounded(o, std::make_index_sequence<N>{});
    } else {
        v = sum_unrounded(o);
    }
    rt.fld(v.sum);
    rt.fld(v.last_product);
    rt.fpop();
}

}  // namespace guest::sumsteps
