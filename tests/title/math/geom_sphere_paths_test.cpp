#include <limits>

#include "tests/title/math/geom_fixture.h"
#include "title/math/math_names.h"

GUEST_EXTERN(LineSphereIntersect, 0x03EC80)
GUEST_EXTERN(PlanePlaneIntersect, 0x03E747)
GUEST_EXTERN(RaySphereIntersect, 0x03DBF0)
GUEST_EXTERN(SegmentSphereIntersect, 0x03DE90)
GUEST_EXTERN(SphereTouchesQuad, 0x03E186)
GUEST_EXTERN(SphereTouchesTriangle, 0x03D63B)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)

namespace guest {
void Vec3Dot();
}

namespace {
constexpr uint16_t kPrecisions[] = {kPcSingle, kPcDouble};
constexpr uint32_t kUntouched = 0x7FC0BEEFu;
constexpr GuestVa kSideFactor = 0x231228, kTangentBand = 0x231284;

class SpherePathTest : public GeomTest {
protected:
    static void mark(GuestVa va) {
        for (unsigned i = 0; i < 4; ++i) store32(va + 4 * i, kUntouched);
    }
    static bool untouched(GuestVa va) {
        return bits(va) == kUntouched && bits(va + 4) == kUntouched && bits(va + 8) == kUntouched;
    }
    static void expect_vec_near(GuestVa va, const Vec3f& v, float tol, const char* what) {
        for (unsigned i = 0; i < 3; ++i) EXPECT_NEAR(f(va + 4 * i), v[i], tol) << what << " component " << i;
    }
};

class SpherePolygonTest : public SpherePathTest {
protected:
    void SetUp() override {
        SpherePathTest::SetUp();
        put_polygon(kQuad, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
        put_polygon(kTriangle, {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}});
    }
    static constexpr GuestVa kSphere = kRecA, kQuad = kRecB, kTriangle = kRecC;
};

TEST_F(SpherePolygonTest, PrismTestWithSquareCorners) {
    struct Case {
        Vec3f centre;
        float r;
        uint32_t quad, triangle;
    };
    const Case cases[] = {
        {{1, 1, 0.5f}, 1, 1, 1},
        {{1, 1, 1}, 1, 1, 1},  // exactly one radius from the plane
        {{1, 1, -1.5f}, 1, 0, 0},
        {{2, -1.5f, 0}, 1, 0, 0},        // beyond edge 0
        {{2, -1, 0}, 1, 1, 1},           // exactly one radius beyond it
        {{-0.9f, -0.9f, 0}, 1, 1, 1},    // 1.27 from the corner: corners are square
        {{3.5f, 3.5f, 0.2f}, 1, 1, 0},   // over the quad, beyond the triangle's diagonal
        {{2, 2, 0}, 3, 4, 4},            // every vertex inside
        {{1.5f, 1.5f, 0}, 2.95f, 1, 4},  // the quad's far corner outside
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            put_sphere(kSphere, c.centre, c.r);
            EXPECT_EQ(answer(gva::SphereTouchesQuad, {kSphere, kQuad}), c.quad) << c.centre[0] << " " << c.centre[1];
            EXPECT_EQ(answer(gva::SphereTouchesTriangle, {kSphere, kTriangle}), c.triangle)
                << c.centre[0] << " " << c.centre[1];
        }
    }
}

TEST_F(SpherePolygonTest, FirstSideTestRefusesAtOnce) {
    put_sphere(kSphere, {2, -1.5f, 0}, 1);
    CallRecorder dots(gva::Vec3Dot, 2);
    EXPECT_EQ(answer(gva::SphereTouchesQuad, {kSphere, kQuad}), 0u);
    size_t own = 0;  // the normalisations make calls of their own
    for (const auto& c : dots.calls()) own += c.return_va == gva::SphereTouchesQuad;
    EXPECT_EQ(own, 1u);
}

TEST_F(SpherePolygonTest, TriangleSideThresholdScalesTheRadius) {
    // 1.5 outside edge 0 with radius 1: refused with the factor -1, accepted with -2.
    put_sphere(kSphere, {1, -1.5f, 0}, 1);
    EXPECT_EQ(answer(gva::SphereTouchesTriangle, {kSphere, kTriangle}), 0u);
    set_k(kSideFactor, -2.0f);
    EXPECT_EQ(answer(gva::SphereTouchesTriangle, {kSphere, kTriangle}), 1u);
    // The quad's threshold is the negated radius whatever the constant holds.
    put_sphere(kSphere, {2, -1.5f, 0}, 1);
    EXPECT_EQ(answer(gva::SphereTouchesQuad, {kSphere, kQuad}), 0u);
}

