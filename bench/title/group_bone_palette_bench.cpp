// A group member's shader-form bone palette (EngGroupBuildBonePalette over the engine's matrix
// module, 30 bones, single precision) against plain C++ doing the same two 4x4 products per bone
// on host floats and copying the three shader rows. Before timing, the guest benchmark checks
// that both give the same bits.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "host/core/translated.h"
#include "title/engine/upper/group/group_skinned_names.h"

GUEST_EXTERN(EngMatrixProductDefault, 0x1A3D25)
GUEST_EXTERN(EngMatrixInvert, 0x1A519B)

namespace {
constexpr GuestVa kStackTop = 0x00300000, kBind = 0x00400000, kInverse = 0x00401000, kSkeleton = 0x00410000,
                  kBones = 0x00411000, kNode = 0x00420000, kOut = 0x00430000;
constexpr GuestVa kGlobals = 0x3F3120, kMatrixOffset = 0x3BD778;
constexpr uint32_t kMatrixPart = 0x200, kBoneCount = 30, kNodeWorld = 80, kNodeRoot = 160;

// The model root: a rotation about z and a translation, flagged general (no identity short cut).
const float kRoot[16] = {0.6f, 0.8f, 0, 0, -0.8f, 0.6f, 0, 0, 0, 0, 1, 0, 5.0f, -2.0f, 1.5f, 0};

void bone_matrix(float* m, uint32_t i, float scale) {
    for (int k = 0; k < 16; ++k) m[k] = (k % 4 == 3) ? 0.0f : scale * float((i * 7 + k * 3) % 11) * 0.125f - 0.5f;
    m[0] += 1, m[5] += 1, m[10] += 1;
}

void set_up_guest() {
    bench_guest_window();
    cpu.esp = kStackTop;
    cpu.x87_top = 0;
    cpu.x87_control = 0x007F;
    store32(kMatrixOffset, kMatrixPart);
    store32(kGlobals + kMatrixPart + 4, 0x20000);
    store32(kGlobals + kMatrixPart + 8, gva::EngMatrixProductDefault);
    store32(kBind + 0, kBoneCount);
    store32(kBind + 4, kInverse);
    store32(kSkeleton + 0, 0);
    store32(kSkeleton + 4, kBoneCount);
    store32(kSkeleton + 40, kBones);
    store32(kNode + kNodeRoot, kNode);
    guest_write(kNode + kNodeWorld, kRoot, 64);
    for (uint32_t i = 0; i < kBoneCount; ++i) {
        float m[16];
        bone_matrix(m, i, 1.0f);
        guest_write(kInverse + 64 * i, m, 64);
        bone_matrix(m, i + 3, 0.5f);
        guest_write(kBones + 64 * i, m, 64);
    }
}

// a x b for row vectors, as the engine's default product rounds it.
void host_multiply(float* out, const float* a, const float* b) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) {
            float v = (a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j]) + a[4 * i + 2] * b[8 + j];
            out[4 * i + j] = i == 3 ? v + b[12 + j] : v;
        }
}
HOST_PARTNER void host_palette(float* rows, const float* inv, const float* bones, const float* root_inverse) {
    float t[16], u[16];
    for (uint32_t i = 0; i < kBoneCount; ++i, rows += 12) {
        host_multiply(t, inv + 16 * i, bones + 16 * i);
        host_multiply(u, t, root_inverse);
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 4; ++r) rows[4 * c + r] = u[4 * r + c];
    }
}

void BM_PaletteGuest(benchmark::State& state) {
    set_up_guest();
    bench_call(gva::EngGroupBuildBonePalette, {kBind, kNode, kSkeleton, kOut});
    static float inv[16 * kBoneCount], bones[16 * kBoneCount], rows[12 * kBoneCount];
    guest_read(kInverse, inv, sizeof inv);
    guest_read(kBones, bones, sizeof bones);
    // The host side starts from the engine's own inverse of the root, so both compute the same
    // products.
    float root_inverse[16];
    bench_call(gva::EngMatrixInvert, {kOut + 0x2000, kNode + kNodeWorld});
    guest_read(kOut + 0x2000, root_inverse, 64);
    host_palette(rows, inv, bones, root_inverse);
    for (uint32_t k = 0; k < 12 * kBoneCount; ++k) {
        if (f32_bits(rows[k]) == load32(kOut + 4 * k)) continue;
        char msg[96];
        std::snprintf(msg, sizeof msg, "float %u: guest 0x%08X, host 0x%08X", k, load32(kOut + 4 * k), f32_bits(rows[k]));
        state.SkipWithError(msg);
        return;
    }
    for (auto _ : state) bench_call(gva::EngGroupBuildBonePalette, {kBind, kNode, kSkeleton, kOut});
    benchmark::DoNotOptimize(load32(kOut));
}
void BM_PaletteHost(benchmark::State& state) {
    static float inv[16 * kBoneCount], bones[16 * kBoneCount], rows[12 * kBoneCount];
    for (uint32_t i = 0; i < kBoneCount; ++i) {
        bone_matrix(inv + 16 * i, i, 1.0f);
        bone_matrix(bones + 16 * i, i + 3, 0.5f);
    }
    float root_inverse[16];
    std::memcpy(root_inverse, kRoot, 64);
    for (auto _ : state) {
        benchmark::DoNotOptimize(inv);
        benchmark::DoNotOptimize(root_inverse);
        host_palette(rows, inv, bones, root_inverse);
        benchmark::DoNotOptimize(rows);
    }
}
}  // namespace

BENCHMARK(BM_PaletteGuest);
BENCHMARK(BM_PaletteHost);
BENCH_MAIN();
