/*
 * Runs guest threads on host threads and fibers and implements the exports that create, end,
 * delay, alert, suspend and prioritise them. The first creation runs on the calling thread as the
 * title's main thread; later ones normally get a worker with its own guest stack and a
 * reference-counted thread object. Each start routine runs on a fiber where one can be made, so
 * that a termination deep inside it can switch straight back to run_guest_routine. A pool index
 * ties together object, reference count and host record. Alerts and suspensions go through the
 * record's mutex and condition variable.
 */
#include "host/kernel/kernel_config.h"
#include "host/kernel/threads.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "host/core/contig_arena.h"
#include "host/core/cpu_context.h"
#include "host/core/guest_call.h"
#include "host/core/guest_heap.h"
#include "host/core/guest_memory.h"
#include "host/core/guest_status.h"
#include "host/core/memory_layout.h"
#include "host/kernel/dpc_timers.h"
#include "host/kernel/guest_cpu_lock.h"
#include "host/kernel/handles.h"
#include "host/kernel/interrupt_gate.h"
#include "host/kernel/irql.h"
#include "host/kernel/kernel_call.h"
#include "host/kernel/kernel_log.h"
#include "host/kernel/threads_hooks.h"
#include "host/kernel/title_time.h"
#include "host/platform/fiber.h"
#include "host/platform/host_thread.h"
#include "host/platform/log.h"
#include "host/platform/process_limits.h"

