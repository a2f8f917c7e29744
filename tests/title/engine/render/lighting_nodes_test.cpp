// The lighting, colour-pack and material-pipeline node bodies inside a run laid out by hand: the
// run globals set, the pipeline's arrays pending, and the hand-on faked with a recording next node.
#include <gtest/gtest.h>

#include <vector>

#include "tests/title/engine/render/lighting_fixture.h"
#include "title/engine/render/instancing_records.h"

GUEST_EXTERN(EngPipelineArraysReleaseUnused, 0x1BF363)
GUEST_EXTERN(EngPipelineArraysFree, 0x1BF51E)
GUEST_EXTERN(EngPipelineArraysHandOver, 0x1BF1E0)
GUEST_EXTERN(EngGetLightingNodeDefinition, 0x19474B)
GUEST_EXTERN(EngGetColourPackNodeDef, 0x194D0C)
GUEST_EXTERN(EngGetMaterialPipelineNodeDef, 0x196082)

using namespace light_test;

namespace {
// Guest addresses of the run globals that the node bodies read: the pipeline being run, the flag
// that lets the run go on, and the word holding the data pointer.
constexpr GuestVa kCurrent = 0x3F3020, kRunning = 0x3F3028, kData = 0x3F3030;
// Stand-alone guest records in scratch memory, 0x100 bytes apart; the offsets written in this file
// reach no further than +20, so they do not overlap.
constexpr GuestVa kPipeline = kScratch + 0x7400, kNode = kScratch + 0x7000, kNext = kScratch + 0x7100,
                  kNextDef = kScratch + 0x7200, kSub = kScratch + 0x7500, kSubNode = kScratch + 0x7600,
                  kSubDef = kScratch + 0x7700, kSubSet = kScratch + 0x7800;
// Code addresses at which nothing real has to live: they are hooked by the fakes, and the
// definitions in scratch memory point at them.
constexpr GuestVa kNextBody = 0x1C8F90, kSubBody = 0x1C8FA0;
}  // namespace

// Sets up one pipeline so that a single node body can be called as if in the middle of a run. The
// body under test releases its unused arrays, gets the next node from that fake, and calls it
// through the definition; the fakes move the pipeline's state word at +16 from 3 (arrays pending)
// to 1 (arrays gone). A test that runs a second body must therefore store 3 there again first.
class NodeRunTest : public LightTest {
protected:
    void SetUp() override {
        LightTest::SetUp();
        store32(kPipeline + 16, 3);
        store32(kPipeline + 20, kSet);
        store32(kCurrent, kPipeline);
        store32(kRunning, 1);
        // The body is passed the address of this word, not the object itself, so the object is
        // reached through one more load.
        store32(kData, kObject);
        // A node's first word points to its definition and the definition's word at +4 to the
        // body, so the code under test reaches next_ by kNext, kNextDef, kNextBody.
        store32(kNext, kNextDef);
        store32(kNextDef + 4, kNextBody);
        // The flag says the matrix is identity, so tests start on the path that needs no inverse;
        // a test that wants a scale passes false.
        set_object_matrix({{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}}, true);
    }
    // The body of the node at kNode, as the node before it calls it.
    uint32_t run(GuestVa body) { return call_guest(body, {kNode, kData}); }
    // Fills the light array of record 3: the pointers go into kLightList and the number of them
    // into the record's used count at +16. An empty list leaves old pointers in place but sets the
    // count to 0.
    void lights(const std::vector<GuestVa>& list) {
        for (uint32_t i = 0; i < list.size(); ++i) store32(kLightList + 4 * i, list[i]);
        store32(record(3) + 16, static_cast<uint32_t>(list.size()));
    }

