#pragma once
// Host fibers: execution contexts with stacks of their own that one thread runs in turn,
// switching explicitly. The guest fiber hooks give every guest fiber one of these, so the host
// call stack of translated code switches together with the guest stack.
//
// A fiber runs on the thread that switches to it; the title's fibers all live on one thread.
// A thread takes part once it has been converted (fiber_convert_thread): from then on the
// thread's own stack is a fiber too and can be switched back to.
//
// Failures return null or 0 and leave the reason in errno (ENOMEM: no memory or address
// space, EEXIST: the thread already is a fiber, EBUSY: the fiber is running, EINVAL: a
// fiber that cannot be used here).
#include <cstddef>

struct HostFiber;

// The start routine of a created fiber. It must never return: a fiber has nowhere to return
// to (a return ends the process with a message).
using HostFiberStart = void (*)(void* param);

// Every created fiber gets at least this much host stack, whatever the caller asks for. The
// size a title asks for is its guest commit size, and translated routines keep far larger
// host frames than the guest routines they replace (the largest geometric and screen routines
// hold hundreds of locals). 8 MB is the main thread's default stack on Linux, so whatever
// runs on the main thread also runs on a fiber; the pages are reserved without backing and
// only touched pages cost memory.
inline constexpr size_t kHostFiberMinStack = size_t{8} << 20;

// Below every created stack lies an inaccessible guard, so an overflow faults at once instead
// of running into whatever is mapped below. 64 KB rather than one page because a large
// translated frame can step over a single guard page in one move of the stack pointer.
inline constexpr size_t kHostFiberGuard = size_t{64} << 10;

// Creates a fiber that runs start(param) when first switched to. stack_size is rounded up to
// whole pages and raised to kHostFiberMinStack. Null (errno ENOMEM) when the stack or the
// record cannot be had.
HostFiber* fiber_create(size_t stack_size, HostFiberStart start, void* param);

// Makes the calling thread a fiber and returns it. Null with EEXIST when the thread already
// is one (fiber_current then gives it), ENOMEM when the record cannot be had.
HostFiber* fiber_convert_thread();

// Turns the calling thread back into a plain thread and frees its fiber record. Only while
// the thread's own stack is running (0 with EINVAL otherwise); returns 1 on success.
int fiber_convert_back();

// The fiber running on the calling thread, or null when the thread is not a fiber.
HostFiber* fiber_current();

// Suspends the running fiber and resumes (or starts) `to`; returns when some fiber switches
// back. Switching to the running fiber returns at once. The calling thread must be a fiber,
// and `to` must not be running on another thread; either mistake ends the process with a
// message, since there is no state to return to.
void fiber_switch(HostFiber* to);

// Releases a fiber that is not running: its stack is unmapped and the record freed. Returns 1,
// or 0 with EBUSY when it is running (a fiber cannot remove the stack it stands on). Deleting
// a converted thread's fiber only frees the record; the thread's stack is the thread's.
int fiber_delete(HostFiber* fiber);
