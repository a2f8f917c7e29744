#pragma once
// Host time. The monotonic counter never goes backwards and is unaffected by changes of the
// wall clock, but it goes on while the process is stopped (Ctrl+Z, a debugger, a suspended
// virtual machine): a limit on how long something may take counts its time with RunningTime,
// which leaves such gaps out. The wall clock steps whenever the user or a time sync sets it
// (back an hour, to 1970 on a machine without a clock battery): it names the time of day and
// never measures a span.
#include <cstdint>

// Counter value and its ticks per second (the counter counts nanoseconds here, but callers
// convert through the frequency so they do not depend on that).
uint64_t platform_counter_now();
uint64_t platform_counter_frequency();

// Milliseconds since an arbitrary fixed point (the host's boot).
uint64_t platform_tick_ms();

// The wall clock: nanoseconds since 1970-01-01 00:00 UTC (negative before it).
int64_t platform_wall_clock_ns();

void platform_sleep_ms(uint32_t ms);
void platform_sleep_ns(uint64_t ns);

// A gap between two looks of a RunningTime at least this long is taken for a time the process
// did not run (stopped, suspended with its machine, or not scheduled at all), not for a wait
// that went on: every loop that measures a limit looks far more often than this.
inline constexpr uint64_t kNotRunningGapNs = 1000000000ull;

// The time a wait or a piece of work has run, on the monotonic counter, leaving out every gap
// between two looks of at least max_gap_ns: a limit measured with it is used up only by time
// the host ran. A loop looks once per step; its step must stay well below max_gap_ns. A limit
// that gives up looks at what it waits for once more after the look that found it used up.
struct RunningTime {
    uint64_t last_ns = 0;     // counter at the last look
    uint64_t ran_ns = 0;      // time counted so far
    uint64_t skipped_ns = 0;  // gaps left out
    uint64_t max_gap_ns = kNotRunningGapNs;

    // Starts counting from now, at zero.
    void start();
    // Counts the time since the last look (unless it is a gap left out) and answers the time
    // counted so far, in milliseconds.
    uint64_t look_ms();

    // The same on a clock of the caller's, in nanoseconds that never go back (a device's own
    // clock that tests drive, the guest clock that stands still while the game is paused):
    // look_at answers the time counted so far in nanoseconds.
    void start_at(uint64_t now_ns);
    uint64_t look_at(uint64_t now_ns);
};

// For tests: makes the monotonic counter (and the tick) jump ahead by ns for every reader, as
// a stop of the process of that length would; it cannot be undone, since the counter never
// goes back. Sleeps are not shortened by it.
void platform_clock_jump_for_test(uint64_t ns);
// For tests: steps the wall clock by ns (negative: back) from now on; 0 puts it right again.
void platform_wall_clock_offset_for_test(int64_t ns);
