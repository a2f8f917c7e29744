/*
 * Formats text for the guest: the format, the arguments and the result all live in guest memory.
 * guest_vsnprintf walks the format, rebuilds each conversion as a host format string, lets the
 * host's snprintf render it into a 512-byte piece and appends that to the guest buffer. Reader and
 * Output keep the two positions, and a bad read sets a fault flag that ends the walk. The result
 * is the number of bytes stored, not the length the full text would have had, or kAccessViolation.
 * The rtl_ functions check for null pointers and settle the buffer size before calling it.
 */
#include "host/kernel/guest_printf.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "host/core/guest_memory.h"
#include "host/kernel/cp1252.h"
#include "host/kernel/rtl_guest.h"

using namespace rtl;

namespace {

constexpr uint32_t kUnsizedBuffer = 65536;
constexpr uint32_t kConversionBuffer = 512;  // at most 511 characters per conversion
constexpr int kFieldCap = 100000;            // widths and precisions beyond this change nothing

// Reading the format and the argument slots; any read outside mapped memory sets fault.
struct Reader {
    GuestVa format;
    GuestVa args;
    // Never cleared once set. The failing reads return 0, which looks like the end of the format,
    // so the parsing steps stop by themselves.
    bool fault = false;

    int peek(uint32_t i) {
        if (!guest_range_ok(format + i, 1)) {
            fault = true;
            return 0;
        }
        return load8(format + i);
    }
    uint32_t arg32() {
        if (!guest_range_ok(args, 4)) {
            fault = true;
            return 0;
        }
        uint32_t v = load32(args);
        args += 4;
        return v;
    }
    // A 64-bit value takes two consecutive slots, low half first, with no alignment to 8 bytes.
    uint64_t arg64() {
        uint64_t lo = arg32();
        return lo | static_cast<uint64_t>(arg32()) << 32;
    }
};

struct Output {
    GuestVa destination;
    uint32_t size;
    uint32_t count = 0;

    // Keeps one byte for the terminator: with size 4 at most 3 characters are stored, and with
    // size 1 none.
    bool room() const { return count + 1 < size; }
    void put(const char* s, size_t n) {
        for (size_t i = 0; i < n && room(); ++i) store8(destination + count++, static_cast<uint8_t>(s[i]));
    }
};

// Leaves i on the first character that is not a digit. Digits past the cap are consumed but not
// added, so v cannot overflow: 123456789 stops growing at 123456 and gives 100000.
int read_number(Reader& r, uint32_t& i) {
    int v = 0;
    for (int c = r.peek(i); c >= '0' && c <= '9'; c = r.peek(++i))
        if (v < kFieldCap) v = v * 10 + (c - '0');
    return v < kFieldCap ? v : kFieldCap;
}

int clamp_field(int64_t v) { return v < kFieldCap ? static_cast<int>(v) : kFieldCap; }

}  // namespace

