#pragma once
// The body that the title's vector transforms by a Mat4 share: the same guest code around a
// different description. Arguments are (out, m, v) with v a vector's address, or (out, m, x, y,
// z, w) with the vector's components by value; the caller pops them, nothing is returned:
//
//   push ebp / mov ebp, esp / sub esp, 12     x, y (and z) of v below the saved ebp when out == v
//   out == v:  the components a store would overwrite before their last use copied as words,
//              and read from the copies from then on
//   out.x, out.y, out.z (unless skipped), out.w (when formed) one after the other:
//     ((f0 e0 + f1 e1) + f2 e2) [+ e3 | + f3 e3]   each stored before the next is begun
//   out.w by a word move or a constant store, last
//   mov esp, ebp / pop ebp / ret
//
// Output i reads row i of m (column convention, out = m x v) or column i (row convention,
// out = v x m); e_k is its element k, f_k the vector's component k. A sum is fld/fmul of its
// first product, fld/fmul/faddp for the second and third, then the fourth term: none (the 3x3
// block alone), the translation added unmultiplied (a point), or w times element 3. Elements and
// components are read from memory in the order of those steps, before the sum is formed (the
// three addresses are read from their slots once); every product and sum is rounded while the
// precision control says single (title/math/sum_steps.h).
//
//   GUEST_FUNCTION(MatMulVec, 0x04E1A7, 0x0501EB) {
//       transform_vector<Transform{kColumn, kPoint, kWUntouched, kWritesZ, 2}>(*this);
//   }
#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstdint>

#include "host/core/translated.h"
#include "title/math/single_lane_steps.h"
#include "title/math/sum_steps.h"

namespace guest::vector_transform {

enum Convention : uint8_t { kColumn, kRow };
// The term after the three products.
enum Fourth : uint8_t { kBlock, kPoint, kFourTerms };
// What out.w receives: nothing, the word 1.0, v.w (or the argument w) as a word, the word of
// m[3][3], or a fourth output formed like the other three.
enum OutW : uint8_t { kWUntouched, kWOne, kWKept, kWFromM33, kWFormed };
enum Z : uint8_t { kWritesZ, kSkipsZ };

struct Transform {
    Convention convention;
    Fourth fourth;
    OutW w;
    Z z;
    unsigned alias_copies;  // components of v copied when out == v (x, y or x, y, z); 0: by value
};

namespace detail {
template <Transform t>
struct TransformSteps {
    Routine& rt;
    static constexpr bool kByValue = t.alias_copies == 0;
    static constexpr uint32_t kOneBits = 0x3F800000u;

    // out, m and v, read from their argument slots once and kept, as the guest keeps them in
    // registers.
    GuestVa out_ = 0, m_ = 0, v_ = 0;

    // The address of component k of the vector: an argument slot, a copy in the frame or v.
    GuestVa component(unsigned k, bool copied) const {
        if constexpr (kByValue) return arg_addr(2 + k);
        return copied && k < t.alias_copies ? cpu.ebp - 12 + 4 * k : v_ + 4 * k;
    }
    GuestVa element(unsigned i, unsigned k) const {
        return m_ + (t.convention == kColumn ? 16 * i + 4 * k : 16 * k + 4 * i);
    }

    // The floats of output i in the order its steps read them.
    static constexpr unsigned kProducts = t.fourth == kFourTerms ? 4 : 3;
    using Operands = sumsteps::SumOperands<kProducts, t.fourth == kPoint>;

    template <bool kSingle>
    void output(unsigned i, bool copied) {
        Operands o;
#pragma GCC unroll 4
        for (unsigned k = 0; k < kProducts; ++k) {
            o.x[k] = loadf32(component(k, copied)).f;
            o.y[k] = loadf32(element(i, k)).f;
        }
        if constexpr (t.fourth == kPoint) o.addend = loadf32(element(i, 3)).f;
        sumsteps::sum_of_products<kSingle>(rt, o);
        rt.fstp_f32(out_ + 4 * i);
    }

    template <bool kSingle>
    void outputs(bool copied) {
        output<kSingle>(0, copied);
        output<kSingle>(1, copied);
        if constexpr (t.z == kWritesZ) output<kSingle>(2, copied);
        if constexpr (t.w == kWFormed) output<kSingle>(3, copied);
        out_w(copied);
    }
    // out.w when it is not formed, last.
    void out_w(bool copied) {
        if constexpr (t.w == kWOne) {
            store32(out_ + 12, kOneBits);
        } else if constexpr (t.w == kWKept) {
            const uint32_t w = load32(component(3, copied));
            store32(out_ + 12, w);
        } else if constexpr (t.w == kWFromM33) {
            const uint32_t w = load32(m_ + 60);
            store32(out_ + 12, w);
        }
    }

