/*
 * Builds, converts, joins, compares and case-folds guest strings, mostly through descriptors that
 * are read into host copies and written back once the text is in place. Conversions run in a fixed
 * order: check the descriptors, settle the destination buffer, check its range, move the text,
 * then store the new length. Code page 1252 pairs one byte with one 16-bit character, so sizes are
 * computed from counts without looking at the text. Text that changes width or case goes through a
 * host copy or is moved before it is changed, which keeps overlapping buffers correct. Allocated
 * buffers come from the guest heap hook and belong to the destination descriptor until
 * rtl_free_string releases them.
 */
#include "host/kernel/rtl_string.h"

#include <cstring>
#include <vector>

#include "host/core/guest_memory.h"
#include "host/kernel/cp1252.h"
#include "host/kernel/rtl_guest.h"

using namespace rtl;

namespace {

// Gives 0 when no heap is installed, which callers handle just like an exhausted heap.
GuestVa heap_alloc(uint32_t size) { return g_rtl_hooks.heap_alloc ? g_rtl_hooks.heap_alloc(size, 16) : 0; }

char16_t load_char16(GuestVa va) { return load16(va); }
void store_char16(GuestVa va, char16_t c) { store16(va, c); }

// Length of a 0-terminated guest string in bytes as the counted strings keep it: at most
// 0xFFFE. False when the string is not in mapped memory.
bool ansi_length(GuestVa source, uint32_t& bytes) {
    uint32_t n;
    if (!guest_strlen8(source, 0xFFFF, n)) return false;
    // Capping at 0xFFFE leaves room for the terminator: length + 1 is then at most 0xFFFF and
    // still fits MaximumLength.
    bytes = n < 0xFFFF ? n : 0xFFFE;
    return true;
}

bool unicode_length(GuestVa source, uint32_t& bytes) {
    uint32_t n;
    if (!guest_strlen16(source, 0x7FFF, n)) return false;
    bytes = 2 * n;  // 0x7FFF characters (no terminator among them) cap at 0xFFFE
    return true;
}

// Reads both descriptors; kInvalidParameter for a zero address, kAccessViolation for one
// that is not mapped.
uint32_t read_pair(GuestVa destination, GuestVa source, CountedString& d, CountedString& s) {
    if (destination == 0 || source == 0) return kInvalidParameter;
    if (!read_counted(destination, d) || !read_counted(source, s)) return kAccessViolation;
    return kSuccess;
}

// The descriptors of a conversion: a source with a buffer, inside guest memory.
uint32_t read_conversion_pair(GuestVa destination, GuestVa source, CountedString& d, CountedString& s) {
    if (uint32_t st = read_pair(destination, source, d, s)) return st;
    // A null source buffer is refused even when its length is 0.
    if (s.buffer == 0) return kInvalidParameter;
    if (!guest_range_ok(s.buffer, s.length)) return kAccessViolation;
    return kSuccess;
}

// Gives the destination a fresh guest heap buffer of needed bytes, or checks the caller's.
// The new Buffer and MaximumLength are written at once, so they stay even when the
// conversion that follows fails.
uint32_t prepare_destination(GuestVa destination, CountedString& d, uint32_t needed, bool allocate,
                             uint32_t too_small_status, bool need_buffer) {
    // Whatever Buffer the descriptor held is replaced and not freed, so a caller that owned it
    // must release it beforehand.
    if (allocate) {
        GuestVa buf = heap_alloc(needed);
        if (buf == 0) return kNoMemory;
        d.buffer = buf;
        d.maximum = static_cast<uint16_t>(needed);
        write_counted(destination, d);
        return kSuccess;
    }
    if (d.maximum < needed) return too_small_status;
    // Reached just for a caller-supplied buffer; the size is judged first, so a null buffer that
    // is also too small reports too_small_status.
    if (need_buffer && d.buffer == 0) return kInvalidParameter;
    return kSuccess;
}

// The characters of a guest 16-bit buffer, copied out (the source and the destination of a
// conversion may overlap).
std::vector<char16_t> read_chars16(GuestVa va, uint32_t count) {
    std::vector<char16_t> v(count);
    for (uint32_t i = 0; i < count; ++i) v[i] = load_char16(va + 2 * i);
    return v;
}

// n bytes of 8-bit text at source become n 16-bit characters at destination.
void decode_to_guest(GuestVa destination, GuestVa source, uint32_t n) {
    // The input is copied out first because each byte read becomes two written: with overlapping
    // buffers the output would overtake bytes still to be read. Both ranges must have been checked
    // by the caller.
    std::vector<uint8_t> in(n);
    guest_read(source, in.data(), n);
    for (uint32_t i = 0; i < n; ++i) store_char16(destination + 2 * i, cp1252_to_unicode(in[i]));
}

// n 16-bit characters at source, each passed through map, become n bytes at destination.
void encode_to_guest(GuestVa destination, GuestVa source, uint32_t n, char16_t (*map)(char16_t)) {
    std::vector<char16_t> in = read_chars16(source, n);
    // Mapping happens on the 16-bit characters, before encoding, so the full table applies: 0xFF
    // becomes 0x178, which code page 1252 holds as 0x9F.
    for (char16_t& c : in) c = map(c);
    cp1252_encode(in.data(), n, guest_ptr(destination), n);
}

// The identity map, for conversions that keep the case.
char16_t same16(char16_t c) { return c; }

void write_out_count(GuestVa out, uint32_t value) {
    // The count is optional, so address 0 is skipped; callers check a nonzero address before the
    // first call.
    if (out != 0) store32(out, value);
}

// MultiByteToWideChar / WideCharToMultiByte semantics on fixed code page 1252: a zero
// capacity asks for the needed size; an output that does not fit fails as a whole; an empty
// input fails. Returns the characters (bytes) produced, 0 on failure.
uint32_t decode_count(uint32_t in_count, uint32_t capacity) {
    if (in_count == 0) return 0;
    // For 5 characters, a capacity of 0 or 5 gives 5 and a capacity of 4 gives 0. Nothing is
    // truncated to fit.
    if (capacity != 0 && in_count > capacity) return 0;
    return in_count;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Initialisation and allocation

uint32_t rtl_init_ansi_string(GuestVa destination, GuestVa source) {
    if (destination == 0) return kSuccess;
    if (!guest_range_ok(destination, kCountedStringSize)) return kAccessViolation;
    // Starts out all zero, so a null source stores an empty descriptor with a null buffer.
    CountedString d;
    if (source != 0) {
        uint32_t len;
        if (!ansi_length(source, len)) return kAccessViolation;
        d.length = static_cast<uint16_t>(len);
        d.maximum = static_cast<uint16_t>(len + 1);
        // The text is not copied: the descriptor points at the caller's string, which must outlive
        // it. For "abc" the length is 3 and the maximum 4, the terminator included.
        d.buffer = source;
    }
    write_counted(destination, d);
    return kSuccess;
}

uint32_t rtl_init_unicode_string(GuestVa destination, GuestVa source) {
    if (destination == 0) return kSuccess;
    if (!guest_range_ok(destination, kCountedStringSize)) return kAccessViolation;
    CountedString d;
    if (source != 0) {
        uint32_t len;
        // Fails before anything is written, so the destination keeps its old contents when the
        // source runs out of mapped memory.
        if (!unicode_length(source, len)) return kAccessViolation;
        d.length = static_cast<uint16_t>(len);
        d.maximum = static_cast<uint16_t>(len + 2);  // 16-bit: a capped 0xFFFE gives 0
        d.buffer = source;
    }
    write_counted(destination, d);
    return kSuccess;
}

uint32_t rtl_create_unicode_string(GuestVa destination, GuestVa source) {
    // Answers 1 for success and 0 for failure, not a status code, so every cause of failure looks
    // the same to the caller.
    if (destination == 0 || source == 0 || !guest_range_ok(destination, kCountedStringSize)) return 0;
    uint32_t len;
    if (!unicode_length(source, len)) return 0;
    GuestVa buf = heap_alloc(len + 2);
    if (buf == 0) return 0;
    // The length scan has already shown these source bytes to be mapped. The terminator is stored
    // separately, since a string cut at the length cap has none to copy.
    std::memmove(guest_ptr(buf), guest_ptr(source), len);
    store_char16(buf + len, 0);
    // Written last, so a failed allocation leaves the destination as it was.
    write_counted(destination, {static_cast<uint16_t>(len), static_cast<uint16_t>(len + 2), buf});
    return 1;
}

uint32_t rtl_free_string(GuestVa string) {
    if (string == 0) return kSuccess;
    CountedString s;
    if (!read_counted(string, s)) return kAccessViolation;
    // The buffer has to come from the guest heap. A descriptor made by the init routines points at
    // the caller's own text and must not be passed here.
    if (s.buffer != 0 && g_rtl_hooks.heap_free) g_rtl_hooks.heap_free(s.buffer);
    // Clearing the descriptor makes a second call harmless: it finds a null buffer and frees
    // nothing.
    write_counted(string, {});
    return kSuccess;
}

// ---------------------------------------------------------------------------------------
// Conversions of counted strings

uint32_t rtl_ansi_string_to_unicode_string(GuestVa destination, GuestVa source, bool allocate) {
    CountedString d, s;
    if (uint32_t st = read_conversion_pair(destination, source, d, s)) return st;
    // Two bytes for each source byte plus the terminator. A source of 32766 bytes needs 65534 and
    // passes the limit below; 32767 would need 65536.
    uint32_t needed = 2u * s.length + 2;
    // A counted string holds at most 0xFFFF bytes; the needed size could not be described.
    if (needed > 0xFFFF) return kInvalidParameter;
    if (uint32_t st = prepare_destination(destination, d, needed, allocate, kDestinationTooSmall, true)) return st;
    if (!guest_range_ok(d.buffer, needed)) return kAccessViolation;
    // The capacity passed is one above the count, so an empty source is the one case that fails
    // here. With allocate set, the destination already holds the new buffer by then, and the
    // caller has to free it.
    uint32_t n = decode_count(s.length, s.length + 1u);
    if (n < 1) return kUnsuccessful;
    decode_to_guest(d.buffer, s.buffer, n);
    store_char16(d.buffer + 2 * n, 0);
    // Length leaves out the terminator just stored.
    d.length = static_cast<uint16_t>(2 * n);
    write_counted(destination, d);
    return kSuccess;
}

uint32_t rtl_unicode_string_to_ansi_string(GuestVa destination, GuestVa source, bool allocate) {
    CountedString d, s;
    if (uint32_t st = read_conversion_pair(destination, source, d, s)) return st;
    // Counts whole characters; an odd last byte of the source is ignored.
    uint32_t chars = s.length / 2u;
    uint32_t needed = chars + 1;
    // Needs room for the terminator too: 5 characters require a maximum of 6.
    if (uint32_t st = prepare_destination(destination, d, needed, allocate, kDestinationTooSmall, true)) return st;
    uint32_t n = decode_count(chars, needed);
    if (n < 1) return kUnsuccessful;
    bool terminate = n < d.maximum;
    if (!guest_range_ok(d.buffer, n + (terminate ? 1 : 0))) return kAccessViolation;
    encode_to_guest(d.buffer, s.buffer, n, same16);
    if (terminate) store8(d.buffer + n, 0);
    d.length = static_cast<uint16_t>(n);
    write_counted(destination, d);
    return kSuccess;
}

uint32_t rtl_append_string_to_string(GuestVa destination, GuestVa source) {
    CountedString d, s;
    if (uint32_t st = read_pair(destination, source, d, s)) return st;
    if (d.buffer == 0 || s.buffer == 0) return kInvalidParameter;
    // The 16-bit lengths are added as int, so the sum can't wrap. With 6 of 10 bytes used, a
    // 4-byte source fits exactly and a 5-byte one is refused, leaving the destination unchanged.
    if (d.maximum < d.length + s.length) return kBufferTooSmall;
    if (!guest_range_ok(s.buffer, s.length) || !guest_range_ok(d.buffer + d.length, s.length)) return kAccessViolation;
    // memmove lets the source lie in the destination's own buffer, as when a string is appended to
    // itself. No terminator is added.
    std::memmove(guest_ptr(d.buffer + d.length), guest_ptr(s.buffer), s.length);
    d.length = static_cast<uint16_t>(d.length + s.length);
    write_counted(destination, d);
    return kSuccess;
}

uint32_t rtl_append_unicode_to_string(GuestVa destination, GuestVa source) {
    if (destination == 0 || source == 0) return kInvalidParameter;
    CountedString d;
    if (!read_counted(destination, d)) return kAccessViolation;
    if (d.buffer == 0) return kInvalidParameter;
    uint32_t len;
    // The source is a plain 0-terminated string here, not a descriptor, so its length has to be
    // scanned; the scan also proves it mapped.
    if (!unicode_length(source, len)) return kAccessViolation;
    if (d.maximum < d.length + len) return kBufferTooSmall;
    if (!guest_range_ok(d.buffer + d.length, len)) return kAccessViolation;
    // Copies the text without its terminator, so the joined string can fill the buffer to its
    // maximum.
    std::memmove(guest_ptr(d.buffer + d.length), guest_ptr(source), len);
    d.length = static_cast<uint16_t>(d.length + len);
    write_counted(destination, d);
    return kSuccess;
}

namespace {

// RtlCopyString and RtlUpperString: min(Source.Length, Destination.MaximumLength) bytes,
// each passed through map.
template <class Map>
uint32_t copy_counted(GuestVa destination, GuestVa source, Map map) {
    // A null descriptor address is a successful no-op, unlike the append routines, which reject
    // it.
    if (destination == 0 || source == 0) return kSuccess;
    CountedString d, s;
    if (!read_counted(destination, d) || !read_counted(source, s)) return kAccessViolation;
    // Truncates silently: a 12-byte source and a maximum of 8 copy 8 bytes and still report
    // success.
    uint32_t n = s.length < d.maximum ? s.length : d.maximum;
    if (n != 0 && d.buffer != 0 && s.buffer != 0) {
        if (!guest_range_ok(s.buffer, n) || !guest_range_ok(d.buffer, n)) return kAccessViolation;
        // The bytes are moved first and mapped in place afterwards. Mapping while copying forward
        // could overwrite source bytes not yet read when the buffers overlap.
        std::memmove(guest_ptr(d.buffer), guest_ptr(s.buffer), n);
        for (uint32_t i = 0; i < n; ++i) store8(d.buffer + i, map(load8(d.buffer + i)));
    }
    d.length = static_cast<uint16_t>(n);
    write_counted(destination, d);
    return kSuccess;
}

}  // namespace

uint32_t rtl_copy_string(GuestVa destination, GuestVa source) {
    return copy_counted(destination, source, [](uint8_t c) { return c; });
}

uint32_t rtl_upper_string(GuestVa destination, GuestVa source) {
    // Changes a-z alone; accented letters in the 8-bit text keep their case.
    return copy_counted(destination, source, upper8);
}

// ---------------------------------------------------------------------------------------
// Raw character-buffer conversions

uint32_t rtl_multi_byte_to_unicode_n(GuestVa unicode, uint32_t max_bytes, GuestVa out_bytes, GuestVa multi_byte,
                                     uint32_t multi_byte_bytes) {
    if (out_bytes != 0 && !guest_range_ok(out_bytes, 4)) return kAccessViolation;
    // Cleared before the remaining checks, so a call that fails further on reports 0 bytes and not
    // a stale count.
    write_out_count(out_bytes, 0);
    // A null output is accepted just for a size query, where max_bytes is 0.
    if (unicode == 0 && max_bytes != 0) return kInvalidParameter;
    if (multi_byte == 0 && multi_byte_bytes != 0) return kUnsuccessful;
    if (!guest_range_ok(multi_byte, multi_byte_bytes)) return kAccessViolation;
    // Whole characters: 7 bytes hold 3, and the odd byte stays unused.
    uint32_t capacity = max_bytes / 2;
    uint32_t n = decode_count(multi_byte_bytes, capacity);
    if (n < 1) return kUnsuccessful;
    // With no capacity the text isn't written, but the size below is still reported: 5 input bytes
    // give 10.
    if (capacity != 0) {
        if (!guest_range_ok(unicode, 2ull * n)) return kAccessViolation;
        decode_to_guest(unicode, multi_byte, n);
    }
    write_out_count(out_bytes, 2 * n);
    return kSuccess;
}

uint32_t rtl_multi_byte_to_unicode_size(GuestVa out_bytes, GuestVa multi_byte, uint32_t multi_byte_bytes) {
    if (out_bytes != 0 && !guest_range_ok(out_bytes, 4)) return kAccessViolation;
    write_out_count(out_bytes, 0);
    if (multi_byte == 0 || multi_byte_bytes == 0) return kUnsuccessful;
    if (!guest_range_ok(multi_byte, multi_byte_bytes)) return kAccessViolation;
    // The terminator is counted just when the caller's byte count includes it.
    write_out_count(out_bytes, 2 * multi_byte_bytes);
    return kSuccess;
}

namespace {

// Shared by the plain and the upper-case export, which differ in the map alone. Capacity and
// result are in bytes, which equal characters on this side, so max_bytes needs no conversion.
uint32_t unicode_to_multi_byte(GuestVa multi_byte, uint32_t max_bytes, GuestVa out_bytes, GuestVa unicode,
                               uint32_t unicode_bytes, char16_t (*map)(char16_t)) {
    if (out_bytes != 0 && !guest_range_ok(out_bytes, 4)) return kAccessViolation;
    write_out_count(out_bytes, 0);
    if (multi_byte == 0 && max_bytes != 0) return kInvalidParameter;
    uint32_t chars = unicode_bytes / 2;
    // A null input with a count of 0 gets past this line and the range check, then fails in
    // decode_count with the same status.
    if (unicode == 0 && chars != 0) return kUnsuccessful;
    if (!guest_range_ok(unicode, 2ull * chars)) return kAccessViolation;
    uint32_t n = decode_count(chars, max_bytes);
    if (n < 1) return kUnsuccessful;
    if (max_bytes != 0) {
        if (!guest_range_ok(multi_byte, n)) return kAccessViolation;
        // Source and output may overlap, since the encoder takes a host copy of the characters
        // first.
        encode_to_guest(multi_byte, unicode, n, map);
    }
    write_out_count(out_bytes, n);
    return kSuccess;
}

}  // namespace

uint32_t rtl_unicode_to_multi_byte_n(GuestVa multi_byte, uint32_t max_bytes, GuestVa out_bytes, GuestVa unicode,
                                     uint32_t unicode_bytes) {
    return unicode_to_multi_byte(multi_byte, max_bytes, out_bytes, unicode, unicode_bytes, same16);
}

uint32_t rtl_upcase_unicode_to_multi_byte_n(GuestVa multi_byte, uint32_t max_bytes, GuestVa out_bytes,
                                            GuestVa unicode, uint32_t unicode_bytes) {
    // Upper-casing maps one character to one character, so the size reported by the plain form
    // holds here too.
    return unicode_to_multi_byte(multi_byte, max_bytes, out_bytes, unicode, unicode_bytes, upper16);
}

uint32_t rtl_unicode_to_multi_byte_size(GuestVa out_bytes, GuestVa unicode, uint32_t unicode_bytes) {
    if (out_bytes != 0 && !guest_range_ok(out_bytes, 4)) return kAccessViolation;
    write_out_count(out_bytes, 0);
    uint32_t chars = unicode_bytes / 2;
    if (unicode == 0 || chars == 0) return kUnsuccessful;
    if (!guest_range_ok(unicode, 2ull * chars)) return kAccessViolation;
    // One byte for each character, without looking at the text; an odd last byte is not counted.
    write_out_count(out_bytes, chars);
    return kSuccess;
}

// ---------------------------------------------------------------------------------------
// Comparison

int32_t rtl_compare_string(GuestVa string1, GuestVa string2, bool case_insensitive) {
    // A null descriptor address or buffer compares as equal here, whereas rtl_equal_string answers
    // false for it.
    if (string1 == 0 || string2 == 0) return 0;
    CountedString a, b;
    // As a signed value this status is negative, so a caller that looks at the sign alone sees
    // string1 sort first.
    if (!read_counted(string1, a) || !read_counted(string2, b)) return static_cast<int32_t>(kAccessViolation);
    if (a.buffer == 0 || b.buffer == 0) return 0;
    uint32_t n = a.length < b.length ? a.length : b.length;
    // Checks just the common prefix, which is all the loop reads.
    if (!guest_range_ok(a.buffer, n) || !guest_range_ok(b.buffer, n)) return static_cast<int32_t>(kAccessViolation);
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t x = load8(a.buffer + i), y = load8(b.buffer + i);
        // Folding to lower case affects order as well as equality: '_' (0x5F) sorts before 'A',
        // which is compared as 0x61.
        if (case_insensitive) x = lower8(x), y = lower8(y);
        if (x != y) return static_cast<int32_t>(x) - static_cast<int32_t>(y);
    }
    // With equal prefixes the shorter string comes first: "ab" against "abcd" gives -2.
    return static_cast<int32_t>(a.length) - static_cast<int32_t>(b.length);
}

int32_t rtl_compare_unicode_string(GuestVa string1, GuestVa string2, bool case_insensitive) {
    if (string1 == 0 || string2 == 0) return 0;
    CountedString a, b;
    if (!read_counted(string1, a) || !read_counted(string2, b)) return static_cast<int32_t>(kAccessViolation);
    if (a.buffer == 0 || b.buffer == 0) return 0;
    uint32_t n = (a.length < b.length ? a.length : b.length) / 2u;
    if (!guest_range_ok(a.buffer, 2ull * n) || !guest_range_ok(b.buffer, 2ull * n))
        return static_cast<int32_t>(kAccessViolation);
    for (uint32_t i = 0; i < n; ++i) {
        char16_t x = load_char16(a.buffer + 2 * i), y = load_char16(b.buffer + 2 * i);
        if (case_insensitive) x = lower16(x), y = lower16(y);
        // The order is that of the 16-bit code values, not of any language's alphabet.
        if (x != y) return static_cast<int32_t>(x) - static_cast<int32_t>(y);
    }
    // The lengths are in bytes, so "ab" against "abcd" gives -4 here, twice the 8-bit result.
    return static_cast<int32_t>(a.length) - static_cast<int32_t>(b.length);
}

bool rtl_equal_string(GuestVa string1, GuestVa string2, bool case_insensitive) {
    if (string1 == 0 || string2 == 0) return false;
    CountedString a, b;
    if (!read_counted(string1, a) || !read_counted(string2, b)) return false;
    // Different lengths settle the answer before any text is read. A null buffer means unequal,
    // even when both strings are empty.
    if (a.buffer == 0 || b.buffer == 0 || a.length != b.length) return false;
    if (!guest_range_ok(a.buffer, a.length) || !guest_range_ok(b.buffer, b.length)) return false;
    // strncmp semantics: a 0 byte in both strings ends the comparison.
    for (uint32_t i = 0; i < a.length; ++i) {
        uint8_t x = load8(a.buffer + i), y = load8(b.buffer + i);
        if (case_insensitive) x = lower8(x), y = lower8(y);
        if (x != y) return false;
        // "a", 0, "x" and "a", 0, "y" therefore compare equal at length 3.
        if (x == 0) break;
    }
    return true;
}

bool rtl_equal_unicode_string(GuestVa string1, GuestVa string2, bool case_insensitive) {
    if (string1 == 0 || string2 == 0) return false;
    CountedString a, b;
    if (!read_counted(string1, a) || !read_counted(string2, b)) return false;
    if (a.length != b.length) return false;
    // The lengths are known to match by now, so testing one covers both: two empty strings are
    // equal even with null buffers.
    if (a.buffer == 0 || b.buffer == 0) return a.length == 0;
    uint32_t n = a.length / 2u;
    if (!guest_range_ok(a.buffer, 2ull * n) || !guest_range_ok(b.buffer, 2ull * n)) return false;
    for (uint32_t i = 0; i < n; ++i) {
        char16_t x = load_char16(a.buffer + 2 * i), y = load_char16(b.buffer + 2 * i);
        if (case_insensitive) x = lower16(x), y = lower16(y);
        if (x != y) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Case mapping

uint32_t rtl_downcase_unicode_char(uint16_t c) { return lower16(c); }
// Zero-extends the 16-bit result into the 32-bit return value.
uint32_t rtl_upcase_unicode_char(uint16_t c) { return upper16(c); }
uint32_t rtl_lower_char(uint8_t c) { return lower8(c); }
// The byte forms leave codes above 0x7F alone: 0xE9 stays 0xE9 here, while the 16-bit form gives
// 0xC9.
uint32_t rtl_upper_char(uint8_t c) { return upper8(c); }

namespace {

uint32_t map_unicode_string(GuestVa destination, GuestVa source, bool allocate, char16_t (*map)(char16_t)) {
    CountedString d, s;
    if (uint32_t st = read_pair(destination, source, d, s)) return st;
    // An empty source may have a null buffer here, unlike in the code page conversions.
    if (s.buffer == 0 && s.length != 0) return kInvalidParameter;
    if (!guest_range_ok(s.buffer, s.length)) return kAccessViolation;
    // Taken before the destination is touched, so source and destination may be the same
    // descriptor or share a buffer.
    std::vector<char16_t> in = read_chars16(s.buffer, s.length / 2u);
    if (allocate) {
        // The status and buffer arguments are not consulted when allocating, hence the 0 and
        // false.
        if (uint32_t st = prepare_destination(destination, d, s.length + 2u, true, 0, false)) return st;
    } else {
        // Room for the text alone is enough; the terminator isn't required.
        if (d.maximum < s.length) return kBufferTooSmall;
        if (s.length != 0 && d.buffer == 0) return kInvalidParameter;
    }
    // For a 6-byte text, a maximum of 6 or 7 gets no terminator and 8 gets one at offset 6.
    bool terminate = d.buffer != 0 && d.maximum >= s.length + 2u;
    if (!guest_range_ok(d.buffer, 2ull * in.size() + (terminate ? 2 : 0))) return kAccessViolation;
    for (size_t i = 0; i < in.size(); ++i) store_char16(d.buffer + 2 * i, map(in[i]));
    if (terminate) store_char16(d.buffer + 2 * in.size(), 0);
    // Each character maps to exactly one, so the length carries over from the source.
    d.length = s.length;
    write_counted(destination, d);
    return kSuccess;
}

}  // namespace

uint32_t rtl_downcase_unicode_string(GuestVa destination, GuestVa source, bool allocate) {
    // With allocate set, the caller owns the new buffer and releases it through rtl_free_string.
    return map_unicode_string(destination, source, allocate, lower16);
}

uint32_t rtl_upcase_unicode_string(GuestVa destination, GuestVa source, bool allocate) {
    return map_unicode_string(destination, source, allocate, upper16);
}
