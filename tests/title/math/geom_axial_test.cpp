/*
 * Checks the segment routines for cylinders and capsules, the core that finds their side
 * crossings, and the point and sphere tests against a truncated cone. The tests go from the inside
 * out: order of calls, exact coefficients against a rounding model, then codes and points of whole
 * edges. The edge fixtures share one upright shape and one check helper, and the capsule fixture
 * adds scripted end-sphere answers to reach each branch of the tail. Shape, edge, thresholds and
 * outputs live at fixed guest addresses, so a test must rewrite the shape when it needs another
 * and save outputs before the next call.
 */
#include <cmath>
#include <optional>

#include "tests/title/math/axial_fixture.h"
#include "tests/title/math/geom_model.h"
#include "title/math/geom_axial.h"
#include "title/math/math_names.h"

GUEST_EXTERN(IsNearZero, 0x068B2F)
GUEST_EXTERN(IsNotNearZero, 0x068AB3)
GUEST_EXTERN(LineProjectPoint, 0x06AF39)
GUEST_EXTERN(Mat4Identity, 0x052D7B)
GUEST_EXTERN(Mat4LookDirRows, 0x052E1F)
GUEST_EXTERN(Mat4TransformPoint, 0x04FA2B)
GUEST_EXTERN(PointInCylinder, 0x02B83C)
GUEST_EXTERN(PointInTruncatedCone, 0x0320CB)
GUEST_EXTERN(SegmentCapsuleIntersect, 0x02C9E8)
GUEST_EXTERN(SegmentCylinderIntersect, 0x02D890)
GUEST_EXTERN(SegmentSphereIntersect, 0x03DE90)
GUEST_EXTERN(SolveQuadratic, 0x068B95)
GUEST_EXTERN(SphereHitsTruncatedCone, 0x031EE5)
GUEST_EXTERN(Vec3Add, 0x06E1C0)
GUEST_EXTERN(Vec3Lerp, 0x06E4D9)
GUEST_EXTERN(Vec3Zero, 0x04E88C)

