/*
 * Turns a log call into one whole line of text and hands it to up to two descriptors, the file
 * sink and the terminal sink. Log calls meet in vwrite, which formats into a Line and passes it to
 * write_all; log_summary adds a bare line for the terminal. Sinks and levels are atomics read
 * without the lock for quick decisions, while the mutex orders the writing itself against
 * log_configure. vwrite tests only the terminal's level: the channel's level must be asked through
 * log_on before the call.
 */
#include "host/platform/log.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

// A slot left out here would start at 0, which is kLogError. The values are constants, so a line
// logged while other static objects are still being built already finds them.
std::atomic<int32_t> g_log_levels[kLogChannelCount] = {
    kLogDebug, kLogDebug, kLogDebug, kLogDebug, kLogDebug, kLogDebug, kLogDebug, kLogDebug, kLogDebug, kLogDebug};

namespace {

// Indexed by the LogChannel value, so the order must follow the enum.
constexpr const char* kChannelNames[kLogChannelCount] = {"core",  "kernel", "gpu",      "render", "apu",
                                                         "usb",   "movie",  "platform", "app",    "title"};

// The sinks; a test hands in its own while threads of earlier ones may still write.
std::atomic<int> g_file{2};
std::atomic<int> g_terminal{-1};
std::atomic<int32_t> g_terminal_level{kLogWarn};

// The words are five characters wide, which keeps the channel column aligned in the file.
const char* level_word(LogLevel level) {
    switch (level) {
        case kLogError: return "ERROR";
        case kLogWarn: return "WARN ";
        case kLogInfo: return "INFO ";
        case kLogDebug: return "DEBUG";
        case kLogTrace: return "TRACE";
    }
    return "?????";
}

// Lines of several threads never mix, whatever file the sink is. The sinks change under it too,
// and a writer takes its sink only once it holds it: when log_configure returns, no line goes to
// a sink handed back any more, so its maker may close it.
std::mutex g_write_lock;

void write_all(const std::atomic<int>& sink, const char* text, size_t size) {
    std::lock_guard<std::mutex> guard(g_write_lock);
    const int fd = sink.load(std::memory_order_relaxed);
    // The sink may have been turned off since vwrite looked at it without the lock.
    if (fd < 0) return;
    while (size > 0) {
        const ssize_t n = write(fd, text, size);
        if (n <= 0) return;
        text += n;
        size -= static_cast<size_t>(n);
    }
}

// One line, formatted whole before it is written.
class Line {
public:
    Line() = default;
    // text_ may point into the object's own small_ or at a heap block it must free, so a
    // memberwise copy would dangle or free twice.
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
    ~Line() {
        if (text_ != small_) std::free(text_);
    }

    // Appends the formatted text, keeping room for the newline end_line may add. A long text
    // that finds no memory is cut to what fits.
    void vappend(const char* format, va_list args) {
        va_list again;
        // The first attempt uses up args, so the second one after growing needs its own copy.
        va_copy(again, args);
        const int n = std::vsnprintf(text_ + size_, capacity_ - size_ - 1, format, args);
        if (n > 0) {
            // The 2 extra bytes are for the newline and the terminating zero. In the empty
            // 1024-byte buffer, 1022 characters need 1024 and fit; 1023 need 1025 and make it
            // grow.
            const size_t need = size_ + static_cast<size_t>(n) + 2;
            if (need <= capacity_) {
                size_ += static_cast<size_t>(n);
            } else if (grow(need)) {
                std::vsnprintf(text_ + size_, capacity_ - size_ - 1, format, again);
                size_ += static_cast<size_t>(n);
            } else {
                size_ = capacity_ - 2;
            }
        }
        va_end(again);
    }
    void append(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        vappend(format, args);
        va_end(args);
    }
    void end_line() {
        if (size_ == 0 || text_[size_ - 1] != '\n') text_[size_++] = '\n';
        text_[size_] = 0;
    }
    size_t size() const { return size_; }
    const char* text() const { return text_; }

private:
    bool grow(size_t need) {
        char* bigger = static_cast<char*>(std::malloc(need));
        if (!bigger) return false;
        // Only the finished size_ bytes move; vappend formats the truncated tail of its first
        // attempt again.
        std::memcpy(bigger, text_, size_);
        if (text_ != small_) std::free(text_);
        text_ = bigger;
        capacity_ = need;
        return true;
    }

    char small_[1024];
    char* text_ = small_;
    size_t capacity_ = sizeof small_;
    size_t size_ = 0;
};

void append_time(Line& line) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm t{};
    localtime_r(&now.tv_sec, &t);
    // The division truncates: 999999999 ns gives 999, so the field stays at three digits.
    line.append("[%02d:%02d:%02d.%03d] ", t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(now.tv_nsec / 1000000));
}

