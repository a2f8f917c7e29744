// The resolution of two overlapping bodies: situation 2, the attacking side's player taken as the
// second, the barge-off with its draws, the turn toward the ball, and the push apart with its
// weights, cuts and blocking states.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/match/contacts/contacts_names.h"

namespace {
using namespace match_test;
using namespace player_record;

// Word that a successful barge-off leaves at 2. Its address lies 0x58 bytes into the 624-byte
// match block that starts at 0x33EDE0.
constexpr GuestVa kPhaseWord = 0x33EE38;

// Runs the guest routine ResolveBodyContact on pairs of player records and compares the resulting
// positions with a host-side model of the push. SetUp puts every body at the same position but
// gives each its own kVecA point, because the push takes direction and distance from kVecA and
// applies the move to kPosX and kPosZ. The recorded draws, state changes and calls show which
// branch ran.
class BodyContactTest : public ContactTest {
protected:
    void SetUp() override {
        ContactTest::SetUp();
        for (uint32_t i : {2u, 3u, 14u}) store32(player(i) + kActive, 1);
        // The y values of kVecA differ on purpose: the push uses only x and z, so from player 2 to
        // player 14 the offset is (12, 5) and the distance 13.
        put_vec(player(2) + kVecA, 0.0f, 1.0f, 0.0f);
        put_vec(player(14) + kVecA, 12.0f, 3.0f, 5.0f);
        put_vec(player(3) + kVecA, -6.0f, 0.0f, 8.0f);
        put_vec(kExtra + kVecA, 3.0f, 0.0f, -4.0f);
        // One shared start lets expect_moved use the constants 100, 7 and -50. A test that
        // resolves more than once must put the bodies back before it calls expect_moved again.
        for (GuestVa r : {player(2), player(3), player(14), kExtra}) set_position(r, 100.0f, 7.0f, -50.0f);
        // Any resolution in situation 2 ends at once, so the other tests need a different value
        // here.
        store32(kMatchSituation, 3);
        store32(kAttackingSideWord, 1);
    }
    static uint32_t resolve(GuestVa a, GuestVa b) { return call_balanced(gva::ResolveBodyContact, {a, b}); }
    static std::array<float, 3> pos(GuestVa r) { return {f(r + kPosX), f(r + kPosY), f(r + kPosZ)}; }
    static void own(uint32_t index) { set_slot(0, index); }

