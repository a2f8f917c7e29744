// The draw node of the driver's immediate pipelines: transform, fixed device state and a draw
// from guest memory, then the hand-over to the next stage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/title/engine/engine_fixture.h"
#include "tests/title/engine/gfx_recorder_fixture.h"

// Runs the draw node's guest body on hand-built pipeline records and checks what it sends to the
// graphics library and to the following stage. SetUp links slots to array records and fills a
// batch; the node turns these into a transform, fixed states, two shader settings and one draw.
// Fakes for the release, next-body and free routines each append a string to run, so its order
// shows the hand-over. They also move the word at pipeline +16 through 3, 2 and 1, and a further
// draw in the same test needs it set back to 3.
GUEST_EXTERN(EngPipelineNodeDrawPrimitives, 0x1CD250)
GUEST_EXTERN(EngGetPipelineNodeDefE, 0x1CD95A)
GUEST_EXTERN(EngDriverSetVertexShader, 0x1AC6E1)
GUEST_EXTERN(EngDriverSetPixelShader, 0x1AC750)
GUEST_EXTERN(EngPipelineArraysReleaseUnused, 0x1BF363)
GUEST_EXTERN(EngPipelineArraysFree, 0x1BF51E)

using Lines = std::vector<std::string>;

namespace {
constexpr GuestVa kCurrentPipeline = 0x3F3020, kRunning = 0x3F3028, kRunData = 0x3F3030;
constexpr GuestVa kPrimitiveTypes = 0x335660;

// The run's records, in scratch memory.
constexpr GuestVa kPipeline = engine_test::kScratch;
// With scratch at 0x400000 the vertices lie at 0x401000 and the indices at 0x402000, the addresses
// the expected draw lines spell out.
constexpr GuestVa kSet = kPipeline + 0x100;  // the pipeline's +20 points at it
constexpr GuestVa kSlotTable = kPipeline + 0x200;
constexpr GuestVa kStage = kPipeline + 0x300, kNextStage = kPipeline + 0x340, kNextDef = kPipeline + 0x380;
constexpr GuestVa kVertices = kPipeline + 0x1000, kIndices = kPipeline + 0x2000, kBatch = kPipeline + 0x3000;
constexpr GuestVa kNextBody = 0x1C8F00;  // the following stage's body, a fake

// Records are 28 bytes apart and start 20 bytes into the set, so record(1) is kSet + 48.
GuestVa record(uint32_t index) { return kSet + 20 + 28 * index; }
// Slots reach arrays through a record index, and -1 marks a slot that has no array.
void slot(uint32_t n, int32_t record_index) { store32(kSlotTable + 4 * n, static_cast<uint32_t>(record_index)); }
// The data pointer goes to +4 and the used element count to +16; a used count of 0 makes an array
// that is present but empty.
void array(uint32_t index, GuestVa data, uint32_t used) {
    store32(record(index) + 4, data);
    store32(record(index) + 8, 0xBAD0BAD0);  // opening puts the cursor back at the data
    store32(record(index) + 16, used);
}

// The shader settings fall between the first entry and the rest; they go to separate fakes and so
// leave no line here.
const Lines kFixedState{
    "EngDrawNodeSetRenderState(0x5D, 0x0)",          "EngDrawNodeSetTextureStageState(0x0, 0xC, 0x4)",
    "EngDrawNodeSetTextureStageState(0x0, 0xE, 0x0)", "EngDrawNodeSetTextureStageState(0x0, 0xF, 0x2)",
    "EngDrawNodeSetTextureStageState(0x0, 0x10, 0x4)", "EngDrawNodeSetTextureStageState(0x0, 0x12, 0x0)",
    "EngDrawNodeSetTextureStageState(0x0, 0x13, 0x2)"};
}  // namespace

class DrawPrimitivesNodeTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        store32(kCurrentPipeline, kPipeline);
        store32(kRunning, 1);
        store32(kPipeline + 16, 3);  // the set is pending
        store32(kPipeline + 20, kSet);
        store32(kSet + 8, kSlotTable);
        // Slot 0 leads to the vertices, slot 1 to the indices and slot 2 to the batch.
        slot(0, 0), slot(1, 1), slot(2, 2);
        array(0, kVertices, 4);
        array(1, kIndices, 6);
        array(2, kBatch, 1);
        // Sixteen different values, 1.5 to 16.5, so a swapped or transposed matrix element shows
        // up in the comparison.
        for (uint32_t i = 0; i < 16; ++i) storef32(kBatch + 16 + 4 * i, 1.5f + static_cast<float>(i));
        // Index into the primitive type table: entry 3 is set to 0x55 below, and 0x55 is what the
        // draw must carry.
        store32(kBatch + 168, 3);
        // The vertex count of a draw without indices. It differs from the 4 used vertices in slot
        // 0, so the expected 0x5 shows which count was taken.
        store32(kBatch + 176, 5);
        store32(kPrimitiveTypes + 4 * 3, 0x55);
        // The next body is found in two steps: the stage's first word gives its definition, and
        // the definition's +4 gives the body.
        store32(kNextStage, kNextDef);
        store32(kNextDef + 4, kNextBody);

        // The log keeps just the matrix address, so the sixteen floats are copied while the call
        // is in progress.
        gfx.answer("GfxSetTransform", [this](const GfxCall& c) {
            for (uint32_t i = 0; i < 16; ++i) transform.push_back(loadf32(c.args[1] + 4 * i));
            return 0u;
        });
    }

    GfxRecorder gfx;
    std::vector<float> transform;
    std::vector<std::string> run;  // the forward's calls
    // The shaders are set between the render state and the stage states: where in the log.
    std::vector<size_t> shader_calls;
    std::vector<uint32_t> shaders;
    // The log size at the moment of the call gives the shader setting its place among the recorded
    // library calls.
    ScopedFake vertex_shader{0x1AC6E1, [this] {
                                 shader_calls.push_back(gfx.log().size());
                                 shaders.push_back(stack_arg32(0));
                                 ret();
                             }};
    ScopedFake pixel_shader{0x1AC750, [this] {
                                shader_calls.push_back(gfx.log().size());
                                shaders.push_back(stack_arg32(0));
                                ret();
                            }};
    // As the real routine: the exit leads to the next stage and the set is pending again.
    ScopedFake release_unused{0x1BF363, [this] {
                                  // "release 110" reads as: pipeline matched, stage matched, exit
                                  // number 0.
                                  run.push_back("release " + std::to_string(stack_arg32(0) == kPipeline) +
                                                std::to_string(stack_arg32(1) == kStage) + std::to_string(stack_arg32(2)));
                                  store32(kPipeline + 16, 3);
                                  answer_eax(kNextStage);
                                  ret();
                              }};
    ScopedFake next_body{kNextBody, [this] {
                             run.push_back("next " + std::to_string(stack_arg32(0) == kNextStage) +
                                           std::to_string(stack_arg32(1) == kRunData));
                             store32(kPipeline + 16, 2);  // takes the set
                             answer_eax(next_result);
                             ret();
                         }};
    // The state is noted before it changes, so "free 12" means the right set was freed while the
    // state was still 2, after the next body had taken it.
    ScopedFake free_set{0x1BF51E, [this] {
                            run.push_back("free " + std::to_string(stack_arg32(0) == kSet) +
                                          std::to_string(load32(kPipeline + 16)));
                            store32(kPipeline + 16, 1);
                            ret();
                        }};
    // Read when the fake runs, so a test can change it up to the call under test.
    uint32_t next_result = 1;
};

