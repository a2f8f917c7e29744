#pragma once
// The guest window of the title benchmarks: 4 GB plus a guard, mapped once per program, with
// the flat dispatch array built over it. Benchmarks then write the constants and records their
// routines read.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"

inline void bench_guest_window() {
    static const bool mapped = [] {
        void* p = mmap(nullptr, (size_t{1} << 32) + (size_t{1} << 16), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) {
            std::perror("mmap");
            std::abort();
        }
        guest_memory_base = static_cast<uint8_t*>(p);
        dispatch_build_flat();
        return true;
    }();
    (void)mapped;
}

// The plain C++ side of a pair is a function of its own, called as often as the guest side calls
// its routine (its helpers may be inlined into it, as a compiler does with plain code), neither
// inlined into the loop nor specialised for the benchmark's constant inputs: a pair compares one
// routine with one function, call for call.
#define HOST_PARTNER [[gnu::noipa]]

// A routine's stand-in: the slot of va holds fn instead.
struct BenchSlot {
    GuestVa va;
    GuestFn fn;
};

// Stand-ins for routines while one benchmark runs, the routines put back after it (last placed,
// first put back, so that a stand-in over another one restores it): created in the benchmark's
// scope around its set-up, its check and its timing loop. A stand-in that outlived its benchmark
// would leave the table in a state the game never has for every later benchmark of the program:
// the routines other benchmarks call for real (the fast sine, the chance roll) replaced, and the
// held forms' one-load test that no row slot is replaced (dispatch_rows_intact) false for good.
class BenchStandIn {
public:
    BenchStandIn(GuestVa va, GuestFn fn) : BenchStandIn({{va, fn}}) {}
    BenchStandIn(std::initializer_list<BenchSlot> slots) : BenchStandIn(slots.begin(), slots.size()) {}
    template <size_t N>
    explicit BenchStandIn(const BenchSlot (&slots)[N]) : BenchStandIn(slots, N) {}
    BenchStandIn(const BenchSlot* slots, size_t n) : n_(n) {
        if (n > kMost) {
            std::fprintf(stderr, "BenchStandIn: %zu stand-ins, at most %zu\n", n, kMost);
            std::abort();
        }
        for (size_t i = 0; i < n; ++i) {
            va_[i] = slots[i].va;
            was_[i] = dispatch_replace(slots[i].va, slots[i].fn);
        }
    }
    ~BenchStandIn() {
        for (size_t i = n_; i-- > 0;) dispatch_replace(va_[i], was_[i]);
    }
    BenchStandIn(const BenchStandIn&) = delete;
    BenchStandIn& operator=(const BenchStandIn&) = delete;

private:
    static constexpr size_t kMost = 16;
    size_t n_;
    GuestVa va_[kMost];
    GuestFn was_[kMost];
};

// Whether the n words from va hold the bits of host[0..n) (floats compared as their bits); the
// first difference becomes the benchmark's error, named by `what` and its index.
template <typename T>
bool bench_same_words(benchmark::State& state, const char* what, GuestVa va, const T* host, uint32_t n) {
    static_assert(sizeof(T) == 4);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t h;
        std::memcpy(&h, &host[i], 4);
        const uint32_t g = load32(va + 4 * i);
        if (g == h) continue;
        char msg[128];
        std::snprintf(msg, sizeof msg, "%s %u: guest %08x (%.9g) differs from host %08x (%.9g)", what, i, g,
                      static_cast<double>(f32_from_bits(g)), h, static_cast<double>(f32_from_bits(h)));
        state.SkipWithError(msg);
        return false;
    }
    return true;
}

// A heap for the C run-time's malloc and realloc that only moves forward (16-byte blocks
// from 0x800000), and a free that keeps everything: benchmarks measure their routines, not
// an allocator.
namespace bench_heap {
inline GuestVa next = 0x00800000;
inline void malloc_() {
    const uint32_t n = (stack_arg32(0) + 15) & ~15u;
    cpu.eax = next;
    next += n;
    ret();
}
inline void realloc_() {
    const GuestVa old = stack_arg32(0);
    const uint32_t n = (stack_arg32(1) + 15) & ~15u;
    cpu.eax = next;
    if (old)
        for (uint32_t i = 0; i < n; i += 4) store32(next + i, load32(old + i));
    next += n;
    ret();
}
inline void free_() { ret(); }
}  // namespace bench_heap

// fn(args...) called as a guest caller would, through the dispatch table; eax.
inline uint32_t bench_call(GuestVa fn, std::initializer_list<uint32_t> args) {
    // Pushed as a translated caller pushes, through the guest accessors: the compiler sees them
    // touch no host object, so esp stays in a register across the pushes instead of being stored
    // and read again around each one as the plain accessors make it. (Set-up stores come first.)
    guest::guest_barrier();
    guest::push_args(args);
    guest::push32(0x00DEAD00);
    dispatch_lookup(fn)();
    pop_args(guest::arg_bytes(args));
    return cpu.eax;
}

// The same with the words given one by one (bench_call(fn, a, b)): each pushed straight from its
// register, as a translated caller pushes its operands, where the list's words go through an
// array the compiler packs and unpacks first.
// (Pushed by recursion, last to first, each word its own value: an array of the words would be
// packed into wider registers again.)
inline void bench_push_words() {}
template <class Word, class... Rest>
inline void bench_push_words(Word first, Rest... rest) {
    bench_push_words(rest...);
    guest::push32(static_cast<uint32_t>(first));
}
template <class... Words>
    requires(sizeof...(Words) > 0 && (std::is_convertible_v<Words, uint32_t> && ...))
inline uint32_t bench_call(GuestVa fn, Words... words) {
    guest::guest_barrier();
    bench_push_words(words...);
    guest::push32(0x00DEAD00);
    dispatch_lookup(fn)();
    pop_args(4 * sizeof...(Words));
    return cpu.eax;
}

// The C run-time's allocator routines over bench_heap, for a BenchStandIn.
inline constexpr BenchSlot kBenchHeapStandIns[] = {
    {gva::CrtMalloc, bench_heap::malloc_}, {gva::CrtRealloc, bench_heap::realloc_}, {gva::CrtFree, bench_heap::free_}};

// The engine's memory table over the C run-time's allocator, with the error module's part placed
// (no error pending), for benchmarks of engine routines that allocate (under kBenchHeapStandIns);
// `set_memory_funcs` is the engine's EngSetMemoryFuncs.
inline void bench_engine_memory(GuestVa set_memory_funcs) {
    store32(0x3BD884, 0x1000);  // the error module's part
    store32(0x3F3120 + 0x1004, 0x80000000);
    bench_call(set_memory_funcs, {0});
}
