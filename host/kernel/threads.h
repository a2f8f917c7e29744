#pragma once
// Guest threads on host threads.
//
// The title's first system thread (its main thread) runs inline on the host's main thread,
// inside the creating kernel call; every later one becomes a host worker thread with a guest
// stack from the pool, a private GuestTib and TLS copy, and a GuestThreadObject in guest
// memory that other threads can wait on. A thread's start routine runs on a host fiber of its
// own, so PsTerminateSystemThread can leave the guest routine by switching back to where the
// thread was started: the inline main thread returns from its creating call, a worker leaves
// through its entry routine, and no host frames are torn down by a thread exit.
#include <cstdint>

#include "host/core/guest_types.h"

// GuestThreadObject: 512 bytes in guest memory.
inline constexpr uint32_t kThreadObjectSize = 512;
inline constexpr uint32_t kThreadObjectMax = 256;
inline constexpr uint32_t kThreadObjectSignal = 4;
inline constexpr uint32_t kThreadObjectWaitList = 8;
inline constexpr uint32_t kThreadObjectTls = 0x28;
// GuestTib word naming the thread's current thread object.
inline constexpr uint32_t kTibCurrentThread = 0x28;
inline constexpr uint32_t kThreadObjectExitStatus = 288;
inline constexpr uint32_t kThreadStillActive = 259;
inline constexpr uint32_t kMainThreadToken = 0xBEEF0001;
inline constexpr uint32_t kSecondThreadToken = 0xBEEF0002;
inline constexpr uint32_t kCurrentThreadPseudoHandle = 0xFFFFFFFE;

// Runs a guest thread routine on the calling thread as a console thread start does, with the
// two start words as its stack arguments. Returns the exit status: the routine's eax when it
// returns, the status given to PsTerminateSystemThread when it ends that way (terminated, when
// given, tells which).
uint32_t run_guest_routine(GuestVa routine, uint32_t first, uint32_t second, bool* terminated = nullptr);

// Spawns a worker on stack_top; stores its handle at handle_va when non-zero. False when no
// host thread could be started (*error, when given, receives the system's code).
bool worker_thread_spawn(GuestVa routine, uint32_t first, uint32_t second, GuestVa stack_top, GuestVa handle_va,
                         uint32_t tls_size, int* error = nullptr);

GuestVa guest_tls_place(GuestVa object, GuestVa top, uint32_t size);

// Thread-object pool. A thread handle names its object through the guest handle table's
// attached object (handle_attach_object), which holds one reference on it.
GuestVa thread_object_alloc();
void thread_object_addref(GuestVa object);
void thread_object_release(GuestVa object);
void thread_object_finish(GuestVa object, uint32_t status);
uint32_t thread_object_refcount(GuestVa object);

void guest_thread_affinity(const char* name);

// The safe point of a kernel call: pending interrupts, and a suspension asked of this thread.
void threads_kernel_call_point();

// True while the thread a handle names is stopped at a kernel call by a suspension.
bool thread_held_by_suspend(uint32_t thread);

// Worker host threads started and not yet at the end of their entry routine.
uint32_t worker_threads_running();

// Number of system-thread creations so far.
uint32_t thread_creations();

// Starts the count of creations again, as a new run of the title does: the next creation is
// the main thread, run inline. Refused (false, nothing changed) while a worker still runs.
bool threads_restart();

// Exports.
uint32_t ps_create_system_thread_ex(GuestVa thread_handle, uint32_t extension_size, uint32_t kernel_stack_size,
                                    uint32_t tls_size, GuestVa thread_id, GuestVa start_routine, GuestVa start_context,
                                    uint32_t create_suspended, uint32_t debugger_thread, GuestVa system_routine);
uint32_t ps_create_system_thread(GuestVa thread_handle, uint32_t arg2, uint32_t arg3, uint32_t arg4, uint32_t first,
                                 uint32_t second, GuestVa routine);
uint32_t ps_terminate_system_thread(uint32_t status);
uint32_t ke_delay_execution_thread(uint32_t wait_mode, uint32_t alertable, GuestVa interval);
uint32_t ke_alert_thread(uint32_t thread, uint32_t alert_mode);
uint32_t ke_query_base_priority_thread(GuestVa thread);
uint32_t ke_set_base_priority_thread(GuestVa thread, int32_t increment);
uint32_t ke_resume_thread(uint32_t thread);
uint32_t ke_suspend_thread(uint32_t thread);
uint32_t nt_resume_thread(uint32_t thread, GuestVa previous_count);
uint32_t nt_suspend_thread(uint32_t thread, GuestVa previous_count);
uint32_t nt_yield_execution();
uint32_t ps_query_statistics(GuestVa statistics);
uint32_t ke_initialize_apc(GuestVa apc, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
uint32_t ke_insert_queue_apc(GuestVa apc, uint32_t, uint32_t, uint32_t);
