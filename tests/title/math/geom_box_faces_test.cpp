/*
 * Runs the routines that test a sphere, plane, quad, box, ray, segment or triangle against a box
 * in guest memory. The fixture puts the box [0, 2]^3 at kBox; a test writes its shape at kShape,
 * hooks the callees with Scripted, calls the routine through answer and compares both the result
 * and the number of calls made. A script dictates what a callee answers, while an empty script
 * leaves the real face test running and counts it. The call counts pin the face order and the
 * early exits, which the answer alone would not show.
 */
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "tests/title/math/geom_fixture.h"
#include "title/math/geometry.h"

GUEST_EXTERN(BoxHitsBox, 0x0357FB)
GUEST_EXTERN(GeomSideTest, 0x02BD7A)
GUEST_EXTERN(PlaneHitsBox, 0x03683B)
GUEST_EXTERN(PointInSphere, 0x02C52A)
GUEST_EXTERN(QuadHitsBox, 0x035ACE)
GUEST_EXTERN(QuadPlaneSide, 0x03A85B)
GUEST_EXTERN(RayHitsBox, 0x0363B5)
GUEST_EXTERN(RayHitsQuad, 0x03C9E6)
GUEST_EXTERN(SegmentHitsBox, 0x036AC6)
GUEST_EXTERN(SphereHitsBox, 0x0360EE)
GUEST_EXTERN(SphereTouchesQuad, 0x03E186)
GUEST_EXTERN(TriangleHitsBox, 0x0322C5)

