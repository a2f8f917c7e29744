// The title's point transforms through the dispatch table under single precision, each against
// plain C++ doing the same sums on host floats (single-precision products and sums, summed from
// the left): MatMulVec with out apart from v and with out = v (the point mapped again and again),
// Mat4TransformPoint with out apart. Before timing, the guest benchmark checks that both give the
// same bits.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "host/core/translated.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Mat4TransformPoint, 0x04FA2B)

namespace {
constexpr GuestVa kStackTop = 0x00300000, kM = 0x00400000, kV = 0x00400100, kOut = 0x00400200;

// A rotation with no zero element and a translation, in column 3 for the column convention and
// in row 3 for the row convention: mapped again and again a point circles a fixed point, so no
// value drifts into denormals or infinities.
const float kColumnM[16] = {-0.024f, -0.768f, 0.64f, 1.5f, 0.768f, -0.424f, -0.48f, -2.25f,
                            0.64f,   0.48f,   0.6f,  3.0f, 0.0f,   0.0f,    0.0f,   1.0f};
const float kRowM[16] = {-0.024f, 0.768f, 0.64f,  0.0f, -0.768f, -0.424f, 0.48f, 0.0f,
                         0.64f,   -0.48f, 0.6f,   0.0f, 1.5f,    -2.25f,  3.0f,  1.0f};
const float kPoint[4] = {1.25f, -0.5f, 2.0f, 1.0f};

void set_up_guest() {
    bench_guest_window();
    cpu.esp = kStackTop;
    cpu.x87_top = 0;
    cpu.x87_control = 0x007F;  // single precision: every product and sum rounded
}

// x and y are held first, as the guest holds them when out is v.
void host_mat_mul_vec(float* out, const float* m, const float* v) {
    const float x = v[0], y = v[1];
    for (int i = 0; i < 3; ++i) out[i] = ((m[4 * i] * x + m[4 * i + 1] * y) + m[4 * i + 2] * v[2]) + m[4 * i + 3];
}

void host_mat4_transform_point(float* out, const float* m, const float* v) {
    const float x = v[0], y = v[1];
    for (int j = 0; j < 3; ++j) out[j] = ((x * m[j] + y * m[4 + j]) + v[2] * m[8 + j]) + m[12 + j];
}

using HostTransform = void (*)(float*, const float*, const float*);

// Out apart: the same point every time. Out = v: the point replaced by its image.
void BM_Guest(benchmark::State& state, GuestVa fn, HostTransform host, bool aliased, const float* matrix) {
    set_up_guest();
    const GuestVa out = aliased ? kV : kOut;
    guest_write(kM, matrix, 64);
    guest_write(kV, kPoint, 16);
    guest_write(kOut, kPoint, 16);
    float expected[4];
    std::memcpy(expected, kPoint, 16);
    host(expected, matrix, kPoint);
    bench_call(fn, {out, kM, kV});
    for (int i = 0; i < 3; ++i) {
        if (f32_bits(expected[i]) == load32(out + 4 * i)) continue;
        char msg[96];
        std::snprintf(msg, sizeof msg, "component %d: guest 0x%08X, host 0x%08X", i, load32(out + 4 * i),
                      f32_bits(expected[i]));
        state.SkipWithError(msg);
        return;
    }
    for (auto _ : state) bench_call(fn, {out, kM, kV});
    benchmark::DoNotOptimize(load32(out));
}
void BM_Host(benchmark::State& state, HostTransform host, bool aliased, const float* matrix) {
    float m[16], v[4], apart[4];
    std::memcpy(m, matrix, 64);
    std::memcpy(v, kPoint, 16);
    std::memcpy(apart, kPoint, 16);
    float* out = aliased ? v : apart;
    // Called through a pointer the compiler cannot see through, as the guest routine is called
    // through the dispatch table.
    HostTransform volatile transform = host;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(v);
        transform(out, m, v);
        benchmark::DoNotOptimize(out);
    }
}
}  // namespace

BENCHMARK_CAPTURE(BM_Guest, MatMulVec_Apart, gva::MatMulVec, host_mat_mul_vec, false, kColumnM);
BENCHMARK_CAPTURE(BM_Host, MatMulVec_Apart, host_mat_mul_vec, false, kColumnM);
BENCHMARK_CAPTURE(BM_Guest, MatMulVec_OutIsV, gva::MatMulVec, host_mat_mul_vec, true, kColumnM);
BENCHMARK_CAPTURE(BM_Host, MatMulVec_OutIsV, host_mat_mul_vec, true, kColumnM);
BENCHMARK_CAPTURE(BM_Guest, Mat4TransformPoint_Apart, gva::Mat4TransformPoint, host_mat4_transform_point, false, kRowM);
BENCHMARK_CAPTURE(BM_Host, Mat4TransformPoint_Apart, host_mat4_transform_point, false, kRowM);
BENCH_MAIN();
