/*
 * Checks four guest routines that place a 2D point against a quad or a triangle: two plain inside
 * tests and two that also accept points within a margin. A shared helper writes the point and
 * corners into guest memory, calls the routine under single and then double x87 precision, and
 * requires one answer from both. The shapes come in both windings, because the inside tests accept
 * either one while the quad margin test treats the interior of a reversed quad differently.
 */
#include <limits>
#include <vector>

#include "tests/title/math/geom_fixture.h"

GUEST_EXTERN(PointInQuad2D, 0x06BB93)
GUEST_EXTERN(PointInTriangle2D, 0x06BD25)
GUEST_EXTERN(PointNearQuad2D, 0x06C3BE)
GUEST_EXTERN(PointNearTriangle2D, 0x06C7E5)

namespace {
// Runs parallel to result[2] in run(): result[i] is the answer under kPrecisions[i], so adding a
// precision means widening that array and its loops too.
constexpr uint16_t kPrecisions[] = {kPcSingle, kPcDouble};
// Ordered comparisons with a NaN are false, so these cases show where a routine ends when no rule
// applies: 0 from the inside tests, 1 from the margin tests when the point holds a NaN.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct P2 {
    float x, y;
};

// Corners (clockwise for x right, y up) and their reverse.
const std::vector<P2> kSquare = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
// Reversing the list also renames the corners: b is (1, 1) here, not (0, 1), and the first edge
// runs from (1, 0) to (1, 1).
const std::vector<P2> kSquareReversed = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
// The long edge b-c lies on x + y = 1, so (0.5, 0.5) is on it and (0.6, 0.6) is beyond it.
const std::vector<P2> kTriangle = {{0, 0}, {0, 1}, {1, 0}};
const std::vector<P2> kTriangleReversed = {{1, 0}, {0, 1}, {0, 0}};

class FlatShapeTest : public GeomTest {
protected:
    static constexpr GuestVa kPoint = kRecA, kCorners = kRecB;

    // Writes p and the corners (as Vec2 records 16 bytes apart) and runs the routine with the
    // margin, when it takes one, after p; the stacks are checked under both precisions, which
    // must agree.
    static uint32_t run(GuestVa routine, P2 p, const std::vector<P2>& corners, const float* margin = nullptr) {
        storef32(kPoint, p.x);
        storef32(kPoint + 4, p.y);
        std::vector<uint32_t> args = {kPoint};
        // The margin travels as the raw bits of a float, and has to be pushed before the corner
        // addresses to land in second place.
        if (margin) args.push_back(f32_bits(*margin));
        for (unsigned k = 0; k < corners.size(); ++k) {
            storef32(kCorners + 16 * k, corners[k].x);
            storef32(kCorners + 16 * k + 4, corners[k].y);
            args.push_back(kCorners + 16 * k);
        }
        uint32_t result[2];
        for (unsigned i = 0; i < 2; ++i) {
            cpu.x87_control = kPrecisions[i];
            // An initializer list has its length fixed in the source, so each argument count is
            // spelled out: 4 is a triangle, 5 a quad or a triangle with margin, 6 a quad with
            // margin. The default reads six entries, so corners must hold three or four points.
            switch (args.size()) {
                case 4: result[i] = answer(routine, {args[0], args[1], args[2], args[3]}); break;
                case 5: result[i] = answer(routine, {args[0], args[1], args[2], args[3], args[4]}); break;
                default: result[i] = answer(routine, {args[0], args[1], args[2], args[3], args[4], args[5]}); break;
            }
        }
        // A mismatch is reported without stopping the test, and the double-precision answer still
        // goes back to the caller's own check.
        EXPECT_EQ(result[0], result[1]) << "the precisions disagree";
        return result[1];
    }
};

