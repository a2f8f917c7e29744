// The line clipping stage under both kinds of view: which lines stay, go or are cut, where the
// survivors' pairs go, how the new vertices are projected and coloured, and how the arrays grow.
// The real clip pass and plane routines do the cutting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/title/engine/stages/clip_stage_fixture.h"

GUEST_EXTERN(EngLineClipPerspective, 0x1C7AC0)
GUEST_EXTERN(EngLineClipParallel, 0x1C845F)
GUEST_EXTERN(EngLineTransformNodeBody, 0x1C8DDE)

using namespace stage_test;
using namespace clip_test;

namespace {
using Pair = std::vector<uint16_t>;
inline constexpr GuestVa kPlanes = 0x240D50;
// Inside a parallel volume; a perspective batch scales x and y by z.
const Vtx kIn[2] = {{0.25f, 0.25f, 5, 0xFF000011}, {0.75f, 0.75f, 5, 0xFF000022}};
const Vtx kLeft[2] = {{-0.5f, 0.5f, 5, 0xFF000033}, {-0.25f, 0.25f, 6, 0xFF000044}};
}  // namespace

class LineClipTest : public ClipStageTest {
protected:
    void SetUp() override {
        ClipStageTest::SetUp();
        const GuestVa planes[12] = {0x1CB9DA, 0x1CBC2C, 0x1CBE7E, 0x1CC085, 0x1CC2A1, 0x1CC453,
                                    0x1CC61D, 0x1CC86F, 0x1CCAC1, 0x1CCCC8, 0x1CCED5, 0x1CD087};
        for (uint32_t k = 0; k < 12; ++k) store32(kPlanes + 4 * k, planes[k]);
    }

    // The batch: vertices (x and y scaled by z for a perspective view), their codes, the lines.
    void lines(std::vector<Vtx> vs, const std::vector<Pair>& ls, bool perspective = false) {
        if (perspective)
            for (Vtx& v : vs) v.x *= v.z, v.y *= v.z;
        batch(vs, {}, perspective);
        for (uint32_t l = 0; l < ls.size(); ++l) {
            store16(kIndices + 4 * l, ls[l][0]);
            store16(kIndices + 4 * l + 2, ls[l][1]);
        }
        array(2, kIndices, 2, 2 * static_cast<uint32_t>(ls.size()), kCapacity);
        store32(kBatch + 172, static_cast<uint32_t>(ls.size()));
    }
    uint32_t clip_lines(bool perspective = false) {
        store32(kPipeline + 16, 2);
        exits.clear();
        run.clear();
        return call_guest(perspective ? gva::EngLineClipPerspective : gva::EngLineClipParallel, {kStage, kSet});
    }
    static std::vector<Pair> pairs() {
        std::vector<Pair> out;
        const GuestVa data = load32(rec(2) + 4);
        for (uint32_t l = 0; l < load32(rec(2) + 16) / 2; ++l) out.push_back({load16(data + 4 * l), load16(data + 4 * l + 2)});
        return out;
    }
    static uint32_t line_count() { return load32(kBatch + 172); }
    static uint32_t used(uint32_t slot) { return load32(rec(slot) + 16); }
};

TEST_F(LineClipTest, ABatchThatNeedsNoClippingIsPassedOnUntouched) {
    for (uint32_t count : {2u, 0u}) {
        SCOPED_TRACE(count);
        lines({kLeft[0], kIn[1], kLeft[1], kIn[0]}, {{0, 1}, {2, 3}});
        store32(kBatch + 172, count);
        store32(kBatch + 180, 0);
        EXPECT_EQ(clip_lines(), 1u);
        EXPECT_EQ(line_count(), count);
        EXPECT_EQ(vertex_count(), 4u);
        EXPECT_EQ(pairs(), (std::vector<Pair>{{0, 1}, {2, 3}}));
        EXPECT_EQ(used(0), 4u);
        EXPECT_EQ(exits, std::vector<uint32_t>{count != 0 ? 0u : 1u});
    }
}

