// The official's direction rig and the detail level its group callback gives.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/support/scoped_fake.h"
#include "tests/title/setup/setup_fixture.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/engine/upper/group/group_names.h"
#include "title/engine/upper/group/group_view_names.h"
#include "title/setup/official_names.h"

// Checks how the official's direction rig is built and how the group's callback picks a detail
// level from depth. A build makes a root, an origin node and four children, turns and moves the
// children in equal steps, and hands the rig to the group once everything has succeeded. When a
// step fails, the nodes made so far are destroyed and the group stays as it was. The detail level
// comes from the member's position relative to the camera, compared with three rising thresholds.
// Node creation is faked so that a chosen call can fail.
GUEST_EXTERN(EngNodeTranslate, 0x1AF092)
GUEST_EXTERN(EngNodeAddChild, 0x1AEEC1)
GUEST_EXTERN(SetupGetWord40, 0x14FA8C)
GUEST_EXTERN(SetupGetScaled44, 0x14FABD)
GUEST_EXTERN(SetupGetEntry, 0x14FB1F)

namespace {
using namespace official;

constexpr float kTurn = 0.7f, kPool = 3000.0f;

class OfficialRig : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        use_official_scene();
        // The group needs 120 bytes because the build stores the rig's address in its last word,
        // at offset 116.
        group = place(120);
        entry = place(0x48);
        guest_store<float>(0x2320D4, kTurn);
        guest_store<float>(0x2313EC, kPool);
        log.fake(gva::SetupGetWord40, [this](const CallLog::Call&) { return count; });
        // Setup id 7 is the one with an entry; another id gives 0 and drives the failure path.
        log.fake(gva::SetupGetEntry, [this](const CallLog::Call& c) { return c.arg[0] == 7 ? entry : 0u; });
        log.fake(gva::EngNodeCreate, [this](const CallLog::Call&) {
            // The counter includes the failing call, while made lists the nodes that exist. Since
            // counting starts at 1, a fail_at of 0 never matches.
            ++creates;
            if (creates == fail_at) return 0u;
            made.push_back(place(16));
            return made.back();
        });
        for (const GuestVa va : {gva::EngNodeDestroy, gva::EngNodeTranslate, gva::EngNodeMarkDirty, gva::EngNodeAddChild,
                                 gva::EngMatrixRotate, gva::EngTransformVectors})
            log.fake(va);
    }
    uint32_t build(uint32_t mode = 1, uint32_t setup = 7) {
        // This routine leaves its result on the x87 stack, so the fake pushes 2.5 there itself;
        // the scope removes it after the build.
        ScopedFake scaled(gva::SetupGetScaled44, [] {
            fld(2.5);
            ret();
        });
        return call_guest(gva::BuildDirectionRig, {group, kDirectionRig, mode, setup});
    }
    // A fresh log and node count, the node creation that fails (0: none).
    void again(uint32_t fail) {
        log.clear();
        made.clear();
        creates = 0;
        fail_at = fail;
    }
    std::vector<GuestVa> destroyed() const {
        std::vector<GuestVa> out;
        for (const CallLog::Call& c : log.calls_of(gva::EngNodeDestroy)) out.push_back(c.arg[0]);
        return out;
    }

    GuestVa group = 0, entry = 0;
    uint32_t count = 4, creates = 0, fail_at = 0;
    std::vector<GuestVa> made;
};

TEST_F(OfficialRig, CountAndDrawingIndex) {
    const struct {
        uint32_t count, mode, stored, index;
    } cases[] = {{7, 1, 1, 5}, {4, 1, 4, 5}, {0, 2, 0, 6}, {0xFFFFFFFF, 3, 1, 6}, {2, 0, 2, 6}};
    for (const auto& c : cases) {
        count = c.count;
        EXPECT_EQ(build(c.mode), 1u) << c.count;
        EXPECT_EQ(load32(kDirectionRig + 36), c.stored) << c.count;
        EXPECT_EQ(load32(kDirectionRig + 40), c.index) << c.count;
    }
}

