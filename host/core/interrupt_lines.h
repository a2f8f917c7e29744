#pragma once
// The devices' interrupt lines. A device (the audio processor, the USB controllers) delivers its
// interrupt to the title's routine through these operations; the kernel's dispatch gate and
// IRQL serve them (host/kernel/interrupt_gate.h, irql.h), installed by the program at boot. The
// interface lives below both, so neither includes the other. Until the kernel's are installed,
// no interrupt object is connected and a device delivers nothing.
#include <cstdint>

#include "host/core/guest_types.h"

// The three interrupt sources and their fixed indexes.
enum InterruptSourceIndex : uint32_t { kIrqVblank = 0, kIrqApu = 1, kIrqOhci = 2, kIrqSourceCount = 3 };
using IrqHostRoutine = void (*)();

struct InterruptLines {
    // The interrupt object the title connected to a vector (0 when none), and a call of its
    // routine: -1 not callable, 0 declined, 1 claimed.
    GuestVa (*object_for_vector)(uint32_t vector);
    int (*call_isr)(uint32_t vector);
    // The host routine the gate runs when it delivers a source.
    void (*register_isr)(uint32_t source, IrqHostRoutine routine);
    // Posting through the one-CPU gate: 0 pending (the holder delivers it), 1 the caller holds
    // the gate (runs the routine, then gate_leave_deliver), 2 the caller runs it without the gate.
    bool (*safe_points_enabled)();
    int (*post)(uint32_t source);
    void (*note_ungated)(uint32_t source);
    bool (*gate_enabled)();
    bool (*gate_try_enter)();
    void (*gate_leave_deliver)();
    // Raised guest IRQL anywhere: held-off deliveries wait for it to drop.
    bool (*irql_any_raised)();
    long (*irql_raise_depth)();
    void (*irql_dump_raised)();
    // The interrupt stacks: index 0..15 or -1 when none is free; esp starts at the top.
    int (*stack_claim)();
    GuestVa (*stack_top)(int index);
    void (*stack_release)(int index);
};

void interrupt_lines_install(const InterruptLines& lines);
const InterruptLines& interrupt_lines();
