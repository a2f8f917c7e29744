// The primitive pipelines' input stage: the primitive record becomes the run's arrays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/title/engine/engine_fixture.h"
#include "tests/title/engine/stage_run_words.h"

GUEST_EXTERN(EngPrimInputNodeBody, 0x1C6B30)

using namespace engine_test;

namespace {
using stage_run::kRunWords;
constexpr GuestVa kArena = 0x00500000, kBlocks = 0x00510000;
// The regions must not overlap: six 28-byte records behind a 20-byte head end at kSet + 0xBC,
// three 40-byte stages at kStages + 0x78 and the tables at kTables + 0x228, each short of the next
// region.
constexpr GuestVa kPipe = kScratch, kSet = kScratch + 0x100, kStages = kScratch + 0x400, kTables = kScratch + 0x500;
constexpr GuestVa kRecord = kScratch + 0x800, kInfo = kScratch + 0x900, kSnapshot = kScratch + 0xA00,
                  kCallerBlock = kScratch + 0xA80, kVertices = kScratch + 0x1000, kIndices = kScratch + 0x2000;
constexpr GuestVa kBodyWith = 0x1C7280, kBodyWithout = 0x1C7290;
constexpr uint32_t kRecords = 6;

// record(4) is kSet + 132; its word at 4 is the address of the state block.
GuestVa record(uint32_t i) { return kSet + 20 + 28 * i; }

// Runs stage 0 with the engine calls around it faked; log keeps the order of those calls, except
// for the allocation. The fakes read snapshot and arena_empty when called, so a test can change
// the answers between runs. They are declared after the members they use and so are destroyed
// first.
class PrimInputStageTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        stage_run::bind(kPipe, kStages, kSet, kRecords, 0, kRecord, kArena);
        // Stage 0: slot s in record s, every record bound, everything continues; exit 0 leads
        // to stage 1, exit 1 to stage 2.
        for (uint32_t s = 0; s < kRecords; ++s) {
            // Slot 4, for instance, gets the number 4 at kTables + 0x10 and a pointer to its cell
            // kTables + 0x120 at kTables + 0x50.
            store32(kTables + 4 * s, s);
            store32(kTables + 0x40 + 4 * s, kTables + 0x100 + 8 * s);
        }
        store32(kTables + 0x80, 0xFFFFFFFF);
        store32(kStages + 24, kTables);
        store32(kStages + 12, kTables + 0x40);
        store32(kStages + 16, kTables + 0x80);
        store32(kStages + 8, kTables + 0xC0);
        store32(kTables + 0xC0, 1);
        store32(kTables + 0xC4, 2);
        // The first word of a stage leads to a node whose word at 4 is the body to call: stage 1
        // finds kBodyWith at kTables + 0x214, stage 2 kBodyWithout at kTables + 0x224.
        for (uint32_t i = 1; i <= 2; ++i) {
            store32(kStages + 40 * i, kTables + 0x200 + 16 * i);
            store32(kTables + 0x200 + 16 * i + 4, i == 1 ? kBodyWith : kBodyWithout);
        }
        // The title's table of count bodies, in type order.
        const GuestVa bodies[] = {0x1C6CA4, 0x1C6CB1, 0x1C6C85, 0x1C6C77, 0x1C6CBF, 0x1C6C99};
        for (uint32_t t = 0; t < 6; ++t) store32(0x1C6EF7 + 4 * t, bodies[t]);
        // Each word carries its own offset, so a copy can be traced: offset 44 holds 0x502C. The
        // first word then becomes 0x0F for the test of bit 3.
        for (uint32_t i = 0; i < 48; i += 4) store32(kSnapshot + i, 0x5000 + i);
        store32(kSnapshot, 0x0F);
        store32(kRecord + 8, 4);
        store32(kRecord + 12, kVertices);
        store32(kRecord + 24, kInfo);
        store32(kRecord + 36, 3);
        store32(kRecord + 44, 6);
    }
    uint32_t run() { return call_guest(gva::EngPrimInputNodeBody, {kStages, kRunWords}); }

    std::vector<std::string> log;
    GuestVa snapshot = kSnapshot;
    bool arena_empty = false;
    std::vector<uint32_t> slot4;  // the state block as the next stage found it
    // Copies the state words while the run is still going, because the arena is freed after it.
    // slot4 grows with each call; the answer 1 lets the run succeed.
    void next(const char* which) {
        log.push_back(which);
        const GuestVa block = load32(record(4) + 4);
        for (uint32_t i = 0; block != 0 && i < 48; i += 4) slot4.push_back(load32(block + i));
        answer_eax(1);
        ret();
    }
    ScopedFake with_{kBodyWith, [this] { next("exit 0"); }};
    ScopedFake without_{kBodyWithout, [this] { next("exit 1"); }};
    ScopedFake create_{0x1C951A, [this] {
                           log.push_back("snapshot");
                           answer_eax(snapshot);
                           ret();
                       }};
    ScopedFake destroy_{0x1C95E2, [this] {
                            // A wrong address gives a different entry, so comparing the log also
                            // checks the argument.
                            log.push_back(stack_arg32(0) == kSnapshot ? "release" : "release other");
                            ret();
                        }};
    ScopedFake alloc_{0x1C588A, [this] {
                          answer_eax(arena_empty ? 0 : kBlocks);
                          ret();
                      }};
    ScopedFake free_{0x1C5540, [this] {
                         log.push_back("arena free");
                         ret();
                     }};
};

