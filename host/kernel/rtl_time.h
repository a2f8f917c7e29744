#pragma once
// Time conversions, 64-bit arithmetic helpers, byte swaps and the status-to-error mapping of
// the kernel's run-time library.
#include <cstdint>

#include "host/core/guest_types.h"

// Calendar fields as the guest keeps them: eight 16-bit words in this order.
struct TimeFields {
    uint16_t year, month, day, hour, minute, second, milliseconds, weekday;
};

// System time: 100-ns units since 1 January 1601 (UTC, proleptic Gregorian calendar).
// False for fields out of range (year 1601..30827, month 1..12, day within the month, hour,
// minute, second and milliseconds in their ranges); the weekday is not checked.
bool time_fields_to_time(const TimeFields& fields, uint64_t& time);
// False for times at or above 2^63; weekday 0 is Sunday.
bool time_to_time_fields(uint64_t time, TimeFields& fields);

// RtlTimeFieldsToTime: 1 and the time stored on success; 0 and the time untouched otherwise.
uint32_t rtl_time_fields_to_time(GuestVa time_fields, GuestVa time);
// RtlTimeToTimeFields: the fields on success, 16 zero bytes otherwise. Zero or unmapped
// addresses make either export do nothing.
void rtl_time_to_time_fields(GuestVa time, GuestVa time_fields);

// The low 64 bits of the signed product of a 64-bit and a sign-extended 32-bit value.
uint64_t rtl_extended_integer_multiply(uint64_t multiplicand, uint32_t multiplier);
// Unsigned 64-by-32 division; the 32-bit remainder goes to remainder when it is non-zero.
// A divisor of 0 gives quotient 0 and remainder 0.
uint64_t rtl_extended_large_integer_divide(uint64_t dividend, uint32_t divisor, GuestVa remainder);
uint32_t rtl_ulong_byte_swap(uint32_t source);
uint32_t rtl_ushort_byte_swap(uint32_t source);  // the two low bytes swapped, high half 0

// The error code of a console status (317 for any status without one).
uint32_t rtl_nt_status_to_dos_error(uint32_t status);
