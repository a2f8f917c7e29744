/*
 * Checks how the guest's steering routines turn the distance to a player's target into a steer
 * mode, a heading and an answer, and how two reach routines judge the ball and its owner. The
 * expect functions restate the thresholds in C++; place() presets the player's record, ask() runs
 * a routine, and check() compares the record afterwards. The steering routines write to that
 * record, so place() has to run again before the next one is checked.
 */
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

using namespace player_record;
using namespace match_test;

GUEST_EXTERN(ResetPlayerMarksForSetUp, 0x12F8BE)
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

namespace {
constexpr float kMarker = 7.0f;  // a heading no steering writes
constexpr float kHeadingSet = 1234.5f;  // stands for "the angle of the offset"

// heading holds a real value (kMarker when nothing may be written, the no-angle value after
// arrival) or kHeadingSet, which check() replaces with an angle computed for the distance at hand.
struct Steer {
    uint32_t mode;
    float heading;
    uint32_t eax;
};

// The steering routines' answers, from the thresholds: arrival 10, mode 4 50, far 100, mode 1 200,
// mode 3 300.
Steer expect_plain(float d, uint32_t m) {
    // Both bounds are inclusive: 10 arrives and 100 runs, while 11 to 99 must leave the mode and
    // the marker heading as place() set them. The eax of 0 is a filler, as the caller discards
    // this routine's answer.
    if (d <= 10.0f) return {0, f32_from_bits(kNoAngleBits), 0};
    if (d >= 100.0f) return {3, kHeadingSet, 0};
    return {m, kMarker, 0};
}
// keep_going switches off arrival and nothing else: at 9 with it set the first two tests fail, so
// mode and heading stay and the answer is 0 instead of 1.
Steer expect_checked(float d, uint32_t m, bool keep_going) {
    if (d <= 10.0f && !keep_going) return {0, f32_from_bits(kNoAngleBits), 1};
    if (d >= 100.0f) return {3, kHeadingSet, 0};
    return {m, kMarker, 0};
}
Steer expect_graded(float d, uint32_t m) {
    if (d <= 10.0f) return {0, f32_from_bits(kNoAngleBits), 1};
    uint32_t to = m;
    // The present mode counts as well as the distance: at 301 mode 1 fails the first test and
    // stays 1 by the second, while mode 0 goes to 3; at 201 mode 3 fails the last two and stays 3.
    // At exactly 50 no test holds and the mode is left alone.
    if (d > 300.0f && m != 1)
        to = 3;
    else if (d > 200.0f && m != 3)
        to = 1;
    else if (d > 50.0f && m != 1 && m != 3)
        to = 4;
    return {to, kHeadingSet, 0};
}
}  // namespace

class KeeperSteering : public KeeperTest {
protected:
    static constexpr uint32_t kPlayer = 3;
    // The player at (100, 0, 200) in mode m with the marker heading, his target d along z.
    void place(float d, uint32_t m) {
        const GuestVa r = player(kPlayer);
        set_position(r, 100.0f, 0.0f, 200.0f);
        set_target(r, 100.0f, 0.0f, 200.0f + d);
        store32(r + kSteerMode, m);
        guest_store<float>(r + kMoveHeading, kMarker);
        guest_store<float>(r + kMarkB, 5.0f);
    }
    void check(const Steer& want, uint32_t eax, float d, uint32_t m, const char* what) {
        const GuestVa r = player(kPlayer);
        SCOPED_TRACE(testing::Message() << what << " at " << d << " from mode " << m);
        EXPECT_EQ(load32(r + kSteerMode), want.mode);
        if (want.heading == kHeadingSet) {
            // The ground-plane angle of the offset (0, 0, d), as the landed routine gives it.
            put_vec(kScratch, 0.0f, 0.0f, d);
            const float angle = static_cast<float>(call_guest_f(gva::Vec3AngleXZ, {kScratch}));
            EXPECT_EQ(load32(r + kMoveHeading), f32_bits(angle));
        } else {
            EXPECT_EQ(f(r + kMoveHeading), want.heading);
        }
        EXPECT_EQ(eax, want.eax);
        // Arrival resets the mark too; nothing else touches it.
        EXPECT_EQ(load32(r + kMarkB), want.heading == f32_from_bits(kNoAngleBits) ? kNoAngleBits : f32_bits(5.0f));
    }
};

