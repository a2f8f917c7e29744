// The pass maker: the four candidates of each mate in their slots (nine mates filling slots 0..35,
// ten with the last four outside the draw), the blocked proposal, the offside mate, the refusals in
// their order and what a refusal leaves of a slot, the lofted ball's routes, and the score's terms
// stored one by one. The scorers are faked with fixed values, each call logged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;
using namespace player_record;

constexpr uint32_t kRefused = 0xC4FA0000, kBlocked = 0xC59C4000;
constexpr float kLine3 = 1.5f, kLine4 = 2.5f, kToGoal = 0.25f, kForward = 0.125f, kPath = 0.75f, kLofted = 0.5f;

class PassTaskTest : public PassTest {
protected:
    void SetUp() override {
        PassTest::SetUp();
        core.install(calls);
        pick.install(calls);
        calls.fake_f(gva::ScorePlayersAlongLine, 4, [this](const GuestCall& c) { return double(c.word(3) == 4 ? line4 : line3); });
        calls.fake_f(gva::ScoreDirectionToGoal, 5, [this](const GuestCall& c) {
            to_goal_seen.push_back({f(c.word(2)), f(c.word(2) + 4), f(c.word(2) + 8), f32_from_bits(c.word(3))});
            return double(to_goal);
        });
        calls.fake_f(gva::ScoreDirectionForward, 5, [this](const GuestCall&) {
            forward_saw_slot0.push_back(load32(candidate(0) + 4));
            return double(forward);
        });
        calls.fake_f(gva::ScoreBallPathInterception, 3, double(kPath));
        calls.fake_f(gva::RateLoftedBallToGoal, 3, double(kLofted));
        reset();
    }
    // The scene every test starts from.
    void reset() {
        core.rearmost = -1800.0f;
        core.lead_points.assign(22, {NAN, NAN, NAN});
        line3 = kLine3, line4 = kLine4, to_goal = kToGoal, forward = kForward;
        to_goal_seen.clear();
        forward_saw_slot0.clear();
        pick.slots.clear();
        pick.counts.clear();
        pick.scores.clear();
        store32(kMatchPhase, 0);
        store32(kBallMode, 0);
        set_rate_scale(1.0f);
        store32(passer() + 188, 0);
        for (uint32_t i = 0; i < 22; ++i) {
            store32(player(i) + kFlags, 0);
            store32(player(i) + kFlags2, 0);
        }
        // The passer, player 1, at the centre; his mates on a widening ring, all between 200 and
        // 1500 from him and away from the goal point.
        for (uint32_t i = 0; i < 11; ++i) {
            const float r = 300.0f + 50.0f * i, a = 0.5f * i + 2.0f;
            set_position(player(i), r * std::cos(a), 0.0f, r * std::sin(a));
        }
        set_position(player(1), 0.0f, 0.0f, 0.0f);
        fill_pattern(kCandidateTable, 48 * 64, 0x11000000);
        for (uint32_t i = 0; i < 64; ++i) store32(candidate(i), i + 1);
        pick.queue({7});
    }
    static GuestVa passer() { return side_entry(0, 1); }
    uint32_t propose(GuestVa entry = passer()) {
        return call_guest(gva::ProposePassTask, {entry, side_record(0)});
    }
    // The slot words as they stand.
    static std::vector<uint32_t> slot_words(uint32_t i) { return words(candidate(i), 12); }
    static void expect_target(uint32_t slot, float x, float y, float z) {
        EXPECT_EQ(fw(f(candidate(slot) + 20)), fw(x)) << slot;
        EXPECT_EQ(fw(f(candidate(slot) + 24)), fw(y)) << slot;
        EXPECT_EQ(fw(f(candidate(slot) + 28)), fw(z)) << slot;
    }
    // The group of four slots of mate `player` when player 1 decides (mates 2..10 in list order).
    static uint32_t group(uint32_t mate) { return 4 * (mate - 2); }

    struct Seen {
        float dx, dy, dz, d;
    };
    PassCore core;
    ScriptedPick pick;
    float line3 = kLine3, line4 = kLine4, to_goal = kToGoal, forward = kForward;
    std::vector<Seen> to_goal_seen;
    std::vector<uint32_t> forward_saw_slot0;
};

float sum3(float a, float b, float c) { return (a + b) + c; }

