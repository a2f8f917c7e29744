/*
 * Checks the guest routines that test a segment-like shape or an ellipsoid against a quad, a
 * triangle or a box. Several tests put ScriptedCalls objects in place of the inner routines: these
 * give listed answers and record arguments, so the order, number and inputs of the inner calls can
 * be compared with the geometry. Tables of routine addresses run one test body over related
 * drivers, the rows saying where they differ. Other tests leave more of the inner routines real
 * and look at the final answers. A script has to be set up before answer() runs the routine, and
 * inner scopes end one script before the next takes over.
 */
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/math/geom_fixture.h"
#include "title/math/geometry.h"

GUEST_EXTERN(EllipsoidTouchesTriangle, 0x03FF54)
GUEST_EXTERN(GeomSideTest, 0x02BD7A)
GUEST_EXTERN(HexahedronVsCapsule, 0x0280DF)
GUEST_EXTERN(HexahedronVsCylinder, 0x027DE5)
GUEST_EXTERN(HexahedronVsEllipsoid, 0x029BA1)
GUEST_EXTERN(HexahedronVsTaperedSegment, 0x027590)
GUEST_EXTERN(Mat4LookDirRows, 0x052E1F)
GUEST_EXTERN(PlaneTouchesEllipsoid, 0x029E9B)
GUEST_EXTERN(PointInCapsule, 0x02B9F2)
GUEST_EXTERN(PointInCylinder, 0x02B83C)
GUEST_EXTERN(PointInEllipsoid, 0x02C485)
GUEST_EXTERN(PointInTruncatedCone, 0x0320CB)
GUEST_EXTERN(QuadVsCapsule, 0x02AB71)
GUEST_EXTERN(QuadVsCylinder, 0x02A5C7)
GUEST_EXTERN(QuadVsEllipsoid, 0x029945)
GUEST_EXTERN(QuadVsTaperedSegment, 0x029FED)
GUEST_EXTERN(SegmentCapsuleIntersect, 0x02C9E8)
GUEST_EXTERN(SegmentCylinderIntersect, 0x02D890)
GUEST_EXTERN(SegmentEllipsoidIntersect, 0x02C187)
GUEST_EXTERN(SegmentTruncatedConeIntersect, 0x03135A)
GUEST_EXTERN(SweptContactTriangleA, 0x03EE41)
GUEST_EXTERN(SweptContactTriangleB, 0x03F38F)
GUEST_EXTERN(SweptContactTriangleC, 0x03F8BF)

