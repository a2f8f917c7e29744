// The member test: own code, shadow discs and the member's shadow record.
#include <cstdint>
#include <cstring>

#include "tests/title/engine/group/group_view_fixture.h"

using namespace engine_test;
using namespace group_view_test;
using namespace eng_group_view;

namespace {
// The member test is reached through the level pass of a one-member group.
class GroupMemberViewTest : public GroupViewTest {
protected:
    void SetUp() override {
        GroupViewTest::SetUp();
        store32(kTestGroup + kMemberCount, 1);
        store32(member(0) + kFlags, kEnabled);
        on(kLevelFn, [] {
            cpu.eax = 1;
            ret();
        });
        std::memset(guest_ptr(member(0) + kLocalNormal), 0xEE, kOwnCode - kLocalNormal);
    }
    // Runs the test; answers whether the member came out visible.
    bool test() {
        call_guest(gva::EngGroupUpdateLevels, {kTestGroup});
        return load32(member(0) + kFlags) & kVisible;
    }
    // The test called directly: its result.
    static uint32_t result() {
        const uint32_t esp = cpu.esp, ebp = cpu.ebp;
        const uint32_t r = guest::eng_group_view_steps::test_member(member(0), 0);
        EXPECT_EQ(cpu.esp, esp);
        EXPECT_EQ(cpu.ebp, ebp);
        return r;
    }
    static void expect_vector(GuestVa va, float x, float y, float z) {
        EXPECT_FLOAT_EQ(loadf32(va), x);
        EXPECT_FLOAT_EQ(loadf32(va + 4), y);
        EXPECT_FLOAT_EQ(loadf32(va + 8), z);
    }
};

TEST_F(GroupMemberViewTest, NoLightsRecordNothingButTheGroundPlane) {
    shadow_set({});
    place(kGround, 0, -2, 0);
    place(member_node(0), 0, 5, 0);
    EXPECT_TRUE(test());
    EXPECT_EQ(result(), 0x20u);
    EXPECT_EQ(load32(member(0) + kOwnCode), 0x20u);
    EXPECT_EQ(load32(member(0) + kShadowCount), 0u);
    EXPECT_EQ(load32(member(0) + kShadowMask), 0u);
    EXPECT_EQ(load32(member(0) + kSetCopy), kSet);
    expect_vector(member(0) + kLocalNormal, 0, 1, 0);
    expect_vector(member(0) + kLocalPoint, 0, -7, 0);
    expect_vector(member(0) + kWorldNormal, 0, 1, 0);
    expect_vector(member(0) + kWorldPoint, 0, -2, 0);
    EXPECT_EQ(load32(member(0) + kLightWords), 0xEEEEEEEEu);
}

TEST_F(GroupMemberViewTest, AMemberOutOfViewIsKeptForItsShadow) {
    const uint32_t own[3] = {0x40, 0x10, 0x20}, shadow[3] = {0, 1, 3};
    tables(own, shadow);
    shadow_set({{0, 20, 120}});
    place(member_node(0), 0, 5, 30);
    EXPECT_TRUE(test());
    EXPECT_EQ(load32(member(0) + kOwnCode), 0x40u);
    EXPECT_EQ(load32(member(0) + kShadowCount), 1u);
    EXPECT_EQ(result(), 1 + 0x40u);
    // Without the shadow and with table[0] = 0 the member is not drawn.
    store32(member(0) + kFlags, kEnabled);
    const uint32_t none[3] = {0, 0x10, 0x20};
    tables(none, shadow);
    shadow_set({});
    EXPECT_FALSE(test());
}

// Light 0's disc lies beyond plane 1, light 1's straight below the member: only light 1 is
// recorded, as entry 0.
TEST_F(GroupMemberViewTest, OnlyDiscsInViewAreRecordedInEntryOrder) {
    for (uint16_t control : {uint16_t(0x007F), uint16_t(0x027F)}) {
        SCOPED_TRACE(control);
        cpu.x87_control = control;
        shadow_set({{0, 10, -100}, {0, 20, 0}});
        place(member_node(0), 0, 5, 0);
        EXPECT_TRUE(test());
        EXPECT_EQ(load32(member(0) + kShadowCount), 1u);
        EXPECT_EQ(load32(member(0) + kShadowMask), 3u);  // shadow-code table[2] at bit 0
        EXPECT_EQ(load32(member(0) + kLightWords), 0x7001u);
        expect_vector(member(0) + kDirections, 0, 1, 0);  // D / (up . D) for D = (0, -15, 0)
        expect_vector(member(0) + kProjections, 0, 1, 0);
    }
}

TEST_F(GroupMemberViewTest, ADiscCrossingOnePlaneIsRecordedUnlessAnotherRejectsIt) {
    shadow_set({{10, 20, 0}});
    place(member_node(0), 10, 5, 0);  // the disc is centred on plane 2
    EXPECT_TRUE(test());
    EXPECT_EQ(load32(member(0) + kOwnCode), 0x10u);
    EXPECT_EQ(load32(member(0) + kShadowCount), 1u);
    EXPECT_EQ(load32(member(0) + kShadowMask), 1u);  // shadow-code table[1]

    set_plane(4, 0, 1, 0, -1);  // y <= -1: the ground itself is outside plane 4
    test();
    EXPECT_EQ(load32(member(0) + kShadowCount), 0u);
    EXPECT_EQ(load32(member(0) + kShadowMask), 0u);
}

// The sphere centre goes through the orthonormalised matrix (its radius stays 1); the inverse
// and the scale factors use the full matrix, so the local ground point carries the scale and
// the projection vector comes back to the light's direction in world units.
TEST_F(GroupMemberViewTest, AScaledMemberKeepsItsRadiusAndScalesItsProjections) {
    shadow_set({{14.5f, 20, 0}});
    place(member_node(0), 11.5f, 5, 0, 2.0f);
    test();
    EXPECT_EQ(load32(member(0) + kOwnCode), 0u);  // r = 1 stays outside plane 2 by 0.5
    expect_vector(member(0) + kLocalPoint, -5.75f, -2.5f, 0);
    expect_vector(member(0) + kLocalNormal, 0, 1, 0);
    expect_vector(member(0) + kDirections, 0.2f, 1, 0);
    expect_vector(member(0) + kProjections, 0.2f, 1, 0);
}

// Five lights named: only four are looked at (the member has four entry slots); without a shadow
// set nothing is recorded and the ground fields stay.
TEST_F(GroupMemberViewTest, NoMoreThanFourLightsAndNoneWithoutAShadowSet) {
    shadow_set({{0, 20, 0}, {0, 21, 0}, {0, 22, 0}, {0, 23, 0}});
    store32(kSet + kSetLightCount, 5);
    store32(kSet + kSetLights + 16, kNodes + 0x900);  // the light words' slot 0 as a fifth node
    place(member_node(0), 0, 5, 0);
    test();
    EXPECT_EQ(load32(member(0) + kShadowCount), 4u);
    EXPECT_EQ(load32(member(0) + kLightWords + 12), 0x7003u);
    EXPECT_EQ(load32(member(0) + kOwnCode + 4), kSet);

    std::memset(guest_ptr(member(0) + kLocalNormal), 0xEE, kOwnCode - kLocalNormal);
    store32(kTestGroup + kShadowSet, 0);
    EXPECT_TRUE(test());
    EXPECT_EQ(load32(member(0) + kShadowCount), 0u);
    EXPECT_EQ(load32(member(0) + kShadowMask), 0u);
    EXPECT_EQ(load32(member(0) + kSetCopy), 0u);
    EXPECT_EQ(load32(member(0) + kLocalNormal), 0xEEEEEEEEu);
    EXPECT_EQ(load32(member(0) + kWorldPoint), 0xEEEEEEEEu);
}
}  // namespace
