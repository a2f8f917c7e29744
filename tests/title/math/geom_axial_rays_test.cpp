/*
 * Runs the ray and infinite-line routines for cylinders and capsules on known shapes and compares
 * the result code and the two output points. The fixture writes an upright shape before each test,
 * and a test that needs another shape overwrites it in the same guest memory. Thresholds and x87
 * precision are also shared state, so a test sets them before the call they should affect. Where
 * geometry alone can't show which branch ran, the plane or sphere helper is replaced by scripted
 * answers, and the outputs and the number of answers used reveal the path.
 */
#include <array>
#include <cmath>
#include <limits>

#include "tests/title/math/axial_fixture.h"
#include "title/math/math_names.h"

GUEST_EXTERN(IsNotNearZero, 0x068AB3)
GUEST_EXTERN(LineCapsuleIntersect, 0x02F867)
GUEST_EXTERN(LineCylinderIntersect, 0x0302F3)
GUEST_EXTERN(LinePlaneIntersect, 0x03C5DF)
GUEST_EXTERN(LineSphereIntersect, 0x03EC80)
GUEST_EXTERN(Mat4Identity, 0x052D7B)
GUEST_EXTERN(Mat4LookDirRows, 0x052E1F)
GUEST_EXTERN(RayCapsuleIntersect, 0x02EC4C)
GUEST_EXTERN(RayCylinderIntersect, 0x02E417)
GUEST_EXTERN(RayPlaneIntersect, 0x03CB4E)
GUEST_EXTERN(RaySphereIntersect, 0x03DBF0)

