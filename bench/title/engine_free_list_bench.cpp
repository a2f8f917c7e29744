// Taking and returning an engine record: the translated free list reached through the take and
// return hook words, as engine code does, against a plain C++ free stack doing the same.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"

GUEST_EXTERN(EngSetMemoryFuncs, 0x1B9F1F)
GUEST_EXTERN(EngFreeListCreate, 0x1B978C)

namespace {
constexpr GuestVa kStackTop = 0x00300000;
constexpr GuestVa kTakeHook = 0x3F3260, kReturnHook = 0x3F3264;
constexpr uint32_t kEntrySize = 64, kPerBlock = 32, kBatch = 8;


// Engine code's take and return: through the hook words of the global block.
inline GuestVa take(GuestVa list) {
    push32(list);
    call_indirect(load32(kTakeHook), 0x00DEAD00);
    pop_args(4);
    return cpu.eax;
}
inline void give(GuestVa list, GuestVa entry) {
    push32(entry);
    push32(list);
    call_indirect(load32(kReturnHook), 0x00DEAD00);
    pop_args(8);
}

// (Under kBenchHeapStandIns.)
GuestVa set_up_guest() {
    static GuestVa list = [] {
        bench_guest_window();
        cpu.esp = kStackTop;
        store32(0x3BD884, 0x1000);  // the error module's part
        store32(0x3F3120 + 0x1004, 0x80000000);
        bench_call(gva::EngSetMemoryFuncs, {0});
        store32(kTakeHook, 0x1B9950);
        store32(kReturnHook, 0x1B992E);
        const GuestVa l = bench_call(gva::EngFreeListCreate, {kEntrySize, kPerBlock, 16});
        GuestVa e[kPerBlock];
        for (GuestVa& x : e) x = take(l);  // one block, so the timed loop never grows
        for (GuestVa x : e) give(l, x);
        return l;
    }();
    cpu.esp = kStackTop;
    return list;
}

// kBatch takes, then kBatch returns, per iteration.
void BM_FreeList_Guest(benchmark::State& state) {
    const BenchStandIn heap(kBenchHeapStandIns);
    const GuestVa list = set_up_guest();
    GuestVa e[kBatch];
    for (auto _ : state) {
        for (GuestVa& x : e) x = take(list);
        benchmark::DoNotOptimize(e);
        for (GuestVa x : e) give(list, x);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// The same pool in plain C++: blocks of entries and a stack of free addresses.
struct HostFreeList {
    std::vector<uint8_t*> free;
    std::vector<std::vector<uint8_t>> blocks;
    uint8_t* take() {
        if (free.empty()) {
            blocks.emplace_back(kEntrySize * kPerBlock + 16);
            uint8_t* base = blocks.back().data();
            for (uint32_t k = kPerBlock; k-- > 0;) free.push_back(base + k * kEntrySize);
        }
        uint8_t* e = free.back();
        free.pop_back();
        return e;
    }
    void give(uint8_t* e) { free.push_back(e); }
};

void BM_FreeList_Host(benchmark::State& state) {
    HostFreeList list;
    list.give(list.take());
    uint8_t* e[kBatch];
    for (auto _ : state) {
        for (auto& x : e) x = list.take();
        benchmark::DoNotOptimize(e);
        for (auto* x : e) list.give(x);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

BENCHMARK(BM_FreeList_Guest);
BENCHMARK(BM_FreeList_Host);
}  // namespace

BENCH_MAIN();
