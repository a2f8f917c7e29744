/*
 * Exercises the calls that edit a locked pipeline: inserting, replacing and removing nodes,
 * connecting outputs, choosing the start node and finding nodes by name. Links are stored as node
 * indices, with -1 for an open output, so taking a node out means renumbering the links to the
 * nodes behind it. The start index in word 40 is not renumbered and may name another node
 * afterwards. The tests lay out small pipelines with the shared build fixture, edit them and
 * compare order, links and errors. A pipeline that is not locked has to refuse the edits.
 */
#include <string>
#include <vector>

#include "tests/title/engine/pipeline_build_fixture.h"

using namespace engine_test;
using namespace pipeline_build_test;

GUEST_EXTERN(EngPipelineFindNode, 0x1B87B6)
GUEST_EXTERN(EngPipelineGetNode, 0x1B88A0)
GUEST_EXTERN(EngPipelineInsertNodes, 0x1B88D4)
GUEST_EXTERN(EngPipelineReplaceNode, 0x1B8CCE)
GUEST_EXTERN(EngPipelineRemoveNode, 0x1B8E74)
GUEST_EXTERN(EngPipelineSetStartNode, 0x1B8ECD)
GUEST_EXTERN(EngPipelineGetStartNode, 0x1B8F5C)
GUEST_EXTERN(EngPipelineNodeIndex, 0x1B8F1A)
GUEST_EXTERN(EngPipelineConnect, 0x1B8F9B)
GUEST_EXTERN(EngPipelineDisconnect, 0x1B8FF5)
GUEST_EXTERN(EngPipelineNodeOutputSlot, 0x1B70B3)

