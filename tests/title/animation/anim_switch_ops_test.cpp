// The opcodes that switch the channel's animation: the pending selection, the start frames of
// each switch, the phase switches, the blend lengths, draws frame first, and what every switch
// leaves alone.
#include <vector>

#include "tests/title/animation/anim_ops_fixture.h"

using namespace anim;
using namespace anim_test;

namespace {
// Runs the animation-switching opcodes on a channel in guest memory and reads back what they leave
// there. Operands go in as 16-bit words through op(), and the checks then load the animation,
// time, blend length, blend step and pending selection from the channel. The two accessors read
// signed values, because a blend may be negative and a pending blend of -1 means nothing is
// selected. Channel state carries over from one op() to the next, so the table-driven tests set
// the animation and time again before each case.
class AnimSwitchTest : public AnimOpsTest {
protected:
    int32_t blend() const { return load_s32(ch + kChBlendLength); }
    int16_t pending() const { return load_s16(ch + kChPendingBlend); }
};
}  // namespace

TEST_F(AnimSwitchTest, APendingSelectionServesTheNextPendingSwitchOnce) {
    // The frame operand is index + 1 in signed 16 bits: 0xFFFF is -1, less 1 gives the -2 stored
    // here. The blend is stored as given.
    EXPECT_EQ(op(gva::AnimOpSetPending, {0xFFFF, 8}), 1u);
    EXPECT_EQ(position(), 4u);
    EXPECT_EQ(load_s16(ch + kChPendingFrame), -2) << "no last-frame rule";
    EXPECT_EQ(pending(), 8);
    // A nonzero step makes the reset by the switch below visible.
    store32(ch + kChBlendStep, 5);
    // The switch's own frame 5 and blend 3 are consumed but lose to the pending pair, so the blend
    // becomes 8. Only the pending blend goes back to -1 afterwards.
    EXPECT_EQ(op(gva::AnimOpSwitchAnimPending, {kA61, 5, 3}), 1u);
    EXPECT_EQ(position(), 6u);
    EXPECT_EQ(load32(ch + kChAnim), anim(kA61));
    EXPECT_EQ(blend(), 8);
    EXPECT_EQ(load32(ch + kChBlendStep), 0u);
    EXPECT_EQ(time(), 0.0f) << "-2 made 0";
    EXPECT_EQ(pending(), -1);
    // With nothing pending the operands count again, and here 0xFFFF does mean the last frame, 30
    // of kA31.
    op(gva::AnimOpSwitchAnimPending, {kA31, 0xFFFF, 3});
    EXPECT_EQ(time(), 30.0f);
    EXPECT_EQ(blend(), 3);
    op(gva::AnimOpSetPending, {4, 2});
    // Dropping reads two operands and ignores their values. It clears the blend alone; the frame
    // keeps 4 - 1 = 3, which is harmless because the blend decides whether a selection is pending.
    op(gva::AnimOpDropPending, {9, 9});
    EXPECT_EQ(position(), 4u);
    EXPECT_EQ(pending(), -1);
    EXPECT_EQ(load_s16(ch + kChPendingFrame), 3);
}