namespace {
// x87 precision settings; the geometric cases that loop over them must give the same answers and
// call counts under both.
constexpr uint16_t kPrecisions[] = {kPcSingle, kPcDouble};
constexpr GuestVa kBox = kRecB, kShape = kRecA, kOut0 = kRecOut, kOut1 = kRecOut2, kBox2 = 0x00400600;
// No crossing here can produce this point: scripted ones have x from 10 to 15 and real ones lie
// within [0, 2]. An output still holding it was therefore not written.
const Vec3f kUntouched = {99, 98, 97};

using Quad = std::array<Vec3f, 4>;

// A scripted fake at a face or containment test; `quad_arg` names the argument whose quad is
// copied out. A crossing test answering 1 writes its point into its first argument: the point of
// face i is (i + 10, 0, 0).
struct Scripted : ScriptedCalls {
    // Sixteen words cover four corners of four words each; a quad_arg of -1 copies nothing. The
    // copy has to be taken at each call because the routines reuse one quad in their frame for all
    // six faces.
    Scripted(GuestVa va, unsigned args, int quad_arg, std::vector<uint32_t> script = {}, bool writes_hit = false)
        : ScriptedCalls(va, args, quad_arg, quad_arg >= 0 ? 16 : 0, std::move(script),
                        [writes_hit](const Call& c, size_t n) {
                            // A miss must leave the point alone, so the hook looks at the answer
                            // in eax first.
                            if (!writes_hit || cpu.eax != 1) return;
                            storef32(c.args[0], float(n + 10));
                            storef32(c.args[0] + 4, 0.0f);
                            storef32(c.args[0] + 8, 0.0f);
                        }) {}
    // Corners start every fourth word, and the fourth word of each is skipped. Use it only on
    // calls recorded with a quad_arg of 0 or more.
    static Quad quad(const Call& c) { return {c.vec(0), c.vec(4), c.vec(8), c.vec(12)}; }
};

class BoxFacesTest : public GeomTest {
protected:
    void SetUp() override {
        GeomTest::SetUp();
        put_box(kBox, 0, 2);
    }
    // The axis-aligned box [lo, hi]^3 in the corner order of the face table.
    static std::array<Vec3f, 8> box_corners(float lo, float hi) {
        // Corners 0 to 3 go round the low z side, and corner i + 4 is corner i moved to high z.
        // With lo = 0 and hi = 2, corner 6 is (2, 2, 2).
        return {{{lo, lo, lo}, {hi, lo, lo}, {hi, hi, lo}, {lo, hi, lo},
                 {lo, lo, hi}, {hi, lo, hi}, {hi, hi, hi}, {lo, hi, hi}}};
    }
    static void put_box(GuestVa va, float lo, float hi) { put_hexahedron(va, box_corners(lo, hi)); }
    // Picks four corners by index: {7, 6, 5, 4} on the box [0, 2]^3 gives the face z = 2, starting
    // at (0, 2, 2).
    static Quad face(const std::array<Vec3f, 8>& c, const uint8_t (&k)[4]) { return {c[k[0]], c[k[1]], c[k[2]], c[k[3]]}; }
    static Vec3f vec(GuestVa va) { return {f(va), f(va + 4), f(va + 8)}; }
    // Call this before each run whose outputs are checked, or a point left by the previous case
    // could pass for a new one.
    static void mark_outputs() {
        put_point(kOut0, kUntouched);
        put_point(kOut1, kUntouched);
    }
};

// Every routine builds each face with Vec3Copy, V0 first, in the table's corner order, and hands
// the frame's quad over at its argument position; the box is only read.
TEST_F(BoxFacesTest, FacesAreBuiltInTheirOrderAndHandedOver) {
    const auto corners = box_corners(0, 2);
    // SphereHitsBox walks the faces in an order of its own: low z, low y, high z, high y, low x,
    // high x. The other routines follow kHexFaces, where high x comes second.
    constexpr uint8_t kSphereOrder[6][4] = {{0, 1, 2, 3}, {4, 5, 1, 0}, {7, 6, 5, 4},
                                            {3, 2, 6, 7}, {4, 0, 3, 7}, {1, 5, 6, 2}};
    put_point(kShape, {10, 10, 10});  // the first Vec3 of every shape, far outside
    put_point(kShape + 16, {11, 10, 10});
    put_point(kShape + 32, {10, 11, 10});
    // This overwrites only the x of the second point, making it (1, 10, 10). Its y still keeps it
    // outside the box, so the segment case has no end inside and goes through all the faces.
    storef32(kShape + 16, 1);  // as a sphere: radius 1
    const struct {
        const char* what;
        GuestVa routine, face_test;
        // args is the argument count of the face test, not of the routine; quad_arg is the
        // position of the built quad among them.
        unsigned args, quad_arg;
        std::vector<uint32_t> call_args;
        bool sphere_order;
    } cases[] = {
        {"sphere", gva::SphereHitsBox, gva::SphereTouchesQuad, 2, 1, {kShape, kBox}, true},
        {"plane", gva::PlaneHitsBox, gva::QuadPlaneSide, 2, 0, {kShape, kBox}, false},
        {"quad", gva::QuadHitsBox, gva::QuadHitsQuad, 2, 1, {kShape, kBox}, false},
        {"box", gva::BoxHitsBox, gva::QuadHitsBox, 2, 0, {kBox, kBox2}, false},
        {"ray", gva::RayHitsBox, gva::RayHitsQuad, 3, 2, {kOut0, kOut1, kShape, kBox}, false},
        {"segment", gva::SegmentHitsBox, gva::SegmentHitsQuad, 4, 3, {kOut0, kOut1, kShape, kBox}, false},
        {"triangle", gva::TriangleHitsBox, gva::TriangleHitsQuad, 2, 1, {kShape, kBox}, false},
    };
    put_box(kBox2, 5, 6);
    // Snapshot of the whole box record, compared after each routine to prove that nothing in it
    // was written.
    const std::vector<uint32_t> box_words = words(kBox, kHexahedronSize / 4);
    for (const auto& c : cases) {
        // Six zeros keep any face from ending the loop early, so all six faces can be inspected.
        Scripted faces(c.face_test, c.args, c.quad_arg, {0, 0, 0, 0, 0, 0});
        CallRecorder copies(gva::Vec3Copy, 2);
        switch (c.call_args.size()) {
            case 2: answer(c.routine, {c.call_args[0], c.call_args[1]}); break;
            default: answer(c.routine, {c.call_args[0], c.call_args[1], c.call_args[2], c.call_args[3]}); break;
        }
        // Fatal on failure, because the loop below indexes six calls and 24 copies.
        ASSERT_EQ(faces.count(), 6u) << c.what;
        // A routine may copy further vectors, so this is a lower bound; the first 24 copies must
        // be the face corners, four per face.
        ASSERT_GE(copies.count(), 24u) << c.what;
        const GuestVa quad = faces.calls()[0].args[c.quad_arg];
        for (unsigned i = 0; i < 6; ++i) {
            const uint8_t(&k)[4] = c.sphere_order ? kSphereOrder[i] : kHexFaces[i].corners;
            EXPECT_EQ(Scripted::quad(faces.calls()[i]), face(corners, k)) << c.what << " face " << i;
            EXPECT_EQ(faces.calls()[i].args[c.quad_arg], quad) << c.what;
            for (unsigned v = 0; v < 4; ++v) {
                EXPECT_EQ(copies.calls()[4 * i + v].args[0], quad + 16 * v) << c.what << " face " << i;
                // Corners lie 16 bytes apart from the start of the box, so corner 6 is read from
                // kBox + 96.
                EXPECT_EQ(copies.calls()[4 * i + v].args[1], kBox + 16u * k[v]) << c.what << " face " << i;
            }
            // The shape's own argument beside the quad (the crossing tests pass frame slots).
            if (c.args == 2) {
                // With two arguments, 1 - quad_arg is the one that is not the quad. BoxHitsBox
                // builds faces from its first box and tests them against the second, hence index 1
                // there.
                EXPECT_EQ(faces.calls()[i].args[1 - c.quad_arg], c.call_args[c.routine == gva::BoxHitsBox ? 1 : 0])
                    << c.what;
            }
        }
        EXPECT_EQ(words(kBox, kHexahedronSize / 4), box_words) << c.what;
    }
}

// Answer 1 means a face is cut and ends the loop at that face; 4 means one body contains the
// other, and 0 means they are apart. A centre at z = 2.5 with radius 0.6 reaches z = 2, the third
// face asked, so three calls are expected.
TEST_F(BoxFacesTest, SphereAgainstBox) {
    const struct {
        const char* what;
        Vec3f centre;
        float r;
        uint32_t answer;
        size_t faces;
    } cases[] = {
        {"inside, touching no face", {1, 1, 1}, 0.5f, 4, 6},
        {"the box inside the sphere", {1, 1, 1}, 10, 4, 6},
        {"cutting F2 only (third in order)", {1, 1, 2.5f}, 0.6f, 1, 3},
        {"cutting F1 only (last in order)", {2.5f, 1, 1}, 0.6f, 1, 6},
        {"disjoint", {5, 5, 5}, 1, 0, 6},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const auto& c : cases) {
            Scripted faces(gva::SphereTouchesQuad, 2, 1);
            put_sphere(kShape, c.centre, c.r);
            EXPECT_EQ(answer(gva::SphereHitsBox, {kShape, kBox}), c.answer) << c.what;
            EXPECT_EQ(faces.count(), c.faces) << c.what;
        }
    }
    // Both containment tests are asked before either answer is read.
    Scripted side(gva::GeomSideTest, 2, -1, {1});
    // The side test already answers 1, yet this one must still be called once.
    Scripted in_sphere(gva::PointInSphere, 2, -1, {0});
    Scripted faces(gva::SphereTouchesQuad, 2, 1, {4, 4, 4, 4, 4, 4});
    EXPECT_EQ(answer(gva::SphereHitsBox, {kShape, kBox}), 4u);
    ASSERT_EQ(in_sphere.count(), 1u);
    EXPECT_EQ(side.calls()[0].args, (std::vector<uint32_t>{kShape, kBox}));
    // The box address doubles as the address of its corner V0, so a single corner stands for the
    // box in the sphere test.
    EXPECT_EQ(in_sphere.calls()[0].args, (std::vector<uint32_t>{kBox, kShape}));
}

