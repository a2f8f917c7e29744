// The set-up paths: the placement of all players (shared slot values, the mode rule, the first
// leg, node and model), the table chosen through the title's case tables (permuted, the last two
// cases sharing one), a set-up id out of range, and the walk: reach on the ground only, the snap
// onto the reached point, the run in mode 9, open play, the last point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/title/match/match_fixture.h"

GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

namespace {
using namespace match_test;
using namespace player_record;

constexpr uint32_t kPathIndex = 736, kBody = 304;
constexpr float kSlotValues[11] = {1.9f, 256.7f, 0.0f, -1.5f, 3.0f, 1.0f, 0.99f, 7.25f, 2.0f, 1.0f, 5.5f};
constexpr int32_t kSlotActive[11] = {1, 256, 0, -1, 3, 1, 0, 7, 2, 1, 5};

class SetupPathTest : public MoveModeTest {
protected:
    void SetUp() override {
        MoveModeTest::SetUp();
        write_setup_paths();
        for (uint32_t s = 0; s < 11; ++s) guest_store<float>(kSlotTable + 20 * s + 12, kSlotValues[s]);
        for (uint32_t i = 0; i < kPlayerCount; ++i) store32(player(i) + kModel, kScratch + 0x100 + 16 * i);
    }
    static void place() { call_guest_v(gva::PlaceTeamsForMatchStart, {}); }
    static std::vector<uint32_t> point(uint32_t c, uint32_t i, uint32_t k) {
        return {fw(path_x(c, i, k)), fw(path_y(k)), fw(path_z(i, k))};
    }
};

TEST_F(SetupPathTest, PlacementResetsEveryPlayerOntoItsFirstLeg) {
    setup_id = 20;  // case 2
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        store32(player(i) + kPad, i % 4);
        store32(player(i) + kFlags2, 0x1008);
        store32(player(i) + kPathIndex, 2);
        put_vec(player(i) + kStep, 1.0f, 2.0f, 3.0f);
        store32(player(i) + kMoveHeading, fw(0.75f));
        store32(player(i) + kState, 40 + i);
        store32(player(i) + kBody, fw(0.125f * i));
        store32(player(i) + kMode, 9);
    }
    store32(player(13) + kBusy, 1);
    place();
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        SCOPED_TRACE(i);
        const GuestVa r = player(i);
        EXPECT_EQ(load32(r + kPad), kNoPlayer);
        EXPECT_EQ(load32(r + kFlags2), 0u);
        EXPECT_EQ(static_cast<int32_t>(load32(r + kActive)), kSlotActive[i % 11]);
        EXPECT_EQ(load32(r + kMode), i == 13 ? 9u : 1u);
        EXPECT_EQ(load32(r + kPathIndex), 0u);
        EXPECT_EQ(words(r + kPosition, 3), point(2, i, 0));
        EXPECT_EQ(words(r + kTarget, 3), point(2, i, 1));
        EXPECT_EQ(words(r + kVecA, 3), point(2, i, 0));
        EXPECT_EQ(words(r + kStep, 3), (std::vector<uint32_t>{fw(1.0f), fw(2.0f), fw(3.0f)}));
        EXPECT_EQ(load32(r + kMoveHeading), fw(0.75f));
        EXPECT_EQ(load32(r + kState), 40 + i);
        EXPECT_EQ(load32(r + kBody), fw(0.125f * i));
    }
    std::vector<GuestVa> want = {gva::ResetSideListCursor, gva::ResetSideListCursor, gva::SetBallOwner,
                                 gva::SetPrevBallOwner, gva::SetAttackingSide};
    std::vector<GuestVa> got;
    for (const GuestCall& c : calls.calls())
        if (std::find(want.begin(), want.end(), c.va) != want.end()) got.push_back(c.va);
    EXPECT_EQ(got, want);
    for (const GuestVa va : {gva::SetBallOwner, gva::SetPrevBallOwner, gva::SetAttackingSide})
        EXPECT_EQ(calls.of(va)[0].word(0), 0u);
    EXPECT_EQ(calls.of(gva::ResetSideListCursor)[0].word(0), 0u);
    EXPECT_EQ(calls.of(gva::ResetSideListCursor)[1].word(0), 1u);
    const auto nodes = calls.of(gva::PlaceObjectNode), models = calls.of(gva::RunObjectModel);
    ASSERT_EQ(nodes.size(), kPlayerCount);
    ASSERT_EQ(models.size(), kPlayerCount);
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        EXPECT_EQ(nodes[i].word(0), player(i));
        EXPECT_EQ(models[i].word(0), kScratch + 0x100 + 16 * i);
    }
}

