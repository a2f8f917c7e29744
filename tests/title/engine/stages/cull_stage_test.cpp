// The back-face culling stage: which windings each projection drops, how the list is kept
// packed, and the exit it takes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "host/core/dispatch.h"
#include "tests/title/engine/stages/stage_fixture.h"

GUEST_EXTERN(EngCullNodeBody, 0x1BD0B8)
GUEST_EXTERN(EngCullBackFacesParallel, 0x1BC440)
GUEST_EXTERN(EngCullBackFacesPerspective, 0x1BC7EB)
GUEST_EXTERN(EngCullParallelLoopStep, 0x1BC537)
GUEST_EXTERN(EngCullParallelTriangleTest, 0x1BC586)
GUEST_EXTERN(EngGetPipelineNodeDefB, 0x1BD12E)

using namespace stage_test;

namespace {
constexpr GuestVa kViews = kData, kScreens = kData + 0x4000, kIndices = kData + 0x8000, kBatch = kData + 0xC000,
                  kPoison = kData + 0x10000;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct P {
    float x, y, z = 2.0f;
    uint8_t code = 0;
};
using Tri = std::vector<uint16_t>;
}  // namespace

class CullStageTest : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        for (uint32_t s = 0; s < 4; ++s) slot(s, static_cast<int32_t>(s));
        fill(kPoison, 0x400, 0xFFFFFFFF);
        fill(kBatch, 208, 0);
    }
    // The vertices in both the view (slot 0) and the screen (slot 1) array.
    void points(const std::vector<P>& ps) {
        for (uint32_t i = 0; i < ps.size(); ++i) {
            storef32(kViews + 40 * i, ps[i].x);
            storef32(kViews + 40 * i + 4, ps[i].y);
            storef32(kViews + 40 * i + 8, ps[i].z);
            store8(kViews + 40 * i + 12, ps[i].code);
            storef32(kScreens + 28 * i, ps[i].x);
            storef32(kScreens + 28 * i + 4, ps[i].y);
        }
        array(0, kViews, 40, static_cast<uint32_t>(ps.size()), 64);
        array(1, kScreens, 28, static_cast<uint32_t>(ps.size()), 64);
    }
    void triangles(const std::vector<Tri>& ts, uint32_t clip_or = 0) {
        for (uint32_t t = 0; t < ts.size(); ++t)
            for (uint32_t k = 0; k < 3; ++k) store16(kIndices + 6 * t + 2 * k, ts[t][k]);
        array(2, kIndices, 2, 3 * static_cast<uint32_t>(ts.size()), 64);
        array(3, kBatch, 208, 1, 1);
        store32(kBatch + 172, static_cast<uint32_t>(ts.size()));
        store32(kBatch + 180, clip_or);
    }
    uint32_t cull(bool perspective) {
        store32(kPipeline + 16, 2);
        return call_guest(perspective ? gva::EngCullBackFacesPerspective : gva::EngCullBackFacesParallel,
                          {kStage, kSet});
    }
    static std::vector<Tri> list() {
        std::vector<Tri> out;
        for (uint32_t t = 0; t < load32(kBatch + 172); ++t)
            out.push_back({load16(kIndices + 6 * t), load16(kIndices + 6 * t + 2), load16(kIndices + 6 * t + 4)});
        return out;
    }
};

