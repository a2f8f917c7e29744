#pragma once
// The title's table-driven square root (SqrtFast) in plain C++ for the host side of a benchmark
// pair, and the seed table both sides read: entry i holds the mantissa bits 8-22 of the square
// root of the middle of its interval, written at the title's address and kept in host memory.
// The benchmarks give the root's title constants the values below (floor 0, refinement 3, scale
// 0.5).
#include <cmath>
#include <cstdint>

#include "host/core/translated.h"

inline constexpr GuestVa kSqrtSeedTableVa = 0x244E80;
inline constexpr uint32_t kSqrtSeeds = 8192;

inline void write_sqrt_seeds(uint16_t (&host)[kSqrtSeeds]) {
    storef32(0x2311D8, 0.0);  // the floor
    storef32(0x231288, 3.0);  // the refinement term
    storef32(0x23120C, 0.5);  // the final scale
    for (uint32_t i = 0; i < kSqrtSeeds; ++i) {
        const float mid = f32_from_bits(((126 + (i >> 12)) << 23) | ((i & 0xFFF) << 11) | 0x400);
        host[i] = static_cast<uint16_t>((f32_bits(std::sqrt(mid)) >> 8) & 0x7FFF);
        store16(kSqrtSeedTableVa + 2 * i, host[i]);
    }
}

// SqrtFast(x): the floor for x not above it, else the seed from the float's bits refined once.
inline double sqrt_fast_host(const uint16_t (&seeds)[kSqrtSeeds], float x) {
    if (!(x > 0.0f)) return 0.0;
    const uint32_t b = f32_bits(x);
    const uint32_t seed = (uint32_t{seeds[(b >> 11) & 0x1FFF]} << 8) |
                          ((((b & 0x7F800000u) + 0x3F800000u) >> 1) & 0x7F800000u);
    const double y0 = f32_from_bits(seed);
    return y0 * (3.0 - y0 * y0 / x) * 0.5;
}
