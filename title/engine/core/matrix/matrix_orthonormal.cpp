// Re-orthonormalisation: one row keeps its direction, the other two are re-derived by cross
// products. A row that cannot be normalised is rebuilt first; otherwise the pair of rows
// closest to perpendicular is trusted.
#include <cmath>
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/matrix/eng_matrix.h"

GUEST_EXTERN(EngMatrixOrthoNormalizeWork, 0x1A45B7)
GUEST_EXTERN(EngMatrixOrthoNormalizeWorkBody, 0x1A45C1)

using namespace guest::eng_matrix_steps;
using namespace guest::eng_float;

namespace guest {
namespace {
// Row r := its direction scaled by the reciprocal-length estimate; returns the estimate.
double normalise_row(GuestVa m, unsigned r) {
    const double x = cell(m, r, 0), y = cell(m, r, 1), z = cell(m, r, 2);
    const float s = static_cast<float>(add(add(mul(x, x), mul(y, y)), mul(z, z)));
    const double k = rsqrt_estimate(s);
    storef32(at(m, r, 0), mul(x, k));
    storef32(at(m, r, 1), mul(y, k));
    storef32(at(m, r, 2), mul(z, k));
    return k;
}

// Row t := row a × row b, each component written as it is formed.
void cross_rows(GuestVa m, unsigned t, unsigned a, unsigned b) {
    storef32(at(m, t, 0), sub(mul(cell(m, a, 1), cell(m, b, 2)), mul(cell(m, a, 2), cell(m, b, 1))));
    storef32(at(m, t, 1), sub(mul(cell(m, a, 2), cell(m, b, 0)), mul(cell(m, a, 0), cell(m, b, 2))));
    storef32(at(m, t, 2), sub(mul(cell(m, a, 0), cell(m, b, 1)), mul(cell(m, a, 1), cell(m, b, 0))));
}

// Rebuild `first` from the two others, then re-derive the next one; the third row is kept.
void rebuild(GuestVa m, unsigned first) {
    const unsigned second = (first + 2) % 3, kept = (first + 1) % 3;
    cross_rows(m, first, kept, second);
    normalise_row(m, first);
    cross_rows(m, second, first, kept);
    normalise_row(m, second);
}

double abs_dot(GuestVa m, unsigned a, unsigned b) {
    const double d = single(add(add(mul(cell(m, a, 0), cell(m, b, 0)), mul(cell(m, a, 1), cell(m, b, 1))),
                                mul(cell(m, a, 2), cell(m, b, 2))));
    return d < K(eng_matrix::kZero) ? -d : d;
}
}  // namespace
}  // namespace guest

// (out, in) -> out; out may be in.
GUEST_FUNCTION(EngMatrixOrthoNormalize, 0x1A45A2) {
    push32(stack_arg32(1));  // in
    push32(stack_arg32(1));  // out, one slot further up after the push
    call(gva::EngMatrixOrthoNormalizeWork, gva::EngMatrixOrthoNormalize);
    pop_args(8);
    ret();
}

GUEST_FUNCTION(EngMatrixOrthoNormalizeWork, 0x1A45B7) {
    aligned_frame_enter();
    jump(gva::EngMatrixOrthoNormalizeWorkBody);
}

GUEST_FUNCTION(EngMatrixOrthoNormalizeWorkBody, 0x1A45C1) {
    frame_enter(0x30);
    const GuestVa out = aligned_arg32(0), in = aligned_arg32(1);
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 3; ++c) store32(at(out, r, c), load32(at(in, r, c)));
    double k[3];
    for (unsigned r = 0; r < 3; ++r) k[r] = normalise_row(out, r);
    // A row of length zero has an infinite estimate and rows of not-a-number: it is rebuilt
    // like a row whose estimate is zero or not a number.
    auto degenerate = [](double v) { return !(v > K(eng_matrix::kZero)) || std::isinf(v); };
    if (degenerate(k[0])) {
        rebuild(out, 0);
    } else if (degenerate(k[1])) {
        rebuild(out, 1);
    } else if (degenerate(k[2])) {
        rebuild(out, 2);
    } else {
        const double a = abs_dot(out, 2, 1), b = abs_dot(out, 0, 2), c = abs_dot(out, 0, 1);
        if (b > a)
            rebuild(out, c > a ? 0 : 2);
        else
            rebuild(out, c > b ? 1 : 2);
    }
    store32(out + kFlags, (load32(out + kFlags) | eng_matrix::kTypeBits) & ~eng_matrix::kFlagIdentity);
    cpu.eax = out;
    aligned_frame_leave();
}
