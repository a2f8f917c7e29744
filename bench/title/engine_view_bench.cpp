// The view's sphere test (EngViewTestSphere, through the dispatch table as a render pass calls
// it) over 4,096 spheres against a perspective frustum, against plain C++ doing the same six
// dot products with the same early exit. Before timing, the guest benchmark checks that both
// give the same answers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "host/core/translated.h"

// Builds a frustum with the guest's own routine, then classifies spheres against its six planes in
// guest and host code. set_up_guest must come first: it places camera and spheres in guest memory
// and has the frustum built there. host_planes and host_spheres then copy both out, so the host
// loop works on the numbers the guest sees. Both tests answer 0 for outside, 1 for crossing and 2
// for inside, which the guest benchmark tallies.
GUEST_EXTERN(EngViewTestSphere, 0x1AC9D3)
GUEST_EXTERN(EngViewBuildPerspectiveFrustum, 0x1ACDD6)

namespace {
constexpr GuestVa kStackTop = 0x00300000, kNode = 0x00400000, kView = 0x00400200, kSpheres = 0x00500000;
constexpr uint32_t kSphereCount = 4096;

struct HostPlane {
    float nx, ny, nz, d;
};

void put(GuestVa va, float v) { guest_store<float>(va, v); }

// A camera turned 30 degrees about the up axis, at (5, 2, -20), window 0.75 x 0.5, near 1,
// far 60; spheres scattered around it, about a third inside, some crossing, the rest outside.
void set_up_guest() {
    bench_guest_window();
    cpu.esp = kStackTop;
    cpu.x87_top = 0;
    cpu.x87_control = 0x027F;
    const float c = std::cos(0.5236f), s = std::sin(0.5236f);
    const float world[4][3] = {{c, 0, -s}, {0, 1, 0}, {s, 0, c}, {5, 2, -20}};
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t k = 0; k < 3; ++k) put(kNode + 80 + 16 * r + 4 * k, world[r][k]);
    store32(kView + 4, kNode);
    put(kView + 104, 0.75f);
    put(kView + 108, 0.5f);
    put(kView + 120, 0);
    put(kView + 124, 0);
    put(kView + 128, 1);
    put(kView + 132, 60);
    push32(kView);
    push32(0x00DEAD00);
    dispatch_lookup(gva::EngViewBuildPerspectiveFrustum)();
    cpu.esp += 8;

    std::mt19937 rng(13);
    std::uniform_real_distribution<float> depth(-10, 80), side(-50, 50), radius(0.1f, 4);
    for (uint32_t i = 0; i < kSphereCount; ++i) {
        const float x = side(rng), y = side(rng) * 0.5f, z = depth(rng);
        const GuestVa sp = kSpheres + 16 * i;
        // x, y and z are along the camera's own axes; rows 0 and 2 turn x and z into world space,
        // while row 1 is plain up, so y is only added. With x = 0 and z = 40 the centre lies at
        // about (25, 2 + y, 14.6).
        put(sp + 0, world[3][0] + x * world[0][0] + z * world[2][0]);
        put(sp + 4, world[3][1] + y);
        put(sp + 8, world[3][2] + x * world[0][2] + z * world[2][2]);
        put(sp + 12, radius(rng));
    }
}

std::vector<HostPlane> host_planes() {
    std::vector<HostPlane> planes(6);
    for (uint32_t i = 0; i < 6; ++i) {
        // Guest planes are 20 bytes apart, of which the first 16 are the normal and distance read
        // here.
        const GuestVa p = kView + 152 + 20 * i;
        planes[i] = {guest_load<float>(p), guest_load<float>(p + 4), guest_load<float>(p + 8), guest_load<float>(p + 12)};
    }
    return planes;
}

std::vector<float> host_spheres() {
    std::vector<float> s(4 * kSphereCount);
    for (uint32_t i = 0; i < s.size(); ++i) s[i] = guest_load<float>(kSpheres + 4 * i);
    return s;
}

inline uint32_t host_test_sphere(const HostPlane* planes, const float* s) {
    uint32_t result = 2;
    for (int i = 0; i < 6; ++i) {
        const HostPlane& p = planes[i];
        const float dist = ((s[0] * p.nx + s[1] * p.ny) + s[2] * p.nz) - p.d;
        // dist is positive on a plane's outer side. With radius 2, a dist of 3 returns 0 at once,
        // -1 marks a crossing and -5 leaves the 2; exactly 2 is still a crossing and exactly -2
        // still inside.
        if (dist > s[3]) return 0;
        // A crossing does not end the loop, because a later plane can still put the sphere wholly
        // outside.
        if (dist > -s[3]) result = 1;
    }
    return result;
}

inline uint32_t guest_test_sphere(GuestVa sphere) {
    push32(sphere);
    push32(kView);
    push32(0x00DEAD00);
    dispatch_lookup(gva::EngViewTestSphere)();
    // Takes the two arguments off the guest stack again; without it esp would sink by 8 bytes a
    // call, thousands of times per iteration.
    cpu.esp += 8;
    return cpu.eax;
}

void BM_TestSphereGuest(benchmark::State& state) {
    set_up_guest();
    const std::vector<HostPlane> planes = host_planes();
    const std::vector<float> spheres = host_spheres();
    uint32_t counts[3] = {};
    for (uint32_t i = 0; i < kSphereCount; ++i) {
        const uint32_t guest = guest_test_sphere(kSpheres + 16 * i);
        if (guest != host_test_sphere(planes.data(), &spheres[4 * i])) {
            char msg[64];
            std::snprintf(msg, sizeof msg, "sphere %u: guest %u differs", i, guest);
            state.SkipWithError(msg);
            return;
        }
        // guest can index the three counts because it has just matched host_test_sphere, which
        // returns only 0, 1 or 2.
        ++counts[guest];
    }
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < kSphereCount; ++i) sum += guest_test_sphere(kSpheres + 16 * i);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSphereCount);
    state.counters["outside"] = counts[0];
    state.counters["crossing"] = counts[1];
    state.counters["inside"] = counts[2];
}

void BM_TestSphereHost(benchmark::State& state) {
    set_up_guest();
    std::vector<HostPlane> planes = host_planes();
    std::vector<float> spheres = host_spheres();
    for (auto _ : state) {
        benchmark::DoNotOptimize(planes.data());
        benchmark::DoNotOptimize(spheres.data());
        uint32_t sum = 0;
        for (uint32_t i = 0; i < kSphereCount; ++i) sum += host_test_sphere(planes.data(), &spheres[4 * i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSphereCount);
}
}  // namespace

BENCHMARK(BM_TestSphereGuest);
BENCHMARK(BM_TestSphereHost);
BENCH_MAIN();
