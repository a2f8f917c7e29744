/*
 * Checks guest routines that intersect segments, rays and unbounded lines, decide whether two
 * capsules touch, and drop a point onto a line. A test writes its records into guest memory, calls
 * a routine by address and compares the answer code and the out record with hand-worked values, or
 * with a second run that must agree. The capsule fixture builds on the crossing fixture, and both
 * reuse the same record slots, so records are rewritten before they are relied on. Hooks and fakes
 * stand at a leaf's address for as long as their scope lasts, which is why baseline runs come
 * before them. Most tests repeat under single and double x87 precision, because rounding can
 * decide an edge case.
 */
#include <random>
#include <utility>
#include <vector>

#include "tests/title/math/geom_fixture.h"
#include "title/math/geometry.h"
#include "title/math/math_names.h"

GUEST_EXTERN(LineLineIntersect, 0x03E9B8)
GUEST_EXTERN(LineProjectPoint, 0x06AF39)
GUEST_EXTERN(Mat4Determinant, 0x0525AE)
GUEST_EXTERN(Mat4Identity, 0x052D7B)
GUEST_EXTERN(PointNearRay, 0x0297A2)
GUEST_EXTERN(PointNearSegment, 0x02965E)
GUEST_EXTERN(ProjectPointOnLine, 0x0283E2)
GUEST_EXTERN(RayLineIntersect, 0x03C6BA)
GUEST_EXTERN(RayRayIntersect, 0x03D830)
GUEST_EXTERN(SegmentRayIntersect, 0x035DAA)
GUEST_EXTERN(SegmentSegmentIntersect, 0x03E3DD)
GUEST_EXTERN(SegmentSegmentIntersectCollinear, 0x036FE8)
GUEST_EXTERN(Vec3Add, 0x06E1C0)
GUEST_EXTERN(Vec3Cross, 0x06E2EE)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3Scale, 0x06E672)

namespace guest {
// Declared here so that a fake can forward to the real routine with pass_on.
void Mat4Determinant();
}

