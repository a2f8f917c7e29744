/*
 * Serializes guest-side work behind one recursive gate and routes device interrupts through it. A
 * device thread that finds the gate free takes it and runs the routine itself; otherwise it sets a
 * pending bit for the source, and the holder delivers that at its next safe point, on a separate
 * guest stack and at level 16. Pending bits are checked both before and after the gate is let go,
 * so a post made around the release is picked up. Deferred procedure calls are drained on guest
 * threads under the same gate, and counters feed a periodic statistics line.
 */
#include "host/kernel/interrupt_gate.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/core/cpu_context.h"
#include "host/core/guest_clock.h"
#include "host/core/guest_heap.h"
#include "host/kernel/dpc_timers.h"
#include "host/kernel/irql.h"
#include "host/kernel/kernel_config.h"
#include "host/platform/host_thread.h"
#include "host/platform/log.h"

namespace {

const char* const kSourceNames[kIrqSourceCount] = {"vblank", "apu", "ohci"};

struct SourceCounters {
    std::atomic<long> posted{0}, run_on_holder{0}, retry{0}, forced{0}, ungated{0};
    std::atomic<uint64_t> longest_wait_us{0};
    LogLimit notes_printed{20};
};

// The pending bit lives apart, in g_pending. first_post_ns is when the current or latest wait
// began; it is not cleared on delivery, so it means something only together with that bit.
struct InterruptSource {
    std::atomic<IrqHostRoutine> routine{nullptr};
    std::atomic<uint64_t> first_post_ns{0};
    SourceCounters n;
};

// Recursive because a holder may enter again, for example when delivery starts inside an outer
// hold. cpu.gate_depth counts the thread's nested entries, and g_holder changes only at the
// outermost one.
std::recursive_mutex g_gate;
std::atomic<unsigned long> g_holder{0};
std::atomic<uint32_t> g_gate_waiters{0};
InterruptSource g_sources[kIrqSourceCount];
// One bit per source, 1 << index, so repeated posts of a source collapse into a single delivery
// until the bit is taken.
std::atomic<uint32_t> g_pending{0};
std::atomic<long> g_refused{0}, g_wait_logs{0};
std::atomic<uint64_t> g_last_warning_ns{0};
std::atomic<bool> g_no_stack_printed{false};

std::atomic<uint8_t> g_stack_claimed[kIrqStackCount] = {};
std::atomic<GuestVa> g_stack_block[kIrqStackCount] = {};
std::mutex g_stack_alloc_lock;

GateConfig read_config() {
    GateConfig c;
    const KernelConfig& k = kernel_config();
    c.enabled = k.dispatch_gate;
    // Safe points and DPCs on raise depend on the gate, so turning the gate off turns both off
    // whatever their own settings say.
    c.safe_points = c.enabled && k.irq_safe_points;
    c.safe_force = k.irq_safe_force;
    // Milliseconds to nanoseconds, the unit of the guest clock: 5 becomes 5,000,000.
    c.safe_ns = k.irq_safe_ms * 1000000;
    c.dpc_on_raise = c.enabled && k.dpc_on_raise;
    if (c.enabled) {
        LOG_INFO(kernel, "[IRQ] one-CPU DISPATCH gate on (ZUZAZE_DISPATCH_GATE), DPCs on raise %s",
                     c.dpc_on_raise ? "on" : "off");
        if (!c.safe_points || c.safe_force)
            LOG_INFO(kernel, "[IRQ] safe points %s%s",
                         c.safe_points ? "on"
                                       : "off (ZUZAZE_IRQ_SAFE_POINTS=0: interrupts run beside the gate holder "
                                         "after a hold-off)",
                         c.safe_force ? ", ZUZAZE_IRQ_SAFE_FORCE=1: delivered beside the holder past ZUZAZE_IRQ_SAFE_MS"
                                      : "");
    }
    return c;
}

void raise_max(std::atomic<uint64_t>& slot, uint64_t value) {
    uint64_t cur = slot.load(std::memory_order_relaxed);
    // A failed exchange reloads cur, so the loop ends as soon as another thread has stored a value
    // at least as large.
    while (value > cur && !slot.compare_exchange_weak(cur, value)) {
    }
}

void record_wait(uint32_t index) {
    const uint64_t first = g_sources[index].first_post_ns.load();
    if (!first) return;
    const uint64_t now = guest_clock_now_ns();
    // The comparison guards the unsigned subtraction, which would wrap to a huge wait if the clock
    // reading were not later than the post.
    if (now > first) raise_max(g_sources[index].n.longest_wait_us, (now - first) / 1000);
}

// The warning of a poster that finds the gate held past the safe time: names what is pending
// and where the holder raised, since a holder that reaches no safe point is usually a guest
// loop that makes no kernel call.
void wait_warning(uint64_t now) {
    const uint32_t mask = g_pending.load();
    if (!mask) return;
    char names[32] = "";
    uint64_t oldest = 0;
    for (uint32_t i = 0; i < kIrqSourceCount; ++i) {
        if (!(mask & (1u << i))) continue;
        if (names[0]) std::strcat(names, ",");
        std::strcat(names, kSourceNames[i]);
        const uint64_t t = g_sources[i].first_post_ns.load();
        if (t && (!oldest || t < oldest)) oldest = t;
    }
    const GateConfig& c = gate_config();
    if (!oldest || now < oldest || now - oldest < c.safe_ns) return;
    const uint64_t last = g_last_warning_ns.load();
    // Once a warning has been printed during the oldest wait, others are held back for one second.
    // A wait that began after the last warning is reported without that delay.
    if (last >= oldest && now - last < 1000000000ull) return;
    g_last_warning_ns.store(now);
    g_wait_logs.fetch_add(1);
    const unsigned long holder = g_holder.load();
    char rows[512] = "";
    irql_holder_text(holder, rows, sizeof rows);
    LOG_INFO(kernel, "[IRQ] wait: %s pending %.0f ms; gate holder tid %lu has reached no safe point (%ld refused)%s%s",
                 names, (now - oldest) / 1e6, holder, g_refused.load(), rows,
                 c.safe_force ? "; ZUZAZE_IRQ_SAFE_FORCE delivers it" : "; a guest loop here makes no kernel call");
}

// Delivers one source on the calling thread (the holder). False when no interrupt stack is
// free; the caller keeps the source pending.
bool deliver_one(uint32_t index) {
    const IrqHostRoutine routine = g_sources[index].routine.load();
    // With no routine registered the post counts as delivered; keeping it pending would make the
    // delivery loop spin on it.
    if (!routine) return true;
    const int stack = irq_worker_stack_claim();
    if (stack < 0) return false;
    record_wait(index);
    GuestContextSnapshot saved;
    // The interrupted guest code must find its registers unchanged, so they are saved before esp
    // moves to the interrupt stack and the general registers are cleared.
    guest_context_save(cpu, saved);
    cpu.esp = irq_worker_stack_top(stack);
    // While this is set, irq_safe_point and irq_check_pending refuse to deliver, so an interrupt
    // routine that makes kernel calls is not interrupted by a nested delivery.
    cpu.irq_delivering = 1;
    cpu.edi = cpu.esi = cpu.ebx = cpu.edx = cpu.ecx = cpu.eax = 0;
    const uint32_t level = cpu.irql;
    if (level != 16) {
        irql_transition(level, 16, reinterpret_cast<uintptr_t>(__builtin_return_address(0)), false);
        cpu.irql = 16;
        irql_publish();
    }
    routine();
    // Compared with the level at entry rather than with 16, so a routine that returns at a
    // different level is still brought back to where the holder was.
    if (cpu.irql != level) {
        irql_transition(cpu.irql, level, reinterpret_cast<uintptr_t>(__builtin_return_address(0)), true);
        cpu.irql = level;
        irql_publish();
    }
    cpu.irq_delivering = 0;
    guest_context_restore(cpu, saved);
    irq_worker_stack_release(stack);
    g_sources[index].n.run_on_holder.fetch_add(1);
    return true;
}

}  // namespace

