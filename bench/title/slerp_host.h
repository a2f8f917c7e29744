#pragma once
// The animation code's quaternion blend (AnimQuatSlerp) in plain C++ for the host side of a
// benchmark pair, as the double precision control computes it: the dot in double stored as a
// float, the shorter arc, and the weights of the arc's sines or of the straight blend, each kept in
// double until it is stored. `sine` is the sine the guest side calls (a float in, st(0) out); the
// arc cosine is the host's on both sides.
#include <cmath>

template <class Sine>
void host_quat_slerp(const float* a, const float* b_in, float t, float near_parallel, Sine sine, float* out) {
    float b[4];
    float c = float(((double(a[0]) * b_in[0] + double(a[1]) * b_in[1]) + double(a[2]) * b_in[2]) +
                    double(a[3]) * b_in[3]);
    const bool flip = c < 0.0f;
    if (flip) c = -c;
    for (int i = 0; i < 4; ++i) b[i] = flip ? -b_in[i] : b_in[i];
    float k0, k1;
    if (c < near_parallel) {
        const float omega = float(std::acos(double(c)));
        const float s = float(1.0 / sine(omega));
        k0 = float(sine(float((1.0 - t) * omega)) * s);
        k1 = float(sine(float(double(t) * omega)) * s);
    } else {
        k0 = float(1.0 - t);
        k1 = t;
    }
    for (int i = 0; i < 4; ++i) out[i] = float(double(k0) * a[i] + double(k1) * b[i]);
}
