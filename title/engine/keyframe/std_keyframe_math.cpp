#include "title/engine/keyframe/std_keyframe_math.h"

#include <cmath>
#include <cstring>

namespace eng_keyframe {
namespace {
uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
float from_bits(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
}  // namespace

const StdMathConstants& std_math_defaults() {
    // The arc cosine's coefficients are fdlibm's for acosf; C1..C6 are the sine's Taylor-like
    // minimax terms of fdlibm's kernel, rounded to single, which keep S within a few ulps of the
    // sine on [0, pi/2]. K lies just below 1, so the divisor S(theta) of the spherical path
    // stays above about 0.03.
    static const StdMathConstants defaults{
        0.9995f,
        3.1415925026e+00f,
        1.5707962513e+00f,
        7.5497894159e-08f,
        {1.6666667163e-01f, -3.2556581497e-01f, 2.0121252537e-01f, -4.0055535734e-02f, 7.9153501429e-04f,
         3.4793309169e-05f},
        {-2.4033949375e+00f, 2.0209457874e+00f, -6.8828397989e-01f, 7.7038154006e-02f},
        {-1.66666666666666324348e-01f, 8.33333333332248946124e-03f, -1.98412698298579493134e-04f,
         2.75573137070700676789e-06f, -2.50507602534068634195e-08f, 1.58969099521155010221e-10f},
    };
    return defaults;
}

const StdMathConstants*& std_math_constants() {
    static const StdMathConstants* current = &std_math_defaults();
    return current;
}

float std_arc_cos(float x) {
    const StdMathConstants& m = *std_math_constants();
    auto ratio = [&m](float z) {
        const float p = z * (m.p[0] + z * (m.p[1] + z * (m.p[2] + z * (m.p[3] + z * (m.p[4] + z * m.p[5])))));
        const float q = 1.0f + z * (m.q[0] + z * (m.q[1] + z * (m.q[2] + z * m.q[3])));
        return p / q;
    };
    const int32_t hx = static_cast<int32_t>(bits(x));
    const int32_t ix = hx & 0x7FFFFFFF;
    if (ix >= 0x3F800000) return hx > 0 ? 0.0f : from_bits(0x40490FDB);
    if (ix < 0x3F000000) {
        if (ix <= 0x23000000) return from_bits(0x3FC90FDB);
        const float r = ratio(x * x);
        return m.half_pi_hi - (x - (m.half_pi_lo - x * r));
    }
    if (hx < 0) {
        const float z = (1.0f + x) * 0.5f, s = std::sqrt(z);
        const float w = ratio(z) * s - m.half_pi_lo;
        return m.pi - 2.0f * (s + w);
    }
    const float z = (1.0f - x) * 0.5f, s = std::sqrt(z);
    const float f = from_bits(bits(s) & 0xFFFFF000);
    const float c = (z - f * f) / (s + f);
    const float w = ratio(z) * s + c;
    return 2.0f * (f + w);
}

float std_sine(float x) {
    const StdMathConstants& m = *std_math_constants();
    const float x2 = x * x, x3 = x2 * x;
    const float p = (((m.c[5] * x2 + m.c[4]) * x2 + m.c[3]) * x2 + m.c[2]) * x2 + m.c[1];
    return x + x3 * (p * x2 + m.c[0]);
}
}  // namespace eng_keyframe
