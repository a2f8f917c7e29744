#include "host/platform/clock.h"

#include <cerrno>
#include <ctime>

namespace {

uint64_t monotonic_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

uint64_t platform_counter_now() { return monotonic_ns(); }
uint64_t platform_counter_frequency() { return 1000000000ull; }
uint64_t platform_tick_ms() { return monotonic_ns() / 1000000ull; }

void platform_sleep_ns(uint64_t ns) {
    timespec ts;
    ts.tv_sec = static_cast<time_t>(ns / 1000000000ull);
    ts.tv_nsec = static_cast<long>(ns % 1000000000ull);
    // Resume after signals with the time that is left.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void platform_sleep_ms(uint32_t ms) { platform_sleep_ns(static_cast<uint64_t>(ms) * 1000000ull); }
