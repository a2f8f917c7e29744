#pragma once
// The rotation arithmetic of the standard key frame: the near-parallel threshold K, the arc
// cosine (the published fdlibm single-precision formulation, except that magnitudes of 1 and
// above give 0 or pi without a NaN) and the odd sine polynomial S used without range reduction,
// all in single precision.
//
// The title keeps these constants in its data; no address is known for them, so they are the
// values below, read through a replaceable table at every use (tests put altered tables in).
#include <cstdint>

namespace eng_keyframe {
struct StdMathConstants {
    float k;                               // at or above it, rotations mix linearly
    float pi, half_pi_hi, half_pi_lo;      // pi, and pi/2 as a high and a low part
    float p[6], q[4];                      // P0..P5 and Q1..Q4 of the arc cosine's rational function
    float c[6];                            // C1..C6 of S
};
// The constants in force (the defaults unless a test replaced them).
const StdMathConstants*& std_math_constants();
const StdMathConstants& std_math_defaults();

float std_arc_cos(float x);
float std_sine(float x);
}  // namespace eng_keyframe
