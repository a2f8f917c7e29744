// Leaf routines of the title's matrix library that fill a Vec3 without transforming it:
// clear, copy, row read-outs and the row-vector images of the unit points. Only x, y, z of
// the destination are written; words that are only moved never pass through the x87.
#include <cstdint>

#include "host/core/translated.h"
#include "title/math/leaf_steps.h"

namespace guest {
namespace {
constexpr uint32_t kXyz[3] = {0, 4, 8};

using leafsteps::copy_row;

// out[j] = m[r][j] + m[3][j], each stored before the next is read.
void transform_unit(Routine& rt, uint32_t row) {
    frame_enter();
    for (uint32_t j : kXyz) {
        rt.fld_f32(arg32(1) + 16 * row + j);
        rt.fadd(loadf32(arg32(1) + 48 + j));
        rt.fstp_f32(arg32(0) + j);
    }
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(Vec3Zero, 0x04E88C, 0x04EE28, 0x04F3BC, 0x06E772) {
    frame_enter();
    for (uint32_t i : kXyz) store32(arg32(0) + i, 0u);
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec3Copy, 0x04EA68, 0x06E2A8, 0x1611DD) { vec3_copy_steps(*this); }
GUEST_FUNCTION(Mat4GetRow1, 0x04EA8F) { copy_row(*this, 16); }
GUEST_FUNCTION(Mat4GetRow2, 0x04EAB7) { copy_row(*this, 32); }

GUEST_FUNCTION(Mat4TransformUnitX, 0x04F68A) { transform_unit(*this, 0); }
GUEST_FUNCTION(Mat4TransformUnitY, 0x04F6C3) { transform_unit(*this, 1); }
GUEST_FUNCTION(Mat4TransformUnitZ, 0x04F6FD) { transform_unit(*this, 2); }
