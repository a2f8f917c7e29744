/*
 * Exercises the functions that work on single pipeline entries, plus the identifier count, the
 * record word accessors and the two-ended scratch allocator. Most tests write definitions, lay a
 * pipeline out by hand and compare the raw words after a call. Fakes at fixed guest addresses
 * stand in for the callbacks, and the live block count shows what was allocated or freed.
 */
#include <vector>

#include "tests/title/engine/pipeline_fixture.h"

using namespace engine_test;
using namespace pipeline_test;

GUEST_EXTERN(EngPipelineNodeRelease, 0x1B5D3B)
GUEST_EXTERN(EngPipelineNodeForEachSuccessor, 0x1B654C)
GUEST_EXTERN(EngPipelineNodeFindOutput, 0x1B7029)
GUEST_EXTERN(EngPipelineNodeOutputSlot, 0x1B70B3)
GUEST_EXTERN(EngPipelineNodeAllocPrivate, 0x1B7263)
GUEST_EXTERN(EngPipelineCountArrayIds, 0x1B6A4F)
GUEST_EXTERN(EngRecordWord4Get, 0x1B66B9)
GUEST_EXTERN(EngRecordWord4Set, 0x1B66DA)
GUEST_EXTERN(EngRecordWord24Get, 0x1B6701)
GUEST_EXTERN(EngRecordWord24Set, 0x1B6722)
GUEST_EXTERN(EngScratchAlloc, 0x1B6960)
GUEST_EXTERN(EngScratchAllocLow, 0x1B69D6)

