#include <array>
#include <cstdint>
#include <vector>

#include "tests/title/flow/flow_fixture.h"
#include "tests/title/flow/scripted_random.h"
#include "tests/title/flow/simulation_constants.h"
#include "title/flow/flow_names.h"
#include "title/flow/match_setup_names.h"

namespace {
constexpr GuestVa kGoals = kScratch, kTallyA = kScratch + 0x100, kTallyB = kScratch + 0x200;
constexpr GuestVa kGroupBytes = 0x0EB7FB, kGroupLabels = 0x0EB7E7;
constexpr GuestVa kA = 0x0EB6EE, kB = 0x0EB706, kC = 0x0EB727, kD = 0x0EB742, kNone = 0x0EB75B;
constexpr uint32_t kStatReaders[5] = {gva::TeamGetStat0, gva::TeamGetStat1, gva::TeamGetStat2, gva::TeamGetStat3,
                                      gva::TeamGetStat4};

using Values = std::array<int32_t, 5>;

class SimulationTest : public FlowTest {
protected:
    CallLog log;
    ScriptedRandom random;
    std::array<Values, 66> teams{};  // the team table's five values by team id

    void SetUp() override {
        FlowTest::SetUp();
        place_simulation_constants();
        random.install(log);
        for (uint32_t n = 0; n < 5; ++n)
            log.fake(kStatReaders[n], [this, n](const CallLog::Call& c) {
                return c.arg[0] < teams.size() ? static_cast<uint32_t>(teams[c.arg[0]][n]) : 0u;
            });
    }
    // Entry j of a value table names the case of value order[j].
    static void place_cases(GuestVa table, std::array<uint32_t, 5> order) {
        for (uint32_t j = 0; j < 5; ++j) store32(table + 4 * j, kValueCaseLabels[order[j]]);
    }
    void simulate(uint32_t a, uint32_t b, uint32_t draws, GuestVa tally_a = 0, GuestVa tally_b = 0) {
        call_guest_v(gva::SimulateMatchResult, {a, b, kGoals, kGoals + 4, tally_a, tally_b, draws});
    }
    int32_t goals(unsigned side) const { return static_cast<int32_t>(load32(kGoals + 4 * side)); }
    unsigned draws_of(uint32_t bound) const {
        unsigned n = 0;
        for (uint32_t b : random.bounds) n += b == bound;
        return n;
    }
};

// Teams 1 and 2 have equal strengths; V0 = V1 = 100 gives G = 1, so a side scores its draw - 1.
TEST_F(SimulationTest, EqualStrengthsMakeSideZeroTheWeakerAndTheWinnerIsKept) {
    teams[1] = {100, 100, 0, 0, 0};
    teams[2] = {100, 100, 0, 0, 0};
    // q = 0.5, bounds 0.375 and 0.625: a draw of 10 designates the weaker side, 0.
    random.queue({10, 0, 4, 2, 2, 3, 2});  // 0:3 rejected, 1:1 rejected, 2:1 accepted
    simulate(1, 2, 0);
    EXPECT_EQ(goals(0), 2);
    EXPECT_EQ(goals(1), 1);
    EXPECT_EQ(draws_of(5), 6u);

    // 70 and 50 designate the stronger side, 1.
    for (uint32_t u : {70u, 50u}) {
        random.bounds.clear();
        random.queue({u, 4, 0, 2, 4});  // 3:0 rejected, 1:3 accepted
        simulate(1, 2, 0);
        EXPECT_EQ(goals(0), 1) << u;
        EXPECT_EQ(goals(1), 3) << u;
    }
    EXPECT_TRUE(random.answers.empty());
}

TEST_F(SimulationTest, DrawsAreAcceptedAtOnceOnlyWhenAllowed) {
    teams[1] = {100, 100, 0, 0, 0};
    teams[2] = {100, 100, 0, 0, 0};
    random.queue({10, 2, 2});
    simulate(1, 2, 1);
    EXPECT_EQ(goals(0), 1);
    EXPECT_EQ(goals(1), 1);
    EXPECT_TRUE(random.answers.empty());
}

// After 50 rejected attempts only the draw check is left.
TEST_F(SimulationTest, WinnerChecksApplyToTheFirstFiftyAttempts) {
    teams[1] = {100, 100, 0, 0, 0};
    teams[2] = {100, 100, 0, 0, 0};
    random.queue({10});  // side 0 designated
    for (int i = 0; i < 51; ++i) random.queue({0, 4});  // 0:3 every time
    simulate(1, 2, 0);
    EXPECT_EQ(goals(0), 0);
    EXPECT_EQ(goals(1), 3);
    EXPECT_EQ(draws_of(5), 102u);
}

// k = (V0 - V1) / (V0 + V1) truncated; side 1 (G = 1) is scripted to the same score, so the
// attempt is a draw that is accepted at once.
TEST_F(SimulationTest, BalanceAndGoalsOfASide) {
    struct Case {
        Values values;
        uint32_t spread_draw;
        int32_t expected;
    };
    const Case cases[] = {
        {{100, 0, 0, 0, 0}, 3, 3},     // k = 1: G = 2
        {{100, 300, 0, 0, 0}, 3, 2},   // k = 0: G = 1
        {{0, 100, 0, 0, 0}, 4, 2},     // k = -1: G = 0
        {{0, 100, 0, 0, 0}, 0, 0},     // negative sums score 0
        {{0, 0, 0, 0, 0}, 4, 2},       // V0 + V1 = 0: k = 0, no fault
        {{75, 0, 0, 0, 0}, 1, 0},      // G = 1.5: 0.5 truncated
    };
    teams[2] = {100, 100, 0, 0, 0};
    for (const Case& c : cases) {
        teams[1] = c.values;
        random.queue({50, c.spread_draw, static_cast<uint32_t>(c.expected + 1)});
        simulate(1, 2, 1);
        EXPECT_EQ(goals(0), c.expected) << c.values[0] << "/" << c.values[1];
        EXPECT_EQ(goals(1), c.expected);
        EXPECT_TRUE(random.answers.empty());
        random.answers.clear();
    }
}

// Values from a damaged save would make the title's count run into the millions.
TEST_F(SimulationTest, ASideScoresAtMost99) {
    teams[1] = {2000000000, 0, 0, 0, 0};
    teams[2] = {2000000000, 0, 0, 0, 0};
    random.queue({50, 2, 4});
    simulate(1, 2, 1);
    EXPECT_EQ(goals(0), 99);
    EXPECT_EQ(goals(1), 99);
}

// Both sides score 0 every time (no values): without draws the simulation would never end.
TEST_F(SimulationTest, EndlessDrawsEndWithAGoalForTheDesignatedWinner) {
    random.fallback = [](uint32_t) { return 0u; };
    simulate(40, 41, 0);
    // 0 / 0 strengths compare unordered, which designates the stronger side, 1.
    EXPECT_EQ(goals(0), 0);
    EXPECT_EQ(goals(1), 1);
    EXPECT_EQ(draws_of(5), 2000u);
}

TEST_F(SimulationTest, TalliesDrawInTheTitlesOrder) {
    teams[1] = {100, 100, 0, 0, 0};
    teams[2] = {100, 100, 0, 0, 0};
    std::vector<uint32_t> picks = {1, 2, 3, 4, 5, 6, 7, 8, 0, 9, 1, 2, 3, 4, 5};
    size_t next_pick = 0;
    std::vector<uint32_t> picked_for;
    log.fake(gva::PickWeightedMember, [&](const CallLog::Call& c) {
        picked_for.push_back(c.arg[0]);
        return picks.at(next_pick++);
    });
    random.queue({10, 4, 2});  // 3:1 accepted
    // Side A: 1 count0 row, 6 count1 rows, none of count2, 5 picks, 3 goal picks.
    random.queue({5, 3, 8, 0, 1, 2, 3, 4, 5, 4, 0});
    // Side B: no count0 (n = -4), 2 count1 rows (the most), 1 count2 row, 6 picks, 1 goal pick.
    random.queue({0, 11, 7, 8, 6, 9, 1});
    simulate(1, 2, 0, kTallyA, kTallyB);
    EXPECT_EQ(goals(0), 3);
    EXPECT_EQ(goals(1), 1);
    const std::vector<uint32_t> bounds = {100, 5, 5, 6, 10, 9, 10, 10, 10, 10, 10, 10, 15, 10,
                                          6, 12, 10, 10, 15, 10, 10};
    EXPECT_EQ(random.bounds, bounds);
    EXPECT_TRUE(random.answers.empty());
    EXPECT_EQ(picked_for, (std::vector<uint32_t>{1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2}));

    auto row = [](GuestVa table, uint32_t r) {
        std::array<uint32_t, 5> v{};
        for (uint32_t i = 0; i < 5; ++i) v[i] = load32(table + 20 * r + 4 * i);
        return v;
    };
    EXPECT_EQ(row(kTallyA, 3), (std::array<uint32_t, 5>{1, 1, 2, 1, 0}));  // every kind of row, and a pick
    EXPECT_EQ(row(kTallyA, 0), (std::array<uint32_t, 5>{0, 1, 1, 0, 0}));
    EXPECT_EQ(row(kTallyA, 6), (std::array<uint32_t, 5>{0, 0, 0, 1, 1}));  // a goal pick
    EXPECT_EQ(row(kTallyA, 9), (std::array<uint32_t, 5>{0, 0, 0, 0, 0}));
    EXPECT_EQ(row(kTallyB, 7), (std::array<uint32_t, 5>{0, 1, 1, 0, 0}));
    EXPECT_EQ(row(kTallyB, 9), (std::array<uint32_t, 5>{0, 0, 1, 1, 0}));  // count2 row, then a pick
    EXPECT_EQ(row(kTallyB, 5), (std::array<uint32_t, 5>{0, 0, 0, 1, 1}));  // the goal pick
    EXPECT_EQ(row(kTallyB, 3), (std::array<uint32_t, 5>{0, 0, 0, 1, 0}));
}

TEST_F(SimulationTest, WithoutTablesNoTallyIsDrawn) {
    teams[1] = {100, 100, 0, 0, 0};
    teams[2] = {100, 100, 0, 0, 0};
    random.queue({10, 4, 2});
    simulate(1, 2, 0);
    EXPECT_EQ(random.bounds, (std::vector<uint32_t>{100, 5, 5}));
}

// The five values are fetched through the tables in the order they give; the strengths and
// goals are the same.
TEST_F(SimulationTest, ValuesAreFetchedThroughTheCaseTables) {
    place_cases(kTeamValueCases, {3, 0, 4, 1, 2});
    place_cases(kCustomValueCases, {4, 2, 0, 3, 1});
    teams[7] = {100, 0, 400, 400, 400};  // much stronger than the custom team: 100 + 200 + 200 + 100
    const uint32_t custom = 0x8000 | (1 << 16) | 6;  // profile 1, entry 2
    const GuestVa entry = 0x39216C + 42180 + 592 * 2;
    const Values custom_values = {100, 100, 0, 0, 8};
    for (uint32_t n = 0; n < 5; ++n) store32(entry + 48 + 8 * n, static_cast<uint32_t>(custom_values[n]));
    // T(custom) = 202 < T(7) = 600: the custom side 1 is the weaker; a draw of 0 is below
    // q - q / 4 (q > 0), so it is designated to win.
    random.queue({0, 3, 3});  // 3:2 for side 0 (k = 1: G = 2) rejected ...
    random.queue({0, 4});     // ... 0:3 accepted
    simulate(7, custom, 0);
    EXPECT_EQ(goals(0), 0);
    EXPECT_EQ(goals(1), 3);
    std::vector<GuestVa> readers;
    for (GuestVa va : log.order())
        for (GuestVa r : kStatReaders)
            if (va == r) readers.push_back(va);
    EXPECT_EQ(readers, (std::vector<GuestVa>{kStatReaders[3], kStatReaders[0], kStatReaders[4], kStatReaders[1],
                                             kStatReaders[2]}));
}

class PickMemberTest : public SimulationTest {
protected:
    std::array<uint8_t, 10> bytes{};

