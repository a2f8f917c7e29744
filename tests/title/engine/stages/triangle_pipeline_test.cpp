// A whole triangle pipeline run by EngPipelineExecute: a source stage of the test, then the
// transform, culling and submit stages, with their stage tables laid out by hand as the build
// would leave them and array storage from the pipeline arena.
#include <gtest/gtest.h>

#include <vector>

#include "tests/title/engine/stages/stage_fixture.h"

GUEST_EXTERN(EngPipelineExecute, 0x1B6749)
GUEST_EXTERN(EngPipelineExecSetFromNode, 0x1B610C)
GUEST_EXTERN(EngTransformNodeBody, 0x1BB110)
GUEST_EXTERN(EngCullNodeBody, 0x1BD0B8)
GUEST_EXTERN(EngCullBackFacesParallel, 0x1BC440)
GUEST_EXTERN(EngCullBackFacesPerspective, 0x1BC7EB)
GUEST_EXTERN(EngSubmitNodeBody, 0x1BEE70)
GUEST_EXTERN(EngArenaAlloc, 0x1C588A)
GUEST_EXTERN(EngArenaFree, 0x1C5540)

using namespace stage_test;

namespace {
constexpr GuestVa kSourceBody = 0x1C8F30;
constexpr GuestVa kDefSource = kPipeline + 0x600;
constexpr GuestVa kStages = kPipeline + 0x700;  // five records of 40 bytes
constexpr GuestVa kTables = kPipeline + 0xC00;  // four blocks of 0x80, past the view and surface
constexpr GuestVa kSourceVertices = kData, kBatch = kData + 0x1000, kIndices = kData + 0x2000;
// Records of the set: 0 source vertices, 1 view vertices, 2 screen vertices, 3 batch, 4 indices.
constexpr int32_t kSlotsTransform[] = {0, 1, 2, 3}, kSlotsCull[] = {1, 2, 4, 3}, kSlotsSubmit[] = {2, 4, 3, -1};

struct Drawn {
    std::vector<float> xy;
    uint32_t vertex_count = 0;
    std::vector<uint16_t> indices;
};
}  // namespace

