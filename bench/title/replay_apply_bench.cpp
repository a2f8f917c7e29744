// ReplayApplyFrame showing one moment between two recorded frames: the scene node and 23 poses
// (22 players and the extra player), each 21 part rotations blended by the animation code's
// quaternion blend and normalised and 21 positions blended into the model's skeleton keys, and
// each node matrix blended; against plain C++ making the same blends on host floats. The engine's
// node, matrix and skeleton calls are empty stand-ins on both sides (they are timed elsewhere),
// and the arc cosine, sine and inverse square root are the host's.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "host/core/dispatch.h"
#include "host/core/translated.h"
#include "title/state/replay_names.h"

GUEST_EXTERN(ACosFast, 0x066F8C)
GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(InvSqrtFast, 0x066F20)
GUEST_EXTERN(GetPlayer, 0x08AEC0)
GUEST_EXTERN(GetExtraPlayer, 0x12ECAF)
GUEST_EXTERN(GetMatchSceneNode, 0x08F3BB)
GUEST_EXTERN(SyncAllSidePositions, 0x159575)
GUEST_EXTERN(GetPartMatrixPos, 0x0E07F0)
GUEST_EXTERN(EngMatrixOrthoNormalize, 0x1A45A2)
GUEST_EXTERN(EngMatrixMarkChanged, 0x1A44E8)
GUEST_EXTERN(EngNodeMarkDirty, 0x1AEDED)
GUEST_EXTERN(EngSkeletonUpdateMatrices, 0x19F71B)

