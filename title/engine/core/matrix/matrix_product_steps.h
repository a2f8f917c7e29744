#pragma once
// The steps of the matrix module's default product, which EngMatrixMultiply runs in place of its
// call through the module's product slot (call_indirect_inline,
// title/common/guest_inline_indirect_calls.h) while the slot names it and no hook or fake sits at
// the address, and EngMatrixMultiply's, which hot callers run in place of their calls
// (Routine::call_inline); each routine's GUEST_FUNCTION runs the same helper, so the steps exist
// once.
#include <emmintrin.h>

#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_inline_indirect_calls.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/vector/single_lanes.h"

namespace guest {
void EngMatrixMultiply();
void EngMatrixProductDefault();

namespace matrixproductsteps {
// The routines' entries: the product slot's usual target, and the product with its short cuts.
inline constexpr GuestVa kEngMatrixProductDefault = 0x1A3D25, kEngMatrixMultiply = 0x1A4502;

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
    __m128 brow[4], arow[4];
#pragma GCC unroll 4
    for (unsigned k = 0; k < 4; ++k)
        brow[k] = _mm_setr_ps(loadf32(at(b, k, 0)), loadf32(at(b, k, 1)), loadf32(at(b, k, 2)), 1.0f);
#pragma GCC unroll 4
    for (unsigned i = 0; i < 4; ++i)
        arow[i] = _mm_setr_ps(loadf32(at(a, i, 0)), loadf32(at(a, i, 1)), loadf32(at(a, i, 2)), 1.0f);
    const auto x = [&](unsigned i, unsigned k) {
        using single_lanes::splat;
        return k == 0 ? splat<0>(arow[i]) : k == 1 ? splat<1>(arow[i]) : splat<2>(arow[i]);
    };
    __m128 rows[4];
    if (single_lanes::all_modest(brow) && single_lanes::all_modest(arow)) {
        // Every test would pass (single_lanes::all_modest): the operations alone.
#pragma GCC unroll 4
        for (unsigned i = 0; i < 4; ++i) {
            __m128 v = _mm_add_ps(_mm_mul_ps(x(i, 0), brow[0]), _mm_mul_ps(x(i, 1), brow[1]));
            v = _mm_add_ps(v, _mm_mul_ps(x(i, 2), brow[2]));
            rows[i] = i == 3 ? _mm_add_ps(v, brow[3]) : v;
        }
    } else {
        single_lanes::Lanes lanes;
#pragma GCC unroll 4
        for (unsigned i = 0; i < 4; ++i) {
            const __m128 p0 = lanes.mul(x(i, 0), brow[0]), p1 = lanes.mul(x(i, 1), brow[1]);
            __m128 v = lanes.add(p0, p1);
            v = lanes.add(v, lanes.mul(x(i, 2), brow[2]));
            if (i == 3) v = lanes.add(v, brow[3]);
            rows[i] = v;
        }
        if (!lanes.three_pass()) return false;
    }
    alignas(16) float cells[4][4];
#pragma GCC unroll 4
    for (unsigned i = 0; i < 4; ++i) _mm_store_ps(cells[i], rows[i]);
#pragma GCC unroll 16
    for (unsigned i = 0; i < 4; ++i)
#pragma GCC unroll 4
        for (unsigned j = 0; j < 3; ++j) storef32(at(out, i, j), cells[i][j]);
    return true;
}

// copy64 with the stores seen by the known frame (dst may be anywhere the guest chose).
inline void copy64_seen(KnownFrame& f, GuestVa dst, GuestVa src) {
    for (unsigned i = 0; i < 64; i += 4) f.store32(dst + i, load32(src + i));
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

// EngMatrixMultiply(out, a, b) -> out = a × b; an operand flagged identity makes it a copy of the
// other. The module's own product, while the slot names it, runs in place.
inline void matrix_multiply_steps(Routine& rt) {
    using namespace eng_matrix_steps;
    using matrixproductsteps::copy64_seen;
    KnownFrame& f = rt.known_frame;
    f.enter();
    const uint32_t mask = load32(part() + kShortcutMask) & eng_matrix::kFlagIdentity;
    const GuestVa out = f.arg32(0), a = f.arg32(1), b = f.arg32(2);
    if (load32(a + kFlags) & mask) {
        if (out != b) copy64_seen(f, out, b);
    } else if (load32(b + kFlags) & mask) {
        if (out != a) copy64_seen(f, out, a);
    } else {
        f.push32(b);
        f.push32(a);
        f.push32(out);
        call_indirect_inline<guest::EngMatrixProductDefault, 0, matrix_product_default_steps>(
            rt, load32(part() + kProductFunction), matrixproductsteps::kEngMatrixProductDefault,
            matrixproductsteps::kEngMatrixMultiply);
        pop_args(12);
        f.store32(f.arg32(0) + kFlags, load32(f.arg32(1) + kFlags) & load32(f.arg32(2) + kFlags));
    }
    cpu.eax = f.arg32(0);
    f.leave();
    ret();
}
}  // namespace guest
