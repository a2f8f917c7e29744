// The ground area: built from a model's geometry, flattened, and tested on x and z.
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/flow/flow_fixture.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/flow/flow_names.h"
#include "title/flow/overlay_neighbours.h"

namespace {
// Tests the ground area on a small model laid out in guest memory, with the matrix and transform
// calls faked. make_model writes the geometry, the build call turns its upright triangles into
// flat ones at kTriangleArray, and the assertions read them back. The count, the triangle pointer
// and the array keep their values between calls, so SetUp clears them before a test builds
// anything. The point query is checked through a fake of the triangle test, which records the
// points it is given.
constexpr GuestVa kTriangleCount = 0x369118, kTriangles = 0x36911C, kTriangleArray = 0x369120;
constexpr GuestVa kModel = kScratch, kGeometry = kScratch + 0x100, kMorph = kScratch + 0x200,
                  kList = kScratch + 0x400, kPositions = kScratch + 0x1000;

class GroundAreaTest : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        storef32(0x2311C8, 1.0f);
        storef32(0x2311D8, 0.0f);
        // The range ends at 0x369518, past the twenty triangles of 48 bytes that end at 0x3694E0.
        // The words behind them are therefore zero, and a twenty-first triangle would show.
        test_guest_clear(0x369118, 0x400);
        log.fake(gva::EngMatrixRotate);
        // The rotation into the ground plane: (x, y, z) becomes (x, -z, y).
        log.fake(gva::EngTransformPoints, [](const CallLog::Call& c) {
            for (uint32_t i = 0; i < c.arg[2]; ++i) {
                const GuestVa p = c.arg[1] + 12 * i;
                const float y = loadf32(p + 4), z = loadf32(p + 8);
                // x is left as the destination holds it, which suits a transform done in place.
                // For the same reason y and z are both loaded before either is stored.
                storef32(c.arg[0] + 12 * i + 4, -z);
                storef32(c.arg[0] + 12 * i + 8, y);
            }
            return 0u;
        });
    }
    // A geometry of `triangles` triangles over 3 vertices each: triangle t lies at x = 10 t,
    // upright (its ground z in the model's y).
    void make_model(uint32_t triangles) {
        // The model is a chain of pointers: model to geometry, geometry to index list and morph
        // block, morph block to positions. A second call restores every link and the upright
        // positions.
        store32(kModel + 24, kGeometry);
        store32(kGeometry + 16, triangles);
        store32(kGeometry + 20, 3 * triangles);
        store32(kGeometry + 44, kList);
        store32(kGeometry + 104, kMorph);
        store32(kMorph + 20, kPositions);
        for (uint32_t t = 0; t < triangles; ++t) {
            const float corners[3][3] = {{10.0f * t, 5, 7}, {10.0f * t + 4, 5, 7}, {10.0f * t, 5, 11}};
            for (uint32_t k = 0; k < 3; ++k) {
                const GuestVa p = kPositions + 12 * (3 * t + k);
                storef32(p, corners[k][0]);
                storef32(p + 4, corners[k][2]);  // upright: ground z in y
                storef32(p + 8, -corners[k][1]);
                // A triangle has 8 bytes in the list, of which three 16-bit indices fill 6.
                // Triangle 2 holds indices 6, 7 and 8 at kList + 16.
                store16(kList + 8 * t + 2 * k, static_cast<uint16_t>(3 * t + k));
            }
        }
    }
    CallLog log;
};

