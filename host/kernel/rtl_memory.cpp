/*
 * Checks each guest range as a whole and then works on it through host pointers or guest loads and
 * stores, so a rejected call leaves its output untouched. Both parsers validate base and result
 * address first, then hand a character source to one template that skips spaces, takes a sign,
 * picks the base and accumulates digits. Both formatters get their digits from one helper and
 * differ in padding, sign and terminator. No state is kept between calls.
 */
#include "host/kernel/rtl_memory.h"

#include <cstring>

#include "host/core/guest_memory.h"
#include "host/kernel/rtl_guest.h"

using namespace rtl;

// ---------------------------------------------------------------------------------------
// Memory

uint32_t rtl_compare_memory(GuestVa source1, GuestVa source2, uint32_t length) {
    // Tested before the range check, so a null address gives a count of 0 and not
    // kAccessViolation.
    if (source1 == 0 || source2 == 0 || length == 0) return 0;
    if (!guest_range_ok(source1, length) || !guest_range_ok(source2, length)) return kAccessViolation;
    const uint8_t* a = guest_ptr(source1);
    const uint8_t* b = guest_ptr(source2);
    uint32_t n = 0;
    while (n < length && a[n] == b[n]) ++n;
    return n;
}

uint32_t rtl_compare_memory_ulong(GuestVa source, uint32_t length, uint32_t pattern) {
    if (source == 0) return 0;
    // A length of 10 compares two words and ignores the last two bytes.
    uint32_t words = length / 4;
    if (!guest_range_ok(source, 4ull * words)) return kAccessViolation;
    uint32_t n = 0;
    while (n < words && load32(source + 4 * n) == pattern) ++n;
    return 4 * n;
}

uint32_t rtl_fill_memory(GuestVa destination, uint32_t length, uint32_t fill) {
    if (destination == 0 || length == 0) return kSuccess;
    if (!guest_range_ok(destination, length)) return kAccessViolation;
    // Just the low byte of fill is used: 0x1234 fills with 0x34.
    std::memset(guest_ptr(destination), fill & 0xFF, length);
    return kSuccess;
}

uint32_t rtl_fill_memory_ulong(GuestVa destination, uint32_t length, uint32_t pattern) {
    if (destination == 0) return kSuccess;
    uint32_t words = length / 4;
    if (!guest_range_ok(destination, 4ull * words)) return kAccessViolation;
    for (uint32_t i = 0; i < words; ++i) store32(destination + 4 * i, pattern);
    return kSuccess;
}

uint32_t rtl_move_memory(GuestVa destination, GuestVa source, uint32_t length) {
    if (destination == 0 || source == 0 || length == 0) return kSuccess;
    if (!guest_range_ok(destination, length) || !guest_range_ok(source, length)) return kAccessViolation;
    // memmove, because the two guest ranges may overlap in either direction.
    std::memmove(guest_ptr(destination), guest_ptr(source), length);
    return kSuccess;
}

uint32_t rtl_zero_memory(GuestVa destination, uint32_t length) {
    // Unlike the fills above, a null destination with a nonzero length gives kAccessViolation
    // here, because page zero is not mapped. A zero length passes for any address, which is why
    // the next line tests it before forming a pointer.
    if (!guest_range_ok(destination, length)) return kAccessViolation;
    if (length != 0) std::memset(guest_ptr(destination), 0, length);
    return kSuccess;
}

// ---------------------------------------------------------------------------------------
// Integer parsing

namespace {

constexpr int kEnd = -1;    // end of the text
constexpr int kFault = -2;  // the next character is not in mapped memory

int digit_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Larger than any accepted base, so the digit loop stops at this character.
    return 99;
}

// The shared parse rule. next(i) gives character i, kEnd past the text or kFault.
template <class Next>
uint32_t parse_integer(Next next, bool (*is_space)(int), uint32_t base, GuestVa value) {
    // Both markers are negative, so each c >= 0 test stops at the end of the text and at a fault
    // alike; the two are told apart once, after the digit loop.
    uint32_t i = 0;
    int c = next(i);
    while (c >= 0 && is_space(c)) c = next(++i);
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = next(++i);
    }
    // Prefixes count only when the base is 0: "0x1F" gives 31, "017" gives 15 and "17" gives 17.
    // With an explicit base 16, "0x1F" stops at the x and gives 0.
    if (base == 0) {
        base = 10;
        if (c == '0') {
            base = 8;
            // Looks one character ahead without moving i. If that character faults, the base stays
            // 8 and the digit loop meets the same fault after the zero.
            int x = next(i + 1);
            if (x == 'x' || x == 'X') {
                base = 16;
                i += 2;
                c = next(i);
            }
        }
    }
    uint64_t result = 0;
    uint32_t status = kSuccess;
    for (; c >= 0; c = next(++i)) {
        int d = digit_value(c);
        if (d >= static_cast<int>(base)) break;
        // Asks whether result * base + d would pass 0xFFFFFFFF before computing it. In base 10
        // with result 429496729, a 5 is accepted because (4294967295 - 5) / 10 is 429496729, while
        // a 6 gives 429496728 and overflows.
        if ((0xFFFFFFFFull - d) / base < result) {
            status = kIntegerOverflow;
            result = 0xFFFFFFFF;
            break;
        }
        result = result * base + d;
    }
    // Comes before the store, so a text that runs into unmapped memory leaves value unchanged.
    // Text after the first non-digit is not read and can't fault.
    if (c == kFault) return kAccessViolation;
    uint32_t r = static_cast<uint32_t>(result);
    // Negation is modulo 2^32, so "-1" stores 0xFFFFFFFF.
    store32(value, negative ? 0u - r : r);
    return status;
}

