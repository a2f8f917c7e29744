// The model instancing node's refill of a block: texture coordinates, pre-lit colours and the
// blend of two morph targets with normals for 3,000 vertices in the 36-byte layout, as for a
// morphing model whose geometry was locked, against plain C++ doing the same work with single
// rounding at every step of the blend. On the development machine the translated refill took
// about 4 times as long as the plain one (48.3 us against 12.2 us, 3.96 x): every blend step
// goes through the x87 helpers and a single store, and every field is a guest load and store.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "host/core/translated.h"
#include "title/engine/render/instancing_names.h"
#include "title/engine/render/instancing_records.h"

using namespace eng_instancing;

namespace {
constexpr GuestVa kStackTop = 0x00300000, kModel = 0x00400000, kGeometry = 0x00400100, kTargets = 0x00400200;
constexpr GuestVa kArrays = 0x00500000, kVertices = 0x00700000;
constexpr uint32_t kCount = 3000, kStride = 36;

float value(uint32_t i, uint32_t t) { return static_cast<float>((i * 37 + t * 11) % 101) / 101.0f - 0.5f; }
GuestVa positions(uint32_t t) { return kArrays + 0x10000 * t; }
GuestVa normals(uint32_t t) { return kArrays + 0x40000 + 0x10000 * t; }
constexpr GuestVa kCoords = kArrays + 0x80000, kColours = kArrays + 0x90000;

void set_up_guest() {
    static const bool ready = [] {
        bench_guest_window();
        store32(kModel + kModelGeometry, kGeometry);
        store16(kModel + kModelMorph + kMorphA, 0);
        store16(kModel + kModelMorph + kMorphB, 1);
        storef32(kModel + kModelMorph + kMorphRate, 0.75f);
        storef32(kModel + kModelMorph + kMorphPosition, 0.4f);
        store32(kGeometry + kGeoFormat, kFormatTextured | kFormatPrelit | kFormatNormals);
        store32(kGeometry + kGeoVertexCount, kCount);
        store32(kGeometry + kGeoTargetCount, 2);
        store32(kGeometry + kGeoTargets, kTargets);
        store32(kGeometry + kGeoTexCoords, kCoords);
        store32(kGeometry + kGeoColours, kColours);
        for (uint32_t t = 0; t < 2; ++t) {
            store32(kTargets + kTargetSize * t + kTargetPositions, positions(t));
            store32(kTargets + kTargetSize * t + kTargetNormals, normals(t));
            for (uint32_t i = 0; i < 3 * kCount; ++i) {
                storef32(positions(t) + 4 * i, 10.0f * value(i, t));
                storef32(normals(t) + 4 * i, value(i, t + 2));
            }
        }
        for (uint32_t i = 0; i < 2 * kCount; ++i) storef32(kCoords + 4 * i, value(i, 5));
        for (uint32_t i = 0; i < kCount; ++i) store32(kColours + 4 * i, i * 0x01030507u);
        return true;
    }();
    (void)ready;
    cpu.esp = kStackTop;
    cpu.x87_control = 0x037F;  // the control word at reset, whatever ran before
}

struct PlainVertex {
    float position[3], normal[3];
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(PlainVertex) == kStride);

struct PlainInputs {
    std::vector<float> pos[2], nrm[2], coords;
    std::vector<uint32_t> colours;
    PlainInputs() {
        for (uint32_t t = 0; t < 2; ++t)
            for (uint32_t i = 0; i < 3 * kCount; ++i) {
                pos[t].push_back(10.0f * value(i, t));
                nrm[t].push_back(value(i, t + 2));
            }
        for (uint32_t i = 0; i < 2 * kCount; ++i) coords.push_back(value(i, 5));
        for (uint32_t i = 0; i < kCount; ++i) colours.push_back(i * 0x01030507u);
    }
};

HOST_PARTNER void plain_refill(const PlainInputs& in, std::vector<PlainVertex>& out, float rate, float position) {
    for (uint32_t i = 0; i < kCount; ++i) {
        out[i].u = in.coords[2 * i];
        out[i].v = in.coords[2 * i + 1];
    }
    for (uint32_t i = 0; i < kCount; ++i) {
        uint8_t c[4];
        std::memcpy(c, &in.colours[i], 4);
        out[i].colour = static_cast<uint32_t>(c[3]) << 24 | c[0] << 16 | c[1] << 8 | c[2];
    }
    const float t = rate * position;
    for (uint32_t i = 0; i < kCount; ++i)
        for (uint32_t c = 0; c < 3; ++c) {
            const float d = in.pos[1][3 * i + c] - in.pos[0][3 * i + c], p = d * t;
            out[i].position[c] = p + in.pos[0][3 * i + c];
            const float nd = in.nrm[1][3 * i + c] - in.nrm[0][3 * i + c], np = nd * t;
            out[i].normal[c] = np + in.nrm[0][3 * i + c];
        }
}

void BM_InstanceRefill_Guest(benchmark::State& state) {
    set_up_guest();
    std::vector<PlainVertex> out(kCount);
    plain_refill(PlainInputs(), out, 0.75f, 0.4f);
    bench_call(gva::EngInstanceFillModelVertices, {kVertices, kModel, kGeometry, kStride});
    std::vector<uint32_t> words(kCount * kStride / 4);
    std::memcpy(words.data(), out.data(), kCount * kStride);
    if (!bench_same_words(state, "vertex word", kVertices, words.data(), static_cast<uint32_t>(words.size()))) return;
    for (auto _ : state) bench_call(gva::EngInstanceFillModelVertices, {kVertices, kModel, kGeometry, kStride});
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_InstanceRefill_Plain(benchmark::State& state) {
    const PlainInputs in;
    std::vector<PlainVertex> out(kCount);
    volatile float rate = 0.75f, position = 0.4f;
    for (auto _ : state) {
        plain_refill(in, out, rate, position);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
}  // namespace

BENCHMARK(BM_InstanceRefill_Guest);
BENCHMARK(BM_InstanceRefill_Plain);

BENCH_MAIN();
