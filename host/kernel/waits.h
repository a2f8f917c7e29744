#pragma once
// Waits on dispatcher objects: the five console wait exports become one host wait each on the
// objects found through the Ke shadow table and the guest handle table, with the console's
// 100-ns time-outs turned into host milliseconds and the host result mapped to the console
// status.
#include <cstdint>

#include "host/core/guest_types.h"
#include "host/kernel/handles.h"

// Milliseconds of the console time-out at timeout_va: platform::kWaitInfinite without an
// address; 0 for a zero count or an absolute time already past on the title's time line
// (title_time.h); relative and absolute counts round down to whole milliseconds, a non-zero
// relative count waits at least 1 ms, and a count too large for the host wait saturates just
// below infinite.
uint32_t wait_timeout_ms(GuestVa timeout_va);

// What a wait on a guest handle value waits for: a file's completion event, else the object
// of a table token; null for anything else.
platform::WaitablePtr wait_target_for_handle(uint32_t value);

// Runs the calling thread's queued I/O completion routines before an alertable user-mode
// wait (both flags are console BOOLEAN/CCHAR values: their low byte counts); true (and
// eax = 0xC0) when any ran.
bool wait_deliver_user_apcs(uint32_t alertable, uint32_t wait_mode);

NTSTATUS wait_status_from_result(platform::WaitResult result, uint32_t count);

NTSTATUS ke_wait_for_single_object(GuestVa object, uint32_t wait_reason, uint32_t wait_mode, uint32_t alertable,
                                   GuestVa timeout);
NTSTATUS ke_wait_for_multiple_objects(uint32_t count, GuestVa objects, uint32_t wait_type, uint32_t wait_reason,
                                      uint32_t wait_mode, uint32_t alertable, GuestVa timeout,
                                      GuestVa wait_block_array);
NTSTATUS nt_wait_for_single_object(uint32_t handle, uint32_t alertable, GuestVa timeout);
NTSTATUS nt_wait_for_single_object_ex(uint32_t handle, uint32_t wait_mode, uint32_t alertable, GuestVa timeout);
NTSTATUS nt_wait_for_multiple_objects_ex(uint32_t count, GuestVa handles, uint32_t wait_type, uint32_t wait_mode,
                                         uint32_t alertable, GuestVa timeout);
