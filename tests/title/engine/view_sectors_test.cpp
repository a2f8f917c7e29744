#include <gtest/gtest.h>

#include "tests/title/engine/world_scene_fixture.h"

using namespace eng_world;
using namespace world_scene_test;

class ViewSectorsTest : public WorldSceneTest {
protected:
    // The frustum's box on x (y and z wide open) and the camera's x.
    static void frustum(float min_x, float max_x, float camera_x = 0) {
        storef32(kView + kViewFrustumMin, min_x), storef32(kView + kViewFrustumMax, max_x);
        for (uint32_t k : {4u, 8u}) storef32(kView + kViewFrustumMin + k, -1000), storef32(kView + kViewFrustumMax + k, 1000);
        storef32(kCameraNode + 48, camera_x);
    }
    // A balanced tree of n leaves split on x (limits at the split), over a world.
    GuestVa leaves(unsigned n, float lo = 0, float hi = 1024) {
        if (n == 1) return leaf();
        const float mid = (lo + hi) / 2;
        return split(0, mid, mid, leaves(n / 2, lo, mid), leaves(n - n / 2, mid, hi));
    }
    void in_world(GuestVa w) { call_guest(gva::EngObjectSetExtWord, {w, kView}); }
    uint32_t sync() { return call_guest(load32(kView + kObjSync), {kView}); }
};

TEST_F(ViewSectorsTest, UpdateHooksPublishTheWorldAndAdvanceTheStamp) {
    store16(kWorldVisitStamp, 0xFFFF);
    EXPECT_EQ(call_guest(load32(kView + kViewBeginUpdate), {kView}), kView);
    EXPECT_EQ(load32(kCurrentWorld), 0u) << "a view in no world";
    EXPECT_EQ(load16(kWorldVisitStamp), 0u);
    const GuestVa w = world(leaf());
    in_world(w);
    EXPECT_EQ(dirty, std::vector<GuestVa>{kCameraNode});
    view_answer = 0;
    EXPECT_EQ(call_guest(load32(kView + kViewBeginUpdate), {kView}), 0u) << "the saved callback's answer";
    EXPECT_EQ(load32(kCurrentWorld), w);
    EXPECT_EQ(load16(kWorldVisitStamp), 1u);
    view_answer = 1;
    EXPECT_EQ(call_guest(load32(kView + kViewEndUpdate), {kView}), kView);
    EXPECT_EQ(load32(kCurrentWorld), 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "begin", "end"}));
    call_guest(gva::EngWorldDestroy, {w});
}

TEST_F(ViewSectorsTest, SyncBuildsTheListOnlyInAWorld) {
    EXPECT_EQ(sync(), kView);
    EXPECT_EQ(log, std::vector<std::string>{"sync"});
    const GuestVa a = leaf(), b = leaf();
    const GuestVa w = world(split(0, 0, 0, a, b));
    in_world(w);
    frustum(-10, 10, 5);
    for (uint32_t mode : {1u, 2u, 3u}) {
        store32(w + kWorldOrder, mode);
        log.clear();
        EXPECT_EQ(sync(), kView);
        EXPECT_EQ(log, (std::vector<std::string>{"sync", mode == 1 ? "driver22(0,0,1)" : "driver22(0,0,0)"}));
    }
    view_answer = 0;
    log.clear();
    EXPECT_EQ(sync(), 0u);
    EXPECT_EQ(log, std::vector<std::string>{"sync"});
    call_guest(gva::EngWorldDestroy, {w});
}

TEST_F(ViewSectorsTest, SectorListOrderAndCulling) {
    const GuestVa a = leaf(), b = leaf();
    const GuestVa w = world(split(0, 10, 12, a, b));
    in_world(w);
    const struct {
        uint32_t mode;
        float min_x, max_x, camera_x;
        std::vector<GuestVa> list;
    } cases[] = {
        {2, -20, 20, 15, {a, b}},  // the camera above: the far (lower) side first
        {1, -20, 20, 15, {b, a}},  // near side first
        {2, -20, 20, 5, {b, a}},
        {1, -20, 20, 5, {a, b}},
        {2, -20, 5, 0, {a}},
        {2, 15, 20, 0, {b}},
        {2, 10.5f, 11.5f, 0, {b}},  // between the limits: the upper child
    };
    for (const auto& c : cases) {
        store32(w + kWorldOrder, c.mode);
        frustum(c.min_x, c.max_x, c.camera_x);
        sync();
        EXPECT_EQ(view_list(), c.list) << c.mode << " " << c.min_x << ".." << c.max_x << " camera " << c.camera_x;
    }

    // The planes: leaf a's corner selected by the first plane lies on it (d = 0) and stays, b's
    // lies in front of it and goes.
    frustum(-20, 20);
    storef32(a + kSecCellBox + 0, 5), storef32(b + kSecCellBox + 0, 5.5f);
    storef32(kView + kViewPlanes + 0, 1), storef32(kView + kViewPlanes + 12, 5);
    sync();
    EXPECT_EQ(view_list(), std::vector<GuestVa>{a});
    store8(kView + kViewPlanes + kPlaneSelectors, 1);  // the other corner: x = 0 for both
    sync();
    EXPECT_EQ(view_list(), (std::vector<GuestVa>{b, a}));  // the camera below: b is the far side
    call_guest(gva::EngWorldDestroy, {w});
}

TEST_F(ViewSectorsTest, TheListGrowsInStepsOfFifty) {
    const struct {
        unsigned leaves;
        uint32_t capacity;
    } cases[] = {{50, 50}, {51, 100}, {120, 150}};
    for (const auto& c : cases) {
        call_guest(gva::EngViewFreeSectorList, {view_record()});
        const GuestVa w = world(leaves(c.leaves));
        in_world(w);
        frustum(-1, 2000);
        sync();
        EXPECT_EQ(load32(view_record() + kViewCount), c.leaves);
        EXPECT_EQ(load32(view_record() + kViewCapacity), c.capacity);
        call_guest(gva::EngWorldDestroy, {w});
    }

    // A growth that fails keeps the list found so far.
    call_guest(gva::EngViewFreeSectorList, {view_record()});
    const GuestVa w = world(leaves(120));
    in_world(w);
    fail_next_realloc = true;
    sync();
    EXPECT_EQ(load32(view_record() + kViewCount), 50u);
    EXPECT_EQ(load32(view_record() + kViewCapacity), 50u);
    EXPECT_EQ(reports, (std::vector<world_test::Report>{{2, 0x80000013, 400}}));
    call_guest(gva::EngWorldDestroy, {w});
}
