#pragma once
// Waitable objects of our own, in place of the host system's events, semaphores, mutants and
// waits: the console kernel's dispatcher objects are backed by these.
//
// Every object belongs to one process-wide lock; a waiting thread links a wait block into the
// waiter list of each object it waits on, and whoever signals an object hands it straight to
// the first waiter the object can satisfy (first come, first served). That is what makes a
// pulse release exactly the threads waiting at that moment, an auto-reset event release one
// thread, and a wait for all objects take them all at once or none.
//
// Each host thread also has a queue of APCs (host callbacks). An alertable wait runs the
// calling thread's queued APCs and returns `WaitStatus::apc`; a non-alertable wait leaves them
// queued. A mutant still owned when its thread ends becomes abandoned: the next thread that
// acquires it is told so once.
#include <cstdint>
#include <memory>

namespace platform {

struct Waitable;
using WaitablePtr = std::shared_ptr<Waitable>;

inline constexpr uint32_t kWaitInfinite = 0xFFFFFFFF;
inline constexpr uint32_t kMaxWaitObjects = 64;

enum class WaitStatus {
    signaled,   // index names the object that satisfied the wait (0 for a wait for all)
    abandoned,  // as signaled, and index names a mutant whose owner ended while holding it
    timeout,
    apc,        // an alertable wait ran queued APCs instead
    failed,     // bad arguments: no objects, too many, a null object, a duplicate in a wait-all
};

struct WaitResult {
    WaitStatus status;
    uint32_t index;
};

// Events: manual-reset events stay signalled until reset; auto-reset events release one
// waiter per signal.
WaitablePtr event_create(bool manual_reset, bool initially_signaled);
// Each returns false when the object is not an event.
bool event_set(Waitable* event);
bool event_reset(Waitable* event);
// Releases the threads waiting right now (one for an auto-reset event) and leaves the event
// non-signalled.
bool event_pulse(Waitable* event);

// Counted semaphores. Null for a negative initial count, a maximum below 1 or an initial count
// above the maximum.
WaitablePtr semaphore_create(int32_t initial, int32_t maximum);
// Adds count (which must be 1 or more) unless that would pass the maximum; previous (when
// given) receives the count before the release. False for a refused release or a non-semaphore.
bool semaphore_release(Waitable* semaphore, int32_t count, int32_t* previous);

// Mutants: owned by one thread at a time, recursively.
WaitablePtr mutant_create(bool owned_by_caller);
enum class MutantRelease { released, not_owner, not_mutant };
MutantRelease mutant_release(Waitable* mutant);

// Current state without waiting: an event's 0/1, a semaphore's count, a mutant's recursion
// count (0 when free). -1 for null.
int32_t waitable_state(const Waitable* object);
// Waits blocked on the object right now (one whose thread is handed the object leaves the count
// at that moment; a wait for any that names the object twice counts twice). 0 for null.
uint32_t waitable_waiters(const Waitable* object);

// Waits. timeout_ms kWaitInfinite waits forever, 0 only polls. The caller keeps the objects
// alive for the duration of the call.
WaitResult wait_one(Waitable* object, uint32_t timeout_ms, bool alertable);
WaitResult wait_many(Waitable* const* objects, uint32_t count, bool wait_all, uint32_t timeout_ms,
                     bool alertable);

// APC queues. A target names one host thread; it stays valid after the thread ends, and
// queueing to an ended thread fails.
struct ApcTarget;
using ApcTargetPtr = std::shared_ptr<ApcTarget>;
using ApcRoutine = void (*)(uintptr_t context);

ApcTargetPtr current_apc_target();
bool apc_queue(const ApcTargetPtr& target, ApcRoutine routine, uintptr_t context);
// Number of APCs queued to the calling thread.
uint32_t apc_pending();
// True while the target's thread is blocked in a wait (wait_one or wait_many), where a signal
// or, for an alertable wait, an APC wakes it.
bool apc_target_blocked(const ApcTargetPtr& target);

// Host thread id of the calling thread, for log lines.
unsigned long current_thread_id();

}  // namespace platform
