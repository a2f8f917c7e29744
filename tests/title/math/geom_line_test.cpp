/*
 * Checks guest routines that test a point against a line, segment or ray, and a plane against a
 * capsule. Each test writes its shapes into the guest records kRecA and kRecB, calls a routine
 * through answer, and compares the returned 0 or 1. The table tests repeat every case under both
 * x87 precisions, so a verdict may not depend on rounding.
 */
#include <initializer_list>

#include "tests/title/math/geom_fixture.h"

GUEST_EXTERN(PlaneTouchesCapsule, 0x029876)
GUEST_EXTERN(PointNearLine, 0x0295DF)
GUEST_EXTERN(PointNearRay, 0x0297A2)
GUEST_EXTERN(PointNearSegment, 0x02965E)

namespace {
constexpr uint16_t kPrecisions[] = {kPcSingle, kPcDouble};

class NearLineTest : public GeomTest {};

TEST_F(NearLineTest, LineSegmentAndRayOnOneSegment) {
    struct Case {
        Vec3f p;
        uint32_t line, segment, ray;
    };
    // Distance equal to the radius counts as near: (-1, 0, 0) is exactly 1 from the start. At (11,
    // 0.5, 0) the end is about 1.118 away, so the segment misses, while the ray runs on past x =
    // 10 and hits.
    const Case cases[] = {
        {{5, 0.9f, 0}, 1, 1, 1},    {{5, 1.5f, 0}, 0, 0, 0},  {{-1, 0, 0}, 1, 1, 1},
        {{11, 0, 0}, 1, 1, 1},      {{-0.8f, 0.8f, 0}, 1, 0, 0}, {{100, 0.5f, 0}, 1, 0, 1},
        {{-2, 0, 0}, 1, 0, 0},      {{10.5f, 0.5f, 0}, 1, 1, 1}, {{11, 0.5f, 0}, 1, 0, 1},
    };
    put_segment(kRecB, {0, 0, 0}, {10, 0, 0});
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            put_point(kRecA, c.p);
            const uint32_t r = tol(1.0f);
            EXPECT_EQ(answer(gva::PointNearLine, {kRecA, kRecB, r}), c.line) << c.p[0] << ", " << c.p[1];
            EXPECT_EQ(answer(gva::PointNearSegment, {kRecA, kRecB, r}), c.segment) << c.p[0] << ", " << c.p[1];
            EXPECT_EQ(answer(gva::PointNearRay, {kRecA, kRecB, r}), c.ray) << c.p[0] << ", " << c.p[1];
        }
    }
    // A negative radius is squared like its absolute value.
    put_point(kRecA, {5, 0.9f, 0});
    EXPECT_EQ(answer(gva::PointNearSegment, {kRecA, kRecB, tol(-1.0f)}), 1u);
}

// With no direction to measure along, all three routines answer 1, even for a point some 400 units
// away with radius 0.1.
TEST_F(NearLineTest, SegmentWithCoincidentEndsIsNearEveryPoint) {
    put_segment(kRecB, {1, 2, 3}, {1, 2, 3});
    put_point(kRecA, {-400, 90, 7});
    for (GuestVa routine : {gva::PointNearLine, gva::PointNearSegment, gva::PointNearRay})
        EXPECT_EQ(answer(routine, {kRecA, kRecB, tol(0.1f)}), 1u);
}

TEST_F(NearLineTest, PlaneTouchesCapsuleByAnEndOrByCrossing) {
    struct Case {
        float z1, z2, r;
        uint32_t expected;
    };
    // A negative radius is not taken as its absolute value here: an end at z = 0.1 with r = -0.5
    // misses, and only ends on opposite sides give contact.
    const Case cases[] = {
        {2, 0.5f, 0.5f, 1},  {2, 0.6f, 0.5f, 0},  {2, -3, 0.5f, 1},  {0, 4, 0, 1},
        {-0.5f, -2, 0.5f, 1}, {2, 0.1f, -0.5f, 0}, {2, -0.1f, -0.5f, 1},
    };
    put_plane(kRecA, {0, 0, 0}, {0, 0, 1});
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            put_capsule(kRecB, {3, 1, c.z1}, {-2, 5, c.z2}, c.r);
            EXPECT_EQ(answer(gva::PlaneTouchesCapsule, {kRecA, kRecB}), c.expected)
                << c.z1 << " to " << c.z2 << " r " << c.r;
        }
    }
}
}  // namespace
