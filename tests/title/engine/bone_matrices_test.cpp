#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "tests/title/engine/skeleton_fixture.h"
#include "title/engine/keyframe/keyframe_names.h"

using namespace skeleton_test;

GUEST_EXTERN(EngSkeletonUpdateMatrices, 0x19F71B)
GUEST_EXTERN(EngMatrixMultiply, 0x1A4502)

namespace {
constexpr uint32_t kPush = 2, kPop = 1;
constexpr uint32_t kNodeLocal = 0x1000, kNodeWorld = 0x2000, kNoAncestors = 0x4000;
// Expected matrices (one per node), a local matrix, the identity and a scratch matrix.
constexpr GuestVa kExpected = engine_test::kScratch + 0x4000, kLocal = engine_test::kScratch + 0x3800,
                  kIdentity = engine_test::kScratch + 0x3840, kTemp = engine_test::kScratch + 0x3880,
                  kRootExpected = engine_test::kScratch + 0x38C0;
// A key-to-matrix callback other than the standard one.
constexpr GuestVa kOtherKeyToMatrix = 0x1C0400;

GuestVa expected(uint32_t i) { return kExpected + 64 * i; }

// The twelve cells and the flags word (the pads of a matrix are whatever its frame held).
std::array<uint32_t, 13> cells(GuestVa m) {
    std::array<uint32_t, 13> c{};
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned k = 0; k < 3; ++k) c[3 * r + k] = load32(m + 16 * r + 4 * k);
    c[12] = load32(m + 12);
    return c;
}
void product(GuestVa out, GuestVa a, GuestVa b) { call_guest(gva::EngMatrixMultiply, {out, a, b}); }
}  // namespace

class BoneMatricesTest : public SkeletonTest {
protected:
    void SetUp() override {
        SkeletonTest::SetUp();
        matrix_test::put_matrix(kIdentity, matrix_test::kIdentity, 0x20003);
    }
    // A skeleton of the standard scheme with a different, not quite unit, rotation and a
    // translation per node.
    GuestVa make(const std::vector<uint32_t>& flags, uint32_t skeleton_flags = 0) {
        const GuestVa s = create(flags, {}, skeleton_flags, 36);
        store32(s + 64, gva::EngStdKeyFrameToMatrix);
        fill_keys(s);
        return s;
    }
    static void fill_keys(GuestVa s) {
        for (uint32_t i = 0; i < load32(s + 4); ++i)
            put_key(s, i, {0.1f * i + 0.1f, 0.2f, -0.3f * i, 0.9f}, {float(i), 2.0f * i - 1, 0.5f});
    }
    // Node i's expected world matrix: its local matrix times `parent`.
    static void expect_node(GuestVa s, uint32_t i, GuestVa parent) {
        call_guest(gva::EngStdKeyFrameToMatrix, {kLocal, key(s, i)});
        product(expected(i), kLocal, parent);
    }
    // Runs the update and compares every node's matrix with its expected one.
    static void update_and_compare(GuestVa s) {
        ASSERT_EQ(call_guest(gva::EngSkeletonUpdateMatrices, {s}), 1u);
        for (uint32_t i = 0; i < load32(s + 4); ++i) EXPECT_EQ(cells(matrix(s, i)), cells(expected(i))) << i;
    }
    // node 1 under node 2 (modelling A) under root node 3 (modelling B), their world matrices
    // garbage; kRootExpected = A · B.
    void make_ancestors() {
        make_node(3, 0);
        make_node(2, node(3));
        make_node(1, node(2));
        matrix_test::put_matrix(node(2) + 16, matrix_test::rotation_z(30, {1, 2, 3}), 3);
        matrix_test::put_matrix(node(3) + 16, matrix_test::rotation_z(45, {-1, 0, 2}), 3);
        for (GuestVa n : {node(2), node(3)})
            for (unsigned w = 0; w < 16; ++w) store32(n + 80 + 4 * w, 0x7F800001);
        product(kRootExpected, node(2) + 16, node(3) + 16);
    }
};

// With no ancestors every entry is the chain of local matrices, node 0's its own local matrix.
TEST_F(BoneMatricesTest, WithoutAncestorsTheRootIsTheIdentity) {
    make_ancestors();
    struct Case {
        const char* name;
        GuestVa attach;
        uint32_t flags;
    };
    for (const Case& c : {Case{"no attach node", 0, 0}, Case{"attach node without parent", node(3), 0},
                          Case{"NoAncestors", node(1), kNoAncestors}}) {
        SCOPED_TRACE(c.name);
        const GuestVa s = make({0, 0, 0}, c.flags);
        store32(s + 52, c.attach);
        expect_node(s, 0, kIdentity);
        expect_node(s, 1, expected(0));
        expect_node(s, 2, expected(1));
        update_and_compare(s);
        call_guest(gva::EngStdKeyFrameToMatrix, {kLocal, key(s, 0)});
        EXPECT_EQ(cells(matrix(s, 0)), cells(kLocal));
    }
}

