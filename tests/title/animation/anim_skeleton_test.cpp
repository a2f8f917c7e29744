// The skeleton's node matrices: the quaternion conversions against a reference in doubles, the
// parent of every node under the push and pop flags (the product faked with a row-vector product
// of its own that records its arguments), the skeleton node's parent chain, the dirty mark of its
// tree, the scaled form and the stack kept to its entries.
#include <array>
#include <cmath>
#include <vector>

#include "host/core/dispatch.h"
#include "tests/support/guest_window.h"
#include "tests/title/animation/anim_model_fixture.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/node/eng_node.h"

using namespace anim;
using namespace anim_test;

namespace {
constexpr GuestVa kMatrices = 0x00702000, kNodes_ = 0x00703000, kQ = 0x00704000, kOut = 0x00704100,
                  kPosition = 0x00704200, kScale = 0x00704210, kScales = 0x00704300;
constexpr GuestVa kSkeletonNode = kNodes_, kRootNode = kNodes_ + 0x100, kParentA = kNodes_ + 0x200,
                  kParentB = kNodes_ + 0x300, kOtherLink = kNodes_ + 0x400;
constexpr uint32_t kPad = 0xA5A5A5A5u;

using M = std::array<std::array<double, 3>, 4>;
M identity() { return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}}; }
M product(const M& a, const M& b) {
    M out{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) {
            out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + (i == 3 ? b[3][j] : 0);
        }
    return out;
}
// The rotation of a quaternion of any length as rows, and a position row.
M rotation(std::array<double, 4> q, std::array<double, 3> pos = {0, 0, 0}, double s = 1) {
    const double n = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    const double x = q[0], y = q[1], z = q[2], w = q[3], k = 2 / n;
    M m{{{1 - k * (y * y + z * z), k * (x * y + w * z), k * (x * z - w * y)},
         {k * (x * y - w * z), 1 - k * (x * x + z * z), k * (y * z + w * x)},
         {k * (x * z + w * y), k * (y * z - w * x), 1 - k * (x * x + y * y)},
         {pos[0] * s, pos[1] * s, pos[2] * s}}};
    for (int r = 0; r < 3; ++r)
        for (double& v : m[r]) v *= s;
    return m;
}
M read(GuestVa m) {
    M out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) out[r][c] = loadf32(m + 16 * r + 4 * c);
    return out;
}
void write(GuestVa at, const M& m, uint32_t flags) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) storef32(at + 16 * r + 4 * c, float(m[r][c]));
        store32(at + 16 * r + 12, r == 0 ? flags : kPad);
    }
}
void expect_near(const M& got, const M& want, double tolerance = 4e-6) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[r][c], want[r][c], tolerance * (1 + std::fabs(want[r][c]))) << r << "," << c;
}
std::array<uint32_t, 16> words(GuestVa m) {
    std::array<uint32_t, 16> w{};
    for (uint32_t i = 0; i < 16; ++i) w[i] = load32(m + 4 * i);
    return w;
}

const std::array<double, 4> kQuats[] = {{0.1, 0.2, 0.3, 0.9}, {-0.5, 0.5, 0.5, 0.5}, {0.7, 0, 0, 0.7}, {0, 0.6, -0.8, 0}};

