// The vector transforms by a Mat4 that fill a fourth output: by the 3x3 block with out.w from
// m[3][3], v.w or 1.0; four-term transforms of a Vec4; points in both conventions, three or four
// outputs; and the read-out of row 3. The transforms are the shared body of
// title/math/vector_transform.h, each stating convention, fourth term, out.w, z and alias copies.
#include <cstdint>

#include "title/math/vector_transform.h"

namespace guest {
using namespace vector_transform;
}  // namespace guest

// The 3x3 block: row vectors with m[3][3] as out.w, column vectors with v.w or 1.0.
GUEST_FUNCTION(Mat4TransformVectorW33, 0x04EADF) { transform_vector<Transform{kRow, kBlock, kWFromM33, kWritesZ, 3}>(*this); }
GUEST_FUNCTION(Mat4TransformVectorNoZW33, 0x04EC1E) { transform_vector<Transform{kRow, kBlock, kWFromM33, kSkipsZ, 2}>(*this); }
GUEST_FUNCTION(Mat4MulVectorKeepW, 0x04EE4A) { transform_vector<Transform{kColumn, kBlock, kWKept, kWritesZ, 3}>(*this); }
GUEST_FUNCTION(Mat4MulVectorKeepWXYZW, 0x04EF89) { transform_vector<Transform{kColumn, kBlock, kWKept, kWritesZ, 0}>(*this); }
GUEST_FUNCTION(Mat4MulVectorW1, 0x04F07B) { transform_vector<Transform{kColumn, kBlock, kWOne, kWritesZ, 3}>(*this); }
GUEST_FUNCTION(Mat4MulVectorNoZW1, 0x04F1B6) { transform_vector<Transform{kColumn, kBlock, kWOne, kSkipsZ, 2}>(*this); }

// Four outputs of four terms, and points, as row vectors.
GUEST_FUNCTION(Mat4TransformVec4, 0x04F3DE) { transform_vector<Transform{kRow, kFourTerms, kWFormed, kWritesZ, 3}>(*this); }
GUEST_FUNCTION(Mat4TransformVec4XYZW, 0x04F5C7) { transform_vector<Transform{kRow, kFourTerms, kWFormed, kWritesZ, 0}>(*this); }
GUEST_FUNCTION(Mat4TransformPointW, 0x04F737) { transform_vector<Transform{kRow, kPoint, kWFormed, kWritesZ, 3}>(*this); }
GUEST_FUNCTION(Mat4TransformPointNoZ, 0x04F8E0) { transform_vector<Transform{kRow, kPoint, kWFormed, kSkipsZ, 2}>(*this); }
GUEST_FUNCTION(Mat4TransformPoint, 0x04FA2B) { transform_vector<Transform{kRow, kPoint, kWUntouched, kWritesZ, 2}>(*this); }

// Row 3 moved as words.
GUEST_FUNCTION(Mat4GetRow3, 0x04FB76) {
    frame_enter();
    for (unsigned c = 0; c < 3; ++c) {
        cpu.ecx = load32(arg32(1) + 48 + 4 * c);
        store32(arg32(0) + 4 * c, cpu.ecx);
    }
    frame_leave();
    ret();
}

// Four outputs of four terms, and points, as column vectors.
GUEST_FUNCTION(Mat4MulVec4, 0x04FB9E) { transform_vector<Transform{kColumn, kFourTerms, kWFormed, kWritesZ, 3}>(*this); }
GUEST_FUNCTION(Mat4MulVec4XYZW, 0x04FD87) { transform_vector<Transform{kColumn, kFourTerms, kWFormed, kWritesZ, 0}>(*this); }
GUEST_FUNCTION(MatMulVecW, 0x04FEF7) { transform_vector<Transform{kColumn, kPoint, kWFormed, kWritesZ, 3}>(*this); }
GUEST_FUNCTION(MatMulVecNoZ, 0x0500A0) { transform_vector<Transform{kColumn, kPoint, kWFormed, kSkipsZ, 2}>(*this); }
