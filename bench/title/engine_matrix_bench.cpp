// The engine's matrix product (EngMatrixMultiply through the module's product routine, no
// identity operand) and point transform (EngTransformPoints through the module's installed
// default, one array of 1,000 points) under single precision, each against plain C++ doing the
// same arithmetic on host floats. Before timing, the guest benchmark checks that both give the
// same bits.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "host/core/translated.h"

// Each guest benchmark sets up the x87 state and the module's hooks, writes its operands to guest
// memory, and computes the expected result with the host function that the matching host benchmark
// times. One untimed call is then compared bit by bit through same_bits, and timing starts only if
// it agrees. The operands stay the same, so every timed call repeats the checked work.
GUEST_EXTERN(EngMatrixMultiply, 0x1A4502)
GUEST_EXTERN(EngMatrixProductDefault, 0x1A3D25)
GUEST_EXTERN(EngTransformPoints, 0x1B014B)
GUEST_EXTERN(EngTransformPointsDefault, 0x1AFBA1)

namespace {
// The three matrices sit 64 bytes apart, exactly the size of sixteen floats, so they touch without
// overlapping.
constexpr GuestVa kStackTop = 0x00300000, kA = 0x00400000, kB = 0x00400040, kOut = 0x00400080;
constexpr GuestVa kIn = 0x00500000, kOutPoints = 0x00600000;
constexpr GuestVa kGlobals = 0x3F3120, kMatrixOffset = 0x3BD778, kVectorOffset = 0x3BD868;
constexpr uint32_t kMatrixPart = 0x200, kVectorPart = 0x220, kPoints = 1000;

// Rows of three floats, the flags word in row 0's fourth slot (general: no short cut).
const float kMatA[16] = {-0.024f, -0.768f, 0.64f, 0, 0.768f, -0.424f, -0.48f, 0,
                         0.64f,   0.48f,   0.6f,  0, 9.0f,   -9.5f,   3.25f,  0};
const float kMatB[16] = {1.25f, -0.5f, 2.0f, 0, 0.125f, 3.5f, -1.0f, 0, -2.5f, 0.25f, 1.75f, 0, 4.0f, 1.0f, -3.0f, 0};

void set_up_guest() {
    bench_guest_window();
    cpu.esp = kStackTop;
    cpu.x87_top = 0;
    // Precision control 00 rounds x87 results to a 24-bit significand, as host float arithmetic
    // does. With a wider setting, intermediate sums could keep extra bits and the comparison could
    // fail.
    cpu.x87_control = 0x007F;  // single precision: every product and sum rounded
    // Each offset word says where a module's part lies within the globals, and the routine's
    // address goes 8 bytes into that part. The matrix routine therefore lands at 0x3F3120 + 0x200
    // + 8 = 0x3F3328.
    store32(kMatrixOffset, kMatrixPart);
    store32(kGlobals + kMatrixPart + 4, 0x20000);
    store32(kGlobals + kMatrixPart + 8, gva::EngMatrixProductDefault);
    store32(kVectorOffset, kVectorPart);
    store32(kGlobals + kVectorPart + 8, gva::EngTransformPointsDefault);
}

inline void title_call(GuestVa fn, std::initializer_list<uint32_t> args) {
    // Arguments are pushed last to first, so the first one ends up just above the return word.
    // Only the arguments are popped afterwards, so the called routine has to take the return word
    // off itself.
    for (auto it = args.end(); it != args.begin();) push32(*--it);
    push32(0x00DEAD00);
    dispatch_lookup(fn)();
    pop_args(4 * static_cast<uint32_t>(args.size()));
}

bool same_bits(benchmark::State& state, const float* host, GuestVa guest, size_t count, size_t stride) {
    for (size_t i = 0; i < count; ++i) {
        // Maps a running count to rows of three values. With stride 4, i = 4 gives k = 5, which
        // skips the fourth slot of row 0; with stride 3, k equals i.
        const size_t k = (i / 3) * stride + i % 3;
        // Comparing bits is stricter than comparing floats: 0 and -0 count as different.
        if (f32_bits(host[k]) == load32(guest + 4 * static_cast<uint32_t>(k))) continue;
        char msg[96];
        std::snprintf(msg, sizeof msg, "element %zu: guest 0x%08X, host 0x%08X", k,
                      load32(guest + 4 * static_cast<uint32_t>(k)), f32_bits(host[k]));
        state.SkipWithError(msg);
        return false;
    }
    return true;
}

// a × b for row vectors on 4x4 float records (twelve cells).
HOST_PARTNER void host_multiply(float* out, const float* a, const float* b) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) {
            // The brackets matter: float sums can change in the last bit when regrouped. For kMatA
            // and kMatB the last row's first cell is 11.25 - 1.1875 - 8.125 = 1.9375, and adding
            // the translation 4 gives 5.9375.
            float v = (a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j]) + a[4 * i + 2] * b[8 + j];
            out[4 * i + j] = i == 3 ? v + b[12 + j] : v;
        }
}
HOST_PARTNER void host_transform_points(float* out, const float* in, int count, const float* m) {
    for (int n = 0; n < count; ++n, in += 3, out += 3) {
        const float x = in[0], y = in[1], z = in[2];
        // The translation joins the finished sum, as in host_multiply, and for every point.
        for (int j = 0; j < 3; ++j) out[j] = m[12 + j] + ((x * m[j] + y * m[4 + j]) + z * m[8 + j]);
    }
}

