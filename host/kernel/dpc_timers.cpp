/*
 * Runs guest deferred procedure calls and the guest's timers. DPCs wait in a ring until a drain
 * takes them out and calls their routines at dispatch level. Armed timers sit in two slot tables
 * with due times in milliseconds, and one host thread, started when needed, loops over pacing the
 * vblank, draining the ring, firing due timers and working out its next sleep. The ring and the
 * slot tables have separate locks, and both are released before a guest routine is called.
 */
#include "host/kernel/dpc_timers.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "host/core/cpu_context.h"
#include "host/core/guest_call.h"
#include "host/core/guest_clock.h"
#include "host/core/guest_heap.h"
#include "host/core/guest_memory.h"
#include "host/core/guest_status.h"
#include "host/core/memory_layout.h"
#include "host/kernel/interrupt_gate.h"
#include "host/kernel/irql.h"
#include "host/kernel/kernel_call.h"
#include "host/kernel/kernel_log.h"
#include "host/kernel/threads_hooks.h"
#include "host/kernel/title_time.h"
#include "host/kernel/vblank.h"
#include "host/platform/clock.h"
#include "host/platform/host_thread.h"
#include "host/platform/log.h"
#include "host/platform/process_limits.h"

namespace {

// One queued call. A dpc of 0 marks an entry that was removed while it waited in the ring.
struct DpcEntry {
    GuestVa dpc;
    uint32_t arg1, arg2;
};

std::mutex g_dpc_lock;
DpcEntry g_ring[kDpcRingSize];
// Equal indices mean an empty ring, so one cell stays unused and a ring of 8 would hold 7 entries.
// Both change only under g_dpc_lock; being atomic lets dpc_queue_nonempty read them without it.
std::atomic<uint32_t> g_head{0}, g_tail{0};

// A timer of 0 marks a free slot. A period below 1 means the timer fires once.
struct TimerSlot {
    GuestVa timer = 0;
    GuestVa dpc = 0;
    int64_t due_ms = 0;
    int32_t period_ms = 0;
};

struct NtTimerSlot {
    uint32_t handle = 0;  // 0 = free
    int64_t due_ms = 0;
    int32_t period_ms = 0;
};

std::mutex g_slot_lock;
TimerSlot g_slots[kTimerSlots];
NtTimerSlot g_nt_slots[kNtTimerSlots];
std::mutex g_thread_lock;     // starts and stops of the timer thread
bool g_thread_started = false;  // under g_thread_lock
// g_timer_stop asks the loop to end; g_timer_running covers only the time from just before the
// loop until the thread has cleaned up.
std::atomic<bool> g_timer_stop{false}, g_timer_running{false};
// From the start until the thread's last step; a stop waits for it.
std::atomic<bool> g_timer_alive{false};

// Byte offsets into the guest's DPC object.
constexpr uint32_t kDpcInserted = 2, kDpcRoutine = 12, kDpcContext = 16, kDpcArg1 = 20, kDpcArg2 = 24;

// Takes the head entry under the lock; false when the ring is empty.
bool dpc_take(DpcEntry* out) {
    std::lock_guard<std::mutex> g(g_dpc_lock);
    const uint32_t head = g_head.load();
    if (head == g_tail.load()) return false;
    *out = g_ring[head];
    g_head.store((head + 1) % kDpcRingSize);
    // The mark is cleared before the routine runs, so the routine can queue its own DPC again.
    // Removed entries have no object left to mark and are returned with dpc 0 for the caller to
    // skip.
    if (out->dpc) store8(out->dpc + kDpcInserted, 0);
    return true;
}

// Milliseconds from now until a console due time: negative values are relative 100-ns counts,
// others an absolute time on the title's time line (one already past is due at once).
int64_t due_in_ms(int64_t due_time) {
    // INT64_MIN has no positive counterpart, so it gets the longest wait instead of being negated.
    // Division drops the rest: -20000000 gives 2000 ms, and -9999 gives 0, which is due at once.
    if (due_time < 0) return due_time == INT64_MIN ? INT64_MAX / 10000 : -due_time / 10000;
    const int64_t ahead = title_time_until(due_time) / 10000;
    return ahead > 0 ? ahead : 0;
}

void timer_thread_main(void*);

// Runs at process exit. The stop flag is set before the wake so that the woken loop sees it, and
// the wait is bounded to 200 sleeps of 1 ms so that a stuck guest routine cannot hold up the exit.
void stop_timer_thread() {
    g_timer_stop = true;
    guest_sleep_wake();
    for (int i = 0; i < 200 && g_timer_running; ++i) platform_sleep_ms(1);
}

}  // namespace