namespace {

// Host side of a guest thread: what the thread exports act on. Suspension is cooperative
// (the thread stops at its next kernel call) and priorities are recorded, not applied: the
// host gives an unprivileged process no way to raise a thread's priority.
struct ThreadRecord {
    // 0 until the owning thread fills it in, either at worker start or on its first self_record
    // call.
    std::atomic<unsigned long> tid{0};
    std::atomic<int> priority{0};
    // Changed only under m so that a waiter cannot miss the wake-up; the atomic lets suspend_point
    // test it without the lock. It never drops below 0.
    std::atomic<int32_t> suspend_count{0};
    // Stays set until an alertable delay consumes it, so an alert sent before the delay starts
    // ends that delay at once.
    std::atomic<bool> alerted{false};
    std::atomic<bool> held_by_suspend{false};  // waiting in its suspend point
    std::mutex m;
    std::condition_variable cv;
};

// One record per pool object (a handle keeps its object, and so its record, from reuse).
// Never destroyed: worker threads may still wait on them while the process exits.
ThreadRecord* const g_records = new ThreadRecord[kThreadObjectMax];
// Stands in for a pool record on threads without a thread object, such as the one that runs the
// title's main thread.
thread_local ThreadRecord t_plain_record;
// Set once by worker_thread_main and null on other threads, which makes self_record fall back to
// the plain record.
thread_local ThreadRecord* t_record = nullptr;

ThreadRecord& self_record() {
    ThreadRecord& r = t_record ? *t_record : t_plain_record;
    if (!r.tid.load()) r.tid.store(host_thread_id());
    return r;
}

// Thread-object pool, under one spin lock.
std::atomic<int> g_pool_lock{0};
// Entries are only appended and never move, so an index stays tied to the same object and the same
// g_records entry.
GuestVa g_objects[kThreadObjectMax] = {};
// A count of 0 marks a slot that thread_object_alloc may hand out again.
uint32_t g_refs[kThreadObjectMax] = {};
uint32_t g_object_count = 0;

// Holds the pool lock for a scope. The lock is not recursive: calling a function that takes it
// again from inside the scope would spin forever, so hooks are called after the scope has closed.
struct PoolGuard {
    PoolGuard() {
        int expected = 0;
        while (!g_pool_lock.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
            // A failed exchange writes the value it found into expected; without the reset the
            // next try would compare against 1 and succeed on a lock that is held.
            expected = 0;
            host_thread_yield();
        }
    }
    ~PoolGuard() { g_pool_lock.exchange(0, std::memory_order_release); }
};

// Needs the pool lock held by the caller. Matches only the exact start address of an object and
// gives -1 for 0 or an unknown address.
int pool_index_locked(GuestVa object) {
    if (!object) return -1;
    for (uint32_t i = 0; i < g_object_count; ++i)
        if (g_objects[i] == object) return static_cast<int>(i);
    return -1;
}

// Shared by both creation exports: whichever is called first creates the main thread.
std::atomic<uint32_t> g_creations{0};
// Raised before a worker's host thread starts and lowered as that worker's last step, so 0 means
// that no worker is still cleaning up.
std::atomic<uint32_t> g_workers_running{0};

bool workers_inline() {
    return kernel_config().workers_inline;
}

// ---- Running a thread start on a fiber --------------------------------------------------

constexpr size_t kThreadHostStack = size_t{16} << 20;

// One run of a start routine, living on the stack of run_guest_routine. It carries the arguments
// into the fiber, the result out of it, and the CPU state to restore when the routine is
// terminated.
struct ThreadRun {
    HostFiber* back = nullptr;
    GuestVa routine = 0;
    uint32_t first = 0, second = 0;
    uint32_t esp = 0;
    uint32_t gate_depth = 0, irql = 0;
    bool terminated = false;
    uint32_t status = 0;
    // Runs nest when a routine creates a thread that runs inline; this links to the enclosing one.
    ThreadRun* outer = nullptr;
};
// The innermost run on this host thread, which is the one a termination ends.
thread_local ThreadRun* t_run = nullptr;

// Calls the guest routine with its two arguments between entering and leaving the guest CPU
// callback state; the value from the enter call must go back to the matching leave call. The
// routine's result is whatever it left in eax.
uint32_t call_start_routine(GuestVa routine, uint32_t first, uint32_t second) {
    const bool took = guest_cpu_enter_callback();
    guest_call(routine, {first, second}, kGuestCallSetFrame | kGuestCallSpecial | kGuestCallRestoreEsp);
    guest_cpu_leave_callback(took);
    return cpu.eax;
}

// Entry point of the fiber. It must not return, so it stores the status and switches to the fiber
// that started it. That fiber deletes this one, and being resumed again means broken control flow,
// hence the abort.
[[noreturn]] void fiber_start(void* param) {
    ThreadRun* run = static_cast<ThreadRun*>(param);
    run->status = call_start_routine(run->routine, run->first, run->second);
    fiber_switch(run->back);
    LOG_INFO(kernel, "finished thread fiber resumed");
    std::abort();
}

// Gives back what a thread that ended inside its routine still held: the gate taken by a
// raise and its IRQL, so other threads are not locked out for good.
void settle_after_terminate(const ThreadRun& run) {
    while (cpu.gate_depth > run.gate_depth) gate_leave();
    // The loop above has already left the gate as often as needed to get back to the depth at the
    // start of the run, so the mark of a raise holding it must go too.
    cpu.gate_by_raise = 0;
    if (cpu.irql_raised && run.irql < kDispatchLevel) irql_transition(cpu.irql, run.irql, 0, false);
    cpu.irql = run.irql;
    irql_publish();
    cpu.esp = run.esp;
}

// Sleeps for ms milliseconds on the record's condition variable, or until an alert arrives if
// alertable. The deadline is fixed once, so wake-ups meant for something else, such as a suspend
// count change, do not lengthen the delay.
void delay_ms(uint32_t ms, bool alertable, bool* alerted) {
    ThreadRecord& r = self_record();
    std::unique_lock<std::mutex> g(r.m);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    *alerted = false;
    for (;;) {
        // Tests and clears the flag in one step, so one alert ends one delay. The test comes
        // before the first wait, which catches an alert that is already pending.
        if (alertable && r.alerted.exchange(false)) {
            *alerted = true;
            return;
        }
        if (r.cv.wait_until(g, until) == std::cv_status::timeout) return;
    }
}

// Waits while a suspension is asked of the calling thread.
void suspend_point() {
    ThreadRecord& r = self_record();
    // Nearly every call ends here without touching the mutex.
    if (r.suspend_count.load() <= 0) return;
    std::unique_lock<std::mutex> g(r.m);
    r.held_by_suspend.store(true);
    // The condition is tested again after each wake-up, because an alert notifies the same
    // condition variable and must not release a suspended thread.
    r.cv.wait(g, [&] { return r.suspend_count.load() <= 0; });
    r.held_by_suspend.store(false);
}

// ---- Workers ------------------------------------------------------------------------------

struct StartRecord {
    GuestVa routine;
    uint32_t first, second;
    GuestVa stack_top;
    GuestVa object;
    uint32_t tls_size;
    ThreadRecord* record;
};

// Body of a worker's host thread. It sets up the CPU context, TIB and thread-local storage, runs
// the routine, then gives back the stack, the TIB and finally its reference to the thread object.
// The steps after the run are ordered so that nothing is released while this thread still points
// at it.
void worker_thread_main(void* param) {
    StartRecord start = *static_cast<StartRecord*>(param);
    delete static_cast<StartRecord*>(param);
    // Must come before anything that calls self_record, or the thread would act on its plain
    // record while others reach it through the pool.
    t_record = start.record;
    if (start.record) start.record->tid.store(host_thread_id());
    cpu.worker = 1;
    cpu.esp = start.stack_top;
    cpu.guest_stack_identity = start.stack_top;
    cpu.thread_object = start.object;
    if (start.object && kernel_thread_hooks().thread_attach_host) kernel_thread_hooks().thread_attach_host(start.object);
    const GuestVa tib = thread_tib_create();
    if (tib) {
        cpu.fs_base = tib;
        if (start.object && start.tls_size) {
            store32(tib + kTibCurrentThread, start.object);
            // The thread-local block takes the top of the guest stack and esp starts below it.
            // With stack_top 0x1FF0 and tls_size 0x24, top is 0x2000, the block starts at 0x1FD0
            // and esp becomes 0x1FC0.
            const GuestVa top = (start.stack_top + 16) & ~15u;
            if (guest_tls_place(start.object, top, start.tls_size)) cpu.esp = ((top - start.tls_size) & ~15u) - 16;
        }
    } else {
        LOG_INFO(kernel, "worker thread has no TIB of its own; it shares the main thread's");
    }
    gate_mark_guest_thread();
    guest_thread_affinity("guest-worker");
    guest_cpu_register_thread();
    bool terminated = false;
    const uint32_t status = run_guest_routine(start.routine, start.first, start.second, &terminated);
    // The thread leaves the guest CPU's register before its stack and TIB are taken away.
    guest_cpu_unregister_thread();
    LOG_INFO(kernel, "worker thread returned (eax=0x%08X)", cpu.eax);
    guest_stack_free(cpu.guest_stack_identity);
    cpu.guest_stack_identity = 0;
    // The thread's block goes back to the heap; a title that starts threads all the time
    // would otherwise fill it.
    if (tib) {
        // Moves fs_base to the main TIB first, so it does not point into the freed block during
        // the remaining cleanup.
        cpu.fs_base = kGuestMainTibVa;
        heap_free(tib);
    }
    if (cpu.thread_object) {
        // A normal return ends with status 0; PsTerminateSystemThread gives its own.
        thread_object_finish(cpu.thread_object, terminated ? status : 0);
        // thread_object_finish has dropped this thread's reference, so the object may already
        // belong to someone else.
        cpu.thread_object = 0;
    }
    // Comes last because threads_restart takes a count of 0 to mean that every worker is done.
    g_workers_running.fetch_sub(1);
}

// Checks that a start routine can be called before any thread is made for it. A zero address is
// refused silently, an unknown one with a log line.
bool lookup_start(GuestVa routine, const char* name) {
    if (!routine) return false;
    if (guest_routine_known(routine)) return true;
    LOG_INFO(kernel, "%s: start routine 0x%08X not found in dispatch!", name, routine);
    return false;
}

// The inline creation of the title's main thread.
void run_main_thread(GuestVa routine, uint32_t first, uint32_t second) {
    gate_mark_guest_thread();
    guest_thread_affinity("guest-main");
    run_guest_routine(routine, first, second);
}

// Later creations: a worker, or inline when asked or out of stacks. The status for the title: a
// worker the system refused is a failure, never a thread that will not run answered as made.
uint32_t run_later_thread(const char* export_name, GuestVa routine, uint32_t first, uint32_t second,
                          GuestVa handle_va, uint32_t tls_size, bool verbose) {
    // Running inline makes no thread object, so the handle keeps the token that the export stored
    // there. The creator goes on only after the routine has ended.
    if (workers_inline()) {
        if (verbose) LOG_DEBUG(kernel, "ZUZAZE_WORKERS=inline: running worker 0x%08X on this thread", routine);
        run_guest_routine(routine, first, second);
        return kStatusSuccess;
    }
    const GuestVa stack = guest_stack_alloc();
    if (stack) {
        int error = 0;
        if (!worker_thread_spawn(routine, first, second, stack, handle_va, tls_size, &error)) {
            // The worker frees its stack only if it ran; after a failed start the stack still
            // belongs to this function.
            guest_stack_free(stack);
            // The export has already stored a token, which must not survive as the handle of a
            // thread that does not exist.
            if (handle_va) store32(handle_va, 0);
            LOG_ERROR(kernel, "%s: the thread of routine 0x%08X could not be started (%s); answered "
                              "STATUS_INSUFFICIENT_RESOURCES",
                      export_name, routine, platform::thread_error_cause(error).c_str());
            return kStatusInsufficientResources;
        }
        if (verbose) {
            LOG_DEBUG(kernel, "PsCreateSystemThreadEx: spawned worker 0x%08X (ctx=0x%08X, stack top 0x%08X)",
                         routine, first, stack);
        }
        return kStatusSuccess;
    }
    if (verbose)
        LOG_DEBUG(kernel, "PsCreateSystemThreadEx: out of thread stacks, running worker 0x%08X inline",
                     routine);
    run_guest_routine(routine, first, second);
    return kStatusSuccess;
}

// Finds the host record of a live thread object. The calling thread's own object is answered
// without the pool lock; any other must be in the pool with a reference count above 0, otherwise
// the result is null.
ThreadRecord* record_for_object(GuestVa object) {
    if (!object) return nullptr;
    if (object == cpu.thread_object) return &self_record();
    PoolGuard g;
    const int i = pool_index_locked(object);
    return i >= 0 && g_refs[i] > 0 ? &g_records[i] : nullptr;
}

// The thread object named by a handle token, the current-thread pseudo handle or the
// object's own address (0 for the main thread, which has none).
GuestVa object_for_handle(uint32_t value) {
    if (value == kCurrentThreadPseudoHandle) return cpu.thread_object;
    // A value without an attached object is passed on as an address; record_for_object then
    // rejects it unless it is a live pool object.
    if (const GuestVa object = handle_attached_object(value)) return object;
    return value;
}

ThreadRecord* record_for_handle(uint32_t value) {
    // Handled before the object lookup because the main thread has a record but no object, and
    // would otherwise be reported as unknown.
    if (value == kCurrentThreadPseudoHandle) return &self_record();
    return record_for_object(object_for_handle(value));
}

// Lets through the levels that ke_set_base_priority_thread can store and answers 0 for anything
// else.
int32_t reported_priority(int p) {
    switch (p) {
        case 1: case 2: case 15: case -15: case -2: case -1: return p;
        default: return 0;
    }
}

}  // namespace