namespace {
constexpr uint16_t kPrecisions[] = {kPcSingle, kPcDouble};
// The bits of a quiet NaN. It equals no computed coordinate and, read as a float, fails every near
// comparison, so it must be compared as a word.
constexpr uint32_t kUntouched = 0x7FC0BEEFu;
// Address of the constant K that the capsule tests set; it is added to the reach when the axes are
// parallel.
constexpr GuestVa kParallelReach = 0x2311E4;

class CrossingTest : public GeomTest {
protected:
    static void mark(GuestVa va) {
        for (unsigned i = 0; i < 4; ++i) store32(va + 4 * i, kUntouched);
    }
    // Compares words, since a NaN is unequal to itself as a float. The fourth word is marked too
    // but is not part of this check.
    static bool untouched(GuestVa va) {
        return bits(va) == kUntouched && bits(va + 4) == kUntouched && bits(va + 8) == kUntouched;
    }
    // A component the routine never wrote still holds the NaN mark, and EXPECT_NEAR fails on it.
    static void expect_vec_near(GuestVa va, const Vec3f& v, float tol, const std::string& what) {
        for (unsigned i = 0; i < 3; ++i) EXPECT_NEAR(f(va + 4 * i), v[i], tol) << what << " component " << i;
    }
    // Runs (out, A, B) and checks the code and, when `written`, out near `out`, else untouched.
    static void run(GuestVa routine, uint32_t code, bool written, const Vec3f& out, const std::string& what) {
        // Calls in a row share this out record; without a new mark, the point left by the previous
        // routine could pass for this one's.
        mark(kRecOut);
        EXPECT_EQ(answer(routine, {kRecOut, kRecA, kRecB}), code) << what;
        if (written)
            expect_vec_near(kRecOut, out, 1e-4f, what);
        else
            EXPECT_TRUE(untouched(kRecOut)) << what;
    }
    // The two fields vary independently: skew paths give code 0 yet write a point, and collinear
    // overlap gives a non-zero code with no point.
    struct Outcome {
        uint32_t code;
        bool written;
    };
};

TEST_F(CrossingTest, SegmentAgainstRayAndSegment) {
    struct Case {
        const char* what;
        Vec3f a0, a1, b0, b1;
        Outcome ray, segment;
        // Compared only for an outcome with `written` set; the other rows leave it empty.
        Vec3f out;
    };
    // In the skew row B passes at z = 1, so the code is 0, but out still gets A's own point (1, 0,
    // 0). In the "before B" row B starts at y = 1 and would meet A at s = -1: the ray routine
    // leaves out alone, while the segment routine writes the point and still answers 0. For
    // collinear paths the segment routine answers 4 even when they are apart, and the ray routine
    // answers 1 or 0 by whether they meet.
    const Case cases[] = {
        {"meeting at A's start (t = 0)", {0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {1, true}, {1, true}, {0, 0, 0}},
        {"meeting at A's end (t = 1)", {0, 0, 0}, {1, 0, 0}, {1, -1, 0}, {1, 1, 0}, {1, true}, {1, true}, {1, 0, 0}},
        {"ray origin on A (s = 0)", {0, 0, 0}, {1, 0, 0}, {0.5f, 0, 0}, {0.5f, 1, 0}, {1, true}, {1, true},
         {0.5f, 0, 0}},
        {"skew", {0, 0, 0}, {2, 0, 0}, {1, -1, 1}, {1, 1, 1}, {0, true}, {0, true}, {1, 0, 0}},
        {"beyond A (t > 1)", {0, 0, 0}, {1, 0, 0}, {2, -1, 0}, {2, 1, 0}, {0, false}, {0, false}, {}},
        {"before B (s < 0)", {0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {1, 2, 0}, {0, false}, {0, true}, {1, 0, 0}},
        {"within 1e-5 past B's end", {0, 0, 0}, {2, 0, 0}, {1, -1, 0}, {1, -0.000005f, 0}, {1, true}, {1, true},
         {1, 0, 0}},
        {"nearly parallel, crossing at A0", {0, 0, 0}, {1, 0, 0}, {-1, -1e-3f, 0}, {1, 1e-3f, 0}, {1, true},
         {1, true}, {0, 0, 0}},
        {"collinear, apart", {0, 0, 0}, {1, 0, 0}, {5, 0, 0}, {6, 0, 0}, {0, false}, {4, false}, {}},
        {"collinear, A0 on the ray", {0, 0, 0}, {1, 0, 0}, {-5, 0, 0}, {-4, 0, 0}, {1, false}, {4, false}, {}},
        // A ray whose points coincide is near every point: A0 lies on it.
        {"zero-length B", {7, -2, 1}, {3, 9, 4}, {3, 3, 3}, {3, 3, 3}, {1, false}, {4, false}, {}},
        {"parallel lines apart", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, false}, {0, false}, {}},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            put_segment(kRecA, c.a0, c.a1);
            put_segment(kRecB, c.b0, c.b1);
            run(gva::SegmentRayIntersect, c.ray.code, c.ray.written, c.out, std::string("ray: ") + c.what);
            run(gva::SegmentSegmentIntersectCollinear, c.segment.code, c.segment.written, c.out,
                std::string("segment: ") + c.what);
        }
    }
}

TEST_F(CrossingTest, SegmentRayParallelPathStopsAtTheFirstEndOnTheOther) {
    put_segment(kRecA, {0, 0, 0}, {1, 0, 0});
    // The ray starts at x = -5 and runs towards A, so neither of B's points lies on A, but A's
    // start lies on the ray.
    put_segment(kRecB, {-5, 0, 0}, {-4, 0, 0});
    CallRecorder on_segment(gva::PointNearSegment, 3), on_ray(gva::PointNearRay, 3);
    EXPECT_EQ(answer(gva::SegmentRayIntersect, {kRecOut, kRecA, kRecB}), 1u);
    // Both of B's points are tried against A first and miss. The assertion stops the test before
    // calls that were not recorded are indexed.
    ASSERT_EQ(on_segment.count(), 2u);
    EXPECT_EQ(on_segment.calls()[0].args[0], kRecB);
    EXPECT_EQ(on_segment.calls()[1].args[0], kRecB + 16);
    // A's start is already on the ray, so its end, at kRecA + 16, is not tried.
    ASSERT_EQ(on_ray.count(), 1u);
    EXPECT_EQ(on_ray.calls()[0].args[0], kRecA);
}

TEST_F(CrossingTest, SegmentTestsReadTheStoredTButCompareWithZeroAsComputed) {
    // t = 3 * (1/3 as a single) = 1.00000003, which stores as 1: the end of A is met.
    cpu.x87_control = kPcDouble;
    // dA = (1, 1, 0) and dB = (0, 1, 1) give the cross product (1, -1, 1), whose squared length is
    // the 3 above. Single precision would round the product to 1 at once and hide the difference
    // between the computed and the stored t.
    put_segment(kRecA, {0, 0, 0}, {1, 1, 0});
    put_segment(kRecB, {1, 0.5f, -0.5f}, {1, 1.5f, 0.5f});
    run(gva::SegmentRayIntersect, 1, true, {1, 1, 0}, "t rounding to one");
    run(gva::SegmentSegmentIntersectCollinear, 1, true, {1, 1, 0}, "t rounding to one");

    // The determinants as the fake gives them: the least single, -2^-149, over 16 is below zero
    // as computed, though it stores as -0 (d1 itself is stored first, and stores exactly). For t
    // that ends both; for s only the ray's test.
    put_segment(kRecA, {0, 0, 0}, {2, 0, 0});
    // B starts on A's middle. The cross product is (0, 0, 4) with squared length 16, so a
    // determinant of 8 means a parameter of 0.5 and the point (1, 0, 0).
    put_segment(kRecB, {1, 0, 0}, {1, 2, 0});
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        std::vector<std::vector<uint32_t>> rows;
        std::vector<double> dets;
        // Stands in for the determinant: the matrix pointer lies above the return address, at esp
        // + 4, and the result goes on the x87 stack. The number of rows seen so far picks the
        // value to return, so rows must be cleared before each run; a third call would make at()
        // throw.
        ScopedFake det(gva::Mat4Determinant, [&] {
            rows.push_back(words(load32(cpu.esp + 4), 16));
            fld(dets.at(rows.size() - 1));
            ret();
        });
        dets = {-0x1p-149, 8};
        run(gva::SegmentRayIntersect, 0, false, {}, "t below zero unrounded");
        // A negative t ends the routine before it asks for the determinant of s.
        EXPECT_EQ(rows.size(), 1u);
        rows.clear();
        run(gva::SegmentSegmentIntersectCollinear, 0, false, {}, "t below zero unrounded");
        rows.clear();
        dets = {8, -0x1p-149};
        run(gva::SegmentRayIntersect, 0, false, {}, "s below zero unrounded");
        // Cleared once more so that the rows checked below are those of the segment run alone.
        rows.clear();
        run(gva::SegmentSegmentIntersectCollinear, 1, true, {1, 0, 0}, "s unbounded");
        // The rows: B0 - A0, dB, c = (0, 0, 4), then dA in row 1; identity's fourth column and row.
        ASSERT_EQ(rows.size(), 2u);
        // The diagonal 1, 2, 4, 1 has determinant 8, the value the fake returns for t.
        const std::vector<uint32_t> first = {fw(1), 0, 0, 0, 0, fw(2), 0, 0, 0, 0, fw(4), 0, 0, 0, 0, fw(1)};
        std::vector<uint32_t> second = first;
        // With dA = (2, 0, 0) in row 1, the first two rows are parallel and the true determinant
        // is 0, which fits B starting on A (s = 0).
        second[4] = fw(2);
        second[5] = 0;
        EXPECT_EQ(rows[0], first);
        EXPECT_EQ(rows[1], second);
    }
}

