// The member test: own code, shadow discs and the member's shadow record.
#include <cstdint>
#include <cmath>
#include <cstring>
#include <random>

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
            answer_eax(1);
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
        guest::HostRoutine rt;
        const uint32_t r = guest::eng_group_view_steps::test_member(rt, member(0), 0);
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
// Random lights above random ground planes, all in view: every recorded direction meets the
// ground normal with dot product 1 (K1), and the disc centre it gives lies on the ground plane.
TEST_F(GroupMemberViewTest, RecordedDiscsLieOnTheGroundPlane) {
    std::mt19937 rng(0x120);
    std::uniform_real_distribution<double> u(-1, 1);
    for (uint32_t i = 0; i < 6; ++i) set_plane(i, i == 0 ? 0 : 1, i == 0 ? 0 : 0, i == 0 ? -1 : 0, 1e6f);
    for (uint16_t control : {uint16_t(0x007F), uint16_t(0x027F)}) {
        cpu.x87_control = control;
        for (int round = 0; round < 50; ++round) {
            SCOPED_TRACE(testing::Message() << control << " round " << round);
            double up[3] = {u(rng), 2 + u(rng), u(rng)};
            const double l = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
            for (double& c : up) c /= l;
            const double p[3] = {5 * u(rng), 5 * u(rng), 5 * u(rng)};
            shadow_set({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
            for (uint32_t k = 0; k < 3; ++k) storef32(kGround + 80 + 16 + 4 * k, float(up[k]));
            for (uint32_t k = 0; k < 3; ++k) storef32(kGround + 80 + 48 + 4 * k, float(p[k]));
            // The member 2..4 above the ground, the lights 10..20 above it.
            double c[3];
            const double h = 2 + 2 * std::abs(u(rng));
            for (uint32_t k = 0; k < 3; ++k) c[k] = p[k] + h * up[k] + u(rng);
            place(member_node(0), float(c[0]), float(c[1]), float(c[2]));
            for (uint32_t j = 0; j < 3; ++j) {
                const double lh = 15 + 5 * u(rng);
                place(light_node(j), float(c[0] + lh * up[0] + 3 * u(rng)), float(c[1] + lh * up[1] + 3 * u(rng)),
                      float(c[2] + lh * up[2] + 3 * u(rng)));
            }
            test();
            ASSERT_EQ(load32(member(0) + kShadowCount), 3u);
            for (uint32_t k = 0; k < 3; ++k) {
                const GuestVa v = member(0) + kDirections + 12 * k;
                const double dir[3] = {loadf32(v), loadf32(v + 4), loadf32(v + 8)};
                EXPECT_NEAR(dir[0] * up[0] + dir[1] * up[1] + dir[2] * up[2], 1.0, 1e-5);
                const double t = (p[0] - c[0]) * up[0] + (p[1] - c[1]) * up[1] + (p[2] - c[2]) * up[2];
                double on_plane = 0;
                for (uint32_t a = 0; a < 3; ++a) on_plane += (c[a] + t * dir[a] - p[a]) * up[a];
                EXPECT_NEAR(on_plane, 0.0, 1e-4);
            }
        }
    }
}
}  // namespace
