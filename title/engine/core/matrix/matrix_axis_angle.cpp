// Reads a matrix as a rotation about an axis plus a movement: the unit axis, the angle (the
// arc tangent's radians times the title's angle factor) and the point the matrix maps onto
// itself. Near a half turn the axis comes from the symmetric part instead.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/matrix/eng_matrix.h"

GUEST_EXTERN(EngMatrixToAxisAngleAligned, 0x1A5B81)
GUEST_EXTERN(EngMatrixToAxisAngleBody, 0x1A5B8B)
GUEST_EXTERN(EngMatrixHalfTurnAxis, 0x1A5EDE)
GUEST_EXTERN(EngMatrixHalfTurnAxisBody, 0x1A5EE8)
GUEST_EXTERN(EngMatrixInvertGeneral, 0x1A531F)
GUEST_EXTERN(EngVec3Length, 0x1AFF4C)

using namespace guest::eng_matrix_steps;
using namespace guest::eng_float;

namespace guest {
namespace {
constexpr GuestVa kAngleFactor = 0x231390, kHalfTurnLimit = 0x2324AC;
}  // namespace
}  // namespace guest

// (matrix, axis, angle, point) -> matrix
GUEST_FUNCTION(EngMatrixToAxisAngle, 0x1A5B64) {
    for (unsigned i = 0; i < 4; ++i) push32(stack_arg32(3));  // the four arguments, last first
    call(gva::EngMatrixToAxisAngleAligned, gva::EngMatrixToAxisAngle);
    pop_args(16);
    ret();
}

GUEST_FUNCTION(EngMatrixToAxisAngleAligned, 0x1A5B81) {
    aligned_frame_enter();
    jump(gva::EngMatrixToAxisAngleBody);
}

GUEST_FUNCTION(EngMatrixToAxisAngleBody, 0x1A5B8B) {
    constexpr GuestVa self = gva::EngMatrixToAxisAngleAligned;
    frame_enter(0xB0);
    const GuestVa n = cpu.ebp - 0x50, ninv = cpu.ebp - 0x90, s_vec = cpu.ebp - 0xA0;  // 16-byte aligned
    const GuestVa m = aligned_arg32(0);
    const double c = single(sub(add(add(cell(m, 0, 0), cell(m, 1, 1)), cell(m, 2, 2)), K(kOne)));
    storef32(s_vec + 0, sub(cell(m, 1, 2), cell(m, 2, 1)));
    storef32(s_vec + 4, sub(cell(m, 2, 0), cell(m, 0, 2)));
    storef32(s_vec + 8, sub(cell(m, 0, 1), cell(m, 1, 0)));
    push32(s_vec);
    call(gva::EngVec3Length, self);
    pop_args(4);
    const double len = single(st(0));
    fpop();
    const GuestVa axis = aligned_arg32(1);
    if (len > K(kZero)) {
        const double r = single(x87_result(K(kOne) / len));
        for (unsigned i = 0; i < 3; ++i) storef32(axis + 4 * i, mul(loadf32(s_vec + 4 * i), r));
    } else {
        for (unsigned i = 0; i < 3; ++i) storef32(axis + 4 * i, 0.0);
    }
    cpu.esp -= 16;
    storef64(cpu.esp + 8, c);
    storef64(cpu.esp, len);
    call(gva::CrtAtan2, self);
    pop_args(16);
    storef32(aligned_arg32(2), mul(K(kAngleFactor), st(0)));
    fpop();
    if (len <= K(kHalfTurnLimit) && c <= K(kZero)) {
        push32(aligned_arg32(1));
        push32(aligned_arg32(0));
        call(gva::EngMatrixHalfTurnAxis, self);
        pop_args(8);
    }
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned col = 0; col < 3; ++col) {
            const double identity = r == col ? 1.0 : 0.0;
            storef32(at(n, r, col), r < 3 ? sub(identity, cell(m, r, col)) : 0.0);
        }
    push32(n);
    push32(ninv);
    call(gva::EngMatrixInvertGeneral, self);
    pop_args(8);
    const GuestVa point = aligned_arg32(3);
    for (unsigned j = 0; j < 3; ++j) {
        const double v = add(add(add(cell(ninv, 3, j), mul(cell(m, 3, 0), cell(ninv, 0, j))),
                                 mul(cell(m, 3, 1), cell(ninv, 1, j))),
                             mul(cell(m, 3, 2), cell(ninv, 2, j)));
        storef32(point + 4 * j, v);
    }
    cpu.eax = aligned_arg32(0);
    aligned_frame_leave();
}

// (matrix, axis) -> matrix: the unit axis of a half turn from column k of A + Aᵀ + 2·I, with k
// the largest diagonal element (ties to the later index).
GUEST_FUNCTION(EngMatrixHalfTurnAxis, 0x1A5EDE) {
    aligned_frame_enter();
    jump(gva::EngMatrixHalfTurnAxisBody);
}

GUEST_FUNCTION(EngMatrixHalfTurnAxisBody, 0x1A5EE8) {
    frame_enter(0x20);
    const GuestVa m = aligned_arg32(0), axis = aligned_arg32(1);
    unsigned k = 0;
    if (cell(m, 1, 1) >= cell(m, 0, 0)) k = 1;
    if (cell(m, 2, 2) >= cell(m, k, k)) k = 2;
    double w[3];
    for (unsigned i = 0; i < 3; ++i) {
        if (i == k) {
            const double d = add(cell(m, k, k), K(kOne));
            w[i] = single(add(d, add(cell(m, k, k), K(kOne))));
        } else {
            w[i] = single(add(cell(m, i, k), cell(m, k, i)));
        }
    }
    const float ww = static_cast<float>(add(add(mul(w[0], w[0]), mul(w[1], w[1])), mul(w[2], w[2])));
    const double r = rsqrt_estimate(ww);
    for (unsigned i = 0; i < 3; ++i) storef32(axis + 4 * i, mul(r, w[i]));
    cpu.eax = m;
    aligned_frame_leave();
}
