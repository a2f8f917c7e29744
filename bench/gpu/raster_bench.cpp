// The software rasteriser on the shared benchmark scene (bench_scene.h): 4000 coloured,
// textured (64 x 64 swizzled, nearest, wrapping) or combiner-textured triangles at 640 x 480,
// depth-tested and alpha-blended (the depth cleared through the clear method first, as the
// reference clears it), drawn in draws of 200 triangles as a title frame would, held
// or separated by a state change before every draw (through the method executor, as the
// push-buffer walk hands it), or flushed one by one. Thread counts 1, 4, 16 and the product's
// default (argument 0). Reports the frame time, the CPU time of all threads per frame, and
// triangles and pixels per second, to be set beside the OpenGL reference
// (bench_gpu_llvmpipe_reference) on the same machine. BM_RasterSceneEight draws the held and
// separated frames at 1 and 16 threads with the spans kept to eight pixels a step, as on a
// processor without AVX-512.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/gpu/bench_scene.h"
#include "host/core/guest_memory.h"
#include "host/gpu/gpu_env.h"
#include "host/gpu/nv2a_draw.h"
#include "host/gpu/nv2a_exec.h"
#include "host/gpu/raster.h"
#include "host/gpu/raster_span_simd.h"
// The benchmark links only the host library; it borrows the tests' plain guest window.
#include "tests/support/guest_window.cpp"

namespace {
using namespace bench_scene;
constexpr uint32_t kColour = 0x00100000, kZeta = 0x00400000;
constexpr uint32_t kTextures[2] = {0x00600000, 0x00610000};  // two copies of the texture

void m(uint32_t method, uint32_t p) { nv2a_exec_method(0, method, p); }

std::vector<TransformedVertex> make_scene() {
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

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

void set_up_state(int kind) {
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
uint64_t draw_frame(const std::vector<TransformedVertex>& scene, int kind, bool separated, bool flushed) {
    m(0x1D94, 1);  // the depth cleared within the clear rectangle, as the reference clears it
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

void raster_scene(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(1));
    const bool separated = state.range(2) == kSeparated, flushed = state.range(2) == kFlushed;
    set_up_state(kind);
    raster_set_thread_count(state.range(0) ? static_cast<int32_t>(state.range(0)) : raster_default_thread_count());
    state.SetLabel(std::string(kind_name(kind)) + ", " + draws_name(static_cast<int>(state.range(2))));
    const std::vector<TransformedVertex> scene = make_scene();
    uint64_t pixels = 0;
    const double cpu0 = cpu_seconds();
    for (auto _ : state) pixels += draw_frame(scene, kind, separated, flushed);
    const double frames = double(state.iterations());
    state.counters["threads"] = raster_thread_count();
    state.counters["cpu_ms/frame"] = 1e3 * (cpu_seconds() - cpu0) / frames;
    state.counters["triangles/s"] = benchmark::Counter(double(kTriangles) * frames, benchmark::Counter::kIsRate);
    state.counters["pixels/s"] = benchmark::Counter(double(pixels), benchmark::Counter::kIsRate);
    state.counters["pixels/frame"] = double(pixels) / frames;
}
void BM_RasterScene(benchmark::State& state) { raster_scene(state); }

// The same frames with the spans kept to eight pixels a step, as a processor without AVX-512
// draws them (on one that has it; elsewhere the two benchmarks are the same).
void BM_RasterSceneEight(benchmark::State& state) {
    span_simd_allow_wide(false);
    raster_scene(state);
    span_simd_allow_wide(true);
}

// The frames drawn at both span widths in turn, frame by frame, so that the two widths meet the
// same load on a shared machine: the least and median frame time at sixteen and at eight pixels a
// step (the same where the processor has no AVX-512).
void BM_RasterSceneWidths(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(1));
    const bool separated = state.range(2) == kSeparated;
    set_up_state(kind);
    raster_set_thread_count(static_cast<int32_t>(state.range(0)));
    state.SetLabel(std::string(kind_name(kind)) + ", " + draws_name(static_cast<int>(state.range(2))));
    const std::vector<TransformedVertex> scene = make_scene();
    std::vector<double> ms[2];
    int turn = 0;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            const int wide = (turn + k) & 1;
            span_simd_allow_wide(wide != 0);
            const auto t0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(draw_frame(scene, kind, separated, false));
            ms[wide].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        turn ^= 1;
    }
    span_simd_allow_wide(true);
    for (int wide = 0; wide < 2; ++wide) {
        std::vector<double>& v = ms[wide];
        std::sort(v.begin(), v.end());
        const std::string w = wide ? "16" : "8";
        state.counters["best_ms_" + w] = v.empty() ? 0.0 : v.front();
        state.counters["median_ms_" + w] = v.empty() ? 0.0 : v[v.size() / 2];
    }
}

BENCHMARK(BM_RasterScene)
    ->ArgsProduct({{1, 4, 16, 0}, {kColoured, kTextured, kCombiners}, {kHeld, kSeparated, kFlushed}})
    ->ArgNames({"threads", "scene", "draws"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RasterSceneEight)
    ->ArgsProduct({{1, 16}, {kColoured, kTextured, kCombiners}, {kHeld, kSeparated}})
    ->ArgNames({"threads", "scene", "draws"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RasterSceneWidths)
    ->ArgsProduct({{1, 16}, {kColoured, kTextured}, {kHeld, kSeparated}})
    ->ArgNames({"threads", "scene", "draws"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
