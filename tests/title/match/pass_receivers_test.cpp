// The pass receiver searches as tables over small layouts of side 0: the passes of the direction
// searches and their order, the ahead fallback, the distance limits and windows, the cone around
// the pass angle, the goalward searches with their raw x and halfway-line tests, the opponent
// counts of the open search, the ties and the dropped candidates.
#include <cmath>

#include "tests/title/match/match_fixture.h"

using namespace player_record;
using namespace match_test;

namespace {
// Lays out a passer and a few mates of side 0, runs the guest's receiver searches and compares the
// index of the chosen record. `reset` restores constants and players, `lay_out` then places a case
// and fills the distance table, and the search reads that guest memory. The tables go from the
// cones and their order through fallbacks and distance limits to the opponent counts. Expected
// results hang on the test constants, so changing a constant means working through the cases
// again.
constexpr float kHalfPi = 1.5707964f;

struct Mate {
    uint32_t index;
    float x, z;
};

class PassReceiversTest : public PlayerQueryTest {
protected:
    void SetUp() override {
        PlayerQueryTest::SetUp();
        fake_exact_roots(calls);
        reset();
    }
    // The constants at their test values, the ends unswapped, every record inactive at the origin.
    void reset() {
        // Clears the swap as well, so a case must set `swapped` after the reset, never before it.
        swapped = 0;
        // The case numbers sit on either side of these limits: 99 and 1001 fall outside the
        // farthest search's window of 100 to 1000, while 800 is still inside the goal search's
        // range.
        for (const auto& [va, v] : {std::pair{0x2313D0u, 50.0f}, {0x232018u, 0.5f}, {0x23205Cu, 1.0f},
                                    {0x232394u, 0.3f}, {0x232054u, 0.8f}, {0x2323E4u, 100.0f}, {0x2323E0u, 1000.0f},
                                    {0x2322DCu, 800.0f}, {0x232080u, 50.0f}, {0x231FB0u, 10.0f}, {0x23226Cu, 0.5f},
                                    {0x231280u, 4.0f}})
            set_k(va, v);
        // `lay_out` only adds players, so without this step the mates of one case would stay
        // active in the next.
        for (uint32_t i = 0; i < kPlayerCount; ++i) {
            set_active(i, 0);
            set_word(i, kFlags2, 0);
            set_position(player(i), 0, 0, 0);
        }
    }
    // The passer (player 0) at (px, 0, pz) looking along `heading`, the mates placed and active,
    // and the distance table from the positions.
    void lay_out(float px, float pz, float heading, const std::vector<Mate>& mates) {
        set_active(0, 1);
        set_position(player(0), px, 0, pz);
        // Heading 0 looks along +z and kHalfPi along +x, so a mate at (500, 0) is straight ahead
        // only for the latter.
        guest_store<float>(player(0) + kHeading, heading);
        // The same angle goes into both fields, so it makes no difference to a case which one a
        // search reads.
        guest_store<float>(player(0) + kMarkC, heading);
        for (const Mate& m : mates) {
            set_active(m.index, 1);
            set_position(player(m.index), m.x, 0, m.z);
        }
        // Fills both directions of each pair from the positions just stored. A player moved after
        // this would keep its old distances, so the placing has to come first.
        for (uint32_t i = 0; i < kPlayerCount; ++i)
            for (uint32_t j = 0; j < kPlayerCount; ++j) {
                const double dx = f(player(i) + kPosX) - f(player(j) + kPosX), dz = f(player(i) + kPosZ) - f(player(j) + kPosZ);
                guest_store<float>(distance_at(i, j), static_cast<float>(std::sqrt(dx * dx + dz * dz)));
            }
    }
    // Turns the null answer into kNoPlayer, because player 0 has a record address of its own and
    // plain 0 would be ambiguous.
    static uint32_t index_of(uint32_t record) { return record == 0 ? kNoPlayer : (record - kPlayers) / kPlayerBytes; }
};

struct Case {
    const char* name;
    uint32_t swapped;
    float heading;
    std::vector<Mate> mates;
    uint32_t expected;  // player index, kNoPlayer for 0
};

TEST_F(PassReceiversTest, BestMateInDirectionPassesAndTheAheadFallback) {
    // In the first case mate 1 is about 209 away but 1.28 rad off the heading, so mate 2 wins at
    // 900 straight ahead: a cone hit beats distance. In the fallback case mate 4 is the nearest at
    // about 135 but stands at x -100, behind the passer, so mate 2 at about 212 is taken. The tie
    // lists player 6 first to show that the index decides, not the order of placing.
    const std::vector<Case> cases = {
        {"a far mate in the heading cone beats a near one ahead outside every cone", 0, kHalfPi,
         {{1, 60, 200}, {2, 900, 0}}, 2},
        {"the wider cone comes before the axis", 0, 0, {{1, 500, 0}, {2, 700 * std::sin(0.7f), 700 * std::cos(0.7f)}}, 2},
        {"the axis cone when both heading cones are empty", 0, 0, {{3, 500, -40}}, 3},
        {"toward the aim point on the goal line", 0, 0, {{3, 400, 400}}, 3},
        {"no cone: the nearest ahead", 0, kHalfPi, {{1, 60, 300}, {2, 70, 200}, {4, -100, 90}}, 2},
        {"level in x counts as ahead", 0, kHalfPi, {{4, 0, 300}}, 4},
        {"behind is not ahead", 0, kHalfPi, {{4, -10, 300}}, kNoPlayer},
        {"ahead toward -1800 after the swap", 1, kHalfPi, {{4, -10, 300}, {5, 10, 200}}, 4},
        {"nearer than the minimum is never taken", 0, kHalfPi, {{1, 30, 0}, {2, 0, 40}}, kNoPlayer},
        {"10000 or more is never taken", 0, kHalfPi, {{1, 10000, 0}, {2, 0, 10000}}, kNoPlayer},
        {"a tie goes to the lower index", 0, kHalfPi, {{6, 400, 0}, {3, 400, 0}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        swapped = c.swapped;
        lay_out(0, 0, c.heading, c.mates);
        EXPECT_EQ(index_of(call_balanced(gva::BestMateInDirection, {player(0)})), c.expected);
    }
}

TEST_F(PassReceiversTest, CandidatesDroppedForSelfInactivityAndTheLeaveOutBit) {
    lay_out(0, 0, kHalfPi, {{1, 300, 0}, {2, 400, 0}, {3, 500, 0}, {12, 200, 0}});
    // Must follow `lay_out`, which makes the listed mates active.
    set_active(1, 0);
    set_word(2, kFlags2, 0x8);
    // All three searches pass over nearer players: 12 at 200 is on the other side, 1 is inactive
    // and 2 carries the leave-out bit.
    EXPECT_EQ(index_of(call_balanced(gva::BestMateInDirection, {player(0)})), 3u);
    EXPECT_EQ(index_of(call_balanced(gva::FarthestMateInDirection, {player(0)})), 3u);
    EXPECT_EQ(index_of(call_balanced(gva::NearestMateInAngleCone, {player(0)})), 3u);
    // The leave-out bit is asked only of active candidates other than the passer.
    unsigned asked = 0;
    // Replaces the fixture's fake with one that gives the flag test's result and counts the
    // questions.
    calls.fake(gva::ObjTestFlags2, 2, [&](const GuestCall& c) {
        ++asked;
        return load32(c.word(0) + kFlags2) & c.word(1);
    });
    call_balanced(gva::NearestMateInAngleCone, {player(0)});
    // Only mates 2 and 3 are asked about: the passer, the inactive mate 1 and player 12 are
    // dropped before the flag is read.
    EXPECT_EQ(asked, 2u);
}

TEST_F(PassReceiversTest, FarthestMateInDirectionKeepsItsWindow) {
    // The second-cone mate is 0.4 rad off the heading. The axis mate is 0.7 rad off the x axis but
    // about 0.87 off the heading, so only the axis cone can find it. The mate at (60, 300) would
    // be taken by the other search's ahead fallback; here it gives no answer.
    const std::vector<Case> cases = {
        {"the farthest in the narrow cone, the window's top included", 0, kHalfPi, {{1, 500, 0}, {2, 1000, 0}}, 2},
        {"beyond the window", 0, kHalfPi, {{1, 500, 0}, {2, 1001, 0}}, 1},
        {"below the window", 0, kHalfPi, {{1, 99, 0}}, kNoPlayer},
        {"the second cone", 0, kHalfPi, {{1, 500 * std::cos(0.4f), 500 * std::sin(0.4f)}}, 1},
        {"the axis cone", 0, 0, {{1, 500 * std::cos(0.7f), 500 * std::sin(0.7f)}}, 1},
        {"no fallback ahead", 0, kHalfPi, {{1, 60, 300}}, kNoPlayer},
        {"a tie goes to the lower index", 0, kHalfPi, {{6, 400, 0}, {3, 400, 0}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        swapped = c.swapped;
        lay_out(0, 0, c.heading, c.mates);
        EXPECT_EQ(index_of(call_balanced(gva::FarthestMateInDirection, {player(0)})), c.expected);
    }
    // With the window from 0, a mate on the passer's spot is still never the answer.
    SetUp();
    // Comes after SetUp, whose reset writes 100 back into this constant. With a lower bound of 0,
    // the distance 0 alone no longer falls below the window.
    set_k(0x2323E4, 0.0f);
    lay_out(0, 0, kHalfPi, {{1, 0, 0}});
    EXPECT_EQ(call_balanced(gva::FarthestMateInDirection, {player(0)}), 0u);
}

TEST_F(PassReceiversTest, NearestMateInAngleConeFallsBackToTheNearest) {
    // In the second case the distances are 900, 100 and 500 with nobody ahead, so the fallback
    // takes mate 2 whatever its direction.
    const std::vector<Case> cases = {
        {"the cone's mate beats a nearer one outside", 0, kHalfPi, {{1, 900, 0}, {2, 0, 100}}, 1},
        {"nobody in the cone: the nearest at all", 0, kHalfPi, {{1, -900, 0}, {2, 0, 100}, {3, 0, -500}}, 2},
        {"everybody at 10000 or more", 0, kHalfPi, {{1, 10000, 0}}, kNoPlayer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        lay_out(0, 0, c.heading, c.mates);
        EXPECT_EQ(index_of(call_balanced(gva::NearestMateInAngleCone, {player(0)})), c.expected);
    }
    // A null passer and the extra record must both give a null answer rather than be searched
    // from.
    for (const GuestVa bad : {GuestVa{0}, kExtra}) {
        EXPECT_EQ(call_balanced(gva::NearestMateInAngleCone, {bad}), 0u);
        EXPECT_EQ(call_balanced(gva::MateNearestGoalInRange, {bad}), 0u);
        EXPECT_EQ(call_balanced(gva::BestOpenMateTowardGoal, {bad}), 0u);
    }
}

TEST_F(PassReceiversTest, MateNearestGoalInRangeByRawX) {
    // With the goal at x 1800, mate 2 at 600 is closer to it than mate 3 at 500 or mate 1 at 300.
    // The second case has one mate for each reason to drop: x below the passer's, 900 beyond the
    // range of 800, and 40 under the minimum of 50.
    const std::vector<Case> cases = {
        {"the nearest to the goal within range", 0, 0, {{1, 300, 0}, {2, 600, 0}, {3, 500, 100}}, 2},
        {"behind in x, out of range or too near are dropped", 0, 0, {{1, -100, 0}, {2, 900, 0}, {3, 40, 0}}, kNoPlayer},
        {"the range's top is included", 0, 0, {{1, 800, 0}}, 1},
        {"a goal-distance tie goes to the lower index", 0, 0, {{6, 400, 30}, {3, 400, -30}}, 3},
        // Attacking -1800, mates nearer that goal stand at smaller x and are dropped; those at
        // larger x stand farther from it.
        {"toward -1800 only larger x is considered", 1, 0, {{1, -600, 0}, {2, 300, 0}}, kNoPlayer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        swapped = c.swapped;
        lay_out(0, 0, c.heading, c.mates);
        EXPECT_EQ(index_of(call_balanced(gva::MateNearestGoalInRange, {player(0)})), c.expected);
    }
}

TEST_F(PassReceiversTest, BestOpenMateTowardGoalCountsTheOpponents) {
    struct OpenCase {
        const char* name;
        std::vector<Mate> mates;
        std::vector<uint32_t> counts;  // by mate, in the order given
        uint32_t expected;
    };
    // A later mate replaces the current one only if it has no more opponents and is also nearer
    // the goal. From (-400, 300) the goal at 1800 is about 2220 away, from (-450, 200) about 2259.
    // The passer stands 500 from the halfway line, so mates at 600 and -501 are farther from it
    // and drop out.
    const std::vector<OpenCase> cases = {
        {"six or more opponents everywhere", {{1, -400, 100}, {2, -300, 0}}, {6, 9}, kNoPlayer},
        {"as many and nearer the goal replaces", {{1, -450, 200}, {2, -400, 300}}, {3, 3}, 2},
        {"more opponents does not replace", {{1, -450, 200}, {2, -400, 300}}, {3, 4}, 1},
        {"fewer but farther does not replace", {{1, -400, 300}, {2, -450, 200}}, {3, 1}, 1},
        {"farther from the halfway line is dropped", {{1, 600, 0}, {2, -501, 0}}, {0, 0}, kNoPlayer},
        {"five is allowed", {{1, -400, 0}}, {5}, 1},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // Enters the radius: with 0.5 here it comes to a tenth of the distance, so a mate 141.4
        // away is checked within about 14.1.
        frame_step = 0.5f;
        lay_out(-500, 0, 0, c.mates);
        std::vector<float> radii;
        calls.fake(gva::CountOpponentsWithin, 3, [&](const GuestCall& g) {
            radii.push_back(f32_from_bits(g.word(2)));
            EXPECT_EQ(g.word(1), g.word(0) + kPosition);
            for (size_t m = 0; m < c.mates.size(); ++m)
                if (player(c.mates[m].index) == g.word(0)) return c.counts[m];
            // A record outside the case gets a count far above the accepted five, so it can't
            // become the answer unnoticed.
            return 99u;
        });
        EXPECT_EQ(index_of(call_balanced(gva::BestOpenMateTowardGoal, {player(0)})), c.expected);
        // A mate dropped before the count leaves no radius, so the list can be empty.
        if (!radii.empty()) {
            // r = 0.5 d / (10 x 0.5), d of the first mate asked.
            const float d = guest_load<float>(distance_at(c.mates[0].index, 0));
            // Computed in double and rounded to float once at the end, because the comparison is
            // exact.
            EXPECT_EQ(radii[0], static_cast<float>(0.5 * (static_cast<double>(d) / 5.0)));
        }
    }
}
}  // namespace
