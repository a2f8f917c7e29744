/*
 * Counts a repeating line's occurrences and prints the early ones, then those whose number is a
 * power of two, to standard error.
 */
#include "host/platform/log_limit.h"

#include <cstdarg>
#include <cstdio>

bool log_limit_take(LogLimit& limit, uint64_t* count) {
    const uint64_t n = limit.seen.fetch_add(1, std::memory_order_relaxed) + 1;
    if (count) *count = n;
    return n <= limit.full || (n & (n - 1)) == 0;
}

void log_limited(LogLimit& limit, const char* format, ...) {
    uint64_t n;
    if (!log_limit_take(limit, &n)) return;
    char text[1024];
    va_list ap;
    va_start(ap, format);
    // Text beyond 1023 characters is cut; the count note is added afterwards and so survives.
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    // One call per occurrence, so that the note stays with its line.
    if (n <= limit.full) {
        std::fputs(text, stderr);
    } else {
        std::fprintf(stderr, "%s  (the line above: %llu times so far)\n", text, static_cast<unsigned long long>(n));
    }
}
