#include "host/kernel/file_text.h"

#include <cstdint>

#include "host/kernel/cp1252.h"

namespace {

void put_utf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 sequence at s[i]; returns the code point and advances i. A broken sequence
// gives 0xFFFFFFFF: a continuation byte without its lead, a lead byte no sequence starts with
// (0xF8 and above) or one short of its continuations, and a form that is no character's own
// (an overlong form, such as C0 AE for '.', a surrogate, a value past U+10FFFF), so a host name
// never becomes console text that differs from it in a separator, a dot or a zero.
uint32_t next_utf8(const std::string& s, size_t& i) {
    const uint8_t b = static_cast<uint8_t>(s[i++]);
    if (b < 0x80) return b;
    const int extra = b >= 0xF8 ? -1 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (extra < 0) return 0xFFFFFFFF;
    uint32_t c = b & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size() || (static_cast<uint8_t>(s[i]) & 0xC0) != 0x80) return 0xFFFFFFFF;
        c = (c << 6) | (static_cast<uint8_t>(s[i++]) & 0x3F);
    }
    static constexpr uint32_t kShortest[] = {0, 0x80, 0x800, 0x10000};
    if (c < kShortest[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return 0xFFFFFFFF;
    return c;
}

}  // namespace

std::string ansi_to_utf8(const char* s, size_t n) {
    std::string out;
    if (!s) return out;
    out.reserve(n);
    for (size_t i = 0; i < n && s[i]; ++i) put_utf8(out, cp1252_to_unicode(static_cast<uint8_t>(s[i])));
    return out;
}

std::string utf8_to_ansi(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const uint32_t c = next_utf8(s, i);
        const int b = c < 0x10000 ? cp1252_from_unicode(static_cast<char16_t>(c)) : -1;
        out += b < 0 ? static_cast<char>(kCp1252DefaultChar) : static_cast<char>(b);
    }
    return out;
}

void utf8_to_utf16(const std::string& s, char16_t* out, size_t cap) {
    size_t n = 0;
    for (size_t i = 0; i < s.size() && n + 1 < cap;) {
        uint32_t c = next_utf8(s, i);
        if (c == 0xFFFFFFFF) c = u'?';
        if (c >= 0x10000) {
            if (n + 2 >= cap) break;
            c -= 0x10000;
            out[n++] = static_cast<char16_t>(0xD800 | (c >> 10));
            out[n++] = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
        } else {
            out[n++] = static_cast<char16_t>(c);
        }
    }
    out[n] = 0;
}

std::string utf16_low_bytes(const char16_t* s, size_t max) {
    std::string out;
    for (size_t i = 0; i < max && s[i]; ++i) out += static_cast<char>(s[i] & 0xFF);
    return out;
}