TEST_F(DrawPrimitivesNodeTest, DrawsTheBatchUntransformedAndForwardsThroughExitZero) {
    EXPECT_EQ(call_guest(gva::EngPipelineNodeDrawPrimitives, {kStage, kRunData}), 1u);

    std::vector<float> want;
    // The fourth column does not come from the batch: row 0 is 1.5, 2.5, 3.5, 0 although the batch
    // holds 4.5 there, and row 3 is 13.5, 14.5, 15.5, 1.
    for (uint32_t r = 0; r < 4; ++r) {
        for (uint32_t c = 0; c < 3; ++c) want.push_back(1.5f + static_cast<float>(4 * r + c));
        want.push_back(r == 3 ? 1.0f : 0.0f);
    }
    EXPECT_EQ(transform, want) << "rows (m00, m01, m02, 0) ... (m30, m31, m32, 1)";
    ASSERT_FALSE(gfx.log().empty());
    EXPECT_EQ(gfx.log()[0].name, "GfxSetTransform");
    EXPECT_EQ(gfx.log()[0].args[0], 6u);

    // The transform line is copied from the log because it contains the matrix address, which the
    // test does not fix; its name and first argument are checked above.
    Lines want_lines{gfx.lines()[0]};
    want_lines.insert(want_lines.end(), kFixedState.begin(), kFixedState.end());
    want_lines.push_back("GfxDrawIndexedVertices(0x55, 0x6, 0x402000, 0x401000, 0x24)");
    EXPECT_EQ(gfx.lines(), want_lines);
    // The vertex shader, 338, is set before the pixel shader, 0.
    EXPECT_EQ(shaders, (std::vector<uint32_t>{338, 0}));
    EXPECT_EQ(shader_calls, (std::vector<size_t>{2, 2})) << "after render state 93, before the stages";

    EXPECT_EQ(run, (std::vector<std::string>{"release 110", "next 11", "free 12"}));
    EXPECT_EQ(load32(kRunning), 1u);
}

TEST_F(DrawPrimitivesNodeTest, DrawsWithoutIndicesWhenSlotOneIsMissingOrEmpty) {
    struct Case {
        int32_t slot1;
        // The first case keeps the record but with nothing used; the second leaves six used
        // indices in a record that slot 1 no longer points to.
        uint32_t used;
    } cases[] = {{1, 0}, {-1, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot1);
        // The free fake left the state at 1 in the round before, and without a pending set the
        // node would draw nothing.
        store32(kPipeline + 16, 3);
        slot(1, c.slot1);
        store32(record(1) + 16, c.used);
        gfx.clear();
        EXPECT_EQ(call_guest(gva::EngPipelineNodeDrawPrimitives, {kStage, kRunData}), 1u);
        EXPECT_EQ(gfx.lines().back(), "GfxDrawVertices(0x55, 0x5, 0x401000, 0x24)");
        EXPECT_TRUE(gfx.named("GfxDrawIndexedVertices").empty());
    }
}

TEST_F(DrawPrimitivesNodeTest, AFailingNextStageEndsTheRun) {
    // A zero from the next body clears the running word, yet the set is still freed and the node
    // itself still returns 1.
    next_result = 0;
    EXPECT_EQ(call_guest(gva::EngPipelineNodeDrawPrimitives, {kStage, kRunData}), 1u);
    EXPECT_EQ(load32(kRunning), 0u);
    EXPECT_EQ(run, (std::vector<std::string>{"release 110", "next 11", "free 12"}));
}

// Without a pending set, vertices or a batch the node draws nothing and passes nothing on.
TEST_F(DrawPrimitivesNodeTest, NothingToDrawReturnsOneAndForwardsNothing) {
    struct Case {
        const char* what;
        // Each case breaks one condition and keeps the other two good, so a missing check cannot
        // hide behind another.
        int32_t set_state, slot0, slot2;
    } cases[] = {{"no pending set", 2, 0, 2}, {"no vertices", 3, -1, 2}, {"no batch", 3, 0, -1}};
    // The logs are not cleared between rounds, since a correct round adds nothing to them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store32(kPipeline + 16, static_cast<uint32_t>(c.set_state));
        slot(0, c.slot0);
        slot(2, c.slot2);
        EXPECT_EQ(call_guest(gva::EngPipelineNodeDrawPrimitives, {kStage, kRunData}), 1u);
        EXPECT_TRUE(gfx.log().empty());
        EXPECT_TRUE(shaders.empty());
        EXPECT_TRUE(run.empty());
    }
}

TEST_F(DrawPrimitivesNodeTest, DefinitionGetterAnswersTheTitleRecord) {
    EXPECT_EQ(call_guest(gva::EngGetPipelineNodeDefE, {}), 0x335700u);
}