class TrianglePipelineTest : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        store32(kPipeline + 8, kStages);
        store32(kPipeline + 4, 4);
        store16(kSet + 2, 5);
        store32(kDefSource + 4, kSourceBody);
        store32(0x334A48 + 4, gva::EngTransformNodeBody);
        store32(0x334B48 + 4, gva::EngCullNodeBody);
        store32(0x334D28 + 4, gva::EngSubmitNodeBody);
        store32(0x334A88, gva::EngCullBackFacesParallel);
        store32(0x334A8C, gva::EngCullBackFacesPerspective);
        stage(0, kDefSource, {1}, nullptr);
        stage(1, 0x334A48, {2, -1}, kSlotsTransform);
        stage(2, 0x334B48, {3, -1}, kSlotsCull);
        stage(3, 0x334D28, {-1}, kSlotsSubmit);

        // The caller's records: source vertices, the batch and its index list. The batch and
        // the list may not be written in place, so the stages work on arena copies.
        array(0, kSourceVertices, 36, 5, 5);
        array(3, kBatch, 208, 1, 1);
        array(4, kIndices, 2, 9, 9);
        store16(rec(3), 3);
        store16(rec(4), 3);
        fill(kBatch, 208, 0);
        for (uint32_t r = 0; r < 4; ++r) storef32(kBatch + 80 + 20 * r, 1.0f);
        store32(kBatch + 160, 0xFF804020);
        store32(kBatch + 172, 3);
        store32(kBatch + 176, 5);
        // A quad facing the viewer, a triangle facing away, and a vertex beyond the far plane.
        const float xyz[5][3] = {{0.25f, 0.25f, 1}, {0.75f, 0.25f, 1}, {0.25f, 0.75f, 1}, {0.75f, 0.75f, 1}, {0.5f, 0.5f, 50}};
        for (uint32_t i = 0; i < 5; ++i)
            for (uint32_t c = 0; c < 3; ++c) storef32(kSourceVertices + 36 * i + 4 * c, xyz[i][c]);
        const uint16_t tris[9] = {0, 2, 1, 1, 2, 3, 0, 1, 2};
        for (uint32_t k = 0; k < 9; ++k) store16(kIndices + 2 * k, tris[k]);
    }

    // Stage record n: its definition, exits and slot table; every record continues through
    // every exit and is bound to the fixture's binding.
    void stage(uint32_t n, GuestVa def, std::vector<int32_t> exit_to, const int32_t* slots) {
        const GuestVa st = kStages + 40 * n, tables = kTables + 0x80 * n;
        fill(st, 40, 0);
        store32(st + 0, def);
        store32(st + 8, tables);
        for (uint32_t e = 0; e < exit_to.size(); ++e) store32(tables + 4 * e, static_cast<uint32_t>(exit_to[e]));
        store32(st + 12, kBindings);
        store32(st + 16, tables + 0x10);
        store32(tables + 0x10, 0xFFFFFFFF);
        store32(st + 24, tables + 0x40);
        for (uint32_t s = 0; s < 4; ++s) store32(tables + 0x40 + 4 * s, slots ? static_cast<uint32_t>(slots[s]) : 0xFFFFFFFF);
    }

    // The source stage: takes the set on the entry's tables and forwards it through exit 0.
    ScopedFake source{kSourceBody, [] {
                          const GuestVa st = stack_arg32(0);
                          pipeline_test::nested_call(gva::EngPipelineExecSetFromNode, {st});
                          const GuestVa next = pipeline_test::nested_call(gva::EngPipelineArraysReleaseUnused, {kPipeline, st, 0});
                          if (pipeline_test::nested_call(load32(load32(next) + 4), {next, kRunData}) == 0) store32(kRunning, 0);
                          if (static_cast<int32_t>(load32(kPipeline + 16)) > 1) {
                              store32(kPipeline + 16, 2);
                              pipeline_test::nested_call(gva::EngPipelineArraysFree, {kSet});
                          }
                          answer_eax(1);
                          ret();
                      }};
    ScopedFake render_states{0x1AFA66, [] { ret(); }};
    Drawn drawn;
    unsigned draws = 0;
    ScopedFake draw{0x1AFB24, [this] {
                        ++draws;
                        const GuestVa vertices = stack_arg32(1), indices = stack_arg32(3);
                        drawn.vertex_count = stack_arg32(2);
                        for (uint32_t i = 0; i < drawn.vertex_count; ++i) {
                            drawn.xy.push_back(loadf32(vertices + 28 * i));
                            drawn.xy.push_back(loadf32(vertices + 28 * i + 4));
                        }
                        for (uint32_t k = 0; k < stack_arg32(4); ++k) drawn.indices.push_back(load16(indices + 2 * k));
                        ret();
                    }};
    unsigned arena_allocs = 0, arena_frees = 0;
    ScopedFake alloc_count{0x1C588A, [this] {
                               alloc_previous();
                               if (cpu.eax != 0) ++arena_allocs;
                           }};
    ScopedFake free_count{0x1C5540, [this] {
                              ++arena_frees;
                              free_previous();
                          }};
    GuestFn alloc_previous = alloc_count.previous(), free_previous = free_count.previous();
};

TEST_F(TrianglePipelineTest, ABatchRunsFromTransformToTheDraw) {
    view(2);
    EXPECT_EQ(call_guest(gva::EngPipelineExecute, {kPipeline, 0, 0}), kPipeline);
    ASSERT_EQ(draws, 1u);
    EXPECT_EQ(drawn.vertex_count, 5u);
    EXPECT_EQ(drawn.indices, (std::vector<uint16_t>{0, 2, 1, 1, 2, 3})) << "the third triangle faced away";
    const std::vector<float> inside{160, 120, 480, 120, 160, 360, 480, 360};
    EXPECT_EQ(std::vector<float>(drawn.xy.begin(), drawn.xy.begin() + 8), inside);
    EXPECT_EQ(load32(kBatch + 172), 3u) << "the caller's batch is not written";
    EXPECT_EQ(set_state(), 1) << "released at the end";
    EXPECT_GT(arena_allocs, 0u);
    EXPECT_EQ(arena_frees, arena_allocs) << "every arena block went back";
}

TEST_F(TrianglePipelineTest, ABatchBeyondOnePlaneStopsAtTheTransform) {
    view(2);
    for (uint32_t i = 0; i < 4; ++i) storef32(kSourceVertices + 36 * i + 8, 60.0f);
    EXPECT_EQ(call_guest(gva::EngPipelineExecute, {kPipeline, 0, 0}), kPipeline);
    EXPECT_EQ(draws, 0u) << "exit 1 leads nowhere";
    EXPECT_EQ(set_state(), 1);
    EXPECT_EQ(arena_frees, arena_allocs);
}
