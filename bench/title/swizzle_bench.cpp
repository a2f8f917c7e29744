// The overlay's texel addressing through the dispatch table (SwizzleOffset, a this-call that
// calls SwizzleU, SwizzleV and SwizzleW), against the GPU emulation's host Morton index for
// the same 256 x 256 surface.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "host/core/translated.h"
#include "host/gpu/nv2a_formats.h"
#include "title/flow/flow_names.h"

namespace {
constexpr GuestVa kStackTop = 0x00300000, kRecord = 0x00400000;
constexpr uint32_t kSize = 256;

// The static's initialiser runs once per process, so later runs of the benchmark reuse the record
// already built at kRecord.
void set_up_guest() {
    static bool done = [] {
        bench_guest_window();
        cpu.esp = kStackTop;
        cpu.ecx = kRecord;
        // Arguments go on right to left, and the last word pushed fills the return address slot.
        push32(0);
        push32(kSize);
        push32(kSize);
        push32(0);
        dispatch_lookup(gva::SwizzleRecordInit)();
        return true;
    }();
    (void)done;
}

void BM_SwizzleOffsetGuest(benchmark::State& state) {
    set_up_guest();
    const GuestFn offset = dispatch_lookup(gva::SwizzleOffset);
    uint32_t u = 0, v = 0, sum = 0;
    for (auto _ : state) {
        // Stack pointer and ecx are set afresh for every call, so no iteration depends on what the
        // previous one left in them.
        cpu.esp = kStackTop;
        cpu.ecx = kRecord;
        push32(0);
        push32(v);
        push32(u);
        push32(0);
        offset();
        sum += cpu.eax;
        // The mask wraps because kSize is a power of two: 252 + 7 = 259 becomes 3. Both steps are
        // odd, so each coordinate visits all 256 values before the pair repeats.
        u = (u + 7) & (kSize - 1);
        v = (v + 3) & (kSize - 1);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_SwizzleOffsetGuest);

void BM_MortonIndexHost(benchmark::State& state) {
    // Built once outside the loop, so only the index computation is timed.
    const MortonMasks m = morton_masks(kSize, kSize);
    uint32_t u = 0, v = 0, sum = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        sum += morton_index(u, v, m);
        // Same steps as the guest loop, so both sides address the same texels in the same order.
        u = (u + 7) & (kSize - 1);
        v = (v + 3) & (kSize - 1);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_MortonIndexHost);
}  // namespace

BENCH_MAIN();
