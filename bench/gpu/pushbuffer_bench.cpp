// Walker and executor throughput over a long synthetic push buffer shaped like a frame of
// the title: state blocks, transform constants, vertex arrays, indexed draws and inline data.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/core/guest_memory.h"
#include "host/gpu/gpu_env.h"
#include "host/gpu/nv2a_aperture.h"
#include "host/gpu/nv2a_exec.h"
#include "host/gpu/pb_walker.h"
// The benchmark links only the host library; it borrows the tests' plain guest window.
#include "tests/support/guest_window.cpp"
#include "tests/support/switches.cpp"

namespace {

uint32_t header(uint32_t sub, uint32_t method, uint32_t count) { return (count << 18) | (sub << 13) | method; }

struct Buffer {
    std::vector<uint32_t> words;
    void method(uint32_t m, std::initializer_list<uint32_t> data) {
        words.push_back(header(0, m, static_cast<uint32_t>(data.size())));
        words.insert(words.end(), data.begin(), data.end());
    }
};

// One draw batch: a few state words, 16 constants, array set-up, 96 indices, and an inline
// triangle strip.
void append_batch(Buffer& b, uint32_t n) {
    b.method(0x0304, {n & 1});
    b.method(0x0344, {0x302, 0x303});
    b.method(0x1EA4, {96});
    b.words.push_back(header(0, 0x0B80, 64));
    for (uint32_t i = 0; i < 64; ++i) b.words.push_back(0x3F800000 + i);
    b.method(0x1720, {0x00100000});
    b.method(0x1760, {0x1032});
    b.method(0x17FC, {5});
    b.words.push_back(header(0, 0x1800, 48) | 0x40000000);
    for (uint32_t i = 0; i < 48; ++i) b.words.push_back(((2 * i + 1) << 16) | (2 * i));
    b.method(0x17FC, {0});
    b.method(0x17FC, {6});
    b.words.push_back(header(0, 0x1818, 36) | 0x40000000);
    for (uint32_t i = 0; i < 36; ++i) b.words.push_back(0x3F000000 + i);
    b.method(0x17FC, {0});
}

void BM_WalkAndExecute(benchmark::State& state) {
    switch_set("ZUZAZE_PB_EXEC", "1");
    switch_set("ZUZAZE_PB_WALK", "dma");
    test_guest_window();
    Buffer b;
    for (uint32_t n = 0; b.words.size() < 1'000'000; ++n) append_batch(b, n);
    const uint32_t start = 0x100000;
    guest_write(start | 0x80000000u, b.words.data(), b.words.size() * 4);
    const uint32_t end = start + static_cast<uint32_t>(b.words.size() * 4);
    uint64_t words = 0;
    for (auto _ : state) {
        pb_resync_to_get(start);
        nv2a_reg_store(nv2a::kUserDmaGet, start);
        pb_walk_dma(end);
        words += b.words.size();
    }
    benchmark::DoNotOptimize(nv2a_state().draws);
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WalkAndExecute)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