TEST_F(SpherePolygonTest, QuadsFourthVertexShapesOnlyItsEdgesAndTheContainment) {
    // V3 lifted off the plane: the face normal and the plane distance still come from V0 to V2.
    put_polygon(kQuad, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 5}});
    put_sphere(kSphere, {2, 2, 0.5f}, 1);
    EXPECT_EQ(answer(gva::SphereTouchesQuad, {kSphere, kQuad}), 1u);
    put_sphere(kSphere, {2, 2, 0}, 3);
    EXPECT_EQ(answer(gva::SphereTouchesQuad, {kSphere, kQuad}), 1u);  // V3 is outside now
    // V3 pulled in to (2, 4): edge 3 slants, and a centre 0.7 left of V0's vertical is now more
    // than one radius outside it.
    put_sphere(kSphere, {-0.7f, 2, 0}, 1);
    put_polygon(kQuad, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
    EXPECT_EQ(answer(gva::SphereTouchesQuad, {kSphere, kQuad}), 1u);
    put_polygon(kQuad, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {2, 4, 0}});
    EXPECT_EQ(answer(gva::SphereTouchesQuad, {kSphere, kQuad}), 0u);
}

TEST_F(SpherePathTest, SphereTouchesSphereByTheSumAndTheDifference) {
    struct Case {
        Vec3f cb;
        float ra, rb;
        uint32_t expected;
    };
    const Case cases[] = {
        {{3, 0, 0}, 1, 2, 1},    // distance = sum
        {{3.5f, 0, 0}, 1, 2, 0},
        {{1, 0, 0}, 1, 2, 4},    // distance = difference: touching from inside
        {{1, 0, 0}, 2, 1, 4},
        {{1.5f, 0, 0}, 2, 1, 1},
        {{0, 0, 0}, 1.5f, 1.5f, 4},  // the same sphere
        {{0, 0, 0.5f}, 1.5f, 1.5f, 1},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            put_sphere(kRecA, {0, 0, 0}, c.ra);
            put_sphere(kRecB, c.cb, c.rb);
            EXPECT_EQ(answer(gva::SphereTouchesSphere, {kRecA, kRecB}), c.expected) << c.cb[0] << " " << c.ra;
        }
    }
}

// The leaves run in place while the table holds both; a hook at either one is still called,
// with the words the guest pushes, and the answers stay.
TEST_F(SpherePathTest, SphereTouchesSphereReachesEachLeafAtItsAddress) {
    struct Case {
        Vec3f cb;
        float ra, rb;
    };
    const Case cases[] = {{{3, 0, 0}, 1, 2}, {{3.5f, 0, 0}, 1, 2}, {{1, 0, 0}, 2, 1}, {{1.5f, 0, 0}, 2, 1}};
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        uint32_t alone[4];
        for (unsigned i = 0; i < 4; ++i) {
            put_sphere(kRecA, {0, 0, 0}, cases[i].ra);
            put_sphere(kRecB, cases[i].cb, cases[i].rb);
            alone[i] = answer(gva::SphereTouchesSphere, {kRecA, kRecB});
        }
        for (const GuestVa leaf : {gva::Vec3Sub, gva::Vec3Dot}) {
            CallRecorder spy(leaf, 3);
            for (unsigned i = 0; i < 4; ++i) {
                put_sphere(kRecA, {0, 0, 0}, cases[i].ra);
                put_sphere(kRecB, cases[i].cb, cases[i].rb);
                EXPECT_EQ(answer(gva::SphereTouchesSphere, {kRecA, kRecB}), alone[i]) << std::hex << leaf << " " << i;
            }
            ASSERT_EQ(spy.count(), 4u) << std::hex << leaf;
            const CallRecorder::Call& c = spy.calls()[0];
            EXPECT_EQ(c.return_va, gva::SphereTouchesSphere);
            if (leaf == gva::Vec3Sub) {
                EXPECT_EQ(c.args[1], kRecA);
                EXPECT_EQ(c.args[2], kRecB);
            } else {
                EXPECT_EQ(c.args[0], c.args[1]);
            }
        }
    }
}