class AnimSkeletonTest : public AnimModelTest {
protected:
    void SetUp() override {
        AnimModelTest::SetUp();
        test_guest_clear(kMatrices, 0x3000);
        test_guest_clear(kNodes_, 0x1000);
        store32(kSkeleton + kSkMatrices, kMatrices);
        store32(kSkeleton + kSkNode, kSkeletonNode);
        store32(kSkeletonNode + eng_node::kRoot, kRootNode);
        store32(eng_node::kDirtyHead, eng_node::kDirtyHead);
        store32(eng_node::kDirtyHead + 4, eng_node::kDirtyHead);
    }
    // The product faked: a row-vector product in doubles with the identity shortcut, recording
    // its arguments and the local matrix it was given.
    struct Product {
        GuestVa out, a, b;
        std::array<uint32_t, 16> a_words;
    };
    void fake_product() {
        multiply = std::make_unique<ScopedFake>(gva::EngMatrixMultiply, [this] {
            const GuestVa out = load32(cpu.esp + 4), a = load32(cpu.esp + 8), b = load32(cpu.esp + 12);
            products.push_back({out, a, b, words(a)});
            const uint32_t fa = load32(a + 12), fb = load32(b + 12);
            if (fa & eng_matrix::kFlagIdentity)
                for (uint32_t i = 0; i < 16; ++i) store32(out + 4 * i, load32(b + 4 * i));
            else if (fb & eng_matrix::kFlagIdentity)
                for (uint32_t i = 0; i < 16; ++i) store32(out + 4 * i, load32(a + 4 * i));
            else
                write(out, product(read(a), read(b)), fa & fb);
            answer_eax(out);
            ret();
        });
    }
    // Node k's key: a rotation of its own and a position.
    void set_keys(uint32_t nodes) {
        store32(kSkeleton + kSkNodeCount, nodes);
        for (uint32_t k = 0; k < nodes; ++k) {
            const auto& q = kQuats[k % 4];
            for (uint32_t c = 0; c < 4; ++c) storef32(key_of_node(k) + kKeyRot + 4 * c, float(q[c]));
            for (uint32_t c = 0; c < 3; ++c) storef32(key_of_node(k) + kKeyPos + 4 * c, float(k + 1) * (c == 1 ? -1.5f : 0.5f));
        }
    }
    void set_flags(const std::vector<uint32_t>& flags) {
        for (uint32_t k = 0; k < flags.size(); ++k) store32(kNodeInfo + 16 * k + 8, flags[k]);
    }
    M local_of(uint32_t k) {
        std::array<double, 4> q;
        std::array<double, 3> p;
        for (uint32_t c = 0; c < 4; ++c) q[c] = loadf32(key_of_node(k) + kKeyRot + 4 * c);
        for (uint32_t c = 0; c < 3; ++c) p[c] = loadf32(key_of_node(k) + kKeyPos + 4 * c);
        return rotation(q, p);
    }
    GuestVa matrix(uint32_t k) const { return kMatrices + 64 * k; }
    std::unique_ptr<ScopedFake> multiply;
    std::vector<Product> products;
};
}  // namespace

TEST_F(AnimSkeletonTest, AQuaternionBecomesItsRotation) {
    for (float w : {1.0f, 2.5f, -0.3f}) {
        SCOPED_TRACE(w);
        for (uint32_t i = 0; i < 16; ++i) store32(kOut + 4 * i, kPad);
        for (uint32_t c = 0; c < 3; ++c) storef32(kQ + 4 * c, 0);
        storef32(kQ + 12, w);
        call_guest_v(gva::QuatToMatrix, {kQ, kOut});
        EXPECT_EQ(read(kOut), identity());
        EXPECT_EQ(load32(kOut + 12), eng_matrix::kFlagOrthogonal);
        for (uint32_t pad : {28u, 44u, 60u}) EXPECT_EQ(load32(kOut + pad), kPad);
    }
    for (const auto& q : kQuats)
        for (double length : {1.0, 3.0, 0.25}) {
            for (uint32_t c = 0; c < 4; ++c) storef32(kQ + 4 * c, float(q[c] * length));
            call_guest_v(gva::QuatToMatrix, {kQ, kOut});
            expect_near(read(kOut), rotation(q));
        }
    // A quaternion of length 0 divides by zero: entries that are not finite, and no fault.
    for (uint32_t c = 0; c < 4; ++c) storef32(kQ + 4 * c, 0);
    call_guest_v(gva::QuatToMatrix, {kQ, kOut});
    EXPECT_FALSE(std::isfinite(loadf32(kOut)));
    EXPECT_EQ(load32(kOut + 12), eng_matrix::kFlagOrthogonal);

    // Scaled: the rotation and the position times S; the kind says normal only for S = 1.
    storef32(kPosition, 1.5f), storef32(kPosition + 4, -2.0f), storef32(kPosition + 8, 0.25f);
    for (float s : {1.0f, 2.0f, 0.5f, std::nanf("")}) {
        SCOPED_TRACE(s);
        const auto& q = kQuats[1];
        for (uint32_t c = 0; c < 4; ++c) storef32(kQ + 4 * c, float(q[c]));
        storef32(kScale, s);
        store32(kOut + 28, kPad);
        call_guest_v(gva::QuatToMatrixScaled, {kQ, kOut, kPosition, kScale});
        EXPECT_EQ(load32(kOut + 12), s == 1.0f ? eng_matrix::kTypeBits : eng_matrix::kFlagOrthogonal);
        EXPECT_EQ(load32(kOut + 28), kPad);
        if (!std::isnan(s)) expect_near(read(kOut), rotation(q, {1.5, -2.0, 0.25}, s));
    }
}