namespace {
constexpr uint16_t kPrecisions[] = {kPcSingle, kPcDouble};
// A face and a box use the same guest record, so writing one overwrites the other; a test sets up
// only the one it needs.
constexpr GuestVa kShape = kRecA, kPoly = kRecB, kBox = kRecB;
// Filled into the stack before a call: a word that still holds this pattern afterwards was not
// written by the routine.
constexpr uint32_t kMarker = 0xA5A5A5A5u;
constexpr float kRadius = 0.5f, kEndRadius = 0.25f;

// One row per driver. The edge test is asked once per corner and the face test once per pass. With
// tapered set, the end radius at +36 takes part; with caps set, two passes along the axis follow
// the two diagonals, making four.
struct Driver {
    const char* name;
    GuestVa routine, edge_test, face_test;
    unsigned corners;
    bool tapered, caps;
};
const Driver kDrivers[] = {
    {"quad, tapered", gva::QuadVsTaperedSegment, gva::SegmentTruncatedConeIntersect, gva::SegmentHitsQuad, 4, true,
     false},
    {"quad, cylinder", gva::QuadVsCylinder, gva::SegmentCylinderIntersect, gva::SegmentHitsQuad, 4, false, false},
    {"quad, capsule", gva::QuadVsCapsule, gva::SegmentCapsuleIntersect, gva::SegmentHitsQuad, 4, false, true},
    {"triangle, tapered", gva::SweptContactTriangleA, gva::SegmentTruncatedConeIntersect, gva::SegmentHitsTriangle, 3,
     true, false},
    {"triangle, cylinder", gva::SweptContactTriangleB, gva::SegmentCylinderIntersect, gva::SegmentHitsTriangle, 3,
     false, false},
    {"triangle, capsule", gva::SweptContactTriangleC, gva::SegmentCapsuleIntersect, gva::SegmentHitsTriangle, 3,
     false, true},
};

void expect_near(const Vec3f& got, const Vec3f& want, float tol, const std::string& what) {
    for (unsigned i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " component " << i;
}

class DriversTest : public GeomTest {
protected:
    // The shape from a to b with radius kRadius (the tapered one ending at kEndRadius; +36 is
    // written for every shape, so a copy of 36 bytes shows), and a face in the plane x = 0.2
    // (the triangle is its first three corners).
    static void put_scene(const Vec3f& a, const Vec3f& b) {
        put_segment(kShape, a, b);
        storef32(kShape + 32, kRadius);
        storef32(kShape + 36, kEndRadius);
        // The corners go round the face, so consecutive ones form a side. The triangle lacks the
        // last corner, which makes its third edge, from corner 2 back to corner 0, the quad's
        // diagonal.
        put_polygon(kPoly, {{0.2f, -1, -1}, {0.2f, 1, -1}, {0.2f, 1, 1}, {0.2f, -1, 1}});
    }
    // The guest stack below the caller's frame, where the routine's frame will lie.
    static void mark_stack() {
        // The fill covers 512 words and stops just below esp, so the stack contents already in use
        // are left alone.
        for (GuestVa va = cpu.esp - 2048; va < cpu.esp; va += 4) store32(va, kMarker);
    }
    // Corners lie 16 bytes apart and only three floats of each are read: corner 2 starts at +32.
    static Vec3f corner(unsigned k) { return {f(kPoly + 16 * k), f(kPoly + 16 * k + 4), f(kPoly + 16 * k + 8)}; }
};

// Edges (k, k + 1) with one shape copy made once, then the two diagonals offset in x and y by
// the scale times N (the translated frame: the axis lies along z), then the caps of the capsule
// chain. Nothing of the caller is written.
TEST_F(DriversTest, EdgesThenFacePassesOnOneShapeCopy) {
    for (const Driver& d : kDrivers) {
        put_scene({0, 0, -1}, {0, 0, 1});
        // Snapshots taken before the call, compared at the end to show that neither input record
        // was changed.
        const auto shape_words = words(kShape, 12), poly_words = words(kPoly, 16);
        // The tapered chain's edge routine zeroes the copy's start radius: the face passes still
        // read both radii from the caller's record.
        ScriptedCalls edges(d.edge_test, 4, 3, 10, {0, 0, 0, 0}, [&](const ScriptedCalls::Call& c, size_t) {
            if (d.tapered) storef32(c.args[3] + 32, 0.0f);
        });
        // Each object captures the memory behind one argument. The one above follows argument 3,
        // the shape copy (10 words), so this second one on the same routine follows argument 2,
        // the segment (two points of 4 words each).
        ScriptedCalls edge_segments(d.edge_test, 4, 2, 8);
        ScriptedCalls faces(d.face_test, 4, 2, 8, {0, 0, 0, 0});
        CallRecorder copies(gva::Vec3Copy, 2);
        // This has to come before the call, since the check of word 9 below relies on the marker
        // showing through where a 36-byte copy ends.
        mark_stack();
        EXPECT_EQ(answer(d.routine, {kPoly, kShape}), 0u) << d.name;

        ASSERT_EQ(edges.count(), d.corners) << d.name;
        // The last edge wraps round to corner 0: for a triangle, k = 2 gives (2 + 1) % 3 = 0.
        for (unsigned k = 0; k < d.corners; ++k) {
            const ScriptedCalls::Call& e = edge_segments.calls()[k];
            EXPECT_EQ(e.vec(0), corner(k)) << d.name << " edge " << k;
            EXPECT_EQ(e.vec(4), corner((k + 1) % d.corners)) << d.name << " edge " << k;
            // The two output slots and the shape copy keep their addresses from edge to edge.
            // Argument 2, the segment, is left out because this test does not require it to stay
            // in one place.
            for (unsigned a : {0u, 1u, 3u}) EXPECT_EQ(e.args[a], edge_segments.calls()[0].args[a]) << d.name;
        }
        const ScriptedCalls::Call& first = edges.calls()[0];
        EXPECT_NE(first.args[0], first.args[1]);
        EXPECT_EQ(first.vec(0), (Vec3f{0, 0, -1})) << d.name;
        EXPECT_EQ(first.vec(4), (Vec3f{0, 0, 1})) << d.name;
        // The block was captured before the hook cleared the radius, so the first call still shows
        // the original value.
        EXPECT_EQ(first.block[8], f32_bits(kRadius)) << d.name;
        EXPECT_EQ(first.block[9], d.tapered ? f32_bits(kEndRadius) : kMarker) << d.name << ": 40 or 36 bytes";
        // The zero stored during the first edge is seen by the second, which proves that the copy
        // is not made afresh for each edge.
        if (d.tapered) {
            EXPECT_EQ(edges.calls()[1].block[8], 0u) << d.name;
        }
        // Argument 1 of Vec3Copy is the source address, so a copy of the shape is recognised by
        // its reading from kShape. The index kept in at equals the number of vector copies made
        // earlier: none for a quad, two for a triangle.
        size_t shape_copies = 0, at = 0;
        for (size_t i = 0; i < copies.count(); ++i)
            if (copies.calls()[i].args[1] == kShape) ++shape_copies, at = i;
        EXPECT_EQ(shape_copies, 1u) << d.name;
        EXPECT_EQ(at, d.corners == 4 ? 0u : 2u) << d.name << ": quads copy the shape first, triangles after edge 1";

        const float ks = kRadius, ke = d.tapered ? kEndRadius : kRadius;
        // The diagonals of the shape's lengthwise section, each running from one side at the start
        // to the other side at the end. P0 = (0, 0, -1) moves to the origin, so the end lies at z
        // = 2: the tapered shape's first pass goes from (0.5, 0, 0) to (-0.25, 0, 2).
        std::vector<std::array<Vec3f, 2>> passes = {{{{ks, 0, 0}, {-ke, 0, 2}}}, {{{-ks, 0, 0}, {ke, 0, 2}}}};
        // Each cap pass runs outward from an end of the axis by one radius: from z = 0 to -0.5,
        // and from z = 2 to 2.5.
        if (d.caps) {
            passes.push_back({{{0, 0, 0}, {0, 0, -kRadius}}});
            passes.push_back({{{0, 0, 2}, {0, 0, 2 + kRadius}}});
        }
        // A fatal check, because the loop below indexes the recorded calls by pass number.
        ASSERT_EQ(faces.count(), passes.size()) << d.name;
        for (size_t i = 0; i < passes.size(); ++i) {
            expect_near(faces.calls()[i].vec(0), passes[i][0], 2e-4f, std::string(d.name) + " start of pass");
            expect_near(faces.calls()[i].vec(4), passes[i][1], 2e-4f, std::string(d.name) + " end of pass");
            EXPECT_EQ(faces.calls()[i].args[0], first.args[0]) << d.name << ": the edges' scratch slots";
            EXPECT_EQ(faces.calls()[i].args[1], first.args[1]) << d.name;
        }
        EXPECT_EQ(words(kShape, 12), shape_words) << d.name;
        EXPECT_EQ(words(kPoly, 16), poly_words) << d.name;
    }
}

// An edge answer of 4 on the second edge gives 1 without asking about the face. For a face pass
// only the answer 1 counts; 4 and 2 let the remaining passes run.
TEST_F(DriversTest, AnEdgeCodeEndsAtOnceAndOnlyAFaceOneCounts) {
    for (const Driver& d : kDrivers) {
        put_scene({0, 0, -1}, {0, 0, 1});
        {
            ScriptedCalls edges(d.edge_test, 4, -1, 0, {0, 4});
            ScriptedCalls faces(d.face_test, 4, -1, 0, {1});
            EXPECT_EQ(answer(d.routine, {kPoly, kShape}), 1u) << d.name;
            EXPECT_EQ(edges.count(), 2u) << d.name;
            EXPECT_EQ(faces.count(), 0u) << d.name;
        }
        // These zeros have to last for both runs below, which use at most 2 * 4 = 8 edge answers.
        ScriptedCalls edges(d.edge_test, 4, -1, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        {
            // The first pass answering 4 does not stop the driver: both passes run without caps
            // and all four with them, and the result stays 0.
            ScriptedCalls faces(d.face_test, 4, -1, 0, {4, 2, 4, 4});
            EXPECT_EQ(answer(d.routine, {kPoly, kShape}), 0u) << d.name;
            EXPECT_EQ(faces.count(), d.caps ? 4u : 2u) << d.name;
        }
        // A hit on the second pass ends the run there, so the cap passes are not reached even by
        // the capsule drivers.
        ScriptedCalls faces(d.face_test, 4, -1, 0, {0, 1});
        EXPECT_EQ(answer(d.routine, {kPoly, kShape}), 1u) << d.name;
        EXPECT_EQ(faces.count(), 2u) << d.name;
    }
}

// The axis frame: -1.0 at [0][0] when |D.x| is above 0.001, at [0][1] when only |D.y| is, and no
// turn when both are within it; the auxiliary vector is D through that matrix, but (0, 1, 0)
// for an axis exactly along x. Turned, the axis runs from the origin along +z.
TEST_F(DriversTest, TheFrameAlongTheAxis) {
    // The values straddle the 0.001 limit: 0.0005 and 0.0009 count as zero. In the y rule row, row
    // 0 of the matrix is (1, -1, 0, 0), so the first component of the auxiliary vector is 0.0005 -
    // 2.
    const struct {
        const char* what;
        Vec3f d;
        int minus_one_at;  // word of the matrix, -1 for no turn
        Vec3f aux;
    } cases[] = {
        {"x rule", {2, 0.5f, 0.3f}, 0, {-2, 0.5f, 0.3f}},
        {"y rule", {0.0005f, 2, 0.3f}, 1, {0.0005f - 2, 2, 0.3f}},
        {"along z", {0.0005f, -0.0008f, 5}, -1, {}},
        {"along -z", {-0.0009f, 0.0009f, -4}, -1, {}},
        {"exactly along x", {3, 0, 0}, 0, {0, 1, 0}},
    };
    const Vec3f p0 = {1, 2, 3};
    for (const Driver& d : kDrivers) {
        for (const auto& c : cases) {
            put_scene(p0, {p0[0] + c.d[0], p0[1] + c.d[1], p0[2] + c.d[2]});
            ScriptedCalls edges(d.edge_test, 4, -1, 0, {0, 0, 0, 0});
            ScriptedCalls faces(d.face_test, 4, 2, 8, {0, 0, 0, 0});
            ScriptedCalls look(gva::Mat4LookDirRows, 3, 2, 3);
            ScriptedCalls products(gva::MatMulVec, 3, 1, 16);
            answer(d.routine, {kPoly, kShape});
            const std::string what = std::string(d.name) + ", " + c.what;
            const double length = std::sqrt(double(c.d[0]) * c.d[0] + double(c.d[1]) * c.d[1] + double(c.d[2]) * c.d[2]);
            if (c.minus_one_at < 0) {
                EXPECT_EQ(look.count(), 0u) << what;
                EXPECT_EQ(products.count(), 0u) << what;
                // Without a turn the direction keeps its sign: for the row along -z the pass ends
                // at z = -4, not at the length 4.
                EXPECT_NEAR(faces.calls()[0].vec(4)[2], c.d[2], 1e-5) << what << ": the axis as it lies";
                continue;
            }
            ASSERT_EQ(look.count(), 1u) << what;
            expect_near(look.calls()[0].vec(0), c.aux, 1e-5f, what);
            // For D = (3, 0, 0) the matrix would give (-3, 0, 0), which is parallel to the axis
            // and cannot fix a frame, so the product is not made and a fixed vector is used.
            const bool aux_from_matrix = c.what != std::string("exactly along x");
            // One product for the auxiliary vector, two for the axis ends and one per corner: 1 +
            // 2 + 4 = 7 for a quad under the x rule, 6 when the axis lies exactly along x.
            ASSERT_EQ(products.count(), (aux_from_matrix ? 1u : 0u) + 2 + d.corners) << what;
            if (aux_from_matrix) {
                std::vector<uint32_t> m = products.calls()[0].block;
                EXPECT_EQ(m[c.minus_one_at], f32_bits(-1.0f)) << what;
                // Once the single changed word is put back (1 on the diagonal, 0 beside it), the
                // rest must be the identity, so no other word may differ.
                m[c.minus_one_at] = c.minus_one_at == 0 ? f32_bits(1.0f) : 0;
                const std::vector<uint32_t> identity = {f32_bits(1.0f), 0, 0, 0, 0, f32_bits(1.0f), 0, 0,
                                                        0, 0, f32_bits(1.0f), 0, 0, 0, 0, f32_bits(1.0f)};
                EXPECT_EQ(m, identity) << what;
            }
            // The points turned in place: P0, P1, then the corners.
            const size_t first = aux_from_matrix ? 1 : 0;
            // Argument 0 is the output and argument 2 the input. P1 must lie 16 bytes after P0,
            // and the corners are turned where they stand, one after the other at the same
            // spacing.
            const GuestVa copy = products.calls()[first].args[0];
            EXPECT_EQ(products.calls()[first + 1].args[0], copy + 16) << what;
            for (unsigned k = 0; k < d.corners; ++k) {
                const ScriptedCalls::Call& p = products.calls()[first + 2 + k];
                EXPECT_EQ(p.args[0], p.args[2]) << what;
                EXPECT_EQ(p.args[0], products.calls()[first + 2].args[0] + 16 * k) << what;
            }
            EXPECT_NEAR(faces.calls()[0].vec(0)[2], 0.0, 1e-5) << what << ": the start at the origin";
            // The allowance grows with the length: under the x rule D is about 2.083 long, so the
            // end may be off by about 0.004.
            EXPECT_NEAR(faces.calls()[0].vec(4)[2], length, 2e-3 * length) << what << ": the axis along +z";
        }
    }
}

// On the real frame and face tests, with the edges scripted to miss and then with the real edge
// routines, which miss them too: the shapes stay clear of the face's border. Not the tapered
// triangle with its real edge routine: the first edge clears the copy's start radius, and the
// triangle's third edge (the quad's diagonal) then meets the cone's side beyond the end cap, which
// that routine answers with 4.
TEST_F(DriversTest, FacesFoundByTheDiagonalsAndByTheCaps) {
    // The face lies at x = 0.2 and the radius is 0.5. A shape ending at x = -0.1 stops 0.3 short,
    // so only a cap reaches it; one ending at -0.4 stops 0.6 short, beyond the cap as well.
    const struct {
        const char* what;
        Vec3f a, b;
        bool plain, caps;  // the answer of the chains without and with caps
    } cases[] = {
        {"a tilted shape through the middle", {-0.5f, 0.11f, -0.49f}, {0.6f, 0.41f, -0.19f}, true, true},
        {"a shape exactly along x", {-1, 0.1f, -0.2f}, {1.5f, 0.1f, -0.2f}, true, true},
        {"the face just beyond the end", {-1.0f, 0, -0.3f}, {-0.1f, 0, -0.3f}, false, true},
        {"the face beyond reach", {-1.5f, 0, -0.3f}, {-0.4f, 0, -0.3f}, false, false},
    };
    for (bool real_edges : {false, true}) {
        for (uint16_t pc : kPrecisions) {
            cpu.x87_control = pc;
            for (const Driver& d : kDrivers) {
                if (real_edges && d.tapered && d.corners == 3) continue;
                for (const auto& c : cases) {
                    put_scene(c.a, c.b);
                    std::optional<ScriptedCalls> edges;
                    // Made anew for each row, so every run starts with four zeros, enough for the
                    // edges of a quad.
                    if (!real_edges) edges.emplace(d.edge_test, 4, -1, 0, std::vector<uint32_t>{0, 0, 0, 0});
                    EXPECT_EQ(answer(d.routine, {kPoly, kShape}), (d.caps ? c.caps : c.plain) ? 1u : 0u)
                        << d.name << ", " << c.what << (real_edges ? ", real edges" : ", scripted edges");
                }
            }
        }
    }
}

// One row per box routine: the driver it asks for each face, the point test it falls back on,
// whether that test takes a tolerance as a third argument, and the code returned for containment.
struct Entry {
    const char* name;
    GuestVa routine, face_driver, fallback;
    bool tolerance;
    uint32_t containment;
};
const Entry kEntries[] = {
    {"tapered", gva::HexahedronVsTaperedSegment, gva::QuadVsTaperedSegment, gva::PointInTruncatedCone, false, 1},
    {"cylinder", gva::HexahedronVsCylinder, gva::QuadVsCylinder, gva::PointInCylinder, false, 1},
    {"capsule", gva::HexahedronVsCapsule, gva::QuadVsCapsule, gva::PointInCapsule, true, 4},
    {"ellipsoid", gva::HexahedronVsEllipsoid, gva::QuadVsEllipsoid, gva::PointInEllipsoid, false, 1},
};

class HexahedronEntryTest : public GeomTest {
protected:
    // The segment is placed well outside the box, which spans 0 to 4 on each axis.
    void SetUp() override {
        GeomTest::SetUp();
        put_hexahedron(kBox, corners());
        put_segment(kShape, {10, 10, 10}, {11, 10, 10});
    }
    static std::array<Vec3f, 8> corners() {
        return {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 4}, {4, 0, 4}, {4, 4, 4}, {0, 4, 4}}};
    }
};

TEST_F(HexahedronEntryTest, FacesThenTheShapeInsideThenTheCornerInsideTheShape) {
    const auto box = corners();
    // A face answer of 1 or 4 ends the search with 1, the side test must answer exactly 1 to show
    // containment, and so must the fallback. Where contained is set, the answer column is ignored,
    // since the code differs by shape: 4 for the capsule, 1 for the others.
    const struct {
        const char* what;
        std::vector<uint32_t> faces, side, fallback;
        bool contained;  // the answer is the entry's containment code, else 1 or 0 as given
        uint32_t answer;
        size_t faces_asked, sides_asked, fallbacks_asked;
    } cases[] = {
        {"face 2 touches", {0, 0, 1}, {1}, {1}, false, 1, 3, 0, 0},
        {"a face's 4", {0, 4}, {1}, {1}, false, 1, 2, 0, 0},
        {"the shape's first point inside", {0, 0, 0, 0, 0, 0}, {1}, {1}, true, 0, 6, 1, 0},
        {"the box's corner 0 inside the shape", {0, 0, 0, 0, 0, 0}, {2}, {1}, true, 0, 6, 1, 1},
        {"nothing (2 is no 1)", {2, 2, 2, 2, 2, 2}, {2}, {2}, false, 0, 6, 1, 1},
    };
    for (const Entry& e : kEntries) {
        for (const auto& c : cases) {
            ScriptedCalls faces(e.face_driver, 2, 0, 16, c.faces);
            ScriptedCalls sides(gva::GeomSideTest, 2, -1, 0, c.side);
            ScriptedCalls fallbacks(e.fallback, e.tolerance ? 3 : 2, -1, 0, c.fallback);
            const std::string what = std::string(e.name) + ", " + c.what;
            EXPECT_EQ(answer(e.routine, {kShape, kBox}), c.contained ? e.containment : c.answer) << what;
            ASSERT_EQ(faces.count(), c.faces_asked) << what;
            EXPECT_EQ(sides.count(), c.sides_asked) << what;
            ASSERT_EQ(fallbacks.count(), c.fallbacks_asked) << what;
            for (unsigned i = 0; i < faces.count(); ++i) {
                const ScriptedCalls::Call& call = faces.calls()[i];
                EXPECT_EQ(call.args[1], kShape) << what;
                // The face goes to the driver as four points of 4 words each, in the corner order
                // listed by kHexFaces.
                for (unsigned v = 0; v < 4; ++v) EXPECT_EQ(call.vec(4 * v), box[kHexFaces[i].corners[v]]) << what;
            }
            if (sides.count()) {
                // Each record is passed as a point as well: the side test reads the first point of
                // the shape, and the fallback below reads corner 0 of the box.
                EXPECT_EQ(sides.calls()[0].args, (std::vector<uint32_t>{kShape, kBox})) << what;
            }
            if (fallbacks.count()) {
                std::vector<uint32_t> args = {kBox, kShape};
                if (e.tolerance) args.push_back(0x3A83126F);
                EXPECT_EQ(fallbacks.calls()[0].args, args) << what;
            }
        }
    }
}

// On the real face drivers (their edge routines scripted to miss, as they would here), the real
// side test and fallbacks.
TEST_F(HexahedronEntryTest, ShapesInsideTheBoxAndTheBoxInsideAnEllipsoid) {
    // Twenty-four zeros answer one whole pass over the box, six faces with four edges each.
    ScriptedCalls cylinder_edges(gva::SegmentCylinderIntersect, 4, -1, 0, std::vector<uint32_t>(24, 0));
    ScriptedCalls capsule_edges(gva::SegmentCapsuleIntersect, 4, -1, 0, std::vector<uint32_t>(24, 0));
    // The capsule spans x from 0.5 to 3.5 with its caps and stays clear of all six faces, so its
    // first point (1, 2, 2) decides the answer.
    put_capsule(kShape, {1, 2, 2}, {3, 2.5f, 2}, 0.5f);
    EXPECT_EQ(answer(gva::HexahedronVsCylinder, {kShape, kBox}), 1u);
    EXPECT_EQ(answer(gva::HexahedronVsCapsule, {kShape, kBox}), 4u);
    // Here the shape begins at x = 9.5 at the nearest, while the box ends at 4, and corner 0 of
    // the box is outside it too.
    put_capsule(kShape, {10, 2, 2}, {12, 2.5f, 2}, 0.5f);
    EXPECT_EQ(answer(gva::HexahedronVsCylinder, {kShape, kBox}), 0u);
    EXPECT_EQ(answer(gva::HexahedronVsCapsule, {kShape, kBox}), 0u);

    put_ellipsoid(kShape, {2, 2, 2}, {0, 1, 0}, {0, 0, 1}, 0.5f, 1, 1.5f);
    EXPECT_EQ(answer(gva::HexahedronVsEllipsoid, {kShape, kBox}), 1u) << "inside the box";
    // The corners of the box are all about 3.46 from the centre, far within the radius of 20.
    put_ellipsoid(kShape, {2, 2, 2}, {0, 1, 0}, {0, 0, 1}, 20, 20, 20);
    EXPECT_EQ(answer(gva::HexahedronVsEllipsoid, {kShape, kBox}), 1u) << "around the box";
    put_ellipsoid(kShape, {20, 2, 2}, {0, 1, 0}, {0, 0, 1}, 1, 1, 1);
    EXPECT_EQ(answer(gva::HexahedronVsEllipsoid, {kShape, kBox}), 0u) << "apart";
}

class EllipsoidTriangleTest : public GeomTest {
protected:
    void SetUp() override {
        GeomTest::SetUp();
        put_polygon(kPoly, {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}});
        put_ellipsoid(kShape, {1, 1, 0.5f}, {0, 1, 0}, {0, 0, 1}, 1, 1, 1);
    }
};

