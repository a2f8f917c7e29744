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
    int32_t threshold = kLogInfo;
    if (const char* s = std::getenv("XBOX_LOG_LEVEL")) {
        long v = std::atol(s);
        threshold = static_cast<int32_t>(v < 0 ? 0 : v > 4 ? 4 : v);
    }
    g_threshold.store(threshold, std::memory_order_relaxed);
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
