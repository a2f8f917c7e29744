/*
 * Checks creation, lookup, destruction, sub-skeletons and copies by reading skeleton fields at
 * literal offsets. A full skeleton owns a header block, a matrix block and a node record array. A
 * sub-skeleton owns one block and points into its parent's matrices and records, so the parent
 * must outlive it. The fixture's log of allocation sizes and its count of owned blocks show what a
 * call takes and gives back, also when an allocation is refused.
 */
#include <cstdint>
#include <vector>

#include "tests/title/engine/skeleton_fixture.h"

using namespace skeleton_test;

GUEST_EXTERN(EngSkeletonDestroy, 0x19E022)
GUEST_EXTERN(EngSkeletonCreateCopy, 0x19E323)
GUEST_EXTERN(EngSkeletonGetMatrices, 0x19E5B3)
GUEST_EXTERN(EngSkeletonIdToIndex, 0x19FE51)

namespace {
// PUSH saves the current parent for a later sibling and POP returns to the last one saved. In
// kABDC, B's PUSH saves A, D hangs under B, and D's POP brings back A for C, so the parents are
// -1, 0, 1, 0.
constexpr uint32_t kPush = 2, kPop = 1;
// A with children B and C, B with child D: A, B (PUSH), D (POP), C (POP).
const std::vector<uint32_t> kABDC{0, kPush, kPop, kPop};
}  // namespace

using SkeletonObjectTest = SkeletonTest;

TEST_F(SkeletonObjectTest, CreateSetsTheHeaderAndTheNodeRecords) {
    const GuestVa s = create(kABDC, {10, 11, 12, 13}, 0x4000, 36);
    ASSERT_NE(s, 0u);
    // For 4 nodes and key size 36: a 92-byte header with 3 * 4 * 36 = 432 bytes behind it, 4
    // matrices of 64 bytes with 15 spare for alignment, and 4 records of 16.
    EXPECT_EQ(allocations(), (std::vector<uint32_t>{92 + 3 * 4 * 36, 4 * 64 + 15, 4 * 16}));
    EXPECT_EQ(load32(s + 0), 0x4000u);
    EXPECT_EQ(load32(s + 4), 4u);
    for (GuestVa field : {8u, 12u, 16u, 20u, 24u, 32u, 36u, 52u, 64u, 68u, 72u, 76u, 84u}) EXPECT_EQ(load32(s + field), 0u) << field;
    EXPECT_EQ(guest_load<float>(s + 28), -1.0f);
    EXPECT_EQ(load32(s + 56), 36u);
    EXPECT_EQ(load32(s + 60), 36u);
    EXPECT_EQ(load32(s + 80), s);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(load32(info(s, i) + 0), 10 + i);
        EXPECT_EQ(load32(info(s, i) + 4), i);
        EXPECT_EQ(load32(info(s, i) + 8), kABDC[i]);
        EXPECT_EQ(linked(s, i), 0u);
    }
    EXPECT_EQ(call_guest(gva::EngSkeletonGetMatrices, {s}), load32(s + 40));
}

// The matrix array is rounded up inside its block, also when the allocator answers off a
// 16-byte boundary.
TEST_F(SkeletonObjectTest, MatricesAreSixteenByteAligned) {
    GuestVa next = 0x01900004;
    ScopedFake malloc_(gva::CrtMalloc, [&] {
        answer_eax(next);
        // The step is a multiple of 16, so each block starts 4 past a boundary. Three matrices ask
        // for 207 bytes; moving the start up by 12 still fits, as 12 + 192 = 204.
        next += (stack_arg32(0) + 31) & ~15u;
        ret();
    });
    const GuestVa s = create({kPop, kPop, kPop});
    ASSERT_NE(s, 0u);
    EXPECT_EQ(load32(s + 44) & 15, 4u);
    EXPECT_EQ(load32(s + 40), load32(s + 44) + 12);
}

TEST_F(SkeletonObjectTest, EmptySkeletonHasAHeaderBlockAndFindsNoId) {
    const GuestVa s = create({});
    ASSERT_NE(s, 0u);
    EXPECT_EQ(allocations().front(), 92u);
    EXPECT_EQ(load32(s + 4), 0u);
    EXPECT_EQ(call_guest(gva::EngSkeletonIdToIndex, {s, 0}), 0xFFFFFFFFu);
    EXPECT_EQ(call_guest(gva::EngSkeletonIdToIndex, {s, 0xFFFFFFFF}), 0xFFFFFFFFu);
}

TEST_F(SkeletonObjectTest, IdLookupAnswersTheFirstMatch) {
    // Id 5 occurs at 0 and 2 and the lower index is answered. The id -2 is looked up as
    // 0xFFFFFFFE.
    const GuestVa s = create({}, {5, 7, 5, -2});
    EXPECT_EQ(call_guest(gva::EngSkeletonIdToIndex, {s, 5}), 0u);
    EXPECT_EQ(call_guest(gva::EngSkeletonIdToIndex, {s, 7}), 1u);
    EXPECT_EQ(call_guest(gva::EngSkeletonIdToIndex, {s, 0xFFFFFFFE}), 3u);
    EXPECT_EQ(call_guest(gva::EngSkeletonIdToIndex, {s, 6}), 0xFFFFFFFFu);
}

