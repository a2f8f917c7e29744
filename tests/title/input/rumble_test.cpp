// Vibration patterns: commands through the title's handler table, priorities, stops.
#include "tests/title/input/input_fixture.h"

// The tests write small byte programs into guest memory, start them with PadSetRumble on one motor
// of pad 0, and advance them one command or ramp frame at a time. The state between steps (pattern
// address, position, priority, level and parameter) sits in the pad's record, where the tests read
// it directly or through the getters. Most tests call the step function alone; one goes through
// frame() to show that a whole frame steps the pattern and also sends the level.
GUEST_EXTERN(PadStopRumble, 0x01B534)
GUEST_EXTERN(PadStepRumble, 0x01C173)
GUEST_EXTERN(PadSetMotorLevel, 0x01B37D)
GUEST_EXTERN(PadGetMotorLevel, 0x01B2B5)
GUEST_EXTERN(PadIsRumblePlaying, 0x01B315)
GUEST_EXTERN(PadGetRumblePriority, 0x01B34D)
GUEST_EXTERN(PadRampLevel, 0x01C3C1)

namespace {
// Operands follow the command byte: one for a level or a priority, three for a ramp (start, end,
// frame count), none for stop and restart.
enum : uint8_t { kStop = 0, kRestart = 1, kLevel = 2, kRamp = 3, kPriority = 4 };

class RumbleTest : public ConnectedPadTest {
protected:
    // The record keeps the address and not a copy of the bytes, so two patterns needed at once
    // must get different places; a second call with the default overwrites the first.
    static GuestVa pattern(std::initializer_list<uint8_t> bytes, GuestVa at = kPatternArea) {
        GuestVa va = at;
        for (uint8_t b : bytes) store8(va++, b);
        return at;
    }
    static uint32_t level(unsigned m = 0) { return call_guest(gva::PadGetMotorLevel, {0, m}); }
    static uint32_t playing(unsigned m = 0) { return call_guest(gva::PadIsRumblePlaying, {0, m}); }
    static void step() { call_guest_v(gva::PadStepRumble, {0}); }
};
}  // namespace

TEST_F(RumbleTest, LevelRampAndStop) {
    call_guest_v(gva::PadSetRumble, {0, 0, pattern({kLevel, 200, kRamp, 200, 0, 5, kStop}), 7, 10});
    EXPECT_EQ(load32(rec(0) + pad::kParameter), 7u);
    std::vector<uint32_t> levels;
    for (int f = 0; f < 6; ++f) {
        step();
        levels.push_back(level());
    }
    // The first 200 is the level command. The ramp then spreads its change over count - 1
    // intervals, (0 - 200) / 4 = -50 a frame, so both ends are shown: 200, 150, 100, 50, 0.
    EXPECT_EQ(levels, (std::vector<uint32_t>{200, 200, 150, 100, 50, 0}));
    // The level has reached 0, but the stop byte is not read until the next step, so the motor
    // still counts as playing.
    EXPECT_EQ(playing(), 1u);
    step();  // the stop
    EXPECT_EQ(playing(), 0u);
    EXPECT_EQ(level(), 0u);
    EXPECT_EQ(call_guest(gva::PadGetRumblePriority, {0, 0}), 0u);
    EXPECT_EQ(load32(rec(0) + pad::kParameter), 0u);
}

TEST_F(RumbleTest, FrameUpdateStepsAndSendsTheLevels) {
    call_guest_v(gva::PadSetRumble, {0, 1, pattern({kLevel, 90, kStop}), 0, 1});
    // Emptying the list makes the entry checked below one that this frame sent.
    model.feedback.clear();
    frame();
    ASSERT_FALSE(model.feedback.empty());
    EXPECT_EQ(model.feedback.back().motor1, 90 * 256);
}

