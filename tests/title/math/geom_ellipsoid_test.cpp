/*
 * Checks the guest's ellipsoid routines, from a path crossing the surface up to planes, quads,
 * spheres and pairs of ellipsoids. The path tests compare the answer code and both output points,
 * with the outputs marked beforehand so that an unwritten one can be told. The later tests build
 * on those routines: the plane test uses the segment and ray tests from the centre to its foot,
 * and the quad test uses the segment and plane tests. Recorders show which inner routine was
 * reached, and fakes force an inner answer or make a boundary exact. Guest constants are rewritten
 * with set_k where a test depends on a limit.
 */
#include <cmath>
#include <limits>

#include "tests/title/math/call_trace.h"
#include "tests/title/math/geom_fixture.h"
#include "title/math/math_names.h"

GUEST_EXTERN(EllipsoidTouchesEllipsoid, 0x03CFD2)
GUEST_EXTERN(LineEllipsoidIntersect, 0x028546)
GUEST_EXTERN(PlaneProjectPointB, 0x0284D5)
GUEST_EXTERN(PlaneTouchesEllipsoid, 0x029E9B)
GUEST_EXTERN(PointInEllipsoid, 0x02C485)
GUEST_EXTERN(QuadVsEllipsoid, 0x029945)
GUEST_EXTERN(RayEllipsoidIntersect, 0x02BEA5)
GUEST_EXTERN(SegmentEllipsoidIntersect, 0x02C187)
GUEST_EXTERN(SolveQuadratic, 0x068B95)
GUEST_EXTERN(SphereTouchesEllipsoid, 0x03CC76)
GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(Vec3Normalize, 0x06E5DD)

