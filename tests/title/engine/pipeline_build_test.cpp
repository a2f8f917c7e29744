/*
 * Drives the guest pipeline routines that switch a pipeline between its locked, editable form and
 * its built form, and that copy a built one. A test lays out a locked pipeline in guest memory,
 * calls Unlock, Lock, Copy or the buffer resize, and then reads raw words of the records back.
 * Word 0 of a pipeline is 1 while it is locked and 0 once it is built. Logging definitions append
 * their open, init, finish, term and close callbacks to a log, and failing and layout_error make a
 * chosen callback or the layout step fail, so the order of building and undoing can be compared
 * exactly.
 */
#include <string>
#include <vector>

#include "tests/title/engine/pipeline_build_fixture.h"

using namespace engine_test;
using namespace pipeline_build_test;

GUEST_EXTERN(EngPipelineCopy, 0x1B871A)
GUEST_EXTERN(EngPipelineResizeBuffer, 0x1B793A)
GUEST_EXTERN(EngPipelineNodeBytes, 0x1B7EDF)
GUEST_EXTERN(EngPipelineTableBytes, 0x1B7F29)
GUEST_EXTERN(EngPipelineNodeAllocPrivate, 0x1B7263)

namespace {
constexpr GuestVa kRefusingRealloc = 0x1C7250;
using Strings = std::vector<std::string>;
using Links = std::vector<std::vector<int32_t>>;

// The first lock gives the pipeline a work buffer of 180 * 8 = 1440 bytes with the node records at
// its start, so words 8 and 32 are equal. Locking again must return the same pipeline without
// allocating, or the first buffer would be lost. Unlocking with no nodes succeeds without reaching
// the layout step.
TEST_F(PipelineBuildTest, LockTwiceAndUnlockWithoutNodes) {
    const GuestVa p = call_guest(gva::EngPipelineCreate, {});
    EXPECT_EQ(call_guest(gva::EngPipelineLock, {p}), p);
    EXPECT_EQ(load32(p + 0), 1u);
    EXPECT_EQ(load32(p + 36), 180 * kLimit);
    EXPECT_EQ(load32(p + 8), load32(p + 32));
    const uint32_t blocks = live_blocks();
    EXPECT_EQ(call_guest(gva::EngPipelineLock, {p}), p);
    EXPECT_EQ(live_blocks(), blocks);
    EXPECT_EQ(call_guest(gva::EngPipelineUnlock, {p}), p);
    EXPECT_EQ(load32(p + 0), 0u);
    EXPECT_EQ(load32(p + 36), 180 * kLimit) << "the buffer keeps its size";
    EXPECT_EQ(layout_calls, 0u);
    EXPECT_EQ(take_error(), kNoError);
}

// The cases are a null pipeline, one that was not locked, one whose start index 2 equals its node
// count, and one whose node 0 has no definition. The last two share error 36.
TEST_F(PipelineBuildTest, UnlockRefusals) {
    const GuestVa d = logged_def("d", 1), bare = logged_def("bare", 0);
    const GuestVa built = call_guest(gva::EngPipelineCreate, {});
    const GuestVa far_start = locked({d, bare}, {{1}, {}}, 2);
    const GuestVa no_def = locked({d, bare}, {{1}, {}});
    store32(node(no_def, 0), 0);
    struct Case {
        GuestVa pipeline;
        EngError error;
    } cases[] = {{0, {0, 0x80000016}}, {built, {1, 52}}, {far_start, {1, 36}}, {no_def, {1, 36}}};
    for (const Case& c : cases) {
        EXPECT_EQ(call_guest(gva::EngPipelineUnlock, {c.pipeline}), 0u);
        EXPECT_EQ(take_error(), c.error);
        // A refusal leaves the lock word as it was: 0 for the pipeline that was not locked, 1 for
        // the two locked ones. The null case has no record to read.
        if (c.pipeline != 0) {
            EXPECT_EQ(load32(c.pipeline + 0), c.pipeline == built ? 0u : 1u);
        }
    }
    EXPECT_EQ(layout_calls, 0u);
    EXPECT_TRUE(log.empty());
}

// a declares ids 1 to 8 and b declares 7, 9 and 11. Id 7 is shared, so there are 10 distinct ids.
// b serves two nodes, and its 0 + 4 * 3 bytes are counted once per node, which gives the 24 in the
// table size.
TEST_F(PipelineBuildTest, SizesTheWorkBufferFromNodeAndTableBytes) {
    const GuestVa a = logged_def("a", 2, {1, 2, 3, 4, 5, 6, 7, 8}, 12), b = logged_def("b", 1, {7, 9, 11}, 0);
    const GuestVa p = locked({a, b, b}, {{1, 2}, {2}, {-1}});
    EXPECT_EQ(call_guest(gva::EngPipelineNodeBytes, {p}), 40 * 3 + 4 * (2 + 1 + 1));
    // 48N + 20 + 4 count N + 4 count (N + 1) + (12 + 4 * 8) + 2 * (0 + 4 * 3)
    EXPECT_EQ(call_guest(gva::EngPipelineTableBytes, {p, 10}), 48 * 10 + 20 + 120 + 132 + 44 + 24);
    // 12M + node bytes + 20 count + 52 count N + table bytes, with N = 10 distinct ids.
    const uint32_t needed = 12 * kLimit + 136 + 60 + 52 * 3 * 10 + (48 * 10 + 20 + 120 + 132 + 44 + 24);
    // With kLimit at 8 the sum is 96 + 136 + 60 + 1560 + 820 = 2672 bytes against the 1440 of the
    // first lock, so Unlock has to grow the buffer. The assertion keeps the test from passing
    // without any growth.
    ASSERT_GT(needed, 180 * kLimit);
    // Failing the layout stops the build there, so the size compared is the grown one and not the
    // one left by the shrink that ends a successful build.
    layout_error = 0x45;
    EXPECT_EQ(call_guest(gva::EngPipelineUnlock, {p}), 0u);
    EXPECT_EQ(buffer_at_layout, needed);
}

TEST_F(PipelineBuildTest, ResizeMovesEveryPointerIntoTheBuffer) {
    const GuestVa d = logged_def("d", 1);
    const GuestVa p = locked({d, d}, {{1}, {-1}});
    const GuestVa old = load32(p + 32);
    // Word 20 of the pipeline and words 12 to 24 of node 0 get made-up addresses inside the old
    // buffer, and word 28 of the pipeline a null. The resize has to shift the addresses by the
    // distance the buffer moved and leave the null alone, since adding the distance would turn it
    // into a stray pointer.
    store32(p + 20, old + 0x500);
    store32(p + 28, 0);
    for (uint32_t w = 12; w <= 24; w += 4) store32(node(p, 0) + w, old + 0x600 + w);
    // Byte offsets of the pointers in node 0, which sits at the start of the buffer. Words 8 and
    // 28 keep what the locked layout put there.
    const GuestVa words[] = {8, 12, 16, 20, 24, 28};
    std::vector<uint32_t> before;
    for (GuestVa w : words) before.push_back(load32(old + w));
    store32(old + 40 + 16, 0);  // node 1's words stay 0 where they are 0
    ASSERT_EQ(call_guest(gva::EngPipelineResizeBuffer, {p, 4000}), 1u);
    const GuestVa moved = load32(p + 32);
    ASSERT_NE(moved, old) << "the test's memory table always moves";
    // Unsigned arithmetic wraps, so the sums below also hold when the new block lies at a lower
    // address than the old one.
    const uint32_t delta = moved - old;
    EXPECT_EQ(load32(p + 8), moved);
    EXPECT_EQ(load32(p + 36), 4000u);
    EXPECT_EQ(load32(p + 20), old + 0x500 + delta);
    EXPECT_EQ(load32(p + 28), 0u);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(load32(moved + words[i]), before[i] + delta) << words[i];
    EXPECT_EQ(load32(moved + 40 + 16), 0u);
    EXPECT_TRUE(in_locked_layout(p, 1));

    ScopedFake no_memory(kRefusingRealloc, [] {
        answer_eax(0);
        ret();
    });
    // Word 0x138 of kGlobals holds the reallocation routine that the resize calls, so storing the
    // fake's address there makes the growth to 8000 fail. The pipeline must then keep its present
    // buffer, because its nodes still live in it.
    store32(kGlobals + 0x138, kRefusingRealloc);
    EXPECT_EQ(call_guest(gva::EngPipelineResizeBuffer, {p, 8000}), 0u);
    EXPECT_EQ(take_error(), (EngError{0, 0x80000013}));
    EXPECT_EQ(load32(p + 32), moved);
}

// Building walks the nodes from last to first. A definition is opened just before the first of its
// nodes to be initialised, and the finish calls start once node 0 is initialised. Locking walks
// from first to last and closes a definition after its last node is terminated. For d both the
// open and the close therefore fall at node 3.
TEST_F(PipelineBuildTest, ADefinitionOfThreeNodesOpensOnceAndClosesAfterItsLastNode) {
    const GuestVa s = logged_def("s", 1), d = logged_def("d", 1), e = logged_def("e", 0);
    const GuestVa p = current = locked({s, d, d, d, e}, {{1}, {2}, {3}, {4}, {}});
    ASSERT_EQ(call_guest(gva::EngPipelineUnlock, {p}), p);
    EXPECT_EQ(log, (Strings{"open e", "init 4", "open d", "init 3", "init 2", "init 1", "open s", "init 0", "finish 4",
                            "finish 3", "finish 2", "finish 1", "finish 0"}));
    // Word 60 of a definition counts the built nodes that use it. Nodes 1, 2 and 3 make 3 here,
    // and the lock below takes it back to 0.
    EXPECT_EQ(load32(d + 60), 3u);
    EXPECT_EQ(load32(p + 0), 0u);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(load32(node(p, i) + 28), 0u);
    EXPECT_EQ(load32(p + 36), used_by_layout) << "shrunk to the final floor";
    log.clear();
    ASSERT_EQ(call_guest(gva::EngPipelineLock, {p}), p);
    EXPECT_EQ(log, (Strings{"term 0", "close s", "term 1", "term 2", "term 3", "close d", "term 4", "close e"}));
    EXPECT_EQ(load32(d + 60), 0u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(in_locked_layout(p, i));
        EXPECT_EQ(load32(node(p, i) + 12), 0u);
    }
}

TEST_F(PipelineBuildTest, ARelockedPipelineHasItsOutputsInTheNewOrder) {
    const GuestVa s = logged_def("s", 2), a = logged_def("a", 1), b = logged_def("b", 0);
    // Stored as b, a, s with s feeding a and b, a feeding b.
    const GuestVa p = current = locked({b, a, s}, {{}, {0}, {1, 0}}, 2);
    // The build sorts the records from the start node on, so index 2 becomes 0, 1 stays and 0
    // becomes 2. The links are renumbered to match: {1, 0} of s turns into {1, 2} and {0} of a
    // into {2}. The start index drops to 0 along with s.
    ASSERT_EQ(call_guest(gva::EngPipelineUnlock, {p}), p);
    EXPECT_EQ(order(p), (Strings{"s", "a", "b"}));
    EXPECT_EQ(load32(p + 40), 0u);
    EXPECT_EQ(outputs(p, 0), (std::vector<int32_t>{1, 2})) << "packed list";
    // Three records of 40 bytes put the first packed list 120 bytes behind the start of the node
    // array.
    EXPECT_EQ(load32(node(p, 0) + 8), load32(p + 8) + 40 * 3) << "packed behind the last node";
    EXPECT_EQ(load32(node(p, 2) + 8), 0u) << "no list without outputs";
    // The lock returns the lists to the locked layout but keeps the sorted order; it does not
    // bring back the stored order b, a, s.
    ASSERT_EQ(call_guest(gva::EngPipelineLock, {p}), p);
    EXPECT_EQ(outputs(p, 0), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(outputs(p, 1), (std::vector<int32_t>{2}));
    EXPECT_EQ(load32(p + 40), 0u);
    EXPECT_TRUE(in_locked_layout(p, 0));
}

// Nodes are initialised from 4 down, so the failure at node 2 leaves nodes 3 and 4 to be undone.
// Node 2 itself gets no term call, and nodes 1 and 0 were not reached. d closes after node 3, the
// one node of d that was initialised. Afterwards both use counts are 0 and the pipeline is locked
// with its links intact.
TEST_F(PipelineBuildTest, AFailingInitialiseUndoesTheNodesAfterIt) {
    const GuestVa d = logged_def("d", 1), e = logged_def("e", 0);
    const GuestVa p = current = locked({d, d, d, d, e}, {{1}, {2}, {3}, {4}, {}});
    failing = {"init 2"};
    EXPECT_EQ(call_guest(gva::EngPipelineUnlock, {p}), 0u);
    EXPECT_EQ(log, (Strings{"open e", "init 4", "open d", "init 3", "init 2", "term 3", "close d", "term 4", "close e"}));
    EXPECT_EQ(load32(d + 60), 0u);
    EXPECT_EQ(load32(e + 60), 0u);
    EXPECT_EQ(load32(p + 0), 1u);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_TRUE(in_locked_layout(p, i));
    EXPECT_EQ(outputs(p, 3), (std::vector<int32_t>{4}));
}

TEST_F(PipelineBuildTest, AFailingOpenOrFinishUndoes) {
    const GuestVa d = logged_def("d", 1), e = logged_def("e", 0);
    const GuestVa p = current = locked({d, e}, {{1}, {}});
    // A definition whose open fails is not closed, and its node gets neither init nor term. The
    // undo covers node 1 and e alone.
    failing = {"open d"};
    EXPECT_EQ(call_guest(gva::EngPipelineUnlock, {p}), 0u);
    EXPECT_EQ(log, (Strings{"open e", "init 1", "open d", "term 1", "close e"}));
    EXPECT_EQ(load32(d + 60), 0u);

    log.clear();
    // Both nodes are initialised by the time finish runs, so the undo terminates both in rising
    // index order, including the one whose finish failed.
    failing = {"finish 0"};
    EXPECT_EQ(call_guest(gva::EngPipelineUnlock, {p}), 0u);
    EXPECT_EQ(log, (Strings{"open e", "init 1", "open d", "init 0", "finish 1", "finish 0", "term 0", "close d",
                            "term 1", "close e"}));
    EXPECT_EQ(load32(p + 0), 1u);
    EXPECT_TRUE(in_locked_layout(p, 0) && in_locked_layout(p, 1));
    EXPECT_EQ(outputs(p, 0), (std::vector<int32_t>{1}));

    log.clear();
    failing.clear();
    // The same pipeline is unlocked a third time, which works only if the two failed builds left a
    // usable locked layout behind.
    EXPECT_EQ(call_guest(gva::EngPipelineUnlock, {p}), p) << "and it builds once the callbacks agree";
}

// The records are already sorted when the layout fails, and the undo does not sort them back.
// Stored a, b, s stays as s, a, b, with the link of s renumbered from 0 to 1 and that of a from 1
// to 2. The layout comes before the callbacks, so the log is empty.
TEST_F(PipelineBuildTest, AFailedLayoutRestoresTheLockedLayoutInTheNewOrder) {
    const GuestVa s = logged_def("s", 1), a = logged_def("a", 1), b = logged_def("b", 0);
    const GuestVa p = current = locked({a, b, s}, {{1}, {}, {0}}, 2);
    layout_error = 0x45;
    EXPECT_EQ(call_guest(gva::EngPipelineUnlock, {p}), 0u);
    EXPECT_EQ(take_error(), (EngError{1, 0x45}));
    EXPECT_EQ(load32(p + 0), 1u);
    EXPECT_EQ(order(p), (Strings{"s", "a", "b"}));
    EXPECT_EQ(outputs(p, 0), (std::vector<int32_t>{1}));
    EXPECT_EQ(outputs(p, 1), (std::vector<int32_t>{2}));
    for (uint32_t i = 0; i < 3; ++i) EXPECT_TRUE(in_locked_layout(p, i));
    EXPECT_TRUE(log.empty());
}

// The packed lists use the spare node-record slots, ten outputs each; more are refused rather
// than written over the output blocks that the next lock reuses.
TEST_F(PipelineBuildTest, OutputListsBeyondTheSpareRecordSlotsFailTheBuild) {
    // The room for packed lists is (kLimit - nodes) slots of 40 bytes, at four bytes an output.
    // Eight nodes leave no slot, so the seven outputs of full are refused. Seven nodes leave one
    // slot: fits has 5 + 5 = 10 outputs, over has 6 + 5 = 11.
    const GuestVa d = logged_def("d", 1), end = logged_def("end", 0);
    const GuestVa full = locked({logged_def("w", 1), d, d, d, d, d, d, end}, {{1}, {2}, {3}, {4}, {5}, {6}, {7}, {}});
    // Seven nodes, one spare slot: ten outputs reach the layout, eleven do not.
    const GuestVa fits = locked({logged_def("w5", 5), d, d, d, d, d, end}, {{1, 2, 3, 4, 5}, {6}, {6}, {6}, {6}, {6}, {}});
    const GuestVa over = locked({logged_def("w6", 6), d, d, d, d, d, end},
                                {{1, 2, 3, 4, 5, 6}, {6}, {6}, {6}, {6}, {6}, {}});
    // The forced layout error tells the cases apart. Error 0x45 shows that a build got past the
    // list check, while 0x80000013 without a new layout call shows that it stopped earlier.
    layout_error = 0x45;
    struct Case {
        GuestVa pipeline;
        EngError error;
    } cases[] = {{full, {0, 0x80000013}}, {fits, {1, 0x45}}, {over, {0, 0x80000013}}};
    for (const Case& c : cases) {
        const uint32_t calls = layout_calls;
        EXPECT_EQ(call_guest(gva::EngPipelineUnlock, {c.pipeline}), 0u);
        EXPECT_EQ(take_error(), c.error);
        EXPECT_EQ(layout_calls - calls, c.error.code == 0x45 ? 1u : 0u);
        EXPECT_EQ(load32(c.pipeline + 0), 1u);
        EXPECT_EQ(outputs(c.pipeline, 1), (std::vector<int32_t>{c.pipeline == full ? 2 : 6})) << "untouched";
    }
}

TEST_F(PipelineBuildTest, CopySharesDefinitionsAndDuplicatesPrivateBlocks) {
    const GuestVa s = logged_def("s", 1), d = logged_def("d", 1), e = logged_def("e", 0);
    const GuestVa p = current = locked({s, d, d, d, e}, {{1}, {2}, {3}, {4}, {}});
    // Word 32 of a node points to its private block and word 36 holds the size of that block. The
    // marker stored here must turn up in the copy at a different address.
    const GuestVa own = call_guest(gva::EngPipelineNodeAllocPrivate, {node(p, 2), 16});
    store32(own, 0xC0FFEE);
    store32(p + 44, 0x44);
    store32(p + 48, 0x48);
    ASSERT_EQ(call_guest(gva::EngPipelineUnlock, {p}), p);
    const GuestVa copy = call_guest(gva::EngPipelineCopy, {p});
    ASSERT_NE(copy, 0u);
    EXPECT_EQ(load32(copy + 0), 0u);
    EXPECT_EQ(load32(copy + 44), 0x44u);
    EXPECT_EQ(load32(copy + 48), 0x48u);
    // The copy counts its own nodes into the shared definitions: d has three nodes in each
    // pipeline, 2 * 3 = 6, and s has one in each, which makes 2.
    EXPECT_EQ(load32(d + 60), 6u);
    EXPECT_EQ(load32(s + 60), 2u);
    const GuestVa copied = load32(node(copy, 2) + 32);
    EXPECT_NE(copied, load32(node(p, 2) + 32));
    EXPECT_EQ(load32(copied), 0xC0FFEEu);
    EXPECT_EQ(load32(node(copy, 2) + 36), 16u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(outputs(copy, i), (std::vector<int32_t>{static_cast<int32_t>(i + 1)}));
    EXPECT_NE(load32(node(copy, 1) + 16), load32(node(p, 1) + 16)) << "tables of its own";

    // A pipeline without nodes can be copied too. Its copy carries word 44 over and has a null
    // node array.
    const GuestVa empty = call_guest(gva::EngPipelineCreate, {});
    store32(empty + 44, 7);
    const GuestVa empty_copy = call_guest(gva::EngPipelineCopy, {empty});
    ASSERT_NE(empty_copy, 0u);
    EXPECT_EQ(load32(empty_copy + 4), 0u);
    EXPECT_EQ(load32(empty_copy + 8), 0u);
    EXPECT_EQ(load32(empty_copy + 44), 7u);

    ASSERT_EQ(call_guest(gva::EngPipelineLock, {empty}), empty);
    EXPECT_EQ(call_guest(gva::EngPipelineCopy, {empty}), 0u) << "locked";
    EXPECT_EQ(call_guest(gva::EngPipelineCopy, {0}), 0u);
}

TEST_F(PipelineBuildTest, AFailedCopyBuildDestroysTheCopyAndLeavesTheSource) {
    const GuestVa s = logged_def("s", 1), e = logged_def("e", 0);
    const GuestVa p = current = locked({s, e}, {{1}, {}});
    call_guest(gva::EngPipelineNodeAllocPrivate, {node(p, 1), 16});
    ASSERT_EQ(call_guest(gva::EngPipelineUnlock, {p}), p);
    // Counted after the source is built, so its own blocks are included and anything the failed
    // copy leaves behind shows up as a difference.
    const uint32_t blocks = live_blocks();
    // Snapshot of the source's whole work buffer, word by word; word 36 of the pipeline is its
    // size in bytes.
    std::vector<uint32_t> source;
    for (uint32_t i = 0; i < load32(p + 36); i += 4) source.push_back(load32(load32(p + 32) + i));
    log.clear();
    // The layout fails before any callback of the copy can run, so undoing it must not terminate
    // nodes or close definitions. s keeps the count of 1 that it has from the source.
    layout_error = 0x45;
    EXPECT_EQ(call_guest(gva::EngPipelineCopy, {p}), 0u);
    EXPECT_EQ(live_blocks(), blocks) << "the copy's buffer, record and private block are gone";
    EXPECT_TRUE(log.empty()) << "no callback for the source";
    EXPECT_EQ(load32(s + 60), 1u);
    EXPECT_EQ(load32(p + 0), 0u);
    for (uint32_t i = 0; i < source.size(); ++i) ASSERT_EQ(load32(load32(p + 32) + 4 * i), source[i]) << i;
}

}  // namespace