// Runs a routine to its end and returns its status, whether it returned normally or was
// terminated. It saves esp, gate depth and IRQL, starts the routine on a new fiber and resumes
// here when that fiber switches back. A normal return restores esp only; a termination restores
// all three through settle_after_terminate.
uint32_t run_guest_routine(GuestVa routine, uint32_t first, uint32_t second, bool* terminated) {
    ThreadRun run;
    run.routine = routine;
    run.first = first;
    run.second = second;
    run.esp = cpu.esp;
    run.gate_depth = cpu.gate_depth;
    run.irql = cpu.irql;
    run.outer = t_run;
    bool converted = false;
    run.back = fiber_current();
    // A thread must itself be a fiber before it can switch to one. In a nested run it already is,
    // so only the run that converted the thread converts it back.
    if (!run.back && (run.back = fiber_convert_thread()) != nullptr) converted = true;
    HostFiber* fiber = run.back ? fiber_create(kThreadHostStack, fiber_start, &run) : nullptr;
    t_run = &run;
    if (fiber) {
        // Comes back either from the end of fiber_start or from ps_terminate_system_thread;
        // run.terminated tells which.
        fiber_switch(fiber);
        // After a termination the guest routine's host frames are still on this fiber's stack and
        // are dropped with it.
        fiber_delete(fiber);
    } else {
        // Without a fiber the routine runs on this stack, and a thread end inside it cannot
        // unwind; PsTerminateSystemThread then returns to the routine.
        run.status = call_start_routine(routine, first, second);
    }
    // Makes the enclosing run the target of a termination again; run is about to go out of scope.
    t_run = run.outer;
    if (converted) fiber_convert_back();
    if (terminated) *terminated = run.terminated;
    if (run.terminated) {
        settle_after_terminate(run);
        return run.status;
    }
    cpu.esp = run.esp;
    return run.status;
}

