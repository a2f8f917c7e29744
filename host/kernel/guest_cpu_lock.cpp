/*
 * Lets one registered guest thread at a time run guest code, by means of a free flag and a ticket
 * queue that a mutex guards only briefly. acquire takes the flag at once or queues for it. A plain
 * release leaves the thread's turn open, while a handover ends the turn and makes the next ticket
 * go first. guest_cpu_release_for_call picks one of the two before a kernel call, and
 * guest_cpu_reacquire must follow when it returned true. The per-thread cpu fields carry an open
 * turn across such calls, so one quantum can span many of them.
 */
#include "host/kernel/guest_cpu_lock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "host/core/cpu_context.h"
#include "host/core/guest_clock.h"
#include "host/kernel/irql.h"
#include "host/kernel/kernel_config.h"
#include "host/platform/host_thread.h"
#include "host/platform/log.h"

namespace {

enum ReleaseKind : uint32_t { kReleaseKernelCall = 0, kReleaseCallbackEnd = 1, kReleaseThreadEnd = 3 };

struct LockState {
    std::mutex mutex;
    std::condition_variable cv;
    bool free = true;
    std::atomic<uint32_t> waiters{0};  // changed under the mutex, read without it
    // A queued thread may run when its ticket equals now_serving. Only equality is tested, so the
    // order survives a wrap of both counters.
    uint32_t next_ticket = 0, now_serving = 0;
    // While set, the lock is promised to the queue: acquire's fast path is closed until the next
    // ticket is served.
    bool handover = false;
    std::atomic<uint32_t> yield_request{0};
    std::atomic<unsigned long> holder{0};

