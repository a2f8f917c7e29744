// The ticks of 1,000 spinning sparks of a firework kit, each running the kit's ramp-and-damp update
// (growth, the colour of its age, damping, lift, the age limit) through the group tick and then
// stepped, against plain C++ doing the same work on an array of the same sparks. A spark lives 15
// ticks: each round runs ages 1 to 14 and then starts the sparks over (both sides alike). Every
// kit effect runs hundreds of such sparks at once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "bench/title/effect_group_bench.h"
#include "bench/title/effect_step_host.h"
#include "host/core/translated.h"
#include "title/effects/effects_names.h"

GUEST_EXTERN(FxRampDampUpdate_115DAD, 0x115DAD)

using namespace effects;

namespace {
constexpr GuestVa kStackTop = 0x00300000, kDesc = 0x00510000, kKinds = 0x00510100, kTemplate = 0x00520000;
constexpr GuestVa kColours = 0x234748, kGrowth = 0x23EDE0, kDamping = 0x23ED08, kLift = 0x231284;
constexpr uint32_t kSparks = 1000, kTicksARound = 14;
constexpr float kGrowthValue = 0.001f, kDampingValue = 0.99f, kLiftValue = -0.01f;

uint32_t colour_of(uint32_t age) { return 0xFF000000u | (age * 0x00111111u); }
float start_x(uint32_t i) { return 0.1f * static_cast<float>(i % 37); }
float start_vx(uint32_t i) { return 0.01f * static_cast<float>(i % 7); }

// The group (inactive, so no group routine runs) with a program whose kind 0 runs the update,
// and its sparks at age 1; built afresh for every run, as other effect benchmarks of the same
// program use the same pools.
GuestVa set_up_guest() {
    bench_guest_window();
    for (uint32_t a = 0; a <= 15; ++a) store32(kColours + 4 * a, colour_of(a));
    storef32(kGrowth, kGrowthValue);
    storef32(kDamping, kDampingValue);
    storef32(kLift, kLiftValue);
    store32(kDesc + kDescRoutine, 0);
    store32(kDesc + kDescKindFuncs, kKinds);
    store32(kKinds + kKindFuncYoung, gva::FxRampDampUpdate_115DAD);
    store32(kKinds + kKindFuncOld, gva::FxRampDampUpdate_115DAD);
    const GuestVa g = bench_effect_group(kStackTop, kDesc, kFlagDesc | kFlagOwnPos, kTemplate);
    for (uint32_t i = 0; i < kSparks; ++i) bench_call(gva::TakePoolObject, {kTemplate, 0});
    cpu.esp = kStackTop;
    return g;
}

// Every spark back at age 1 with its start position, velocity and size.
void restart_guest(GuestVa g) {
    uint32_t i = 0;
    for (GuestVa c = load32(g + kGroupFirst); c != 0; c = load32(c + kChildNext), ++i) {
        storef32(c + 0, start_x(i));
        storef32(c + 4, 10.0f);
        storef32(c + 8, 0.0f);
        storef32(c + kChildVel, start_vx(i));
        storef32(c + kChildVel + 4, 0.5f);
        storef32(c + kChildVel + 8, 0.02f);
        store16(c + kChildAge, 1);
        storef32(c + kChildSize, 1.0f);
    }
}

// The plain side's sparks: the i-th is the i-th of the guest group's chain.
void restart_plain(std::vector<HostParticle>& ps) {
    for (uint32_t i = 0; i < kSparks; ++i)
        ps[i] = {{start_x(i), 10.0f, 0.0f}, {start_vx(i), 0.5f, 0.02f}, 0, 0, 1, false, 0, 1.0f, 0, 0};
}

// The plain side of one group tick, every spark updated and stepped.
HOST_PARTNER void plain_tick(std::vector<HostParticle>& ps, const std::vector<uint32_t>& colours, float gr, float d,
                             float l, int32_t lim) {
    for (HostParticle& p : ps) {
        if (p.dead) continue;
        const int32_t a = p.age;
        p.size += gr;
        p.colour = colours[static_cast<uint32_t>(a)];
        for (float& v : p.vel) v *= d;
        p.vel[1] += l;
        if (a >= lim) {
            p.dead = true;
            continue;
        }
        host_step_particle(p);
    }
}

void plain_round(std::vector<HostParticle>& ps, const std::vector<uint32_t>& colours, float gr, float d, float l,
                 int32_t lim) {
    for (uint32_t t = 0; t < kTicksARound; ++t) plain_tick(ps, colours, gr, d, l, lim);
}

std::vector<uint32_t> colour_table() {
    std::vector<uint32_t> colours(16);
    for (uint32_t a = 0; a < 16; ++a) colours[a] = colour_of(a);
    return colours;
}

void BM_FxKitSparkTick_Guest(benchmark::State& state) {
    const GuestVa g = set_up_guest();
    // One round on both sides, compared bit for bit, first.
    std::vector<HostParticle> ps(kSparks);
    restart_plain(ps);
    plain_round(ps, colour_table(), kGrowthValue, kDampingValue, kLiftValue, 15);
    restart_guest(g);
    for (uint32_t t = 0; t < kTicksARound; ++t) bench_call(gva::UpdateEffectGroup, {g, 1});
    if (!bench_effect_group_matches(state, g, ps, [](uint32_t i) { return i; })) return;
    for (auto _ : state) {
        restart_guest(g);
        for (uint32_t t = 0; t < kTicksARound; ++t) bench_call(gva::UpdateEffectGroup, {g, 1});
    }
    state.SetItemsProcessed(state.iterations() * kSparks * kTicksARound);
}

void BM_FxKitSparkTick_Plain(benchmark::State& state) {
    std::vector<HostParticle> ps(kSparks);
    const std::vector<uint32_t> colours = colour_table();
    volatile float growth = kGrowthValue, damping = kDampingValue, lift = kLiftValue;
    volatile int32_t limit = 15;
    for (auto _ : state) {
        restart_plain(ps);
        plain_round(ps, colours, growth, damping, lift, limit);
        benchmark::DoNotOptimize(ps.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSparks * kTicksARound);
}
}  // namespace

BENCHMARK(BM_FxKitSparkTick_Guest);
BENCHMARK(BM_FxKitSparkTick_Plain);

BENCH_MAIN();
