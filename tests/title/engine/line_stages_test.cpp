// The line pipeline's transform stage (clip parameters, routine by projection) and draw stage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/title/engine/engine_fixture.h"
#include "tests/title/engine/stage_run_words.h"

GUEST_EXTERN(EngLineTransformNodeBody, 0x1C8DDE)
GUEST_EXTERN(EngLineDrawNodeBody, 0x1C8F20)

using namespace engine_test;

namespace {
using stage_run::kRunWords;
// All guest structures share one scratch area at fixed offsets. The set needs 20 + 4 * 28 = 132
// bytes, which fits well before the stage at +0x400.
constexpr GuestVa kPipe = kScratch, kSet = kScratch + 0x100, kStage = kScratch + 0x400, kTables = kScratch + 0x500;
constexpr GuestVa kView = kScratch + 0x800, kSurface = kScratch + 0x900, kInfo = kScratch + 0xA00,
                  kBlock = kScratch + 0xB00, kVertices = kScratch + 0x1000, kIndices = kScratch + 0x2000;
constexpr GuestVa kParallel = 0x1C72A0, kPerspective = 0x1C72B0;
constexpr GuestVa kDefaults = kGlobals + 0x204;

// Records follow a 20-byte head and are 28 bytes apart, so record 3 starts at +104. The tests use
// the word at +4 as the data pointer.
GuestVa record(uint32_t i) { return kSet + 20 + 28 * i; }

class LineStagesTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        stage_run::bind(kPipe, kStage, kSet, 4, 3, 0, 0);
        store32(kSet + 8, kTables);
        // An identity table: input s of the stage is record s of the set.
        for (uint32_t s = 0; s < 4; ++s) store32(kTables + 4 * s, s);
        store32(kStage + 8, kTables + 0x40);
        store32(kTables + 0x40, 0xFFFFFFFF);
        // Vertices and info are present from the start. Records 1 and 3, for indices and the state
        // block, are filled in by the draw test when it wants them.
        store32(record(0) + 4, kVertices);
        store32(record(2) + 4, kInfo);
        store32(kInfo + 172, 5);
        // This 9 reappears as an argument in both draw logs.
        store32(kInfo + 176, 9);
        store32(0x3F3038, 0x200);
        for (uint32_t i = 0; i < 48; i += 4) store32(kDefaults + i, 0);
        // The defaults and the block carry different shade words, so the log tells which of them
        // was used: 0xDEF prints as 3567 and 0xB10 as 2832.
        store32(kDefaults + 4, 0xDEF);  // shade mode
        for (uint32_t i = 0; i < 48; i += 4) store32(kBlock + i, 0);
        store32(kBlock + 4, 0xB10);
        // The view and its frame-buffer surface.
        store32(kGlobals, kView);
        store32(kView + 0x60, kSurface);
        // Each word holds 0xF000 plus its own offset, so a copy from the wrong place can be
        // recognised by its value.
        for (uint32_t w : {0x80u, 0x84u, 0x8Cu, 0x90u}) store32(kView + w, 0xF000 + w);
        store32(kSurface + 12, 640);
        store32(kSurface + 16, 480);
        // Stored as the 16-bit pattern 0xFFF8. The stage has to extend the sign to get -8.0;
        // reading it unsigned would give 65528.0.
        store16(kSurface + 28, static_cast<uint16_t>(-8));
        store16(kSurface + 30, 0);
        storef32(kGlobals + 0x18, 0.25f);
        storef32(kGlobals + 0x1C, 0.75f);
        // The stage finds its clip routines through these two pointers, which now lead to the
        // fakes.
        store32(0x3354B8, kParallel);
        store32(0x3354BC, kPerspective);
    }

    std::vector<std::string> log;
    // Adds a 1 for each argument that is right, so "parallel 11" means that both the stage and the
    // set arrived. The answer 0x55 lets the test see that the stage returns the routine's result.
    void clip(const char* which) {
        log.push_back(std::string(which) + std::to_string(stack_arg32(0) == kStage) + std::to_string(stack_arg32(1) == kSet));
        answer_eax(0x55);
        ret();
    }
    ScopedFake parallel_{kParallel, [this] { clip("parallel "); }};
    ScopedFake perspective_{kPerspective, [this] { clip("perspective "); }};
    // State changes other than 7 are answered but not logged, which keeps the expected logs down
    // to the shade mode.
    ScopedFake set_state_{0x1AFA66, [this] {
                              if (stack_arg32(0) == 7) log.push_back("shade " + std::to_string(stack_arg32(1)));
                              answer_eax(1);
                              ret();
                          }};
    ScopedFake draw_{0x1AFB0A, [this] {
                         log.push_back("draw " + std::to_string(stack_arg32(0)) + " " +
                                       std::to_string(stack_arg32(1) == kVertices) + " " + std::to_string(stack_arg32(2)));
                         ret();
                     }};
    // Argument 1 is left out of the log and so is not checked.
    ScopedFake draw_indexed_{0x1AFB24, [this] {
                                 log.push_back("indexed " + std::to_string(stack_arg32(0)) + " " +
                                               std::to_string(stack_arg32(2)) + " " +
                                               std::to_string(stack_arg32(3) == kIndices) + " " +
                                               std::to_string(stack_arg32(4)));
                                 ret();
                             }};
};