TEST_F(SkeletonObjectTest, DestroyFreesWhatTheSkeletonOwns) {
    guest::HostRoutine rt;
    const GuestVa full = create(kABDC);
    // Flag 2 makes a skeleton without matrices: the aligned address at +40 and the block address
    // at +44 are both 0.
    const GuestVa no_matrices = create(kABDC, {}, 2);
    EXPECT_EQ(load32(no_matrices + 40), 0u);
    EXPECT_EQ(load32(no_matrices + 44), 0u);
    EXPECT_EQ(allocations().size(), 5u);  // 3 for the full one, block and nodeInfo for the other
    const GuestVa sub = guest::EngSkeletonCreateSub(rt, full, 1, 0, -1);
    EXPECT_EQ(owned(), 6u);

    // The sub-skeleton goes first because it points into the matrices and records of full.
    EXPECT_EQ(call_guest(gva::EngSkeletonDestroy, {sub}), 0u);
    EXPECT_EQ(owned(), 5u);  // the sub-skeleton's own block only
    EXPECT_EQ(call_guest(gva::EngSkeletonDestroy, {no_matrices}), 0u);
    EXPECT_EQ(owned(), 3u);
    EXPECT_EQ(call_guest(gva::EngSkeletonDestroy, {full}), 0u);
    EXPECT_EQ(owned(), 0u);
}

TEST_F(SkeletonObjectTest, DestroyEmptiesTheAttachNodesExtension) {
    make_node(0, 0);
    const GuestVa s = create(kABDC), other = create(kABDC);
    store32(s + 52, node(0));
    store32(node(0) + kExtOffset + 4, other);  // the node names another skeleton by now
    EXPECT_EQ(call_guest(gva::EngSkeletonDestroy, {s}), 0u);
    // Destroy goes by the attach node at +52 and resets its extension without comparing the
    // skeleton named there.
    EXPECT_EQ(load32(node(0) + kExtOffset + 4), 0u);
    EXPECT_EQ(load32(node(0) + kExtOffset), 0xFFFFFFFFu);
}

TEST_F(SkeletonObjectTest, SubSkeletonsCoverOneSubtree) {
    guest::HostRoutine rt;
    const GuestVa parent = create(kABDC, {}, 0, 36);
    for (uint32_t i = 0; i < 4; ++i) store32(info(parent, i) + 12, node(i));
    struct Case {
        int32_t start, count, parent_node;
    };
    // From node 1 the subtree ends at D's POP, which gives 2 nodes. From node 0 two POPs are
    // needed, because B's PUSH opens a second branch.
    for (const Case& c : {Case{0, 4, -1}, Case{1, 2, 0}, Case{2, 1, 1}, Case{3, 1, 0}}) {
        SCOPED_TRACE(c.start);
        const GuestVa sub = guest::EngSkeletonCreateSub(rt, parent, c.start, 0x1000, -1);
        ASSERT_NE(sub, 0u);
        // Bit 0 marks a sub-skeleton and is added to the flags passed in.
        EXPECT_EQ(load32(sub + 0), 0x1001u);
        EXPECT_EQ(s32(load32(sub + 4)), c.count);
        EXPECT_EQ(s32(load32(sub + 88)), c.parent_node);
        EXPECT_EQ(load32(sub + 52), node(c.start));
        // Matrices and records are the parent's, offset by the start index: start 2 lies 128 bytes
        // into the matrices and 32 into the records. The 0 at +44 means there is no matrix block
        // of its own to free.
        EXPECT_EQ(load32(sub + 40), load32(parent + 40) + 64 * c.start);
        EXPECT_EQ(load32(sub + 44), 0u);
        EXPECT_EQ(load32(sub + 48), load32(parent + 48) + 16 * c.start);
        EXPECT_EQ(load32(sub + 80), parent);
        EXPECT_EQ(s32(load32(sub + 84)), c.start);
        EXPECT_EQ(guest_load<float>(sub + 28), -1.0f);
        EXPECT_EQ(allocations().back(), 92u + 3 * c.count * 36);
    }
}

TEST_F(SkeletonObjectTest, SubSkeletonKeySizes) {
    guest::HostRoutine rt;
    const GuestVa parent = create(kABDC, {}, 0, 48);
    store32(parent + 60, 40);  // a scheme with smaller key frames is in use
    const GuestVa inherit = guest::EngSkeletonCreateSub(rt, parent, 1, 0, -1);
    EXPECT_EQ(load32(inherit + 56), 48u);
    EXPECT_EQ(load32(inherit + 60), 40u);
    // The block is sized by the maximum of 48 at +56 and not by the 40 in use at +60, so the
    // largest keys fit: 92 + 288 = 380 bytes.
    EXPECT_EQ(allocations().back(), 92u + 3 * 2 * 48);
    const GuestVa own = guest::EngSkeletonCreateSub(rt, parent, 1, 0, 36);
    EXPECT_EQ(load32(own + 56), 36u);
    EXPECT_EQ(load32(own + 60), 36u);
}