namespace {
constexpr GuestVa kTerm = 0x1C7120, kClose = 0x1C7130, kVisit = 0x1C7140;

// Follows the block pointer stored in the entry, not the computed block address, so it shows what
// the entry really refers to. Words are read as signed, which makes an empty link come out as -1.
std::vector<int32_t> successors(GuestVa e) {
    std::vector<int32_t> v;
    for (uint32_t k = 0; k < load32(e + 4); ++k) v.push_back(static_cast<int32_t>(load32(load32(e + 8) + 4 * k)));
    return v;
}

class PipelineNodeTest : public PipelineTest {
protected:
    void SetUp() override {
        PipelineTest::SetUp();
        ASSERT_EQ(open(), kGlobals);
    }
};

TEST_F(PipelineNodeTest, ReleasingAMiddleEntryOfALockedPipelineClosesTheGap) {
    const GuestVa d3 = def({"three", {}, {"a", "b", "c"}});
    const GuestVa d1 = def({"one", {}, {"a"}});
    const GuestVa p = pipeline({d3, d1, d1}, {{1, 2, -1}, {-1}, {0}}, 1);
    const GuestVa buf = load32(p + 8);
    // Gives every work record a distinct value so that its move can be recognised.
    for (uint32_t i = 0; i < 3; ++i) store32(record(buf, i), 0xAA00 + i);
    call_guest(gva::EngPipelineNodeAllocPrivate, {entry(p, 1), 32});
    const uint32_t before = live_blocks();
    EXPECT_EQ(call_guest(gva::EngPipelineNodeRelease, {entry(p, 1), p}), entry(p, 1));
    EXPECT_EQ(live_blocks(), before - 1) << "own block freed";
    EXPECT_EQ(load32(p + 4), 2u);
    // Removing index 1 turns links to it into -1 and lowers higher links by one: {1, 2, -1}
    // becomes {-1, 1, -1}. The entry that was at index 2 now sits at index 1 with its link to 0
    // unchanged.
    EXPECT_EQ(successors(entry(p, 0)), (std::vector<int32_t>{-1, 1, -1}));
    EXPECT_EQ(successors(entry(p, 1)), (std::vector<int32_t>{0}));
    // The moved entry must use the block and record belonging to its new slot, not those of slot
    // 2.
    EXPECT_EQ(load32(entry(p, 1) + 8), block(buf, 1));
    EXPECT_EQ(load32(entry(p, 1) + 28), record(buf, 1));
    EXPECT_EQ(load32(record(buf, 1)), 0xAA02u) << "work record moved";

    // The last entry: nothing moves, successor words are fixed.
    EXPECT_EQ(call_guest(gva::EngPipelineNodeRelease, {entry(p, 1), p}), entry(p, 1));
    EXPECT_EQ(load32(p + 4), 1u);
    EXPECT_EQ(successors(entry(p, 0)), (std::vector<int32_t>{-1, -1, -1}));
}

TEST_F(PipelineNodeTest, ReleasingABuiltEntryCountsTheDefinitionDown) {
    unsigned terms = 0, closes = 0;
    ScopedFake term(kTerm, [&] {
        ++terms;
        ret();
    });
    ScopedFake close(kClose, [&] {
        ++closes;
        ret();
    });
    // An allocated definition with two uses, one for each entry below. Only the release that
    // brings the count to 0 may close and free it.
    const GuestVa d = def({"n", {}, {}, 0, kClose, kTerm, 1, 2});
    const GuestVa p = pipeline({d, d}, {{}, {}}, 0);
    call_guest(gva::EngPipelineNodeRelease, {entry(p, 0), p});
    EXPECT_EQ(terms, 1u);
    EXPECT_EQ(closes, 0u);
    EXPECT_EQ(load32(d + 60), 1u);
    // In the built layout the entry is zeroed where it stands and no gap is closed, so the other
    // entry is still found at index 1 although the count is now 1.
    for (uint32_t i = 0; i < 40; i += 4) EXPECT_EQ(load32(entry(p, 0) + i), 0u);
    EXPECT_EQ(load32(p + 4), 1u);
    const uint32_t before = live_blocks();
    call_guest(gva::EngPipelineNodeRelease, {entry(p, 1), p});
    EXPECT_EQ(closes, 1u);
    EXPECT_EQ(live_blocks(), before - 1) << "the allocated definition goes with its last use";
}

TEST_F(PipelineNodeTest, SuccessorWalk) {
    const GuestVa d = def({"n", {}, {"a", "b", "c"}});
    const GuestVa p = pipeline({d, d, d}, {{2, -1, 1}, {}, {}}, 1);
    std::vector<uint32_t> seen;
    uint32_t answer = 1;
    ScopedFake visit(kVisit, [&] {
        EXPECT_EQ(stack_arg32(2), 0x77u);
        seen.push_back(stack_arg32(1));
        answer_eax(answer);
        ret();
    });
    // Off the 40-byte grid but inside the entries: still walked, reading that address's words.
    const GuestVa odd = entry(p, 1) + 4;
    // These writes land in entry 1's words at +8 and +12, giving the odd address a count of 1 and
    // entry 0's block. The first word there is 2, so entry 2 is the one visited.
    store32(odd + 4, 1);
    store32(odd + 8, block(load32(p + 8), 0));
    EXPECT_EQ(call_guest(gva::EngPipelineNodeForEachSuccessor, {odd, p, kVisit, 0x77}), odd);
    EXPECT_EQ(seen, (std::vector<uint32_t>{entry(p, 2)}));
    store32(entry(p, 0) + 4, 3);
    store32(entry(p, 0) + 8, block(load32(p + 8), 0));
    seen.clear();
    EXPECT_EQ(call_guest(gva::EngPipelineNodeForEachSuccessor, {entry(p, 0), p, kVisit, 0x77}), entry(p, 0));
    // Links are followed in the order of the words {2, -1, 1}, not by ascending entry index.
    EXPECT_EQ(seen, (std::vector<uint32_t>{entry(p, 2), entry(p, 1)})) << "-1 skipped";
    answer = 0;
    seen.clear();
    call_guest(gva::EngPipelineNodeForEachSuccessor, {entry(p, 0), p, kVisit, 0x77});
    EXPECT_EQ(seen.size(), 1u) << "stops at the first 0";
    // A zero entry, pipeline or callback is refused, and so is an address below the first entry or
    // at entry 3, the first one past the three in use.
    for (auto args : {std::vector<uint32_t>{0, p, kVisit}, {entry(p, 0), 0, kVisit}, {entry(p, 0), p, 0},
                      {entry(p, 0) - 4, p, kVisit}, {entry(p, 3), p, kVisit}})
        EXPECT_EQ(call_guest(gva::EngPipelineNodeForEachSuccessor, {args[0], args[1], args[2], 0}), 0u);
}

TEST_F(PipelineNodeTest, CountsDistinctIdentifiers) {
    const GuestVa a = def({"a", {5, 3, 5}, {}});
    const GuestVa b = def({"b", {0, 9}, {}});
    const GuestVa c = def({"c", {0xFFFFFFFF}, {}});
    // The six declarations hold 5, 3, 5, 0, 9 and 0xFFFFFFFF. The repeated 5 counts once, and 0
    // and 0xFFFFFFFF are not counted, which leaves 5, 3 and 9.
    EXPECT_EQ(call_guest(gva::EngPipelineCountArrayIds, {pipeline({a, b, c}, {{}, {}, {}}, 1)}), 3u);
    EXPECT_EQ(call_guest(gva::EngPipelineCountArrayIds, {pipeline({}, {}, 1)}), 0u);
}

TEST_F(PipelineNodeTest, OutputsByExactName) {
    const GuestVa d = def({"n", {}, {"exit", "Main", "exit"}});
    const GuestVa p = pipeline({d}, {{-1, -1, -1}}, 1);
    const GuestVa e = entry(p, 0), succ = load32(e + 8);
    const GuestVa name = kScratch + 0xA000;
    put_string(name, "exit");
    // The result is the address of the successor word, not an index. With two outputs named "exit"
    // the first one wins, and the case of the letters matters.
    EXPECT_EQ(call_guest(gva::EngPipelineNodeFindOutput, {e, name}), succ);
    put_string(name, "Main");
    EXPECT_EQ(call_guest(gva::EngPipelineNodeFindOutput, {e, name}), succ + 4);
    put_string(name, "main");
    EXPECT_EQ(call_guest(gva::EngPipelineNodeFindOutput, {e, name}), 0u);
    EXPECT_EQ(call_guest(gva::EngPipelineNodeFindOutput, {e, 0}), 0u);
    EXPECT_EQ(call_guest(gva::EngPipelineNodeOutputSlot, {e, 2}), succ + 8);
    EXPECT_EQ(call_guest(gva::EngPipelineNodeOutputSlot, {e, 3}), 0u);
}

TEST_F(PipelineNodeTest, WordAccessorsOnZero) {
    EXPECT_EQ(call_guest(gva::EngRecordWord4Get, {0}), 0xFFFFFFFFu);
    EXPECT_EQ(call_guest(gva::EngRecordWord24Get, {0}), 0xFFFFFFFFu);
    EXPECT_EQ(call_guest(gva::EngRecordWord4Set, {0, 5}), 0u);
    EXPECT_EQ(call_guest(gva::EngRecordWord24Set, {0, 5}), 0u);
    // Setting through a zero record must write nothing, so the words at 0 + 4 and 0 + 24 are still
    // zero.
    EXPECT_EQ(load32(4), 0u);
    EXPECT_EQ(load32(24), 0u);
    const GuestVa r = kScratch + 0xB000;
    EXPECT_EQ(call_guest(gva::EngRecordWord24Set, {r, 9}), r);
    EXPECT_EQ(call_guest(gva::EngRecordWord24Get, {r}), 9u);
}

TEST_F(PipelineNodeTest, AllocPrivateReplacesTheBlock) {
    const GuestVa p = pipeline({def({"n", {}, {}})}, {{}}, 1);
    const GuestVa e = entry(p, 0);
    const uint32_t before = live_blocks();
    EXPECT_NE(call_guest(gva::EngPipelineNodeAllocPrivate, {e, 10}), 0u);
    EXPECT_NE(call_guest(gva::EngPipelineNodeAllocPrivate, {e, 20}), 0u);
    // The second call frees the block from the first, so two calls add one block.
    EXPECT_EQ(live_blocks(), before + 1);
    EXPECT_EQ(load32(e + 36), 20u);
    fail_allocation(1);
    EXPECT_EQ(call_guest(gva::EngPipelineNodeAllocPrivate, {e, 30}), 0u);
    EXPECT_EQ(take_error(), (EngError{0, 0x80000013}));
    // The old block is given up even though the new one cannot be had. Pointer and size both go to
    // zero, so the entry keeps no reference to freed memory.
    EXPECT_EQ(load32(e + 32), 0u);
    EXPECT_EQ(load32(e + 36), 0u);
    EXPECT_EQ(live_blocks(), before);
}

TEST_F(PipelineNodeTest, ScratchEndsMeetButNeverCross) {
    store32(0x3BD898, 0x1000);  // floor
    store32(0x3BD894, 0x1010);  // top
    // A request for 0 bytes returns the current end and moves nothing.
    EXPECT_EQ(call_guest(gva::EngScratchAlloc, {0}), 0x1010u);
    EXPECT_EQ(call_guest(gva::EngScratchAllocLow, {0}), 0x1000u);
    // Sizes round up to 8. The upper end drops from 0x1010 to 0x1008 and that address is returned,
    // then the low allocation returns 0x1000 and raises the floor to 0x1008, so no room is left.
    EXPECT_EQ(call_guest(gva::EngScratchAlloc, {5}), 0x1008u);
    EXPECT_EQ(call_guest(gva::EngScratchAllocLow, {8}), 0x1000u);
    for (GuestVa fn : {gva::EngScratchAlloc, gva::EngScratchAllocLow}) {
        EXPECT_EQ(call_guest(fn, {1}), 0u);
        EXPECT_EQ(take_error(), (EngError{0, 0x80000013}));
        // In 32 bits the floor 0x1008 plus 0xFFFFFFF0 gives 0xFF8, which is below the top and
        // would look like a fit. For 0xFFFFFFFF the rounding itself would wrap to 0, a size that
        // succeeds.
        EXPECT_EQ(call_guest(fn, {0xFFFFFFF0}), 0u) << "no wrap past the other end";
        take_error();
        EXPECT_EQ(call_guest(fn, {0xFFFFFFFF}), 0u);
        take_error();
    }
    EXPECT_EQ(load32(0x3BD898), 0x1008u);
    EXPECT_EQ(load32(0x3BD894), 0x1008u);
    // The detail of the report is the rounded size.
    std::vector<uint32_t> details;
    ScopedFake code(gva::EngErrorCode, [&] {
        details.push_back(stack_arg32(1));
        answer_eax(stack_arg32(0));
        ret();
    });
    call_guest(gva::EngScratchAlloc, {5});
    EXPECT_EQ(details, (std::vector<uint32_t>{8}));
}
}  // namespace
