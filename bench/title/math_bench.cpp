// The most-called math routines through the dispatch table, each against plain C++ doing the
// same arithmetic on host floats.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/core/translated.h"

namespace {
constexpr GuestVa kStackTop = 0x00300000, kA = 0x00400000, kB = 0x00400100, kOut = 0x00400200;
uint16_t g_host_table[8192];

void set_up_guest() {
    static bool done = [] {
        void* p = mmap(nullptr, (size_t{1} << 32) + (size_t{1} << 16), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) {
            std::perror("mmap");
            std::abort();
        }
        guest_memory_base = static_cast<uint8_t*>(p);
        storef32(0x2311D8, 0.0);
        storef32(0x231288, 3.0);
        storef32(0x23120C, 0.5);
        storef32(0x231290, 0.0625);
        storef32(0x23128C, 12.0);
        for (uint32_t i = 0; i < 8192; ++i) {
            float x = f32_from_bits(((126 + (i >> 12)) << 23) | ((i & 0xFFF) << 11) | 0x400);
            g_host_table[i] = static_cast<uint16_t>((f32_bits(std::sqrt(x)) >> 8) & 0x7FFF);
            store16(0x244E80 + 2 * i, g_host_table[i]);
        }
        dispatch_build_flat();
        return true;
    }();
    (void)done;
    cpu.esp = kStackTop;
    cpu.x87_top = 0;
    cpu.x87_control = 0x027F;
    storef32(kA, 1.5);
    storef32(kA + 4, -2.0);
    storef32(kA + 8, 3.25);
    storef32(kB, 0.5);
    storef32(kB + 4, 4.0);
    storef32(kB + 8, -1.0);
}

// A title-style call: arguments right to left, return address, dispatch, caller pops.
inline void guest_call(GuestVa fn, std::initializer_list<uint32_t> args) {
    const uint32_t n = static_cast<uint32_t>(args.size());
    for (auto it = std::rbegin(args); it != std::rend(args); ++it) push32(*it);
    push32(0x00DEAD00);
    dispatch_lookup(fn)();
    pop_args(4 * n);
}

void BM_Vec3Sub_Guest(benchmark::State& state) {
    set_up_guest();
    for (auto _ : state) guest_call(gva::Vec3Sub, {kOut, kA, kB});
    benchmark::DoNotOptimize(load32(kOut));
}
void BM_Vec3Sub_Host(benchmark::State& state) {
    float a[3] = {1.5f, -2.0f, 3.25f}, b[3] = {0.5f, 4.0f, -1.0f}, out[3];
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        for (int i = 0; i < 3; ++i) out[i] = a[i] - b[i];
        benchmark::DoNotOptimize(out);
    }
}

void BM_Vec3Dot_Guest(benchmark::State& state) {
    set_up_guest();
    for (auto _ : state) {
        guest_call(gva::Vec3Dot, {kA, kB});
        benchmark::DoNotOptimize(fstp());
    }
}
void BM_Vec3Dot_Host(benchmark::State& state) {
    float a[3] = {1.5f, -2.0f, 3.25f}, b[3] = {0.5f, 4.0f, -1.0f};
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        double d = (double(a[0]) * b[0] + double(a[1]) * b[1]) + double(a[2]) * b[2];
        benchmark::DoNotOptimize(d);
    }
}

void BM_Vec3Normalize_Guest(benchmark::State& state) {
    set_up_guest();
    for (auto _ : state) {
        std::memcpy(guest_ptr(kOut), guest_ptr(kA), 12);
        guest_call(gva::Vec3Normalize, {kOut});
    }
    benchmark::DoNotOptimize(load32(kOut));
}
void BM_Vec3Normalize_Host(benchmark::State& state) {
    const float a[3] = {1.5f, -2.0f, 3.25f};
    float v[3];
    for (auto _ : state) {
        std::memcpy(v, a, 12);
        benchmark::DoNotOptimize(v);
        float d = float((double(v[0]) * v[0] + double(v[1]) * v[1]) + double(v[2]) * v[2]);
        if (d > 0.0f) {
            float r = 1.0f / std::sqrt(d);
            for (float& c : v) c *= r;
        }
        benchmark::DoNotOptimize(v);
    }
}

void BM_SqrtFast_Guest(benchmark::State& state) {
    set_up_guest();
    const uint32_t x = f32_bits(1234.5f);
    for (auto _ : state) {
        guest_call(gva::SqrtFast, {x});
        benchmark::DoNotOptimize(fstp());
    }
}
// The same seed and refinement on host data.
void BM_SqrtFast_Host(benchmark::State& state) {
    set_up_guest();
    float x = 1234.5f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(x);
        double r = 0;
        if (x > 0.0f) {
            const uint32_t b = f32_bits(x);
            const uint32_t seed =
                (uint32_t{g_host_table[(b >> 11) & 0x1FFF]} << 8) | ((((b & 0x7F800000u) + 0x3F800000u) >> 1) & 0x7F800000u);
            const double y0 = f32_from_bits(seed);
            r = y0 * (3.0 - y0 * y0 / x) * 0.5;
        }
        benchmark::DoNotOptimize(r);
    }
}
}  // namespace

BENCHMARK(BM_Vec3Sub_Guest);
BENCHMARK(BM_Vec3Sub_Host);
BENCHMARK(BM_Vec3Dot_Guest);
BENCHMARK(BM_Vec3Dot_Host);
BENCHMARK(BM_Vec3Normalize_Guest);
BENCHMARK(BM_Vec3Normalize_Host);
BENCHMARK(BM_SqrtFast_Guest);
BENCHMARK(BM_SqrtFast_Host);
BENCHMARK_MAIN();
