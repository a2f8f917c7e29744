/*
 * Holds each thread's guest CPU and copies its register file out to a snapshot and back, so that
 * other guest code can run in between.
 */
#include "host/core/cpu_context.h"

#include <cstring>

thread_local constinit GuestCpuContext cpu;

// Drops more than registers: the gate depth, the IRQL and the queued APC count go to 0 and fs_base
// returns to 0x4000.
void guest_cpu_reset() { cpu = kGuestContextTemplate; }

// mxcsr, fs_base and the gate and IRQL fields are not in the snapshot, so changes to them outlive
// a restore.
void guest_context_save(const GuestCpuContext& c, GuestContextSnapshot& s) {
    s.eax = c.eax; s.ecx = c.ecx; s.edx = c.edx; s.ebx = c.ebx;
    s.esi = c.esi; s.edi = c.edi; s.ebp = c.ebp; s.esp = c.esp;
    s.ebp_frame = c.ebp_frame; s.eflags = c.eflags; s.direction = c.direction;
    s.x87_top = c.x87_top; s.x87_compare_result = c.x87_compare_result;
    std::memcpy(s.x87_regs, c.x87_regs, sizeof s.x87_regs);
    s.x87_control = c.x87_control; s.x87_status = c.x87_status;
    std::memcpy(s.xmm, c.xmm, sizeof s.xmm);
    std::memcpy(s.mm, c.mm, sizeof s.mm);
}

// Must mirror the save field by field. x87_top and x87_regs belong together, as st(i) is found
// relative to the top.
void guest_context_restore(GuestCpuContext& c, const GuestContextSnapshot& s) {
    c.eax = s.eax; c.ecx = s.ecx; c.edx = s.edx; c.ebx = s.ebx;
    c.esi = s.esi; c.edi = s.edi; c.ebp = s.ebp; c.esp = s.esp;
    c.ebp_frame = s.ebp_frame; c.eflags = s.eflags; c.direction = s.direction;
    c.x87_top = s.x87_top; c.x87_compare_result = s.x87_compare_result;
    std::memcpy(c.x87_regs, s.x87_regs, sizeof s.x87_regs);
    c.x87_control = s.x87_control; c.x87_status = s.x87_status;
    std::memcpy(c.xmm, s.xmm, sizeof s.xmm);
    std::memcpy(c.mm, s.mm, sizeof s.mm);
}
