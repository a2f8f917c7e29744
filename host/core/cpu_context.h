#pragma once
// The guest CPU of one host thread. Every thread that runs guest code has its own context in
// thread-local storage, initialised from kGuestContextTemplate when the thread starts (the
// template is a constant initialiser, so no per-thread set-up code runs).
#include <cstdint>

#include "host/core/guest_types.h"

struct alignas(16) Xmm {
    uint64_t lo = 0, hi = 0;
};

// One queued user APC of the asynchronous file I/O.
struct IoApcEntry {
    GuestVa routine = 0, context = 0, io_status_block = 0;
};

struct GuestCpuContext {
    GuestVa kernel_call_return = 0;   // guest return address of the kernel call in progress
    GuestVa guest_stack_identity = 0; // stack top handed to a worker by the guest stack pool
    uint32_t io_apc_count = 0;
    uint32_t worker = 0;              // 1 on worker threads
    int32_t kernel_slot = -1;         // current kernel thunk slot
    GuestVa thread_object = 0;        // VA of the thread's guest thread object
    IoApcEntry io_apcs[16] = {};
    char16_t last_host_path[260] = {};

    GuestVa fs_base = 0x4000;         // guest VA of this thread's GuestTib
    uint32_t esp = 0;
    uint32_t trap_step_pending = 0;
    // Second copy of ebp: written with ebp, read as the frame base by functions that address
    // their frame through it. Host code that starts a guest routine sets it to esp.
    uint32_t ebp_frame = 0;
    uint32_t edi = 0, esi = 0, ebx = 0, ebp = 0, edx = 0, ecx = 0, eax = 0;

    // x87 unit. The status word keeps the condition bits only (C3 0x4000, C2 0x0400,
    // C1 0x0200, C0 0x0100); TOP lives in x87_top and is merged in as bits 11-13 on a store.
    uint16_t x87_status = 0x4000;
    uint16_t x87_control = 0x037F;
    uint32_t eflags = 0x202;
    uint32_t direction = 0;
    int32_t x87_compare_result = 0;   // last compare: -1 below, 0 equal, 1 above, 2 unordered
    uint32_t mxcsr = 0x1F80;
    uint32_t x87_top = 0;
    uint64_t mm[8] = {};              // mm0..mm7
    Xmm xmm[8] = {};                  // xmm0..xmm7
    double x87_regs[8] = {};          // physical registers: st(i) is x87_regs[(top + i) & 7]

    uint32_t watch_step_pending = 0;

    // Dispatch gate and IRQL of this thread.
    uint32_t gate_depth = 0;
    uint32_t irql = 0;
    uint32_t in_interrupt = 0;
    uint32_t irq_delivering = 0;      // this thread is running an interrupt delivery
    uint32_t gate_by_raise = 0;       // the gate was taken by a raise to DISPATCH_LEVEL
    uint32_t dpc_draining = 0;        // queued DPCs are running at a raise
    uint32_t gate_guest_thread = 0;   // the thread runs guest code
    uint32_t irq_recheck = 0;         // the gate went to depth 0 at a lowering: check pending work
    uint32_t irql_raised = 0;         // counted as raised (2 or above) by the raise bookkeeping
    // Optional guest CPU lock.
    uint32_t cpu_lock_held = 0;
    uint32_t cpu_lock_registered = 0;
    uint32_t cpu_lock_turn_recorded = 0;  // a turn start is recorded (turn_start is valid)
    uint32_t cpu_lock_release_kind = 0;
    uint32_t cpu_lock_release_value = 0;
    uint64_t cpu_lock_turn_start = 0;     // guest clock, ns
    uint64_t cpu_lock_release_time = 0;   // guest clock, ns
    // (Guest clock sleeps need no per-thread timers here: a timed wait on the clock's wake
    // event serves as the timer.)
    // Per-thread buffer for converted object names of the file exports.
    char object_name[65536] = {};
};

inline constexpr GuestCpuContext kGuestContextTemplate{};

// The calling thread's guest CPU. Constant-initialised, so an access is one offset from the
// thread pointer. Translated code names it `cpu` throughout (cpu.eax, cpu.esp). The context
// lies in the static thread block (the runtime is linked into the host, and its library is
// loaded with every other program at start-up), so a routine loads its offset once and
// addresses the context from the thread pointer; in the statically linked host the linker
// turns that load into a constant.
extern thread_local constinit GuestCpuContext cpu [[gnu::tls_model("initial-exec")]];

// Resets the calling thread's context to the template (threads reused for guest work).
void guest_cpu_reset();

// Copy of the register file, for interrupt delivery and nested dispatch.
struct GuestContextSnapshot {
    uint32_t eax, ecx, edx, ebx, esi, edi, ebp, esp, ebp_frame, eflags, direction, x87_top;
    int32_t x87_compare_result;
    double x87_regs[8];
    uint16_t x87_control, x87_status;
    Xmm xmm[8];
    uint64_t mm[8];
};
static_assert(sizeof(GuestContextSnapshot) == 320, "snapshot is a fixed 320-byte record");

void guest_context_save(const GuestCpuContext& c, GuestContextSnapshot& s);
void guest_context_restore(GuestCpuContext& c, const GuestContextSnapshot& s);