// The words the routine and its leaves leave below the caller's stack (the frames, the locals)
// are the guest's whether the leaves run in place or Vec3Dot is called through the table, on
// both of the answer's paths.
TEST_F(SpherePathTest, SphereTouchesSphereLeavesTheGuestsFramesBelowTheStack) {
    constexpr unsigned kWords = 14;  // call_guest's three words, then the 44 bytes of frames
    auto frames_after_call = [&] {
        for (unsigned i = 0; i < kWords; ++i) store32(cpu.esp - 4 * (i + 1), kUntouched);
        std::vector<uint32_t> words{answer(gva::SphereTouchesSphere, {kRecA, kRecB})};
        for (unsigned i = 0; i < kWords; ++i) words.push_back(bits(cpu.esp - 4 * (i + 1)));
        return words;
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Vec3f cb : {Vec3f{1.5f, 0.25f, 0}, Vec3f{3.5f, 0, 0.5f}}) {
            put_sphere(kRecA, {0, 0, 0}, 2);
            put_sphere(kRecB, cb, 1);
            const std::vector<uint32_t> in_place = frames_after_call();
            ScopedFake dot(gva::Vec3Dot, [] { pass_on(guest::Vec3Dot); });
            EXPECT_EQ(frames_after_call(), in_place) << pc << " " << cb[0];
        }
    }
}

// A stack whose frames would wrap below address 0 gives the same answer.
TEST_F(SpherePathTest, SphereTouchesSphereOnAStackAtTheBottomOfTheWindow) {
    put_sphere(kRecA, {0, 0, 0}, 2);
    put_sphere(kRecB, {1.5f, 0, 0}, 1);
    cpu.esp = 0x30;
    EXPECT_EQ(answer(gva::SphereTouchesSphere, {kRecA, kRecB}), 1u);
}

class PathSphereTest : public SpherePathTest {
protected:
    void SetUp() override {
        SpherePathTest::SetUp();
        put_sphere(kSphere, {0, 0, 0}, 1);
    }
    struct Expect {
        uint32_t code;
        Vec3f out1, out2;
        bool writes1, writes2;
    };
    static constexpr uint32_t kNotRun = 0xFF;
    // Runs one member on the path a -> b and checks its code and outputs.
    void run(GuestVa routine, const Vec3f& a, const Vec3f& b, const Expect& e, const char* what) {
        if (e.code == kNotRun) return;
        put_segment(kPath, a, b);
        mark(kRecOut);
        mark(kRecOut2);
        EXPECT_EQ(answer(routine, {kRecOut, kRecOut2, kSphere, kPath}), e.code) << what;
        if (e.writes1)
            expect_vec_near(kRecOut, e.out1, 1e-4f, what);
        else
            EXPECT_TRUE(untouched(kRecOut)) << what;
        if (e.writes2)
            expect_vec_near(kRecOut2, e.out2, 1e-4f, what);
        else
            EXPECT_TRUE(untouched(kRecOut2)) << what;
    }
    static constexpr GuestVa kSphere = kRecA, kPath = kRecB;
};

TEST_F(PathSphereTest, EachMemberAnswersWithItsOwnCodes) {
    const Expect none{0, {}, {}, false, false};
    const Vec3f px{1, 0, 0}, nx{-1, 0, 0}, top{0, 1, 0};
    struct Case {
        const char* what;
        Vec3f a, b;
        Expect ray, segment, line;
    };
    const Case cases[] = {
        {"start inside", {0, 0, 0}, {2, 0, 0}, {2, px, px, true, true}, {2, px, {}, true, false},
         {1, px, nx, true, true}},
        {"pointing away", {3, 0, 0}, {4, 0, 0}, none, none, {1, px, nx, true, true}},
        {"across", {-2, 0, 0}, {2, 0, 0}, {1, px, nx, true, true}, {3, px, nx, true, true},
         {1, px, nx, true, true}},
        {"both ends inside", {-0.5f, 0, 0}, {0.5f, 0, 0}, {2, px, px, true, true}, {4, {}, {}, false, false},
         {1, px, nx, true, true}},
        // From the touching point the discriminant is exactly zero even for the line, whose
        // direction the fast inverse square root makes only nearly unit.
        {"touching", {0, 1, 0}, {2, 1, 0}, {2, top, top, true, true}, {2, top, {}, true, false},
         {2, top, top, true, true}},
        {"touching beyond the segment", {-2, 1, 0}, {-1, 1, 0}, {2, top, top, true, true},
         {2, top, {}, true, false}, {kNotRun, {}, {}, false, false}},
        {"touching within the segment", {-2, 1, 0}, {2, 1, 0}, {2, top, top, true, true},
         {2, top, {}, true, false}, {kNotRun, {}, {}, false, false}},
        {"missing", {-2, 3, 0}, {2, 3, 0}, none, none, none},
        {"segment short of the sphere", {-4, 0, 0}, {-3, 0, 0}, {1, px, nx, true, true}, none,
         {1, px, nx, true, true}},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            run(gva::RaySphereIntersect, c.a, c.b, c.ray, c.what);
            run(gva::SegmentSphereIntersect, c.a, c.b, c.segment, c.what);
            run(gva::LineSphereIntersect, c.a, c.b, c.line, c.what);
        }
    }
}

