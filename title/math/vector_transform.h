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
#include <cstdint>

#include "host/core/translated.h"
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
        if constexpr (t.w == kWFormed) {
            output<kSingle>(3, copied);
        } else if constexpr (t.w == kWOne) {
            store32(out_ + 12, kOneBits);
        } else if constexpr (t.w == kWKept) {
            const uint32_t w = load32(component(3, copied));
            store32(out_ + 12, w);
        } else if constexpr (t.w == kWFromM33) {
            const uint32_t w = load32(m_ + 60);
            store32(out_ + 12, w);
        }
    }

    void run() {
        frame_enter(kByValue ? 0 : 12);
        out_ = arg32(0), m_ = arg32(1);
        if constexpr (!kByValue) v_ = arg32(2);
        const bool copied = !kByValue && out_ == v_;
        if (copied)
            for (unsigned k = 0; k < t.alias_copies; ++k) store32(cpu.ebp - 12 + 4 * k, load32(v_ + 4 * k));
        if (sumsteps::single_precision())
            outputs<true>(copied);
        else
            outputs<false>(copied);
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