namespace {
constexpr uint16_t kPrecisions[] = {kPcSingle, kPcDouble};

// The axis runs from the origin to (0, 0, 4) with radius 1. For edges with y = 0 the side
// crossings are therefore at x = -1 and x = 1, and z alone decides which end they are past.
class CylinderEdgeTest : public AxialTest {
protected:
    void SetUp() override {
        AxialTest::SetUp();
        put_capsule(kShape, {0, 0, 0}, {0, 0, 4}, 1);
    }
    struct Expect {
        uint32_t code;
        std::optional<Vec3f> first, second;  // none: untouched
    };
    // An empty point must be untouched, not merely ignored. A routine that writes its crossings
    // and then refuses them needs those points listed in the case even though the code is 0.
    void check(GuestVa routine, const Vec3f& a, const Vec3f& b, const Expect& e, const std::string& what) {
        EXPECT_EQ(edge_test(routine, a, b), e.code) << what;
        if (e.first)
            expect_near(kOut1, *e.first, what + " first");
        else
            EXPECT_TRUE(untouched(kOut1)) << what;
        if (e.second)
            expect_near(kOut2, *e.second, what + " second");
        else
            EXPECT_TRUE(untouched(kOut2)) << what;
    }
};

TEST_F(CylinderEdgeTest, CoreCallsInOrder) {
    put_capsule(kShape, {1, 1, 1}, {1, 5, 1}, 1);  // along y: the second frame rule
    CallTrace trace;
    trace.only_from(gva::SegmentCylinderIntersect, gva::SegmentCylinderIntersect + 1);
    for (GuestVa va : {gva::PointInCylinder, gva::Vec3Copy, gva::Vec3Sub, gva::Vec3Zero, gva::Mat4Identity,
                       gva::IsNotNearZero, gva::MatMulVec, gva::Mat4LookDirRows, gva::IsNearZero, gva::SolveQuadratic,
                       gva::Vec3Lerp, gva::Mat4TransformPoint, gva::Vec3Add})
        trace.watch(va, 3);
    EXPECT_EQ(edge_test(gva::SegmentCylinderIntersect, {-1, 3, 1}, {3, 3, 1}), 1u);
    // The list covers the two inside tests, the move to the shape's origin, the frame, the
    // quadratic, and the way back: two interpolations, two transforms, two additions of the
    // origin.
    const std::vector<GuestVa> expected = {
        gva::PointInCylinder, gva::PointInCylinder, gva::Vec3Copy, gva::Vec3Copy, gva::Vec3Copy, gva::Vec3Copy,
        gva::Vec3Sub, gva::Vec3Sub, gva::Vec3Sub, gva::Vec3Copy, gva::Vec3Zero, gva::Vec3Copy, gva::Mat4Identity,
        gva::IsNotNearZero, gva::IsNotNearZero, gva::MatMulVec, gva::Mat4LookDirRows, gva::MatMulVec, gva::MatMulVec,
        gva::MatMulVec, gva::MatMulVec, gva::Vec3Sub, gva::IsNearZero, gva::SolveQuadratic, gva::Vec3Lerp,
        gva::Vec3Lerp, gva::Mat4TransformPoint, gva::Mat4TransformPoint, gva::Vec3Add, gva::Vec3Add};
    // Only the start of the trace is fixed. Calls made after the core has delivered its points may
    // follow, so the size is a lower bound.
    ASSERT_GE(trace.calls().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(trace.calls()[i].callee, expected[i]) << "call " << i;
    // The auxiliary vector of the y rule: (D.x - D.y, D.y, D.z) = (-4, 4, 0).
    const GuestVa u = trace.calls()[15].args[0];
    EXPECT_EQ(vec(u), (Vec3f{-4, 4, 0}));
    expect_near(kOut1, {0, 3, 1}, "first");
    expect_near(kOut2, {2, 3, 1}, "second");
}

TEST_F(CylinderEdgeTest, AxisAlongZBuildsNoFrame) {
    CallRecorder frames(gva::Mat4LookDirRows, 3), turns(gva::MatMulVec, 3);
    // The first axis leans by less than a thousandth in x and y, which must still count as along
    // z; the second points down, so the sign of z must not matter either.
    for (const Vec3f& end : {Vec3f{0.0005f, -0.0009f, 4}, Vec3f{0, 0, -4}}) {
        put_capsule(kShape, {0, 0, 0}, end, 1);
        const float z = end[2] / 2;
        check(gva::SegmentCylinderIntersect, {-2, 0, z}, {2, 0, z}, {1, Vec3f{-1, 0, z}, Vec3f{1, 0, z}}, "along z");
    }
    // The recorders span both axes, so a zero here rules out a frame for either of them.
    EXPECT_EQ(frames.count(), 0u);
    EXPECT_EQ(turns.count(), 0u);
}

// For the edge pointing away, x = 2 + 2s puts the walls at s = -0.5 and s = -1.5. The core still
// writes both points, and the code alone tells the caller that they are off the edge.
TEST_F(CylinderEdgeTest, CoreLeavesItsPointsUnclipped) {
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        // Tangent: a double root, two equal points.
        check(gva::SegmentCylinderIntersect, {-2, 1, 2}, {2, 1, 2}, {1, Vec3f{0, 1, 2}, Vec3f{0, 1, 2}}, "tangent");
        // Pointing away: both crossings behind the edge start are written and refused.
        check(gva::SegmentCylinderIntersect, {2, 0, 2}, {4, 0, 2}, {0, Vec3f{-1, 0, 2}, Vec3f{1, 0, 2}}, "away");
    }
}

TEST_F(CylinderEdgeTest, ConeFormCoefficientsFollowTheGrouping) {
    // The core run on locals of a scratch frame with no rotation, against a model of the x87
    // steps: k and m stored, then a, b, c each in one expression.
    const GuestVa top = 0x00500000;
    // core_at derives the addresses of the core's locals from the frame top, so the test can fill
    // the inputs and read the coefficients back without running a caller.
    const guest::axial::Core c = guest::axial::core_at(top);
    put_cone(kShape, {0, 0, 0}, {0, 0, 2}, 0, 1.5f);
    // A second value of the factor shows where the constant is used: it scales the z term of b,
    // whereas the x and y term is doubled by adding it to itself.
    for (float factor : {2.0f, 3.0f}) {
        for (uint16_t pc : kPrecisions) {
            cpu.x87_control = pc;
            set_k(kConeFactor, factor);
            // These inputs are written again on each pass, so that a pass doesn't depend on what
            // the one before left in the frame.
            put_point(c.s, {0, 0, 0});
            put_point(c.t, {0, 0, 2});
            put_point(c.q0, {-3, 0.5f, 1.5f});
            put_point(c.q1, {3, 0.7f, 1.25f});
            put_point(c.o, {0, 0, 0});
            store32(c.framed, 0);
            {
                // The host routine object lives only for this call and is destroyed before the
                // locals are read.
                guest::HostRoutine rt;
                guest::axial::solve(rt, kTestReturn, c, {guest::axial::Form::kCone, false, false, true}, kShape, kOut1,
                                    kOut2);
            }
            // In the model r rounds an intermediate result to the current precision and s rounds a
            // stored value to float. Each operation is wrapped separately because rounding happens
            // after each one.
            const X87Model x{pc == kPcSingle, 0.0f};
            auto s = X87Model::s;
            // The edge vector is q1 - q0 = (6, 0.2, -0.25) and f is q0. Only ey needs rounding,
            // since the other differences are exact in float.
            const float ex = 6, ey = s(x.r(double(0.7f) - 0.5f)), ez = -0.25f, fx = -3, fy = 0.5f, fz = 1.5f;
            // The axis is 2 long and the end radius is 1.5, so k = 1/4 and m = 1/2.25. Both are
            // stored as floats before use, which fixes their rounding for all three coefficients.
            const float k = s(x.r(1.0 / 4.0)), m = s(x.r(1.0 / x.r(1.5 * 1.5)));
            const float a = s(x.r(x.r(x.r(x.r(ex * double(ex)) + x.r(ey * double(ey))) * m) - x.r(x.r(ez * double(ez)) * k)));
            const double p = x.r(x.r(ex * double(fx)) + x.r(ey * double(fy)));
            // The grouping matters: fz is multiplied by the factor, then by ez, then by k. With
            // factor 2 the z term is 1.5 * 2 * -0.25 * 0.25 = -0.1875, and with factor 3 it is
            // -0.28125.
            const float b = s(x.r(x.r(x.r(p + p) * m) - x.r(x.r(x.r(fz * double(factor)) * ez) * k)));
            const float cc = s(x.r(x.r(x.r(x.r(fx * double(fx)) + x.r(fy * double(fy))) * m) - x.r(x.r(fz * double(fz)) * k)));
            // The comparison is exact, so a regrouped expression that is equal in algebra may
            // still fail by a last bit.
            EXPECT_EQ(f(c.a), a) << factor;
            EXPECT_EQ(f(c.b), b) << factor;
            EXPECT_EQ(f(c.c), cc) << factor;
        }
    }
}

TEST_F(CylinderEdgeTest, SegmentCylinderCases) {
    // Along +z from the origin, radius 1, no frame: u = (0, 0, -1), hE = 4 - z, hS = z.
    struct Case {
        const char* what;
        Vec3f a, b;
        Expect e;
    };
    // For the side then end cap row, x = -2 + 2s and z = 1 + 4s: the walls are met at z = 3 and z
    // = 7, and the second point moves to z = 4 at s = 0.75, x = -0.5. The two ends are not mirror
    // images: the rows that stop inside short of a plane expect 0 at the end and 2 at the start.
    const Case cases[] = {
        {"both ends inside", {-0.5f, 0, 1}, {0.5f, 0, 1}, {4, {}, {}}},
        {"through the side", {-2, 0, 2}, {2, 0, 2}, {1, Vec3f{-1, 0, 2}, Vec3f{1, 0, 2}}},
        {"through the side backwards", {2, 0, 2}, {-2, 0, 2}, {1, Vec3f{1, 0, 2}, Vec3f{-1, 0, 2}}},
        {"side then end cap", {-2, 0, 1}, {0, 0, 5}, {1, Vec3f{-1, 0, 3}, Vec3f{-0.5f, 0, 4}}},
        {"both crossings beyond the end plane", {-2, 0, 3.9f}, {2, 0, 5.9f}, {1, Vec3f{-1.8f, 0, 4}, Vec3f{-1.8f, 0, 4}}},
        {"parallel beyond the radius", {2, 0, 1}, {2, 0, 3}, {0, {}, {}}},
        {"parallel from the slab beyond the end", {0.5f, 0, 2}, {0.5f, 0, 6}, {2, Vec3f{0.5f, 0, 4}, Vec3f{0.5f, 0, 4}}},
        {"parallel across both planes", {0.5f, 0, -1}, {0.5f, 0, 6}, {1, Vec3f{0.5f, 0, 0}, Vec3f{0.5f, 0, 4}}},
        {"touching at the start: roots exactly 0", {0, 1, 2}, {2, 1, 2}, {2, Vec3f{0, 1, 2}, Vec3f{0, 1, 2}}},
        {"side then inside short of the end", {-2, 0, 3}, {0, 0, 3.9f}, {0, Vec3f{-1, 0, 3.45f}, Vec3f{1, 0, 4.35f}}},
        {"side then inside short of the start", {-2, 0, 1}, {0, 0, 0.1f}, {2, Vec3f{-1, 0, 0.55f}, Vec3f{-1, 0, 0.55f}}},
        {"missing", {-2, 3, 2}, {2, 3, 2}, {0, {}, {}}},
    };
    // No side crossing in the table lies within 0.01 of an end plane, so both thresholds must give
    // the same answers.
    for (float k : {0.0f, 0.01f}) {
        set_k(kEndPlaneK, k);
        for (uint16_t pc : kPrecisions) {
            cpu.x87_control = pc;
            for (const Case& c : cases) check(gva::SegmentCylinderIntersect, c.a, c.b, c.e, c.what);
        }
    }
}

TEST_F(CylinderEdgeTest, FirstFarRewritesOnlyTheSecondAtTheEndCap) {
    // The first crossing's distance from the axis, as LineProjectPoint reports it, above the
    // radius sets first-far; the parallel branch's call is not made on these edges.
    ScopedFake far(gva::LineProjectPoint, [] {
        fld(1.5);
        ret();
    });
    // Code 2 comes here with two different points, because the first crossing is left as it was.
    // At the start cap below, the plane crossing replaces both.
    check(gva::SegmentCylinderIntersect, {-2, 0, 1}, {0, 0, 5}, {2, Vec3f{-1, 0, 3}, Vec3f{-0.5f, 0, 4}}, "end cap");
    check(gva::SegmentCylinderIntersect, {-2, 0, 3}, {0, 0, -1}, {2, Vec3f{-0.5f, 0, 0}, Vec3f{-0.5f, 0, 0}},
          "start cap");
}

// This is the start cap edge of the test above with the real distance. The first crossing is on
// the wall, at distance 1 and not above the radius, so (-1, 0, 1) is kept beside the plane
// crossing at s = 0.75.
TEST_F(CylinderEdgeTest, StartCapWithoutFirstFarGivesTwoPoints) {
    check(gva::SegmentCylinderIntersect, {-2, 0, 3}, {0, 0, -1}, {1, Vec3f{-1, 0, 1}, Vec3f{-0.5f, 0, 0}}, "start cap");
}

// ---------------------------------------------------------------------------------------
class CapsuleEdgeTest : public CylinderEdgeTest {
protected:
    // SegmentSphereIntersect answering n with the crossings (0.25, 0, pz) and (0.5, 0, qz).
    struct SphereAnswer {
        // n is the scripted result code; pz and qz are the heights of the two crossings, the only
        // coordinate that matters to the projections on this upright axis.
        uint32_t n;
        float pz, qz;
    };
    void fake_spheres(const std::vector<SphereAnswer>& answers) {
        std::vector<Answer> a;
        // The fixed x values 0.25 and 0.5 mark which crossing an output was copied from. Points
        // are scripted for codes 0 and 4 as well, where the expected outputs show that they are
        // not used.
        for (const SphereAnswer& s : answers) a.push_back({s.n, Vec3f{0.25f, 0, s.pz}, Vec3f{0.5f, 0, s.qz}});
        fake_answers(gva::SegmentSphereIntersect, a);
    }
};

TEST_F(CapsuleEdgeTest, SegmentCapsuleCases) {
    struct Case {
        const char* what;
        Vec3f a, b;
        Expect e;
    };
    // In the first row (0.5, 0, 4.5) is past the cylinder but 0.707 from B, so the end sphere
    // makes it inside. In the parallel row the first point is the edge start itself, and the
    // second is on the end sphere at z = 4 + sqrt(0.75) = 4.866.
    const Case cases[] = {
        {"both ends inside", {-0.5f, 0, 1}, {0.5f, 0, 4.5f}, {4, {}, {}}},
        {"parallel beyond the radius", {2, 0, 1}, {2, 0, 3}, {0, {}, {}}},
        {"parallel within it", {0.5f, 0, 2}, {0.5f, 0, 6}, {1, Vec3f{0.5f, 0, 2}, Vec3f{0.5f, 0, 4.866f}}},
        {"missing", {-2, 3, 2}, {2, 3, 2}, {0, {}, {}}},
        {"two wall crossings", {2, 0, 2}, {-2, 0, 2}, {1, Vec3f{1, 0, 2}, Vec3f{-1, 0, 2}}},
        {"entering and ending inside", {-2, 0, 2}, {0, 0, 2}, {2, Vec3f{-1, 0, 2}, Vec3f{-1, 0, 2}}},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) check(gva::SegmentCapsuleIntersect, c.a, c.b, c.e, c.what);
    }
}

