// The triangle clipping stage: which triangles stay, go or are cut, where the pieces go in the
// index list, how the new vertices are mapped and coloured, and how the arrays grow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/title/engine/stages/clip_stage_fixture.h"

GUEST_EXTERN(EngClipNodeBody, 0x1BED34)
GUEST_EXTERN(EngGetPipelineNodeDefC, 0x1BEE55)
GUEST_EXTERN(EngPipelineArrayResize, 0x1B630E)
GUEST_EXTERN(EngClipTrianglesParallel, 0x1BDF49)
GUEST_EXTERN(EngClipTrianglesPerspective, 0x1BD140)

using namespace stage_test;
using namespace clip_test;

namespace {
// Parallel volume: 0..1 in x and y, 0.5..10 in z.
const Vtx kInside[3] = {{0.25f, 0.25f, 5}, {0.75f, 0.25f, 5}, {0.5f, 0.75f, 5}};
}  // namespace

TEST_F(ClipStageTest, ABatchWithoutClipBitsIsNotExamined) {
    for (uint32_t count : {2u, 0u}) {
        SCOPED_TRACE(count);
        batch({{-1, 0.5f, 5}, kInside[1], kInside[2], {0.5f, 0.5f, 20}, kInside[1], kInside[2]},
              {{0, 1, 2}, {3, 4, 5}});
        store32(kBatch + 172, count);
        store32(kBatch + 180, 0);
        EXPECT_EQ(clip(), 1u);
        EXPECT_EQ(triangle_count(), count);
        EXPECT_EQ(vertex_count(), 6u);
        EXPECT_EQ(list(), (std::vector<Tri>{{0, 1, 2}, {3, 4, 5}}));
        EXPECT_EQ(exits, std::vector<uint32_t>{count != 0 ? 0u : 1u});
    }
}

TEST_F(ClipStageTest, TrianglesBeyondOnePlaneLeaveTheList) {
    // Left of x = 0 (one also below y = 0), and beyond far: the batch's AND is 0.
    batch({{-1, 0.5f, 5}, {-2, -1, 5}, {-0.5f, 0.5f, 6}, {0.5f, 0.5f, 20}, {0.2f, 0.5f, 30}, {0.7f, 0.5f, 11}},
          {{0, 1, 2}, {3, 4, 5}});
    EXPECT_EQ(clip(), 1u);
    EXPECT_EQ(triangle_count(), 0u);
    EXPECT_EQ(load32(rec(2) + 16), 0u);
    EXPECT_EQ(vertex_count(), 6u);
    EXPECT_EQ(exits, std::vector<uint32_t>{1});
}

TEST_F(ClipStageTest, ARemovedTriangleIsReplacedByTheLastSourceTriangle) {
    batch({{-1, 0.5f, 5}, {-2, 0.5f, 5}, {-0.5f, 0.5f, 6}, kInside[0], kInside[1], kInside[2]},
          {{0, 1, 2}, {3, 4, 5}, {5, 4, 3}});
    EXPECT_EQ(clip(), 1u);
    EXPECT_EQ(list(), (std::vector<Tri>{{5, 4, 3}, {3, 4, 5}}));
    EXPECT_EQ(triangle_count(), 2u);
    EXPECT_EQ(exits, std::vector<uint32_t>{0});
}

// Only c beyond far: the pass leaves (p, a, b, q); p starts the polygon and takes c's colour.
TEST_F(ClipStageTest, AFarCrossingAddsTwoVerticesAndOneTriangle) {
    batch({{0.25f, 0.25f, 5, 0xFF0000AA}, {0.75f, 0.25f, 5, 0xFF0000BB}, {0.5f, 0.75f, 15, 0xFF0000CC}}, {{0, 1, 2}});
    EXPECT_EQ(clip(), 1u);
    EXPECT_EQ(list(), (std::vector<Tri>{{0, 1, 3}, {1, 4, 3}}));
    EXPECT_EQ(triangle_count(), 2u);
    EXPECT_EQ(vertex_count(), 5u);
    EXPECT_EQ(load32(rec(1) + 16), 5u);
    const struct {
        uint32_t i;
        float x, y;
        uint32_t colour;
    } want[] = {{3, 250, 260, 0xFF0000CC}, {4, 410, 260, 0xFF0000C3}};
    for (const auto& w : want) {
        SCOPED_TRACE(w.i);
        const GuestVa s = screen_vertex(w.i);
        EXPECT_EQ(load8(view_vertex(w.i) + 12), 32u);
        EXPECT_EQ(f32(s + 12), 1.0f);
        EXPECT_EQ(f32(s + 0), w.x);
        EXPECT_EQ(f32(s + 4), w.y);
        EXPECT_EQ(f32(s + 8), kFarDepth) << "on the far plane only";
        EXPECT_EQ(load32(s + 16), w.colour);
        EXPECT_EQ(load32(s + 20), load32(view_vertex(w.i) + 32));
        EXPECT_EQ(load32(s + 24), load32(view_vertex(w.i) + 36));
    }
    EXPECT_EQ(f32(screen_vertex(0)), -1.0f) << "source vertices are not mapped again";
    // The edge records: new vertex, outside, inside, t.
    EXPECT_EQ(load32(rec(5) + 16), 2u);
    EXPECT_EQ(load16(rec(5) + 2), 12u);
    const uint16_t records[2][3] = {{3, 2, 0}, {4, 2, 1}};
    for (uint32_t k = 0; k < 2; ++k) {
        for (uint32_t j = 0; j < 3; ++j) EXPECT_EQ(load16(kEdges + 12 * k + 2 * j), records[k][j]);
        EXPECT_EQ(f32(kEdges + 12 * k + 8), 0.5f);
    }
}