const GateConfig& gate_config() { return kernel_derived_config<GateConfig, read_config>(); }
bool gate_enabled() { return gate_config().enabled; }
bool irq_safe_points_enabled() { return gate_config().safe_points; }
bool dpc_on_raise_enabled() { return gate_config().dpc_on_raise; }

// Blocks until the gate is free. The first try keeps uncontended and nested entries out of the
// waiter count, which covers only threads that go on to block.
void gate_enter() {
    if (!g_gate.try_lock()) {
        g_gate_waiters.fetch_add(1);
        g_gate.lock();
        g_gate_waiters.fetch_sub(1);
    }
    if (cpu.gate_depth++ == 0) g_holder.store(host_thread_id());
}

uint32_t gate_waiters() { return g_gate_waiters.load(); }

bool gate_try_enter() {
    if (!g_gate.try_lock()) return false;
    if (cpu.gate_depth++ == 0) g_holder.store(host_thread_id());
    return true;
}

void gate_leave() {
    if (cpu.gate_depth == 0) return;  // not held by this thread: leaving would break the lock
    // The holder id is cleared while the lock is still held; cleared after the unlock, it could
    // erase the id the next holder has just published.
    if (--cpu.gate_depth == 0) g_holder.store(0);
    g_gate.unlock();
}

