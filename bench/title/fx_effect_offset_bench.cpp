// The offset layer's coordinate rewrite (effect type 1): 2,000 vertices of a mesh get shifted
// texture coordinates in the slot's stream, as for every such mesh every frame, against plain
// C++ doing the same arithmetic in the same order. The engine's point transform, normalisation
// and node matrix are host stand-ins with the same arithmetic on both sides, so the figure is the
// routine's own cost: the normal decode, the per-vertex calls and the x87 steps. The draw's state
// calls around the loop are empty fakes. On the development machine (shared, under load) the
// translated rewrite took about 1.8 times as long as the plain one (195 us against 107 us for
// 2,000 vertices, means of three runs): each vertex makes five calls through the table and every
// component passes the x87 helpers and a store.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "host/core/translated.h"
#include "title/engine/fx/fx_effect_draw_steps.h"

namespace {
constexpr GuestVa kStackTop = 0x00300000, kBlock = 0x00400000, kMesh = 0x00400100, kMaterial = 0x00400200,
                  kRecord = 0x00400300, kMatrix = 0x00400400, kNode = 0x00400500, kView = 0x00400700,
                  kBuffer = 0x00500000, kStream = 0x00600000;
constexpr uint32_t kVertices = 2000, kStride = 24;

uint32_t packed(uint32_t i) {
    const uint32_t x = (i * 47) % 2047, y = (i * 91) % 2047, z = (i * 13) % 1023;
    return z << 22 | y << 11 | x;
}

void transform(float out[3], const float in[3], const float* m) {
    float v[3];
    for (int c = 0; c < 3; ++c) v[c] = in[0] * m[c] + in[1] * m[4 + c] + in[2] * m[8 + c] + m[12 + c];
    for (int c = 0; c < 3; ++c) out[c] = v[c];
}
void normalise(float v[3]) {
    const float f = 1.0f / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int c = 0; c < 3; ++c) v[c] *= f;
}
const float kObject[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0.3f, -0.2f, 0.1f, 1};

// The device's state and the draw, inert; the buffer's lock at its given address; the transform,
// the normalising and the node's world matrix in plain C++.
void empty() { ret(); }
constexpr BenchSlot kStandIns[] = {
    {gva::EngSetDeviceRenderState, empty},
    {gva::EngSetDeviceStageState, empty},
    {gva::EngSetRenderState, empty},
    {gva::EngTextureBindStage, empty},
    {gva::EngDriverSetTexture, empty},
    {gva::EngDriverSetPixelShader, empty},
    {gva::EngDriverSetVertexShader, empty},
    {gva::EngGetDeviceRenderState, empty},
    {gva::GfxSetStreamSource, [] { ret(12); }},
    {gva::GfxDrawIndexedStreams, [] { ret(12); }},
    {gva::GfxVertexBufferLock, [] {
         store32(load32(cpu.esp + 16), load32(cpu.esp + 4));
         cpu.eax = 0;
         ret(20);
     }},
    {gva::EngTransformPoints, [] {
         float in[3], m[16], out[3];
         for (int c = 0; c < 3; ++c) in[c] = static_cast<float>(loadf32(load32(cpu.esp + 8) + 4 * c));
         for (int c = 0; c < 16; ++c) m[c] = static_cast<float>(loadf32(load32(cpu.esp + 16) + 4 * c));
         transform(out, in, m);
         for (int c = 0; c < 3; ++c) storef32(load32(cpu.esp + 4) + 4 * c, out[c]);
         ret();
     }},
    {gva::EngVec3NormalizeFast, [] {
         float v[3];
         for (int c = 0; c < 3; ++c) v[c] = static_cast<float>(loadf32(load32(cpu.esp + 8) + 4 * c));
         normalise(v);
         for (int c = 0; c < 3; ++c) storef32(load32(cpu.esp + 4) + 4 * c, v[c]);
         fld(1.0);
         ret();
     }},
    {gva::EngNodeGetWorldMatrix, [] {
         cpu.eax = load32(cpu.esp + 4) + 80;
         ret();
     }},
};