    unsigned frees = 0, next_runs = 0;
    uint32_t next_answer = 1;
    bool has_next = true;
    // Stands in for the step that drops arrays the next node does not need. It leaves the state at
    // 3, pending, and answers the node to call next, which is how the body learns where to go on.
    ScopedFake release_{gva::EngPipelineArraysReleaseUnused, [this] {
                            EXPECT_EQ(stack_arg32(1), kNode);
                            store32(stack_arg32(0) + 16, 3);
                            answer_eax(has_next ? kNext : 0);
                            ret();
                        }};
    // Counts the frees and marks the arrays as gone, so a test can tell a run that ended here from
    // one whose arrays were handed to a next node.
    ScopedFake free_{gva::EngPipelineArraysFree, [this] {
                         ++frees;
                         store32(kPipeline + 16, 1);
                         ret();
                     }};
    // The next node ends the run: it frees the arrays it was handed.
    ScopedFake next_{kNextBody, [this] {
                         ++next_runs;
                         store32(kPipeline + 16, 1);
                         EXPECT_EQ(stack_arg32(0), kNext);
                         EXPECT_EQ(stack_arg32(1), kData);
                         answer_eax(next_answer);
                         ret();
                     }};
};

TEST_F(NodeRunTest, DefinitionGettersAnswerTheTitlesRecords) {
    // The answers are addresses of definition records in the title's own data, so they are
    // compared as constants.
    EXPECT_EQ(call_guest(gva::EngGetLightingNodeDefinition, {}), 0x333CC8u);
    EXPECT_EQ(call_guest(gva::EngGetColourPackNodeDef, {}), 0x333D80u);
    EXPECT_EQ(call_guest(gva::EngGetMaterialPipelineNodeDef, {}), 0x333F68u);
}

TEST_F(NodeRunTest, TheLightingNodeDispatchesEachLightByKind) {
    std::vector<std::vector<uint32_t>> ambient;
    ScopedFake fake(gva::EngLightApplyAmbient, [&] {
        std::vector<uint32_t> args;
        for (unsigned i = 0; i < 6; ++i) args.push_back(stack_arg32(i));
        ambient.push_back(args);
        ret();
    });
    std::vector<GuestVa> list;
    // Only kind 2 may reach the ambient routine; the others lie at and around the edges of the
    // byte range. The list size is read before each push, so the lights are numbered 0 to 5 and
    // kind 2 is light 1.
    for (uint8_t kind : {0, 2, 3, 127, 131, 255})
        list.push_back(make_light(static_cast<unsigned>(list.size()), kind, {1, 1, 1, 1}));
    lights(list);
    EXPECT_EQ(run(gva::EngLightingNodeBody), 1u);
    ASSERT_EQ(ambient.size(), 1u);
    // The fourth argument is the inverse matrix, here null, and the fifth is the bit pattern of
    // 1.0f, the scale factor of an unscaled object.
    EXPECT_EQ(ambient[0], (std::vector<uint32_t>{kNode, kSet, light(1), 0, 0x3F800000, kCoeffs}));
    EXPECT_EQ(creates, 0u) << "an identity-flagged object takes no matrix";
    EXPECT_EQ(next_runs, 1u);
    EXPECT_EQ(frees, 0u) << "the next node took the arrays";
}

TEST_F(NodeRunTest, AScaledObjectGivesItsLightsTheInverseAndOneOverTheScale) {
    std::vector<uint32_t> seen;
    ScopedFake fake(gva::EngLightApplyAmbient, [&] {
        seen = {stack_arg32(3), stack_arg32(4)};
        ret();
    });
    // A uniform scale of 2 with the identity flag off: the body has to make an inverse matrix and
    // pass 1 / 2 = 0.5 with it.
    set_object_matrix({{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 2, 3}}}, false);
    lights({make_light(0, 2, {1, 1, 1, 1})});
    run(gva::EngLightingNodeBody);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], kInverse);
    EXPECT_EQ(seen[1], bits_of(0.5f));
    EXPECT_EQ(creates, 1u);
    // The matrix is a temporary of the body, so each successful create is matched by one destroy.
    EXPECT_EQ(destroys, 1u);

    // A matrix the freelist cannot give leaves the object unlit; the run goes on.
    seen.clear();
    create_fails = true;
    // The first run left the state at 1 through next_, so the arrays are made pending again before
    // the second.
    store32(kPipeline + 16, 3);
    run(gva::EngLightingNodeBody);
    EXPECT_TRUE(seen.empty());
    // Still 1 from the first run: no matrix was obtained, so there is none to give back.
    EXPECT_EQ(destroys, 1u);
    EXPECT_EQ(next_runs, 2u);
}

