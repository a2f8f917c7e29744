// A 256 x 256 32-bit image written into a locked 565 surface by the driver's translated copy
// (the packing routine chosen once, then called through its address for every pixel), against
// a plain C++ loop that packs the same pixels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "host/core/translated.h"

GUEST_EXTERN(EngDriverCopyImageToSurface16, 0x1C4AF5)

namespace {
constexpr GuestVa kStackTop = 0x00300000, kSurface = 0x00400000, kImage = 0x00400100;
constexpr GuestVa kPixels = 0x04000000, kLevel = 0x05000000;
constexpr uint32_t kSide = 256;

void set_up_guest() {
    static const bool done = [] {
        bench_guest_window();
        cpu.esp = kStackTop;
        // A whole surface locked for writing: 256 x 256, 16 bits, format 565, pitch 512.
        store32(kSurface + 0, kSurface);
        store32(kSurface + 4, kLevel);
        store32(kSurface + 12, kSide);
        store32(kSurface + 16, kSide);
        store32(kSurface + 20, 16);
        store32(kSurface + 24, kSide * 2);
        store8(kSurface + 35, 0x02);
        store32(kImage + 4, kSide);
        store32(kImage + 8, kSide);
        store32(kImage + 12, 32);
        store32(kImage + 16, kSide * 4);
        store32(kImage + 20, kPixels);
        for (uint32_t i = 0; i < kSide * kSide; ++i) store32(kPixels + 4 * i, i * 2654435761u);
        return true;
    }();
    (void)done;
    cpu.esp = kStackTop;
    cpu.x87_control = 0x037F;  // the control word at reset, whatever ran before
}

void BM_ImageTo565Guest(benchmark::State& state) {
    set_up_guest();
    for (auto _ : state) bench_call(gva::EngDriverCopyImageToSurface16, {kSurface, kImage});
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_ImageTo565Guest);

void BM_ImageTo565Host(benchmark::State& state) {
    std::vector<uint8_t> image(kSide * kSide * 4);
    std::vector<uint16_t> level(kSide * kSide);
    for (uint32_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    for (auto _ : state) {
        for (uint32_t y = 0; y < kSide; ++y)
            for (uint32_t x = 0; x < kSide; ++x) {
                const uint8_t* c = &image[4 * (y * kSide + x)];
                level[y * kSide + x] = static_cast<uint16_t>((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | c[2] >> 3);
            }
        benchmark::DoNotOptimize(level.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_ImageTo565Host);
}  // namespace

BENCH_MAIN();
