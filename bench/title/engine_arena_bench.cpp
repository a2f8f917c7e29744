// Allocate and free pairs of mixed sizes in the engine arena (the translated routines, reached
// through the table as the pipeline arrays reach them) against a plain C++ first-fit allocator
// with the same rules: 32-byte headers, a free table searched from its end, rests below 256
// bytes kept, neighbours merged on free.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"

// Both benchmarks run the same workload: eight blocks taken in order and given back in a scattered
// order. The guest side keeps one arena in guest memory for the whole run, while HostArena keeps
// its headers in a byte array and links them by offset. Its alloc splits blocks and its release
// joins them, each keeping headers and free table in step, so every iteration ends with a single
// free block again.
GUEST_EXTERN(EngSetMemoryFuncs, 0x1B9F1F)
GUEST_EXTERN(EngArenaCreate, 0x1C60CE)
GUEST_EXTERN(EngArenaAlloc, 0x1C588A)
GUEST_EXTERN(EngArenaFree, 0x1C5540)

namespace {
constexpr GuestVa kStackTop = 0x00300000;
constexpr uint32_t kSizes[8] = {40, 208, 48, 1200, 96, 36 * 64, 16, 520};
constexpr unsigned kLive = 8;


// (Under kBenchHeapStandIns.)
GuestVa set_up_guest() {
    // The static keeps one arena however often the benchmark function is called; only the stack
    // pointer is set again each time.
    static GuestVa arena = [] {
        bench_guest_window();
        cpu.esp = kStackTop;
        store32(0x3BD884, 0x1000);  // the error module's part
        store32(0x3F3120 + 0x1004, 0x80000000);
        bench_call(gva::EngSetMemoryFuncs, {0});
        return bench_call(gva::EngArenaCreate, {204800});
    }();
    cpu.esp = kStackTop;
    return arena;
}

// The same rules over a host byte array.
class HostArena {
public:
    // The empty headers at both ends count as in use, so release can read either neighbour without
    // a bounds check and never merges past them. For 204800 bytes the free block's header is at 32
    // and its 204704 bytes end at 204768.
    explicit HostArena(uint32_t size) : mem_(size + 64) {
        Hdr* start = at(0);
        Hdr* first = at(32);
        Hdr* end = at(size - 32);
        *start = {0, 32, 0, -1};
        *first = {0, size - 32, size - 96, 0};
        *end = {32, 0, 0, -1};
        free_.push_back({size - 96, 32});
    }
    uint32_t alloc(uint32_t n) {
        n = (n + 31) & ~31u;
        for (size_t i = free_.size(); i-- > 0;) {
            if (free_[i].size < n) continue;
            const uint32_t h = free_[i].block;
            const uint32_t rest = free_[i].size - n;
            if (rest < 256) {
                drop(i);
            } else {
                // The rest takes over table slot i, so no other entry moves. The old next link
                // must be used before it is overwritten. For n = 64 in a fresh arena, s is 128 and
                // the rest holds 204608 bytes.
                const uint32_t s = h + 32 + n;
                *at(s) = {h, at(h)->next, rest - 32, static_cast<int32_t>(i)};
                at(at(h)->next)->prev = s;
                at(h)->size = n;
                at(h)->next = s;
                free_[i] = {rest - 32, s};
            }
            at(h)->entry = -1;
            return h + 32;
        }
        // Offset 0 is the start header, so it can't be mistaken for a block.
        return 0;
    }
    void release(uint32_t p) {
        const uint32_t h = p - 32;
        Hdr& b = *at(h);
        Hdr& pr = *at(b.prev);
        Hdr& nx = *at(b.next);
        const bool pf = pr.entry >= 0, nf = nx.entry >= 0;
        if (pf && nf) {
            // This goes first because drop may move pr's own entry, and it then updates pr.entry.
            // The 64 below is the two headers absorbed.
            drop(static_cast<size_t>(nx.entry));
            pr.size += b.size + nx.size + 64;
            free_[static_cast<size_t>(pr.entry)].size = pr.size;
            pr.next = nx.next;
            at(pr.next)->prev = b.prev;
        } else if (pf) {
            pr.size += b.size + 32;
            free_[static_cast<size_t>(pr.entry)].size = pr.size;
            pr.next = b.next;
            nx.prev = b.prev;
        } else if (nf) {
            b.size += nx.size + 32;
            b.entry = nx.entry;
            free_[static_cast<size_t>(b.entry)] = {b.size, h};
            b.next = nx.next;
            at(b.next)->prev = h;
        } else {
            b.entry = static_cast<int32_t>(free_.size());
            free_.push_back({b.size, h});
        }
    }

private:
    struct Hdr {
        uint32_t prev, next, size;
        int32_t entry;  // -1 in use
    };
    struct Entry {
        // size repeats Hdr::size so that a search reads only the table; both must change together.
        uint32_t size, block;
    };
    Hdr* at(uint32_t off) { return reinterpret_cast<Hdr*>(mem_.data() + off); }
    void drop(size_t i) {
        if (i + 1 != free_.size()) {
            free_[i] = free_.back();
            at(free_[i].block)->entry = static_cast<int32_t>(i);
        }
        free_.pop_back();
    }
    std::vector<uint8_t> mem_;
    std::vector<Entry> free_;
};

void BM_Arena_Guest(benchmark::State& state) {
    const BenchStandIn heap(kBenchHeapStandIns);
    const GuestVa arena = set_up_guest();
    GuestVa p[kLive];
    for (auto _ : state) {
        for (unsigned i = 0; i < kLive; ++i) p[i] = bench_call(gva::EngArenaAlloc, {arena, kSizes[i]});
        // Steps of 3 modulo 8 give 0, 3, 6, 1, 4, 7, 2, 5, so each block is freed exactly once.
        for (unsigned i = 0; i < kLive; ++i) bench_call(gva::EngArenaFree, {arena, p[(i * 3) % kLive]});
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations() * kLive);
}
BENCHMARK(BM_Arena_Guest);

void BM_Arena_HostFirstFit(benchmark::State& state) {
    HostArena arena(204800);
    uint32_t p[kLive];
    for (auto _ : state) {
        for (unsigned i = 0; i < kLive; ++i) p[i] = arena.alloc(kSizes[i]);
        for (unsigned i = 0; i < kLive; ++i) arena.release(p[(i * 3) % kLive]);
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations() * kLive);
}
BENCHMARK(BM_Arena_HostFirstFit);
}  // namespace

BENCH_MAIN();