// Safe to repeat: once the thread is started, later calls return at once. The exit handler is
// registered a single time, even if the thread is stopped and started again.
bool timer_thread_start() {
    std::lock_guard<std::mutex> g(g_thread_lock);
    if (g_thread_started) return true;
    static std::once_flag at_exit;
    std::call_once(at_exit, [] { std::atexit(stop_timer_thread); });
    g_timer_stop = false;
    // Set before the start because the thread clears it itself; setting it afterwards could
    // overwrite the mark of a thread that has already ended.
    g_timer_alive = true;
    int error = 0;
    g_thread_started = host_thread_start(size_t{8} << 20, timer_thread_main, nullptr, "guest-timer", &error);
    if (!g_thread_started) {
        g_timer_alive = false;
        // Each later arm tries again: once threads end, the timers run.
        static LogLimit refusals{4};
        LOG_LIMITED(refusals, kernel, kLogError,
                    "the guest timers' thread could not be started (%s): no timer fires until an arm can start it",
                    platform::thread_error_cause(error).c_str());
    }
    return g_thread_started;
}

// Wakes the thread on each round, since it may have gone back to sleep, and gives up after 2000
// rounds of 1 ms.
bool timer_thread_stop() {
    std::lock_guard<std::mutex> g(g_thread_lock);
    if (!g_thread_started) return true;
    g_timer_stop = true;
    for (int i = 0; i < 2000 && g_timer_alive; ++i) {
        guest_sleep_wake();
        platform_sleep_ms(1);
    }
    // The thread is still there, so g_thread_started stays true and keeps timer_thread_start from
    // starting a second one beside it.
    if (g_timer_alive) return false;
    g_thread_started = false;
    return true;
}

namespace {

// Claims a worker stack and a thread block, runs one of two loops, then gives both back. The loop
// is chosen once, so timer_clock_precise must not turn true while the coarse loop runs: arms would
// then use another clock than the expiry pass.
void timer_thread_main(void*) {
    const int stack = irq_worker_stack_claim();
    if (stack < 0) {
        LOG_WARN(kernel, "timer thread has no worker stack; timer DPCs will not run");
        g_timer_alive = false;
        return;
    }
    cpu.esp = irq_worker_stack_top(stack);
    // Without a block of its own (a title without TLS, or a full heap) the thread shares the
    // main thread's, as worker threads do: ending here would leave every timer, queued DPC and
    // paced vblank without a clock.
    const GuestVa tib = thread_tib_create();
    cpu.fs_base = tib ? tib : kGuestMainTibVa;
    // The loop ends at process exit, before the clock it sleeps on is torn down.
    guest_clock_now_ns();
    g_timer_running = true;
    // The coarse loop wakes every 10 ms and has no use for the earliest due time, so a timer may
    // fire up to about one sleep late.
    if (!timer_clock_precise()) {
        while (!g_timer_stop) {
            platform_sleep_ms(10);
            vblank_tick_step(platform_tick_ms());
            uint32_t ran = 0;
            dpc_queue_drain_gated(&ran);
            int64_t earliest;
            timer_expire(platform_tick_ms(), &earliest);
        }
    } else {
        // Linux timers are already fine-grained; nothing like a resolution request is needed.
        uint64_t sleep = 10000000;
        while (!g_timer_stop) {
            guest_sleep_ns(sleep);
            uint64_t deadline = 0;
            vblank_paced_step(guest_clock_now_ns(), &deadline);
            uint32_t ran = 0;
            dpc_queue_drain_gated(&ran);
            const uint64_t now_ms = timer_clock_ms();
            int64_t earliest;
            timer_expire(now_ms, &earliest);
            // The queue is checked again because timer_expire may have just added DPCs that the
            // drain above did not see; they shorten the next sleep to 1 ms at most.
            sleep = timer_next_sleep_ns(guest_clock_now_ns(), deadline, earliest, now_ms, ran || dpc_queue_nonempty());
        }
    }
    irq_worker_stack_release(stack);
    if (tib) {
        // Moved off the block before it is freed, so that the thread never points at released
        // memory.
        cpu.fs_base = kGuestMainTibVa;
        heap_free(tib);
    }
    g_timer_running = false;
    // Must stay last: timer_thread_stop takes it as the sign that the stack and the thread block
    // have been given back.
    g_timer_alive = false;
}

}  // namespace