TEST_F(RumbleTest, RestartLoopsAndStopKeepsTheLevel) {
    call_guest_v(gva::PadSetRumble, {0, 1, pattern({kLevel, 10, kLevel, 20, kRestart}), 0, 1});
    std::vector<uint32_t> levels;
    for (int f = 0; f < 7; ++f) {
        step();
        levels.push_back(level(1));
    }
    // The restart uses up a step of its own, during which the level stays at 20; the loop is
    // therefore three steps long, not two.
    EXPECT_EQ(levels, (std::vector<uint32_t>{10, 20, 20, 10, 20, 20, 10}));
    call_guest_v(gva::PadStopRumble, {0, 1});
    EXPECT_EQ(playing(1), 0u);
    EXPECT_EQ(level(1), 10u);
    call_guest_v(gva::PadSetMotorLevel, {0, 0, 0x1FF});
    call_guest_v(gva::PadStopAllRumble, {0});
    EXPECT_EQ(level(0), 0u);
    EXPECT_EQ(level(1), 0u);
    // Availability follows insertions only, and stopping keeps it.
    EXPECT_EQ(call_guest(gva::PadIsMotorAvailable, {0, 1}), 0u);
    model.insert(0);
    frame();
    call_guest_v(gva::PadStopAllRumble, {0});
    EXPECT_EQ(call_guest(gva::PadIsMotorAvailable, {0, 1}), 1u);
}

TEST_F(RumbleTest, PriorityDecidesReplacement) {
    const GuestVa a = pattern({kLevel, 1, kStop}, kPatternArea), b = pattern({kLevel, 2, kStop}, kPatternArea + 16);
    call_guest_v(gva::PadSetRumble, {0, 0, a, 0, 255});
    call_guest_v(gva::PadSetRumble, {0, 0, b, 0, 254});
    // Priority 254 is below the running 255, so the first pattern stays.
    EXPECT_EQ(load32(rec(0) + pad::kPattern), a);
    call_guest_v(gva::PadSetRumble, {0, 0, b, 0, 0x1FF});  // low byte 255: a tie replaces
    EXPECT_EQ(load32(rec(0) + pad::kPattern), b);

    // A pad of type 0 and out-of-range pads and motors refuse.
    call_guest_v(gva::PadSetRumble, {1, 0, a, 0, 255});
    call_guest_v(gva::PadSetRumble, {0, 2, a, 0, 255});
    call_guest_v(gva::PadSetRumble, {4, 0, a, 0, 255});
    EXPECT_EQ(load32(rec(1) + pad::kPattern), 0u);
    EXPECT_EQ(load32(rec(0) + pad::kPattern + 4), 0u);
    EXPECT_EQ(call_guest(gva::PadIsRumblePlaying, {4, 0}), 0u);
    EXPECT_EQ(call_guest(gva::PadGetMotorLevel, {0, 2}), 0u);

    // The priority command raises the running priority.
    call_guest_v(gva::PadStopRumble, {0, 0});
    // Priority 3 would lose to the 255 of the pattern before, which is why that one is stopped
    // first. The priority command takes a whole step, so level 5 appears only after the second.
    call_guest_v(gva::PadSetRumble, {0, 0, pattern({kPriority, 90, kLevel, 5}), 0, 3});
    step();
    EXPECT_EQ(call_guest(gva::PadGetRumblePriority, {0, 0}), 90u);
    step();
    EXPECT_EQ(level(), 5u);
}

TEST_F(RumbleTest, CommandAboveFourHoldsTheMotor) {
    call_guest_v(gva::PadSetRumble, {0, 0, pattern({kLevel, 70, 5, kLevel, 1}), 0, 1});
    for (int f = 0; f < 4; ++f) step();
    EXPECT_EQ(level(), 70u);
    // Position 2 is the unknown byte itself. The first step sets 70, and the other three stay on
    // that byte without reaching the level command behind it.
    EXPECT_EQ(load32(rec(0) + pad::kPosition), 2u);
}

TEST_F(RumbleTest, RampOfOneFrameOrNoneSetsTheEndAndMovesOn) {
    for (uint8_t count : {uint8_t{0}, uint8_t{1}}) {
        call_guest_v(gva::PadStopRumble, {0, 0});
        call_guest_v(gva::PadSetRumble, {0, 0, pattern({kRamp, 10, 40, count, kLevel, 3}), 0, 1});
        step();
        EXPECT_EQ(level(), 40u) << int{count};
        // Counts 0 and 1 leave no interval to spread a change over, so the end value is set at
        // once. Position 4 is just past the ramp's four bytes.
        EXPECT_EQ(load32(rec(0) + pad::kPosition), 4u);
        step();
        EXPECT_EQ(level(), 3u);
    }
    EXPECT_EQ(call_guest(gva::PadRampLevel, {10, 40, 1, 0}), 40u);
    // The arguments are start, end, count and frame: 10 + 30 * 1 / 3 = 20.
    EXPECT_EQ(call_guest(gva::PadRampLevel, {0x10A, 0x228, 4, 1}), 20u);  // low bytes: 10 to 40 over 4
}