namespace {
constexpr uint16_t kPrecisions[] = {kPcSingle, kPcDouble};
// Compared as bits, because as a float this pattern is a NaN, which is unequal even to itself.
constexpr uint32_t kUntouched = 0x7FC0BEEFu;
constexpr GuestVa kLow = 0x231264, kDiscBound = 0x231270, kZero = 0x2311D8;
constexpr GuestVa kEll = kRecA, kSeg = kRecB, kOther = kRecC, kQuad = kRecD;
const Vec3f kPx{1, 0, 0}, kNx{-1, 0, 0};

// Vec3Normalize made exact, so that a frame along the world axes is the identity and the
// ellipsoid's surface lies exactly where a boundary case needs it.
class ExactNormalize {
public:
    ExactNormalize()
        : fake_(gva::Vec3Normalize, [] {
              // At entry the word at esp is the return slot, so the first argument, the vector's
              // address, is at esp + 4. The length is computed in double before anything is
              // written back, as the vector is normalised in place; one of zero length is left as
              // it is.
              const GuestVa v = load32(cpu.esp + 4);
              const double x = f32(v), y = f32(v + 4), z = f32(v + 8), len = std::sqrt(x * x + y * y + z * z);
              if (len > 0)
                  for (unsigned i = 0; i < 3; ++i) storef32(v + 4 * i, static_cast<float>(f32(v + 4 * i) / len));
              ret();
          }) {}

private:
    static double f32(GuestVa va) { return guest_load<float>(va); }
    ScopedFake fake_;
};

class EllipsoidTest : public GeomTest {
protected:
    void SetUp() override {
        GeomTest::SetUp();
        unit(kEll, {0, 0, 0});
    }
    // The two fixed directions put the frame along the world axes, so that a, b and c are the
    // semi-axes along x, y and z. With the defaults this is the unit sphere.
    static void unit(GuestVa va, const Vec3f& centre, float a = 1, float b = 1, float c = 1) {
        put_ellipsoid(va, centre, {0, 1, 0}, {0, 0, 1}, a, b, c);
    }
    static void mark(GuestVa va) {
        for (unsigned i = 0; i < 4; ++i) store32(va + 4 * i, kUntouched);
    }
    static bool untouched(GuestVa va) {
        return bits(va) == kUntouched && bits(va + 4) == kUntouched && bits(va + 8) == kUntouched;
    }
    static void expect_vec_near(GuestVa va, const Vec3f& v, const std::string& what, float tol = 1e-3f) {
        for (unsigned i = 0; i < 3; ++i) EXPECT_NEAR(f(va + 4 * i), v[i], tol) << what << " component " << i;
    }
    struct Expect {
        uint32_t code;
        int writes;  // outputs written: 0, 1 (out1) or 2
        Vec3f out1, out2;
    };
    // Runs a path routine on a -> b against kEll and checks its code and outputs.
    void run(GuestVa routine, const Vec3f& a, const Vec3f& b, const Expect& e, const std::string& what) {
        // The outputs are marked anew on each run, so a point left by the previous run cannot pass
        // for a result of this one.
        put_segment(kSeg, a, b);
        const auto before = words(kSeg, 8);
        mark(kRecOut);
        mark(kRecOut2);
        EXPECT_EQ(answer(routine, {kRecOut, kRecOut2, kSeg, kEll}), e.code) << what;
        if (e.writes >= 1)
            expect_vec_near(kRecOut, e.out1, what);
        else
            EXPECT_TRUE(untouched(kRecOut)) << what;
        if (e.writes == 2)
            expect_vec_near(kRecOut2, e.out2, what);
        else
            EXPECT_TRUE(untouched(kRecOut2)) << what;
        EXPECT_EQ(words(kSeg, 8), before) << what;
    }
};

TEST_F(EllipsoidTest, SegmentAndRayAgainstTheUnitSphere) {
    // When both points are written, the first is where the path leaves and the second where it
    // enters. Code 2 comes with a single point, always in the first output.
    const Expect none{0, 0, {}, {}}, two{1, 2, kPx, kNx}, exit{2, 1, kPx, {}};
    struct Case {
        const char* what;
        Vec3f a, b;
        Expect segment, ray;
    };
    // With the path as A + t (B - A), the rows give these t on the sphere: across 0.25 and 0.75,
    // inside -0.5 and 1.5, starts inside -0.5 and 0.5, ends before 1.5 and 2.5, ends inside 0.5
    // and 1.5, behind the start -1.5 and -0.5. The segment reports crossings from 0 to 1, and 4
    // when they lie on either side of that range.
    const Case cases[] = {
        {"across", {-2, 0, 0}, {2, 0, 0}, two, two},
        {"inside", {-0.5f, 0, 0}, {0.5f, 0, 0}, {4, 0, {}, {}}, exit},
        {"starts inside", {0, 0, 0}, {2, 0, 0}, exit, exit},
        {"ends before", {-4, 0, 0}, {-2, 0, 0}, none, exit},
        {"ends inside", {-2, 0, 0}, {0, 0, 0}, {2, 1, kNx, {}}, two},
        {"behind the start", {2, 0, 0}, {4, 0, 0}, none, none},
        {"passes outside", {-2, 2, 0}, {2, 2, 0}, none, none},
    };
    // No crossing in the table has a t between -0.25 and 0.2, so the expected results are the same
    // for all three values of the constant.
    for (float low : {0.0f, -0.25f, 0.2f}) {
        set_k(kLow, low);
        for (uint16_t pc : kPrecisions) {
            cpu.x87_control = pc;
            for (const Case& c : cases) {
                const std::string what = std::string(c.what) + " low " + std::to_string(low);
                run(gva::SegmentEllipsoidIntersect, c.a, c.b, c.segment, "segment " + what);
                run(gva::RayEllipsoidIntersect, c.a, c.b, c.ray, "ray " + what);
            }
        }
    }
}

// The entry point remains in the shared slot, so the second output is written after the first. The
// code is still 1, as with separate slots.
TEST_F(EllipsoidTest, OneSlotForBothOutputsEndsWithTheEntry) {
    put_segment(kSeg, {-2, 0, 0}, {2, 0, 0});
    for (GuestVa routine : {gva::SegmentEllipsoidIntersect, gva::RayEllipsoidIntersect}) {
        mark(kRecOut);
        EXPECT_EQ(answer(routine, {kRecOut, kRecOut, kSeg, kEll}), 1u);
        expect_vec_near(kRecOut, kNx, "shared slot");
    }
}

TEST_F(EllipsoidTest, LineCrossingsLieAnywhereAlongTheLine) {
    struct Case {
        const char* what;
        Vec3f centre;
        float a, c;
        Vec3f from, to;
        Expect line;
    };
    // The line is not limited to the stretch from A to B. In the backwards row x = 4 - 2t, so the
    // points at x = -1 and x = 1 have t = 2.5 and 1.5, both past B, and the larger t goes to the
    // first output.
    const Case cases[] = {
        {"across", {0, 0, 0}, 1, 1, {-2, 0, 0}, {2, 0, 0}, {1, 2, kPx, kNx}},
        {"off the origin", {10, 0, 0}, 1, 1, {8, 0, 0}, {12, 0, 0}, {1, 2, {11, 0, 0}, {9, 0, 0}}},
        {"backwards: out1 is farther along A to B", {0, 0, 0}, 1, 1, {4, 0, 0}, {2, 0, 0}, {1, 2, kNx, kPx}},
        {"inside: beyond both ends", {0, 0, 0}, 1, 1, {-0.5f, 0, 0}, {0.5f, 0, 0}, {1, 2, kPx, kNx}},
        {"missing", {0, 0, 0}, 1, 1, {-2, 2, 0}, {2, 2, 0}, {0, 0, {}, {}}},
        {"long x semi-axis", {0, 0, 0}, 2, 1, {-3, 0, 0}, {3, 0, 0}, {1, 2, {2, 0, 0}, {-2, 0, 0}}},
        {"long axis", {0, 0, 0}, 1, 2, {0, 0, -3}, {0, 0, 3}, {1, 2, {0, 0, 2}, {0, 0, -2}}},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            unit(kEll, c.centre, c.a, 1, c.c);
            run(gva::LineEllipsoidIntersect, c.from, c.to, c.line, c.what);
        }
    }
    unit(kEll, {0, 0, 0});
    put_segment(kSeg, {-2, 0, 0}, {2, 0, 0});
    // One slot for both outputs makes them equal by necessity, and the line routine answers 2, the
    // code it also gives for a tangent, although this line crosses the sphere twice.
    EXPECT_EQ(answer(gva::LineEllipsoidIntersect, {kRecOut, kRecOut, kSeg, kEll}), 2u);
    expect_vec_near(kRecOut, kNx, "shared slot");
}