// Clearing all 32 bytes also clears the inserted mark. The 16-bit type goes in afterwards and ends
// just short of that mark at +2.
uint32_t ke_initialize_dpc(GuestVa dpc, GuestVa routine, GuestVa context) {
    if (!guest_buffer_check(dpc, 32, "KeInitializeDpc")) return 0;
    for (uint32_t i = 0; i < 32; i += 4) store32(dpc + i, 0);
    store16(dpc, kDpcObjectType);
    store32(dpc + kDpcRoutine, routine);
    store32(dpc + kDpcContext, context);
    return 0;
}

// Answers 1 when the DPC was queued, and 0 when it is null, already waiting or the ring is full. A
// DPC that is already waiting keeps the arguments of its first insertion.
uint32_t dpc_queue_push(GuestVa dpc, uint32_t arg1, uint32_t arg2) {
    if (!dpc) return 0;
    {
        std::unique_lock<std::mutex> g(g_dpc_lock);
        if (load8(dpc + kDpcInserted)) return 0;
        const uint32_t tail = g_tail.load();
        // Advancing the tail onto the head would make a full ring look empty, so the last cell is
        // never filled.
        if ((tail + 1) % kDpcRingSize == g_head.load()) {
            g.unlock();
            LOG_INFO(kernel, "DPC queue full, dropping 0x%08X", dpc);
            return 0;
        }
        g_ring[tail] = {dpc, arg1, arg2};
        store8(dpc + kDpcInserted, 1);
        g_tail.store((tail + 1) % kDpcRingSize);
    }
    // Wakes the timer thread so that the new DPC need not wait for the end of its current sleep.
    if (dpc_on_raise_enabled()) guest_sleep_wake();
    return 1;
}

uint32_t ke_insert_queue_dpc(GuestVa dpc, uint32_t arg1, uint32_t arg2) {
    if (dpc && !guest_buffer_check(dpc, 32, "KeInsertQueueDpc")) return 0;
    return dpc_queue_push(dpc, arg1, arg2);
}

// Answers 1 only if the DPC was still waiting. One already taken by a drain has lost its mark, so
// it gives 0 and its routine may still run.
uint32_t ke_remove_queue_dpc(GuestVa dpc) {
    if (!dpc || !guest_buffer_check(dpc, 32, "KeRemoveQueueDpc")) return 0;
    std::lock_guard<std::mutex> g(g_dpc_lock);
    if (!load8(dpc + kDpcInserted)) return 0;
    // The entry stays in the ring and is skipped when drained.
    for (uint32_t i = g_head.load(); i != g_tail.load(); i = (i + 1) % kDpcRingSize)
        if (g_ring[i].dpc == dpc) g_ring[i].dpc = 0;
    store8(dpc + kDpcInserted, 0);
    return 1;
}

bool dpc_queue_nonempty() { return g_head.load() != g_tail.load(); }

// Also runs what the called routines queue, and returns only when the ring is empty. It does not
// enter the gate itself, unlike dpc_queue_drain_gated.
uint32_t dpc_queue_drain() {
    uint32_t ran = 0;
    DpcEntry e;
    while (dpc_take(&e))
        if (e.dpc) ran += call_guest_dpc(e.dpc, e.arg1, e.arg2);
    return ran;
}

// Enters and leaves the gate once per DPC, so others get a turn between two routines. Ends with 0
// when the ring is empty; when the gate is refused, it answers whether entries are left.
uint32_t dpc_queue_drain_gated(uint32_t* ran) {
    *ran = 0;
    while (gate_try_or_open()) {
        DpcEntry e;
        if (!dpc_take(&e)) {
            gate_leave_deliver();
            return 0;
        }
        if (e.dpc) *ran += call_guest_dpc(e.dpc, e.arg1, e.arg2);
        gate_leave_deliver();
    }
    return dpc_queue_nonempty() ? 1 : 0;
}

