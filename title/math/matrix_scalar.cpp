// A matrix times one float, entry by entry: the 3x3 part, all sixteen entries, or rows 0-2 with
// row 3 set to (0, 0, 0, s). Each entry is loaded, multiplied by s (re-read from its argument
// slot) and stored before the next, in row order, so out may be in; the inversions call them so.
#include <cstdint>

#include "host/core/translated.h"

namespace guest {
namespace {
// (out, in, s): the entries of the first `rows` rows and `columns` columns scaled into out.
void scale(Routine& rt, unsigned rows, unsigned columns) {
#pragma GCC unroll 16
    for (unsigned i = 0; i < rows * columns; ++i) {
        const uint32_t offset = 16 * (i / columns) + 4 * (i % columns);
        rt.fld_f32(arg32(1) + offset);
        rt.fmul(argf32(2));
        rt.fstp_f32(arg32(0) + offset);
    }
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(Mat4MulScalar3x3, 0x05DE63) {
    frame_enter();
    scale(*this, 3, 3);
    cpu.eax = arg32(0), cpu.ecx = arg32(1), cpu.edx = arg32(0);
    frame_leave();
    ret();
}

GUEST_FUNCTION(Mat4MulScalar, 0x05DEED) {
    frame_enter();
    scale(*this, 4, 4);
    cpu.eax = arg32(1), cpu.ecx = arg32(0), cpu.edx = arg32(0);
    frame_leave();
    ret();
}

// Row 3 of in is not read: out's row 3 is three +0.0 words and the bits of s.
GUEST_FUNCTION(Mat4MulScalarAffine, 0x05DFE0) {
    frame_enter();
    scale(*this, 3, 4);
    store32(arg32(0) + 48, 0);
    store32(arg32(0) + 52, 0);
    store32(arg32(0) + 56, 0);
    cpu.ecx = arg32(2);
    store32(arg32(0) + 60, cpu.ecx);
    cpu.eax = cpu.edx = arg32(0);
    frame_leave();
    ret();
}