TEST_F(EllipsoidTest, TangentLineTouchesOnceWhileTheBoundAllowsAZeroDiscriminant) {
    // At a tangent the smallest error in the frame would move the discriminant off zero. In exact
    // terms the path gives 16t^2 - 16t + 4, whose discriminant is 256 - 256 = 0, with the double
    // root t = 0.5 at (0, 1, 0).
    ExactNormalize exact;
    const Vec3f top{0, 1, 0};
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        set_k(kDiscBound, 0.0f);
        run(gva::LineEllipsoidIntersect, {-2, 1, 0}, {2, 1, 0}, {2, 2, top, top}, "tangent");
        set_k(kDiscBound, 0.01f);
        run(gva::LineEllipsoidIntersect, {-2, 1, 0}, {2, 1, 0}, {0, 0, {}, {}}, "tangent below the bound");
    }
}

TEST_F(EllipsoidTest, ZeroLengthPathsTakeTheLinearRootForBoth) {
    // A point path: qa = qb = 0, so the linear root -qc / 0 = +inf serves as both roots. The
    // segment finds both beyond its end (their product above the bound: 0) and the line writes
    // both outputs from the one root.
    put_segment(kSeg, {0.5f, 0, 0}, {0.5f, 0, 0});
    mark(kRecOut);
    mark(kRecOut2);
    EXPECT_EQ(answer(gva::SegmentEllipsoidIntersect, {kRecOut, kRecOut2, kSeg, kEll}), 0u);
    EXPECT_TRUE(untouched(kRecOut) && untouched(kRecOut2));
    // The code is not checked here. The outputs are compared as words because zero times infinity
    // is a NaN, so a comparison as floats would fail even for identical results.
    answer(gva::LineEllipsoidIntersect, {kRecOut, kRecOut2, kSeg, kEll});
    EXPECT_EQ(words(kRecOut, 3), words(kRecOut2, 3));
}