TEST_F(SetupPathTest, TheSetupIdPicksItsTableThroughTheCaseTables) {
    // Case n's label moved to the place of case (n + 5) mod 18: a set-up id of case c reads the
    // table of the label written there.
    std::vector<GuestVa> labels(18);
    for (uint32_t n = 0; n < 18; ++n) labels[(n + 5) % 18] = kPathLabels[n];
    write_jump_labels(kPathCaseLabels, labels);
    for (uint32_t id : {0u, 5u, 11u, 12u, 29u, 30u, 44u}) {
        SCOPED_TRACE(id);
        setup_id = id;
        const uint32_t c = (id % 18 + 18 - 5) % 18;
        place();
        EXPECT_EQ(words(player(7) + kPosition, 3), point(c, 7, 0));
        EXPECT_EQ(words(player(18) + kTarget, 3), point(c, 18, 1));
    }
    // Set-up ids 16 and 17 (cases 16 and 17 in order) share the last table.
    write_jump_labels(kPathCaseLabels, std::vector<GuestVa>(std::begin(kPathLabels), std::end(kPathLabels)));
    setup_id = 16;
    place();
    const std::vector<uint32_t> a = words(player(3) + kPosition, 3);
    setup_id = 17;
    place();
    EXPECT_EQ(words(player(3) + kPosition, 3), a);
    EXPECT_EQ(a, point(16, 3, 0));
}

TEST_F(SetupPathTest, ASetupIdOutOfRangeOrAnUnknownCaseResetsButMovesNoOne) {
    // Set-up id 7's case label replaced by an address that is none of the cases, where a routine
    // stands: it is not jumped to.
    constexpr GuestVa kStranger = 0x0CBF19;
    std::vector<GuestVa> labels(std::begin(kPathLabels), std::end(kPathLabels));
    labels[7] = kStranger;
    write_jump_labels(kPathCaseLabels, labels);
    calls.fake(kStranger, 0);
    for (uint32_t id : {45u, 0xFFFFFFFFu, 7u}) {
        SCOPED_TRACE(id);
        setup_id = id;
        set_position(player(4), 11.0f, 12.0f, 13.0f);
        put_vec(player(4) + kTarget, 21.0f, 22.0f, 23.0f);
        store32(player(4) + kPad, 2);
        store32(player(4) + kPathIndex, 1);
        place();
        EXPECT_EQ(words(player(4) + kPosition, 3), (std::vector<uint32_t>{fw(11.0f), fw(12.0f), fw(13.0f)}));
        EXPECT_EQ(words(player(4) + kTarget, 3), (std::vector<uint32_t>{fw(21.0f), fw(22.0f), fw(23.0f)}));
        EXPECT_EQ(words(player(4) + kVecA, 3), (std::vector<uint32_t>{fw(11.0f), fw(12.0f), fw(13.0f)}));
        EXPECT_EQ(load32(player(4) + kPad), kNoPlayer);
        EXPECT_EQ(load32(player(4) + kPathIndex), 0u);
        EXPECT_EQ(load32(player(4) + kMode), 1u);
        EXPECT_EQ(calls.count(kStranger), 0u);
    }
}

// The walk of player 5 on case 3's table, ApplyPlayerMoveMode and the ground angle logged.
class WalkTest : public SetupPathTest {
protected:
    void SetUp() override {
        SetupPathTest::SetUp();
        setup_id = 3;
        calls.fake(gva::ApplyPlayerMoveMode, 1);
        calls.fake(gva::GetGameState, 0, [this](const GuestCall&) { return game_state; });
        calls.fake_f(gva::Vec3AngleXZ, 1, [this](const GuestCall& c) {
            seen = {f(c.word(0)), f(c.word(0) + 4), f(c.word(0) + 8)};
            return 1.25;
        });
        store32(r + kPathIndex, 0);
        call_guest_v(gva::LoadPlayerPathLeg, {r});
        calls.clear();
    }
    uint32_t walk() { return call_balanced(gva::FollowSetupPath, {r}); }
    const GuestVa r = player(5);
    uint32_t game_state = 6;
    std::vector<float> seen;
};

