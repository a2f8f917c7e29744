// The players' contact volumes and the ball contact of a body part: the limb sphere's countdown
// and refresh, the body capsule; the ball contact's early answers, its lock-outs, the still ball
// as a sphere and the moving ball as a capsule, and the last owner on a touch.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;
using namespace player_record;

class ContactVolumeTest : public ContactTest {
protected:
    static std::array<float, 3> xyz(GuestVa va) { return {f(va), f(va + 4), f(va + 8)}; }
};

TEST_F(ContactVolumeTest, LiveLimbSphereCountsDownAndIsRefreshedTheCapsuleAlwaysRebuilt) {
    const GuestVa p = player(6);
    const std::array<float, 3> midpoint = {(part_pos(19)[0] + part_pos(15)[0]) / 2, (part_pos(19)[1] + part_pos(15)[1]) / 2,
                                           (part_pos(19)[2] + part_pos(15)[2]) / 2};
    // A live sphere with 3 frames left drops to 2 and follows its part. With 0 left the count
    // wraps to 0xFFFFFFFF and the live bit 0x10 goes, without a refresh. A sphere that is not live
    // keeps its count of 5.
    const struct {
        uint32_t flags2, frames;
        uint32_t frames_after, flags2_after;
        bool refreshed;
    } cases[] = {{0x10, 3, 2, 0x10, true}, {0x10, 0, 0xFFFFFFFF, 0, false}, {0, 5, 5, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags2 << " " << c.frames);
        // 0x8 is set in every row to show that clearing the live bit leaves its neighbours alone.
        store32(p + kFlags2, c.flags2 | 0x8);
        store32(p + kCountdown592, c.frames);
        store32(p + kTrackedPart, 7);
        guest_store<float>(p + kTrackedWord, 18.0f);
        // Part 7 does not lie at -1, so finding these values afterwards proves that the position
        // was not written.
        put_vec(p + kTrackedPartPos, -1, -1, -1);
        // Wiped in each row so that the part 12 position checked below must come from this call,
        // whether or not the limb sphere is live.
        test_guest_clear(p + kPart12Pos, 36);
        call_guest_v(gva::UpdatePlayerBodyPoints, {p});
        EXPECT_EQ(load32(p + kCountdown592), c.frames_after);
        EXPECT_EQ(load32(p + kFlags2), c.flags2_after | 0x8);
        EXPECT_EQ(xyz(p + kTrackedPartPos), c.refreshed ? part_pos(7) : (std::array<float, 3>{-1, -1, -1}));
        EXPECT_EQ(f(p + kTrackedWord), 18.0f);
        EXPECT_EQ(load32(p + kTrackedPart), 7u);
        EXPECT_EQ(xyz(p + kPart12Pos), part_pos(12));
        EXPECT_EQ(xyz(p + kPartsMidpoint), midpoint);
        EXPECT_EQ(f(p + kF184), 15.0f);
    }
}

// The ball has two points, kBallState and kBallVec5: close together they make it a sphere, further
// apart a capsule from one to the other. Slot 1 holds the last owner's index and starts empty.
class BallContactTest : public ContactVolumeTest {
protected:
    // Given as the bits of the float, since the guest call takes its arguments as 32-bit words.
    static constexpr uint32_t kRadius = 0x41A00000;  // 20.0
    void SetUp() override {
        ContactVolumeTest::SetUp();
        put_vec(kBallState, 5.0f, 6.0f, 7.0f);
        put_vec(kBallVec5, 5.001f, 6.0f, 6.999f);  // within 0.0025: a still ball
        set_slot(1, kNoPlayer);
        store32(kMatchSituation, 3);
    }
    uint32_t touch(GuestVa p, uint32_t part) { return call_guest(gva::PlayerBallContact, {p, part, kRadius}); }
    // Counts both shapes, so zero means the routine answered before any test.
    unsigned tests() const {
        return calls.count(gva::SphereTouchesSphere) + calls.count(gva::SphereTouchesCapsule);
    }
};

