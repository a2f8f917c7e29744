#pragma once
// Floats for the tests of the single-precision products that skip their range tests while every
// operand lies between 2^-40 and 2^40 in magnitude (or is zero): about those bounds, about where
// products leave the single range (2^±63), anywhere, and now and then zero, exactly a power of two
// or a significand with low bits set.
#include <cmath>
#include <random>

inline float value_about_modest_bounds(std::mt19937& rng) {
    const int pick = static_cast<int>(rng() % 16);
    if (pick == 0) return 0.0f;
    const int sign = rng() & 1 ? 1 : -1;
    const int e = pick < 8    ? static_cast<int>(rng() % 7) - 3 + 40 * sign
                  : pick < 12 ? static_cast<int>(rng() % 5) - 2 + 63 * sign
                              : static_cast<int>(rng() % 200) - 100;
    const float m = rng() % 4 == 0 ? 1.0f : 1.0f + static_cast<float>(rng() % 0x800000) * 0x1p-23f;
    return (rng() & 1 ? -1.0f : 1.0f) * std::ldexp(m, e);
}
