// The weighted random pick: the tree as built (leaves left to right in number order), the subtree
// a count starts at, the duels drawn in post-order with their strict threshold, the number of
// draws over random weights and seeds, the counts outside 1..64, and the copy of a leaf.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;

class RandomPickTest : public SideTest {
protected:
    void SetUp() override {
        SideTest::SetUp();
        random.install(calls);
        for (uint32_t k = 1; k <= 64; ++k) guest_store<float>(leaf(k) + 4, 0.0f);
    }
    // Leaf number k (1..64).
    static GuestVa leaf(uint32_t k) { return load32(0x33E37C) + 48 * (k - 1); }
    // The number of the leaf a pick answers, 0 for none.
    uint32_t pick(int32_t n) {
        const GuestVa l = call_guest(gva::RandomTreePick, {static_cast<uint32_t>(n)});
        return l == 0 ? 0 : load32(l);
    }
    ScriptedRandom random;
};

// With the fixture's constants a duel draws q = r / 10 against x = 4 (left - right) + 50.
constexpr uint32_t kLeftWins = 0, kRightWins = 999;

TEST_F(RandomPickTest, TheTreeHoldsTheLeavesLeftToRight) {
    std::vector<GuestVa> found;
    std::vector<GuestVa> stack = {load32(0x33E378)};
    uint32_t inner = 0;
    while (!stack.empty()) {
        const GuestVa node = stack.back();
        stack.pop_back();
        EXPECT_EQ(load32(node + 0), 0u);
        if (load32(node + 8) == 0) {
            EXPECT_EQ(load32(node + 12), 0u);
            found.push_back(load32(node + 4));
        } else {
            ++inner;
            EXPECT_EQ(load32(node + 4), 0u);
            stack.push_back(load32(node + 12));
            stack.push_back(load32(node + 8));
        }
    }
    EXPECT_EQ(inner, 63u);
    ASSERT_EQ(found.size(), 64u);
    for (uint32_t k = 1; k <= 64; ++k) {
        EXPECT_EQ(found[k - 1], leaf(k)) << k;
        EXPECT_EQ(load32(leaf(k)), k);
    }
}

TEST_F(RandomPickTest, OneCandidateDrawsNothing) {
    EXPECT_EQ(pick(1), 1u);
    EXPECT_TRUE(random.bounds.empty());
}

TEST_F(RandomPickTest, ThreeCandidatesDuelInTheSubtreeOfFour) {
    guest_store<float>(leaf(4) + 4, 1000.0f);  // never takes part
    random.queue({kLeftWins, kRightWins});  // 1 beats 2, then 3 beats 1
    EXPECT_EQ(pick(3), 3u);
    EXPECT_EQ(random.bounds, (std::vector<uint32_t>{1000, 1000}));
    random.queue({kRightWins, kLeftWins});  // 2 beats 1, then 2 beats 3
    EXPECT_EQ(pick(3), 2u);
    EXPECT_EQ(random.bounds.size(), 4u);
}

TEST_F(RandomPickTest, CountsAbove32StartAtTheRoot) {
    random.fallback = [](uint32_t) { return kRightWins; };
    struct Case {
        int32_t n;
        uint32_t winner, draws;
    };
    // The right candidate wins every duel: the highest leaf taking part.
    for (const Case c : {Case{32, 32, 31}, Case{33, 33, 32}, Case{64, 64, 63}, Case{17, 17, 16}}) {
        random.bounds.clear();
        EXPECT_EQ(pick(c.n), c.winner) << c.n;
        EXPECT_EQ(random.bounds.size(), c.draws) << c.n;
    }
}

TEST_F(RandomPickTest, DrawsAreMadeInPostOrder) {
    // n = 4: (1, 2), then (3, 4), then the winners. Left first gives 1, 4, then 4.
    random.queue({kLeftWins, kRightWins, kRightWins});
    EXPECT_EQ(pick(4), 4u);
    random.queue({kLeftWins, kRightWins, kLeftWins});
    EXPECT_EQ(pick(4), 1u);
}

TEST_F(RandomPickTest, TheLeftWinsOnlyStrictlyBelowTheThreshold) {
    struct Case {
        float left, right;
        uint32_t draw, winner;
    };
    for (const Case c : {Case{0, 0, 499, 1}, Case{0, 0, 500, 2},  // equal weights: x = 50
                         Case{5, 0, 699, 1}, Case{5, 0, 700, 2},  // x = 70
                         Case{0, 5, 299, 1}, Case{0, 5, 300, 2}}) {
        guest_store<float>(leaf(1) + 4, c.left);
        guest_store<float>(leaf(2) + 4, c.right);
        random.queue({c.draw});
        EXPECT_EQ(pick(2), c.winner) << c.left << " " << c.right << " " << c.draw;
    }
    guest_store<float>(0x231F4C, std::numeric_limits<float>::quiet_NaN());
    random.queue({kLeftWins});
    EXPECT_EQ(pick(2), 2u);
}

TEST_F(RandomPickTest, AnyPickIsALeafTakingPartAfterOneDrawPerDuel) {
    std::mt19937 gen(232);
    std::uniform_real_distribution<float> weight(-40.0f, 40.0f);
    random.fallback = [&gen](uint32_t n) { return static_cast<uint32_t>(gen() % n); };
    for (int trial = 0; trial < 200; ++trial) {
        for (uint32_t k = 1; k <= 64; ++k) guest_store<float>(leaf(k) + 4, weight(gen));
        const int32_t n = 1 + static_cast<int32_t>(gen() % 64);
        random.bounds.clear();
        const uint32_t w = pick(n);
        EXPECT_GE(w, 1u) << n;
        EXPECT_LE(w, static_cast<uint32_t>(n));
        EXPECT_EQ(random.bounds.size(), static_cast<size_t>(n - 1)) << n;
    }
}

TEST_F(RandomPickTest, CountsOutsideOneTo64) {
    // Below 1: no pick and no draw (the title's level count would never end).
    for (int32_t n : {0, -1, -64, INT32_MIN}) EXPECT_EQ(pick(n), 0u) << n;
    EXPECT_TRUE(random.bounds.empty());
    // Above 64: a pick among all 64 (the title's descent would run past the leaves).
    random.fallback = [](uint32_t) { return kRightWins; };
    for (int32_t n : {65, 1000, INT32_MAX}) {
        random.bounds.clear();
        EXPECT_EQ(pick(n), 64u) << n;
        EXPECT_EQ(random.bounds.size(), 63u) << n;
    }
}

TEST_F(RandomPickTest, CopyKeepsTheDestinationsNumber) {
    fill_pattern(leaf(5), 48, 0x55000000);
    fill_pattern(leaf(2), 48, 0x22000000);
    store32(leaf(5), 5);
    store32(leaf(2), 2);
    call_guest_v(gva::CopyTreeLeaf, {leaf(2), leaf(5)});
    for (uint32_t off = 0; off < 48; off += 4) {
        const bool copied = off == 4 || off == 12 || off == 16 || off == 40 || (off >= 20 && off < 32);
        const uint32_t expected = off == 0 ? 2 : copied ? 0x55000000 + off : 0x22000000 + off;
        EXPECT_EQ(load32(leaf(2) + off), expected) << off;
    }
    EXPECT_EQ(load32(leaf(5)), 5u);
}
}  // namespace
