#pragma once
// The clock of the device emulation: the host's millisecond tick, which tests replace to step
// time by hand. (The devices' switches: host/devices/device_config.h.)
#include <cstdint>

// Milliseconds of the devices' clock.
uint64_t device_now_ms();
// Replaces the clock (null restores the host tick).
void device_clock_override(uint64_t (*now_ms)());