// Only a left of x = 0: the polygon (c, p, q, b) starts at c, nothing is turned or copied. The
// new vertices lie on x = 0 and map to the origin column exactly.
TEST_F(ClipStageTest, AnXLowCrossingUnderBothProjections) {
    for (bool perspective : {false, true}) {
        SCOPED_TRACE(perspective);
        const std::vector<Vtx> vs = perspective
                                        ? std::vector<Vtx>{{-1, 1, 4, 0xA0}, {1, 1, 4, 0xB0}, {1, 2, 4, 0xC0}}
                                        : std::vector<Vtx>{{-0.5f, 0.5f, 5, 0xA0}, {0.5f, 0.25f, 5, 0xB0}, {0.5f, 0.75f, 5, 0xC0}};
        batch(vs, {{0, 1, 2}}, perspective);
        EXPECT_EQ(clip(perspective), 1u);
        EXPECT_EQ(list(), (std::vector<Tri>{{3, 4, 2}, {4, 1, 2}}));
        for (uint32_t i : {3u, 4u}) {
            EXPECT_EQ(load8(view_vertex(i) + 12), 1u);
            EXPECT_EQ(f32(screen_vertex(i)), 10.0f) << "the x origin";
            EXPECT_NE(load32(screen_vertex(i) + 16), 0xC0u) << "keeps its own colour";
        }
        if (perspective) {
            // p = (0, 1.5, 4), q = (0, 1, 4): w 0.25.
            EXPECT_EQ(f32(screen_vertex(3) + 12), 0.25f);
            EXPECT_EQ(f32(screen_vertex(3) + 4), 200.0f);
            EXPECT_EQ(f32(screen_vertex(4) + 4), 140.0f);
            EXPECT_EQ(f32(screen_vertex(3) + 8), 0.375f);
        }
    }
}

