#pragma once
// The one-CPU dispatch gate and the interrupt sources.
//
// The console had one processor: an interrupt or a DPC never ran beside the code it
// interrupted. Here guest code runs on several host threads and devices raise interrupts from
// threads of their own, so one recursive lock, the gate, stands for "this thread owns the
// CPU at raised level". Only its holder delivers interrupts and runs DPCs; a thread takes it
// when it raises to DISPATCH_LEVEL (irql.h). A device posts its interrupt with irq_post: a
// poster that gets the gate runs the routine at once, otherwise the interrupt stays pending
// and the holder delivers it at its next safe point (a kernel call, an IRQL lowering or the
// release of the gate).
//
// Delivery saves the guest registers, moves to an interrupt stack of its own, raises IRQL to
// 16, runs the source's host routine and restores everything. The 16 interrupt stacks of
// 256 KB come from a region of their own in the guest heap, never from the main thread's
// stack, whose live frames they would overwrite.
#include <cstdint>

#include "host/core/guest_types.h"
#include "host/core/interrupt_lines.h"

struct GateConfig {
    bool enabled = false;       // ZUZAZE_DISPATCH_GATE non-zero
    bool safe_points = false;   // pending interrupts wait for the holder's safe points
    bool safe_force = false;    // past the safe time a poster runs the routine beside the holder
    uint64_t safe_ns = 0;       // ZUZAZE_IRQ_SAFE_MS (250 by default), in nanoseconds
    bool dpc_on_raise = false;  // queued DPCs run when a guest thread raises to DISPATCH_LEVEL
};

// Read from the environment once, at first use.
const GateConfig& gate_config();
bool gate_enabled();
bool irq_safe_points_enabled();
bool dpc_on_raise_enabled();

void gate_enter();
bool gate_try_enter();
void gate_leave();
void gate_enter_if_enabled();
// True when the gate is disabled, else a try of the gate.
bool gate_try_or_open();
// The leave after an interrupt routine or a DPC: pending interrupts are delivered first, and
// pending work is checked once the gate is given up. Nothing when the gate is disabled.
void gate_leave_deliver();
void gate_mark_guest_thread();
// Host id of the thread that holds the gate, 0 when free.
unsigned long gate_holder();
// Threads that found the gate held and wait to enter it.
uint32_t gate_waiters();

// The host routine of a source (it calls the title's interrupt routine); other indexes are
// ignored.
void irq_register_isr(uint32_t index, IrqHostRoutine routine);

// Posts source index. 0: pending, the holder delivers it; 1: the caller holds the gate, runs
// the routine and calls gate_leave_deliver; 2: the caller runs it without the gate.
int irq_post(uint32_t index);
// A poster runs a routine beside the gate holder.
void irq_ungated_note(uint32_t index);
// The whole posting protocol of a device thread: post, then run the registered routine as the
// result asks (with the gate when it can be had, else beside the holder).
void irq_raise_from_device(uint32_t index);

void irq_safe_point();
void irq_deliver_pending();
void irq_check_pending();
void run_dpcs_on_raise();
uint32_t irq_pending_mask();

// Prints the interrupt counters and resets them.
void irq_stats_line();
// Starts the counters of that line from zero without printing them, as at the start of a run.
void irq_stats_restart();

// Interrupt stacks: index 0..15 or -1 when none is free; the release ignores other indexes.
// The start value of esp on stack i is its block + 0x3FFF0.
int irq_worker_stack_claim();
void irq_worker_stack_release(int index);
GuestVa irq_worker_stack_top(int index);
inline constexpr uint32_t kIrqStackCount = 16;
inline constexpr uint32_t kIrqStackSize = 0x40000;

// The kernel's service of the devices' interrupt lines (host/core/interrupt_lines.h).
const InterruptLines& kernel_interrupt_lines();