    std::atomic<long> turns{0}, preempts{0}, plain_releases{0}, switched{0}, waits{0};
    std::atomic<uint64_t> longest_turn_us{0}, longest_wait_us{0};
    std::atomic<uint32_t> longest_kind{0}, longest_value{0};
    std::atomic<long> trace_lines{0};
    std::atomic<uint64_t> last_trace_ns{0};
};

// Never destroyed: guest threads may still wait on it while the process exits.
LockState& lock_state() {
    static LockState& s = *new LockState;
    return s;
}

GuestCpuLockConfig read_config() {
    GuestCpuLockConfig c;
    const KernelConfig& k = kernel_config();
    c.enabled = k.guest_lock;
    // Widened before the multiplication, since a 32-bit product would overflow from 4295 ms.
    c.quantum_ns = uint64_t{k.guest_quantum_ms} * 1000000;
    c.trace_ns = uint64_t{k.guest_cpu_trace_ms} * 1000000;
    if (c.enabled) {
        LOG_INFO(kernel, "guest CPU lock on: one guest thread runs guest code at a time, %lu ms quantum",
                     static_cast<unsigned long>(c.quantum_ns / 1000000));
    }
    return c;
}

bool enabled() { return guest_cpu_lock_config().enabled; }

void kind_text(uint32_t kind, uint32_t value, char* out, size_t n) {
    switch (kind) {
        case kReleaseKernelCall: std::snprintf(out, n, "ordinal %u", value); break;
        case kReleaseCallbackEnd: std::snprintf(out, n, "callback end"); break;
        case kReleaseThreadEnd: std::snprintf(out, n, "thread end"); break;
        default: std::snprintf(out, n, "?"); break;
    }
}

// A failed exchange reloads cur, so the loop ends once another thread has stored a value at least
// as large.
void raise_max(std::atomic<uint64_t>& slot, uint64_t value) {
    uint64_t cur = slot.load();
    while (value > cur && !slot.compare_exchange_weak(cur, value)) {
    }
}

// Closes the calling thread's turn at end, which may lie in the past: after a plain release that
// led to a wait, acquire passes the time of that release, so waiting is not counted as holding.
void account_turn(uint64_t end, uint32_t kind, uint32_t value) {
    LockState& s = lock_state();
    cpu.cpu_lock_turn_recorded = 0;
    s.turns.fetch_add(1);
    const uint64_t length_ns = end > cpu.cpu_lock_turn_start ? end - cpu.cpu_lock_turn_start : 0;
    const uint64_t us = length_ns / 1000;
    uint64_t cur = s.longest_turn_us.load();
    while (us > cur) {
        if (s.longest_turn_us.compare_exchange_weak(cur, us)) {
            s.longest_kind.store(kind);
            s.longest_value.store(value);
            break;
        }
    }
    const uint64_t threshold = guest_cpu_lock_config().trace_ns;
    if (!threshold || length_ns < threshold) return;
    const uint64_t now = guest_clock_now_ns();
    // The first 50 long turns are each logged; later ones only when a second has passed since the
    // last line.
    if (s.trace_lines.fetch_add(1) + 1 > 50 && now - s.last_trace_ns.load() < 1000000000ull) return;
    s.last_trace_ns.store(now);
    char text[32];
    kind_text(kind, value, text, sizeof text);
    LOG_INFO(kernel, "[GUEST] cpu held %.2f ms by tid %lu, released at %s", length_ns / 1e6, host_thread_id(), text);
}

// A reacquisition, a thread coming back from a kernel call or entering a callback, may overtake
// queued threads while the lock is free and no handover is pending. A thread registering itself
// goes behind anyone already queued.
void acquire(bool reacquisition) {
    LockState& s = lock_state();
    const uint64_t quantum = guest_cpu_lock_config().quantum_ns;
    std::unique_lock<std::mutex> g(s.mutex);
    bool waited = false;
    uint64_t wait_start = 0;
    if (!(s.free && !s.handover && (reacquisition || s.waiters == 0))) {
        waited = true;
        const uint32_t ticket = s.next_ticket++;
        ++s.waiters;
        wait_start = guest_clock_now_ns();
        if (reacquisition && !s.free) s.yield_request.store(1);
        while (!(s.free && ticket == s.now_serving)) {
            // The timeout is needed because a plain release may free the lock without a
            // notification; a waiter then notices within about 2 ms.
            s.cv.wait_for(g, std::chrono::milliseconds(2));
            if (s.yield_request.load() || (s.free && ticket == s.now_serving)) continue;
            // A reacquiring thread asks again at each poll, a new one only after waiting a full
            // quantum. A handover clears the request, so threads still queued have to repeat it.
            if (reacquisition || guest_clock_now_ns() - wait_start >= quantum) s.yield_request.store(1);
        }
        ++s.now_serving;
        --s.waiters;
        s.handover = false;
    }
    s.free = false;
    s.holder.store(host_thread_id());
    g.unlock();
    cpu.cpu_lock_held = 1;
    const uint64_t now = guest_clock_now_ns();
    if (waited) {
        s.waits.fetch_add(1);
        raise_max(s.longest_wait_us, (now - wait_start) / 1000);
        // A turn still open here was left by a plain release and ends at that release. Started at
        // 10 ms, released at 12 ms and regained at 15 ms, it counts as 2 ms, and the new turn
        // starts at 15 ms.
        if (cpu.cpu_lock_turn_recorded) {
            s.switched.fetch_add(1);
            account_turn(cpu.cpu_lock_release_time, cpu.cpu_lock_release_kind, cpu.cpu_lock_release_value);
        }
        cpu.cpu_lock_turn_start = now;
        cpu.cpu_lock_turn_recorded = 1;
    } else if (!cpu.cpu_lock_turn_recorded) {
        // Reached only when no turn is open. Otherwise the old start time stays, so short kernel
        // calls do not renew the quantum.
        cpu.cpu_lock_turn_start = now;
        cpu.cpu_lock_turn_recorded = 1;
    }
}

// Frees the lock but keeps the turn open, noting when and why it was released in case acquire has
// to close the turn later. Without wake, queued threads find the lock by polling.
void release_plain(uint32_t kind, uint32_t value, bool wake) {
    LockState& s = lock_state();
    cpu.cpu_lock_held = 0;
    s.plain_releases.fetch_add(1);
    cpu.cpu_lock_release_time = guest_clock_now_ns();
    cpu.cpu_lock_release_kind = kind;
    cpu.cpu_lock_release_value = value;
    std::lock_guard<std::mutex> g(s.mutex);
    s.free = true;
    s.holder.store(0);
    if (wake && s.waiters) s.cv.notify_all();
}

// Ends the turn at once. If threads are queued, the handover flag stops the releasing thread from
// taking the lock straight back.
void release_handover(uint32_t kind, uint32_t value) {
    LockState& s = lock_state();
    cpu.cpu_lock_held = 0;
    account_turn(guest_clock_now_ns(), kind, value);
    std::lock_guard<std::mutex> g(s.mutex);
    s.yield_request.store(0);
    s.free = true;
    s.holder.store(0);
    if (s.waiters) {
        s.handover = true;
        // All waiters share one condition variable and only the matching ticket may go on, so
        // waking a single thread could pick the wrong one.
        s.cv.notify_all();
    }
}

// For these ordinals a plain release notifies the queue at once; for others the caller may be back
// before a waiter polls.
bool blocking_ordinal(uint32_t ordinal) {
    switch (ordinal) {
        case 99: case 158: case 159: case 190: case 198: case 200: case 202: case 207: case 219:
        case 220: case 223: case 230: case 231: case 233: case 234: case 235: case 236: case 237:
            return true;
        default:
            return false;
    }
}

}  // namespace

