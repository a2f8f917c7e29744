#pragma once
// One pausable monotonic clock in nanoseconds for everything that measures guest time
// (kernel time services, waits, timers, flip pacing, scan-out). Guest sleeps block while the
// clock is paused (the quit overlay pauses it).
#include <cstdint>

uint64_t guest_clock_now_ns();
void guest_clock_pause();
void guest_clock_resume();
void guest_sleep_ns(uint64_t ns);
void guest_sleep_wake();
// Threads inside guest_sleep_ns: held by the pause or in their timed wait.
uint32_t guest_sleepers();

// Exit hook: one function taking the reason text ("guest returned", "window").
using ExitHook = void (*)(const char* reason);
void set_exit_hook(ExitHook hook);
void run_exit_hooks(const char* reason);
