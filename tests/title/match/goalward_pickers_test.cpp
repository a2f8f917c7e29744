// The move pickers toward the attacked goal: the goal-axis point by side and end swap, the body's
// sector, the fixed state per sector, and the team's special moves in front of goal through the
// title's two jump tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;
using namespace player_record;

constexpr GuestVa kTeamLabels = 0x0D8F1A, kSpecialLabels = 0x0D8F4E, kGraded = 0x0D8CC9;
// The threshold blocks and the fixed blocks, each with its state.
constexpr std::pair<GuestVa, uint32_t> kThreshold[] = {{0x0D8B17, 83}, {0x0D8B55, 79}, {0x0D8B93, 77}, {0x0D8BD1, 76},
                                                       {0x0D8C0F, 78}, {0x0D8C4D, 82}, {0x0D8C8B, 81}};
constexpr std::pair<GuestVa, uint32_t> kFixed[] = {{0x0D8E24, 83}, {0x0D8E3D, 79}, {0x0D8E56, 77}, {0x0D8E6C, 76},
                                                   {0x0D8E82, 78}, {0x0D8E98, 82}, {0x0D8EAE, 81}, {0x0D8EC4, 80}};

class GoalwardPickersTest : public MovePickerTest {
protected:
    void SetUp() override {
        MovePickerTest::SetUp();
        // Teams 51..63: the seven threshold blocks, the graded block, then five fixed blocks; the
        // special moves' table the fixed blocks in reverse.
        std::vector<GuestVa> teams;
        for (const auto& [label, state] : kThreshold) teams.push_back(label);
        teams.push_back(kGraded);
        for (uint32_t k = 0; k < 5; ++k) teams.push_back(kFixed[k].first);
        write_jump_labels(kTeamLabels, teams);
        std::vector<GuestVa> specials;
        for (auto k = std::size(kFixed); k-- > 0;) specials.push_back(kFixed[k].first);
        write_jump_labels(kSpecialLabels, specials);
        move_table(sector_table(0x291040, 0), 8, {{1, 900, 0}});
        for (uint32_t s = 1; s < 4; ++s) move_table(sector_table(0x291040, s), 8, {{1, 910 + s, 0}});
    }
    static std::vector<uint32_t> bounds(std::initializer_list<uint32_t> b) { return b; }
};

TEST_F(GoalwardPickersTest, TheGoalPointBySideAndEndsAndItsSector) {
    struct Picker {
        GuestVa routine, pointers;
        uint32_t stride;
        float d;
    };
    const Picker pickers[] = {
        {gva::PickMoveTowardGoalFront, 0x2918C0, 16, 1500.0f}, {gva::PickMoveTowardGoalB, 0x2910B0, 8, 1800.0f},
        {gva::PickMoveTowardGoalC, 0x290F18, 8, 1800.0f},      {gva::PickMoveTowardGoal, 0x290F68, 8, 1800.0f},
        {gva::PickMoveTowardGoalByTeam, 0x291040, 8, 1800.0f},
    };
    sector = 2;
    team = 52;
    for (const Picker& k : pickers) {
        move_table(sector_table(k.pointers, 2), k.stride, {{0, 801, 0}, {3, 802, 0}});
        for (const uint32_t side : {0u, 1u})
            for (const uint32_t swap : {0u, 1u}) {
                SCOPED_TRACE(testing::Message() << std::hex << k.routine << " side " << side << " swapped " << swap);
                const GuestVa p = player(11 * side + 4);
                swapped = swap;
                EXPECT_EQ(pick(k.routine, {p}, {1}), (std::vector<StateCall>{{p, 802, 0, 0, 1}}));
                EXPECT_EQ(random.bounds, bounds({3}));  // outside sector 0 one draw
                ASSERT_EQ(asks.size(), 1u);
                EXPECT_EQ(asks[0].routine, gva::TargetSectorByAltHeading);
                EXPECT_EQ(asks[0].player, p);
                EXPECT_EQ(asks[0].from, p + kPosition);
                EXPECT_EQ(asks[0].x, side == swap ? k.d : -k.d);
                EXPECT_EQ(asks[0].y, 0.0f);
                EXPECT_EQ(asks[0].z, 0.0f);
                EXPECT_EQ(asks[0].w, 1.0f);
            }
    }
    // The fixed state of each sector, no draw.
    for (uint32_t s = 0; s < 4; ++s) {
        store32(0x291050 + 8 * s, 0xBAD);
        store32(0x291054 + 8 * s, 60 + s);
    }
    for (uint32_t s = 0; s < 4; ++s) {
        sector = s;
        EXPECT_EQ(pick(gva::PickFixedMoveTowardGoal, {player(2)}, {}), (std::vector<StateCall>{{player(2), 60 + s, 0, 0, 1}}));
        EXPECT_TRUE(random.bounds.empty());
        EXPECT_EQ(asks.size(), 1u);
    }
}