void set_up_guest() {
    static const bool ready = [] {
        bench_guest_window();
        storef32(eng_fx_draw::kNormalScaleXY, 1.0f / 1023.0f);
        storef32(eng_fx_draw::kNormalScaleZ, 1.0f / 511.0f);
        storef32(eng_fx_draw::kNormalWeight, 0.7f);
        storef32(eng_fx_draw::kShiftScale, 0.03f);
        store32(eng_effect::kMaterialExt, 0x40);
        store32(kMaterial + 0x40, kRecord);
        store8(kMaterial + 7, 0xFF);
        store32(kRecord + eng_effect::kType, 1);
        store32(kRecord + eng_effect::kKind, 1);
        store32(kRecord + eng_effect::kK1Buffer, kStream);
        store32(kRecord + eng_effect::kK1Stride, 8);
        storef32(kRecord + eng_effect::kK1Value, -1.7f);
        store32(kBlock + eng_fx_draw::kBlockStride, kStride);
        store32(kBlock + eng_fx_draw::kBlockBuffer, kBuffer);
        store32(kMesh + eng_effect::kMeshCount, kVertices);
        store32(kMesh + eng_effect::kMeshMaterial, kMaterial);
        for (int c = 0; c < 16; ++c) storef32(kMatrix + 4 * c, kObject[c]);
        storef32(kNode + 80 + 32, 0.6f);
        storef32(kNode + 80 + 40, 0.8f);
        store32(eng_fx_draw::kCurrentView, kView);
        store32(kView + 4, kNode);
        for (uint32_t i = 0; i < kVertices; ++i) {
            store32(kBuffer + kStride * i + 12, packed(i));
            storef32(kBuffer + kStride * i + 16, 0.01f * i);
            storef32(kBuffer + kStride * i + 20, 1.0f - 0.02f * i);
        }
        return true;
    }();
    (void)ready;
    cpu.esp = kStackTop;
}

void BM_EffectOffsetRewrite_Guest(benchmark::State& state) {
    const BenchStandIn stand_ins(kStandIns);
    set_up_guest();
    for (auto _ : state) bench_call(gva::EngEffectDrawCoordOffset, {kBlock, kMesh, kRecord, 0x84, kMatrix});
    state.SetItemsProcessed(state.iterations() * kVertices);
}

void BM_EffectOffsetRewrite_Plain(benchmark::State& state) {
    struct Vertex {
        float position[3];
        uint32_t normal;
        float u, v;
    };
    std::vector<Vertex> vertices(kVertices);
    for (uint32_t i = 0; i < kVertices; ++i) vertices[i] = {{0, 0, 0}, packed(i), 0.01f * i, 1.0f - 0.02f * i};
    std::vector<float> stream(2 * kVertices);
    volatile float weight = 0.7f, scale = 0.03f, value = -1.7f;
    const float at[3] = {0.6f, 0.0f, 0.8f};
    for (auto _ : state) {
        const double k = weight, c = scale, s = value;
        for (uint32_t i = 0; i < kVertices; ++i) {
            const uint32_t w = vertices[i].normal;
            const float n[3] = {static_cast<float>((static_cast<int32_t>(w << 21) >> 21) * double{1.0f / 1023.0f}),
                                static_cast<float>((static_cast<int32_t>(w << 10) >> 21) * double{1.0f / 1023.0f}),
                                static_cast<float>((static_cast<int32_t>(w) >> 22) * double{1.0f / 511.0f})};
            float nt[3], dir[3];
            transform(nt, n, kObject);
            normalise(nt);
            for (int j = 0; j < 3; ++j) dir[j] = static_cast<float>(k * nt[j] + at[j]);
            normalise(dir);
            stream[2 * i] = static_cast<float>(dir[0] * c * s + vertices[i].u);
            stream[2 * i + 1] = static_cast<float>(dir[1] * c * s + vertices[i].v);
        }
        benchmark::DoNotOptimize(stream.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
}  // namespace

BENCHMARK(BM_EffectOffsetRewrite_Guest);
BENCHMARK(BM_EffectOffsetRewrite_Plain);

BENCH_MAIN();
