#pragma once
// Lines written from hot paths, with a budget: the first `full` occurrences of a line are written
// as they come, later ones are counted and one is written at each doubling of the count (the
// 32nd, 64th, 128th ...) with a note of how many there have been. A line that repeats without
// end (an unknown button in every pad script a fuzzer writes, a device register read in a loop)
// costs a few dozen lines of the log instead of filling the disk, and the count still shows
// that it goes on.
#include <atomic>
#include <cstdint>

struct LogLimit {
    uint32_t full;                    // occurrences written in full
    std::atomic<uint64_t> seen{0};    // occurrences so far
};

// Counts one occurrence; true when it is to be written. *count (when given) receives its number,
// 1 for the first.
bool log_limit_take(LogLimit& limit, uint64_t* count = nullptr);

// Writes the formatted line to standard error (the main log) when log_limit_take says so; an
// occurrence past the first `full` is followed by "  (the line above: N times so far)".
void log_limited(LogLimit& limit, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Starts the count again (a device that is configured afresh).
inline void log_limit_reset(LogLimit& limit) { limit.seen.store(0, std::memory_order_relaxed); }