    // The push as the steps round it (double precision control, the float locals stored).
    struct Push {
        // Kept as doubles because the products are rounded to float only after being added to the
        // position. Rounding them earlier could change the last bit, and the positions are
        // compared for exact equality.
        double dax, daz, dbx, dbz;  // the exact products of the float direction and factor
    };
    // Models the push for a as first body and b as second, with wa and wb as their shares. The
    // direction runs from a to b and the factor is t = (30 - distance) / distance, so t is zero at
    // 30 and negative beyond it. For distance 13 and equal halves, t is 17/13 or about 1.308, each
    // share is about 0.654, and the x move is 12/13 of that, about 0.604.
    static Push reference(GuestVa a, GuestVa b, float wa, float wb, float cut, float cut_to) {
        const float x = f(b + kVecA) - f(a + kVecA), z = f(b + kVecA + 8) - f(a + kVecA + 8);
        const float len2 = static_cast<float>(static_cast<double>(z) * z + static_cast<double>(x) * x);
        float len, vx, vz;
        // Nearly coincident points have no usable direction, so +x and a length of 1 stand in,
        // which also avoids dividing by a tiny length.
        if (len2 < 0.01f) {
            len = 1.0f, vx = 1.0f, vz = 0.0f;
        } else {
            len = std::sqrt(len2);
            const double s = 1.0 / len;
            vx = static_cast<float>(x * s);
            vz = static_cast<float>(z * s);
        }
        float t = static_cast<float>((30.0 - len) / len);
        // The replacement may exceed the threshold: with 2.5 and 3.75, a factor of 2.4 stays 2.4
        // but 2.6 becomes 3.75. Only large factors are cut.
        if (t > cut) t = cut_to;
        const float ka = t * wa, kb = t * wb;
        return {static_cast<double>(vx) * ka, static_cast<double>(vz) * ka, static_cast<double>(vx) * kb,
                static_cast<double>(vz) * kb};
    }
    // The first body moves against the direction (minus is true) and the second along it, which
    // separates them when t is positive. The height must stay 7.
    static void expect_moved(GuestVa r, double dx, double dz, bool minus) {
        const float x = minus ? static_cast<float>(100.0 - dx) : static_cast<float>(100.0 + dx);
        const float z = minus ? static_cast<float>(-50.0 - dz) : static_cast<float>(-50.0 + dz);
        EXPECT_EQ(pos(r), (std::array<float, 3>{x, 7.0f, z}));
    }
};

TEST_F(BodyContactTest, Situation2AnswersZeroAndChangesNothing) {
    store32(kMatchSituation, 2);
    own(14);
    // An owner with flag 256 would reach the first barge-off draw in another situation, so the
    // empty draw list below shows that situation 2 is tested before it.
    store32(player(14) + kFlags, 256);
    EXPECT_EQ(resolve(player(2), player(14)), 0u);
    EXPECT_EQ(pos(player(2)), (std::array<float, 3>{100.0f, 7.0f, -50.0f}));
    EXPECT_EQ(pos(player(14)), (std::array<float, 3>{100.0f, 7.0f, -50.0f}));
    EXPECT_TRUE(random.bounds.empty());
}

TEST_F(BodyContactTest, PushMovesEachByHalfOrOnlyTheFirstWhenTheSecondHasTheBall) {
    // Nobody owns the ball: each moves by half, t cut to 3.75 above 2.5 (|d| = 13, t = 17/13).
    EXPECT_EQ(resolve(player(2), player(14)), 1u);
    Push r = reference(player(2), player(14), 0.5f, 0.5f, 2.5f, 3.75f);
    expect_moved(player(2), r.dax, r.daz, true);
    expect_moved(player(14), r.dbx, r.dbz, false);
    // The attacking side's player owns the ball: whichever order, only the other moves.
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        for (GuestVa q : {player(2), player(14)}) set_position(q, 100.0f, 7.0f, -50.0f);
        own(14);
        EXPECT_EQ(swapped ? resolve(player(14), player(2)) : resolve(player(2), player(14)), 1u);
        // The model keeps player 2 as first for both call orders, since the attacking side's owner
        // is taken as second. The whole factor goes to player 2, and 17/13 stays below this case's
        // cut of 2.
        r = reference(player(2), player(14), 1.0f, 0.0f, 2.0f, 2.0f);
        expect_moved(player(2), r.dax, r.daz, true);
        EXPECT_EQ(pos(player(14)), (std::array<float, 3>{100.0f, 7.0f, -50.0f}));
    }
    // The extra player (side -1) against an attacking-side owner becomes the first.
    set_position(player(14), 100.0f, 7.0f, -50.0f);
    EXPECT_EQ(resolve(player(14), kExtra), 1u);
    r = reference(kExtra, player(14), 1.0f, 0.0f, 2.0f, 2.0f);
    expect_moved(kExtra, r.dax, r.daz, true);
    EXPECT_EQ(pos(player(14)), (std::array<float, 3>{100.0f, 7.0f, -50.0f}));
    // Team-mates keep their order: with player 3 owning, the first (14) moves.
    store32(player(3) + kSide, 1);
    own(3);
    set_position(player(3), 100.0f, 7.0f, -50.0f);
    set_position(player(14), 100.0f, 7.0f, -50.0f);
    EXPECT_EQ(resolve(player(14), player(3)), 1u);
    r = reference(player(14), player(3), 1.0f, 0.0f, 2.0f, 2.0f);
    expect_moved(player(14), r.dax, r.daz, true);
    EXPECT_EQ(pos(player(3)), (std::array<float, 3>{100.0f, 7.0f, -50.0f}));
}