TEST_F(WalkTest, OpenPlayLeavesThePlayerAlone) {
    game_state = 7;
    const std::vector<uint32_t> before = words(r, kPlayerBytes / 4);
    EXPECT_EQ(walk(), 0u);
    EXPECT_EQ(words(r, kPlayerBytes / 4), before);
    EXPECT_EQ(calls.order(), (std::vector<GuestVa>{gva::GetGameState}));
}

TEST_F(WalkTest, FarFromTheTargetItRunsInModeNineTowardsIt) {
    const float tx = path_x(3, 5, 1), tz = path_z(5, 1);
    set_position(r, tx - 30.0f, 40.0f, tz + 40.0f);
    EXPECT_EQ(walk(), 0u);
    EXPECT_EQ(load32(r + kSteerMode), 9u);
    EXPECT_EQ(load32(r + kMoveHeading), fw(1.25f));
    EXPECT_EQ(seen, (std::vector<float>{30.0f, 0.0f, -40.0f}));
    EXPECT_EQ(calls.order().back(), gva::ApplyPlayerMoveMode);
    EXPECT_EQ(load32(r + kPathIndex), 0u);
    // A length that is not a number runs too.
    set_position(r, std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f);
    store32(r + kSteerMode, 0);
    walk();
    EXPECT_EQ(load32(r + kSteerMode), 9u);
}

TEST_F(WalkTest, WithinReachOnTheGroundItSnapsOntoThePointAndStands) {
    const float tx = path_x(3, 5, 1), tz = path_z(5, 1);
    // 3-4-5 along the ground: exactly the reach distance; the height is left out.
    set_position(r, tx - 3.0f, 500.0f, tz + 4.0f);
    store32(r + kSteerMode, 9);
    store32(r + kMoveHeading, fw(0.5f));
    store32(r + kMarkB, fw(0.5f));
    EXPECT_EQ(walk(), 0u);
    EXPECT_EQ(load32(r + kSteerMode), 0u);
    EXPECT_EQ(load32(r + kMoveHeading), kNoAngleBits);
    EXPECT_EQ(load32(r + kMarkB), kNoAngleBits);
    EXPECT_EQ(load32(r + kPathIndex), 1u);
    EXPECT_EQ(words(r + kPosition, 3), point(3, 5, 1));
    EXPECT_EQ(words(r + kTarget, 3), point(3, 5, 2));
    EXPECT_EQ(calls.count(gva::Vec3AngleXZ), 0u);
    EXPECT_EQ(calls.count(gva::ApplyPlayerMoveMode), 1u);
}

TEST_F(WalkTest, TheLastPointIsKept) {
    store32(r + kPathIndex, 1);
    call_guest_v(gva::LoadPlayerPathLeg, {r});
    set_position(r, path_x(3, 5, 2), 0.0f, path_z(5, 2));
    walk();
    EXPECT_EQ(load32(r + kPathIndex), 2u);
    EXPECT_EQ(words(r + kPosition, 3), point(3, 5, 2));
    EXPECT_EQ(words(r + kTarget, 3), point(3, 5, 2));
    for (int n = 0; n < 3; ++n) walk();
    EXPECT_EQ(words(r + kPosition, 3), point(3, 5, 2));
    EXPECT_EQ(words(r + kTarget, 3), point(3, 5, 2));
    EXPECT_EQ(load32(r + kSteerMode), 0u);
    // Player 21's last leg stays inside the table too.
    store32(player(21) + kPathIndex, 7);
    call_guest_v(gva::LoadPlayerPathLeg, {player(21)});
    EXPECT_EQ(words(player(21) + kTarget, 3), point(3, 21, 2));
}
}  // namespace
