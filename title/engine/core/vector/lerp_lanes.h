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
// The row of three floats at va in lanes 0 to 2 (lane 3 is left as it comes: the callers look at
// lanes 0 to 2 alone), in three moves: two words, the third, and the join. va .. va + 11 must not
// wrap at 4 GB (the callers have found it apart).
inline __m128 load_row3(GuestVa va) {
#if defined(__x86_64__)
    const uint64_t i = va;
    __m128 v, z;
    asm volatile(
        "movsd (%[b],%[i]), %[v]\n\t"
        "movss 8(%[b],%[i]), %[z]\n\t"
        "movlhps %[z], %[v]"
        : [v] "=&x"(v), [z] "=&x"(z)
        : [b] "r"(guest_memory_base), [i] "r"(i));
    return v;
#else
    return _mm_setr_ps(loadf32(va), loadf32(va + 4), loadf32(va + 8), 0.0f);
#endif
}
// The same row with the word after it in lane 3, in one move, for a caller that has found the
// four words within what it reads (a row that another row follows).
inline __m128 load_row3_and_next(GuestVa va) { return __m128(load_f32x4(va)); }
// Lanes 0 to 2 of v to the row at va: the first two words in one move, then the third.
inline void store_row3(GuestVa va, __m128 v) {
    store_f32x2(va, GuestF32x4(v));
    storef32_near<8>(va, _mm_cvtss_f32(_mm_movehl_ps(v, v)));
}
// The single at t in every lane, as the blends take it.
inline __m128 load_t(GuestVa t) { return _mm_set1_ps(loadf32(t)); }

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
// double sum under extended precision). The three components are worked in the lanes of one
// vector, each lane's operations the scalar ones; each row of stores goes out as the pair of
// its first two words and then its third (no access comes between them). The caller has found
// out, a, b and t apart, so no row wraps at 4 GB. With Next, each row of a and b is read with
// the word after it (load_row3_and_next); t is the single at t as load_t gives it, which a
// caller may read once for blends that store apart from it.
template <bool Next>
struct Blend {
    __m128 a, p, s;
    // The loads, the operations and their test, then the stores up to the last sum's.
    bool stored_but_last(GuestVa out, GuestVa a_va, GuestVa b_va, __m128 t) {
        const __m128 b = Next ? load_row3_and_next(b_va) : load_row3(b_va);
        a = Next ? load_row3_and_next(a_va) : load_row3(a_va);
        __m128 d;
        if ((cpu.x87_control & 0x300) == 0) {
            single_lanes::Lanes lanes;
            d = lanes.sub(b, a);
            p = lanes.mul(d, t);
            s = lanes.add(p, a);
            if (!lanes.three_pass()) return false;
        } else {
            d = _mm_sub_ps(b, a);
            p = _mm_mul_ps(d, t);
            s = _mm_add_ps(p, a);
            if ((_mm_movemask_ps(_mm_cmpunord_ps(s, s)) & 7) != 0) return false;
        }
        store_row3(out, d);
        store_row3(out, p);
        store_f32x2(out, GuestF32x4(s));
        return true;
    }
    // The last sum by the steps' own addition, on its operands widened from their lanes, and
    // its store, the single the float lane holds (as above).
    void last_sum(Routine& rt, GuestVa out) {
        rt.fld(_mm_cvtsd_f64(_mm_cvtps_pd(_mm_movehl_ps(p, p))));
        rt.fadd(_mm_cvtsd_f64(_mm_cvtps_pd(_mm_movehl_ps(a, a))));
        storef32_near<8>(out, _mm_cvtss_f32(_mm_movehl_ps(s, s)));
        rt.fpop();
    }
};
template <bool Next = false>
inline bool lerp3_single(Routine& rt, GuestVa out, GuestVa a, GuestVa b, __m128 t) {
    Blend<Next> blend;
    if (!blend.stored_but_last(out, a, b, t)) return false;
    blend.last_sum(rt, out);
    return true;
}
inline bool lerp3_single(Routine& rt, GuestVa out, GuestVa a, GuestVa b, GuestVa t) {
    return lerp3_single(rt, out, a, b, load_t(t));
}
// The same for a caller whose next x87 step pushes over the register the steps leave their last
// sum in, before anything reads the register file (a blend followed by another): the wider value
// the steps would leave there is then seen by no one, so the last sum is stored from its lane
// (the single the steps store, as above) and the Routine is not touched.
template <bool Next = false>
inline bool lerp3_single_pushed_over(GuestVa out, GuestVa a, GuestVa b, __m128 t) {
    Blend<Next> blend;
    if (!blend.stored_but_last(out, a, b, t)) return false;
    storef32_near<8>(out, _mm_cvtss_f32(_mm_movehl_ps(blend.s, blend.s)));
    return true;
}
}  // namespace guest::lerp_lanes
