#pragma once
// Float steps shared by the engine's vector and matrix routines: x87 arithmetic on values the
// routine holds in registers (rounded as the precision control asks), the single-precision
// store of a local, and the scalar SSE square root and reciprocal square-root estimate.
#include <xmmintrin.h>

#include "host/core/translated.h"

GUEST_EXTERN(EngTransformPoints, 0x1B014B)    // (out, in, count, matrix)
GUEST_EXTERN(EngVec3NormalizeFast, 0x1AFD7D)  // (out, in) -> st(0)

GUEST_EXTERN(EngBBoxAddPoint, 0x1B3CB6)   // (box, point) -> box
GUEST_EXTERN(EngBBoxFromPoint, 0x1B3C7F)  // (box, point) -> box
GUEST_EXTERN(EngBBoxFromPoints, 0x1B3B60)      // (box, points, count) -> box
GUEST_EXTERN(EngTransformVectors, 0x1B016F)    // (out, in, count, matrix)
GUEST_EXTERN(EngVec2Length, 0x1AFFD5)
GUEST_EXTERN(EngVec2Normalize, 0x1B0050)
GUEST_EXTERN(EngVec3Normalize, 0x1AFE34)

namespace guest::eng_float {
// fmul / fadd / fsub on the x87 unit; operands are doubles or floats (x87_add and friends widen a
// float only on the paths that need it).
template <class A, class B>
inline double mul(A a, B b) { return x87_mul(a, b); }
template <class A, class B>
inline double add(A a, B b) { return x87_add(a, b); }
template <class A, class B>
inline double sub(A a, B b) { return x87_sub(a, b); }
// fdiv
template <class A, class B>
inline double div(A a, B b) { return x87_div(a, b); }
// fstp dword [local]: a value kept in a 32-bit local.
inline double single(double v) { return static_cast<double>(static_cast<float>(v)); }
// (a.x·b.x + a.y·b.y) + a.z·b.z with the inner sum kept in a float local.
inline double dot3_stored(double ax, double ay, double az, double bx, double by, double bz) {
    return single(add(single(add(mul(ax, bx), mul(ay, by))), mul(az, bz)));
}
// rsqrtss: the processor's own estimate, relative error at most 1.5 * 2^-12, no refinement.
inline float rsqrt_estimate(float s) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(s))); }
// sqrtss: correctly rounded single precision.
inline float sqrt_single(float s) { return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(s))); }
}  // namespace guest::eng_float
