// Vectors and points through a Mat4 used as an affine transform of column vectors (rows 0-2, the
// translation in column 3), vectors through its 3x3 block as row vectors, and the read-outs of a
// column and the images of the unit points. The transforms share one body
// (title/math/vector_transform.h); each states its convention, its fourth term, what out.w
// receives, whether out.z is written and what its alias path copies.
#include <cstdint>

#include "title/math/vector_transform.h"

namespace guest {
using namespace vector_transform;

namespace {
// out[r] = m[r][c] for r = 0, 1, 2, moved as words.
void get_column(unsigned c) {
    frame_enter();
    for (unsigned r = 0; r < 3; ++r) {
        cpu.ecx = load32(arg32(1) + 16 * r + 4 * c);
        store32(arg32(0) + 4 * r, cpu.ecx);
    }
    frame_leave();
    ret();
}

// out[r] = m[r][c] + m[r][3]: the image of the unit point of axis c.
void unit_image(Routine& rt, unsigned c) {
    frame_enter();
#pragma GCC unroll 3
    for (unsigned r = 0; r < 3; ++r) {
        rt.fld_f32(arg32(1) + 16 * r + 4 * c);
        rt.fadd(loadf32(arg32(1) + 16 * r + 12));
        rt.fstp_f32(arg32(0) + 4 * r);
    }
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// Column vectors through rows 0-2: points (x, y, z, 1) and four-term vectors.
GUEST_FUNCTION(MatMulVec, 0x04E1A7, 0x0501EB) { transform_vector<Transform{kColumn, kPoint, kWUntouched, kWritesZ, 2}>(*this); }
GUEST_FUNCTION(MatMulVecW1, 0x04DF50) { transform_vector<Transform{kColumn, kPoint, kWOne, kWritesZ, 3}>(*this); }
GUEST_FUNCTION(MatMulVecNoZW1, 0x04E0B0) { transform_vector<Transform{kColumn, kPoint, kWOne, kSkipsZ, 2}>(*this); }
GUEST_FUNCTION(Mat4MulVec4KeepW, 0x04DC74) { transform_vector<Transform{kColumn, kFourTerms, kWKept, kWritesZ, 3}>(*this); }
GUEST_FUNCTION(Mat4MulVec4KeepWXYZW, 0x04DE07) { transform_vector<Transform{kColumn, kFourTerms, kWKept, kWritesZ, 0}>(*this); }

// Row vectors through the 3x3 block.
GUEST_FUNCTION(Mat4TransformVectorKeepW, 0x04E31A, 0x04E8AE) {
    transform_vector<Transform{kRow, kBlock, kWKept, kWritesZ, 3}>(*this);
}
GUEST_FUNCTION(Mat4TransformVectorKeepWXYZW, 0x04E459, 0x04E9ED) {
    transform_vector<Transform{kRow, kBlock, kWKept, kWritesZ, 0}>(*this);
}
GUEST_FUNCTION(Mat4TransformVectorW1, 0x04E54B) { transform_vector<Transform{kRow, kBlock, kWOne, kWritesZ, 3}>(*this); }
GUEST_FUNCTION(Mat4TransformVectorNoZW1, 0x04E686) { transform_vector<Transform{kRow, kBlock, kWOne, kSkipsZ, 2}>(*this); }

// Columns of rows 0-2 as words, and the unit points' images (an axis column plus column 3).
GUEST_FUNCTION(Mat4GetColumn0, 0x04E4D4, 0x04F004) { get_column(0); }
GUEST_FUNCTION(Mat4GetColumn1, 0x04E4FB, 0x04F02B) { get_column(1); }
GUEST_FUNCTION(Mat4GetColumn2, 0x04E523, 0x04F053) { get_column(2); }
GUEST_FUNCTION(Mat4GetColumn3, 0x04E2F2, 0x050336) { get_column(3); }
GUEST_FUNCTION(Mat4MulUnitX, 0x04DEA3, 0x04FE4A) { unit_image(*this, 0); }
GUEST_FUNCTION(Mat4MulUnitY, 0x04DEDC, 0x04FE83) { unit_image(*this, 1); }
GUEST_FUNCTION(Mat4MulUnitZ, 0x04DF16, 0x04FEBD) { unit_image(*this, 2); }
