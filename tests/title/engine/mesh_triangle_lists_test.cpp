/*
 * Checks how the triangle-list builder turns a list into a header with one mesh per material. The
 * builder sorts an array of triangle pointers by material, allocates the header with its records
 * and indices in one block, then reorders each mesh in passes using scratch memory. The tests
 * count allocations in that order to fail a chosen one. Called directly, the builder leaves the
 * list to its caller.
 */
#include <gtest/gtest.h>

#include "tests/title/engine/mesh_fixture.h"

using namespace eng_mesh;
using mesh_test::Mesh;
using mesh_test::Tri;
using world_test::Report;

namespace {
std::vector<uint16_t> flat(const std::vector<Tri>& tris) {
    std::vector<uint16_t> out;
    for (const Tri& t : tris) out.insert(out.end(), t.begin(), t.end());
    return out;
}
}  // namespace

class TriangleListTest : public MeshTest {
protected:
    GuestVa build(const std::vector<Tri>& tris, const std::vector<GuestVa>& materials) {
        return build_with(gva::EngMeshBuildTriangleLists, tris, materials);
    }
};

TEST_F(TriangleListTest, PassesTakeTrianglesThatShareNoVertex) {
    struct Case {
        const char* what;
        std::vector<Tri> in, out;
    };
    // In the strip, the first pass takes {0, 1, 2}, skips the next two because they share vertices
    // with it, and takes {4, 3, 5}. The second pass takes {2, 1, 3}, which blocks {2, 3, 4} until
    // a third.
    const Case cases[] = {
        {"one triangle", {{0, 1, 2}}, {{0, 1, 2}}},
        {"strip of four", {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}, {4, 3, 5}}, {{0, 1, 2}, {4, 3, 5}, {2, 1, 3}, {2, 3, 4}}},
        {"fan, one per pass", {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}}, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}}},
        {"disjoint, one pass", {{6, 7, 8}, {0, 1, 2}, {3, 4, 5}}, {{6, 7, 8}, {0, 1, 2}, {3, 4, 5}}},
        {"high vertex indices", {{40, 64, 65534}, {1, 2, 65534}, {3, 4, 5}}, {{40, 64, 65534}, {3, 4, 5}, {1, 2, 65534}}},
    };
    const GuestVa m = material(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GuestVa h = build(c.in, {m});
        ASSERT_NE(h, 0u);
        EXPECT_EQ(load32(h + kHeadFlags), kFlagsTriangleList);
        EXPECT_EQ(load32(h + kHeadTotal), 3 * c.in.size());
        EXPECT_EQ(load32(h + kHeadRecordOffset), 0u);
        EXPECT_EQ(meshes(h), (std::vector<Mesh>{{m, flat(c.out)}}));
        EXPECT_EQ(allocations().front(), 4 * c.in.size());                  // the pointer array
        // A 16-byte head, one 12-byte record and three 16-bit indices per triangle: 34 bytes for a
        // single triangle.
        EXPECT_EQ(allocations()[1], 16 + 12 + 6 * c.in.size());             // the header
        done(h);
    }
}

TEST_F(TriangleListTest, OneMeshPerMaterialInSortOrderWithConsecutiveSerials) {
    const GuestVa a = material(1), b = material(2, 200);  // b translucent: after a
    // The two materials are dealt out in turn, so b gets the first and third triangles and a the
    // second and fourth.
    const GuestVa h = build({{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 10, 11}}, {b, a});
    ASSERT_NE(h, 0u);
    EXPECT_EQ(load16(h + kHeadSerial), 1);
    EXPECT_EQ(allocations()[1], 16 + 12 * 2 + 6 * 4u);
    EXPECT_EQ(meshes(h), (std::vector<Mesh>{{a, {3, 4, 5, 9, 10, 11}}, {b, {0, 1, 2, 6, 7, 8}}}));
    // The index lists follow the records, mesh after mesh.
    EXPECT_EQ(load32(h + 16), h + 16 + 24);
    // The first mesh has six 16-bit indices, 12 bytes, so the second list starts at h + 52.
    EXPECT_EQ(load32(h + 28), h + 16 + 24 + 12);
    const GuestVa next = build({{0, 1, 2}}, {a});
    EXPECT_EQ(load16(next + kHeadSerial), 2);
    done(h);
    done(next);
}

TEST_F(TriangleListTest, FailedAllocationsReportAndReturnZero) {
    const GuestVa list = build_list({{0, 1, 2}, {2, 1, 3}}, {material(0)});
    const uint32_t blocks = live_blocks();
    fail_allocation(1);
    EXPECT_EQ(call_guest(gva::EngMeshBuildTriangleLists, {list, 0}), 0u);
    fail_allocation(2);
    EXPECT_EQ(call_guest(gva::EngMeshBuildTriangleLists, {list, 0}), 0u);
    // Two pointers take 8 bytes; the header takes 40. The unchanged block count shows that the
    // pointer array is freed when the header is refused.
    EXPECT_EQ(reports, (std::vector<Report>{{2, 0x80000013, 8}, {2, 0x80000013, 16 + 12 + 12}}));
    EXPECT_EQ(live_blocks(), blocks);
    EXPECT_EQ(load32(list + kListCount), 2u);
    call_guest(gva::EngMeshBuildListDestroy, {list});
}

TEST_F(TriangleListTest, AReorderingWithoutScratchKeepsThatMeshSorted) {
    const GuestVa a = material(1), b = material(2);
    const std::vector<Tri> tris{{0, 1, 2}, {0, 5, 6}, {2, 1, 3}, {0, 7, 8}, {4, 3, 5}, {9, 7, 8}};
    for (unsigned nth : {3u, 4u}) {  // the bit set, then the copy, of the first mesh
        SCOPED_TRACE(nth);
        const GuestVa list = build_list(tris, {a, b});
        const uint32_t blocks = live_blocks();
        fail_allocation(nth);
        const GuestVa h = call_guest(gva::EngMeshBuildTriangleLists, {list, 0});
        ASSERT_NE(h, 0u);
        EXPECT_EQ(live_blocks(), blocks + 1);
        // Both meshes would change if reordered: a's would become {0, 1, 2}, {4, 3, 5}, {2, 1, 3}.
        // Only a keeps its sorted order, while b, whose scratch succeeds, has {9, 7, 8} moved
        // ahead of {0, 7, 8}.
        EXPECT_EQ(meshes(h), (std::vector<Mesh>{{a, {0, 1, 2, 2, 1, 3, 4, 3, 5}}, {b, {0, 5, 6, 9, 7, 8, 0, 7, 8}}}));
        EXPECT_TRUE(reports.empty());
        done(h);
        call_guest(gva::EngMeshBuildListDestroy, {list});
    }
}

TEST_F(TriangleListTest, TrianglesOfIndexFFFFAreKeptAndEndTheMesh) {
    const GuestVa h = build({{0xFFFF, 0xFFFF, 0xFFFF}, {0, 1, 2}, {2, 3, 4}}, {material(0)});
    ASSERT_NE(h, 0u);
    EXPECT_EQ(meshes(h)[0].indices, (std::vector<uint16_t>{0, 1, 2, 2, 3, 4, 0xFFFF, 0xFFFF, 0xFFFF}));
    done(h);
}
