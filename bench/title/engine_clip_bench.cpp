// The triangle clipping stage (EngClipTrianglesParallel, through the dispatch table as the
// stage body calls it, with the real clip passes and edge routines) over a batch of 2,000
// triangles of which every second one crosses the far plane, against plain C++ clipping the
// same triangles against the same planes (interpolating position, texture coordinates and
// colour, mapping the new vertices, writing the fans). Before timing, the guest benchmark checks
// that both make the same number of vertices and triangles.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench/bench_main.h"
#include "bench/title/stage_bench.h"
#include "host/core/translated.h"

// make_batch fills g_vertices and g_indices once per benchmark from a fixed seed, and both sides
// work from those. The guest side copies them into guest arrays before every run, calls the stage,
// and reads the resulting counts from the batch record. The host side copies them into a
// HostBatch, where host_clip appends the cut vertices and replaces the index list. Clipping
// changes its input on both sides, so each timed iteration has to include a restore, and a third
// benchmark times the guest restore by itself.
GUEST_EXTERN(EngClipTrianglesParallel, 0x1BDF49)

namespace {
using namespace stage_bench;
// The regions lie 0x800000 bytes apart; the largest, 24,000 view records of 40 bytes, needs
// 960,000.
constexpr GuestVa kViews = 0x01000000, kScreens = 0x01800000, kIndices = 0x02000000, kBatch = 0x02800000,
                  kEdges = 0x03000000;
// Clipping adds vertices, so the arrays have room for 24,000. The host side ends with 8,000, and
// either number fits a 16-bit index.
constexpr uint32_t kTriangles = 2000, kVertices = 3 * kTriangles, kCapacity = 4 * kVertices;
constexpr float kNear = 0.5f, kFar = 10.0f, kWidth = 640, kHeight = 480, kScale = 0.5f, kOffset = 0.25f;

struct Vertex {
    float x, y, z;
    uint8_t code;
    float u, v;
    uint32_t colour;
    float sx, sy, sz, rhw;
};
std::vector<Vertex> g_vertices;
std::vector<uint16_t> g_indices;

// One bit per plane: 1 and 2 for x below 0 and above 1, 4 and 8 for y, 16 and 32 for near and far.
// A point exactly on a plane counts as inside.
uint8_t code_of(float x, float y, float z) {
    uint8_t c = z < kNear ? 16 : z > kFar ? 32 : 0;
    c |= y < 0 ? 4 : y > 1 ? 8 : 0;
    c |= x < 0 ? 1 : x > 1 ? 2 : 0;
    return c;
}

void make_batch() {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> d(0.05f, 0.95f), z(1, 9), beyond(11, 20);
    g_vertices.clear();
    g_indices.clear();
    for (uint32_t t = 0; t < kTriangles; ++t)
        for (uint32_t k = 0; k < 3; ++k) {
            // Only the third corner of odd triangles gets a z beyond 10, and x and y stay within
            // 0.05 to 0.95, so the far plane is the only one crossed. Braced initialisers are
            // evaluated left to right, which fixes the order of the random draws.
            Vertex v{d(rng), d(rng), (t % 2 == 1 && k == 2) ? beyond(rng) : z(rng), 0, d(rng), d(rng),
                     static_cast<uint32_t>(rng()), 0, 0, 0, 0};
            v.code = code_of(v.x, v.y, v.z);
            g_vertices.push_back(v);
            g_indices.push_back(static_cast<uint16_t>(3 * t + k));
        }
}

// The batch as the transform stage leaves it, and the arrays back at their sizes.
void reset_guest() {
    for (uint32_t i = 0; i < kVertices; ++i) {
        const Vertex& v = g_vertices[i];
        const GuestVa a = kViews + 40 * i, s = kScreens + 28 * i;
        guest_store<float>(a, v.x);
        guest_store<float>(a + 4, v.y);
        guest_store<float>(a + 8, v.z);
        store8(a + 12, v.code);
        guest_store<float>(a + 32, v.u);
        guest_store<float>(a + 36, v.v);
        store32(s + 16, v.colour);
    }
    std::memcpy(guest_memory_base + kIndices, g_indices.data(), 2 * g_indices.size());
    // The counts must go back to their input values too, since the batch record holds the clipped
    // totals after a run.
    store32(rec(0) + 16, kVertices);
    store32(rec(1) + 16, kVertices);
    store32(rec(2) + 16, kVertices);
    store32(kBatch + 172, kTriangles);
    store32(kBatch + 176, kVertices);
    store32(kBatch + 180, 32);
}

void set_up_guest() {
    set_up_run(6, 0x027F, 4);
    const float viewport[10] = {kScale, kOffset, kNear, kFar, kWidth, kHeight, 0, 0, 0.0f, 1.0f};
    for (uint32_t k = 0; k < 10; ++k) guest_store<float>(0x3F2FE0 + 4 * k, viewport[k]);
    const GuestVa edges[6] = {0x1CC61D, 0x1CC86F, 0x1CCAC1, 0x1CCCC8, 0x1CCED5, 0x1CD087};
    for (uint32_t k = 0; k < 6; ++k) store32(0x240924 + 4 * k, edges[k]);
    own_storage(0, kViews, 40, kCapacity);
    own_storage(1, kScreens, 28, kCapacity);
    own_storage(2, kIndices, 2, kCapacity);
    own_storage(3, kBatch, 208, 1);
    own_storage(5, kEdges, 12, kCapacity);
    make_batch();
}

void run_guest() {
    reset_guest();
    run_stage(gva::EngClipTrianglesParallel, kSet, 2);
}

// Plain C++: the same planes in the same order, the same interpolation and fans.
struct HostBatch {
    std::vector<Vertex> v;
    std::vector<uint16_t> idx;
};

// How far along the edge from the outside vertex o to the inside vertex i the plane lies. The two
// are on different sides, so the divisor isn't zero. With z going from 15 to 5, the far plane
// gives (10 - 15) / (5 - 15) = 0.5.
float plane_t(const Vertex& o, const Vertex& i, uint32_t bit) {
    switch (bit) {
    case 16: return (kNear - o.z) / (i.z - o.z);
    case 32: return (kFar - o.z) / (i.z - o.z);
    case 4: return o.y / (o.y - i.y);
    case 8: return (1 - o.y) / (i.y - o.y);
    case 1: return o.x / (o.x - i.x);
    default: return (1 - o.x) / (i.x - o.x);
    }
}

uint16_t cut(HostBatch& b, uint16_t out, uint16_t in, uint32_t bit) {
    // Copies, not references: the push_back below may move the vector's storage.
    const Vertex o = b.v[out], i = b.v[in];
    const float t = plane_t(o, i, bit);
    Vertex n = o;
    n.x = (i.x - o.x) * t + o.x;
    n.y = (i.y - o.y) * t + o.y;
    n.z = (i.z - o.z) * t + o.z;
    // Sets the clipped coordinate exactly, so rounding can't leave the new vertex slightly outside
    // the plane.
    if (bit == 16) n.z = kNear;
    if (bit == 32) n.z = kFar;
    if (bit == 4) n.y = 0;
    if (bit == 8) n.y = 1;
    if (bit == 1) n.x = 0;
    if (bit == 2) n.x = 1;
    n.u = (i.u - o.u) * t + o.u;
    n.v = (i.v - o.v) * t + o.v;
    // Colour is blended in whole steps of 1/256. At t = 0.5, k is 127, and a channel going from 0
    // to 200 becomes 200 * 127 >> 8 = 99.
    const int k = static_cast<int>(255 * t) & 0xFF;
    n.colour = 0;
    for (int s = 0; s < 32; s += 8) {
        const int co = (o.colour >> s) & 0xFF, ci = (i.colour >> s) & 0xFF;
        n.colour |= static_cast<uint32_t>(co + ((ci - co) * k >> 8)) << s;
    }
    // The plane's own bit is added because code_of sees a point on the plane as inside. The
    // nonzero code later marks the vertex as new and needing screen coordinates.
    n.code = static_cast<uint8_t>(code_of(n.x, n.y, n.z) | bit);
    b.v.push_back(n);
    return static_cast<uint16_t>(b.v.size() - 1);
}

void host_clip(HostBatch& b, uint32_t triangles) {
    std::vector<uint16_t> out;
    out.reserve(b.idx.size() * 2);
    std::vector<uint16_t> appended;
    for (uint32_t t = 0; t < triangles; ++t) {
        const uint16_t* tri = &b.idx[3 * t];
        const uint8_t c0 = b.v[tri[0]].code, c1 = b.v[tri[1]].code, c2 = b.v[tri[2]].code;
        if ((c0 | c1 | c2) == 0) {
            out.insert(out.end(), tri, tri + 3);
            continue;
        }
        // A bit shared by all three corners puts the whole triangle beyond one plane, so nothing
        // is left to draw.
        if ((c0 & c1 & c2) != 0) continue;
        // Each of the six planes adds at most one corner to a convex polygon, so nine slots would
        // be enough.
        uint16_t poly[16], next[16];
        uint32_t n = 3;
        std::memcpy(poly, tri, 6);
        const uint32_t codes = c0 | c1 | c2;
        for (uint32_t bit : {16u, 32u, 4u, 8u, 1u, 2u}) {
            if ((codes & bit) == 0 || n < 3) continue;
            uint32_t m = 0;
            for (uint32_t k = 0; k < n; ++k) {
                const uint16_t prev = poly[(k + n - 1) % n], cur = poly[k];
                const bool po = (b.v[prev].code & bit) != 0, co = (b.v[cur].code & bit) != 0;
                // Each edge adds its start if that is inside, then the cut point if the edge
                // crosses. For A and B inside and C beyond the far plane, the result is CA, A, B,
                // CB.
                if (!po) next[m++] = prev;
                if (po != co) next[m++] = po ? cut(b, prev, cur, bit) : cut(b, cur, prev, bit);
            }
            std::memcpy(poly, next, 2 * m);
            n = m;
        }
        if (n < 3) continue;
        for (uint32_t k = 0; k < n; ++k) {
            Vertex& v = b.v[poly[k]];
            if (v.code == 0) continue;
            v.rhw = 1;
            // Vertices cut on a side plane get the exact screen edge instead of a product that
            // might round.
            v.sx = (v.code & 3) == 1 ? 0 : (v.code & 3) == 2 ? kWidth : v.x * kWidth;
            v.sy = (v.code & 12) == 4 ? 0 : (v.code & 12) == 8 ? kHeight : v.y * kHeight;
            v.sz = (v.code & 63) == 32 ? 1.0f : v.z * kScale + kOffset;
        }
        // The first triangle of the fan keeps its place in the order and the others wait until
        // after the whole batch. CA, A, B, CB gives A, B, CA here and B, CB, CA at the end, so
        // 2,000 input triangles become 3,000.
        out.insert(out.end(), {poly[1], poly[2], poly[0]});
        for (uint32_t k = 2; k + 1 < n; ++k) appended.insert(appended.end(), {poly[k], poly[k + 1], poly[0]});
    }
    out.insert(out.end(), appended.begin(), appended.end());
    b.idx.swap(out);
}

void BM_ClipGuest(benchmark::State& state) {
    const BenchStandIn hand_over(kHandOverStandIns);
    set_up_guest();
    run_guest();
    HostBatch h{g_vertices, g_indices};
    host_clip(h, kTriangles);
    // A mismatch would mean the two sides do different work, so the benchmark stops before timing.
    if (load32(kBatch + 176) != h.v.size() || load32(kBatch + 172) != h.idx.size() / 3) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "guest %u vertices %u triangles, plain C++ %zu and %zu", load32(kBatch + 176),
                      load32(kBatch + 172), h.v.size(), h.idx.size() / 3);
        state.SkipWithError(msg);
        return;
    }
    for (auto _ : state) run_guest();
    state.SetItemsProcessed(state.iterations() * kTriangles);
    state.counters["triangles_out"] = load32(kBatch + 172);
}

void BM_ClipHost(benchmark::State& state) {
    // Needed here only because it calls make_batch, which fills the shared vertices and indices.
    set_up_guest();
    for (auto _ : state) {
        HostBatch h{g_vertices, g_indices};  // the same restore as the guest run's
        host_clip(h, kTriangles);
        benchmark::DoNotOptimize(h.idx.data());
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
}

// The restore alone, which both runs above include.
void BM_ClipGuestResetOnly(benchmark::State& state) {
    set_up_guest();
    for (auto _ : state) reset_guest();
    state.SetItemsProcessed(state.iterations() * kTriangles);
}
}  // namespace

BENCHMARK(BM_ClipGuest);
BENCHMARK(BM_ClipHost);
BENCHMARK(BM_ClipGuestResetOnly);
BENCH_MAIN();