// Starts a host thread for a guest routine and optionally stores a handle to it. Two references
// are held during the start: the creator's, from thread_object_alloc, and the thread's own. If the
// pool has no object left, the worker still runs, but without a pool record or a new handle. On
// false the caller keeps the stack.
bool worker_thread_spawn(GuestVa routine, uint32_t first, uint32_t second, GuestVa stack_top, GuestVa handle_va,
                         uint32_t tls_size, int* error) {
    if (error) *error = 0;
    const GuestVa object = thread_object_alloc();
    ThreadRecord* record = nullptr;
    if (object) {
        PoolGuard g;
        record = &g_records[pool_index_locked(object)];
    }
    if (record) {
        // The slot may have served an earlier thread, whose priority, suspend count or pending
        // alert must not carry over.
        record->tid.store(0);
        record->priority.store(0);
        record->suspend_count.store(0);
        record->alerted.store(false);
    }
    auto* start = new (std::nothrow) StartRecord{routine, first, second, stack_top, object, tls_size, record};
    if (!start) {
        thread_object_release(object);
        if (error) *error = ENOMEM;
        return false;
    }
    const KernelThreadHooks& h = kernel_thread_hooks();
    if (object && h.thread_object_started) h.thread_object_started(object);
    // The thread's own reference, dropped when it ends.
    thread_object_addref(object);
    // Counted before the start, since a short worker may finish and subtract itself before this
    // function continues.
    g_workers_running.fetch_add(1);
    if (!host_thread_start(kThreadHostStack, worker_thread_main, start, "guest-worker", error)) {
        g_workers_running.fetch_sub(1);
        delete start;
        // Drops both references, the thread's own and the creator's, which returns the object to
        // the pool.
        thread_object_release(object);
        thread_object_release(object);
        return false;
    }
    // The worker may already have ended by now; the creator's reference keeps the object from
    // reuse until the handle is attached. Without a token, the value stored earlier by the export
    // stays in place.
    if (handle_va && object && h.thread_handle_insert) {
        const uint32_t token = h.thread_handle_insert(object);
        if (token) {
            store32(handle_va, token);
            handle_attach_object(token, object);
        }
    }
    thread_object_release(object);
    return true;
}