TEST_F(BodyContactTest, CoincidentPointsPushAlongXAndFarPointsDrawTogether) {
    put_vec(player(14) + kVecA, 0.05f, 9.0f, 0.05f);  // squared ground distance below 0.01
    resolve(player(2), player(14));
    expect_moved(player(2), 1.875f, 0.0f, true);       // t = 29 cut to 3.75, half of it
    expect_moved(player(14), 1.875f, 0.0f, false);
    for (GuestVa q : {player(2), player(14)}) set_position(q, 100.0f, 7.0f, -50.0f);
    put_vec(player(14) + kVecA, 60.0f, 0.0f, 80.0f);    // 100 apart: t = -0.7, no lower cut
    resolve(player(2), player(14));
    // With t = -0.7 each share is -0.35 and the direction is (0.6, 0.8), so player 2 goes to about
    // x 100.21 and player 14 to about 99.79.
    const Push r = reference(player(2), player(14), 0.5f, 0.5f, 2.5f, 3.75f);
    expect_moved(player(2), r.dax, r.daz, true);
    expect_moved(player(14), r.dbx, r.dbz, false);
    EXPECT_GT(f(player(2) + kPosX), 100.0f);
    EXPECT_LT(f(player(14) + kPosX), 100.0f);
}

TEST_F(BodyContactTest, AnyBlockingStateCancelsThePushInTheirOrderStoppingAtTheFirst) {
    // The order of the rows is the order in which the routine must test the flags, so moving a row
    // breaks the test.
    const struct {
        bool on_a;
        uint32_t mask;
    } blocks[12] = {{false, 0x200000}, {false, 128},     {false, 0x2000000}, {true, 0x2000000},
                    {false, 0x800000}, {true, 0x800000}, {false, 2},         {true, 2},
                    {false, 0x1000000}, {true, 0x1000000}, {false, 0x20000}, {true, 0x20000}};
    for (uint32_t k = 0; k < 12; ++k) {
        SCOPED_TRACE(k);
        // Only one body carries one mask, so the k earlier tests fail and the one at index k
        // succeeds, giving k + 1 calls.
        store32(player(2) + kFlags, blocks[k].on_a ? blocks[k].mask : 0);
        store32(player(14) + kFlags, blocks[k].on_a ? 0 : blocks[k].mask);
        CallSpy tests(gva::ObjTestFlags, 2);
        EXPECT_EQ(resolve(player(2), player(14)), 1u);
        EXPECT_EQ(pos(player(2)), (std::array<float, 3>{100.0f, 7.0f, -50.0f}));
        EXPECT_EQ(pos(player(14)), (std::array<float, 3>{100.0f, 7.0f, -50.0f}));
        ASSERT_EQ(tests.calls().size(), k + 1);
        for (uint32_t i = 0; i <= k; ++i) {
            EXPECT_EQ(tests.calls()[i].word(0), blocks[i].on_a ? player(2) : player(14));
            EXPECT_EQ(tests.calls()[i].word(1), blocks[i].mask);
        }
    }
    // Flags outside the list (1 and 0x40000000 without the ball) leave the push.
    store32(player(2) + kFlags, 1);
    store32(player(14) + kFlags, 0x40000000);
    resolve(player(2), player(14));
    EXPECT_NE(f(player(2) + kPosX), 100.0f);
}

