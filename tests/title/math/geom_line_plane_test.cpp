/*
 * Checks the guest routines that cross a segment, line or ray with a plane, quad, triangle or box,
 * and the one that holds a sphere against a plane. The tests write shape records into guest
 * memory, call a routine and check the answer in eax together with what was stored in the output
 * record. An answer of 1 is a hit, 0 a miss and 4 a line lying in the plane; the box routine adds
 * 2 for a single face hit. The polygon routines build on a plane crossing followed by an inside
 * test, and the box routine on the quad routine, so the fixtures are layered on the plane fixture
 * in the same way.
 */
#include <array>
#include <cmath>
#include <limits>

#include "tests/title/math/geom_fixture.h"
#include "title/math/geometry.h"

GUEST_EXTERN(LineHitsHexahedron, 0x028F8F)
GUEST_EXTERN(LineHitsQuad, 0x02941B)
GUEST_EXTERN(LineHitsTriangle, 0x0294DF)
GUEST_EXTERN(LinePlaneIntersect, 0x03C5DF)
GUEST_EXTERN(PointInQuad, 0x02C73E)
GUEST_EXTERN(RayHitsQuad, 0x03C9E6)
GUEST_EXTERN(RayHitsTriangle, 0x03CA9A)
GUEST_EXTERN(RayPlaneIntersect, 0x03CB4E)
GUEST_EXTERN(SphereTouchesPlane, 0x03C98A)

