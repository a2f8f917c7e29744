#pragma once
// The watchdog (ZUZAZE_WATCHDOG_SECS): a run that has not ended after running that many seconds
// (time the process was stopped does not count) is dumped (guest registers, recent indirect
// calls, the peek, the GPU's queue pointers, the main guest stack) and ended with exit code 3.
#include <cstdint>

#include "host/core/guest_types.h"

// Services of other subsystems the watchdog reports through; either may stay unset.
struct WatchdogHooks {
    // The first two counters of the missing-file log.
    void (*missing_file_counts)(uint32_t* high, uint32_t* low) = nullptr;
    // Closes the WAV dump, waiting at most `ms`.
    int (*wav_dump_close)(uint32_t ms) = nullptr;
};
void watchdog_set_hooks(const WatchdogHooks& hooks);

// Called on the main thread just before the title starts: with secs (ZUZAZE_WATCHDOG_SECS) not
// 0, starts the watchdog for the calling thread's guest registers and the main guest stack of
// the memory layout. Returns true when it started; false for 0, and, after an error line, when
// the system refuses its thread (the run goes on without it).
bool watchdog_start(uint32_t secs);
// The same for a given guest stack [stack_base, stack_base + stack_size).
bool watchdog_start(uint32_t secs, GuestVa stack_base, uint32_t stack_size);
