// The transform-and-project stage (EngTransformPerspective, through the dispatch table as the
// pipeline calls it) over one batch of 10,000 vertices, against plain C++ doing the same
// per-vertex arithmetic: matrix product, clip code, projection, colour and texture
// coordinates. Before timing, the guest benchmark checks that both write the same bits (the
// guest runs with single-precision control, which is what plain float arithmetic does).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench/bench_main.h"
#include "bench/title/stage_bench.h"
#include "host/core/translated.h"

// Fills one batch in guest memory, runs the guest stage on it and holds the result against a host
// loop fed from the same bytes. set_up_guest must run first, because run_guest, host_batch and the
// vertex copies all read what it stores at fixed addresses. The stage's output lands in kViews and
// kScreens, where allocate_fixed points the arrays. The host structs mirror the guest layouts, so
// vertices and results are handled as raw memory.
GUEST_EXTERN(EngTransformPerspective, 0x1BBAB8)
GUEST_EXTERN(EngPipelineArrayAllocate, 0x1B6274)

namespace {
using namespace stage_bench;
constexpr GuestVa kView = 0x00400800, kSurface = 0x00400A00;
constexpr GuestVa kSource = 0x01000000, kBatch = 0x01800000, kViews = 0x02000000, kScreens = 0x02800000;
constexpr uint32_t kCount = 10000;

// Storage of the test: the same blocks for every run.
void allocate_fixed() {
    const GuestVa a = stack_arg32(0);
    // The stride alone tells the two outputs apart: 40 bytes, the size of HostView, selects the
    // view block, and any other stride gets the screen block, read back later at 28 bytes a
    // vertex.
    const uint32_t stride = stack_arg32(2), data = stride == 40 ? kViews : kScreens;
    store16(a, load16(a) | 7);
    store16(a + 2, static_cast<uint16_t>(stride));
    store32(a + 4, data);
    store32(a + 8, data);
    store32(a + 12, stack_arg32(1));
    store32(a + 16, 0);
    cpu.eax = a;
    ret();
}

// Must stay 36 bytes, with colour at 24 and u, v at 28 and 32: the array is filled by one memcpy
// from guest memory.
struct HostVertex {
    float x, y, z;
    uint32_t pad[3], colour;
    float u, v;
};
struct HostView {
    float x, y, z;
    uint8_t code, pad[3];
    float rgba[4], u, v;
};
struct HostScreen {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
struct HostBatch {
    float m[4][4];
    float near, far, width, height, ox, oy, scale, offset;
};

void set_up_guest() {
    set_up_run(4, 0x007F);
    own_storage(0, kSource, 36, kCount);
    own_storage(3, kBatch, 208, 1);
    store32(kView + 20, 1);
    store32(kView + 96, kSurface);
    guest_store<float>(kView + 128, 0.5f);
    guest_store<float>(kView + 132, 60.0f);
    guest_store<float>(kView + 140, 0.98f);
    guest_store<float>(kView + 144, 0.01f);
    store32(kSurface + 12, 640);
    store32(kSurface + 16, 480);

    // A camera turned a little about y, looking at vertices spread across and beyond the volume.
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    // Vertices are row vectors, so the last row is the translation: the origin lands at (0.5,
    // 0.25, 4), inside the volume, and projects to x = 0.5 / 4 * 640 = 80 and y = 0.25 / 4 * 480 =
    // 30.
    const float m[4][4] = {{c * 0.5f, 0, -s, 0}, {0, 0.5f, 0, 0}, {s * 0.5f, 0.5f, c, 0}, {0.5f, 0.25f, 4, 1}};
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t k = 0; k < 4; ++k) guest_store<float>(kBatch + 80 + 16 * r + 4 * k, m[r][k]);
    store32(kBatch, 8 | 4);
    store32(kBatch + 176, kCount);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-6, 6);
    for (uint32_t i = 0; i < kCount; ++i) {
        const GuestVa v = kSource + 36 * i;
        for (uint32_t k = 0; k < 3; ++k) guest_store<float>(v + 4 * k, d(rng));
        store32(v + 24, static_cast<uint32_t>(rng()));
        guest_store<float>(v + 28, d(rng));
        guest_store<float>(v + 32, d(rng));
    }
}

void run_guest() { run_stage(gva::EngTransformPerspective, kView, 3); }

HostBatch host_batch() {
    // These numbers repeat what set_up_guest stores in the view and surface and have to change
    // with them; the matrix is copied from guest memory, so it follows by itself.
    HostBatch b = {{}, 0.5f, 60.0f, 640, 480, 0, 0, 0.98f, 0.01f};
    std::memcpy(b.m, guest_memory_base + kBatch + 80, 64);
    return b;
}