namespace {
using Strings = std::vector<std::string>;
using Ints = std::vector<int32_t>;
constexpr GuestVa kOut = kScratch + 0xFD00;

class PipelineEditTest : public PipelineBuildTest {
protected:
    static GuestVa empty_locked() { return locked({}, {}); }
    // Passes the definitions as a variable argument list closed by a zero, with kOut to receive
    // the index of the first new node. Comparing esp before and after checks that the call leaves
    // the guest stack balanced.
    static uint32_t insert(GuestVa p, std::vector<GuestVa> defs) {
        std::vector<uint32_t> args{p, kOut};
        args.insert(args.end(), defs.begin(), defs.end());
        args.push_back(0);
        uint32_t eax = 0;
        const uint32_t esp = cpu.esp;
        guest_call_n(gva::EngPipelineInsertNodes, args.data(), static_cast<uint32_t>(args.size()), 0, &eax);
        EXPECT_EQ(cpu.esp, esp);
        return eax;
    }
    // Gives the address of the word that holds output k of a node. Connect and disconnect take
    // this address rather than a node and an output number.
    static GuestVa slot(GuestVa node, uint32_t k) { return call_guest(gva::EngPipelineNodeOutputSlot, {node, k}); }
};

TEST_F(PipelineEditTest, InsertChainsTheNewNodes) {
    const GuestVa p = empty_locked();
    // Primed with another value, so the 0 expected below must have been written by the insert.
    store32(kOut, 0xAAAA);
    ASSERT_EQ(insert(p, {logged_def("a", 2), logged_def("b", 1), logged_def("c", 1)}), p);
    EXPECT_EQ(load32(kOut), 0u);
    EXPECT_EQ(order(p), (Strings{"a", "b", "c"}));
    // Output 0 of a new node is connected to the next new one. The second output of a and the
    // output of the last node stay open.
    EXPECT_EQ(outputs(p, 0), (Ints{1, -1}));
    EXPECT_EQ(outputs(p, 1), (Ints{2}));
    EXPECT_EQ(outputs(p, 2), (Ints{-1}));
    EXPECT_EQ(load32(p + 40), 0u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_TRUE(in_locked_layout(p, i));
    store32(p + 40, 1);
    ASSERT_EQ(insert(p, {logged_def("d", 0)}), p);
    EXPECT_EQ(load32(kOut), 3u) << "first new index";
    EXPECT_EQ(load32(p + 40), 1u) << "start index kept";
}

TEST_F(PipelineEditTest, InsertFailuresLeaveNoNewNode) {
    const GuestVa one = logged_def("one", 1), none = logged_def("none", 0);
    const GuestVa p = locked({one}, {{-1}});
    // The chaining connect finds no output 0: both new nodes go, and the insert records nothing.
    EXPECT_EQ(insert(p, {one, none, one}), 0u);
    EXPECT_EQ(load32(p + 4), 1u);
    EXPECT_EQ(take_error(), kNoError);

    // 33 outputs give error 41 and 33 declarations error 40. The 8 outputs of limit fail with 42,
    // as too many nodes do: one existing node and eight new ones make 9, above the kLimit of 8.
    const GuestVa wide = def({"wide", {}, std::vector<std::string>(33, "o")});
    const GuestVa many = def({"many", std::vector<uint32_t>(33, 5), {"o"}});
    const GuestVa limit = def({"limit", {}, std::vector<std::string>(kLimit, "o")});
    struct Case {
        std::vector<GuestVa> defs;
        EngError error;
    } cases[] = {{{one, wide}, {1, 41}}, {{one, many}, {1, 40}}, {{limit}, {1, 42}}, {{one, one, one, one, one, one, one, one}, {1, 42}}};
    // In the first two rows a good definition comes before the bad one, so an insert that kept it
    // would show up as a count of 2.
    for (const Case& c : cases) {
        EXPECT_EQ(insert(p, c.defs), 0u);
        EXPECT_EQ(take_error(), c.error);
        EXPECT_EQ(load32(p + 4), 1u);
        EXPECT_EQ(outputs(p, 0), (Ints{-1}));
    }
    EXPECT_EQ(insert(p, {one, one, one, one, one, one, one}), p) << "count + n = M";
    EXPECT_EQ(load32(p + 4), kLimit);

    // An empty list is refused without recording an error, unlike a null pipeline or one that is
    // not locked.
    EXPECT_EQ(insert(p, {}), 0u);
    EXPECT_EQ(take_error(), kNoError);
    EXPECT_EQ(insert(0, {one}), 0u);
    EXPECT_EQ(take_error(), (EngError{0, 0x80000016}));
    EXPECT_EQ(insert(call_guest(gva::EngPipelineCreate, {}), {one}), 0u);
    EXPECT_EQ(take_error(), (EngError{1, 52}));
}

TEST_F(PipelineEditTest, ConnectAndDisconnect) {
    const GuestVa d = logged_def("d", 2);
    const GuestVa p = locked({d, d, d}, {{-1, -1}, {-1, -1}, {-1, -1}});
    const GuestVa s = slot(node(p, 0), 1);
    // The word at s holds the index of the connected node. A connected output has to be
    // disconnected before it can take another target, and the disconnect must name the node it is
    // connected to.
    EXPECT_EQ(call_guest(gva::EngPipelineConnect, {p, s, node(p, 2)}), p);
    EXPECT_EQ(load32(s), 2u);
    EXPECT_EQ(call_guest(gva::EngPipelineConnect, {p, s, node(p, 1)}), 0u) << "already connected";
    EXPECT_EQ(load32(s), 2u);
    EXPECT_EQ(call_guest(gva::EngPipelineDisconnect, {p, s, node(p, 1)}), 0u) << "not the slot's node";
    EXPECT_EQ(load32(s), 2u);
    EXPECT_EQ(call_guest(gva::EngPipelineDisconnect, {p, s, node(p, 2)}), p);
    EXPECT_EQ(load32(s), 0xFFFFFFFFu);
    // A node argument must be the start of one of the 40-byte records in use. An address inside a
    // record, behind the last node or, for the index lookup below, one record before the first is
    // rejected.
    EXPECT_EQ(call_guest(gva::EngPipelineConnect, {p, s, node(p, 2) + 4}), 0u) << "not a node record";
    EXPECT_EQ(call_guest(gva::EngPipelineConnect, {p, s, node(p, 3)}), 0u) << "past the last node";
    EXPECT_EQ(call_guest(gva::EngPipelineConnect, {p, 0, node(p, 1)}), 0u);
    EXPECT_EQ(call_guest(gva::EngPipelineNodeIndex, {p, node(p, 0) - 40}), 0xFFFFFFFFu);
    EXPECT_EQ(call_guest(gva::EngPipelineGetNode, {p, 2}), node(p, 2));
    EXPECT_EQ(call_guest(gva::EngPipelineGetNode, {p, 3}), 0u);
}

TEST_F(PipelineEditTest, FindVisitsEveryNodeOfANameInIndexOrder) {
    const GuestVa x = logged_def("x", 1), y = logged_def("y", 1);
    const GuestVa p = locked({y, x, y, x, y}, {{-1}, {-1}, {-1}, {-1}, {-1}});
    const GuestVa name = kScratch + 0xFC00;
    put_string(name, "x");
    // The third argument is the node found last, or 0 to begin, and the search goes on behind it.
    // kOut receives the number of nodes from the match to the end: 5 - 1 = 4 here, then 5 - 3 = 2.
    EXPECT_EQ(call_guest(gva::EngPipelineFindNode, {p, name, 0, kOut}), node(p, 1));
    EXPECT_EQ(load32(kOut), 4u) << "the found node and the three after it";
    EXPECT_EQ(call_guest(gva::EngPipelineFindNode, {p, name, node(p, 1), kOut}), node(p, 3));
    EXPECT_EQ(load32(kOut), 2u);
    EXPECT_EQ(call_guest(gva::EngPipelineFindNode, {p, name, node(p, 3), kOut}), 0u);
    EXPECT_EQ(load32(kOut), 0xFFFFFFFFu);
    EXPECT_EQ(call_guest(gva::EngPipelineFindNode, {p, name, node(p, 1) + 4, kOut}), 0u) << "not a node of p";
    put_string(name, "z");
    EXPECT_EQ(call_guest(gva::EngPipelineFindNode, {p, name, 0, 0}), 0u);
    EXPECT_EQ(call_guest(gva::EngPipelineFindNode, {p, 0, 0, kOut}), 0u);
    EXPECT_EQ(take_error(), kNoError);
}

TEST_F(PipelineEditTest, ReplaceKeepsTheFirstOutputsAndMovesTheLinks) {
    const GuestVa three = logged_def("three", 3), one = logged_def("one", 1), end = logged_def("end", 0);
    // s feeds three, three feeds a, b and end; b feeds three back.
    const GuestVa p = locked({one, three, one, one, end}, {{1}, {2, 3, 4}, {-1}, {1}, {}}, 0);
    // The new node is appended at index 5 with the old node's first link, 2, and the links to 1
    // are turned to it. Then old node 1 goes, which lowers the indices above it by one. The new
    // node ends at 4 with its link now 1, and s and b both point to 4.
    ASSERT_EQ(call_guest(gva::EngPipelineReplaceNode, {p, node(p, 1), logged_def("new", 1)}), p);
    EXPECT_EQ(order(p), (Strings{"one", "one", "one", "end", "new"}));
    EXPECT_EQ(outputs(p, 4), (Ints{1})) << "only the first output, renumbered";
    EXPECT_EQ(outputs(p, 0), (Ints{4}));
    EXPECT_EQ(outputs(p, 2), (Ints{4}));
    EXPECT_EQ(load32(p + 40), 0u);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_TRUE(in_locked_layout(p, i));

    // The start node replaced or removed: the index stays and names whatever is there now.
    store32(p + 40, 1);
    ASSERT_EQ(call_guest(gva::EngPipelineReplaceNode, {p, node(p, 1), end}), p);
    EXPECT_EQ(load32(p + 40), 1u);
    EXPECT_EQ(call_guest(gva::EngPipelineGetStartNode, {p}), node(p, 1));
    ASSERT_EQ(call_guest(gva::EngPipelineRemoveNode, {p, node(p, 0)}), p);
    EXPECT_EQ(load32(p + 40), 1u);
    EXPECT_EQ(load32(p + 4), 4u);
    // Four nodes are left, so index 4 is one past the last and Unlock rejects it. The failed
    // unlock leaves the pipeline locked, so a valid start can still be set below.
    store32(p + 40, 4);
    EXPECT_EQ(call_guest(gva::EngPipelineUnlock, {p}), 0u);
    EXPECT_EQ(take_error(), (EngError{1, 36}));
    EXPECT_EQ(call_guest(gva::EngPipelineSetStartNode, {p, node(p, 2)}), p);
    EXPECT_EQ(load32(p + 40), 2u);
    EXPECT_EQ(call_guest(gva::EngPipelineSetStartNode, {p, node(p, 4)}), 0u) << "past the last node";
}

// The replacement is appended before the old node goes; a full pipeline has no room for it.
TEST_F(PipelineEditTest, ReplaceInAFullPipelineIsRefused) {
    // The replacement would need a ninth record where there is room for kLimit = 8, and output
    // blocks lie right behind the eighth. Writing it would damage links, so those of nodes 0 and 2
    // are read back after the refusal.
    const GuestVa d = logged_def("d", 1);
    const GuestVa p = locked({d, d, d, d, d, d, d, d}, {{1}, {2}, {3}, {4}, {5}, {6}, {7}, {-1}});
    EXPECT_EQ(call_guest(gva::EngPipelineReplaceNode, {p, node(p, 3), logged_def("new", 1)}), 0u);
    EXPECT_EQ(take_error(), (EngError{1, 42}));
    EXPECT_EQ(load32(p + 4), kLimit);
    EXPECT_EQ(outputs(p, 0), (Ints{1})) << "the output block behind the last record slot";
    EXPECT_EQ(outputs(p, 2), (Ints{3}));
}

TEST_F(PipelineEditTest, EditsOfABuiltPipelineAreRefused) {
    const GuestVa d = logged_def("d", 1), end = logged_def("end", 0);
    const GuestVa p = current = locked({d, end}, {{1}, {}});
    ASSERT_EQ(call_guest(gva::EngPipelineUnlock, {p}), p);
    // Once built, the pipeline answers 0 to these edits and even to reading the start node. The
    // node and output slot lookups still work, which lets the disconnect be tried with valid
    // arguments.
    EXPECT_EQ(call_guest(gva::EngPipelineReplaceNode, {p, node(p, 0), d}), 0u);
    EXPECT_EQ(call_guest(gva::EngPipelineRemoveNode, {p, node(p, 0)}), 0u);
    EXPECT_EQ(call_guest(gva::EngPipelineSetStartNode, {p, node(p, 0)}), 0u);
    EXPECT_EQ(call_guest(gva::EngPipelineGetStartNode, {p}), 0u);
    EXPECT_EQ(call_guest(gva::EngPipelineDisconnect, {p, slot(node(p, 0), 0), node(p, 1)}), 0u);
    EXPECT_EQ(load32(p + 4), 2u);
    EXPECT_EQ(outputs(p, 0), (Ints{1}));
    EXPECT_EQ(call_guest(gva::EngPipelineGetNode, {p, 1}), node(p, 1)) << "reading works built";
}

}  // namespace