namespace {
constexpr uint16_t kPrecisions[] = {kPcSingle, kPcDouble};
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Written over outputs before a call. Read as a float it is a NaN, so a word left alone also fails
// expect_vec_near.
constexpr uint32_t kUntouched = 0x7FC0BEEFu;

class LinePlaneTest : public GeomTest {
protected:
    // Marks four words although a point has three: the fourth shows whether a routine stores past
    // the point, which some tests check at out + 12.
    static void mark_out(GuestVa va) {
        for (unsigned i = 0; i < 4; ++i) store32(va + 4 * i, kUntouched);
    }
    // Compares raw words, since a NaN is unequal even to itself as a float. Only the three words
    // of the point are covered here.
    static void expect_untouched(GuestVa va, const char* what) {
        for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(bits(va + 4 * i), kUntouched) << what;
    }
    static void expect_vec_near(GuestVa va, const Vec3f& v, float tol, const char* what) {
        for (unsigned i = 0; i < 3; ++i) EXPECT_NEAR(f(va + 4 * i), v[i], tol) << what << " component " << i;
    }
};

TEST_F(LinePlaneTest, SegmentPlaneIntersectKeepsToTheSegment) {
    struct Case {
        Vec3f s0, s1, normal;
        uint32_t expected;
        Vec3f out;  // on 1
    };
    // The plane z = 1 through (0, 0, 1).
    const Case cases[] = {
        {{2, 3, -1}, {2, 3, 3}, {0, 0, 1}, 1, {2, 3, 1}},
        {{2, 3, 1}, {4, 3, 5}, {0, 0, 1}, 1, {2, 3, 1}},    // t = 0
        {{4, 3, -3}, {2, 3, 1}, {0, 0, 1}, 1, {2, 3, 1}},   // t = 1
        {{2, 3, 1.5f}, {2, 3, 4}, {0, 0, 1}, 0, {}},        // t < 0
        {{2, 3, -3}, {2, 3, 0.5f}, {0, 0, 1}, 0, {}},       // t > 1
        {{0, 0, 1}, {5, -2, 1}, {0, 0, 1}, 4, {}},          // in the plane
        {{0, 0, 2}, {5, -2, 2}, {0, 0, 1}, 0, {}},          // parallel beside it
        {{2, 3, -1}, {2, 3, 3}, {0, 0, 7.5f}, 1, {2, 3, 1}},  // the length of n drops out
        {{2, 3, -3}, {2, 3, 0.5f}, {0, 0, -0.25f}, 0, {}},
        {{0, 0, 2}, {5, -2, 2}, {0, 0, 3}, 0, {}},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        // t is the share of the way from s0 to s1, ((P - s0) . n) / ((s1 - s0) . n). The first
        // case gives 2 / 4 = 0.5 and z = -1 + 0.5 * 4 = 1; with n = 7.5 it is 15 / 30, the same t.
        // Both ends belong to the segment.
        for (const Case& c : cases) {
            put_segment(kRecA, c.s0, c.s1);
            put_plane(kRecB, {0, 0, 1}, c.normal);
            mark_out(kRecOut);
            EXPECT_EQ(answer(gva::SegmentPlaneIntersect, {kRecOut, kRecA, kRecB}), c.expected) << c.s0[2];
            // out is stored only with answer 1, so after 0 or 4 it still holds whatever the caller
            // had there.
            if (c.expected == 1)
                expect_vec_near(kRecOut, c.out, 1e-6f, "out");
            else
                expect_untouched(kRecOut, "out");
            EXPECT_EQ(bits(kRecOut + 12), kUntouched);
        }
    }
}

TEST_F(LinePlaneTest, SegmentPlaneIntersectMayWriteOverThePlaneOrTheStart) {
    // out may share memory with an input, so the plane point and s0 must be read in full before
    // the stores replace them.
    put_segment(kRecA, {2, 3, -1}, {2, 3, 3});
    put_plane(kRecB, {0, 0, 1}, {0, 0, 1});
    EXPECT_EQ(answer(gva::SegmentPlaneIntersect, {kRecB, kRecA, kRecB}), 1u);
    expect_vec_near(kRecB, {2, 3, 1}, 1e-6f, "out over the plane");
    // The call above put the crossing over the plane's point, so the record is written again
    // before it is used.
    put_plane(kRecB, {0, 0, 1}, {0, 0, 1});
    EXPECT_EQ(answer(gva::SegmentPlaneIntersect, {kRecA, kRecA, kRecB}), 1u);
    expect_vec_near(kRecA, {2, 3, 1}, 1e-6f, "out over the start");
}

// The dot product and the quotient come back with the x87's exponent range, beyond a single's:
// the routine compares them before they are stored.
TEST_F(LinePlaneTest, SegmentPlaneIntersectComparesDenAndTWithZeroUnrounded) {
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        // den = 1e-25 * 1e-25 is no single (it stores as 0), but is not zero: no in-plane answer.
        // num = 0, so t = 0 / 0 is NaN, which passes both bounds.
        put_segment(kRecA, {0, 0, 0}, {1e-25f, 0, 0});
        put_plane(kRecB, {0, 0, 0}, {1e-25f, 0, 0});
        mark_out(kRecOut);
        // Had den been rounded to a single first, den and num would both be 0 and the answer would
        // be 4.
        EXPECT_EQ(answer(gva::SegmentPlaneIntersect, {kRecOut, kRecA, kRecB}), 1u);
        EXPECT_TRUE(std::isnan(f(kRecOut)));
        // t = -1.4e-45 / 1e10 is below zero as computed, though it stores as -0.
        put_segment(kRecA, {1.4e-45f, 0, 0}, {1e10f, 0, 0});
        put_plane(kRecB, {0, 0, 0}, {1, 0, 0});
        mark_out(kRecOut);
        // Had t been rounded first, -0 would not count as below zero and the answer would be 1.
        EXPECT_EQ(answer(gva::SegmentPlaneIntersect, {kRecOut, kRecA, kRecB}), 0u);
        expect_untouched(kRecOut, "out");
    }
}

