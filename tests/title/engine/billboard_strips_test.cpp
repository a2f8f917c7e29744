#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "tests/title/engine/geometry_fixture.h"
#include "title/engine/core/modules/modules_names.h"
#include "title/engine/upper/billboard/billboard_names.h"
#include "title/engine/upper/billboard/billboard_steps.h"

using namespace eng_billboard;
using namespace eng_world;

namespace {
constexpr GuestVa kField = engine_test::kScratch + 0x9000, kModelRec = kField + 0x100, kMaterialArray = kField + 0x200;
constexpr GuestVa kSelf = gva::EngBillboardFieldCreate;
}  // namespace

// A field record and a source model built by hand over one quad of a real geometry (already in
// the paired corner order: triangles (c0, c1, c2) and (c3, c2, c1) on vertices 0-3), 64 real
// materials, and EngRand31Next answering from `randoms`.
class BillboardStripTest : public GeometryTest {
protected:
    void SetUp() override {
        GeometryTest::SetUp();
        storef32(kUnit, 1.0f);
        storef32(kZero, 0.0f);
        storef32(kHalf, 0.5f);
        store32(kDefaultColour, 0x80402010);
        test_guest_clear(kField, 0x300);
        for (uint32_t i = 0; i < 64; ++i) store32(kMaterialArray + 4 * i, material(i));
        store32(kField + kMaterials, kMaterialArray);
        store32(kField + kSourceModel, kModelRec);
        store32(kField + kVariantCount, 4);
        store32(kField + kSpanScale, 2);
        storef32(kField + kHeight, 2.0f);
        put_floats(kField + kUpDir, {0, 1, 0});
    }
    void TearDown() override {
        for (uint32_t i = 0; i < 64; ++i) call_guest(gva::EngMaterialDestroy, {load32(kMaterialArray + 4 * i)});
        if (source_ != 0) call_guest(gva::EngGeometryDestroy, {source_});
        GeometryTest::TearDown();
    }
    // The source quad: positions c0 (0, 0, 1), c1 (1, 0, 1), c2 (0, 0, 0), c3 (1, 0, 0); u 0 on
    // the c0/c2 side and 1 on the other; v(c0) = v(c1) = high, v(c2) = v(c3) = low.
    void source(float low, float high, bool colours, GuestVa node = 0) {
        source_ = create(4, 2, kFmtOneSet | (colours ? kFmtColours : 0));
        put_floats(positions(source_, 0), {0, 0, 1, 1, 0, 1, 0, 0, 0, 1, 0, 0});
        put_floats(load32(source_ + kGeoSets), {0, high, 1, high, 0, low, 1, low});
        call_guest(gva::EngGeometrySetTriangleVertices, {source_, triangle(source_, 0), 0, 1, 2});
        call_guest(gva::EngGeometrySetTriangleVertices, {source_, triangle(source_, 1), 3, 2, 1});
        if (colours) {
            const uint32_t c[4] = {0xFF000A64, 0x00FF0A00, 0x00000000, 0x10101010};
            for (uint32_t i = 0; i < 4; ++i) store32(load32(source_ + kGeoColours) + 4 * i, c[i]);
        }
        test_guest_clear(kModelRec, 112);
        store32(kModelRec + kModelGeometry, source_);
        store32(kModelRec + kModelNode, node);
    }
    GuestVa build() {
        cpu.esp = engine_test::kStackTop;
        guest::HostRoutine rt;
        return guest::eng_billboard_steps::build_geometry(rt, kField, kSelf);
    }
    std::vector<float> vertex(GuestVa g, uint32_t i) { return floats(positions(g, 0) + 12 * i, 3); }
    std::vector<float> uv(GuestVa g, uint32_t i) { return floats(load32(g + kGeoSets) + 8 * i, 2); }
    uint32_t colour(GuestVa g, uint32_t i) { return load32(load32(g + kGeoColours) + 4 * i); }
    std::vector<uint16_t> tri(GuestVa g, uint32_t i) {
        const GuestVa t = triangle(g, i);
        return {load16(t), load16(t + 2), load16(t + 4)};
    }

    std::deque<uint32_t> randoms;
    GuestVa source_ = 0;

private:
    ScopedFake rand_{gva::EngRand31Next, [this] {
                         answer_eax(randoms.empty() ? 0 : randoms.front());
                         if (!randoms.empty()) randoms.pop_front();
                         ret();
                     }};
};

