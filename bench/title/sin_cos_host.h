#pragma once
// The title's fast sine and cosine (SinFast, CosFast, CosSinFast) in plain C++ for the host side
// of a benchmark pair, as the double precision control computes them: entry tests, wrap by whole
// turns, fold by the half turn, order-3 polynomials in the square of the (single) reduced angle.
// The title constants they read take the values written by write_trig_constants.
#include <cmath>
#include <cstdint>

#include "host/core/translated.h"

namespace sin_cos_host {
inline constexpr double kPi = 3.14159265358979323846;
inline constexpr GuestVa kCosCoefVa[3] = {0x23135C, 0x231360, 0x231364};
inline constexpr GuestVa kSinCoefVa[3] = {0x231294, 0x231374, 0x231378};
inline constexpr double kCosCoef[3] = {-1.0 / 2, 1.0 / 24, -1.0 / 720};
inline constexpr double kSinCoef[3] = {-1.0 / 6, 1.0 / 120, -1.0 / 5040};

// One, the quarter, half and full turns, the admissible range and the polynomials' terms.
inline void write_trig_constants() {
    storef32(0x2311C8, 1.0);
    storef32(0x2311F0, kPi / 2);
    storef32(0x231218, -kPi / 2);
    storef32(0x23121C, kPi);
    storef32(0x231220, 2 * kPi);
    storef32(0x231224, -kPi);
    storef32(0x231250, -1.0e5);
    storef32(0x231254, 1.0e5);
    for (int i = 0; i < 3; ++i) {
        storef32(kCosCoefVa[i], kCosCoef[i]);
        storef32(kSinCoefVa[i], kSinCoef[i]);
    }
}

enum Quadrant { kN1, kN2, kP1, kP2 };
struct Angle {
    Quadrant q;
    double x;  // the folded angle as computed (unrounded)
    float slot;
};
inline Angle reduce(float a) {
    const float Z = 0, Qp = float(kPi / 2), Qn = float(-kPi / 2), H = float(kPi), Hn = float(-kPi),
                T = float(2 * kPi), Lo = -1.0e5f, Hi = 1.0e5f;
    if (std::isnan(a) || a > Hi || a < Lo) a = 0;
    for (;;) {
        if (!(a >= Z)) {
            if (!(a < Qn)) return {kN1, a, a};
            if (!(a < Hn)) {
                const double x = double(H) + a;
                return {kN2, x, float(x)};
            }
            while (a < Hn) a = float(double(a) + T);
        } else {
            if (a < Qp) return {kP1, a, a};
            if (!(a > H)) {
                const double x = double(H) - a;
                return {kP2, x, float(x)};
            }
            while (a > H) a = float(double(a) - T);
        }
    }
}
inline double poly(const double* coef, float t) {
    double p = float(coef[2]);
    p = p * t + float(coef[1]);
    p = p * t + float(coef[0]);
    return p * t + 1.0;
}
inline float square(const Angle& r) {
    return r.q == kN2 || r.q == kP2 ? float(r.x * r.slot) : float(double(r.slot) * r.slot);
}
inline double sin_fast(float a) {
    Angle r = reduce(a);
    if (r.q == kN1) r = {kN2, -double(r.slot), -r.slot};
    const double s = poly(kSinCoef, square(r)) * r.slot;
    return r.q == kN2 ? -s : s;
}
inline double cos_fast(float a) {
    const Angle r = reduce(a);
    const double c = poly(kCosCoef, square(r));
    return r.q == kN2 || r.q == kP2 ? -c : c;
}
inline void cos_sin_fast(float a, float* cos_out, float* sin_out) {
    const Angle r = reduce(a);
    const float t = square(r);
    const double c = poly(kCosCoef, t);
    *cos_out = float(r.q == kN2 || r.q == kP2 ? -c : c);
    const float slot = r.q == kN1 ? -r.slot : r.slot;
    const double s = poly(kSinCoef, t) * slot;
    *sin_out = float(r.q == kN1 || r.q == kN2 ? -s : s);
}
}  // namespace sin_cos_host