// Lines 0 and 2 lie left of the view: line 2 fills line 0's place and goes as well, then the
// inside line 1 fills it and stays; nothing is added.
TEST_F(LineClipTest, LinesBeyondOnePlaneGoAndTheLastLineTakesTheirPlace) {
    for (bool perspective : {false, true}) {
        SCOPED_TRACE(perspective);
        lines({kLeft[0], kLeft[1], kIn[0], kIn[1], kLeft[1], kLeft[0]}, {{0, 1}, {2, 3}, {4, 5}}, perspective);
        EXPECT_EQ(clip_lines(perspective), 1u);
        EXPECT_EQ(pairs(), (std::vector<Pair>{{2, 3}}));
        EXPECT_EQ(line_count(), 1u);
        EXPECT_EQ(vertex_count(), 6u);
        EXPECT_EQ(used(1), 6u);
        EXPECT_EQ(exits, std::vector<uint32_t>{0});

        lines({kLeft[0], kLeft[1], {1.5f, 0.5f, 5}, {2.5f, 0.5f, 7}}, {{0, 1}, {3, 2}}, perspective);
        EXPECT_EQ(clip_lines(perspective), 1u);
        EXPECT_EQ(line_count(), 0u);
        EXPECT_TRUE(pairs().empty());
        EXPECT_EQ(exits, std::vector<uint32_t>{1}) << "all lines dropped";
    }
}

// The new vertex lies on x = 0 and maps to the origin column exactly; the pair holds the inside
// end point and the new vertex.
TEST_F(LineClipTest, ALeftCrossingAddsOneVertexOnTheOriginColumn) {
    for (bool perspective : {false, true}) {
        SCOPED_TRACE(perspective);
        lines({kIn[0], kLeft[0], kIn[1]}, {{0, 2}, {1, 2}}, perspective);
        EXPECT_EQ(clip_lines(perspective), 1u);
        EXPECT_EQ(pairs(), (std::vector<Pair>{{0, 2}, {2, 3}}));
        EXPECT_EQ(vertex_count(), 4u);
        EXPECT_EQ(used(0), 4u);
        EXPECT_EQ(used(1), 4u);
        EXPECT_EQ(load8(view_vertex(3) + 12), 1u);
        EXPECT_EQ(f32(screen_vertex(3)), 10.0f);
        EXPECT_NE(f32(screen_vertex(3) + 4), 20.0f) << "y from the formula";
        EXPECT_EQ(load32(screen_vertex(3) + 20), load32(view_vertex(3) + 32));
        EXPECT_EQ(load32(screen_vertex(3) + 24), load32(view_vertex(3) + 36));
        EXPECT_EQ(f32(screen_vertex(2)), -1.0f) << "the inside end point is not projected again";
    }
}

// In front of near to beyond far, inside the other planes: two new vertices at exactly the two
// plane depths; the perspective near one has reciprocal w 1 / near.
TEST_F(LineClipTest, NearToFarAddsTwoVerticesAtThePlaneDepths) {
    for (bool perspective : {false, true}) {
        SCOPED_TRACE(perspective);
        lines({{0.5f, 0.5f, 0.25f, 0xFF0000AA}, {0.5f, 0.5f, 20, 0xFF0000BB}}, {{0, 1}}, perspective);
        EXPECT_EQ(clip_lines(perspective), 1u);
        EXPECT_EQ(pairs(), (std::vector<Pair>{{2, 3}}));
        EXPECT_EQ(vertex_count(), 4u);
        EXPECT_EQ(load8(view_vertex(2) + 12), 16u);
        EXPECT_EQ(load8(view_vertex(3) + 12), 32u);
        EXPECT_EQ(f32(screen_vertex(2) + 8), kNearDepth);
        EXPECT_EQ(f32(screen_vertex(3) + 8), kFarDepth);
        EXPECT_EQ(f32(screen_vertex(2) + 12), perspective ? 2.0f : 1.0f);
        EXPECT_EQ(f32(screen_vertex(3) + 12), perspective ? 0.1f : 1.0f);
        EXPECT_EQ(load32(screen_vertex(2) + 16), 0xFF0000AAu) << "flat: the first end point's colour";
    }
}

