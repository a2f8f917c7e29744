// The node module: creation, the links of the hierarchy, the flag protocol of the dirty list,
// teardown, the registry wrappers and the transform operations.
#include <gtest/gtest.h>

#include <vector>

#include "tests/title/engine/node_fixture.h"

GUEST_EXTERN(EngNodeIsDirty, 0x1AE9C9)
GUEST_EXTERN(EngNodeRemoveChild, 0x1AEF68)
GUEST_EXTERN(EngNodeGetWorldMatrix, 0x1AEE82)
GUEST_EXTERN(EngNodeDestroy, 0x1AECD1)
GUEST_EXTERN(EngNodeDestroyHierarchy, 0x1AED17)
GUEST_EXTERN(EngNodeForAllChildren, 0x1AF002)
GUEST_EXTERN(EngNodeForAllObjects, 0x1AF214)
GUEST_EXTERN(EngNodeCountSubtree, 0x1AF04C)
GUEST_EXTERN(EngNodeSetStaticSize, 0x1AF271)
GUEST_EXTERN(EngRegistrySetStaticSize, 0x1BA0A6)
GUEST_EXTERN(EngNodeTranslate, 0x1AF092)
GUEST_EXTERN(EngNodeSetIdentity, 0x1AF142)

using namespace engine_test;
using namespace matrix_test;
using namespace node_test;

TEST_F(NodeTest, ACreatedNodeIsALoneIdentityRootThatIsNotQueued) {
    const GuestVa n = create();
    for (GuestVa m : {n + kModelling, n + kWorld}) {
        EXPECT_EQ(get_rows(m), kIdentity);
        EXPECT_EQ(matrix_test::flags(m), 0x20003u);
    }
    EXPECT_EQ(flags(n), 0);
    EXPECT_EQ(parent(n), 0u);
    EXPECT_EQ(root(n), n);
    EXPECT_TRUE(children(n).empty());
    // The object list is circular: when empty, its head points to itself and not to 0.
    EXPECT_EQ(load32(n + kObjects), n + kObjects);
    EXPECT_EQ(call_guest(gva::EngNodeIsDirty, {n}), 0u);
    EXPECT_TRUE(dirty_roots().empty());
    EXPECT_EQ(call_guest(gva::EngNodeCountSubtree, {n}), 1u);
}

TEST_F(NodeTest, ChangesToOneTreeQueueItsRootOnce) {
    const GuestVa r = create(), a = create(), b = create();
    add(r, a);
    add(r, b);
    // Attaching marks nodes too, so the tree is brought up to date first; the flags checked below
    // then come from the two marks alone.
    sync_all();
    mark(a);
    mark(b);
    EXPECT_EQ(dirty_roots(), Nodes{r});
    // 0x03 belongs to the root of a changed tree and 0x0C to the changed node itself. A lone root
    // that is marked is both, which gives the 0x0F below.
    EXPECT_EQ(flags(r), 0x03);
    EXPECT_EQ(flags(a), 0x0C);
    EXPECT_EQ(flags(b), 0x0C);
    // b holds only 0x0C, so the 3 is read from its root: asking any node tells whether its tree is
    // queued.
    EXPECT_EQ(call_guest(gva::EngNodeIsDirty, {b}), 3u);

    const GuestVa lone = create();
    mark(lone);
    EXPECT_EQ(flags(lone), 0x0F);
    EXPECT_EQ(dirty_roots(), (Nodes{lone, r}));  // queued at the head
}

TEST_F(NodeTest, ChildrenComeBackLastAttachedFirstAndTheWalkStopsAtZero) {
    const GuestVa p = create(), a = create(), b = create(), c = create();
    add(p, a);
    add(p, b);
    add(p, c);
    EXPECT_EQ(children(p), (Nodes{c, b, a}));
    // The count includes the node itself: p and three children.
    EXPECT_EQ(call_guest(gva::EngNodeCountSubtree, {p}), 4u);

    Nodes seen;
    ScopedFake visit(kTestCallback, [&] {
        seen.push_back(stack_arg32(0));
        EXPECT_EQ(stack_arg32(1), 0x1234u);
        // Answers 0 on the second call, which ends the walk: c and b are seen, a is not.
        answer_eax(seen.size() == 2 ? 0 : 1);
        ret();
    });
    EXPECT_EQ(call_guest(gva::EngNodeForAllChildren, {p, kTestCallback, 0x1234}), p);
    EXPECT_EQ(seen, (Nodes{c, b}));
}

