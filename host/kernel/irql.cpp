/*
 * Tracks each thread's interrupt level, counts and lists the raised threads, and ties the title's
 * interrupt objects to vectors. Level changes go through set_level: irql_transition does the
 * counting and the gate work when level 2 is crossed, then cpu.irql is stored, then irql_publish
 * mirrors it and runs any requested recheck. The one path around it is a KfLowerIrql that asks for
 * a higher level while the gate is enabled. Objects stored in g_vectors by ke_connect_interrupt
 * are looked up again by call_guest_isr.
 */
#include "host/kernel/irql.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/core/cpu_context.h"
#include "host/core/guest_call.h"
#include "host/core/guest_memory.h"
#include "host/kernel/guest_cpu_lock.h"
#include "host/kernel/interrupt_gate.h"
#include "host/kernel/kernel_call.h"
#include "host/kernel/kernel_config.h"
#include "host/kernel/kernel_log.h"
#include "host/kernel/threads_hooks.h"
#include "host/platform/host_thread.h"
#include "host/platform/log.h"

namespace {

// A tid of 0 marks a free row. The thread that swaps its id in owns the row and fills the other
// fields afterwards; they serve only the diagnostic text.
struct RaisedRow {
    std::atomic<unsigned long> tid{0};
    uintptr_t host_return = 0;
    uint32_t guest_return = 0;
    uint32_t guest_esp = 0;
};

std::atomic<long> g_raise_count{0};
// Counts crossings of level 2 in both directions, so one raise and its lowering add 2.
std::atomic<long> g_transitions{0};
// With all eight rows taken, a further raised thread is still counted in g_raise_count but not
// listed.
RaisedRow g_raised[8];
LogLimit g_trace_lines{20};
LogLimit g_lower_bug_lines{20};
std::atomic<GuestVa> g_vectors[kInterruptVectors] = {};

bool trace_on() {
    return kernel_config().irql_trace;
}

void list_raised_thread(uintptr_t host_return) {
    const unsigned long tid = host_thread_id();
    for (RaisedRow& r : g_raised) {
        unsigned long expected = 0;
        if (!r.tid.compare_exchange_strong(expected, tid)) continue;
        r.host_return = host_return;
        r.guest_esp = cpu.esp;
        r.guest_return = cpu.esp ? load32(cpu.esp) : 0;
        return;
    }
}

// Does nothing for a thread that found the table full when it raised.
void unlist_raised_thread() {
    const unsigned long tid = host_thread_id();
    for (RaisedRow& r : g_raised) {
        if (r.tid.load() != tid) continue;
        r.tid.store(0);
        return;
    }
}

// The order matters: the transition runs its safe point while cpu.irql still holds the old level,
// and the publish comes last so that the mirror and any recheck see the new one. host_return is
// passed in because it must be taken in the function that was called, not here.
void set_level(uint32_t level, uintptr_t host_return, bool take_gate) {
    irql_transition(cpu.irql, level, host_return, take_gate);
    cpu.irql = level;
    irql_publish();
}

}  // namespace

void irql_transition(uint32_t old_level, uint32_t new_level, uintptr_t host_return, bool take_gate) {
    const bool raising = new_level >= kDispatchLevel;
    // With the gate enabled the flag decides, not the old level, because kf_lower_irql can set a
    // level without counting it. After KfLowerIrql(2) at level 0 the level is 2 but the flag is 0,
    // so the next lowering to 0 returns here and g_raise_count is not decremented for a raise that
    // never happened.
    const bool counted = gate_enabled() ? cpu.irql_raised != 0 : old_level >= kDispatchLevel;
    // Only crossings of level 2 go further: 2 to 16 or 1 to 0 returns here, 0 to 2 and 16 to 0 do
    // not.
    if (raising == counted) return;
    // Pending interrupts are delivered while this thread still holds the gate.
    if (!raising && cpu.gate_by_raise) irq_safe_point();
    cpu.irql_raised = raising ? 1 : 0;
    long depth;
    if (raising) {
        if (take_gate && gate_enabled()) {
            gate_enter();
            // Remembers that this raise took the gate, so the lowering leaves it only then; a
            // raise made with take_gate false has nothing to give back.
            cpu.gate_by_raise = 1;
        }
        depth = g_raise_count.fetch_add(1) + 1;
        g_transitions.fetch_add(1);
        list_raised_thread(host_return);
    } else {
        depth = g_raise_count.fetch_sub(1) - 1;
        g_transitions.fetch_add(1);
        unlist_raised_thread();
        if (cpu.gate_by_raise) {
            cpu.gate_by_raise = 0;
            gate_leave();
            // An interrupt posted between the safe point above and this release may have been left
            // for a holder that is now gone. At depth 0 the flag makes irql_publish look again,
            // once the lower level is stored.
            if (cpu.gate_depth == 0) cpu.irq_recheck = 1;
        }
    }
    if (trace_on() && log_limit_take(g_trace_lines)) {
        LOG_DEBUG(kernel, "[IRQL] tid %lu %s %d->%d depth=%ld", host_thread_id(), raising ? "raise" : "lower",
                     static_cast<int>(old_level), static_cast<int>(new_level), depth);
    }
}