TEST_F(KeeperSteering, TheFourWaysOverDistanceAndMode) {
    std::vector<float> distances = {0.0f};
    for (float c : {10.0f, 50.0f, 100.0f, 200.0f, 300.0f})
        for (float d : {c - 1.0f, c, c + 1.0f}) distances.push_back(d);
    for (float d : distances) {
        // Mode 7 is not an outcome of any threshold, so finding it afterwards shows that the
        // routine kept what it was given.
        for (uint32_t m : {0u, 1u, 3u, 4u, 7u}) {
            place(d, m);
            // The call is an argument of check(), so it finishes before check() reads the record;
            // the comma throws its answer away and passes 0.
            check(expect_plain(d, m), (ask(gva::ApproachTarget, {player(kPlayer)}), 0), d, m, "ApproachTarget");
            place(d, m);
            check(expect_graded(d, m), ask(gva::ApproachTargetGraded, {player(kPlayer)}), d, m, "Graded");
            for (bool keep : {false, true}) {
                place(d, m);
                check(expect_checked(d, m, keep), ask(gva::ApproachTargetChecked, {player(kPlayer), keep ? 1u : 0u}), d,
                      m, keep ? "Checked, keep going" : "Checked");
            }
            place(d, m);
            check({3, kHeadingSet, 0}, ask(gva::RunToTarget, {player(kPlayer)}), d, m, "RunToTarget");
        }
    }
}

// Distance is measured on the ground plane: 500 above or below with equal x and z gives 0, so mode
// 3 drops to 0 and the answer is 1. In three dimensions it would be 500, and mode 3 would stay.
TEST_F(KeeperSteering, ATargetStraightAboveCountsAsArrived) {
    for (float dy : {500.0f, -500.0f}) {
        place(0.0f, 3);
        set_target(player(kPlayer), 100.0f, dy, 200.0f);
        EXPECT_EQ(ask(gva::ApproachTargetGraded, {player(kPlayer)}), 1u);
        EXPECT_EQ(load32(player(kPlayer) + kSteerMode), 0u);
        // The height the routine measured with is its own copy: the record keeps its position.
        EXPECT_EQ(f(player(kPlayer) + kPosY), 0.0f);
    }
}

TEST_F(KeeperSteering, ResetMarksThroughBothEntries) {
    for (GuestVa entry : {gva::ResetPlayerMarks, gva::ResetPlayerMarksForSetUp}) {
        const GuestVa r = player(kPlayer);
        fill_pattern(r + kMoveHeading, 4 * 32);
        call_guest_v(entry, {r});
        EXPECT_EQ(load32(r + kMoveHeading), 0xC479C000u);
        EXPECT_EQ(load32(r + kMarkB), 0xC479C000u);
        EXPECT_EQ(load32(r + kSteerMode), 0u);
        EXPECT_EQ(load32(r + kMarkC), 0x5EED0000u + 8) << "only the two marks and the mode are written";
    }
}

// ---------------------------------------------------------------------------------------------
// The reach tests.

