// Costs of the translated-code runtime: table lookups, guest calls and a small vector
// routine written with the helpers against the same routine in plain C++.
#include <benchmark/benchmark.h>

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "host/core/translated.h"

namespace {

constexpr uint32_t kRows = 10248;  // the title's table size
constexpr GuestVa kStackTop = 0x00180000;

// Reserves 4 GiB and 64 KiB more, so that an access of several bytes at the very top of the 32-bit
// range stays inside the mapping. Later calls return at once and leave esp alone, so each
// benchmark has to leave the guest stack balanced.
void map_guest_window() {
    if (guest_memory_base) return;
    void* p = mmap(nullptr, (size_t{1} << 32) + (size_t{1} << 16), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        std::perror("mmap");
        std::exit(1);
    }
    guest_memory_base = static_cast<uint8_t*>(p);
    cpu.esp = kStackTop;
}

// Kept out of line so that a real call is measured. ret pops a return address, which the caller
// must have pushed.
__attribute__((noinline)) void guest_nop() { ret(); }

// A title-sized table: rows spread over the whole code range, and lookups of random rows.
struct Table {
    std::vector<DispatchRow> rows;
    std::vector<GuestVa> probes;
    Table() {
        // A fixed seed gives the same rows and probes in every run, so results can be compared.
        std::mt19937 rng(7);
        // Each row falls at random within its own stride, so the addresses rise without
        // duplicates, as the binary search needs. With a stride of 200, row 3 would lie 600 to 799
        // above the first address.
        const uint32_t stride = (kDispatchLastVa - kDispatchFirstVa) / kRows;
        for (uint32_t i = 0; i < kRows; ++i)
            rows.push_back({kDispatchFirstVa + i * stride + static_cast<uint32_t>(rng() % stride), 0, guest_nop});
        // 4,096 is a power of two, so the benchmarks wrap their index with & 4095 instead of a
        // division.
        for (int i = 0; i < 4096; ++i) probes.push_back(rows[rng() % kRows].va);
    }
};
const Table& table() {
    static Table t;
    return t;
}

void BM_LookupBinarySearch(benchmark::State& state) {
    const Table& t = table();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dispatch_search_rows(t.rows.data(), kRows, t.probes[i++ & 4095]));
    }
}
BENCHMARK(BM_LookupBinarySearch);

void BM_LookupFlat(benchmark::State& state) {
    const Table& t = table();
    // Entered before the timed loop, so that only lookups are measured.
    for (const DispatchRow& r : t.rows) dispatch_replace(r.va, r.fn);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dispatch_lookup(t.probes[i++ & 4095]));
    }
}
BENCHMARK(BM_LookupFlat);

constexpr GuestVa kNopVa = 0x50000;

void BM_CallIndirect(benchmark::State& state) {
    map_guest_window();
    dispatch_replace(kNopVa, guest_nop);
    // The range has to take in kNopVa, and 0x50000 lies between these bounds.
    g_code_range_lo = 0x11000;
    g_code_range_hi = 0x231000;
    for (auto _ : state) {
        call_indirect(kNopVa, 0x1234);
    }
}
BENCHMARK(BM_CallIndirect);

void BM_CallDirectThroughTable(benchmark::State& state) {
    map_guest_window();
    dispatch_replace(kNopVa, guest_nop);
    for (auto _ : state) {
        call(kNopVa, 0x1234);
    }
}
BENCHMARK(BM_CallDirectThroughTable);

void BM_CallDirectPlainHost(benchmark::State& state) {
    map_guest_window();
    for (auto _ : state) {
        // Stands in for the push that call makes; without it guest_nop's ret would raise esp by 4
        // at every step.
        push32(0x1234);
        guest_nop();
    }
}
BENCHMARK(BM_CallDirectPlainHost);

// out = a - b with the helpers, as a translated routine does it.
__attribute__((noinline)) void vec3_sub_translated() {
    frame_enter();
    // arg32(0) is out, arg32(1) is a and arg32(2) is b. Each store pops the value loaded for its
    // component, so the x87 stack is level again before the next.
    fld_f32(arg32(1) + 0);
    fsub(loadf32(arg32(2) + 0));
    fstp_f32(arg32(0) + 0);
    fld_f32(arg32(1) + 4);
    fsub(loadf32(arg32(2) + 4));
    fstp_f32(arg32(0) + 4);
    fld_f32(arg32(1) + 8);
    fsub(loadf32(arg32(2) + 8));
    fstp_f32(arg32(0) + 8);
    frame_leave();
    ret();
}

__attribute__((noinline)) void vec3_sub_plain(float* out, const float* a, const float* b) {
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

// The vectors are 16 bytes apart and 12 long, so they do not overlap. Nothing here writes a or b:
// they read as the zeros of fresh pages.
constexpr GuestVa kOut = 0x300000, kA = 0x300010, kB = 0x300020;

void BM_Vec3SubTranslated(benchmark::State& state) {
    map_guest_window();
    dispatch_replace(0x06E794, vec3_sub_translated);
    for (auto _ : state) {
        // Pushed last to first, so that kOut ends up next to the return address as argument 0.
        push32(kB);
        push32(kA);
        push32(kOut);
        call(0x06E794, 0x1234);
        // The routine's ret leaves the three arguments, 3 * 4 = 12 bytes, for the caller to
        // remove.
        pop_args(12);
    }
    benchmark::DoNotOptimize(load32(kOut));
}
BENCHMARK(BM_Vec3SubTranslated);

// The routine's own body: arguments pushed once, the host function called directly.
void BM_Vec3SubTranslatedBody(benchmark::State& state) {
    map_guest_window();
    push32(kB);
    push32(kA);
    push32(kOut);
    for (auto _ : state) {
        // This push and the routine's ret cancel out, so the arguments stay in place for the whole
        // loop.
        push32(0x1234);
        vec3_sub_translated();
    }
    pop_args(12);
    benchmark::DoNotOptimize(load32(kOut));
}
BENCHMARK(BM_Vec3SubTranslatedBody);

void BM_Vec3SubPlain(benchmark::State& state) {
    map_guest_window();
    // Host addresses are worked out before the loop, so the timed part has no guest address
    // arithmetic.
    auto* out = reinterpret_cast<float*>(guest_ptr(kOut));
    auto* a = reinterpret_cast<float*>(guest_ptr(kA));
    auto* b = reinterpret_cast<float*>(guest_ptr(kB));
    for (auto _ : state) {
        vec3_sub_plain(out, a, b);
        // Makes the compiler take the stored results as read, so the stores cannot be dropped.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Vec3SubPlain);

}  // namespace

BENCHMARK_MAIN();
