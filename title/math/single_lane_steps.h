#pragma once
// Tools for the matrix products and vector transforms that form a row of results in the lanes of
// one vector under the single precision control: the test that lets float lanes stand for the
// x87's steps with no test after each operation, and the tests on where the records lie.
//
// Each lane's operations are the float operations the scalar steps make (title/math/sum_steps.h):
// float products, then float sums from the left. Where every factor and addend is zero or of a
// magnitude from 2^-40 to 2^40 (modest), each of those results is an exact zero or lies in the
// single normal range, where the x87 rounds as the float operation does: a nonzero product is
// at least 2^-80 in magnitude, so it and every such value is a multiple of 2^-103, and so is
// every sum of them, rounded to single or not (below 2^-80 the sum is exact, as a multiple of
// 2^-103 with fewer than 24 significant bits); nothing comes near 2^127. A zero comes out with
// the sign the x87 gives it, which is the float operation's under round to nearest.
#include <emmintrin.h>

#include <bit>
#include <cstdint>

#include "host/core/translated.h"

namespace guest::row_lanes {

// Whether every float given is zero or modest, its magnitude above 2^-40 and below 2^40 (the
// ends themselves, which would do, are left to the scalar steps). The test looks at the high 16
// bits of each magnitude m (a non-negative int32): the largest must lie below those of 2^40, and
// the smallest of m - 1 + 2^31 (zero wraps to the largest int32, so it passes), taken as signed
// 16-bit halves, must lie above those of 2^-40 - 1 + 2^31. Two 16-bit maxima and minima per
// vector, one compare at the end; the low halves are left out there.
struct ModestTest {
    __m128i high = _mm_setzero_si128();
    __m128i low = _mm_set1_epi16(0x7FFF);

    // The lanes of v that `lanes` names.
    void add(__m128 v, unsigned lanes = 0xF) {
        const auto magnitude = [&](unsigned c) { return (lanes >> c) & 1 ? 0x7FFFFFFF : 0; };
        const __m128i m = _mm_and_si128(_mm_castps_si128(v), _mm_setr_epi32(magnitude(0), magnitude(1), magnitude(2), magnitude(3)));
        high = _mm_max_epi16(high, m);
        low = _mm_min_epi16(low, _mm_add_epi32(m, _mm_set1_epi32(0x7FFFFFFF)));
    }
    bool passed() const {
        const __m128i big = _mm_cmpgt_epi16(high, _mm_set1_epi16(0x537F));
        const __m128i tiny = _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<int16_t>(0x8000 + 0x2B80)), low);
        return (_mm_movemask_epi8(_mm_or_si128(big, tiny)) & 0xCCCC) == 0;
    }
    // The test of every float that a and b have each been given.
    static ModestTest both(const ModestTest& a, const ModestTest& b) {
        ModestTest t;
        t.high = _mm_max_epi16(a.high, b.high);
        t.low = _mm_min_epi16(a.low, b.low);
        return t;
    }
};
// Whether f is a zero or modest, as ModestTest finds a lane: one float's test, in its bits.
inline bool modest_scalar(float f) {
    const uint32_t m = std::bit_cast<uint32_t>(f) & 0x7FFFFFFFu;
    return (m == 0) | (m - 0x2B800001u < 0x53800000u - 0x2B800001u);
}

// Whether every float given lies in the single normal range above its lowest binade (exponent
// field 2..254), where a float operation's result is the one the x87 gives under the single
// precision control: the exact result rounded to 24 bits, with no overflow and no denormal step in
// reach. (Just below the lowest binade the float operation can round up into it where the x87
// keeps 24 bits, so that binade is left out, as round_to_single leaves it.) Zeros, denormals,
// infinities and NaNs fail. For chains of float operations whose every result is tested, not only
// their operands: a sum, difference or quotient of normal floats can leave the range. Each is
// round_to_single's test, taken in turn, the first to fail ending the test.
template <class... F>
inline bool all_single_normal(F... f) {
    const auto normal = [](float x) { return (std::bit_cast<uint32_t>(x) << 1) - 0x02000000u < 0xFD000000u; };
    return (normal(f) && ...);
}

// Whether [x, x + xn) and [y, y + yn) share no byte of the guest's 4 GB (addresses wrap): x - y
// from yn to 2^32 - xn, one unsigned compare.
inline bool apart(GuestVa x, uint32_t xn, GuestVa y, uint32_t yn) { return x - y - yn <= 0u - xn - yn; }
// Whether records at these addresses, none longer than 64 KB, each lie in one stretch of the
// host's window: all below the last 64 KB of the 4 GB (their OR is at least the largest).
template <class... A>
inline bool below_top(A... x) {
    return (x | ...) < 0xFFFF0000u;
}

// Whether every test holds, all of them evaluated (an AND of their bits, no branch between).
template <class... B>
inline bool all_true(B... b) {
    return (static_cast<unsigned>(b) & ...) != 0;
}

// Lane K of v in every lane.
template <int K>
inline __m128 splat(__m128 v) {
    return _mm_shuffle_ps(v, v, K * 0x55);
}

// The lanes of mask (all ones or all zeros) from a, the others from b.
inline __m128 select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// The x87 steps' register file after a sum formed and stored: the sum, and the last product
// popped above it.
inline void leave_sum(Routine& rt, float sum, float last_product) {
    rt.fld(sum);
    rt.fld(last_product);
    rt.fpop();
    rt.fpop();
}

}  // namespace guest::row_lanes
