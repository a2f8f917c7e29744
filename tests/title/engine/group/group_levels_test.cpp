// Detail levels, fades and the sphere test against the view.
#include <cstdint>
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/title/engine/group/group_view_fixture.h"


GUEST_EXTERN(EngGroupDefaultLevel, 0xFE124300)

using namespace engine_test;
using namespace group_view_test;
using namespace eng_group_view;

namespace {
constexpr GuestVa kSphere = kScratch + 0x8000;

// Guest calls take 32-bit words, so a float argument is passed by its bit pattern. The copy
// through memcpy avoids reading the float through a pointer of another type.
uint32_t bits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

// The answer is 2 inside, 1 crossing and 0 outside. On plane 2 the distance s is x - 10: x = 9
// gives -1, equal to -r, and counts as inside; x = 11 gives 1, equal to r, and still crosses; x =
// 11.5 gives 1.5 and is outside. A NaN fails both comparisons and so ends up inside.
TEST_F(GroupViewTest, SphereTestAgainstPlanesOneToFive) {
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        float x, y, z, r;
        uint32_t result;
    };
    const Case cases[] = {
        {"inside", 0, 0, 0, 1, 2},
        {"s = -r on plane 2 counts as inside", 9, 0, 0, 1, 2},
        {"s = r on plane 2 is not outside", 11, 0, 0, 1, 1},
        {"beyond plane 2", 11.5f, 0, 0, 1, 0},
        {"crossing plane 1 alone", 0, 0, 10, 1, 0},
        {"crossing plane 3 alone", -10, 0, 0, 1, 1},
        {"crossing planes 3 and 4", -10, 10, 0, 1, 1},
        {"crossing plane 3, outside plane 5", -10, -12, 0, 1, 0},
        {"plane 0 is never read", 0, 0, -50, 1, 2},
        {"a NaN distance counts as inside", nan, 0, 0, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The sphere is four consecutive floats, the centre and then the radius.
        storef32(kSphere, c.x);
        storef32(kSphere + 4, c.y);
        storef32(kSphere + 8, c.z);
        storef32(kSphere + 12, c.r);
        EXPECT_EQ(call_guest(gva::EngGroupTestSphere, {kView, kSphere}), c.result);
    }
}

TEST_F(GroupViewTest, DefaultLevelScalesTheDepthInFrontOfTheView) {
    call_guest(gva::EngGroupSetLevelDistance, {kTestGroup, bits(50.0f)});  // scale 100 / 50 = 2
    EXPECT_EQ(loadf32(kTestGroup + kLevelDistance), 50.0f);
    EXPECT_EQ(loadf32(kTestGroup + kLevelScale), 2.0f);
    place(kCamera, 1, 2, 3);  // the view looks along +z from (1, 2, 3)
    struct Case {
        const char* what;
        float z;
        uint32_t level;
    };
    // The level is the depth, z - 3, times the scale 2, truncated and limited to 4. For z = 4.7
    // that is 1.7 * 2 = 3.4 and level 3; for z = 6.5 it is 7 and level 4. Members at or behind the
    // view get 0, as does a NaN depth.
    const Case cases[] = {
        {"at the view", 3, 0},         {"behind", -7, 0},        {"depth 1.7 scaled 3.4", 4.7f, 3},
        {"4.9 scaled", 5.45f, 4},      {"7.0 scaled", 6.5f, 4},  {"far beyond 2^31", 3e9f, 4},
        {"NaN", std::nanf(""), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        place(member_node(1), 40, -3, c.z);  // sideways offsets do not count
        EXPECT_EQ(call_guest(gva::EngGroupDefaultLevel, {kTestGroup, 1, 0}), c.level);
    }
    // A level distance of 0 makes the scale infinite: every member ahead gets the coarsest level.
    call_guest(gva::EngGroupSetLevelDistance, {kTestGroup, bits(0.0f)});
    // Any depth above 0 will do here: 0.5 times infinity is still infinite and ends at the limit
    // of 4.
    place(member_node(1), 0, 0, 3.5f);
    EXPECT_EQ(call_guest(gva::EngGroupDefaultLevel, {kTestGroup, 1, 0}), 4u);
}

TEST_F(GroupViewTest, DefaultLevelUsesTheGroupsViewBeforeTheCurrentOne) {
    // A distance of 100 makes the scale 1, so the levels below are the truncated depths
    // themselves.
    call_guest(gva::EngGroupSetLevelDistance, {kTestGroup, bits(100.0f)});
    constexpr GuestVa kOther = kScratch + 0x9000;
    store32(kOther + kViewNode, kOther + 0x200);
    // The other view stands 2 behind the origin, so the member at z = 2.5 has depth 4.5 and level
    // 4 from there, against level 2 from the current view.
    place(kOther + 0x200, 0, 0, -2);
    place(member_node(0), 0, 0, 2.5f);
    EXPECT_EQ(call_guest(gva::EngGroupDefaultLevel, {kTestGroup, 0, 0}), 2u);
    EXPECT_EQ(call_guest(gva::EngGroupSetLevelView, {kTestGroup, kOther}), kTestGroup);
    EXPECT_EQ(call_guest(gva::EngGroupGetLevelView, {kTestGroup}), kOther);
    EXPECT_EQ(call_guest(gva::EngGroupDefaultLevel, {kTestGroup, 0, 0}), 4u);
}

TEST_F(GroupViewTest, CallbackSettersAndGettersWriteOnlyTheOutputsGiven) {
    constexpr GuestVa kOut = kScratch + 0x8000;
    EXPECT_EQ(call_guest(gva::EngGroupSetLevelCallback, {kTestGroup, 0x1C9100, 0xDA7A}), kTestGroup);
    EXPECT_EQ(call_guest(gva::EngGroupSetFadeCallback, {kTestGroup, 0x1C9200}), kTestGroup);
    store32(kOut, 0x11111111);
    store32(kOut + 4, 0x22222222);
    // An output address of 0 means that value is not wanted. The marker at kOut must stay while
    // the second output is written, and the next call checks the opposite case.
    EXPECT_EQ(call_guest(gva::EngGroupGetLevelCallback, {kTestGroup, 0, kOut + 4}), kTestGroup);
    EXPECT_EQ(load32(kOut), 0x11111111u);
    EXPECT_EQ(load32(kOut + 4), 0xDA7Au);
    call_guest(gva::EngGroupGetLevelCallback, {kTestGroup, kOut, 0});
    EXPECT_EQ(load32(kOut), 0x1C9100u);
    call_guest(gva::EngGroupGetFadeCallback, {kTestGroup, kOut + 8});
    EXPECT_EQ(load32(kOut + 8), 0x1C9200u);
    // With no output address at all the call must simply return.
    call_guest(gva::EngGroupGetFadeCallback, {kTestGroup, 0});
    call_guest(gva::EngGroupSetLevelDistance, {kTestGroup, bits(25.0f)});
    // This getter answers a float, hence the other call helper. 25 is exact in binary, so
    // comparing for equality is fine.
    EXPECT_EQ(call_guest_f(gva::EngGroupGetLevelDistance, {kTestGroup}), 25.0);
    EXPECT_EQ(call_guest(gva::EngGroupSetShadowSet, {kTestGroup, kSet}), kTestGroup);
    EXPECT_EQ(call_guest(gva::EngGroupGetShadowSet, {kTestGroup}), kSet);
}

// Three members without a shadow set: 0 in view, 1 out of view, 2 disabled.
TEST_F(GroupViewTest, UpdateLevelsGivesVisibleMembersTheCallbacksLevel) {
    store32(kTestGroup + kLevelData, 0xDA7A);
    std::vector<std::array<uint32_t, 3>> seen;
    // Records the group, the member index and the data word of each callback, then answers level
    // 2, which none of the members starts with.
    on(kLevelFn, [&] {
        seen.push_back({load32(cpu.esp + 4), load32(cpu.esp + 8), load32(cpu.esp + 12)});
        answer_eax(2);
        ret();
    });
    // Each member starts with the opposite of what the update should find: 0 is in view but not
    // marked visible, 1 is marked but out of view. Member 2 is marked but not enabled, to show
    // that it is passed over.
    store32(member(0) + kFlags, kEnabled);
    store32(member(1) + kFlags, kEnabled | kVisible);
    store32(member(2) + kFlags, kVisible);
    // Plane 2 is reached at x = 10, so a sphere of radius 1 at x = 30 is well outside.
    sphere(1, 30, 0, 0, 1);
    for (uint32_t i = 0; i < 3; ++i) {
        store32(member(i) + kLevel, 1);
        store32(member(i) + kPrevLevel, 1);
        storef32(member(i) + kFade, 0.5f);
    }
    EXPECT_EQ(call_guest(gva::EngGroupUpdateLevels, {kTestGroup}), kTestGroup);
    // The callback is asked for member 0 alone. A member out of view gets level 3 for both its
    // current and previous level without a call, and its fade drops to 0.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (std::array<uint32_t, 3>{kTestGroup, 0, 0xDA7A}));
    EXPECT_EQ(load32(member(0) + kFlags), kEnabled | kVisible);
    EXPECT_EQ(load32(member(0) + kLevel), 2u);
    EXPECT_EQ(load32(member(0) + kPrevLevel), 1u);
    EXPECT_EQ(load32(member(1) + kFlags), kEnabled);
    EXPECT_EQ(loadf32(member(1) + kFade), 0.0f);
    EXPECT_EQ(load32(member(1) + kLevel), 3u);
    EXPECT_EQ(load32(member(1) + kPrevLevel), 3u);
    EXPECT_EQ(load32(member(2) + kFlags), kVisible);  // disabled: untouched
    EXPECT_EQ(load32(member(2) + kLevel), 1u);
    EXPECT_EQ(loadf32(member(2) + kFade), 0.5f);
}

// Member 0 in view with a fade above the threshold, member 1 in view with a fade at it, member
// 2 out of view but with a shadow disc in view (own code 0).
TEST_F(GroupViewTest, UpdateFadesSavesTheLevelAndFadesVisibleMembers) {
    shadow_set({{0, 20, 120}});
    // At z = 30 the member's own sphere is out of view, so the shadow disc alone can keep it
    // visible.
    sphere(2, 0, 5, 30, 1);
    std::vector<uint32_t> asked;
    on(kFadeFn, [&] {
        EXPECT_EQ(load32(cpu.esp + 4), kTestGroup);
        asked.push_back(load32(cpu.esp + 8));
        // The fade is returned on the floating-point stack, not in eax: 0.25 for member 0 and 0
        // for the others.
        fld(asked.back() == 0 ? 0.25 : 0.0);
        ret();
    });
    for (uint32_t i = 0; i < 3; ++i) {
        store32(member(i) + kFlags, kEnabled | kVisible);
        store32(member(i) + kLevel, 1 + i);
    }
    EXPECT_EQ(call_guest(gva::EngGroupUpdateFades, {kTestGroup}), kTestGroup);
    // Member 2 is not asked for a fade, because its own sphere is out of view.
    EXPECT_EQ(asked, (std::vector<uint32_t>{0, 1}));
    // Member 1 loses its visible flag because its fade of 0 does not exceed the threshold. Member
    // 2 keeps the flag through its shadow and gets a fade of 1 without a callback.
    const uint32_t flags[3] = {kEnabled | kVisible, kEnabled, kEnabled | kVisible};
    const float fades[3] = {0.25f, 0.0f, 1.0f};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(load32(member(i) + kFlags), flags[i]);
        EXPECT_EQ(loadf32(member(i) + kFade), fades[i]);
        // The old level, 1 + i, moves to the previous level before the current one is set to 3, so
        // the order of the two stores matters.
        EXPECT_EQ(load32(member(i) + kPrevLevel), 1 + i);
        EXPECT_EQ(load32(member(i) + kLevel), 3u);
    }
    EXPECT_EQ(load32(member(2) + kOwnCode), 0u);
    EXPECT_EQ(load32(member(2) + kShadowCount), 1u);
}
}  // namespace
