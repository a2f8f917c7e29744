// The voice processor and mixdown over one second of audio (1,500 frames of 32 samples) for
// 1, 16, 64 and 256 active voices of the benchmark scene (tests/support/apu_voice_scene.h),
// on the vector path and on the scalar one. Reports the cost of one frame and its share of
// one core: the CPU time the engine thread spent (CLOCK_THREAD_CPUTIME_ID, so other work on a
// shared machine does not count) over the frame's real-time budget (32 / 48,000 s = 0.667 ms).
#include <benchmark/benchmark.h>

#include <ctime>

#include "host/devices/apu_voice_vector.h"
#include "tests/support/apu_voice_scene.h"

namespace {

constexpr int kFramesPerSecond = 1500;
constexpr double kBudgetUs = 32.0 / 48000.0 * 1e6;

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void voice_frames(benchmark::State& state, bool vector) {
    if (vector && !apu_voice_vector_available()) {
        state.SkipWithError("no AVX2 on this machine: the engine takes the scalar path");
        return;
    }
    std::unique_ptr<MCPXAPUState> s = apu_voice_scene(static_cast<int>(state.range(0)), vector);
    ApuMixBins bins;
    double cpu = 0;
    for (auto _ : state) {
        const double start = thread_cpu_seconds();
        for (int f = 0; f < kFramesPerSecond; ++f) apu_voice_scene_frame(s.get(), &bins);
        benchmark::DoNotOptimize(s->block.s[0]);
        cpu += thread_cpu_seconds() - start;
    }
    const double frame_us = cpu * 1e6 / (static_cast<double>(state.iterations()) * kFramesPerSecond);
    state.counters["frame_us"] = frame_us;
    state.counters["core_pct"] = 100.0 * frame_us / kBudgetUs;
}

void BM_VoiceFrames(benchmark::State& state) { voice_frames(state, true); }
void BM_VoiceFramesScalar(benchmark::State& state) { voice_frames(state, false); }
BENCHMARK(BM_VoiceFrames)->Arg(1)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VoiceFramesScalar)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