// Flags 2 on node 1 and 1 on node 2: node 1 is a child of node 0, node 2 of node 1, node 3
// again of node 0. With no flags every node is the child of the one before. Each node's matrix
// is its key's local matrix times its parent's.
TEST_F(AnimSkeletonTest, PushAndPopFlagsChooseEveryNodesParent) {
    fake_product();
    set_keys(4);
    const struct {
        std::vector<uint32_t> flags;
        std::array<int, 4> parent;  // -1: the skeleton's parent matrix
    } cases[] = {{{0, 2, 1, 0}, {-1, 0, 1, 0}}, {{0, 0, 0, 0}, {-1, 0, 1, 2}}};
    for (const auto& k : cases) {
        products.clear();
        set_flags(k.flags);
        call_guest_v(gva::SkeletonComputeMatrices, {kSkeleton});
        ASSERT_EQ(products.size(), 4u);
        std::vector<M> world;
        for (uint32_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(products[i].out, matrix(i));
            if (k.parent[i] >= 0) {
                EXPECT_EQ(products[i].b, matrix(k.parent[i]));
            }
            world.push_back(k.parent[i] < 0 ? local_of(i) : product(local_of(i), world[k.parent[i]]));
            expect_near(read(matrix(i)), world[i], 2e-5);
        }
        EXPECT_EQ(products[0].a_words[12], load32(key_of_node(0) + kKeyPos)) << "the key's position words";
    }
}

// Without a parent the skeleton node's matrix is the identity of kind 0x20003; with parents A and
// B it is m(A)·m(B) of their modelling matrices (not their world matrices).
TEST_F(AnimSkeletonTest, TheFirstParentIsTheSkeletonNodesChain) {
    fake_product();
    set_keys(2);
    set_flags({0, 0});
    call_guest_v(gva::SkeletonComputeMatrices, {kSkeleton});
    ASSERT_EQ(products.size(), 2u);
    EXPECT_EQ(read(products[0].b), identity());
    EXPECT_EQ(load32(products[0].b + 12), 0x20003u);
    EXPECT_EQ(words(matrix(0)), products[0].a_words) << "the identity's shortcut: node 0 is its local matrix";

    const M a = rotation(kQuats[0], {1, 2, 3}), b = rotation(kQuats[2], {-4, 0.5, 2});
    write(kParentA + eng_node::kModelling, a, 0);
    write(kParentB + eng_node::kModelling, b, 0);
    write(kParentA + eng_node::kWorld, identity(), 0);
    write(kParentB + eng_node::kWorld, identity(), 0);
    store32(kSkeletonNode + eng_node::kParent, kParentA);
    store32(kParentA + eng_node::kParent, kParentB);
    products.clear();
    call_guest_v(gva::SkeletonComputeMatrices, {kSkeleton});
    ASSERT_EQ(products.size(), 3u);
    EXPECT_EQ(products[0].b, kParentB + eng_node::kModelling);
    expect_near(read(matrix(0)), product(local_of(0), product(a, b)), 2e-5);
    expect_near(read(matrix(1)), product(local_of(1), product(local_of(0), product(a, b))), 4e-5);
}

// The tree of the skeleton node is queued at the front of the dirty list with bit 1, also when
// there are no nodes; a root already queued or stale is left as it is.
TEST_F(AnimSkeletonTest, TheTreeIsQueuedOnce) {
    fake_product();
    store32(eng_node::kDirtyHead, kOtherLink);
    store32(kOtherLink, eng_node::kDirtyHead);
    store32(kOtherLink + 4, eng_node::kDirtyHead);
    for (int32_t count : {0, -1}) {
        SCOPED_TRACE(count);
        store32(kSkeleton + kSkNodeCount, static_cast<uint32_t>(count));
        store8(kRootNode + eng_node::kFlags, 0x40);
        store32(eng_node::kDirtyHead, kOtherLink);
        store32(kOtherLink + 4, eng_node::kDirtyHead);
        const std::vector<uint32_t> matrices_before = [&] {
            std::vector<uint32_t> w;
            for (uint32_t i = 0; i < 8 * 16; ++i) w.push_back(load32(kMatrices + 4 * i));
            return w;
        }();
        call_guest_v(gva::SkeletonComputeMatrices, {kSkeleton});
        EXPECT_TRUE(products.empty());
        for (uint32_t i = 0; i < 8 * 16; ++i) ASSERT_EQ(load32(kMatrices + 4 * i), matrices_before[i]);
        const GuestVa link = kRootNode + eng_node::kDirtyNext;
        EXPECT_EQ(load32(eng_node::kDirtyHead), link);
        EXPECT_EQ(load32(link), kOtherLink);
        EXPECT_EQ(load32(link + 4), eng_node::kDirtyHead);
        EXPECT_EQ(load32(kOtherLink + 4), link);
        EXPECT_EQ(load8(kRootNode + eng_node::kFlags), 0x42u);
    }
    for (uint8_t queued : {uint8_t{1}, uint8_t{2}, uint8_t{3}}) {
        SCOPED_TRACE(int{queued});
        store8(kRootNode + eng_node::kFlags, queued);
        store32(kRootNode + eng_node::kDirtyNext, 0x1234);
        store32(eng_node::kDirtyHead, kOtherLink);
        store32(kOtherLink + 4, eng_node::kDirtyHead);
        call_guest_v(gva::SkeletonComputeMatrices, {kSkeleton});
        EXPECT_EQ(load8(kRootNode + eng_node::kFlags), queued);
        EXPECT_EQ(load32(eng_node::kDirtyHead), kOtherLink);
        EXPECT_EQ(load32(kOtherLink + 4), eng_node::kDirtyHead);
        EXPECT_EQ(load32(kRootNode + eng_node::kDirtyNext), 0x1234u);
    }
}

