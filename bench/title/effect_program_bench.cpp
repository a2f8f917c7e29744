// One tick of a 1,000-particle effect group whose kind runs a typical six-command program through
// KindProgram (gravity, drag, growth, a colour, an animated frame, death below the ground) at
// every tick, with each particle then stepped, against plain C++ doing the same work on an array
// of the same particles. Runs for every particle of every file-loaded effect every tick.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "bench/title/effect_group_bench.h"
#include "bench/title/effect_step_host.h"
#include "host/core/translated.h"
#include "title/effects/effects_names.h"

using namespace effects;

namespace {
constexpr GuestVa kStackTop = 0x00300000, kData = 0x00500000, kDef = 0x00510000, kKinds = 0x00510100;
constexpr uint32_t kParticles = 1000;
constexpr uint32_t kGrowCase = 0x077AF9;

// Command bytes of the program, each with its operands from +16.
struct Cmd {
    uint32_t op;
    std::vector<uint32_t> words;  // from +16
};
std::vector<Cmd> program() {
    std::vector<Cmd> p = {
    {0xA00, {f32_bits(0.0f), f32_bits(-0.01f), f32_bits(0.0f)}},   // gravity
    {0x1000, {f32_bits(0.995f)}},                                   // drag
    {0xB10, {f32_bits(0.002f)}},                                    // growth (through the case table)
    {0xB0F, {0x80FF8040}},                                          // colour
    {0x1101, std::vector<uint32_t>(20, 0)},                          // 4 frames of 8 ticks (set below)
    {0xD03, {}},                                                    // below the ground
    };
    p[4].words[1] = 4;  // +20 frames
    p[4].words[2] = 8;  // +24 ticks a frame; the records from +32
    return p;
}
const std::vector<Cmd> kProgram = program();
constexpr size_t kFrameCommand = 4;
constexpr uint32_t kFrameRecordBytes = 16;
// Where the set-up put the frame command's records, which a particle's frame word points at.
GuestVa g_frame_records = 0;

// The group, its def and kind table, the program in a data block, the pool; kind 0 runs
// KindProgram. Built afresh for every run, as other effect benchmarks of the same program use the
// same pools.
GuestVa set_up_guest() {
    bench_guest_window();
    storef32(0x2311D8, 0.0f);
    store32(kSizeAgeCases, kGrowCase);
    // The block: one entry whose program is the six commands.
    const GuestVa entry = kData + kDataOffsets + 2;
    store16(kData + kDataEntries, 1);
    store16(kData + kDataOffsets, (entry - (kData + kDataOffsets)) / 2);
    const GuestVa table = entry + kEntryHead;
    GuestVa at = table + 2 * static_cast<GuestVa>(kProgram.size());
    for (size_t j = 0; j < kProgram.size(); ++j) {
        store16(table + 2 * static_cast<GuestVa>(j), (at - (table + 2 * static_cast<GuestVa>(j))) / 2);
        store32(at, kProgram[j].op);
        if (j == kFrameCommand) g_frame_records = at + 32;
        for (size_t w = 0; w < kProgram[j].words.size(); ++w) store32(at + 16 + 4 * static_cast<GuestVa>(w), kProgram[j].words[w]);
        at += 16 + 4 * static_cast<GuestVa>(kProgram[j].words.size());
    }
    store16(kKinds + kKindCount, static_cast<uint16_t>(kProgram.size()));
    store16(kKinds + kKindLifetime, 0xFFFF);
    store16(kKinds + kKindPeriod, 1);
    store32(kKinds + kKindProgram, table);
    store32(kDef + kDefKinds, kKinds);
    store32(kDef + kDefData, kData);
    store32(kDefaultKindFuncs + kKindFuncYoung, gva::KindProgram);
    store32(kDefaultKindFuncs + kKindFuncOld, gva::KindProgram);
    const GuestVa tmpl = 0x00520000;
    const GuestVa g = bench_effect_group(kStackTop, kDef, 0, tmpl);
    for (uint32_t i = 0; i < kParticles; ++i) {
        storef32(tmpl + 0, 0.1f * (i % 37));
        storef32(tmpl + 4, 1.0e6f);
        storef32(tmpl + 8, -0.2f * (i % 11));
        storef32(tmpl + kChildVel, 0.01f * (i % 7));
        storef32(tmpl + kChildVel + 4, 0.5f);
        storef32(tmpl + kChildVel + 8, 0.02f);
        storef32(tmpl + kChildSize, 1.0f);
        bench_call(gva::TakePoolObject, {tmpl, 0});
    }
    cpu.esp = kStackTop;
    return g;
}

std::vector<HostParticle> plain_particles() {
    std::vector<HostParticle> ps(kParticles);
    for (uint32_t i = 0; i < kParticles; ++i)
        ps[i] = {{0.1f * (i % 37), 1.0e6f, -0.2f * (i % 11)}, {0.01f * (i % 7), 0.5f, 0.02f}, 0, 0, 0, false, 0, 1, 0, 0};
    return ps;
}

HOST_PARTNER void plain_tick(std::vector<HostParticle>& ps, float g, float d, float gr, uint32_t c, int32_t f,
                             int32_t t) {
    for (HostParticle& p : ps) {
        if (p.dead) continue;
        p.vel[1] += g;
        for (float& v : p.vel) v *= d;
        p.size += gr;
        p.colour = c;
        p.frame = static_cast<uint32_t>((p.age / t) % f);
        if (p.pos[1] < 0) {
            p.dead = true;
            continue;
        }
        host_step_particle(p);
    }
}

void BM_EffectProgramTick_Guest(benchmark::State& state) {
    const GuestVa g = set_up_guest();
    // Ten ticks on both sides, compared bit for bit, first; the group's chain holds the particles
    // last taken first.
    std::vector<HostParticle> ps = plain_particles();
    for (int t = 0; t < 10; ++t) {
        plain_tick(ps, -0.01f, 0.995f, 0.002f, 0x80FF8040, 4, 8);
        bench_call(gva::UpdateEffectGroup, {g, 1});
    }
    // The title keeps the address of the frame's record where the plain side keeps its number.
    for (HostParticle& p : ps) p.frame = g_frame_records + kFrameRecordBytes * p.frame;
    if (!bench_effect_group_matches(state, g, ps, [](uint32_t i) { return kParticles - 1 - i; })) return;
    for (auto _ : state) bench_call(gva::UpdateEffectGroup, {g, 1});
    state.SetItemsProcessed(state.iterations() * kParticles);
}

void BM_EffectProgramTick_Plain(benchmark::State& state) {
    std::vector<HostParticle> ps = plain_particles();
    volatile float gravity = -0.01f, drag = 0.995f, growth = 0.002f;
    volatile uint32_t colour = 0x80FF8040, frames = 4, ticks = 8;
    for (auto _ : state) {
        plain_tick(ps, gravity, drag, growth, colour, static_cast<int32_t>(frames), static_cast<int32_t>(ticks));
        benchmark::DoNotOptimize(ps.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
}  // namespace

BENCHMARK(BM_EffectProgramTick_Guest);
BENCHMARK(BM_EffectProgramTick_Plain);

BENCH_MAIN();
