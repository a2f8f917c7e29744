/*
 * Formats kernel lines and filters them twice: by a threshold of its own, INFO until
 * kernel_log_start loads the configured one, then by the shared log channel.
 */
#include "host/kernel/kernel_config.h"
#include "host/kernel/kernel_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<int32_t> g_threshold{kLogInfo};

}  // namespace

void kernel_log_start() {
    const int32_t threshold = kernel_config().log_level;
    g_threshold.store(threshold, std::memory_order_relaxed);
    // The channel carries the host's own kernel lines too, which are written at debug.
    log_set_level(LogChannel::kernel, threshold > kLogDebug ? static_cast<LogLevel>(threshold) : kLogDebug);
}

int32_t kernel_log_threshold() { return g_threshold.load(std::memory_order_relaxed); }

void kernel_log(int32_t level, const char* category, const char* format, ...) {
    // Higher levels are more detailed. At threshold INFO the channel is still opened to DEBUG, so
    // a DEBUG line has to be dropped here.
    if (level > g_threshold.load(std::memory_order_relaxed)) return;
    if (!log_on(LogChannel::kernel, static_cast<LogLevel>(level))) return;
    char text[1024];
    va_list ap;
    va_start(ap, format);
    // Cuts longer text to 1023 characters plus the terminator.
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    log_write(LogChannel::kernel, static_cast<LogLevel>(level), "[%s] %s", category, text);
}

// Compared with kernel_call_count(); some memory lines stop at half of it.
int32_t kernel_log_budget() {
    return kernel_config().log_budget;
}