// The same per-vertex work in plain C++.
HOST_PARTNER uint32_t host_transform(const HostBatch& b, const HostVertex* in, HostView* vv, HostScreen* sv,
                                     uint32_t n) {
    // Starts with every bit set so that and-ing the codes leaves only the planes that all vertices
    // lie beyond; an empty batch returns 0xFFFFFFFF.
    uint32_t all = 0xFFFFFFFF;
    for (uint32_t i = 0; i < n; ++i) {
        const HostVertex& s = in[i];
        HostView& v = vv[i];
        HostScreen& o = sv[i];
        // The brackets fix the order of the additions: float sums can round differently in another
        // order, and the check compares bits.
        v.x = ((s.x * b.m[0][0] + s.y * b.m[1][0]) + s.z * b.m[2][0]) + b.m[3][0];
        v.y = ((s.x * b.m[0][1] + s.y * b.m[1][1]) + s.z * b.m[2][1]) + b.m[3][1];
        v.z = ((s.x * b.m[0][2] + s.y * b.m[1][2]) + s.z * b.m[2][2]) + b.m[3][2];
        const uint32_t c = s.colour;
        v.rgba[0] = static_cast<float>((c >> 16) & 0xFF);
        v.rgba[1] = static_cast<float>((c >> 8) & 0xFF);
        v.rgba[2] = static_cast<float>(c & 0xFF);
        v.rgba[3] = static_cast<float>(c >> 24);
        o.colour = c;
        // Bits 1 and 2 are for x, 4 and 8 for y, 16 and 32 for z, with x and y inside from 0 to z.
        // A view position of (-1, 5, 3) gets 1 | 8 = 9; a coordinate exactly on a bound counts as
        // inside.
        uint8_t code = v.z < b.near ? 16 : v.z > b.far ? 32 : 0;
        code |= v.y < 0 ? 4 : v.y > v.z ? 8 : 0;
        code |= v.x < 0 ? 1 : v.x > v.z ? 2 : 0;
        v.code = code;
        all &= code;
        v.u = s.u;
        v.v = s.v;
        // An outside vertex is not projected, which also keeps z values at or below zero away from
        // the division. Its x, y, u and v in the screen array stay as they were.
        if (code != 0) {
            o.rhw = 0;
            o.z = 0;
            continue;
        }
        const float w = 1.0f / v.z;
        o.rhw = w;
        o.x = (v.x * w) * b.width + b.ox;
        o.y = (v.y * w) * b.height + b.oy;
        o.z = w * b.scale + b.offset;
        o.u = s.u;
        o.v = s.v;
    }
    return all;
}

void BM_TransformGuest(benchmark::State& state) {
    const BenchStandIn hand_over(kHandOverStandIns), allocate(gva::EngPipelineArrayAllocate, allocate_fixed);
    set_up_guest();
    run_guest();
    std::vector<HostVertex> in(kCount);
    std::memcpy(in.data(), guest_memory_base + kSource, 36 * kCount);
    std::vector<HostView> vv(kCount);
    std::vector<HostScreen> sv(kCount);
    host_transform(host_batch(), in.data(), vv.data(), sv.data(), kCount);
    uint32_t inside = 0;
    for (uint32_t i = 0; i < kCount; ++i) {
        // Compares position and code, 13 bytes, then rgba, u and v from offset 16; the three
        // padding bytes between them are never written by host_transform.
        const bool same_view = std::memcmp(&vv[i], guest_memory_base + kViews + 40 * i, 13) == 0 &&
                               std::memcmp(vv[i].rgba, guest_memory_base + kViews + 40 * i + 16, 24) == 0;
        // For a clipped vertex only z, rhw and colour are set, 12 bytes from offset 8; otherwise
        // the whole 28 bytes must agree.
        const bool same_screen = vv[i].code != 0 ? std::memcmp(&sv[i].z, guest_memory_base + kScreens + 28 * i + 8, 12) == 0
                                                 : std::memcmp(&sv[i], guest_memory_base + kScreens + 28 * i, 28) == 0;
        if (!same_view || !same_screen) {
            char msg[64];
            std::snprintf(msg, sizeof msg, "vertex %u differs from plain C++", i);
            state.SkipWithError(msg);
            return;
        }
        inside += vv[i].code == 0;
    }
    for (auto _ : state) run_guest();
    state.SetItemsProcessed(state.iterations() * kCount);
    state.counters["inside"] = inside;
}

void BM_TransformHost(benchmark::State& state) {
    set_up_guest();
    std::vector<HostVertex> in(kCount);
    std::memcpy(in.data(), guest_memory_base + kSource, 36 * kCount);
    std::vector<HostView> vv(kCount);
    std::vector<HostScreen> sv(kCount);
    const HostBatch b = host_batch();
    for (auto _ : state) {
        benchmark::DoNotOptimize(in.data());
        benchmark::DoNotOptimize(host_transform(b, in.data(), vv.data(), sv.data(), kCount));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
}  // namespace

BENCHMARK(BM_TransformGuest);
BENCHMARK(BM_TransformHost);
BENCH_MAIN();