// The order is three edges, the plane, the foot in the triangle, then the corners. An edge hit
// gives 1, an untouched plane or a foot outside gives 0. The corners only choose between 4 (all
// inside) and 1, and the first one outside ends the questions: with corner 1 outside, two are
// asked.
TEST_F(EllipsoidTriangleTest, EdgesThenThePlaneThenTheCorners) {
    const struct {
        const char* what;
        std::vector<uint32_t> edges, plane, in_triangle, corners;
        uint32_t answer;
        size_t edges_asked, planes_asked, corners_asked;
    } cases[] = {
        {"edge 2 with a 4", {0, 4}, {1}, {1}, {1, 1, 1}, 1, 2, 0, 0},
        {"the plane untouched", {0, 0, 0}, {0}, {1}, {1, 1, 1}, 0, 3, 1, 0},
        {"the foot outside the triangle", {0, 0, 0}, {1}, {0}, {1, 1, 1}, 0, 3, 1, 0},
        {"every corner inside", {0, 0, 0}, {1}, {1}, {1, 1, 1}, 4, 3, 1, 3},
        {"corner 1 outside", {0, 0, 0}, {1}, {1}, {1, 0, 1}, 1, 3, 1, 2},
    };
    for (const auto& c : cases) {
        ScriptedCalls edges(gva::SegmentEllipsoidIntersect, 4, 2, 8, c.edges);
        ScriptedCalls planes(gva::PlaneTouchesEllipsoid, 4, 2, 8, c.plane);
        ScriptedCalls in_triangle(gva::PointInTriangle, 3, -1, 0, c.in_triangle);
        ScriptedCalls corners(gva::PointInEllipsoid, 2, -1, 0, c.corners);
        EXPECT_EQ(answer(gva::EllipsoidTouchesTriangle, {kPoly, kShape}), c.answer) << c.what;
        ASSERT_EQ(edges.count(), c.edges_asked) << c.what;
        ASSERT_EQ(planes.count(), c.planes_asked) << c.what;
        EXPECT_EQ(corners.count(), c.corners_asked) << c.what;
        for (unsigned k = 0; k < edges.count(); ++k) {
            EXPECT_EQ(edges.calls()[k].vec(0), (Vec3f{f(kPoly + 16 * k), f(kPoly + 16 * k + 4), 0})) << c.what;
            EXPECT_EQ(edges.calls()[k].args[3], kShape);
        }
        // When an edge has already decided, the plane was not asked and there is no call to
        // examine.
        if (!planes.count()) continue;
        // The normal (V1 - V0) x (V1 - V2) normalised, -z here; the point V2, the last edge's start.
        const ScriptedCalls::Call& plane = planes.calls()[0];
        expect_near(plane.vec(4), {0, 0, -1}, 1e-4f, c.what);
        EXPECT_EQ(plane.vec(0), (Vec3f{0, 3, 0})) << c.what;
        EXPECT_EQ(plane.args[3], kShape);
        if (in_triangle.count()) {
            // The point tested is the plane routine's second output, which holds the foot of the
            // ellipsoid's centre.
            EXPECT_EQ(in_triangle.calls()[0].args, (std::vector<uint32_t>{plane.args[1], kPoly, 0x3727C5AC}));
        }
        for (unsigned k = 0; k < corners.count(); ++k)
            EXPECT_EQ(corners.calls()[k].args, (std::vector<uint32_t>{kPoly + 16 * k, kShape})) << c.what;
    }
}

