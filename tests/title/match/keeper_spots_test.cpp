/*
 * Checks where guest routines place a player near a goal and which way they turn him. The spot
 * routines write a target into the record and then call helpers to approach it and to face
 * something; those helpers are faked there, so that only the target and the call order count, and
 * the facing and flank helpers are tested for real further down. Many expected positions are a
 * fixed distance times end_sign, which depends on the side and the period set just before.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/title/match/match_fixture.h"

using namespace player_record;
using namespace match_test;

GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

namespace {
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
}

// angle_bits gets its expected headings from the guest's own angle routine, so the heading tests
// check which point is faced and not the trigonometry.
class KeeperSpots : public KeeperTest {
protected:
    // The ground-plane angle the landed routine gives the offset from the player to (x, y, z).
    static uint32_t angle_bits(GuestVa r, float x, float y, float z) {
        put_vec(kScratch, x - f(r + kPosX), y - f(r + kPosY), z - f(r + kPosZ));
        // The result is narrowed to float because the record holds a 32-bit float and the headings
        // are compared bit for bit.
        return f32_bits(static_cast<float>(call_guest_f(gva::Vec3AngleXZ, {kScratch})));
    }
    // Exact equality is meant: the targets are constants or a constant times a sign, so no
    // rounding is allowed for. The fourth word is expected to be 1.
    void expect_target(GuestVa r, float x, float y, float z, float w, const char* what) {
        EXPECT_EQ(target(r, 0), x) << what;
        EXPECT_EQ(target(r, 1), y) << what;
        EXPECT_EQ(target(r, 2), z) << what;
        EXPECT_EQ(target(r, 3), w) << what;
    }
    // The calls made to the given routines, in order.
    std::vector<GuestVa> order_of(std::initializer_list<GuestVa> of) const {
        // Calls to other routines are dropped and repeats are kept, so an extra call to a listed
        // routine fails the comparison.
        std::vector<GuestVa> v;
        for (GuestVa va : calls.order())
            for (GuestVa o : of)
                if (va == o) v.push_back(va);
        return v;
    }
};

TEST_F(KeeperSpots, EndSignBySideAndPeriod) {
    struct Case {
        uint32_t period, side;
        // Side 0 has the sign -1 in even periods and +1 in odd ones, and side 1 the opposite: the
        // sides change ends each period.
        float sign;
    } cases[] = {{0, 0, -1.0f}, {0, 1, 1.0f}, {2, 0, -1.0f}, {1, 0, 1.0f}, {1, 1, -1.0f}, {3, 1, -1.0f}};
    for (const Case& c : cases) {
        set_period(c.period);
        // The expected target below uses the sign, so the fixture's own rule is checked first, and
        // a mismatch ends the test.
        ASSERT_EQ(end_sign(c.side), c.sign);
        // Each side has eleven records, 0 to 10 and 11 to 21, so 11 * side + n is a player of that
        // side.
        const GuestVa r = player(11 * c.side + 2);
        // Seeded with values that differ from the expected ones, so the zeros and the 1 must
        // really have been written.
        set_target(r, 5.0f, 5.0f, 5.0f, 0.0f);
        call_guest_v(gva::SetGoalLineTarget, {r});
        expect_target(r, 1770.0f * c.sign, 0.0f, 0.0f, 1.0f, "goal-line target");
    }
}

TEST_F(KeeperSpots, GoalMouthSpotOnTheBallsSide) {
    calls.fake(gva::ApproachTarget, 1);
    calls.fake(gva::FaceFarGoal, 1);
    struct Case {
        uint32_t period, side;
        // A ball at z 0 counts as the positive side, and NaN falls to the negative one, as
        // expected of a "0 or more" test.
        float ball_z, z;
    } cases[] = {{0, 0, -1.0f, -30.0f}, {0, 0, 0.0f, 30.0f}, {0, 1, kNaN, -30.0f}, {3, 1, 400.0f, 30.0f}};
    for (const Case& c : cases) {
        calls.clear();
        set_period(c.period);
        set_ball(900.0f, 40.0f, c.ball_z);
        const GuestVa r = player(11 * c.side + 4);
        call_guest_v(gva::TakeGoalMouthSpot, {r});
        expect_target(r, 1710.0f * end_sign(c.side), 0.0f, c.z, 1.0f, "goal-mouth spot");
        EXPECT_EQ(order_of({gva::ApproachTarget, gva::FaceFarGoal}),
                  (std::vector<GuestVa>{gva::ApproachTarget, gva::FaceFarGoal}));
        EXPECT_EQ(calls.of(gva::ApproachTarget)[0].words, (std::vector<uint32_t>{r}));
    }
}

TEST_F(KeeperSpots, GoalLineSpotsAbsoluteInTheShootout) {
    calls.fake(gva::ApproachTarget, 1);
    calls.fake(gva::FaceBallOrOwner, 1);
    calls.fake(gva::SetFlankFlagsFromMate, 1);
    // In period 4 both sides get a positive x, whatever their end sign. The attacking side stands
    // at z 324, with player 10 at x 1746 instead of 1800, and the other side gets the plain 1770
    // spot. In the other periods the attacking side plays no part.
    struct Case {
        uint32_t period, attacking, index;
        float x, z;
    } cases[] = {
        {4, 0, 10, 1746.0f, 324.0f}, {4, 0, 3, 1800.0f, 324.0f}, {4, 0, 15, 1770.0f, 0.0f},
        {4, 1, 21, 1800.0f, 324.0f}, {4, 1, 10, 1770.0f, 0.0f},
        {0, 0, 3, -1770.0f, 0.0f},   {0, 0, 15, 1770.0f, 0.0f},  {1, 0, 15, -1770.0f, 0.0f},
    };
    for (const Case& c : cases) {
        calls.clear();
        set_period(c.period);
        set_attacking_side(c.attacking);
        const GuestVa r = player(c.index);
        call_guest_v(gva::TakeGoalLineSpot, {r});
        expect_target(r, c.x, 0.0f, c.z, 1.0f, "goal-line spot");
        EXPECT_EQ(order_of({gva::ApproachTarget, gva::FaceBallOrOwner, gva::SetFlankFlagsFromMate}),
                  (std::vector<GuestVa>{gva::ApproachTarget, gva::FaceBallOrOwner, gva::SetFlankFlagsFromMate}))
            << "player " << c.index;
    }
}

TEST_F(KeeperSpots, FlankFlagsFromTheMatesAngle) {
    // kOther stands for unrelated flags, which the routine must preserve.
    constexpr uint32_t kA = 0x40000, kB = 0x20000, kOther = 0x1;
    struct Case {
        uint32_t side;  // period 0: side 0 has E = -1, side 1 E = +1
        float angle;
        uint32_t bit;
    } cases[] = {
        {1, -0.5f, kA}, {1, 0.5f, kB},  {1, 0.0f, kB}, {1, kNaN, kB},
        {0, -0.5f, kB}, {0, 0.5f, kA},  {0, kNaN, kA},
        {1, 4.0f, kA},  // wrapped to 4 - 2 pi, negative
        {0, -4.0f, kA}, // wrapped to 2 pi - 4, positive
    };
    for (const Case& c : cases) {
        const GuestVa r = player(11 * c.side + 5);
        mate = player(11 * c.side + 7);
        // The flags are reset on each pass because the routine only adds bits, and those of the
        // pass before would remain.
        store32(r + kFlags2, kOther);
        guest_store<float>(mate + kMarkD, c.angle);
        call_guest(gva::SetFlankFlagsFromMate, {r});
        EXPECT_EQ(load32(r + kFlags2), kOther | c.bit) << "side " << c.side << " angle " << c.angle;
        // Bits are only set: a second call with the other sign leaves both.
        guest_store<float>(mate + kMarkD, -c.angle);
        call_guest(gva::SetFlankFlagsFromMate, {r});
        // Zero and NaN are left out because negating them does not move them to the other side of
        // the sign test, so no second bit would appear.
        if (!std::isnan(c.angle) && c.angle != 0.0f) {
            EXPECT_EQ(load32(r + kFlags2), kOther | kA | kB);
        }
    }
}

TEST_F(KeeperSpots, FlankFlagsNeedAMateWithAnAngle) {
    const GuestVa r = player(3);
    mate = 0;
    call_guest(gva::SetFlankFlagsFromMate, {r});
    mate = player(2);
    store32(mate + kMarkD, kNoAngleBits);
    call_guest(gva::SetFlankFlagsFromMate, {r});
    // One check covers both calls, because a bit set by the first would still be there.
    EXPECT_EQ(load32(r + kFlags2), 0u);
    EXPECT_EQ(calls.of(gva::FirstControlledSidePlayer)[0].words, (std::vector<uint32_t>{0}));
}

TEST_F(KeeperSpots, FaceBallOrOwnerOnlyFromFartherOut) {
    struct Case {
        float player_x, ball_x;
        uint32_t owner, situation;
        bool turns;
    } cases[] = {
        {1500.0f, 1000.0f, kNoPlayer, 3, true},
        {-1500.0f, 1000.0f, kNoPlayer, 3, true},
        {800.0f, 1000.0f, kNoPlayer, 3, false},
        {1000.0f, -1000.0f, kNoPlayer, 3, false},  // as far out: left alone
        {800.0f, 1000.0f, kNoPlayer, 5, true},     // situation 5: any player
        {1500.0f, kNaN, kNoPlayer, 3, false},      // unordered: left alone
        {1500.0f, 0.0f, 14, 3, false},             // the owner at 1600 decides, not the ball
        {1700.0f, 0.0f, 14, 3, true},
    };
    set_position(player(14), 1600.0f, 0.0f, 300.0f);
    for (const Case& c : cases) {
        const GuestVa r = player(3);
        set_position(r, c.player_x, 0.0f, 100.0f);
        // A marker heading: if it is still 9.0 afterwards, the routine did not turn the player.
        guest_store<float>(r + kHeading, 9.0f);
        set_ball(c.ball_x, 50.0f, -200.0f);
        set_slot(0, c.owner);
        store32(kMatchSituation, c.situation);
        call_guest_v(gva::FaceBallOrOwner, {r});
        // The ball state and a player's position both start with x, y and z, so one address serves
        // for either focus.
        const GuestVa focus = c.owner == kNoPlayer ? kBallState : player(c.owner) + kPosition;
        const uint32_t want = c.turns ? angle_bits(r, f(focus), f(focus + 4), f(focus + 8)) : f32_bits(9.0f);
        EXPECT_EQ(load32(r + kHeading), want) << c.player_x << " against " << c.ball_x;
    }
}

TEST_F(KeeperSpots, FaceFarGoal) {
    for (uint32_t period : {0u, 1u}) {
        set_period(period);
        for (uint32_t index : {3u, 15u}) {
            const GuestVa r = player(index);
            set_position(r, 1200.0f, 0.0f, -300.0f);
            call_guest_v(gva::FaceFarGoal, {r});
            // The far goal lies at the opposite sign. In period 0 player 3 has end sign -1 and
            // faces x 1800, an offset of 600 in x and 300 in z from where he stands.
            EXPECT_EQ(load32(r + kHeading), angle_bits(r, -1800.0f * end_sign(index / 11), 0.0f, 0.0f))
                << "period " << period << " player " << index;
        }
    }
}
