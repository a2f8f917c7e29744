/*
 * Turns guest addresses into bounded host accesses and folds letter case for the Rtl exports. The
 * range test and both string scans start from the end of the region that holds an address, so a
 * range can't run from guest RAM into the contiguous window. The scans only measure and the
 * descriptor helpers only move fields; checking the Buffer they carry is left to the caller. The
 * one piece of state is the hook table, which the log routine consults on each call, so a hook
 * installed late takes effect from the next line.
 */
#include "host/kernel/rtl_guest.h"

#include <cstdarg>
#include <cstdio>

#include "host/core/guest_memory.h"
#include "host/platform/log.h"

RtlHooks g_rtl_hooks;

void rtl_log(int32_t level, const char* category, const char* format, ...) {
    // A longer line is cut to 1023 characters, since vsnprintf bounds the write and still
    // terminates it.
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (g_rtl_hooks.log) {
        g_rtl_hooks.log(level, category, text);
    } else {
        LOG_INFO(kernel, "  [%s] %s", category, text);
    }
}

namespace rtl {

uint64_t guest_region_end(GuestVa va) {
    if (va >= kFirstMapped && va < kGuestRamSize) return kGuestRamSize;
    if (va >= kContigWindowVa && va < kContigWindowEnd) return kContigWindowEnd;
    return 0;
}

bool guest_range_ok(GuestVa va, uint64_t length) {
    if (length == 0) return true;
    uint64_t end = guest_region_end(va);
    // The sum is made in 64 bits: 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits and pass.
    return end != 0 && static_cast<uint64_t>(va) + length <= end;
}

namespace {

template <class Char>
bool guest_strlen(GuestVa va, uint32_t limit, uint32_t& length) {
    uint64_t end = guest_region_end(va);
    if (end == 0) return false;
    uint64_t room = (end - va) / sizeof(Char);
    const uint8_t* p = guest_ptr(va);
    for (uint32_t n = 0; n < limit; ++n) {
        // Tested before the read, so a string that reaches the region's end without a terminator
        // fails instead of reading past it.
        if (n >= room) return false;
        Char c;
        std::memcpy(&c, p + n * sizeof(Char), sizeof(Char));
        if (c == 0) {
            length = n;
            return true;
        }
    }
    length = limit;
    return true;
}

}  // namespace

bool guest_strlen8(GuestVa va, uint32_t limit, uint32_t& length) { return guest_strlen<uint8_t>(va, limit, length); }
bool guest_strlen16(GuestVa va, uint32_t limit, uint32_t& length) { return guest_strlen<uint16_t>(va, limit, length); }

bool read_counted(GuestVa va, CountedString& s) {
    if (!guest_range_ok(va, kCountedStringSize)) return false;
    s.length = load16(va);
    s.maximum = load16(va + 2);
    s.buffer = load32(va + 4);
    return true;
}

void write_counted(GuestVa va, const CountedString& s) {
    store16(va, s.length);
    store16(va + 2, s.maximum);
    store32(va + 4, s.buffer);
}

uint8_t lower8(uint8_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
uint8_t upper8(uint8_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }
bool letter8(uint8_t c) { return lower8(c) != upper8(c); }

char16_t upper16(char16_t c) {
    if (c >= u'a' && c <= u'z') return c - 32;
    if (c < 0xB5) return c;
    if (c == 0xB5) return 0x39C;                                  // micro sign -> capital mu
    // 0xF7 is the division sign and has no capital; 0xDF lies below the range and stays as it is.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;      // Latin-1
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x137) return c & ~1u;                // Latin Extended-A pairs
    if (c >= 0x139 && c <= 0x148) return (c & 1) ? c : c - 1;
    if (c >= 0x14A && c <= 0x177) return c & ~1u;
    if (c >= 0x179 && c <= 0x17E) return (c & 1) ? c : c - 1;
    // Final sigma 0x3C2 is left out because 0x3A2, 32 below it, is not a letter.
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return c - 32;   // Greek
    if (c >= 0x430 && c <= 0x44F) return c - 32;                 // Cyrillic
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    return c;
}

char16_t lower16(char16_t c) {
    if (c >= u'A' && c <= u'Z') return c + 32;
    if (c < 0xC0) return c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    // The partner of 0xFF lies outside Latin-1, so it needs its own line in both directions.
    if (c == 0x178) return 0xFF;
    if (c >= 0x100 && c <= 0x137) return c | 1u;
    if (c >= 0x139 && c <= 0x148) return (c & 1) ? c + 1 : c;
    if (c >= 0x14A && c <= 0x177) return c | 1u;
    if (c >= 0x179 && c <= 0x17E) return (c & 1) ? c + 1 : c;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

}  // namespace rtl
