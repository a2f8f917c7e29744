#pragma once
// Host threads for the kernel replacement: detached (or joinable) threads with a stack size of the caller's
// choosing (translated code keeps large host frames), the calling thread's id, a yield, and
// the process's core mask and a thread's core for the one-core option.
#include <cstddef>
#include <cstdint>

using HostThreadEntry = void (*)(void* param);

// Starts a detached thread running entry(param) on a stack of at least stack_size bytes, named
// `name` (at most 15 characters are kept). False when the thread cannot be created; entry then
// never runs.
bool host_thread_start(size_t stack_size, HostThreadEntry entry, void* param, const char* name);

// As host_thread_start for a thread its owner waits for: host_thread_join returns once the
// thread has ended, its exit from the C library included, and lets it go. 0 when the thread
// cannot be created.
using HostThreadHandle = uintptr_t;
HostThreadHandle host_thread_start_joinable(size_t stack_size, HostThreadEntry entry, void* param, const char* name);
void host_thread_join(HostThreadHandle thread);

// Kernel id of the calling thread (non-zero).
unsigned long host_thread_id();

void host_thread_yield();

// Cores the process may run on (bit i = core i, cores 0..63); 0 when unknown.
uint64_t host_process_affinity();
// Binds the calling thread to one core; false when the host refuses.
bool host_thread_bind_core(int core);
