/*
 * Checks how models, groups and lights join and leave a world, and which of them the walks over
 * sectors, views and worlds reach. Each test starts from a world of two leaves, places objects on
 * either side of x = 0, and compares the order of the callbacks with the order of the lists. A
 * shared fake callback records its first argument in visited and can change the world during a
 * walk through on_visit. The world is destroyed before the base fixture shuts down.
 */
#include <gtest/gtest.h>

#include "tests/title/engine/world_scene_fixture.h"

using namespace eng_world;
using namespace world_scene_test;

namespace {
constexpr GuestVa kVisit = stream_test::kTestRoutines + 0x900;
}  // namespace

// The split is at x = 0: a is the lower side and b the upper, so an object at x = -5 with radius 1
// lies in a alone.
class MembershipTest : public WorldSceneTest {
protected:
    void SetUp() override {
        WorldSceneTest::SetUp();
        a = leaf(), b = leaf();
        w = world(split(0, 0, 0, a, b));
    }
    void TearDown() override {
        // Has to come first: the base teardown ends what the world still needs in order to be
        // destroyed.
        call_guest(gva::EngWorldDestroy, {w});
        WorldSceneTest::TearDown();
    }
    // Model n of group g at x, placed at once.
    GuestVa member(unsigned n, GuestVa g, float x) {
        const GuestVa m = model(n, x, 0, 0, 1, 0, w);
        // Written straight into the model, so the group learns nothing of it; the tests see groups
        // through the models met in the sectors.
        store32(m + kModelGroup, g);
        sync(m);
        return m;
    }
    // The view sees the sectors given.
    void sees(std::vector<GuestVa> sectors) {
        // Freeing and growing the list gives a fresh array of 50 entries, so no sector of an
        // earlier list remains and at most 50 can be given.
        call_guest(gva::EngObjectSetExtWord, {w, kView});
        call_guest(gva::EngViewFreeSectorList, {view_record()});
        call_guest(gva::EngViewGrowSectorList, {view_record(), 50});
        for (uint32_t i = 0; i < sectors.size(); ++i) store32(load32(view_record() + kViewSectors) + 4 * i, sectors[i]);
        store32(view_record() + kViewCount, static_cast<uint32_t>(sectors.size()));
    }

    GuestVa w = 0, a = 0, b = 0;
    std::vector<GuestVa> visited;
    std::function<void(GuestVa)> on_visit;
    // Declared after the members it uses, so it is removed before they are destroyed. The answer 1
    // lets the walk go on; 0 would end it.
    ScopedFake visit_{kVisit, [this] {
                          visited.push_back(stack_arg32(0));
                          if (on_visit) on_visit(stack_arg32(0));
                          answer_eax(1);
                          ret();
                      }};
};

TEST_F(MembershipTest, ACallbackMayTakeTheCurrentModelOut) {
    const GuestVa m0 = member(0, 0, -5), m1 = member(1, 0, -5), m2 = member(2, 0, -5);
    // Makes a guest call from inside the callback: arguments are pushed last to first, and the 8
    // bytes are popped afterwards.
    on_visit = [this, m1](GuestVa m) {
        if (m != m1) return;
        push32(m), push32(w);
        call(gva::EngWorldRemoveModel, 0);
        pop_args(8);
    };
    EXPECT_EQ(call_guest(gva::EngWorldSectorForAllModels, {a, kVisit, 0}), a);
    // The newest model comes first. m0 is still reached although m1, the link before it, left the
    // list during its own visit.
    EXPECT_EQ(visited, (std::vector<GuestVa>{m2, m1, m0}));
    EXPECT_EQ(objects_in(a + kSecModels), (std::vector<GuestVa>{m2, m0}));
    EXPECT_EQ(call_guest(gva::EngModelGetWorld, {m1}), 0u);
    visited.clear();
    call_guest(gva::EngModelForAllWorldSectors, {m0, kVisit, 0});
    EXPECT_EQ(visited, std::vector<GuestVa>{a});
}