    void SetUp() override {
        SimulationTest::SetUp();
        // Labels in an order of the test's own; codes 0, 1, 2, 3 are groups A, B, C, D, code 4 none.
        const GuestVa labels[5] = {kNone, kC, kA, kD, kB};
        for (uint32_t i = 0; i < 5; ++i) store32(kGroupLabels + 4 * i, labels[i]);
        for (uint32_t code = 0; code <= 48; ++code) store8(kGroupBytes + code, 0);
        store8(kGroupBytes + 0, 2);
        store8(kGroupBytes + 1, 4);
        store8(kGroupBytes + 2, 1);
        store8(kGroupBytes + 3, 3);
        log.fake(gva::TeamGetMemberByte14, [this](const CallLog::Call& c) { return uint32_t{bytes.at(c.arg[1])}; });
    }
    uint32_t pick(std::initializer_list<uint32_t> draws) {
        random.bounds.clear();
        random.queue(draws);
        return call_guest(gva::PickWeightedMember, {9});
    }
};

TEST_F(PickMemberTest, AllInGroupAPicksUniformlyWhateverTheDraw) {
    bytes.fill(4);
    for (uint32_t p : {0u, 60u, 61u, 88u, 96u, 99u}) {
        EXPECT_EQ(pick({p, 7}), 7u) << p;
        EXPECT_EQ(random.bounds, (std::vector<uint32_t>{100, 10})) << p;
    }
}

TEST_F(PickMemberTest, GroupsAAndDOnly) {
    bytes = {4, 7, 4, 7, 4, 7, 4, 7, 4, 4};  // D: 1, 3, 5, 7
    for (uint32_t p : {96u, 99u}) {
        EXPECT_EQ(pick({p, 2}), 5u) << p;
        EXPECT_EQ(random.bounds.back(), 4u);
    }
    for (uint32_t p : {0u, 61u, 88u, 95u}) {
        EXPECT_EQ(pick({p, 5}), 9u) << p;
        EXPECT_EQ(random.bounds.back(), 6u);
    }
}

TEST_F(PickMemberTest, EachGroupHasItsThreshold) {
    bytes = {4, 5, 6, 7, 8, 4, 5, 6, 7, 3};  // A 0,5; B 1,6; C 2,7; D 3,8; none: 4 (code 4), 9 (byte 3)
    const std::pair<uint32_t, uint32_t> cases[] = {{60, 5}, {61, 6}, {87, 6}, {88, 7}, {95, 7}, {96, 8}};
    for (const auto& [p, member] : cases) EXPECT_EQ(pick({p, 1}), member) << p;
    bytes = {0, 53, 255, 4, 0, 0, 0, 0, 0, 0};  // bytes below 4 and above 52 are in no group
    EXPECT_EQ(pick({99, 0}), 3u);
}

TEST_F(PickMemberTest, NoGroupToDrawFromAnswersMemberZero) {
    bytes.fill(0);  // custom teams read as 0
    EXPECT_EQ(pick({50}), 0u);
    EXPECT_EQ(random.bounds, (std::vector<uint32_t>{100}));
    bytes = {8, 8, 8, 8, 8, 8, 8, 8, 8, 7};  // only D, and the draw falls to A
    EXPECT_EQ(pick({10}), 0u);
    EXPECT_EQ(pick({97, 0}), 9u);
}
}  // namespace