uint32_t call_guest_dpc(GuestVa dpc, uint32_t arg1, uint32_t arg2) {
    if (!dpc) return 0;
    const GuestVa routine = load32(dpc + kDpcRoutine);
    const GuestVa context = load32(dpc + kDpcContext);
    if (!routine) return 0;
    // Only routines known to the dispatcher can be called; others are logged and count as not run.
    if (!guest_routine_known(routine)) {
        LOG_INFO(kernel, "DPC routine 0x%08X not in dispatch", routine);
        return 0;
    }
    // The arguments are both stored in the guest object and passed to the routine. The earlier
    // level is restored after the call.
    store32(dpc + kDpcArg1, arg1);
    store32(dpc + kDpcArg2, arg2);
    const uint32_t old = irql_raise_internal(kDispatchLevel);
    guest_call(routine, {dpc, context, arg1, arg2}, kGuestCallSpecial | kGuestCallPreserveRegisters);
    irql_lower_internal(old);
    return 1;
}

bool timer_clock_precise() {
    return vblank_mode() == 2 || gate_enabled();
}

uint64_t timer_clock_ms() {
    if (!timer_clock_precise()) return platform_tick_ms();
    const uint64_t c = platform_counter_now(), f = platform_counter_frequency() ? platform_counter_frequency() : 1;
    // Whole seconds and the rest are converted apart, because c * 1000 could overflow on a large
    // counter. With c = 25000000 and f = 10000000 this is 2000 + 500 = 2500 ms.
    return c / f * 1000 + c % f * 1000 / f;
}

uint32_t ke_initialize_timer_ex(GuestVa timer, uint32_t type) {
    if (!timer || !guest_buffer_check(timer, 40, "KeInitializeTimerEx")) return 0;
    for (uint32_t i = 0; i < 40; i += 4) store32(timer + i, 0);
    // Type 0 gives header type 8 and type 1 gives 9; the hook is told whether the type was 0.
    store8(timer + 0, static_cast<uint8_t>((type & 1) | 8));
    store8(timer + 2, 40);
    if (kernel_thread_hooks().timer_event_create) kernel_thread_hooks().timer_event_create(timer, type == 0);
    return 0;
}

// Answers 1 when the timer was already armed, in which case its slot is reused with the new times.
// A new timer, a null one and a full table all answer 0.
uint32_t timer_arm_at(uint64_t now_ms, GuestVa timer, int64_t due_time, int32_t period_ms, GuestVa dpc) {
    if (!timer) return 0;
    uint32_t result = 0;
    {
        std::lock_guard<std::mutex> g(g_slot_lock);
        TimerSlot* slot = nullptr;
        // The whole table is searched for the timer before a free slot is taken, or a re-armed
        // timer could hold two slots and fire twice.
        for (TimerSlot& s : g_slots)
            if (s.timer == timer) {
                slot = &s;
                result = 1;
                break;
            }
        if (!slot)
            for (TimerSlot& s : g_slots)
                if (!s.timer) {
                    slot = &s;
                    break;
                }
        if (!slot) return 0;
        // The event is reset before the slot is published and under its lock: an expiry pass
        // takes the same lock, so it either fired the earlier arm before this reset or sees
        // the new slot and sets the event after it. A reset after the lock is left would wipe
        // an expiry that came in between, and the waiter would sleep for ever.
        if (kernel_thread_hooks().timer_event_reset) kernel_thread_hooks().timer_event_reset(timer);
        slot->timer = timer;
        slot->period_ms = period_ms;
        slot->dpc = dpc;
        slot->due_ms = static_cast<int64_t>(now_ms) + due_in_ms(due_time);
    }
    return result;
}

uint32_t timer_arm(GuestVa timer, int64_t due_time, int32_t period_ms, GuestVa dpc) {
    // The slot is filled even if the thread cannot be started, and the timer then waits for a
    // later arm that can start it.
    timer_thread_start();
    return timer_arm_at(timer_clock_ms(), timer, due_time, period_ms, dpc);
}

bool timer_disarm(GuestVa timer) {
    bool freed = false;
    std::lock_guard<std::mutex> g(g_slot_lock);
    // Free slots hold timer 0, so without the null test a null timer would match them and be
    // reported as disarmed.
    for (TimerSlot& s : g_slots)
        if (timer && s.timer == timer) {
            s = TimerSlot{};
            freed = true;
        }
    return freed;
}