// In the cutting case the corners of F0 (z = 0) give 0.6(x - 1) - 0.8, that is -1.4 and -0.2, all
// on one side. On F1 (x = 2) the values run from -0.2 to 1.4, so the second face decides. A 4 from
// a face does not end this loop.
TEST_F(BoxFacesTest, PlaneAgainstBox) {
    const struct {
        const char* what;
        Vec3f point, normal;
        uint32_t answer;
        size_t faces;
    } cases[] = {
        {"cutting", {1, 1, 1}, {0.6f, 0, 0.8f}, 1, 2},
        {"the box on one side", {0, 0, 5}, {0, 0, 1}, 0, 6},
        // F0 lies in the plane (4): its neighbour F1 touches it and decides.
        {"a face in the plane", {0, 0, 0}, {0, 0, 1}, 1, 2},
    };
    for (const auto& c : cases) {
        Scripted faces(gva::QuadPlaneSide, 2, 0);
        put_plane(kShape, c.point, c.normal);
        EXPECT_EQ(answer(gva::PlaneHitsBox, {kShape, kBox}), c.answer) << c.what;
        EXPECT_EQ(faces.count(), c.faces) << c.what;
    }
}

// BoxHitsBox passes each face of A to QuadHitsBox, which tries the six faces of B and then one
// side test. For [0, 2] against [1, 3], the face z = 0 costs 6 quad tests and a side test, and x =
// 2 hits at once: 7 and 1. A inside B gives 1 because A's first face already lies in B. With no
// hit, 6 x 6 quad tests and 6 side tests are followed by one more side test, which finds B inside
// A (4) or not (0).
TEST_F(BoxFacesTest, QuadAndBoxAgainstBox) {
    const struct {
        const char* what;
        float a_lo, a_hi, b_lo, b_hi;
        uint32_t answer;
        size_t quad_tests, side_tests;
    } cases[] = {
        {"faces cutting", 0, 2, 1, 3, 1, 7, 1},
        {"A inside B", 1, 2, 0, 4, 1, 6, 1},
        {"B inside A", 0, 4, 1, 2, 4, 36, 7},
        {"disjoint", 0, 1, 5, 6, 0, 36, 7},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const auto& c : cases) {
            put_box(kBox, c.a_lo, c.a_hi);
            put_box(kBox2, c.b_lo, c.b_hi);
            Scripted quads(gva::QuadHitsQuad, 2, 1);
            Scripted sides(gva::GeomSideTest, 2, -1);
            EXPECT_EQ(answer(gva::BoxHitsBox, {kBox, kBox2}), c.answer) << c.what;
            EXPECT_EQ(quads.count(), c.quad_tests) << c.what;
            EXPECT_EQ(sides.count(), c.side_tests) << c.what;
        }
    }
    put_box(kBox, 0, 4);
    // The quad touches no face of [0, 4]^3, so only the side test on its first corner can report
    // the hit.
    put_polygon(kShape, {{1, 1, 2}, {3, 1, 2}, {3, 3, 2}, {1, 3, 2}});
    {
        Scripted quads(gva::QuadHitsQuad, 2, 1);
        EXPECT_EQ(answer(gva::QuadHitsBox, {kShape, kBox}), 1u) << "a quad inside, from its V0";
        EXPECT_EQ(quads.count(), 6u);
    }
    {
        // Only exactly 1 ends the loop.
        Scripted quads(gva::QuadHitsQuad, 2, 1, {4, 2, 4, 4, 4, 4});
        // The quad still lies inside the box, but the scripted 0 says otherwise; the result 0
        // shows that neither the 4s nor the 2 count as a hit.
        Scripted sides(gva::GeomSideTest, 2, -1, {0});
        EXPECT_EQ(answer(gva::QuadHitsBox, {kShape, kBox}), 0u);
        EXPECT_EQ(quads.count(), 6u);
        EXPECT_EQ(sides.count(), 1u);
    }
    put_polygon(kShape, {{5, 5, 5}, {6, 5, 5}, {6, 6, 5}, {5, 6, 5}});
    EXPECT_EQ(answer(gva::QuadHitsBox, {kShape, kBox}), 0u) << "a quad outside";
}