TEST_F(GroundAreaTest, TakesTheFirstTwentyTrianglesFlattened) {
    make_model(35);
    store32(kTriangleArray + 12, 0xABCDEF01);  // w of the first vertex is not written
    call_guest_v(gva::BuildGroundArea, {kModel});
    EXPECT_EQ(load32(kTriangleCount), 20u);
    EXPECT_EQ(load32(kTriangles), kTriangleArray);
    ASSERT_EQ(log.count(gva::EngMatrixRotate), 1u);
    const auto rotate = log.calls_of(gva::EngMatrixRotate)[0];
    // This argument is a pointer to floats, while the next one carries a float by its bits.
    EXPECT_EQ(loadf32(rotate.arg[1]), -1.0f);
    EXPECT_EQ(std::bit_cast<float>(rotate.arg[2]), 90.0f);
    EXPECT_EQ(rotate.arg[3], 0u);
    // All 35 x 3 vertices are rotated, although 20 triangles are kept.
    EXPECT_EQ(log.calls_of(gva::EngTransformPoints)[0].arg[2], 105u);
    // A stored triangle is three vertices of 16 bytes. In triangle 19 the second vertex has x = 10
    // x 19 + 4 = 194, and the third has its z at 32 + 8. The rotation gives y = 5, so the 0 shows
    // the flattening.
    const GuestVa last = kTriangleArray + 48 * 19;
    EXPECT_EQ(loadf32(last + 16), 194.0f);
    EXPECT_EQ(loadf32(last + 20), 0.0f);
    EXPECT_EQ(loadf32(last + 24), 7.0f);
    EXPECT_EQ(loadf32(last + 40), 11.0f);
    EXPECT_EQ(load32(kTriangleArray + 12), 0xABCDEF01u);
    EXPECT_EQ(load32(kTriangleArray + 48 * 20), 0u);
}

TEST_F(GroundAreaTest, BuildingTwiceFromOneGeometryRotatesItOnce) {
    make_model(2);
    call_guest_v(gva::BuildGroundArea, {kModel});
    call_guest_v(gva::BuildGroundArea, {kModel});
    EXPECT_EQ(log.count(gva::EngTransformPoints), 1u);
    // A second rotation would turn y = 5, z = 7 into y = -7, z = 5, so a 7 here proves that there
    // was one.
    EXPECT_EQ(loadf32(kTriangleArray + 8), 7.0f);
    EXPECT_EQ(loadf32(kTriangleArray + 48 + 16 + 8), 7.0f);
    // A geometry loaded afresh at the same place is rotated again.
    make_model(2);
    call_guest_v(gva::BuildGroundArea, {kModel});
    EXPECT_EQ(log.count(gva::EngTransformPoints), 2u);
    EXPECT_EQ(loadf32(kTriangleArray + 8), 7.0f);
}

TEST_F(GroundAreaTest, MissingPositionsOrTrianglesBuildNothing) {
    make_model(2);
    store32(kMorph + 20, 0);
    call_guest_v(gva::BuildGroundArea, {kModel});
    // Restores the positions pointer, so that the index list is the one thing missing in the
    // second build.
    make_model(2);
    store32(kGeometry + 44, 0);
    call_guest_v(gva::BuildGroundArea, {kModel});
    EXPECT_EQ(log.count(gva::EngTransformPoints), 0u);
    EXPECT_EQ(load32(kTriangleCount), 0u);
}

TEST_F(GroundAreaTest, PointsAreTestedOnTheGroundAtAnyHeight) {
    make_model(3);
    call_guest_v(gva::BuildGroundArea, {kModel});
    std::vector<std::array<float, 3>> asked;
    log.fake(gva::PointInTriangle, [&](const CallLog::Call& c) {
        asked.push_back({float(loadf32(c.arg[0])), float(loadf32(c.arg[0] + 4)), float(loadf32(c.arg[0] + 8))});
        EXPECT_EQ(std::bit_cast<float>(c.arg[2]), 0.1f);
        return c.arg[1] == kTriangleArray + 48 ? 1u : 0u;
    });
    storef32(kScratch + 0x3000, 11.0f);
    storef32(kScratch + 0x3004, 500.0f);
    storef32(kScratch + 0x3008, 8.0f);
    EXPECT_EQ(call_guest(gva::IsPointInGroundArea, {kScratch + 0x3000}), 1u);
    // The hit on the second triangle ends the search; the third is not asked about.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], (std::array<float, 3>{11.0f, 0.0f, 8.0f}));

    call_guest_v(gva::ClearGroundArea, {});
    EXPECT_EQ(call_guest(gva::IsPointInGroundArea, {kScratch + 0x3000}), 0u);
    // An emptied area answers 0 without a single triangle test.
    EXPECT_EQ(asked.size(), 2u);
}
}  // namespace
