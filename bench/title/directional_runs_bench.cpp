// The move maker's directional runs (ProposeDirectionalRuns: 48 run candidates, each put to the
// pitch tests and, where it stays on the pitch, rated by the lane grade over a full opposing side
// of eleven players or the facing gate, the anchor's direction score and the level's offset)
// through the dispatch table with the real scorers, against the tests' plain C++ loop doing the
// same 48 rejections and ratings with the same square roots, sines and cosines under the double
// precision control. The match core's pitch tests and weighted pick are host stand-ins at their
// addresses (the pick answers the first slot), so the figure is the run maker's own.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "bench/title/sin_cos_host.h"
#include "bench/title/sqrt_fast_host.h"
#include "host/core/translated.h"
#include "tests/title/match/run_reference.h"
#include "title/flow/flow_block.h"
#include "title/match/decisions/decisions_a_names.h"
#include "title/match/motion/motion_names.h"
#include "title/match/player_record.h"

namespace {
using namespace player_record;
constexpr GuestVa kStackTop = 0x00300000;
constexpr GuestVa kSides = 0x00420000, kEntries = 0x00420100, kTable = 0x00410000;
constexpr uint32_t kEntryBytes = 1208;
using flow_block::kFrameRateScale;
using flow_block::kFrameStep;
using flow_block::kRefreshRate;
using flow_block::kSideMeter;
uint16_t g_seeds[kSqrtSeeds];
lane_reference::Constants g_lane_constants;
run_reference::Constants g_run_constants;
run_reference::Runner g_runner;
run_reference::RunSide g_side;
lane_reference::Player g_opponents[kSideSize];
run_reference::Slot g_slots[run_reference::kDirectionalSlots];

GuestVa entry_at(uint32_t side, uint32_t i) { return kEntries + kEntryBytes * (kSideSize * side + i); }

// Stand-ins that compute what the match core's routines compute, cdecl.
float arg_f(unsigned n) { return f32_from_bits(stack_arg32(n)); }
void classify_x_scaled() {
    const float x = loadf32(stack_arg32(0)) * arg_f(3);
    cpu.eax = x > arg_f(1) ? 1 : x < arg_f(2) ? 2 : 0;
    ret();
}
void is_z_outside() {
    const float z = loadf32(stack_arg32(0) + 8) * arg_f(3);
    cpu.eax = z > arg_f(2) || z < -arg_f(1) ? 1 : 0;
    ret();
}
void random_tree_pick() {
    cpu.eax = load32(0x33E37C);
    ret();
}
constexpr BenchSlot kStandIns[] = {{gva::ClassifyXScaled, classify_x_scaled},
                                   {gva::IsZOutside, is_z_outside},
                                   {gva::RandomTreePick, random_tree_pick}};

struct HostTrig {
    double cos(float a) const { return sin_cos_host::cos_fast(a); }
    double sin(float a) const { return sin_cos_host::sin_fast(a); }
};

// The constants, both sides' entry lists, the players, the table and the flow's words, written at
// each start: another pair of the ratios program may have used the same guest memory.
void set_up_guest() {
    bench_guest_window();
    write_sqrt_seeds(g_seeds);
    sin_cos_host::write_trig_constants();
    const lane_reference::TitleValue shared[] = {
        {0x2311DC, 2.0f},   {0x231354, 0.2f},  {0x231290, 0.0625f}, {0x23128C, 12.0f}, {0x2323A4, 270.0f},
        {0x231228, -1.0f},  {0x23256C, 0.19634954f}, {0x2322AC, 12.0f}, {0x2322BC, 20.0f}, {0x2325B0, 0.7f},
        {0x2313EC, 1.1f},   {0x231AD4, 20.0f}, {0x231210, 8.0f},    {0x231F74, 5.0f},  {0x23257C, 10.0f},
    };
    for (const auto& k : shared) storef32(k.va, k.value);
    for (const auto& k : lane_reference::kOwnConstants) storef32(k.va, k.value);
    store32(kRefreshRate, 60);
    storef32(kFrameStep, 1.0 / 60.0);
    storef32(kFrameRateScale, 1.0);
    storef32(kSideMeter, 75.0);
    storef32(kSideMeter + 4, 75.0);
    for (uint32_t s = 0; s < 2; ++s) {
        const GuestVa side = kSides + 64 * s;
        storef32(side + 8, s == 0 ? 1.0 : -1.0);
        store32(side + 32, 1);
        store32(side + 36, kSides + 64 * (1 - s));
        store32(side + 40, entry_at(s, 0));
        for (uint32_t i = 0; i < kSideSize; ++i) {
            store32(entry_at(s, i) + 0, kSideSize * s + i);
            store32(entry_at(s, i) + 4, 2);
            store32(entry_at(s, i) + 68, 1);
            store32(entry_at(s, i) + 1164, i + 1 < kSideSize ? entry_at(s, i + 1) : 0);
        }
    }
    // Side 0's first player near the far touch line, a few of his ring runs off the pitch; the
    // eleven opponents round him.
    g_runner = {{1650.0f, 0.0f, 200.0f}, 5.25f, {0.8f, 0.0f, 0.6f}, false, {1800.0f, 0.0f, 0.0f}, true};
    for (uint32_t i = 0; i < kSideSize; ++i) {
        const float angle = 0.61f * static_cast<float>(i);
        g_opponents[i] = {1100.0f + 60.0f * static_cast<float>(i), 500.0f - 90.0f * static_cast<float>(i),
                          2.0f + 0.5f * static_cast<float>(i % 5), {std::sin(angle), 0.0f, std::cos(angle)}, i % 4 == 3};
    }
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        const GuestVa r = player_at(i);
        const bool self = i == 0, opponent = i >= kSideSize;
        const lane_reference::Player* q = opponent ? &g_opponents[i - kSideSize] : nullptr;
        storef32(r + kPosX, self ? g_runner.pos[0] : q ? q->x : -1000.0f);
        storef32(r + kPosY, 0.0);
        storef32(r + kPosZ, self ? g_runner.pos[2] : q ? q->z : 0.0f);
        storef32(r + kSpeed, self ? g_runner.speed : q ? q->speed : 4.5f);
        for (uint32_t c = 0; c < 3; ++c) storef32(r + kDirH + 4 * c, self ? g_runner.facing[c] : q ? q->facing[c] : 0.0f);
        store32(r + kFlags, q && q->flag1 ? 1 : 0);
        store32(r + kSide, i < kSideSize ? 0 : 1);
    }
    for (uint32_t c = 0; c < 3; ++c) storef32(entry_at(0, 0) + 52 + 4 * c, g_runner.anchor[c]);
    for (uint32_t i = 0; i < 64; ++i) store32(kTable + 48 * i, i + 1);
    store32(0x33E37C, kTable);