TEST_F(CrossingTest, TwoPathsOfOneBody) {
    struct Case {
        const char* what;
        Vec3f a0, a1, b0, b1;
        // The four routines get the same records and differ in where each path may end.
        Outcome ray_line, ray_ray, segment, line;
        Vec3f out;
    };
    // Behind A's start the lines meet at t = -1, which only the line routine accepts. Beyond B's
    // end s = 2, which the rays and lines accept and the segments refuse. For parallel paths 1e-3
    // apart, the ray-line routine still answers 4 where the other three answer 0.
    const Case cases[] = {
        {"crossing", {0, 0, 0}, {2, 0, 0}, {1, -1, 0}, {1, 1, 0}, {1, true}, {1, true}, {1, true}, {1, true},
         {1, 0, 0}},
        {"skew", {0, 0, 0}, {2, 0, 0}, {1, -1, 1}, {1, 1, 1}, {0, true}, {0, true}, {0, true}, {0, true},
         {1, 0, 0}},
        {"behind A's start", {0, 0, 0}, {1, 0, 0}, {-1, -1, 0}, {-1, 1, 0}, {0, false}, {0, false}, {0, false},
         {1, true}, {-1, 0, 0}},
        {"at A's end and B's start", {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, true}, {1, true}, {1, true},
         {1, true}, {1, 0, 0}},
        {"beyond B's end", {0, 0, 0}, {2, 0, 0}, {1, -2, 0}, {1, -1, 0}, {1, true}, {1, true}, {0, false},
         {1, true}, {1, 0, 0}},
        {"rays of one line facing", {0, 0, 0}, {1, 0, 0}, {5, 0, 0}, {4, 0, 0}, {4, false}, {4, false},
         {0, false}, {4, false}, {}},
        {"A's far end within 1e-5 of B", {0, 0, 0}, {1, 0, 0}, {1.000005f, 0, 0}, {3, 0, 0}, {4, false},
         {4, false}, {4, false}, {4, false}, {}},
        {"rays of one line pointing apart", {0, 0, 0}, {-1, 0, 0}, {1, 0, 0}, {2, 0, 0}, {4, false}, {0, false},
         {0, false}, {4, false}, {}},
        {"parallel 1e-3 apart", {0, 0, 0}, {1, 0, 0}, {0, 1e-3f, 0}, {1, 1e-3f, 0}, {4, false}, {0, false},
         {0, false}, {0, false}, {}},
        {"zero-length B", {0, 0, 0}, {1, 0, 0}, {3, 3, 3}, {3, 3, 3}, {4, false}, {4, false}, {4, false},
         {4, false}, {}},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            put_segment(kRecA, c.a0, c.a1);
            put_segment(kRecB, c.b0, c.b1);
            run(gva::RayLineIntersect, c.ray_line.code, c.ray_line.written, c.out, std::string("ray-line: ") + c.what);
            run(gva::RayRayIntersect, c.ray_ray.code, c.ray_ray.written, c.out, std::string("ray-ray: ") + c.what);
            run(gva::SegmentSegmentIntersect, c.segment.code, c.segment.written, c.out,
                std::string("segment: ") + c.what);
            run(gva::LineLineIntersect, c.line.code, c.line.written, c.out, std::string("line: ") + c.what);
        }
    }
}

