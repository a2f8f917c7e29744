#pragma once
// The sums of products of the matrix products and the vector transforms, as the x87 forms them:
// fld x0 / fmul y0, then fld xk / fmul yk / faddp for each further product, then fadd of an
// addend, every float read from memory as its step does, in the steps' order. The caller loads
// the floats (SumOperands, in that order) and stores or goes on with the sum left in st(0).
//
// Under the single precision control the common case runs in float arithmetic: the x87 rounds
// the product or sum of two floats to a 24-bit significand, which is the float operation's
// result while that lies inside the single normal range (the common case of round_to_single).
// Every product and partial sum is tested; where all are inside it, the Routine takes the sum
// and the last product at the places the steps leave them (the sum in st(0), the product popped
// above it), so the register file comes out the same. A result outside the range (a zero among
// them) takes the steps themselves, on the floats already loaded. Other precision controls take
// the steps, which then work in double without rounding.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "host/core/translated.h"

namespace guest::sumsteps {

// The floats of x0 y0 + ... + x(N-1) y(N-1) (+ addend), as loaded.
template <unsigned N, bool kAddend>
struct SumOperands {
    float x[N];
    float y[N];
    float addend = 0;
};

// Whether the x87 at single precision gives the float result f of two floats as it is: f's
// exponent field is 2..254 (zero, the lowest binade, infinities and NaNs are not).
inline bool single_as_is(float f) {
    uint32_t b;
    __builtin_memcpy(&b, &f, sizeof b);
    return (b << 1) - 0x02000000u < 0xFD000000u;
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
// arguments (x0 .. x(N-1), y0 .. y(N-1), then the addend), in registers.
template <unsigned N, bool kAddend, class... F>
[[gnu::noinline]] SumValues sum_rounded(F... floats) {
    const float f[] = {floats...};
    double p = ::x87_mul(f[0], f[N]);
    double s = p;
    for (unsigned k = 1; k < N; ++k) {
        p = ::x87_mul(f[k], f[N + k]);
        s = ::x87_add(s, p);
    }
    if constexpr (kAddend) s = ::x87_add(s, f[2 * N]);
    return {s, p};
}
template <unsigned N, bool kAddend, size_t... I>
inline SumValues sum_rounded(const SumOperands<N, kAddend>& o, std::index_sequence<I...>) {
    if constexpr (kAddend)
        return sum_rounded<N, kAddend>(o.x[I]..., o.y[I]..., o.addend);
    else
        return sum_rounded<N, kAddend>(o.x[I]..., o.y[I]...);
}

// The float sum and its last product, or false where a result lies outside the single range.
template <unsigned N, bool kAddend>
inline bool sum_in_single(const SumOperands<N, kAddend>& o, float& sum, float& last_product) {
    float p = o.x[0] * o.y[0];
    if (!single_as_is(p)) return false;
    float s = p;
#pragma GCC unroll 4
    for (unsigned k = 1; k < N; ++k) {
        p = o.x[k] * o.y[k];
        if (!single_as_is(p)) return false;
        s = s + p;
        if (!single_as_is(s)) return false;
    }
    if constexpr (kAddend) {
        s = s + o.addend;
        if (!single_as_is(s)) return false;
    }
    sum = s;
    last_product = p;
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
