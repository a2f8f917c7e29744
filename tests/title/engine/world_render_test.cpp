/*
 * Checks what rendering a world does for a hand-written list of visible sectors: which geometry
 * goes to which pipeline, which models are sphere-tested and drawn, and how instancing and the
 * iterators walk sectors, lights and materials. The fixture builds a world of three leaf sectors
 * and installs fakes for the draw callback, sphere test, pipeline and visitor, which append their
 * arguments to vectors the tests compare. The drawing tests fill the view's list with sees() and
 * then run begin, render and end in that order, because render needs the current world that begin
 * establishes.
 */
#include <gtest/gtest.h>

#include "tests/title/engine/world_scene_fixture.h"

using namespace eng_world;
using namespace world_scene_test;

namespace {
constexpr GuestVa kDrawModel = stream_test::kTestRoutines + 0xA00, kVisit = kDrawModel + 0x10;
constexpr GuestVa kSectorRender = kDrawModel + 0x20;
constexpr GuestVa kPipePart = 0x1400;
}  // namespace

class WorldRenderTest : public WorldSceneTest {
protected:
    void SetUp() override {
        WorldSceneTest::SetUp();
        s0 = leaf(), s1 = leaf(), s2 = leaf();
        // The outer plane puts s0 on its low side; the inner one divides the high side into s1 and
        // s2. A model at x = -5 with radius 1 spans -6 to -4 and so lies in s0 alone.
        w = world(split(0, 0, 0, s0, split(4, 0, 0, s1, s2)));
        call_guest(gva::EngObjectSetExtWord, {w, kView});
        call_guest(gva::EngViewGrowSectorList, {view_record(), 50});
        // A sector with no triangles never reaches the pipeline, so `pipelines` would stay empty
        // without this.
        for (GuestVa s : {s0, s1, s2}) store16(s + kSecTriangleCount, 1);
        store32(0x3F3038, kPipePart);  // the pipeline module's part offset
        store32(engine_test::kGlobals + kPipePart + kPipeDefaultSector, 0xD0);
        store32(engine_test::kGlobals, kView);  // the current view
    }
    void TearDown() override {
        call_guest(gva::EngWorldDestroy, {w});
        WorldSceneTest::TearDown();
    }
    // Overwrites the view's list in place without a bounds check, so it relies on SetUp having
    // grown the list and on tests staying within that room.
    void sees(std::vector<GuestVa> sectors) {
        for (uint32_t i = 0; i < sectors.size(); ++i) store32(load32(view_record() + kViewSectors) + 4 * i, sectors[i]);
        store32(view_record() + kViewCount, static_cast<uint32_t>(sectors.size()));
    }
    // A model drawn by the recording render callback, placed in the world.
    GuestVa drawn(unsigned n, float x, float y, float r, uint8_t flags = kModelRenderFlag) {
        const GuestVa m = model(n, x, y, 0, r, flags, w);
        store32(m + kModelRender, kDrawModel);
        sync(m);
        return m;
    }
    // One view update: begin, render, end.
    void update() {
        // Called through the word in the view rather than at kViewBegin, so whatever callback
        // stands there after the placement construct runs. Without this step there is no current
        // world and render draws nothing.
        call_guest(load32(kView + kViewBeginUpdate), {kView});
        EXPECT_EQ(call_guest(gva::EngWorldRender, {w}), w);
        call_guest(load32(kView + kViewEndUpdate), {kView});
    }

    GuestVa w = 0, s0 = 0, s1 = 0, s2 = 0;
    uint32_t sphere_answer = 2, pipeline_answer = 1;
    std::vector<GuestVa> draws, tests, visited;
    std::vector<std::pair<GuestVa, GuestVa>> pipelines;  // (pipeline, sector)
    uint32_t stop_after = 0;
    ScopedFake draw_{kDrawModel, [this] { draws.push_back(stack_arg32(0)), answer_eax(stack_arg32(0)), ret(); }};
    ScopedFake test_{gva::EngViewTestSphere, [this] {
                         // The routine is handed the address of the model's sphere, 44 bytes into
                         // the model; subtracting that gives back the model.
                         tests.push_back(stack_arg32(1) - 44);
                         answer_eax(sphere_answer);
                         ret();
                     }};
    ScopedFake pipe_{gva::EngPipelineExecute, [this] {
                         pipelines.push_back({stack_arg32(0), stack_arg32(1)});
                         answer_eax(pipeline_answer ? stack_arg32(0) : 0);
                         ret();
                     }};
    ScopedFake visit_{kVisit, [this] {
                          visited.push_back(stack_arg32(0));
                          // The push comes first, so the size is at least 1 here: stop_after = 1
                          // ends the walk at the first visit, and 0 never ends it.
                          answer_eax(visited.size() == stop_after ? 0 : 1);
                          ret();
                      }};
};

