// The transform pipelines' input and output stages, run one into the other.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/title/engine/engine_fixture.h"
#include "tests/title/engine/stage_run_words.h"

GUEST_EXTERN(EngTransformInputNodeBody, 0x1C64E0)
GUEST_EXTERN(EngTransformOutputNodeBody, 0x1C6860)

using namespace engine_test;

namespace {
using stage_run::kRunWords;
constexpr GuestVa kArena = 0x00500000, kBlocks = 0x00510000;
constexpr GuestVa kPipe = kScratch, kSet = kScratch + 0x100, kStages = kScratch + 0x400, kTables = kScratch + 0x500;
constexpr GuestVa kRecord = kScratch + 0x800, kMatrix = kScratch + 0x900, kView = kScratch + 0xA00,
                  kVertices = kScratch + 0x1000, kDefaults = kGlobals + 0x204;
constexpr uint32_t kRecords = 5;

// Copies the bytes so that a float can be compared with a guest word by its exact pattern.
uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Lays out two linked stages in guest memory, with the input stage at kStages and the output stage
// 40 bytes after it, and a batch in kRecord. The fakes are members, so they are in place for the
// whole test; the vectors they write to are declared before them and so outlive them.
class TransformStagesTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        stage_run::bind(kPipe, kStages, kSet, kRecords, 0, kRecord, kArena);
        // Input: slots 0, 1, 2 in records 0, 3, 4; output: slots 0..4 with 1 and 2 empty.
        const int32_t in_slots[] = {0, 3, 4}, out_slots[] = {0, -1, -1, 3, 4};
        for (uint32_t s = 0; s < 3; ++s) store32(kTables + 4 * s, static_cast<uint32_t>(in_slots[s]));
        // An entry gives the record that serves a slot, and -1, stored as 0xFFFFFFFF, marks a slot
        // without one.
        for (uint32_t s = 0; s < 5; ++s) store32(kTables + 0x20 + 4 * s, static_cast<uint32_t>(out_slots[s]));
        // Record r gets an 8-byte entry of its own: record 3, for example, points to kTables +
        // 0x118. Both stages are given this same table.
        for (uint32_t r = 0; r < kRecords; ++r) store32(kTables + 0x40 + 4 * r, kTables + 0x100 + 8 * r);
        store32(kTables + 0x80, 0xFFFFFFFF);
        store32(kStages + 24, kTables);
        store32(kStages + 12, kTables + 0x40);
        store32(kStages + 16, kTables + 0x80);
        store32(kStages + 8, kTables + 0xC0);
        store32(kTables + 0xC0, 1);
        // The output stage's first word points to a table whose second word is the output body,
        // which is how one call of the input body goes on into the output.
        store32(kStages + 40, kTables + 0x200);
        store32(kTables + 0x204, gva::EngTransformOutputNodeBody);
        store32(kStages + 40 + 24, kTables + 0x20);
        store32(kStages + 40 + 12, kTables + 0x40);
        store32(kStages + 40 + 16, kTables + 0x80);
        // The defaults block of the pipeline module, the view and the batch.
        store32(0x3F3038, 0x200);
        // Each word carries its own offset, so a copied word tells where it came from: offset 44
        // holds 0xD02C. The first word is then replaced by the flags 0x02. The view and the matrix
        // are filled the same way from 0x7000 and 0x6000.
        for (uint32_t i = 0; i < 48; i += 4) store32(kDefaults + i, 0xD000 + i);
        store32(kDefaults, 0x02);
        // The first global points 32 bytes before kView, so the view matrix lies at offset 32 of
        // what it points to.
        store32(kGlobals, kView - 32);
        for (uint32_t i = 0; i < 64; i += 4) store32(kView + i, 0x7000 + i);
        for (uint32_t i = 0; i < 64; i += 4) store32(kMatrix + i, 0x6000 + i);
        store16(kRecord + 0, 5);
        store32(kRecord + 4, kVertices);
        store32(kRecord + 8, 36);
        // These flags and the matrix pointer after them occupy the words that the run later uses
        // for the primitive record, so the tests find other values there afterwards.
        store32(kRecord + 12, 0x18);
        store32(kRecord + 16, 0);
    }
    // Valid only after a run, which stores the pointers to its two arrays here.
    static GuestVa info() { return load32(kRecord + 12 + 24); }
    static GuestVa block() { return load32(kRecord + 12 + 28); }

    std::vector<uint32_t> combined_before;
    std::vector<std::string> arena;
    // Saves the matrix as it was before combining, then marks its first word with 0xC0DE, so a
    // test can tell that the result was written in place.
    ScopedFake combine_{0x1A5A4D, [this] {
                            EXPECT_EQ(stack_arg32(1), kView);
                            EXPECT_EQ(stack_arg32(2), 2u);
                            for (uint32_t i = 0; i < 64; i += 4) combined_before.push_back(load32(stack_arg32(0) + i));
                            store32(stack_arg32(0), 0xC0DE);
                            answer_eax(stack_arg32(0));
                            ret();
                        }};
    ScopedFake alloc_{0x1C588A, [this] {
                          arena.push_back("alloc " + std::to_string(stack_arg32(1)));
                          // The log entry is added first, so the first block is at kBlocks + 0x100
                          // and the second at kBlocks + 0x200. The 256 bytes between them hold the
                          // 208 and 48 asked for.
                          answer_eax(kBlocks + 0x100 * static_cast<uint32_t>(arena.size()));
                          ret();
                      }};
    ScopedFake free_{0x1C5540, [this] {
                         arena.push_back("free");
                         ret();
                     }};
};

