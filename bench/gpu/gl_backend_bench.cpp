// The OpenGL back end on the shared benchmark scene (bench_scene.h): the 4000 coloured,
// depth-tested, alpha-blended triangles at 640 x 480 drawn through d3d11_draw_batch in draws of
// 200 triangles, each frame waited for, beside the software rasteriser on the same scene in
// the same run (vs_software: the back end's triangles per second over the rasteriser's). Also
// the flip-time readback of a 640 x 480 target, immediate (copy, map and write-back at one
// flip) and pipelined (the copy of one flip written back at the next).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/gpu/soft_scene.h"
#include "host/render/d3d11_backend.h"
#include "host/render/d3d11_targets.h"
// The benchmark links only the host library; it borrows the tests' plain guest window.
#include "tests/support/guest_window.cpp"
#include "tests/support/switches.cpp"

namespace {
using namespace bench_scene;
using soft_scene::kColour;
using soft_scene::kZeta;
double g_software_rate = 0;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::max(1e-9, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

uint32_t byte(float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

RenderRasterState scene_raster() {
    RenderRasterState r{};
    r.blend_enable = 1;
    r.blend_src = 0x302;
    r.blend_dst = 0x303;
    r.blend_equation = 0x8006;
    r.depth_test_enable = 1;
    r.depth_func = 0x203;
    r.depth_write_enable = 1;
    r.color_mask = 0x01010101;
    r.alpha_func = 0x207;
    r.depth_address = kZeta;
    const float zmax = 1.1f;  // the scene's depths lie in 0..1.05
    std::memcpy(&r.clip_max, &zmax, 4);
    return r;
}

RenderTargetState scene_target() {
    RenderTargetState t;
    t.color_address = kColour;
    t.width = kWidth;
    t.height = kHeight;
    t.pitch = kWidth * 4;
    t.bpp = 4;
    return t;
}

void BM_SoftwareColoured(benchmark::State& state) {
    soft_scene::set_up_state(kColoured);
    register_render_backend(nullptr, nullptr);
    raster_set_thread_count(raster_default_thread_count());
    const std::vector<TransformedVertex> scene = soft_scene::make_scene();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        float* depth = depth_buffer_get(1);
        std::fill(depth, depth + kDepthBufferEntries, 3.4e38f);
        for (uint32_t t = 0; t < kTriangles; ++t) {
            raster_setup_triangle(scene[3 * t], scene[3 * t + 1], scene[3 * t + 2]);
            if ((t + 1) % kPerDraw == 0) raster_flush();
        }
        raster_flush();
    }
    state.counters["threads"] = raster_thread_count();
    state.counters["triangles/s"] = benchmark::Counter(double(kTriangles) * double(state.iterations()), benchmark::Counter::kIsRate);
    g_software_rate = double(kTriangles) * double(state.iterations()) / seconds_since(start);
}

void BM_GlColoured(benchmark::State& state) {
    test_guest_window();
    nv2a_state_reset();
    d3d11_backend_reset();
    const std::vector<Vertex> src = make_vertices();
    std::vector<BatchVertex> v(src.size());
    for (size_t i = 0; i < src.size(); ++i) {
        const Vertex& s = src[i];
        v[i] = BatchVertex{};
        v[i].x = s.x;
        v[i].y = s.y;
        v[i].z = s.z;
        v[i].rhw = s.w != 0 ? 1.0f / s.w : 1.0f;
        v[i].diffuse = byte(s.a) << 24 | byte(s.r) << 16 | byte(s.g) << 8 | byte(s.b);
    }
    const RenderRasterState r = scene_raster();
    const RenderTargetState t = scene_target();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        d3d11_clear(t, r, 0x03, 0, 0xFFFFFF00u);
        for (uint32_t first = 0; first < kTriangles; first += kPerDraw) {
            RenderBatch b{};
            b.vertices = &v[3 * first];
            b.count = 3 * kPerDraw;
            b.raster = &r;
            d3d11_draw_batch(t, b);
        }
        d3d11_wait_idle(5000);
    }
    const double frames = double(state.iterations());
    state.counters["triangles/s"] = benchmark::Counter(double(kTriangles) * frames, benchmark::Counter::kIsRate);
    if (g_software_rate > 0) state.counters["vs_software"] = double(kTriangles) * frames / seconds_since(start) / g_software_rate;
}

void BM_GlFlipReadback(benchmark::State& state) {
    test_guest_window();
    d3d11_backend_reset();
    switch_set("ZUZAZE_SYNC_PIPELINE", state.range(0) ? "1" : "0");
    const RenderTargetState t = scene_target();
    const RenderRasterState r = scene_raster();
    uint32_t n = 0;
    for (auto _ : state) {
        d3d11_clear(t, r, 0xF0, 0xFF000000u | n++, 0);  // drawn since the last flip
        d3d11_flip_readback(0);
    }
    state.SetLabel(state.range(0) ? "pipelined" : "immediate");
    d3d11_backend_reset();
    switch_unset("ZUZAZE_SYNC_PIPELINE");
}

BENCHMARK(BM_SoftwareColoured)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlColoured)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlFlipReadback)->Arg(0)->Arg(1)->ArgName("pipelined")->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