uint32_t guest_vsnprintf(GuestVa destination, uint32_t size, GuestVa format, GuestVa args) {
    if (destination == 0 || size == 0) return 0;
    // The whole size must be mapped, even for a short text; the later stores into the buffer rely
    // on this and check nothing.
    if (!guest_range_ok(destination, size)) return kAccessViolation;
    if (format == 0) {
        store8(destination, 0);
        return 0;
    }
    Reader r{format, args};
    Output out{destination, size};
    char piece[kConversionBuffer];

    // A full buffer ends the walk, so conversions after that point read no arguments, and a %n
    // among them stores nothing.
    for (uint32_t i = 0; out.room();) {
        int c = r.peek(i);
        if (r.fault || c == 0) break;
        if (c != '%') {
            char ch = static_cast<char>(c);
            out.put(&ch, 1);
            ++i;
            continue;
        }
        c = r.peek(++i);
        if (c == '%') {
            out.put("%", 1);
            ++i;
            continue;
        }
        // Flags.
        char flags[8];
        int nflags = 0;
        // The test for 0 is needed because strchr also finds the terminator of the set. The array
        // is not terminated; nflags is its length.
        while (nflags < 7 && c != 0 && std::strchr("-+ 0#", c)) {
            flags[nflags++] = static_cast<char>(c);
            c = r.peek(++i);
        }
        // Width.
        int width = -1;
        bool left = false;
        if (c == '*') {
            int32_t w = static_cast<int32_t>(r.arg32());
            if (w < 0) left = true;
            // Widened before the sign change, because the negation of the lowest 32-bit value does
            // not fit in 32 bits. A negative width means left-aligned in its absolute value: -8
            // acts as %-8.
            width = clamp_field(w < 0 ? -static_cast<int64_t>(w) : w);
            c = r.peek(++i);
        } else if (c >= '0' && c <= '9') {
            width = read_number(r, i);
            c = r.peek(i);
        }
        // Precision.
        int precision = -1;
        if (c == '.') {
            c = r.peek(++i);
            if (c == '*') {
                int32_t p = static_cast<int32_t>(r.arg32());
                // A negative argument counts as precision 0, so %.*s with -1 shows no characters.
                precision = p < 0 ? 0 : clamp_field(p);
                c = r.peek(++i);
            } else {
                precision = read_number(r, i);
                c = r.peek(i);
            }
        }
        // Length.
        const char* short_length = "";
        bool wide = false;
        if (c == 'h') {
            short_length = "h";
            c = r.peek(++i);
            if (c == 'h') short_length = "hh", c = r.peek(++i);
        } else if (c == 'l') {
            c = r.peek(++i);
            // Only a double l reads a 64-bit argument; with a single l an integer still takes one
            // 4-byte slot.
            if (c == 'l') wide = true, c = r.peek(++i);
            else if (c == 's') c = 'S';  // %ls: a 16-bit string
            else if (c == 'c') c = 'C';  // %lc: a 16-bit character
        } else if (c == 'w' && (r.peek(i + 1) == 's' || r.peek(i + 1) == 'c')) {
            // The w is taken only before s or c. Otherwise it falls through to the default case
            // and is shown as %w.
            c = r.peek(++i) == 's' ? 'S' : 'C';  // %ws, %wc
        } else if (c == 'q') {
            wide = true;
            c = r.peek(++i);
        } else if (c == 'I' && r.peek(i + 1) == '6' && r.peek(i + 2) == '4') {
            wide = true;
            i += 3;
            c = r.peek(i);
        }
        // A format that ends inside a conversion drops that conversion: "abc%5" gives "abc".
        if (r.fault || c == 0) break;
        ++i;  // past the conversion character

        // The host format: flags, width, precision, length, conversion.
        auto host_format = [&](char conversion, bool integer) {
            // The longest result fits: a percent sign, the added minus, 7 flags, 6 digits of
            // width, a point with 6 digits, 2 length letters, the conversion and the terminator
            // make 26 bytes.
            char f[40];
            int n = 0;
            f[n++] = '%';
            if (left) f[n++] = '-';
            for (int k = 0; k < nflags; ++k) f[n++] = flags[k];
            n += width >= 0 ? std::snprintf(f + n, sizeof f - n, "%d", width) : 0;
            n += precision >= 0 ? std::snprintf(f + n, sizeof f - n, ".%d", precision) : 0;
            if (integer) {
                for (const char* s = short_length; *s; ++s) f[n++] = *s;
                if (wide) f[n++] = 'l', f[n++] = 'l';
            }
            f[n++] = conversion;
            f[n] = 0;
            return std::string(f);
        };
        int len = -1;
        switch (c) {
        case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': {
            // The argument is passed as raw bits and the conversion decides the sign: 0xFFFFFFFF
            // shows as -1 with d and as 4294967295 with u.
            std::string f = host_format(static_cast<char>(c == 'i' ? 'd' : c), true);
            if (wide)
                len = std::snprintf(piece, sizeof piece, f.c_str(), static_cast<unsigned long long>(r.arg64()));
            else
                len = std::snprintf(piece, sizeof piece, f.c_str(), r.arg32());
            break;
        }
        case 'c':
            len = std::snprintf(piece, sizeof piece, host_format('c', false).c_str(), static_cast<int>(r.arg32()));
            break;
        case 's': {
            GuestVa s = r.arg32();
            if (s == 0) {
                len = std::snprintf(piece, sizeof piece, host_format('s', false).c_str(), "(null)");
                break;
            }
            // No conversion shows more than 511 characters, so that much of the string is enough.
            uint32_t n;
            if (!guest_strlen8(s, kConversionBuffer - 1, n)) {
                r.fault = true;
                break;
            }
            char text[kConversionBuffer];
            guest_read(s, text, n);
            text[n] = 0;
            len = std::snprintf(piece, sizeof piece, host_format('s', false).c_str(), text);
            break;
        }
        case 'S': {
            // A 16-bit string, written as the console's 8-bit text.
            GuestVa s = r.arg32();
            if (s == 0) {
                len = std::snprintf(piece, sizeof piece, host_format('s', false).c_str(), "(null)");
                break;
            }
            uint32_t n;
            if (!guest_strlen16(s, kConversionBuffer - 1, n)) {
                r.fault = true;
                break;
            }
            char16_t wtext[kConversionBuffer];
            char text[kConversionBuffer];
            for (uint32_t k = 0; k < n; ++k) wtext[k] = static_cast<char16_t>(load16(s + 2 * k));
            // The limit of 511 bytes leaves room for the terminator, which goes at the index the
            // encoder returns.
            text[cp1252_encode(wtext, n, reinterpret_cast<uint8_t*>(text), kConversionBuffer - 1)] = 0;
            len = std::snprintf(piece, sizeof piece, host_format('s', false).c_str(), text);
            break;
        }
        case 'C': {
            // Only the low 16 bits of the slot count, and a character the code page lacks becomes
            // the default character.
            const int b = cp1252_from_unicode(static_cast<char16_t>(r.arg32()));
            len = std::snprintf(piece, sizeof piece, host_format('c', false).c_str(), b < 0 ? kCp1252DefaultChar : b);
            break;
        }
        case 'p': {
            // Width, precision and the other flags are ignored. 0x1234 shows as 00001234, or with
            // # as 0x001234, since the prefix counts towards the 8 places.
            bool alt = std::memchr(flags, '#', nflags) != nullptr;
            len = std::snprintf(piece, sizeof piece, alt ? "%#08x" : "%08x", r.arg32());
            break;
        }
        case 'n': {
            GuestVa at = r.arg32();
            // A null pointer uses up its slot but stores nothing. The stored count is that of the
            // bytes written to the buffer so far.
            if (at != 0) {
                if (!guest_range_ok(at, 4)) {
                    r.fault = true;
                    break;
                }
                store32(at, out.count);
            }
            len = 0;
            break;
        }
        case 'e': case 'E': case 'f': case 'g': case 'G': {
            // A double arrives as two slots; its bits are copied, not converted as a number.
            uint64_t bits = r.arg64();
            double d;
            std::memcpy(&d, &bits, 8);
            len = std::snprintf(piece, sizeof piece, host_format(static_cast<char>(c), false).c_str(), d);
            break;
        }
        default:
            // Unknown conversion: shown as itself, consuming no argument.
            piece[0] = '%';
            // Flags, width, precision and length read before it are dropped, so %5y shows as %y.
            piece[1] = static_cast<char>(c);
            len = 2;
            break;
        }
        if (r.fault) break;
        // snprintf returns the length it would have needed, not what it stored: %600d gives 600,
        // but piece holds only 511 characters.
        if (len > 0) out.put(piece, len < static_cast<int>(kConversionBuffer) ? len : kConversionBuffer - 1);
    }

    // count is at most size - 1, so the terminator fits. After a fault the text produced so far
    // stays in the buffer, terminated, although the call returns kAccessViolation.
    store8(destination + out.count, 0);
    return r.fault ? kAccessViolation : out.count;
}