// One end above, one left, the line passing outside the corner: the y pass adds a vertex left
// of the view, the x pass leaves nothing; the vertex is given back.
TEST_F(LineClipTest, ACornerMissIsDroppedWithTheVerticesMadeForIt) {
    for (bool perspective : {false, true}) {
        SCOPED_TRACE(perspective);
        lines({{0.2f, -0.5f, 5}, {-0.5f, 0.2f, 5}, kIn[0], kIn[1]}, {{0, 1}, {2, 3}}, perspective);
        EXPECT_EQ(clip_lines(perspective), 1u);
        EXPECT_EQ(pairs(), (std::vector<Pair>{{2, 3}}));
        EXPECT_EQ(vertex_count(), 4u);
        EXPECT_EQ(used(0), 4u);
        EXPECT_EQ(used(1), 4u);
    }
}

// Vertex 0 lies left, vertex 1 inside; the new vertex is 2.
TEST_F(LineClipTest, FlatShadingDrawsTheLineInItsFirstEndPointsColour) {
    const struct {
        uint32_t shade;
        Pair line, want;
        uint32_t colour1;
    } cases[] = {
        {0, {1, 0}, {1, 2}, 0xFF000022},  // turned to start at the first end point
        {1, {1, 0}, {1, 2}, 0xFF000022},
        {2, {1, 0}, {2, 1}, 0xFF000022},  // smooth: as the pass left it
        {0, {0, 1}, {1, 2}, 0xFF000033},  // first end point gone: its colour moves to the pair's first
        {1, {0, 1}, {1, 2}, 0xFF000033},
        {2, {0, 1}, {1, 2}, 0xFF000022},
        {3, {0, 1}, {1, 2}, 0xFF000022},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shade);
        SCOPED_TRACE(c.line[0]);
        lines({kLeft[0], kIn[1]}, {c.line});
        store32(kState + 4, c.shade);
        EXPECT_EQ(clip_lines(), 1u);
        EXPECT_EQ(pairs(), std::vector<Pair>{c.want});
        EXPECT_EQ(load32(screen_vertex(1) + 16), c.colour1);
    }
    // Without a block of its own the batch takes the module's default.
    store32(kDefaultRenderState + 4, 2);
    lines({kLeft[0], kIn[1]}, {{0, 1}});
    slot(4, -1);
    clip_lines();
    EXPECT_EQ(load32(screen_vertex(1) + 16), 0xFF000022u);
}

// The projection of the new vertices, x87 results rounded as the precision control asks and
// every float store rounded once. A vertex on the left edge that keeps the top bit of its
// outside end point is not on the top edge: its y comes from the formula.
TEST_F(LineClipTest, NewVerticesProjectBitForBitUnderBothPrecisions) {
    std::vector<uint32_t> results[2];
    for (int single = 0; single < 2; ++single) {
        SCOPED_TRACE(single);
        auto r = [single](double v) { return single ? static_cast<double>(static_cast<float>(v)) : v; };
        cpu.x87_control = single ? 0x007F : 0x027F;
        for (bool perspective : {false, true}) {
            SCOPED_TRACE(perspective);
            lines({{-0.37f, 0.61f, 3.3f}, {0.9f, 0.43f, 2.7f}, {-0.6f, -0.2f, 5}, {0.4f, 0.3f, 5}}, {{0, 1}, {2, 3}},
                  perspective);
            ASSERT_EQ(load8(view_vertex(2) + 12), 5u);
            EXPECT_EQ(clip_lines(perspective), 1u);
            ASSERT_EQ(vertex_count(), 7u);
            for (uint32_t n : {4u, 6u}) {
                SCOPED_TRACE(n);
                const GuestVa v = view_vertex(n), s = screen_vertex(n);
                ASSERT_EQ(load8(v + 12), n == 4 ? 1u : 5u);
                const double y = f32(v + 4), z = f32(v + 8);
                const float w = perspective ? static_cast<float>(r(1.0 / z)) : 1.0f;
                const float want_y = static_cast<float>(perspective ? r(r(r(480.0 * y) * w) + 20.0) : r(r(y * 480.0) + 20.0));
                const float want_z = static_cast<float>(r(r((perspective ? w : z) * 0.5) + 0.25));
                EXPECT_EQ(bits(f32(s)), bits(10.0f));
                EXPECT_EQ(bits(f32(s + 4)), bits(want_y));
                EXPECT_EQ(bits(f32(s + 8)), bits(want_z));
                EXPECT_EQ(bits(f32(s + 12)), bits(w));
                for (uint32_t k = 4; k < 16; k += 4) results[single].push_back(load32(s + k));
            }
        }
    }
    EXPECT_NE(results[0], results[1]) << "the vertices must show the difference between the precisions";
}

