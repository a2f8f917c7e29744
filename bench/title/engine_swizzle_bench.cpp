// Unswizzling and swizzling a 256 x 256 level at 32 bits with the driver's translated
// conversions (through the dispatch table, over guest memory), against plain C++ loops that
// compute each texel's Morton index by spreading the bits of x and y with shifts and masks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "host/core/translated.h"

GUEST_EXTERN(EngSetMemoryFuncs, 0x1B9F1F)

GUEST_EXTERN(EngDriverUnswizzle, 0x1A9A4D)
GUEST_EXTERN(EngDriverSwizzle, 0x1AA1C3)

namespace {
constexpr GuestVa kStackTop = 0x00300000, kLinear = 0x04000000, kSwizzled = 0x05000000;
constexpr uint32_t kSide = 256, kPitch = kSide * 4;

void set_up_guest() {
    static const bool done = [] {
        bench_guest_window();
        cpu.esp = kStackTop;
        bench_engine_memory(gva::EngSetMemoryFuncs);
        store32(0x3F3048, 0x40);  // the driver's extension offset
        // The depth tables: 32 bits take the 4-byte bodies.
        store32(0x1A9DF0 + 8, 0x1A9CCC);
        store8(0x1A9E00 + 28, 2);
        store32(0x1AA57F + 8, 0x1AA453);
        store8(0x1AA58F + 28, 2);
        for (uint32_t i = 0; i < kSide * kSide; ++i) store32(kSwizzled + 4 * i, i * 2654435761u);
        return true;
    }();
    (void)done;
    cpu.esp = kStackTop;
}

// The bits of a 16-bit value moved to the even positions, by the usual shifts and masks.
uint32_t spread(uint32_t v) {
    v = (v | v << 8) & 0x00FF00FFu;
    v = (v | v << 4) & 0x0F0F0F0Fu;
    v = (v | v << 2) & 0x33333333u;
    v = (v | v << 1) & 0x55555555u;
    return v;
}

void BM_UnswizzleGuest(benchmark::State& state) {
    const BenchStandIn heap(kBenchHeapStandIns);
    set_up_guest();
    for (auto _ : state) bench_call(gva::EngDriverUnswizzle, {kLinear, kSwizzled, kSide, kSide, 32, kPitch});
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_UnswizzleGuest);

void BM_SwizzleGuest(benchmark::State& state) {
    const BenchStandIn heap(kBenchHeapStandIns);
    set_up_guest();
    for (auto _ : state) bench_call(gva::EngDriverSwizzle, {kSwizzled, kLinear, kSide, kSide, 32, kPitch});
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_SwizzleGuest);

void BM_UnswizzleHostMorton(benchmark::State& state) {
    std::vector<uint32_t> swizzled(kSide * kSide), linear(kSide * kSide);
    for (uint32_t i = 0; i < swizzled.size(); ++i) swizzled[i] = i * 2654435761u;
    for (auto _ : state) {
        for (uint32_t y = 0; y < kSide; ++y)
            for (uint32_t x = 0; x < kSide; ++x) linear[y * kSide + x] = swizzled[spread(y) << 1 | spread(x)];
        benchmark::DoNotOptimize(linear.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_UnswizzleHostMorton);

void BM_SwizzleHostMorton(benchmark::State& state) {
    std::vector<uint32_t> swizzled(kSide * kSide), linear(kSide * kSide);
    for (uint32_t i = 0; i < linear.size(); ++i) linear[i] = i * 2654435761u;
    for (auto _ : state) {
        for (uint32_t y = 0; y < kSide; ++y)
            for (uint32_t x = 0; x < kSide; ++x) swizzled[spread(y) << 1 | spread(x)] = linear[y * kSide + x];
        benchmark::DoNotOptimize(swizzled.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_SwizzleHostMorton);
}  // namespace
BENCH_MAIN();
