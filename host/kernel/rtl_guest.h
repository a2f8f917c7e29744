#pragma once
// What the Rtl exports share: their status values, the check that a guest range lies in
// mapped guest memory, bounded string scans, counted-string descriptors, case mapping, and
// the services they take from other modules (guest heap, kernel log, guest CPU lock, main
// guest stack) through hooks that do nothing until those modules install them.
#include <cstdint>

#include "host/core/guest_types.h"
#include "host/core/memory_map.h"

namespace rtl {

inline constexpr uint32_t kSuccess = 0;
inline constexpr uint32_t kUnsuccessful = 0xC0000001;
inline constexpr uint32_t kAccessViolation = 0xC0000005;
inline constexpr uint32_t kInvalidParameter = 0xC000000D;
inline constexpr uint32_t kNoMemory = 0xC0000017;
inline constexpr uint32_t kBufferTooSmall = 0xC0000023;
inline constexpr uint32_t kIntegerOverflow = 0xC0000095;
inline constexpr uint32_t kDestinationTooSmall = 0xC0000205;

// Mapped guest memory: the 64 MB of guest RAM and the contiguous window (memory_map.h). The
// first page is never mapped, so null-ish addresses fail.
inline constexpr GuestVa kFirstMapped = 0x1000;

// End (exclusive) of the mapped region that holds va, or 0 when va lies in none.
uint64_t guest_region_end(GuestVa va);

// True when [va, va + length) lies inside one mapped region; an empty range is always fine.
bool guest_range_ok(GuestVa va, uint64_t length);

// Length of the 0-terminated 8-bit (16-bit) string at va in characters, stopping at limit
// characters (a result of limit means no terminator among them). False when the string runs
// out of mapped memory before its terminator or the limit.
bool guest_strlen8(GuestVa va, uint32_t limit, uint32_t& length);
bool guest_strlen16(GuestVa va, uint32_t limit, uint32_t& length);

// A counted string descriptor (ANSI and Unicode share the layout): Length and
// MaximumLength in bytes, Buffer a guest address.
struct CountedString {
    uint16_t length = 0;
    uint16_t maximum = 0;
    GuestVa buffer = 0;
};
inline constexpr uint32_t kCountedStringSize = 8;

// Reads the descriptor at va; false when its 8 bytes are not mapped.
bool read_counted(GuestVa va, CountedString& s);
void write_counted(GuestVa va, const CountedString& s);

// Case mapping. The 8-bit forms change only A-Z and a-z (the C locale). The 16-bit forms use
// a fixed table (ASCII, Latin-1, Latin Extended-A, Greek and basic Cyrillic) so the result
// does not depend on the host's locale.
uint8_t lower8(uint8_t c);
uint8_t upper8(uint8_t c);
// A-Z and a-z, the letters that have a case in the 8-bit forms (a drive letter is one of them).
bool letter8(uint8_t c);
char16_t lower16(char16_t c);
char16_t upper16(char16_t c);

}  // namespace rtl

// Services of other modules. Each is null until its module installs it; a null hook does
// nothing and answers the neutral value given beside it.
struct RtlHooks {
    // Guest heap (16-byte alignment for the strings the exports allocate).
    GuestVa (*heap_alloc)(uint32_t size, uint32_t align) = nullptr;  // null: 0 (no memory)
    void (*heap_free)(GuestVa va) = nullptr;
    // One line of the kernel log ("RTL" category). Null: the line goes to standard error.
    void (*log)(int32_t level, const char* category, const char* text) = nullptr;
    // Around a call into guest code from a host routine (the guest CPU lock).
    void (*cpu_enter_callback)() = nullptr;
    void (*cpu_leave_callback)() = nullptr;
    // The main guest stack: its lowest address and its size. Null: unknown, so unwinding
    // walks no record.
    bool (*main_stack)(GuestVa* base, uint32_t* size) = nullptr;
};
extern RtlHooks g_rtl_hooks;

// A printf-style line through the log hook.
void rtl_log(int32_t level, const char* category, const char* format, ...) __attribute__((format(printf, 3, 4)));