TEST_F(NodeRunTest, LightsOffOrNoLightsLeaveTheColoursAndStillRunTheNextNode) {
    set_vertices({{{{0, 0, 0}, {0, 0, 1}}}}, {1, 2, 3, 4});
    lights({make_light(0, 2, {1, 1, 1, 1})});
    // An ambient light is in the list, so it is the object's lights-off word alone that keeps the
    // colours as they were.
    store32(kObject + eng_instancing::kLoLightsOff, 1);
    run(gva::EngLightingNodeBody);
    EXPECT_EQ(lit_colour(0).r, 1.0f);
    store32(kObject + eng_instancing::kLoLightsOff, 0);
    // The opposite case: lights are allowed again but the list is empty.
    lights({});
    store32(kPipeline + 16, 3);
    run(gva::EngLightingNodeBody);
    EXPECT_EQ(lit_colour(0).r, 1.0f);
    EXPECT_EQ(next_runs, 2u);
}

TEST_F(NodeRunTest, TheRunningFlagAndTheNextNodesAnswerDecideWhatRuns) {
    lights({});
    // With the run flag clear before the body starts, the next node must not be called, yet the
    // arrays still have to go.
    store32(kRunning, 0);
    EXPECT_EQ(run(gva::EngLightingNodeBody), 1u);
    EXPECT_EQ(next_runs, 0u);
    EXPECT_EQ(frees, 1u) << "the arrays are freed all the same";

    store32(kRunning, 1);
    store32(kPipeline + 16, 3);
    // A next node answering 0 stops the run: the body clears the run flag but itself still answers
    // 1.
    next_answer = 0;
    EXPECT_EQ(run(gva::EngLightingNodeBody), 1u);
    EXPECT_EQ(load32(kRunning), 0u);
}

// Adds to the node run what the packing node needs: an output vertex array in record 5 and, where
// a test calls steps(), a step list in record 4. Lit colours are floats in the vertices of the
// fixture; packed() reads the word they end up in.
class ColourPackTest : public NodeRunTest {
protected:
    void SetUp() override {
        NodeRunTest::SetUp();
        // Slots: 0 object, 1 lit vertices, 2 output vertices, 3 steps (record 4).
        store32(kSlotTable + 4, 2);
        // Slot 2 is mapped to record 5, which the lines below describe as an array of output
        // vertices.
        store32(kSlotTable + 8, 5);
        // An all-ones slot names no record, so there is no step list until steps() puts 4 here.
        store32(kSlotTable + 12, 0xFFFFFFFF);
        store16(record(5), 1);
        store16(record(5) + 2, kOutStride);
        store32(record(5) + 4, kOut);
        store32(record(5) + 8, kOut);
        // Record 5 is now the highest in use, so the set has to cover six records, 0 to 5.
        store16(kSet + 2, 6);
    }
    // Sets the output array and the object to n vertices and fills each colour word with
    // 0xDEADBEEF, so that a vertex the node skipped can be told from one it wrote.
    void outputs(uint32_t n) {
        store32(record(5) + 12, n);
        store32(record(5) + 16, n);
        store32(kObject + eng_instancing::kLoVertices, n);
        for (uint32_t i = 0; i < n; ++i) store32(kOut + kOutStride * i + 16, 0xDEADBEEF);
    }
    static uint32_t packed(unsigned i) { return load32(kOut + kOutStride * i + 16); }
    // Stores one byte per step, sets the used count of record 4 and maps slot 3 to it. The mapping
    // stays for later runs in the same test.
    void steps(const std::vector<uint8_t>& s) {
        for (uint32_t i = 0; i < s.size(); ++i) store8(kSteps + i, s[i]);
        store32(record(4) + 16, static_cast<uint32_t>(s.size()));
        store32(kSlotTable + 12, 4);
    }
};