TEST_F(CapsuleEdgeTest, EndSphereAnswersWalkTheTail) {
    // u = (0, 0, -1) from B (z = 4) towards A, v = -u: a crossing's projection on u is -z.
    struct Scene {
        Vec3f a, b;
        Vec3f out0, out1;  // the core's crossings
    };
    const Scene between_then_b{{-2, 0, 2.5f}, {0, 0, 4.5f}, {-1, 0, 3.5f}, {1, 0, 5.5f}};  // flag 0
    // Here x = -5 + s, so the first crossing is between the planes at z = 3 but has s = 4, past
    // the end of the edge. That is why the flag stays 1, while the scene above has s = 0.5 and
    // clears it.
    const Scene off_edge_then_b{{-5, 0, -1}, {-4, 0, 0}, {-1, 0, 3}, {1, 0, 5}};            // flag 1
    const Scene between_then_a{{-2, 0, 1.5f}, {0, 0, -0.5f}, {-1, 0, 0.5f}, {1, 0, -1.5f}};
    // The walls are met at z = 5.25 and z = 5.75, both past B. These rows therefore script two
    // sphere answers, one for each step.
    const Scene both_beyond_b{{-2, 0, 5}, {2, 0, 6}, {-1, 0, 5.25f}, {1, 0, 5.75f}};
    // With code 3 at this end the first test looks for a height below zero, p before q, and takes
    // neither if both are positive.
    const Scene both_beyond_a{{-2, 0, -1}, {2, 0, -2}, {-1, 0, -1.25f}, {1, 0, -1.75f}};
    // The same x marks as in fake_spheres; at() puts in the scripted height, so an expected output
    // names the crossing it came from.
    const Vec3f p{0.25f, 0, 0}, q{0.5f, 0, 0};
    auto at = [](Vec3f v, float z) { return Vec3f{v[0], v[1], z}; };
    struct Case {
        const char* what;
        const Scene* scene;
        std::vector<SphereAnswer> spheres;
        uint32_t code;
        Vec3f out0, out1;
    };
    // With code 3 at B, heights 5 and 4.5 project to -5 and -4.5; the smaller is taken, which is
    // the point farther past B. With code 2 the projection is compared with zero instead: height
    // -1 gives 1 and is accepted, height 1 gives -1 and is refused.
    const Case cases[] = {
        // Step 8 at B.
        {"8c n2 accepted, flag 0", &between_then_b, {{2, -1, 0}}, 1, {-1, 0, 3.5f}, at(p, -1)},
        {"8c n2 accepted, flag 1", &off_edge_then_b, {{2, -1, 0}}, 1, {-1, 0, 3}, at(p, -1)},
        {"8c n2 refused, flag 1", &off_edge_then_b, {{2, 1, 0}}, 4, {-1, 0, 3}, {1, 0, 5}},
        {"8c n2 refused, flag 0", &between_then_b, {{2, 1, 0}}, 2, {-1, 0, 3.5f}, {-1, 0, 3.5f}},
        {"8c n3 p < q, flag 1", &off_edge_then_b, {{3, 5, 4.5f}}, 2, at(p, 5), at(p, 5)},
        {"8c n3 p < q, flag 0", &between_then_b, {{3, 5, 4.5f}}, 1, {-1, 0, 3.5f}, at(p, 5)},
        {"8c n3 p >= q, flag 1: out1 kept", &off_edge_then_b, {{3, 4.5f, 5}}, 2, at(q, 5), {1, 0, 5}},
        {"8c n3 p >= q, flag 0", &between_then_b, {{3, 4.5f, 5}}, 1, {-1, 0, 3.5f}, at(q, 5)},
        {"8c n0, flag 1", &off_edge_then_b, {{0, 0, 0}}, 0, {-1, 0, 3}, {1, 0, 5}},
        {"8c n4, flag 1", &off_edge_then_b, {{4, 0, 0}}, 0, {-1, 0, 3}, {1, 0, 5}},
        {"8c n0, flag 0", &between_then_b, {{0, 0, 0}}, 2, {-1, 0, 3.5f}, {-1, 0, 3.5f}},
        // Step 8 at A: the projection on v is z.
        {"8d n2 accepted", &between_then_a, {{2, -1, 0}}, 1, {-1, 0, 0.5f}, at(p, -1)},
        {"8d n2 refused, flag 0", &between_then_a, {{2, 1, 0}}, 2, {-1, 0, 0.5f}, {-1, 0, 0.5f}},
        {"8d n3 p < q", &between_then_a, {{3, -1.5f, -1}}, 1, {-1, 0, 0.5f}, at(p, -1.5f)},
        // Step 6 at B, then step 8 at B answering 0 shows the flag and out0.
        {"6b n2 accepted", &both_beyond_b, {{2, -1, 0}, {0, 0, 0}}, 2, at(p, -1), at(p, -1)},
        {"6b n2 refused", &both_beyond_b, {{2, 1, 0}, {0, 0, 0}}, 0, {-1, 0, 5.25f}, {1, 0, 5.75f}},
        {"6b n3 p < q", &both_beyond_b, {{3, 5, 4.5f}, {0, 0, 0}}, 2, at(p, 5), at(p, 5)},
        {"6b n3 p >= q", &both_beyond_b, {{3, 4.5f, 5}, {0, 0, 0}}, 2, at(q, 5), at(q, 5)},
        {"6b n4", &both_beyond_b, {{4, 0, 0}, {0, 0, 0}}, 0, {-1, 0, 5.25f}, {1, 0, 5.75f}},
        // Step 6 at A.
        {"6c n2 accepted", &both_beyond_a, {{2, -1, 0}, {0, 0, 0}}, 2, at(p, -1), at(p, -1)},
        {"6c n2 refused", &both_beyond_a, {{2, 1, 0}, {0, 0, 0}}, 0, {-1, 0, -1.25f}, {1, 0, -1.75f}},
        {"6c n3 p below zero", &both_beyond_a, {{3, -1, 1}, {0, 0, 0}}, 2, at(p, -1), at(p, -1)},
        {"6c n3 q below zero", &both_beyond_a, {{3, 1, -1}, {0, 0, 0}}, 2, at(q, -1), at(q, -1)},
        {"6c n3 neither", &both_beyond_a, {{3, 1, 1}, {0, 0, 0}}, 0, {-1, 0, -1.25f}, {1, 0, -1.75f}},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            fake_spheres(c.spheres);
            check(gva::SegmentCapsuleIntersect, c.scene->a, c.scene->b, {c.code, c.out0, c.out1}, c.what);
            // The count proves that the second sphere test was made in the step 6 rows, where it
            // answers 0 and could otherwise go unnoticed.
            EXPECT_EQ(answered(), c.spheres.size()) << c.what;
        }
    }
}