bool space8(int c) { return (c >= 9 && c <= 13) || c == 32; }
// Narrower than the 8-bit set: a vertical tab or form feed (11, 12) ends the number here, so a
// leading one gives 0.
bool space16(int c) { return c == 9 || c == 10 || c == 13 || c == 32; }

uint32_t parse_arguments_ok(uint32_t base, GuestVa value) {
    // Base 0 passes and means that the prefix decides; 2 to 16 are all accepted, not just the
    // usual four.
    if (value == 0 || base == 1 || base > 16) return kInvalidParameter;
    if (!guest_range_ok(value, 4)) return kAccessViolation;
    return kSuccess;
}

}  // namespace

uint32_t rtl_char_to_integer(GuestVa string, uint32_t base, GuestVa value) {
    if (uint32_t st = parse_arguments_ok(base, value)) return st;
    if (string == 0) {
        store32(value, 0);
        return kSuccess;
    }
    auto next = [string](uint32_t i) -> int {
        GuestVa va = string + i;
        // The length isn't known in advance, so each byte is checked as it is reached.
        if (!guest_range_ok(va, 1)) return kFault;
        uint8_t c = load8(va);
        return c == 0 ? kEnd : c;
    };
    return parse_integer(next, space8, base, value);
}

uint32_t rtl_unicode_string_to_integer(GuestVa string, uint32_t base, GuestVa value) {
    if (uint32_t st = parse_arguments_ok(base, value)) return st;
    CountedString s;
    if (string != 0 && !read_counted(string, s)) return kAccessViolation;
    if (string == 0 || s.buffer == 0) {
        store32(value, 0);
        return kSuccess;
    }
    // An odd last byte is dropped. The whole text is checked once below, so this character source
    // has no need of kFault.
    uint32_t chars = s.length / 2u;
    if (!guest_range_ok(s.buffer, 2ull * chars)) return kAccessViolation;
    auto next = [&s, chars](uint32_t i) -> int { return i < chars ? load16(s.buffer + 2 * i) : kEnd; };
    return parse_integer(next, space16, base, value);
}

// ---------------------------------------------------------------------------------------
// Integer formatting

namespace {

// The digits of v in base, most significant first; returns their count.
uint32_t format_digits(uint32_t v, uint32_t base, char (&out)[33]) {
    static const char kDigits[] = "0123456789ABCDEF";
    char rev[33];
    uint32_t n = 0;
    // The body runs at least once, so 0 yields the digit "0". Base 2 needs at most 32 digits,
    // which fits the array; no terminator is added.
    do {
        rev[n++] = kDigits[v % base];
        v /= base;
    } while (v != 0);
    for (uint32_t i = 0; i < n; ++i) out[i] = rev[n - 1 - i];
    return n;
}

}  // namespace

uint32_t rtl_integer_to_char(uint32_t value, uint32_t base, uint32_t output_length, GuestVa string) {
    if (string == 0 || base < 2 || base > 16) return kInvalidParameter;
    char digits[33];
    uint32_t n = format_digits(value, base, digits);
    if (n > output_length) return kBufferTooSmall;
    // Widened before adding the terminator's byte, so an output_length of 0xFFFFFFFF can't wrap to
    // an empty range that passes.
    if (!guest_range_ok(string, static_cast<uint64_t>(output_length) + 1)) return kAccessViolation;
    uint8_t* p = guest_ptr(string);
    // Pads on the left with zeros: 255 in base 16 with output_length 4 gives "00FF".
    std::memset(p, '0', output_length - n);
    std::memcpy(p + (output_length - n), digits, n);
    p[output_length] = 0;
    return kSuccess;
}

uint32_t rtl_integer_to_unicode_string(uint32_t value, uint32_t base, GuestVa string) {
    if (string == 0 || base < 2 || base > 16) return kInvalidParameter;
    CountedString s;
    if (!read_counted(string, s)) return kAccessViolation;
    if (s.buffer == 0) return kInvalidParameter;
    bool negative = base == 10 && static_cast<int32_t>(value) < 0;
    char digits[33];
    // Unsigned negation also handles the lowest value: 0x80000000 maps to itself and prints as
    // 2147483648 after the sign.
    uint32_t n = format_digits(negative ? 0u - value : value, base, digits);
    uint32_t needed = 2 * ((negative ? 1 : 0) + n);
    if (s.maximum < needed) return kBufferTooSmall;
    // The terminator is optional. For -5, needed is 4 bytes: a maximum of 4 stores the text alone,
    // and 6 adds the 0.
    bool terminate = s.maximum >= needed + 2;
    if (!guest_range_ok(s.buffer, needed + (terminate ? 2 : 0))) return kAccessViolation;
    GuestVa at = s.buffer;
    if (negative) store16(at, u'-'), at += 2;
    for (uint32_t i = 0; i < n; ++i) store16(at + 2 * i, static_cast<uint16_t>(digits[i]));
    if (terminate) store16(s.buffer + needed, 0);
    s.length = static_cast<uint16_t>(needed);
    write_counted(string, s);
    return kSuccess;
}
