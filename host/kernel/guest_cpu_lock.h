#pragma once
// The optional guest CPU lock (ZUZAZE_GUEST_LOCK=1): the console had one processor and some
// title code relies on its threads never running at once, so a registered guest thread (the
// main thread and the workers) runs translated code only while it holds this lock. It is given
// up at every kernel call and taken back after it, handed over in ticket order when others
// wait and the holder used its quantum or was asked to yield. Timer, vblank and device threads
// never take it. Off by default: every operation then only keeps its per-thread bookkeeping.
#include <cstdint>

struct GuestCpuLockConfig {
    bool enabled = false;
    uint64_t quantum_ns = 4000000;  // ZUZAZE_GUEST_QUANTUM, ms
    uint64_t trace_ns = 0;          // ZUZAZE_GUEST_CPU_TRACE, ms; 0 = off
};
const GuestCpuLockConfig& guest_cpu_lock_config();

void guest_cpu_register_thread();
void guest_cpu_unregister_thread();
// Before a kernel call with the slot's ordinal: true when the lock was released.
bool guest_cpu_release_for_call(uint32_t ordinal);
// After the call, when the release gave true.
void guest_cpu_reacquire();
// Around host code calling guest code on the current thread.
bool guest_cpu_enter_callback();
void guest_cpu_leave_callback(bool took);
// A guest thread about to block on a host lock lets waiting threads run.
void guest_cpu_wake_waiters();
// Prints and resets the statistics.
void guest_cpu_stats();
// Host id of the holder, 0 when free.
unsigned long guest_cpu_holder();
// Threads queued for the lock with a ticket.
uint32_t guest_cpu_waiters();
// A waiter (or a thread coming back from a kernel call) has asked the holder to yield; the next
// hand-over clears it.
bool guest_cpu_yield_requested();
