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

// A stand-in for a routine while one benchmark runs, the routine put back after it: a stand-in
// for a title routine that other benchmarks of the same program call for real (the fast sine,
// the chance roll) must not outlive the benchmark that wants it.
class BenchStandIn {
public:
    BenchStandIn(GuestVa va, GuestFn fn) : va_(va), was_(dispatch_replace(va, fn)) {}
    ~BenchStandIn() { dispatch_replace(va_, was_); }
    BenchStandIn(const BenchStandIn&) = delete;
    BenchStandIn& operator=(const BenchStandIn&) = delete;

private:
    GuestVa va_;
    GuestFn was_;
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

// The engine's memory table over bench_heap, with the error module's part placed (no error
// pending), for benchmarks of engine routines that allocate; `set_memory_funcs` is the
// engine's EngSetMemoryFuncs.
inline void bench_engine_memory(GuestVa set_memory_funcs) {
    dispatch_replace(gva::CrtMalloc, bench_heap::malloc_);
    dispatch_replace(gva::CrtRealloc, bench_heap::realloc_);
    dispatch_replace(gva::CrtFree, bench_heap::free_);
    store32(0x3BD884, 0x1000);  // the error module's part
    store32(0x3F3120 + 0x1004, 0x80000000);
    bench_call(set_memory_funcs, {0});
}