void irql_publish() {
    if (cpu.fs_base) store8(cpu.fs_base + kTibIrqlOffset, static_cast<uint8_t>(cpu.irql));
    if (cpu.irq_recheck) {
        // Cleared before the check, so a level change made during it does not start the same
        // recheck again.
        cpu.irq_recheck = 0;
        irq_check_pending();
    }
}

// The result is the level to hand back to irql_lower_internal. Asking for the current level does
// nothing, not even a publish.
uint32_t irql_raise_internal(uint32_t level) {
    const uint32_t old = cpu.irql;
    if (level != old) set_level(level, reinterpret_cast<uintptr_t>(__builtin_return_address(0)), level < 3);
    return old;
}

void irql_lower_internal(uint32_t level) {
    if (level != cpu.irql) set_level(level, reinterpret_cast<uintptr_t>(__builtin_return_address(0)), true);
}

bool irql_any_raised() { return g_raise_count.load() != 0; }
long irql_raise_depth() { return g_raise_count.load(); }
// The three signs can differ: a raise to 16 from below 2 by irql_raise_internal leaves
// gate_by_raise at 0, and a level set by the uncounted path of kf_lower_irql shows only in
// cpu.irql.
bool irql_is_raised() { return cpu.irql_raised || cpu.gate_by_raise || cpu.irql > 1; }

void irql_dump_raised() {
    LOG_INFO(kernel, "[IRQLHOLD] depth=%d transitions=%d, raised threads:", static_cast<int>(g_raise_count.load()),
                 static_cast<int>(g_transitions.load()));
    for (const RaisedRow& r : g_raised) {
        const unsigned long tid = r.tid.load();
        if (!tid) continue;
        LOG_INFO(kernel, "[IRQLHOLD]   tid %lu raised from host %p, guest ret %08X (esp %08X)", tid,
                     reinterpret_cast<void*>(r.host_return), r.guest_return, r.guest_esp);
    }
}

void irql_holder_text(unsigned long tid, char* out, size_t size) {
    if (!size) return;
    out[0] = 0;
    size_t used = 0;
    for (const RaisedRow& r : g_raised) {
        // Free rows hold 0, so a tid of 0 must not match. snprintf returns the untruncated length,
        // so used can pass size; testing it here keeps size - used from wrapping.
        if (!tid || r.tid.load() != tid || used >= size) continue;
        const int n = std::snprintf(out + used, size - used, ", raised from host %p, guest ret %08X",
                                    reinterpret_cast<void*>(r.host_return), r.guest_return);
        if (n > 0) used += static_cast<size_t>(n);
    }
}

GuestVa interrupt_object_for_vector(uint32_t vector) {
    return vector < kInterruptVectors ? g_vectors[vector].load() : 0;
}

void interrupt_vectors_clear() {
    for (auto& v : g_vectors) v.store(0);
}

// Both refusals come before the raise, so -1 leaves the level untouched. The routine gets the
// object and its context as arguments and runs at level 16, which does not take the gate; the
// previous level is restored afterwards.
int call_guest_isr(uint32_t vector) {
    const GuestVa object = interrupt_object_for_vector(vector);
    if (!object) return -1;
    const GuestVa routine = load32(object + 0);
    if (!guest_routine_known(routine)) return -1;
    const uint32_t old = irql_raise_internal(kInterruptLevel);
    uint32_t eax = 0;
    guest_call(routine, {object, load32(object + 4)}, kGuestCallSpecial | kGuestCallRestoreEsp, &eax);
    irql_lower_internal(old);
    return static_cast<int>(eax & 1);
}

uint32_t kf_raise_irql(uint32_t new_level) {
    new_level &= 0xFF;
    const uint32_t old = cpu.irql;
    if (new_level < old)
        kernel_log(kLogWarn, "HAL", "KfRaiseIrql: attempt to lower IRQL from %d to %d (use KfLowerIrql)",
                    static_cast<int>(old), static_cast<int>(new_level));
    set_level(new_level, reinterpret_cast<uintptr_t>(__builtin_return_address(0)), true);
    // Runs only when level 2 is crossed from below, and after set_level, so the thread is already
    // at the raised level; going from 2 to 16 does not trigger it.
    if (old < kDispatchLevel && new_level >= kDispatchLevel) run_dpcs_on_raise();
    return old;
}

