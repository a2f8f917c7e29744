// The planners by direction sector: the goal-line point and the run's start as the sector's view,
// the first height range that holds, the plan's stores and frame counts by the refresh rate, the
// draw toward the other player and which record's heading decides the target.
#include <cmath>
#include <limits>
#include <string>
#include <tuple>

#include "tests/title/match/match_fixture.h"

using namespace player_record;
using namespace match_test;

GUEST_EXTERN(GetFrameRateScale, 0x0E9C8F)
GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(CosFast, 0x067897)

namespace {
constexpr GuestVa kTables = kScratch + 0x1000;

class SectorPlansTest : public PlayerQueryTest {
protected:
    void SetUp() override {
        PlayerQueryTest::SetUp();
        guest_store<float>(0x2311C8, 1.0f);
        guest_store<float>(kNoAngle, -999.0f);
        calls.fake_f(gva::GetFrameRateScale, 0, [this](const GuestCall&) { return static_cast<double>(scale); });
        calls.fake(gva::GetVideoRefreshRate, 0, [this](const GuestCall&) { return rate; });
        calls.fake(gva::TargetSectorByHeading, 3, [this](const GuestCall& c) {
            views.push_back({c.word(0), c.word(1), c.word(2), f(c.word(1)), f(c.word(1) + 4), f(c.word(1) + 8), f(c.word(1) + 12)});
            return sector;
        });
        calls.fake_f(gva::CosFast, 1, [this](const GuestCall&) { trig.push_back('c'); return 0.8; });
        calls.fake_f(gva::SinFast, 1, [this](const GuestCall&) { trig.push_back('s'); return 0.6; });
        // Every pointer of the four tables points at a table of its own, so the sector shows.
        for (const GuestVa pointers : {0x2924C0u, 0x292300u, 0x291ED8u, 0x291FD8u})
            for (uint32_t s = 0; s < 4; ++s) store32(pointers + 4 * s, kTables + 0x100 * s);
        guest_store<float>(player(2) + kPosZ, 321.0f);
    }
    // A goalward table of the sector: rows {state, detail, N, low, high, extra}, then the end.
    static void goalward(uint32_t s, std::vector<std::array<float, 6>> rows) {
        GuestVa e = kTables + 0x100 * s;
        for (const auto& r : rows) {
            store32(e, static_cast<uint32_t>(r[0]));
            store32(e + 4, static_cast<uint32_t>(r[1]));
            store32(e + 8, static_cast<uint32_t>(r[2]));
            guest_store<float>(e + 12, r[3]);
            guest_store<float>(e + 16, r[4]);
            store32(e + 20, static_cast<uint32_t>(r[5]));
            e += 24;
        }
        store32(e, kNoPlayer);
    }
    // A weighted table of the sector: rows {weight, state, detail, N}, then the end.
    static void weighted(uint32_t s, std::vector<std::array<uint32_t, 4>> rows) {
        GuestVa e = kTables + 0x100 * s;
        for (const auto& r : rows) {
            for (uint32_t w = 0; w < 4; ++w) store32(e + 4 * w, r[w]);
            e += 20;
        }
        store32(e, 0);
        store32(e + 4, kNoPlayer);
    }
    void set_height(float h) { guest_store<float>(player(2) + kTarget + 4, h); }
    void pattern_plan() {
        for (const uint32_t field : {kPlanState, kPlanContact, kPlanFrames, kPlan716, kPlanDetail}) set_word(2, field, 0xAB00 + field);
    }

