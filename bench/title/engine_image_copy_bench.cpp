// A 256 x 256 32-bit image written into a locked 565 surface by the driver's translated copy
// (the packing routine chosen once, then called through its address for every pixel), against
// a plain C++ loop that packs the same pixels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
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

// The image's pixels, the words the guest image holds.
std::vector<uint8_t> host_image() {
    std::vector<uint8_t> image(kSide * kSide * 4);
    for (uint32_t i = 0; i < kSide * kSide; ++i) {
        const uint32_t w = i * 2654435761u;
        std::memcpy(&image[4 * i], &w, 4);
    }
    return image;
}

HOST_PARTNER void host_copy(const std::vector<uint8_t>& image, std::vector<uint16_t>& level) {
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) {
            const uint8_t* c = &image[4 * (y * kSide + x)];
            level[y * kSide + x] = static_cast<uint16_t>((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | c[2] >> 3);
        }
}

void BM_ImageTo565Guest(benchmark::State& state) {
    set_up_guest();
    std::vector<uint16_t> level(kSide * kSide);
    host_copy(host_image(), level);
    bench_call(gva::EngDriverCopyImageToSurface16, {kSurface, kImage});
    for (uint32_t i = 0; i < kSide * kSide; ++i) {
        if (load16(kLevel + 2 * i) == level[i]) continue;
        char msg[96];
        std::snprintf(msg, sizeof msg, "pixel %u: guest %04x differs from host %04x", i, load16(kLevel + 2 * i), level[i]);
        state.SkipWithError(msg);
        return;
    }
    for (auto _ : state) bench_call(gva::EngDriverCopyImageToSurface16, {kSurface, kImage});
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_ImageTo565Guest);

void BM_ImageTo565Host(benchmark::State& state) {
    const std::vector<uint8_t> image = host_image();
    std::vector<uint16_t> level(kSide * kSide);
    for (auto _ : state) {
        host_copy(image, level);
        benchmark::DoNotOptimize(level.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_ImageTo565Host);
}  // namespace

BENCH_MAIN();