class CapsulePairTest : public CrossingTest {
protected:
    // A is fixed along x from 0 to 10 and both capsules get radius r, so they reach 2 r together.
    // Both records are written anew, so a call does not depend on the one before.
    uint32_t touch(const Vec3f& a2, const Vec3f& b2, float r) {
        put_capsule(kRecA, {0, 0, 0}, {10, 0, 0}, r);
        put_capsule(kRecB, a2, b2, r);
        return answer(gva::CapsulesTouch, {kRecA, kRecB});
    }
};

TEST_F(CapsulePairTest, ClosestPointsAndParallelEnds) {
    struct Case {
        const char* what;
        Vec3f a2, b2;
        float r, k;
        uint32_t expected;
    };
    // Crossing at height 2, a reach of 2.02 touches and 1.98 does not. Past A's end the gap is 12
    // - 10 = 2, so 1.8 misses and 2.2 touches. Collinear with r = 0 and K = 0 gives 0: a distance
    // equal to the reach is not a touch. In the last pair 73 = 8 * 8 + 3 * 3 is the squared
    // distance between opposite ends; a reach of 8.6 squares to 73.96 and touches, 3.5 does not.
    const Case cases[] = {
        {"crossing above, e2 = 4", {5, -5, 2}, {5, 5, 2}, 1.01f, 1e-6f, 1},
        {"crossing above, e2 = 4", {5, -5, 2}, {5, 5, 2}, 0.99f, 1e-6f, 0},
        {"s clamped to 1", {12, -5, 0}, {12, 5, 0}, 0.9f, 1e-6f, 0},
        {"s clamped to 1", {12, -5, 0}, {12, 5, 0}, 1.1f, 1e-6f, 1},
        {"parallel, A1 beside c2", {-2, 1, 0}, {4, 1, 0}, 0.5f, 1e-6f, 1},
        // h comes through the fast inverse square root: about 1, so K decides either way.
        {"parallel, A1 beside c2", {-2, 1, 0}, {4, 1, 0}, 0.5f, -1e-3f, 0},
        {"parallel, A1 beside c2", {-2, 1, 0}, {4, 1, 0}, 0.45f, 0.2f, 1},
        {"collinear, B1 on c2", {5, 0, 0}, {15, 0, 0}, 0, 1e-6f, 1},
        {"collinear, B1 on c2", {5, 0, 0}, {15, 0, 0}, 0, 0, 0},
        {"parallel, c2 beside the middle: e2 = 73", {2, 3, 0}, {8, 3, 0}, 1.75f, 1e-6f, 0},
        {"parallel, c2 beside the middle: e2 = 73", {2, 3, 0}, {8, 3, 0}, 4.3f, 1e-6f, 1},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            // Set for every case, because the case before may have left another K.
            set_k(kParallelReach, c.k);
            EXPECT_EQ(touch(c.a2, c.b2, c.r), c.expected) << c.what << " r " << c.r << " K " << c.k;
        }
    }
}