TEST_F(BoneMatricesTest, AncestorsGiveTheRootFromModellingMatrices) {
    make_ancestors();
    const GuestVa s = make({0, 0});
    store32(s + 52, node(1));
    expect_node(s, 0, kRootExpected);
    expect_node(s, 1, expected(0));
    update_and_compare(s);
}

TEST_F(BoneMatricesTest, HierarchyFollowsPushAndPop) {
    struct Case {
        const char* name;
        std::vector<uint32_t> flags;
        std::vector<int> parent;  // -1: the root matrix
    };
    const Case cases[] = {
        {"chain", {0, 0, 0}, {-1, 0, 1}},
        {"only node 1 pops", {0, kPop, 0}, {-1, 0, -1}},
        {"A, B (PUSH), D (POP), C (POP)", {0, kPush, kPop, kPop}, {-1, 0, 1, 0}},
        // A POP with nothing pushed takes the root back (mend).
        {"leaves without pushes", {kPop, kPop, 0}, {-1, -1, -1}},
    };
    make_ancestors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GuestVa s = make(c.flags);
        store32(s + 52, node(1));
        for (uint32_t i = 0; i < c.flags.size(); ++i)
            expect_node(s, i, c.parent[i] < 0 ? kRootExpected : expected(c.parent[i]));
        update_and_compare(s);
    }
}

// Mend: PUSHes beyond the 32 saved parents are not saved, and the frame stays whole.
TEST_F(BoneMatricesTest, PushesBeyondTheStackAreNotSaved) {
    std::vector<uint32_t> flags(38, kPush);
    flags[36] = kPop;
    flags[37] = 0;
    const GuestVa s = make(flags);
    for (uint32_t i = 0; i < 37; ++i) expect_node(s, i, i == 0 ? kIdentity : expected(i - 1));
    expect_node(s, 37, expected(30));  // the parent saved by the 32nd PUSH, node 31's
    update_and_compare(s);
}

TEST_F(BoneMatricesTest, SubSkeletonTakesItsRootFromTheParentSkeleton) {
    guest::HostRoutine rt;
    make_ancestors();
    const GuestVa parent = make({0, kPush, kPop, kPop});
    store32(parent + 52, node(1));
    ASSERT_EQ(call_guest(gva::EngSkeletonUpdateMatrices, {parent}), 1u);
    for (uint32_t i = 0; i < 4; ++i) store32(info(parent, i) + 12, node(1));

    const GuestVa sub = guest::EngSkeletonCreateSub(rt, parent, 1, 0, -1);  // B and D, parentNode 0
    ASSERT_NE(sub, 0u);
    store32(sub + 64, gva::EngStdKeyFrameToMatrix);
    fill_keys(sub);
    expect_node(sub, 0, matrix(parent, 0));
    expect_node(sub, 1, expected(0));
    update_and_compare(sub);

    // A parent without its own matrices: the sub-skeleton's attach node's ancestors.
    store32(parent + 0, 2);
    expect_node(sub, 0, kRootExpected);
    expect_node(sub, 1, expected(0));
    update_and_compare(sub);
    store32(parent + 0, 0);

    // The sub-skeleton of node 0 has no parent node.
    const GuestVa whole = guest::EngSkeletonCreateSub(rt, parent, 0, 0, -1);
    store32(whole + 64, gva::EngStdKeyFrameToMatrix);
    fill_keys(whole);
    expect_node(whole, 0, kRootExpected);
    expect_node(whole, 1, expected(0));
    expect_node(whole, 2, expected(1));
    expect_node(whole, 3, expected(0));
    update_and_compare(whole);
}

TEST_F(BoneMatricesTest, NodeLocalMarksEachLinkedNode) {
    const GuestVa s = make({0, 0, 0}, kNodeLocal);
    make_node(5, 0);
    make_node(6, 0);
    store32(info(s, 0) + 12, node(5));
    store32(info(s, 2) + 12, node(6));
    expect_node(s, 0, kIdentity);
    expect_node(s, 1, expected(0));
    expect_node(s, 2, expected(1));
    update_and_compare(s);  // node 1 has no link and still gets its entry
    EXPECT_EQ(marked, (std::vector<GuestVa>{node(5), node(6)}));
    call_guest(gva::EngStdKeyFrameToMatrix, {kLocal, key(s, 2)});
    EXPECT_EQ(cells(node(6) + 16), cells(kLocal));
    EXPECT_EQ(load32(node(6) + 80), 0u);  // no world matrix written
}

