// The match code's per-frame player distance table through the dispatch table (its 231 lengths
// through the title's vector difference and length, the length's dot product and table-driven
// square root) against plain C++ computing the same 231 lengths with the same square root; and
// the ball's interception search over 200 steps of a flight that bounces twice, against plain C++
// taking the same steps.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "bench/title/sqrt_fast_host.h"
#include "host/core/translated.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/match_block.h"
#include "title/match/state/state_names.h"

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
HOST_PARTNER void host_distance_table(const float (&pos)[kPlayerCount][3], float (&table)[kPlayerCount][kPlayerCount]) {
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

// The interception search: a ball dropped from 40 high moving (1.5, 0, 0.5) a step under gravity
// -0.02, bouncing at steps 60 and about 156, tested below 85 against a player far off, so that all
// 200 steps of the look-ahead run and nothing is found.
namespace intercept {
constexpr GuestVa kRunner = 0x00500000, kPos = 0x00500400, kTime = 0x00500410;
constexpr float kRadius = 4.0f, kGravity = -0.02f, kBounce = -0.8f, kStep = 1.0f;
constexpr float kSpeed = 1.0f, kLookAhead = 200.0f, kHeight = 85.0f, kMargin = 10.0f, kReach = 12.0f;
constexpr float kStart[3] = {0.0f, 40.0f, 0.0f}, kVelocity[3] = {1.5f, 0.0f, 0.5f}, kRunnerAt[3] = {5000.0f, 0.0f, 0.0f};

// The bounce rule both sides use: a step that went down to the radius ends on the ground with its
// vertical speed reversed and scaled.
bool ground_contact(float (&out)[3], const float (&next)[3], const float (&prev)[3], float& vy) {
    if (!(next[1] < prev[1] && next[1] <= kRadius)) return false;
    out[0] = next[0];
    out[1] = kRadius;
    out[2] = next[2];
    vy = kBounce * vy;
    return true;
}
// ...as the guest routine (out, next, prev, flag) -> eax.
void ground_contact_guest() {
    float out[3], next[3], prev[3];
    for (uint32_t c = 0; c < 3; ++c) {
        next[c] = guest_load<float>(stack_arg32(1) + 4 * c);
        prev[c] = guest_load<float>(stack_arg32(2) + 4 * c);
    }
    float vy = guest_load<float>(match_block::kVec9 + 4);
    const bool hit = ground_contact(out, next, prev, vy);
    store32(match_block::kGroundContact, hit ? 1 : 0);
    if (hit) {
        for (uint32_t c = 0; c < 3; ++c) guest_store<float>(stack_arg32(0) + 4 * c, out[c]);
        guest_store<float>(match_block::kVec9 + 4, vy);
    }
    cpu.eax = hit ? 1 : 0;
    ret();
}

void set_up() {
    set_up_guest();
    static const bool done = [] {
        storef32(0x2311C8, 1.0);
        storef32(0x231228, -1.0);
        storef32(0x23202C, kGravity);
        storef32(0x232080, 600.0);
        storef32(0x23207C, kReach);
        storef32(0x29425C, kStep);  // the frame step
        return true;
    }();
    (void)done;
    for (uint32_t c = 0; c < 3; ++c) storef32(kRunner + kPosition + 4 * c, kRunnerAt[c]);
}
// The ball as each run finds it: free play, nothing planned.
void place_ball() {
    store32(match_block::kMatchPhase, 2);
    store32(match_block::kBallMode, 0);
    store32(match_block::kBallFlags, 0);
    storef32(match_block::kStepsSinceAction, 0.0);
    storef32(match_block::kPlannedSteps, 0.0);
    for (uint32_t c = 0; c < 3; ++c) {
        storef32(match_block::kVec0 + 4 * c, kStart[c]);
        storef32(match_block::kVec9 + 4 * c, kVelocity[c]);
    }
}
double guest_search() {
    const uint32_t top = cpu.x87_top;
    bench_call(gva::PredictBallInterception, {kRunner, f32_bits(kSpeed), f32_bits(kLookAhead), f32_bits(kHeight), kPos,
                                              kTime, f32_bits(kMargin)});
    const double r = cpu.x87_regs[cpu.x87_top];
    cpu.x87_top = top;
    return r;
}

struct Result {
    float pos[3];
    float time;
    double steps;
};
// The plain C++ side: the same steps with the x87's double arithmetic and single stores.
HOST_PARTNER Result host_search(const uint16_t (&seeds)[kSqrtSeeds]) {
    const double gv = (double(kStep) * kGravity) * kStep, gp = gv * 0.5;
    float pos[3] = {kStart[0], kStart[1], kStart[2]}, vel[3] = {kVelocity[0], kVelocity[1], kVelocity[2]};
    float n = 0.0f, time = 0.0f;
    const float fc4 = 0.0f, limit = static_cast<float>(double(n) + kLookAhead);
    while (n < limit) {
        n = static_cast<float>(double(n) + 1.0);
        const float prev[3] = {pos[0], pos[1], pos[2]};
        pos[0] = static_cast<float>(double(pos[0]) + vel[0]);
        pos[1] = static_cast<float>((double(vel[1]) + gp) + pos[1]);
        pos[2] = static_cast<float>(double(pos[2]) + vel[2]);
        float out[3];
        if (ground_contact(out, pos, prev, vel[1]))
            for (uint32_t c = 0; c < 3; ++c) pos[c] = out[c];
        else
            vel[1] = static_cast<float>(gv + vel[1]);
        if (pos[1] > kHeight) continue;
        const float d[3] = {static_cast<float>(double(pos[0]) - kRunnerAt[0]), 0.0f,
                            static_cast<float>(double(pos[2]) - kRunnerAt[2])};
        const float dot = static_cast<float>(double(d[0]) * d[0] + double(d[1]) * d[1] + double(d[2]) * d[2]);
        const float dist = static_cast<float>(sqrt_fast_host(seeds, dot));
        time = static_cast<float>(double(dist) / kSpeed);
        if ((double(n) - fc4) - kMargin > time) return {{pos[0], pos[1], pos[2]}, time, double(n) - fc4};
        if (dist < kReach) return {{pos[0], pos[1], pos[2]}, time, double(n) - fc4};
    }
    return {{pos[0], pos[1], pos[2]}, f32_from_bits(0xBF800000), -1.0};
}
}  // namespace intercept

void BM_PredictBallInterception_Guest(benchmark::State& state) {
    const BenchStandIn ground(gva::ResolveBallGroundContact, intercept::ground_contact_guest);
    intercept::set_up();
    intercept::place_ball();
    const double r = intercept::guest_search();
    const intercept::Result host = intercept::host_search(g_seeds);
    bool same = r == host.steps && load32(intercept::kTime) == f32_bits(host.time);
    for (uint32_t c = 0; c < 3; ++c) same &= load32(intercept::kPos + 4 * c) == f32_bits(host.pos[c]);
    if (!same) {
        char msg[160];
        std::snprintf(msg, sizeof msg, "guest %g (%.9g, %.9g, %.9g) differs from host %g (%.9g, %.9g, %.9g)", r,
                      guest_load<float>(intercept::kPos), guest_load<float>(intercept::kPos + 4),
                      guest_load<float>(intercept::kPos + 8), host.steps, host.pos[0], host.pos[1], host.pos[2]);
        state.SkipWithError(msg);
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(intercept::guest_search());
}

void BM_PredictBallInterception_Host(benchmark::State& state) {
    intercept::set_up();
    for (auto _ : state) benchmark::DoNotOptimize(intercept::host_search(g_seeds));
}
}  // namespace

BENCHMARK(BM_PlayerDistances_Guest);
BENCHMARK(BM_PlayerDistances_Host);
BENCHMARK(BM_PredictBallInterception_Guest);
BENCHMARK(BM_PredictBallInterception_Host);
BENCH_MAIN();
