// Bringing queued trees up to date: world matrices recomputed where a change is inherited,
// attached objects told in tree order, flags cleared, and the dirty list emptied.
#include <gtest/gtest.h>

#include <vector>

#include "tests/title/engine/node_fixture.h"

GUEST_EXTERN(EngNodeGetWorldMatrix, 0x1AEE82)
GUEST_EXTERN(EngMatrixMultiply, 0x1A4502)

using namespace engine_test;
using namespace matrix_test;
using namespace node_test;

namespace {
// a × b for row vectors, in doubles.
Rows product(const Rows& a, const Rows& b) {
    Rows out{};
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 3; ++j) {
            // The fourth column is implied: 0 for the three axis rows, 1 for the translation row.
            // So b's translation is added in row 3 only: under identity axes, (5, 0, 0) times a
            // translation of (1, 2, 3) gives (6, 2, 3).
            double v = i == 3 ? b[3][j] : 0.0;
            for (unsigned k = 0; k < 3; ++k) v += static_cast<double>(a[i][k]) * b[k][j];
            out[i][j] = static_cast<float>(v);
        }
    return out;
}
// The guest's products are compared with ones summed in doubles, hence a tolerance instead of
// equality.
void expect_near(const Rows& got, const Rows& want) {
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 3; ++j) EXPECT_NEAR(got[i][j], want[i][j], 1e-4) << "row " << i << " column " << j;
}
// A value none of the test's transforms produces, so finding it intact proves that a matrix was
// not written.
const Rows kSentinel{{{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}}};
}  // namespace

TEST_F(NodeTest, AnEmptyDirtyListCallsNothing) {
    // The fake only counts calls. With nothing queued, the update must end before any matrix work.
    ScopedFake multiply(gva::EngMatrixMultiply, [] { ret(); });
    sync_all();
    EXPECT_TRUE(dirty_roots().empty());
    EXPECT_EQ(multiply.calls(), 0u);
    EXPECT_TRUE(synced().empty());
}

TEST_F(NodeTest, AParentsChangeRecomputesEveryDescendantWhileASiblingKeepsItsMatrix) {
    const GuestVa r = create(), p = create(), s = create(), c = create(), g = create();
    add(r, s);
    add(r, p);
    add(p, c);
    add(c, g);
    const Rows mr = rotation_z(30, {1, 2, 3}), mp = rotation_z(45, {0, 5, 0}), mc = rotation_z(-60, {2, 0, 1}),
               mg = rotation_z(10, {0, 0, 4});
    put_matrix(r + kModelling, mr, 0);
    put_matrix(p + kModelling, mp, 0);
    put_matrix(c + kModelling, mc, 0);
    put_matrix(g + kModelling, mg, 0);
    mark(r);
    sync_all();
    expect_near(get_rows(r + kWorld), mr);
    // With row vectors the child stands on the left: each world matrix is the node's own matrix
    // times its parent's world matrix, up to the root.
    expect_near(get_rows(g + kWorld), product(mg, product(mc, product(mp, mr))));

    // s would get the same matrix again if it were recomputed, so its world matrix is replaced by
    // the sentinel to make a needless write visible.
    put_matrix(s + kWorld, kSentinel, 0);
    const Rows mp2 = rotation_z(120, {3, 3, 3});
    put_matrix(p + kModelling, mp2, 0);
    // This queues the root r, but only p and what lies below it inherit the change; the walk has
    // to pass s by.
    mark(p);
    sync_all();
    const Rows wp = product(mp2, mr), wc = product(mc, wp);
    expect_near(get_rows(p + kWorld), wp);
    expect_near(get_rows(c + kWorld), wc);
    expect_near(get_rows(g + kWorld), product(mg, wc));
    EXPECT_EQ(get_rows(s + kWorld), kSentinel);
    for (GuestVa n : {r, p, s, c, g}) EXPECT_EQ(flags(n) & 0x0F, 0) << std::hex << n;
    EXPECT_TRUE(dirty_roots().empty());
}