TEST_F(MembershipTest, GroupsJoinWithTheirModelsAndLeaveTheCursorValid) {
    const GuestVa root = engine_test::kScratch + 0x7800;
    const GuestVa g0 = group(0, root), g1 = group(1), g2 = group(2);
    const GuestVa m = model(10, -5, 0, 0, 1);
    group_models[g0] = {m};
    for (GuestVa g : {g0, g1, g2}) EXPECT_EQ(call_guest(gva::EngWorldAddModelGroup, {w, g}), w);
    EXPECT_EQ(call_guest(gva::EngModelGetWorld, {m}), w);
    // Adding the group also reclassifies one object of its hierarchy and marks the root dirty; g1
    // and g2 have no root and add nothing here.
    EXPECT_EQ(reclassified, std::vector<GuestVa>{root + 16});
    EXPECT_EQ(dirty, std::vector<GuestVa>{root});
    EXPECT_EQ(load32(w + kWorldGroupCount), 3u);

    // A group already in a world is refused with 0 and leaves the count alone; this is the first
    // of the two reports checked below.
    EXPECT_EQ(call_guest(gva::EngWorldAddModelGroup, {w, g1}), 0u);
    EXPECT_EQ(load32(w + kWorldGroupCount), 3u);
    // Groups are put in at the head, so the list reads g2, g1, g0. Removing the group under the
    // cursor must move the cursor on to g0, or it would point at a link no longer in the list.
    store32(w + kWorldGroupCursor, g1 + kGroupLink);
    EXPECT_EQ(call_guest(gva::EngWorldRemoveModelGroup, {w, g1}), w);
    EXPECT_EQ(load32(w + kWorldGroupCursor), g0 + kGroupLink) << "the next link";
    EXPECT_EQ(call_guest(gva::EngWorldRemoveModelGroup, {w, g1}), 0u);
    EXPECT_EQ(reports, (std::vector<world_test::Report>{{2, 3, 0}, {2, 4, 0}}));

    call_guest(gva::EngWorldForAllModelGroups, {w, kVisit, 0});
    EXPECT_EQ(visited, (std::vector<GuestVa>{g2, g0}));
    // Removing the group takes its model out of the world too.
    EXPECT_EQ(call_guest(gva::EngWorldRemoveModelGroup, {w, g0}), w);
    EXPECT_EQ(call_guest(gva::EngModelGetWorld, {m}), 0u);
    call_guest(gva::EngWorldRemoveModelGroup, {w, g2});
    // An empty list is a head that points to itself.
    EXPECT_EQ(load32(w + kWorldGroups), w + kWorldGroups);
}

TEST_F(MembershipTest, AViewVisitsTheGroupsItSees) {
    const GuestVa g0 = group(0), g1 = group(1), g2 = group(2);
    for (GuestVa g : {g0, g1, g2}) call_guest(gva::EngWorldAddModelGroup, {w, g});
    member(0, g1, -5), member(1, g0, -5), member(2, g1, 5), member(3, 0, 5), member(4, g0, 5);
    sees({b, a});
    // Sector b yields g0 (model 4), no group (model 3) and g1 (model 2); a then meets only groups
    // already called. The second round would be empty if the stamps of the first still counted.
    for (int round = 0; round < 2; ++round) {
        group_calls.clear();
        EXPECT_EQ(call_guest(gva::EngViewForAllModelGroups, {kView, 0}), kView);
        EXPECT_EQ(group_calls, (std::vector<GuestVa>{g0, g1})) << "once each, by first model met; round " << round;
    }

    // The others in turn, never more list positions than asked for.
    const uint16_t seen = load16(g0 + kGroupStamp);
    // Any stamp other than the current one marks a group as not seen, so g2 alone is called while
    // g0 and g1 are passed over.
    store16(g2 + kGroupStamp, seen - 1);
    group_calls.clear();
    call_guest(gva::EngViewForNextModelGroups, {kView, 10, 0});
    EXPECT_EQ(group_calls, std::vector<GuestVa>{g2});
    EXPECT_EQ(load32(w + kWorldGroupCursor), g0 + kGroupLink) << "three positions used: head, g2, g1";
    for (GuestVa g : {g0, g1, g2}) call_guest(gva::EngWorldRemoveModelGroup, {w, g});
}

TEST_F(MembershipTest, GlobalLightsAreListedButNeverPlaced) {
    const GuestVa global = light(20, 0, 0, 0, 100, 0x01), local = light(21, -5, 0, 0, 1, 0x80);
    EXPECT_EQ(call_guest(gva::EngWorldAddLight, {w, global}), w);
    EXPECT_EQ(call_guest(gva::EngWorldAddLight, {w, local}), w);
    // Only the local light is marked for an update, since a global one has no place in the
    // sectors.
    EXPECT_EQ(dirty, std::vector<GuestVa>{local + 128});
    sync(global), sync(local);
    EXPECT_TRUE(sectors_of(global + kLightSectorLinks).empty());
    for (GuestVa s : {a, b}) {
        visited.clear();
        call_guest(gva::EngWorldSectorForAllLights, {s, kVisit, 0});
        // A sector gives its own lights before the world's global ones. The local light spans x
        // from -6 to -4, so b has only the global one.
        EXPECT_EQ(visited, s == a ? (std::vector<GuestVa>{local, global}) : std::vector<GuestVa>{global});
    }

    // Added twice, listed once; removed, in no list; removed again, harmless.
    call_guest(gva::EngWorldAddLight, {w, local});
    visited.clear();
    call_guest(gva::EngWorldForAllLights, {w, kVisit, 0});
    // The walk over the world goes the other way round, global lights first.
    EXPECT_EQ(visited, (std::vector<GuestVa>{global, local}));
    for (int i = 0; i < 2; ++i) EXPECT_EQ(call_guest(gva::EngWorldRemoveLight, {w, local}), w);
    EXPECT_EQ(load32(w + kWorldLocalLights), w + kWorldLocalLights);
    EXPECT_TRUE(objects_in(a + kSecLights).empty());
    call_guest(gva::EngWorldRemoveLight, {w, global});
    EXPECT_EQ(load32(w + kWorldGlobalLights), w + kWorldGlobalLights);
}