TEST_F(WorldRenderTest, AModelInThreeSectorsIsTestedAndDrawnOncePerUpdate) {
    // Radius 50 about the origin crosses both planes, so the model belongs to all three sectors
    // and would be drawn three times if render did not remember it.
    const GuestVa m = drawn(0, 0, 0, 50);
    sees({s2, s1, s0});
    update();
    EXPECT_EQ(tests, std::vector<GuestVa>{m});
    EXPECT_EQ(draws, std::vector<GuestVa>{m});
    EXPECT_EQ(pipelines, (std::vector<std::pair<GuestVa, GuestVa>>{{0xD0, s2}, {0xD0, s1}, {0xD0, s0}}));
    update();
    EXPECT_EQ(draws.size(), 2u) << "again in the next update";
}

TEST_F(WorldRenderTest, WhatIsTestedDrawnAndStamped) {
    const GuestVa hidden = drawn(0, -5, 0, 1, 0), outside = drawn(1, -5, 0, 1), crossing = drawn(2, -6, 0, 1);
    sees({s0});
    const struct {
        GuestVa model;
        uint32_t answer;
        bool tested, drawn, stamped;
    } cases[] = {
        {hidden, 2, false, false, false},
        {outside, 0, true, false, true},
        {crossing, 1, true, true, true},
    };
    for (const auto& c : cases) {
        tests.clear(), draws.clear();
        // Only the case's own model carries the render flag, so the counts below speak for that
        // model alone; in the hidden case no model carries it.
        for (GuestVa m : {hidden, outside, crossing}) store8(m + kObjFlags, m == c.model && m != hidden ? kModelRenderFlag : 0);
        // The fake's answer, not the geometry, decides the outcome: 0 leaves the model tested and
        // stamped but not drawn, 1 has it drawn as well.
        sphere_answer = c.answer;
        call_guest(load32(kView + kViewBeginUpdate), {kView});
        call_guest(gva::EngWorldRender, {w});
        EXPECT_EQ(tests.size(), c.tested ? 1u : 0u) << c.model;
        EXPECT_EQ(draws.size(), c.drawn ? 1u : 0u) << c.model;
        EXPECT_EQ(load16(c.model + kModelStamp) == load16(kWorldVisitStamp), c.stamped) << c.model;
        call_guest(load32(kView + kViewEndUpdate), {kView});
    }
}

TEST_F(WorldRenderTest, PipelineChoiceAndFailure) {
    const GuestVa m = drawn(0, -5, 0, 1);
    sees({s0});
    store16(s0 + kSecTriangleCount, 0);
    update();
    EXPECT_TRUE(pipelines.empty()) << "no triangles, no geometry drawn";
    EXPECT_EQ(draws, std::vector<GuestVa>{m}) << "but its models are";

    store16(s0 + kSecTriangleCount, 2);
    // The sector's own pipeline wins, then the world's, then the default: with 0 and 0xB1 the
    // world's 0xB1 is used, with both 0 the 0xD0 from SetUp.
    const struct {
        GuestVa sector_pipe, world_pipe, used;
    } cases[] = {{0xA1, 0xB1, 0xA1}, {0, 0xB1, 0xB1}, {0, 0, 0xD0}};
    for (const auto& c : cases) {
        store32(s0 + kSecPipeline, c.sector_pipe), store32(w + kWorldPipeline, c.world_pipe);
        pipelines.clear();
        update();
        ASSERT_EQ(pipelines.size(), 1u);
        EXPECT_EQ(pipelines[0].first, c.used);
    }
    pipeline_answer = 0;
    draws.clear();
    update();
    EXPECT_TRUE(draws.empty()) << "a failed pipeline skips the sector's models";
}

