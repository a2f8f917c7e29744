#pragma once
// The steps of the matrix module's default product, which EngMatrixMultiply runs in place of its
// call through the module's product slot (call_indirect_inline,
// title/common/guest_inline_indirect_calls.h) while the slot names it and no hook or fake sits at
// the address; its GUEST_FUNCTION runs the same helper, so the steps exist once.
#include <emmintrin.h>

#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/matrix/eng_matrix.h"

namespace guest {
void EngMatrixProductDefault();

namespace matrixproductsteps {
// The routine's entry: the product slot's usual target.
inline constexpr GuestVa kEngMatrixProductDefault = 0x1A3D25;

// The lanes (of the three used) whose value is outside what the single-precision steps keep as
// the float operation's result: the exponent field 2..254 (round_to_single_of), or an exact
// zero. Out of range: 0xFD000000 and above once the sign is shifted out and the field's 2 taken
// away; a zero lands on 0xFE000000 exactly. (Unsigned compares as signed ones on the flipped
// sign bit.)
inline __m128i off_range(__m128 v, __m128i exact_zero) {
    const __m128i flip = _mm_set1_epi32(static_cast<int32_t>(0x80000000u));
    const __m128i t = _mm_xor_si128(_mm_sub_epi32(_mm_slli_epi32(_mm_castps_si128(v), 1), _mm_set1_epi32(0x02000000)), flip);
    const __m128i out = _mm_cmpgt_epi32(t, _mm_set1_epi32(static_cast<int32_t>(0xFD000000u ^ 0x80000000u) - 1));
    const __m128i zero = _mm_cmpeq_epi32(t, _mm_set1_epi32(static_cast<int32_t>(0xFE000000u ^ 0x80000000u)));
    return _mm_andnot_si128(_mm_and_si128(zero, exact_zero), out);
}

// The twelve cells under single precision as vector arithmetic, one row of three cells at a
// time: each lane's operations are the float operations the scalar steps make (a float product,
// then sums of those), so where every intermediate result lies in the single normal range, the
// test the scalar steps make after each operation, the cells are theirs bit for bit. So is an
// exact zero: a sum of two such values that is zero in float is zero exactly, and a product is
// where an operand is. Answers false, having written nothing, where any result is neither, or
// where out overlaps an operand (the scalar steps read cells after writing earlier ones): the
// scalar steps then run. The operands are read cell by cell before anything is written, which
// no one can tell from the scalar order once out lies apart from both.
inline bool product_single_rows(GuestVa out, GuestVa a, GuestVa b) {
    using eng_matrix_steps::at;
    constexpr uint32_t kBytes = 64;
    if (out - a < kBytes || a - out < kBytes || out - b < kBytes || b - out < kBytes) return false;
    __m128 brow[4];
#pragma GCC unroll 4
    for (unsigned k = 0; k < 4; ++k)
        brow[k] = _mm_setr_ps(loadf32(at(b, k, 0)), loadf32(at(b, k, 1)), loadf32(at(b, k, 2)), 1.0f);
    const __m128 zero = _mm_setzero_ps();
    __m128i bad = _mm_setzero_si128();
    __m128 rows[4];
#pragma GCC unroll 4
    for (unsigned i = 0; i < 4; ++i) {
        __m128 p[3];
        __m128i zero_operand[3];
#pragma GCC unroll 3
        for (unsigned k = 0; k < 3; ++k) {
            const __m128 x = _mm_set1_ps(loadf32(at(a, i, k)));
            p[k] = _mm_mul_ps(x, brow[k]);
            zero_operand[k] = _mm_castps_si128(_mm_or_ps(_mm_cmpeq_ps(x, zero), _mm_cmpeq_ps(brow[k], zero)));
        }
        const __m128i any = _mm_set1_epi32(-1);
        __m128 v = _mm_add_ps(p[0], p[1]);
        bad = _mm_or_si128(bad, off_range(p[0], zero_operand[0]));
        bad = _mm_or_si128(bad, off_range(p[1], zero_operand[1]));
        bad = _mm_or_si128(bad, off_range(v, any));
        v = _mm_add_ps(v, p[2]);
        bad = _mm_or_si128(bad, off_range(p[2], zero_operand[2]));
        bad = _mm_or_si128(bad, off_range(v, any));
        if (i == 3) {
            v = _mm_add_ps(v, brow[3]);
            bad = _mm_or_si128(bad, off_range(v, any));
        }
        rows[i] = v;
    }
    if ((_mm_movemask_ps(_mm_castsi128_ps(bad)) & 7) != 0) return false;
    alignas(16) float cells[4][4];
#pragma GCC unroll 4
    for (unsigned i = 0; i < 4; ++i) _mm_store_ps(cells[i], rows[i]);
#pragma GCC unroll 16
    for (unsigned i = 0; i < 4; ++i)
#pragma GCC unroll 4
        for (unsigned j = 0; j < 3; ++j) storef32(at(out, i, j), cells[i][j]);
    return true;
}
}  // namespace matrixproductsteps

// EngMatrixProductDefault(out, a, b) -> b: out = a × b, twelve cells in row order; flags and pads
// are the caller's.
inline void matrix_product_default_steps(Routine&) {
    using eng_matrix_steps::at;
    using eng_matrix_steps::cell;
    using eng_float::add;
    using eng_float::mul;
    const GuestVa out = stack_arg32(0), a = stack_arg32(1), b = stack_arg32(2);
    if ((cpu.x87_control & 0x300) == 0 && matrixproductsteps::product_single_rows(out, a, b)) {
        cpu.eax = b;
        ret();
        return;
    }
#pragma GCC unroll 16
    for (unsigned i = 0; i < 4; ++i)
#pragma GCC unroll 4
        for (unsigned j = 0; j < 3; ++j) {
            double v = add(add(mul(cell(a, i, 0), cell(b, 0, j)), mul(cell(a, i, 1), cell(b, 1, j))),
                           mul(cell(a, i, 2), cell(b, 2, j)));
            if (i == 3) v = add(v, cell(b, 3, j));
            storef32(at(out, i, j), v);
        }
    cpu.eax = b;
    ret();
}
}  // namespace guest