TEST_F(PassTaskTest, NineMatesFillSlots0To35) {
    const std::vector<uint32_t> after = slot_words(36);
    EXPECT_EQ(propose(), candidate(7));
    ASSERT_EQ(pick.counts, std::vector<uint32_t>{36});
    for (uint32_t mate = 2; mate <= 10; ++mate) {
        const uint32_t g = group(mate);
        const GuestVa pos = player(mate) + kPosition;
        // The lead pass (its target the mate's spot: no meeting point set), the pass to feet.
        EXPECT_EQ(fw(f(candidate(g) + 4)), fw(sum3(kLine3, kToGoal, kForward)));
        EXPECT_EQ(fw(f(candidate(g + 1) + 4)), fw(sum3(kLine4, kToGoal, kForward)));
        for (uint32_t s : {g, g + 1}) {
            EXPECT_EQ(load32(candidate(s) + 12), 13u);
            EXPECT_EQ(load32(candidate(s) + 16), mate);
            expect_target(s, f(pos), f(pos + 4), f(pos + 8));
        }
        EXPECT_EQ(load32(candidate(g) + 40), kLeadFlagsValue);
        EXPECT_EQ(load32(candidate(g + 1) + 40), kTaskFlagWordValues[4]);
        // The copy: the lead pass's score, kind, flags, player and target; its own number and the
        // words the copy leaves.
        std::vector<uint32_t> copy = slot_words(g + 2), lead = slot_words(g);
        EXPECT_EQ(copy[0], g + 3);
        for (unsigned w : {1u, 3u, 4u, 5u, 6u, 7u, 10u}) EXPECT_EQ(copy[w], lead[w]) << w;
        for (unsigned w : {2u, 8u, 9u, 11u}) EXPECT_EQ(copy[w], 0x11000000u + 48 * (g + 2) + 4 * w) << w;
        // The lofted ball: to the mate at 45 high, scored by the path route.
        EXPECT_EQ(fw(f(candidate(g + 3) + 4)), fw(sum3(kPath, kToGoal, kForward)));
        EXPECT_EQ(load32(candidate(g + 3) + 12), 14u);
        EXPECT_EQ(load32(candidate(g + 3) + 16), mate);
        EXPECT_EQ(load32(candidate(g + 3) + 40), kLoftFlagsValue);
        expect_target(g + 3, f(pos), 45.0f, f(pos + 8));
        EXPECT_EQ(fw(f(candidate(g + 3) + 32)), fw(1.0f));
    }
    EXPECT_EQ(slot_words(36), after);
    EXPECT_EQ(calls.count(gva::InterceptPoint), 27u);
    EXPECT_EQ(calls.count(gva::RateLoftedBallToGoal), 0u);
}

// The side's first entry deciding: ten mates, 40 slots, the last four outside the draw.
TEST_F(PassTaskTest, FirstEntryDecidingLeavesTheLastMateOutOfTheDraw) {
    propose(side_entry(0, 0));
    ASSERT_EQ(pick.counts, std::vector<uint32_t>{36});
    ASSERT_EQ(pick.scores[0].size(), 36u);
    EXPECT_EQ(load32(candidate(36) + 16), 10u);
    EXPECT_EQ(load32(candidate(39) + 16), 10u);
    EXPECT_EQ(load32(candidate(0) + 16), 1u);
    EXPECT_EQ(load32(candidate(40)), 41u);
    EXPECT_EQ(load32(candidate(40) + 16), 0x11000000u + 48 * 40 + 16);
}

TEST_F(PassTaskTest, BlockedProposal) {
    const struct {
        bool flag;
        float span, rate;
        uint32_t probe;
        bool blocked;
    } rows[] = {
        {false, 1000, 1, 0, false}, {true, 31, 1, 0, true},  {true, 30, 1, 0, false}, {true, 61, 2, 0, true},
        {true, 59, 2, 0, false},    {false, 0, 1, 1, true},  {true, 0, 1, 1, true},   {false, 0, 1, 2, false},
    };
    for (const auto& r : rows) {
        fill_pattern(kCandidateTable, 48 * 64, 0x11000000);
        store32(player(1) + kFlags, r.flag ? 0x100u : 0xFEFFu);
        guest_store<float>(kBallState + 0xC4, 5.0f);
        guest_store<float>(kBallState + 0xC8, 5.0f + r.span);
        set_rate_scale(r.rate);
        store32(passer() + 188, r.probe);
        pick.counts.clear();
        pick.slots.clear();
        pick.queue({3});
        const std::vector<uint32_t> before = words(kCandidateTable, 12 * 64);
        const uint32_t got = propose();
        if (r.blocked) {
            EXPECT_EQ(got, candidate(0));
            std::vector<uint32_t> expected = before;
            expected[1] = kBlocked;
            EXPECT_EQ(words(kCandidateTable, 12 * 64), expected) << r.span;
            EXPECT_TRUE(pick.counts.empty());
            pick.slots.clear();
        } else {
            EXPECT_EQ(got, candidate(3)) << r.span << " " << r.probe;
            EXPECT_EQ(pick.counts, std::vector<uint32_t>{36});
        }
    }
}