namespace {
// The loops over this array repeat their cases at both x87 precision settings, so an expected
// point has to hold under either rounding.
constexpr uint16_t kPrecisions[] = {kPcSingle, kPcDouble};
// Ordered comparisons with NaN are false, which makes it a probe for the way a distance test falls
// when its condition can't be decided.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

class AxialRayTest : public AxialTest {
protected:
    // The base fixture is prepared before the shape is written, so tests that place no shape of
    // their own start from the upright one.
    void SetUp() override {
        AxialTest::SetUp();
        upright();
    }
    // Along +z from the origin, radius 1: no frame in the core, and no first frame for the ray
    // against the cylinder.
    static void upright() { put_capsule(kShape, {0, 0, 0}, {0, 0, 4}, 1); }
    // An empty point is not compared at all. A row with code 0 and no points therefore says
    // nothing about whether the routine wrote its outputs; that needs a separate untouched check.
    struct Expect {
        uint32_t code;
        std::optional<Vec3f> out1, out2;
    };
    // The code must match exactly, while the points go through expect_near and so may differ by
    // rounding.
    static void check(GuestVa routine, const Vec3f& a, const Vec3f& b, const Expect& e, const std::string& what) {
        EXPECT_EQ(edge_test(routine, a, b), e.code) << what;
        if (e.out1) expect_near(kOut1, *e.out1, what + " out1");
        if (e.out2) expect_near(kOut2, *e.out2, what + " out2");
    }
};

// ---------------------------------------------------------------------------------------
TEST_F(AxialRayTest, RayCylinderTurnsFirstAndTheCoreBuildsNoFrame) {
    // The axis D = (2, 1, 4) has both x and y parts, so the routine has to turn the scene before
    // it can work along z.
    put_capsule(kShape, {1, 1, 1}, {3, 2, 5}, 1);
    CallTrace trace;
    trace.only_from(gva::RayCylinderIntersect, gva::RayCylinderIntersect + 1);
    for (GuestVa va : {gva::Mat4RotationZ, gva::MatMulVec, gva::Mat4LookDirRows, gva::Mat4Identity, gva::IsNotNearZero})
        trace.watch(va, 2);
    // At -100 both crossings count as between the planes, whatever their heights.
    set_k(kEndPlaneK, -100);
    edge_test(gva::RayCylinderIntersect, {0, 1.5f, 3}, {4, 1.5f, 3});
    // The first three calls build the frame and the next four apply it. The core then starts with
    // an identity matrix and two zero tests and stops there: the sizes must match too, so a second
    // Mat4LookDirRows would fail the test.
    const std::vector<GuestVa> expected = {gva::Mat4RotationZ, gva::MatMulVec, gva::Mat4LookDirRows, gva::MatMulVec,
                                           gva::MatMulVec,     gva::MatMulVec, gva::MatMulVec,      gva::Mat4Identity,
                                           gva::IsNotNearZero, gva::IsNotNearZero};
    ASSERT_EQ(trace.calls().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(trace.calls()[i].callee, expected[i]) << i;
    // The angle is compared as raw bits; 0x3FC90FDB is the float nearest pi/2, the same angle that
    // first_frame uses.
    EXPECT_EQ(trace.calls()[0].args[1], 0x3FC90FDBu);
}

// On this edge x = -2 + 4s, so the side crossings lie at s = 0.25 and s = 0.75. Thresholds of 0, 1
// and 0.5 thus put both at or above it, both below it, and one on each side.
TEST_F(AxialRayTest, RayCylinderBetweenThePlanesByParameter) {
    const Vec3f left{-1, 0, 2}, right{1, 0, 2};
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        set_k(kParamK, 0);
        check(gva::RayCylinderIntersect, {-2, 0, 2}, {2, 0, 2}, {1, left, right}, "both at or above E4");
        set_k(kParamK, 1);
        check(gva::RayCylinderIntersect, {-2, 0, 2}, {2, 0, 2}, {1, left, left}, "both below E4");
        set_k(kParamK, 0.5f);
        check(gva::RayCylinderIntersect, {-2, 0, 2}, {2, 0, 2}, {1, right, right}, "only the larger");
    }
}

// In the second check the direction is (0.8, 0, -1): x = -1 is met at s = -3.5, z = 4.5, and the
// plane z = 4 at s = -3, behind the start, so out1 stays unclipped. In the third, the direction
// (0.4, 0, -0.6) meets z = 4 at s = 2.667, where x = -1/3, and out1 moves there.
TEST_F(AxialRayTest, RayCylinderCapClipping) {
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        check(gva::RayCylinderIntersect, {-2, 0, 5}, {2, 0, 5}, {2, Vec3f{1, 0, 5}, Vec3f{1, 0, 5}},
              "both beyond B, parallel to the planes");
        check(gva::RayCylinderIntersect, {1.8f, 0, 1}, {2.6f, 0, 0}, {1, Vec3f{-1, 0, 4.5f}, Vec3f{1, 0, 2}},
              "out1 beyond B, its plane behind the start");
        check(gva::RayCylinderIntersect, {-1.4f, 0, 5.6f}, {-1, 0, 5}, {1, Vec3f{-1.0f / 3, 0, 4}, Vec3f{1, 0, 2}},
              "out1 clipped onto B");
    }
    // The clips answered by the test without moving the points: the copies show the path.
    struct Case {
        const char* what;
        Vec3f a, b;
        // One code for each expected RayPlaneIntersect call, in call order. They carry no point,
        // so an output changes only when the routine copies one over the other.
        std::vector<Answer> clips;
        uint32_t code;
        bool same;
    };
    // With direction (0.05, 0, -1) the wall x = -1 is met at s = 1, z = 8, and x = 1 at s = 41, z
    // = -32. Both crossings lie outside the planes, past opposite ends, which is what makes two
    // clips necessary.
    const Vec3f down_a{-1.05f, 0, 9}, down_b{-1, 0, 8};  // out1 beyond B, out2 beyond A: 8a, 8d
    const Vec3f up_a{-1.05f, 0, -5}, up_b{-1, 0, -4};    // out1 beyond A, out2 beyond B: 8b, 8c
    // The last row has its first crossing at z = 3.5, between the planes, and the second at z =
    // 5.5, so a single clip runs. Refusing it still gives code 1 with two different points, unlike
    // the rows where a refusal leaves both outputs equal.
    const Case cases[] = {
        {"8a, 8d succeed", down_a, down_b, {1, 1}, 1, false},
        {"8a in the plane, 8d fails", down_a, down_b, {4, 0}, 2, true},
        {"8a fails", down_a, down_b, {0, 1}, 2, true},
        {"8b, 8c succeed", up_a, up_b, {1, 1}, 1, false},
        {"8b succeeds, 8c fails", up_a, up_b, {1, 0}, 2, true},
        {"8b fails", up_a, up_b, {0, 1}, 2, true},
        {"only 8c, failing", {-2, 0, 2.5f}, {0, 0, 4.5f}, {0}, 1, false},
    };
    for (const Case& c : cases) {
        fake_answers(gva::RayPlaneIntersect, c.clips);
        EXPECT_EQ(edge_test(gva::RayCylinderIntersect, c.a, c.b), c.code) << c.what;
        // Without this count a case could reach the right code along a path that skipped one of
        // its clips.
        EXPECT_EQ(answered(), c.clips.size()) << c.what;
        EXPECT_EQ(vec(kOut1) == vec(kOut2), c.same) << c.what;
    }
}