TEST_F(EllipsoidTest, PlaneProjectionGivesTheFootAndAnUnsignedDistance) {
    put_plane(kOther, {0, 0, 5}, {0, 0, 1});
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        // Points on both sides of the plane z = 5, each 4 away: the distance has no sign, yet both
        // lead to the same foot.
        for (float z : {1.0f, 9.0f}) {
            put_point(kSeg, {3, 4, z});
            EXPECT_EQ(call_guest_f(gva::PlaneProjectPointB, {kRecOut, kSeg, kOther}), 4.0) << z;
            expect_vec_near(kRecOut, {3, 4, 5}, "foot", 0);
        }
    }
}

class PlaneEllipsoidTest : public EllipsoidTest {
protected:
    // The crossing goes to kRecOut and the foot of the ellipsoid's centre to kRecOut2, which the
    // tests read after the call.
    uint32_t touches(const Vec3f& point, const Vec3f& normal) {
        put_plane(kOther, point, normal);
        return answer(gva::PlaneTouchesEllipsoid, {kRecOut, kRecOut2, kOther, kEll});
    }
};

TEST_F(PlaneEllipsoidTest, FootInsideGoesOnAlongTheRay) {
    CallTrace trace;
    // The range holds the plane routine's own address alone, so ray calls from other callers are
    // not traced.
    trace.only_from(gva::PlaneTouchesEllipsoid, gva::PlaneTouchesEllipsoid + 1);
    trace.watch(gva::RayEllipsoidIntersect, 4);
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        mark(kRecOut);
        EXPECT_EQ(touches({0, 0, 0.5f}, {0, 0, 1}), 1u);
        expect_vec_near(kRecOut2, {0, 0, 0.5f}, "foot");
        expect_vec_near(kRecOut, {0, 0, 1}, "where the ray leaves");
    }
    // One ray call for each of the two precisions. Both of its output arguments are the caller's
    // first output; starting inside, the ray writes just the point where it leaves, at z = 1.
    ASSERT_EQ(trace.calls().size(), 2u);
    EXPECT_EQ(trace.calls()[0].args[0], kRecOut);
    EXPECT_EQ(trace.calls()[0].args[1], kRecOut);
}

TEST_F(PlaneEllipsoidTest, FootOnTheSurfaceTouchesAndBeyondItDoesNot) {
    // The centre behind the plane, the foot on the surface: the segment leaves at its end.
    ExactNormalize exact;
    // Shows that the segment's own crossing settles a foot on the surface and that the ray is not
    // needed.
    CallRecorder ray(gva::RayEllipsoidIntersect, 4);
    EXPECT_EQ(touches({0, 0, 1}, {0, 0, 1}), 1u);
    expect_vec_near(kRecOut2, {0, 0, 1}, "foot", 0);
    EXPECT_EQ(ray.count(), 0u);
    // Beyond the surface the crossing is nearer the centre than the foot.
    mark(kRecOut2);
    EXPECT_EQ(touches({0, 0, 3}, {0, 0, 1}), 0u);
    expect_vec_near(kRecOut2, {0, 0, 3}, "out2 is always written", 0);
    expect_vec_near(kRecOut, {0, 0, 1}, "crossing");
}