TEST_F(AnimSwitchTest, SwitchesStartWhereTheirOperandsSay) {
    const struct {
        const char* what;
        GuestVa handler;
        std::vector<uint16_t> operands;
        // Values handed to the random source, reduced modulo the size of the range. Operands 1 and
        // 11 are frames 0 to 10, eleven values, so a draw of 26 gives frame 4. An empty range
        // takes its low end and draws nothing.
        std::vector<uint32_t> draws;
        SetAnim to;
        float time;
        int32_t blend;
    } cases[] = {
        {"from frame 0", gva::AnimOpSwitchAnim, {kA61, 7}, {}, kA61, 0, 7},
        {"blend 0: no cross-fade", gva::AnimOpSwitchAnim, {kA61, 0}, {}, kA61, 0, 0},
        {"a negative blend sign-extended", gva::AnimOpSwitchAnim, {kA61, 0xFFFD}, {}, kA61, 0, -3},
        {"at a frame", gva::AnimOpSwitchAnimAtFrame, {kA61, 41, 2}, {}, kA61, 40, 2},
        {"at the last frame", gva::AnimOpSwitchAnimAtFrame, {kA31, 0xFFFF, 2}, {}, kA31, 30, 2},
        {"past the end: 0", gva::AnimOpSwitchAnimAtFrame, {kA31, 33, 2}, {}, kA31, 0, 2},
        {"random frame", gva::AnimOpSwitchAnimRandomFrame, {kA61, 1, 11, 4}, {26}, kA61, 4, 4},
        {"random up to the last", gva::AnimOpSwitchAnimRandomFrame, {kA31, 21, 0xFFFF, 4}, {21}, kA31, 30, 4},
        {"frame then blend drawn", gva::AnimOpSwitchAnimRandom, {kA61, 1, 11, 2, 5}, {4, 1}, kA61, 4, 3},
        {"frame and blend ranges of size 0", gva::AnimOpSwitchAnimRandom, {kA61, 6, 5, 3, 2}, {}, kA61, 5, 3},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // The starting animation, time 12 and pending blend 6 match no expected result, so a
        // switch that left one in place or used the pending blend would fail.
        store32(ch + kChAnim, anim(kA30));
        set_time(12.0f);
        store16(ch + kChPendingBlend, 6);
        store32(ch + kChBlendStep, 9);
        store32(ch + kChTargetAnim, 77);
        storef32(ch + kChTargetTime, 3.0f);
        store32(ch + kChFlags, kChRunning | kChEarlyEnd | kChMirrored);
        draws.assign(k.draws.begin(), k.draws.end());
        rand_calls = 0;
        EXPECT_EQ(op(k.handler, k.operands), 1u);
        EXPECT_EQ(position(), 2 * k.operands.size());
        EXPECT_EQ(load32(ch + kChAnim), anim(k.to));
        EXPECT_EQ(time(), k.time);
        EXPECT_EQ(blend(), k.blend);
        EXPECT_EQ(load32(ch + kChBlendStep), 0u);
        // Equal counts show that each supplied draw is used and that the cases with fixed or empty
        // ranges ask for none.
        EXPECT_EQ(rand_calls, k.draws.size());
        EXPECT_EQ(pending(), -1) << "the pending selection is dropped";
        EXPECT_EQ(load32(ch + kChTargetAnim), 77u);
        EXPECT_EQ(loadf32(ch + kChTargetTime), 3.0f);
        EXPECT_EQ(load32(ch + kChFlags), kChRunning | kChEarlyEnd | kChMirrored);
    }
}

// The phase switches take the old animation's fraction into the new one; into the animation
// already playing they keep the time with no blend; from one of no length they start at 0.
TEST_F(AnimSwitchTest, PhaseSwitchesCarryTheFraction) {
    // Only the carry cases depend on the rate: they first move the old time on by blend x rate.
    // From 25 that is 25 + 15 = 40, wrapped at length 30 to 10, a third of the way, hence 20 of
    // 60.
    storef32(ch + kChRate, 1.5f);
    const struct {
        const char* what;
        GuestVa handler;
        SetAnim from, to;
        float before;
        // The blend operand, which the carry opcode also uses as the number of steps to move the
        // old time on.
        int16_t b;
        float time;
        int32_t blend;
    } cases[] = {
        {"keep: 15 of 30 into 60", gva::AnimOpSwitchAnimKeepPhase, kA31, kA61, 15, 4, 30, 4},
        {"keep: into itself", gva::AnimOpSwitchAnimKeepPhase, kA31, kA31, 15, 4, 15, 0},
        {"keep: from one frame", gva::AnimOpSwitchAnimKeepPhase, kA1, kA61, 0, 4, 0, 4},
        {"keep: from an animation not loaded", gva::AnimOpSwitchAnimKeepPhase, kNotLoaded, kA61, 3, 4, 0, 4},
        {"carry: 25 + 10 x 1.5 wraps to 10", gva::AnimOpSwitchAnimCarryPhase, kA31, kA61, 25, 10, 20, 10},
        {"carry: 5 + 10 x 1.5 stays 20", gva::AnimOpSwitchAnimCarryPhase, kA31, kA61, 5, 10, 40, 10},
        {"carry: into itself moves nothing", gva::AnimOpSwitchAnimCarryPhase, kA31, kA31, 25, 10, 25, 0},
        {"carry: from one frame", gva::AnimOpSwitchAnimCarryPhase, kA1, kA61, 0, 10, 0, 10},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        store32(ch + kChAnim, anim(k.from));
        set_time(k.before);
        EXPECT_EQ(op(k.handler, {k.to, static_cast<uint16_t>(k.b)}), 1u);
        EXPECT_EQ(position(), 4u);
        EXPECT_EQ(load32(ch + kChAnim), anim(k.to));
        EXPECT_EQ(time(), k.time);
        EXPECT_EQ(blend(), k.blend);
    }
}
