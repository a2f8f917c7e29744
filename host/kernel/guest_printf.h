#pragma once
// The kernel's printf family, formatting from a guest argument list into guest memory.
#include <cstdint>

#include "host/core/guest_types.h"

// Formats the 0-terminated guest format string into [destination, destination + size) with
// arguments read from consecutive 32-bit guest slots starting at args (64-bit integers and
// doubles take two slots, low word first; %s arguments are guest string addresses). Output
// never exceeds size bytes, terminator included, and is cut where it does not fit. Returns
// the number of characters written without the terminator; 0 (nothing written) for a zero
// destination or size. A destination range, format, argument slot, %s string or %n target
// outside mapped guest memory gives rtl::kAccessViolation.
uint32_t guest_vsnprintf(GuestVa destination, uint32_t size, GuestVa format, GuestVa args);

// The exports. args is the guest address of the first variable argument (the bridges of the
// two variadic forms pass the stack slot after Format). All give 0 for a zero Buffer or
// Format; the v forms also for a zero ArgList. The unsized forms write at most 65,536
// bytes, and never past the end of the mapped region that holds Buffer.
uint32_t rtl_snprintf(GuestVa buffer, uint32_t count, GuestVa format, GuestVa args);
uint32_t rtl_sprintf(GuestVa buffer, GuestVa format, GuestVa args);
uint32_t rtl_vsnprintf(GuestVa buffer, uint32_t count, GuestVa format, GuestVa arg_list);
uint32_t rtl_vsprintf(GuestVa buffer, GuestVa format, GuestVa arg_list);
