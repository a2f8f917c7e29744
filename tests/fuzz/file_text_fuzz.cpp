// The file exports' text conversions over arbitrary bytes: the console's 8-bit names to UTF-8
// host names and back, host names (a folder's entries, any bytes) to console text and to the
// 16-bit text of the last path, and 16-bit text to its low bytes. Console text becomes well-formed
// UTF-8 and comes back unchanged; a host name becomes console text of at most its own length and
// 16-bit text that is well formed (a broken, overlong or out-of-range sequence is '?') within the
// caller's units; nothing is written past them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/kernel/file_text.h"

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}

// Well-formed UTF-8: shortest forms of the scalar values only.
bool well_formed_utf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<uint8_t>(s[i]);
        const int extra = b < 0x80 ? 0 : b >= 0xC2 && b < 0xE0 ? 1 : b >= 0xE0 && b < 0xF0 ? 2 : b >= 0xF0 && b < 0xF5 ? 3 : -1;
        if (extra < 0) return false;
        uint32_t c = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= s.size() || (static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
            c = c << 6 | (static_cast<uint8_t>(s[i + k]) & 0x3F);
        }
        const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
        i += 1 + extra;
    }
    return true;
}

// Well-formed UTF-16: every surrogate in a pair.
bool well_formed_utf16(const char16_t* s) {
    for (size_t i = 0; s[i]; ++i) {
        if (s[i] >= 0xDC00 && s[i] < 0xE000) return false;
        if (s[i] >= 0xD800 && s[i] < 0xDC00) {
            if (!(s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)) return false;
            ++i;
        }
    }
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // Console text: up to its first zero, into UTF-8 and back.
    const std::string console = bytes.substr(0, bytes.find('\0'));
    const std::string host = ansi_to_utf8(bytes.data(), bytes.size());
    check(well_formed_utf8(host));
    check(utf8_to_ansi(host) == console);

    // A host name of any bytes.
    const std::string ansi = utf8_to_ansi(bytes);
    check(ansi.size() <= bytes.size());
    const size_t cap = size > 0 ? 1 + data[0] % 300 : 1;
    constexpr size_t kGuard = 8;
    std::vector<char16_t> units(cap + kGuard, u'\xA5A5');
    utf8_to_utf16(bytes, units.data(), cap);
    size_t n = 0;
    while (n < cap && units[n] != 0) ++n;
    check(n < cap);
    for (size_t i = cap; i < cap + kGuard; ++i) check(units[i] == u'\xA5A5');
    check(well_formed_utf16(units.data()));

    // 16-bit text from the input's byte pairs, narrowed.
    std::vector<char16_t> wide(size / 2 + 1, 0);
    for (size_t i = 0; i + 1 < size; i += 2) wide[i / 2] = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    const size_t max = size > 1 ? data[1] : 0;
    const std::string low = utf16_low_bytes(wide.data(), std::min(max, wide.size()));
    check(low.size() <= max);
    return 0;
}
