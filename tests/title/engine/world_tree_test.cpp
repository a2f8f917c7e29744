/*
 * Runs the world's tree routines on small hand-built sector trees and checks the boxes, mesh
 * headers and sizes they leave in guest memory. A test makes sectors and splits, hangs them under
 * a world record, calls the guest routine, then reads the results back or consults the fixture's
 * logs. EngWorldDestroy ends the world tests and takes the tree with it. The packed-tree test uses
 * no fixture and prepares the guest itself.
 */
#include <gtest/gtest.h>

#include <array>

#include "tests/title/engine/world_tree_fixture.h"

using namespace eng_world;
using namespace world_tree_test;

namespace {
constexpr GuestVa kOut = engine_test::kScratch + 0x300;
constexpr GuestVa kTree = engine_test::kScratch + 0x400;

// Six floats in the order set_box takes its corners: the maximum's x, y, z, then the minimum's.
std::vector<float> box_of(GuestVa va) {
    std::vector<float> out;
    for (unsigned i = 0; i < 6; ++i) out.push_back(loadf32(va + 4 * i));
    return out;
}
}  // namespace

class WorldTreeOpsTest : public WorldTreeTest {
protected:
    void geometry(GuestVa s, const float max[3], const float min[3]) { set_box(s + kSecGeomBox, max, min); }
    // Triangles (material, a, b, c) for the sector.
    void give_triangles(GuestVa s, std::initializer_list<std::array<uint16_t, 4>> tris) {
        GuestVa t = alloc(8 * static_cast<uint32_t>(tris.size()));  // the sector's to free
        store32(s + kSecTriangles, t);
        store16(s + kSecTriangleCount, static_cast<uint16_t>(tris.size()));
        for (const auto& tri : tris)
            for (unsigned i = 0; i < 4; ++i, t += 2) store16(t, tri[i]);
    }
};

TEST_F(WorldTreeOpsTest, BoxesOfTheTree) {
    const GuestVa a = leaf(), b = leaf(), c = leaf();
    // The axis is the byte offset of the coordinate, so 0 splits on x and 8 on z. Sector a lies
    // below x = 10, b and c above x = 12, and z = -5 parts b from c.
    const GuestVa w = world(split(0, 10, 12, a, split(8, -5, -5, b, c)));
    const float amax[3] = {1, 2, 3}, amin[3] = {-1, -2, -3};
    const float bmax[3] = {0, 9, 0}, bmin[3] = {-4, 0, 0};
    const float cmax[3] = {0.5f, 0, 7}, cmin[3] = {0, -8, 0};
    geometry(a, amax, amin), geometry(b, bmax, bmin), geometry(c, cmax, cmin);
    EXPECT_EQ(call_guest(gva::EngWorldCalcGeometryBox, {w, kOut}), 1u);
    // The union takes the extremes per axis: the largest y is b's 9, the largest z is c's 7, the
    // smallest x is b's -4 and the smallest y is c's -8.
    EXPECT_EQ(box_of(kOut), (std::vector<float>{1, 9, 7, -4, -8, -3}));

    const float wmax[3] = {100, 100, 100}, wmin[3] = {-100, -100, -100};
    set_box(w + kWorldBox, wmax, wmin);
    EXPECT_EQ(call_guest(gva::EngWorldUpdateCellBoxes, {w}), w);
    // A cell is the world box cut by the limits met on the way down: a keeps all but its x
    // maximum, while b gets its x minimum from the root and its z maximum from the inner split.
    EXPECT_EQ(box_of(a + kSecCellBox), (std::vector<float>{10, 100, 100, -100, -100, -100}));
    EXPECT_EQ(box_of(b + kSecCellBox), (std::vector<float>{100, 100, -5, 12, -100, -100}));
    EXPECT_EQ(box_of(c + kSecCellBox), (std::vector<float>{100, 100, 100, 12, -100, -5}));

    const GuestVa single = world(leaf());
    set_box(single + kWorldBox, wmax, wmin);
    geometry(load32(single + kWorldRoot), amax, amin);
    call_guest(gva::EngWorldCalcGeometryBox, {single, kOut});
    EXPECT_EQ(box_of(kOut), (std::vector<float>{1, 2, 3, -1, -2, -3}));
    call_guest(gva::EngWorldUpdateCellBoxes, {single});
    EXPECT_EQ(box_of(load32(single + kWorldRoot) + kSecCellBox), box_of(single + kWorldBox));
    call_guest(gva::EngWorldDestroy, {w});
    call_guest(gva::EngWorldDestroy, {single});
}

