// The restart's keep-away push, as the take handlers run it for every player of the side not
// taking: each of the 22 players nearer a free kick's spot than 300 on the ground moved out onto
// the circle along the ray from the spot (PushPlayerOutOfCircle through the dispatch table, on the
// title's vector difference, length with its table-driven square root, and scaled add), against
// plain C++ doing the same arithmetic under the double precision control. The players' node and
// model updates that follow a push are empty stand-ins on the guest side and empty calls on the
// plain side. No player stands on the spot, so the way out towards the pitch origin is not taken.
// Each pass starts from the same players.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "bench/title/sqrt_fast_host.h"
#include "host/core/translated.h"
#include "title/match/logic/logic_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/text/match_helpers_names.h"

namespace {
using namespace player_record;
constexpr GuestVa kStackTop = 0x00300000, kSpot = 0x00500000;
constexpr GuestVa kNearPoint = 0x231268;
constexpr float kSpotAt[3] = {200.0f, 0.0f, -150.0f}, kRadius = 300.0f;
uint16_t g_seeds[kSqrtSeeds];
float g_start[kPlayerCount][3];

void set_up_guest() {
    bench_guest_window();
    write_sqrt_seeds(g_seeds);
    storef32(kNearPoint, 1.0f);
    for (uint32_t c = 0; c < 3; ++c) storef32(kSpot + 4 * c, kSpotAt[c]);
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        const float s = static_cast<float>(i);
        g_start[i][0] = kSpotAt[0] - 420.0f + 39.5f * s;
        g_start[i][1] = (i % 3 == 0) ? 6.0f + s : 0.0f;
        g_start[i][2] = kSpotAt[2] + ((i % 2) ? 1.0f : -1.0f) * (15.0f + 11.25f * static_cast<float>(i % 9));
        store32(player_at(i) + kModel, 0x00510000 + 16 * i);
    }
    cpu.esp = kStackTop;
    cpu.x87_top = 0;
    cpu.x87_control = 0x027F;
}

void reset_guest() {
    for (uint32_t i = 0; i < kPlayerCount; ++i)
        for (uint32_t c = 0; c < 3; ++c) storef32(player_at(i) + kPosition + 4 * c, g_start[i][c]);
}

void guest_push() {
    for (uint32_t i = 0; i < kPlayerCount; ++i)
        bench_call(gva::PushPlayerOutOfCircle, {player_at(i), kSpot, f32_bits(kRadius)});
}

[[gnu::noipa]] void place_node(float (&)[3]) {}
[[gnu::noipa]] void run_model(uint32_t) {}

// The plain side, a player at a call: the ground difference's length by the same root, the gap
// over it, and the scaled add, each result kept in double until it is stored.
HOST_PARTNER void host_push_player(float (&p)[3], const float (&spot)[3], float radius, uint32_t i) {
    float d[3];
    for (uint32_t c = 0; c < 3; ++c) d[c] = p[c] - spot[c];
    d[1] = 0.0f;
    const float dot = static_cast<float>(double(d[0]) * d[0] + double(d[1]) * d[1] + double(d[2]) * d[2]);
    const float len = static_cast<float>(sqrt_fast_host(g_seeds, dot));
    if (!(len < radius)) return;
    const float gap = static_cast<float>(double(radius) - len);
    const float f = static_cast<float>(double(gap) / len);
    for (uint32_t c = 0; c < 3; ++c) p[c] = static_cast<float>(double(f) * d[c] + p[c]);
    place_node(p);
    run_model(i);
}

void host_push(float (&players)[kPlayerCount][3], const float (&spot)[3], float radius) {
    for (uint32_t i = 0; i < kPlayerCount; ++i) host_push_player(players[i], spot, radius, i);
}

void empty_stand_in() { ret(); }

void BM_PushOutOfCircle_Guest(benchmark::State& state) {
    const BenchStandIn node(gva::PlaceObjectNode, empty_stand_in), model(gva::RunObjectModel, empty_stand_in);
    set_up_guest();
    float host[kPlayerCount][3];
    std::memcpy(host, g_start, sizeof host);
    host_push(host, kSpotAt, kRadius);
    reset_guest();
    guest_push();
    uint32_t pushed = 0;
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        pushed += std::memcmp(host[i], g_start[i], sizeof host[i]) != 0;
        for (uint32_t c = 0; c < 3; ++c) {
            if (load32(player_at(i) + kPosition + 4 * c) == f32_bits(host[i][c])) continue;
            char msg[128];
            std::snprintf(msg, sizeof msg, "player %u component %u: guest %.9g differs from host %.9g", i, c,
                          guest_load<float>(player_at(i) + kPosition + 4 * c), host[i][c]);
            state.SkipWithError(msg);
            return;
        }
    }
    if (pushed == 0 || pushed == kPlayerCount) {
        state.SkipWithError("the scene pushes all players or none");
        return;
    }
    for (auto _ : state) {
        reset_guest();
        guest_push();
    }
    benchmark::DoNotOptimize(load32(player_at(3) + kPosition));
}

void BM_PushOutOfCircle_Host(benchmark::State& state) {
    set_up_guest();
    static float players[kPlayerCount][3];
    for (auto _ : state) {
        std::memcpy(players, g_start, sizeof players);
        benchmark::DoNotOptimize(players);
        host_push(players, kSpotAt, kRadius);
        benchmark::DoNotOptimize(players);
    }
}
}  // namespace

BENCHMARK(BM_PushOutOfCircle_Guest);
BENCHMARK(BM_PushOutOfCircle_Host);
BENCH_MAIN();
