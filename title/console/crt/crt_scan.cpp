/*
 * Parses a guest string by a scanf-style format and stores the results through pointers in guest
 * memory. Both strings are first copied to the host, so a store that lands on the guest's input or
 * format cannot change a scan under way. One index walks the format and another the input; a
 * mismatch or failed conversion leaves the loop, and fields already stored stay stored.
 */
#include "title/console/crt/crt_state.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/core/guest_memory.h"
#include "title/common/guest_bounds.h"

namespace guest::crt {
namespace {

std::string guest_string(GuestVa va) {
    return std::string(reinterpret_cast<const char*>(guest_ptr(va)), bounds::string_length(va));
}

// A '-' makes a range only with a character on both sides, so "a-z" spans the letters while the
// '-' ending "a-" stands for itself. Bounds compare unsigned, so bytes from 0x80 up sort above
// ASCII.
bool in_set(const std::string& set, bool negate, char c) {
    bool found = false;
    for (size_t i = 0; i < set.size(); ++i) {
        if (i + 2 < set.size() && set[i + 1] == '-') {
            if (static_cast<unsigned char>(c) >= static_cast<unsigned char>(set[i]) &&
                static_cast<unsigned char>(c) <= static_cast<unsigned char>(set[i + 2]))
                found = true;
            i += 2;
        } else if (set[i] == c) {
            found = true;
        }
    }
    return found != negate;
}

}  // namespace

uint32_t scan(GuestVa input_va, GuestVa format_va, GuestVa args) {
    const std::string in = guest_string(input_va), fmt = guest_string(format_va);
    size_t ip = 0;
    uint32_t stored = 0;
    bool converted_any = false;
    auto next_arg = [&] {
        const GuestVa a = load32(args);
        args += 4;
        return a;
    };
    auto skip_space = [&] {
        while (ip < in.size() && std::isspace(static_cast<unsigned char>(in[ip]))) ++ip;
    };
    for (size_t fp = 0; fp < fmt.size(); ++fp) {
        const char f = fmt[fp];
        if (std::isspace(static_cast<unsigned char>(f))) {
            skip_space();
            continue;
        }
        // For "%%" the index moves to the second '%', which is then matched as literal text, with
        // no white space skipped first.
        if (f != '%' || (fp + 1 < fmt.size() && fmt[fp + 1] == '%')) {
            if (f == '%') ++fp;
            if (ip >= in.size() || in[ip] != fmt[fp]) break;
            ++ip;
            continue;
        }
        ++fp;
        const bool suppress = fp < fmt.size() && fmt[fp] == '*';
        if (suppress) ++fp;
        size_t width = 0;
        while (fp < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[fp]))) width = width * 10 + (fmt[fp++] - '0');
        bool wide = false, half = false;
        while (fp < fmt.size() && (fmt[fp] == 'l' || fmt[fp] == 'h')) (fmt[fp++] == 'l' ? wide : half) = true;
        if (fp >= fmt.size()) break;
        const char conv = fmt[fp];
        // Handled ahead of the end-of-input test, so %n still stores its offset once the input is
        // used up; it does not add to the returned count.
        if (conv == 'n') {
            if (!suppress) store32(next_arg(), static_cast<uint32_t>(ip));
            continue;
        }
        if (conv != 'c' && conv != '[') skip_space();
        if (ip >= in.size()) {
            if (!converted_any) return 0xFFFFFFFFu;
            break;
        }
        const size_t limit = width ? std::min(in.size(), ip + width) : in.size();
        // Cutting the field here keeps strtoll and strtod within the width: %3d on "12345" stores
        // 123 and leaves "45" for the next conversion.
        const std::string field = in.substr(ip, limit - ip);
        // Set before the field is parsed: "abc" against %d therefore returns 0, not -1. Suppressed
        // conversions set it too.
        converted_any = true;
        if (conv == 'd' || conv == 'i' || conv == 'u' || conv == 'x' || conv == 'X' || conv == 'o') {
            // Base 0 lets strtoll choose by prefix for %i: "0x10" gives 16, "010" gives 8.
            const int base = conv == 'x' || conv == 'X' ? 16 : conv == 'o' ? 8 : conv == 'i' ? 0 : 10;
            char* end = nullptr;
            const long long v = std::strtoll(field.c_str(), &end, base);
            if (end == field.c_str()) break;
            ip += static_cast<size_t>(end - field.c_str());
            if (!suppress) {
                const GuestVa to = next_arg();
                if (half) store16(to, static_cast<uint16_t>(v)); else store32(to, static_cast<uint32_t>(v));
                ++stored;
            }
        } else if (conv == 'f' || conv == 'e' || conv == 'g' || conv == 'E' || conv == 'G') {
            char* end = nullptr;
            const double v = std::strtod(field.c_str(), &end);
            if (end == field.c_str()) break;
            ip += static_cast<size_t>(end - field.c_str());
            if (!suppress) {
                const GuestVa to = next_arg();
                if (wide) storef64(to, v); else storef32(to, static_cast<float>(v));
                ++stored;
            }
        } else if (conv == 'c') {
            const size_t n = std::min(width ? width : 1, in.size() - ip);
            if (!suppress) {
                const GuestVa to = next_arg();
                guest_write(to, in.data() + ip, std::min<size_t>(n, bounds::room(to)));
                ++stored;
            }
            // Advances by all the characters matched, even if the store was cut to the room at the
            // destination. No terminator is written for %c.
            ip += n;
        } else if (conv == 's' || conv == '[') {
            std::string set;
            bool negate = false;
            if (conv == '[') {
                ++fp;
                if (fp < fmt.size() && fmt[fp] == '^') negate = true, ++fp;
                // A ']' directly after '[' or '[^' is a member of the set, not its end.
                if (fp < fmt.size() && fmt[fp] == ']') set += fmt[fp++];
                while (fp < fmt.size() && fmt[fp] != ']') set += fmt[fp++];
            }
            size_t n = 0;
            while (n < field.size() && (conv == 's' ? !std::isspace(static_cast<unsigned char>(field[n]))
                                                    : in_set(set, negate, field[n])))
                ++n;
            if (n == 0) break;
            if (!suppress) {
                const GuestVa to = next_arg();
                const uint32_t room_to = bounds::room(to);
                // One byte is kept for the terminator: with room for 4, a 10-character match
                // stores 3 and a zero, yet all 10 are consumed.
                const size_t put = std::min<size_t>(n, room_to ? room_to - 1 : 0);
                guest_write(to, field.data(), put);
                store8(to + static_cast<uint32_t>(put), 0);
                ++stored;
            }
            ip += n;
        } else {
            break;
        }
    }
    return stored;
}

}  // namespace guest::crt