    struct View {
        uint32_t player, target, from;
        float x, y, z, w;
    };
    std::vector<View> views;
    std::string trig;
    float scale = 1.5f;
    uint32_t rate = 60, sector = 2;
};

TEST_F(SectorPlansTest, GoalwardTakesTheFirstRangeSeenFromTheRunStart) {
    goalward(2, {{30, 5, 7, 0, 10, 0}, {31, 6, 8, 10, 20, 0}});
    set_height(10.0f);
    pattern_plan();
    EXPECT_EQ(call_balanced(gva::PlanGoalwardMove, {player(2)}), 1u);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].player, player(2));
    EXPECT_EQ(views[0].from, player(2) + kTarget);
    EXPECT_EQ(views[0].x, 1800.0f);  // side 0 attacks +1800 without the swap
    EXPECT_EQ(views[0].y, 0.0f);
    EXPECT_EQ(views[0].z, 321.0f);
    EXPECT_EQ(views[0].w, 1.0f);
    EXPECT_EQ(word(2, kPlanState), 30u);
    EXPECT_EQ(word(2, kPlan716), 0u);
    EXPECT_EQ(word(2, kPlanDetail), 5u);
    EXPECT_EQ(word(2, kPlanFrames), 10u);  // trunc(7 x 1.5)
    EXPECT_EQ(word(2, kPlanContact), 0xAB00u + kPlanContact);
    EXPECT_EQ(calls.count(gva::GetVideoRefreshRate), 0u);

    set_height(15.0f);
    swapped = 1;
    views.clear();
    EXPECT_EQ(call_balanced(gva::PlanGoalwardMove, {player(2)}), 1u);
    EXPECT_EQ(views[0].x, -1800.0f);
    EXPECT_EQ(word(2, kPlanState), 31u);
    EXPECT_EQ(word(2, kPlanFrames), 12u);

    // Above every bound, or a NaN: nothing stored.
    for (const float h : {20.5f, std::numeric_limits<float>::quiet_NaN()}) {
        pattern_plan();
        set_height(h);
        EXPECT_EQ(call_balanced(gva::PlanGoalwardMove, {player(2)}), 0u);
        EXPECT_EQ(call_balanced(gva::PlanGoalwardMoveB, {player(2)}), 0u);
        for (const uint32_t field : {kPlanState, kPlanFrames, kPlan716, kPlanDetail}) EXPECT_EQ(word(2, field), 0xAB00u + field);
    }
    // N = 0 gives 0 at every rate.
    goalward(2, {{30, 5, 0, 0, 10, 0}});
    set_height(5.0f);
    for (const uint32_t r : {50u, 60u}) {
        rate = r;
        EXPECT_EQ(call_balanced(gva::PlanGoalwardMove, {player(2)}), 1u);
        EXPECT_EQ(word(2, kPlanFrames), 0u);
    }
}

TEST_F(SectorPlansTest, GoalwardBCountsByTheRefreshRate) {
    goalward(2, {{30, 5, 7, 0, 10, 3}});
    set_height(1.0f);
    scale = 1.3f;
    EXPECT_EQ(call_balanced(gva::PlanGoalwardMoveB, {player(2)}), 1u);
    EXPECT_EQ(word(2, kPlanFrames), 7u);  // 60 Hz: N unscaled
    EXPECT_EQ(word(2, kPlanState), 30u);
    EXPECT_EQ(word(2, kPlanDetail), 5u);
    EXPECT_EQ(views[0].from, player(2) + kTarget);
    rate = 50;
    EXPECT_EQ(call_balanced(gva::PlanGoalwardMoveB, {player(2)}), 1u);
    EXPECT_EQ(word(2, kPlanFrames), 13u);  // trunc(round(9.1) + 1.0) + 3
}

