// The nearest opponent and the nearest team-mate of every one of the 22 players, by the frame's
// distance table, as the match logic looks them up (NearestOpponent and NearestTeamMate through
// the dispatch table, each taking the 11 records through GetPlayer and comparing on the x87
// stack), against plain C++ doing the same strict-less search over the same table. The lowest
// index wins a tie on both sides, and the table has ties.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "host/core/translated.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"

namespace {
using namespace player_record;
constexpr GuestVa kStackTop = 0x00300000;
constexpr float kSearchLimit = 10000.0f;

struct HostPlayers {
    int32_t side[kPlayerCount];
    float distance[kPlayerCount][kPlayerCount];
};
HostPlayers g_players;

float distance_of(uint32_t i, uint32_t j) {
    if (i == j) return 0.0f;
    const uint32_t a = i < j ? i : j, b = i < j ? j : i;
    return 12.5f * static_cast<float>((a * 7 + b * 13) % 29) + 0.25f * static_cast<float>(b - a);
}

// The records' indices and sides and the distance table, written at each start: another pair of
// the ratios program may have used the same guest memory.
void set_up_guest() {
    bench_guest_window();
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        g_players.side[i] = i < kSideSize ? 0 : 1;
        store32(player_at(i) + kOwnIndex, i);
        store32(player_at(i) + kSide, static_cast<uint32_t>(g_players.side[i]));
        for (uint32_t j = 0; j < kPlayerCount; ++j) {
            g_players.distance[i][j] = distance_of(i, j);
            storef32(kDistances + kDistanceRowBytes * i + 4 * j, g_players.distance[i][j]);
        }
    }
    cpu.esp = kStackTop;
    cpu.x87_top = 0;
}

// Per player the index of the nearest opponent and of the nearest team-mate, -1 for none.
struct Nearest {
    int32_t opponent[kPlayerCount], mate[kPlayerCount];
};

int32_t index_of(GuestVa record) { return record == 0 ? -1 : static_cast<int32_t>(load32(record + kOwnIndex)); }

void guest_nearest(Nearest& n) {
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        n.opponent[i] = index_of(bench_call(gva::NearestOpponent, {player_at(i)}));
        n.mate[i] = index_of(bench_call(gva::NearestTeamMate, {player_at(i)}));
    }
}

int32_t host_search(const HostPlayers& p, uint32_t from, uint32_t first, bool skip_self) {
    float best = kSearchLimit;
    int32_t result = -1;
    for (uint32_t i = first; i <= first + 10; ++i) {
        if (skip_self && i == from) continue;
        const float d = p.distance[from][i];
        if (d < best) {
            best = d;
            result = static_cast<int32_t>(i);
        }
    }
    return result;
}

HOST_PARTNER int32_t host_nearest_opponent(const HostPlayers& p, uint32_t from) {
    return host_search(p, from, p.side[from] == 0 ? kSideSize : 0, false);
}
HOST_PARTNER int32_t host_nearest_team_mate(const HostPlayers& p, uint32_t from) {
    return host_search(p, from, static_cast<uint32_t>(p.side[from]) * kSideSize, true);
}

void host_nearest(const HostPlayers& p, Nearest& n) {
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        n.opponent[i] = host_nearest_opponent(p, i);
        n.mate[i] = host_nearest_team_mate(p, i);
    }
}

void BM_NearestPlayers_Guest(benchmark::State& state) {
    set_up_guest();
    Nearest guest{}, host{};
    guest_nearest(guest);
    host_nearest(g_players, host);
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        if (guest.opponent[i] == host.opponent[i] && guest.mate[i] == host.mate[i]) continue;
        char msg[128];
        std::snprintf(msg, sizeof msg, "player %u: guest opponent %d, mate %d; host %d, %d", i, guest.opponent[i],
                      guest.mate[i], host.opponent[i], host.mate[i]);
        state.SkipWithError(msg);
        return;
    }
    for (auto _ : state) {
        guest_nearest(guest);
        benchmark::DoNotOptimize(guest);
    }
}

void BM_NearestPlayers_Host(benchmark::State& state) {
    set_up_guest();
    Nearest n{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(g_players);
        host_nearest(g_players, n);
        benchmark::DoNotOptimize(n);
    }
}
}  // namespace

BENCHMARK(BM_NearestPlayers_Guest);
BENCHMARK(BM_NearestPlayers_Host);
BENCH_MAIN();
