#pragma once
// The rasteriser benchmark scene, shared by the software rasteriser's benchmark and the
// OpenGL reference program so both draw exactly the same triangles: 4000 depth-tested,
// alpha-blended triangles at 640 x 480 in draws of 200, coloured, or textured from a 64 x 64
// texture (nearest, repeat), or textured through two combiner stages
// (spare0 = diffuse x texture; spare0 = spare0 + constant 0); the draws held or separated by
// state changes.
#include <sys/resource.h>

#include <cstdint>
#include <random>
#include <vector>

namespace bench_scene {
constexpr uint32_t kWidth = 640, kHeight = 480, kTriangles = 4000, kPerDraw = 200, kTextureSize = 64;
constexpr uint32_t kCombinerConstant = 0x80402010;  // ARGB

enum Kind : int { kColoured = 0, kTextured = 1, kCombiners = 2 };
inline const char* kind_name(int k) { return k == kColoured ? "coloured" : k == kTextured ? "textured" : "combiners"; }

// How the draws follow each other: held (nothing between them but their vertices) or separated
// by a state change before every draw, as a title frame changes textures and states between
// most draws: the blend colour (which the blend factors do not read) takes the other of two
// values, and the textured scenes take the other of two copies of the texture.
// (The software rasteriser's benchmark also has the draws flushed one by one, as every state
// change once did.)
enum Draws : int { kHeld = 0, kSeparated = 1, kFlushed = 2 };
inline const char* draws_name(int d) { return d == kHeld ? "held" : d == kSeparated ? "separated" : "flushed"; }
constexpr uint32_t kBlendColours[2] = {0x00000000, 0xFF808080};

// One vertex: screen x, y, depth z, w, diffuse R, G, B, A, texture s, t (0..2, wrapping).
struct Vertex {
    float x, y, z, w, r, g, b, a, s, t;
};

inline std::vector<Vertex> make_vertices() {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> cx(-20.0f, kWidth + 20.0f), cy(-20.0f, kHeight + 20.0f);
    std::uniform_real_distribution<float> spread(-40.0f, 40.0f), unit(0.0f, 1.0f);
    std::vector<Vertex> v(3 * kTriangles);
    for (uint32_t t = 0; t < kTriangles; ++t) {
        const float x = cx(rng), y = cy(rng), z = unit(rng);
        for (uint32_t k = 0; k < 3; ++k) {
            Vertex& p = v[3 * t + k];
            p.x = x + spread(rng);
            p.y = y + spread(rng);
            p.z = z + 0.05f * unit(rng);
            p.w = 1.0f;
            p.r = unit(rng);
            p.g = unit(rng);
            p.b = unit(rng);
            p.a = 0.25f + 0.75f * unit(rng);
            p.s = 2.0f * unit(rng);
            p.t = 2.0f * unit(rng);
        }
    }
    return v;
}

// Texel i of the texture in the order it is stored (Morton order for the swizzled copy, rows
// for the OpenGL copy, which the reference program reorders).
inline uint32_t texel(uint32_t i) { return 0xC0000000u | i * 0x9E3779u; }

// The CPU time of all the process's threads so far, in seconds.
inline double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}
}  // namespace bench_scene
