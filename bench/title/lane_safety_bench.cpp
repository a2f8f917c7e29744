// The task decisions' lane safety grade (RateLaneSafety, called dozens of times per decision)
// through the dispatch table over a full opposing side of eleven players, some past the lane's
// end, some behind its start and the rest alongside it (kind 8 with every entry, so that all
// eleven are graded), against the plain C++ reference of the tests computing the same grade with
// the same square roots under the single precision control.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "bench/title/sqrt_fast_host.h"
#include "host/core/translated.h"
#include "tests/title/match/lane_safety_reference.h"
#include "title/match/decisions/decisions_a_names.h"
#include "title/match/player_record.h"

namespace {
using namespace player_record;
constexpr GuestVa kStackTop = 0x00300000;
constexpr GuestVa kSides = 0x00420000, kEntries = 0x00420100, kTarget = 0x00410000;
constexpr uint32_t kEntryBytes = 1208;
constexpr uint32_t kKind = 8, kSkipFirst = 0;
uint16_t g_seeds[kSqrtSeeds];
lane_reference::Player g_opponents[kSideSize];
lane_reference::Lane g_lane;
lane_reference::Constants g_constants;

GuestVa entry_at(uint32_t side, uint32_t i) { return kEntries + kEntryBytes * (kSideSize * side + i); }

// The constants, both sides' entry lists and the players, written at each start: another pair
// of the ratios program may have used the same guest memory.
void set_up_guest() {
    bench_guest_window();
    write_sqrt_seeds(g_seeds);
    const lane_reference::TitleValue shared[] = {
        {0x2311C8, 1.0f}, {0x2311DC, 2.0f},   {0x231354, 0.2f}, {0x23135C, -0.5f},
        {0x231290, 0.0625f}, {0x23128C, 12.0f}, {0x2323A4, 270.0f},
    };
    for (const auto& k : shared) storef32(k.va, k.value);
    for (const auto& k : lane_reference::kOwnConstants) storef32(k.va, k.value);
    for (uint32_t s = 0; s < 2; ++s) {
        const GuestVa side = kSides + 64 * s;
        storef32(side + 8, s == 0 ? 1.0 : -1.0);
        store32(side + 36, kSides + 64 * (1 - s));
        store32(side + 40, entry_at(s, 0));
        for (uint32_t i = 0; i < kSideSize; ++i) {
            store32(entry_at(s, i) + 0, kSideSize * s + i);
            store32(entry_at(s, i) + 4, 2);
            store32(entry_at(s, i) + 68, 1);
            store32(entry_at(s, i) + 1164, i + 1 < kSideSize ? entry_at(s, i + 1) : 0);
        }
    }
    g_lane.self = {-300.0f, 150.0f, 5.25f, {1, 0, 0}, false};
    g_lane.target[0] = 420.0f;
    g_lane.target[1] = 0.0f;
    g_lane.target[2] = -260.0f;
    g_lane.kind = kKind;
    g_lane.skip_first = kSkipFirst;
    g_lane.close = true;
    g_lane.opponents = g_opponents;
    g_lane.count = kSideSize;
    for (uint32_t i = 0; i < kSideSize; ++i) {
        const float angle = 0.61f * static_cast<float>(i);
        g_opponents[i] = {-700.0f + 150.0f * static_cast<float>(i), 420.0f - 95.0f * static_cast<float>(i),
                          2.0f + 0.5f * static_cast<float>(i % 5), {std::sin(angle), 0.0f, std::cos(angle)}, i % 4 == 3};
    }
    const lane_reference::Player* players[2 * kSideSize] = {};
    players[0] = &g_lane.self;
    for (uint32_t i = 0; i < kSideSize; ++i) players[kSideSize + i] = &g_opponents[i];
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        const GuestVa r = player_at(i);
        const lane_reference::Player* p = players[i];
        const float x = p ? p->x : 0.0f, z = p ? p->z : 0.0f;
        storef32(r + kPosX, x);
        storef32(r + kPosY, 0.0);
        storef32(r + kPosZ, z);
        storef32(r + kSpeed, p ? p->speed : 4.5f);
        for (uint32_t c = 0; c < 3; ++c) storef32(r + kDirH + 4 * c, p ? p->facing[c] : 0.0f);
        store32(r + kFlags, p && p->flag1 ? 1 : 0);
    }
    for (uint32_t c = 0; c < 3; ++c) storef32(kTarget + 4 * c, g_lane.target[c]);
    g_constants = lane_reference::constants_from([](uint32_t va) { return static_cast<float>(loadf32(va)); }, g_seeds,
                                                 0.0f);
    cpu.esp = kStackTop;
    cpu.x87_top = 0;
    cpu.x87_control = 0x007F;  // single precision, as the plain side computes
}

float guest_grade() {
    bench_call(gva::RateLaneSafety, {entry_at(0, 0), kSides, kTarget, kKind, kSkipFirst});
    const double v = st(0);
    fpop();
    return static_cast<float>(v);
}

HOST_PARTNER float host_grade(const lane_reference::Constants& c, const lane_reference::Lane& lane) {
    return lane_reference::rate_lane_safety<float>(c, lane);
}

void BM_RateLaneSafety_Guest(benchmark::State& state) {
    set_up_guest();
    const float guest = guest_grade(), host = host_grade(g_constants, g_lane);
    if (f32_bits(guest) != f32_bits(host)) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "guest %.9g differs from host %.9g", guest, host);
        state.SkipWithError(msg);
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(guest_grade());
}

void BM_RateLaneSafety_Host(benchmark::State& state) {
    set_up_guest();
    for (auto _ : state) {
        benchmark::DoNotOptimize(g_lane);
        benchmark::DoNotOptimize(host_grade(g_constants, g_lane));
    }
}
}  // namespace

BENCHMARK(BM_RateLaneSafety_Guest);
BENCHMARK(BM_RateLaneSafety_Host);
BENCH_MAIN();
