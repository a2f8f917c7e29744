// Guest heap and contiguous arena throughput: the kernel's pool exports allocate and free
// small blocks at a high rate while the table holds thousands of rows.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "host/core/contig_arena.h"
#include "host/core/guest_heap.h"
#include "host/core/guest_memory.h"

namespace {

void ensure_window() {
    if (guest_memory_base) return;
    void* p = mmap(nullptr, (size_t{1} << 32) + 0x10000, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) std::abort();
    guest_memory_base = static_cast<uint8_t*>(p);
}

// Steady state of a pool: `live` blocks of mixed sizes, one freed and one allocated per step.
void BM_HeapChurn(benchmark::State& state) {
    ensure_window();
    auto heap = std::make_unique<GuestHeap>();
    heap->configure(0x1000000, 0x4000000, true);
    const size_t live = static_cast<size_t>(state.range(0));
    std::vector<GuestVa> blocks(live);
    uint32_t seed = 1;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (auto& b : blocks) b = heap->alloc(16 + next() % 512, 16);
    for (auto _ : state) {
        const size_t i = next() % live;
        heap->free(blocks[i]);
        blocks[i] = heap->alloc(16 + next() % 512, 16);
        benchmark::DoNotOptimize(blocks[i]);
    }
    state.counters["rows"] = static_cast<double>(heap->rows().size());
}
BENCHMARK(BM_HeapChurn)->Arg(256)->Arg(4096)->Arg(32768);

void BM_ContigAllocFree(benchmark::State& state) {
    ensure_window();
    auto arena = std::make_unique<ContigArena>();
    arena->reset(true, false, 0, 0);
    for (int i = 0; i < 2000; ++i) arena->alloc(4096 * (1 + i % 4), 4096, 0, 0xFFFFFFFF);
    for (auto _ : state) {
        const GuestVa va = arena->alloc(16384, 4096, 0, 0xFFFFFFFF);
        benchmark::DoNotOptimize(va);
        arena->free(va);
    }
}
BENCHMARK(BM_ContigAllocFree);

}  // namespace

BENCHMARK_MAIN();
