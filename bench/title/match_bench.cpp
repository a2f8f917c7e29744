// The match code's per-frame player distance table through the dispatch table (its 231 lengths
// through the title's vector difference and length, the length's dot product and table-driven
// square root) against plain C++ computing the same 231 lengths with the same square root; and
// the ball's interception search over 200 steps of a flight that bounces twice, through the
// title's own ground contact and bounce, against plain C++ taking the same steps.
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
// -0.02, bouncing twice, tested below 85 against a player far off, so that all 200 steps of the
// look-ahead run and nothing is found. Each bounce goes through the title's ground contact: the
// moment of contact on the step's parabola, the bounce (the vertical speed damped, the horizontal
// speed slowed by whether the ball's lowest point slides, the rolling spin), the rest of the step.
namespace intercept {
constexpr GuestVa kRunner = 0x00500000, kPos = 0x00500400, kTime = 0x00500410;
constexpr float kRadius = 4.0f, kGravity = -0.02f, kStep = 1.0f;
constexpr float kSpeed = 1.0f, kLookAhead = 200.0f, kHeight = 85.0f, kMargin = 10.0f, kReach = 12.0f;
constexpr float kStart[3] = {0.0f, 40.0f, 0.0f}, kVelocity[3] = {1.5f, 0.0f, 0.5f}, kRunnerAt[3] = {5000.0f, 0.0f, 0.0f};
// The bounce's factors: the vertical speed's, and the horizontal speed's for a sliding lowest
// point, for one that does not slide after a step on the ground, and after a step in the air;
// the lowest point's speed below which it does not slide.
constexpr float kBounceY = -0.8f, kSlide = 0.9f, kResting = 0.7f, kAir = 0.95f, kSlideTolerance = 0.1f;

using Vec = float[3];
float f32(double v) { return static_cast<float>(v); }
// a x b, each component a difference of two products in double, stored as a float.
void cross(Vec& out, const Vec& a, const Vec& b) {
    const float x = f32(double(a[1]) * b[2] - double(a[2]) * b[1]), y = f32(double(a[2]) * b[0] - double(a[0]) * b[2]),
                z = f32(double(a[0]) * b[1] - double(a[1]) * b[0]);
    out[0] = x, out[1] = y, out[2] = z;
}
bool near_zero(float v) { return -double(kSlideTolerance) <= v && v <= double(kSlideTolerance); }

// The ball's words the ground contact reads and writes: velocity, spin and whether the last step
// ended lying on the ground.
struct Ball {
    Vec vel, spin;
    int32_t lying;
};
// The bounce at the moment of contact (the ball's lowest point at (0, -R, 0) from its centre).
void bounce(Ball& b) {
    const Vec low = {0.0f, f32(-double(kRadius)), 0.0f};
    b.vel[1] = f32(double(b.vel[1]) * kBounceY);
    Vec along = {b.vel[0], 0.0f, b.vel[2]}, slip;
    cross(slip, b.spin, low);
    for (uint32_t c = 0; c < 3; ++c) slip[c] = f32(double(slip[c]) + along[c]);
    const float factor = near_zero(slip[0]) && near_zero(slip[1]) && near_zero(slip[2]) ? (b.lying == 1 ? kResting : kAir) : kSlide;
    for (const uint32_t c : {0u, 2u}) along[c] = b.vel[c] = f32(double(b.vel[c]) * factor);
    cross(b.spin, along, low);
    const float k = f32(1.0 / (double(kRadius) * kRadius));
    for (uint32_t c = 0; c < 3; ++c) b.spin[c] = f32(double(k) * b.spin[c]);
}
// A step from prev to next that came down to the radius: out is where it ends after the bounce at
// its moment of contact t, the rest of the step flown with the new velocity and the ball kept
// from sinking below the ground.
bool ground_contact(Vec& out, const Vec& next, const Vec& prev, Ball& b, double gv, double gp,
                    const uint16_t (&seeds)[kSqrtSeeds]) {
    if (!(next[1] < prev[1] && next[1] <= kRadius)) {
        b.lying = 0;
        return false;
    }
    const float h = f32(double(prev[1]) - kRadius);
    const float disc = f32(double(b.vel[1]) * b.vel[1] - gp * 4.0 * h);
    const float t = f32((-1.0 * b.vel[1] - sqrt_fast_host(seeds, disc)) / (gp * 2.0));
    const Vec at = {f32(double(t) * b.vel[0] + prev[0]), kRadius, f32(double(t) * b.vel[2] + prev[2])};
    b.vel[1] = f32(gv * t + b.vel[1]);
    const float u = f32(1.0 - t);
    bounce(b);
    out[0] = f32(double(u) * b.vel[0] + at[0]);
    out[1] = f32(gp * u * u + (double(u) * b.vel[1] + at[1]));
    out[2] = f32(double(u) * b.vel[2] + at[2]);
    b.vel[1] = f32(gv * u + b.vel[1]);
    b.lying = out[1] < kRadius ? 1 : 0;
    if (b.lying) out[1] = kRadius, b.vel[1] = 0.0f;
    return true;
}

void set_up() {
    set_up_guest();
    static const bool done = [] {
        storef32(0x2311C8, 1.0);
        storef32(0x2311DC, 2.0);
        storef32(0x231228, -1.0);
        storef32(0x231280, kRadius);  // the ball's radius, also the contact's discriminant factor 4
        storef32(0x23120C, 0.5);
        storef32(0x232078, kBounceY);
        storef32(0x231F9C, kSlide);
        storef32(0x232094, kResting);
        storef32(0x232090, kAir);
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
    store32(match_block::kGroundContact, 0);
    for (uint32_t c = 0; c < 3; ++c) {
        storef32(match_block::kVec0 + 4 * c, kStart[c]);
        storef32(match_block::kVec9 + 4 * c, kVelocity[c]);
        storef32(match_block::kVec4 + 4 * c, 0.0);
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
    float pos[3] = {kStart[0], kStart[1], kStart[2]};
    Ball ball = {{kVelocity[0], kVelocity[1], kVelocity[2]}, {0.0f, 0.0f, 0.0f}, 0};
    float(&vel)[3] = ball.vel;
    float n = 0.0f, time = 0.0f;
    const float fc4 = 0.0f, limit = static_cast<float>(double(n) + kLookAhead);
    while (n < limit) {
        n = static_cast<float>(double(n) + 1.0);
        const float prev[3] = {pos[0], pos[1], pos[2]};
        pos[0] = static_cast<float>(double(pos[0]) + vel[0]);
        pos[1] = static_cast<float>((double(vel[1]) + gp) + pos[1]);
        pos[2] = static_cast<float>(double(pos[2]) + vel[2]);
        float out[3];
        if (ground_contact(out, pos, prev, ball, gv, gp, seeds))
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
