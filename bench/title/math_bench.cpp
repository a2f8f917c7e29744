// The most-called math routines through the dispatch table, each against plain C++ doing the
// same algorithm on host floats.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "bench/title/sin_cos_host.h"
#include "bench/title/sqrt_fast_host.h"
#include "host/core/translated.h"

// Measures eight translated math routines on fixed inputs, pairing a _Guest benchmark that drives
// the emulated cpu with a _Host one that runs C++ on host values. A guest run calls set_up_guest
// to reset registers and operands, makes one title_call, hands its result and the host function's
// to same_bits, and enters the timed loop only if they agree. Results arrive either in guest
// memory at kOut or on the x87 stack, where fstp() takes one value per call. The seed table
// g_host_table is filled by set_up_guest, so the square root's host run needs that call too.
GUEST_EXTERN(CosSinFast, 0x067C68)
GUEST_EXTERN(Mat4Determinant, 0x0525AE)
GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3Normalize, 0x06E5DD)
GUEST_EXTERN(Vec3Sub, 0x06E794)
GUEST_EXTERN(WrapAngle, 0x06AD10)

namespace {
// The operand slots are 0x100 bytes apart, so the largest operand here, a 64-byte matrix at kA,
// stays clear of kB.
constexpr GuestVa kStackTop = 0x00300000, kA = 0x00400000, kB = 0x00400100, kOut = 0x00400200;
// Holds zeros until set_up_guest has run once; host_sqrt_fast reads it.
uint16_t g_host_table[kSqrtSeeds];
using sin_cos_host::kPi;

// The static initializer does the one-time work, opening the guest window before anything is
// stored in it. The code after it runs at each start, because earlier benchmarks change the
// registers and the operands.
void set_up_guest() {
    static bool done = [] {
        bench_guest_window();
        // The same 0.0625 and 12.0 stand as literals in host_inv_sqrt_fast; keep the two sides
        // equal.
        storef32(0x231290, 0.0625);
        storef32(0x23128C, 12.0);
        sin_cos_host::write_trig_constants();
        write_sqrt_seeds(g_host_table);
        return true;
    }();
    (void)done;
    cpu.esp = kStackTop;
    cpu.x87_top = 0;
    // Double precision (53-bit significand), rounding to nearest, exceptions masked. This matches
    // the double arithmetic of the host functions; another precision setting could change the last
    // bits and fail same_bits.
    cpu.x87_control = 0x027F;
    // Must equal kVa and kVb, which the host side of each check uses. The vectors are stored again
    // at each start because the determinant benchmark writes its matrix over kA.
    storef32(kA, 1.5);
    storef32(kA + 4, -2.0);
    storef32(kA + 8, 3.25);
    storef32(kB, 0.5);
    storef32(kB + 4, 4.0);
    storef32(kB + 8, -1.0);
}

// A call as a translated caller makes it: the arguments pushed right to left, call() (return
// address pushed, callee found through the dispatch table), the caller popping the arguments.
// Nothing else: no argument list object, no checks.
constexpr GuestVa kReturnVa = 0x00DEAD00;
// Each argument becomes one 32-bit stack word by a value conversion, so a float has to be passed
// as f32_bits(x): 2.0f passed directly would be pushed as the integer 2 instead of 0x40000000.
template <class... Args>
[[gnu::always_inline]] inline void title_call(GuestVa fn, Args... args) {
    const uint32_t words[] = {static_cast<uint32_t>(args)...};
    // Counts down from the last argument: for three arguments i is 2, 1, 0, which leaves the first
    // one nearest the return address.
    for (size_t i = sizeof...(Args); i-- > 0;) guest::push32(words[i]);
    call(fn, kReturnVa);
    pop_args(4 * sizeof...(Args));
}

// Each pair runs one translated routine through the table and plain C++ doing the same
// algorithm on host floats (same seed, refinement, reduction and polynomial). Before timing,
// the guest benchmark checks that both give the same result bits.
bool same_bits(benchmark::State& state, double guest, double host) {
    // Compares bytes, not values: 0.0 and -0.0 count as different, and a NaN matches a NaN with
    // the same bits. Callers with float results lose nothing, since widening a float to double is
    // exact.
    if (std::memcmp(&guest, &host, 8) == 0) return true;
    char msg[96];
    // Seventeen significant digits tell any two different finite doubles apart, so a last-bit
    // difference shows in the message.
    std::snprintf(msg, sizeof msg, "guest %.17g differs from host %.17g", guest, host);
    state.SkipWithError(msg);
    return false;
}

// Host copies of the vectors set_up_guest stores at kA and kB; change both together.
const float kVa[3] = {1.5f, -2.0f, 3.25f}, kVb[3] = {0.5f, 4.0f, -1.0f};

// ---------------------------------------------------------------------------------------
HOST_PARTNER void host_vec3_sub(float* out, const float* a, const float* b) {
    // Subtracts in double and rounds once, on the store to float. With kVa and kVb the result is
    // (1, -6, 4.25).
    for (int i = 0; i < 3; ++i) out[i] = float(double(a[i]) - b[i]);
}
void BM_Vec3Sub_Guest(benchmark::State& state) {
    set_up_guest();
    float host[3];
    host_vec3_sub(host, kVa, kVb);
    title_call(gva::Vec3Sub, kOut, kA, kB);
    for (int i = 0; i < 3; ++i)
        if (!same_bits(state, loadf32(kOut + 4 * i), host[i])) return;
    // The output lies apart from both inputs, so each pass subtracts the same operands and no
    // reload is needed.
    for (auto _ : state) title_call(gva::Vec3Sub, kOut, kA, kB);
    benchmark::DoNotOptimize(load32(kOut));
}
void BM_Vec3Sub_Host(benchmark::State& state) {
    float a[3] = {1.5f, -2.0f, 3.25f}, b[3] = {0.5f, 4.0f, -1.0f}, out[3];
    for (auto _ : state) {
        // Makes the compiler assume the array may have changed, so the call cannot be computed
        // once and moved out of the loop.
        benchmark::DoNotOptimize(a);
        host_vec3_sub(out, a, b);
        benchmark::DoNotOptimize(out);
    }
}

HOST_PARTNER double host_vec3_dot(const float* a, const float* b) {
    // A product of two floats is exact in double, so only the two additions can round, and their
    // grouping is part of the result. For kVa and kVb: (0.75 - 8) - 3.25 = -10.5.
    return (double(a[0]) * b[0] + double(a[1]) * b[1]) + double(a[2]) * b[2];
}
void BM_Vec3Dot_Guest(benchmark::State& state) {
    set_up_guest();
    title_call(gva::Vec3Dot, kA, kB);
    // The routine leaves its result on the x87 stack and fstp() pops it. Each call in the loop
    // needs its own pop as well, or the eight-register stack would fill up.
    if (!same_bits(state, fstp(), host_vec3_dot(kVa, kVb))) return;
    for (auto _ : state) {
        title_call(gva::Vec3Dot, kA, kB);
        benchmark::DoNotOptimize(fstp());
    }
}
void BM_Vec3Dot_Host(benchmark::State& state) {
    float a[3] = {1.5f, -2.0f, 3.25f}, b[3] = {0.5f, 4.0f, -1.0f};
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(host_vec3_dot(a, b));
    }
}