TEST_F(BillboardStripTest, RowsOfAQuadBecomeUprightStrips) {
    store32(kField + kRowsPerUnit, 4);
    source(0.25f, 0.75f, true);
    randoms = {6, 3, 130, 65};  // columns 2 and 3, then materials 130 % 64 = 2 and 1
    const GuestVa g = build();
    ASSERT_NE(g, 0u);
    // Rows k = 1 and 2 (v 0.25 and 0.5); k = 3 (v 0.75) is not emitted.
    EXPECT_EQ(load32(g + kGeoTriCount), 4u);
    EXPECT_EQ(load32(g + kGeoVertCount), 8u);
    EXPECT_EQ(load32(g + kGeoFormat), kStripFormat);
    EXPECT_EQ(vertex(g, 0), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(vertex(g, 1), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(vertex(g, 2), (std::vector<float>{0, 2, 0}));
    EXPECT_EQ(vertex(g, 3), (std::vector<float>{1, 2, 0}));
    EXPECT_EQ(vertex(g, 4), (std::vector<float>{0, 0, 0.5f}));
    EXPECT_EQ(vertex(g, 7), (std::vector<float>{1, 2, 0.5f}));
    // Columns of a quarter; repeats floor(0.5 + 2 x 1) = 2; v 1.0 at the bottom, 0.0 at the top.
    EXPECT_EQ(uv(g, 0), (std::vector<float>{0.5f, 1}));
    EXPECT_EQ(uv(g, 1), (std::vector<float>{1.0f, 1}));
    EXPECT_EQ(uv(g, 2), (std::vector<float>{0.5f, 0}));
    EXPECT_EQ(uv(g, 3), (std::vector<float>{1.0f, 0}));
    EXPECT_EQ(uv(g, 4), (std::vector<float>{0.75f, 1}));
    // Colours from c2 toward c0 (s 0, then 0.5 with bytes truncated), the top like the bottom.
    EXPECT_EQ(colour(g, 0), 0x00000000u);
    EXPECT_EQ(colour(g, 1), 0x10101010u);
    EXPECT_EQ(colour(g, 4), 0x7F000532u);
    EXPECT_EQ(colour(g, 6), colour(g, 4));
    EXPECT_EQ(colour(g, 5), 0x08870D08u);
    // Winding, and one random material per strip.
    EXPECT_EQ(tri(g, 0), (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(tri(g, 1), (std::vector<uint16_t>{3, 2, 1}));
    EXPECT_EQ(call_guest(gva::EngGeometryGetTriangleMaterial, {g, triangle(g, 0)}), load32(kMaterialArray + 8));
    EXPECT_EQ(call_guest(gva::EngGeometryGetTriangleMaterial, {g, triangle(g, 1)}), load32(kMaterialArray + 8));
    EXPECT_EQ(call_guest(gva::EngGeometryGetTriangleMaterial, {g, triangle(g, 3)}), load32(kMaterialArray + 4));
    EXPECT_NE(load32(g + kGeoMeshHeader), 0u) << "unlocked";
    EXPECT_GT(loadf32(morph(g, 0) + kMtSphere + 12), 0.0f) << "the sphere computed";
    call_guest(gva::EngGeometryDestroy, {g});
}

TEST_F(BillboardStripTest, EdgeCasesOfRowsColumnsAndWinding) {
    // A quad inside one row cell gives no strip.
    store32(kField + kRowsPerUnit, 1);
    source(0.4f, 0.6f, false);
    GuestVa g = build();
    ASSERT_NE(g, 0u);
    EXPECT_EQ(load32(g + kGeoTriCount), 0u);
    call_guest(gva::EngGeometryDestroy, {g});
    call_guest(gva::EngGeometryDestroy, {source_});

    // No colour array: the title's default colour; no repeats: ua = ub; the up vector pointing
    // the other way flips the winding.
    store32(kField + kRowsPerUnit, 2);
    store32(kField + kSpanScale, 0);
    put_floats(kField + kUpDir, {0, -1, 0});
    source(0.0f, 0.9f, false);
    randoms = {5, 0};
    g = build();
    ASSERT_NE(g, 0u);
    ASSERT_EQ(load32(g + kGeoTriCount), 2u);
    EXPECT_EQ(colour(g, 0), 0x80402010u);
    EXPECT_EQ(colour(g, 3), 0x80402010u);
    EXPECT_EQ(uv(g, 0)[0], 0.25f);
    EXPECT_EQ(uv(g, 1)[0], 0.25f);
    EXPECT_EQ(tri(g, 0), (std::vector<uint16_t>{0, 2, 1}));
    EXPECT_EQ(tri(g, 1), (std::vector<uint16_t>{3, 1, 2}));
    EXPECT_EQ(vertex(g, 2), (std::vector<float>{0, -2, 0}));
    call_guest(gva::EngGeometryDestroy, {g});
    call_guest(gva::EngGeometryDestroy, {source_});

    // A source node: the up vector turned by the inverse of its world matrix (y scaled by 2).
    put_floats(kField + kUpDir, {0, 1, 0});
    const float rows[12] = {1, 0, 0, 0, 2, 0, 0, 0, 1, 5, 5, 5};
    source(0.0f, 0.9f, false, node(0, rows, false, 0));
    g = build();
    ASSERT_NE(g, 0u);
    EXPECT_EQ(vertex(g, 2), (std::vector<float>{0, 1, 0}));
    call_guest(gva::EngGeometryDestroy, {g});
}