TEST_F(OfficialRig, TheChildrenLieAtStepsOfTheTurnSummedInSingles) {
    for (const uint32_t n : {4u, 2u, 1u, 0u}) {
        log.clear();
        made.clear();
        count = n;
        ASSERT_EQ(build(), 1u) << n;
        const std::vector<CallLog::Call> rotations = log.calls_of(gva::EngMatrixRotate);
        ASSERT_EQ(rotations.size(), 4u);
        // Four children are made whatever the count is. With 4 the angles run 0, 0.175, 0.35,
        // 0.525; with 0 the divisor becomes 1, so the step is the whole 0.7.
        const float step = kTurn / static_cast<float>(n == 0 ? 1 : n);
        float angle = 0.0f;
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(std::bit_cast<float>(rotations[k].arg[2]), angle) << n << " " << k;
            EXPECT_EQ(rotations[k].arg[3], 0u);
            const GuestVa axis = rotations[k].arg[1];
            EXPECT_EQ(guest_load<float>(axis + 0), 0.0f);
            EXPECT_EQ(guest_load<float>(axis + 4), 1.0f);
            EXPECT_EQ(guest_load<float>(axis + 8), 0.0f);
            // The expected angle is added up in single precision and compared exactly, since k *
            // step may round differently.
            angle = angle + step;
        }
    }
}

TEST_F(OfficialRig, ABuiltRigHoldsItsNodesAndSetsTheGroup) {
    ASSERT_EQ(build(), 1u);
    ASSERT_EQ(made.size(), 6u);  // root, origin, four children
    const GuestVa root = made[0];
    EXPECT_EQ(load32(kDirectionRig + 32), made[1]);
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(load32(kDirectionRig + 4 * k), made[2 + k]) << k;
        // Offsets 16 to 28 hold one distance for each child, here the faked 2.5.
        EXPECT_EQ(guest_load<float>(kDirectionRig + 16 + 4 * k), 2.5f) << k;
    }
    // The origin node is moved first, then the children in order, which is why child k is found at
    // move 1 + k.
    const std::vector<CallLog::Call> moves = log.calls_of(gva::EngNodeTranslate);
    ASSERT_EQ(moves.size(), 5u);
    EXPECT_EQ(moves[0].arg[0], made[1]);
    const std::vector<CallLog::Call> turns = log.calls_of(gva::EngTransformVectors);
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(moves[1 + k].arg[0], made[2 + k]);
        // The vector turned by child k's matrix is the one used to move that child; it starts from
        // the setup entry, one vector at a time.
        EXPECT_EQ(moves[1 + k].arg[1], turns[k].arg[0]);
        EXPECT_EQ(turns[k].arg[1], entry);
        EXPECT_EQ(turns[k].arg[2], 1u);
        EXPECT_EQ(log.calls_of(gva::EngNodeAddChild)[k].arg[0], root);
        EXPECT_EQ(log.calls_of(gva::EngNodeAddChild)[k].arg[1], made[2 + k]);
    }
    EXPECT_EQ(log.calls_of(gva::EngNodeMarkDirty).back().arg[0], root);
    EXPECT_EQ(load32(kDirectionRigRoot), root);
    EXPECT_EQ(load32(group + 116), kDirectionRig);
    EXPECT_EQ(guest_load<float>(group + 76), 1500.0f);
    // 3000 / 1500 = 2, so the second value depends on the pool constant that SetUp put into guest
    // memory.
    EXPECT_EQ(guest_load<float>(group + 80), kPool / 1500.0f);
    EXPECT_EQ(load32(group + 88), gva::SelectDetailLevel);
    EXPECT_EQ(load32(group + 92), 0u);
    EXPECT_TRUE(destroyed().empty());
}

TEST_F(OfficialRig, FailuresDestroyTheNodesMadeAndLeaveTheGroup) {
    // The marker fills the words a successful build would set, so a write made before a failure
    // would show.
    for (const uint32_t off : {76u, 80u, 88u, 92u, 116u}) store32(group + off, 0x99);
    store32(kDirectionRigRoot, 0x99);
    {
        SCOPED_TRACE("an invalid setup id");
        EXPECT_EQ(build(1, 3), 0u);
        // Root and origin exist before the entry is found missing, so both have to be destroyed,
        // the root last.
        EXPECT_EQ(made.size(), 2u);
        EXPECT_EQ(destroyed(), (std::vector<GuestVa>{made[1], made[0]}));
        EXPECT_EQ(load32(kDirectionRig + 32), 0u);
    }
    {
        SCOPED_TRACE("the third child fails");
        // Creation 5 is the third child, after the root, the origin and two children, so four
        // nodes must go: the children in order, then the origin, then the root.
        again(5);
        EXPECT_EQ(build(), 0u);
        ASSERT_EQ(made.size(), 4u);
        EXPECT_EQ(destroyed(), (std::vector<GuestVa>{made[2], made[3], made[1], made[0]}));
        // The rig's words are cleared too, so a later release does not find handles of destroyed
        // nodes.
        for (const uint32_t off : {0u, 4u, 8u, 32u}) EXPECT_EQ(load32(kDirectionRig + off), 0u) << off;
    }
    {
        SCOPED_TRACE("the origin node fails");
        again(2);
        EXPECT_EQ(build(), 0u);
        EXPECT_EQ(destroyed(), (std::vector<GuestVa>{made[0]}));
    }
    for (const uint32_t off : {76u, 80u, 88u, 92u, 116u}) EXPECT_EQ(load32(group + off), 0x99u) << off;
    EXPECT_EQ(load32(kDirectionRigRoot), 0x99u);
}

