#include <cmath>
#include <cstdint>

#include "tests/title/match/match_fixture.h"

using namespace player_record;
using namespace match_test;

GUEST_EXTERN(EngSkeletonUpdateMatrices, 0x19F71B)
GUEST_EXTERN(EngSkeletonGetMatrices, 0x19E5B3)

namespace {
constexpr GuestVa kListA = kScratch + 0xD000, kListB = kScratch + 0xD400, kListEmpty = kScratch + 0xD800;
constexpr GuestVa kVec10 = 0x33EFB0;

void ask_frames(float frames, uint32_t zone, uint32_t mode) {
    storef32(kBallFrames, frames);
    store32(player_at(0) + kZoneField, zone);
    store32(kBallMode, mode);
}
}  // namespace

// Which of the zone's lists fits the frames left: A needs 10, B 20 (one entry each, B's id 2).
TEST_F(KeeperAnimationTest, ListByTheFramesLeft) {
    put_list(kListA, {{1, 10}});
    put_list(kListB, {{2, 20}});
    struct Case {
        const char* what;
        float frames;
        uint32_t mode;
        std::initializer_list<uint32_t> draws;  // the percentage (if any) and the entry's index
        uint32_t move;
        bool level_read;
    };
    const Case cases[] = {
        {"A fits at its own count", 10.9f, 0, {0}, 1, false},
        {"neither fits", 9.0f, 0, {}, 0, false},
        {"both fit: A, a percentage still drawn", 20.0f, 0, {10, 0}, 1, true},
        {"both fit in mode 20, draw 74: B", 20.0f, 20, {74, 0}, 2, false},
        {"both fit in mode 20, draw 75: A", 20.0f, 20, {75, 0}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        random.bounds.clear();
        set_zone_lists(5, kListA, kListB);
        ask_frames(c.frames, 5, c.mode);
        random.queue(c.draws);
        store32(player(0) + kPlanState, 99);
        EXPECT_EQ(ask(gva::PlayZoneAnimation, {player(0)}), c.move);
        EXPECT_EQ(load32(player(0) + kPlanState), c.move);
        EXPECT_EQ(random.bounds.size(), c.draws.size());
        EXPECT_TRUE(random.script.empty());
        EXPECT_EQ(calls.count(gva::GetMatchSideWord20), c.level_read ? 1u : 0u);
        EXPECT_EQ(load32(player(0) + kPlan724), kNoPlayer);
    }
    // B alone fits when A needs more.
    set_zone_lists(6, kListB, kListA);
    ask_frames(15.0f, 6, 0);
    random.queue({0});
    EXPECT_EQ(ask(gva::PlayZoneAnimation, {player(0)}), 1u);
}

// Zones 22 and 37 in ball mode 16 with more than 2 frames take the special list when the draw
// falls below 65 (levels 0 and 1) or 45 (level 2 and above); with 2 frames it is not considered.
TEST_F(KeeperAnimationTest, SpecialListOfTheMiddleZones) {
    put_list(kListA, {{1, 0}});
    put_list(kListB, {{2, 50}});
    put_list(kSpecialList, {{3, 0}, {4, 0}});
    struct Case {
        uint32_t zone, level, draw;
        float frames;
        uint32_t move;
    };
    const Case cases[] = {
        {22, 0, 64, 3.0f, 4}, {22, 1, 65, 3.0f, 1}, {37, 2, 44, 3.0f, 4}, {37, 3, 45, 3.0f, 1}, {22, 0, 0, 2.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone * 1000 + c.level * 100 + c.draw);
        random.bounds.clear();
        set_zone_lists(c.zone, kListA, kListB);
        ask_frames(c.frames, c.zone, 16);
        level = c.level;
        if (c.frames > 2.0f) random.queue({c.draw});
        random.queue({c.move == 4 ? 1u : 0u});  // the entry: the second of the special list, or A's only one
        EXPECT_EQ(ask(gva::PlayZoneAnimation, {player(0)}), c.move);
        if (c.frames > 2.0f) {
            EXPECT_EQ(random.bounds[0], 100u);
        }
        EXPECT_EQ(random.bounds.back(), c.move == 4 ? 2u : 1u);
        EXPECT_TRUE(random.script.empty());
    }
}

// A list that starts with the terminator clears +704 and +712 and answers 0.
TEST_F(KeeperAnimationTest, EmptyListClearsTheMove) {
    put_list(kListEmpty, {});
    store32(kListEmpty + 8, 0);
    set_zone_lists(5, kListEmpty, kListEmpty);
    ask_frames(10.0f, 5, 0);
    random.queue({0});
    store32(player(0) + kPlanState, 99);
    store32(player(0) + kPlanFrames, 99);
    EXPECT_EQ(ask(gva::PlayZoneAnimation, {player(0)}), 0u);
    EXPECT_EQ(load32(player(0) + kPlanState), 0u);
    EXPECT_EQ(load32(player(0) + kPlanFrames), 0u);
}

// The drawn entry's move, part and counter trunc(n - frames x rate scale); without key frames
// vector 10 is (0, 0, 0, 1) and the model is not touched.
TEST_F(KeeperAnimationTest, DrawnEntryWritesTheMovePlan) {
    put_list(kListA, {{11, 8, 4}, {12, 11, 9}});
    put_list(kListB, {{2, 50}});
    set_zone_lists(40, kListA, kListB);
    rate_scale = 1.5f;
    put_vec(kVec10, 5.0f, 5.0f, 5.0f, 5.0f);
    store32(player(0) + kPlan716, 99);
    ask_frames(20.9f, 40, 0);
    random.queue({1});
    EXPECT_EQ(ask(gva::PlayZoneAnimation, {player(0)}), 12u);
    EXPECT_EQ(random.bounds.back(), 2u);
    EXPECT_EQ(load32(player(0) + kPlanDetail), 9u);
    EXPECT_EQ(load32(player(0) + kPlan716), 0u);
    EXPECT_EQ(load32(player(0) + kPlanFrames), 3u);  // 20 - 16.5
    EXPECT_EQ(words(kVec10, 4), (std::vector<uint32_t>{0, 0, 0, fw(1.0f)}));
    EXPECT_EQ(calls.count(gva::ModelApplyAnim), 0u);
    EXPECT_EQ(calls.count(gva::AnimRegisterName), 0u);

    // A counter below zero is kept.
    random.queue({0});
    ask_frames(8.0f, 40, 0);
    EXPECT_EQ(ask(gva::PlayZoneAnimation, {player(0)}), 11u);
    EXPECT_EQ(static_cast<int32_t>(load32(player(0) + kPlanFrames)), -4);
}

// An entry with key frames poses the model at key1 - 1 and key2 - 1 between the fetch and the
// store of its matrices and keeps the leading part's normalised movement in vector 10.
TEST_F(KeeperAnimationTest, KeyFramesSampleTheLeadingPart) {
    put_list(kListA, {{21, 4, 6, 5, 11, 1}});
    put_list(kListB, {{2, 50}});
    set_zone_lists(8, kListA, kListB);
    ask_frames(10.0f, 8, 0);
    random.queue({0});
    EXPECT_EQ(ask(gva::PlayZoneAnimation, {player(0)}), 21u);
    std::vector<GuestVa> order;
    for (const GuestVa va : calls.order())
        if (va == gva::ModelFetchMatrices || va == gva::ModelApplyAnim || va == gva::EngSkeletonUpdateMatrices ||
            va == gva::EngSkeletonGetMatrices || va == gva::ModelStoreMatrices)
            order.push_back(va);
    EXPECT_EQ(order, (std::vector<GuestVa>{gva::ModelFetchMatrices, gva::ModelApplyAnim,
                                           gva::EngSkeletonUpdateMatrices, gva::EngSkeletonGetMatrices,
                                           gva::ModelApplyAnim, gva::EngSkeletonUpdateMatrices,
                                           gva::EngSkeletonGetMatrices, gva::ModelStoreMatrices}));
    const auto apply = calls.of(gva::ModelApplyAnim);
    ASSERT_EQ(apply.size(), 2u);
    EXPECT_EQ(apply[0].word(0), kZoneModel);
    EXPECT_EQ(apply[0].word(1), kZoneAnim);
    EXPECT_EQ(apply[0].word(2), fw(4.0f));
    EXPECT_EQ(apply[1].word(2), fw(10.0f));
    EXPECT_EQ(apply[0].word(3), 1u);
    ASSERT_EQ(calls.count(gva::AnimRegisterName), 1u);
    EXPECT_EQ(calls.of(gva::AnimRegisterName)[0].word(0), 0x00500000u + 21);
    EXPECT_EQ(calls.of(gva::EngSkeletonUpdateMatrices)[0].word(0), kZoneSkeleton);
    // (6, 12, 12) normalised.
    EXPECT_NEAR(f(kVec10 + 0), 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(f(kVec10 + 4), 2.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(f(kVec10 + 8), 2.0f / 3.0f, 1e-6f);
    EXPECT_EQ(f(kVec10 + 12), 1.0f);
}
