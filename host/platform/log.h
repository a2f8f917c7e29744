#pragma once
// The host's one log. Every line has a channel (the subsystem that writes it) and a level; the
// main log file receives every line up to its channel's level as
//   "[hh:mm:ss.mmm] LEVEL [channel] text"
// and the terminal receives only warnings and errors ("[channel] warning: text") and the
// start-up summary. A line whose level is off costs one compare: the arguments are formatted
// only when the line is written.
//
//   LOG_INFO(apu, "voice %u started", v);
//   LOG_WARN(platform, "no sound device (%s): the game runs silent", why);
//
// Until the program hands in its sinks (log_configure), every line goes to standard error, so a
// test or a tool sees what the host writes where it always did.
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

enum LogLevel : int32_t { kLogError = 0, kLogWarn = 1, kLogInfo = 2, kLogDebug = 3, kLogTrace = 4 };

enum class LogChannel : uint8_t { core, kernel, gpu, render, apu, usb, movie, platform, app, title };
constexpr int kLogChannelCount = 10;

// The sinks, set up by the program at start-up.
struct LogSettings {
    int file = 2;                    // descriptor of the main log file; -1: none
    int terminal = -1;               // descriptor of the terminal; -1: none (or it is the file)
    LogLevel level = kLogDebug;      // detail written, every channel
    LogLevel terminal_level = kLogWarn;  // detail the terminal receives (warnings and errors)
};

void log_configure(const LogSettings& settings);
LogSettings log_settings();

// One channel's detail (the kernel's own switch raises or lowers it alone).
void log_set_level(LogChannel channel, LogLevel level);

extern std::atomic<int32_t> g_log_levels[kLogChannelCount];

inline bool log_on(LogChannel channel, LogLevel level) {
    return level <= g_log_levels[static_cast<int>(channel)].load(std::memory_order_relaxed);
}

// Writes one line (a newline at the end of format is optional: the line gets one). Text over
// several lines is written whole, prefixed once.
void log_write(LogChannel channel, LogLevel level, const char* format, ...) __attribute__((format(printf, 3, 4)));

void log_vwrite(LogChannel channel, LogLevel level, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

// A line built from pieces (a dump of words in a loop), written whole as one line.
class LogLine {
public:
    void add(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void write(LogChannel channel, LogLevel level) const;

private:
    char text_[2048] = "";
    size_t size_ = 0;
};

// A line of the start-up summary: the terminal shows it as it is, the file as an info line of
// the app channel.
void log_summary(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The channel's name in the lines ("apu", "kernel" ...).
const char* log_channel_name(LogChannel channel);

#define LOG_AT(channel, level, ...)                                                   \
    do {                                                                              \
        if (log_on(LogChannel::channel, level)) log_write(LogChannel::channel, level, __VA_ARGS__); \
    } while (0)
#define LOG_ERROR(channel, ...) LOG_AT(channel, kLogError, __VA_ARGS__)
#define LOG_WARN(channel, ...) LOG_AT(channel, kLogWarn, __VA_ARGS__)
#define LOG_INFO(channel, ...) LOG_AT(channel, kLogInfo, __VA_ARGS__)
#define LOG_DEBUG(channel, ...) LOG_AT(channel, kLogDebug, __VA_ARGS__)
#define LOG_TRACE(channel, ...) LOG_AT(channel, kLogTrace, __VA_ARGS__)

// Lines written from hot paths, with a budget: the first `full` occurrences of a line are written
// as they come, later ones are counted and one is written at each doubling of the count (the
// 32nd, 64th, 128th ...) with a note of how many there have been. A line that repeats without
// end (an unknown button in every pad script a fuzzer writes, a device register read in a loop)
// costs a few dozen lines of the log instead of filling the disk, and the count still shows
// that it goes on.
struct LogLimit {
    uint32_t full;                    // occurrences written in full
    std::atomic<uint64_t> seen{0};    // occurrences so far
};

// Counts one occurrence; true when it is to be written. *count (when given) receives its number,
// 1 for the first.
bool log_limit_take(LogLimit& limit, uint64_t* count = nullptr);

// Writes the line when its level is on and log_limit_take says so (an occurrence of a level
// that is off is not counted); an occurrence past the first `full` ends with
// "  (the line above: N times so far)".
void log_limited_write(LogLimit& limit, LogChannel channel, LogLevel level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
#define LOG_LIMITED(limit, channel, level, ...)                                                    \
    do {                                                                                           \
        if (log_on(LogChannel::channel, level)) log_limited_write(limit, LogChannel::channel, level, __VA_ARGS__); \
    } while (0)

// Starts the count again (a device that is configured afresh).
inline void log_limit_reset(LogLimit& limit) { limit.seen.store(0, std::memory_order_relaxed); }