class OfficialDetailLevel : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        member = place(252);
        const GuestVa view = place(8), camera_node = place(160), member_node = place(160);
        store32(0x3F3120, view);
        // The camera is reached through two pointers, view and then node, and the matrix lies 80
        // bytes into the node. The member's node uses the same offset.
        store32(view + 4, camera_node);
        store32(member + 32, member_node);
        camera = camera_node + 80;
        world = member_node + 80;
        log.fake(gva::EngGroupGetMember, [this](const CallLog::Call&) { return member; });
        log.fake(gva::EngGroupMemberGetNode, [](const CallLog::Call& c) { return load32(c.arg[0] + 32); });
        log.fake(gva::EngNodeGetWorldMatrix, [](const CallLog::Call& c) { return c.arg[0] + 80; });
        // Thresholds of 10, 20 and 30 divide depth into levels 0 to 3.
        for (uint32_t i = 0; i < 3; ++i) guest_store<float>(0x2B7448 + 4 * i, 10.0f * static_cast<float>(i + 1));
        guest_store<float>(camera + 40, 1.0f);  // the camera looks along z
    }
    uint32_t level_at(float z) {
        // Offset 56 is z in the translation row. With the camera at the origin looking along z,
        // the depth equals this value.
        guest_store<float>(world + 56, z);
        return call_guest(gva::SelectDetailLevel, {0x571000, 0});
    }
    GuestVa member = 0, camera = 0, world = 0;
};

TEST_F(OfficialDetailLevel, TheFirstThresholdAboveTheDepthGivesTheLevel) {
    const struct {
        float z;
        // The comparison is strict, so a depth of exactly 10 belongs to level 1. Depths behind the
        // camera give 0, and NaN is below no threshold and ends at 3.
        uint32_t level;
    } cases[] = {{5.0f, 0}, {-50.0f, 0}, {10.0f, 1}, {19.9f, 1}, {20.0f, 2}, {30.0f, 3}, {300.0f, 3},
                 {std::numeric_limits<float>::quiet_NaN(), 3}};
    for (const auto& c : cases) EXPECT_EQ(level_at(c.z), c.level) << c.z;
    EXPECT_EQ(log.calls_of(gva::EngNodeGetWorldMatrix)[0].arg[0], load32(load32(0x3F3120) + 4));
}

TEST_F(OfficialDetailLevel, TheDepthIsTakenFromTheTranslationRowsInSingles) {
    const float w[3] = {1.1f, 2.3f, 3.7f}, c[3] = {0.3f, -0.7f, 0.9f}, row[3] = {0.6f, 0.11f, 0.79f};
    for (uint32_t i = 0; i < 3; ++i) {
        guest_store<float>(world + 48 + 4 * i, w[i]);
        guest_store<float>(camera + 48 + 4 * i, c[i]);
        guest_store<float>(camera + 32 + 4 * i, row[i]);
    }
    // Volatile makes each difference, product and sum round to single, so the expected depth does
    // not keep extra precision.
    volatile float d[3], p[3];
    for (int i = 0; i < 3; ++i) d[i] = w[i] - c[i];
    for (int i = 0; i < 3; ++i) p[i] = d[i] * row[i];
    volatile float sum = p[0] + p[1];
    const float depth = sum + p[2];
    // The single depth equals the first threshold, which the strict test passes over.
    guest_store<float>(0x2B7448, depth);
    // The thresholds are neighbouring floats, so a depth one step lower would give level 0 and one
    // step higher level 2; level 1 needs every bit to match.
    guest_store<float>(0x2B744C, std::nextafter(depth, 100.0f));
    EXPECT_EQ(call_guest(gva::SelectDetailLevel, {0x571000, 0}), 1u);
    // This control word sets the x87 to 53-bit precision, and the result must not change with it.
    cpu.x87_control = 0x027F;
    EXPECT_EQ(call_guest(gva::SelectDetailLevel, {0x571000, 0}), 1u);
}
}  // namespace