void gate_enter_if_enabled() {
    if (gate_enabled()) gate_enter();
}

// True means the caller may go ahead, with the gate held or with no gate in use. Either way
// gate_leave_deliver is the matching exit, as it does nothing when the gate is disabled.
bool gate_try_or_open() { return !gate_enabled() || gate_try_enter(); }

void gate_leave_deliver() {
    if (!gate_enabled()) return;
    irq_safe_point();
    gate_leave();
    // A poster may have set its bit after the safe point above and failed its try because the gate
    // was still held here. This second look, once fully out, finds that bit.
    if (cpu.gate_depth == 0) irq_check_pending();
}

void gate_mark_guest_thread() { cpu.gate_guest_thread = 1; }

unsigned long gate_holder() { return g_holder.load(); }

// Storing null unregisters the source, after which its posts are dropped at delivery. An index out
// of range is ignored.
void irq_register_isr(uint32_t index, IrqHostRoutine routine) {
    if (index < kIrqSourceCount) g_sources[index].routine.store(routine);
}

// The result tells the caller what is left to do. 0: nothing, the interrupt is pending or already
// delivered, or the index is invalid. 1: the gate is now held, so run the routine and then leave
// the gate. 2: this path does not deliver it, so the caller runs the routine by the ungated rules.
int irq_post(uint32_t index) {
    if (index >= kIrqSourceCount) return 0;
    const GateConfig& c = gate_config();
    if (!c.enabled) return 2;
    const uint32_t bit = 1u << index;
    InterruptSource& s = g_sources[index];
    if (gate_try_enter()) {
        if (!c.safe_points) return 1;
        // An earlier post still pending is absorbed by the run the caller is about to make, so its
        // bit is cleared and its wait recorded.
        if (g_pending.fetch_and(~bit) & bit) record_wait(index);
        return 1;
    }
    if (!c.safe_points) return 2;
    const uint64_t now = guest_clock_now_ns();
    // The bit is set before the second try on purpose. If the holder left after the first try, the
    // second one succeeds; if it is still inside, it can see the bit before or after leaving.
    // Without the second try a post could sit with no one due to look at it.
    const bool was_pending = (g_pending.fetch_or(bit) & bit) != 0;
    if (!was_pending) {
        s.first_post_ns.store(now);
        s.n.posted.fetch_add(1);
    }
    if (!gate_try_enter()) {
        wait_warning(now);
        const uint64_t first = s.first_post_ns.load();
        // Forcing needs a bit left by an earlier post and a wait of at least safe_ns. The bit is
        // then taken back, and if the holder took it first, nothing is forced.
        if (c.safe_force && was_pending && now >= first && now - first >= c.safe_ns) {
            if (g_pending.fetch_and(~bit) & bit) {
                s.n.forced.fetch_add(1);
                return 2;
            }
        }
        return 0;
    }
    // Whoever clears the bit owns the delivery, so poster and holder cannot both run the routine
    // for one post.
    if (g_pending.fetch_and(~bit) & bit) {
        s.n.retry.fetch_add(1);
        record_wait(index);
        return 1;
    }
    // The holder delivered it between the two tries; other sources may still wait.
    irq_safe_point();
    gate_leave();
    if (cpu.gate_depth == 0) irq_check_pending();
    return 0;
}

