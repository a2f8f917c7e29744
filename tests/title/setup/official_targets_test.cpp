// Where the official goes, and its two gestures.
#include <cmath>
#include <limits>
#include <vector>

#include "tests/title/setup/setup_fixture.h"
#include "title/match/match_names.h"
#include "title/match/players/players_names.h"
#include "title/setup/official_names.h"
#include "title/text/match_helpers_names.h"

// Runs the guest routines that pick the official's target point, then its two gesture routines,
// and checks what they leave behind. A test writes ball, player and official fields into guest
// memory or sets scripted values such as the owner or phase, calls a routine on kExtraPlayer, and
// reads back the target or the call log. The base fixture plants a known position and a
// recognisable old target, so an untouched target can be told from a rewritten one. Several tests
// make more than one call on the same state, so target, flags and log carry over unless the test
// resets them.
GUEST_EXTERN(GetFlowWordE, 0x0E9CA7)
GUEST_EXTERN(GetRestartCountedPlayer, 0x0E9E66)
GUEST_EXTERN(SetCameraShotDelay, 0x0A1DB6)
GUEST_EXTERN(SetPendingCameraShot, 0x0A1DC3)
GUEST_EXTERN(ResetPlayerMarks, 0x0F0277)
GUEST_EXTERN(PlayRestartStateCues, 0x13984A)

namespace {
using namespace official;
using setup_test::kPlayerRecords;

// Ordered comparisons with NaN are false, so a NaN input shows which way a routine goes when its
// test does not hold.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class OfficialTargets : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        use_official();
        put(kExtraPlayer + kPosition, 0, 0, 0);
        // Three different non-zero values, so that a write to any one component shows up in the
        // comparison.
        put(kExtraPlayer + kTarget, 11.0f, 12.0f, 13.0f);
    }
    static void put(GuestVa va, float x, float y, float z) {
        guest_store<float>(va, x);
        guest_store<float>(va + 4, y);
        guest_store<float>(va + 8, z);
    }
    // The vectors are compared exactly: 0 and -0 match, but a NaN component equals nothing, so NaN
    // results have to be checked with isnan.
    static std::vector<float> target() {
        return {guest_load<float>(kExtraPlayer + kTarget), guest_load<float>(kExtraPlayer + kTarget + 4),
                guest_load<float>(kExtraPlayer + kTarget + 8)};
    }
    using V = std::vector<float>;
};

TEST_F(OfficialTargets, BallHalfTakesXFromTheBallAndZFromTheOfficial) {
    // Both signs come from strict greater-than-zero tests. Ball x 10 gives 1560, while 0 and NaN
    // give -1560; own z 5 gives 360, while 0 and NaN give -360.
    const struct {
        float ball_x, own_z, x, z;
    } cases[] = {
        {10, 5, 1560, 360}, {-10, 5, -1560, 360}, {0, -5, -1560, -360}, {kNaN, 0, -1560, -360}, {1, kNaN, 1560, -360},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ball_x << " " << c.own_z);
        guest_store<float>(kBall, c.ball_x);
        guest_store<float>(kExtraPlayer + kPosZ, c.own_z);
        call_guest_v(gva::SetTargetByBallHalf, {kExtraPlayer});
        EXPECT_EQ(target(), (V{c.x, 0, c.z}));
    }
}

TEST_F(OfficialTargets, BesideTheBallWordPlayerOnlyForAPlayer) {
    // -1 and an index without a player record leave the old target.
    for (const uint32_t word : {0xFFFFFFFFu, 30u}) {
        store32(kBallWord130, word);
        log.clear();
        call_guest_v(gva::SetTargetBesideBallWordPlayer, {kExtraPlayer});
        EXPECT_EQ(target(), (V{11, 12, 13})) << word;
        // -1 is turned away before any lookup, while 30 goes to GetPlayer once and is dropped
        // because of its result.
        EXPECT_EQ(log.count(gva::GetPlayer), word == 30 ? 1u : 0u);
    }
    // The point lies 40 from the player on the side of z 0: 50 - 40 = 10 and -50 + 40 = -10.
    // Exactly 0 is not positive, so it takes the plus side and gives 40.
    const struct {
        float z, want_z;
    } cases[] = {{50, 10}, {-50, -10}, {0, 40}, {kNaN, kNaN}};
    for (const auto& c : cases) {
        // The player's height of 7 must not carry over; the target's y is expected to be 0.
        put(player(3) + kPosition, 100, 7, c.z);
        store32(kBallWord130, 3);
        call_guest_v(gva::SetTargetBesideBallWordPlayer, {kExtraPlayer});
        const V t = target();
        EXPECT_EQ(t[0], 100.0f);
        EXPECT_EQ(t[1], 0.0f);
        if (std::isnan(c.z))
            EXPECT_TRUE(std::isnan(t[2]));
        else
            EXPECT_EQ(t[2], c.want_z) << c.z;
    }
}

