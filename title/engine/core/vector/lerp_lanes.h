#pragma once
// The stepwise blend of two vectors (mathsteps::lerp3_stored: the three differences b - a, then
// their products with the single at t, then the sums with a, each stored to out as a single
// before the next step reads it back) in float, for callers that know out lies apart from a, b
// and t: what the steps read back is then what they stored or read before, so the float form
// reads each input once.
#include <emmintrin.h>

#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/vector/single_lanes.h"

namespace guest::lerp_lanes {
// The nine stores of the steps in their order and true, where the float operations give the
// steps' singles; else nothing is stored and the answer is false (the caller runs the steps).
// Under single precision that is where every difference, product and sum passes
// (single_lanes.h). Under double or extended precision the steps work each result out in
// double and store it as a single: a product of two singles is exact in double, a sum or
// difference of two singles is exact where it falls below the normal range, and elsewhere
// rounding it to double and then to single gives the sum rounded to single at once (a double
// has more than twice a single's bits plus two), overflow included; so the float operations
// give the same singles wherever no not-a-number arises, whose bits could differ, and a
// not-a-number anywhere in a lane carries through to its sum. The last sum is formed by the
// steps' own addition, so that the x87 register they leave it in holds what theirs holds (the
// double sum under extended precision).
inline bool lerp3_single(Routine& rt, GuestVa out, GuestVa a, GuestVa b, GuestVa t) {
    const float b0 = loadf32(b + 0), a0 = loadf32(a + 0), b1 = loadf32(b + 4), a1 = loadf32(a + 4);
    const float b2 = loadf32(b + 8), a2 = loadf32(a + 8), tt = loadf32(t);
    float d[3], p[3], s[3];
    if ((cpu.x87_control & 0x300) == 0) {
        single_lanes::Lanes lanes;
        const __m128 va = _mm_setr_ps(a0, a1, a2, 0.0f);
        const __m128 vd = lanes.sub(_mm_setr_ps(b0, b1, b2, 0.0f), va);
        const __m128 vp = lanes.mul(vd, _mm_set1_ps(tt));
        const __m128 vs = lanes.add(vp, va);
        if (!lanes.three_pass()) return false;
        alignas(16) float cd[4], cp[4], cs[4];
        _mm_store_ps(cd, vd);
        _mm_store_ps(cp, vp);
        _mm_store_ps(cs, vs);
        for (int i = 0; i < 3; ++i) d[i] = cd[i], p[i] = cp[i], s[i] = cs[i];
    } else {
        d[0] = b0 - a0, d[1] = b1 - a1, d[2] = b2 - a2;
        p[0] = d[0] * tt, p[1] = d[1] * tt, p[2] = d[2] * tt;
        s[0] = p[0] + a0, s[1] = p[1] + a1, s[2] = p[2] + a2;
        if (s[0] != s[0] || s[1] != s[1] || s[2] != s[2]) return false;
    }
#pragma GCC unroll 4
    for (uint32_t i = 0; i < 3; ++i) storef32(out + 4 * i, d[i]);
#pragma GCC unroll 4
    for (uint32_t i = 0; i < 3; ++i) storef32(out + 4 * i, p[i]);
    storef32(out + 0, s[0]);
    storef32(out + 4, s[1]);
    rt.fld(static_cast<double>(p[2]));
    rt.fadd(static_cast<double>(a2));
    rt.fstp_f32(out + 8);
    return true;
}
}  // namespace guest::lerp_lanes