// Zeroes a thread-local block that ends near top, records its start in the thread object and its
// end at fs:[4], and returns that end. Gives 0 without writing if an argument is zero, or the size
// is not a multiple of 4 or exceeds 0x10000. The start is rounded down to 16 bytes, so top 0x2000
// and size 0x24 give start 0x1FD0 and end 0x1FF4.
GuestVa guest_tls_place(GuestVa object, GuestVa top, uint32_t size) {
    if (!object || !top || !size || size % 4 != 0 || size > 0x10000) return 0;
    const GuestVa start = (top - size) & ~15u;
    std::memset(guest_ptr(start), 0, top - start);
    store32(object + kThreadObjectTls, start);
    if (cpu.fs_base) store32(cpu.fs_base + 4, start + size);
    return start + size;
}

// Hands out an object with one reference, owned by the caller, or 0 when none can be had. A free
// slot is reused first; otherwise a new block is cut into up to eight objects, of which the first
// is taken and the others wait with a count of 0.
GuestVa thread_object_alloc() {
    GuestVa object = 0;
    {
        PoolGuard g;
        int found = -1;
        for (uint32_t i = 0; i < g_object_count; ++i)
            if (g_refs[i] == 0) {
                found = static_cast<int>(i);
                break;
            }
        if (found < 0 && g_object_count < kThreadObjectMax) {
            const GuestVa block = contig_alloc_any(4096, 4096);
            if (block) {
                found = static_cast<int>(g_object_count);
                for (uint32_t k = 0; k < 8 && g_object_count < kThreadObjectMax; ++k)
                    g_objects[g_object_count++] = block + k * kThreadObjectSize;
            }
        }
        if (found >= 0) {
            g_refs[found] = 1;
            object = g_objects[found];
        }
    }
    if (!object) {
        LOG_INFO(kernel, "no guest thread object (pool of %d full)", static_cast<int>(kThreadObjectMax));
        return 0;
    }
    // Done outside the lock: the count of 1 already keeps other callers from taking this slot.
    std::memset(guest_ptr(object), 0, kThreadObjectSize);
    store8(object + 0, 6);
    store8(object + 2, 128);
    // Both links of the list head point at the head itself, which is an empty circular list.
    store32(object + kThreadObjectWaitList, object + kThreadObjectWaitList);
    store32(object + kThreadObjectWaitList + 4, object + kThreadObjectWaitList);
    store32(object + kThreadObjectExitStatus, kThreadStillActive);
    return object;
}

// Counts up only from a live object. An unknown address, 0 or a slot already at count 0 is
// ignored, so a freed object cannot be revived.
void thread_object_addref(GuestVa object) {
    PoolGuard g;
    const int i = pool_index_locked(object);
    if (i >= 0 && g_refs[i] > 0) ++g_refs[i];
}

// Drops one reference and reports the object as freed when the last one goes. The hook runs after
// the guard's scope, so it may use the pool functions itself.
void thread_object_release(GuestVa object) {
    bool freed = false;
    {
        PoolGuard g;
        const int i = pool_index_locked(object);
        if (i >= 0 && g_refs[i] > 0) freed = --g_refs[i] == 0;
    }
    if (freed && kernel_thread_hooks().thread_object_freed) kernel_thread_hooks().thread_object_freed(object);
}

uint32_t thread_object_refcount(GuestVa object) {
    PoolGuard g;
    const int i = pool_index_locked(object);
    return i >= 0 ? g_refs[i] : 0;
}