// The offside line: the opposing rearmost x 300 plus 100 x 0.5 x dir.
TEST_F(PassTaskTest, OffsideMate) {
    core.rearmost = 300.0f;
    const uint32_t g = group(5);
    set_position(player(5), 400.0f, 0.0f, 100.0f);
    const std::vector<uint32_t> before = slot_words(g), before_feet = slot_words(g + 1), before_loft = slot_words(g + 3);
    propose();
    for (auto [slot, old] : {std::pair{g, before}, std::pair{g + 1, before_feet}, std::pair{g + 3, before_loft}}) {
        EXPECT_EQ(load32(candidate(slot) + 4), kRefused) << slot;
        for (unsigned w : {3u, 4u, 10u}) EXPECT_EQ(load32(candidate(slot) + 4 * w), old[w]) << slot << " " << w;
    }
    EXPECT_EQ(load32(candidate(g + 2) + 4), kRefused);  // the copy of the refused lead pass
    EXPECT_EQ(load32(candidate(g + 2) + 12), before[3]);
    EXPECT_EQ(fw(f(candidate(group(6)) + 4)), fw(sum3(kLine3, kToGoal, kForward)));

    // Exactly on the line: not past it.
    set_position(player(5), 350.0f, 0.0f, 100.0f);
    pick.queue({0});
    propose();
    EXPECT_EQ(fw(f(candidate(g) + 4)), fw(sum3(kLine3, kToGoal, kForward)));
    // The passer past the line himself: no offside.
    set_position(player(5), 400.0f, 0.0f, 100.0f);
    set_position(player(1), 360.0f, 0.0f, 0.0f);
    pick.queue({0});
    propose();
    EXPECT_EQ(fw(f(candidate(g) + 4)), fw(sum3(kLine3, kToGoal, kForward)));
}

// Each refusal writes -2000.0 only, on the candidates it concerns.
TEST_F(PassTaskTest, Refusals) {
    const uint32_t g = group(5);
    const uint32_t just_inside = 0x44819999, just_outside = 0x4481999A;
    const float accepted = sum3(kLine3, kToGoal, kForward);
    auto run = [&](auto set, bool lead, bool feet, bool loft, const char* what) {
        reset();
        set();
        const std::vector<uint32_t> l = slot_words(g), ft = slot_words(g + 1), lf = slot_words(g + 3);
        propose();
        auto check = [&](uint32_t slot, const std::vector<uint32_t>& old, bool refused) {
            if (refused) {
                EXPECT_EQ(load32(candidate(slot) + 4), kRefused) << what << " " << slot;
                for (unsigned w : {3u, 4u, 10u}) EXPECT_EQ(load32(candidate(slot) + 4 * w), old[w]) << what << " " << slot;
            } else {
                EXPECT_NE(load32(candidate(slot) + 4), kRefused) << what << " " << slot;
                EXPECT_EQ(load32(candidate(slot) + 16), 5u) << what << " " << slot;
            }
        };
        check(g, l, lead);
        check(g + 1, ft, feet);
        check(g + 3, lf, loft);
        EXPECT_EQ(load32(candidate(g + 2) + 4), load32(candidate(g) + 4)) << what;
        calls.clear();
    };
    run([&] { store32(player(5) + kFlags2, 0x8); }, true, true, true, "left out of the searches");
    run([&] { core.lead_points[5] = {1729.0f, 0.0f, 0.0f}; }, true, false, false, "x beyond 1728");
    run([&] { core.lead_points[5] = {1728.0f, 0.0f, 0.0f}; }, false, false, false, "x at 1728");
    run([&] { core.lead_points[5] = {-1728.5f, 0.0f, 0.0f}; }, true, false, false, "x beyond -1728");
    run([&] { core.lead_points[5] = {0.0f, 0.0f, f32_from_bits(just_inside)}; }, false, false, false, "z at the limit");
    run([&] { core.lead_points[5] = {0.0f, 0.0f, f32_from_bits(just_outside)}; }, true, false, false, "z beyond");
    run([&] { core.lead_points[5] = {0.0f, 0.0f, -f32_from_bits(just_outside)}; }, true, false, false, "z beyond, negative");
    for (uint32_t mode : {5u, 6u}) {
        run([&] { store32(kMatchPhase, 5); store32(kBallMode, mode); }, true, false, false, "phase 5, ball mode 5 or 6");
    }
    for (uint32_t mode : {3u, 4u}) {
        run([&] { store32(kMatchPhase, 5); store32(kBallMode, mode); }, false, false, true, "phase 5, ball mode 3 or 4");
    }
    run([&] { store32(kBallMode, 5); }, false, false, false, "ball mode 5 outside phase 5");
    // The first refusal that holds decides: a left-out mate's targets, or an offside mate's, ask
    // no further test; the others' three each.
    for (int offside = 0; offside < 2; ++offside) {
        reset();
        if (offside) {
            core.rearmost = 300.0f;
            set_position(player(5), 400.0f, 0.0f, 100.0f);
        } else {
            store32(player(5) + kFlags2, 0x8);
            core.lead_points[5] = {1729.0f, 0.0f, 0.0f};
        }
        CallSpy classify(gva::ClassifyXScaled, 4);
        propose();
        EXPECT_EQ(classify.calls().size(), offside ? 12u : 24u) << offside;  // mates 7..10 stand past the line too
        EXPECT_EQ(fw(f(candidate(group(4)) + 4)), fw(accepted));
    }
}