// ---------------------------------------------------------------------------------------
// InvSqrtFast's seed and refinement, as Vec3Normalize calls it on the rounded dot product.
double host_inv_sqrt_fast(float x) {
    // Catches zero, negatives and NaN. The caller's own test does not make this redundant: a dot
    // product of 1e-60 is positive as a double but becomes 0 when rounded to float.
    if (!(x > 0.0f)) return 0.0;
    // Shifting the bits right halves the exponent and the subtraction negates it, giving a rough
    // 1/sqrt(x). For x = 1 the bits are 0x5F375A00 - 0x1FC00000 = 0x3F775A00, about 0.9662.
    const float y = f32_from_bits(0x5F375A00u - (f32_bits(x) >> 1));
    const float u = float(double(x) * y * y);
    const float v = float(3.0 - u);
    // Two Newton steps y * (3 - x * y * y) / 2 folded into one expression, with the divisors
    // gathered into 1/16. For x = 1: u is about 0.9336, v about 2.0664, and the result about
    // 0.999996. The roundings of u and v to float above affect the final bits.
    return (0.0625 * y * v) * (12.0 - double(u) * v * v);
}
HOST_PARTNER void host_vec3_normalize(float* v) {
    const double dot = (double(v[0]) * v[0] + double(v[1]) * v[1]) + double(v[2]) * v[2];
    // A zero vector, or one whose dot product is NaN, is left as it was.
    if (!(dot > 0.0)) return;
    const float d = float(host_inv_sqrt_fast(float(dot)));
    for (int i = 0; i < 3; ++i) v[i] = float(double(d) * v[i]);
}
void BM_Vec3Normalize_Guest(benchmark::State& state) {
    set_up_guest();
    float host[3] = {kVa[0], kVa[1], kVa[2]};
    host_vec3_normalize(host);
    std::memcpy(guest_ptr(kOut), guest_ptr(kA), 12);
    title_call(gva::Vec3Normalize, kOut);
    for (int i = 0; i < 3; ++i)
        if (!same_bits(state, loadf32(kOut + 4 * i), host[i])) return;
    for (auto _ : state) {
        // The routine works in place, so without this reload the second pass would already be
        // normalizing a unit vector. The host loop makes the same 12-byte copy, which keeps the
        // two timings comparable.
        std::memcpy(guest_ptr(kOut), guest_ptr(kA), 12);
        title_call(gva::Vec3Normalize, kOut);
    }
    benchmark::DoNotOptimize(load32(kOut));
}
void BM_Vec3Normalize_Host(benchmark::State& state) {
    float v[3];
    for (auto _ : state) {
        std::memcpy(v, kVa, 12);
        benchmark::DoNotOptimize(v);
        host_vec3_normalize(v);
        benchmark::DoNotOptimize(v);
    }
}