// Screen area (q2.y − q1.y)(q0.x − q1.x) − (q2.x − q1.x)(q0.y − q1.y): the parallel routine
// drops it by its sign bit, the perspective routine (clipOr 0) when its pattern is not positive.
TEST_F(CullStageTest, AreaSignsAsEachProjectionReadsThem) {
    struct Case {
        const char* area;
        P q0, q1, q2;
        bool parallel_keeps, perspective_keeps;
    } cases[] = {
        {"1", {0, 1}, {1, 0}, {0, 0}, true, true},
        {"-1", {0, 0}, {1, 0}, {0, 1}, false, false},
        {"+0", {0, 1}, {0, 0}, {0, 1}, true, false},
        {"-0", {0, 1}, {0, 0}, {0, -1}, false, false},
        {"-NaN", {-kNaN, 0}, {0, 0}, {1, 1}, false, false},
        {"+NaN", {kNaN, 0}, {0, 0}, {1, 1}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area);
        for (uint16_t control : {0x027F, 0x007F}) {
            points({c.q0, c.q1, c.q2});
            triangles({{0, 1, 2}});
            cpu.x87_control = control;
            cull(false);
            EXPECT_EQ(load32(kBatch + 172), c.parallel_keeps ? 1u : 0u) << "parallel";

            // Perspective with clipOr 0 reads the screen positions only: the view array is poison.
            triangles({{0, 1, 2}});
            store32(rec(0) + 4, kPoison);
            cpu.x87_control = control;
            cull(true);
            EXPECT_EQ(load32(kBatch + 172), c.perspective_keeps ? 1u : 0u) << "perspective";
        }
    }
}