TEST_F(OfficialTargets, BesideTheFlowPositionAlways) {
    // The side offset here is the middle limit's constant, 300.
    put(scripted.flow_pos, 200, 7, 20);
    // Positive z subtracts the offset, 20 - 300 = -280, and negative z adds it, -20 + 300 = 280,
    // so here the point lands across z 0 from the flow position.
    call_guest_v(gva::SetTargetBesideFlowPos, {kExtraPlayer});
    EXPECT_EQ(target(), (V{200, 0, -280}));
    put(scripted.flow_pos, -200, 7, -20);
    call_guest_v(gva::SetTargetBesideFlowPos, {kExtraPlayer});
    EXPECT_EQ(target(), (V{-200, 0, 280}));
}

TEST_F(OfficialTargets, GoalLinePointsByTheBallWord) {
    // Words 0 and 1 take the negative x end, 2 and 3 the positive one; in each pair the even word
    // gives z -180 and the odd one 180. 0xFFFFFFFF ends at the same point as 3, so this
    // out-of-range word still yields a target.
    const struct {
        uint32_t word;
        V want;
    } cases[] = {{0, {-1800, 0, -180}}, {1, {-1800, 0, 180}}, {2, {1800, 0, -180}}, {3, {1800, 0, 180}},
                 {0xFFFFFFFF, {1800, 0, 180}}};
    for (const auto& c : cases) {
        store32(kBallWord138, c.word);
        call_guest_v(gva::SetTargetGoalLine, {kExtraPlayer});
        EXPECT_EQ(target(), c.want) << c.word;
    }
    call_guest_v(gva::SetTargetFixedPoint, {kExtraPlayer});
    EXPECT_EQ(target(), (V{0, 0, -210}));
    EXPECT_EQ(guest_load<float>(kExtraPlayer + kTarget + 12), 1.0f);
}

TEST_F(OfficialTargets, LevelWithTheBallOrStoppedWithoutAnOwner) {
    put(kExtraPlayer + kPosition, 33, 2, -44);
    store32(kExtraPlayer + kMoveKind, kFar);
    guest_store<float>(kExtraPlayer + kMoveHeading, 1.0f);
    // Without an owner the routine copies the official's own position into the target and stops
    // it, so the far kind and the heading of 1.0 stored above must both be gone afterwards.
    scripted.owner = 0;
    call_guest_v(gva::SetTargetLevelWithBall, {kExtraPlayer});
    EXPECT_EQ(target(), (V{33, 2, -44}));
    EXPECT_EQ(log.count(gva::ResetPlayerMarks), 1u);
    EXPECT_EQ(load32(kExtraPlayer + kMoveKind), kAtRest);
    EXPECT_EQ(load32(kExtraPlayer + kMoveHeading), kNoMarkBits);

    // With an owner, x is 180 on the ball's side, y is 0 and the official's own z of -44 is kept.
    // Ball x 0 counts as the negative side.
    scripted.owner = player(4);
    const struct {
        float ball_x, x;
    } cases[] = {{-5, -180}, {0, -180}, {5, 180}};
    for (const auto& c : cases) {
        guest_store<float>(kBall, c.ball_x);
        call_guest_v(gva::SetTargetLevelWithBall, {kExtraPlayer});
        EXPECT_EQ(target(), (V{c.x, 0, -44})) << c.ball_x;
    }
    // The log has not been cleared since the ownerless call, so a count still at 1 shows that the
    // three calls with an owner reset nothing.
    EXPECT_EQ(log.count(gva::ResetPlayerMarks), 1u);
}

class OfficialFollowPlay : public OfficialTargets {};

TEST_F(OfficialFollowPlay, FocusIsVector6TheOwnerOrTheBall) {
    put(kBall, -100, 0, 0);
    put(kBallVec6, 100, 0, 0);
    put(player(2) + kPosition, 0, 0, -100);
    put(kExtraPlayer + kPosition, -500, 0, 0);  // left of every focus, middle band
    // 450 times the sine and cosine of -5 pi / 8 is about -415.7 and -172.2, so the first row
    // expects x 100 - 415.7 = -315.7 and z -172.2. The previous phase stays 0 because 8 would hold
    // the official where it is.
    const struct {
        uint32_t phase, prev;
        GuestVa owner, slot3;
        float fx, fz;
    } cases[] = {
        {5, 0, player(2), player(1), 100, 0},  // restart with a slot-3 player: vector 6
        {5, 0, player(2), 0, 0, -100},         // no slot-3 player: the owner
        {0, 0, player(2), player(1), 0, -100}, // not a restart: the owner
        {0, 0, 0, player(1), -100, 0},         // no owner: the ball
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.phase << " " << c.owner << " " << c.slot3);
        scripted.phase = c.phase;
        scripted.prev_phase = c.prev;
        scripted.owner = c.owner;
        scripted.slot3 = c.slot3;
        call_guest_v(gva::SetTargetFollowPlay, {kExtraPlayer});
        const V t = target();
        // Left of the focus in the middle band: -5 pi / 8.
        EXPECT_NEAR(t[0], c.fx + 450 * std::sin(-5 * M_PI / 8), 0.5);
        EXPECT_NEAR(t[2], c.fz + 450 * std::cos(-5 * M_PI / 8), 0.5);
    }
}

