/*
 * Checks guest routines that decide whether a point lies in a sphere, ellipsoid, triangle or quad,
 * on a plane, or on another point. Each test writes shapes and points into fixed guest records,
 * passes the record addresses to a routine through the fixture, and compares the returned word
 * with 0 or 1. Records keep their contents between calls, so several checks rewrite just one of
 * the two. The shape tables are repeated under both x87 precision settings, and one test compares
 * answers with and without a recorder on each callee.
 */
#include <cmath>
#include <limits>

#include "tests/title/math/geom_fixture.h"

// PointInTriangle, Vec3Sub, Vec3Copy and InvSqrtFast are used below without an entry here; they
// come in through the fixture header.
GUEST_EXTERN(PointInEllipsoid, 0x02C485)
GUEST_EXTERN(PointInQuad, 0x02C73E)
GUEST_EXTERN(PointInSphere, 0x02C52A)
GUEST_EXTERN(PointOnPlane, 0x02C997)
GUEST_EXTERN(PointsCoincide, 0x0295A3)
GUEST_EXTERN(IsNearZero, 0x068B2F)
GUEST_EXTERN(Vec3Cross, 0x06E2EE)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3Normalize, 0x06E5DD)
GUEST_EXTERN(Vec3SubNormalize, 0x06E7FC)

namespace {
const float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr uint16_t kPrecisions[] = {kPcSingle, kPcDouble};

class PointInShapeTest : public GeomTest {};

TEST_F(PointInShapeTest, SphereIsInclusiveAndTakesNaNAsInside) {
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        // The centre is (1, 2, 3) and the radius 2, so y = 4 lies exactly on the surface and y =
        // 4.001 just outside it.
        put_sphere(kRecB, {1, 2, 3}, 2);
        put_point(kRecA, {1, 4, 3});  // exactly at the radius
        EXPECT_EQ(answer(gva::PointInSphere, {kRecA, kRecB}), 1u);
        put_point(kRecA, {1, 4.001f, 3});
        EXPECT_EQ(answer(gva::PointInSphere, {kRecA, kRecB}), 0u);
        // A NaN distance compares as neither less nor greater, so the answer depends on which way
        // the routine's comparison is written. Here it must come out inside, although y = 100 is
        // far away; the ellipsoid below gives the opposite answer.
        put_point(kRecA, {kNaN, 100, 3});
        EXPECT_EQ(answer(gva::PointInSphere, {kRecA, kRecB}), 1u);
    }
}

TEST_F(PointInShapeTest, EllipsoidFollowsItsFrame) {
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        // a = b = c = 2: a sphere, boundary inclusive.
        put_ellipsoid(kRecB, {0, 0, 0}, {0, 1, 0}, {0, 0, 3}, 2, 2, 2);
        put_point(kRecA, {1.2f, 1.6f, 0});
        EXPECT_EQ(answer(gva::PointInEllipsoid, {kRecA, kRecB}), 1u);
        // 1.5² + 1.5² + 0.5² = 4.75 exceeds 2² = 4, although each coordinate alone is below 2.
        put_point(kRecA, {1.5f, 1.5f, 0.5f});
        EXPECT_EQ(answer(gva::PointInEllipsoid, {kRecA, kRecB}), 0u);
        put_point(kRecA, {kNaN, 0, 0});
        EXPECT_EQ(answer(gva::PointInEllipsoid, {kRecA, kRecB}), 0u);

        // a = 1, b = 2, c = 4 about the axis z: on the axis at c is inside.
        put_ellipsoid(kRecB, {1, 1, 1}, {0, 1, 0}, {0, 0, 1}, 1, 2, 4);
        // The offset from the centre (1, 1, 1) is 4 along z, which equals c.
        put_point(kRecA, {1, 1, 5});
        EXPECT_EQ(answer(gva::PointInEllipsoid, {kRecA, kRecB}), 1u);
        put_point(kRecA, {1, 1, 3.5f});  // 2.5 along z: inside c, outside a and b
        EXPECT_EQ(answer(gva::PointInEllipsoid, {kRecA, kRecB}), 1u);
        // Swapping reference and axis puts y along the axis: 2.5 now exceeds b = 2.
        put_ellipsoid(kRecB, {1, 1, 1}, {0, 0, 1}, {0, 1, 0}, 1, 2, 4);
        // The point record still holds (1, 1, 3.5); only the ellipsoid changed. The same offset is
        // now measured against b, and 2.5 / 2 = 1.25 is beyond the surface.
        EXPECT_EQ(answer(gva::PointInEllipsoid, {kRecA, kRecB}), 0u);

        // A zero semi-axis puts every point outside, even the centre (0/0).
        put_ellipsoid(kRecB, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0, 2, 2);
        put_point(kRecA, {0, 0, 0});
        EXPECT_EQ(answer(gva::PointInEllipsoid, {kRecA, kRecB}), 0u);
        put_point(kRecA, {0.5f, 0, 0});
        EXPECT_EQ(answer(gva::PointInEllipsoid, {kRecA, kRecB}), 0u);

        // A reference parallel to the axis bounds only the distance along it.
        put_ellipsoid(kRecB, {0, 0, 0}, {0, 0, 5}, {0, 0, 1}, 1, 1, 2);
        // Parallel vectors have a zero cross product, so no sideways direction is left to measure
        // 50 and -70 against. The height 1.9 passes because it is held against c = 2, not against
        // b = 1.
        put_point(kRecA, {50, -70, 1.9f});
        EXPECT_EQ(answer(gva::PointInEllipsoid, {kRecA, kRecB}), 1u);
        put_point(kRecA, {0, 0, 2.1f});
        EXPECT_EQ(answer(gva::PointInEllipsoid, {kRecA, kRecB}), 0u);
    }
}

