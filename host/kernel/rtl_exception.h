#pragma once
// The exception and diagnostic exports of the kernel's run-time library. Raised exceptions
// are reported and not dispatched; unwinding walks the calling thread's registration records
// and calls their handlers as guest code.
#include "host/core/guest_status.h"
#include <cstdint>

#include "host/core/guest_types.h"

// Prints the first 10 raises; clears the host's floating-point status flags for the
// arithmetic fault codes 0xC0000090..0xC0000096; returns to the caller.
void rtl_raise_exception(GuestVa exception_record);
void rtl_raise_status(uint32_t status);

// Walks the registration records of the calling thread (head: the first word of its TIB at
// cpu.fs_base) up to target_frame, calling each handler with (record, frame, 0, 0). Works on
// the calling thread's guest CPU context; target_ip and return_value are not used.
void rtl_unwind(GuestVa target_frame, GuestVa target_ip, GuestVa exception_record, uint32_t return_value);

// Kernel-log lines; execution continues.
void rtl_assert(GuestVa failed_assertion, GuestVa file_name, uint32_t line_number);
void rtl_rip(GuestVa api_name, GuestVa expression, GuestVa message);

// Zeroes the 716-byte context record; no register is captured.
void rtl_capture_context(GuestVa context_record);
// Both outputs (when given) receive 0.
void rtl_get_callers_address(GuestVa callers_address, GuestVa callers_caller);

inline constexpr uint32_t kExceptionRecordSize = 80;
inline constexpr uint32_t kContextRecordSize = 716;
inline constexpr uint32_t kExceptionUnwinding = 2;
inline constexpr uint32_t kExceptionExitUnwind = 4;
