#include <cstdint>
#include <vector>

#include "tests/title/engine/skeleton_fixture.h"

using namespace skeleton_test;

GUEST_EXTERN(EngObjectSetSkeleton, 0x19E5CE)
GUEST_EXTERN(EngObjectGetSkeleton, 0x19E615)
GUEST_EXTERN(EngSkeletonDetachNodes, 0x19E488)

namespace {
constexpr GuestVa kOldLink = 0x00ABC000;
}

class NodeAttachTest : public SkeletonTest {
protected:
    // node 0 (the attach node) with children 1 and 2; node 1 with child 3, node 2 with child 4.
    // Visit order 0, 1, 3, 2, 4. Ids: 0 -> 100, 1 -> 101, 2 -> 101, 3 -> 103, 4 -> 555.
    void SetUp() override {
        SkeletonTest::SetUp();
        make_node(0, 0);
        make_node(1, node(0));
        make_node(2, node(0));
        make_node(3, node(1));
        make_node(4, node(2));
        const int32_t ids[] = {100, 101, 101, 103, 555};
        for (unsigned i = 0; i < 5; ++i) guest::EngObjectSetSkeletonId(node(i), ids[i]);
        // Skeleton node ids: 100, 101, 102 (no engine node has it), 103, 101.
        s = create({0, 0, 0, 0, 0}, {100, 101, 102, 103, 101});
        store32(info(s, 2) + 12, kOldLink);
        ASSERT_EQ(call_guest(gva::EngObjectSetSkeleton, {node(0), s}), 1u);
    }
    GuestVa s = 0;
    const std::vector<GuestVa> kVisitOrder{node(0), node(1), node(3), node(2), node(4)};
};

TEST_F(NodeAttachTest, SetSkeletonLinksBothWays) {
    EXPECT_EQ(load32(s + 52), node(0));
    EXPECT_EQ(call_guest(gva::EngObjectGetSkeleton, {node(0)}), s);

    // Moving s to node 1: node 0 still names it.
    ASSERT_EQ(call_guest(gva::EngObjectSetSkeleton, {node(1), s}), 1u);
    EXPECT_EQ(load32(s + 52), node(1));
    EXPECT_EQ(call_guest(gva::EngObjectGetSkeleton, {node(0)}), s);

    // Another skeleton at node 1 takes s's attach node away.
    const GuestVa t = create({1});
    ASSERT_EQ(call_guest(gva::EngObjectSetSkeleton, {node(1), t}), 1u);
    EXPECT_EQ(load32(s + 52), 0u);
    EXPECT_EQ(load32(t + 52), node(1));

    // (node, 0) detaches.
    ASSERT_EQ(call_guest(gva::EngObjectSetSkeleton, {node(1), 0}), 1u);
    EXPECT_EQ(load32(t + 52), 0u);
    EXPECT_EQ(call_guest(gva::EngObjectGetSkeleton, {node(1)}), 0u);
    EXPECT_TRUE(marked.empty());
}

TEST_F(NodeAttachTest, SkeletonIds) {
    make_node(9, 0);
    EXPECT_EQ(guest::EngObjectGetSkeletonId(node(9)), -1);
    EXPECT_EQ(guest::EngObjectSetSkeletonId(node(9), 42), 1u);
    EXPECT_EQ(guest::EngObjectGetSkeletonId(node(9)), 42);
    EXPECT_EQ(guest::EngObjectGetSkeletonId(node(3)), 103);
}

TEST_F(NodeAttachTest, AttachNodesLinksByIdOverTheWholeTree) {
    guest::HostRoutine rt;
    EXPECT_EQ(guest::EngSkeletonAttachNodes(rt, s), s);
    EXPECT_EQ(linked(s, 0), node(0));   // the attach node itself takes part
    EXPECT_EQ(linked(s, 1), node(2));   // two engine nodes with id 101: the last visited wins
    EXPECT_EQ(linked(s, 4), node(2));   // every skeleton node with the id
    EXPECT_EQ(linked(s, 2), kOldLink);  // no match: the old link stays
    EXPECT_EQ(linked(s, 3), node(3));
    EXPECT_EQ(marked, kVisitOrder);
    EXPECT_EQ(node_flags(node(0)) & 3, 3);
}

TEST_F(NodeAttachTest, AttachNodeLinksOneId) {
    guest::HostRoutine rt;
    EXPECT_EQ(guest::EngSkeletonAttachNode(rt, s, 4), s);  // id 101
    EXPECT_EQ(linked(s, 1), node(2));
    EXPECT_EQ(linked(s, 4), node(2));
    EXPECT_EQ(linked(s, 0), 0u);
    EXPECT_EQ(linked(s, 2), kOldLink);
    EXPECT_EQ(linked(s, 3), 0u);
    EXPECT_EQ(marked, kVisitOrder);
}

TEST_F(NodeAttachTest, DetachClearsLinksWithoutMarking) {
    guest::HostRoutine rt;
    guest::EngSkeletonAttachNodes(rt, s);
    marked.clear();
    EXPECT_EQ(guest::EngSkeletonDetachNode(s, 3), s);
    EXPECT_EQ(linked(s, 3), 0u);
    EXPECT_EQ(linked(s, 0), node(0));
    EXPECT_EQ(call_guest(gva::EngSkeletonDetachNodes, {s}), s);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(linked(s, i), 0u);
    EXPECT_TRUE(marked.empty());
}

// Mend: a skeleton on no node links nothing and walks nothing.
TEST_F(NodeAttachTest, UnattachedSkeletonIsLeftAlone) {
    guest::HostRoutine rt;
    ASSERT_EQ(call_guest(gva::EngObjectSetSkeleton, {node(0), 0}), 1u);
    EXPECT_EQ(guest::EngSkeletonAttachNodes(rt, s), s);
    EXPECT_EQ(guest::EngSkeletonAttachNode(rt, s, 1), s);
    EXPECT_TRUE(marked.empty());
    EXPECT_EQ(linked(s, 0), 0u);
    EXPECT_EQ(linked(s, 2), kOldLink);
}