TEST_F(ColourPackTest, ChannelsAreClampedAndTruncated) {
    // One value for each clamp case: 300 goes down to 255, -5 up to 0, 127.9 is cut to 127 (0x7F)
    // and 255 stays.
    set_vertices({{{{0, 0, 0}, {0, 0, 1}}}, {{{0, 0, 0}, {0, 0, 1}}}}, {300.0f, -5.0f, 127.9f, 255.0f});
    outputs(2);
    store32(kObject + eng_instancing::kLoFormat, eng_lighting::kFormatModulate);
    store32(kObject + eng_instancing::kLoColour, 0xFFFFFFFF);
    EXPECT_EQ(run(gva::EngColourPackNodeBody), 1u);
    // Alpha is the top byte, then red, green and blue: FF, FF, 00, 7F.
    EXPECT_EQ(packed(0), 0xFFFF007Fu);
    // The clamped value is also written back to the float colour, which started at 300.
    EXPECT_EQ(lit_colour(1).r, 255.0f) << "white opaque only clamps";
    EXPECT_EQ(next_runs, 1u);
}

TEST_F(ColourPackTest, ModulationMultipliesEachChannelByItsByteTimesTheFactor) {
    set_vertices({{{{0, 0, 0}, {0, 0, 1}}}}, {200, 200, 200, 200});
    outputs(1);
    store32(kObject + eng_instancing::kLoFormat, eng_lighting::kFormatModulate);
    // Gives the colour bytes 255, 204, 153 and 102 for red, green, blue and alpha, so a mixed-up
    // channel would change the result.
    for (uint32_t i = 0; i < 4; ++i)
        store8(kObject + eng_instancing::kLoColour + i, static_cast<uint8_t>(255 - 51 * i));
    run(gva::EngColourPackNodeBody);
    const Colour c = lit_colour(0);
    EXPECT_FLOAT_EQ(c.r, 200.0f);
    // The byte times the factor is rounded to single precision first and the product again, which
    // the expected value repeats step by step.
    EXPECT_FLOAT_EQ(c.g, f32_round(200.0 * f32_round(204 * double(kByteFactor))));
    EXPECT_EQ(packed(0) >> 24, 80u);  // 200 x 102 / 255

    // Halving the factor in memory shows that it is read at run time: red becomes 200 x 255 x 0.5
    // / 255 = 100.
    storef32(eng_lighting::kByteToFactor, 0.5f / 255.0f);
    // The first run multiplied the lit colours in place, so they are set anew before the second.
    set_vertices({{{{0, 0, 0}, {0, 0, 1}}}}, {200, 200, 200, 200});
    store32(kPipeline + 16, 3);
    run(gva::EngColourPackNodeBody);
    EXPECT_FLOAT_EQ(lit_colour(0).r, 100.0f);
}

TEST_F(ColourPackTest, AStepListWritesExactlyTheColoursItNames) {
    std::vector<std::array<V3, 2>> v(8, {{{0, 0, 0}, {0, 0, 1}}});
    set_vertices(v, {1, 2, 3, 4});
    outputs(8);
    // Each byte is the distance from the vertex before, starting at 0: 2, then 2 + 1 = 3, then 3 +
    // 3 = 6. The colour 1, 2, 3, 4 packs to 0x04010203 with alpha on top.
    steps({2, 1, 3});
    run(gva::EngColourPackNodeBody);
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(packed(i), (i == 2 || i == 3 || i == 6) ? 0x04010203u : 0xDEADBEEFu) << i;

    // The step list is still mapped here, so it is the lights-off word that keeps the node from
    // writing.
    store32(kObject + eng_instancing::kLoLightsOff, 1);
    outputs(8);
    store32(kPipeline + 16, 3);
    run(gva::EngColourPackNodeBody);
    for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(packed(i), 0xDEADBEEFu) << "lights-off touches no colour";
    EXPECT_EQ(next_runs, 2u);
}