TEST_F(GoalwardPickersTest, TeamBlocksInFrontOfGoal) {
    const GuestVa p = player(15);
    sector = 0;
    struct Case {
        uint32_t team, r, state;
    };
    const Case cases[] = {
        {51, 19, 83},  {51, 20, 900},  // threshold blocks: their state below 20
        {55, 0, 78},   {57, 19, 81},   {57, 99, 900},
        {58, 4, 83},   {58, 5, 79},    {58, 39, 80}, {58, 40, 900},  // the graded block
        {59, 99, 83},  {63, 0, 78},    // fixed blocks whatever r
    };
    for (const Case& c : cases) {
        team = c.team;
        EXPECT_EQ(pick(gva::PickMoveTowardGoalByTeam, {p}, {0, c.r}), (std::vector<StateCall>{{p, c.state, 0, 0, 1}}))
            << c.team << " " << c.r;
        EXPECT_EQ(random.bounds, bounds({1, 100}));
    }
    // The team is asked first, by the player's side, before the end swap.
    const std::vector<GuestVa> order = calls.order();
    const auto team_at = std::find(order.begin(), order.end(), gva::GetSideTeamId);
    EXPECT_LT(team_at - order.begin(), std::find(order.begin(), order.end(), gva::PeriodSwapsEnds) - order.begin());
    EXPECT_EQ(calls.of(gva::GetSideTeamId)[0].word(0), 1u);

    // Any other team: 98 in 100 the drawn entry, else one of the special moves or no change.
    for (const uint32_t t : {50u, 64u, 0u}) {
        team = t;
        EXPECT_EQ(pick(gva::PickMoveTowardGoalByTeam, {p}, {0, 10, 2}), (std::vector<StateCall>{{p, 900, 0, 0, 1}}));
        EXPECT_EQ(random.bounds, bounds({1, 100, 100}));
        EXPECT_TRUE(pick(gva::PickMoveTowardGoalByTeam, {p}, {0, 10, 1, 50}).empty());
        EXPECT_EQ(calls.count(gva::SetPlayerState), 0u);
        EXPECT_EQ(random.bounds, bounds({1, 100, 100, 100}));
        for (uint32_t k = 0; k < 8; ++k) {
            EXPECT_EQ(pick(gva::PickMoveTowardGoalByTeam, {p}, {0, 10, 0, 49, k}),
                      (std::vector<StateCall>{{p, kFixed[7 - k].second, 0, 0, 1}}));
            EXPECT_EQ(random.bounds, bounds({1, 100, 100, 100, 8}));
        }
    }
    // No player: no move, no call and no draw (the title went on as team 1 with the player
    // record at guest 0).
    move_table(sector_table(0x291040, 0), 8, {{1, 905, 0}});
    EXPECT_TRUE(pick(gva::PickMoveTowardGoalByTeam, {0}, {}).empty());
    EXPECT_EQ(calls.order(), std::vector<GuestVa>{});
    EXPECT_TRUE(random.bounds.empty());
}
}  // namespace