TEST_F(BallContactTest, EarlyAnswersLockOutsAndTheTestsOfAStillAndAMovingBall) {
    const GuestVa p = player(9);
    touch_spheres = touch_sphere_capsule = 1;
    // The locks count as signed numbers: 1 and 2 lock, while 0xFFFFFFFF is -1 and lets the test
    // run.
    const struct {
        const char* what;
        uint32_t part, situation, ball_lock, player_lock, flags;
        bool moving;
        uint32_t result;
        unsigned tests;
    } cases[] = {
        {"no part", 0xFFFFFFFF, 3, 0, 0, 0, false, 0, 0},  {"situation 18", 3, 18, 0, 0, 0, false, 0, 0},
        {"situation 6", 3, 6, 0, 0, 0, false, 0, 0},       {"situation 16", 3, 16, 0, 0, 0, false, 0, 0},
        {"situation 4", 3, 4, 0, 0, 0, false, 0, 0},       {"ball locked", 3, 3, 1, 0, 0, false, 0, 0},
        {"player locked", 3, 3, 0, 2, 0, false, 0, 0},     {"flag 1", 3, 3, 0, 0, 1, false, 0, 0},
        {"negative locks", 3, 3, 0xFFFFFFFF, 0xFFFFFFFF, 0, false, 1, 1},
        {"still ball", 3, 3, 0, 0, 0, false, 1, 1},        {"moving ball", 3, 3, 0, 0, 0, true, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store32(kMatchSituation, c.situation);
        store32(kBallLockWord, c.ball_lock);
        store32(p + kFrameCount700, c.player_lock);
        store32(p + kFlags, c.flags);
        // The x gap to the first point is 0.002 for the still ball and 0.003 for the moving one,
        // on either side of the 0.0025 limit.
        put_vec(kBallVec5, c.moving ? 5.003f : 5.002f, 6.0f, 7.0f);
        set_slot(1, kNoPlayer);
        calls.clear();
        EXPECT_EQ(touch(p, c.part), c.result);
        EXPECT_EQ(tests(), c.tests);
        EXPECT_EQ(slot(1), c.result == 1 ? 9u : kNoPlayer);
        if (c.tests == 1) {
            const GuestVa va = c.moving ? gva::SphereTouchesCapsule : gva::SphereTouchesSphere;
            ASSERT_EQ(calls.count(va), 1u);
            const GuestCall call = calls.of(va)[0];
            EXPECT_EQ(xyz(call.word(0)), part_pos(3));
            EXPECT_EQ(f(call.word(0) + 16), 20.0f);
            EXPECT_EQ(xyz(call.word(1)), (std::array<float, 3>{5.0f, 6.0f, 7.0f}));
            if (c.moving) {
                // A capsule has its ends at +0 and +16 and its radius at +32, where a sphere has
                // the radius at +16.
                EXPECT_EQ(xyz(call.word(1) + 16), (std::array<float, 3>{5.003f, 6.0f, 7.0f}));
                EXPECT_EQ(f(call.word(1) + 32), 4.0f);
            } else {
                EXPECT_EQ(f(call.word(1) + 16), 4.0f);
            }
        }
    }
}

TEST_F(BallContactTest, OnlyAResultOfExactlyOneCountsAndPartMinus2IsTheMidpoint) {
    const GuestVa p = player(13);
    for (uint32_t answer : {0u, 1u, 2u, 4u}) {
        touch_spheres = answer;
        // Emptied each time, or the 13 written for answer 1 would still be there for 2 and 4.
        set_slot(1, kNoPlayer);
        EXPECT_EQ(touch(p, 5), answer == 1 ? 1u : 0u) << answer;
        EXPECT_EQ(slot(1), answer == 1 ? 13u : kNoPlayer) << answer;
    }
    touch_spheres = 1;
    calls.clear();
    // 0xFFFFFFFE is -2 and stands for the point between parts 19 and 15, here (340 / 2, 74 / 2,
    // 1020 / 2) = (170, 37, 510). By contrast, -1 means no part and gets no test.
    EXPECT_EQ(touch(p, 0xFFFFFFFE), 1u);
    const GuestCall call = calls.of(gva::SphereTouchesSphere)[0];
    EXPECT_EQ(xyz(call.word(0)), (std::array<float, 3>{(190.0f + 150.0f) / 2, (39.0f + 35.0f) / 2,
                                                       (570.0f + 450.0f) / 2}));
    // The extra record is no player: the last owner stays.
    set_slot(1, kNoPlayer);
    // The contact itself still answers 1; what is skipped is the write of the owner.
    EXPECT_EQ(touch(kExtra, 5), 1u);
    EXPECT_EQ(slot(1), kNoPlayer);
}
}  // namespace
