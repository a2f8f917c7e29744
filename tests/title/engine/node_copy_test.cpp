// Copies of node trees: shape, the copy links in the source's root fields, extension copies and
// a pool that runs out in the middle.
#include <gtest/gtest.h>

#include <vector>

#include "tests/title/engine/node_fixture.h"

// Copies node trees with the guest's clone and copy routines and compares shape, flags, dirty list
// and pool count with the source. While cloning, the root field of a source node is borrowed to
// name its copy. EngNodeCloneHierarchy leaves those links in place for the caller to read, and
// EngNodeRestoreRoots puts the tree's root back; after EngNodeCopyHierarchy the roots are already
// restored. Tests that need the copy of a given node therefore use the clone and read root()
// before restoring.
GUEST_EXTERN(EngNodeCloneHierarchy, 0x1AE753)
GUEST_EXTERN(EngNodeRestoreRoots, 0x1AE920)
GUEST_EXTERN(EngNodeCopyHierarchy, 0x1AE9A3)
GUEST_EXTERN(EngNodeModuleClose, 0x1AE70A)
GUEST_EXTERN(EngNodeRegisterExtension, 0x1AF29C)
GUEST_EXTERN(EngFreeListAlloc, 0x1B9950)

using namespace engine_test;
using namespace matrix_test;
using namespace node_test;

namespace {
// Addresses for the fake extension callbacks, placed past kTestCallback and four bytes apart.
constexpr GuestVa kCtor = kTestCallback + 0x10, kDtor = kTestCallback + 0x14, kCopy = kTestCallback + 0x18;

// The 64 bytes of a modelling matrix.
std::array<uint32_t, 16> modelling(GuestVa n) { return words(n + kModelling); }
}  // namespace

TEST_F(NodeTest, ACopyOfALoneRootIsAQueuedRootWithTheSameMatrix) {
    const GuestVa src = create();
    put_matrix(src + kModelling, rotation_z(20, {1, 2, 3}), 0x1, 0x44);
    store8(src + 1, 0x5A);
    mark(src);
    const GuestVa copy = call_guest(gva::EngNodeCopyHierarchy, {src});
    ASSERT_NE(copy, 0u);
    EXPECT_EQ(modelling(copy), modelling(src));
    EXPECT_EQ(load8(copy + 1), 0x5A);
    EXPECT_EQ(flags(copy), 0x0F);
    EXPECT_EQ(parent(copy), 0u);
    EXPECT_EQ(root(copy), copy);
    EXPECT_EQ(root(src), src);
    // An empty object list is a head linked to itself, so the copy's head must hold its own
    // address, not the source's.
    EXPECT_EQ(load32(copy + kObjects), copy + kObjects);
    // The copy is queued ahead of the source, which was already on the list.
    EXPECT_TRUE(children(copy).empty());
    EXPECT_EQ(dirty_roots(), (Nodes{copy, src}));
}

TEST_F(NodeTest, ACopyHasItsChildrenReversedAndTheSourceNamesItsCopiesUntilRestored) {
    const GuestVa r = create(), a = create(), b = create(), a1 = create();
    add(r, b);
    add(r, a);  // chain: a, b
    add(a, a1);
    // Empties the dirty list, so that the copy's root is the one entry expected after the clone.
    sync_all();
    const GuestVa top = call_guest(gva::EngNodeCloneHierarchy, {r});
    ASSERT_NE(top, 0u);
    // After the clone these fields name the copies; they have to be read before the roots are
    // restored.
    const GuestVa ca = root(a), cb = root(b), ca1 = root(a1);
    EXPECT_EQ(root(r), top);
    // Children are added at the head of the chain. The source's a, b is walked in order, so the
    // copy of b ends up in front.
    EXPECT_EQ(children(top), (Nodes{cb, ca}));
    EXPECT_EQ(children(ca), Nodes{ca1});
    for (GuestVa n : {top, ca, cb, ca1}) EXPECT_EQ(root(n), top);
    EXPECT_EQ(parent(ca1), ca);
    EXPECT_EQ(dirty_roots(), Nodes{top});

    call_guest_v(gva::EngNodeRestoreRoots, {r});
    for (GuestVa n : {r, a, b, a1}) EXPECT_EQ(root(n), r);
}