TEST_F(LineStagesTest, TransformChoosesTheRoutineAndWritesTheClipParameters) {
    // Projection 1 alone among the tried values takes the perspective routine; 0 and the values
    // above 1 fall to parallel.
    for (auto [projection, routine] : {std::pair{1u, "perspective 11"}, {0u, "parallel 11"}, {2u, "parallel 11"},
                                       {7u, "parallel 11"}}) {
        // The word is set anew for each run, because a run can change it: the draw stage leaves 1
        // there.
        store32(kPipe + 16, 3);
        store32(kView + 0x14, projection);
        log.clear();
        EXPECT_EQ(call_guest(gva::EngLineTransformNodeBody, {kStage, kRunWords}), 0x55u);
        EXPECT_EQ(log, (std::vector<std::string>{routine})) << projection;
    }
    // The view words are not copied in their own order: the pair at 0x8C and 0x90 comes before the
    // pair at 0x80 and 0x84.
    EXPECT_EQ(load32(0x3F2FE0), 0xF08Cu);
    EXPECT_EQ(load32(0x3F2FE4), 0xF090u);
    EXPECT_EQ(load32(0x3F2FE8), 0xF080u);
    EXPECT_EQ(load32(0x3F2FEC), 0xF084u);
    // Surface size and offsets are stored as integers and must arrive converted to floats,
    // followed by the two floats from the globals.
    const float want[] = {640.0f, 480.0f, -8.0f, 0.0f, 0.25f, 0.75f};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(loadf32(0x3F2FF0 + 4 * i), want[i]) << i;
}

TEST_F(LineStagesTest, DrawIndexedOrPlainWithTheBlockOrTheDefaults) {
    EXPECT_EQ(call_guest(gva::EngLineDrawNodeBody, {kStage, kRunWords}), 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"shade 3567", "draw 1 1 9"})) << "no block: the defaults";
    EXPECT_EQ(load32(kPipe + 16), 1u);

    log.clear();
    // The second run needs the pipe word back at 3, then gets indices and a block. The log changes
    // to the indexed draw, with the 10 from record 1 at its end, and to the block's shade mode.
    store32(kPipe + 16, 3);
    store32(record(1) + 4, kIndices);
    store32(record(1) + 16, 10);
    store32(record(3) + 4, kBlock);
    EXPECT_EQ(call_guest(gva::EngLineDrawNodeBody, {kStage, kRunWords}), 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"shade 2832", "indexed 1 9 1 10"}));
}

}  // namespace
