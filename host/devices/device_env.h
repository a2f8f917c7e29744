#pragma once
// The switches and the clock of the device emulation.
//
// Switches are environment variables of three kinds: presence-only (set at all means on),
// on-unless-empty-or-"0", and numbers. The clock is the host's millisecond tick, which tests
// replace to step time by hand.
#include <cstdint>

// Set at all, whatever its value.
bool device_env_present(const char* name);
// Set, not empty, and not beginning with '0'.
bool device_env_on(const char* name);

// Milliseconds of the devices' clock.
uint64_t device_now_ms();
// Replaces the clock (null restores the host tick).
void device_clock_override(uint64_t (*now_ms)());
