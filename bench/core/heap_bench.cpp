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
#include "tests/core/heap_scan_reference.h"

namespace {

void ensure_window() {
    if (guest_memory_base) return;
    void* p = mmap(nullptr, (size_t{1} << 32) + 0x10000, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) std::abort();
    guest_memory_base = static_cast<uint8_t*>(p);
}

// One free and one allocation while the block table holds `rows` rows: a pool of live blocks
// of mixed sizes, one of which is freed and allocated again (same size) per step, so the table
// keeps its size. The indexed table against a scan of the rows (the same calls give the same
// addresses; the scan does not zero the blocks it hands out).
template <class Heap>
void churn(benchmark::State& state, Heap& heap) {
    const size_t rows = static_cast<size_t>(state.range(0));
    std::vector<GuestVa> blocks(rows);
    std::vector<uint32_t> sizes(rows);
    uint32_t seed = 1;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (size_t i = 0; i < rows; ++i) {
        sizes[i] = 16 + next() % 512;
        blocks[i] = heap.alloc(sizes[i], 16);
    }
    for (auto _ : state) {
        const size_t i = next() % rows;
        heap.free(blocks[i]);
        blocks[i] = heap.alloc(sizes[i], 16);
        benchmark::DoNotOptimize(blocks[i]);
    }
    state.counters["rows"] = static_cast<double>(heap.rows().size());
}

void BM_HeapChurn(benchmark::State& state) {
    ensure_window();
    auto heap = std::make_unique<GuestHeap>();
    heap->configure(0x1000000, 0x4000000, true);
    churn(state, *heap);
}
BENCHMARK(BM_HeapChurn)->Arg(256)->Arg(5000)->Arg(45000);

void BM_HeapChurnScan(benchmark::State& state) {
    auto heap = std::make_unique<HeapScanReference>(0x1000000, 0x4000000, true);
    churn(state, *heap);
}
BENCHMARK(BM_HeapChurnScan)->Arg(256)->Arg(5000)->Arg(45000);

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
