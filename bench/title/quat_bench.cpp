// The engine's quaternion routines that the animation code runs every frame, through the
// dispatch table, against plain C++ doing the same arithmetic on host floats.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "host/core/dispatch.h"
#include "host/core/translated.h"

// Checks and then times two routines that work on x, y, z, w quaternions in guest memory: one
// turns a quaternion about an axis, the other rotates an array of vectors. Before its timed loop a
// guest benchmark runs the routine and its plain counterpart from equal inputs and leaves early if
// the comparison fails. Because that comparison is on words, the casts to float in the plain
// versions are part of the result. set_up_guest has to run before the calls, as it writes the
// inputs and resets the registers.
GUEST_EXTERN(EngQuatRotate, 0x17A743)
GUEST_EXTERN(EngQuatRotateVectors, 0x17AC6A)
GUEST_EXTERN(EngVec3Normalize, 0x1AFE34)

namespace {
constexpr GuestVa kStackTop = 0x00300000, kQ = 0x00400000, kAxis = 0x00400020, kIn = 0x00410000,
                  kOut = 0x00420000;
constexpr int kVectors = 1000;
const double kPi = 3.14159265358979323846;

// A plain division by the length takes the engine normaliser's place (the benchmark measures
// the quaternion routines, not the normaliser).
void normalise_stand_in() {
    const GuestVa out = load32(cpu.esp + 4), in = load32(cpu.esp + 8);
    // The three components are read before the first store, so out may be the same vector as in.
    // The length goes back on the x87 stack, where fld leaves it.
    const float x = loadf32(in), y = loadf32(in + 4), z = loadf32(in + 8);
    const float len = std::sqrt(x * x + y * y + z * z);
    storef32(out, x / len);
    storef32(out + 4, y / len);
    storef32(out + 8, z / len);
    fld(len);
    ret();
}

void set_up_guest() {
    static bool done = [] {
        bench_guest_window();
        // Turns an angle in degrees into half of it in radians: 1.5 degrees becomes 1.5 x pi / 360
        // = 0.01309. The plain side rounds the same factor to float.
        storef32(0x23F214, kPi / 360);
        for (int i = 0; i < 3 * kVectors; ++i) storef32(kIn + 4 * i, float(i % 7) - 3.0f);
        return true;
    }();
    (void)done;
    cpu.esp = kStackTop;
    cpu.x87_top = 0;
    cpu.x87_control = 0x027F;
    storef32(kAxis, 0);
    storef32(kAxis + 4, 0);
    storef32(kAxis + 8, 1);
}

void put_identity() {
    storef32(kQ, 0);
    storef32(kQ + 4, 0);
    storef32(kQ + 8, 0);
    storef32(kQ + 12, 1);
}

// ---------------------------------------------------------------------------------------
// q = r (x) q with r the rotation by the angle about the axis (combine mode 2).
HOST_PARTNER void host_quat_rotate(float* q, const float* axis, float angle) {
    const double h = double(angle) * float(kPi / 360);
    // The sine takes the unrounded double and the cosine the half angle rounded to float; using
    // one for both can change the last bit.
    const float hf = float(h), sn = float(std::sin(h)), cs = float(std::cos(double(hf)));
    const float len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    const float r[4] = {float(axis[0] / len * sn), float(axis[1] / len * sn), float(axis[2] / len * sn), cs};
    const float b[4] = {q[0], q[1], q[2], q[3]};
    q[3] = float(double(r[3]) * b[3] - ((double(r[0]) * b[0] + double(r[1]) * b[1]) + double(r[2]) * b[2]));
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        q[i] = float(double(r[j]) * b[k] - double(r[k]) * b[j]);
    }
    // q holds the cross product of r and b here; r's w times b and b's w times r are added in two
    // separately rounded steps. From the identity the first two parts are zero and the result is r
    // itself.
    for (int i = 0; i < 3; ++i) q[i] = float(double(r[3]) * b[i] + q[i]);
    for (int i = 0; i < 3; ++i) q[i] = float(double(b[3]) * r[i] + q[i]);
}
void BM_QuatRotateMode2_Guest(benchmark::State& state) {
    const BenchStandIn normalise(gva::EngVec3Normalize, normalise_stand_in);
    set_up_guest();
    put_identity();
    float host[4] = {0, 0, 0, 1};
    const float axis[3] = {0, 0, 1};
    // The first turn from the identity just gives r; the second and third bring products of
    // non-zero parts into the check, 4.5 degrees in total.
    for (int k = 0; k < 3; ++k) {
        bench_call(gva::EngQuatRotate, {kQ, kAxis, f32_bits(1.5f), 2});
        host_quat_rotate(host, axis, 1.5f);
    }
    if (!bench_same_words(state, "quaternion word", kQ, host, 4)) return;
    put_identity();
    for (auto _ : state) {
        bench_call(gva::EngQuatRotate, {kQ, kAxis, f32_bits(1.5f), 2});
        if (state.iterations() % 4096 == 0) put_identity();
    }
    benchmark::DoNotOptimize(load32(kQ));
}
void BM_QuatRotateMode2_Host(benchmark::State& state) {
    float q[4] = {0, 0, 0, 1};
    float axis[3] = {0, 0, 1}, angle = 1.5f;
    for (auto _ : state) {
        // Makes the compiler treat the inputs as unknown, so the sine, cosine and length cannot be
        // worked out ahead of the loop.
        benchmark::DoNotOptimize(q);
        benchmark::DoNotOptimize(axis);
        benchmark::DoNotOptimize(angle);
        host_quat_rotate(q, axis, angle);
        if (state.iterations() % 4096 == 0) q[0] = q[1] = q[2] = 0, q[3] = 1;
    }
    benchmark::DoNotOptimize(q);
}