// ---------------------------------------------------------------------------------------
// Expansion along row 0 with the six 2x2 minors of rows 2 and 3 rounded to single.
HOST_PARTNER double host_mat4_determinant(const float* m) {
    // Elements are stored row by row, and each is widened to double before any arithmetic.
    auto e = [m](int r, int c) { return double(m[4 * r + c]); };
    auto dp = [](double a, double b, double c, double d) { return a * b - c * d; };
    // Each minor is worked out in double and then rounded, and dropping a cast could change the
    // last bits. For kMat, P = 1.125 * 1.75 - (-1 * 3.25) = 5.21875.
    const float P = float(dp(e(3, 3), e(2, 2), e(2, 3), e(3, 2)));
    const float Q = float(dp(e(3, 3), e(2, 0), e(2, 3), e(3, 0)));
    const float R = float(dp(e(3, 1), e(2, 0), e(2, 1), e(3, 0)));
    const float S = float(dp(e(3, 2), e(2, 0), e(2, 2), e(3, 0)));
    const float T = float(dp(e(3, 3), e(2, 1), e(2, 3), e(3, 1)));
    const float U = float(dp(e(3, 2), e(2, 1), e(2, 2), e(3, 1)));
    // Each of these four is a row 0 element times its 3x3 minor, built from row 1 and the rounded
    // minors: x belongs to column 2, y to column 0, z to column 1 and w to column 3.
    const double x = (e(1, 3) * R + dp(e(1, 0), T, e(1, 1), Q)) * e(0, 2);
    const double y = (e(1, 3) * U + dp(e(1, 1), P, e(1, 2), T)) * e(0, 0);
    const double z = (e(1, 3) * S + dp(e(1, 0), P, e(1, 2), Q)) * e(0, 1);
    const double w = (e(1, 2) * R + dp(e(1, 0), U, e(1, 1), S)) * e(0, 3);
    // The alternating signs of the expansion, y - z + x - w, in a fixed grouping: floating-point
    // addition is not associative, so regrouping may break the bit check.
    return (x + (y - z)) - w;
}
const float kMat[16] = {2.5f, -1.25f, 0.75f, 3.0f,  1.5f, 4.0f,   -2.0f, 0.5f,
                        -3.5f, 0.25f, 1.75f, -1.0f, 0.5f, -2.25f, 3.25f, 1.125f};
void BM_Mat4Determinant_Guest(benchmark::State& state) {
    set_up_guest();
    // Overwrites the vector at kA; the next set_up_guest puts it back.
    guest_write(kA, kMat, sizeof kMat);
    title_call(gva::Mat4Determinant, kA);
    if (!same_bits(state, fstp(), host_mat4_determinant(kMat))) return;
    for (auto _ : state) {
        title_call(gva::Mat4Determinant, kA);
        benchmark::DoNotOptimize(fstp());
    }
}
void BM_Mat4Determinant_Host(benchmark::State& state) {
    float m[16];
    std::memcpy(m, kMat, sizeof m);
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(host_mat4_determinant(m));
    }
}

// ---------------------------------------------------------------------------------------
// The fast sine and cosine (bench/title/sin_cos_host.h).
HOST_PARTNER double host_sin_fast(float a) { return sin_cos_host::sin_fast(a); }
HOST_PARTNER void host_cos_sin_fast(float a, float* cos_out, float* sin_out) {
    sin_cos_host::cos_sin_fast(a, cos_out, sin_out);
}
const float kAngle = 2.0f;  // above the quarter turn: folded by the half turn

void BM_SinFast_Guest(benchmark::State& state) {
    set_up_guest();
    title_call(gva::SinFast, f32_bits(kAngle));
    if (!same_bits(state, fstp(), host_sin_fast(kAngle))) return;
    for (auto _ : state) {
        title_call(gva::SinFast, f32_bits(kAngle));
        benchmark::DoNotOptimize(fstp());
    }
}
void BM_SinFast_Host(benchmark::State& state) {
    float a = kAngle;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(host_sin_fast(a));
    }
}

