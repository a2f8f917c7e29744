/*
 * Drives a skeleton's animation player over a tiny hand-built animation in guest memory and checks
 * its state by raw offsets. SetUp registers a keyframe scheme whose interpolation callback is a
 * counting fake, lays out the frames, creates a two-node skeleton and sets the animation on it.
 * The tests then add, subtract or set time, and compare the time, the cursor, and each node's
 * from, to and current key frames. Frame translations are linear in time, so an expected pose
 * follows from the time alone. The animation in guest memory is shared state: a test that changes
 * it affects the next step, even without setting the animation again.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/title/engine/skeleton_fixture.h"
#include "title/engine/keyframe/keyframe_names.h"

using namespace skeleton_test;

namespace {
// The animation header and its frame array sit in separate scratch areas; seven frames of 36 bytes
// take 252 bytes from kFrames.
constexpr GuestVa kAnim = engine_test::kScratch + 0x4F00, kFrames = engine_test::kScratch + 0x5000;
// A counting interpolation that hands on to the standard one, and the two player callbacks.
constexpr GuestVa kInterpolate = 0x1C0500, kTimeCallback = 0x1C0504, kLoopCallback = 0x1C0508;
// Every ordered comparison with NaN is false, so it shows how the player's guards are phrased,
// both for deltas and for durations.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One key frame in the order the forward player consumes them. After the first two frames of each
// node, a frame comes at the point where its node needs a new target, not in order of its own
// time.
struct Frame {
    uint32_t node;
    float time;
    int prev;  // entry index of the node's previous frame, -1 none
};
// Two nodes: node 0 at 0, 0.5, 1; node 1 at 0, 0.25, 0.75, 1; in the forward player's order.
const std::vector<Frame> kTwoNodes{{0, 0, -1}, {1, 0, -1}, {0, 0.5f, 0}, {1, 0.25f, 1},
                                   {1, 0.75f, 3}, {0, 1, 2},   {1, 1, 4}};
// Two nodes whose frames share their times: 0, 0.5, 1 each.
const std::vector<Frame> kEqualTimes{{0, 0, -1}, {1, 0, -1}, {0, 0.5f, 0}, {1, 0.5f, 1}, {0, 1, 2}, {1, 1, 3}};

// Guest address of frame i; 36 is the frame size the scheme registers: a 4-byte link and eight
// floats.
GuestVa entry(uint32_t i) { return kFrames + 36 * i; }
// A frame's translation x is 10 t + 100 node; its rotation is the identity.
void put_animation(const std::vector<Frame>& frames, GuestVa scheme, float duration = 1.0f) {
    guest::HostRoutine rt;
    for (uint32_t i = 0; i < frames.size(); ++i) {
        // Translation y holds the node number, so a frame copied to the wrong node differs in y as
        // well as in x. Example: node 1 at 0.25 has x = 2.5 + 100 = 102.5.
        const Frame& f = frames[i];
        const GuestVa k = entry(i);
        // The link is the guest address of the node's previous frame, and 0 ends the chain.
        // Backward play follows these links, so they must stay within the array.
        store32(k, f.prev < 0 ? 0 : entry(f.prev));
        const float words[] = {f.time, 0, 0, 0, 1, 10 * f.time + 100 * f.node, float(f.node), 0};
        for (unsigned w = 0; w < 8; ++w) guest_store<float>(k + 4 + 4 * w, words[w]);
    }
    // Header words: scheme, frame count, a zero word, duration, frame array. The count is what
    // bounds the cursor, so tests shorten the animation by lowering it alone.
    store32(kAnim + 0, scheme);
    store32(kAnim + 4, static_cast<uint32_t>(frames.size()));
    store32(kAnim + 8, 0);
    guest_store<float>(kAnim + 12, duration);
    store32(kAnim + 16, kFrames);
}
float f(GuestVa va) { return guest_load<float>(va); }
}  // namespace

class AnimPlayerTest : public SkeletonTest {
protected:
    // The scheme must be registered before the animation is laid out, since the header stores the
    // address that the lookup returns. The count is cleared last so that interpolations made while
    // setting up do not show in a test.
    void SetUp() override {
        SkeletonTest::SetUp();
        const GuestVa callbacks[] = {gva::EngStdKeyFrameToMatrix, gva::EngStdKeyFrameBlend, kInterpolate,
                                     gva::EngStdKeyFrameAdd, gva::EngStdKeyFrameSub, 0, 0, 0};
        store32(kRecord, 1);
        store32(kRecord + 4, 36);
        for (unsigned i = 0; i < 8; ++i) store32(kRecord + 8 + 4 * i, callbacks[i]);
        guest::HostRoutine rt;
        ASSERT_EQ(guest::EngInterpSchemeRegister(rt, kRecord), 1u);
        scheme = guest::EngInterpSchemeFind(rt, 1);
        put_animation(kTwoNodes, scheme);
        s = create({0, 1}, {}, 0, 36);
        ASSERT_EQ(guest::EngSkeletonSetAnimation(rt, s, kAnim), 1u);
        interpolations = 0;
    }

    float now() const { return f(s + 12); }
    // The skeleton's key block at offset 92 holds two current frames, then two from frames, then
    // two to frames, so the 2 here and the 4 below depend on the skeleton having exactly two
    // nodes.
    GuestVa from(uint32_t i) const { return s + 92 + 36 * (2 + i); }
    GuestVa to(uint32_t i) const { return s + 92 + 36 * (4 + i); }
    // Node i's current translation x, which follows 10 t + 100 i.
    float current_x(uint32_t i) const { return f(key(s, i) + 24); }
    void set_time_callback(float time, uint32_t answer = 1) {
        time_answer = answer;
        guest::EngSkeletonSetTimeCallback(s, kTimeCallback, time, 0xDA7A);
    }

    GuestVa scheme = 0, s = 0;
    unsigned interpolations = 0, time_calls = 0, loop_calls = 0;
    uint32_t time_answer = 1;
    // Jumps instead of returning, so the standard routine finds the caller's stack untouched and
    // returns straight to the player.
    ScopedFake interpolate_{kInterpolate, [this] {
                                ++interpolations;
                                jump(gva::EngStdKeyFrameInterpolate);
                            }};
    ScopedFake time_cb_{kTimeCallback, [this] {
                            EXPECT_EQ(stack_arg32(0), s);
                            EXPECT_EQ(stack_arg32(1), 0xDA7Au);
                            ++time_calls;
                            answer_eax(time_answer);
                            ret();
                        }};
    ScopedFake loop_cb_{kLoopCallback, [this] {
                            ++loop_calls;
                            answer_eax(1);
                            ret();
                        }};
};

TEST_F(AnimPlayerTest, SetAnimationStartsAtTimeZero) {
    EXPECT_EQ(load32(s + 8), kAnim);
    EXPECT_EQ(now(), 0.0f);
    EXPECT_EQ(load32(s + 60), 36u);
    EXPECT_EQ(load32(s + 72), kInterpolate);
    // The first four entries fill the from and to frames of both nodes, so the next one to consume
    // is entry 4.
    EXPECT_EQ(load32(s + 16), entry(4));
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(load32(key(s, i)), load32(entry(i)));
        EXPECT_EQ(f(from(i) + 4), 0.0f);
        EXPECT_EQ(load32(to(i)), load32(entry(2 + i)));
    }
    EXPECT_EQ(guest_load<float>(s + 28), -1.0f);  // callbacks are kept as they were
}

// Mend: animations the player cannot play are refused and the skeleton stays as it was.
TEST_F(AnimPlayerTest, SetAnimationRefusesAnimationsThatDoNotFit) {
    guest::HostRoutine rt;
    guest::EngSkeletonAddTime(rt, s, 0.4f);
    // Two nodes need a from and a to frame each, so four entries is the least that fits.
    store32(kAnim + 4, 3);  // fewer than two frames per node
    EXPECT_EQ(guest::EngSkeletonSetAnimation(rt, s, kAnim), 0u);
    store32(kAnim + 4, 7);
    store32(kRecord, 2);
    store32(kRecord + 4, 40);  // frames larger than the skeleton's stride
    ASSERT_EQ(guest::EngInterpSchemeRegister(rt, kRecord), 1u);
    store32(kAnim, guest::EngInterpSchemeFind(rt, 2));
    EXPECT_EQ(guest::EngSkeletonSetAnimation(rt, s, kAnim), 0u);
    // The 0.4 reached before the refusals must survive both of them, which shows that nothing was
    // reset on the way to failing.
    EXPECT_EQ(now(), 0.4f);
    EXPECT_EQ(load32(s + 60), 36u);
}

TEST_F(AnimPlayerTest, NoStepWithoutAPositiveDelta) {
    guest::HostRoutine rt;
    set_time_callback(0.0f);
    guest::EngSkeletonSetLoopCallback(s, kLoopCallback, 0);
    // The call still answers 1: a delta that is not positive is a step that does nothing, not a
    // failure.
    for (float d : {0.0f, -0.5f, kNaN}) EXPECT_EQ(guest::EngSkeletonAddTime(rt, s, d), 1u);
    EXPECT_EQ(now(), 0.0f);
    EXPECT_EQ(interpolations + time_calls + loop_calls, 0u);
}

TEST_F(AnimPlayerTest, StepEndingOnAToFrameInterpolatesToIt) {
    guest::HostRoutine rt;
    guest::EngSkeletonAddTime(rt, s, 0.5f);
    EXPECT_EQ(f(from(0) + 4), 0.0f);
    EXPECT_EQ(f(to(0) + 4), 0.5f);
    EXPECT_EQ(current_x(0), 5.0f);
    // Node 1's target at 0.25 lies behind 0.5, so it takes entry 4 (0.75) and the cursor moves to
    // entry 5. Node 0's target is exactly 0.5 and is not passed, so its pair stays.
    EXPECT_EQ(f(from(1) + 4), 0.25f);
    EXPECT_EQ(f(to(1) + 4), 0.75f);
    EXPECT_NEAR(current_x(1), 105.0f, 1e-4);
    EXPECT_EQ(load32(s + 16), entry(5));
    EXPECT_EQ(interpolations, 2u);
}

TEST_F(AnimPlayerTest, ForwardPlayWrapsPastTheDuration) {
    guest::HostRoutine rt;
    struct Case {
        float first, second, time;
        unsigned loops;
    };
    // Landing exactly on the duration does not wrap: 0.5 + 0.5 stays 1.0. 0.9 + 0.25 = 1.15 wraps
    // to 0.15. A step of 3.5 durations ends at 0.5 and still reports a single loop.
    for (const Case& c : {Case{0.5f, 0.5f, 1.0f, 0}, Case{0.9f, 0.25f, 0.15f, 1}, Case{0.0f, 3.5f, 0.5f, 1}}) {
        SCOPED_TRACE(c.second);
        ASSERT_EQ(guest::EngSkeletonSetAnimation(rt, s, kAnim), 1u);
        loop_calls = 0;
        guest::EngSkeletonAddTime(rt, s, c.first);
        guest::EngSkeletonSetLoopCallback(s, kLoopCallback, 0);
        guest::EngSkeletonAddTime(rt, s, c.second);
        guest::EngSkeletonSetLoopCallback(s, 0, 0);
        EXPECT_NEAR(now(), c.time, 1e-6);
        EXPECT_EQ(loop_calls, c.loops);
        EXPECT_NEAR(current_x(0), 10 * c.time, 1e-4);
        EXPECT_NEAR(current_x(1), 100 + 10 * c.time, 1e-4);
        EXPECT_LE(f(from(1) + 4), now());
        EXPECT_GE(f(to(1) + 4), now());
    }
}

TEST_F(AnimPlayerTest, TimeCallbackRunsWhenItsTimeIsPassed) {
    guest::HostRoutine rt;
    struct Case {
        float start, delta;  // delta < 0 plays backward
        unsigned calls;
    };
    // A step covers its end but not its start, in both directions: 0.25 to 0.5 and 0.75 to 0.5
    // call, while steps that leave 0.5 do not. Two adjoining steps therefore never report the same
    // time twice.
    for (const Case& c : {Case{0.25f, 0.25f, 1}, Case{0.5f, 0.25f, 0}, Case{0.75f, -0.25f, 1}, Case{0.5f, -0.25f, 0}}) {
        SCOPED_TRACE(testing::Message() << c.start << " by " << c.delta);
        guest::EngSkeletonSetAnimation(rt, s, kAnim);
        guest::EngSkeletonSetTime(rt, s, c.start);
        time_calls = 0;
        // Installed only after the skeleton is at its start time, so that getting there cannot
        // count as a call.
        set_time_callback(0.5f);
        if (c.delta > 0)
            guest::EngSkeletonAddTime(rt, s, c.delta);
        else
            guest::EngSkeletonSubTime(rt, s, -c.delta);
        guest::EngSkeletonSetTimeCallback(s, 0, -1.0f, 0);
        EXPECT_EQ(time_calls, c.calls);
    }
}

TEST_F(AnimPlayerTest, CallbackAnsweringZeroIsRemoved) {
    guest::HostRoutine rt;
    set_time_callback(0.5f, 0);
    guest::EngSkeletonAddTime(rt, s, 0.75f);
    guest::EngSkeletonAddTime(rt, s, 0.75f);  // wraps to 0.5: would cross again
    EXPECT_EQ(time_calls, 1u);
    EXPECT_EQ(load32(s + 20), 0u);

    set_time_callback(0.5f, 1);
    guest::EngSkeletonAddTime(rt, s, 0.75f);  // from 0.5, wrapping to 0.25: 0.5 is not passed
    EXPECT_EQ(time_calls, 1u);
    guest::EngSkeletonAddTime(rt, s, 0.5f);   // to 0.75
    guest::EngSkeletonAddTime(rt, s, 0.75f);  // wraps to 0.5
    EXPECT_EQ(time_calls, 3u);
    EXPECT_EQ(load32(s + 20), kTimeCallback);
}

// A backward step loses the forward cursor; the next forward step replays from 0.
TEST_F(AnimPlayerTest, BackwardStepLosesTheCursor) {
    guest::HostRoutine rt;
    guest::EngSkeletonAddTime(rt, s, 0.5f);
    set_time_callback(0.1f);
    interpolations = 0;
    // Even a zero backward step clears the cursor, though it neither interpolates nor calls back.
    guest::EngSkeletonSubTime(rt, s, 0.0f);
    EXPECT_EQ(load32(s + 16), 0u);
    EXPECT_EQ(interpolations + time_calls, 0u);
    // The callback time 0.1 lies behind the current 0.5, so a plain step to 0.6 could not pass it;
    // only a replay from 0 does.
    guest::EngSkeletonAddTime(rt, s, 0.1f);
    EXPECT_EQ(time_calls, 1u);  // by the replay from 0
    EXPECT_NEAR(now(), 0.6f, 1e-6);
    EXPECT_NE(load32(s + 16), 0u);
    EXPECT_NEAR(current_x(1), 106.0f, 1e-4);
}

TEST_F(AnimPlayerTest, SetTimeMovesBothWays) {
    guest::HostRoutine rt;
    guest::EngSkeletonSetTime(rt, s, 0.9f);
    EXPECT_NEAR(current_x(1), 109.0f, 1e-4);
    interpolations = 0;
    // Setting the time already reached must be a complete no-op, keeping the cursor that a
    // backward step would drop.
    const GuestVa cursor = load32(s + 16);
    guest::EngSkeletonSetTime(rt, s, 0.9f);
    EXPECT_EQ(interpolations, 0u);
    EXPECT_EQ(load32(s + 16), cursor);

    // Back through the prevFrame links, without a restart.
    guest::EngSkeletonSetTime(rt, s, 0.3f);
    EXPECT_EQ(load32(s + 16), 0u);
    EXPECT_EQ(f(from(0) + 4), 0.0f);
    EXPECT_EQ(f(to(0) + 4), 0.5f);
    EXPECT_EQ(f(from(1) + 4), 0.25f);
    EXPECT_EQ(f(to(1) + 4), 0.75f);
    // The from frame is a copy of entry 3, whose link names entry 1. The link has to come along in
    // the copy, or a further step back would have nowhere to go.
    EXPECT_EQ(load32(from(1)), entry(1));
    EXPECT_NEAR(current_x(0), 3.0f, 1e-4);
    EXPECT_NEAR(current_x(1), 103.0f, 1e-4);
}

TEST_F(AnimPlayerTest, BackwardPlayWrapsBelowZero) {
    guest::HostRoutine rt;
    guest::EngSkeletonAddTime(rt, s, 0.25f);
    set_time_callback(0.6f);
    guest::EngSkeletonSetLoopCallback(s, kLoopCallback, 0);
    guest::EngSkeletonSubTime(rt, s, 0.5f);
    // 0.25 - 0.5 = -0.25, which wraps to 0.75 by adding the duration of 1.
    EXPECT_NEAR(now(), 0.75f, 1e-6);
    EXPECT_EQ(loop_calls, 1u);
    EXPECT_EQ(time_calls, 1u);  // the replay to 0.75 passed 0.6
    EXPECT_NEAR(current_x(0), 7.5f, 1e-4);
    EXPECT_EQ(load32(s + 16), 0u);
}

TEST_F(AnimPlayerTest, EqualToFrameTimesAdvanceTheLowerNodeFirst) {
    guest::HostRoutine rt;
    put_animation(kEqualTimes, scheme);
    guest::EngSkeletonSetAnimation(rt, s, kAnim);
    guest::EngSkeletonAddTime(rt, s, 0.75f);
    // Both targets stand at 0.5 when the step to 0.75 needs new ones. Entry 4 belongs to node 0
    // and entry 5 to node 1; advancing node 1 first would swap them and give 10 and 110 to the
    // wrong nodes.
    EXPECT_EQ(f(to(0) + 24), 10.0f);
    EXPECT_EQ(f(to(1) + 24), 110.0f);
}

TEST_F(AnimPlayerTest, StandardStepEqualsTheGeneralOne) {
    guest::HostRoutine rt;
    const GuestVa t = create({0, 1}, {}, 0, 36);
    ASSERT_EQ(guest::EngSkeletonSetAnimation(rt, t, kAnim), 1u);
    // The steps run on from each other and include two wraps: 0.85 + 0.8 gives 0.65, and 0.65 +
    // 2.3 gives 0.95.
    for (float d : {0.1f, 0.3f, 0.45f, 0.8f, 2.3f, 0.05f}) {
        guest::EngSkeletonAddTime(rt, s, d);
        guest::EngSkeletonAddTimeStd(rt, t, d);
        EXPECT_EQ(load32(s + 12), load32(t + 12));
        EXPECT_EQ(load32(s + 16), load32(t + 16));
        // Compares all six frames, current, from and to, as raw words, so the two paths must agree
        // to the last bit.
        for (uint32_t w = 92; w < 92 + 6 * 36; w += 4) ASSERT_EQ(load32(s + w), load32(t + w)) << d << " " << w;
    }
}

// Mends: animations without a positive duration, times beyond single-precision progress, and
// key frames or links that lead outside the animation's array.
TEST_F(AnimPlayerTest, BadAnimationsAndTimesStayBounded) {
    guest::HostRoutine rt;
    for (float duration : {0.0f, -1.0f, kNaN}) {
        // The duration is changed under an animation already set, so each step has to check it for
        // itself.
        guest_store<float>(kAnim + 12, duration);
        guest::EngSkeletonAddTime(rt, s, 0.5f);
        guest::EngSkeletonSubTime(rt, s, 0.5f);
        guest::EngSkeletonSetTime(rt, s, 0.5f);
        EXPECT_EQ(now(), 0.0f);
        EXPECT_EQ(interpolations, 0u);
    }
    guest_store<float>(kAnim + 12, 1e-3f);
    // A float near 1e30 does not change when 1e-3 is subtracted, so wrapping by repeated
    // subtraction would never end.
    guest::EngSkeletonAddTime(rt, s, 1e30f);
    EXPECT_GE(now(), 0.0f);
    EXPECT_LE(now(), 1e-3f);
    guest::EngSkeletonSubTime(rt, s, 1e30f);
    EXPECT_GE(now(), 0.0f);
    EXPECT_LE(now(), 1e-3f);

    // A truncated animation: the cursor stops at the end of the array.
    put_animation(kTwoNodes, scheme);
    store32(kAnim + 4, 5);
    guest::EngSkeletonSetAnimation(rt, s, kAnim);
    guest::EngSkeletonAddTime(rt, s, 0.99f);
    // Entry 5 is one past the five that count. Node 1 has taken entry 4, then node 0 asks for a
    // frame beyond the end and advancing stops, leaving node 1 between 0.25 and 0.75 though the
    // time is 0.99.
    EXPECT_EQ(load32(s + 16), entry(5));
    EXPECT_EQ(f(from(1) + 4), 0.25f);
    // A link that leads outside the array stops the backward walk.
    store32(from(1), 0x12345678);
    guest::EngSkeletonSubTime(rt, s, 0.9f);
    // The time still moves to 0.09, but node 1 keeps its from frame at 0.25 because the broken
    // link cannot be followed.
    EXPECT_NEAR(now(), 0.09f, 1e-6);
    EXPECT_EQ(f(from(1) + 4), 0.25f);
    EXPECT_EQ(f(from(0) + 4), 0.0f);
}
