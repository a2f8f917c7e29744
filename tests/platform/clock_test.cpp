#include "host/platform/clock.h"

#include <gtest/gtest.h>

namespace {

// Puts the wall clock right again however a test ends.
struct WallClockStep {
    explicit WallClockStep(int64_t ns) { platform_wall_clock_offset_for_test(ns); }
    ~WallClockStep() { platform_wall_clock_offset_for_test(0); }
};

}  // namespace

// A stop of the process between two looks (here a jump of the counter, as a Ctrl+Z and fg of a
// minute leaves it) uses up nothing of a limit; the time around it counts as it ran.
TEST(RunningTime, AGapOfASecondOrMoreIsLeftOutAndShortStepsCount) {
    RunningTime t;
    t.start();
    platform_sleep_ms(20);
    const uint64_t before = t.look_ms();
    EXPECT_GE(before, 20u);
    EXPECT_LT(before, 1000u);

    platform_clock_jump_for_test(60ull * 1000000000ull);
    EXPECT_EQ(t.look_ms(), before) << "a minute's stop was counted";
    EXPECT_GE(t.skipped_ns, 60ull * 1000000000ull);

    platform_sleep_ms(20);
    EXPECT_GE(t.look_ms(), before + 20);
}

TEST(RunningTime, AGapJustBelowItsLimitIsCountedAndTheLimitIsTheCallers) {
    RunningTime t;
    t.max_gap_ns = 5ull * 1000000000ull;  // a loop whose step is a second
    t.start();
    platform_clock_jump_for_test(2ull * 1000000000ull);
    EXPECT_GE(t.look_ms(), 2000u);
    EXPECT_EQ(t.skipped_ns, 0u);
    platform_clock_jump_for_test(5ull * 1000000000ull);
    EXPECT_LT(t.look_ms(), 3000u);
    EXPECT_GE(t.skipped_ns, 5ull * 1000000000ull);
}

// A device's clock or the guest clock, which stands still while the game is paused: the same
// rule on the caller's nanoseconds.
TEST(RunningTime, OnTheCallersClockAStopIsLeftOutAndAStandstillCountsNothing) {
    constexpr uint64_t kMs = 1000000;
    RunningTime t;
    t.start_at(7 * kMs);
    EXPECT_EQ(t.look_at(12 * kMs), 5 * kMs);
    EXPECT_EQ(t.look_at(12 * kMs), 5 * kMs);              // the clock paused
    EXPECT_EQ(t.look_at(12 * kMs + kNotRunningGapNs), 5 * kMs);  // a stop of exactly the gap
    EXPECT_EQ(t.skipped_ns, kNotRunningGapNs);
    EXPECT_EQ(t.look_at(14 * kMs + kNotRunningGapNs), 7 * kMs);
    t.start_at(100 * kMs);
    EXPECT_EQ(t.look_at(101 * kMs), kMs) << "start_at begins again at zero";
    EXPECT_EQ(t.skipped_ns, 0u);
}

TEST(PlatformClock, AJumpMovesTheCounterAndTheTickAheadAndNeverBack) {
    const uint64_t counter = platform_counter_now();
    const uint64_t tick = platform_tick_ms();
    platform_clock_jump_for_test(3ull * 1000000000ull);
    EXPECT_GE(platform_counter_now() - counter, 3ull * platform_counter_frequency());
    EXPECT_GE(platform_tick_ms() - tick, 3000u);
}

// The wall clock steps with the host's (here by the test's offset); the counter does not.
TEST(PlatformClock, AStepOfTheWallClockLeavesTheCounterAlone) {
    const int64_t wall = platform_wall_clock_ns();
    const uint64_t counter = platform_counter_now();
    {
        WallClockStep back(-3600ll * 1000000000ll);
        EXPECT_LT(platform_wall_clock_ns(), wall - 3500ll * 1000000000ll);
        EXPECT_LT(platform_counter_now() - counter, 3600ull * platform_counter_frequency());
    }
    EXPECT_GE(platform_wall_clock_ns(), wall);
}