void BM_CosSinFast_Guest(benchmark::State& state) {
    set_up_guest();
    float c, s;
    host_cos_sin_fast(kAngle, &c, &s);
    // The cosine goes to the first output address and the sine to the word after it, the same
    // order as host_cos_sin_fast.
    title_call(gva::CosSinFast, f32_bits(kAngle), kOut, kOut + 4);
    if (!same_bits(state, loadf32(kOut), c) || !same_bits(state, loadf32(kOut + 4), s)) return;
    for (auto _ : state) title_call(gva::CosSinFast, f32_bits(kAngle), kOut, kOut + 4);
    benchmark::DoNotOptimize(load32(kOut));
}
void BM_CosSinFast_Host(benchmark::State& state) {
    float a = kAngle, c, s;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        host_cos_sin_fast(a, &c, &s);
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(s);
    }
}

// ---------------------------------------------------------------------------------------
// The same seed and refinement on host data.
HOST_PARTNER double host_sqrt_fast(float x) { return sqrt_fast_host(g_host_table, x); }
void BM_SqrtFast_Guest(benchmark::State& state) {
    set_up_guest();
    const float x = 1234.5f;
    title_call(gva::SqrtFast, f32_bits(x));
    if (!same_bits(state, fstp(), host_sqrt_fast(x))) return;
    for (auto _ : state) {
        title_call(gva::SqrtFast, f32_bits(x));
        benchmark::DoNotOptimize(fstp());
    }
}
void BM_SqrtFast_Host(benchmark::State& state) {
    // No guest routine is timed here; the call is needed because it fills g_host_table, whichever
    // benchmarks were selected to run.
    set_up_guest();
    float x = 1234.5f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(host_sqrt_fast(x));
    }
}
// ---------------------------------------------------------------------------------------
// WrapAngle: whole turns of the float 2 pi off an angle above pi, on to an angle below -pi.
HOST_PARTNER float host_wrap_angle(float a) {
    // The limits are rounded to float before use, and each turn is a separate float operation with
    // its own rounding, so the loops cannot be replaced by one division or fmod without risking
    // other bits. An angle exactly at a limit stays, as both tests are strict.
    const float pi = float(kPi), two_pi = float(2 * kPi), minus_pi = float(-kPi);
    while (a > pi) a = a - two_pi;
    while (a < minus_pi) a = two_pi + a;
    return a;
}
void wrap_angle_guest(benchmark::State& state, float angle) {
    set_up_guest();
    title_call(gva::WrapAngle, f32_bits(angle));
    if (!same_bits(state, fstp(), host_wrap_angle(angle))) return;
    for (auto _ : state) {
        title_call(gva::WrapAngle, f32_bits(angle));
        benchmark::DoNotOptimize(fstp());
    }
}
void wrap_angle_host(benchmark::State& state, float angle) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(angle);
        benchmark::DoNotOptimize(host_wrap_angle(angle));
    }
}
// The first angle enters neither loop and so times the comparisons alone; the second, about
// 7.2832, takes one subtraction and ends near 1.
const float kInRange = 1.0f, kTurnOut = float(1.0 + 2 * kPi);
void BM_WrapAngle_InRange_Guest(benchmark::State& state) { wrap_angle_guest(state, kInRange); }
void BM_WrapAngle_InRange_Host(benchmark::State& state) { wrap_angle_host(state, kInRange); }
void BM_WrapAngle_TurnOut_Guest(benchmark::State& state) { wrap_angle_guest(state, kTurnOut); }
void BM_WrapAngle_TurnOut_Host(benchmark::State& state) { wrap_angle_host(state, kTurnOut); }
}  // namespace

// Every routine is registered as a _Guest and _Host pair under one stem, so the two timings can be
// set side by side.
BENCHMARK(BM_Vec3Sub_Guest);
BENCHMARK(BM_Vec3Sub_Host);
BENCHMARK(BM_Vec3Dot_Guest);
BENCHMARK(BM_Vec3Dot_Host);
BENCHMARK(BM_Vec3Normalize_Guest);
BENCHMARK(BM_Vec3Normalize_Host);
BENCHMARK(BM_Mat4Determinant_Guest);
BENCHMARK(BM_Mat4Determinant_Host);
BENCHMARK(BM_SinFast_Guest);
BENCHMARK(BM_SinFast_Host);
BENCHMARK(BM_CosSinFast_Guest);
BENCHMARK(BM_CosSinFast_Host);
BENCHMARK(BM_SqrtFast_Guest);
BENCHMARK(BM_SqrtFast_Host);
BENCHMARK(BM_WrapAngle_InRange_Guest);
BENCHMARK(BM_WrapAngle_InRange_Host);
BENCHMARK(BM_WrapAngle_TurnOut_Guest);
BENCHMARK(BM_WrapAngle_TurnOut_Host);
BENCH_MAIN();
