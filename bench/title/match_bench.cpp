// The match code's per-frame player distance table through the dispatch table (its 231 lengths
// through the title's vector difference and length, the length's dot product and table-driven
// square root) against plain C++ computing the same 231 lengths with the same square root.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "bench/title/sqrt_fast_host.h"
#include "host/core/translated.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"

namespace {
using namespace player_record;
constexpr GuestVa kStackTop = 0x00300000;
uint16_t g_seeds[kSqrtSeeds];
float g_positions[kPlayerCount][3];

// The players spread over the pitch, a few off the ground; written to the records once.
void set_up_guest() {
    static const bool done = [] {
        bench_guest_window();
        write_sqrt_seeds(g_seeds);
        for (uint32_t i = 0; i < kPlayerCount; ++i) {
            g_positions[i][0] = -1650.0f + 157.3f * static_cast<float>(i);
            g_positions[i][1] = static_cast<float>(i % 5) * 6.5f;
            g_positions[i][2] = 930.0f - 86.25f * static_cast<float>(i * 7 % kPlayerCount);
            for (uint32_t c = 0; c < 3; ++c) storef32(player_at(i) + kPosition + 4 * c, g_positions[i][c]);
            storef32(player_at(i) + kPosition + 12, 1.0);
        }
        return true;
    }();
    (void)done;
    cpu.esp = kStackTop;
    cpu.x87_top = 0;
    cpu.x87_control = 0x027F;
}

// The plain C++ side: each difference rounded to floats, its dot product (x x + y y) + z z in
// double stored as a float, the same seed-and-refinement root stored as a float.
[[gnu::noipa]] void host_distance_table(const float (&pos)[kPlayerCount][3], float (&table)[kPlayerCount][kPlayerCount]) {
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        table[i][i] = 0.0f;
        for (uint32_t j = i + 1; j < kPlayerCount; ++j) {
            float d[3];
            for (uint32_t c = 0; c < 3; ++c) d[c] = static_cast<float>(double(pos[i][c]) - pos[j][c]);
            const float dot = static_cast<float>(double(d[0]) * d[0] + double(d[1]) * d[1] + double(d[2]) * d[2]);
            table[i][j] = table[j][i] = static_cast<float>(sqrt_fast_host(g_seeds, dot));
        }
    }
}

void BM_PlayerDistances_Guest(benchmark::State& state) {
    set_up_guest();
    float host[kPlayerCount][kPlayerCount];
    host_distance_table(g_positions, host);
    bench_call(gva::BuildPlayerDistanceTable, {});
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        for (uint32_t j = 0; j < kPlayerCount; ++j) {
            if (load32(distance_at(i, j)) == f32_bits(host[i][j])) continue;
            char msg[96];
            std::snprintf(msg, sizeof msg, "(%u, %u): guest %.9g differs from host %.9g", i, j,
                          guest_load<float>(distance_at(i, j)), host[i][j]);
            state.SkipWithError(msg);
            return;
        }
    }
    for (auto _ : state) bench_call(gva::BuildPlayerDistanceTable, {});
    benchmark::DoNotOptimize(load32(distance_at(3, 7)));
}

void BM_PlayerDistances_Host(benchmark::State& state) {
    set_up_guest();
    static float table[kPlayerCount][kPlayerCount];
    for (auto _ : state) {
        benchmark::DoNotOptimize(g_positions);
        host_distance_table(g_positions, table);
        benchmark::DoNotOptimize(table);
    }
}
}  // namespace

BENCHMARK(BM_PlayerDistances_Guest);
BENCHMARK(BM_PlayerDistances_Host);
BENCH_MAIN();
