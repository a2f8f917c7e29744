// The ball placed for the restarts: the match start step by step on a block filled with a
// pattern, the kick-off, the other members as one table (position, vectors cleared, owner, phase
// and its place in the order, the node step), the caller's vector, the free-kick player's index,
// the two penalty marks, and no node step without a node.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/engine/core/node/eng_node.h"
#include "title/match/player_record.h"

GUEST_EXTERN(EngNodeTranslate, 0x1AF092)

namespace {
using match_test::ball_vector;
using match_test::fw;
using match_test::GuestCall;
using namespace match_test;

constexpr float R = kBallRadius;
constexpr GuestVa kPoint = kScratch + 0x300;

// A member called with no argument or with one.
uint32_t call_member(GuestVa va, const std::vector<uint32_t>& args) {
    return args.empty() ? call_balanced(va, {}) : call_balanced(va, {args[0]});
}

std::vector<float> vec3(GuestVa va) { return {guest_load<float>(va), guest_load<float>(va + 4), guest_load<float>(va + 8)}; }

class RestartPlacementTest : public BallRestartTest {
protected:
    void SetUp() override {
        BallRestartTest::SetUp();
        put_vec(world + 68, 120.0f, 2.5f, -64.0f);
    }
    // A ball in flight: every vector a value of its own, an owner, the step counts, slots 6 and 7
    // and the restart words set, phase 3 after 6.
    static void ball_in_flight() {
        for (uint32_t k = 0; k < kBallVectors; ++k) put_vec(ball_vector(k), 10.0f + k, 20.0f + k, 30.0f + k);
        set_slot(0, 7);
        set_slot(1, 7);
        guest_store<float>(kBallC4, 50.0f);
        guest_store<float>(kBallC8, 60.0f);
        set_slot(6, 3);
        set_slot(7, 4);
        store32(0x33F030, 9);
        store32(0x33F038, 9);
        store32(kMatchPhase, 3);
        store32(kPrevMatchPhase, 6);
    }
    static void expect_restart_clear() {
        EXPECT_EQ(load32(kBallC4), 0u);
        EXPECT_EQ(load32(kBallC8), 0u);
        EXPECT_EQ(slot(6), kNoPlayer);
        EXPECT_EQ(slot(7), kNoPlayer);
        EXPECT_EQ(load32(0x33F030), 0u);
        EXPECT_EQ(load32(0x33F038), 0u);
    }
    std::vector<GuestVa> node_calls() const {
        std::vector<GuestVa> v;
        for (const GuestCall& c : calls.calls())
            if (c.va == gva::EngNodeTranslate || c.va == gva::EngNodeRotate || c.va == gva::InitBallOrbitFrames)
                v.push_back(c.va);
        return v;
    }
};

// The match start on a block filled with a pattern: the reset, vec0 the world point lifted by R,
// vec5, vec2 and vec6 copies of it, vec9, vec8 and vec4 zero, the restart clear with the previous
// phase, the orbit frames, then the ball node (identity, translated to vec0) and the shadow node
// (identity, -90 about x, moved to (x, 0, z), no scale yet).
TEST_F(RestartPlacementTest, TheMatchStartResetsTheBallAndPlacesBothNodes) {
    fill_pattern(kMatchBlock, kMatchBlockEnd - kMatchBlock);
    stand_nodes();
    const uint32_t phase = load32(kMatchPhase), word_f0 = load32(0x33F000), word_130 = load32(0x33F040);
    call_balanced(gva::ResetMatchStateForMatchStart, {});

    EXPECT_EQ(vec3(ball_vector(0)), (std::vector<float>{120.0f, 2.5f + R, -64.0f}));
    for (const uint32_t k : {5u, 2u, 6u}) EXPECT_EQ(vec3(ball_vector(k)), vec3(ball_vector(0))) << "vec" << k;
    for (const uint32_t k : {9u, 8u, 4u}) EXPECT_EQ(vec3(ball_vector(k)), (std::vector<float>{0, 0, 0})) << "vec" << k;
    // The reset's own marks: vec1 (0, 0, 0, 1), the slots emptied, +0xF0 and +0x130 kept.
    EXPECT_EQ(words(ball_vector(1), 4), (std::vector<uint32_t>{0, 0, 0, fw(1.0f)}));
    EXPECT_EQ(slot(0), kNoPlayer);
    EXPECT_EQ(slot(5), 0u);
    EXPECT_EQ(load32(0x33F000), word_f0);
    EXPECT_EQ(load32(0x33F040), word_130);
    EXPECT_EQ(load32(kMatchPhase), phase);
    EXPECT_EQ(load32(kPrevMatchPhase), 0u);
    expect_restart_clear();

    EXPECT_EQ(node_calls(), (std::vector<GuestVa>{gva::InitBallOrbitFrames, gva::EngNodeTranslate, gva::EngNodeRotate,
                                                  gva::EngNodeTranslate}));
    const std::vector<GuestCall> translate = calls.of(gva::EngNodeTranslate);
    EXPECT_EQ(translate[0].word(0), kRestartBallNode);
    EXPECT_EQ(translate[0].word(2), 0u);
    EXPECT_EQ(node_matrix(kRestartBallNode),
              (std::vector<float>{1, 0, 0, f32_from_bits(0x0B00001C | 0x20003), 0, 1, 0, f32_from_bits(0x0B00002C), 0, 0, 1,
                                  f32_from_bits(0x0B00003C), 120.0f, 2.5f + R, -64.0f, f32_from_bits(0x0B00004C)}));
    const GuestCall rotate = calls.of(gva::EngNodeRotate)[0];
    EXPECT_EQ(rotate.word(0), kRestartShadowNode);
    EXPECT_EQ(vec3(rotate.word(1)), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(rotate.word(2), fw(-90.0f));
    EXPECT_EQ(rotate.word(3), 0u);
    EXPECT_EQ(translate[1].word(0), kRestartShadowNode);
    EXPECT_EQ(translate[1].word(2), 2u);
    const std::vector<float> shadow = node_matrix(kRestartShadowNode);
    EXPECT_EQ(std::vector<float>(shadow.begin(), shadow.begin() + 3), (std::vector<float>{1, 0, 0}));
    EXPECT_NEAR(shadow[6], -1.0f, 1e-6);  // row 1 (0, cos, sin) of -90 degrees
    EXPECT_NEAR(shadow[9], 1.0f, 1e-6);   // row 2 (0, -sin, cos)
    EXPECT_EQ(std::vector<float>(shadow.begin() + 12, shadow.begin() + 15), (std::vector<float>{120.0f, 0.0f, -64.0f}));
    EXPECT_EQ(load32(kRestartShadowNode + 0x1C), 0x0500001Cu | 0x20003u);
}

// The kick-off: the same placement without the reset and the orbit frames, the owner kept.
TEST_F(RestartPlacementTest, TheKickOffPlacesTheBallWithoutTheResetOrTheOrbitFrames) {
    ball_in_flight();
    stand_nodes();
    call_balanced(gva::ResetMatchStateForKickOff, {});
    EXPECT_EQ(vec3(ball_vector(0)), (std::vector<float>{120.0f, 2.5f + R, -64.0f}));
    EXPECT_EQ(vec3(ball_vector(2)), vec3(ball_vector(0)));
    EXPECT_EQ(vec3(ball_vector(8)), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(vec3(ball_vector(3)), (std::vector<float>{13, 23, 33}));  // no reset
    EXPECT_EQ(slot(0), 7u);
    EXPECT_EQ(load32(kMatchPhase), 3u);
    EXPECT_EQ(load32(kPrevMatchPhase), 0u);
    expect_restart_clear();
    EXPECT_EQ(node_calls(), (std::vector<GuestVa>{gva::EngNodeTranslate, gva::EngNodeRotate, gva::EngNodeTranslate}));
}

// The set-piece members: where the ball goes, which vectors they clear, the owner and the phase.
// The owner is cleared and then the phase set after the vector steps and before the restart clear
// and the node step (the fakes of SetBallOwner and SetMatchPhase look at the ball when called).
struct PlacementRow {
    const char* name;
    std::function<void()> call;
    std::vector<float> position;  // empty: unchanged
    std::vector<uint32_t> cleared;
    bool owner_cleared;
    uint32_t phase;
    bool node;
};

TEST_F(RestartPlacementTest, EachMemberPlacesClearsAndSetsItsPhaseInOrder) {
    const auto run = [](GuestVa va, std::vector<uint32_t> args) {
        return [va, args] { call_member(va, args); };
    };
    const std::vector<float> corner_far = {1789.5f, R, -1068.0f};
    const std::vector<PlacementRow> rows = {
        {"corner 0", run(gva::PlaceBallAtCorner, {0}), {-1789.5f, R, 1068.0f}, {9, 6}, false, 8, true},
        {"corner 1", run(gva::PlaceBallAtCorner, {1}), {-1789.5f, R, -1068.0f}, {9, 6}, false, 8, true},
        {"corner 2", run(gva::PlaceBallAtCorner, {2}), {1789.5f, R, 1068.0f}, {9, 6}, false, 8, true},
        {"corner 3", run(gva::PlaceBallAtCorner, {3}), corner_far, {9, 6}, false, 8, true},
        {"corner 4", run(gva::PlaceBallAtCorner, {4}), corner_far, {9, 6}, false, 8, true},
        {"corner -1", run(gva::PlaceBallAtCorner, {kNoPlayer}), corner_far, {9, 6}, false, 8, true},
        {"goal area -1", run(gva::PlaceBallForGoalKick, {kNoPlayer}), {-1620.0f, R, 300.0f}, {9, 6}, true, 9, true},
        {"goal area 0", run(gva::PlaceBallForGoalKick, {0}), {-1620.0f, R, 300.0f}, {9, 6}, true, 9, true},
        {"goal area 1", run(gva::PlaceBallForGoalKick, {1}), {-1620.0f, R, -300.0f}, {9, 6}, true, 9, true},
        {"goal area 2", run(gva::PlaceBallForGoalKick, {2}), {1620.0f, R, 300.0f}, {9, 6}, true, 9, true},
        {"goal area 3", run(gva::PlaceBallForGoalKick, {3}), {1620.0f, R, -300.0f}, {9, 6}, true, 9, true},
        {"goal area 5", run(gva::PlaceBallForGoalKick, {5}), {1620.0f, R, 300.0f}, {9, 6}, true, 9, true},
        {"throw-in", run(gva::StopBallForThrowIn, {1}), {}, {9, 6}, true, 13, false},
        {"spot", run(gva::PlaceBallAtPoint, {kPoint}), {-250.0f, R, 410.0f}, {9, 6}, true, 11, true},
        {"free kick", [] { EXPECT_EQ(call_balanced(gva::PlaceBallForFreeKick, {}), 1u); }, {70.0f, R, -40.0f}, {9, 6},
         true, 11, true},
        {"shoot-out 1", run(gva::PlaceBallAtShootoutSpot, {1}), {1440.0f, R, 0.0f}, {9, 4}, true, 12, true},
        {"shoot-out 0", run(gva::PlaceBallAtShootoutSpot, {0}), {-1440.0f, R, 0.0f}, {9, 4}, true, 12, true},
        {"penalty side 1", run(gva::PlaceBallOnPenaltySpot, {1}), {1440.0f, R, 0.0f}, {9, 4}, true, 12, true},
        {"penalty side 0", run(gva::PlaceBallOnPenaltySpot, {0}), {-1440.0f, R, 0.0f}, {9, 4}, true, 12, true},
    };
    for (const PlacementRow& row : rows) {
        SCOPED_TRACE(row.name);
        ball_in_flight();
        stand_nodes();
        put_vec(kPoint, -250.0f, 77.0f, 410.0f);
        store32(0x33F040, 5);
        set_position(player(5), 70.0f, 9.0f, -40.0f);
        calls.clear();
        const std::vector<float> before0 = vec3(ball_vector(0)), before5 = vec3(ball_vector(5));
        std::vector<std::string> order;
        const auto vectors_done = [&] {
            for (const uint32_t k : row.cleared)
                if (vec3(ball_vector(k)) != std::vector<float>{0, 0, 0}) return false;
            return guest_load<float>(kBallC4) == 50.0f && calls.count(gva::EngNodeTranslate) == 0;
        };
        calls.fake(gva::SetBallOwner, 1, [&](const GuestCall& c) {
            EXPECT_EQ(c.word(0), 0u);
            EXPECT_TRUE(vectors_done());
            order.push_back("owner");
            set_slot(0, kNoPlayer);
            return 0u;
        });
        calls.fake(gva::SetMatchPhase, 1, [&](const GuestCall& c) {
            EXPECT_TRUE(vectors_done());
            order.push_back("phase");
            store32(kPrevMatchPhase, load32(kMatchPhase));
            store32(kMatchPhase, c.word(0));
            return c.word(0);
        });
        row.call();
        const std::vector<float> at = row.position.empty() ? before0 : row.position;
        EXPECT_EQ(vec3(ball_vector(0)), at);
        EXPECT_EQ(vec3(ball_vector(5)), row.position.empty() ? before5 : at);
        for (const uint32_t k : row.cleared) EXPECT_EQ(vec3(ball_vector(k)), (std::vector<float>{0, 0, 0})) << "vec" << k;
        for (const uint32_t k : {2u, 8u}) EXPECT_EQ(vec3(ball_vector(k)), (std::vector<float>{10.0f + k, 20.0f + k, 30.0f + k}));
        EXPECT_EQ(order, row.owner_cleared ? (std::vector<std::string>{"owner", "phase"}) : std::vector<std::string>{"phase"});
        EXPECT_EQ(slot(0), row.owner_cleared ? kNoPlayer : 7u);
        EXPECT_EQ(load32(kMatchPhase), row.phase);
        EXPECT_EQ(load32(kPrevMatchPhase), 3u);
        expect_restart_clear();
        EXPECT_EQ(calls.count(gva::EngNodeRotate), 0u);
        if (row.node) {
            ASSERT_EQ(calls.count(gva::EngNodeTranslate), 1u);
            const GuestCall t = calls.of(gva::EngNodeTranslate)[0];
            EXPECT_EQ(t.word(0), kRestartBallNode);
            EXPECT_EQ(t.word(2), 0u);
            const std::vector<float> m = node_matrix(kRestartBallNode);
            EXPECT_EQ(std::vector<float>(m.begin() + 12, m.begin() + 15), at);
            EXPECT_EQ(load32(kRestartBallNode + 0x1C), 0x0B00001Cu | 0x20003u);
        } else {
            EXPECT_EQ(calls.count(gva::EngNodeTranslate), 0u);
            EXPECT_EQ(load32(kRestartBallNode + 0x40), 0x0B000040u);
        }
    }
}

// The spot's vector keeps the radius written into it; a free-kick index outside 0..21 changes
// nothing and answers 0.
TEST_F(RestartPlacementTest, TheSpotKeepsTheRadiusAndAFreeKickNeedsAPlayer) {
    stand_nodes();
    put_vec(kPoint, -250.0f, 77.0f, 410.0f);
    call_balanced(gva::PlaceBallAtPoint, {kPoint});
    EXPECT_EQ(vec3(kPoint), (std::vector<float>{-250.0f, R, 410.0f}));

    for (const uint32_t index : {22u, kNoPlayer}) {
        ball_in_flight();
        store32(0x33F040, index);
        const std::vector<uint32_t> block = words(kMatchBlock, (kMatchBlockEnd - kMatchBlock) / 4);
        calls.clear();
        EXPECT_EQ(call_balanced(gva::PlaceBallForFreeKick, {}), 0u) << index;
        EXPECT_EQ(words(kMatchBlock, (kMatchBlockEnd - kMatchBlock) / 4), block);
        EXPECT_EQ(calls.count(gva::EngNodeTranslate), 0u);
    }
}

// The penalty spot for the side whose word equals PeriodSwapsEnds() made 0 or 1 is carried to
// the other end (x 1440 k, k = -1 here); the shoot-out spot never asks.
TEST_F(RestartPlacementTest, ThePenaltySpotFollowsThePeriodsEnds) {
    stand_nodes();
    for (const uint32_t answer : {0u, 1u, 3u}) {
        swaps = answer;
        for (const uint32_t side : {0u, 1u}) {
            call_balanced(gva::PlaceBallOnPenaltySpot, {side});
            const uint32_t e = answer != 0 ? 1 : 0;
            EXPECT_EQ(guest_load<float>(ball_vector(0)), side == e ? -1440.0f : 1440.0f) << answer << " " << side;
        }
    }
    calls.clear();
    call_balanced(gva::PlaceBallAtShootoutSpot, {7});
    EXPECT_EQ(guest_load<float>(ball_vector(0)), 1440.0f);
    EXPECT_EQ(calls.count(gva::PeriodSwapsEnds), 0u);
}

// Without a ball node no member writes a matrix: the placements test the node word, so nothing
// lands at guest 0x10..0x4F; without a shadow node the world point places only the ball node.
TEST_F(RestartPlacementTest, NoNodeStepWithoutANode) {
    fill_pattern(0x10, 0x40, 0x00AB0000);
    const std::vector<uint32_t> low = words(0x10, 16);
    store32(kBallNodeVa, 0);
    store32(kShadowNodeVa, 0);
    store32(0x33F040, 5);
    put_vec(kPoint, 1.0f, 2.0f, 3.0f);
    const std::pair<GuestVa, std::vector<uint32_t>> members[] = {
        {gva::PlaceBallAtCorner, {2}},          {gva::PlaceBallForGoalKick, {1}},   {gva::PlaceBallAtPoint, {kPoint}},
        {gva::PlaceBallForFreeKick, {}},        {gva::PlaceBallAtShootoutSpot, {1}}, {gva::PlaceBallOnPenaltySpot, {0}},
        {gva::ResetMatchStateForMatchStart, {}}, {gva::ResetMatchStateForKickOff, {}},
    };
    for (const auto& [va, args] : members) call_member(va, args);
    EXPECT_EQ(words(0x10, 16), low);
    EXPECT_EQ(calls.count(gva::EngNodeTranslate), 0u);
    EXPECT_EQ(calls.count(gva::EngNodeRotate), 0u);
}

// Free play again: phase 2, then mode 4.
TEST_F(RestartPlacementTest, SetPhase2BallMode4SetsThePhaseThenTheMode) {
    calls.fake(gva::SetMatchPhase, 1, 2u);
    calls.fake(gva::SetBallMode, 1, 4u);
    call_balanced(gva::SetPhase2BallMode4, {});
    ASSERT_EQ(calls.calls().size(), 2u);
    EXPECT_EQ(calls.calls()[0].va, gva::SetMatchPhase);
    EXPECT_EQ(calls.calls()[0].word(0), 2u);
    EXPECT_EQ(calls.calls()[1].va, gva::SetBallMode);
    EXPECT_EQ(calls.calls()[1].word(0), 4u);
}
}  // namespace
