// The match logic's body step for the 22 players (the frame's motion with gravity, friction and
// the pitch clamp, the turn towards the heading, the facing vector) through the dispatch table,
// on the title's table-driven square root, fast sine and cosine and angle wrap, against plain C++
// doing the same arithmetic under the double precision control. Each pass starts from the same
// players: the guest side writes their records again, the host side copies its array.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "bench/title/sin_cos_host.h"
#include "bench/title/sqrt_fast_host.h"
#include "host/core/translated.h"
#include "title/match/logic/logic_names.h"
#include "title/match/player_record.h"

namespace {
using namespace player_record;
constexpr GuestVa kStackTop = 0x00300000;
constexpr GuestVa kFrameStepVa = 0x29425C, kBallOwnerVa = 0x33F010;
// The one player index that turns at kOwnerRate (0.3); host_turn_body_to_heading gives the others
// kTurnRate (0.16). The guest reads its copy from kBallOwnerVa.
constexpr uint32_t kOwner = 4;
constexpr float kFrameStep = 1.0f / 60.0f, kGravity = -981.0f, kHalf = 0.5f, kFloor = 0.5f, kTurnRate = 0.16f,
                kOwnerRate = 0.3f, kPi = float(sin_cos_host::kPi), kTwoPi = float(2 * sin_cos_host::kPi);
// A player at or past one of these and still moving outwards is put 10 units beyond it: x = 1790
// becomes 1800, z = 1070 becomes 1080.
constexpr float kLimitX = 1790.0f, kLimitZ = 1070.0f;
constexpr uint32_t kFriction = 504, kOwnerRateField = 508, kBody = 304;
// Filled by set_up_guest and read by sqrt_fast_host, so the host benchmark needs the guest set-up
// too.
uint16_t g_seeds[kSqrtSeeds];

// One player's state as both sides keep it.
struct Body {
    float pos[3], prev[3], vel[3], friction, body, heading, facing[3], facing_prev[3];
    uint32_t mode, flags2;
};
Body g_start[kPlayerCount];

// The moduli spread the players over the branches of the step. Of 22 players, 3, 10 and 17 have
// mode 1 and skip the pitch clamp; 5, 11 and 17 carry flag 0x8 and keep their facing; multiples of
// 5 start with heading equal to body and do not turn. Player 9 starts at z = 1092 moving outwards
// by 2.2, so its step ends on the clamp at 1080.
Body start_body(uint32_t i) {
    const float s = static_cast<float>(i);
    Body b{};
    b.pos[0] = -1700.0f + 160.0f * s;
    b.pos[1] = (i % 4 == 0) ? 12.0f + s : 0.0f;
    b.pos[2] = (i % 2 ? 1065.0f : -900.0f) + 3.0f * s;
    b.vel[0] = 2.5f - 0.37f * s;
    b.vel[1] = (i % 4 == 0) ? 3.0f : 0.0f;
    b.vel[2] = (i % 3 == 0 ? 1.75f : -0.9f) + 0.05f * s;
    b.friction = (i % 3 == 1) ? 0.12f + 0.01f * s : 0.0f;
    b.body = -2.9f + 0.27f * s;
    b.heading = (i % 5 == 0) ? b.body : 2.8f - 0.31f * s;
    b.facing[0] = 1.0f;
    b.mode = (i % 7 == 3) ? 1 : 4;
    b.flags2 = (i % 6 == 5) ? 0x8 : 0;
    return b;
}

// The previous position and previous facing are left out: the step overwrites them without reading
// them.
void write_record(GuestVa r, const Body& b) {
    for (uint32_t c = 0; c < 3; ++c) {
        storef32(r + kPosition + 4 * c, b.pos[c]);
        storef32(r + kStep + 4 * c, b.vel[c]);
        storef32(r + kDirH + 4 * c, b.facing[c]);
    }
    storef32(r + kFriction, b.friction);
    storef32(r + kBody, b.body);
    storef32(r + kHeading, b.heading);
    storef32(r + kOwnerRateField, kOwnerRate);
    store32(r + kMode, b.mode);
    store32(r + kFlags2, b.flags2);
}

// The lambda runs once per program and must map the window before its first store. The registers
// after it are set again on every call, so each benchmark starts from the same stack and x87
// state.
void set_up_guest() {
    static const bool done = [] {
        bench_guest_window();
        write_sqrt_seeds(g_seeds);
        sin_cos_host::write_trig_constants();
        const struct {
            GuestVa va;
            float v;
        } constants[] = {{0x231F94, kGravity}, {0x23120C, kHalf},      {0x231268, kFloor},
                         {0x2320BC, -kLimitX}, {0x231FFC, kLimitX},    {0x232124, -kLimitZ},
                         {0x232098, kLimitZ},  {0x232368, 1.2f},       {0x2311D8, 0.0f}};
        for (const auto& k : constants) storef32(k.va, k.v);
        storef32(kFrameStepVa, kFrameStep);
        store32(kBallOwnerVa, kOwner);
        for (uint32_t i = 0; i < kPlayerCount; ++i) {
            // Stored once, since write_record does not touch the index between passes.
            store32(player_at(i) + kOwnIndex, i);
            g_start[i] = start_body(i);
        }
        return true;
    }();
    (void)done;
    cpu.esp = kStackTop;
    cpu.x87_top = 0;
    // 0x027F selects 53-bit precision, rounding to nearest and masked exceptions, which is why the
    // host side computes in double.
    cpu.x87_control = 0x027F;
}

// Brings an angle into [-kPi, kPi], one turn a pass, rounding to float after each as a stored
// value would be. Meant for finite angles a few turns out at most.
float wrap(float v) {
    while (v > kPi) v = float(double(v) - kTwoPi);
    while (v < -kPi) v = float(double(kTwoPi) + v);
    return v;
}

// The plain C++ side, a function for each of the three routines: the same steps, each result kept
// in double until the routine stores it.
HOST_PARTNER void host_integrate_motion(Body& b) {
    std::memcpy(b.prev, b.pos, sizeof b.pos);
    b.pos[0] = float(double(b.pos[0]) + b.vel[0]);
    // Velocity is in units a frame, so it is added to the position as it is, while gravity takes
    // the frame time twice: -981 / 60 = -16.35, then / 60 = -0.2725 a frame. The position gets
    // half of that, so player 4 goes from y = 16 with velocity 3 to 18.86375 with 2.7275.
    const float a = float(double(kFrameStep) * kGravity);
    b.pos[1] = float(double(kFrameStep) * a * kHalf + b.vel[1] + b.pos[1]);
    b.pos[2] = float(double(b.pos[2]) + b.vel[2]);
    const float a2 = float(double(kFrameStep) * kGravity);
    b.vel[1] = float(double(kFrameStep) * a2 + b.vel[1]);
    // A standing player sinks to -0.13625 above and is put back on the ground here; one moving
    // upwards is left alone.
    if (b.pos[1] < 0.0f && b.vel[1] <= 0.0f) b.pos[1] = b.vel[1] = 0.0f;
    if (b.friction != 0.0f) {
        const float s = float(sqrt_fast_host(g_seeds, float(double(b.vel[0]) * b.vel[0] + double(b.vel[2]) * b.vel[2])));
        // Clearing the friction as well makes later steps skip the square root. Speeds below 0.5
        // never reach the division by s.
        if (s < kFloor || b.friction > s) {
            b.vel[0] = b.vel[2] = b.friction = 0.0f;
        } else {
            // Takes friction off the speed and keeps the direction: player 1 has speed 2.293 and
            // friction 0.13, so x goes from 2.13 to about 2.009.
            b.vel[0] = float(b.vel[0] - double(b.friction) * b.vel[0] / s);
            b.vel[2] = float(b.vel[2] - double(b.friction) * b.vel[2] / s);
        }
    }
    if (b.mode != 1) {
        // The sign test lets a player beyond the line walk back in without being snapped outwards
        // again.
        if (b.vel[2] < 0.0f && b.pos[2] <= -kLimitZ) b.pos[2] = -1080.0f;
        if (b.vel[2] > 0.0f && b.pos[2] >= kLimitZ) b.pos[2] = 1080.0f;
        if (b.vel[0] < 0.0f && b.pos[0] <= -kLimitX) b.pos[0] = -1800.0f;
        if (b.vel[0] > 0.0f && b.pos[0] >= kLimitX) b.pos[0] = 1800.0f;
    }
}
HOST_PARTNER void host_turn_body_to_heading(Body& b, uint32_t i) {
    const float d = float(double(b.heading) - b.body);
    if (d != 0.0f) {
        // Wrapping the difference makes the turn go the short way round. Player 1 has body -2.63
        // and heading 2.49: 5.12 wraps to -1.163, and 0.16 of that turns the body to about -2.816.
        const float w = wrap(d);
        const float turn = float(double(i == kOwner ? kOwnerRate : kTurnRate) * w);
        b.body = wrap(float(double(b.body) + turn));
    }
}
// Angle 0 faces along +z, with sine on x and cosine on z. It reads the body angle, so it has to
// follow the turn.
HOST_PARTNER void host_update_facing_vector(Body& b) {
    if ((b.flags2 & 0x8) == 0) {
        std::memcpy(b.facing_prev, b.facing, sizeof b.facing);
        b.facing[0] = float(sin_cos_host::sin_fast(b.body));
        b.facing[1] = 0.0f;
        b.facing[2] = float(sin_cos_host::cos_fast(b.body));
    }
}

void host_body_step(Body (&players)[kPlayerCount]) {
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        host_integrate_motion(players[i]);
        host_turn_body_to_heading(players[i], i);
        host_update_facing_vector(players[i]);
    }
}