TEST_F(NodeTest, AttachingAQueuedRootQueuesTheNewTreeInstead) {
    const GuestVa p = create(), q = create();
    mark(q);
    mark(p);
    EXPECT_EQ(dirty_roots(), (Nodes{p, q}));
    add(p, q);
    EXPECT_EQ(dirty_roots(), Nodes{p});
    // q is no root any more, so it loses 0x03 and its place in the list. It keeps 0x0C, since its
    // world matrix now depends on p.
    EXPECT_EQ(flags(q), 0x0C);
    EXPECT_EQ(root(q), p);

    // A tree that was not queued gets queued by the attachment.
    const GuestVa s = create(), t = create();
    // Both nodes start unqueued, so the entry found below comes from the attachment.
    sync_all();
    add(s, t);
    EXPECT_EQ(dirty_roots(), Nodes{s});
    EXPECT_EQ(flags(s), 0x03);
}

TEST_F(NodeTest, ARemovedChildBecomesTheQueuedRootOfItsSubtree) {
    const GuestVa r = create(), a = create(), b = create(), a1 = create(), a2 = create();
    add(r, a);
    add(r, b);
    add(a, a1);
    add(a, a2);
    sync_all();
    EXPECT_EQ(call_guest(gva::EngNodeRemoveChild, {a}), a);
    EXPECT_EQ(children(r), Nodes{b});
    EXPECT_EQ(parent(a), 0u);
    EXPECT_EQ(load32(a + kNextSibling), 0u);
    // The root is stored in each node, so removal has to rewrite it through the whole subtree, not
    // just in a.
    for (GuestVa n : {a, a1, a2}) EXPECT_EQ(root(n), a);
    EXPECT_EQ(root(b), r);
    // Only the part cut off has changed position; the old root r is not queued.
    EXPECT_EQ(dirty_roots(), Nodes{a});
    EXPECT_EQ(flags(a), 0x0F);
}

TEST_F(NodeTest, AChildThatIsTheParentOrAnAncestorIsRefused) {
    const GuestVa r = create(), a = create(), b = create();
    add(r, a);
    add(a, b);
    sync_all();
    // The three refused shapes: the root above the new parent, the new parent's own parent, and a
    // node under itself. Each would close a loop that walks of the tree could not leave. A refusal
    // changes no link and queues nothing.
    add(b, r);
    add(b, a);
    add(a, a);
    EXPECT_EQ(children(r), Nodes{a});
    EXPECT_EQ(children(a), Nodes{b});
    EXPECT_TRUE(children(b).empty());
    EXPECT_EQ(parent(r), 0u);
    EXPECT_TRUE(dirty_roots().empty());
    EXPECT_EQ(call_guest(gva::EngNodeCountSubtree, {r}), 3u);
}

TEST_F(NodeTest, AWorldMatrixAskedForOfAStaleTreeIsComputedAndTheRootStaysQueued) {
    const GuestVa r = create(), a = create();
    add(r, a);
    put_matrix(r + kModelling, rotation_z(90, {1, 2, 3}), 0);
    // Expected position: (10, 0, 0) turned by the root's 90 degrees becomes (0, 10, 0), and the
    // root's translation makes it (1, 12, 3).
    put_matrix(a + kModelling, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {10, 0, 0}}}, 0);
    mark(r);
    EXPECT_EQ(call_guest(gva::EngNodeGetWorldMatrix, {a}), a + kWorld);
    const Rows w = get_rows(a + kWorld);
    EXPECT_NEAR(w[3][0], 1, 1e-5);
    EXPECT_NEAR(w[3][1], 12, 1e-5);
    EXPECT_NEAR(w[3][2], 3, 1e-6);
    // The root had 0x0F and loses 0x01 and 0x04, leaving 0x0A. It must stay queued because its
    // objects still have to be told by the next update.
    EXPECT_EQ(flags(r), 0x0A);
    EXPECT_EQ(flags(a), 0x08);
    EXPECT_EQ(dirty_roots(), Nodes{r});
}

TEST_F(NodeTest, DestroyingAChildTakesItOutOfItsParentAndTheDirtyList) {
    const GuestVa r = create(), a = create(), b = create(), a1 = create();
    add(r, b);
    add(r, a);
    add(a, a1);
    sync_all();
    const uint32_t free_before = pool_free();
    // Taking a child out of its parent normally queues it as a new root. Here the node goes back
    // to the pool, so the list must not keep its address.
    EXPECT_EQ(call_guest(gva::EngNodeDestroy, {a}), 1u);
    EXPECT_EQ(children(r), Nodes{b});
    EXPECT_TRUE(dirty_roots().empty());
    // Destroying a node does not destroy its children: a1 is cut loose and lives on, and only one
    // node returns to the pool.
    EXPECT_EQ(parent(a1), 0u);
    EXPECT_EQ(pool_free(), free_before + 1);

    // A whole queued tree goes back to the pool and off the list.
    mark(r);
    EXPECT_EQ(call_guest(gva::EngNodeDestroyHierarchy, {r}), 1u);
    EXPECT_TRUE(dirty_roots().empty());
    // a, r and b are back; a1 was no longer part of the tree.
    EXPECT_EQ(pool_free(), free_before + 3);
}

