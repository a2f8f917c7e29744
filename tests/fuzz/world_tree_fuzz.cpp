// The walks over a world's sector tree, a tree of any shape and depth built from the input: the
// sector walk, the geometry and cell boxes, the placement of a model and a local light, a view's
// sector list, and the packed-tree size over raw input bytes. Each input byte of the tree picks
// a leaf (bit 0 set) or a split on an axis with limits taken from the input. The walks must keep
// within their stacks (the guest stack carries a guard above its top), every placement link must
// name a leaf of the tree, and the view list may hold each leaf at most once.
#include <cstddef>
#include <cstdint>
#include <set>

#include "tests/fuzz/engine_fuzz.h"
#include "title/engine/world/world_names.h"
#include "title/engine/world/world_tree_names.h"

namespace {
using namespace engine_fuzz;
using namespace eng_world;
constexpr GuestVa kGlobals = eng::kGlobals;
constexpr GuestVa kScratch = 0x00400000, kModel = kScratch + 0x100, kLight = kScratch + 0x200,
                  kView = kScratch + 0x400, kWorld = kScratch + 0x800, kNodes = 0x00500000;
constexpr uint32_t kMaxNodes = 4096;

struct Reader {
    const uint8_t* p;
    size_t left;
    uint8_t byte() { return left ? (--left, *p++) : 0; }
    float value() { return static_cast<float>(static_cast<int8_t>(byte())); }
};

GuestVa g_next_node;
std::set<GuestVa> g_leaves;

// Nodes in input order: a leaf or a split whose children follow (below first).
GuestVa build(Reader& in, unsigned& budget) {
    const GuestVa node = g_next_node;
    const uint8_t b = in.byte();
    if ((b & 1) || budget == 0 || in.left == 0) {
        g_next_node += 148;
        test_guest_clear(node, 148);
        store32(node, 0xFFFFFFFFu);
        for (uint32_t head : {kSecModelsFlagged, kSecModels, kSecLights}) store32(node + head, node + head), store32(node + head + 4, node + head);
        for (uint32_t i = 0; i < 6; ++i) storef32(node + kSecGeomBox + 4 * i, in.value());
        g_leaves.insert(node);
        return node;
    }
    --budget;
    g_next_node += 24;
    const float lo = in.value(), hi = lo + static_cast<float>(in.byte() & 3);
    store32(node + kSplitAxis, 4 * ((b >> 1) % 3));
    storef32(node + kSplitValue, lo), storef32(node + kSplitBelowLimit, lo), storef32(node + kSplitAboveLimit, hi);
    store32(node + kSplitBelow, build(in, budget));
    store32(node + kSplitAbove, build(in, budget));
    return node;
}

void returns_first() {
    cpu.eax = stack_arg32(0);
    ret();
}
void returns_one() {
    cpu.eax = 1;
    ret();
}
void sphere_of_model() {
    cpu.eax = stack_arg32(0) + 44;
    ret();
}

void setup_once() {
    static const bool done = [] {
        start();
        dispatch_replace(gva::EngWorldModulePipelinesCreate, returns_one);
        dispatch_replace(gva::EngWorldModulePipelinesDestroy, returns_one);
        dispatch_replace(gva::EngModelGetWorldBoundingSphere, sphere_of_model);
        dispatch_replace(gva::EngNodeGetWorldMatrix, returns_first);
        dispatch_replace(gva::EngLightNodeSyncNone, returns_first);
        return true;
    }();
    (void)done;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup_once();
    if (size < 16 || size > 1u << 16) return 0;
    open_engine();
    place_stack_guard();
    test_guest_clear(kScratch, 0x1000);
    FUZZ_CHECK(fuzz_call(gva::EngPlacementOpen, {kGlobals, 0x1200, 8}) != 0);
    store32(kModelPlaceOffset, 120), store32(kLightPlaceOffset, 64), store32(kViewPlaceOffset, 32);

    // The model's and light's box, the view's frustum box and camera, then the tree.
    Reader in{data, size};
    for (uint32_t i = 0; i < 4; ++i) storef32(kModel + 44 + 4 * i, in.value());
    for (uint32_t i = 0; i < 3; ++i) storef32(kLight + 128 + 48 + 4 * i, in.value());
    storef32(kLight + kLightRadius, in.value());
    for (uint32_t i = 0; i < 6; ++i) storef32(kView + kViewFrustumMax + 4 * i, in.value());
    g_next_node = kNodes;
    g_leaves.clear();
    unsigned budget = kMaxNodes;
    store32(kWorld + kWorldRoot, build(in, budget));
    store32(kWorld + kWorldOrder, 2);

    const uint32_t ebp0 = cpu.ebp;
    fuzz_call(gva::EngWorldForAllSectors, {kWorld, gva::EngWorldSectorMatchCallback, kScratch});
    fuzz_call(gva::EngWorldCalcGeometryBox, {kWorld, kScratch + 0x20});
    fuzz_call(gva::EngWorldUpdateCellBoxes, {kWorld});

    store32(kModel + kObjSync, gva::EngLightNodeSyncNone);
    store32(kModel + kModelLinks, kModel + kModelLinks), store32(kModel + kModelLinks + 4, kModel + kModelLinks);
    fuzz_call(gva::EngModelPlacementConstruct, {kModel, 120, 8});
    store32(kModel + 120, kWorld);
    FUZZ_CHECK(fuzz_call(load32(kModel + kObjSync), {kModel}) == kModel);
    store8(kLight + kLightType, 0x80);
    store32(kLight + kLightNode, kLight + 128);
    store32(kLight + kObjSync, gva::EngLightNodeSyncNone);
    store32(kLight + kLightSectorLinks, kLight + kLightSectorLinks), store32(kLight + kLightSectorLinks + 4, kLight + kLightSectorLinks);
    fuzz_call(gva::EngLightPlacementConstruct, {kLight, 64, 8});
    store32(kLight + 64, kWorld);
    fuzz_call(load32(kLight + kObjSync), {kLight});
    for (GuestVa head : {kModel + kModelLinks, kLight + kLightSectorLinks})
        for (GuestVa link = load32(head); link != head; link = load32(link))
            FUZZ_CHECK(g_leaves.count(load32(link - kLinkObjNext + kLinkSector)) == 1);

    store32(kView + kObjNode, kScratch + 0x40);
    store32(kView + 32 + kViewWorld, kWorld);
    fuzz_call(gva::EngViewBuildSectorList, {kWorld, kView});
    std::set<GuestVa> listed;
    for (uint32_t i = 0; i < load32(kView + 32 + kViewCount); ++i) {
        const GuestVa s = load32(load32(kView + 32 + kViewSectors) + 4 * i);
        FUZZ_CHECK(g_leaves.count(s) == 1 && listed.insert(s).second);
    }
    fuzz_call(gva::EngViewFreeSectorList, {kView + 32});
    fuzz_call(gva::EngModelUnlinkSectors, {kModel});
    fuzz_call(gva::EngLightUnlinkSectors, {kLight});
    fuzz_call(gva::EngPlacementClose, {kGlobals, 0x1200, 8});

    // The packed-tree size over the raw input (nothing past node 127 is read).
    guest_write(kScratch + 0x800, data, size < 384 ? size : 384);
    FUZZ_CHECK(fuzz_call(gva::EngPackedTreeSize, {kScratch + 0x800}) <= 3 * 128);

    check_stack_guard();
    FUZZ_CHECK(cpu.ebp == ebp0);
    check_heap_and_stack();
    return 0;
}