TEST_F(EllipsoidTriangleTest, EndToEnd) {
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        // The plane cuts this sphere in a circle of radius 0.866 round (1, 1). The two sides along
        // the axes are 1 away and are missed; the slanted side is 0.707 away and is cut.
        put_ellipsoid(kShape, {1, 1, 0.5f}, {0, 1, 0}, {0, 0, 1}, 1, 1, 1);
        EXPECT_EQ(answer(gva::EllipsoidTouchesTriangle, {kPoly, kShape}), 1u) << "cutting an edge";
        // The circle in the plane has radius 0.4, while the nearest side is 0.8 away, so the edges
        // miss and the face decides. The corners lie outside the sphere, hence 1 and not 4.
        put_ellipsoid(kShape, {0.8f, 0.8f, 0.3f}, {0, 1, 0}, {0, 0, 1}, 0.5f, 0.5f, 0.5f);
        EXPECT_EQ(answer(gva::EllipsoidTouchesTriangle, {kPoly, kShape}), 1u) << "through the face";
        // The sphere's lowest point is at z = 2, clear of the triangle's plane.
        put_ellipsoid(kShape, {1, 1, 3}, {0, 1, 0}, {0, 0, 1}, 1, 1, 1);
        EXPECT_EQ(answer(gva::EllipsoidTouchesTriangle, {kPoly, kShape}), 0u) << "above";
    }
}
}  // namespace
