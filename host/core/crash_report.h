#pragma once
// Crash reports and the routing of faults on trapped device windows.
//
// crash_vectored_handler sits in the fault chain: a guest access to a registered device
// window goes to that device's emulation; any other access violation gets a "[CRASH]" report
// with the guest registers and stack and is passed on. crash_unhandled_filter writes the last
// line before the process ends. Both run inside the signal handler of the faulting thread.
#include <sys/ucontext.h>

#include <cstddef>
#include <cstdint>

#include "host/core/guest_types.h"
#include "host/platform/fault.h"

// Trap entry of a device window: emulates the access at guest address `va` (the instruction
// at the saved Rip), advances the context and returns 1; 0 when it could not.
using DeviceTrapFn = int (*)(ucontext_t* ctx, GuestVa va, bool is_write, void* device);

// Registers a trapped window [va, va + size) of guest addresses. The host range is also
// marked protected for fault_bounce_write (when the guest window exists). Returns an id for
// device_trap_unregister, or -1 when the table is full.
int device_trap_register(GuestVa va, uint32_t size, DeviceTrapFn fn, void* device);
void device_trap_unregister(int id);

// 1 when the fault was a guest access to a registered window and its device completed it.
int device_trap_route(FaultInfo& info);

// Installs crash_vectored_handler first in the fault chain (and the signal handlers).
void crash_handlers_install();
// Installs crash_unhandled_filter as the chain's last word (done by init_logging).
void crash_unhandled_install();

FaultAction crash_vectored_handler(FaultInfo& info, void* user);
void crash_unhandled_filter(const FaultInfo& info);

// The guest part of a report: the symbol of the faulting host address, then the return
// addresses on the calling thread's guest stack (or the recent indirect targets and the raw
// stack when there are none).
void crash_guest_stack_report(FaultWriter& out, uint64_t host_rip);

// Reads up to `count` dwords of guest memory from `va`, stopping at the first one that is not
// readable; returns how many were read. Never faults.
size_t guest_dwords_read(GuestVa va, uint32_t* out, size_t count);

// True when v lies strictly inside the title's code range.
bool guest_code_contains(uint32_t v);
