#pragma once
// The steps of the matrix module's default product, which EngMatrixMultiply runs in place of its
// call through the module's product slot (call_indirect_inline,
// title/common/guest_inline_indirect_calls.h) while the slot names it and no hook or fake sits at
// the address; its GUEST_FUNCTION runs the same helper, so the steps exist once.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/matrix/eng_matrix.h"

namespace guest {
void EngMatrixProductDefault();

namespace matrixproductsteps {
// The routine's entry: the product slot's usual target.
inline constexpr GuestVa kEngMatrixProductDefault = 0x1A3D25;
}  // namespace matrixproductsteps

// EngMatrixProductDefault(out, a, b) -> b: out = a × b, twelve cells in row order; flags and pads
// are the caller's.
inline void matrix_product_default_steps(Routine&) {
    using eng_matrix_steps::at;
    using eng_matrix_steps::cell;
    using eng_float::add;
    using eng_float::mul;
    const GuestVa out = stack_arg32(0), a = stack_arg32(1), b = stack_arg32(2);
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
