// The match state's question of every player of both sides, "on this side and without the ball",
// asked as the match logic asks it (IsSidePlayerWithoutBall through the dispatch table, which asks
// IsBallOwner, GetBallOwner and GetPlayerSide in turn) and gathered into one mask a side, against
// a plain C++ function asking the same of one player, called as often. A routine made only of
// calls: what it costs is the calls' cost.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "host/core/translated.h"
#include "title/match/player_record.h"
#include "title/match/state/match_block.h"
#include "title/match/state/state_names.h"

namespace {
using namespace player_record;
constexpr GuestVa kStackTop = 0x00300000;
constexpr uint32_t kOwner = 15;

struct HostPlayer {
    int32_t index, side;
};
HostPlayer g_players[kPlayerCount];
// The ball owner's index, read by every plain call as the guest reads the owner's word.
int32_t g_owner;

// The records' indices and sides, and the ball owner, written at each start: another pair of the
// ratios program may have used the same guest memory.
void set_up_guest() {
    bench_guest_window();
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        g_players[i] = {static_cast<int32_t>(i), i < kSideSize ? 0 : 1};
        store32(player_at(i) + kOwnIndex, i);
        store32(player_at(i) + kSide, static_cast<uint32_t>(g_players[i].side));
    }
    store32(match_block::kBallOwner, kOwner);
    g_owner = kOwner;
    cpu.esp = kStackTop;
}

void guest_masks(uint32_t (&masks)[2]) {
    for (uint32_t side = 0; side < 2; ++side) {
        uint32_t m = 0;
        for (uint32_t i = 0; i < kPlayerCount; ++i)
            m |= bench_call(gva::IsSidePlayerWithoutBall, player_at(i), side) << i;
        masks[side] = m;
    }
}

HOST_PARTNER uint32_t host_is_side_player_without_ball(const HostPlayer& player, int32_t side) {
    return player.index != g_owner && player.side == side ? 1u : 0u;
}

void host_masks(const HostPlayer (&players)[kPlayerCount], uint32_t (&masks)[2]) {
    for (int32_t side = 0; side < 2; ++side) {
        uint32_t m = 0;
        for (uint32_t i = 0; i < kPlayerCount; ++i) m |= host_is_side_player_without_ball(players[i], side) << i;
        masks[side] = m;
    }
}

void BM_SidePlayersWithoutBall_Guest(benchmark::State& state) {
    set_up_guest();
    uint32_t guest[2], host[2];
    guest_masks(guest);
    host_masks(g_players, host);
    for (uint32_t side = 0; side < 2; ++side) {
        if (guest[side] == host[side]) continue;
        char msg[96];
        std::snprintf(msg, sizeof msg, "side %u: guest mask %06x differs from host %06x", side, guest[side], host[side]);
        state.SkipWithError(msg);
        return;
    }
    for (auto _ : state) {
        guest_masks(guest);
        benchmark::DoNotOptimize(guest);
    }
}

void BM_SidePlayersWithoutBall_Host(benchmark::State& state) {
    set_up_guest();
    uint32_t masks[2];
    for (auto _ : state) {
        benchmark::DoNotOptimize(g_players);
        host_masks(g_players, masks);
        benchmark::DoNotOptimize(masks);
    }
}
}  // namespace

BENCHMARK(BM_SidePlayersWithoutBall_Guest);
BENCHMARK(BM_SidePlayersWithoutBall_Host);
BENCH_MAIN();
