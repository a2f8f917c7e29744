// SkeletonComputeMatrices on a player's skeleton of 26 nodes (a root and five branches of five,
// each branch pushed and popped), the skeleton's node placed under one engine node, as every
// animated object runs it every frame; against plain C++ doing the same conversions of keys and
// row-vector products on host floats, summed in double as under the title's double precision
// control. The matrix module runs with its identity shortcut and its default product.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/animation/anim_records.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/node/eng_node.h"

GUEST_EXTERN(EngMatrixSetIdentityShortcut, 0x1A3F5C)
GUEST_EXTERN(EngMatrixSetMultiplyFunction, 0x1A3D00)

namespace {
using namespace anim;
constexpr GuestVa kStackTop = 0x00300000, kSkeleton = 0x00400000, kNodeInfo = 0x00410000, kMatrices = 0x00420000,
                  kNode = 0x00430000, kPlacement = 0x00430200, kRoot = 0x00430400;
constexpr int kNodes = 26;
constexpr uint32_t kKeyStride = 48, kMatrixBytes = 64;

float rot_of(int k, int c) { return c == 3 ? 0.8f : 0.1f * float((k + c) % 5) - 0.2f; }
float pos_of(int k, int c) { return 0.25f * float(k) - float(c); }
uint32_t flags_of(int k) {
    if (k == 0) return 0;
    const int in_branch = (k - 1) % 5;
    return (in_branch == 0 ? 2u : 0u) | (in_branch == 4 ? 1u : 0u);
}
// The placement of the skeleton's node: a turn about z and a position.
constexpr float kPlace[4][3] = {{0.6f, 0.8f, 0}, {-0.8f, 0.6f, 0}, {0, 0, 1}, {10, -4, 0.5f}};

// Written at each start, the engine nodes cleared first: another pair of the ratios program may
// have used the same guest memory, and a node's words the set-up does not write (its placement's
// parent) must be zero.
void set_up_guest() {
    bench_guest_window();
    for (GuestVa va = kNode; va < kRoot + 0x200; va += 4) store32(va, 0);
    storef32(kUnit, 1.0f);
    storef32(kQuatScale, 2.0f);
    store32(eng_matrix::kPartOffset, 0x800);
    cpu.esp = kStackTop;
    bench_call(gva::EngMatrixSetIdentityShortcut, {eng_matrix::kFlagIdentity});
    bench_call(gva::EngMatrixSetMultiplyFunction, {0});
    store32(kSkeleton + kSkNodeCount, kNodes);
    store32(kSkeleton + kSkMatrices, kMatrices);
    store32(kSkeleton + kSkNodeInfo, kNodeInfo);
    store32(kSkeleton + kSkNode, kNode);
    store32(kSkeleton + kSkKeyStride, kKeyStride);
    store32(kNode + eng_node::kParent, kPlacement);
    store32(kNode + eng_node::kRoot, kRoot);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) storef32(kPlacement + eng_node::kModelling + 16 * r + 4 * c, kPlace[r][c]);
    store32(kPlacement + eng_node::kModelling + 12, eng_matrix::kFlagOrthogonal);
    store32(eng_node::kDirtyHead, eng_node::kDirtyHead);
    store32(eng_node::kDirtyHead + 4, eng_node::kDirtyHead);
    for (int k = 0; k < kNodes; ++k) {
        store32(kNodeInfo + 16 * k + 8, flags_of(k));
        const GuestVa key = kSkeleton + kSkKeys + kKeyStride * k;
        for (int c = 0; c < 4; ++c) storef32(key + kKeyRot + 4 * c, rot_of(k, c));
        for (int c = 0; c < 3; ++c) storef32(key + kKeyPos + 4 * c, pos_of(k, c));
    }
    cpu.x87_top = 0;
    cpu.x87_control = 0x027F;
}

// ---------------------------------------------------------------------------------------
struct Mat {
    float m[4][3];
};
Mat quat_to_matrix(const float* q, const float* pos) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    // The squared length and the one-minus terms summed in double, as under the title's double
    // precision control; every other step is one operation on floats.
    const float n = float(((double(x) * x + double(y) * y) + double(z) * z) + double(w) * w), s = 2.0f / n;
    const float xs = x * s, ys = y * s, zs = z * s, wx = w * xs, wy = w * ys, wz = w * zs;
    const float xx = x * xs, yy = y * ys, zz = z * zs, yz = y * zs, xz = z * xs, xy = x * ys;
    auto one_minus = [](float a, float b) { return float(1.0 - (double(a) + b)); };
    return {{{one_minus(yy, zz), xy + wz, xz - wy},
             {xy - wz, one_minus(xx, zz), yz + wx},
             {xz + wy, yz - wx, one_minus(xx, yy)},
             {pos[0], pos[1], pos[2]}}};
}
Mat product(const Mat& a, const Mat& b) {
    Mat out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = float((double(a.m[i][0]) * b.m[0][j] + double(a.m[i][1]) * b.m[1][j]) +
                                double(a.m[i][2]) * b.m[2][j] + (i == 3 ? b.m[3][j] : 0));
    return out;
}
struct HostSkeleton {
    float rot[kNodes][4], pos[kNodes][3];
    uint32_t flags[kNodes];
    Mat placement, matrices[kNodes];
};
HOST_PARTNER void host_compute(HostSkeleton& s) {
    const Mat* stack[33] = {&s.placement};
    int top = 1;
    const Mat* parent = &s.placement;
    for (int k = 0; k < kNodes; ++k) {
        if ((s.flags[k] & 2) && top < 33) stack[top++] = parent;
        s.matrices[k] = product(quat_to_matrix(s.rot[k], s.pos[k]), *parent);
        parent = (s.flags[k] & 1) ? (top > 1 ? stack[--top] : &s.placement) : &s.matrices[k];
    }
}

HostSkeleton host_skeleton() {
    HostSkeleton s;
    for (int k = 0; k < kNodes; ++k) {
        for (int c = 0; c < 4; ++c) s.rot[k][c] = rot_of(k, c);
        for (int c = 0; c < 3; ++c) s.pos[k][c] = pos_of(k, c);
        s.flags[k] = flags_of(k);
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) s.placement.m[r][c] = kPlace[r][c];
    return s;
}

void BM_SkeletonComputeMatrices_Guest(benchmark::State& state) {
    set_up_guest();
    HostSkeleton host = host_skeleton();
    host_compute(host);
    bench_call(gva::SkeletonComputeMatrices, {kSkeleton});
    for (int k = 0; k < kNodes; ++k)
        for (int r = 0; r < 4; ++r)
            if (!bench_same_words(state, "matrix word", kMatrices + kMatrixBytes * k + 16 * r, host.matrices[k].m[r], 3))
                return;
    for (auto _ : state) bench_call(gva::SkeletonComputeMatrices, {kSkeleton});
    benchmark::DoNotOptimize(load32(kMatrices));
    state.SetItemsProcessed(state.iterations() * kNodes);
}
void BM_SkeletonComputeMatrices_Host(benchmark::State& state) {
    HostSkeleton s = host_skeleton();
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.rot);
        host_compute(s);
        benchmark::DoNotOptimize(s.matrices);
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
}  // namespace

BENCHMARK(BM_SkeletonComputeMatrices_Guest);
BENCHMARK(BM_SkeletonComputeMatrices_Host);
BENCH_MAIN();