void irq_ungated_note(uint32_t index) {
    if (index >= kIrqSourceCount) return;
    const unsigned long holder = g_holder.load();
    // With no holder the routine runs beside nobody, so there is nothing to count.
    if (!holder) return;
    InterruptSource& s = g_sources[index];
    s.n.ungated.fetch_add(1);
    if (log_limit_take(s.n.notes_printed)) {
        LOG_INFO(kernel, "[IRQ] %s ISR runs ungated beside gate holder tid %lu (from tid %lu)", kSourceNames[index],
                     holder, host_thread_id());
    }
}

// Entry point for device threads: it runs the routine here or leaves it to the gate holder,
// depending on irq_post. With safe points off it skips posting and tries the gate directly.
void irq_raise_from_device(uint32_t index) {
    if (index >= kIrqSourceCount) return;
    const IrqHostRoutine routine = g_sources[index].routine.load();
    const int r = irq_safe_points_enabled() ? irq_post(index) : 2;
    if (r == 0) return;
    if (r == 1) {
        if (routine) routine();
        gate_leave_deliver();
        return;
    }
    if (gate_try_or_open()) {
        if (routine) routine();
        gate_leave_deliver();
    } else {
        // Another thread holds the gate, so the routine runs beside it and the overlap is counted.
        irq_ungated_note(index);
        if (routine) routine();
    }
}

void irq_safe_point() {
    if (g_pending.load(std::memory_order_acquire) == 0 || cpu.gate_depth == 0) return;
    // A thread at level 3 or above, or already inside a delivery, must not take an interrupt now;
    // the bits stay set for a later safe point.
    if (cpu.irq_delivering || cpu.irql >= 3) {
        g_refused.fetch_add(1);
        return;
    }
    irq_deliver_pending();
}

// Precondition: the calling thread holds the gate. It repeats until an exchange returns no bits,
// because new posts can arrive while routines run.
void irq_deliver_pending() {
    for (;;) {
        uint32_t taken = g_pending.exchange(0);
        if (!taken) return;
        for (uint32_t i = 0; i < kIrqSourceCount; ++i) {
            const uint32_t bit = 1u << i;
            if (!(taken & bit)) continue;
            taken &= ~bit;
            if (deliver_one(i)) continue;
            if (!g_no_stack_printed.exchange(true)) {
                LOG_INFO(kernel, "[IRQ] no worker stack for the %s interrupt on the holder; it stays pending",
                             kSourceNames[i]);
            }
            // Puts back the failed source and those not yet tried, but not the ones already
            // delivered. With all three taken (7) and the second failing, the first bit is gone
            // and 4 | 2 = 6 is restored.
            g_pending.fetch_or(taken | bit);
            g_refused.fetch_add(1);
            return;
        }
    }
}

void irq_check_pending() {
    if (!gate_enabled()) return;
    // A thread not marked as a guest thread goes on only for interrupts, since it may not drain
    // DPCs.
    if (g_pending.load() == 0 && !(cpu.gate_guest_thread && dpc_queue_nonempty())) return;
    if (cpu.irq_delivering || cpu.irql > 2 || !gate_try_enter()) return;
    irq_deliver_pending();
    run_dpcs_on_raise();
    // A plain leave, because gate_leave_deliver would call back into this method.
    gate_leave();
}

void run_dpcs_on_raise() {
    if (!dpc_queue_nonempty() || !cpu.gate_guest_thread || cpu.dpc_draining || cpu.irq_delivering ||
        !dpc_on_raise_enabled())
        return;
    GuestContextSnapshot saved;
    guest_context_save(cpu, saved);
    // Stops a drain from starting inside another when a queued routine reaches this method again.
    cpu.dpc_draining = 1;
    dpc_queue_drain();
    cpu.dpc_draining = 0;
    guest_context_restore(cpu, saved);
}

uint32_t irq_pending_mask() { return g_pending.load(); }