TEST_F(LinePlaneTest, LinePlaneIntersectAnswersForTheUnboundedLine) {
    put_plane(kRecB, {0, 0, 1}, {0, 0, 1});
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        // Crossing behind the start: negative t.
        put_segment(kRecA, {2, 3, 4}, {2, 3, 6});
        EXPECT_EQ(answer(gva::LinePlaneIntersect, {kRecOut, kRecA, kRecB}), 1u);
        // With the unit direction (0, 0, 1), t = (1 - 4) / 1 = -3 and z = 4 - 3 = 1.
        expect_vec_near(kRecOut, {2, 3, 1}, 1e-4f, "behind the start");
        // Parallel, off the plane: 0 with the unit direction left in out.
        put_segment(kRecA, {0, 0, 3}, {0, 4, 3});
        EXPECT_EQ(answer(gva::LinePlaneIntersect, {kRecOut, kRecA, kRecB}), 0u);
        // The direction is (0, 4, 0) / 4. Unlike SegmentPlaneIntersect, this routine changes out
        // on 0 and 4 as well, so out is a point only after 1.
        expect_vec_near(kRecOut, {0, 1, 0}, 1e-4f, "direction");
        // In the plane: 4, out again the direction.
        put_segment(kRecA, {5, 5, 1}, {5, 2, 1});
        EXPECT_EQ(answer(gva::LinePlaneIntersect, {kRecOut, kRecA, kRecB}), 4u);
        expect_vec_near(kRecOut, {0, -1, 0}, 1e-4f, "direction in the plane");
    }
    // Both dot products are compared with the zero constant, whatever it holds: with 2 there,
    // den = u . n = 2 is parallel, and num = 2 in the plane while num = 0 is beside it.
    set_k(0x2311D8, 2.0f);
    // This line meets the plane head-on; only the changed constant makes it count as parallel,
    // with num = (2 - 1) * 2 = 2. The constant stays changed for the rest of the test, so this
    // part has to follow the loop.
    put_segment(kRecA, {0, 0, 1}, {0, 0, 2});
    put_plane(kRecB, {0, 0, 2}, {0, 0, 2});
    EXPECT_EQ(answer(gva::LinePlaneIntersect, {kRecOut, kRecA, kRecB}), 4u);
    put_plane(kRecB, {0, 0, 1}, {0, 0, 2});
    EXPECT_EQ(answer(gva::LinePlaneIntersect, {kRecOut, kRecA, kRecB}), 0u);
}

TEST_F(LinePlaneTest, RayPlaneIntersectGroupsTheFactorTwice) {
    // Plane z = 5, ray from z = 1 upwards: t = K (K 5 + 1) / 1.
    struct Case {
        float k, z;
    };
    // K = 2 gives t = 2 * (2 * 5 + 1) = 22 and z = 1 + 22 = 23; K = 0.5 gives 0.5 * 3.5 = 1.75 and
    // z = 2.75. K = -1 alone could not show the grouping, because 5 + K * 1 would also give its t
    // of 4.
    const Case cases[] = {{-1.0f, 5}, {2.0f, 23}, {0.5f, 2.75f}};
    put_plane(kRecB, {0, 0, 5}, {0, 0, 1});
    put_segment(kRecA, {3, -2, 1}, {3, -2, 2});
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            set_k(0x231228, c.k);
            mark_out(kRecOut);
            EXPECT_EQ(answer(gva::RayPlaneIntersect, {kRecOut, kRecA, kRecB}), 1u) << c.k;
            expect_vec_near(kRecOut, {3, -2, c.z}, 1e-3f, "point");
            EXPECT_EQ(bits(kRecOut + 12), kUntouched);
        }
    }
}

TEST_F(LinePlaneTest, RayPlaneIntersectLooksForwardOnly) {
    put_plane(kRecB, {0, 0, 1}, {0, 0, 1});
    struct Case {
        Vec3f a, b;
        uint32_t expected;
    };
    // A start on the plane still counts as ahead (t = 0). With a unit normal the in-plane check
    // holds the height above z = 1 against 1e-5: 5e-6 answers 4, 2e-5 answers 0.
    const Case cases[] = {
        {{0, 0, 3}, {0, 0, 4}, 0},      // the plane lies behind: t < 0, out untouched
        {{0, 0, 1}, {0, 0, 4}, 1},      // t = 0
        {{0, 0, 3}, {0, 0, 2}, 1},
        {{0, 0, 1}, {5, 0, 1}, 4},      // parallel in the plane
        {{0, 0, 1.000005f}, {5, 0, 1.000005f}, 4},  // within 1e-5
        {{0, 0, 1.00002f}, {5, 0, 1.00002f}, 0},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            put_segment(kRecA, c.a, c.b);
            mark_out(kRecOut);
            EXPECT_EQ(answer(gva::RayPlaneIntersect, {kRecOut, kRecA, kRecB}), c.expected) << c.a[2];
            // Neither 0 nor 4 leaves anything in out, where LinePlaneIntersect would leave its
            // direction.
            if (c.expected == 1)
                expect_vec_near(kRecOut, {0, 0, 1}, 1e-4f, "point");
            else
                expect_untouched(kRecOut, "out");
        }
    }
    // The in-plane distance runs along the unnormalised normal: 5e-6 off with |n| = 4 is 2e-5.
    put_plane(kRecB, {0, 0, 1}, {0, 0, 4});
    put_segment(kRecA, {0, 0, 1.000005f}, {5, 0, 1.000005f});
    EXPECT_EQ(answer(gva::RayPlaneIntersect, {kRecOut, kRecA, kRecB}), 0u);
}