TEST_F(WorldTreeOpsTest, MeshesAreBuiltOncePerSector) {
    const GuestVa a = leaf(), b = leaf();
    const GuestVa w = world(split(0, 0, 0, a, b), kWorldStrips);
    const GuestVa materials = alloc(12);
    for (uint32_t i = 0; i < 3; ++i) store32(materials + 4 * i, 0xAA00 + i);
    store32(w + kWorldMaterials + kListArray, materials);
    store32(w + kWorldMaterials + kListCount, 3);
    // The base is added to a triangle's material number: 0 and 1 become list entries 1 and 2, and
    // 2 becomes 3, which equals the list's count.
    store16(b + kSecMaterialBase, 1);
    give_triangles(b, {{0, 1, 2, 3}, {1, 4, 5, 6}, {2, 7, 8, 9}});  // the last lies past the list

    EXPECT_EQ(call_guest(gva::EngWorldBuildMeshes, {w}), w);
    // Sector a has no triangles, so it gets the shared empty header and b still receives the first
    // fresh one.
    EXPECT_EQ(load32(a + kSecMeshHeader), kMeshHeaderEmpty);
    EXPECT_EQ(load32(b + kSecMeshHeader), kFakeHeaders);
    EXPECT_EQ(strip_flags, (std::vector<uint32_t>{1, 1}));
    ASSERT_EQ(triangles.size(), 3u);
    EXPECT_EQ(triangles[0].material, 0xAA01u);
    EXPECT_EQ(triangles[1].material, 0xAA02u);
    EXPECT_EQ(triangles[2].material, 0u) << "no word read past the list";
    EXPECT_EQ((std::array<uint32_t, 3>{triangles[0].a, triangles[0].b, triangles[0].c}), (std::array<uint32_t, 3>{1, 2, 3}));

    EXPECT_EQ(call_guest(gva::EngWorldBuildMeshes, {w}), w);
    EXPECT_EQ(strip_flags.size(), 2u) << "nothing built a second time";

    EXPECT_EQ(call_guest(gva::EngWorldDestroyMeshes, {w}), w);
    EXPECT_EQ(destroyed_headers, (std::vector<GuestVa>{kMeshHeaderEmpty, kFakeHeaders}));
    EXPECT_EQ(load32(a + kSecMeshHeader), 0u);
    EXPECT_EQ(load32(b + kSecMeshHeader), 0u);

    store32(w + kWorldFlags, 0);
    fail_build = true;
    EXPECT_EQ(call_guest(gva::EngWorldBuildMeshes, {w}), 0u);
    EXPECT_EQ(strip_flags.back(), 0u);
    EXPECT_EQ(load32(a + kSecMeshHeader), 0u);
    // The log covers the whole test, so the two successful builds put no list here.
    EXPECT_EQ(destroyed_lists.size(), 1u);
    store32(w + kWorldMaterials + kListCount, 0);  // the fake materials are not the list's to destroy
    call_guest(gva::EngWorldDestroy, {w});
}

TEST_F(WorldTreeOpsTest, ARefusedTriangleFailsTheSectorBuild) {
    const GuestVa s = leaf();
    const GuestVa w = world(s);
    give_triangles(s, {{0, 1, 2, 3}});
    // This fake replaces the fixture's accepting one until the test ends.
    ScopedFake refuse(gva::EngMeshBuildListAddTriangle, [] { answer_eax(0), ret(); });
    EXPECT_EQ(call_guest(gva::EngWorldSectorBuildMeshes, {w, 0x5000, s, 0}), 0u);
    EXPECT_TRUE(strip_flags.empty()) << "no mesh built without the triangle";
    EXPECT_EQ(destroyed_lists, std::vector<GuestVa>{0x5000});
    EXPECT_EQ(load32(s + kSecMeshHeader), 0u);
    call_guest(gva::EngWorldDestroy, {w});
}

TEST(PackedTreeSize, CountsBytesThroughTheHighestNode) {
    test_guest_window();
    guest_cpu_reset();
    cpu.esp = engine_test::kStackTop;
    // Nodes are three bytes, and 0x80 in the first marks an inner one. The clearing removes the
    // marks of the preceding tree.
    const auto tree = [](std::initializer_list<unsigned> inner) {
        test_guest_clear(kTree, 3 * 256);
        for (unsigned i : inner) store8(kTree + 3 * i, 0x80);
        return call_guest(gva::EngPackedTreeSize, {kTree});
    };
    EXPECT_EQ(call_guest(gva::EngPackedTreeSize, {0}), 0u);
    EXPECT_EQ(tree({}), 6u);
    // Node n has children 2n and 2n + 1. Node 1 leads to 2 and 3, so nodes 0 to 3 take 12 bytes;
    // with 3 also inner the highest is 7, giving 24.
    EXPECT_EQ(tree({1}), 12u);
    EXPECT_EQ(tree({1, 3}), 24u);
    EXPECT_EQ(tree({1, 2, 5}), 3u * 12);
    // Inner nodes all the way down the left side: nothing past node 127 is read.
    EXPECT_EQ(tree({1, 2, 4, 8, 16, 32, 64, 128}), 3u * 66);
}
