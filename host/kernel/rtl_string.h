#pragma once
// Counted ANSI and Unicode strings of the kernel's run-time library, on guest memory.
//
// Every argument is a guest address (0 is never dereferenced) or a host value. Status values
// are those of rtl_guest.h; a descriptor or buffer range that is not mapped guest memory gives
// rtl::kAccessViolation instead of a host fault (0 from the exports that answer a boolean).
// 8-bit text is Windows-1252 (cp1252.h); 16-bit text is char16_t.
#include <cstdint>

#include "host/core/guest_types.h"

// Initialisation and allocation.
uint32_t rtl_init_ansi_string(GuestVa destination, GuestVa source);
uint32_t rtl_init_unicode_string(GuestVa destination, GuestVa source);
uint32_t rtl_create_unicode_string(GuestVa destination, GuestVa source);  // 1 or 0
uint32_t rtl_free_string(GuestVa string);  // RtlFreeAnsiString and RtlFreeUnicodeString

// Conversions of counted strings.
uint32_t rtl_ansi_string_to_unicode_string(GuestVa destination, GuestVa source, bool allocate);
uint32_t rtl_unicode_string_to_ansi_string(GuestVa destination, GuestVa source, bool allocate);
uint32_t rtl_append_string_to_string(GuestVa destination, GuestVa source);  // both forms
uint32_t rtl_append_unicode_to_string(GuestVa destination, GuestVa source);
uint32_t rtl_copy_string(GuestVa destination, GuestVa source);  // both forms

// Raw character-buffer conversions. The byte count goes to out_bytes when it is non-zero
// (0 after a failure).
uint32_t rtl_multi_byte_to_unicode_n(GuestVa unicode, uint32_t max_bytes, GuestVa out_bytes, GuestVa multi_byte,
                                     uint32_t multi_byte_bytes);
uint32_t rtl_multi_byte_to_unicode_size(GuestVa out_bytes, GuestVa multi_byte, uint32_t multi_byte_bytes);
uint32_t rtl_unicode_to_multi_byte_n(GuestVa multi_byte, uint32_t max_bytes, GuestVa out_bytes, GuestVa unicode,
                                     uint32_t unicode_bytes);
uint32_t rtl_unicode_to_multi_byte_size(GuestVa out_bytes, GuestVa unicode, uint32_t unicode_bytes);
uint32_t rtl_upcase_unicode_to_multi_byte_n(GuestVa multi_byte, uint32_t max_bytes, GuestVa out_bytes,
                                            GuestVa unicode, uint32_t unicode_bytes);

// Comparison.
int32_t rtl_compare_string(GuestVa string1, GuestVa string2, bool case_insensitive);
int32_t rtl_compare_unicode_string(GuestVa string1, GuestVa string2, bool case_insensitive);
bool rtl_equal_string(GuestVa string1, GuestVa string2, bool case_insensitive);
bool rtl_equal_unicode_string(GuestVa string1, GuestVa string2, bool case_insensitive);

// Case mapping.
uint32_t rtl_downcase_unicode_char(uint16_t c);
uint32_t rtl_upcase_unicode_char(uint16_t c);
uint32_t rtl_lower_char(uint8_t c);
uint32_t rtl_upper_char(uint8_t c);
uint32_t rtl_downcase_unicode_string(GuestVa destination, GuestVa source, bool allocate);
uint32_t rtl_upcase_unicode_string(GuestVa destination, GuestVa source, bool allocate);
uint32_t rtl_upper_string(GuestVa destination, GuestVa source);