uint32_t ke_set_timer(GuestVa timer, int64_t due_time, GuestVa dpc) { return ke_set_timer_ex(timer, due_time, 0, dpc); }

uint32_t ke_set_timer_ex(GuestVa timer, int64_t due_time, int32_t period_ms, GuestVa dpc) {
    if (!timer || !guest_buffer_check(timer, 40, "KeSetTimerEx")) return 0;
    return timer_arm(timer, due_time, period_ms, dpc);
}

uint32_t ke_cancel_timer(GuestVa timer) {
    const bool freed = timer_disarm(timer);
    kernel_log(kLogDebug, "SYNC", "KeCancelTimer: timer=%p, was_inserted=%d", static_cast<void*>(guest_ptr(timer)), 0);
    // A one-shot timer that has fired gave up its slot, so cancelling it answers 0; a periodic one
    // stays armed and answers 1.
    return freed ? 1 : 0;
}

namespace {

// Under the slot lock: whether an armed slot is due at now. A due one-shot slot is freed and a
// due periodic one moves on by its period; a due time still ahead competes for the earliest.
template <class Slot>
bool slot_due(Slot& s, int64_t now, int64_t& soonest) {
    auto compete = [&](int64_t due) {
        if (soonest < 0 || due < soonest) soonest = due;
    };
    if (now < s.due_ms) {
        compete(s.due_ms);
        return false;
    }
    if (s.period_ms < 1) {
        s = Slot{};
    } else {
        // Counts from now, not from the missed due time, so a late pass fires once instead of
        // catching up. Due at 100 with a period of 30 and seen at 175, the timer is next due at
        // 205.
        s.due_ms = now + s.period_ms;
        compete(s.due_ms);
    }
    return true;
}

}  // namespace

// Fires what is due and reports the earliest time still ahead, or -1 when there is none. now_ms
// must come from the clock the timers were armed with.
uint32_t timer_expire(uint64_t now_ms, int64_t* earliest) {
    const int64_t now = static_cast<int64_t>(now_ms);
    int64_t soonest = -1;
    uint32_t fired = 0;
    for (uint32_t i = 0; i < kTimerSlots; ++i) {
        GuestVa timer, dpc;
        {
            std::lock_guard<std::mutex> g(g_slot_lock);
            TimerSlot& s = g_slots[i];
            // Copied out before slot_due, which clears a one-shot slot. The lock is dropped before
            // the DPC runs because the routine may arm or cancel timers, and both take the same
            // lock.
            timer = s.timer;
            dpc = s.dpc;
            if (!timer || !slot_due(s, now, soonest)) continue;
        }
        if (dpc) {
            if (gate_try_or_open()) {
                call_guest_dpc(dpc, 0, 0);
                gate_leave_deliver();
            } else {
                // With the gate refused, the DPC goes to the ring for a later drain; if it is
                // already waiting there, the two expiries become one call.
                dpc_queue_push(dpc, 0, 0);
            }
        }
        if (kernel_thread_hooks().timer_event_set) kernel_thread_hooks().timer_event_set(timer);
        // Other threads poll the signal state.
        reinterpret_cast<std::atomic<uint32_t>*>(guest_ptr(timer + 4))->store(1);
        ++fired;
    }
    for (uint32_t i = 0; i < kNtTimerSlots; ++i) {
        uint32_t handle;
        {
            std::lock_guard<std::mutex> g(g_slot_lock);
            NtTimerSlot& s = g_nt_slots[i];
            handle = s.handle;
            if (!handle || !slot_due(s, now, soonest)) continue;
        }
        if (kernel_thread_hooks().nt_timer_signal) kernel_thread_hooks().nt_timer_signal(handle, true);
        ++fired;
    }
    *earliest = soonest;
    return fired;
}

