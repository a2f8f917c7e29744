// The software rasteriser on a fixed synthetic scene: 4000 coloured (or textured from a
// 64 x 64 swizzled texture), depth-tested, alpha-blended triangles at 640 x 480, drawn in
// draws of 200 triangles as a title frame would, with one raster thread and with all of them.
// Reports triangles and pixels per second so the figures can be set beside other rasterisers
// run on the same scene.
#include <benchmark/benchmark.h>

#include <random>
#include <thread>
#include <vector>

#include "host/core/guest_memory.h"
#include "host/gpu/gpu_env.h"
#include "host/gpu/nv2a_exec.h"
#include "host/gpu/raster.h"
// The benchmark links only the host library; it borrows the tests' plain guest window.
#include "tests/support/guest_window.cpp"

namespace {
constexpr uint32_t kWidth = 640, kHeight = 480, kTriangles = 4000, kPerDraw = 200;
constexpr uint32_t kColour = 0x00100000, kZeta = 0x00400000, kTexture = 0x00600000, kTextureSize = 64;

void m(uint32_t method, uint32_t p) { nv2a_exec_method(0, method, p); }

std::vector<TransformedVertex> make_scene() {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> cx(-20.0f, kWidth + 20.0f), cy(-20.0f, kHeight + 20.0f);
    std::uniform_real_distribution<float> spread(-40.0f, 40.0f), unit(0.0f, 1.0f);
    std::vector<TransformedVertex> v(3 * kTriangles);
    for (uint32_t t = 0; t < kTriangles; ++t) {
        const float x = cx(rng), y = cy(rng), z = unit(rng);
        for (uint32_t k = 0; k < 3; ++k) {
            TransformedVertex& p = v[3 * t + k];
            p = TransformedVertex{};
            p.f[0] = x + spread(rng);
            p.f[1] = y + spread(rng);
            p.f[2] = z + 0.05f * unit(rng);
            p.f[3] = 1.0f;
            for (int c = 4; c < 7; ++c) p.f[c] = unit(rng);
            p.f[7] = 0.25f + 0.75f * unit(rng);
            p.f[16] = 2.0f * unit(rng);  // stage-0 s, t (normalised, wrapping)
            p.f[17] = 2.0f * unit(rng);
        }
    }
    return v;
}

void set_up_state(bool textured) {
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
    if (textured) {
        // A8R8G8B8, swizzled, wrapping in both directions.
        for (uint32_t i = 0; i < kTextureSize * kTextureSize; ++i)
            store32(kTexture + 4 * i, 0xC0000000u | i * 0x9E3779u);
        m(0x1B04, 6u << 20 | 6u << 24 | 0x06u << 8);
        m(0x1B08, 1 | 1 << 8);
        m(0x1B00, kTexture);
    }
}

void BM_RasterScene(benchmark::State& state) {
    set_up_state(state.range(1) != 0);
    raster_set_thread_count(static_cast<int32_t>(state.range(0)));
    const std::vector<TransformedVertex> scene = make_scene();
    uint64_t pixels = 0;
    for (auto _ : state) {
        float* depth = depth_buffer_get(1);
        std::fill(depth, depth + kDepthBufferEntries, 3.4e38f);
        const uint64_t before = raster_stats().pixels_written + raster_stats().pixels_depth_failed;
        for (uint32_t t = 0; t < kTriangles; ++t) {
            raster_setup_triangle(scene[3 * t], scene[3 * t + 1], scene[3 * t + 2]);
            if ((t + 1) % kPerDraw == 0) raster_flush();
        }
        raster_flush();
        pixels += raster_stats().pixels_written + raster_stats().pixels_depth_failed - before;
    }
    state.counters["triangles/s"] =
        benchmark::Counter(double(kTriangles) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["pixels/s"] = benchmark::Counter(double(pixels), benchmark::Counter::kIsRate);
    state.counters["pixels/frame"] = double(pixels) / double(state.iterations());
}
BENCHMARK(BM_RasterScene)
    ->ArgsProduct({{1, 2, 4, 8, 16}, {0, 1}})
    ->ArgNames({"threads", "textured"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
