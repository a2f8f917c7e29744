// The standard scheme's interpolate, blend, add and subtract callbacks. Every value is single
// precision; every output component is written after the inputs it depends on are read, so a
// blend may write over a or b.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/keyframe/std_keyframe.h"
#include "title/engine/keyframe/std_keyframe_math.h"

namespace guest {
namespace {
using namespace keyframe_steps;
using eng_keyframe::std_arc_cos;
using eng_keyframe::std_sine;

float f(GuestVa va) { return static_cast<float>(loadf32(va)); }

// The blend of a and b by the weight u: translation a.p + (b.p - a.p)·u; rotation along the
// shorter arc (b's rotation negated in place when the two point into opposite half-spaces),
// mixed linearly when nearly parallel, else by sin((1-u)θ)/sin θ and sin(uθ)/sin θ.
void mix_keys(GuestVa out, GuestVa a, GuestVa b, float u) {
    float dot = f(a + kRotX) * f(b + kRotX) + f(a + kRotY) * f(b + kRotY);
    dot = dot + f(a + kRotZ) * f(b + kRotZ);
    dot = dot + f(a + kRotW) * f(b + kRotW);
    for (GuestVa p = kPosX; p <= kPosZ; p += 4) storef32(out + p, f(a + p) + (f(b + p) - f(a + p)) * u);
    if (dot < 0.0f) {
        dot = -dot;
        for (GuestVa q = kRotX; q <= kRotW; q += 4) storef32(b + q, -f(b + q));
    }
    float w1 = 1.0f - u, w2 = u;
    if (!(dot >= eng_keyframe::std_math_constants()->k)) {
        const float theta = std_arc_cos(dot);
        const float r = 1.0f / std_sine(theta);
        w1 = std_sine(w1 * theta) * r;
        w2 = std_sine(u * theta) * r;
    }
    for (GuestVa q = kRotX; q <= kRotW; q += 4) storef32(out + q, w1 * f(a + q) + w2 * f(b + q));
}

// out = a ⊗ b (x, y, z, w): the scalar part, the cross product of the vector parts, then the
// two accumulation rounds, each intermediate a float.
void hamilton(GuestVa out, const float a[4], const float b[4]) {
    float o[4];
    o[3] = a[3] * b[3] - ((a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]);
    o[0] = a[1] * b[2] - a[2] * b[1];
    o[1] = a[2] * b[0] - a[0] * b[2];
    o[2] = a[0] * b[1] - a[1] * b[0];
    for (int i = 0; i < 3; ++i) o[i] = o[i] + b[i] * a[3];
    for (int i = 0; i < 3; ++i) o[i] = o[i] + a[i] * b[3];
    storef32(out + kRotW, o[3]);
    for (int i = 0; i < 3; ++i) storef32(out + kRotX + 4 * i, o[i]);
}

void rotation(GuestVa key, float q[4]) {
    for (int i = 0; i < 4; ++i) q[i] = f(key + kRotX + 4 * i);
}
}  // namespace
}  // namespace guest

// (out, from, to, t): the frame at time t; out's time becomes t, its prevFrame stays.
GUEST_FUNCTION(EngStdKeyFrameInterpolate, 0xFE111E0C) {
    const GuestVa out = stack_arg32(0), a = stack_arg32(1), b = stack_arg32(2);
    const float t = static_cast<float>(stack_argf32(3));
    const float u = (t - f(a + kTime)) / (f(b + kTime) - f(a + kTime));
    mix_keys(out, a, b, u);
    store32(out + kTime, stack_arg32(3));
    ret();
}

// (out, a, b, alpha): a mixed with b by alpha (0 gives a, 1 gives b); times untouched.
GUEST_FUNCTION(EngStdKeyFrameBlend, 0xFE111E10) {
    mix_keys(stack_arg32(0), stack_arg32(1), stack_arg32(2), static_cast<float>(stack_argf32(3)));
    ret();
}

// (out, a, b): b layered over a: rotation a ⊗ b, translations summed. out is neither a nor b.
GUEST_FUNCTION(EngStdKeyFrameAdd, 0xFE111E14) {
    const GuestVa out = stack_arg32(0), a = stack_arg32(1), b = stack_arg32(2);
    float qa[4], qb[4];
    rotation(a, qa);
    rotation(b, qb);
    hamilton(out, qa, qb);
    for (GuestVa p = kPosX; p <= kPosZ; p += 4) storef32(out + p, f(a + p) + f(b + p));
    ret();
}

// (key, reference): the key relative to the reference, in place: rotation reference⁻¹ ⊗ key,
// translation key - reference. A reference rotation of zero length has no inverse: the key's
// rotation then stays as it is.
GUEST_FUNCTION(EngStdKeyFrameSub, 0xFE111E18) {
    const GuestVa key = stack_arg32(0), ref = stack_arg32(1);
    float r[4];
    rotation(ref, r);
    const float n = r[3] * r[3] + ((r[0] * r[0] + r[1] * r[1]) + r[2] * r[2]);
    if (n > 0.0f) {
        const float s = 1.0f / n, neg = -s;
        const float inverse[4] = {r[0] * neg, r[1] * neg, r[2] * neg, r[3] * s};
        float c[4];
        rotation(key, c);
        hamilton(key, inverse, c);
    }
    for (GuestVa p = kPosX; p <= kPosZ; p += 4) storef32(key + p, f(key + p) - f(ref + p));
    ret();
}
