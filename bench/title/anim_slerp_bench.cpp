// AnimQuatSlerp over 1,000 pairs of key rotations at their own blend weights, as the track
// evaluation blends every rotation key it plays (most on the spherical path, some nearly parallel
// and blended linearly, some on the far arc and turned round), against plain C++ doing the same
// steps under the double precision control. The sines are the title's fast sine on both sides;
// the arc cosine is a host stand-in on both sides.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "bench/title/sin_cos_host.h"
#include "bench/title/slerp_host.h"
#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/animation/anim_records.h"

GUEST_EXTERN(ACosFast, 0x066F8C)

namespace {
using namespace anim;
constexpr GuestVa kStackTop = 0x00300000, kQuats = 0x00400000, kOut = 0x00480000;
constexpr uint32_t kPairs = 1000;
constexpr float kNearParallelValue = 0.9995f;

struct Quat {
    float q[4];
};
struct Blend {
    Quat a, b;
    float t;
};

Quat unit(float x, float y, float z, float w) {
    const float n = std::sqrt(x * x + y * y + z * z + w * w);
    return {{x / n, y / n, z / n, w / n}};
}
std::vector<Blend> blends() {
    std::vector<Blend> v(kPairs);
    for (uint32_t i = 0; i < kPairs; ++i) {
        const float s = static_cast<float>(i);
        const Quat a = unit(0.1f + 0.01f * static_cast<float>(i % 13), -0.2f, 0.3f, 0.9f);
        Quat b;
        if (i % 10 == 0)
            b = unit(a.q[0] + 0.0001f, a.q[1], a.q[2], a.q[3]);  // nearly parallel: linear
        else
            b = unit(0.4f - 0.03f * static_cast<float>(i % 17), 0.5f, -0.1f * static_cast<float>(i % 5), 0.6f);
        if (i % 7 == 3)
            for (float& c : b.q) c = -c;  // the far arc
        v[i] = {a, b, 0.001f * s - std::floor(0.001f * s)};
    }
    return v;
}
const std::vector<Blend> kBlends = blends();

void acos_stand_in() {
    fld(std::acos(double(loadf32(cpu.esp + 4))));
    ret();
}

void set_up_guest() {
    bench_guest_window();
    sin_cos_host::write_trig_constants();
    storef32(kUnit, 1.0f);
    storef32(kZero, 0.0f);
    storef32(kNearParallel, kNearParallelValue);
    for (uint32_t i = 0; i < kPairs; ++i)
        for (uint32_t c = 0; c < 4; ++c) {
            storef32(kQuats + 32 * i + 4 * c, kBlends[i].a.q[c]);
            storef32(kQuats + 32 * i + 16 + 4 * c, kBlends[i].b.q[c]);
        }
    cpu.esp = kStackTop;
    cpu.x87_top = 0;
    cpu.x87_control = 0x027F;
}

void guest_blends() {
    for (uint32_t i = 0; i < kPairs; ++i)
        bench_call(gva::AnimQuatSlerp, {kQuats + 32 * i, kQuats + 32 * i + 16, f32_bits(kBlends[i].t), kOut + 16 * i});
}

HOST_PARTNER void host_slerp(const Blend& blend, float near_parallel, float* out) {
    host_quat_slerp(blend.a.q, blend.b.q, blend.t, near_parallel, sin_cos_host::sin_fast, out);
}

void host_blends(const std::vector<Blend>& blends, float near_parallel, std::vector<float>& out) {
    for (uint32_t i = 0; i < kPairs; ++i) host_slerp(blends[i], near_parallel, &out[4 * i]);
}

void BM_AnimQuatSlerp_Guest(benchmark::State& state) {
    const BenchStandIn acos(gva::ACosFast, acos_stand_in);
    set_up_guest();
    std::vector<float> host(4 * kPairs);
    host_blends(kBlends, kNearParallelValue, host);
    guest_blends();
    if (!bench_same_words(state, "blended component", kOut, host.data(), 4 * kPairs)) return;
    for (auto _ : state) guest_blends();
    benchmark::DoNotOptimize(load32(kOut));
    state.SetItemsProcessed(state.iterations() * kPairs);
}

void BM_AnimQuatSlerp_Host(benchmark::State& state) {
    set_up_guest();
    std::vector<float> out(4 * kPairs);
    volatile float near_parallel = kNearParallelValue;
    for (auto _ : state) {
        host_blends(kBlends, near_parallel, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
}  // namespace

BENCHMARK(BM_AnimQuatSlerp_Guest);
BENCHMARK(BM_AnimQuatSlerp_Host);
BENCH_MAIN();