// Picks the nearest of the vblank deadline, the next timer and a limit of 10 ms. With a timer due
// at 105 and a pass made at 102, the sleep is 3000000 ns, or 1000000 ns when DPCs are busy.
// earliest_due and expire_now_ms must belong to the same pass.
uint64_t timer_next_sleep_ns(uint64_t g, uint64_t vblank_deadline, int64_t earliest_due, uint64_t expire_now_ms,
                             bool dpc_busy) {
    constexpr uint64_t kMs = 1000000;
    uint64_t wake = g + 10 * kMs;
    const uint64_t soon = g + kMs;
    if (vblank_deadline) {
        // A deadline already passed gives a sleep of 1 ms rather than none, which keeps the loop
        // from spinning on it.
        const uint64_t d = vblank_deadline <= g ? soon : vblank_deadline;
        if (d < wake) wake = d;
    }
    if (earliest_due >= 0) {
        const int64_t ahead = earliest_due - static_cast<int64_t>(expire_now_ms);
        const uint64_t t = ahead > 0 ? g + static_cast<uint64_t>(ahead) * kMs : g;
        if (t < wake) wake = t;
    }
    if (dpc_busy && wake > soon) wake = soon;
    return wake > g ? wake - g : 0;
}

// Only makes the timer object; it takes no slot until it is set. A token of 0 from the hook means
// failure.
uint32_t nt_create_timer(GuestVa timer_handle, GuestVa, uint32_t timer_type) {
    if (timer_handle && !guest_buffer_check(timer_handle, 4, "NtCreateTimer")) return kStatusAccessViolation;
    const auto create = kernel_thread_hooks().nt_timer_create;
    const uint32_t token = create ? create(timer_type == 0) : 0;
    if (!token) {
        LOG_ERROR(kernel, "NtCreateTimer: no host timer (error %u)", 8u);
        return kStatusInsufficientResources;
    }
    if (timer_handle) store32(timer_handle, token);
    return kStatusSuccess;
}

// The handle and both buffers are checked before anything is written or armed. The previous state
// is answered as 0, and it is stored even when a negative period then fails the call.
uint32_t nt_set_timer_ex(uint32_t timer_handle, GuestVa due_time, GuestVa apc_routine, uint32_t, GuestVa, uint32_t,
                         int32_t period_ms, GuestVa previous_state) {
    const KernelThreadHooks& h = kernel_thread_hooks();
    if (!h.nt_timer_valid || !h.nt_timer_valid(timer_handle)) return kStatusInvalidHandle;
    if (!guest_buffer_check(due_time, 8, "NtSetTimerEx") ||
        (previous_state && !guest_buffer_check(previous_state, 1, "NtSetTimerEx")))
        return kStatusAccessViolation;
    static std::atomic<bool> apc_noted{false};
    if (apc_routine && !apc_noted.exchange(true)) {
        LOG_INFO(kernel, "NtSetTimerEx: timer APC 0x%08X not delivered", apc_routine);
    }
    if (previous_state) store8(previous_state, 0);
    if (period_ms < 0) return kStatusInvalidParameter;
    // A timer that could never fire is refused rather than answered as set.
    if (!timer_thread_start()) return kStatusInsufficientResources;
    return nt_timer_arm_at(timer_clock_ms(), timer_handle, static_cast<int64_t>(load64(due_time)), period_ms);
}

// timer_handle must not be 0, since that value would match a free slot. A timer already armed
// keeps its slot and takes the new times.
uint32_t nt_timer_arm_at(uint64_t now_ms, uint32_t timer_handle, int64_t due_time, int32_t period_ms) {
    const KernelThreadHooks& h = kernel_thread_hooks();
    const int64_t due_ms = static_cast<int64_t>(now_ms) + due_in_ms(due_time);
    std::lock_guard<std::mutex> g(g_slot_lock);
    NtTimerSlot* slot = nullptr;
    for (NtTimerSlot& s : g_nt_slots)
        if (s.handle == timer_handle) slot = &s;
    if (!slot)
        for (NtTimerSlot& s : g_nt_slots)
            if (!s.handle) {
                slot = &s;
                break;
            }
    if (!slot) return kStatusInsufficientResources;
    // Reset under the slot lock and before the slot is filled, so an expiry pass cannot signal the
    // new arm and have that signal wiped out here.
    if (h.nt_timer_signal) h.nt_timer_signal(timer_handle, false);
    *slot = {timer_handle, due_ms, period_ms};
    return kStatusSuccess;
}

// Frees the slot but leaves the timer object and its signal state alone. A timer that was not
// armed also answers success.
uint32_t nt_cancel_timer(uint32_t timer_handle, GuestVa) {
    std::lock_guard<std::mutex> g(g_slot_lock);
    for (NtTimerSlot& s : g_nt_slots)
        if (s.handle == timer_handle) s = NtTimerSlot{};
    return kStatusSuccess;
}