namespace {
using namespace guest::replay;
constexpr GuestVa kStackTop = 0x00300000, kRecords = 0x00400000, kBuffer = 0x01000000;
constexpr GuestVa kZero = 0x2311D8, kUnit = 0x2311C8, kNearParallel = 0x2311E8;
constexpr uint32_t kEntities = 23, kRecordBytes = 224, kNodeBytes = 96, kModelBytes = 256;
constexpr uint32_t kPartRecordBytes = 120, kKeyBytes = 60, kSkKeys = 92;
// One entity's blocks lie back to back; with 21 parts this is 224 + 96 + 256 + 2520 + 92 + 1260 =
// 4448 bytes. The address functions below add up the same sizes in the same order.
constexpr uint32_t kEntityBytes = kRecordBytes + kNodeBytes + kModelBytes + kPartRecordBytes * kParts +
                                  kSkKeys + kKeyBytes * kParts;
constexpr float kBlendValue = 0.4f;

GuestVa record_of(uint32_t e) { return kRecords + kEntityBytes * e; }
GuestVa node_of(uint32_t e) { return record_of(e) + kRecordBytes; }
GuestVa model_of(uint32_t e) { return node_of(e) + kNodeBytes; }
GuestVa parts_of(uint32_t e) { return model_of(e) + kModelBytes; }
GuestVa skeleton_of(uint32_t e) { return parts_of(e) + kPartRecordBytes * kParts; }
// The slot after the last entity's, so the scene node overlaps none of them.
GuestVa scene_node() { return record_of(kEntities); }

// A recorded pose of its own for each entity and frame: rows, positions and rotations (x/w ...).
float recorded(uint32_t frame, uint32_t e, uint32_t k) {
    // Values run from -0.40 to 0.56 in steps of 0.01: entity 0's first number is -0.40 in frame 0
    // and 37 steps higher, -0.03, in frame 1.
    return 0.01f * static_cast<float>((frame * 37 + e * 11 + k * 5) % 97) - 0.4f;
}

void stand_in_result(double v) {
    fld(v);
    ret();
}
void empty() { ret(); }
// The fast functions in double, the players, the scene node, and the routines the frame calls
// that the figure leaves out, inert.
constexpr BenchSlot kStandIns[] = {
    {gva::ACosFast, [] { stand_in_result(std::acos(double(loadf32(cpu.esp + 4)))); }},
    {gva::SinFast, [] { stand_in_result(std::sin(double(loadf32(cpu.esp + 4)))); }},
    {gva::InvSqrtFast, [] { stand_in_result(1.0 / std::sqrt(double(loadf32(cpu.esp + 4)))); }},
    {gva::GetPlayer, [] {
         cpu.eax = record_of(stack_arg32(0));
         ret();
     }},
    {gva::GetExtraPlayer, [] {
         // The extra player is the entity after the players, the last of indices 0 to 22.
         cpu.eax = record_of(kPlayers);
         ret();
     }},
    {gva::GetMatchSceneNode, [] {
         cpu.eax = scene_node();
         ret();
     }},
    {gva::SyncAllSidePositions, empty},
    {gva::GetPartMatrixPos, empty},
    {gva::EngMatrixOrthoNormalize, empty},
    {gva::EngMatrixMarkChanged, empty},
    {gva::EngNodeMarkDirty, empty},
    {gva::EngSkeletonUpdateMatrices, empty},
};

void set_up_guest() {
    static const bool done = [] {
        bench_guest_window();
        storef32(kZero, 0.0f);
        storef32(kUnit, 1.0f);
        storef32(kNearParallel, 0.9995f);
        store32(kBufferWord, kBuffer);
        store32(kState + kMode, 0);
        store32(kState + kFrameA, 0);
        store32(kState + kFrameB, 1);
        storef32(kState + kBlend, kBlendValue);
        for (uint32_t e = 0; e < kEntities; ++e) {
            store32(record_of(e), e);
            store32(record_of(e) + 4, node_of(e));
            store32(record_of(e) + 148, model_of(e));
            store32(model_of(e) + 4, kParts);
            store32(model_of(e) + 8, skeleton_of(e));
            store32(model_of(e) + 12, parts_of(e));
            store32(skeleton_of(e) + 4, kParts);
            store32(skeleton_of(e) + 60, kKeyBytes);
            for (uint32_t j = 0; j < kParts; ++j) store32(parts_of(e) + kPartRecordBytes * j + 44, j);
            for (uint32_t n = 0; n < 2; ++n)
                for (uint32_t k = 0; k < 149; ++k)
                    storef32(kBuffer + n * kFrameBytes + kPoseBytes * e + 4 * k, recorded(n, e, k));
        }
        return true;
    }();
    (void)done;
    cpu.esp = kStackTop;
    cpu.x87_top = 0;
    cpu.x87_control = 0x027F;
}

// ---------------------------------------------------------------------------------------
// The same blends on host floats.
struct Pose {
    // 16 + 63 + 63 + 7 = 149 floats are filled from recorded; the last three are not. The field
    // order has to match the guest pose, since both are written as a flat run of floats.
    float rows[16], positions[kParts][3], rotations[kParts][3], root[7], unused[3];
};
struct Key {
    float rotation[4], position[3];
};
struct Host {
    Pose frames[2][kEntities];
    float scene_frames[2][16];
    float scene[16], nodes[kEntities][16];
    Key keys[kEntities][kParts];
    float vec208[kPlayers][3];
};

inline float lerp(float a, float b, float f) { return (b - a) * f + a; }

void row_blend(const float* a, const float* b, float* d, float f) {
    // row counts bytes, so row / 4 is the index of a row's first float: 12, 8, 4, 0. The fourth
    // float of a row is left as it was.
    for (int row = 48; row >= 0; row -= 16)
        for (int c = 0; c < 3; ++c) d[row / 4 + c] = lerp(a[row / 4 + c], b[row / 4 + c], f);
}

void slerp_normalise(const float* a, const float* b, float t, float* out) {
    float c = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    float b2[4] = {b[0], b[1], b[2], b[3]};
    // A quaternion and its negative are the same rotation, so a negative dot product flips b to
    // blend the shorter way round.
    if (c < 0) {
        c = -c;
        for (float& v : b2) v = -v;
    }
    float k0 = 1.0f - t, k1 = t;
    // Near-parallel rotations keep the linear weights, as the sine to divide by goes towards zero.
    // Otherwise, for example, c = 0.5 and t = 0.4 give omega 1.0472 and weights of about 0.679 and
    // 0.470.
    if (c < 0.9995f) {
        const float omega = float(std::acos(double(c)));
        const float s = 1.0f / float(std::sin(double(omega)));
        k0 = float(std::sin(double((1.0f - t) * omega))) * s;
        k1 = float(std::sin(double(t * omega))) * s;
    }
    for (int i = 0; i < 4; ++i) out[i] = k0 * a[i] + k1 * b2[i];
    const float r = float(1.0 / std::sqrt(double(out[0] * out[0] + out[1] * out[1] + out[2] * out[2] + out[3] * out[3])));
    for (int i = 0; i < 4; ++i) out[i] *= r;
}

void host_apply(Host& h, float blend) {
    // Keeps the part after the point: 0.4 stays 0.4, and 2.75 would give 0.75.
    const float f = blend - float(int(blend));
    row_blend(h.scene_frames[0], h.scene_frames[1], h.scene, f);
    for (uint32_t e = 0; e < kEntities; ++e) {
        const Pose &a = h.frames[0][e], &b = h.frames[1][e];
        for (uint32_t j = 0; j < kParts; ++j) {
            // A rotation is stored as three floats with w taken as 1, so qa and qb are in general
            // longer than 1; slerp_normalise scales the blend to unit length at its end.
            const float qa[4] = {a.rotations[j][0], a.rotations[j][1], a.rotations[j][2], 1.0f};
            const float qb[4] = {b.rotations[j][0], b.rotations[j][1], b.rotations[j][2], 1.0f};
            Key& k = h.keys[e][j];
            slerp_normalise(qa, qb, f, k.rotation);
            for (int c = 0; c < 3; ++c) k.position[c] = lerp(a.positions[j][c], b.positions[j][c], f);
        }
        row_blend(a.rows, b.rows, h.nodes[e], f);
        // Must follow the row blend, which has just written elements 12 to 14; the extra player
        // has no entry in vec208.
        if (e < kPlayers)
            for (int c = 0; c < 3; ++c) h.vec208[e][c] = h.nodes[e][12 + c];
    }
}

void BM_ReplayApplyFrame_Guest(benchmark::State& state) {
    const BenchStandIn stand_ins(kStandIns);
    set_up_guest();
    for (auto _ : state) bench_call(gva::ReplayApplyFrame, {});
    benchmark::DoNotOptimize(load32(skeleton_of(3) + kSkKeys + 8));
    state.SetItemsProcessed(state.iterations() * kEntities);
}

void BM_ReplayApplyFrame_Host(benchmark::State& state) {
    static Host h{};
    for (uint32_t n = 0; n < 2; ++n)
        for (uint32_t e = 0; e < kEntities; ++e) {
            float* p = reinterpret_cast<float*>(&h.frames[n][e]);
            for (uint32_t k = 0; k < 149; ++k) p[k] = recorded(n, e, k);
        }
    float blend = kBlendValue;
    for (auto _ : state) {
        // The blend value is made unknown to the compiler on each pass, and the keys count as read
        // afterwards, so the blends are neither worked out once nor dropped.
        benchmark::DoNotOptimize(blend);
        host_apply(h, blend);
        benchmark::DoNotOptimize(h.keys);
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}
}  // namespace

BENCHMARK(BM_ReplayApplyFrame_Guest);
BENCHMARK(BM_ReplayApplyFrame_Host);
BENCH_MAIN();
