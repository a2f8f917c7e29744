#pragma once
// The rasteriser benchmark scene (bench_scene.h) as the software rasteriser draws it: the state
// set through the method executor, the vertices as the transform hands them on, and one frame
// as the push-buffer walk issues it. Shared by the rasteriser's benchmark and the paired
// comparison with llvmpipe; a program that includes it builds in the tests' plain guest window
// (tests/support/guest_window.cpp) once.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/gpu/bench_scene.h"
#include "host/core/guest_memory.h"
#include "host/gpu/gpu_env.h"
#include "host/gpu/nv2a_draw.h"
#include "host/gpu/nv2a_exec.h"
#include "host/gpu/raster.h"
#include "tests/support/guest_window.h"

namespace soft_scene {
using namespace bench_scene;
constexpr uint32_t kColour = 0x00100000, kZeta = 0x00400000;
constexpr uint32_t kTextures[2] = {0x00600000, 0x00610000};  // two copies of the texture

inline void m(uint32_t method, uint32_t p) { nv2a_exec_method(0, method, p); }

inline std::vector<TransformedVertex> make_scene() {
    const std::vector<Vertex> src = make_vertices();
    std::vector<TransformedVertex> v(src.size());
    for (size_t i = 0; i < src.size(); ++i) {
        const Vertex& s = src[i];
        TransformedVertex& p = v[i];
        p = TransformedVertex{};
        const float f[10] = {s.x, s.y, s.z, s.w, s.r, s.g, s.b, s.a, s.s, s.t};
        std::copy(f, f + 8, p.f);
        p.f[16] = s.s;  // stage-0 s, t (normalised, wrapping)
        p.f[17] = s.t;
    }
    return v;
}

inline void set_up_state(int kind) {
    test_guest_window();
    nv2a_state_reset();
    raster_reset();
    // The product's texture sampling and combiners behind the pixel pipeline.
    raster_install();
    m(0x0200, kWidth << 16);
    m(0x0204, kHeight << 16);
    m(0x0208, 8 | 1 << 8);
    m(0x020C, kWidth * 4);
    m(0x0210, kColour);
    m(0x0214, kZeta);
    m(0x0304, 1);      // blend: source alpha, one minus source alpha
    m(0x0344, 0x302);
    m(0x0348, 0x303);
    m(0x030C, 1);      // depth: less or equal, written
    m(0x0354, 0x203);
    m(0x035C, 1);
    m(0x1D8C, 0xFFFFFF00);  // the depth clear value, the farthest 24-bit depth
    m(0x1D98, (kWidth - 1) << 16);  // the clear rectangle: the whole surface
    m(0x1D9C, (kHeight - 1) << 16);
    if (kind == kColoured) return;
    // A8R8G8B8, swizzled, wrapping in both directions.
    for (uint32_t copy : kTextures)
        for (uint32_t i = 0; i < kTextureSize * kTextureSize; ++i) store32(copy + 4 * i, texel(i));
    m(0x1B04, 6u << 20 | 6u << 24 | 0x06u << 8);
    m(0x1B08, 1 | 1 << 8);
    m(0x1B00, kTextures[0]);
    if (kind != kCombiners) return;
    m(0x0AC0, 0x04080000);  // stage 0: diffuse x texture 0 -> spare 0
    m(0x1E40, 0x000000C0);
    m(0x0AC4, 0x0C200120);  // stage 1: spare 0 x 1 + constant 0 x 1 -> spare 0
    m(0x1E44, 0x00000C00);
    m(0x0A60, kCombinerConstant);
    m(0x0288, 0x0000000C);  // final: spare 0, alpha from spare 0
    m(0x028C, 0x00001C00);
    m(0x1E70, 1);           // stage 0 samples a 2D texture
    m(0x1E60, 2);           // two stages
}

// One frame: the depth cleared, then one walk of the frame's push buffer. Answers the pixels
// tested.
inline uint64_t draw_frame(const std::vector<TransformedVertex>& scene, int kind, bool separated, bool flushed) {
    m(0x1D94, 1);  // the depth cleared: the whole host depth buffer, where the reference clears its 640 x 480
    const uint64_t before = raster_stats().pixels_written + raster_stats().pixels_depth_failed;
    nv2a_draw_hold(true);
    for (uint32_t t = 0; t < kTriangles; ++t) {
        if (separated && t % kPerDraw == 0) {
            const uint32_t d = t / kPerDraw;
            m(0x034C, kBlendColours[d & 1]);
            if (kind != kColoured) m(0x1B00, kTextures[d & 1]);
        }
        raster_setup_triangle(scene[3 * t], scene[3 * t + 1], scene[3 * t + 2]);
        if ((t + 1) % kPerDraw == 0) raster_draw_end();
        if (flushed && (t + 1) % kPerDraw == 0) nv2a_draw_flush();
    }
    nv2a_draw_hold(false);
    return raster_stats().pixels_written + raster_stats().pixels_depth_failed - before;
}

}  // namespace soft_scene