uint32_t ke_raise_irql_to_dpc_level() { return kf_raise_irql(kDispatchLevel); }

uint32_t kf_lower_irql(uint32_t new_level) {
    new_level &= 0xFF;
    const uint32_t old = cpu.irql;
    if (old < new_level) {
        if (log_limit_take(g_lower_bug_lines)) {
            LOG_INFO(kernel, "[IRQLBUG] tid %lu KfLowerIrql(%d) while at %d -- %s", host_thread_id(),
                         static_cast<int>(new_level), static_cast<int>(old),
                         gate_enabled() ? "level set, not counted as a raise" : "counted as a raise, depth is now stuck");
        }
        kernel_log(kLogWarn, "HAL", "KfLowerIrql: attempt to raise IRQL from %d to %d (use KfRaiseIrql)",
                    static_cast<int>(old), static_cast<int>(new_level));
        // Skips irql_transition: the gate, the raise count and cpu.irql_raised stay as they were,
        // and only the level and its mirror change.
        if (gate_enabled()) {
            cpu.irql = new_level;
            irql_publish();
            return 0;
        }
    }
    set_level(new_level, reinterpret_cast<uintptr_t>(__builtin_return_address(0)), true);
    // Going from 16 to 2 does not cross level 2, so irql_transition returned early without a safe
    // point; pending interrupts get their chance here.
    if (old > kDispatchLevel && new_level == kDispatchLevel) irq_safe_point();
    return 0;
}

uint32_t ke_get_current_irql() { return cpu.irql; }

uint32_t ke_initialize_interrupt(GuestVa interrupt, GuestVa service_routine, GuestVa service_context, uint32_t vector,
                                 uint32_t, uint32_t, uint32_t) {
    if (!guest_buffer_check(interrupt, 44, "KeInitializeInterrupt")) return 0;
    // Clears all 11 dwords, so the connected byte at +24 starts at 0. The vector is stored
    // unchecked; ke_connect_interrupt tests its range.
    for (uint32_t i = 0; i < 44; i += 4) store32(interrupt + i, 0);
    store32(interrupt + 0, service_routine);
    store32(interrupt + 4, service_context);
    store32(interrupt + 8, vector);
    return 0;
}

uint32_t ke_connect_interrupt(GuestVa interrupt) {
    if (!interrupt || !guest_buffer_check(interrupt, 44, "KeConnectInterrupt")) return 1;
    const uint32_t vector = load32(interrupt + 8);
    if (vector >= kInterruptVectors) return 1;
    // One object per vector: connecting a second one replaces the first.
    g_vectors[vector].store(interrupt);
    store8(interrupt + 24, 1);
    LOG_INFO(kernel, "KeConnectInterrupt: vector %u -> routine 0x%08X context 0x%08X", vector,
                 load32(interrupt), load32(interrupt + 4));
    return 1;
}

uint32_t ke_disconnect_interrupt(GuestVa interrupt) {
    if (!interrupt || !guest_buffer_check(interrupt, 44, "KeDisconnectInterrupt")) return 0;
    // Read before it is cleared, so a second disconnect in a row returns 0.
    const uint32_t was = load8(interrupt + 24);
    store8(interrupt + 24, 0);
    kernel_log(kLogDebug, "HAL", "KeDisconnectInterrupt: interrupt=%p was_connected=%d",
                static_cast<void*>(guest_ptr(interrupt)), static_cast<int>(was));
    return was;
}

// Runs the routine under the gate, when enabled, without changing cpu.irql. The callback entry
// nests inside the gate and is undone first, with took telling the leave what the entry did. The
// five saved registers are put back last, after the routine and any delivery on leaving; eax is
// left out because the result is returned through it.
uint32_t ke_synchronize_execution(GuestVa, GuestVa routine, GuestVa context) {
    if (!guest_routine_known(routine)) {
        LOG_INFO(kernel, "KeSynchronizeExecution: routine 0x%08X not in dispatch", routine);
        return 0;
    }
    const uint32_t ebx = cpu.ebx, esi = cpu.esi, edi = cpu.edi, ecx = cpu.ecx, edx = cpu.edx;
    gate_enter_if_enabled();
    const bool took = guest_cpu_enter_callback();
    uint32_t eax = 0;
    guest_call(routine, {context}, kGuestCallSpecial | kGuestCallRestoreEsp, &eax);
    guest_cpu_leave_callback(took);
    gate_leave_deliver();
    cpu.ebx = ebx, cpu.esi = esi, cpu.edi = edi, cpu.ecx = ecx, cpu.edx = edx;
    return eax;
}