TEST_F(PlaneEllipsoidTest, NoCrossingComparesWithTheCentre) {
    // A plane through the centre: the zero-length segment finds nothing (0, out1 unwritten), and
    // the foot at the centre answers 1 whatever out1 holds.
    mark(kRecOut);
    EXPECT_EQ(touches({3, 0, 0}, {0, 0, 1}), 1u);
    EXPECT_TRUE(untouched(kRecOut));
    expect_vec_near(kRecOut2, {0, 0, 0}, "foot at the centre", 0);
    // With the segment test answering 0, a foot off the centre answers 0 even with out1 holding
    // a point farther out than the foot.
    ScopedFake none(gva::SegmentEllipsoidIntersect, [] {
        answer_eax(0);
        ret();
    });
    put_point(kRecOut, {0, 0, 9});
    EXPECT_EQ(touches({0, 0, 0.5f}, {0, 0, 1}), 0u);
}

TEST_F(EllipsoidTest, QuadEdgesDecideBeforeTheFace) {
    CallRecorder plane(gva::PlaneTouchesEllipsoid, 4);
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        // Edge 0 runs at y = 0.5 and enters and leaves the unit sphere at x = -0.866 and 0.866.
        put_polygon(kQuad, {{-2, 0.5f, 0}, {2, 0.5f, 0}, {2, 3, 0}, {-2, 3, 0}});  // edge 0 crosses
        EXPECT_EQ(answer(gva::QuadVsEllipsoid, {kQuad, kEll}), 1u);
        // The corners are about 0.14 from the centre, so each edge lies wholly inside. The segment
        // test's 4 counts as a touch too, and the quad answers 1 before looking at its face.
        put_polygon(kQuad, {{-0.1f, -0.1f, 0}, {0.1f, -0.1f, 0}, {0.1f, 0.1f, 0}, {-0.1f, 0.1f, 0}});  // inside
        EXPECT_EQ(answer(gva::QuadVsEllipsoid, {kQuad, kEll}), 1u);
    }
    EXPECT_EQ(plane.count(), 0u);
}

TEST_F(EllipsoidTest, QuadFaceThroughTheFootOfTheCentre) {
    // (c1 - c0) x (c1 - c2) points to -z for this quad.
    put_polygon(kQuad, {{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}});
    CallRecorder plane(gva::PlaneTouchesEllipsoid, 4);
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        // The centre is at least 3 from each side of the quad and the radius is 1, so the edges
        // miss and the plane test is reached.
        unit(kEll, {1, 2, 0.5f});
        EXPECT_EQ(answer(gva::QuadVsEllipsoid, {kQuad, kEll}), 1u) << "above the face";
        unit(kEll, {1, 2, -0.5f});
        EXPECT_EQ(answer(gva::QuadVsEllipsoid, {kQuad, kEll}), 0u) << "on the normal's side: reflected foot";
        unit(kEll, {1, 2, 3});
        EXPECT_EQ(answer(gva::QuadVsEllipsoid, {kQuad, kEll}), 0u) << "too far";
    }
    // Three ellipsoids at two precisions, each reaching the plane test once.
    EXPECT_EQ(plane.count(), 6u);
}

TEST_F(EllipsoidTest, QuadWithAllCornersInsideAnswersFour) {
    put_polygon(kQuad, {{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}});
    unit(kEll, {0, 0, 0.5f}, 10, 10, 10);
    // The edges lie inside, so only a segment test that reports nothing to the quad's own calls
    // lets the face decide.
    std::unique_ptr<ScopedFake> edges;
    // The pointer is declared before the fake is made because the lambda needs the object for
    // previous(). The lambda holds a reference to it, so the pointer has to outlive the fake and
    // be set before a call comes in.
    edges = std::make_unique<ScopedFake>(gva::SegmentEllipsoidIntersect, [&edges] {
        if (load32(cpu.esp) == gva::QuadVsEllipsoid) {
            answer_eax(0);
            ret();
        } else {
            // Calls from elsewhere, such as the plane test's segment from the centre to the foot,
            // still need the real routine. The word at esp tells which routine is calling.
            edges->previous()();
        }
    });
    // The corners are about 7.1 from the centre, within the radius of 10. Moving corner 2, at +32,
    // to (12, 5, 0) puts it about 13 away, which turns the answer from 4 into 1.
    EXPECT_EQ(answer(gva::QuadVsEllipsoid, {kQuad, kEll}), 4u);
    put_point(kQuad + 32, {12, 5, 0});
    EXPECT_EQ(answer(gva::QuadVsEllipsoid, {kQuad, kEll}), 1u) << "corner 2 outside";
}