TEST_F(PrimInputStageTest, NoVerticesRunsNothing) {
    store32(kRecord + 12, 0);
    EXPECT_EQ(run(), 1u);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(load32(kPipe + 16), 0u);
}

TEST_F(PrimInputStageTest, PrimitiveCountsByType) {
    // Rows are type, element count and expected primitives. Remainders are dropped: 7 / 2 = 3 for
    // type 1, 8 / 3 = 2 for type 3.
    const uint32_t cases[][3] = {{1, 7, 3}, {3, 8, 2}, {2, 1, 0}, {6, 5, 5}, {4, 5, 3}, {5, 4, 2}};
    for (const auto& c : cases) {
        store32(kRecord + 36, c[0]);
        store32(kRecord + 44, c[1]);
        EXPECT_EQ(run(), 1u);
        EXPECT_EQ(load32(kInfo + 172), c[2]) << c[0];
        EXPECT_EQ(load32(kInfo + 168), c[0]);
    }
}

TEST_F(PrimInputStageTest, ExitsByIndexListAndTheArrays) {
    EXPECT_EQ(run(), 1u);
    // The snapshot is released before the next stage starts, so that stage has to work from a
    // copy.
    EXPECT_EQ(log, (std::vector<std::string>{"snapshot", "release", "exit 1", "arena free"}));
    log.clear();
    store32(kRecord + 40, kIndices);
    store32(kRecord + 16, kVertices + 0x100);
    EXPECT_EQ(run(), 1u);
    EXPECT_EQ(log[2], "exit 0");
    EXPECT_EQ(load32(kPipe + 16), 1u) << "released after the run";
    // Inside the run, slot 4 held a copy of the snapshot in the arena.
    EXPECT_EQ(slot4.size(), 24u);
    // slot4 holds twelve words from each of the two runs, so index 1 is offset 4 of the first.
    EXPECT_EQ(slot4[1], 0x5004u);
}

TEST_F(PrimInputStageTest, ACallersBlockTakesTheCapturedStates) {
    store32(kRecord + 28, kCallerBlock);
    // The caller's clear bit 3 masks the captured one, 0x0F becoming 0x07, while bits 0 and 2 come
    // from the snapshot.
    store32(kCallerBlock, 0x02);  // vertex alpha (bit 3) off
    EXPECT_EQ(run(), 1u);
    EXPECT_EQ(load32(kCallerBlock), 0x07u) << "bit 3 stays clear";
    EXPECT_EQ(load32(kCallerBlock + 44), 0x502Cu);
    // The first run left 0x07 here, so the word is set again.
    store32(kCallerBlock, 0x08);
    EXPECT_EQ(run(), 1u);
    EXPECT_EQ(load32(kCallerBlock), 0x0Fu);
    EXPECT_EQ(log.size(), 6u) << "snapshot, release, exit 1, twice; nothing from the arena";
}

TEST_F(PrimInputStageTest, ABadTypeStopsTheRunWithTheSnapshotReleased) {
    // Type 7 is past the six count bodies. The run fails with the snapshot already taken, so this
    // path has to release it too.
    store32(kRecord + 36, 7);
    EXPECT_EQ(run(), 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"snapshot", "release"}));
}

// Without a snapshot the defaults go to the block; without storage for it the run stops.
TEST_F(PrimInputStageTest, MissingSnapshotOrStorage) {
    snapshot = 0;
    const GuestVa defaults = kGlobals + 0x200 + 4;
    // This word is an offset from kGlobals, and the defaults start 4 bytes past it.
    store32(0x3F3038, 0x200);
    for (uint32_t i = 0; i < 48; i += 4) store32(defaults + i, 0xD000 + i);
    EXPECT_EQ(run(), 1u);
    ASSERT_EQ(slot4.size(), 12u);
    EXPECT_EQ(slot4[2], 0xD008u);
    EXPECT_EQ(log, (std::vector<std::string>{"snapshot", "exit 1", "arena free"})) << "nothing to release";

    log.clear();
    snapshot = kSnapshot;
    // The allocation now answers 0 with the snapshot already taken: no exit is reached and no
    // arena block is freed.
    arena_empty = true;
    EXPECT_EQ(run(), 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"snapshot", "release"}));
    EXPECT_EQ(load32(kPipe + 16), 1u);
    take_error();
}

}  // namespace