// Phase 5: kinds 16 and 17.
TEST_F(PassTaskTest, SetPieceKinds) {
    store32(kMatchPhase, 5);
    propose();
    EXPECT_EQ(load32(candidate(0) + 12), 16u);
    EXPECT_EQ(load32(candidate(1) + 12), 16u);
    EXPECT_EQ(load32(candidate(2) + 12), 16u);
    EXPECT_EQ(load32(candidate(3) + 12), 17u);
}

// Each term is stored in the score before the next: 1e8 + 5 + 5 as floats one by one.
TEST_F(PassTaskTest, EachTermStoredBeforeTheNext) {
    for (uint16_t pc : kPcs) {
        reset();
        line3 = 1e8f;
        to_goal = 5.0f;
        forward = 5.0f;
        cpu.x87_control = pc;
        propose();
        const float once = 1e8f + 5.0f;
        EXPECT_EQ(fw(f(candidate(0) + 4)), fw(once + 5.0f));
        EXPECT_NE(fw(once + 5.0f), fw(static_cast<float>(1e8 + 10.0)));
        // The forward score is asked with the direction score already stored.
        ASSERT_FALSE(forward_saw_slot0.empty());
        EXPECT_EQ(forward_saw_slot0[0], fw(once));
        calls.clear();
    }
}

// The lofted ball's routes: from the wide end zone to a mate near the goal point at a distance
// above the limit, the goal rating plus the direction score; otherwise the path route inside its
// window; else refused, with kind, flags and player written.
TEST_F(PassTaskTest, LoftedBallRoutes) {
    const uint32_t g = group(5);
    struct Row {
        const char* what;
        float px, pz, mx, mz;
        float near_limit;
        float expected;
        bool rated;
    };
    const Row rows[] = {
        {"goal route", 1200, 800, 1700, 100, 400, kLofted + kToGoal, true},
        {"not in the end zone", 1200, 700, 1700, 100, 400, sum3(kPath, kToGoal, kForward), false},
        {"mate not near the goal point", 1200, 800, 1700, 300, 400, sum3(kPath, kToGoal, kForward), false},
        {"distance not above the limit", 1200, 800, 1700, 100, 900, sum3(kPath, kToGoal, kForward), false},
        {"below the window", 0, 0, 150, 100, 400, -2000.0f, false},
        {"above the window", -1000, 0, 1000, 100, 400, -2000.0f, false},
    };
    for (const Row& r : rows) {
        reset();
        guest_store<float>(0x23233C, r.near_limit);
        set_position(player(1), r.px, 0.0f, r.pz);
        set_position(player(5), r.mx, 0.0f, r.mz);
        store32(candidate(g + 3) + 16, 0xABCD);
        propose();
        EXPECT_EQ(fw(f(candidate(g + 3) + 4)), fw(r.expected)) << r.what;
        EXPECT_EQ(load32(candidate(g + 3) + 12), 14u) << r.what;
        EXPECT_EQ(load32(candidate(g + 3) + 16), 5u) << r.what;
        EXPECT_EQ(load32(candidate(g + 3) + 40), kLoftFlagsValue) << r.what;
        const auto rated = calls.of(gva::RateLoftedBallToGoal);
        ASSERT_EQ(rated.size(), r.rated ? 1u : 0u) << r.what;
        if (r.rated) {
            EXPECT_EQ(rated[0].words, (std::vector<uint32_t>{passer(), side_entry(0, 5), side_record(0)}));
        }
        calls.clear();
    }
}

// The lofted ball is measured with the D and d of the pass to feet, not with its raised target.
TEST_F(PassTaskTest, LoftedBallTakesThePassToFeetsWay) {
    propose();
    // Per mate: lead, feet, lofted.
    ASSERT_EQ(to_goal_seen.size(), 27u);
    for (size_t m = 0; m < 9; ++m) {
        const Seen& feet = to_goal_seen[3 * m + 1];
        const Seen& loft = to_goal_seen[3 * m + 2];
        EXPECT_EQ(fw(loft.d), fw(feet.d)) << m;
        EXPECT_EQ(loft.dy, 0.0f) << m;
        EXPECT_EQ(fw(loft.dx), fw(feet.dx)) << m;
    }
}
}  // namespace