TEST_F(FlatShapeTest, PointInQuadAndTriangleTakeInsideAndBoundaryInEitherWinding) {
    // Lying on the line of an edge is not enough in general: (1, -0.5) is on the line of c-d, yet
    // edge d-a puts it outside and the answer is 0. The line of a-b is the exception shown further
    // down.
    const struct {
        const char* what;
        GuestVa routine;
        const std::vector<P2>* corners;
        P2 p;
        uint32_t answer;
    } cases[] = {
        {"inside", gva::PointInQuad2D, &kSquare, {0.5f, 0.5f}, 1},
        {"on edge c-d", gva::PointInQuad2D, &kSquare, {1.0f, 0.5f}, 1},
        {"outside", gva::PointInQuad2D, &kSquare, {1.5f, 0.5f}, 0},
        {"inside", gva::PointInQuad2D, &kSquareReversed, {0.5f, 0.5f}, 1},
        {"on edge", gva::PointInQuad2D, &kSquareReversed, {1.0f, 0.5f}, 1},
        {"outside", gva::PointInQuad2D, &kSquareReversed, {1.5f, 0.5f}, 0},
        {"below the last corner", gva::PointInQuad2D, &kSquare, {1.0f, -0.5f}, 0},
        {"inside", gva::PointInTriangle2D, &kTriangle, {0.25f, 0.25f}, 1},
        {"on the long edge", gva::PointInTriangle2D, &kTriangle, {0.5f, 0.5f}, 1},
        {"outside the long edge", gva::PointInTriangle2D, &kTriangle, {0.6f, 0.6f}, 0},
        {"outside", gva::PointInTriangle2D, &kTriangleReversed, {0.6f, 0.6f}, 0},
        {"inside", gva::PointInTriangle2D, &kTriangleReversed, {0.25f, 0.25f}, 1},
        {"left of edge a-b", gva::PointInTriangle2D, &kTriangle, {-0.1f, 0.5f}, 0},
        // On the line through the first two corners every product is zero: accepted however far.
        {"on line a-b far out", gva::PointInQuad2D, &kSquare, {0.0f, 5.0f}, 1},
        {"on line a-b far out", gva::PointInTriangle2D, &kTriangle, {0.0f, 5.0f}, 1},
        {"NaN", gva::PointInQuad2D, &kSquare, {kNaN, 0.5f}, 0},
        {"NaN", gva::PointInTriangle2D, &kTriangle, {0.5f, kNaN}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.routine, c.p, *c.corners), c.answer)
            << c.what << " (" << c.p.x << ", " << c.p.y << ") with " << c.corners->size() << " corners";
}

TEST_F(FlatShapeTest, ATriangleOfOnePointAcceptsEveryPoint) {
    // With zero-length edges every side value is zero whatever the point, so nothing can reject
    // it.
    const std::vector<P2> point = {{2, 3}, {2, 3}, {2, 3}};
    for (P2 p : {P2{2, 3}, P2{-100, 7}, P2{1e6f, -1e6f}}) EXPECT_EQ(run(gva::PointInTriangle2D, p, point), 1u);
}

