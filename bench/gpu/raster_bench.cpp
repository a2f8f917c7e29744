// The software rasteriser on the shared benchmark scene (bench_scene.h): 4000 coloured,
// textured (64 x 64 swizzled, nearest, wrapping) or combiner-textured triangles at 640 x 480,
// depth-tested and alpha-blended (the depth cleared through the clear method first, as the
// reference clears it), drawn in draws of 200 triangles as a title frame would, held
// or separated by a state change before every draw (through the method executor, as the
// push-buffer walk hands it), or flushed one by one. Thread counts 1, 4, 16 and the product's
// default (argument 0). Reports the frame time, the CPU time of all threads per frame, and
// triangles and pixels per second, to be set beside the OpenGL reference
// (bench_gpu_llvmpipe_reference) on the same machine, or drawn frame by frame in turn with it
// (bench_gpu_raster_paired) where the machine's speed swings. BM_RasterSceneEight draws the held and
// separated frames at 1 and 16 threads with the spans kept to eight pixels a step, as on a
// processor without AVX-512.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/gpu/soft_scene.h"
#include "host/gpu/raster_span_simd.h"
// The benchmark links only the host library; it borrows the tests' plain guest window.
#include "tests/support/guest_window.cpp"

namespace {
using namespace bench_scene;
using namespace soft_scene;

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