// The vertex arrays grow when fewer than 12 free elements remain, by the lines still to do
// plus 12, before the line is cut.
TEST_F(LineClipTest, ArraysGrowByTheLinesLeftPlusTheMargin) {
    MovingResize resize;
    lines({kLeft[0], kIn[1], kIn[0], kIn[1]}, {{2, 3}, {0, 1}, {3, 2}});
    store32(rec(0) + 12, 15);
    store32(rec(1) + 12, 16);
    EXPECT_EQ(clip_lines(), 1u);
    EXPECT_EQ(resize.log, (std::vector<std::string>{"0:29"}));
    EXPECT_EQ(pairs(), (std::vector<Pair>{{2, 3}, {1, 4}, {3, 2}}));
    EXPECT_EQ(load8(load32(rec(0) + 4) + 40 * 4 + 12), 1u) << "the new vertex went to the new storage";
    EXPECT_EQ(vertex_count(), 5u);
}

// The first crossing line fits; the second needs room the arena cannot give. The set is
// released, the run stops, the counts stay, the first line keeps its new pair.
TEST_F(LineClipTest, AFailedGrowthReleasesTheSetAndStopsTheRun) {
    for (bool zero_result : {true, false}) {
        SCOPED_TRACE(zero_result);
        FailingResize resize{zero_result};
        lines({kLeft[0], kIn[1], kLeft[1], kIn[0]}, {{1, 0}, {2, 3}});
        store32(rec(1) + 12, 16);
        EXPECT_EQ(clip_lines(), 0u);
        EXPECT_EQ(run, std::vector<std::string>{"free"});
        EXPECT_EQ(set_state(), 1);
        EXPECT_EQ(line_count(), 2u);
        EXPECT_EQ(vertex_count(), 4u);
        EXPECT_EQ(load16(kIndices), 1u);
        EXPECT_EQ(load16(kIndices + 2), 4u);
    }
}

TEST_F(LineClipTest, WithoutItsArraysTheStageDoesNothingOrStops) {
    lines({kLeft[0], kIn[1]}, {{0, 1}});
    expect_idle_without_arrays(gva::EngLineClipParallel);
    expect_idle_without_arrays(gva::EngLineClipPerspective);
    EXPECT_EQ(vertex_count(), 2u);
    // An array that cannot take storage of its own stops the run.
    ScopedFake open{0x1B63D7, [] {
                        answer_eax(stack_arg32(1) == 1 ? 0 : rec(stack_arg32(1)));
                        ret();
                    }};
    EXPECT_EQ(clip_lines(), 0u);
    EXPECT_EQ(run, std::vector<std::string>{"free"});
    EXPECT_EQ(vertex_count(), 2u);
}

// The whole path: the line transform stage takes the view's parameters and the routine of its
// projection from the title's table, and the new vertex lands on the surface's x offset.
TEST_F(LineClipTest, TheLineTransformStageRunsTheClipOfTheViewsProjection) {
    store32(0x3354B8, gva::EngLineClipParallel);
    store32(0x3354BC, gva::EngLineClipPerspective);
    store16(kSurface + 28, static_cast<uint16_t>(-8));
    for (int32_t projection : {1, 2}) {
        SCOPED_TRACE(projection);
        view(projection, 0.5f, 10.0f, 0.5f, 0.25f);
        lines({kLeft[0], kIn[1]}, {{0, 1}}, projection == 1);
        store32(kPipeline + 16, 3);
        exits.clear();
        EXPECT_EQ(call_guest(gva::EngLineTransformNodeBody, {kStage, kRunData}), 1u);
        EXPECT_EQ(pairs(), (std::vector<Pair>{{1, 2}}));
        EXPECT_EQ(f32(screen_vertex(2)), -8.0f);
        EXPECT_EQ(f32(screen_vertex(2) + 12), projection == 1 ? 0.2f : 1.0f);
        EXPECT_EQ(exits, std::vector<uint32_t>{0});
    }
}