// ---------------------------------------------------------------------------------------
HOST_PARTNER void host_rotate_vectors(float* out, const float* in, int count, const float* q) {
    // With v the vector part of q, a vector p becomes 2(v.p)v + 2w(v x p) + (w^2 - |v|^2)p, which
    // keeps lengths when q has length 1. For q = (0.5, -0.5, 0.5, 0.5), d is -0.5 and p = (-3, -2,
    // -1) goes to (2, 1, -3).
    const float d = float(double(q[3]) * q[3] - ((double(q[0]) * q[0] + double(q[1]) * q[1]) + double(q[2]) * q[2]));
    float t[3], tw[3];
    for (int c = 0; c < 3; ++c) t[c] = q[c] + q[c];
    for (int c = 0; c < 3; ++c) tw[c] = t[c] * q[3];
    for (int n = 0; n < count; ++n, in += 3, out += 3) {
        const float s = float((double(t[0]) * in[0] + double(t[1]) * in[1]) + double(t[2]) * in[2]);
        for (int c = 0; c < 3; ++c) {
            const int j = (c + 1) % 3, k = (c + 2) % 3;
            // out is written while in is still to be read, so the two arrays must not overlap.
            out[c] = float(double(tw[j]) * in[k] - double(tw[k]) * in[j]);
        }
        for (int c = 0; c < 3; ++c) out[c] = float(double(s) * q[c] + out[c]);
        for (int c = 0; c < 3; ++c) out[c] = float(double(d) * in[c] + out[c]);
    }
}
void BM_QuatRotateVectors1000_Guest(benchmark::State& state) {
    const BenchStandIn normalise(gva::EngVec3Normalize, normalise_stand_in);
    set_up_guest();
    storef32(kQ, 0.5f);
    storef32(kQ + 4, -0.5f);
    storef32(kQ + 8, 0.5f);
    storef32(kQ + 12, 0.5f);
    {
        static float in[3 * kVectors], out[3 * kVectors];
        // The same formula as for kIn in set_up_guest; the two must change together or the
        // comparison fails.
        for (int i = 0; i < 3 * kVectors; ++i) in[i] = float(i % 7) - 3.0f;
        const float q[4] = {0.5f, -0.5f, 0.5f, 0.5f};
        host_rotate_vectors(out, in, kVectors, q);
        bench_call(gva::EngQuatRotateVectors, {kOut, kIn, kVectors, kQ});
        if (!bench_same_words(state, "vector component", kOut, out, 3 * kVectors)) return;
    }
    for (auto _ : state) bench_call(gva::EngQuatRotateVectors, {kOut, kIn, kVectors, kQ});
    benchmark::DoNotOptimize(load32(kOut));
    state.SetItemsProcessed(state.iterations() * kVectors);
}
void BM_QuatRotateVectors1000_Host(benchmark::State& state) {
    static float in[3 * kVectors], out[3 * kVectors];
    for (int i = 0; i < 3 * kVectors; ++i) in[i] = float(i % 7) - 3.0f;
    const float q[4] = {0.5f, -0.5f, 0.5f, 0.5f};
    for (auto _ : state) {
        benchmark::DoNotOptimize(in);
        host_rotate_vectors(out, in, kVectors, q);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * kVectors);
}
}  // namespace

BENCHMARK(BM_QuatRotateMode2_Guest);
BENCHMARK(BM_QuatRotateMode2_Host);
BENCHMARK(BM_QuatRotateVectors1000_Guest);
BENCHMARK(BM_QuatRotateVectors1000_Host);
BENCH_MAIN();