void irq_stats_line() {
    // These arrays and the log formats are sized for three sources; a fourth in kIrqSourceCount
    // would write past their ends.
    long posted[3], holder[3], retry[3], forced[3], ungated[3];
    double longest[3];
    long any = 0, any_ungated = 0;
    for (uint32_t i = 0; i < kIrqSourceCount; ++i) {
        SourceCounters& n = g_sources[i].n;
        // Reading and zeroing in one step loses no concurrent increment. Counters are reset even
        // when no line is printed, so each call covers the time since the one before.
        posted[i] = n.posted.exchange(0);
        holder[i] = n.run_on_holder.exchange(0);
        retry[i] = n.retry.exchange(0);
        forced[i] = n.forced.exchange(0);
        ungated[i] = n.ungated.exchange(0);
        longest[i] = n.longest_wait_us.exchange(0) / 1000.0;
        any |= posted[i] | holder[i] | forced[i] | ungated[i];
        any_ungated |= ungated[i];
    }
    const long logs = g_wait_logs.exchange(0), refused = g_refused.exchange(0);
    if (irq_safe_points_enabled()) {
        if (!any && !logs) return;
        LOG_INFO(kernel, "[IRQ] posted vbl/apu/ohci %ld/%ld/%ld, run on holder %ld/%ld/%ld, poster's retry %ld/%ld/%ld, "
                     "forced %ld/%ld/%ld, ungated %ld/%ld/%ld, longest wait %.2f/%.2f/%.2f ms, wait logs %ld, refused %ld",
                     posted[0], posted[1], posted[2], holder[0], holder[1], holder[2], retry[0], retry[1], retry[2],
                     forced[0], forced[1], forced[2], ungated[0], ungated[1], ungated[2], longest[0], longest[1],
                     longest[2], logs, refused);
    } else {
        if (!any_ungated) return;
        LOG_INFO(kernel, "[IRQ] ungated ISRs beside the gate holder vbl/apu/ohci %ld/%ld/%ld", ungated[0],
                     ungated[1], ungated[2]);
    }
}

// Discards the counts gathered so far without logging them, so the next statistics line starts
// from here.
void irq_stats_restart() {
    for (uint32_t i = 0; i < kIrqSourceCount; ++i) {
        SourceCounters& n = g_sources[i].n;
        n.posted = n.run_on_holder = n.retry = n.forced = n.ungated = 0;
        n.longest_wait_us = 0;
    }
    g_wait_logs = 0;
    g_refused = 0;
}

int irq_worker_stack_claim() {
    for (uint32_t i = 0; i < kIrqStackCount; ++i) {
        uint8_t expected = 0;
        // The exchange from 0 to 1 makes this thread the slot's only owner until release; a slot
        // in use is passed over.
        if (!g_stack_claimed[i].compare_exchange_strong(expected, 1)) continue;
        if (!g_stack_block[i].load()) {
            // Each stack is taken from the guest heap at its first claim and kept for good.
            std::lock_guard<std::mutex> g(g_stack_alloc_lock);
            if (!g_stack_block[i].load()) g_stack_block[i].store(heap_alloc(kIrqStackSize, 16));
        }
        if (g_stack_block[i].load()) return static_cast<int>(i);
        // When the guest heap has no room the claim is undone, so a later call can try the
        // allocation again. The other slots are not tried in this call.
        g_stack_claimed[i].store(0);
        return -1;
    }
    return -1;
}

void irq_worker_stack_release(int index) {
    if (index >= 0 && static_cast<uint32_t>(index) < kIrqStackCount) g_stack_claimed[index].store(0);
}

GuestVa irq_worker_stack_top(int index) {
    if (index < 0 || static_cast<uint32_t>(index) >= kIrqStackCount) return 0;
    const GuestVa block = g_stack_block[index].load();
    // The stack grows downward from 16 bytes below the end of the block. A slot with no block yet
    // answers 0.
    return block ? block + kIrqStackSize - 0x10 : 0;
}

const InterruptLines& kernel_interrupt_lines() {
    // The entries are matched to the fields of InterruptLines by position, so their order must
    // follow that struct's.
    static const InterruptLines lines = {
        interrupt_object_for_vector,
        call_guest_isr,
        irq_register_isr,
        irq_safe_points_enabled,
        [](uint32_t source) { return irq_post(source); },
        irq_ungated_note,
        gate_enabled,
        gate_try_enter,
        gate_leave_deliver,
        irql_any_raised,
        irql_raise_depth,
        irql_dump_raised,
        irq_worker_stack_claim,
        irq_worker_stack_top,
        irq_worker_stack_release,
    };
    return lines;
}
