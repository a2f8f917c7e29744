#pragma once
// Memory helpers and integer parsing and formatting of the kernel's run-time library, on guest
// memory. A range that is not mapped guest memory gives rtl::kAccessViolation (also from the
// two compares, whose result is otherwise a byte count) and is never touched.
#include <cstdint>

#include "host/core/guest_types.h"

// The number of leading equal bytes (0 when an address or length is 0).
uint32_t rtl_compare_memory(GuestVa source1, GuestVa source2, uint32_t length);
// 4 x the number of leading words equal to pattern, over length rounded down to whole words.
uint32_t rtl_compare_memory_ulong(GuestVa source, uint32_t length, uint32_t pattern);
uint32_t rtl_fill_memory(GuestVa destination, uint32_t length, uint32_t fill);
uint32_t rtl_fill_memory_ulong(GuestVa destination, uint32_t length, uint32_t pattern);
uint32_t rtl_move_memory(GuestVa destination, GuestVa source, uint32_t length);
uint32_t rtl_zero_memory(GuestVa destination, uint32_t length);

// Parses a 0-terminated 8-bit string (RtlCharToInteger) or a counted Unicode string
// (RtlUnicodeStringToInteger) and stores the 32-bit result at value.
uint32_t rtl_char_to_integer(GuestVa string, uint32_t base, GuestVa value);
uint32_t rtl_unicode_string_to_integer(GuestVa string, uint32_t base, GuestVa value);
// Formats value into exactly output_length characters plus a 0 byte at string.
uint32_t rtl_integer_to_char(uint32_t value, uint32_t base, uint32_t output_length, GuestVa string);
// Formats value into the counted Unicode string (signed in base 10).
uint32_t rtl_integer_to_unicode_string(uint32_t value, uint32_t base, GuestVa string);