// Both polygons lie in z = 0 and share the corner (0, 0, 0), so one line can be put to both. A
// test may overwrite either record, as SetUp writes them afresh for the next one.
class PolygonPathTest : public LinePlaneTest {
protected:
    void SetUp() override {
        LinePlaneTest::SetUp();
        put_polygon(kQuad, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
        put_polygon(kTriangle, {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}});
    }
    static constexpr GuestVa kQuad = kRecC, kTriangle = kRecD;
};

TEST_F(PolygonPathTest, LinesAndRaysAgainstQuadAndTriangle) {
    struct Case {
        Vec3f a, b;
        uint32_t line_quad, ray_quad, line_tri, ray_tri;
    };
    // An answer of 0 or 4 from the plane step is final; only a plane hit goes on to the inside
    // test. There (3, 0.5) fails the unit quad but passes the triangle, since 3 + 0.5 is below 4.
    const Case cases[] = {
        {{0.5f, 0.5f, 2}, {0.5f, 0.5f, 1}, 1, 1, 1, 1},
        {{0.5f, 0.5f, -2}, {0.5f, 0.5f, -3}, 1, 0, 1, 0},  // behind the ray's start
        {{3, 0.5f, 2}, {3, 0.5f, 1}, 0, 0, 1, 1},           // outside the quad, inside the triangle
        {{5, 5, 2}, {5, 5, 1}, 0, 0, 0, 0},
        {{7, 7, 0}, {8, 9, 0}, 4, 4, 4, 4},  // in the plane, missing both: never tested
        {{0.5f, 0.5f, 3}, {1.5f, 0.5f, 3}, 0, 0, 0, 0},  // parallel above
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            put_segment(kRecA, c.a, c.b);
            EXPECT_EQ(answer(gva::LineHitsQuad, {kRecOut, kRecA, kQuad}), c.line_quad) << c.a[0] << " " << c.a[2];
            EXPECT_EQ(answer(gva::RayHitsQuad, {kRecOut, kRecA, kQuad}), c.ray_quad) << c.a[0] << " " << c.a[2];
            EXPECT_EQ(answer(gva::LineHitsTriangle, {kRecOut, kRecA, kTriangle}), c.line_tri) << c.a[0];
            EXPECT_EQ(answer(gva::RayHitsTriangle, {kRecOut, kRecA, kTriangle}), c.ray_tri) << c.a[0];
        }
    }
}

TEST_F(PolygonPathTest, PlanePointOutsideThePolygonIsStillWritten) {
    put_segment(kRecA, {5, 5, 2}, {5, 5, 1});
    mark_out(kRecOut);
    // (5, 5) is outside the triangle because 5 + 5 exceeds 4. The plane point is stored whatever
    // the inside test says, so an answer of 0 does not mean that out is unchanged.
    EXPECT_EQ(answer(gva::RayHitsTriangle, {kRecOut, kRecA, kTriangle}), 0u);
    expect_vec_near(kRecOut, {5, 5, 0}, 1e-5f, "ray plane point");
    mark_out(kRecOut);
    EXPECT_EQ(answer(gva::LineHitsQuad, {kRecOut, kRecA, kQuad}), 0u);
    expect_vec_near(kRecOut, {5, 5, 0}, 1e-5f, "line plane point");
}