std::vector<float> points() {
    std::vector<float> p(3 * kPoints);
    // Values run from -11 to 24.52 and the points repeat after 97, so the input is the same in
    // every run and has both signs.
    for (uint32_t i = 0; i < p.size(); ++i) p[i] = static_cast<float>(i % 97) * 0.37f - 11.0f;
    return p;
}

void BM_MultiplyGuest(benchmark::State& state) {
    set_up_guest();
    guest_write(kA, kMatA, 64);
    guest_write(kB, kMatB, 64);
    float expected[16] = {};
    host_multiply(expected, kMatA, kMatB);
    title_call(gva::EngMatrixMultiply, {kOut, kA, kB});
    if (!same_bits(state, expected, kOut, 12, 4)) return;
    for (auto _ : state) title_call(gva::EngMatrixMultiply, {kOut, kA, kB});
    benchmark::DoNotOptimize(load32(kOut));
}
void BM_MultiplyHost(benchmark::State& state) {
    float a[16], b[16], out[16];
    std::memcpy(a, kMatA, 64);
    std::memcpy(b, kMatB, 64);
    for (auto _ : state) {
        // Makes the compiler treat the inputs as possibly changed, so it can't compute the product
        // once and reuse it for every iteration.
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        host_multiply(out, a, b);
        benchmark::DoNotOptimize(out);
    }
}

void BM_TransformPointsGuest(benchmark::State& state) {
    set_up_guest();
    const std::vector<float> in = points();
    guest_write(kIn, in.data(), 4 * in.size());
    guest_write(kA, kMatA, 64);
    std::vector<float> expected(in.size());
    host_transform_points(expected.data(), in.data(), kPoints, kMatA);
    title_call(gva::EngTransformPoints, {kOutPoints, kIn, kPoints, kA});
    // Points are packed with no fourth slot, hence stride 3 and all 3,000 floats compared.
    if (!same_bits(state, expected.data(), kOutPoints, in.size(), 3)) return;
    for (auto _ : state) title_call(gva::EngTransformPoints, {kOutPoints, kIn, kPoints, kA});
    benchmark::DoNotOptimize(load32(kOutPoints));
}
void BM_TransformPointsHost(benchmark::State& state) {
    std::vector<float> in = points(), out(in.size());
    float m[16];
    std::memcpy(m, kMatA, 64);
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(in.data());
        host_transform_points(out.data(), in.data(), kPoints, m);
        benchmark::DoNotOptimize(out.data());
    }
}
}  // namespace

BENCHMARK(BM_MultiplyGuest);
BENCHMARK(BM_MultiplyHost);
BENCHMARK(BM_TransformPointsGuest);
BENCHMARK(BM_TransformPointsHost);
BENCH_MAIN();
