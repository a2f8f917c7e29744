// The engine's matrix module (id 0x402): its part of the global block (free list of matrices,
// identity short-cut mask, product routine, tolerances), the classification that fills the
// flags cache, the error measures behind it, the determinant, and the product and inverse that
// take short cuts through the cache.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/matrix/matrix_product_steps.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/world/world_names.h"

GUEST_EXTERN(EngMatrixInvertOrthonormal, 0x1A5209)
GUEST_EXTERN(EngMatrixInvertGeneral, 0x1A531F)
GUEST_EXTERN(EngMatrixProductDefault, 0x1A3D25)
GUEST_EXTERN(EngMatrixSetMultiplyFunction, 0x1A3D00)
GUEST_EXTERN(EngMatrixSetIdentityShortcut, 0x1A3F5C)
GUEST_EXTERN(EngMatrixSetTolerances, 0x1A4393)
GUEST_EXTERN(EngMatrixNormalityError, 0x1A40C6)
GUEST_EXTERN(EngMatrixOrthogonalityError, 0x1A4010)
GUEST_EXTERN(EngMatrixIdentityError, 0x1A418E)

using namespace guest::eng_matrix_steps;
using namespace guest::eng_float;

namespace guest {
namespace {
constexpr uint32_t kEntrySize = 64, kEntriesPerBlock = 50, kAlignment = 16;
constexpr uint32_t kDefaultTolerance = 0x3C23D70A;  // 0.01f

// x² + y²  kept, then + z²: one row's squared length as the measures form it.
double row_square(GuestVa m, unsigned r) {
    const double xy = single(add(mul(cell(m, r, 0), cell(m, r, 0)), mul(cell(m, r, 1), cell(m, r, 1))));
    return add(xy, mul(cell(m, r, 2), cell(m, r, 2)));
}
}  // namespace
}  // namespace guest