TEST_F(PathSphereTest, NearMissesWithinTheBandAreMirrored) {
    // The path passes 1.0001 from the centre: the ray's discriminant is 64 (1 - 1.0001^2) =
    // -0.0128, the unit line's 4 (1 - 1.0001^2) = -0.0008.
    const Vec3f a{-2, 1.0001f, 0}, b{2, 1.0001f, 0};
    const Expect none{0, {}, {}, false, false};
    const Expect two_close{1, {0.01414f, 1.0001f, 0}, {-0.01414f, 1.0001f, 0}, true, true};
    set_k(kTangentBand, -0.1f);
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        run(gva::RaySphereIntersect, a, b, two_close, "ray in the band");
        run(gva::LineSphereIntersect, a, b, two_close, "line in the band");
        run(gva::SegmentSphereIntersect, a, b, none, "segment in the band");
    }
    // Below the band's bound: no crossing. The line's smaller discriminant is still inside it.
    set_k(kTangentBand, -0.001f);
    run(gva::RaySphereIntersect, a, b, none, "ray below the band");
    run(gva::LineSphereIntersect, a, b, two_close, "line in the narrow band");
}

class PlanePairTest : public SpherePathTest {};

TEST_F(PlanePairTest, LineOfTwoPlanes) {
    struct Case {
        const char* what;
        Vec3f pa, na, pb, nb;
        uint32_t expected;
        Vec3f start, end;
    };
    const Case cases[] = {
        {"x = 0 and y = 0", {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, 1, {0, 0, 0}, {0, 0, 1}},
        {"x = 2 and z = 3", {2, 0, 0}, {1, 0, 0}, {0, 0, 3}, {0, 0, 1}, 1, {2, 0, 3}, {2, -1, 3}},
        {"y = -1 and z = 2", {0, -1, 0}, {0, 2, 0}, {0, 0, 2}, {0, 0, 1}, 1, {0, -1, 2}, {2, -1, 2}},
        // n = (1, 1, 0): the tie keeps x, so the point has x = 0, not y = 0.
        {"tie", {0, 0, 3}, {0, 0, 1}, {1, 0, 0}, {1, -1, 0}, 1, {0, -1, 3}, {1, 0, 3}},
        {"the same plane", {1, 2, 3}, {0, 0, 1}, {1, 2, 3}, {0, 0, 1}, 4, {}, {}},
        {"parallel apart", {0, 0, 0}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, 0, {}, {}},
        {"opposite normals through one point", {0, 0, 0}, {0, 0, 1}, {0, 0, 0}, {0, 0, -1}, 4, {}, {}},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            put_plane(kRecA, c.pa, c.na);
            put_plane(kRecB, c.pb, c.nb);
            mark(kRecOut);
            mark(kRecOut + 16);
            EXPECT_EQ(answer(gva::PlanePlaneIntersect, {kRecOut, kRecA, kRecB}), c.expected) << c.what;
            if (c.expected == 1) {
                expect_vec_near(kRecOut, c.start, 1e-6f, c.what);
                expect_vec_near(kRecOut + 16, c.end, 1e-6f, c.what);
            } else {
                EXPECT_TRUE(untouched(kRecOut) && untouched(kRecOut + 16)) << c.what;
            }
        }
    }
}
}  // namespace