// Publishes the end of a thread. The exit status is written before the signal, so whoever sees the
// signal also finds the final status. The release comes last because the hook still needs the
// object.
void thread_object_finish(GuestVa object, uint32_t status) {
    if (!object) return;
    store32(object + kThreadObjectExitStatus, status);
    reinterpret_cast<std::atomic<uint32_t>*>(guest_ptr(object + kThreadObjectSignal))->exchange(1);
    if (kernel_thread_hooks().thread_object_ended) kernel_thread_hooks().thread_object_ended(object);
    thread_object_release(object);
}

// Binds the calling thread to one host core if the configuration asks for it. An empty setting or
// "all" leaves it alone, a number selects that core, and any other text takes the lowest core the
// process may use. With a mask of 0xC, "3" gives core 3, while "1" is outside the mask and gives
// core 2.
void guest_thread_affinity(const char* name) {
    // Every guest thread passes through here, so these keep each message to one per process.
    static std::atomic<bool> announced{false}, refused{false};
    const char* v = kernel_config().guest_cpus.c_str();
    if (!v || !*v || std::strcmp(v, "all") == 0) return;
    const uint64_t mask = host_process_affinity();
    if (!mask) return;
    const int lowest = __builtin_ctzll(mask);
    int core = lowest;
    if (*v >= '0' && *v <= '9') {
        const unsigned long n = std::strtoul(v, nullptr, 10);
        if (n > 63 || !(mask & (uint64_t{1} << n))) {
            LOG_INFO(kernel, "ZUZAZE_GUEST_CPUS=%s: not a core the process may use (mask %#lx); taking the lowest",
                         v, static_cast<unsigned long>(mask));
        } else {
            core = static_cast<int>(n);
        }
    }
    if (host_thread_bind_core(core)) {
        if (!announced.exchange(true)) {
            LOG_INFO(kernel, "guest threads on one host core (cpu %d), as on the console (ZUZAZE_GUEST_CPUS=%s)",
                         core, v);
        }
        kernel_log(kLogDebug, "THREAD", "guest thread %s on cpu %d", name, core);
    } else if (!refused.exchange(true)) {
        LOG_INFO(kernel, "guest threads: this host sets no thread affinity; the title's threads stay on every core");
    }
}

void threads_kernel_call_point() {
    irq_safe_point();
    suspend_point();
}

uint32_t thread_creations() { return g_creations.load(); }
uint32_t worker_threads_running() { return g_workers_running.load(); }

// Makes the next creation count as the main thread again. Refused while a worker is still running
// or cleaning up.
bool threads_restart() {
    if (g_workers_running.load() != 0) return false;
    g_creations.store(0);
    return true;
}

// The guest's system_routine is what runs; start_routine and start_context are only its two
// arguments. The first creation blocks here until the title's main thread has ended, while later
// ones go to run_later_thread.
uint32_t ps_create_system_thread_ex(GuestVa thread_handle, uint32_t, uint32_t, uint32_t tls_size, GuestVa,
                                    GuestVa start_routine, GuestVa start_context, uint32_t, uint32_t,
                                    GuestVa system_routine) {
    const uint32_t count = g_creations.fetch_add(1) + 1;
    const bool first = count == 1;
    LOG_INFO(kernel, "PsCreateSystemThreadEx #%d: routine=0x%08X ctx1=0x%08X ctx2=0x%08X",
                 static_cast<int>(count), system_routine, start_routine, start_context);
    if (thread_handle && guest_buffer_check(thread_handle, 4, "PsCreateSystemThreadEx"))
        store32(thread_handle, kMainThreadToken);
    else
        thread_handle = 0;
    if (!lookup_start(system_routine, "PsCreateSystemThreadEx")) return 0;
    if (!first) {
        const uint32_t status = run_later_thread("PsCreateSystemThreadEx", system_routine, start_routine,
                                                 start_context, thread_handle, tls_size, true);
        // A routine that ran inline has left its own result in eax, which is replaced by the
        // creation status.
        cpu.eax = status;
        return status;
    }
    if (tls_size) {
        // Rounding the block keeps the aligned start inside it: size 0x24 allocates 0x30, and with
        // an aligned block the data starts exactly at its beginning.
        const uint32_t rounded = (tls_size + 15) & ~15u;
        const GuestVa block = heap_alloc(rounded, 16);
        GuestVa start = 0, end = 0;
        if (block) {
            end = guest_tls_place(load32(cpu.fs_base + kTibCurrentThread), block + rounded, tls_size);
            if (end) start = end - tls_size;
        }
        LOG_INFO(kernel, "PsCreateSystemThreadEx: %u-byte TLS at 0x%08X, fs:[4] = 0x%08X", tls_size, start, end);
    }
    run_main_thread(system_routine, start_routine, start_context);
    LOG_INFO(kernel, "PsCreateSystemThreadEx: main thread returned (g_eax=0x%08X)", cpu.eax);
    return 0;
}