// a below near and above y = 1 gives p and q on the near plane above y = 1; the y-high pass
// then leaves (b, c, r, s). With the shade flag clear the polygon turns once to start at c.
TEST_F(ClipStageTest, TheFanEndsInTheThirdVertexOrItsColour) {
    const std::vector<Vtx> vs{{0.5f, 3, 0, 0x00}, {0.25f, 0.5f, 2, 0x80}, {0.75f, 0.5f, 2, 0x40}};
    const struct {
        uint32_t shade;
        std::vector<Tri> fan;
    } cases[] = {{0, {{5, 6, 2}, {6, 1, 2}}}, {2, {{2, 5, 1}, {5, 6, 1}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shade);
        batch(vs, {{0, 1, 2}});
        store32(kState + 4, c.shade);
        EXPECT_EQ(clip(), 1u);
        EXPECT_EQ(list(), c.fan);
        EXPECT_EQ(vertex_count(), 7u);
        EXPECT_EQ(load8(view_vertex(5) + 12), 24u);
        EXPECT_EQ(f32(screen_vertex(5) + 4), 500.0f) << "y on the target's top edge";
        EXPECT_NE(f32(screen_vertex(5) + 8), kNearDepth) << "on two planes: depth computed";
        EXPECT_NE(load32(screen_vertex(5) + 16), 0x40u) << "no colour copied";
    }
    // The shade flag set and only c outside: p keeps its interpolated colour.
    batch({{0.25f, 0.25f, 5, 0xFF0000AA}, {0.75f, 0.25f, 5, 0xFF0000BB}, {0.5f, 0.75f, 15, 0xFF0000CC}}, {{0, 1, 2}});
    store32(kState + 4, 2);
    clip();
    EXPECT_EQ(list(), (std::vector<Tri>{{0, 1, 3}, {1, 4, 3}}));
    EXPECT_EQ(load32(screen_vertex(3) + 16), 0xFF0000BBu);
}

TEST_F(ClipStageTest, WithoutARenderStateRecordTheModuleDefaultServes) {
    store32(kDefaultRenderState + 4, 2);
    for (bool no_data : {true, false}) {
        batch({{0.25f, 0.25f, 5, 0xFF0000AA}, {0.75f, 0.25f, 5, 0xFF0000BB}, {0.5f, 0.75f, 15, 0xFF0000CC}}, {{0, 1, 2}});
        if (no_data)
            store32(rec(4) + 4, 0);
        else
            slot(4, -1);
        clip();
        EXPECT_EQ(load32(screen_vertex(3) + 16), 0xFF0000BBu) << "the default's shade flag";
    }
}

TEST_F(ClipStageTest, ANearPassThatLeavesATriangleAppendsNone) {
    batch({{0.25f, 0.25f, 0}, {0.75f, 0.25f, 0}, {0.5f, 0.75f, 2}}, {{0, 1, 2}});
    EXPECT_EQ(clip(), 1u);
    EXPECT_EQ(list(), (std::vector<Tri>{{3, 4, 2}}));
    EXPECT_EQ(vertex_count(), 5u);
    EXPECT_EQ(f32(screen_vertex(3) + 8), kNearDepth);
}

// Near first leaves (c, p, q, b) all left of x = 0; the x pass leaves nothing.
TEST_F(ClipStageTest, APassLeavingTooFewRemovesTheTriangleAndItsVertices) {
    batch({{0.1f, 0.5f, 0}, {-1, 0.5f, 2}, {-1, 0.6f, 2}, kInside[0], kInside[1], kInside[2]}, {{0, 1, 2}, {3, 4, 5}});
    EXPECT_EQ(clip(), 1u);
    EXPECT_EQ(list(), (std::vector<Tri>{{3, 4, 5}}));
    EXPECT_EQ(vertex_count(), 6u);
    EXPECT_EQ(load32(rec(0) + 16), 6u);
    EXPECT_EQ(load32(rec(1) + 16), 6u);
    EXPECT_EQ(load32(rec(5) + 16), 0u);
    EXPECT_EQ(load32(rec(5) + 8), kEdges) << "the edge cursor went back";
}

// The arrays grow by the triangles still to do plus the margin; the index cursor is put back
// on the current triangle in the new storage before anything is written.
TEST_F(ClipStageTest, ArraysGrowBeforeTheTriangleIsCut) {
    MovingResize resize;
    batch({kInside[0], kInside[1], kInside[2], {0.25f, 0.25f, 5}, {0.75f, 0.25f, 5}, {0.5f, 0.75f, 15}},
          {{0, 1, 2}, {3, 4, 5}});
    store32(rec(2) + 12, 6);
    store32(rec(0) + 12, 6);
    EXPECT_EQ(clip(), 1u);
    EXPECT_EQ(resize.log, (std::vector<std::string>{"2:31", "0:19"}));
    EXPECT_EQ(list(), (std::vector<Tri>{{0, 1, 2}, {3, 4, 6}, {4, 7, 6}}));
    EXPECT_EQ(load32(rec(0) + 16), 8u);
}

TEST_F(ClipStageTest, AFailedGrowthReleasesTheSetAndStopsTheRun) {
    for (bool zero_result : {true, false}) {
        SCOPED_TRACE(zero_result);
        FailingResize resize{zero_result};
        batch({{0.25f, 0.25f, 5}, {0.75f, 0.25f, 5}, {0.5f, 0.75f, 15}}, {{0, 1, 2}});
        store32(rec(1) + 12, 3);
        EXPECT_EQ(clip(), 0u);
        EXPECT_EQ(run, std::vector<std::string>{"free"});
        EXPECT_EQ(set_state(), 1);
        EXPECT_EQ(load32(kBatch + 172), 1u);
        EXPECT_EQ(load32(kBatch + 176), 3u);
    }
}

// Vertex indices are 16 bits: a triangle that could make a vertex at 65536 is removed.
TEST_F(ClipStageTest, NewVerticesStayBelowIndex65536) {
    for (uint32_t used : {65524u, 65525u}) {
        SCOPED_TRACE(used);
        batch({{0.25f, 0.25f, 5}, {0.75f, 0.25f, 5}, {0.5f, 0.75f, 15}}, {{0, 1, 2}});
        for (uint32_t s = 0; s < 2; ++s) {
            store32(rec(s) + 16, used);
            store32(rec(s) + 12, 70000);
        }
        EXPECT_EQ(clip(), 1u);
        EXPECT_EQ(triangle_count(), used == 65524 ? 2u : 0u);
        EXPECT_EQ(vertex_count(), used == 65524 ? 65526u : 65525u);
    }
}

TEST_F(ClipStageTest, TheLoopNeverRunsPastTheIndexList) {
    batch({{-1, 0.5f, 5}, {-2, 0.5f, 5}, {-0.5f, 0.5f, 6}}, {{0, 1, 2}});
    store32(kBatch + 172, 1000);
    EXPECT_EQ(clip(), 1u);
    EXPECT_EQ(triangle_count(), 0u);
}

TEST_F(ClipStageTest, NothingToWorkOnReturnsOneAndForwardsNothing) {
    batch({{-1, 0.5f, 5}, kInside[1], kInside[2]}, {{0, 1, 2}});
    expect_idle_without_arrays(gva::EngClipTrianglesParallel);
    expect_idle_without_arrays(gva::EngClipTrianglesPerspective);
    EXPECT_EQ(vertex_count(), 3u);
    EXPECT_EQ(load16(rec(0)) & 8, 0u) << "not opened";
}

class ClipNodeBodyTest : public ClipStageTest {
protected:
    std::vector<std::string> calls;
    ScopedFake parallel{0x1C8F50, [this] {
                            calls.push_back("entry 0 " + std::to_string(stack_arg32(1)));
                            answer_eax(5);
                            ret();
                        }};
    ScopedFake perspective{0x1C8F60, [this] {
                               calls.push_back("entry 1 " + std::to_string(stack_arg32(1)));
                               answer_eax(6);
                               ret();
                           }};
    void SetUp() override {
        ClipStageTest::SetUp();
        store32(0x334B88, 0x1C8F50);
        store32(0x334B8C, 0x1C8F60);
        storef32(engine_test::kGlobals + 0x18, 0.0625f);
        storef32(engine_test::kGlobals + 0x1C, 0.9375f);
    }
};

TEST_F(ClipNodeBodyTest, TheViewportAndPlaneDepthsAreWrittenAtEveryRun) {
    store16(kSurface + 28, static_cast<uint16_t>(-7));
    store16(kSurface + 30, static_cast<uint16_t>(-300));
    view(2, 0.75f, 40, 3, -2);
    for (GuestVa a = 0x3F2FE0; a < 0x3F3008; a += 4) store32(a, 0xEEEEEEEE);
    store32(kPipeline + 16, 2);  // nothing pending: the statics are written all the same
    EXPECT_EQ(call_guest(gva::EngClipNodeBody, {kStage, kRunData}), 5u);
    const float want[10] = {3, -2, 0.75f, 40, 640, 480, -7, -300, 0.0625f, 0.9375f};
    for (uint32_t k = 0; k < 10; ++k) EXPECT_EQ(f32(0x3F2FE0 + 4 * k), want[k]) << k;

    // A view whose near and far words lie on the origin statics reads them after they are
    // written; its depth scale lies on the far plane depth, read before that is written.
    const GuestVa aliased = 0x3F2FF8 - 128;
    store32(engine_test::kGlobals, aliased);
    store32(aliased + 20, 1);
    store32(aliased + 96, kSurface);
    store32(kPipeline + 16, 3);
    call_guest(gva::EngClipNodeBody, {kStage, kRunData});
    EXPECT_EQ(f32(0x3F2FE8), -7.0f);
    EXPECT_EQ(f32(0x3F2FEC), -300.0f);
    EXPECT_EQ(f32(0x3F2FE0), 0.9375f);
    EXPECT_EQ(calls, (std::vector<std::string>{"entry 0 0", "entry 1 " + std::to_string(kSet)}));
    EXPECT_EQ(set_state(), 2);
    EXPECT_EQ(call_guest(gva::EngGetPipelineNodeDefC, {}), 0x334C68u);
}

// Codes that disagree with positions (as NaN or infinite coordinates leave them) can make a
// polygon cut a plane more than twice; the room kept for the triangle has no space for that,
// so the triangle goes instead.
TEST_F(ClipStageTest, APolygonCuttingAPlaneMoreThanTwiceIsRemoved) {
    unsigned made = 0;
    ScopedFake near_edge{0x1C8F70, [&] {
                             store8(stack_arg32(0) + 12, ++made == 1 ? 16 | 4 : 16);
                             fld(0.5);
                             ret();
                         }};
    store32(kEdgesParallel, 0x1C8F70);
    // a beyond near, b below y = 0: the near pass leaves (c, p, q, b) coded in, out, in, out.
    batch({{0.25f, 0.25f, 0}, {0.75f, -0.25f, 5}, {0.5f, 0.75f, 5}, kInside[0], kInside[1], kInside[2]},
          {{0, 1, 2}, {3, 4, 5}});
    EXPECT_EQ(clip(), 1u);
    EXPECT_EQ(made, 2u);
    EXPECT_EQ(list(), (std::vector<Tri>{{3, 4, 5}}));
    EXPECT_EQ(vertex_count(), 6u);
    EXPECT_EQ(load32(rec(5) + 16), 0u);
}