// The collecting loop, on scripted face tests whose crossing i is (i + 10, 0, 0).
TEST_F(BoxFacesTest, RayAndSegmentCollectUpToTwoCrossings) {
    // The number in each name is the index of the face that reported the point.
    const Vec3f p0 = {10, 0, 0}, p1 = {11, 0, 0}, p2 = {12, 0, 0}, p3 = {13, 0, 0};
    const struct {
        const char* what;
        bool segment;
        // ends_inside scripts the two side tests of a segment and stays empty for rays; faces
        // scripts the face tests in order.
        std::vector<uint32_t> ends_inside, faces;
        uint32_t answer;
        size_t tested;
        // The first crossing goes to out0 and the second to out1, and the second ends the loop. A
        // lone segment crossing is written to both outputs, a lone ray crossing to out0 only. A
        // face's 4 ends the loop with answer 4 and leaves an earlier crossing in out0.
        Vec3f out0, out1;
    } cases[] = {
        {"both ends inside", true, {1, 1}, {1, 1}, 4, 0, kUntouched, kUntouched},
        {"one end inside", true, {1, 0}, {0, 0, 1}, 2, 6, p2, p2},
        {"through", true, {0, 0}, {1, 0, 0, 1, 1}, 1, 4, p0, p3},
        {"4 after a crossing", true, {0, 0}, {1, 0, 4, 1}, 4, 3, p0, kUntouched},
        {"a face's 4 at once", true, {0, 1}, {0, 4}, 4, 2, kUntouched, kUntouched},
        {"outside", true, {0, 0}, {0, 2, 0, 0, 0, 0}, 0, 6, kUntouched, kUntouched},
        {"ray from inside", false, {}, {0, 1}, 2, 6, p1, kUntouched},
        {"ray through", false, {}, {0, 0, 1, 0, 0, 1}, 1, 6, p2, {15, 0, 0}},
        {"ray away", false, {}, {0, 0, 0, 0, 0, 0}, 0, 6, kUntouched, kUntouched},
        {"ray in a face's plane", false, {}, {0, 0, 0, 4}, 4, 4, kUntouched, kUntouched},
    };
    put_segment(kShape, {-1, 1, 1}, {3, 1, 1});
    for (const auto& c : cases) {
        mark_outputs();
        Scripted sides(gva::GeomSideTest, 2, -1, c.ends_inside);
        // The segment face test takes four arguments and the ray one three; the quad comes last in
        // both.
        Scripted faces(c.segment ? gva::SegmentHitsQuad : gva::RayHitsQuad, c.segment ? 4 : 3, c.segment ? 3 : 2,
                       c.faces, true);
        const GuestVa routine = c.segment ? gva::SegmentHitsBox : gva::RayHitsBox;
        EXPECT_EQ(answer(routine, {kOut0, kOut1, kShape, kBox}), c.answer) << c.what;
        EXPECT_EQ(faces.count(), c.tested) << c.what;
        EXPECT_EQ(vec(kOut0), c.out0) << c.what;
        EXPECT_EQ(vec(kOut1), c.out1) << c.what;
        if (c.segment) {
            // Both ends are tested even when the first is outside; the second end lies 16 bytes
            // after the first.
            ASSERT_EQ(sides.count(), 2u) << c.what;
            EXPECT_EQ(sides.calls()[0].args, (std::vector<uint32_t>{kShape, kBox}));
            EXPECT_EQ(sides.calls()[1].args, (std::vector<uint32_t>{kShape + 16, kBox}));
        }
    }
}