uint32_t ps_create_system_thread(GuestVa thread_handle, uint32_t, uint32_t, uint32_t, uint32_t first, uint32_t second,
                                 GuestVa routine) {
    const bool first_creation = g_creations.fetch_add(1) == 0;
    if (thread_handle && guest_buffer_check(thread_handle, 4, "PsCreateSystemThread"))
        store32(thread_handle, kSecondThreadToken);
    else
        thread_handle = 0;
    if (!lookup_start(routine, "PsCreateSystemThread")) return 0;
    if (!first_creation) return run_later_thread("PsCreateSystemThread", routine, first, second, thread_handle, 0, false);
    run_main_thread(routine, first, second);
    return 0;
}

// Ends the innermost run by switching back to run_guest_routine, in which case it does not return.
// Without a run, or when the routine shares the starter's stack because no fiber could be made,
// there is nothing to switch to and it returns the status to its caller.
uint32_t ps_terminate_system_thread(uint32_t status) {
    const bool worker = cpu.worker != 0;
    LOG_INFO(kernel, "PsTerminateSystemThread: status=0x%08X%s", status, worker ? " (worker)" : " (main)");
    cpu.eax = status;
    ThreadRun* run = t_run;
    if (!run || !run->back || fiber_current() == run->back) return status;
    run->terminated = true;
    run->status = status;
    fiber_switch(run->back);
    LOG_INFO(kernel, "terminated thread fiber resumed");
    std::abort();
}

// Interval units are 100 ns: negative values are relative, positive ones absolute, and 0 just
// yields. Pending user APCs are offered first, so they can end the call before the interval is
// even looked at.
uint32_t ke_delay_execution_thread(uint32_t wait_mode, uint32_t alertable, GuestVa interval) {
    if (const auto deliver = kernel_thread_hooks().deliver_user_apcs)
        if (deliver(alertable, wait_mode)) return kStatusUserApc;
    if (!interval || !guest_buffer_check(interval, 8, "KeDelayExecutionThread")) return kStatusInvalidParameter;
    const int64_t value = static_cast<int64_t>(load64(interval));
    if (value == 0) {
        host_thread_yield();
        return kStatusSuccess;
    }
    int64_t ms;
    if (value < 0) {
        // INT64_MIN has no positive counterpart; it waits as long as the largest interval.
        const uint64_t magnitude = value == INT64_MIN ? uint64_t{INT64_MAX} : static_cast<uint64_t>(-value);
        ms = static_cast<int64_t>(magnitude / 10000);
        // Keeps a short relative wait from turning into no wait: -5000 is half a millisecond and
        // divides to 0.
        if (ms == 0) ms = 1;
    } else {
        // An absolute time counts from the title's own now, which a step of the host's clock
        // leaves alone.
        const int64_t left = title_time_until(value);
        if (left <= 0) return kStatusSuccess;
        ms = left / 10000;
    }
    // The largest interval is far beyond 32 bits of milliseconds, so the wait is cut to
    // 0xFFFFFFFE, a little under 50 days.
    const uint32_t wait = ms > 0xFFFFFFFEll ? 0xFFFFFFFEu : static_cast<uint32_t>(ms);
    bool alerted = false;
    const auto host_sleep = kernel_thread_hooks().alertable_sleep_ms;
    if (alertable && host_sleep) {
        // KeAlertThread reaches such a sleep as an empty APC; its flag is spent with it.
        alerted = host_sleep(wait);
        if (alerted) self_record().alerted.store(false);
    } else {
        delay_ms(wait, alertable != 0, &alerted);
    }
    return alerted ? kStatusAlerted : kStatusSuccess;
}

uint32_t ke_alert_thread(uint32_t thread, uint32_t) {
    ThreadRecord* r = record_for_handle(thread);
    if (!r) {
        kernel_log(kLogWarn, "THREAD", "KeAlertThread: QueueUserAPC failed (error %u)", 6u);
        return kStatusUnsuccessful;
    }
    {
        // The lock closes the gap in delay_ms between testing the flag and starting to wait; a
        // notification in that gap would be lost.
        std::lock_guard<std::mutex> g(r->m);
        r->alerted.store(true);
    }
    r->cv.notify_all();
    const GuestVa object = object_for_handle(thread);
    // A thread sleeping in the host's alertable sleep does not wait on the condition variable and
    // has to be reached through this hook.
    if (const auto alert = kernel_thread_hooks().alert_thread_object)
        if (object) alert(object);
    return kStatusSuccess;
}

