#include "host/kernel/title_time.h"

#include <atomic>
#include <climits>

#include "host/platform/clock.h"

namespace {

constexpr int64_t kEpochDifference100ns = 116444736000000000ll;  // 1601-01-01 to 1970-01-01
constexpr int64_t kNoLookYet = INT64_MIN;

// The title's now minus the counter, both in 100-ns units: one word, so that a look on any
// thread reads the base time and the base counter together, and the first look of two at once
// is the one both keep.
std::atomic<int64_t> g_now_minus_counter{kNoLookYet};

// The counter in 100-ns units: whole seconds and the remainder apart, so the product cannot
// overflow.
int64_t counter_100ns() {
    static const uint64_t f = platform_counter_frequency() ? platform_counter_frequency() : 1;
    const uint64_t c = platform_counter_now();
    return static_cast<int64_t>(c / f * 10000000 + c % f * 10000000 / f);
}

}  // namespace

int64_t host_system_time_now() {
    const int64_t ns = platform_wall_clock_ns();
    // Rounded down also before 1970, so that the time never moves back across it.
    const int64_t units = ns / 100 - (ns % 100 < 0 ? 1 : 0);
    return units + kEpochDifference100ns;
}

int64_t title_system_time_now() {
    const int64_t counter = counter_100ns();
    int64_t base = g_now_minus_counter.load();
    if (base == kNoLookYet) {
        const int64_t first = host_system_time_now() - counter;
        if (g_now_minus_counter.compare_exchange_strong(base, first)) base = first;
    }
    return base + counter;
}

int64_t title_time_until(int64_t due) {
    int64_t left;
    if (__builtin_sub_overflow(due, title_system_time_now(), &left)) left = due < 0 ? INT64_MIN : INT64_MAX;
    return left;
}

void title_time_restart_for_test() { g_now_minus_counter.store(kNoLookYet); }
