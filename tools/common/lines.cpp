/*
 * Formats a line in full before writing it out, and counts or cleans text byte by byte.
 */
#include "tools/common/lines.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace tools {

void write_line(int fd, const char* format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first formatting pass uses up args; a second needs its own copy.
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small - 1, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return;
    }
    std::vector<char> large;
    char* text = small;
    // 510 characters fit with their terminator; 511 were cut, so they are formatted again into 513
    // bytes.
    if (static_cast<size_t>(n) >= sizeof small - 1) {
        large.resize(static_cast<size_t>(n) + 2);
        std::vsnprintf(large.data(), large.size() - 1, format, again);
        text = large.data();
    }
    va_end(again);
    // The LF overwrites the terminator, so only the length bounds the text now.
    text[n] = '\n';
    size_t done = 0;
    const size_t total = static_cast<size_t>(n) + 1;
    while (done < total) {
        const ssize_t w = ::write(fd, text + done, total - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        done += static_cast<size_t>(w);
    }
}

size_t utf8_length(const std::string& text) {
    size_t n = 0;
    // Bytes C3 A9 count once, since A9 has the continuation form 10xxxxxx.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string printable(const std::string& text, size_t max_bytes) {
    std::string out = text.substr(0, max_bytes);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

}  // namespace tools
