/*
 * Checks how triangles are paired into quads, and the comparison that sorts those quads, on a
 * small hand-built geometry. build() writes the record, pair() runs the step on it, and
 * triangles() and indices() read the outcome back from guest memory. Success rewrites the
 * triangles in corner order and fills the mesh header; failure must leave triangles and lock as
 * they were.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/engine/billboard_fixture.h"
#include "tests/title/engine/engine_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/upper/billboard/billboard_names.h"
#include "title/engine/upper/billboard/billboard_steps.h"
#include "title/engine/world/geometry_names.h"

using namespace eng_billboard;
using namespace eng_world;

namespace {
constexpr GuestVa kGeo = engine_test::kScratch, kTris = kGeo + 0x200, kTex = kGeo + 0x300, kHeader = kGeo + 0x400,
                  kMaterialList = kGeo + 0x500, kQuads = kGeo + 0x600;
constexpr GuestVa kSelf = gva::EngBillboardFieldCreate;

struct Tri {
    // Matches the 8-byte guest triangle: vertex indices at offsets 0, 2 and 4, then a signed
    // material index at 6.
    uint16_t a, b, c;
    int16_t material;
};
}  // namespace

// A geometry record built by hand: texture coordinates, triangles, and a mesh header of one
// mesh per material.
class BillboardQuadTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Held by pointer so that it is installed after the base SetUp and removed before the base
        // TearDown; a plain member would span both.
        sort_ = std::make_unique<ScopedFake>(gva::CrtQsort, billboard_test::sort_elements);
    }
    void TearDown() override {
        sort_.reset();
        EngineTest::TearDown();
    }
    std::unique_ptr<ScopedFake> sort_;

    void build(const std::vector<std::pair<float, float>>& uv, const std::vector<Tri>& tris,
               const std::vector<uint32_t>& mesh_triangles) {
        // Clearing everything lets one test build several times: the lock returns to 0 and old
        // indices are gone.
        test_guest_clear(kGeo, 0x800);
        store32(kGeo + kGeoTriCount, static_cast<uint32_t>(tris.size()));
        store32(kGeo + kGeoTriangles, kTris);
        store32(kGeo + kGeoSets, kTex);
        store32(kGeo + kGeoMeshHeader, kHeader);
        store32(kGeo + kGeoMaterials, kMaterialList);
        store32(kGeo + kGeoMaterials + 4, 2);
        store32(kMaterialList, 0xAAA0), store32(kMaterialList + 4, 0xBBB0);
        for (size_t i = 0; i < uv.size(); ++i) {
            storef32(kTex + 8 * static_cast<uint32_t>(i), uv[i].first);
            storef32(kTex + 8 * static_cast<uint32_t>(i) + 4, uv[i].second);
        }
        for (size_t i = 0; i < tris.size(); ++i) {
            const GuestVa t = kTris + 8 * static_cast<uint32_t>(i);
            store16(t, tris[i].a), store16(t + 2, tris[i].b), store16(t + 4, tris[i].c);
            store16(t + 6, static_cast<uint16_t>(tris[i].material));
        }
        store16(kHeader + 4, static_cast<uint16_t>(mesh_triangles.size()));
        // Mesh entries are 12 bytes from offset 16, with the index count at +4, so two triangles
        // store 6. The material at +8 stays 0 for the pairing to fill.
        for (size_t m = 0; m < mesh_triangles.size(); ++m)
            store32(kHeader + 16 + 12 * static_cast<uint32_t>(m) + 4, 3 * mesh_triangles[m]);
    }
    bool pair() {
        // The step is called directly as a host function, so the guest stack pointer is set here
        // first.
        cpu.esp = engine_test::kStackTop;
        guest::HostRoutine rt;
        return guest::eng_billboard_steps::pair_quads(rt, kGeo, kSelf);
    }
    std::vector<Tri> triangles() {
        std::vector<Tri> out;
        for (uint32_t i = 0; i < load32(kGeo + kGeoTriCount); ++i) {
            const GuestVa t = kTris + 8 * i;
            out.push_back({load16(t), load16(t + 2), load16(t + 4), load_s16(t + 6)});
        }
        return out;
    }
    std::vector<uint16_t> indices() {
        std::vector<uint16_t> out;
        const uint32_t meshes = load16(kHeader + 4);
        // The indices follow the last mesh entry, at offset 40 for two meshes, and run on from
        // mesh to mesh without gaps.
        GuestVa at = kHeader + 16 + 12 * meshes;
        for (uint32_t m = 0; m < meshes; ++m)
            for (uint32_t i = 0; i < load32(kHeader + 16 + 12 * m + 4); ++i, at += 2) out.push_back(load16(at));
        return out;
    }
};

namespace {
// EXPECT_EQ on vectors of Tri needs this operator, and the one below prints readable triangles
// when a comparison fails.
bool operator==(const Tri& x, const Tri& y) {
    return x.a == y.a && x.b == y.b && x.c == y.c && x.material == y.material;
}
std::ostream& operator<<(std::ostream& os, const Tri& t) {
    return os << "(" << t.a << ", " << t.b << ", " << t.c << " m" << t.material << ")";
}
// Quad A on vertices 0-3 (v levels 0.2 and 0.8), quad B on 4, 0, 5, 2 to its left.
const std::vector<std::pair<float, float>> kUv = {{0, 0.8f}, {1, 0.8f}, {0, 0.2f}, {1, 0.2f}, {-1, 0.8f}, {-1, 0.2f}};
}  // namespace

TEST_F(BillboardQuadTest, PairsByDiagonalOrdersCornersAndSortsByMaterial) {
    // t1 shares the axis-aligned edge 0-2 with t0 and is passed over; t0 pairs with t2.
    build(kUv, {{0, 2, 1, 1}, {2, 5, 0, 0}, {1, 2, 3, 1}, {4, 0, 5, 0}}, {2, 2});
    const uint32_t frees = live_blocks();
    ASSERT_TRUE(pair());
    EXPECT_EQ(live_blocks(), frees) << "working arrays freed";
    // Quad B (material 0) first: c0 4, c1 0, c2 5, c3 2; then quad A: c0 0, c1 1, c2 2, c3 3.
    EXPECT_EQ(triangles(), (std::vector<Tri>{{4, 0, 5, 0}, {2, 5, 0, 0}, {0, 1, 2, 1}, {3, 2, 1, 1}}));
    EXPECT_EQ(indices(), (std::vector<uint16_t>{4, 0, 5, 2, 5, 0, 0, 1, 2, 3, 2, 1}));
    // Mesh 0 takes the material of the quads sorted first; mesh 1's entry starts at 16 + 12 = 28.
    EXPECT_EQ(load32(kHeader + 16 + 8), 0xAAA0u);
    EXPECT_EQ(load32(kHeader + 28 + 8), 0xBBB0u);
    EXPECT_EQ(load16(kGeo + kGeoLock), 0x0FFFu);

    // Pairs already in place keep their pairing, rewritten to the corner order.
    build(kUv, {{2, 1, 0, 0}, {3, 1, 2, 0}}, {2});
    ASSERT_TRUE(pair());
    EXPECT_EQ(triangles(), (std::vector<Tri>{{0, 1, 2, 0}, {3, 2, 1, 0}}));
}

TEST_F(BillboardQuadTest, ComparisonIsTheMaterialDifference) {
    build(kUv, {{0, 2, 1, 3}, {1, 2, 3, 3}, {4, 0, 5, 7}}, {});
    // The comparison receives only two element pointers, so it finds the triangles through this
    // global.
    store32(kSortTriangles, kTris);
    const GuestVa a = kQuads, b = kQuads + 32, c = kQuads + 64;
    // The first word of a 32-byte element is a triangle index: a and c lead to materials 3 and 7,
    // giving 3 - 7 = -4.
    store32(a, 0), store32(b, 1), store32(c, 2);
    EXPECT_EQ(call_guest(gva::EngQuadCompareMaterial, {a, b}), 0u);
    EXPECT_EQ(static_cast<int32_t>(call_guest(gva::EngQuadCompareMaterial, {a, c})), -4);
    EXPECT_EQ(static_cast<int32_t>(call_guest(gva::EngQuadCompareMaterial, {c, a})), 4);
}

TEST_F(BillboardQuadTest, GeometriesThatCannotBePairedAreLeftAlone) {
    // Each case breaks one condition. In "no partner" the triangles share only vertex 0; in the
    // odd mesh case the total of 4 is even, but a split of 1 and 3 would divide a quad between
    // meshes.
    const struct {
        const char* what;
        std::vector<std::pair<float, float>> uv;
        std::vector<Tri> tris;
        std::vector<uint32_t> meshes;
    } cases[] = {
        {"odd triangle count", kUv, {{0, 2, 1, 0}, {1, 2, 3, 0}, {4, 0, 5, 0}}, {3}},
        {"no partner", kUv, {{0, 2, 1, 0}, {4, 0, 5, 0}}, {2}},
        {"a mesh of an odd count", kUv, {{0, 2, 1, 0}, {1, 2, 3, 0}, {4, 0, 5, 0}, {2, 5, 0, 0}}, {1, 3}},
        {"meshes short of the triangles", kUv, {{0, 2, 1, 0}, {1, 2, 3, 0}, {4, 0, 5, 0}, {2, 5, 0, 0}}, {2}},
        {"three corners on one v level", {{0, 0.8f}, {1, 0.8f}, {0, 0.2f}, {1, 0.8f}}, {{0, 2, 1, 0}, {1, 2, 3, 0}}, {2}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        build(k.uv, k.tris, k.meshes);
        // Counted after the build, so an unchanged count shows that a failed pairing also frees
        // its working arrays.
        const uint32_t blocks = live_blocks();
        EXPECT_FALSE(pair());
        EXPECT_EQ(triangles(), k.tris);
        EXPECT_EQ(load16(kGeo + kGeoLock), 0u);
        EXPECT_EQ(live_blocks(), blocks);
    }
}
