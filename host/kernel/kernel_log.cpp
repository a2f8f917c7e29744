#include "host/kernel/kernel_config.h"
#include "host/kernel/kernel_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "host/kernel/kernel_hooks.h"

namespace {

std::mutex g_log_lock;
FILE* g_log_file = nullptr;
std::atomic<int32_t> g_threshold{kLogInfo};

const char* level_word(int32_t level) {
    switch (level) {
        case kLogError: return "ERROR";
        case kLogWarn: return "WARN ";
        case kLogInfo: return "INFO ";
        case kLogDebug: return "DEBUG";
        case kLogTrace: return "TRACE";
        default: return "?????";
    }
}

}  // namespace

void kernel_log_open(const char* path) {
    std::lock_guard<std::mutex> guard(g_log_lock);
    if (g_log_file) std::fclose(g_log_file);
    g_log_file = std::fopen(path, "w");
    g_threshold.store(kernel_config().log_level, std::memory_order_relaxed);
}

void kernel_log_close() {
    std::lock_guard<std::mutex> guard(g_log_lock);
    if (g_log_file) std::fclose(g_log_file);
    g_log_file = nullptr;
}

int32_t kernel_log_threshold() { return g_threshold.load(std::memory_order_relaxed); }

void kernel_log(int32_t level, const char* category, const char* format, ...) {
    if (level > g_threshold.load(std::memory_order_relaxed)) return;
    LocalClockTime t = g_kernel_host.local_time();
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    std::lock_guard<std::mutex> guard(g_log_lock);
    FILE* out = g_log_file ? g_log_file : stderr;
    std::fprintf(out, "[%02d:%02d:%02d.%03d] %s [%-6s] %s\n", t.hour, t.minute, t.second, t.millisecond,
                 level_word(level), category, text);
    std::fflush(out);
}

int32_t kernel_log_budget() {
    return kernel_config().log_budget;
}