TEST_F(WorldRenderTest, InstancingRendersEverySectorOnceAndLeavesTheWorldNative) {
    std::vector<std::pair<GuestVa, uint32_t>> renders;
    ScopedFake render(kSectorRender, [this, &renders] {
        renders.push_back({stack_arg32(0), load32(w + kWorldFlags)});
        answer_eax(stack_arg32(0));
        ret();
    });
    call_guest(gva::EngWorldSetSectorRenderCallback, {w, kSectorRender});
    store32(s1 + kSecCache, 0xCC00);
    store32(kCurrentWorld, w);
    // A bit that must survive instancing: the callback sees 0x10 | 0x2000000, and afterwards the
    // flags are 0x10 | 0x1000000.
    store32(w + kWorldFlags, 0x10);
    EXPECT_EQ(call_guest(gva::EngWorldInstance, {w}), 1u);
    EXPECT_EQ(cache_freed, std::vector<GuestVa>{0xCC00});
    EXPECT_EQ(renders, (std::vector<std::pair<GuestVa, uint32_t>>{{s0, 0x2000010}, {s1, 0x2000010}, {s2, 0x2000010}}));
    EXPECT_EQ(load32(w + kWorldFlags), 0x1000010u);
    // The word was set by hand, since no view update ran; it is cleared so that it does not name a
    // world TearDown destroys.
    store32(kCurrentWorld, 0);
}

// Without a current world nothing is drawn and no callback word is called.
TEST_F(WorldRenderTest, NothingRunsWithoutACurrentWorld) {
    drawn(0, -5, 0, 1);
    sees({s0});
    EXPECT_EQ(call_guest(gva::EngWorldRender, {w}), w);
    EXPECT_EQ(call_guest(gva::EngWorldSectorRender, {s0}), 0u);
    EXPECT_EQ(call_guest(gva::EngCurrentWorldForAllGlobalLights, {kVisit, 0}), 1u);
    EXPECT_TRUE(pipelines.empty() && draws.empty() && visited.empty());
}

TEST_F(WorldRenderTest, Iterators) {
    const GuestVa g0 = light(20, 0, 0, 0, 1, 0x01), g1 = light(21, 0, 0, 0, 1, 0x02), local = light(22, -5, 0, 0, 1, 0x80);
    for (GuestVa l : {g0, g1, local}) call_guest(gva::EngWorldAddLight, {w, l});
    // Global lights come before local ones, the last added first, so stopping at the first visit
    // leaves g1 alone.
    stop_after = 1;
    call_guest(gva::EngWorldForAllLights, {w, kVisit, 0});
    EXPECT_EQ(visited, std::vector<GuestVa>{g1}) << "stopped among the global lights";
    visited.clear(), stop_after = 0;
    call_guest(gva::EngWorldForAllLights, {w, kVisit, 0});
    EXPECT_EQ(visited, (std::vector<GuestVa>{g1, g0, local}));

    store32(kCurrentWorld, w);
    visited.clear(), stop_after = 1;
    EXPECT_EQ(call_guest(gva::EngCurrentWorldForAllGlobalLights, {kVisit, 0}), 1u);
    EXPECT_EQ(visited.size(), 1u);
    store32(kCurrentWorld, 0);
    sync(local);
    visited.clear(), stop_after = 0;
    EXPECT_EQ(call_guest(gva::EngWorldSectorForAllLocalLights, {s0, kVisit, 0}), s0);
    EXPECT_EQ(visited, std::vector<GuestVa>{local});

    // Materials appended by the callback are not visited.
    const GuestVa list = w + kWorldMaterials, array = alloc(16);
    store32(list + kListArray, array), store32(list + kListCount, 2), store32(list + kListCapacity, 4);
    store32(array, 0xAB0), store32(array + 4, 0xAB4);
    // The callback raises the count from 2 to 3 and then 4 without writing the new slots; two
    // visits show that the walk does not follow the growing count.
    ScopedFake grow(kVisit + 0x100, [list, this] {
        visited.push_back(stack_arg32(0));
        store32(list + kListCount, load32(list + kListCount) + 1);
        answer_eax(1);
        ret();
    });
    visited.clear();
    call_guest(gva::EngWorldForAllMaterials, {w, kVisit + 0x100, 0});
    EXPECT_EQ(visited, (std::vector<GuestVa>{0xAB0, 0xAB4}));
    // The entries are made-up addresses, so the list is emptied before TearDown destroys the
    // world.
    store32(list + kListCount, 0);

    visited.clear();
    EXPECT_EQ(call_guest(gva::EngWorldSectorForAllMeshes, {s0, kVisit, 0}), 0u);
    EXPECT_TRUE(visited.empty());
    for (GuestVa l : {g0, g1, local}) call_guest(gva::EngWorldRemoveLight, {w, l});
}
