#include "host/kernel/kernel_hooks.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/platform/clock.h"

KernelHooks g_kernel_hooks{};

namespace {

// Millisecond resolution is all a tick count needs; the coarse clock is the cheap one, and it
// is read on every kernel call.
uint32_t linux_tick_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}

LocalClockTime linux_local_time() {
    constexpr int64_t kSecond = 1000000000;
    const int64_t ns = platform_wall_clock_ns();
    const int64_t into_second = (ns % kSecond + kSecond) % kSecond;  // also before 1970
    const time_t seconds = static_cast<time_t>((ns - into_second) / kSecond);
    tm t{};
    localtime_r(&seconds, &t);
    return {t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(into_second / 1000000)};
}

uint64_t linux_perf_counter() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t linux_perf_frequency() { return 1000000000u; }

void linux_sleep_ms(uint32_t ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

// A tracer shows as a non-zero TracerPid in /proc/self/status.
bool linux_debugger_present() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return false;
    char line[256];
    bool traced = false;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            traced = std::atoi(line + 10) != 0;
            break;
        }
    }
    std::fclose(f);
    return traced;
}

void linux_debug_break() { std::raise(SIGTRAP); }

void linux_exit_process(int code) {
    // The process ends without exit handlers: what must be finished is finished here.
    if (g_kernel_hooks.before_process_exit) g_kernel_hooks.before_process_exit();
    std::fflush(nullptr);
    std::_Exit(code);
}

// The date of a transition as the console stores it: week of the month (5 = the last such
// weekday of the month) rather than the day of the month.
void transition_date(const tm& t, uint8_t out[4]) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int year = t.tm_year + 1900;
    int days = kDays[t.tm_mon] + (t.tm_mon == 1 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0));
    int week = (t.tm_mday - 1) / 7 + 1;
    if (t.tm_mday + 7 > days) week = 5;
    out[0] = static_cast<uint8_t>(t.tm_mon + 1);
    out[1] = static_cast<uint8_t>(week);
    out[2] = static_cast<uint8_t>(t.tm_wday);
    out[3] = static_cast<uint8_t>(t.tm_hour);
}

void copy_name(const char* s, char16_t out[32]) {
    for (int i = 0; i < 31 && s && s[i]; ++i) out[i] = static_cast<unsigned char>(s[i]);
}

}  // namespace

// The bias of standard time and, when the zone keeps daylight time, the transitions of the
// current year, found by walking the year hour by hour and watching tm_isdst change.
HostTimeZone host_time_zone_linux() {
    HostTimeZone z;
    tzset();
    time_t now = static_cast<time_t>(platform_wall_clock_ns() / 1000000000);
    tm cur{};
    if (!localtime_r(&now, &cur)) return z;
    tm jan{};
    jan.tm_year = cur.tm_year;
    jan.tm_mday = 1;
    jan.tm_isdst = -1;
    time_t start = mktime(&jan);
    if (start == static_cast<time_t>(-1)) return z;

    long std_offset = 0, dst_offset = 0;
    bool have_std = false, have_dst = false;
    tm prev{};
    localtime_r(&start, &prev);
    for (int h = 0; h <= 366 * 24; ++h) {
        time_t t = start + static_cast<time_t>(h) * 3600;
        tm lt{};
        localtime_r(&t, &lt);
        if (lt.tm_isdst > 0) {
            if (!have_dst) dst_offset = lt.tm_gmtoff;
            have_dst = true;
        } else if (!have_std) {
            std_offset = lt.tm_gmtoff;
            have_std = true;
        }
        if (h > 0 && (lt.tm_isdst > 0) != (prev.tm_isdst > 0)) {
            // The transition happens at the old local time's next hour.
            tm at = prev;
            at.tm_hour += 1;
            if (lt.tm_isdst > 0) transition_date(at, z.daylight_date); else transition_date(at, z.standard_date);
        }
        prev = lt;
    }
    if (!have_std) std_offset = cur.tm_gmtoff;
    z.bias = static_cast<int32_t>(-std_offset / 60);
    z.standard_bias = 0;
    z.daylight_bias = have_dst ? static_cast<int32_t>(-(dst_offset - std_offset) / 60) : 0;
    copy_name(tzname[0], z.standard_name);
    copy_name(tzname[1], z.daylight_name);
    z.ok = true;
    return z;
}

KernelHostFacts g_kernel_host{linux_tick_ms,      linux_local_time, host_time_zone_linux,
                              linux_perf_counter, linux_perf_frequency, linux_sleep_ms,
                              linux_debugger_present, linux_debug_break, linux_exit_process};