// The NaN start x spreads through the arithmetic into the crossings. No comparison then finds a
// point beyond a plane, so the expected result is code 1 without a single clip.
TEST_F(AxialRayTest, RayCylinderNaNDistanceRunsNoClip) {
    CallRecorder clips(gva::RayPlaneIntersect, 3);
    EXPECT_EQ(edge_test(gva::RayCylinderIntersect, {kNaN, 0, 2}, {2, 0, 2}), 1u);
    EXPECT_EQ(clips.count(), 0u);
}

// The first frame as the routine's steps build it: U = the quarter turn of D about z (the
// float pi/2's cosine and sine), row 2 = D, row 0 = U x row 2, row 1 = row 2 x row 0, each
// normalised.
using Rows = std::array<std::array<double, 3>, 3>;
// D must not lie along z: the turn would leave it unchanged, the cross product with row 2 would be
// zero, and unit would divide by zero.
Rows first_frame(const Vec3f& d) {
    auto cross = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    auto unit = [](std::array<double, 3> v) {
        const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return std::array<double, 3>{v[0] / l, v[1] / l, v[2] / l};
    };
    // The angle is rounded to float before the cosine is taken, so c is a tiny nonzero number
    // rather than 0, and the model keeps that error.
    const double angle = static_cast<float>(M_PI / 2), c = std::cos(angle), s = std::sin(angle);
    const std::array<double, 3> u{c * d[0] - s * d[1], s * d[0] + c * d[1], d[2]};
    Rows m;
    m[2] = unit({d[0], d[1], d[2]});
    // For D = (4, 0, 0), u is about (0, 4, 0), row 2 is (1, 0, 0), row 0 is (0, 0, -1) and row 1
    // is (0, 1, 0). An offset (x, y, z) then maps to (-z, y, x).
    m[0] = unit(cross(u, m[2]));
    m[1] = unit(cross(m[2], m[0]));
    return m;
}

TEST_F(AxialRayTest, RayCylinderKeepsItsFirstFramesOrientation) {
    set_k(kEndPlaneK, -100);  // every point between the planes: the outputs as the core left them
    set_k(kParamK, -100);
    struct Case {
        const char* what;
        Vec3f a, b;
        Vec3f from, to;
    };
    const Case cases[] = {
        {"along +x", {0, 0, 0}, {4, 0, 0}, {2, -2, 0.25f}, {2, 2, 0.25f}},
        {"along +y", {0, 0, 0}, {0, 4, 0}, {-2, 2, 0.25f}, {2, 2, 0.25f}},
        {"slanted", {1, 1, 1}, {3, 2, 5}, {0, 1.5f, 3}, {4, 1.5f, 3}},
    };
    for (const Case& c : cases) {
        put_capsule(kShape, c.a, c.b, 1);
        ASSERT_EQ(edge_test(gva::RayCylinderIntersect, c.from, c.to), 1u) << c.what;
        // The world crossings s1 <= s2 of the line with the infinite cylinder.
        const Vec3f d{c.b[0] - c.a[0], c.b[1] - c.a[1], c.b[2] - c.a[2]};
        const double len = std::sqrt(double(d[0]) * d[0] + double(d[1]) * d[1] + double(d[2]) * d[2]);
        double w[3], e[3], p[3], q[3];
        // The crossings are recomputed in double from the world coordinates, so the expected
        // values don't depend on the routine's own frame: w is the start relative to A and e is
        // the edge vector.
        for (int i = 0; i < 3; ++i) w[i] = c.from[i] - c.a[i], e[i] = c.to[i] - c.from[i];
        auto cross_axis = [&](const double* v, double* out) {
            out[0] = (v[1] * d[2] - v[2] * d[1]) / len;
            out[1] = (v[2] * d[0] - v[0] * d[2]) / len;
            out[2] = (v[0] * d[1] - v[1] * d[0]) / len;
        };
        // The cross product with the unit axis has the length of the part perpendicular to it.
        // Setting |p + s q| to the radius 1 gives the quadratic whose coefficients follow.
        cross_axis(w, p);
        cross_axis(e, q);
        const double qa = q[0] * q[0] + q[1] * q[1] + q[2] * q[2], qb = 2 * (p[0] * q[0] + p[1] * q[1] + p[2] * q[2]);
        const double qc = p[0] * p[0] + p[1] * p[1] + p[2] * p[2] - 1, root = std::sqrt(qb * qb - 4 * qa * qc);
        // qa is positive for an edge not parallel to the axis, so the root with the minus sign is
        // the smaller one and belongs to out1.
        const double s[2] = {(-qb - root) / (2 * qa), (-qb + root) / (2 * qa)};
        const Rows m = first_frame(d);
        for (int k = 0; k < 2; ++k) {
            double x[3];
            for (int i = 0; i < 3; ++i) x[i] = w[i] + s[k] * e[i];
            Vec3f expected;
            // The offset from A is multiplied by the frame's rows and A is added, so the expected
            // point is the crossing as seen in that frame, moved to A.
            for (int i = 0; i < 3; ++i)
                expected[i] = static_cast<float>(c.a[i] + m[i][0] * x[0] + m[i][1] * x[1] + m[i][2] * x[2]);
            expect_near(k == 0 ? kOut1 : kOut2, expected, std::string(c.what) + (k == 0 ? " out1" : " out2"));
        }
    }
    // Along +x a world crossing (x, y, z) comes out near (-z, y, x).
    put_capsule(kShape, {0, 0, 0}, {4, 0, 0}, 1);
    // The world crossings have z = 0.25 and y = -0.9682 or 0.9682, as 0.9682 is sqrt(1 - 0.25 *
    // 0.25). The first, (2, -0.9682, 0.25), becomes (-0.25, -0.9682, 2).
    edge_test(gva::RayCylinderIntersect, {2, -2, 0.25f}, {2, 2, 0.25f});
    expect_near(kOut1, {-0.25f, -0.9682f, 2}, "turned out1");
}

