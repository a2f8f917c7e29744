/*
 * Converts between Windows-1252 bytes and 16-bit characters. The two buffer loops call the
 * single-character functions, and both directions read the same kHigh table, indexed by byte minus
 * 0x80, so each byte survives a decode and encode round trip.
 */
#include "host/kernel/cp1252.h"

namespace {

// 0x80..0x9F are the only bytes that differ from Latin-1.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

char16_t cp1252_to_unicode(uint8_t byte) {
    if (byte >= 0x80 && byte <= 0x9F) return kHigh[byte - 0x80];
    return byte;
}

int cp1252_from_unicode(char16_t ch) {
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) return ch;
    // The index found is the offset from 0x80: 0x20AC sits at index 0 and gives 0x80, while 0x0080
    // is absent and gives -1.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == ch) return 0x80 + i;
    return -1;
}

size_t cp1252_decode(const uint8_t* src, size_t n, char16_t* dst, size_t max) {
    size_t count = n < max ? n : max;
    for (size_t i = 0; i < count; ++i) dst[i] = cp1252_to_unicode(src[i]);
    return count;
}

size_t cp1252_encode(const char16_t* src, size_t n, uint8_t* dst, size_t max) {
    size_t count = n < max ? n : max;
    for (size_t i = 0; i < count; ++i) {
        int b = cp1252_from_unicode(src[i]);
        dst[i] = b < 0 ? kCp1252DefaultChar : static_cast<uint8_t>(b);
    }
    return count;
}
