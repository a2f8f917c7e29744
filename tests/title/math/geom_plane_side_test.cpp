#include <limits>

#include "tests/title/math/geom_fixture.h"

GUEST_EXTERN(QuadPlaneSide, 0x03A85B)
GUEST_EXTERN(TrianglePlaneSide, 0x03A9C5)

namespace {
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr GuestVa kThreshold = 0x2311D8, kOffsetFactor = 0x231228;

class PlaneSideTest : public GeomTest {
protected:
    // Corners over the unit square at heights z; with the plane z = 0 and the factor -1 each
    // corner's value is its height.
    static void put_corners(GuestVa va, const float (&z)[4]) {
        put_polygon(va, {{0, 0, z[0]}, {1, 0, z[1]}, {1, 1, z[2]}, {0, 1, z[3]}});
    }
    static constexpr GuestVa kPoly = kRecA, kPlane = kRecB;
};

TEST_F(PlaneSideTest, CornerValuesAgainstTheThreshold) {
    struct Case {
        float z[4];
        float threshold;
        uint32_t quad, triangle;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, 0, 4, 4},
        {{0, 0, 0, 1}, 0, 1, 4},  // the triangle sees its three corners only
        {{-1, -2, -3, -4}, 0, 0, 0},
        {{1, 2, 3, 4}, 0, 0, 0},
        {{0, 1, 2, 3}, 0, 1, 1},  // touching counts as crossing
        {{0, -1, -2, -3}, 0, 1, 1},
        {{1, 1, -1, -1}, 0, 1, 1},
        {{1, -1, 1, 1}, 0, 1, 1},
        {{2, 2, 2, 2}, 2, 4, 4},  // the threshold is the constant, not zero
        {{2, 3, 4, 5}, 2, 1, 1},
        {{kNaN, 1, 1, 1}, 0, 1, 1},
        {{1, 1, 1, kNaN}, 0, 1, 0},
        {{0, 0, 0, 0}, kNaN, 1, 1},
        {{-1, -1, -1, -1}, kNaN, 1, 1},
    };
    put_plane(kPlane, {0, 0, 0}, {0, 0, 1});
    for (uint16_t pc : {kPcSingle, kPcDouble}) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            set_k(kThreshold, c.threshold);
            put_corners(kPoly, c.z);
            EXPECT_EQ(answer(gva::QuadPlaneSide, {kPoly, kPlane}), c.quad) << c.z[0] << " " << c.z[3];
            EXPECT_EQ(answer(gva::TrianglePlaneSide, {kPoly, kPlane}), c.triangle) << c.z[0] << " " << c.z[3];
        }
    }
}

TEST_F(PlaneSideTest, TheOffsetIsTheFactorTimesThePlanesDotProduct) {
    // n . q = 3 with q = (0, 0, 1.5) and n = (0, 0, 2); the factor -0.5 makes the offset -1.5, so
    // a corner at height h has the value 2 h - 1.5.
    set_k(kOffsetFactor, -0.5f);
    put_plane(kPlane, {0, 0, 1.5f}, {0, 0, 2});
    put_corners(kPoly, {0.75f, 0.75f, 0.75f, 0.75f});
    EXPECT_EQ(answer(gva::QuadPlaneSide, {kPoly, kPlane}), 4u);
    put_corners(kPoly, {0.75f, 1, 1, 1});
    EXPECT_EQ(answer(gva::QuadPlaneSide, {kPoly, kPlane}), 1u);
    // A zero normal makes every value zero: 4 when the threshold holds zero, else all below.
    put_plane(kPlane, {5, 6, 7}, {0, 0, 0});
    put_corners(kPoly, {3, -8, 1, 9});
    EXPECT_EQ(answer(gva::QuadPlaneSide, {kPoly, kPlane}), 4u);
    EXPECT_EQ(answer(gva::TrianglePlaneSide, {kPoly, kPlane}), 4u);
    set_k(kThreshold, 1.0f);
    EXPECT_EQ(answer(gva::QuadPlaneSide, {kPoly, kPlane}), 0u);
    EXPECT_EQ(answer(gva::TrianglePlaneSide, {kPoly, kPlane}), 0u);
}

TEST_F(PlaneSideTest, ThePassesReadTheStoredSingles) {
    // Each value is (1 + 2^-23) - 127 * 2^-30 = 1 + 2^-30 in double precision, which the store
    // rounds to the threshold 1.
    cpu.x87_control = kPcDouble;
    set_k(kThreshold, 1.0f);
    const float h = 1.0f + 0x1p-23f;
    put_plane(kPlane, {0, 0, 127 * 0x1p-30f}, {0, 0, 1});
    put_corners(kPoly, {h, h, h, h});
    EXPECT_EQ(answer(gva::QuadPlaneSide, {kPoly, kPlane}), 4u);
    EXPECT_EQ(answer(gva::TrianglePlaneSide, {kPoly, kPlane}), 4u);
}

TEST_F(PlaneSideTest, FourthFloatsAndTheTrianglesFourthSlotChangeNothing) {
    put_plane(kPlane, {0, 0, 0}, {0, 0, 1});
    put_corners(kPoly, {1, 2, 3, -4});
    EXPECT_EQ(answer(gva::TrianglePlaneSide, {kPoly, kPlane}), 0u);
    for (GuestVa slot : {kPoly + 12, kPoly + 28, kPoly + 44, kPoly + 60, kPlane + 12, kPlane + 28})
        storef32(slot, kNaN);
    put_point(kPoly + 48, {kNaN, kNaN, kNaN});
    EXPECT_EQ(answer(gva::TrianglePlaneSide, {kPoly, kPlane}), 0u);
}
}  // namespace
