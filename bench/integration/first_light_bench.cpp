// The synthetic title's picture scene through the whole host: the console graphics library
// fills the push buffer, the GPU emulation walks it and draws through the OpenGL back end on
// Mesa's llvmpipe, and every flip is handed to the game window (SDL's offscreen driver). The
// title presents at once rather than at the vertical blank, so the rate is what the stack can
// carry. Besides frames per second it reports each layer's share of one frame: the CPU time
// its threads spent per frame over the frame's wall time (threads run side by side, so the
// shares need not add up to 100).
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/integration/first_light_fixture.h"
#include "tests/integration/scenes.h"

namespace {

constexpr int kWarmUpFrames = 30, kFrames = 300;

enum Layer { kLibrary, kGpu, kLlvmpipe, kWindow, kDevices, kLayers };
constexpr const char* kLayerNames[kLayers] = {
    "library_pct",   // the title's thread: the console library filling the push buffer
    "gpu_pct",       // the push-buffer walk: GPU emulation and the OpenGL back end's calls
    "llvmpipe_pct",  // Mesa's rasteriser threads
    "window_pct",    // the game window's presents
    "devices_pct",   // audio processor, USB controllers, kernel timer and vertical blank
};

Layer layer_of(const std::string& tid, const std::string& name) {
    if (tid == std::to_string(getpid())) return kLibrary;
    if (name == "display") return kWindow;
    if (name.rfind("llvmpipe", 0) == 0) return kLlvmpipe;
    for (const char* d : {"apu-frames", "ohci", "guest-timer", "vblank-ack", "wav-closer"})
        if (name == d) return kDevices;
    return kGpu;
}

// Nanoseconds each layer's threads have been on a CPU.
void layer_times(uint64_t out[kLayers]) {
    std::fill_n(out, kLayers, 0);
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        const std::string tid = e.path().filename();
        std::string name;
        std::getline(std::ifstream(e.path() / "comm"), name);
        uint64_t ns = 0;
        std::ifstream(e.path() / "schedstat") >> ns;
        out[layer_of(tid, name)] += ns;
    }
}

// The title's entry in the benchmark's run.
void bench_entry() {
    PictureScene scene;
    if (!picture_scene_prepare(0x80000000u, &scene)) return;
    for (int f = 0; f < kWarmUpFrames; ++f) picture_scene_frame(f % kFirstLightFrames, scene);
    uint64_t before[kLayers], after[kLayers];
    layer_times(before);
    const auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < kFrames; ++f) picture_scene_frame(f % kFirstLightFrames, scene);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    layer_times(after);
    std::printf("[FL] seconds %.6f\n", seconds);
    for (int l = 0; l < kLayers; ++l)
        std::printf("[FL] share %d %.2f\n", l, 100.0 * double(after[l] - before[l]) * 1e-9 / seconds);
}

void BM_FirstLightScene(benchmark::State& state) {
    for (auto _ : state) {
        const std::string dir = first_light_folder();
        const ChildResult r = first_light_run(dir, bench_entry, {}, 120);
        std::filesystem::remove_all(dir);
        const auto seconds = first_light_values(r.output, "seconds");
        if (!r.exited(0) || seconds.size() != 1) {
            state.SkipWithError(("the run failed:\n" + r.output).c_str());
            return;
        }
        state.SetIterationTime(seconds[0][0]);
        state.counters["fps"] = kFrames / seconds[0][0];
        for (const auto& row : first_light_values(r.output, "share"))
            if (row.size() == 2 && row[0] >= 0 && int(row[0]) < int(kLayers)) state.counters[kLayerNames[int(row[0])]] = row[1];
    }
}
BENCHMARK(BM_FirstLightScene)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
