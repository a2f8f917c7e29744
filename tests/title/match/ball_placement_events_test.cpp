// The ball-placing animation events: the ball's destination from the part's place in a trial
// pose, the offset in the player's frame and his travel; the kick, the taken ball and the carried
// ball.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/match/events/events_names.h"

using namespace match_test;
using namespace player_record;

// Runs the animation events that place the ball against faked callees and checks where the ball is
// sent and what state is left behind. SetUp gives the fakes results that are easy to recognise,
// run_event fires one event, and the probe logs the trial poses it makes. The expected destination
// is rebuilt from pose_point, offset and travel and compared as exact singles, so another order of
// additions in these helpers could change a last bit. Loops that count calls per run clear the log
// first, since it otherwise grows from run to run.
GUEST_EXTERN(GetFrameRateScale, 0x0E9C8F)
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

namespace {
// The match logic's point of the player's frame in the world, and the ball's contact test.
constexpr GuestVa kTransformPointByNode = 0x0CB001, kPlayerBallContact = 0x0AA370;
constexpr float kG = 3.0f, kH = 0.5f, kS = 0.25f, kBallHeight = 4.0f;
constexpr GuestVa kBallFlags = kBallState + 0xFC;
using V3 = std::array<float, 3>;

class PlacementEventTest : public PoseProbeTest {
protected:
    void SetUp() override {
        PoseProbeTest::SetUp();
        guest_store<float>(0x231F94, kG);
        guest_store<float>(0x231280, kBallHeight);
        calls.fake_f(gva::GetFrameStep, 0, kS);
        // The rate, the refresh rate and the contact answer are read through this at call time, so
        // a test can change the member between two runs without installing the fake again.
        calls.fake_f(gva::GetFrameRateScale, 0, [this](const GuestCall&) { return static_cast<double>(rate); });
        calls.fake(gva::GetVideoRefreshRate, 0, [this](const GuestCall&) { return hz; });
        // The player's node moves a point by (100, 200, 300).
        calls.fake(kTransformPointByNode, 3, [this](const GuestCall& c) {
            // All four words are kept, so a test can also see the fourth one, which the event must
            // set to 1.
            offset_in = words(c.word(1), 4);
            put_vec(c.word(2), f(c.word(1)) + 100.0f, f(c.word(1) + 4) + 200.0f, f(c.word(1) + 8) + 300.0f);
            return 0u;
        });
        calls.fake(kPlayerBallContact, 3, [this](const GuestCall&) { return contact; });
        // The destination and the flight time are copied on entry, then 0xC8 is overwritten with
        // 7.75. Whatever the event reads from 0xC8 after the action is therefore 7.75, while
        // fc8_at_action keeps the value it handed over.
        calls.fake(gva::ApplyBallAction, 3, [this](const GuestCall&) {
            at_action = vec6();
            fc8_at_action = f(kBallState + 0xC8);
            guest_store<float>(kBallState + 0xC8, 7.75f);  // the action's own flight time
            return 0u;
        });
        calls.fake(gva::CuePlayerActionB, 0);
        // 1000 x + z tells which vector was measured: the player's step (1, 0.5, -2) gives 998.
        calls.fake_f(gva::Vec3AngleXZ, 1, [](const GuestCall& c) {
            return 1000.0 * guest_load<float>(c.word(0)) + guest_load<float>(c.word(0) + 8);
        });
        // The wrap moves the angle by 0.5, so the tests see its result used.
        calls.fake_f(gva::WrapAngle, 1, [](const GuestCall& c) { return static_cast<double>(bits_float(c.word(0))) + 0.5; });
        // A quarter turn about y whatever the angle.
        calls.fake(gva::Mat4RotationY, 2, [](const GuestCall& c) {
            const float m[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1};
            for (uint32_t i = 0; i < 16; ++i) guest_store<float>(c.word(0) + 4 * i, m[i]);
            return 0u;
        });
        set_position(owner(), 10.0f, 0.0f, 20.0f);
        put_vec(owner() + kStep, 1.0f, 0.5f, -2.0f);
        put_vec(kBallState, 3.0f, 1.0f, -4.0f);
        store32(kBallFlags, 0x7F);
        store32(kMatchPhase, 2);
    }
    static float bits_float(uint32_t b) {
        float v;
        std::memcpy(&v, &b, 4);
        return v;
    }
    static V3 vec6() { return {f(ball_vector(6)), f(ball_vector(6) + 4), f(ball_vector(6) + 8)}; }
    static V3 add(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
    static V3 sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
    // The player's travel over t frames with the flight term, the height clamped at 0.
    static V3 travel(float t) {
        const V3 step{f(owner() + kStepX), f(owner() + kStepY), f(owner() + kStepZ)};
        // The flight term is kG * kS * kS * kH * t * t, or 0.09375 t squared. Over 6 frames with a
        // vertical step of 0.5 the height is 3 + 3.375 = 6.375; over 4 frames it is 2 + 1.5 = 3.5.
        const float a = kG * kS;
        float ty = static_cast<float>(static_cast<double>(t * step[1]) + static_cast<double>(a) * kS * kH * t * t);
        if (ty < 0.0f) ty = 0.0f;
        return {t * step[0], ty, t * step[2]};
    }
    // The offset o in the world less the player's position.
    static V3 offset(const V3& o) { return {o[0] + 100.0f - 10.0f, o[1] + 200.0f - 0.0f, o[2] + 300.0f - 20.0f}; }
    static V3 point(const std::array<float, 3>& p) { return {p[0], p[1], p[2]}; }
    // Bit 0x10 of the channel word is the mirror flag; bit 0x01 stays set either way.
    void mirror(bool on) { store32(kEventChannel + 16, on ? 0x11 : 0x01); }

    float rate = 1.0f;
    uint32_t hz = 60, contact = 1;
    V3 at_action{};
    std::vector<uint32_t> offset_in;  // the point the node's transform was given
    float fc8_at_action = 0;
};
}  // namespace

TEST_F(PlacementEventTest, Event196KicksOnlyTheOwnersBall) {
    // Slot 0 names another player, then nobody. The event must stop before its trial pose in both
    // cases, which is why the pose log, the transform and the destination are checked as well as
    // the action.
    for (uint32_t owner_slot : {5u, kNoPlayer}) {
        set_slot(0, owner_slot);
        EXPECT_EQ(run_event(gva::OnAnimEvent196, {1, 4, 3, 6, fw(1), fw(2), fw(3), 0, 0, 0}), 0u);
    }
    EXPECT_TRUE(poses.empty());
    EXPECT_EQ(calls.count(gva::ApplyBallAction), 0u);
    EXPECT_EQ(calls.count(kTransformPointByNode), 0u);
    EXPECT_EQ(vec6(), (V3{0, 0, 0}));
    EXPECT_EQ(load32(kMatchPhase), 2u);
}

TEST_F(PlacementEventTest, Event196SendsTheBallToThePartWithTheOffsetAndTheTravel) {
    set_slot(0, kEventOwner);
    struct Case {
        uint32_t hz;
        V3 offset;
    };
    // The arguments carry two offsets, and the refresh rate picks one: 60 takes the first, (1, 2,
    // 3), and 50 the second, (-4, 5, 6).
    for (const Case& c : {Case{60, {1, 2, 3}}, Case{50, {-4, 5, 6}}}) {
        calls.clear();
        poses.clear();
        hz = c.hz;
        mirror(true);
        // The start point and the flags are put back for each run, or the second run would pass on
        // what the first one wrote.
        put_vec(kBallState + 0x20, 0, 0, 0);
        store32(kBallFlags, 0x7F);
        run_event(gva::OnAnimEvent196, {1, 4, 3, 6, fw(1), fw(2), fw(3), fw(-4), fw(5), fw(6)});
        // The event's frame 3 is posed at time 2.0, one less, and the channel's mirror flag is
        // passed on to the pose.
        EXPECT_EQ(poses, (std::vector<Pose>{{41, 2.0f, 1}}));
        const auto o = calls.of(kTransformPointByNode);
        ASSERT_EQ(o.size(), 1u);
        EXPECT_EQ(offset_in, (std::vector<uint32_t>{fw(c.offset[0]), fw(c.offset[1]), fw(c.offset[2]), fw(1.0f)}));
        const V3 expected = add(add(point(pose_point(41, 2.0f, 1, probe_bone(4))), offset(c.offset)), travel(6.0f));
        EXPECT_EQ(at_action, expected) << c.hz;
        EXPECT_EQ(fc8_at_action, 6.0f);
        // The ball's start point, flags, phase, action and the player's frame count.
        EXPECT_EQ((V3{f(kBallState + 0x20), f(kBallState + 0x24), f(kBallState + 0x28)}), (V3{3, 1, -4}));
        // 0x7F becomes 0x0F: bits 0x10, 0x20 and 0x40 are cleared and the low four are kept.
        EXPECT_EQ(load32(kBallFlags), 0x0Fu);
        EXPECT_EQ(load32(kMatchPhase), 3u);
        EXPECT_EQ(calls.of(gva::ApplyBallAction)[0].words, (std::vector<uint32_t>{owner(), 13, 4}));
        // 7 comes from the 7.75 the faked action left at 0xC8, without its fraction, so the count
        // is taken after the action.
        EXPECT_EQ(load32(owner() + kFrameCount700), 7u);
    }
}

TEST_F(PlacementEventTest, Event196Part0CorrectionZeroOffsetAndFallingPlayer) {
    set_slot(0, kEventOwner);
    // This model flag asks for the part-0 correction, which costs a second pose at time 0 made
    // before the one at the event's frame.
    store32(kEventModel + 28, 1);
    // Over 6 frames the height would be -60 + 3.375 = -56.625, which the clamp turns into 0; x and
    // z still travel.
    put_vec(owner() + kStep, 1.0f, -10.0f, -2.0f);  // falling fast: the travel never lowers the point
    run_event(gva::OnAnimEvent196, {2, 5, 4, 6, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(poses, (std::vector<Pose>{{42, 0.0f, 0}, {42, 3.0f, 0}}));
    EXPECT_EQ(calls.count(kTransformPointByNode), 1u);  // computed, though it adds nothing
    // The correction: the first matrix at time 0 less part 0's place in that pose.
    const V3 c = sub(point(pose_point(42, 0.0f, 0, 0)), point(pose_point(42, 0.0f, 0, probe_bone(0))));
    const V3 part = sub(point(pose_point(42, 3.0f, 0, probe_bone(5))), c);
    const V3 t = travel(6.0f);
    EXPECT_EQ(t[1], 0.0f);
    EXPECT_EQ(at_action, add(part, t));
}

TEST_F(PlacementEventTest, Event208ClearsItsWordsFirstAndNeedsAFreeBallAndAContact) {
    struct Case {
        uint32_t owner_slot, contact;
        unsigned contact_tests;
    };
    // With an owner in slot 0 the contact is not even tested; with a free ball it is tested once
    // and fails. The two words are cleared in both cases, so the clearing comes before either
    // check.
    for (const Case c : {Case{5, 1, 0}, Case{kNoPlayer, 0, 1}}) {
        calls.clear();
        set_slot(0, c.owner_slot);
        contact = c.contact;
        store32(owner() + kInputLock, 9);
        store32(owner() + kHandOver, 1);
        EXPECT_EQ(run_event(gva::OnAnimEvent208, {0, 19, 1, 4, 3, 5, 0, 0, 0}), 0u);
        EXPECT_EQ(load32(owner() + kInputLock), 0u);
        EXPECT_EQ(load32(owner() + kHandOver), 0u);
        EXPECT_EQ(calls.count(kPlayerBallContact), c.contact_tests);
        EXPECT_EQ(slot(0), c.owner_slot);
        EXPECT_TRUE(poses.empty());
    }
    // The log was cleared at the start of the second case, so entry 0 is the free ball's contact
    // test, asked with a reach of 15.
    EXPECT_EQ(calls.of(kPlayerBallContact)[0].words, (std::vector<uint32_t>{owner(), 19, fw(15.0f)}));
}

TEST_F(PlacementEventTest, Event208TakesTheBallAndPlaysItFromTheUnmirroredPose) {
    set_slot(0, kNoPlayer);
    mirror(true);
    store32(kEventModel + 28, 1);  // no part-0 correction here
    rate = 1.5f;                   // 3 x 1.5: 4 whole frames
    // A zero offset must skip the transform altogether, unlike event 196, which calls it and adds
    // nothing. Had it been added, the fake's shift less the player's position would move the ball
    // by (90, 200, 280).
    for (const V3 o : {V3{0, 0, 0}, V3{1, -2, 3}}) {
        calls.clear();
        poses.clear();
        set_slot(0, kNoPlayer);
        run_event(gva::OnAnimEvent208, {0, 19, 2, 6, 5, 3, fw(o[0]), fw(o[1]), fw(o[2])});
        EXPECT_EQ(slot(0), kEventOwner);
        // Frame 5 is posed at time 4.0, and the mirror argument is 0 although the channel's mirror
        // flag is set.
        EXPECT_EQ(poses, (std::vector<Pose>{{42, 4.0f, 0}}));
        const bool given = o != V3{0, 0, 0};
        EXPECT_EQ(calls.count(kTransformPointByNode), given ? 1u : 0u);
        const V3 part = point(pose_point(42, 4.0f, 0, probe_bone(6)));
        EXPECT_EQ(at_action, add(given ? add(part, offset(o)) : part, travel(4.0f)));
        EXPECT_EQ(fc8_at_action, 4.0f);
        EXPECT_EQ(load32(kMatchPhase), 3u);
        EXPECT_EQ(calls.of(gva::ApplyBallAction)[0].words, (std::vector<uint32_t>{owner(), 13, 19}));
        // Again 7, from 7.75, with only 4 frames handed over: the count does not follow the
        // event's own flight time.
        EXPECT_EQ(load32(owner() + kFrameCount700), 7u);
        EXPECT_EQ(calls.order().back(), gva::CuePlayerActionB);
        // No start point or flags of its own: the action does both.
        EXPECT_EQ(load32(kBallFlags), 0x7Fu);
        EXPECT_EQ(f(kBallState + 0x20), 0.0f);
    }
}

TEST_F(PlacementEventTest, Event188CarriesTheBallOnAStraightCourse) {
    // Slot A is filled but the model flag is not set, so these values must not show in the
    // destination.
    put_vec(owner() + kVecA, 50.0f, 9.0f, 60.0f);
    put_vec(owner() + kStep, 1.0f, 0.5f, -2.0f);
    guest_store<float>(owner() + kHeading, 1.0f);
    guest_store<float>(owner() + kAltHeading, 1.0f);
    store32(owner() + kFlags, 256);  // the turn allowed, but the headings agree
    rate = 1.5f;                     // 2 x 1.5 = 3 frames
    run_event(gva::OnAnimEvent188, {3, 7, 2, 2, fw(1), fw(2), fw(3)});
    EXPECT_EQ(load32(kMatchPhase), 4u);
    EXPECT_EQ(load32(kPrevMatchPhase), 2u);
    EXPECT_EQ(poses, (std::vector<Pose>{{43, 1.0f, 0}}));
    EXPECT_EQ(calls.count(gva::Mat4RotationY), 0u);
    const auto m = pose_point(43, 1.0f, 0, probe_bone(7));
    // The part gives x and z while the height is the constant 4. The travel is the plain step
    // times 3 frames, (3, 1.5, -6), without the flight term that events 196 and 208 add.
    const V3 dest = add(add(V3{m[0], kBallHeight, m[2]}, offset({1, 2, 3})), V3{3.0f, 1.5f, -6.0f});
    EXPECT_EQ(vec6(), dest);
    EXPECT_EQ((V3{f(kBallState + 0x20), f(kBallState + 0x24), f(kBallState + 0x28)}), (V3{3, 1, -4}));
    const V3 dir = sub(dest, V3{3, 1, -4});
    // The length is taken by the title's own routine, so that the distance and the direction agree
    // to the last bit.
    put_vec(kScratch, dir[0], dir[1], dir[2]);
    const float d = static_cast<float>(call_guest_f(gva::Vec3Length, {kScratch}));
    // The direction is the difference times the reciprocal, not divided by d; the two can differ
    // in the last bit of a single.
    const float k = 1.0f / d;
    EXPECT_EQ((V3{f(kBallState + 0xB0), f(kBallState + 0xB4), f(kBallState + 0xB8)}), (V3{dir[0] * k, dir[1] * k, dir[2] * k}));
    EXPECT_EQ(f(kBallState + 0xE0), d);
    // The angle is that of the player's step, 1000 - 2 = 998, and not that of the ball's course.
    EXPECT_EQ(f(kBallState + 0xE4), 1000.0f * 1.0f - 2.0f);
    EXPECT_EQ(f(kBallState + 0xC4), 0.0f);
    EXPECT_EQ(f(kBallState + 0xC8), 3.0f);
    EXPECT_EQ(calls.count(gva::ApplyBallAction), 0u);
}

TEST_F(PlacementEventTest, Event188CorrectsFromSlotAAndTurnsAboutIt) {
    put_vec(owner() + kVecA, 50.0f, 9.0f, 60.0f);
    put_vec(owner() + kStep, 0.0f, 0.0f, 0.0f);
    store32(kEventModel + 28, 1);
    // The headings differ by 1.25 - 1.0 = 0.25. The faked wrap returns 0.75, and the rotation must
    // be asked for with that value, not with the raw difference.
    guest_store<float>(owner() + kHeading, 1.25f);
    guest_store<float>(owner() + kAltHeading, 1.0f);
    store32(owner() + kFlags, 256);
    run_event(gva::OnAnimEvent188, {3, 7, 2, 2, 0, 0, 0});
    // Part 0 in the trial pose, then the correction from slot A.
    const auto p0 = pose_point(43, 1.0f, 0, probe_bone(0)), m = pose_point(43, 1.0f, 0, probe_bone(7));
    const V3 c = sub(V3{50, 9, 60}, point(p0));
    // The correction moves x and z; the height is the constant, so c[1] has no part in it.
    const V3 before = {m[0] + c[0], kBallHeight, m[2] + c[2]};
    // The offset from slot A turned by the rotation's matrix through the title's transform.
    const V3 rel = sub(before, V3{50, 9, 60});
    constexpr GuestVa kRel = kScratch, kTurned = kScratch + 16, kTurn = kScratch + 32;
    put_vec(kRel, rel[0], rel[1], rel[2]);
    // This must stay equal to the matrix the Mat4RotationY fake writes. It leaves y alone: the
    // offset's height 4 - 9 = -5 returns to 4 once slot A is added back.
    const float quarter[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1};
    for (uint32_t i = 0; i < 16; ++i) guest_store<float>(kTurn + 4 * i, quarter[i]);
    call_guest_v(gva::MatMulVec, {kTurned, kTurn, kRel});
    EXPECT_EQ(vec6(), add(V3{f(kTurned), f(kTurned + 4), f(kTurned + 8)}, V3{50, 9, 60}));
    // Guards the test itself: if the turn did not move this point, the comparison above could not
    // tell a turned ball from an unturned one.
    EXPECT_NE(vec6(), before);
    ASSERT_EQ(calls.count(gva::WrapAngle), 1u);
    EXPECT_EQ(calls.of(gva::WrapAngle)[0].word(0), fw(0.25f));
    EXPECT_EQ(calls.of(gva::Mat4RotationY)[0].word(1), fw(0.75f));  // the wrapped angle
}

TEST_F(PlacementEventTest, Event188OnTheBallHasNoDirection) {
    // The destination falls on the ball: the part at the ball's place, no offset, no travel.
    const auto m = pose_point(43, 1.0f, 0, probe_bone(7));
    // The ball height is set to the ball's own y, 1, so the destination equals the start in all
    // three axes. The distance is then 0 and has no reciprocal, and the direction must be plain
    // zero words.
    guest_store<float>(0x231280, 1.0f);
    put_vec(kBallState, m[0], 1.0f, m[2]);
    put_vec(owner() + kStep, 0.0f, 0.0f, 0.0f);
    run_event(gva::OnAnimEvent188, {3, 7, 2, 2, 0, 0, 0});
    EXPECT_EQ(words(kBallState + 0xB0, 3), (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_EQ(load32(kBallState + 0xE0), 0u);
}

TEST_F(PlacementEventTest, EveryPoseEventPutsTheMatricesBack) {
    const auto before = words(kProbeMatrices, 16 * kProbeBoneCount);
    store32(kEventModel + 28, 3);  // both part-0 flags: the longest probes
    mirror(true);
    set_slot(0, kEventOwner);
    run_event(gva::OnAnimEvent196, {1, 4, 3, 6, fw(1), fw(2), fw(3), 0, 0, 0});
    run_event(gva::OnAnimEvent188, {3, 7, 2, 2, fw(1), fw(2), fw(3)});
    // Event 196 needs the ball at the owner's feet and event 208 a free ball, so slot 0 is emptied
    // between them.
    set_slot(0, kNoPlayer);
    run_event(gva::OnAnimEvent208, {0, 19, 2, 6, 5, 3, 0, 0, 0});
    run_event(gva::OnAnimEvent186, {1, 5, 3, 4, 0});
    // Five poses from four events confirm that the probes really ran before the matrices are
    // compared.
    EXPECT_EQ(poses.size(), 5u);
    EXPECT_EQ(words(kProbeMatrices, 16 * kProbeBoneCount), before);
}

TEST_F(PlacementEventTest, AFlightOfNoFramesHandsZeroToTheAction) {
    set_slot(0, kEventOwner);
    run_event(gva::OnAnimEvent196, {1, 4, 3, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(fc8_at_action, 0.0f);
    // With 0 frames the travel is zero as well, so the destination is the part's place alone.
    EXPECT_EQ(at_action, point(pose_point(41, 2.0f, 0, probe_bone(4))));
}