void vwrite(LogChannel channel, LogLevel level, const char* suffix, const char* format, va_list args) {
    const int file = g_file.load(std::memory_order_relaxed);
    const int terminal = g_terminal.load(std::memory_order_relaxed);
    const char* name = kChannelNames[static_cast<int>(channel)];
    va_list again;
    va_copy(again, args);
    if (file >= 0) {
        Line line;
        append_time(line);
        line.append("%s [%s] ", level_word(level), name);
        line.vappend(format, args);
        // Ending the first line here puts the note on a line of its own. Both go out in one
        // write_all, so no other thread's line comes between them.
        if (suffix) {
            line.end_line();
            line.append("%s", suffix);
        }
        line.end_line();
        write_all(g_file, line.text(), line.size());
    }
    // Lower numbers are more severe: at kLogWarn (1) errors and warnings pass, and kLogInfo (2)
    // does not.
    if (terminal >= 0 && level <= g_terminal_level.load(std::memory_order_relaxed)) {
        Line line;
        line.append("[%s] %s: ", name, level == kLogError ? "error" : level == kLogWarn ? "warning" : "note");
        line.vappend(format, again);
        line.end_line();
        write_all(g_terminal, line.text(), line.size());
    }
    va_end(again);
}

}  // namespace

void log_configure(const LogSettings& settings) {
    std::lock_guard<std::mutex> guard(g_write_lock);
    g_file.store(settings.file, std::memory_order_relaxed);
    g_terminal.store(settings.terminal, std::memory_order_relaxed);
    g_terminal_level.store(settings.terminal_level, std::memory_order_relaxed);
    for (std::atomic<int32_t>& level : g_log_levels) level.store(settings.level, std::memory_order_relaxed);
}

LogSettings log_settings() {
    LogSettings s;
    s.file = g_file.load(std::memory_order_relaxed);
    s.terminal = g_terminal.load(std::memory_order_relaxed);
    s.level = static_cast<LogLevel>(g_log_levels[0].load(std::memory_order_relaxed));
    s.terminal_level = static_cast<LogLevel>(g_terminal_level.load(std::memory_order_relaxed));
    return s;
}

void log_set_level(LogChannel channel, LogLevel level) {
    g_log_levels[static_cast<int>(channel)].store(level, std::memory_order_relaxed);
}

const char* log_channel_name(LogChannel channel) { return kChannelNames[static_cast<int>(channel)]; }

void log_write(LogChannel channel, LogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vwrite(channel, level, nullptr, format, args);
    va_end(args);
}

void log_vwrite(LogChannel channel, LogLevel level, const char* format, va_list args) {
    vwrite(channel, level, nullptr, format, args);
}

void LogLine::add(const char* format, ...) {
    if (size_ >= sizeof text_ - 1) return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text_ + size_, sizeof text_ - size_, format, args);
    va_end(args);
    // vsnprintf returns the length the whole piece would have had, so the sum is capped: 2040 held
    // plus a piece of 20 gives 2047, not 2060.
    if (n > 0) size_ = std::min(size_ + static_cast<size_t>(n), sizeof text_ - 1);
}

void LogLine::write(LogChannel channel, LogLevel level) const {
    // Passed through "%s" because a percent sign in the collected text must not be read as a
    // format.
    if (log_on(channel, level)) log_write(channel, level, "%s", text_);
}

void log_summary(const char* format, ...) {
    const int terminal = g_terminal.load(std::memory_order_relaxed);
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // vwrite gives the file its line (an info line, which the terminal does not receive).
    vwrite(LogChannel::app, kLogInfo, nullptr, format, args);
    if (terminal >= 0) {
        Line line;
        line.vappend(format, again);
        line.end_line();
        write_all(g_terminal, line.text(), line.size());
    }
    va_end(again);
    va_end(args);
}

bool log_limit_take(LogLimit& limit, uint64_t* count) {
    const uint64_t n = limit.seen.fetch_add(1, std::memory_order_relaxed) + 1;
    if (count) *count = n;
    // A power of two shares no bit with the number below it: 64 & 63 is 0, while 65 & 64 is 64.
    // With full at 16, occurrences 1 to 16 are written, then 32, 64, 128.
    return n <= limit.full || (n & (n - 1)) == 0;
}

void log_limited_write(LogLimit& limit, LogChannel channel, LogLevel level, const char* format, ...) {
    uint64_t n;
    if (!log_limit_take(limit, &n)) return;
    char note[64];
    if (n > limit.full)
        std::snprintf(note, sizeof note, "  (the line above: %llu times so far)", static_cast<unsigned long long>(n));
    va_list args;
    va_start(args, format);
    vwrite(channel, level, n > limit.full ? note : nullptr, format, args);
    va_end(args);
}