TEST_F(TransformStagesTest, ABatchWithoutAMatrix) {
    EXPECT_EQ(call_guest(gva::EngTransformInputNodeBody, {kStages, kRunWords}), 1u);
    ASSERT_NE(info(), 0u);
    EXPECT_EQ(load32(kRecord + 12), 0u) << "the output cleared the primitive record";
    EXPECT_EQ(load32(kRecord + 16), 0u);
    EXPECT_EQ(load32(kRecord + 12 + 8), 5u) << "vertex count from the info";
    EXPECT_EQ(load32(kRecord + 12 + 12), kVertices);
    EXPECT_EQ(load32(kRecord + 12 + 16), 0u);
    EXPECT_EQ(load32(info() + 0), 0x100u);
    EXPECT_EQ(load32(info() + 4), kRecord);
    const uint32_t one = bits(1.0f);
    const uint32_t identity[] = {one, 0, 0, 0, one, 0, 0, 0, one, 0, 0, 0};
    // The rows are 16 bytes apart but only three floats of each are compared, as the fourth word
    // need not be a float: the one of the first row, at 16 + 12 = 28, carries the flags checked
    // next.
    for (uint32_t row = 0; row < 4; ++row)
        for (uint32_t col = 0; col < 3; ++col) EXPECT_EQ(load32(info() + 16 + 16 * row + 4 * col), identity[3 * row + col]);
    EXPECT_EQ(load32(info() + 28) & 0x20003, 0x20003u);
    for (uint32_t i = 0; i < 64; i += 4) EXPECT_EQ(load32(info() + 80 + i), 0x7000 + i) << "the view matrix";
    // Without a caller's matrix nothing is combined, and the view is copied as it stands.
    EXPECT_TRUE(combined_before.empty());
    EXPECT_EQ(load32(info() + 144), one);
    EXPECT_EQ(load32(info() + 160), 0xFFFFFFFFu);
    EXPECT_EQ(load32(info() + 176), 5u);
    EXPECT_EQ(load32(block()), 0x0Au) << "bit 0x8 set: transform flag 0x2 clear";
    EXPECT_EQ(load32(block() + 44), 0xD02Cu);
    // The arrays outlive the run's release: marked external, nothing goes back to the arena.
    EXPECT_EQ(arena, (std::vector<std::string>{"alloc 208", "alloc 48"}));
    EXPECT_EQ(load32(kPipe + 16), 1u);
}

TEST_F(TransformStagesTest, ABatchWithAMatrixAndCallerFlags) {
    store32(kRecord + 16, kMatrix);
    // 0x1B is the earlier 0x18 with 0x3 added, so transform flag 0x2 is now set and the block
    // keeps the default 0x02 instead of becoming 0x0A.
    store32(kRecord + 12, 0x1B);
    EXPECT_EQ(call_guest(gva::EngTransformInputNodeBody, {kStages, kRunWords}), 1u);
    EXPECT_EQ(load32(info() + 0), 0x104u);
    ASSERT_EQ(combined_before.size(), 16u);
    // Word 5 lies at byte 20, and 0x6000 + 20 is 0x6014.
    EXPECT_EQ(combined_before[5], 0x6014u) << "the caller's matrix, combined with the view after it";
    EXPECT_EQ(load32(info() + 80), 0xC0DEu);
    // The combining worked on the copy at offset 80, so the matrix at 16 still has all the
    // caller's words, the fourth of each row included.
    for (uint32_t i = 0; i < 64; i += 4) EXPECT_EQ(load32(info() + 16 + i), 0x6000 + i);
    EXPECT_EQ(load32(block()), 0x02u) << "bit 0x8 as the defaults have it";
}

}  // namespace
