// The model sync of the placement module: a moved model's sector links dropped and made again
// over a 64-leaf world tree, as at every view update for every moved object, against plain C++
// doing the same walk over host structures with intrusive lists and a free stack of links.
// Each place reaches 4 leaves. On the development machine the translated sync took about 4.8
// times as long as the plain one (186 ns against 39 ns): the links come through the freelist
// hooks and every release is a call through the table.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/world/world_tree_names.h"

GUEST_EXTERN(EngSetMemoryFuncs, 0x1B9F1F)
GUEST_EXTERN(EngLightNodeSyncNone, 0x185E18)

using namespace eng_world;

namespace {
constexpr GuestVa kStackTop = 0x00300000;
constexpr GuestVa kGlobals = 0x3F3120, kTakeHook = kGlobals + 0x140, kReturnHook = kGlobals + 0x144;
constexpr GuestVa kTree = 0x00500000, kModel = 0x00580000, kWorld = 0x00590000;
constexpr uint32_t kModelExt = 120;
constexpr int kLevels = 6;  // 64 leaves over [-64, 64) on every axis
// Two places the model moves between, each reaching 4 leaves.
constexpr float kPlaces[2][4] = {{-32, 16, 0, 4}, {32, -32, 16, 4}};

// A split node or leaf over [lo, hi) per axis: splits cycle x, y, z at the middle.
GuestVa build(GuestVa& next, int level, float lo[3], float hi[3]) {
    const GuestVa node = next;
    if (level == kLevels) {
        next += 148;
        store32(node + kSecType, 0xFFFFFFFFu);
        for (uint32_t head : {kSecModelsFlagged, kSecModels, kSecLights}) store32(node + head, node + head), store32(node + head + 4, node + head);
        return node;
    }
    next += 24;
    const int a = level % 3;
    const float mid = (lo[a] + hi[a]) / 2, saved_lo = lo[a], saved_hi = hi[a];
    store32(node + kSplitAxis, 4 * a);
    storef32(node + kSplitValue, mid), storef32(node + kSplitBelowLimit, mid), storef32(node + kSplitAboveLimit, mid);
    hi[a] = mid;
    store32(node + kSplitBelow, build(next, level + 1, lo, hi));
    hi[a] = saved_hi, lo[a] = mid;
    store32(node + kSplitAbove, build(next, level + 1, lo, hi));
    lo[a] = saved_lo;
    return node;
}

// The allocator over bench_heap, and the model's bounding sphere its first four floats past 44.
constexpr BenchSlot kStandIns[] = {{gva::CrtMalloc, bench_heap::malloc_},
                                   {gva::CrtFree, bench_heap::free_},
                                   {gva::EngModelGetWorldBoundingSphere, [] {
                                        cpu.eax = stack_arg32(0) + 44;
                                        ret();
                                    }}};

// (Under kStandIns.)
void set_up_guest() {
    static const bool ready = [] {
        bench_guest_window();
        cpu.esp = kStackTop;
        store32(0x3BD884, 0x1000);  // the error module's part
        store32(kGlobals + 0x1004, 0x80000000);
        bench_call(gva::EngSetMemoryFuncs, {0});
        store32(kTakeHook, 0x1B9950);
        store32(kReturnHook, 0x1B992E);
        bench_call(gva::EngPlacementOpen, {kGlobals, 0x1200, 8});
        GuestVa next = kTree;
        float lo[3] = {-64, -64, -64}, hi[3] = {64, 64, 64};
        store32(kWorld + kWorldRoot, build(next, 0, lo, hi));
        store32(kModelPlaceOffset, kModelExt);
        store32(kModel + kObjSync, gva::EngLightNodeSyncNone);
        store32(kModel + kModelLinks, kModel + kModelLinks), store32(kModel + kModelLinks + 4, kModel + kModelLinks);
        bench_call(gva::EngModelPlacementConstruct, {kModel, kModelExt, 8});
        store32(kModel + kModelExt + kPlaceWorld, kWorld);
        return true;
    }();
    (void)ready;
    cpu.esp = kStackTop;
    cpu.x87_control = 0x037F;  // the control word at reset, whatever ran before
}

void guest_sync(const float* p) {
    for (unsigned k = 0; k < 4; ++k) storef32(kModel + 44 + 4 * k, p[k]);
    benchmark::DoNotOptimize(bench_call(load32(kModel + kObjSync), {kModel}));
}

// The number of links in every leaf's model list, leaves in the order the tree was built.
void guest_leaf_counts(GuestVa node, std::vector<uint32_t>& counts) {
    if (load32(node + kSecType) == 0xFFFFFFFFu) {
        uint32_t n = 0;
        for (GuestVa l = load32(node + kSecModels); l != node + kSecModels; l = load32(l + kLinkNext)) ++n;
        counts.push_back(n);
        return;
    }
    guest_leaf_counts(load32(node + kSplitBelow), counts);
    guest_leaf_counts(load32(node + kSplitAbove), counts);
}
// The same in plain C++.
struct HostLink;
struct ListHead {
    HostLink* next;
    HostLink* prev;
};
struct HostLink {
    ListHead sector_side, object_side;
    void* object;
    struct HostNode* sector;
};
struct HostNode {
    int axis;  // -1: a sector
    float below_limit, above_limit;
    HostNode *below, *above;
    ListHead models;
};
void init(ListHead& h) { h.next = h.prev = reinterpret_cast<HostLink*>(&h); }

struct HostWorld {
    std::vector<HostNode> nodes;
    std::vector<HostLink> pool;
    std::vector<HostLink*> free;
    HostNode* root = nullptr;
    HostWorld() {
        nodes.reserve(127);
        root = make(0, -64, 64, -64, 64, -64, 64);
        pool.resize(100);
        for (HostLink& l : pool) free.push_back(&l);
    }
    HostNode* make(int level, float x0, float x1, float y0, float y1, float z0, float z1) {
        nodes.push_back({});
        HostNode* n = &nodes.back();
        if (level == kLevels) {
            n->axis = -1;
            init(n->models);
            return n;
        }
        const int a = level % 3;
        float b[6] = {x0, x1, y0, y1, z0, z1};
        const float mid = (b[2 * a] + b[2 * a + 1]) / 2;
        n->axis = a, n->below_limit = n->above_limit = mid;
        float lo[6] = {x0, x1, y0, y1, z0, z1}, hi[6] = {x0, x1, y0, y1, z0, z1};
        lo[2 * a + 1] = mid, hi[2 * a] = mid;
        n->below = make(level + 1, lo[0], lo[1], lo[2], lo[3], lo[4], lo[5]);
        n->above = make(level + 1, hi[0], hi[1], hi[2], hi[3], hi[4], hi[5]);
        return n;
    }
};
// A link's object-side list head lives inside the link: recover the link from it.
HostLink* from_object_side(HostLink* p) {
    return reinterpret_cast<HostLink*>(reinterpret_cast<char*>(p) - offsetof(HostLink, object_side));
}

HOST_PARTNER void host_sync(HostWorld& w, ListHead& links, const float s[4]) {
    for (HostLink* p = links.next; p != reinterpret_cast<HostLink*>(&links);) {
        HostLink* l = from_object_side(p);
        p = l->object_side.next;
        l->sector_side.prev->sector_side.next = l->sector_side.next;
        l->sector_side.next->sector_side.prev = l->sector_side.prev;
        w.free.push_back(l);
    }
    init(links);
    float mn[3], mx[3];
    for (int k = 0; k < 3; ++k) mn[k] = s[k] - s[3], mx[k] = s[k] + s[3];
    HostNode* stack[63];
    int top = 0;
    HostNode* n = w.root;
    for (;;) {
        if (n->axis < 0) {
            HostLink* l = w.free.back();
            w.free.pop_back();
            l->sector = n, l->object = &links;
            l->sector_side.next = n->models.next, l->sector_side.prev = reinterpret_cast<HostLink*>(&n->models);
            n->models.next->sector_side.prev = l, n->models.next = l;
            l->object_side.next = links.next, l->object_side.prev = reinterpret_cast<HostLink*>(&links);
            from_object_side(links.next)->object_side.prev = reinterpret_cast<HostLink*>(&l->object_side);
            links.next = reinterpret_cast<HostLink*>(&l->object_side);
        } else if (mn[n->axis] < n->below_limit) {
            if (mx[n->axis] > n->above_limit && top < 63) stack[top++] = n->above;
            n = n->below;
            continue;
        } else if (mx[n->axis] > n->above_limit) {
            n = n->above;
            continue;
        }
        if (top == 0) break;
        n = stack[--top];
    }
}

void host_leaf_counts(const HostNode* n, std::vector<uint32_t>& counts) {
    if (n->axis < 0) {
        uint32_t c = 0;
        for (const HostLink* l = n->models.next; l != reinterpret_cast<const HostLink*>(&n->models); l = l->sector_side.next) ++c;
        counts.push_back(c);
        return;
    }
    host_leaf_counts(n->below, counts);
    host_leaf_counts(n->above, counts);
}

void BM_ModelSync_Guest(benchmark::State& state) {
    const BenchStandIn stand_ins(kStandIns);
    set_up_guest();
    // Both places on both sides, the leaves holding the model compared after each, first.
    HostWorld w;
    ListHead links;
    init(links);
    for (const float* p : kPlaces) {
        guest_sync(p);
        host_sync(w, links, p);
        std::vector<uint32_t> guest, host;
        guest_leaf_counts(load32(kWorld + kWorldRoot), guest);
        host_leaf_counts(w.root, host);
        if (guest != host) {
            state.SkipWithError("the guest's leaves holding the model differ from the host's");
            return;
        }
    }
    unsigned i = 0;
    for (auto _ : state) guest_sync(kPlaces[i++ & 1]);
    state.SetItemsProcessed(state.iterations());
}

void BM_ModelSync_Host(benchmark::State& state) {
    HostWorld w;
    ListHead links;
    init(links);
    unsigned i = 0;
    for (auto _ : state) {
        host_sync(w, links, kPlaces[i++ & 1]);
        benchmark::DoNotOptimize(links);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ModelSync_Guest);
BENCHMARK(BM_ModelSync_Host);
}  // namespace

BENCH_MAIN();
