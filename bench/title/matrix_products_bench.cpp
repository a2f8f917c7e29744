// Five of the title's matrix products through the dispatch table, on their direct path (out
// apart from a and b) and on their temporary path (out equal to b, copied back by the library's
// copy routine), and the front end that copies b before the full product (out equal to b on the
// product's direct path), under single precision, each against plain C++ doing the same
// products on host floats (single-precision products and sums, summed from the left, the
// temporary path through a local matrix). Before timing, the guest benchmark checks that both
// give the same bits.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "host/core/translated.h"

GUEST_EXTERN(Mat3BlockMul, 0x0408FE)
GUEST_EXTERN(Mat4MulAffine, 0x041580)
GUEST_EXTERN(Mat4Mul3x4KeepRow3, 0x046516)
GUEST_EXTERN(Mat4Mul3x3, 0x047218)
GUEST_EXTERN(Mat4Mul, 0x04A23A)
GUEST_EXTERN(Mat4MulCopyB, 0x04C63C)

namespace {
constexpr GuestVa kStackTop = 0x00300000, kA = 0x00400000, kB = 0x00400100, kOut = 0x00400200;

// a: a rotation with no zero element and a translation; b: any matrix. On the temporary path
// out = b is multiplied by a again and again: the rotation keeps its block bounded and its
// translation grows only linearly, so no value drifts into denormals or infinities. No
// product is zero, which would take the rounding's other branch.
const float kMatA[16] = {-0.024f, -0.768f, 0.64f, 1.5f, 0.768f, -0.424f, -0.48f, -2.25f,
                         0.64f,   0.48f,   0.6f,  3.0f, 9.0f,   9.0f,    9.0f,   9.0f};
const float kMatB[16] = {1.25f, -0.5f, 2.0f, 0.75f, 0.125f, 3.5f, -1.0f, 4.0f,
                         -2.5f, 0.25f, 1.75f, -3.0f, 0.0f, 0.0f, 0.0f, 1.0f};
// For the products that read all of a and b: a is the reflection I - 2 v v^T / (v . v) with
// v = (1, 2, 3, 4), orthogonal with no zero element, and b has none either.
const float kWholeA[16] = {14 / 15.0f, -2 / 15.0f,  -3 / 15.0f,  -4 / 15.0f, -2 / 15.0f, 11 / 15.0f,
                           -6 / 15.0f, -8 / 15.0f,  -3 / 15.0f,  -6 / 15.0f, 6 / 15.0f,  -12 / 15.0f,
                           -4 / 15.0f, -8 / 15.0f,  -12 / 15.0f, -1 / 15.0f};
const float kWholeB[16] = {1.25f, -0.5f, 2.0f,  0.75f, 0.125f, 3.5f,  -1.0f, 4.0f,
                           -2.5f, 0.25f, 1.75f, -3.0f, 0.5f,   -1.5f, 2.25f, 1.0f};
struct Operands {
    const float* a;
    const float* b;
};
constexpr Operands kAffineOperands{kMatA, kMatB}, kWholeOperands{kWholeA, kWholeB};

void set_up_guest() {
    bench_guest_window();
    cpu.esp = kStackTop;
    cpu.x87_top = 0;
    cpu.x87_control = 0x007F;  // single precision: every product and sum rounded
}

// A title-style call: arguments right to left, return address, dispatch, caller pops.
inline void title_call(GuestVa fn, GuestVa out, GuestVa a, GuestVa b) {
    push32(b);
    push32(a);
    push32(out);
    push32(0x00DEAD00);
    dispatch_lookup(fn)();
    pop_args(12);
}

bool same_bits(benchmark::State& state, const float* host, GuestVa guest) {
    for (int i = 0; i < 16; ++i) {
        if (f32_bits(host[i]) == load32(guest + 4 * i)) continue;
        char msg[96];
        std::snprintf(msg, sizeof msg, "element %d: guest 0x%08X, host 0x%08X", i, load32(guest + 4 * i),
                      f32_bits(host[i]));
        state.SkipWithError(msg);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// The products in plain C++, into out directly or through a local temporary.
void host_mat3_block_mul(float* out, const float* a, const float* b) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[4 * r + c] = (a[4 * r] * b[c] + a[4 * r + 1] * b[4 + c]) + a[4 * r + 2] * b[8 + c];
}
void host_mat3_block_mul_temp(float* out, const float* a, const float* b) {
    float t[16];
    host_mat3_block_mul(t, a, b);
    for (int r = 0; r < 3; ++r) std::memcpy(out + 4 * r, t + 4 * r, 12);
}
void host_mat4_mul_affine(float* out, const float* a, const float* b) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            out[4 * r + c] = (a[4 * r] * b[c] + a[4 * r + 1] * b[4 + c]) + a[4 * r + 2] * b[8 + c];
        out[4 * r + 3] = ((a[4 * r] * b[3] + a[4 * r + 1] * b[7]) + a[4 * r + 2] * b[11]) + a[4 * r + 3];
    }
    out[12] = out[13] = out[14] = 0.0f;
    out[15] = 1.0f;
}