class CentreLineTest : public EllipsoidTest {
protected:
    // Places the sphere in the same record that pair() reads as its second ellipsoid, so a test
    // has to write that record again when it changes from one to the other.
    uint32_t sphere(const Vec3f& c, float r) {
        put_sphere(kOther, c, r);
        return answer(gva::SphereTouchesEllipsoid, {kOther, kEll});
    }
    uint32_t pair() { return answer(gva::EllipsoidTouchesEllipsoid, {kEll, kOther}); }
};

TEST_F(CentreLineTest, ContainmentDecidesBeforeAnyQuadratic) {
    CallRecorder solve(gva::SolveQuadratic, 5);
    CallRecorder inside(gva::PointInEllipsoid, 2);
    EXPECT_EQ(sphere({0, 0, 0}, 0.5f), 1u);
    EXPECT_EQ(inside.count(), 0u) << "the sphere holds the ellipsoid's centre";
    unit(kEll, {0, 0, 0}, 2, 1, 1);
    // The sphere's centre is 1.5 away, too far for its radius of 0.5 to hold the ellipsoid's
    // centre, but within the semi-axis of 2: this time the point test is asked, and it decides.
    EXPECT_EQ(sphere({1.5f, 0, 0}, 0.5f), 1u);
    EXPECT_EQ(inside.count(), 1u);
    unit(kOther, {0, 0, 0});
    EXPECT_EQ(pair(), 1u);
    EXPECT_EQ(solve.count(), 0u);
}

TEST_F(CentreLineTest, SphereReachesAlongTheLineOfCentresOnly) {
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        unit(kEll, {0, 0, 0});
        // Here g is the ellipsoid's reach from its centre towards the sphere, 1 for the unit
        // sphere: 3 + 1 = 4 just reaches, 2.99 + 1 = 3.99 does not.
        EXPECT_EQ(sphere({4, 0, 0}, 3), 1u) << "radius + g equal to the distance";
        EXPECT_EQ(sphere({4, 0, 0}, 2.99f), 0u);
        // A long thin ellipsoid passing 0.43 under a sphere of radius 1.8 at height 2: they
        // overlap, but along the line of centres the ellipsoid reaches only 1.34.
        unit(kEll, {0, 0, 0}, 10, 0.5f, 0.5f);
        // The centres are about 5.39 apart, while the two reaches add up to about 1.34 + 1.8 =
        // 3.14.
        EXPECT_EQ(sphere({5, 2, 0}, 1.8f), 0u);
    }
}

TEST_F(CentreLineTest, EllipsoidsReachAlongTheLineOfCentres) {
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        unit(kEll, {0, 0, 0}, 2, 2, 2);
        // Touching counts: 2 + 2 equals the distance of 4. At 4.1 the same reaches fall short.
        unit(kOther, {4, 0, 0}, 2, 2, 2);
        EXPECT_EQ(pair(), 1u) << "g1 + g2 equal to the distance";
        unit(kOther, {4.1f, 0, 0}, 2, 2, 2);
        EXPECT_EQ(pair(), 0u);
    }
}

TEST_F(CentreLineTest, NoRealRootIsApart) {
    // The bound is raised far above these discriminants, so they count as having no real root.
    // With the usual roots both pairs would reach, 1.5 + 2 and 2 + 2 against a distance of 3, and
    // neither shape holds the other's centre, so containment does not answer first.
    set_k(kDiscBound, 1e9f);
    unit(kEll, {0, 0, 0}, 2, 2, 2);
    unit(kOther, {3, 0, 0}, 2, 2, 2);  // the surfaces overlap
    EXPECT_EQ(sphere({3, 0, 0}, 1.5f), 0u);
    EXPECT_EQ(pair(), 0u);
}