// On the real face tests: the box [0, 2]^3, whose F0 is z = 0, F2 z = 2, F3 x = 0.
TEST_F(BoxFacesTest, RayAndSegmentCrossingsEndToEnd) {
    // Outputs follow face order, not distance from a: going from z = 3 down to -1, the segment
    // reports z = 0 (F0) before z = 2 (F2). The edge case ends inside the box at (1, 1, 1), yet
    // two crossings make the answer 1, not 2. A ray starts at a, runs through b and does not stop
    // there, so (1, 1, 1) towards (1, 1, 1.5) still reaches z = 2.
    const struct {
        const char* what;
        GuestVa routine;
        Vec3f a, b;
        uint32_t answer;
        size_t tested;
        Vec3f out0, out1;
    } cases[] = {
        {"segment through", gva::SegmentHitsBox, {1, 1, 3}, {1, 1, -1}, 1, 3, {1, 1, 0}, {1, 1, 2}},
        {"segment from inside", gva::SegmentHitsBox, {1, 1, 1}, {1, 1, 3}, 2, 6, {1, 1, 2}, {1, 1, 2}},
        {"segment inside", gva::SegmentHitsBox, {0.5f, 1, 1}, {1.5f, 1, 1}, 4, 0, kUntouched, kUntouched},
        // Through the edge of F0 and F3: both report it, the later faces are not asked.
        {"segment through an edge", gva::SegmentHitsBox, {-1, 1, -1}, {1, 1, 1}, 1, 4, {0, 1, 0}, {0, 1, 0}},
        {"segment outside", gva::SegmentHitsBox, {5, 5, 5}, {6, 5, 5}, 0, 6, kUntouched, kUntouched},
        {"ray from inside", gva::RayHitsBox, {1, 1, 1}, {1, 1, 1.5f}, 2, 6, {1, 1, 2}, kUntouched},
        {"ray through", gva::RayHitsBox, {1, 1, -1}, {1, 1, -0.5f}, 1, 3, {1, 1, 0}, {1, 1, 2}},
        {"ray pointing away", gva::RayHitsBox, {1, 1, -1}, {1, 1, -2}, 0, 6, kUntouched, kUntouched},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const auto& c : cases) {
            mark_outputs();
            put_segment(kShape, c.a, c.b);
            Scripted faces(c.routine == gva::SegmentHitsBox ? gva::SegmentHitsQuad : gva::RayHitsQuad,
                           c.routine == gva::SegmentHitsBox ? 4 : 3, c.routine == gva::SegmentHitsBox ? 3 : 2);
            EXPECT_EQ(answer(c.routine, {kOut0, kOut1, kShape, kBox}), c.answer) << c.what;
            EXPECT_EQ(faces.count(), c.tested) << c.what;
            for (unsigned i = 0; i < 3; ++i) {
                EXPECT_NEAR(vec(kOut0)[i], c.out0[i], 1e-5) << c.what;
                EXPECT_NEAR(vec(kOut1)[i], c.out1[i], 1e-5) << c.what;
            }
        }
    }
}

