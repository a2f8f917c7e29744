// The ticks of a group of 1,000 children of the trail cascade set (half its still sprites, half
// its fliers), each running its real step routine through the group tick (the still sprite's
// colour and chance, here always answering no, and age limit; the flier's colour, shrink, drag and
// age limit) and then stepped, against plain C++ doing the same work on an array of the same
// children. A child lives 20 ticks: each round runs ages 1 to 19 and then starts the children over
// (both sides alike).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "bench/title/effect_group_bench.h"
#include "bench/title/effect_step_host.h"
#include "host/core/translated.h"
#include "title/effects/effects_names.h"

GUEST_EXTERN(FxChanceLookStart_126F56, 0x126F56)
GUEST_EXTERN(FxChanceColourStep_126F90, 0x126F90)
GUEST_EXTERN(FxDriftLookStart_126FE3, 0x126FE3)
GUEST_EXTERN(FxDriftChanceStep_127021, 0x127021)
GUEST_EXTERN(FxFlightStart_12706A, 0x12706A)
GUEST_EXTERN(FxShrinkColourStep_127152, 0x127152)

using namespace effects;

namespace {
constexpr GuestVa kStackTop = 0x00300000, kDesc = 0x00510000, kKinds = 0x00510100, kTemplate = 0x00520000;
constexpr GuestVa kStillColours = 0x23D430, kFlierColours = 0x23D4A8, kShrink = 0x23EF88, kDrag = 0x231F8C;
constexpr uint32_t kChildren = 1000, kTicksARound = 19;
constexpr float kShrinkValue = 0.0002f, kDragValue = 0.97f;

uint32_t colour_of(uint32_t table, uint32_t age) { return 0xFF000000u | (table * 0x010101u) | age; }
float start_x(uint32_t i) { return 0.1f * static_cast<float>(i % 37); }
float start_vx(uint32_t i) { return 0.01f * static_cast<float>(i % 7); }

// The chance, scripted: every draw answers no, so the population stays as it is.
void chance_never() {
    cpu.eax = 0;
    ret();
}

// The group (inactive, so no group routine runs) with the set's kind table, and its children;
// built afresh for every run, as other effect benchmarks of the same program use the same pools.
GuestVa set_up_guest() {
    bench_guest_window();
    for (uint32_t a = 0; a <= 20; ++a) {
        store32(kStillColours + 4 * a, colour_of(1, a));
        store32(kFlierColours + 4 * a, colour_of(2, a));
    }
    storef32(kShrink, kShrinkValue);
    storef32(kDrag, kDragValue);
    store32(kDesc + kDescRoutine, 0);
    store32(kDesc + kDescKindFuncs, kKinds);
    const GuestVa kinds[3][2] = {{gva::FxChanceLookStart_126F56, gva::FxChanceColourStep_126F90},
                                 {gva::FxDriftLookStart_126FE3, gva::FxDriftChanceStep_127021},
                                 {gva::FxFlightStart_12706A, gva::FxShrinkColourStep_127152}};
    for (uint32_t k = 0; k < 3; ++k) {
        store32(kKinds + kKindFuncBytes * k + kKindFuncYoung, kinds[k][0]);
        store32(kKinds + kKindFuncBytes * k + kKindFuncOld, kinds[k][1]);
    }
    const GuestVa g = bench_effect_group(kStackTop, kDesc, kFlagDesc | kFlagOwnPos, kTemplate);
    for (uint32_t i = 0; i < kChildren; ++i) bench_call(gva::TakePoolObject, {kTemplate, i % 2 == 0 ? 0u : 2u});
    cpu.esp = kStackTop;
    return g;
}

// Every child back at age 1 with its start position, velocity and size.
void restart_guest(GuestVa g) {
    uint32_t i = 0;
    for (GuestVa c = load32(g + kGroupFirst); c != 0; c = load32(c + kChildNext), ++i) {
        storef32(c + 0, start_x(i));
        storef32(c + 4, 10.0f);
        storef32(c + 8, 0.0f);
        const bool flier = load8(c + kChildKind) == 2;
        storef32(c + kChildVel, flier ? start_vx(i) : 0.0f);
        storef32(c + kChildVel + 4, flier ? 0.5f : 0.0f);
        storef32(c + kChildVel + 8, flier ? 0.02f : 0.0f);
        store16(c + kChildAge, 1);
        storef32(c + kChildSize, 0.005f);
    }
}

// The plain side's children: the i-th is the i-th of the guest group's chain, which holds the
// children last taken first.
void restart_plain(std::vector<HostParticle>& ps, std::vector<uint8_t>& kinds) {
    for (uint32_t i = 0; i < kChildren; ++i) {
        kinds[i] = (kChildren - 1 - i) % 2 == 0 ? 0 : 2;
        const bool f = kinds[i] == 2;
        ps[i] = {{start_x(i), 10.0f, 0.0f}, {f ? start_vx(i) : 0.0f, f ? 0.5f : 0.0f, f ? 0.02f : 0.0f},
                 0, 0, 1, false, 0, 0.005f, 0, 0};
    }
}

struct PlainTables {
    std::vector<uint32_t> still = std::vector<uint32_t>(21), flier = std::vector<uint32_t>(21);
    PlainTables() {
        for (uint32_t a = 0; a <= 20; ++a) {
            still[a] = colour_of(1, a);
            flier[a] = colour_of(2, a);
        }
    }
};

// The plain side of one group tick, every child updated by its kind and stepped.
HOST_PARTNER void plain_tick(std::vector<HostParticle>& ps, const std::vector<uint8_t>& kinds, const PlainTables& tables,
                             float s, float d, int32_t lim, const volatile uint32_t& chance) {
    for (uint32_t i = 0; i < kChildren; ++i) {
        HostParticle& p = ps[i];
        if (p.dead) continue;
        const int32_t a = p.age;
        if (kinds[i] == 0) {
            p.colour = tables.still[static_cast<uint32_t>(a)];
            benchmark::DoNotOptimize(chance);
        } else {
            p.colour = tables.flier[static_cast<uint32_t>(a)];
            p.size -= s;
            for (float& v : p.vel) v *= d;
        }
        if (a >= lim) {
            p.dead = true;
            continue;
        }
        host_step_particle(p);
    }
}

void plain_round(std::vector<HostParticle>& ps, const std::vector<uint8_t>& kinds, const PlainTables& tables,
                 float s, float d, int32_t lim, const volatile uint32_t& chance) {
    for (uint32_t t = 0; t < kTicksARound; ++t) plain_tick(ps, kinds, tables, s, d, lim, chance);
}

void BM_FxRingCascadeTick_Guest(benchmark::State& state) {
    const BenchStandIn chance(gva::ChancePercent, chance_never);
    const GuestVa g = set_up_guest();
    // One round on both sides, compared bit for bit, first.
    std::vector<HostParticle> ps(kChildren);
    std::vector<uint8_t> kinds(kChildren);
    const volatile uint32_t no = 0;
    restart_plain(ps, kinds);
    plain_round(ps, kinds, PlainTables(), kShrinkValue, kDragValue, 20, no);
    restart_guest(g);
    for (uint32_t t = 0; t < kTicksARound; ++t) bench_call(gva::UpdateEffectGroup, {g, 1});
    if (!bench_effect_group_matches(state, g, ps, [](uint32_t i) { return i; })) return;
    for (auto _ : state) {
        restart_guest(g);
        for (uint32_t t = 0; t < kTicksARound; ++t) bench_call(gva::UpdateEffectGroup, {g, 1});
    }
    state.SetItemsProcessed(state.iterations() * kChildren * kTicksARound);
}

void BM_FxRingCascadeTick_Plain(benchmark::State& state) {
    std::vector<HostParticle> ps(kChildren);
    std::vector<uint8_t> kinds(kChildren);
    const PlainTables tables;
    volatile float shrink = kShrinkValue, drag = kDragValue;
    volatile int32_t limit = 20;
    volatile uint32_t chance = 0;
    for (auto _ : state) {
        restart_plain(ps, kinds);
        plain_round(ps, kinds, tables, shrink, drag, limit, chance);
        benchmark::DoNotOptimize(ps.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kChildren * kTicksARound);
}
}  // namespace

BENCHMARK(BM_FxRingCascadeTick_Guest);
BENCHMARK(BM_FxRingCascadeTick_Plain);

BENCH_MAIN();
