// The lighting node over one object of 2,000 vertices lit by one ambient, one directional, two
// point and one spot light (identity object matrix, coloured lights), against plain C++ doing
// the same arithmetic on floats, each dot product and product chain kept in double until it is
// stored as the x87 keeps it (rounding every step to a float gives other bits); both sides are
// checked bit for bit over one run first. The node runs with the run's flag cleared, so it
// hands nothing on; the array opener and the node matrix read are one-line stand-ins. Every step
// goes through the x87 helpers, with the guest's stores of L and of every colour sum.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "host/core/translated.h"
#include "title/engine/render/lighting_names.h"

GUEST_EXTERN(EngPipelineArrayOpenForWrite, 0x1B63D7)
GUEST_EXTERN(EngNodeGetWorldMatrix, 0x1AEE82)
GUEST_EXTERN(EngPipelineArraysFree, 0x1BF51E)

using namespace eng_lighting;

namespace {
constexpr GuestVa kStackTop = 0x00300000, kPipeline = 0x00400000, kSet = 0x00400100, kSlots = 0x00400080,
                  kObject = 0x00400400, kNode = 0x00400600, kLights = 0x00401000, kNodes = 0x00402000,
                  kList = 0x00403000, kVertices = 0x00500000, kLit = 0x00600000;
constexpr uint32_t kCount = 2000, kStride = 36, kLightCount = 5;

struct HostLight {
    int kind;
    float colour[3];
    float pos[3], axis[3];
    float radius, cone;
};
const HostLight kHostLights[kLightCount] = {
    {2, {0.2f, 0.2f, 0.3f}, {}, {}, 0, 0},
    {1, {0.8f, 0.7f, 0.6f}, {0, 0, 0}, {0.36f, 0.48f, -0.8f}, 0, 0},
    {128, {1.0f, 0.5f, 0.2f}, {2, 1, 3}, {}, 8.0f, 0},
    {128, {0.3f, 0.9f, 0.4f}, {-3, 0, 2}, {}, 6.0f, 0},
    {129, {0.9f, 0.9f, 1.0f}, {0, 4, 4}, {0, -0.6f, -0.8f}, 10.0f, -0.7f},
};
float value(uint32_t i, uint32_t c) { return static_cast<float>((i * 37 + c * 11) % 101) / 101.0f - 0.5f; }
void normal_of(uint32_t i, float n[3]) {
    float x = value(i, 3), y = value(i, 4), z = value(i, 5) + 0.6f;
    const float l = 1.0f / std::sqrt(x * x + y * y + z * z);
    n[0] = x * l, n[1] = y * l, n[2] = z * l;
}

// The pipeline's array opening (the record of the slot, written from its start), the node's world
// matrix (80 bytes into the node) and an inert release of the arrays.
constexpr BenchSlot kStandIns[] = {{gva::EngPipelineArrayOpenForWrite, [] {
                                        const GuestVa r = stack_arg32(0) + 20 +
                                                          28 * load32(load32(stack_arg32(0) + 8) + 4 * stack_arg32(1));
                                        store32(r + 8, load32(r + 4));
                                        cpu.eax = r;
                                        ret();
                                    }},
                                   {gva::EngNodeGetWorldMatrix, [] {
                                        cpu.eax = stack_arg32(0) + 80;
                                        ret();
                                    }},
                                   {gva::EngPipelineArraysFree, [] { ret(); }}};

void set_up_guest() {
    static const bool ready = [] {
        bench_guest_window();
        storef32(kLightingScale, 255.0f);
        storef32(kOne, 1.0f);
        storef32(kZero, 0.0f);
        storef32(kDirectionFactor, -1.0f);
        for (uint32_t s = 0; s < 8; ++s) store32(kSlots + 4 * s, s < 4 ? s : 0xFFFFFFFF);
        store32(kSet + 8, kSlots);
        auto array = [](uint32_t slot, GuestVa data, uint32_t stride, uint32_t used) {
            const GuestVa r = kSet + 20 + 28 * slot;
            store16(r, 1);
            store16(r + 2, static_cast<uint16_t>(stride));
            store32(r + 4, data);
            store32(r + 8, data);
            store32(r + 16, used);
        };
        array(0, kObject, 208, 1);
        array(1, kVertices, kStride, kCount);
        array(2, kLit, 40, kCount);
        array(3, kList, 4, kLightCount);
        store32(kObject + 28, 0x20003);
        storef32(kObject + 144, 0.5f);
        storef32(kObject + 152, 0.75f);
        store32(kPipeline + 20, kSet);
        for (uint32_t i = 0; i < kCount; ++i) {
            float n[3];
            normal_of(i, n);
            for (uint32_t c = 0; c < 3; ++c) {
                storef32(kVertices + kStride * i + 4 * c, 8.0f * value(i, c));
                storef32(kVertices + kStride * i + 12 + 4 * c, n[c]);
            }
        }
        for (uint32_t l = 0; l < kLightCount; ++l) {
            const HostLight& h = kHostLights[l];
            const GuestVa light = kLights + 0x80 * l, node = kNodes + 0x100 * l;
            store8(light + 1, static_cast<uint8_t>(h.kind));
            store32(light + 4, node);
            storef32(light + 20, h.radius);
            for (uint32_t c = 0; c < 3; ++c) {
                storef32(light + 24 + 4 * c, h.colour[c]);
                storef32(node + 80 + 32 + 4 * c, h.kind == 1 ? -h.axis[c] : h.axis[c]);
                storef32(node + 80 + 48 + 4 * c, h.pos[c]);
            }
            storef32(light + 40, h.cone);
            store32(kList + 4 * l, light);
        }
        return true;
    }();
    (void)ready;
    cpu.esp = kStackTop;
    cpu.x87_control = 0x037F;  // the control word at reset, whatever ran before
    store32(0x3F3020, kPipeline);
    store32(0x3F3028, 0);
}

// The plain side: every light over every vertex, each sum and product of a chain kept in double
// until it is stored.
using Acc = double;
struct PlainScene {
    std::vector<float> pos = std::vector<float>(3 * kCount), nrm = std::vector<float>(3 * kCount);
    PlainScene() {
        for (uint32_t i = 0; i < kCount; ++i) {
            normal_of(i, &nrm[3 * i]);
            for (uint32_t c = 0; c < 3; ++c) pos[3 * i + c] = 8.0f * value(i, c);
        }
    }
};
Acc dot3(const float* a, const float* b) { return (Acc(a[0]) * b[0] + Acc(a[1]) * b[1]) + Acc(a[2]) * b[2]; }

HOST_PARTNER void plain_lighting(const PlainScene& s, std::vector<float>& lit, float scale) {
    const float ambient = 0.5f, diffuse = 0.75f;
    for (const HostLight& h : kHostLights) {
        auto accumulate = [&](uint32_t i, Acc t) {
            for (int c = 0; c < 3; ++c) lit[4 * i + c] = float(Acc(h.colour[c]) * t + lit[4 * i + c]);
        };
        if (h.kind == 2) {
            const float k = ambient * scale;
            for (uint32_t i = 0; i < kCount; ++i) accumulate(i, k);
            continue;
        }
        const float k = diffuse * scale;
        const float r2 = h.radius * h.radius, invr = 1.0f / h.radius;
        for (uint32_t i = 0; i < kCount; ++i) {
            const float* v = &s.pos[3 * i];
            const float* n = &s.nrm[3 * i];
            Acc t;
            if (h.kind == 1) {
                const Acc d = dot3(n, h.axis);
                if (!(d > 0)) continue;
                t = d * k;
            } else {
                const float l[3] = {h.pos[0] - v[0], h.pos[1] - v[1], h.pos[2] - v[2]};
                const Acc nl = dot3(n, l);
                if (!(nl > 0)) continue;
                const Acc d2 = dot3(l, l);
                if (!(d2 < r2)) continue;
                const float dist = std::sqrt(float(d2));
                if (h.kind == 129 && !(Acc(h.cone) * dist > dot3(h.axis, l))) continue;
                t = (nl * k) * ((dist > 0 ? Acc(1) / dist : Acc(0)) - invr);
            }
            accumulate(i, t);
        }
    }
}

void BM_LightingNode_Guest(benchmark::State& state) {
    const BenchStandIn stand_ins(kStandIns);
    set_up_guest();
    {
        std::vector<float> lit(4 * kCount, 0.0f);
        plain_lighting(PlainScene(), lit, 255.0f);
        for (uint32_t i = 0; i < kCount * kLitSize; i += 4) store32(kLit + i, 0);
        store32(kPipeline + 16, 3);
        bench_call(gva::EngLightingNodeBody, {kNode, 0x3F3030});
        for (uint32_t i = 0; i < kCount; ++i)
            if (!bench_same_words(state, "lit colour word", kLit + kLitSize * i + kLitRed, &lit[4 * i], 4)) return;
    }
    for (auto _ : state) {
        store32(kPipeline + 16, 3);
        bench_call(gva::EngLightingNodeBody, {kNode, 0x3F3030});
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_LightingNode_Plain(benchmark::State& state) {
    const PlainScene scene;
    std::vector<float> lit(4 * kCount);
    volatile float scale_in = 255.0f;
    for (auto _ : state) {
        plain_lighting(scene, lit, scale_in);
        benchmark::DoNotOptimize(lit.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
}  // namespace

BENCHMARK(BM_LightingNode_Guest);
BENCHMARK(BM_LightingNode_Plain);

BENCH_MAIN();