TEST_F(BoneMatricesTest, NodeWorldQueuesTheRootForObjectsOnly) {
    make_node(0, 0);
    make_node(7, 0);
    make_node(5, node(0));
    const GuestVa s = make({0, 0}, kNodeLocal | kNodeWorld | 2);  // no matrix array of its own
    store32(s + 52, node(5));
    store32(info(s, 1) + 12, node(7));
    // Node 7 is queued already; the root (node 0) is not.
    store32(kDirtyHead, node(7) + 8);
    store32(kDirtyHead + 4, node(7) + 8);
    store32(node(7) + 8, kDirtyHead);
    store32(node(7) + 12, kDirtyHead);
    store8(node(7) + 3, 0x40);

    // The root matrix is A = node 0's modelling matrix.
    matrix_test::put_matrix(node(0) + 16, matrix_test::rotation_z(60, {0, 1, 0}), 3);
    expect_node(s, 0, node(0) + 16);
    expect_node(s, 1, expected(0));
    ASSERT_EQ(call_guest(gva::EngSkeletonUpdateMatrices, {s}), 1u);

    EXPECT_TRUE(marked.empty());
    EXPECT_EQ(node_flags(node(0)), 2);
    EXPECT_EQ(load32(kDirtyHead), node(0) + 8);
    EXPECT_EQ(load32(node(0) + 8), node(7) + 8);
    EXPECT_EQ(load32(node(0) + 12), kDirtyHead);
    EXPECT_EQ(load32(node(7) + 12), node(0) + 8);
    EXPECT_EQ(cells(node(7) + 80), cells(expected(1)));
    call_guest(gva::EngStdKeyFrameToMatrix, {kLocal, key(s, 1)});
    EXPECT_EQ(cells(node(7) + 16), cells(kLocal));
    EXPECT_EQ(node_flags(node(7)), 0x48);

    // Queued already: neither linked again nor changed.
    store8(node(0) + 3, 1);
    store32(kDirtyHead, kDirtyHead);
    ASSERT_EQ(call_guest(gva::EngSkeletonUpdateMatrices, {s}), 1u);
    EXPECT_EQ(node_flags(node(0)), 1);
    EXPECT_EQ(load32(kDirtyHead), kDirtyHead);
}

// Mend: a skeleton on no node queues nothing; an empty one computes only its root.
TEST_F(BoneMatricesTest, NoAttachNodeAndNoNodes) {
    const GuestVa unattached = make({0}, kNodeWorld);
    ASSERT_EQ(call_guest(gva::EngSkeletonUpdateMatrices, {unattached}), 1u);
    EXPECT_EQ(load32(kDirtyHead), kDirtyHead);

    make_node(0, 0);
    const GuestVa empty = make({}, kNodeWorld);
    store32(empty + 52, node(0));
    ASSERT_EQ(call_guest(gva::EngSkeletonUpdateMatrices, {empty}), 1u);
    EXPECT_EQ(load32(kDirtyHead), node(0) + 8);
    EXPECT_EQ(node_flags(node(0)), 2);
}

TEST_F(BoneMatricesTest, OtherKeyToMatrixIsCalledPerNode) {
    std::vector<std::pair<GuestVa, GuestVa>> seen;
    ScopedFake other(kOtherKeyToMatrix, [&] {
        seen.emplace_back(stack_arg32(0), stack_arg32(1));
        matrix_test::put_matrix(stack_arg32(0), matrix_test::rotation_z(10.0 * seen.size()), 3);
        ret();
    });
    const GuestVa s = make({0, 0, 0});
    store32(s + 64, kOtherKeyToMatrix);
    store32(s + 60, 40);  // keys are addressed with the key-frame size
    ASSERT_EQ(call_guest(gva::EngSkeletonUpdateMatrices, {s}), 1u);
    ASSERT_EQ(seen.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[i].first, seen[0].first);
        EXPECT_EQ(seen[i].first % 16, 0u);
        EXPECT_EQ(seen[i].second, s + 92 + 40 * i);
    }
    matrix_test::put_matrix(kLocal, matrix_test::rotation_z(30), 3);
    product(kTemp, kLocal, matrix(s, 1));
    EXPECT_EQ(cells(matrix(s, 2)), cells(kTemp));
}

// The in-line standard conversion and the callback agree bit for bit under both precision
// controls, also for rotations far from unit length.
TEST_F(BoneMatricesTest, InlineConversionMatchesTheCallback) {
    ScopedFake through_callback(kOtherKeyToMatrix, [] { jump(gva::EngStdKeyFrameToMatrix); });
    const GuestVa s = make({0, kPush, kPop, kPop, 0});
    for (uint32_t i = 0; i < 5; ++i)
        put_key(s, i, {std::ldexp(1.3f, i), -0.7f / (i + 1), 3.1f * i, 1e-3f * i}, {1e7f * i, -1e-7f, 3.0f});
    for (uint16_t control : {0x027F, 0x007F}) {
        cpu.x87_control = control;
        store32(s + 64, gva::EngStdKeyFrameToMatrix);
        ASSERT_EQ(call_guest(gva::EngSkeletonUpdateMatrices, {s}), 1u);
        std::vector<std::array<uint32_t, 13>> inline_result;
        for (uint32_t i = 0; i < 5; ++i) inline_result.push_back(cells(matrix(s, i)));
        store32(s + 64, kOtherKeyToMatrix);
        ASSERT_EQ(call_guest(gva::EngSkeletonUpdateMatrices, {s}), 1u);
        for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(cells(matrix(s, i)), inline_result[i]) << control << " " << i;
    }
    EXPECT_EQ(through_callback.calls(), 10u);
}