const GuestCpuLockConfig& guest_cpu_lock_config() { return kernel_derived_config<GuestCpuLockConfig, read_config>(); }

void guest_cpu_register_thread() {
    cpu.cpu_lock_registered = 1;
    if (enabled() && !cpu.cpu_lock_held) acquire(false);
}

void guest_cpu_unregister_thread() {
    if (cpu.cpu_lock_held) release_handover(kReleaseThreadEnd, 0);
    cpu.cpu_lock_registered = 0;
}

// Must run on the thread making the call. False means it held nothing, so there is nothing to take
// back.
bool guest_cpu_release_for_call(uint32_t ordinal) {
    if (!cpu.cpu_lock_held) return false;
    LockState& s = lock_state();
    if (ordinal == 258) {
        release_handover(kReleaseThreadEnd, 258);
        return true;
    }
    if (ordinal == 238) {
        release_handover(kReleaseKernelCall, 238);
        return true;
    }
    // Read without the mutex, so it may be out of date; both releases look at the count again
    // under the mutex.
    const uint32_t waiters = s.waiters.load();
    uint32_t expected = 0;
    const bool no_yield = s.yield_request.compare_exchange_strong(expected, 0);
    // The length of a turn is tested only here, at a kernel call. With a 4 ms quantum, a waiter
    // and no yield request, a call 3 ms into the turn releases plainly and one at 5 ms hands over.
    // A raised IRQL forces the plain release even then.
    const bool in_quantum = guest_clock_now_ns() - cpu.cpu_lock_turn_start < guest_cpu_lock_config().quantum_ns;
    if (waiters == 0 || irql_is_raised() || (no_yield && in_quantum))
        release_plain(kReleaseKernelCall, ordinal, blocking_ordinal(ordinal));
    else
        release_handover(kReleaseKernelCall, ordinal);
    return true;
}

void guest_cpu_reacquire() {
    if (!cpu.cpu_lock_held && enabled()) acquire(true);
}

// True only when this call took the lock. A nested entry by a thread that already holds it gives
// false, so the matching leave does not free the outer holder's lock.
bool guest_cpu_enter_callback() {
    if (!cpu.cpu_lock_registered || cpu.cpu_lock_held || !enabled()) return false;
    acquire(true);
    return true;
}

void guest_cpu_leave_callback(bool took) {
    if (took && cpu.cpu_lock_held) release_plain(kReleaseCallbackEnd, 0, false);
}

// Makes up for the notification that a plain release may have left out. It does nothing while the
// caller still holds the lock.
void guest_cpu_wake_waiters() {
    if (cpu.cpu_lock_held || !cpu.cpu_lock_registered || !enabled()) return;
    LockState& s = lock_state();
    std::lock_guard<std::mutex> g(s.mutex);
    if (s.free && s.waiters) s.cv.notify_all();
}

void guest_cpu_stats() {
    if (!enabled()) return;
    LockState& s = lock_state();
    const long turns = s.turns.exchange(0), preempts = s.preempts.exchange(0), plain = s.plain_releases.exchange(0);
    const long switched = s.switched.exchange(0), waits = s.waits.exchange(0);
    const uint64_t longest = s.longest_turn_us.exchange(0), longest_wait = s.longest_wait_us.exchange(0);
    const uint32_t kind = s.longest_kind.exchange(0), value = s.longest_value.exchange(0);
    // The counters are already reset at this point, even when no line is printed.
    if (turns == 0 && plain == 0) return;
    char text[32];
    kind_text(kind, value, text, sizeof text);
    LOG_INFO(kernel, "[GUEST] cpu: turns %ld (preempts %ld), kernel calls %ld of which switched %ld, waits %ld; longest turn "
                 "%.2f ms (%s), longest wait %.2f ms",
                 turns, preempts, plain, switched, waits, longest / 1000.0, text, longest_wait / 1000.0);
}

unsigned long guest_cpu_holder() { return lock_state().holder.load(); }

uint32_t guest_cpu_waiters() { return lock_state().waiters.load(); }

bool guest_cpu_yield_requested() { return lock_state().yield_request.load() != 0; }