TEST_F(AxialRayTest, RayCylinderUprightKeepsTheWorldsOrientation) {
    CallRecorder turns(gva::Mat4RotationZ, 2);
    // The base is moved off the z axis while D stays (0, 0, 4). The walls are then at x = 0 and x
    // = 2, which shows that the offset is still applied when no turn is made.
    put_capsule(kShape, {1, 1, 0}, {1, 1, 4}, 1);
    check(gva::RayCylinderIntersect, {-1, 1, 2}, {3, 1, 2}, {1, Vec3f{0, 1, 2}, Vec3f{2, 1, 2}}, "upright");
    EXPECT_EQ(turns.count(), 0u);
}

// ---------------------------------------------------------------------------------------
TEST_F(AxialRayTest, RayCapsuleCases) {
    const Vec3f left{-1, 0, 2}, right{1, 0, 2};
    struct Case {
        const char* what;
        // The end-plane and parameter thresholds belong to the case because the same edge may
        // change result with them. At z = 4 the distance to the end plane is 0: it passes a
        // threshold of 0 but not one of 0.01.
        float e0, e4;
        Vec3f a, b;
        Expect e;
    };
    // At z = 4.5 the ray passes 0.5 above the centre of the sphere at B, hence x = 0.866 = sqrt(1
    // - 0.25). That row expects the larger x in out1, so the outputs don't always follow the order
    // along the ray.
    const Case cases[] = {
        {"body", 0, 0, {-2, 0, 2}, {2, 0, 2}, {1, left, right}},
        {"body, both below E4", 0, 1, {-2, 0, 2}, {2, 0, 2}, {1, left, left}},
        {"body, the first below E4", 0, 0.5f, {-2, 0, 2}, {2, 0, 2}, {1, right, right}},
        {"tangent between the planes", 0, 0, {-2, 1, 2}, {2, 1, 2}, {1, Vec3f{0, 1, 2}, Vec3f{0, 1, 2}}},
        {"across beyond B: the sphere's two crossings", 0, 0, {-2, 0, 4.5f}, {2, 0, 4.5f},
         {1, Vec3f{0.866f, 0, 4.5f}, Vec3f{-0.866f, 0, 4.5f}}},
        {"touching the sphere beyond B", 0, 0, {-2, 0, 5}, {2, 0, 5}, {2, Vec3f{0, 0, 5}, Vec3f{0, 0, 5}}},
        {"the second between after a sphere test", 0, 0, {-2, 0, -1.5f}, {0, 0, 0.5f},
         {2, Vec3f{1, 0, 1.5f}, Vec3f{1, 0, 1.5f}}},
        {"missing the sphere beyond B", 0, 0, {-2, 0, 5.5f}, {2, 0, 5.5f}, {0, Vec3f{-1, 0, 5.5f}, Vec3f{1, 0, 5.5f}}},
        {"exactly on the end plane", 0, 0, {-2, 0, 4}, {2, 0, 4}, {1, Vec3f{-1, 0, 4}, Vec3f{1, 0, 4}}},
        {"on the end plane above E0", 0.01f, 0, {-2, 0, 4}, {2, 0, 4}, {2, Vec3f{1, 0, 4}, Vec3f{1, 0, 4}}},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            set_k(kEndPlaneK, c.e0);
            set_k(kParamK, c.e4);
            check(gva::RayCapsuleIntersect, c.a, c.b, c.e, c.what);
        }
    }
}