TEST_F(CapsuleEdgeTest, SignTestsProjectPositionVectors) {
    // The same scene at two heights: the single end-sphere crossing near B projects to -z on u,
    // refused above the origin (2, the first point twice) and accepted below it (1).
    check(gva::SegmentCapsuleIntersect, {-2, 0, 2.5f}, {0, 0, 4.5f}, {2, Vec3f{-1, 0, 3.5f}, Vec3f{-1, 0, 3.5f}},
          "above the origin");
    // The capsule and the edge are both moved down by 14, so their relative position is unchanged
    // and only the sign of the projected heights differs.
    put_capsule(kShape, {0, 0, -14}, {0, 0, -10}, 1);
    EXPECT_EQ(edge_test(gva::SegmentCapsuleIntersect, {-2, 0, -11.5f}, {0, 0, -9.5f}), 1u);
    expect_near(kOut1, {-1, 0, -10.5f}, "first");
    // On this edge z = x - 9.5, which meets the sphere round B at about (-0.911, 0, -10.411). That
    // is on the half towards A, hence the minus sign before the root.
    EXPECT_NEAR(f(kOut2 + 8), -10 - std::sqrt(1 - f(kOut2) * f(kOut2)), 2e-3f) << "second on the end sphere";
}

TEST_F(CylinderEdgeTest, AxisAlongXGivesTheSceneTurnedFromY) {
    // The scene along y, and turned a quarter about z to lie along x: (x, y) -> (y, -x).
    for (GuestVa routine : {gva::SegmentCylinderIntersect, gva::SegmentCapsuleIntersect}) {
        put_capsule(kShape, {0, 0, 0}, {0, 4, 0}, 1);
        ASSERT_EQ(edge_test(routine, {-2, 2, 0.25f}, {2, 2, 0.25f}), 1u);
        // The outputs are saved now because the second run writes to the same addresses.
        const Vec3f y1 = vec(kOut1), y2 = vec(kOut2);
        put_capsule(kShape, {0, 0, 0}, {4, 0, 0}, 1);
        ASSERT_EQ(edge_test(routine, {2, 2, 0.25f}, {2, -2, 0.25f}), 1u);
        // The result along x is checked only against the one along y, turned by the same quarter,
        // so this test doesn't fix the absolute positions.
        expect_near(kOut1, {y1[1], -y1[0], y1[2]}, "first");
        expect_near(kOut2, {y2[1], -y2[0], y2[2]}, "second");
    }
}