// Adds a second pipeline, kSub, with a single faked node. The body under test hands the arrays
// over to it, makes it the current pipeline while its node runs, and then puts the old one back.
class MaterialPipelineTest : public NodeRunTest {
protected:
    void SetUp() override {
        NodeRunTest::SetUp();
        // The current material's pipeline is found through an offset kept in a global; with 0x300
        // stored there the word lies at 0x3F3120 + 0x300 + 0x48 = 0x3F3468.
        store32(0x3F3038, kPartOffset);
        // The word at +8 is the pipeline's first node, reached like any other through its
        // definition to the body.
        store32(kSub + 8, kSubNode);
        store32(kSub + 20, kSubSet);
        store32(kSubNode, kSubDef);
        store32(kSubDef + 4, kSubBody);
    }
    static constexpr uint32_t kPartOffset = 0x300;
    static constexpr GuestVa kCurrentMaterial = 0x3F3120 + kPartOffset + 0x48;

    std::vector<std::vector<uint32_t>> handovers;
    std::vector<GuestVa> running_during;
    uint32_t sub_answer = 1;
    // Moves the pending state from the giving pipeline, argument 0, to the receiving one, argument
    // 1, and logs both.
    ScopedFake handover_{gva::EngPipelineArraysHandOver, [this] {
                             handovers.push_back({stack_arg32(0), stack_arg32(1)});
                             store32(stack_arg32(1) + 16, 3);
                             store32(stack_arg32(0) + 16, 1);
                             ret();
                         }};
    ScopedFake sub_{kSubBody, [this] {
                        EXPECT_EQ(stack_arg32(0), kSubNode);
                        // The current pipeline is sampled while the node runs, since by the time
                        // the body returns it has been restored.
                        running_during.push_back(load32(kCurrent));
                        store32(kSub + 16, 2);  // its last node keeps the arrays to be freed
                        answer_eax(sub_answer);
                        ret();
                    }};
};

TEST_F(MaterialPipelineTest, AMaterialsOwnPipelineRunsWhateverTheCurrentOneIs) {
    store32(kObject + eng_instancing::kLoPipeline, kSub);
    // An address that must not be followed: the pipeline named by the object takes precedence over
    // the current material's.
    store32(kCurrentMaterial, 0x12345678);
    EXPECT_EQ(run(gva::EngMaterialPipelineNodeBody), 1u);
    EXPECT_EQ(handovers, (std::vector<std::vector<uint32_t>>{{kPipeline, kSub}}));
    EXPECT_EQ(running_during, (std::vector<GuestVa>{kSub}));
    EXPECT_EQ(load32(kCurrent), kPipeline) << "restored";
    EXPECT_EQ(frees, 1u);
}

TEST_F(MaterialPipelineTest, OtherwiseTheCurrentMaterialPipelineAtTheTimeOfTheRun) {
    store32(kCurrentMaterial, kSub);
    // An answer of 0 from the inner run must also stop the outer one, seen below as a cleared run
    // flag.
    sub_answer = 0;
    EXPECT_EQ(run(gva::EngMaterialPipelineNodeBody), 1u);
    EXPECT_EQ(running_during, (std::vector<GuestVa>{kSub}));
    EXPECT_EQ(load32(kRunning), 0u);

    // With no pipeline named at all nothing runs and the arrays are freed.
    store32(kCurrentMaterial, 0);
    // The inner answer of 0 cleared the flag, so it is set again; otherwise the second run would
    // stop for that reason instead.
    store32(kRunning, 1);
    store32(kPipeline + 16, 3);
    const unsigned before = frees;
    run(gva::EngMaterialPipelineNodeBody);
    EXPECT_EQ(running_during.size(), 1u);
    EXPECT_EQ(frees, before + 1);
}