TEST_F(KeeperSteering, OpposingOwnerNearNeedsAnOpponentWithAFlagInsideTheRadius) {
    const GuestVa keeper = player(kPlayer);
    set_position(keeper, 0.0f, 0.0f, 0.0f);
    // The radius of 200 is exclusive and measured in three dimensions: x 120 with y 160 gives
    // sqrt(14400 + 25600) = 200 and fails, though 120 alone would pass. Either flag is enough.
    struct Case {
        uint32_t owner;  // kNoPlayer: none
        uint32_t flags;
        float x, y;
        uint32_t want;
    } cases[] = {
        {kNoPlayer, 0x200000, 10.0f, 0.0f, 0},
        {5, 0x200000, 10.0f, 0.0f, 0},          // a team-mate
        {14, 0, 10.0f, 0.0f, 0},                // neither flag
        {14, 0x200000, 199.0f, 0.0f, 1},
        {14, 0x80, 199.0f, 0.0f, 1},
        {14, 0x200000, 200.0f, 0.0f, 0},        // exactly the radius
        {14, 0x200080, 120.0f, 160.0f, 0},      // 200 away with the height
    };
    for (const Case& c : cases) {
        set_slot(0, c.owner);
        if (c.owner != kNoPlayer) {
            store32(player(c.owner) + kFlags, c.flags);
            set_position(player(c.owner), c.x, c.y, 0.0f);
        }
        EXPECT_EQ(ask(gva::OpposingOwnerNear, {keeper}), c.want) << "owner " << c.owner << " at " << c.x;
    }
}

TEST_F(KeeperSteering, OpposingOwnerNearAsksTheSecondFlagOnlyWithoutTheFirst) {
    log_obj_test_flags(calls);
    set_slot(0, 14);
    store32(player(14) + kFlags, 0x200000);
    ask(gva::OpposingOwnerNear, {player(kPlayer)});
    // A set 0x200000 settles the matter, so 0x80 must not be asked. The routine's answer is not
    // looked at here.
    EXPECT_EQ(masks_asked(calls), (std::vector<uint32_t>{0x200000}));
    calls.clear();
    store32(player(14) + kFlags, 0x80);
    ask(gva::OpposingOwnerNear, {player(kPlayer)});
    EXPECT_EQ(masks_asked(calls), (std::vector<uint32_t>{0x200000, 0x80}));
}

TEST_F(KeeperSteering, BallWithinReachByPhase) {
    const GuestVa keeper = player(kPlayer);
    set_position(keeper, 0.0f, 0.0f, 0.0f);
    set_position(player(14), 0.0f, 0.0f, 51.0f);
    put_vec(kBallState + 0x60, 70.0f, 0.0f, 0.0f);  // vector 6
    // The ball height of 900 puts the ball out of reach in the first two cases, so an answer of 1
    // has to come from vector 6 or from the owner's position. The reaches of 70 and 51 both
    // include their bound.
    struct Case {
        uint32_t phase, owner, slot6;
        float ball_y;
        uint32_t want;
        const char* what;
    } cases[] = {
        {3, kNoPlayer, kNoPlayer, 900.0f, 1, "phase 3: vector 6 at exactly 70"},
        {4, 14, kNoPlayer, 900.0f, 1, "phase 4: the owner at exactly 51"},
        {4, kNoPlayer, kNoPlayer, 0.0f, 0, "phase 4 without an owner"},
        {6, kNoPlayer, kNoPlayer, 51.0f, 1, "another phase: the ball at exactly 51 above"},
        {6, kNoPlayer, kNoPlayer, 52.0f, 0, "the height counts"},
        {6, 5, kNoPlayer, 0.0f, 0, "a team-mate owns the ball"},
        {5, kNoPlayer, 6, 0.0f, 0, "phase 5, slot 6 a team-mate, the ball at contact"},
        {5, kNoPlayer, 15, 0.0f, 1, "phase 5, slot 6 an opponent"},
        {5, kNoPlayer, kNoPlayer, 0.0f, 1, "phase 5, slot 6 empty"},
        {6, kNoPlayer, 6, 0.0f, 1, "slot 6 a team-mate outside phase 5"},
    };
    for (const Case& c : cases) {
        store32(kMatchPhase, c.phase);
        set_slot(0, c.owner);
        set_slot(6, c.slot6);
        set_ball(0.0f, c.ball_y, 0.0f);
        EXPECT_EQ(ask(gva::BallWithinReach, {keeper}), c.want) << c.what;
    }
}