TEST_F(AxialRayTest, RayCapsuleSingleSpherePointKeepsOut1WhenTheFirstWasTaken) {
    // The first crossing between the planes at s1 >= 0 sets F: only out2 takes the point.
    fake_answers(gva::RaySphereIntersect, {{2, Vec3f{0.25f, 0, 4.9f}, Vec3f{0.5f, 0, 4.8f}}});
    // The wall crossings are at s = 0.5, z = 3.5 and s = 1.5, z = 5.5, so the sphere is asked only
    // for the second. out2 receives the second point of the scripted pair, not the first.
    check(gva::RayCapsuleIntersect, {-2, 0, 2.5f}, {0, 0, 4.5f}, {2, Vec3f{-1, 0, 3.5f}, Vec3f{0.5f, 0, 4.8f}}, "F = 1");
}

TEST_F(AxialRayTest, RayCapsuleZeroAxis) {
    // The two results differ only through the threshold, which fits a plane distance of 0 along an
    // axis of no length: 0 is not below 0, but it is below 0.01.
    put_capsule(kShape, {0, 0, 0}, {0, 0, 0}, 1);
    check(gva::RayCapsuleIntersect, {-2, 0, 2}, {2, 0, 2}, {1, Vec3f{-1, 0, 2}, Vec3f{1, 0, 2}}, "E0 = 0");
    set_k(kEndPlaneK, 0.01f);
    check(gva::RayCapsuleIntersect, {-2, 0, 2}, {2, 0, 2}, {2, Vec3f{1, 0, 2}, Vec3f{1, 0, 2}}, "E0 above 0");
}

TEST_F(AxialRayTest, RayCapsuleProjectsPositionVectors) {
    // The same scene at two heights, the sphere crossings answered at the same offsets from B:
    // above the origin the first test's crossing projects above zero and changes nothing, below
    // it the crossing is taken and only out2 follows the second test.
    for (float h : {0.0f, -14.0f}) {
        put_capsule(kShape, {0, 0, h}, {0, 0, h + 4}, 1);
        const float bz = h + 4;
        fake_answers(gva::RaySphereIntersect, {{2, Vec3f{0.1f, 0, bz + 0.5f}, Vec3f{0.2f, 0, bz + 0.6f}},
                                               {2, Vec3f{0.3f, 0, bz + 0.7f}, Vec3f{0.4f, 0, bz + 0.8f}}});
        // The edge rises from bz + 1 to bz + 2, so both wall crossings lie beyond B and two sphere
        // tests run, each taking one scripted pair.
        EXPECT_EQ(edge_test(gva::RayCapsuleIntersect, {-2, 0, bz + 1}, {2, 0, bz + 2}), 2u);
        expect_near(kOut1, h == 0 ? Vec3f{0.3f, 0, bz + 0.7f} : Vec3f{0.1f, 0, bz + 0.5f}, "out1");
        expect_near(kOut2, {0.4f, 0, bz + 0.8f}, "out2");
    }
}

// ---------------------------------------------------------------------------------------
TEST_F(AxialRayTest, LineCapsuleCases) {
    struct Case {
        const char* what;
        Vec3f a, b;
        Expect e;
    };
    // In the second row the line is z = 2 + 4x, and the sphere at B gives 17x^2 - 16x + 3 = 0, x =
    // 0.2586 or 0.6826. out1 takes the first, at z = 3.0345, while out2 takes the outer crossing
    // of the sphere at A.
    const Case cases[] = {
        {"between, unordered", {2, 0, 2}, {-2, 0, 2}, {1, Vec3f{-1, 0, 2}, Vec3f{1, 0, 2}}},
        {"beyond opposite ends", {-1, 0, -2}, {1, 0, 6}, {1, Vec3f{0.2586f, 0, 3.0345f}, Vec3f{-0.6826f, 0, -0.7304f}}},
        {"across beyond B, level", {-2, 0, 4.5f}, {2, 0, 4.5f}, {1, Vec3f{0.866f, 0, 4.5f}, Vec3f{-0.866f, 0, 4.5f}}},
        {"across beyond B, slightly rising", {-2, 0, 4.5f}, {2, 0, 4.5004f},
         {1, Vec3f{-0.866f, 0, 4.5f}, Vec3f{-0.866f, 0, 4.5f}}},
        {"touching the sphere beyond B", {0, 0, 5}, {2, 0, 5}, {2, Vec3f{0, 0, 5}, Vec3f{0, 0, 5}}},
        {"missing the sphere beyond B", {-2, 0, 5.5f}, {2, 0, 5.5f}, {0, {}, {}}},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) check(gva::LineCapsuleIntersect, c.a, c.b, c.e, c.what);
    }
}