void host_mat4_mul_3x3(float* out, const float* a, const float* b) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            out[4 * r + c] = (a[4 * r] * b[c] + a[4 * r + 1] * b[4 + c]) + a[4 * r + 2] * b[8 + c];
        out[4 * r + 3] = 0.0f;
    }
    out[12] = out[13] = out[14] = 0.0f;
    out[15] = 1.0f;
}
void host_mat4_mul_3x4_keep_row3(float* out, const float* a, const float* b) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            out[4 * r + c] = (a[4 * r] * b[c] + a[4 * r + 1] * b[4 + c]) + a[4 * r + 2] * b[8 + c];
    std::memcpy(out + 12, b + 12, 16);
}

void host_mat4_mul(float* out, const float* a, const float* b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[4 * r + c] =
                ((a[4 * r] * b[c] + a[4 * r + 1] * b[4 + c]) + a[4 * r + 2] * b[8 + c]) + a[4 * r + 3] * b[12 + c];
}
// The front end: b copied into a local, the product straight into out.
void host_mat4_mul_copy_b(float* out, const float* a, const float* b) {
    float copy[16];
    std::memcpy(copy, b, sizeof copy);
    host_mat4_mul(out, a, copy);
}

using HostProduct = void (*)(float*, const float*, const float*);

// A product of all sixteen elements through a local temporary.
template <HostProduct product>
void through_temporary(float* out, const float* a, const float* b) {
    float t[16];
    product(t, a, b);
    std::memcpy(out, t, sizeof t);
}

// Direct path: out apart, a and b keep their values. Temporary path: out = b, so b becomes a
// times b again and again (through the front end that copies b, on the product's direct path).
void BM_Guest(benchmark::State& state, GuestVa fn, HostProduct host, bool temporary, Operands ops) {
    set_up_guest();
    const GuestVa out = temporary ? kB : kOut;
    guest_write(kA, ops.a, 64);
    guest_write(kB, ops.b, 64);
    guest_write(kOut, ops.b, 64);
    float expected[16];
    std::memcpy(expected, ops.b, 64);
    host(expected, ops.a, ops.b);
    title_call(fn, out, kA, kB);
    if (!same_bits(state, expected, out)) return;
    for (auto _ : state) title_call(fn, out, kA, kB);
    benchmark::DoNotOptimize(load32(out));
}
void BM_Host(benchmark::State& state, HostProduct host, bool temporary, Operands ops) {
    float a[16], b[16], apart[16];
    std::memcpy(a, ops.a, 64);
    std::memcpy(b, ops.b, 64);
    std::memcpy(apart, ops.b, 64);
    float* out = temporary ? b : apart;
    // Called through a pointer the compiler cannot see through, as the guest routine is called
    // through the dispatch table: the product is not folded into the loop.
    HostProduct volatile product = host;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        product(out, a, b);
        benchmark::DoNotOptimize(out);
    }
}
}  // namespace