// Triangles that reach outside the view volume: a shared clip bit drops them (perspective only);
// otherwise p0 · ((p0 − p1) × (p2 − p1)) in view space decides.
TEST_F(CullStageTest, CrossingTrianglesByClipCodesAndViewSpaceWinding) {
    struct Case {
        const char* what;
        uint8_t c0, c1, c2;
        Tri order;
        bool parallel_keeps, perspective_keeps;
    } cases[] = {
        {"shared bit, facing", 1, 3, 5, {0, 2, 1}, true, false},
        {"shared bit, away", 1, 3, 5, {0, 1, 2}, false, false},
        {"crossing, facing", 1, 0, 0, {0, 2, 1}, true, true},
        {"crossing, away", 1, 0, 0, {0, 1, 2}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // In the plane z = 2: (0, 2, 1) winds one way in both tests, (0, 1, 2) the other.
        points({{-0.5f, 0, 2, c.c0}, {1, 0, 2, c.c1}, {0, 1, 2, c.c2}});
        triangles({c.order}, 7);
        cull(false);
        EXPECT_EQ(load32(kBatch + 172), c.parallel_keeps ? 1u : 0u) << "parallel";
        triangles({c.order}, 7);
        cull(true);
        EXPECT_EQ(load32(kBatch + 172), c.perspective_keeps ? 1u : 0u) << "perspective";
    }
}

TEST_F(CullStageTest, ADroppedTriangleIsReplacedByTheLastWhichIsTestedNext) {
    points({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    const Tri away{0, 1, 2}, facing{0, 2, 1}, facing2{1, 2, 3}, away2{1, 3, 2};
    struct Case {
        const char* what;
        std::vector<Tri> in, out;
        uint32_t exit;
    } cases[] = {
        {"first hidden", {away, facing, facing2}, {facing2, facing}, 0},
        {"first and moved one hidden", {away, facing, away2}, {facing}, 0},
        {"last hidden", {facing, away}, {facing}, 0},
        {"all hidden", {away, away2}, {}, 1},
        {"none", {}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        triangles(c.in);
        store32(rec(2) + 16, 3 * static_cast<uint32_t>(c.in.size()) + 3);  // one spare triangle listed
        exits.clear();
        EXPECT_EQ(cull(false), 1u);
        EXPECT_EQ(list(), c.out);
        EXPECT_EQ(load32(rec(2) + 16), 3 * c.out.size()) << "used cut to the triangles left";
        EXPECT_EQ(exits, std::vector<uint32_t>{c.exit});
    }
}

// A triangle count beyond the list is cut to it before the loop.
TEST_F(CullStageTest, TheLoopNeverRunsPastTheIndexList) {
    points({{0, 0}, {1, 0}, {0, 1}});
    triangles({{0, 2, 1}, {0, 2, 1}});
    store32(kBatch + 172, 40);
    store16(kIndices + 12, 0x7777);  // past the list: never read as a triangle
    EXPECT_EQ(cull(false), 1u);
    EXPECT_EQ(load32(kBatch + 172), 2u);
    EXPECT_EQ(load32(rec(2) + 16), 6u);
    EXPECT_EQ(load32(rec(2) + 8), kIndices + 12) << "the cursor stopped after the listed triangles";
}

// The loop's two inner entries continue on the frame the routine set up.
TEST_F(CullStageTest, TheInnerEntriesResumeTheLoopOnItsFrame) {
    points({{0, 0}, {1, 0}, {0, 1}});
    struct Case {
        GuestVa entry;
        uint32_t counter;
        std::vector<Tri> out;
    } cases[] = {
        // The step: counter 0 -> 1, so the cursor's triangle (the second) is tested, the first not.
        {0x1BC537, 0, {{0, 1, 2}}},
        // The test: the cursor's triangle now, then the step.
        {0x1BC586, 1, {{0, 1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        triangles({{0, 1, 2}, {0, 1, 2}});
        store32(rec(2) + 8, kIndices + 6);
        const uint32_t top = engine_test::kStackTop - 0x100, old_ebp = 0x1234;
        cpu.esp = top;
        push32(kSet);
        push32(kStage);
        push32(kTestReturn);
        push32(old_ebp);
        set_ebp(cpu.esp);
        cpu.esp -= 20;
        const uint32_t locals[5] = {c.counter, rec(0), rec(1), rec(2), kBatch};
        for (uint32_t k = 0; k < 5; ++k) store32(cpu.ebp - 4 * (k + 1), locals[k]);
        dispatch_lookup(c.entry)();
        EXPECT_EQ(cpu.esp, top - 8) << "returned to the routine's caller";
        EXPECT_EQ(cpu.ebp, old_ebp);
        EXPECT_EQ(cpu.eax, 1u);
        EXPECT_EQ(list(), c.out);
    }
}

TEST_F(CullStageTest, TheBodyPicksTheTitleRoutineByProjection) {
    std::vector<std::string> calls;
    ScopedFake a{0x1C8F10, [&] {
                     calls.push_back("entry 0 " + std::to_string(stack_arg32(1) == kSet));
                     answer_eax(5);
                     ret();
                 }};
    ScopedFake b{0x1C8F20, [&] {
                     calls.push_back("entry 1 " + std::to_string(stack_arg32(1) == kSet));
                     answer_eax(6);
                     ret();
                 }};
    store32(0x334A88, 0x1C8F10);
    store32(0x334A8C, 0x1C8F20);
    for (int32_t projection : {1, 2}) {
        view(projection);
        store32(kPipeline + 16, 3);
        EXPECT_EQ(call_guest(gva::EngCullNodeBody, {kStage, kRunData}), projection == 1 ? 6u : 5u);
        EXPECT_EQ(set_state(), 2) << "taken";
    }
    store32(kPipeline + 16, 2);
    call_guest(gva::EngCullNodeBody, {kStage, kRunData});
    EXPECT_EQ(calls, (std::vector<std::string>{"entry 1 1", "entry 0 1", "entry 0 0"})) << "no set: 0 passed on";
    EXPECT_EQ(call_guest(gva::EngGetPipelineNodeDefB, {}), 0x334B48u);
}

// Given no set, or no array in a slot it reads, a routine forwards nothing.
TEST_F(CullStageTest, NothingToWorkOnReturnsOneAndForwardsNothing) {
    points({{0, 0}, {1, 0}, {0, 1}});
    triangles({{0, 1, 2}});
    EXPECT_EQ(call_guest(gva::EngCullBackFacesParallel, {kStage, 0}), 1u);
    for (uint32_t missing : {0u, 2u, 3u}) {
        slot(missing, -1);
        EXPECT_EQ(cull(false), 1u) << missing;
        EXPECT_EQ(cull(true), 1u) << missing;
        slot(missing, static_cast<int32_t>(missing));
    }
    slot(1, -1);
    EXPECT_EQ(cull(true), 1u);
    EXPECT_EQ(load32(kBatch + 172), 1u);
    EXPECT_TRUE(run.empty());
    EXPECT_EQ(load16(rec(2)) & 8, 0u) << "not opened";
}