TEST_F(SkeletonObjectTest, CopyOfASubSkeletonIsAFullSkeleton) {
    guest::HostRoutine rt;
    const GuestVa parent = create(kABDC, {10, 11, 12, 13}, 0, 36);
    store32(info(parent, 2) + 12, node(5));
    const GuestVa sub = guest::EngSkeletonCreateSub(rt, parent, 1, 0, -1);
    const GuestVa copy = call_guest(gva::EngSkeletonCreateCopy, {sub, 0x1000, 36});
    ASSERT_NE(copy, 0u);
    // The sub-skeleton bit is not carried over. With offset 0, itself as parent and its own matrix
    // block, the copy no longer depends on the parent.
    EXPECT_EQ(load32(copy + 0), 0x1000u);
    EXPECT_EQ(load32(copy + 4), 2u);
    EXPECT_EQ(load32(copy + 84), 0u);
    EXPECT_EQ(load32(copy + 80), copy);
    EXPECT_NE(load32(copy + 44), 0u);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(load32(info(copy, i) + 0), 11 + i);
        EXPECT_EQ(load32(info(copy, i) + 4), 1 + i);  // the parent's indexes
        EXPECT_EQ(load32(info(copy, i) + 8), kABDC[1 + i]);
        EXPECT_EQ(linked(copy, i), 0u);
    }
}

// Mend: a refused allocation leaves nothing allocated and answers 0.
TEST_F(SkeletonObjectTest, FailedAllocationsFreeWhatWasTaken) {
    guest::HostRoutine rt;
    // One round for each of the three blocks of a full skeleton, so that every partly built state
    // has to be undone.
    for (unsigned nth = 1; nth <= 3; ++nth) {
        SCOPED_TRACE(nth);
        fail_allocation(nth);
        EXPECT_EQ(create(kABDC), 0u);
        EXPECT_EQ(owned(), 0u);
    }
    const GuestVa parent = create(kABDC);
    fail_allocation(1);
    EXPECT_EQ(guest::EngSkeletonCreateSub(rt, parent, 0, 0, -1), 0u);
    // With the second block refused, the copy's header exists already and has to be freed; the 3
    // blocks left are the parent's.
    fail_allocation(2);
    EXPECT_EQ(call_guest(gva::EngSkeletonCreateCopy, {parent, 0, 36}), 0u);
    EXPECT_EQ(owned(), 3u);
}

// Mend: the subtree count and the parent search stay inside the parent's array and the search's
// stack.
TEST_F(SkeletonObjectTest, MalformedHierarchiesGiveNoSubSkeleton) {
    guest::HostRoutine rt;
    const GuestVa open = create({0, kPush, 0});  // node 0's branch never closes
    const uint32_t before = allocations().size();
    // Starts 0 and 1 reach the end of the array without a closing POP, 3 equals the node count and
    // -1 lies before the array. All four are refused before anything is allocated.
    EXPECT_EQ(guest::EngSkeletonCreateSub(rt, open, 0, 0, -1), 0u);
    EXPECT_EQ(guest::EngSkeletonCreateSub(rt, open, 1, 0, -1), 0u);
    EXPECT_EQ(guest::EngSkeletonCreateSub(rt, open, 3, 0, -1), 0u);
    EXPECT_EQ(guest::EngSkeletonCreateSub(rt, open, -1, 0, -1), 0u);
    EXPECT_EQ(allocations().size(), before);

    // Forty nested PUSHes, then eight leaves: the search saves the first 32 parents only.
    std::vector<uint32_t> deep(40, kPush);
    deep.insert(deep.end(), 8, kPop);
    const GuestVa s = create(deep);
    // Behind node 5 stand 34 more PUSHes, so 35 POPs would be needed and only 8 follow.
    EXPECT_EQ(guest::EngSkeletonCreateSub(rt, s, 5, 0, -1), 0u);  // its branch never closes
    const GuestVa first_leaf = guest::EngSkeletonCreateSub(rt, s, 40, 0, -1);
    ASSERT_NE(first_leaf, 0u);
    EXPECT_EQ(s32(load32(first_leaf + 88)), 39);
    const GuestVa second_leaf = guest::EngSkeletonCreateSub(rt, s, 41, 0, -1);
    ASSERT_NE(second_leaf, 0u);
    // Node 31 is the 32nd PUSH and its parent is 30. The PUSHes after it save nothing, so the
    // first leaf's POP returns to 30 and not to 38.
    EXPECT_EQ(s32(load32(second_leaf + 88)), 30);  // the parent saved by the 32nd PUSH
}