TEST_F(BodyContactTest, BargeOffWithItsDrawsAndEveryConditionThatStopsIt) {
    // Restores the conditions for a barge-off before each case and empties the logs, which
    // otherwise accumulate across cases.
    auto ready = [&] {
        own(14);
        store32(player(14) + kFlags, 256);
        store32(player(2) + kActive, 1);
        set_slot(kTickSlot, 26);
        put_vec(player(14) + kStep, 0.0f, 0.0f, -0.5f);
        set_slot(3, 14);
        set_slot(4, 2);
        random.bounds.clear();
        states.clear();
    };
    // The values straddle the second draw's limit: 39 selects state 272 and 40 selects 271. The
    // first draw of 4 is the highest that passes, as the row with 5 below shows.
    for (uint32_t second : {39u, 40u}) {
        ready();
        store32(player(14) + kHandOver, 1);
        store32(player(14) + kPlanState, 5);
        random.queue({4, second});
        EXPECT_EQ(resolve(player(2), player(14)), 1u);
        EXPECT_EQ(random.bounds, (std::vector<uint32_t>{100, 100}));
        EXPECT_EQ(states, (std::vector<StateCall>{{player(14), second < 40 ? 272u : 271u, 0, 0, 1}}));
        EXPECT_EQ(load32(kPhaseWord), 2u);
        EXPECT_EQ(slot(0), kNoPlayer);
        EXPECT_EQ(load32(player(14) + kHandOver), 0u);
        EXPECT_EQ(load32(player(14) + kPlanState), 0u);
        EXPECT_EQ(load32(player(14) + kFrameCount700), 15u);
        EXPECT_EQ(load32(player(2) + kFrameCount700), 5u);
        EXPECT_EQ(slot(3), kNoPlayer);
        EXPECT_EQ(slot(4), kNoPlayer);
        EXPECT_EQ(pos(player(2)), (std::array<float, 3>{100.0f, 7.0f, -50.0f}));
    }
    // The draws column is both the queued input and the expected number of draws. The update count
    // and the standing-still test come after the first draw, so those rows use one; the rows with
    // none are stopped before any draw.
    const struct {
        const char* what;
        std::function<void()> change;
        std::vector<uint32_t> draws;
    } stops[] = {
        {"first draw 5", [] {}, {5}},
        {"25 updates", [] { set_slot(kTickSlot, 25); }, {0}},
        {"standing still", [&] { put_vec(player(14) + kStep, 0.0f, 0.0f, 0.0f); }, {0}},
        {"no flag 256", [&] { store32(player(14) + kFlags, 0); }, {}},
        {"timed flag", [&] { store32(player(14) + kFlags, 256 | 0x40000000); store32(player(2) + kFlags2, 8); }, {}},
        {"inactive first", [&] { store32(player(2) + kActive, 0); }, {}},
        {"no ball", [] { set_slot(0, kNoPlayer); }, {}},
    };
    for (const auto& s : stops) {
        SCOPED_TRACE(s.what);
        ready();
        s.change();
        for (uint32_t d : s.draws) random.queue({d});
        EXPECT_EQ(resolve(player(2), player(14)), 1u);
        EXPECT_EQ(random.bounds.size(), s.draws.size());
        EXPECT_TRUE(states.empty());
        // A barge-off empties slot 3, so finding 14 still there confirms that none took place.
        EXPECT_EQ(slot(3), 14u);
    }
}

TEST_F(BodyContactTest, ACarrierWithTheTimedFlagTurnsTheFirstTowardTheBallWithoutAPush) {
    own(14);
    // Without flag 256 the owner cannot be barged off, which leaves the turn toward the ball as
    // the outcome.
    store32(player(14) + kFlags, 0x40000000);
    EXPECT_EQ(resolve(player(2), player(14)), 1u);
    ASSERT_EQ(calls.count(gva::PickMoveTowardBallVec5), 1u);
    EXPECT_EQ(calls.of(gva::PickMoveTowardBallVec5)[0].word(0), player(2));
    EXPECT_EQ(pos(player(2)), (std::array<float, 3>{100.0f, 7.0f, -50.0f}));
    // A busy first player is pushed instead.
    store32(player(2) + kFlags2, 8);
    calls.clear();
    resolve(player(2), player(14));
    EXPECT_EQ(calls.count(gva::PickMoveTowardBallVec5), 0u);
    EXPECT_NE(f(player(2) + kPosX), 100.0f);
}
}  // namespace