TEST_F(NodeTest, ObjectsAreVisitedLastAttachedFirst) {
    const GuestVa n = create();
    const GuestVa o0 = attach_object(n), o1 = attach_object(n), o2 = attach_object(n);
    Nodes seen;
    ScopedFake visit(kTestCallback, [&] {
        seen.push_back(stack_arg32(0));
        // Stops the walk at the second object, so o0 is never visited.
        answer_eax(stack_arg32(0) == o1 ? 0 : 1);
        ret();
    });
    EXPECT_EQ(call_guest(gva::EngNodeForAllObjects, {n, kTestCallback, 0}), n);
    EXPECT_EQ(seen, (Nodes{o2, o1}));
    (void)o0;
}

TEST_F(NodeTest, TheStaticSizeIsRoundedUpToSixteenBytes) {
    std::vector<uint32_t> asked;
    ScopedFake set(gva::EngRegistrySetStaticSize, [&] {
        EXPECT_EQ(stack_arg32(0), kRegistry);
        asked.push_back(stack_arg32(1));
        answer_eax(1);
        ret();
    });
    // 20 becomes 32, 32 is already a multiple and stays, 1 becomes 16, and 0 stays 0 instead of
    // being raised to a full unit.
    for (uint32_t size : {20u, 32u, 1u, 0u}) EXPECT_EQ(call_guest(gva::EngNodeSetStaticSize, {size}), 1u);
    EXPECT_EQ(asked, (std::vector<uint32_t>{32, 32, 16, 0}));
}

TEST_F(NodeTest, TranslatingAFreshNodeQueuesItWithAllFourBits) {
    const GuestVa n = create();
    put_vec(kV, 1, 2, 3);
    // The last argument is the combine mode; the test below shows what a bad one does.
    EXPECT_EQ(call_guest(gva::EngNodeTranslate, {n, kV, 0}), n);
    EXPECT_EQ(get_rows(n + kModelling)[3], (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(dirty_roots(), Nodes{n});
    EXPECT_EQ(flags(n), 0x0F);

    // A child's change queues its root, not the child.
    const GuestVa r = create(), c = create();
    add(r, c);
    // Empties the list after the attachment, so the entry found below comes from the translation.
    sync_all();
    EXPECT_EQ(call_guest(gva::EngNodeTranslate, {c, kV, 2}), c);
    EXPECT_EQ(dirty_roots(), Nodes{r});
    EXPECT_EQ(flags(c), 0x0C);
}

TEST_F(NodeTest, ABadCombineModeStillMarksTheNode) {
    const GuestVa n = create();
    put_vec(kV, 1, 2, 3);
    // The mode is rejected and the matrix stays as it was, but the marking does not depend on that
    // result: the node is queued even though nothing moved.
    EXPECT_EQ(call_guest(gva::EngNodeTranslate, {n, kV, 7}), n);
    EXPECT_EQ(get_rows(n + kModelling), kIdentity);
    EXPECT_EQ(pending_error(), (EngError{0, 0x80000003}));
    EXPECT_EQ(flags(n), 0x0F);
    EXPECT_EQ(dirty_roots(), Nodes{n});
}

TEST_F(NodeTest, SetIdentityKeepsTheOtherFlagBitsOfTheMatrix) {
    const GuestVa n = create();
    put_matrix(n + kModelling, rotation_z(30, {4, 5, 6}), 0x40001, 0x77);
    EXPECT_EQ(call_guest(gva::EngNodeSetIdentity, {n}), n);
    EXPECT_EQ(get_rows(n + kModelling), kIdentity);
    // The identity bits 0x20003 are added to the old word: 0x40001 with 0x20003 gives 0x60003.
    // Assigning them instead would lose 0x40000.
    EXPECT_EQ(matrix_test::flags(n + kModelling), 0x60003u);
    // Offset 28 is the fourth word of the second 16-byte row, outside the three floats that the
    // identity writes.
    EXPECT_EQ(load32(n + kModelling + 28), 0x77u + 1);  // the fourth words are not written
    EXPECT_EQ(flags(n), 0x0F);
}