TEST_F(PolygonPathTest, EdgeAllowanceIsOneHundredThousandthScaledForTriangles) {
    // 5e-6 beyond the quad's edge x = 1 is inside its 1e-5.
    put_segment(kRecA, {1.000005f, 0.5f, 2}, {1.000005f, 0.5f, 1});
    EXPECT_EQ(answer(gva::LineHitsQuad, {kRecOut, kRecA, kQuad}), 1u);
    put_segment(kRecA, {1.00002f, 0.5f, 2}, {1.00002f, 0.5f, 1});
    EXPECT_EQ(answer(gva::LineHitsQuad, {kRecOut, kRecA, kQuad}), 0u);
    // The triangle's edges are measured times twice its area: with 16 the same 5e-6 misses,
    // with 1/16 even 1e-4 hits.
    put_segment(kRecA, {-5e-6f, 1, 2}, {-5e-6f, 1, 1});
    // 5e-6 * 16 = 8e-5, above the allowance of 1e-5.
    EXPECT_EQ(answer(gva::LineHitsTriangle, {kRecOut, kRecA, kTriangle}), 0u);
    put_polygon(kTriangle, {{0, 0, 0}, {0.25f, 0, 0}, {0, 0.25f, 0}});
    // y drops to 0.1 to stay within the smaller triangle, whose legs end at 0.25. Here 1e-4 / 16 =
    // 6.25e-6 is within 1e-5, while the 2e-4 tried next gives 1.25e-5 and misses.
    put_segment(kRecA, {-1e-4f, 0.1f, 2}, {-1e-4f, 0.1f, 1});
    EXPECT_EQ(answer(gva::LineHitsTriangle, {kRecOut, kRecA, kTriangle}), 1u);
    put_segment(kRecA, {-2e-4f, 0.1f, 2}, {-2e-4f, 0.1f, 1});
    EXPECT_EQ(answer(gva::LineHitsTriangle, {kRecOut, kRecA, kTriangle}), 0u);
}

TEST_F(PolygonPathTest, PolygonTestsAskPointInQuadWithTheirAllowance) {
    // The recorder passes each call on, so RayHitsQuad still gets a real inside answer.
    CallRecorder inside(gva::PointInQuad, 3);
    put_segment(kRecA, {0.5f, 0.5f, 2}, {0.5f, 0.5f, 1});
    EXPECT_EQ(answer(gva::RayHitsQuad, {kRecOut, kRecA, kQuad}), 1u);
    // Fatal on failure, because the checks below index the first recorded call.
    ASSERT_EQ(inside.count(), 1u);
    // The inside test takes its point straight from the caller's out record, so the plane point
    // must be stored there before this call.
    EXPECT_EQ(inside.calls()[0].args[0], kRecOut);
    EXPECT_EQ(inside.calls()[0].args[1], kQuad);
    EXPECT_EQ(inside.calls()[0].args[2], tol(1e-5f));
}

class LineHexTest : public LinePlaneTest {
protected:
    void SetUp() override {
        LinePlaneTest::SetUp();
        // Corners 0 to 3 form the face z = 0, and 4 to 7 lie above them in the same order.
        put_hexahedron(kBox, {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}});
    }
    static constexpr GuestVa kBox = kRecC;
};