TEST_F(SectorPlansTest, ByOtherDrawsTowardTheOtherOrTheHeadingPoint) {
    weighted(2, {{0, 40, 1, 5}, {3, 41, 2, 7}, {2, 42, 3, 9}});
    // Either record 0: no draw, no plan.
    for (const auto& [a, b] : {std::pair{player(2), GuestVa{0}}, {GuestVa{0}, player(13)}}) {
        EXPECT_EQ(call_balanced(gva::PlanMoveByOther, {a, b}), 0u);
        EXPECT_EQ(call_balanced(gva::PlanMoveByOtherB, {a, b}), 0u);
    }
    EXPECT_TRUE(random.bounds.empty());
    EXPECT_TRUE(views.empty());

    // The player without a heading aims at the other's place; B asks the other's heading, which
    // is set, and aims at the point of the other's angle (cosine first).
    store32(player(2) + kMoveHeading, kNoAngleBits);
    guest_store<float>(player(13) + kMoveHeading, 0.25f);
    random.queue({3, 0});
    EXPECT_EQ(call_balanced(gva::PlanMoveByOther, {player(2), player(13)}), 1u);
    EXPECT_EQ(views[0].target, player(13) + kPosition);
    EXPECT_EQ(views[0].from, player(2) + kPosition);
    EXPECT_EQ(word(2, kPlanState), 42u);  // r = 4: past 0 and 3
    EXPECT_EQ(word(2, kPlanDetail), 3u);
    EXPECT_EQ(word(2, kPlanFrames), 9u);
    EXPECT_TRUE(trig.empty());
    EXPECT_EQ(call_balanced(gva::PlanMoveByOtherB, {player(2), player(13)}), 1u);
    EXPECT_EQ(trig, "cs");
    EXPECT_EQ(views[1].x, static_cast<float>(0.6));
    EXPECT_EQ(views[1].y, 0.0f);
    EXPECT_EQ(views[1].z, static_cast<float>(0.8));
    EXPECT_EQ(word(2, kPlanState), 41u);  // r = 1
    EXPECT_EQ(random.bounds, (std::vector<uint32_t>{5, 5}));

    // 50 Hz: trunc(round(N x scale)) + 1.
    rate = 50;
    scale = 1.3f;
    random.queue({0});
    EXPECT_EQ(call_balanced(gva::PlanMoveByOther, {player(2), player(13)}), 1u);
    EXPECT_EQ(word(2, kPlanFrames), 10u);  // round(9.1) + 1
}

TEST_F(SectorPlansTest, SectorMoveTakesTheRunTargetsFirstEntry) {
    std::vector<std::string> order;
    calls.fake(gva::SetRunTargetTowardGoal, 1, [&](const GuestCall& c) {
        order.push_back("run target");
        EXPECT_EQ(c.word(0), player(2));
        return 0u;
    });
    // The plan tables of the four sectors; the second entry must never be read.
    for (uint32_t s = 0; s < 4; ++s) {
        const GuestVa t = kTables + 0x400 + 0x40 * s;
        store32(0x291380 + 4 * s, t);
        const uint32_t first[7] = {0xA0, 40 + s, 0xA8, 0xAC, 60 + s, 70 + s, 7};
        for (uint32_t w = 0; w < 7; ++w) {
            store32(t + 4 * w, first[w]);
            store32(t + 28 + 4 * w, 0xBAD0 + w);
        }
    }
    std::vector<uint32_t> stores;
    for (const auto& [r, n, frames] : {std::tuple{60u, 7u, 7u}, {60u, 0u, 0u}, {50u, 7u, 9u}, {50u, 0u, 0u}}) {
        rate = r;
        scale = 1.3f;  // 7 x 1.3 = 9.1 rounds to 9
        sector = 1;
        store32(kTables + 0x400 + 0x40 + 24, n);
        pattern_plan();
        order.clear();
        views.clear();
        random.bounds.clear();
        call_guest_v(gva::PlanSectorMove, {player(2)});
        ASSERT_EQ(views.size(), 1u);
        EXPECT_EQ(order, (std::vector<std::string>{"run target"}));
        EXPECT_EQ(views[0].target, player(2) + kRunTarget);
        EXPECT_EQ(views[0].from, player(2) + kPosition);
        EXPECT_EQ(word(2, kPlanContact), 71u);
        EXPECT_EQ(word(2, kPlanState), 41u);
        EXPECT_EQ(word(2, kPlanDetail), 61u);
        EXPECT_EQ(word(2, kPlanFrames), frames) << r << " " << n;
        EXPECT_EQ(word(2, kPlan716), 0xAB00u + kPlan716);
        EXPECT_TRUE(random.bounds.empty());
        EXPECT_EQ(calls.count(gva::SetPlayerState), 0u);
    }
}
}  // namespace