TEST_F(OfficialFollowPlay, StaysAfterPhaseEightAndWithinTheIdleLimit) {
    put(kExtraPlayer + kPosition, 7, 1, 9);
    put(kBall, 300, 0, 0);
    scripted.phase = 5;
    scripted.prev_phase = 8;
    // The ball is 293 away in x, far beyond the idle limit, so only the previous phase of 8 can
    // explain a target equal to the official's own position.
    call_guest_v(gva::SetTargetFollowPlay, {kExtraPlayer});
    EXPECT_EQ(target(), (V{7, 1, 9}));

    scripted.prev_phase = 0;
    // The call above already left (7, 1, 9) in the target. Without planting the old value again, a
    // routine that wrote nothing would pass the next check.
    put(kExtraPlayer + kTarget, 11, 12, 13);
    // The ball is 3 off in x, 1 in y and 2 in z, which is under 5 whether or not height counts.
    put(kBall, 10, 0, 11);  // 2 from the official, within the idle limit 5
    call_guest_v(gva::SetTargetFollowPlay, {kExtraPlayer});
    EXPECT_EQ(target(), (V{7, 1, 9}));

    put(kExtraPlayer + kTarget, 11, 12, 13);
    put(kBall, kNaN, 0, 0);  // an unordered distance stays too
    call_guest_v(gva::SetTargetFollowPlay, {kExtraPlayer});
    EXPECT_EQ(target(), (V{7, 1, 9}));
}

TEST_F(OfficialFollowPlay, TheSixDiagonalsByZBandAndSide) {
    // Bands: at most -200, between, at least 200.
    const double pi = M_PI;
    // The sine is negative in the left rows and positive in the right ones, so the point stays on
    // the official's side of the ball. At fz -200 on the left, 7 pi / 4 gives x -318.2 and z -200
    // + 318.2 = 118.2; the other two bands move z down instead.
    const struct {
        float fz;
        bool left;
        double angle;
    } cases[] = {
        {-200, true, 7 * pi / 4}, {-200, false, pi / 4},      {0, true, -5 * pi / 8},
        {0, false, 5 * pi / 8},   {200, true, 5 * pi / 4},    {200, false, 3 * pi / 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fz << " " << c.left);
        put(kBall, 0, 0, c.fz);
        // 50 to one side keeps the official beyond the idle limit of 5 even with the ball at z 0,
        // so the routine has to compute a new point.
        put(kExtraPlayer + kPosition, c.left ? -50.0f : 50.0f, 0, 0);
        call_guest_v(gva::SetTargetFollowPlay, {kExtraPlayer});
        const V t = target();
        EXPECT_NEAR(t[0], 450 * std::sin(c.angle), 0.5);
        EXPECT_NEAR(t[1], 0, 0.5);
        EXPECT_NEAR(t[2], c.fz + 450 * std::cos(c.angle), 0.5);
    }
}

TEST_F(OfficialFollowPlay, XIsPulledToTheClampAndZIsNot) {
    // Right of a focus at x 1200, low band: pi / 4 takes x to 1518; left of -1200: 7 pi / 4.
    put(kBall, 1200, 0, -2000);
    put(kExtraPlayer + kPosition, 1300, 0, 0);
    // Only x is cut: 1200 + 318.2 = 1518.2 becomes 1230, while z keeps its whole step, -2000 +
    // 318.2 = -1681.8. The final point is therefore closer to the focus than 450.
    call_guest_v(gva::SetTargetFollowPlay, {kExtraPlayer});
    EXPECT_EQ(load32(kExtraPlayer + kTarget), 0x4499C000u);  // exactly 1230.0
    EXPECT_NEAR(target()[2], -2000 + 450 * std::cos(M_PI / 4), 0.5);
    put(kBall, -1200, 0, -2000);
    put(kExtraPlayer + kPosition, -1300, 0, 0);
    call_guest_v(gva::SetTargetFollowPlay, {kExtraPlayer});
    EXPECT_EQ(load32(kExtraPlayer + kTarget), 0xC499C000u);  // exactly -1230.0
    EXPECT_NEAR(target()[2], -2000 + 450 * std::cos(7 * M_PI / 4), 0.5);
}