// ---------------------------------------------------------------------------------------
class TruncatedConeTest : public AxialTest {
protected:
    // Points and spheres are both written at kEdge, so each call replaces the query before it. The
    // cone must already be at kShape.
    uint32_t point(const Vec3f& p) {
        put_point(kEdge, p);
        return answer(gva::PointInTruncatedCone, {kEdge, kShape});
    }
    uint32_t sphere(const Vec3f& c, float r) {
        put_sphere(kEdge, c, r);
        return answer(gva::SphereHitsTruncatedCone, {kEdge, kShape});
    }
};

TEST_F(TruncatedConeTest, PointsAndSpheres) {
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        put_cone(kShape, {0, 0, 0}, {0, 0, 4}, 2, 1);
        EXPECT_EQ(point({0, 0, 0}), 1u) << "P0";
        EXPECT_EQ(point({0, 0, 4}), 1u) << "P1";
        // The point is 0.5 past P1. A sphere of radius 1 there reaches P1 and one of radius 0.4
        // does not, which the next two checks bracket.
        EXPECT_EQ(point({0, 0, 4.5f}), 0u) << "on the axis beyond P1";
        EXPECT_EQ(sphere({0, 0, 4.5f}, 1), 1u) << "a sphere there within R of P1";
        EXPECT_EQ(sphere({0, 0, 4.5f}, 0.4f), 0u);
        EXPECT_EQ(point({0.001f, 0, 4.001f}), 0u) << "foot beyond P1, close to the axis";
        // Halfway along, the radius is 1.5: 1.2 is inside and 1.6 outside. A sphere centred at 2.5
        // has a gap of 1 across the axis, between the radii 1.1 and 0.9.
        EXPECT_EQ(point({1.2f, 0, 2}), 1u);
        EXPECT_EQ(point({1.6f, 0, 2}), 0u);
        EXPECT_EQ(sphere({2.5f, 0, 2}, 1.1f), 1u) << "within R of the side";
        EXPECT_EQ(sphere({2.5f, 0, 2}, 0.9f), 0u);
        // On the side surface at the start plane: rad = r0 exactly, equality is inside.
        put_cone(kShape, {0, 0, 0}, {0, 0, 4}, 1.5f, 1.5f);
        // 1.5 is exact in float, so the comparison meets true equality and not a rounded
        // neighbour.
        EXPECT_EQ(point({1.5f, 0, 0}), 1u) << "on the side surface";
        EXPECT_EQ(point({1.5001f, 0, 0}), 0u);
        // r0 = 0: the radius grows from P0.
        put_cone(kShape, {0, 0, 0}, {0, 0, 4}, 0, 2);
        // The radius is half the height here: 1 at z = 2, between 0.9 and 1.1, and 0.1 at z = 0.2,
        // where a point 0.2 from the axis is outside.
        EXPECT_EQ(point({0.9f, 0, 2}), 1u);
        EXPECT_EQ(point({1.1f, 0, 2}), 0u);
        EXPECT_EQ(point({0.2f, 0, 0.2f}), 0u);
        // A negative radius acts as its absolute value.
        put_cone(kShape, {0, 0, 0}, {0, 0, 4}, -1.5f, -1.5f);
        EXPECT_EQ(point({1.4f, 0, 2}), 1u);
        EXPECT_EQ(point({1.6f, 0, 2}), 0u);
        // P0 = P1 accepts every point.
        put_cone(kShape, {1, 1, 1}, {1, 1, 1}, 1, 1);
        EXPECT_EQ(point({5, -5, 5}), 1u);
        EXPECT_EQ(sphere({5, -5, 5}, 0.1f), 1u);
    }
}
}  // namespace
