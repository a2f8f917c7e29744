// A 256 x 256 32-bit image added to a colour quantiser by the driver's translated routine
// (key, five-level walk, single-precision sums per pixel), against plain C++ that keeps the
// same tree of sixteen children with the same leaf sums.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "host/core/translated.h"

GUEST_EXTERN(EngSetMemoryFuncs, 0x1B9F1F)

GUEST_EXTERN(EngFreeListAlloc, 0x1B9950)
GUEST_EXTERN(EngFreeListFree, 0x1B992E)
GUEST_EXTERN(EngQuantizerCreate, 0x1C1C97)
GUEST_EXTERN(EngQuantizerAddImage, 0x1C0280)
GUEST_EXTERN(EngQuantizerDestroy, 0x1C1D94)

namespace {
constexpr GuestVa kStackTop = 0x00300000, kQ = 0x00400000, kImage = 0x00400100, kPixels = 0x04000000;
constexpr uint32_t kSide = 256;
constexpr float kK = 0.25f;

uint8_t byte_at(uint32_t i) { return static_cast<uint8_t>((i * 2654435761u) >> 24); }

void set_up_guest() {
    static const bool done = [] {
        bench_guest_window();
        cpu.esp = kStackTop;
        bench_engine_memory(gva::EngSetMemoryFuncs);
        store32(0x3F3120 + 0x140, gva::EngFreeListAlloc);
        store32(0x3F3120 + 0x144, gva::EngFreeListFree);
        storef32(0x2313BC, kK);
        store32(kImage + 4, kSide);
        store32(kImage + 8, kSide);
        store32(kImage + 12, 32);
        store32(kImage + 16, kSide * 4);
        store32(kImage + 20, kPixels);
        for (uint32_t i = 0; i < kSide * kSide * 4; ++i) store8(kPixels + i, byte_at(i));
        bench_call(gva::EngQuantizerCreate, {kQ});
        return true;
    }();
    (void)done;
    cpu.esp = kStackTop;
    cpu.x87_control = 0x037F;  // the control word at reset, whatever ran before
}

// The same tree on the host: nodes of sixteen child indexes, leaves of six floats.
struct HostTree {
    struct Node {
        uint32_t child[16] = {};
        float sums[6] = {};
    };
    std::vector<Node> nodes{1};
    void add(const uint8_t* c, float w) {
        uint32_t n = 0;
        for (int bit = 7; bit >= 3; --bit) {
            const uint32_t i = ((c[0] >> bit) & 1) << 3 | ((c[1] >> bit) & 1) << 2 | ((c[2] >> bit) & 1) << 1 |
                               ((c[3] >> bit) & 1);
            if (nodes[n].child[i] == 0) {
                nodes[n].child[i] = static_cast<uint32_t>(nodes.size());
                nodes.emplace_back();
            }
            n = nodes[n].child[i];
        }
        float s[4];
        for (int k = 0; k < 4; ++k) s[k] = c[k] * kK;
        float* leaf = nodes[n].sums;
        leaf[0] += w;
        for (int k = 0; k < 4; ++k) leaf[1 + k] += s[k] * w;
        leaf[5] += w * (s[0] * s[0] + s[1] * s[1] + s[2] * s[2] + s[3] * s[3]);
    }
};

// The plain side of one image add: every pixel's colour into the tree.
HOST_PARTNER void host_add_image(HostTree& tree, const uint8_t* pixels, float w) {
    for (uint32_t p = 0; p < kSide * kSide; ++p) tree.add(&pixels[4 * p], w);
}

// The host tree after one add of the image.
HostTree one_image_tree() {
    std::vector<uint8_t> image(kSide * kSide * 4);
    for (uint32_t i = 0; i < image.size(); ++i) image[i] = byte_at(i);
    HostTree tree;
    host_add_image(tree, image.data(), 1.0f);
    return tree;
}

// Whether a fresh guest quantiser given the image once has the host tree's nodes and leaf sums,
// node by node along the same children.
bool same_node(benchmark::State& state, const HostTree& host, uint32_t n, GuestVa g, int level) {
    const HostTree::Node& node = host.nodes[n];
    if (level == 5) return bench_same_words(state, "leaf word", g, node.sums, 6);
    for (uint32_t i = 0; i < 16; ++i) {
        const GuestVa child = load32(g + 4 * i);
        if ((node.child[i] == 0) != (child == 0)) {
            state.SkipWithError("the guest tree's children differ from the host tree's");
            return false;
        }
        if (child != 0 && !same_node(state, host, node.child[i], child, level + 1)) return false;
    }
    return true;
}
bool same_tree(benchmark::State& state, const HostTree& host) {
    constexpr GuestVa kFresh = kQ + 0x40;
    bench_call(gva::EngQuantizerCreate, {kFresh});
    bench_call(gva::EngQuantizerAddImage, {kFresh, kImage, 0x3F800000});
    const bool same = same_node(state, host, 0, load32(kFresh + 8) /* its root */, 0);
    bench_call(gva::EngQuantizerDestroy, {kFresh});
    return same;
}

void BM_QuantizerAddGuest(benchmark::State& state) {
    const BenchStandIn heap(kBenchHeapStandIns);
    set_up_guest();
    if (!same_tree(state, one_image_tree())) return;
    for (auto _ : state) bench_call(gva::EngQuantizerAddImage, {kQ, kImage, 0x3F800000});
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_QuantizerAddGuest);

void BM_QuantizerAddHost(benchmark::State& state) {
    std::vector<uint8_t> image(kSide * kSide * 4);
    for (uint32_t i = 0; i < image.size(); ++i) image[i] = byte_at(i);
    HostTree tree;
    for (auto _ : state) {
        host_add_image(tree, image.data(), 1.0f);
        benchmark::DoNotOptimize(tree.nodes.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_QuantizerAddHost);
}  // namespace

BENCH_MAIN();