TEST_F(LineHexTest, HitsAreReportedByFaceOrder) {
    struct Case {
        Vec3f a, b;
        uint32_t expected;
        Vec3f out1, out2;
        size_t quads;  // LineHitsQuad calls made
    };
    // The search stops at the second hit or at a face answering 4, which the call counts show: z =
    // 0 is asked first, so a line in it ends after one call, and a line along z ends after three.
    // The outputs follow face order, not the line's direction: the line from y = -1 to y = 2
    // reports y = 1 before y = 0. Through an edge, two faces hit at the same point and both
    // outputs receive it.
    const Case cases[] = {
        {{0.5f, 0.5f, -1}, {0.5f, 0.5f, 2}, 1, {0.5f, 0.5f, 0}, {0.5f, 0.5f, 1}, 3},
        {{0.5f, -1, 0.5f}, {0.5f, 2, 0.5f}, 1, {0.5f, 1, 0.5f}, {0.5f, 0, 0.5f}, 6},
        {{-1, 0.5f, 0}, {2, 0.5f, 0}, 4, {}, {}, 1},
        {{2, 0.5f, 0}, {2, 0.5f, 1}, 0, {}, {}, 6},
        {{2, 0.5f, -1}, {0, 0.5f, 1}, 1, {1, 0.5f, 0}, {1, 0.5f, 0}, 2},  // through the edge 1-2
        {{1.5f, 0.5f, -1}, {1.5f, 0.5f, 2}, 0, {}, {}, 6},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            // Made anew for each case, so the count covers this case's single call to the box
            // routine.
            CallRecorder quads(gva::LineHitsQuad, 3);
            put_segment(kRecA, c.a, c.b);
            mark_out(kRecOut);
            mark_out(kRecOut2);
            EXPECT_EQ(answer(gva::LineHitsHexahedron, {kRecOut, kRecOut2, kRecA, kBox}), c.expected) << c.a[0];
            EXPECT_EQ(quads.count(), c.quads) << c.a[0];
            if (c.expected == 1) {
                expect_vec_near(kRecOut, c.out1, 1e-4f, "out1");
                expect_vec_near(kRecOut2, c.out2, 1e-4f, "out2");
            } else {
                // LineHitsQuad stores a plane point even when it misses the face, so the box
                // routine has to keep such points out of the caller's records.
                expect_untouched(kRecOut, "out1");
                expect_untouched(kRecOut2, "out2");
            }
        }
    }
}

TEST_F(LineHexTest, OneFaceHitAnswersTwo) {
    // A fake face test that hits at face 3 only.
    unsigned face = 0;
    // The lambda holds face by reference, so face must be declared before the fake and outlive it.
    // The counter goes up on every call, and the comparison uses its value before the increment,
    // making the fourth call the hit.
    ScopedFake quad(gva::LineHitsQuad, [&face] {
        // On entry the return address is at esp and the first argument, the output record, just
        // above it, so this is read before ret() moves the stack.
        const GuestVa out = load32(cpu.esp + 4);
        answer_eax(face++ == 3 ? 1 : 0);
        if (cpu.eax) put_point(out, {0, 0.25f, 0.75f});
        ret();
    });
    put_segment(kRecA, {-1, 0.25f, 0.75f}, {-1, 0.25f, 0.8f});
    mark_out(kRecOut);
    mark_out(kRecOut2);
    EXPECT_EQ(answer(gva::LineHitsHexahedron, {kRecOut, kRecOut2, kRecA, kBox}), 2u);
    // With one hit the search has no second face to stop at, so all six are asked.
    EXPECT_EQ(face, 6u);
    // A tolerance of 0 demands the exact values the fake stored, so the point is passed through
    // unchanged.
    expect_vec_near(kRecOut, {0, 0.25f, 0.75f}, 0, "out1");
    expect_untouched(kRecOut2, "out2");
}

TEST_F(LinePlaneTest, SphereTouchesPlaneUpToItsRadius) {
    struct Case {
        float z, r;
        uint32_t expected;
    };
    const Case cases[] = {
        {3, 2, 1}, {-1, 2, 1}, {3.5f, 2, 0}, {-1.5f, 2, 0}, {1, 0, 1}, {3, kNaN, 0}, {kNaN, 2, 0},
    };
    // The distance from z = 1 counts on either side and may equal the radius: z = 3 and z = -1 are
    // both 2 away and touch with r = 2, while 3.5 and -1.5 are 2.5 away and do not. A radius of 0
    // touches only on the plane, and a NaN in either value answers 0.
    put_plane(kRecB, {0, 0, 1}, {0, 0, 1});
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            put_sphere(kRecA, {4, -3, c.z}, c.r);
            EXPECT_EQ(answer(gva::SphereTouchesPlane, {kRecA, kRecB}), c.expected) << c.z << " r " << c.r;
        }
    }
}
}  // namespace
