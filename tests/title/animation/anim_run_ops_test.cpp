// Timed runs: the set-ups' targets and rates (operands, draws, the owner's ticks and floats, the
// script callback), the step back of the set-up, the waits up to the end with the tolerance,
// the clamp and the early end, both precision controls, and durations of 0 ticks.
#include <cmath>
#include <cstring>
#include <vector>

#include "title/animation/anim_names.h"
#include "title/match/players/players_names.h"
#include "tests/title/animation/anim_ops_fixture.h"

using namespace anim;
using namespace anim_test;

namespace {
constexpr GuestVa kCallback = 0x0D3020;
std::vector<uint8_t> le(std::initializer_list<uint32_t> words, std::initializer_list<unsigned> widths) {
    std::vector<uint8_t> out;
    auto w = widths.begin();
    for (uint32_t v : words) {
        for (unsigned i = 0; i < *w; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        ++w;
    }
    return out;
}
uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

class AnimRunsTest : public AnimOpsTest {
protected:
    // Waits until the run ends (at most 40 ticks): the times each yielding wait left.
    std::vector<float> wait_out() {
        std::vector<float> seen;
        for (int i = 0; i < 40; ++i) {
            store32(ch + kChPosition, 1);
            const uint32_t go_on = call(gva::AnimOpWaitTime, {c, kSets, ch});
            if (go_on) {
                EXPECT_EQ(position(), 1u);
                return seen;
            }
            EXPECT_EQ(position(), 0u) << "back onto the wait";
            seen.push_back(time());
        }
        ADD_FAILURE() << "the run did not end";
        return seen;
    }
    float rate_of() const { return loadf32(ch + kChRate); }
    float target() const { return loadf32(ch + kChTargetTime); }
};
}  // namespace

TEST_F(AnimRunsTest, TheSetUpStepsBackOnceAndTheFirstWaitComesBack) {
    set_time(10.0f);
    EXPECT_EQ(op_bytes(gva::AnimOpRunFramesAtRate, le({2, bits(0.5f)}, {2, 4})), 1u);
    EXPECT_EQ(position(), 6u);
    EXPECT_EQ(time(), 9.5f);
    EXPECT_EQ(target(), 12.0f);
    store32(ch + kChPosition, 1);
    EXPECT_EQ(call(gva::AnimOpWaitTime, {c, kSets, ch}), 0u);
    EXPECT_EQ(time(), 10.0f);
}

// From 0 to frame 10 in 5 ticks (tolerance -1): 2 frames a tick; the waits show 0 to 10 and the
// seventh ends the run; ending early, the sixth ends it from 8.
TEST_F(AnimRunsTest, ARunInTicksWalksToItsTargetAndEnds) {
    for (uint16_t f : {1, 0}) {
        SCOPED_TRACE(f);
        set_time(0.0f);
        store32(ch + kChFlags, kChRunning | kChRunSetUp);
        store32(ch + kChAnim, anim(kA30));
        EXPECT_EQ(op(gva::AnimOpRunToFrameIn, {11, 5, f}), 1u);
        EXPECT_EQ(position(), 6u);
        EXPECT_EQ(rate_of(), 2.0f);
        EXPECT_EQ(time(), -2.0f);
        EXPECT_EQ(load32(ch + kChFlags), f == 0 ? kChRunning | kChEarlyEnd : kChRunning);
        EXPECT_EQ(load32(ch + kChTargetAnim), anim(kA30));
        store32(ch + kChAnim, anim(kA61));  // the end puts the run's animation back
        const std::vector<float> seen = wait_out();
        EXPECT_EQ(seen, f ? std::vector<float>({0, 2, 4, 6, 8, 10}) : std::vector<float>({0, 2, 4, 6, 8}));
        EXPECT_EQ(time(), 10.0f);
        EXPECT_EQ(load32(ch + kChAnim), anim(kA30));
        EXPECT_EQ(load32(ch + kChFlags), kChRunning);
    }
}

TEST_F(AnimRunsTest, AnOvershootingStepIsClampedToTheTarget) {
    set_time(0.0f);
    op_bytes(gva::AnimOpRunFramesAtRate, le({10, bits(3.0f)}, {2, 4}));
    EXPECT_EQ(wait_out(), std::vector<float>({0, 3, 6, 9, 10}));
    // A target below the time ends as soon as the difference passes the tolerance.
    set_time(8.0f);
    op_bytes(gva::AnimOpRunFramesAtRate, le({0xFFFB, bits(1.0f)}, {2, 4}));
    EXPECT_EQ(target(), 3.0f);
    EXPECT_EQ(wait_out(), std::vector<float>({}));
    EXPECT_EQ(time(), 3.0f);
}

// Targets and rates of each set-up, each clearing flag 0x100 and storing the run's animation.
TEST_F(AnimRunsTest, EachSetUpGivesItsTargetAndRate) {
    storef32(kOwner + 464, 8.0f);
    ScopedFake ticks(gva::PlayerMoveTicks, [] {
        EXPECT_EQ(load32(cpu.esp + 4), kOwner);
        answer_eax(0xABCD0004);
        ret();
    });
    store32(kScriptCallback, kCallback);
    ScopedFake callback(kCallback, [this] {
        EXPECT_EQ(load32(cpu.esp + 4), c);
        EXPECT_EQ(load32(cpu.esp + 12), ch);
        EXPECT_EQ(position(), 4u) << "called after the operands are read";
        answer_eax(0x10003);  // 3 ticks in the low 16 bits
        ret();
    });
    const struct {
        const char* what;
        GuestVa handler;
        std::vector<uint8_t> operands;
        std::vector<uint32_t> draws;
        float before, target, rate;
    } cases[] = {
        {"one frame per n ticks", gva::AnimOpRunToFrame, le({11, 4}, {2, 2}), {}, 2, 10, 0.25f},
        {"to the last frame", gva::AnimOpRunToFrame, le({0xFFFF, 1}, {2, 2}), {}, 2, 29, 1},
        {"out of range goes to 0", gva::AnimOpRunToFrame, le({40, 2}, {2, 2}), {}, 2, 0, 0.5f},
        {"frames in n ticks", gva::AnimOpRunFrames, le({6, 3}, {2, 2}), {}, 2, 8, 2},
        {"frames in the owner's ticks", gva::AnimOpRunFrames, le({8, 0xFFFC}, {2, 2}), {}, 2, 10, 2},
        {"to the last frame in n ticks", gva::AnimOpRunFrames, le({0xFFFE, 3}, {2, 2}), {}, 5, 29, 8},
        {"past the end heads for 0 at its rate", gva::AnimOpRunFrames, le({40, 4}, {2, 2}), {}, 5, 0, 10},
        {"random frame in n ticks", gva::AnimOpRunToRandomFrameIn, le({1, 11, 2, 1}, {2, 2, 2, 2}), {27}, 1, 5, 2},
        {"random up to the last frame", gva::AnimOpRunToRandomFrameIn, le({1, 0xFFFF, 1, 1}, {2, 2, 2, 2}), {29}, 1, 29, 28},
        {"frames in the callback's ticks", gva::AnimOpRunFramesCb, le({6, 1}, {2, 2}), {}, 2, 8, 2},
        {"to a frame in the callback's ticks", gva::AnimOpRunToFrameCb, le({11, 1}, {2, 2}), {}, 1, 10, 3},
        {"random frame, then random ticks", gva::AnimOpRunToRandomFrameRandomTime,
         le({1, 11, 2, 4, 1}, {2, 2, 2, 2, 2}), {5, 7}, 0, 5, 5.0f / 3},
        {"hi 0xFFFF is not the last frame", gva::AnimOpRunToRandomFrameRandomTime,
         le({1, 0xFFFF, 1, 1, 1}, {2, 2, 2, 2, 2}), {9, 0}, 4, 0, -4},
        {"a float frame at a rate", gva::AnimOpRunToFrameAtRate, le({bits(11.0f), bits(0.75f), 1}, {4, 4, 2}), {}, 1, 10,
         0.75f},
        {"-2.0 after the unit is the last frame", gva::AnimOpRunToFrameAtRate,
         le({bits(-1.0f), bits(0.75f), 1}, {4, 4, 2}), {}, 1, 29, 0.75f},
        {"rate -5.0: the target in float +464 / divisor ticks", gva::AnimOpRunToFrameAtRate,
         le({bits(13.0f), bits(-5.0f), 1}, {4, 4, 2}), {}, 1, 12, 3},
        {"frames at a rate", gva::AnimOpRunFramesAtRate, le({3, bits(0.5f)}, {2, 4}), {}, 1, 4, 0.5f},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        set_time(k.before);
        draws.assign(k.draws.begin(), k.draws.end());
        rand_calls = 0;
        store32(ch + kChAnim, anim(kA30));
        store32(ch + kChFlags, kChRunning | kChRunSetUp);
        store32(ch + kChRunWord, 5);
        EXPECT_EQ(op_bytes(k.handler, k.operands), 1u);
        EXPECT_EQ(position(), k.operands.size());
        EXPECT_EQ(target(), k.target);
        EXPECT_FLOAT_EQ(rate_of(), k.rate);
        EXPECT_EQ(time(), k.before - rate_of());
        EXPECT_EQ(rand_calls, k.draws.size());
        EXPECT_EQ(load32(ch + kChTargetAnim), anim(kA30));
        EXPECT_EQ(load32(ch + kChRunWord), 0u);
        EXPECT_EQ(load32(ch + kChFlags) & kChRunSetUp, 0u);
    }
}

// The owner's flag 0x10 puts its float +460 in place of the rate before the -5.0 rule, which
// then applies only when that float is -5.0.
TEST_F(AnimRunsTest, TheOwnersRateComesBeforeTheMinusFiveRule) {
    store32(kOwner + 680, 0x10);
    storef32(kOwner + 464, 8.0f);
    float owner_rate = 1.25f;
    ScopedFake rate460(gva::ObjGetFloat460, [&] {
        fld(owner_rate);
        ret();
    });
    for (float r : {-5.0f, 0.5f}) {
        set_time(1.0f);
        op_bytes(gva::AnimOpRunToFrameAtRate, le({bits(13.0f), bits(r), 1}, {4, 4, 2}));
        EXPECT_EQ(rate_of(), 1.25f);
    }
    owner_rate = -5.0f;
    op_bytes(gva::AnimOpRunToFrameAtRate, le({bits(13.0f), bits(0.5f), 1}, {4, 4, 2}));
    EXPECT_EQ(rate_of(), 3.0f) << "12 / (8 / 2)";
}

// The step is (rate x R) x S, each product rounded to single under the single-precision
// control, kept whole under the default one.
TEST_F(AnimRunsTest, TheStepUnderBothPrecisionControls) {
    rate = 50;  // R = 6 / 5
    storef32(kSpeedScale, 0.9f);
    const double r = double(kRateTermA) / kRateTermB;
    const float whole = float(3.0 - (0.3f * r) * 0.9f), single = 3.0f - float(float(0.3f * float(r)) * 0.9f);
    ASSERT_NE(whole, single) << "the two controls give two results here";
    for (uint16_t control : {uint16_t{0x037F}, uint16_t{0x007F}}) {
        SCOPED_TRACE(control);
        cpu.x87_control = control;
        set_time(3.0f);
        op_bytes(gva::AnimOpRunFramesAtRate, le({3, bits(0.3f)}, {2, 4}));
        EXPECT_EQ(time(), control == 0x037F ? whole : single);
    }
}

// A duration of 0 ticks counts as one: from the operand, a draw, the callback or the owner.
TEST_F(AnimRunsTest, ADurationOfZeroIsOneTick) {
    ScopedFake ticks(gva::PlayerMoveTicks, [] {
        answer_eax(0x10000);
        ret();
    });
    store32(kScriptCallback, 0);  // no routine: the unresolved call answers 0
    const struct {
        GuestVa handler;
        std::vector<uint8_t> operands;
    } cases[] = {
        {gva::AnimOpRunToFrame, le({11, 0}, {2, 2})},
        {gva::AnimOpRunFrames, le({9, 0}, {2, 2})},
        {gva::AnimOpRunFrames, le({9, 0xFFFC}, {2, 2})},
        {gva::AnimOpRunToFrameIn, le({11, 0, 1}, {2, 2, 2})},
        {gva::AnimOpRunToRandomFrameIn, le({11, 11, 0, 1}, {2, 2, 2, 2})},
        {gva::AnimOpRunFramesCb, le({9, 1}, {2, 2})},
        {gva::AnimOpRunToFrameCb, le({11, 1}, {2, 2})},
        {gva::AnimOpRunToRandomFrameRandomTime, le({11, 11, 0, 0, 1}, {2, 2, 2, 2, 2})},
    };
    for (const auto& k : cases) {
        set_time(1.0f);
        op_bytes(k.handler, k.operands);
        EXPECT_EQ(rate_of(), k.handler == gva::AnimOpRunToFrame ? 1.0f : 9.0f) << std::hex << k.handler;
        EXPECT_EQ(time(), 1.0f - rate_of());
    }
}

// Counted as one tick, a duration of 0 keeps every run finite. Taken as the division by zero it
// is, the rate would be infinite or NaN, the set-up's step back would leave an infinite or NaN
// time, the next wait's step would make it NaN (infinity less infinity), and no end test holds
// on a NaN time: the script would stand on the wait for good. Only a run backwards without the
// early end would have ended, at once and on its target, as it does here.
TEST_F(AnimRunsTest, AZeroDurationRunStillReachesItsTarget) {
    rate = 50;  // R = 6 / 5
    const struct {
        const char* what;
        GuestVa handler;
        std::vector<uint8_t> operands;
        float before, target;
    } rows[] = {
        {"backwards to frame 0", gva::AnimOpRunToFrameIn, le({1, 0, 1}, {2, 2, 2}), 19.25f, 0},
        {"backwards, ending early", gva::AnimOpRunToFrameIn, le({1, 0, 0}, {2, 2, 2}), 19.25f, 0},
        {"forwards", gva::AnimOpRunToFrameIn, le({11, 0, 1}, {2, 2, 2}), 1, 10},
        {"forwards, ending early", gva::AnimOpRunToFrameIn, le({11, 0, 0}, {2, 2, 2}), 1, 10},
        {"to the frame it stands on", gva::AnimOpRunToFrameIn, le({11, 0, 1}, {2, 2, 2}), 10, 10},
        {"one frame per 0 ticks", gva::AnimOpRunToFrame, le({11, 0}, {2, 2}), 1, 10},
        {"frames on in 0 ticks", gva::AnimOpRunFrames, le({9, 0}, {2, 2}), 1, 10},
        {"no frames in 0 ticks", gva::AnimOpRunFrames, le({0, 0}, {2, 2}), 4, 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        set_time(row.before);
        store32(ch + kChFlags, kChRunning);
        op_bytes(row.handler, row.operands);
        EXPECT_EQ(target(), row.target);
        EXPECT_TRUE(std::isfinite(rate_of()) && std::isfinite(time()));
        wait_out();
        EXPECT_EQ(time(), row.target);
        EXPECT_EQ(load32(ch + kChFlags), kChRunning);
    }
    // The first row's set-up: 19.25 frames back in one tick, the time stepped back to 42.35.
    set_time(19.25f);
    op_bytes(gva::AnimOpRunToFrameIn, le({1, 0, 1}, {2, 2, 2}));
    EXPECT_EQ(rate_of(), -19.25f);
    EXPECT_EQ(time(), float(19.25 + 19.25 * (double(kRateTermA) / kRateTermB)));
    EXPECT_FLOAT_EQ(time(), 42.35f);
}