TEST_F(CentreLineTest, FirstRootInRangeWins) {
    // Roots chosen by the test: X(0.25) = (3, 0, 0) gives g = 3, X(0.75) = (1, 0, 0) gives 1;
    // with radius 1.5 and the centres 4 apart only the first reaches.
    float t1 = 0, t2 = 0;
    // Stands in for the solver: the first two arguments are the addresses for the roots, and the
    // answer 1 says that roots were found.
    ScopedFake roots(gva::SolveQuadratic, [&] {
        storef32(load32(cpu.esp + 4), t1);
        storef32(load32(cpu.esp + 8), t2);
        answer_eax(1);
        ret();
    });
    struct Case {
        float t1, t2;
        uint32_t expected;
    };
    // The path runs from the sphere to the ellipsoid, x = 4 - 4t. A root outside 0 to 1, or a NaN,
    // is passed over and the second is tried. If both are in range the first is taken: 0.25 gives
    // 3 + 1.5 = 4.5, enough for 4, where 0.75 would give only 1 + 1.5 = 2.5.
    const Case cases[] = {{0.25f, 0.75f, 1}, {1.5f, 0.75f, 0}, {-0.1f, 0.75f, 0}, {-0.1f, 0.25f, 1},
                          {std::numeric_limits<float>::quiet_NaN(), 0.25f, 1}, {1.5f, -0.5f, 0}};
    for (const Case& c : cases) {
        t1 = c.t1, t2 = c.t2;
        EXPECT_EQ(sphere({4, 0, 0}, 1.5f), c.expected) << c.t1 << " " << c.t2;
    }
}

TEST_F(CentreLineTest, SecondSurfaceTakesASmallDiscriminantAsADoubleRoot) {
    // e1 radius 85 at the origin, e2 radius 20 at (100, 0, 0): the second surface's
    // discriminant is exactly 100. Up to the zero constant it becomes 0.0: both roots are 1,
    // e2 adds nothing and 85 falls short of 100; above it the crossing at 0.8 adds 20.
    std::vector<float> roots_of;
    std::unique_ptr<ScopedFake> sqrt_fake;
    sqrt_fake = std::make_unique<ScopedFake>(gva::SqrtFast, [&roots_of] {
        const float x = guest_load<float>(cpu.esp + 4);
        // Only arguments from the pair routine itself are kept, told by the word at esp, so that
        // square roots taken in the routines it calls do not shift the indices checked below.
        if (load32(cpu.esp) == gva::EllipsoidTouchesEllipsoid) roots_of.push_back(x);
        fld(x > 0 ? std::sqrt(double(x)) : 0.0);
        ret();
    });
    unit(kEll, {0, 0, 0}, 85, 85, 85);
    unit(kOther, {100, 0, 0}, 20, 20, 20);
    // In units of the second radius the quadratic is 25t^2 - 50t + 24, with discriminant 2500 -
    // 2400 = 100. Just above the constant, its root of 10 gives t = (50 - 10) / 50 = 0.8, which is
    // x = 80, and 85 + 20 covers the distance of 100.
    set_k(kZero, 99.99f);
    EXPECT_EQ(pair(), 1u);
    ASSERT_EQ(roots_of.size(), 5u);  // g1, the distance, each root, g2
    EXPECT_EQ(roots_of[2], 100.0f);
    roots_of.clear();
    // Equal to the constant counts as small, so the square root is asked for 0.0 for each root.
    // Both roots are then 50 / 50 = 1, the second ellipsoid's own centre, where its reach is zero.
    set_k(kZero, 100.0f);
    EXPECT_EQ(pair(), 0u);
    ASSERT_EQ(roots_of.size(), 5u);
    EXPECT_EQ(roots_of[2], 0.0f);
    EXPECT_EQ(roots_of[3], 0.0f);
}
}  // namespace