namespace {

// The unsized forms: 65,536 bytes, cut at the end of Buffer's mapped region.
uint32_t unsized(GuestVa buffer) {
    uint64_t end = guest_region_end(buffer);
    if (end == 0) return kUnsizedBuffer;  // not mapped: guest_vsnprintf refuses it
    // Without the cut, a buffer near the end of its region would fail the range check in
    // guest_vsnprintf: with 4096 bytes left, the size becomes 4096 instead of 65,536.
    return end - buffer < kUnsizedBuffer ? static_cast<uint32_t>(end - buffer) : kUnsizedBuffer;
}

}  // namespace

uint32_t rtl_snprintf(GuestVa buffer, uint32_t count, GuestVa format, GuestVa args) {
    // A null format leaves the buffer untouched here, whereas guest_vsnprintf itself would store
    // an empty string.
    if (buffer == 0 || format == 0) return 0;
    return guest_vsnprintf(buffer, count, format, args);
}

uint32_t rtl_sprintf(GuestVa buffer, GuestVa format, GuestVa args) {
    if (buffer == 0 || format == 0) return 0;
    return guest_vsnprintf(buffer, unsized(buffer), format, args);
}

uint32_t rtl_vsnprintf(GuestVa buffer, uint32_t count, GuestVa format, GuestVa arg_list) {
    // A null list gives 0 and writes nothing, even when the format needs no arguments. Otherwise
    // arg_list is the address of the first slot, just like args.
    if (arg_list == 0) return 0;
    return rtl_snprintf(buffer, count, format, arg_list);
}

uint32_t rtl_vsprintf(GuestVa buffer, GuestVa format, GuestVa arg_list) {
    if (arg_list == 0) return 0;
    return rtl_sprintf(buffer, format, arg_list);
}
