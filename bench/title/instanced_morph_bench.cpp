// The morph blend of a model's instanced mesh set: two targets with normals, 2,000 vertices
// rewritten in the vertex buffer, as for every morphing model every frame, against plain C++
// doing the same blend with single rounding at every step. The packed-normal routine is a
// stand-in of the same 11:11:10 truncation on both sides. On the development machine the
// translated blend took about 5.6 times as long as the plain one (70.7 us against 12.7 us):
// every component goes through the x87 helpers and a store, and each normal is a call.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "host/core/translated.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/world/instanced_names.h"

using namespace eng_inst;

namespace {
constexpr GuestVa kStackTop = 0x00300000, kSet = 0x00400000, kGeometry = 0x00400100, kTargets = 0x00400200,
                  kBlend = 0x00400300, kArrays = 0x00500000, kBuffer = 0x00700000;
constexpr uint32_t kVertices = 2000, kStride = 16;

inline uint32_t pack(float x, float y, float z) {
    const int32_t ix = static_cast<int32_t>(x * 1023.0f), iy = static_cast<int32_t>(y * 1023.0f),
                  iz = static_cast<int32_t>(z * 511.0f);
    return (static_cast<uint32_t>(iz) & 0x3FF) << 22 | (static_cast<uint32_t>(iy) & 0x7FF) << 11 |
           (static_cast<uint32_t>(ix) & 0x7FF);
}
float value(uint32_t i, uint32_t t) { return static_cast<float>((i * 37 + t * 11) % 101) / 101.0f - 0.5f; }

// The vertex buffer's lock (the buffer at kBuffer) and unlock, and the normal's packing.
constexpr BenchSlot kStandIns[] = {{gva::GfxVertexBufferLock, [] {
                                        store32(stack_arg32(3), kBuffer);
                                        cpu.eax = 0;
                                        ret(20);
                                    }},
                                   {gva::EngVertexBufferUnlock, [] { ret(4); }},
                                   {gva::EngPackNormal, [] {
                                        const GuestVa n = stack_arg32(0);
                                        cpu.eax = pack(loadf32(n), loadf32(n + 4), loadf32(n + 8));
                                        ret();
                                    }}};

void set_up_guest() {
    static const bool ready = [] {
        bench_guest_window();
        store32(kSet + kSetVertices, kVertices);
        store32(kSet + kSetStride, kStride);
        store32(kSet + kSetBuffer, 0x100);
        store32(kGeometry + kGeoFormat, kRfNormals);
        store32(kGeometry + kGeoMorphTargets, 2);
        store32(kGeometry + kGeoTargets, kTargets);
        for (uint32_t t = 0; t < 2; ++t) {
            const GuestVa pos = kArrays + 0x10000 * t, nrm = kArrays + 0x40000 + 0x10000 * t;
            store32(kTargets + kTargetSize * t + kTargetPositions, pos);
            store32(kTargets + kTargetSize * t + kTargetNormals, nrm);
            for (uint32_t i = 0; i < 3 * kVertices; ++i) {
                storef32(pos + 4 * i, 10.0f * value(i, t));
                storef32(nrm + 4 * i, value(i, t + 2));
            }
        }
        store16(kBlend + kBlendFrom, 0);
        store16(kBlend + kBlendTo, 1);
        storef32(kBlend + kBlendRate, 0.75f);
        storef32(kBlend + kBlendPos, 0.4f);
        return true;
    }();
    (void)ready;
    cpu.esp = kStackTop;
    cpu.x87_control = 0x037F;  // the control word at reset, whatever ran before
}

struct HostTarget {
    std::vector<float> positions, normals;
};

struct HostTargets {
    HostTarget t[2];
    HostTargets() {
        for (uint32_t k = 0; k < 2; ++k)
            for (uint32_t i = 0; i < 3 * kVertices; ++i) {
                t[k].positions.push_back(10.0f * value(i, k));
                t[k].normals.push_back(value(i, k + 2));
            }
    }
};

HOST_PARTNER void plain_morph(const HostTargets& targets, std::vector<uint8_t>& buffer, float rate, float position) {
    const float t = position * rate;
    const float *pa = targets.t[0].positions.data(), *pb = targets.t[1].positions.data();
    const float *na = targets.t[0].normals.data(), *nb = targets.t[1].normals.data();
    for (uint32_t v = 0; v < kVertices; ++v) {
        float* out = reinterpret_cast<float*>(buffer.data() + v * kStride);
        for (int c = 0; c < 3; ++c) out[c] = (pb[3 * v + c] - pa[3 * v + c]) * t + pa[3 * v + c];
        float n[3];
        for (int c = 0; c < 3; ++c) n[c] = (nb[3 * v + c] - na[3 * v + c]) * t + na[3 * v + c];
        reinterpret_cast<uint32_t*>(out)[3] = pack(n[0], n[1], n[2]);
    }
}

void BM_MeshSetMorph_Guest(benchmark::State& state) {
    const BenchStandIn stand_ins(kStandIns);
    set_up_guest();
    std::vector<uint8_t> buffer(kVertices * kStride);
    plain_morph(HostTargets(), buffer, 0.75f, 0.4f);
    bench_call(gva::EngInstancedMeshSetMorph, {kGeometry, kSet, kBlend});
    std::vector<uint32_t> words(kVertices * kStride / 4);
    std::memcpy(words.data(), buffer.data(), buffer.size());
    if (!bench_same_words(state, "vertex word", kBuffer, words.data(), static_cast<uint32_t>(words.size())))
        return;
    for (auto _ : state) bench_call(gva::EngInstancedMeshSetMorph, {kGeometry, kSet, kBlend});
    state.SetItemsProcessed(state.iterations() * kVertices);
}

void BM_MeshSetMorph_Plain(benchmark::State& state) {
    const HostTargets targets;
    std::vector<uint8_t> buffer(kVertices * kStride);
    volatile float rate = 0.75f, position = 0.4f;
    for (auto _ : state) {
        plain_morph(targets, buffer, rate, position);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
}  // namespace

BENCHMARK(BM_MeshSetMorph_Guest);
BENCHMARK(BM_MeshSetMorph_Plain);

BENCH_MAIN();