// The scaled form builds each node's local matrix with QuatToMatrixScaled and that node's scale.
TEST_F(AnimSkeletonTest, TheScaledFormScalesEveryNode) {
    fake_product();
    set_keys(4);
    set_flags({0, 0, 0, 0});
    const float scales[4] = {2.0f, 0.5f, 1.0f, 3.0f};
    for (uint32_t k = 0; k < 4; ++k) storef32(kScales + 4 * k, scales[k]);
    call_guest_v(gva::SkeletonComputeMatricesScaled, {kSkeleton, kScales});
    ASSERT_EQ(products.size(), 4u);
    for (uint32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        call_guest_v(gva::QuatToMatrixScaled, {key_of_node(k) + kKeyRot, kOut, key_of_node(k) + kKeyPos, kScales + 4 * k});
        const std::array<uint32_t, 16> want = words(kOut), got = products[k].a_words;
        for (uint32_t i : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 8u, 9u, 10u, 12u, 13u, 14u}) EXPECT_EQ(got[i], want[i]) << i;
    }
}

// The stack keeps to its entries: pops with nothing pushed take the skeleton's parent matrix,
// and pushes beyond 32 nested are not saved (their pops take the saved ones in turn).
TEST_F(AnimSkeletonTest, TheParentStackKeepsToItsEntries) {
    fake_product();
    constexpr uint32_t kDeep = 40;
    store32(kSkeleton + kSkNodeInfo, 0x00705000);
    auto flags_at = [](uint32_t k) { return 0x00705000 + 16 * k + 8; };
    // Node 0 and node 1 pop with nothing pushed.
    set_keys(3);
    test_guest_clear(0x00705000, 16 * 80);
    store32(flags_at(0), 1);
    store32(flags_at(1), 1);
    call_guest_v(gva::SkeletonComputeMatrices, {kSkeleton});
    ASSERT_EQ(products.size(), 3u);
    EXPECT_EQ(products[1].b, products[0].b);
    EXPECT_EQ(products[2].b, products[0].b);

    // 34 nodes push (two beyond the stack), then pops.
    products.clear();
    store32(kSkeleton + kSkNodeCount, 2 * kDeep);
    for (uint32_t k = 0; k < 2 * kDeep; ++k) store32(flags_at(k), k < 34 ? 2 : 1);
    store32(kSkeleton + kSkKeyStride, 0);  // every node reads key 0
    store32(kSkeleton + kSkMatrices, 0x00706000);
    call_guest_v(gva::SkeletonComputeMatrices, {kSkeleton});
    ASSERT_EQ(products.size(), 2 * kDeep);
    const GuestVa m = products[0].b;
    auto node_matrix = [](uint32_t k) { return 0x00706000 + 64 * k; };
    EXPECT_EQ(products[32].b, node_matrix(31));
    EXPECT_EQ(products[34].b, node_matrix(33)) << "a push does not change the parent";
    // The pops give back what nodes 31, 30, ..., 1 pushed (the matrices of nodes 30 .. 0), then
    // what node 0 pushed (the skeleton's parent matrix), then that again.
    for (uint32_t j = 1; 34 + j < 2 * kDeep; ++j)
        EXPECT_EQ(products[34 + j].b, j < 32 ? node_matrix(31 - j) : m) << "pop " << j;
}