// Triangles and quads share their edge and plane tests; the triangle's edge values carry twice
// its area, the quad's are plain distances.
TEST_F(PointInShapeTest, TriangleAndQuadTable) {
    const GuestVa kTri = kRecB, kQuad = kRecC;
    struct Case {
        GuestVa routine;
        // An initializer_list refers to its elements without owning them, so the named shapes
        // below must stay alive as long as the table does.
        std::initializer_list<Vec3f> shape;
        Vec3f p;
        float tol;
        uint32_t expected;
    };
    const std::initializer_list<Vec3f> unit = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Reversing the winding flips the face normal as well as the edge directions, so the inside
    // stays the same.
    const std::initializer_list<Vec3f> unit_cw = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
    const std::initializer_list<Vec3f> ten = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
    const std::initializer_list<Vec3f> square = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    const std::initializer_list<Vec3f> square_cw = {{0, 10, 0}, {10, 10, 0}, {10, 0, 0}, {0, 0, 0}};
    // The edge V2 -> V3 runs through the triangle V0 V1 V2.
    const std::initializer_list<Vec3f> cut = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {8, 2, 0}};
    // The first three vertices lie on one line, which leaves no face normal. The edge and plane
    // values then vanish, and even a distant point passes at tolerance 0.
    const std::initializer_list<Vec3f> collinear = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 5, 0}};
    // The point (5, -0.005, 0) shows the two scales. Against the triangle's edge of length 10 its
    // value is 10 * -0.005 = -0.05, which fails tolerance 0.001 and passes 1. Against the quad's
    // edge it is -0.005, which fails 0.001 and passes 0.01.
    const Case cases[] = {
        {gva::PointInTriangle, unit, {0.5f, 0, 0}, 0, 1},
        {gva::PointInTriangle, unit, {0, 0, 0}, 0, 1},
        {gva::PointInTriangle, unit, {0.2f, 0.2f, 0.25f}, 0.5f, 1},
        {gva::PointInTriangle, unit, {0.2f, 0.2f, 1.0f}, 0.5f, 0},
        {gva::PointInTriangle, unit, {0.6f, 0.6f, 0}, 0.001f, 0},
        {gva::PointInTriangle, unit_cw, {0.2f, 0.2f, 0}, 0, 1},
        {gva::PointInTriangle, unit_cw, {0.6f, 0.6f, 0}, 0.001f, 0},
        {gva::PointInTriangle, ten, {5, -0.005f, 0}, 1.0f, 1},
        {gva::PointInTriangle, ten, {5, -0.005f, 0}, 0.001f, 0},
        {gva::PointInTriangle, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {7, -9, 3}, 0, 1},
        {gva::PointInQuad, square, {5, -0.005f, 0}, 0.001f, 0},
        {gva::PointInQuad, square, {5, -0.005f, 0}, 0.01f, 1},
        {gva::PointInQuad, square, {5, 5, 0}, 0, 1},
        {gva::PointInQuad, square, {5, 5, 0.5f}, 0.1f, 0},
        {gva::PointInQuad, square_cw, {5, -0.005f, 0}, 0.001f, 0},
        {gva::PointInQuad, square_cw, {5, -0.005f, 0}, 0.01f, 1},
        {gva::PointInQuad, square_cw, {5, 5, 0}, 0, 1},
        {gva::PointInQuad, cut, {5, 4, 0}, 0.001f, 0},
        {gva::PointInQuad, collinear, {-30, 40, 9}, 0, 1},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            // The shape must go into the same record whose address is passed below.
            const GuestVa rec = c.routine == gva::PointInTriangle ? kTri : kQuad;
            put_polygon(rec, c.shape);
            put_point(kRecA, c.p);
            EXPECT_EQ(answer(c.routine, {kRecA, rec, tol(c.tol)}), c.expected)
                << (c.routine == gva::PointInTriangle ? "triangle" : "quad") << " (" << c.p[0] << ", " << c.p[1]
                << ", " << c.p[2] << ") tol " << c.tol << " pc " << pc;
        }
    }
}