uint32_t ke_query_base_priority_thread(GuestVa thread) {
    ThreadRecord* r = record_for_object(thread);
    return r ? static_cast<uint32_t>(reported_priority(r->priority.load())) : 0;
}

uint32_t ke_set_base_priority_thread(GuestVa thread, int32_t increment) {
    ThreadRecord* r = record_for_object(thread);
    if (!r) return 0;
    int host;
    // Folds the increment into the seven levels the record can hold: -15 gives -15, -14 to -2 give
    // -2, -1 to 2 stay as they are, and 3 or more gives 15.
    if (increment < -14) host = -15;
    else if (increment <= -2) host = -2;
    else if (increment <= 2) host = increment;
    else host = 15;
    const int previous = r->priority.exchange(host);
    kernel_log(kLogDebug, "THREAD", "KeSetBasePriorityThread: thread=%p, increment=%d (host=%d), prev=%d",
                static_cast<void*>(guest_ptr(thread)), increment, host, previous);
    return static_cast<uint32_t>(reported_priority(previous));
}

namespace {

// Previous suspend count, or -1 when the thread is unknown.
int32_t change_suspend(uint32_t thread, int32_t delta) {
    ThreadRecord* r = record_for_handle(thread);
    if (!r) return -1;
    int32_t previous;
    {
        std::lock_guard<std::mutex> g(r->m);
        previous = r->suspend_count.load();
        // Resuming a thread that is not suspended leaves the count at 0. With a count of 2, a
        // resume stores 1 and returns 2, and the thread stays held.
        if (delta > 0 || previous > 0) r->suspend_count.store(previous + delta);
    }
    r->cv.notify_all();
    return previous;
}

uint32_t nt_change_suspend(uint32_t thread, GuestVa previous_count, int32_t delta, const char* name,
                           const char* host_call) {
    // Checked before the count changes, so a bad address leaves the thread as it was.
    if (previous_count && !guest_buffer_check(previous_count, 4, name)) return kStatusAccessViolation;
    const int32_t previous = change_suspend(thread, delta);
    if (previous < 0) {
        kernel_log(kLogError, "THREAD", "%s: %s failed (error %u)", name, host_call, 6u);
        return kStatusUnsuccessful;
    }
    if (previous_count) store32(previous_count, static_cast<uint32_t>(previous));
    kernel_log(kLogDebug, "THREAD", "%s: thread=%p previous_count=%u", name,
                reinterpret_cast<void*>(static_cast<uintptr_t>(thread)), static_cast<uint32_t>(previous));
    return kStatusSuccess;
}

}  // namespace

// Handle 0 gives 0, while an unknown thread gives 0xFFFFFFFF, the -1 of change_suspend.
uint32_t ke_resume_thread(uint32_t thread) {
    if (!thread) return 0;
    return static_cast<uint32_t>(change_suspend(thread, -1));
}

// True only once the thread has really stopped in suspend_point; a raised suspend count alone
// means just that a stop was requested.
bool thread_held_by_suspend(uint32_t thread) {
    const ThreadRecord* r = record_for_handle(thread);
    return r && r->held_by_suspend.load();
}

uint32_t ke_suspend_thread(uint32_t thread) {
    if (!thread) return 0;
    return static_cast<uint32_t>(change_suspend(thread, 1));
}

uint32_t nt_resume_thread(uint32_t thread, GuestVa previous_count) {
    return nt_change_suspend(thread, previous_count, -1, "NtResumeThread", "ResumeThread");
}

uint32_t nt_suspend_thread(uint32_t thread, GuestVa previous_count) {
    return nt_change_suspend(thread, previous_count, 1, "NtSuspendThread", "SuspendThread");
}

uint32_t nt_yield_execution() {
    host_thread_yield();
    return kStatusSuccess;
}

// Answers success even when the address is zero or fails the check; the 128 bytes are cleared only
// if it passes.
uint32_t ps_query_statistics(GuestVa statistics) {
    if (statistics && guest_buffer_check(statistics, 128, "PsQueryStatistics")) std::memset(guest_ptr(statistics), 0, 128);
    return kStatusSuccess;
}

uint32_t ke_initialize_apc(GuestVa apc, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    if (apc && guest_buffer_check(apc, 24, "KeInitializeApc")) std::memset(guest_ptr(apc), 0, 24);
    return 0;
}

uint32_t ke_insert_queue_apc(GuestVa, uint32_t, uint32_t, uint32_t) { return 1; }