// The leaves of the axes and the crossing answer run in place while the table holds them all; a
// hook at any one of them is still called and the answers stay (Vec3Copy, also the cross
// product's aliased copy, by the parallel axes' copies).
TEST_F(CapsulePairTest, ReachesEachLeafAtItsAddress) {
    struct Case {
        Vec3f a2, b2;
        float r;
    };
    // In the fourth case B lies at x = -5, so the nearest point of A is its start; the third does
    // the same for A's end.
    const Case cases[] = {{{5, -5, 2}, {5, 5, 2}, 1.01f},
                          {{5, -5, 2}, {5, 5, 2}, 0.99f},
                          {{12, -5, 0}, {12, 5, 0}, 1.1f},
                          {{-5, -5, -1}, {-5, 5, -1}, 5.2f},
                          {{-2, 1, 0}, {4, 1, 0}, 0.5f}};
    constexpr unsigned kCases = sizeof cases / sizeof cases[0];
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        uint32_t alone[kCases];
        // Taken before any recorder exists, as the answers to hold the hooked runs to.
        for (unsigned i = 0; i < kCases; ++i) alone[i] = touch(cases[i].a2, cases[i].b2, cases[i].r);
        for (const GuestVa leaf : {gva::Vec3Sub, gva::Vec3Cross, gva::Vec3Dot, gva::Mat4Identity, gva::Mat4Determinant,
                                   gva::Vec3Scale, gva::Vec3Add, gva::Vec3Copy}) {
            CallRecorder spy(leaf, 1);
            for (unsigned i = 0; i < kCases; ++i)
                EXPECT_EQ(touch(cases[i].a2, cases[i].b2, cases[i].r), alone[i]) << std::hex << leaf << " " << i;
            size_t from_it = 0;
            // Leaves can call one another, so only calls that return into CapsulesTouch count. The
            // sum runs over all cases, since a single case need not reach every leaf.
            for (const CallRecorder::Call& c : spy.calls()) from_it += c.return_va == gva::CapsulesTouch;
            EXPECT_GT(from_it, 0u) << std::hex << leaf;
        }
    }
}

// The words the test and its leaves leave below the caller's stack (the frames, the locals, the
// matrix, the minors) and the registers are the guest's whether the leaves run in place or
// Mat4Determinant is called through the table, under either precision: crossing axes with each
// parameter inside, below 0 and above 1, and parallel ones.
TEST_F(CapsulePairTest, LeavesTheGuestsFramesBelowTheStack) {
    constexpr unsigned kWords = 73;  // call_guest's three words, then the 280 bytes of frames
    // The second pair crosses inside both axes; B at x = -3 and x = 12 puts A's parameter below 0
    // and above 1. B from y = 2 to 8 meets y = 0 at -2/6, and from -8 to -2 at 8/6, so B's
    // parameter leaves its range on either side too.
    const std::pair<Vec3f, Vec3f> axes[] = {{{5, -5, 2}, {5, 5, 2}},      {{3, -4, 1.5f}, {7, 6, -2}},
                                            {{-3, -5, 0}, {-3, 5, 0.5f}}, {{12, -5, 0}, {12, 5, 0}},
                                            {{5, 2, 1}, {5, 8, 1}},       {{5, -8, 1}, {5, -2, 1}},
                                            {{-2, 1, 0}, {4, 1, 0}}};
    auto frames_after_call = [&](const std::pair<Vec3f, Vec3f>& c2) {
        // Filled before the call, so a word that one run writes and the other leaves alone shows
        // up as a difference.
        for (unsigned i = 0; i < kWords; ++i) store32(cpu.esp - 4 * (i + 1), kUntouched);
        // A braced list is evaluated from left to right, so touch has run before ecx and edx are
        // read.
        std::vector<uint32_t> words{touch(c2.first, c2.second, 1.5f), cpu.ecx, cpu.edx};
        for (unsigned i = 0; i < kWords; ++i) words.push_back(bits(cpu.esp - 4 * (i + 1)));
        return words;
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const auto& c2 : axes) {
            // Must come before the fake, which lasts to the end of this iteration.
            const std::vector<uint32_t> in_place = frames_after_call(c2);
            // The fake only forwards to the real routine, so a difference can come only from the
            // way the call is made.
            ScopedFake det(gva::Mat4Determinant, [] { pass_on(guest::Mat4Determinant); });
            EXPECT_EQ(frames_after_call(c2), in_place) << pc << " " << c2.first[0] << " " << c2.first[1];
        }
    }
}