// Every call of the triangle test runs its callee's steps in place; a hook or fake at any callee
// is still called and the answers stay. (Vec3Copy only for an aliased cross product, which the
// test never forms.)
TEST_F(PointInShapeTest, TriangleReachesEachCalleeAtItsAddress) {
    put_polygon(kRecB, {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}});
    // With tolerance 0.1 the first point is accepted, the second is refused by its height, and the
    // other three each lie outside a different edge, so the callees are watched on accepting and
    // refusing paths.
    const Vec3f points[] = {{2, 3, 0.05f}, {2, 3, 1}, {-1, 3, 0}, {6, 6, 0}, {3, -1, 0}};
    uint32_t alone[5];
    for (unsigned i = 0; i < 5; ++i) {
        put_point(kRecA, points[i]);
        // These answers are taken before any recorder exists and serve as the reference for the
        // loop below.
        alone[i] = answer(gva::PointInTriangle, {kRecA, kRecB, tol(0.1f)});
    }
    for (const GuestVa callee : {gva::Vec3Sub, gva::Vec3SubNormalize, gva::Vec3Cross, gva::Vec3Copy, gva::Vec3Dot,
                                 gva::Vec3Normalize, gva::InvSqrtFast, gva::IsNearZero}) {
        // Declared inside the loop, so each callee gets a recorder of its own.
        CallRecorder spy(callee, 2);
        for (unsigned i = 0; i < 5; ++i) {
            put_point(kRecA, points[i]);
            EXPECT_EQ(answer(gva::PointInTriangle, {kRecA, kRecB, tol(0.1f)}), alone[i]) << std::hex << callee << " " << i;
        }
        expect_called_from(spy, callee, gva::PointInTriangle);
    }
}

TEST_F(PointInShapeTest, PlaneUsesItsNormalAsStoredAndPointsCompareExactlyAtZero) {
    put_point(kRecA, {4, -2, 0.3f});
    put_plane(kRecB, {0, 0, 0}, {0, 0, 2});
    // The dot product with the normal (0, 0, 2) is 0.6, above the tolerance 0.5, though the true
    // distance is 0.3. With the unit normal below, the same point gives 0.3 and passes.
    EXPECT_EQ(answer(gva::PointOnPlane, {kRecA, kRecB, tol(0.5f)}), 0u);
    put_plane(kRecB, {0, 0, 0}, {0, 0, 1});
    EXPECT_EQ(answer(gva::PointOnPlane, {kRecA, kRecB, tol(0.5f)}), 1u);

    put_point(kRecA, {1, 2, 3});
    put_point(kRecB, {1, 2, 3});
    EXPECT_EQ(answer(gva::PointsCoincide, {kRecA, kRecB, tol(0)}), 1u);
    // The next float above 3 differs by about 2.4e-7: too much for tolerance 0, well within 1e-5.
    put_point(kRecB, {1, 2, std::nextafter(3.0f, 4.0f)});
    EXPECT_EQ(answer(gva::PointsCoincide, {kRecA, kRecB, tol(0)}), 0u);
    EXPECT_EQ(answer(gva::PointsCoincide, {kRecA, kRecB, tol(1e-5f)}), 1u);
    put_point(kRecB, {1.1f, 2, 3});
    EXPECT_EQ(answer(gva::PointsCoincide, {kRecA, kRecB, tol(0.05f)}), 0u);
}
}  // namespace