// Copies from the middle of a tree: the copy is cut off from r, and the roots of a and a1 must
// return to r, not to a where the copying began.
TEST_F(NodeTest, ACopyOfAChildHasNoParentAndTheSourceGetsItsTreesRootBack) {
    const GuestVa r = create(), a = create(), a1 = create();
    add(r, a);
    add(a, a1);
    const GuestVa copy = call_guest(gva::EngNodeCopyHierarchy, {a});
    ASSERT_NE(copy, 0u);
    EXPECT_EQ(parent(copy), 0u);
    EXPECT_EQ(children(copy).size(), 1u);
    EXPECT_EQ(parent(a), r);
    EXPECT_EQ(root(a), r);
    EXPECT_EQ(root(a1), r);
}

TEST_F(NodeTest, APoolRunningOutMidCopyGivesEveryEntryBackAndLeavesTheSourceAlone) {
    const GuestVa r = create(), a = create(), b = create(), a1 = create(), b1 = create();
    add(r, b);
    add(r, a);
    add(a, a1);
    add(b, b1);
    mark(a1);
    // Counted after the five source nodes are taken, so an equal count later means the four
    // entries used by the partial copy were returned.
    const uint32_t free_before = pool_free();
    const Nodes roots_before{root(r), root(a), root(b), root(a1), root(b1)};
    const auto queued_before = dirty_roots();
    const uint8_t r_flags = flags(r);

    unsigned takes = 0;
    // The fake needs its own previous() to reach the real allocator, but doesn't exist yet when
    // the lambda is written. The pointer is filled in before the copy runs.
    ScopedFake* self = nullptr;
    ScopedFake take(gva::EngFreeListAlloc, [&] {
        if (++takes > 4) {  // r', a', a1', b' are taken; b1' is not
            answer_eax(0);
            return ret();
        }
        self->previous()();
    });
    self = &take;
    EXPECT_EQ(call_guest(gva::EngNodeCopyHierarchy, {r}), 0u);
    EXPECT_EQ(takes, 5u);
    EXPECT_EQ(pool_free(), free_before);
    // The unfinished copy may already have written links into these root fields, so the failure
    // path has to undo them as well.
    EXPECT_EQ((Nodes{root(r), root(a), root(b), root(a1), root(b1)}), roots_before);
    EXPECT_EQ(children(r), (Nodes{a, b}));
    EXPECT_EQ(children(b), Nodes{b1});
    EXPECT_EQ(dirty_roots(), queued_before);
    EXPECT_EQ(flags(r), r_flags);
}

TEST_F(NodeTest, ExtensionsOfACopyAreConstructedAndCopiedBottomUp) {
    // Extensions are registered while the module is closed, so the pool's entries fit them.
    call_guest(gva::EngNodeModuleClose, {kGlobals, kNodePart, 4});
    // Registering answers the extension's offset, which is the old record size of 176 since it
    // goes at the end of the node.
    ASSERT_EQ(call_guest(gva::EngNodeRegisterExtension, {4, 0x77, kCtor, kDtor, kCopy}), static_cast<uint32_t>(kNodeSize));
    ASSERT_EQ(call_guest(gva::EngNodeModuleOpen, {kGlobals, kNodePart, 4}), kGlobals);
    Nodes constructed, copied_from;
    unsigned destructed = 0;
    ScopedFake ctor(kCtor, [&] {
        constructed.push_back(stack_arg32(0));
        answer_eax(stack_arg32(0));
        ret();
    });
    ScopedFake dtor(kDtor, [&] {
        ++destructed;
        answer_eax(stack_arg32(0));
        ret();
    });
    ScopedFake copy(kCopy, [&] {
        copied_from.push_back(stack_arg32(1));
        EXPECT_EQ(stack_arg32(2), static_cast<uint32_t>(kNodeSize));
        answer_eax(stack_arg32(0));
        ret();
    });
    const GuestVa r = create(), a = create(), b = create(), a1 = create();
    add(r, b);
    add(r, a);
    add(a, a1);
    // Creating the source nodes ran the constructor too; those entries are dropped to leave just
    // the copies.
    constructed.clear();
    const GuestVa top = call_guest(gva::EngNodeCloneHierarchy, {r});
    ASSERT_NE(top, 0u);
    // Extensions are copied after those of the children: a1 before a, then b, and r last.
    EXPECT_EQ(copied_from, (Nodes{a1, a, b, r}));
    EXPECT_EQ(constructed, (Nodes{root(a1), root(a), root(b), top}));
    EXPECT_EQ(destructed, 0u);
}