// A stack whose frames would wrap below address 0, or a capsule that wraps at 4 GB (its end at
// address 0), gives the same answers.
TEST_F(CapsulePairTest, FramesOrCapsulesThatWrap) {
    const std::pair<Vec3f, Vec3f> axes[] = {{{5, -5, 2}, {5, 5, 2}}, {{12, -5, 0}, {12, 5, 0}}};
    const uint32_t esp = cpu.esp;
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const auto& c2 : axes) {
            // Both axis pairs leave a gap of 2, so reaches of 1.8 and 2.2 cover both answers.
            for (const float r : {0.9f, 1.1f}) {
                cpu.esp = esp;
                const uint32_t alone = touch(c2.first, c2.second, r);
                // 0x100 leaves 256 bytes below the stack, less than the 292 that the call and its
                // frames take.
                cpu.esp = 0x100;
                EXPECT_EQ(touch(c2.first, c2.second, r), alone) << pc << " " << r;
                // Put back so that in the next check only the capsule wraps, and so that the test
                // ends with the fixture's stack.
                cpu.esp = esp;
                // The first point fills the last 16 bytes of the address space, and the second
                // lands at address 0.
                constexpr GuestVa kWrapped = 0xFFFFFFF0u;
                put_capsule(kRecA, {0, 0, 0}, {10, 0, 0}, r);
                put_capsule(kWrapped, c2.first, c2.second, r);
                EXPECT_EQ(answer(gva::CapsulesTouch, {kRecA, kWrapped}), alone) << pc << " " << r;
            }
        }
    }
}

TEST_F(CrossingTest, ProjectPointOnLineIsLineProjectPoint) {
    put_segment(kRecB, {0, 0, 0}, {10, 0, 0});
    put_point(kRecA, {3, 4, 0});
    EXPECT_NEAR(call_guest_f(gva::ProjectPointOnLine, {kRecOut, kRecA, kRecB, tol(0.001f)}), 4.0, 1e-3);
    expect_vec_near(kRecOut, {3, 0, 0}, 1e-4f, "foot");
    // A point on the line comes back word for word with distance 0, rather than as a recomputed
    // foot.
    put_point(kRecA, {5, 0, 0});
    EXPECT_EQ(call_guest_f(gva::ProjectPointOnLine, {kRecOut, kRecA, kRecB, tol(0.001f)}), 0.0);
    EXPECT_EQ(words(kRecOut, 3), words(kRecA, 3));

    // The fixed seed repeats the same points from run to run, so the index printed with a failure
    // finds its case again. The generator is not reseeded for the second precision, which gets new
    // points.
    std::mt19937 gen(166);
    std::uniform_real_distribution<float> coord(-10, 10);
    const float tols[] = {0, 1e-3f, 0.5f};
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (int i = 0; i < 2000; ++i) {
            put_segment(kRecB, {coord(gen), coord(gen), coord(gen)},
                        i % 50 == 0 ? Vec3f{1, 2, 3} : Vec3f{coord(gen), coord(gen), coord(gen)});
            // Every 50th case puts both points at (1, 2, 3), a line of zero length. As 50 is no
            // multiple of 3, these cases meet all three tolerances: i = 0, 50 and 100 pick entries
            // 0, 2 and 1.
            if (i % 50 == 0) put_point(kRecB, {1, 2, 3});
            put_point(kRecA, {coord(gen), coord(gen), coord(gen)});
            const uint32_t t = tol(tols[i % 3]);
            const double mine = call_guest_f(gva::ProjectPointOnLine, {kRecOut, kRecA, kRecB, t});
            // Kept before the reference runs, which writes to a record of its own.
            const std::vector<uint32_t> out = words(kRecOut, 3);
            const double reference = call_guest_f(gva::LineProjectPoint, {kRecOut2, kRecA, kRecB, t});
            // Compared as bits, so that even 0 and -0 count as different.
            ASSERT_EQ(f32_bits(static_cast<float>(mine)), f32_bits(static_cast<float>(reference))) << i;
            ASSERT_EQ(out, words(kRecOut2, 3)) << i;
        }
    }
}
}  // namespace