// In the reversed quad b is (1, 1). With m = 0.25 the centre is at squared distance 0.25 + 0.25 =
// 0.5 and gets 0, while (0.9, 0.9) is at 0.02 and gets 1.
TEST_F(FlatShapeTest, PointNearQuadAndTriangleFollowTheRegionRules) {
    const struct {
        const char* what;
        GuestVa routine;
        const std::vector<P2>* corners;
        // The same m is held against two quantities: the side value beside an edge (the distance,
        // for these unit edges) and the squared distance past a corner. With 1.5625, (0.5, 2.5) is
        // 1.5 above b-c and passes, 2.6 gives 1.6 and fails; (-0.75, 2) is 0.5625 + 1 = 1.5625
        // from b, equal to m with no rounding. A NaN m fails both comparisons, but the answer
        // inside or on the boundary does not depend on it.
        float m;
        P2 p;
        uint32_t answer;
    } cases[] = {
        {"inside", gva::PointNearQuad2D, &kSquare, 1.5625f, {0.5f, 0.5f}, 1},
        {"band of b-c, s_bc = -1.5", gva::PointNearQuad2D, &kSquare, 1.5625f, {0.5f, 2.5f}, 1},
        {"band of b-c beyond m", gva::PointNearQuad2D, &kSquare, 1.5625f, {0.5f, 2.6f}, 0},
        {"band of a-b", gva::PointNearQuad2D, &kSquare, 1.5625f, {-1.5f, 0.5f}, 1},
        {"band of c-d", gva::PointNearQuad2D, &kSquare, 1.5625f, {2.6f, 0.5f}, 0},
        {"band of d-a", gva::PointNearQuad2D, &kSquare, 1.5625f, {0.5f, -1.5f}, 1},
        // |p - k|^2 = m exactly: only corner b is inclusive.
        {"corner b at m", gva::PointNearQuad2D, &kSquare, 1.5625f, {-0.75f, 2.0f}, 1},
        {"corner c at m", gva::PointNearQuad2D, &kSquare, 1.5625f, {1.75f, 2.0f}, 0},
        {"corner d at m", gva::PointNearQuad2D, &kSquare, 1.5625f, {1.75f, -1.0f}, 0},
        {"corner a at m", gva::PointNearQuad2D, &kSquare, 1.5625f, {-0.75f, -1.0f}, 0},
        {"corner c inside m", gva::PointNearQuad2D, &kSquare, 1.5625f, {1.7f, 1.9f}, 1},
        // No rule holds.
        {"NaN point", gva::PointNearQuad2D, &kSquare, 1.5625f, {kNaN, kNaN}, 1},
        {"infinite x", gva::PointNearQuad2D, &kSquare, 1.5625f, {kInf, 0.5f}, 1},
        // Counter-clockwise: the interior is all-negative and answered by corner b.
        {"ccw interior far from b", gva::PointNearQuad2D, &kSquareReversed, 0.25f, {0.5f, 0.5f}, 0},
        {"ccw interior near b", gva::PointNearQuad2D, &kSquareReversed, 0.25f, {0.9f, 0.9f}, 1},
        {"NaN margin inside", gva::PointNearQuad2D, &kSquare, kNaN, {0.5f, 0.5f}, 1},
        {"NaN margin on the boundary", gva::PointNearQuad2D, &kSquare, kNaN, {1.0f, 0.5f}, 1},
        {"NaN margin in a band", gva::PointNearQuad2D, &kSquare, kNaN, {0.5f, 1.01f}, 0},
        {"NaN margin at a corner", gva::PointNearQuad2D, &kSquare, kNaN, {-0.01f, 1.01f}, 0},
        {"m = 0 on edge a-b", gva::PointNearQuad2D, &kSquare, 0.0f, {0.0f, 0.5f}, 1},
        {"m = 0 just outside", gva::PointNearQuad2D, &kSquare, 0.0f, {-0.001f, 0.5f}, 0},
        {"inside", gva::PointNearTriangle2D, &kTriangle, 0.5f, {0.2f, 0.2f}, 1},
        {"band of a-b, s_ab = -m", gva::PointNearTriangle2D, &kTriangle, 0.5f, {-0.5f, 0.5f}, 1},
        {"band of a-b beyond m", gva::PointNearTriangle2D, &kTriangle, 0.5f, {-0.51f, 0.5f}, 0},
        {"band of c-a", gva::PointNearTriangle2D, &kTriangle, 0.5f, {0.5f, -0.4f}, 1},
        {"band of b-c", gva::PointNearTriangle2D, &kTriangle, 0.5f, {1.0f, 1.0f}, 0},
        {"band of b-c within", gva::PointNearTriangle2D, &kTriangle, 0.5f, {0.7f, 0.7f}, 1},
        // The triangle's corners are all strict.
        {"corner b at m", gva::PointNearTriangle2D, &kTriangle, 1.5625f, {-0.75f, 2.0f}, 0},
        {"corner b inside m", gva::PointNearTriangle2D, &kTriangle, 1.5625f, {-0.5f, 1.75f}, 1},
        {"corner c at m", gva::PointNearTriangle2D, &kTriangle, 1.5625f, {2.0f, -0.75f}, 0},
        {"corner c inside m", gva::PointNearTriangle2D, &kTriangle, 1.5625f, {1.75f, -0.5f}, 1},
        {"corner a at m", gva::PointNearTriangle2D, &kTriangle, 0.5f, {-0.5f, -0.5f}, 0},
        {"corner a inside m", gva::PointNearTriangle2D, &kTriangle, 0.5f, {-0.4f, -0.4f}, 1},
        {"NaN point", gva::PointNearTriangle2D, &kTriangle, 0.5f, {kNaN, 0.2f}, 1},
    };
    // The margin goes by address because run() takes a null pointer to mean that the routine has
    // no margin argument.
    for (const auto& c : cases)
        EXPECT_EQ(run(c.routine, c.p, *c.corners, &c.m), c.answer)
            << c.what << " (" << c.p.x << ", " << c.p.y << ") m " << c.m << " with " << c.corners->size()
            << " corners";
}
}  // namespace
