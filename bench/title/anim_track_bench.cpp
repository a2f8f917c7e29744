// AnimEvalTrack on rotation-and-position tracks (type 6) played forward with the key cache, as
// a match poses its players every frame: 22 players of 26 parts, each at its own time half a
// frame further on each frame (so every evaluation adds the new step records from its cache and
// interpolates to the next key), against plain C++ doing the same decoding on host floats under
// the double precision control, checked bit for bit over four frames first. The arc cosine and
// sine are host stand-ins on both sides: the benchmark measures the evaluation.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "bench/title/slerp_host.h"
#include "host/core/dispatch.h"
#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/animation/anim_records.h"

GUEST_EXTERN(ACosFast, 0x066F8C)
GUEST_EXTERN(SinFast, 0x068240)

namespace {
using namespace anim;
constexpr GuestVa kStackTop = 0x00300000, kBank = 0x00400000, kEntry = 0x00400100, kTracks = 0x00401000,
                  kKeys = 0x00410000, kParts = 0x00500000, kOut = 0x00600000;
constexpr int kPlayers = 22, kPartsPerModel = 26, kFrames = 240;
constexpr uint32_t kKeyBytes = 88 + 8 * (kFrames - 1);
constexpr float kTimeStep = 0.5f, kFractionThresholdValue = 1e-6f, kNearParallelValue = 0.9995f;

struct Track {
    float offset[7], scale[7], full[7];
    std::vector<uint8_t> steps;  // 8 bytes a record, byte 7 not read
};
Track track_of(int part) {
    Track t{};
    for (int c = 0; c < 7; ++c) {
        t.offset[c] = -0.004f * float(c + 1);
        t.scale[c] = 0.00003f * float(c + part % 5 + 1);
        t.full[c] = c < 4 ? (c == 3 ? 0.9f : 0.2f - 0.1f * float(c)) : float(part) - 3.0f * float(c);
    }
    for (int j = 0; j + 1 < kFrames; ++j)
        for (int c = 0; c < 8; ++c) t.steps.push_back(static_cast<uint8_t>((j * 29 + c * 53 + part * 7) % 256));
    return t;
}

void acos_stand_in() {
    fld(std::acos(double(loadf32(cpu.esp + 4))));
    ret();
}
void sin_stand_in() {
    fld(std::sin(double(loadf32(cpu.esp + 4))));
    ret();
}

float time_of(int player, int frame) {
    const float t = float(player) * 3.25f + kTimeStep * float(frame);
    return std::fmod(t, float(kFrames - 2));
}

// Every part's key caches empty.
void reset_caches() {
    for (int m = 0; m < kPlayers * kPartsPerModel; ++m) {
        const GuestVa r = kParts + kPartBytes * m;
        for (uint32_t slot = 0; slot < 2; ++slot) {
            store32(r + kPrCaches + kCacheBytes * slot + kKcAnim, 0xFFFFFFFFu);
            storef32(r + kPrCaches + kCacheBytes * slot + kKcFrame, -1.0f);
        }
    }
}

void set_up_guest() {
    static const bool done = [] {
        bench_guest_window();
        storef32(kUnit, 1.0f);
        storef32(kZero, 0.0f);
        storef32(kFractionThreshold, kFractionThresholdValue);
        storef32(kNearParallel, kNearParallelValue);
        // Animation 0 lives in slot 0 at index 0.
        store32(kRecords + kRecordName, 0);
        store16(kRecords + kRecordSlot, 0);
        store16(kRecords + kRecordIndex, 0);
        store32(kSlots + kSlotBank, kBank);
        store32(kBank + kBankEntries, kEntry);
        store32(kEntry + kEntryFrames, kFrames);
        store32(kEntry + kEntryTrackCount, kPartsPerModel);
        store32(kEntry + kEntryTracks, kTracks);
        for (int p = 0; p < kPartsPerModel; ++p) {
            const Track t = track_of(p);
            const GuestVa row = kTracks + kTrackBytes * p, keys = kKeys + kKeyBytes * p;
            store32(row + kTrackPart, p);
            store32(row + kTrackType, 6);
            store32(row + kTrackKeys, keys);
            for (int c = 0; c < 7; ++c) {
                storef32(keys + 8 * c, t.offset[c]);
                storef32(keys + 8 * c + 4, t.scale[c]);
                storef32(keys + 56 + 4 * c, t.full[c]);
            }
            std::memcpy(guest_memory_base + keys + 88, t.steps.data(), t.steps.size());
        }
        reset_caches();
        return true;
    }();
    (void)done;
    cpu.esp = kStackTop;
    cpu.x87_top = 0;
    cpu.x87_control = 0x027F;
}

void guest_frame(int frame) {
    for (int player = 0; player < kPlayers; ++player) {
        const uint32_t time = f32_bits(time_of(player, frame));
        for (int p = 0; p < kPartsPerModel; ++p) {
            const GuestVa r = kParts + kPartBytes * (player * kPartsPerModel + p);
            bench_call(gva::AnimEvalTrack, {r, 0, uint32_t(p), 0, time, kOut, kOut + 16});
        }
    }
}

// ---------------------------------------------------------------------------------------
struct Cache {
    float acc[7];
    int frame = -1;
};
struct HostModel {
    std::vector<Track> tracks;
    std::vector<Cache> caches;
    float rot[4], pos[3];
};
// A step record's byte of channel c dequantised, left in double as the title leaves it.
double step_of(const Track& t, int j, int c) { return double(t.steps[8 * j + c]) * t.scale[c] + t.offset[c]; }
double sin_double(float a) { return std::sin(double(a)); }

// The plain side: the same rebuild or continuation of the key cache and the same blend towards
// the next key, each step kept in double until it is stored, as under the title's double
// precision control.
HOST_PARTNER void host_eval(HostModel& h, int part, Cache& k, float time) {
    const Track& t = h.tracks[part];
    const int f = int(time);
    const float frac = time - float(f);
    if (k.frame < 0 || k.frame > f) {
        int sums[7] = {};
        for (int c = 0; c < 7; ++c) k.acc[c] = t.full[c];
        if (f >= 1) {
            for (int j = 0; j < f; ++j)
                for (int c = 0; c < 7; ++c) sums[c] += t.steps[8 * j + c];
            for (int c = 0; c < 7; ++c) {
                const float a = float(double(t.offset[c]) * float(f) + k.acc[c]);
                k.acc[c] = float(double(sums[c]) * t.scale[c] + a);
            }
        }
    } else {
        for (int j = k.frame; j < f; ++j)
            for (int c = 0; c < 7; ++c) k.acc[c] = float(step_of(t, j, c) + k.acc[c]);
    }
    k.frame = f;
    if (frac < kFractionThresholdValue) {
        for (int c = 0; c < 4; ++c) h.rot[c] = k.acc[c];
        for (int c = 0; c < 3; ++c) h.pos[c] = k.acc[4 + c];
        return;
    }
    float d[7], next[4];
    for (int c = 0; c < 7; ++c) d[c] = float(step_of(t, f, c));
    for (int c = 0; c < 4; ++c) next[c] = k.acc[c] + d[c];
    host_quat_slerp(k.acc, next, frac, kNearParallelValue, sin_double, h.rot);
    for (int c = 0; c < 3; ++c) h.pos[c] = float(double(frac) * d[4 + c] + k.acc[4 + c]);
}

HostModel host_model() {
    HostModel h;
    for (int p = 0; p < kPartsPerModel; ++p) h.tracks.push_back(track_of(p));
    h.caches.resize(kPlayers * kPartsPerModel);
    return h;
}

// Four frames on both sides, every part's rotation and position compared: the first rebuilds
// every cache, the others continue them.
bool same_frames(benchmark::State& state) {
    constexpr GuestVa kRot = kOut + 0x100, kPos = kOut + 0x110;
    HostModel h = host_model();
    for (int frame = 0; frame < 4; ++frame)
        for (int player = 0; player < kPlayers; ++player) {
            const float time = time_of(player, frame);
            for (int p = 0; p < kPartsPerModel; ++p) {
                const GuestVa r = kParts + kPartBytes * (player * kPartsPerModel + p);
                bench_call(gva::AnimEvalTrack, {r, 0, uint32_t(p), 0, f32_bits(time), kRot, kPos});
                host_eval(h, p, h.caches[player * kPartsPerModel + p], time);
                if (!bench_same_words(state, "rotation component", kRot, h.rot, 4) ||
                    !bench_same_words(state, "position component", kPos, h.pos, 3))
                    return false;
            }
        }
    return true;
}

void BM_AnimEvalTrackForward_Guest(benchmark::State& state) {
    const BenchStandIn acos_fake(gva::ACosFast, acos_stand_in), sin_fake(gva::SinFast, sin_stand_in);
    set_up_guest();
    if (!same_frames(state)) return;
    reset_caches();
    int frame = 0;
    for (auto _ : state) guest_frame(frame++);
    benchmark::DoNotOptimize(load32(kOut));
    state.SetItemsProcessed(state.iterations() * kPlayers * kPartsPerModel);
}
void BM_AnimEvalTrackForward_Host(benchmark::State& state) {
    HostModel h = host_model();
    int frame = 0;
    for (auto _ : state) {
        for (int player = 0; player < kPlayers; ++player) {
            const float time = time_of(player, frame);
            for (int p = 0; p < kPartsPerModel; ++p) host_eval(h, p, h.caches[player * kPartsPerModel + p], time);
        }
        ++frame;
        benchmark::DoNotOptimize(h.rot);
    }
    state.SetItemsProcessed(state.iterations() * kPlayers * kPartsPerModel);
}
}  // namespace

BENCHMARK(BM_AnimEvalTrackForward_Guest);
BENCHMARK(BM_AnimEvalTrackForward_Host);
BENCH_MAIN();