    // Level 1 at 60 Hz: delay 8, hold 3, offsets -7.5 and -15.5.
    g_side = {1.0f, 8, 3, -7.5f, -15.5f, true, load32(0x389B14), load32(0x389B18), float(1.0 / 60.0), 1.0f};
    g_lane_constants = lane_reference::constants_from([](uint32_t va) { return static_cast<float>(loadf32(va)); },
                                                      g_seeds, g_side.frame_step);
    g_run_constants = run_reference::constants_from([](uint32_t va) { return static_cast<float>(loadf32(va)); });
    cpu.esp = kStackTop;
    cpu.x87_top = 0;
    cpu.x87_control = 0x027F;  // double precision, as the plain side computes
}

uint32_t guest_runs() { return bench_call(gva::ProposeDirectionalRuns, {entry_at(0, 0), kSides}); }

HOST_PARTNER void host_runs(const run_reference::Runner& runner, const run_reference::RunSide& side,
                             run_reference::Slot (&out)[run_reference::kDirectionalSlots]) {
    run_reference::Runs<double>{g_lane_constants, g_run_constants}.directional_runs(runner, side, g_opponents,
                                                                                     kSideSize, HostTrig{}, out);
}

void BM_DirectionalRuns_Guest(benchmark::State& state) {
    const BenchStandIn stand_ins(kStandIns);
    set_up_guest();
    guest_runs();
    host_runs(g_runner, g_side, g_slots);
    unsigned refused = 0;
    for (uint32_t i = 0; i < run_reference::kDirectionalSlots; ++i) {
        const GuestVa slot = kTable + 48 * i;
        const run_reference::Slot& w = g_slots[i];
        bool same = load32(slot + 4) == f32_bits(w.score);
        for (uint32_t c = 0; c < 3; ++c) same = same && load32(slot + 20 + 4 * c) == f32_bits(w.target[c]);
        if (!same) {
            char msg[96];
            std::snprintf(msg, sizeof msg, "slot %u: guest %.9g differs from host %.9g", i, loadf32(slot + 4), w.score);
            state.SkipWithError(msg);
            return;
        }
        refused += w.refused;
    }
    if (refused == 0 || refused > 16) {
        state.SkipWithError("the scene should refuse a few slots");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(guest_runs());
}

void BM_DirectionalRuns_Host(benchmark::State& state) {
    set_up_guest();
    for (auto _ : state) {
        benchmark::DoNotOptimize(g_runner);
        host_runs(g_runner, g_side, g_slots);
        benchmark::DoNotOptimize(g_slots);
    }
}
}  // namespace

BENCHMARK(BM_DirectionalRuns_Guest);
BENCHMARK(BM_DirectionalRuns_Host);
BENCH_MAIN();