TEST_F(AxialRayTest, LineCapsuleWithoutEndChecks) {
    CallRecorder spheres(gva::LineSphereIntersect, 4);
    // The threshold is positive on purpose: a zero-length axis is still expected to give both wall
    // crossings here, unlike the ray against the capsule.
    set_k(kEndPlaneK, 0.5f);
    put_capsule(kShape, {0, 0, 0}, {0, 0, 0}, 1);
    check(gva::LineCapsuleIntersect, {2, 0, 2}, {-2, 0, 2}, {1, Vec3f{-1, 0, 2}, Vec3f{1, 0, 2}}, "zero axis");
    // The zero-length shape is still in guest memory, so the upright one has to be written again
    // before the NaN edge.
    upright();
    EXPECT_EQ(edge_test(gva::LineCapsuleIntersect, {kNaN, 0, 2}, {2, 0, 2}), 1u) << "NaN values";
    EXPECT_EQ(spheres.count(), 0u);
}

TEST_F(AxialRayTest, LineCylinderCases) {
    struct Case {
        const char* what;
        Vec3f a, b;
        Expect e;
    };
    // In the first row z = 5 - 2x: the wall x = 1 is met at z = 3, but x = -1 at z = 7, beyond B,
    // so that point moves to the end plane at x = 0.5.
    const Case cases[] = {
        {"through the end face and the side", {0, 0, 5}, {2, 0, 1}, {1, Vec3f{1, 0, 3}, Vec3f{0.5f, 0, 4}}},
        {"beyond opposite ends", {-1, 0, -2}, {1, 0, 6}, {1, Vec3f{0.5f, 0, 4}, Vec3f{-0.5f, 0, 0}}},
        {"across beyond B", {-2, 0, 5}, {2, 0, 5}, {0, Vec3f{1, 0, 0}, Vec3f{1, 0, 0}}},
        {"missing", {-2, 3, 2}, {2, 3, 2}, {0, {}, {}}},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) check(gva::LineCylinderIntersect, c.a, c.b, c.e, c.what);
    }
    // The table leaves the outputs of a miss unchecked. They must stay unwritten here, whereas the
    // row across beyond B also answers 0 but has both points written.
    EXPECT_EQ(edge_test(gva::LineCylinderIntersect, {-2, 3, 2}, {2, 3, 2}), 0u);
    EXPECT_TRUE(untouched(kOut1) && untouched(kOut2));
}

TEST_F(AxialRayTest, LineCylinderAnswersTheLastPlaneStepsCode) {
    // Across beyond B: steps A and C run; a line lying in the end plane answers 4 there.
    const struct {
        // The result equals c in each row whatever a was: 1 followed by 0 answers 0, and 4
        // followed by 1 answers 1.
        uint32_t a, c, code;
    } cases[] = {{4, 4, 4}, {4, 1, 1}, {1, 0, 0}, {1, 4, 4}};
    for (const auto& c : cases) {
        fake_answers(gva::LinePlaneIntersect, {Answer{c.a}, Answer{c.c}});
        EXPECT_EQ(edge_test(gva::LineCylinderIntersect, {-2, 0, 5}, {2, 0, 5}), c.code) << c.a << " " << c.c;
        EXPECT_EQ(answered(), 2u);
    }
}

TEST_F(AxialRayTest, LineParallelToTheAxisTakesItsOneRootForBoth) {
    for (GuestVa routine : {gva::LineCylinderIntersect, gva::LineCapsuleIntersect}) {
        edge_test(routine, {0.5f, 0, 1}, {0.5f, 0, 3});
        // The words are compared as bits, so the outputs must be identical whatever they hold, NaN
        // included. The result code is not checked.
        EXPECT_EQ(words(kOut1, 3), words(kOut2, 3));
    }
}
}  // namespace