class OfficialGestures : public OfficialTargets {};

TEST_F(OfficialGestures, GestureWithShotStopsSetsStateBusyAndSchedulesTheShot) {
    // A flag set before the gesture must survive it, so the word has to end as 0x48 and not 0x08.
    store32(kExtraPlayer + kFlags2, 0x40);
    // Sampling the flags inside two of the calls shows when busy is set: 0x40 at SetPlayerState
    // and 0x48 at SetCameraShotDelay, so the bit goes in between them.
    std::vector<uint32_t> flags_at;
    log.fake(gva::SetPlayerState, [&](const CallLog::Call&) {
        flags_at.push_back(load32(kExtraPlayer + kFlags2));
        return 0u;
    });
    log.fake(gva::SetCameraShotDelay, [&](const CallLog::Call&) {
        flags_at.push_back(load32(kExtraPlayer + kFlags2));
        return 0u;
    });
    call_guest_v(gva::PlayGestureWithShot, {kExtraPlayer});
    EXPECT_EQ(log.order(), (std::vector<GuestVa>{gva::ResetPlayerMarks, gva::SetPlayerState, gva::SetCameraShotDelay,
                                                 gva::SetPendingCameraShot}));
    const CallLog::Call state = log.calls_of(gva::SetPlayerState)[0];
    EXPECT_EQ((std::vector<uint32_t>{state.arg[0], state.arg[1], state.arg[2], state.arg[3]}),
              (std::vector<uint32_t>{kExtraPlayer, 539, 1, 0}));
    EXPECT_EQ(flags_at, (std::vector<uint32_t>{0x40, 0x48}));
    EXPECT_EQ(log.calls_of(gva::SetCameraShotDelay)[0].arg[0], 15u);
    EXPECT_EQ(log.calls_of(gva::SetPendingCameraShot)[0].arg[0], 0x09D14Fu);

    // Busy now: a second gesture plays nothing.
    log.clear();
    call_guest_v(gva::PlayGestureWithShot, {kExtraPlayer});
    // An empty log means the busy check comes before even the mark reset.
    EXPECT_TRUE(log.calls().empty());
}

TEST_F(OfficialGestures, RestartGestureByFlowWordE) {
    // Word 1 is settled by a single read. Other values are read again and compared with 0, so they
    // cost two reads, and state 538 is what remains when neither 1 nor 0 matches.
    const struct {
        uint32_t word_e, state, kind;
        unsigned reads;
    } cases[] = {{1, 536, 2, 1}, {0, 537, 1, 2}, {2, 538, 0, 2}, {0xFFFFFFFF, 538, 0, 2}};
    scripted.counted = 17;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word_e);
        // Each row leaves the official busy, which would block the next one, so the flags go back
        // to 0 first.
        store32(kExtraPlayer + kFlags2, 0);
        scripted.flow_word_e = c.word_e;
        log.clear();
        call_guest_v(gva::PlayRestartGesture, {kExtraPlayer});
        // The exact order also shows that no ResetPlayerMarks call is made here, unlike in the
        // gesture with a shot.
        std::vector<GuestVa> want = {gva::GetRestartCountedPlayer, gva::GetFlowWordE};
        if (c.reads == 2) want.push_back(gva::GetFlowWordE);
        want.push_back(gva::SetPlayerState);
        want.push_back(gva::PlayRestartStateCues);
        EXPECT_EQ(log.order(), want);
        EXPECT_EQ(log.count(gva::GetFlowWordE), c.reads);
        const CallLog::Call state = log.calls_of(gva::SetPlayerState)[0];
        EXPECT_EQ((std::vector<uint32_t>{state.arg[0], state.arg[1], state.arg[2], state.arg[3]}),
                  (std::vector<uint32_t>{kExtraPlayer, c.state, 1, 0}));
        EXPECT_EQ(load32(kExtraPlayer + kFlags2), kBusy);
        const CallLog::Call cue = log.calls_of(gva::PlayRestartStateCues)[0];
        EXPECT_EQ(cue.arg[0], c.kind);
        // The counted player, scripted as 17 and fetched before the gesture is chosen, is handed
        // on to the cue.
        EXPECT_EQ(cue.arg[1], 17u);
    }
    // Busy: the counted player is still read, nothing is played.
    log.clear();
    call_guest_v(gva::PlayRestartGesture, {kExtraPlayer});
    EXPECT_EQ(log.order(), (std::vector<GuestVa>{gva::GetRestartCountedPlayer}));
}
}  // namespace
