#pragma once
// Services that the thread, timer, interrupt and IRQL modules take from the kernel objects:
// the host objects behind thread objects, timers and handles (events, the Ke shadow table,
// the guest handle table, APC delivery). Each is a plain function pointer, null until
// kernel_threads_connect installs it (tests install their own); a null hook does nothing and
// answers the neutral value named beside it.
#include <cstdint>

#include "host/core/guest_types.h"

struct KernelThreadHooks {
    // Thread objects. started: a worker's object now stands for a running host thread (waits
    // on the object must wait for its end, e.g. a manual event in the Ke shadow table);
    // ended: the thread has ended (signal that event); freed: the object went back to the
    // pool (drop its shadow row and host object).
    void (*thread_object_started)(GuestVa object) = nullptr;
    void (*thread_object_ended)(GuestVa object) = nullptr;
    void (*thread_object_freed)(GuestVa object) = nullptr;
    // Enters a new worker's object in the guest handle table behind a host object that waits
    // on the same thing as the thread object. Returns the handle token, 0 when the table is
    // full.
    uint32_t (*thread_handle_insert)(GuestVa object) = nullptr;
    // Runs the calling thread's queued I/O completion routines for an alertable user-mode
    // wait; true when it ran any (null: false).
    bool (*deliver_user_apcs)(uint32_t alertable, uint32_t wait_mode) = nullptr;
    // A worker, on its own thread at its start, names its object (so it can be alerted);
    // alert ends an alertable host wait of that worker (an empty APC).
    void (*thread_attach_host)(GuestVa object) = nullptr;
    bool (*alert_thread_object)(GuestVa object) = nullptr;
    // An alertable host sleep of the calling thread: true when a queued APC ended it early
    // (null: the sleep ends only for KeAlertThread).
    bool (*alertable_sleep_ms)(uint32_t ms) = nullptr;

    // Timer objects: a host event per Ke timer (manual-reset for a notification timer),
    // reset when armed and set when it fires.
    void (*timer_event_create)(GuestVa timer, bool manual_reset) = nullptr;
    void (*timer_event_reset)(GuestVa timer) = nullptr;
    void (*timer_event_set)(GuestVa timer) = nullptr;
    // Nt timers: an event object behind a new guest handle (0 when none could be made), its
    // signal and reset, and whether a handle names such an object.
    uint32_t (*nt_timer_create)(bool manual_reset) = nullptr;
    bool (*nt_timer_signal)(uint32_t handle, bool signalled) = nullptr;
    bool (*nt_timer_valid)(uint32_t handle) = nullptr;
};

void kernel_thread_hooks_install(const KernelThreadHooks& hooks);
// Connects the thread, timer, IRQL and interrupt modules to the kernel call layer and the
// kernel objects (exports_threads.cpp). Called once at start-up, after the kernel objects
// have connected themselves.
void kernel_threads_connect();
const KernelThreadHooks& kernel_thread_hooks();

// True when a guest routine address has a host function (the dispatch table or the special
// call targets), so host code can call it without an unresolved-call report.
bool guest_routine_known(GuestVa routine);