    // Under single precision, where out lies apart from m, v and the frame and every float a sum
    // reads is modest (title/math/single_lane_steps.h), the outputs are formed in the lanes of one
    // vector, lane i output i, each lane's operations the scalar steps' float operations in their
    // order; all floats are read before anything is stored, which no one can tell from the
    // guest's order once out lies apart (or is v itself, where the guest reads every component
    // before its store). False, with nothing written, in any other case.
    static constexpr bool kFourthRead = t.fourth != kBlock;
    static constexpr unsigned kOutputs = 0b0011u | (t.z == kWritesZ ? 4u : 0u) | (t.w == kWFormed ? 8u : 0u);
    static constexpr unsigned kLast = t.w == kWFormed ? 3 : t.z == kWritesZ ? 2 : 1;
    // Out = v: each component read from v (not copied) is read before an output overwrites it.
    static constexpr bool kAliasInLanes = [] {
        for (unsigned k = t.alias_copies; k < kProducts; ++k)
            if ((kOutputs >> k) & 1 && (kOutputs >> (k + 1)) != 0) return false;
        return true;
    }();

    bool outputs_in_lanes(bool copied) {
        using namespace row_lanes;
        const GuestVa v = kByValue ? cpu.ebp + 16 : v_;
        if (!all_true(below_top(out_, m_, v, cpu.ebp - 12), apart(out_, 16, m_, 64), apart(out_, 16, cpu.ebp - 12, 60),
                      kByValue || (copied ? kAliasInLanes : apart(out_, 16, v_, 16))))
            return false;
        // The rows of m the outputs read, and the lanes of each their sums read.
        constexpr unsigned kTermMask = kFourthRead ? 0xFu : 0x7u;
        constexpr unsigned kRows = t.convention == kColumn ? kOutputs : kTermMask;
        constexpr unsigned kRowLanes = t.convention == kColumn ? kTermMask : kOutputs;
        constexpr unsigned kVectorLanes = t.fourth == kFourTerms ? 0xFu : 0x7u;
        __m128 rows[4];
#pragma GCC unroll 4
        for (unsigned r = 0; r < 4; ++r) rows[r] = (kRows >> r) & 1 ? __m128(load_f32x4(m_ + 16 * r)) : _mm_setzero_ps();
        const __m128 vector = load_f32x4(v);
        ModestTest modest;
        modest.add(vector, kVectorLanes);
#pragma GCC unroll 4
        for (unsigned r = 0; r < 4; ++r)
            if ((kRows >> r) & 1) modest.add(rows[r], kRowLanes);
        if (!modest.passed()) return false;
        // The elements of term k of every output: column k of m, or its row k.
        __m128 e[4] = {rows[0], rows[1], rows[2], rows[3]};
        if constexpr (t.convention == kColumn) _MM_TRANSPOSE4_PS(e[0], e[1], e[2], e[3]);
        const __m128 p0 = _mm_mul_ps(splat<0>(vector), e[0]), p1 = _mm_mul_ps(splat<1>(vector), e[1]);
        const __m128 p2 = _mm_mul_ps(splat<2>(vector), e[2]);
        __m128 sum = _mm_add_ps(_mm_add_ps(p0, p1), p2), last = p2;
        if constexpr (t.fourth == kPoint) {
            sum = _mm_add_ps(sum, e[3]);
        } else if constexpr (t.fourth == kFourTerms) {
            last = _mm_mul_ps(splat<3>(vector), e[3]);
            sum = _mm_add_ps(sum, last);
        }
        if constexpr ((kOutputs & 0xC) == 0xC) {
            store_f32x4(out_, sum);
        } else {
            store_f32x2(out_, sum);
            if constexpr ((kOutputs >> 2) & 1) guest_store<float>(out_ + 8, sum[2]);
            if constexpr ((kOutputs >> 3) & 1) guest_store<float>(out_ + 12, sum[3]);
        }
        leave_sum(rt, sum[kLast], last[kLast]);
        return true;
    }

    void run() {
        frame_enter(kByValue ? 0 : 12);
        out_ = arg32(0), m_ = arg32(1);
        if constexpr (!kByValue) v_ = arg32(2);
        const bool copied = !kByValue && out_ == v_;
        if (copied)
            for (unsigned k = 0; k < t.alias_copies; ++k) store32(cpu.ebp - 12 + 4 * k, load32(v_ + 4 * k));
        if (!sumsteps::single_precision()) {
            outputs<false>(copied);
        } else if (outputs_in_lanes(copied)) [[likely]] {
            out_w(copied);
        } else {
            outputs<true>(copied);
        }
        frame_leave();
        ret();
    }
};
}  // namespace detail

template <Transform t>
inline void transform_vector(Routine& rt) {
    detail::TransformSteps<t>{rt}.run();
}

}  // namespace guest::vector_transform
