// The two inverses of the matrix module: the transpose of an orthonormal 3x3 part, and the
// adjugate over the determinant. Both write rows of out before all of in is read, so out and
// in are distinct matrices.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/matrix/eng_matrix.h"

using namespace guest::eng_matrix_steps;
using namespace guest::eng_float;

namespace guest {
namespace {
// o[3][j] = -(p0·o[0][j] + p1·o[1][j] + p2·o[2][j]) for j = 0, 1, 2, over rows of `rows`
// read as columns when `transposed`.
void write_position(GuestVa out, GuestVa in, GuestVa rows, bool transposed) {
    for (unsigned j = 0; j < 3; ++j) {
        auto e = [&](unsigned k) { return transposed ? cell(rows, j, k) : cell(rows, k, j); };
        const double v =
            add(add(mul(cell(in, 3, 0), e(0)), mul(cell(in, 3, 1), e(1))), mul(cell(in, 3, 2), e(2)));
        storef32(at(out, 3, j), -v);
    }
}
}  // namespace
}  // namespace guest

// (out, in) -> out: the inverse of a rotation is its transpose.
GUEST_FUNCTION(EngMatrixInvertOrthonormal, 0x1A5209) {
    const GuestVa out = stack_arg32(0), in = stack_arg32(1);
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j) storef32(at(out, i, j), cell(in, j, i));
    write_position(out, in, in, true);
    store32(out + kFlags, (load32(out + kFlags) & ~eng_matrix::kFlagIdentity) | eng_matrix::kTypeBits);
    cpu.eax = out;
    ret();
}

// (out, in) -> out: adjugate / determinant; a determinant exactly equal to the zero constant
// leaves the adjugate unscaled.
GUEST_FUNCTION(EngMatrixInvertGeneral, 0x1A531F) {
    const GuestVa out = stack_arg32(0), in = stack_arg32(1);
    auto m = [in](unsigned r, unsigned c) { return cell(in, r, c); };
    auto minor = [](double a, double b, double c, double d) { return sub(mul(a, b), mul(c, d)); };
    storef32(at(out, 0, 0), minor(m(1, 1), m(2, 2), m(1, 2), m(2, 1)));
    storef32(at(out, 0, 1), minor(m(0, 2), m(2, 1), m(0, 1), m(2, 2)));
    storef32(at(out, 0, 2), minor(m(0, 1), m(1, 2), m(0, 2), m(1, 1)));
    const double det =
        single(add(add(mul(m(0, 0), cell(out, 0, 0)), mul(m(1, 0), cell(out, 0, 1))), mul(m(2, 0), cell(out, 0, 2))));
    const double k = det == K(eng_matrix::kZero) ? 1.0 : single(x87_result(K(eng_matrix::kOne) / det));
    for (unsigned j = 0; j < 3; ++j) storef32(at(out, 0, j), mul(k, cell(out, 0, j)));
    storef32(at(out, 1, 0), mul(k, minor(m(1, 2), m(2, 0), m(1, 0), m(2, 2))));
    storef32(at(out, 1, 1), mul(k, minor(m(0, 0), m(2, 2), m(0, 2), m(2, 0))));
    storef32(at(out, 1, 2), mul(k, minor(m(0, 2), m(1, 0), m(0, 0), m(1, 2))));
    storef32(at(out, 2, 0), mul(k, minor(m(1, 0), m(2, 1), m(1, 1), m(2, 0))));
    storef32(at(out, 2, 1), mul(k, minor(m(0, 1), m(2, 0), m(0, 0), m(2, 1))));
    storef32(at(out, 2, 2), mul(k, minor(m(0, 0), m(1, 1), m(0, 1), m(1, 0))));
    write_position(out, in, out, false);
    // The result is a general matrix: a stale orthonormal claim of out would make the next
    // inverse of it a plain transposition.
    and_flags(out, ~eng_matrix::kKindBits);
    cpu.eax = out;
    ret();
}
