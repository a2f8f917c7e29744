#pragma once
// Host threads for the kernel replacement: detached (or joinable) threads with a stack size of the caller's
// choosing (translated code keeps large host frames), the calling thread's id, a yield, and
// the process's core mask and a thread's core for the one-core option.
//
// Every thread of the host is made here, so a start never throws, each thread's entry gets its
// signal stack, and what the C++ library throws on such a thread (memory or threads run out)
// ends the process with a line naming the thread and the cause instead of a bare terminate.
#include <cstddef>
#include <cstdint>

using HostThreadEntry = void (*)(void* param);

// Starts a detached thread running entry(param) on a stack of at least stack_size bytes, named
// `name` (at most 15 characters are kept). False when the thread cannot be created; entry then
// never runs, and *error (when given) receives the system's code (EAGAIN at the user's limit on
// processes and threads; platform::thread_error_cause words it).
bool host_thread_start(size_t stack_size, HostThreadEntry entry, void* param, const char* name,
                       int* error = nullptr);

// As host_thread_start for a thread its owner waits for: host_thread_join returns once the
// thread has ended, its exit from the C library included, and lets it go. 0 when the thread
// cannot be created.
using HostThreadHandle = uintptr_t;
HostThreadHandle host_thread_start_joinable(size_t stack_size, HostThreadEntry entry, void* param, const char* name,
                                            int* error = nullptr);
void host_thread_join(HostThreadHandle thread);
// Waits at most timeout_ms of the time this process runs for the thread's end (a step of the
// wall clock changes nothing, a stop of the process does not count); true when it ended (it is
// let go), false when it still runs (it is then detached: it goes on alone and nobody waits for
// it).
bool host_thread_join_within(HostThreadHandle thread, uint32_t timeout_ms);

// Kernel id of the calling thread (non-zero).
unsigned long host_thread_id();

void host_thread_yield();

// Cores the process may run on (bit i = core i, cores 0..63); 0 when unknown.
uint64_t host_process_affinity();
// Binds the calling thread to one core; false when the host refuses.
bool host_thread_bind_core(int core);

// For tests: the nth thread start from now on (1 = the next one) is refused with EAGAIN, as the
// system refuses one at the user's process limit; 0 disarms. A refusal disarms it, so nothing
// stays armed after it. Unarmed it costs one relaxed load per start.
void host_thread_refuse_start(uint32_t nth);