void reset_records() {
    for (uint32_t i = 0; i < kPlayerCount; ++i) write_record(player_at(i), g_start[i]);
}

void guest_body_step() {
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        bench_call(gva::IntegratePlayerMotion, {player_at(i)});
        bench_call(gva::TurnPlayerBodyToHeading, {player_at(i)});
        bench_call(gva::UpdatePlayerFacingVector, {player_at(i)});
    }
}

// Compares bits, so 0 and -0 count as different. True stops the caller's || chain at the first
// mismatch.
bool differs(benchmark::State& state, const char* what, uint32_t i, float guest, float host) {
    if (f32_bits(guest) == f32_bits(host)) return false;
    char msg[128];
    std::snprintf(msg, sizeof msg, "player %u %s: guest %.9g differs from host %.9g", i, what, guest, host);
    state.SkipWithError(msg);
    return true;
}

void BM_BodyStep_Guest(benchmark::State& state) {
    set_up_guest();
    Body host[kPlayerCount];
    // g_start is filled by set_up_guest, so the copy must come after it. Both sides then take one
    // step from it, checked before timing.
    std::memcpy(host, g_start, sizeof host);
    host_body_step(host);
    reset_records();
    guest_body_step();
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        const GuestVa r = player_at(i);
        for (uint32_t c = 0; c < 3; ++c) {
            if (differs(state, "position", i, guest_load<float>(r + kPosition + 4 * c), host[i].pos[c]) ||
                differs(state, "velocity", i, guest_load<float>(r + kStep + 4 * c), host[i].vel[c]) ||
                differs(state, "facing", i, guest_load<float>(r + kDirH + 4 * c), host[i].facing[c]))
                return;
        }
        if (differs(state, "body angle", i, guest_load<float>(r + kBody), host[i].body) ||
            differs(state, "friction", i, guest_load<float>(r + kFriction), host[i].friction))
            return;
    }
    for (auto _ : state) {
        // Starting over keeps each pass on the same branches; the record writes are part of the
        // measured time, as the array copy is on the host side.
        reset_records();
        guest_body_step();
    }
    benchmark::DoNotOptimize(load32(player_at(7) + kBody));
}

void BM_BodyStep_Host(benchmark::State& state) {
    set_up_guest();
    static Body players[kPlayerCount];
    for (auto _ : state) {
        std::memcpy(players, g_start, sizeof players);
        // Makes the compiler treat the copied players as unknown, so the step cannot be worked out
        // ahead of the loop.
        benchmark::DoNotOptimize(players);
        host_body_step(players);
        benchmark::DoNotOptimize(players);
    }
}
}  // namespace

BENCHMARK(BM_BodyStep_Guest);
BENCHMARK(BM_BodyStep_Host);
BENCH_MAIN();