// (object, part offset, part size) -> object, or 0 when the free list cannot be made.
GUEST_FUNCTION(EngMatrixModuleOpen, 0x1A42CE) {
    constexpr GuestVa self = gva::EngMatrixModuleOpen;
    frame_enter(12);
    store32(kPartOffset, arg32(1));
    push32(kAlignment);
    push32(kEntriesPerBlock);
    push32(kEntrySize);
    call(gva::EngFreeListCreate, self);
    pop_args(12);
    store32(part() + kFreeList, cpu.eax);
    if (cpu.eax == 0) {
        frame_leave();
        ret();
        return;
    }
    push32(eng_matrix::kFlagIdentity);
    call(gva::EngMatrixSetIdentityShortcut, self);
    pop_args(4);
    push32(0);
    call(gva::EngMatrixSetMultiplyFunction, self);
    pop_args(4);
    const GuestVa tolerances = cpu.ebp - 12;
    for (unsigned i = 0; i < 3; ++i) store32(tolerances + 4 * i, kDefaultTolerance);
    push32(tolerances);
    call(gva::EngMatrixSetTolerances, self);
    pop_args(4);
    store32(kOpenCount, load32(kOpenCount) + 1);
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (object, part offset, part size) -> object; matrices still taken go with the list.
GUEST_FUNCTION(EngMatrixModuleClose, 0x1A4285) {
    frame_enter();
    if (load32(part() + kFreeList) != 0) {
        push32(load32(part() + kFreeList));
        call(gva::EngFreeListDestroy, gva::EngMatrixModuleClose);
        pop_args(4);
        store32(part() + kFreeList, 0);
    }
    store32(kOpenCount, load32(kOpenCount) - 1);
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (product routine, 0 for the default) -> 1
GUEST_FUNCTION(EngMatrixSetMultiplyFunction, 0x1A3D00) {
    const uint32_t fn = stack_arg32(0);
    store32(part() + kProductFunction, fn != 0 ? fn : gva::EngMatrixProductDefault);
    cpu.eax = 1;
    ret();
}

// (mask) -> 1
GUEST_FUNCTION(EngMatrixSetIdentityShortcut, 0x1A3F5C) {
    store32(part() + kShortcutMask, stack_arg32(0));
    cpu.eax = 1;
    ret();
}

// (out three floats) -> 1
GUEST_FUNCTION(EngMatrixGetTolerances, 0x1A435C) {
    for (unsigned i = 0; i < 3; ++i) store32(stack_arg32(0) + 4 * i, load32(part() + kTolerances + 4 * i));
    cpu.eax = 1;
    ret();
}

// (in three floats) -> 1
GUEST_FUNCTION(EngMatrixSetTolerances, 0x1A4393) {
    for (unsigned i = 0; i < 3; ++i) store32(part() + kTolerances + 4 * i, load32(stack_arg32(0) + 4 * i));
    cpu.eax = 1;
    ret();
}

// (m) -> m, its kind bits cleared: callers that write rows directly call it afterwards.
GUEST_FUNCTION(EngMatrixMarkChanged, 0x1A44E8) {
    and_flags(stack_arg32(0), ~eng_matrix::kKindBits);
    cpu.eax = stack_arg32(0);
    ret();
}

// (m) -> st(0): how far rows 0 to 2 are from unit length.
GUEST_FUNCTION(EngMatrixNormalityError, 0x1A40C6) {
    const GuestVa m = stack_arg32(0);
    double e[3];
    for (unsigned i = 0; i < 3; ++i) e[i] = single(sub(row_square(m, i), K(kOne)));
    fld(add(single(add(mul(e[0], e[0]), mul(e[1], e[1]))), mul(e[2], e[2])));
    ret();
}

// (m) -> st(0): how far rows 0 to 2 are from perpendicular.
GUEST_FUNCTION(EngMatrixOrthogonalityError, 0x1A4010) {
    const GuestVa m = stack_arg32(0);
    auto d = [m](unsigned a, unsigned b) {
        return dot3_stored(cell(m, a, 0), cell(m, a, 1), cell(m, a, 2), cell(m, b, 0), cell(m, b, 1), cell(m, b, 2));
    };
    const double d12 = d(2, 1), d20 = d(0, 2), d01 = d(1, 0);
    fld(add(single(add(mul(d12, d12), mul(d20, d20))), mul(d01, d01)));
    ret();
}

// (m) -> st(0): squared distance from the identity, the position row included.
GUEST_FUNCTION(EngMatrixIdentityError, 0x1A418E) {
    const GuestVa m = stack_arg32(0);
    double s[4];
    for (unsigned r = 0; r < 4; ++r) {
        double v[3];
        for (unsigned c = 0; c < 3; ++c) v[c] = r == c ? single(sub(cell(m, r, c), K(kOne))) : cell(m, r, c);
        s[r] = single(add(single(add(mul(v[0], v[0]), mul(v[1], v[1]))), mul(v[2], v[2])));
    }
    fld(add(single(add(single(add(s[0], s[1])), s[2])), s[3]));
    ret();
}

// (m) -> st(0): determinant of the 3x3 part, row 0 against up × at.
GUEST_FUNCTION(EngMatrixDeterminant, 0x1A3F74) {
    const GuestVa m = stack_arg32(0);
    const double cx = single(sub(mul(cell(m, 1, 1), cell(m, 2, 2)), mul(cell(m, 1, 2), cell(m, 2, 1))));
    const double cy = single(sub(mul(cell(m, 1, 2), cell(m, 2, 0)), mul(cell(m, 1, 0), cell(m, 2, 2))));
    const double cz = single(sub(mul(cell(m, 1, 0), cell(m, 2, 1)), mul(cell(m, 1, 1), cell(m, 2, 0))));
    fld(add(single(add(mul(cell(m, 0, 0), cx), mul(cell(m, 0, 1), cy))), mul(cell(m, 0, 2), cz)));
    ret();
}

// (m, tolerances or 0) -> m, with its three kind bits recomputed from the numbers.
GUEST_FUNCTION(EngMatrixUpdateType, 0x1A43CA) {
    constexpr GuestVa self = gva::EngMatrixUpdateType;
    frame_enter();
    const GuestVa tol = arg32(1) != 0 ? arg32(1) : part() + kTolerances;
    auto within = [&](GuestVa measure, GuestVa limit) {
        push32(arg32(0));
        call(measure, self);
        pop_args(4);
        return (fcomp(loadf32(limit)) & (kBelow | kEqual)) != 0;
    };
    const bool normal = within(gva::EngMatrixNormalityError, tol);
    const bool orthogonal = within(gva::EngMatrixOrthogonalityError, tol + 4);
    const bool identity = normal && orthogonal && within(gva::EngMatrixIdentityError, tol + 4);
    const GuestVa m = arg32(0);
    store32(m + kFlags, (load32(m + kFlags) & ~eng_matrix::kKindBits) | (normal ? eng_matrix::kFlagNormal : 0) |
                            (orthogonal ? eng_matrix::kFlagOrthogonal : 0) | (identity ? eng_matrix::kFlagIdentity : 0));
    cpu.eax = m;
    frame_leave();
    ret();
}

GUEST_FUNCTION(EngMatrixProductDefault, 0x1A3D25) { matrix_product_default_steps(*this); }
static_assert(gva::EngMatrixProductDefault == guest::matrixproductsteps::kEngMatrixProductDefault);

// (out, a, b) -> out = a × b; an operand flagged identity makes it a copy of the other.
GUEST_FUNCTION(EngMatrixMultiply, 0x1A4502) { matrix_multiply_steps(*this); }
static_assert(gva::EngMatrixMultiply == guest::matrixproductsteps::kEngMatrixMultiply);

// (out, in) -> out = inverse of in: a copy, a transposition or the general inverse by the
// flags cache.
GUEST_FUNCTION(EngMatrixInvert, 0x1A519B) {
    frame_enter();
    const GuestVa out = arg32(0), in = arg32(1);
    const uint32_t flags = load32(in + kFlags);
    if (flags & load32(part() + kShortcutMask) & eng_matrix::kFlagIdentity) {
        copy64(out, in);
    } else {
        push32(in);
        push32(out);
        call((flags & eng_matrix::kTypeBits) == eng_matrix::kTypeBits ? gva::EngMatrixInvertOrthonormal
                                                                       : gva::EngMatrixInvertGeneral,
             gva::EngMatrixInvert);
        pop_args(8);
    }
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}