// A triangle inside the box answers 1, not 4 as a sphere does. The crossing triangle runs from z =
// -1 to z = 1 and cuts z = 0 at (1, 0.5, 0) and (0.5, 1, 0), so the first face tested settles it
// without a side test. Otherwise six faces are followed by one side test.
TEST_F(BoxFacesTest, TriangleAgainstBox) {
    const struct {
        const char* what;
        std::vector<Vec3f> corners;
        uint32_t answer;
        size_t faces, sides;
    } cases[] = {
        {"crossing face 1", {{0.5f, 0.5f, -1}, {1.5f, 0.5f, 1}, {0.5f, 1.5f, 1}}, 1, 1, 0},
        {"inside", {{0.5f, 0.5f, 0.5f}, {1.5f, 0.5f, 0.5f}, {0.5f, 1.5f, 0.5f}}, 1, 6, 1},
        {"clear", {{5, 5, 5}, {6, 5, 5}, {5, 6, 5}}, 0, 6, 1},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const auto& c : cases) {
            GuestVa slot = kShape;
            // Corners are stored 16 bytes apart, the spacing the routine reads.
            for (const Vec3f& v : c.corners) put_point(slot, v), slot += 16;
            Scripted faces(gva::TriangleHitsQuad, 2, 1);
            Scripted sides(gva::GeomSideTest, 2, -1);
            EXPECT_EQ(answer(gva::TriangleHitsBox, {kShape, kBox}), c.answer) << c.what;
            EXPECT_EQ(faces.count(), c.faces) << c.what;
            EXPECT_EQ(sides.count(), c.sides) << c.what;
        }
    }
    // A face's 4, which TriangleHitsQuad never gives, is a hit as well.
    Scripted faces(gva::TriangleHitsQuad, 2, 1, {0, 4});
    Scripted sides(gva::GeomSideTest, 2, -1, {0});
    EXPECT_EQ(answer(gva::TriangleHitsBox, {kShape, kBox}), 1u);
    EXPECT_EQ(faces.count(), 2u);
    EXPECT_EQ(sides.count(), 0u);
}
}  // namespace