TEST_F(NodeTest, AnObjectSeesItsNodesWorldMatrixComputedAndItsChildrensNotYet) {
    const GuestVa r = create(), a = create(), b = create();
    add(r, a);
    add(a, b);
    // Clears what the attachments queued and leaves all world matrices at identity, so every x
    // read below starts from 0.
    sync_all();
    attach_object(r);
    attach_object(a);
    put_matrix(a + kModelling, rotation_z(0, {5, 0, 0}), 0);
    mark(a);
    std::vector<std::array<float, 2>> seen;  // x of a's and b's world position
    std::vector<uint8_t> a_flags;
    // Takes a snapshot at each call, which shows how far the walk has come: a node's matrix is
    // computed, its objects are told, and only then are its children visited.
    ScopedFake sync(kRecordingSync, [&] {
        seen.push_back({get_rows(a + kWorld)[3][0], get_rows(b + kWorld)[3][0]});
        a_flags.push_back(flags(a));
        ret();
    });
    sync_all();
    ASSERT_EQ(seen.size(), 2u);  // the root's object first, then a's
    EXPECT_EQ(seen[0], (std::array<float, 2>{0, 0}));
    EXPECT_EQ(seen[1], (std::array<float, 2>{5, 0}));
    // The node's own bits are still set while its object is told; they are cleared after that.
    EXPECT_EQ(a_flags[1], 0x0C);
    EXPECT_EQ(get_rows(b + kWorld)[3][0], 5);
}

TEST_F(NodeTest, ATreeUpdatedOnDemandOnlyHasItsObjectsTold) {
    const GuestVa r = create(), a = create();
    add(r, a);
    const GuestVa on_r = attach_object(r), on_a = attach_object(a);
    put_matrix(a + kModelling, rotation_z(0, {0, 7, 0}), 0);
    mark(a);
    call_guest(gva::EngNodeGetWorldMatrix, {a});
    // The on-demand computation takes 0x01 from the root and 0x04 from the node, the bits for
    // stale matrices. 0x02 and 0x08 remain, because the objects have not been told yet.
    EXPECT_EQ(flags(r), 0x02);
    EXPECT_EQ(flags(a), 0x08);
    // This fake computes nothing, so the 7 found below can only come from the on-demand call.
    ScopedFake multiply(gva::EngMatrixMultiply, [] { ret(); });
    sync_all();
    EXPECT_EQ(multiply.calls(), 0u);
    // r's object is told as well, and first, although r has no 0x08 of its own.
    EXPECT_EQ(synced(), (std::vector<unsigned>{object_index(on_r), object_index(on_a)}));
    EXPECT_EQ(get_rows(a + kWorld)[3][1], 7);
    EXPECT_EQ(flags(r) & 0x0F, 0);
    EXPECT_EQ(flags(a) & 0x0F, 0);
    EXPECT_TRUE(dirty_roots().empty());
}

TEST_F(NodeTest, ARootQueuedByAnObjectDuringTheWalkStaysQueued) {
    const GuestVa x = create(), y = create(), z = create();
    attach_object(x);
    mark(z);
    // Marking puts a root at the head, so x, marked last, is walked before z.
    mark(x);
    // x's object moves y (a tree that was not queued) and z (queued, later in the walk).
    ScopedFake sync(kRecordingSync, [&] {
        for (GuestVa n : {y, z}) {
            push32(n);
            call(gva::EngNodeMarkDirty, kRecordingSync);
            pop_args(4);
        }
        ret();
    });
    sync_all();
    // y was not queued when the walk reached it, so it waits for the next update with all its
    // bits. z was still to come in this walk: marking it again adds no second entry, and its turn
    // clears it.
    EXPECT_EQ(dirty_roots(), Nodes{y});
    EXPECT_EQ(flags(y) & 0x0F, 0x0F);
    EXPECT_EQ(flags(x) & 0x0F, 0);
    EXPECT_EQ(flags(z) & 0x0F, 0);
    // x is no longer queued, so its object is not called and cannot queue y and z again.
    sync_all();
    EXPECT_TRUE(dirty_roots().empty());
}
