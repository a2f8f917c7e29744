#pragma once
// Host monotonic time: a high-resolution counter with its frequency, a millisecond tick and
// plain sleeps. Never goes backwards; unaffected by changes of the wall clock.
#include <cstdint>

// Counter value and its ticks per second (the counter counts nanoseconds here, but callers
// convert through the frequency so they do not depend on that).
uint64_t platform_counter_now();
uint64_t platform_counter_frequency();

// Milliseconds since an arbitrary fixed point (the host's boot).
uint64_t platform_tick_ms();

void platform_sleep_ms(uint32_t ms);
void platform_sleep_ns(uint64_t ns);
