/*
 * Reads the host's monotonic and wall clocks in nanoseconds, each with an offset that tests can
 * set, and sleeps for a given span. RunningTime adds up the monotonic time between successive
 * looks and sets long gaps aside; start or start_at has to come before the first look.
 */
#include "host/platform/clock.h"

#include <cerrno>
#include <ctime>

#include <atomic>

namespace {

std::atomic<uint64_t> g_jump_ns{0};
std::atomic<int64_t> g_wall_offset_ns{0};

uint64_t monotonic_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec) +
           g_jump_ns.load(std::memory_order_relaxed);
}

}  // namespace

uint64_t platform_counter_now() { return monotonic_ns(); }
uint64_t platform_counter_frequency() { return 1000000000ull; }
uint64_t platform_tick_ms() { return monotonic_ns() / 1000000ull; }

int64_t platform_wall_clock_ns() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000ll + ts.tv_nsec +
           g_wall_offset_ns.load(std::memory_order_relaxed);
}

void platform_sleep_ns(uint64_t ns) {
    timespec ts;
    ts.tv_sec = static_cast<time_t>(ns / 1000000000ull);
    ts.tv_nsec = static_cast<long>(ns % 1000000000ull);
    // Resume after signals with the time that is left.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// Widened before multiplying: 5000 ms is 5,000,000,000 ns, more than 32 bits hold.
void platform_sleep_ms(uint32_t ms) { platform_sleep_ns(static_cast<uint64_t>(ms) * 1000000ull); }

void RunningTime::start() { start_at(monotonic_ns()); }

uint64_t RunningTime::look_ms() { return look_at(monotonic_ns()) / 1000000ull; }

void RunningTime::start_at(uint64_t now_ns) {
    last_ns = now_ns;
    ran_ns = 0;
    skipped_ns = 0;
}

// With the default limit, a gap of 300 ms is added to ran_ns, while one of exactly 1 s or more
// goes to skipped_ns.
uint64_t RunningTime::look_at(uint64_t now_ns) {
    // A reading older than the last counts as no time instead of wrapping to a huge unsigned gap.
    const uint64_t gap = now_ns > last_ns ? now_ns - last_ns : 0;
    last_ns = now_ns;
    if (gap >= max_gap_ns)
        skipped_ns += gap;
    else
        ran_ns += gap;
    return ran_ns;
}

// Jumps add up, while the wall offset below replaces the previous one.
void platform_clock_jump_for_test(uint64_t ns) { g_jump_ns.fetch_add(ns, std::memory_order_relaxed); }
void platform_wall_clock_offset_for_test(int64_t ns) { g_wall_offset_ns.store(ns, std::memory_order_relaxed); }