BENCHMARK_CAPTURE(BM_Guest, Mat3BlockMul_Direct, gva::Mat3BlockMul, host_mat3_block_mul, false, kAffineOperands);
BENCHMARK_CAPTURE(BM_Host, Mat3BlockMul_Direct, host_mat3_block_mul, false, kAffineOperands);
BENCHMARK_CAPTURE(BM_Guest, Mat3BlockMul_Temporary, gva::Mat3BlockMul, host_mat3_block_mul_temp, true, kAffineOperands);
BENCHMARK_CAPTURE(BM_Host, Mat3BlockMul_Temporary, host_mat3_block_mul_temp, true, kAffineOperands);
BENCHMARK_CAPTURE(BM_Guest, Mat4MulAffine_Direct, gva::Mat4MulAffine, host_mat4_mul_affine, false, kAffineOperands);
BENCHMARK_CAPTURE(BM_Host, Mat4MulAffine_Direct, host_mat4_mul_affine, false, kAffineOperands);
BENCHMARK_CAPTURE(BM_Guest, Mat4MulAffine_Temporary, gva::Mat4MulAffine,
                  through_temporary<host_mat4_mul_affine>, true, kAffineOperands);
BENCHMARK_CAPTURE(BM_Host, Mat4MulAffine_Temporary, through_temporary<host_mat4_mul_affine>, true, kAffineOperands);
BENCHMARK_CAPTURE(BM_Guest, Mat4Mul3x3_Direct, gva::Mat4Mul3x3, host_mat4_mul_3x3, false, kAffineOperands);
BENCHMARK_CAPTURE(BM_Host, Mat4Mul3x3_Direct, host_mat4_mul_3x3, false, kAffineOperands);
BENCHMARK_CAPTURE(BM_Guest, Mat4Mul3x3_Temporary, gva::Mat4Mul3x3,
                  through_temporary<host_mat4_mul_3x3>, true, kAffineOperands);
BENCHMARK_CAPTURE(BM_Host, Mat4Mul3x3_Temporary, through_temporary<host_mat4_mul_3x3>, true, kAffineOperands);
BENCHMARK_CAPTURE(BM_Guest, Mat4Mul3x4KeepRow3_Direct, gva::Mat4Mul3x4KeepRow3,
                  host_mat4_mul_3x4_keep_row3, false, kAffineOperands);
BENCHMARK_CAPTURE(BM_Host, Mat4Mul3x4KeepRow3_Direct, host_mat4_mul_3x4_keep_row3, false, kAffineOperands);
BENCHMARK_CAPTURE(BM_Guest, Mat4Mul3x4KeepRow3_Temporary, gva::Mat4Mul3x4KeepRow3,
                  through_temporary<host_mat4_mul_3x4_keep_row3>, true, kAffineOperands);
BENCHMARK_CAPTURE(BM_Host, Mat4Mul3x4KeepRow3_Temporary, through_temporary<host_mat4_mul_3x4_keep_row3>,
                  true, kAffineOperands);
BENCHMARK_CAPTURE(BM_Guest, Mat4Mul_Direct, gva::Mat4Mul, host_mat4_mul, false, kWholeOperands);
BENCHMARK_CAPTURE(BM_Host, Mat4Mul_Direct, host_mat4_mul, false, kWholeOperands);
BENCHMARK_CAPTURE(BM_Guest, Mat4Mul_Temporary, gva::Mat4Mul, through_temporary<host_mat4_mul>, true, kWholeOperands);
BENCHMARK_CAPTURE(BM_Host, Mat4Mul_Temporary, through_temporary<host_mat4_mul>, true, kWholeOperands);
BENCHMARK_CAPTURE(BM_Guest, Mat4MulCopyB_OutIsB, gva::Mat4MulCopyB, host_mat4_mul_copy_b, true, kWholeOperands);
BENCHMARK_CAPTURE(BM_Host, Mat4MulCopyB_OutIsB, host_mat4_mul_copy_b, true, kWholeOperands);
BENCH_MAIN();
