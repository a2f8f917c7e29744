// Translate, scale and transform a matrix in place by a combine mode: 0 replaces it, 1 applies
// the new transform first (N × M), 2 applies it last (M × N). Any other mode is reported and
// leaves the matrix alone.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/fx/fx_effect_draw_steps.h"

GUEST_EXTERN(EngMatrixTransformBody, 0x1A5A57)

using namespace guest::eng_matrix_steps;
using namespace guest::eng_float;

namespace guest {
namespace {
constexpr GuestVa kTranslateMessage = 0x334484, kScaleMessage = 0x334468, kTransformMessage = 0x3344A0;

// The end of translate and scale: a valid mode clears `cleared` of the flags and gives the
// matrix; a bad one is reported from the local record at ebp-8 and gives 0.
void combine_end(Routine& rt, bool valid, uint32_t cleared, GuestVa message, GuestVa self) {
    if (valid) {
        and_flags(arg32(0), ~cleared);
        cpu.eax = arg32(0);
    } else {
        report_bad_mode(rt, cpu.ebp - 8, message, self);
        cpu.eax = 0;
    }
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// (matrix, v, mode) -> matrix, or 0 for a bad mode.
GUEST_FUNCTION(EngMatrixTranslate, 0x1A5842) {
    frame_enter(8);
    const GuestVa m = arg32(0), v = arg32(1);
    bool valid = true;
    switch (static_cast<int32_t>(arg32(2))) {
    case eng_matrix::kCombineReplace:
        set_identity_cells(m);
        or_flags(m, eng_matrix::kKindBits);
        for (unsigned j = 0; j < 3; ++j) store32(at(m, 3, j), load32(v + 4 * j));
        break;
    case eng_matrix::kCombinePre:
        for (unsigned j = 0; j < 3; ++j) {
            const double p = add(add(add(cell(m, 3, j), mul(loadf32(v + 0), cell(m, 0, j))),
                                     mul(loadf32(v + 4), cell(m, 1, j))),
                                 mul(loadf32(v + 8), cell(m, 2, j)));
            storef32(at(m, 3, j), p);
        }
        break;
    case eng_matrix::kCombinePost:
        for (unsigned j = 0; j < 3; ++j) storef32(at(m, 3, j), add(cell(m, 3, j), loadf32(v + 4 * j)));
        break;
    default:
        valid = false;
    }
    combine_end(*this, valid, eng_matrix::kFlagIdentity, kTranslateMessage, gva::EngMatrixTranslate);
}

// (matrix, v, mode) -> matrix, or 0 for a bad mode.
GUEST_FUNCTION(EngMatrixScale, 0x1A5587) {
    frame_enter(8);
    const GuestVa m = arg32(0), v = arg32(1);
    bool valid = true;
    switch (static_cast<int32_t>(arg32(2))) {
    case eng_matrix::kCombineReplace:
        set_identity_cells(m);
        or_flags(m, eng_matrix::kKindBits);
        for (unsigned i = 0; i < 3; ++i) store32(at(m, i, i), load32(v + 4 * i));
        break;
    case eng_matrix::kCombinePre:
        for (unsigned i = 0; i < 3; ++i)
            for (unsigned j = 0; j < 3; ++j) storef32(at(m, i, j), mul(loadf32(v + 4 * i), cell(m, i, j)));
        break;
    case eng_matrix::kCombinePost:
        for (unsigned r = 0; r < 4; ++r)
            for (unsigned j = 0; j < 3; ++j) storef32(at(m, r, j), mul(loadf32(v + 4 * j), cell(m, r, j)));
        break;
    default:
        valid = false;
    }
    combine_end(*this, valid, eng_matrix::kKindBits, kScaleMessage, gva::EngMatrixScale);
}

// (matrix, other, mode) -> matrix, or 0 for a bad mode; the product goes through an aligned
// stack temporary, so other may be the matrix itself.
GUEST_FUNCTION(EngMatrixTransform, 0x1A5A4D) {
    aligned_frame_enter();
    jump(gva::EngMatrixTransformBody);
}

GUEST_FUNCTION(EngMatrixTransformBody, 0x1A5A57) {
    constexpr GuestVa self = gva::EngMatrixTransform;
    frame_enter(0x58);
    const GuestVa temp = cpu.ebp - 0x50, record = cpu.ebp - 0x58;  // ebp is 16-byte aligned
    const GuestVa m = aligned_arg32(0), other = aligned_arg32(1);
    const int32_t mode = static_cast<int32_t>(aligned_arg32(2));
    if (mode == eng_matrix::kCombineReplace) {
        copy64(m, other);
    } else if (mode == eng_matrix::kCombinePre || mode == eng_matrix::kCombinePost) {
        push32(mode == eng_matrix::kCombinePre ? m : other);
        push32(mode == eng_matrix::kCombinePre ? other : m);
        push32(temp);
        call(gva::EngMatrixMultiply, self);
        pop_args(12);
        copy64(m, temp);
        and_flags(m, ~eng_matrix::kKindBits);
    } else {
        report_bad_mode(*this, record, kTransformMessage, self);
        cpu.eax = 0;
        aligned_frame_leave();
        return;
    }
    cpu.eax = aligned_arg32(0);
    aligned_frame_leave();
}
