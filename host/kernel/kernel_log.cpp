#include "host/kernel/kernel_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<int32_t> g_threshold{kLogInfo};

}  // namespace

void kernel_log_start() {
    int32_t threshold = kLogInfo;
    if (const char* s = std::getenv("XBOX_LOG_LEVEL")) {
        long v = std::atol(s);
        threshold = static_cast<int32_t>(v < 0 ? 0 : v > 4 ? 4 : v);
    }
    g_threshold.store(threshold, std::memory_order_relaxed);
    // The channel carries the host's own kernel lines too, which are written at debug.
    log_set_level(LogChannel::kernel, threshold > kLogDebug ? static_cast<LogLevel>(threshold) : kLogDebug);
}

int32_t kernel_log_threshold() { return g_threshold.load(std::memory_order_relaxed); }

void kernel_log(int32_t level, const char* category, const char* format, ...) {
    if (level > g_threshold.load(std::memory_order_relaxed)) return;
    if (!log_on(LogChannel::kernel, static_cast<LogLevel>(level))) return;
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    log_write(LogChannel::kernel, static_cast<LogLevel>(level), "[%s] %s", category, text);
}

int32_t kernel_log_budget() {
    static const int32_t budget = [] {
        const char* s = std::getenv("ZUZAZE_KERNEL_LOG_BUDGET");
        if (!s) return int32_t{200};
        long v = std::strtol(s, nullptr, 0);
        if (v < 0) v = 0;
        if (v > INT32_MAX) v = INT32_MAX;
        return static_cast<int32_t>(v);
    }();
    return budget;
}
