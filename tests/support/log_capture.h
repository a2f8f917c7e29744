#pragma once
// The log's sinks for one test: the main log file and the terminal become two memory files,
// read back with file() and terminal(); the sinks and levels the test found are put back when
// it ends.
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "host/platform/log.h"

class LogCapture {
public:
    explicit LogCapture(LogLevel level = kLogDebug) : saved_(log_settings()) {
        for (int c = 0; c < kLogChannelCount; ++c) saved_levels_[c] = static_cast<LogLevel>(g_log_levels[c].load());
        file_ = memfd_create("log_file", MFD_CLOEXEC);
        terminal_ = memfd_create("log_terminal", MFD_CLOEXEC);
        LogSettings s;
        s.file = file_;
        s.terminal = terminal_;
        s.level = level;
        log_configure(s);
    }
    ~LogCapture() {
        log_configure(saved_);
        for (int c = 0; c < kLogChannelCount; ++c) log_set_level(static_cast<LogChannel>(c), saved_levels_[c]);
        close(file_);
        close(terminal_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string file() const { return read_all(file_); }
    std::string terminal() const { return read_all(terminal_); }
    // The file's lines without the time at their start.
    std::string lines() const { return without_log_times(file()); }
    // lines(), and the file starts empty again.
    std::string take() {
        std::string out = lines();
        if (ftruncate(file_, 0) == 0) lseek(file_, 0, SEEK_SET);
        return out;
    }

    // The file's texts: each line without its time, level and channel.
    std::string texts() const { return texts_of(file()); }
    static std::string texts_of(const std::string& log) {
        std::string out;
        for (size_t at = 0; at < log.size();) {
            size_t end = log.find('\n', at);
            end = end == std::string::npos ? log.size() : end + 1;
            size_t from = at;
            if (end - at > 15 && log[at] == '[' && log[at + 13] == ']' && log[at + 3] == ':') {
                const size_t channel = at + 21;  // after "LEVEL "
                const size_t close = log.find("] ", channel);
                if (log[channel] == '[' && close != std::string::npos && close < end) from = close + 2;
            }
            out.append(log, from, end - from);
            at = end;
        }
        return out;
    }

    static std::string without_log_times(const std::string& log) {
        std::string out;
        for (size_t at = 0; at < log.size();) {
            size_t end = log.find('\n', at);
            end = end == std::string::npos ? log.size() : end + 1;
            const bool timed = end - at > 15 && log[at] == '[' && log[at + 13] == ']' && log[at + 3] == ':';
            out.append(log, timed ? at + 15 : at, end - (timed ? at + 15 : at));
            at = end;
        }
        return out;
    }

private:
    static std::string read_all(int fd) {
        std::string out;
        char buffer[4096];
        for (off_t at = 0;;) {
            const ssize_t n = pread(fd, buffer, sizeof buffer, at);
            if (n <= 0) return out;
            out.append(buffer, static_cast<size_t>(n));
            at += n;
        }
    }

    LogSettings saved_;
    LogLevel saved_levels_[kLogChannelCount];
    int file_ = -1;
    int terminal_ = -1;
};

// In the form of gtest's CaptureStderr / GetCapturedStderr, for a test that reads what the log
// received over a stretch: the lines without their times.
inline LogCapture*& log_capture_current() {
    static LogCapture* current = nullptr;
    return current;
}
inline void log_capture_begin() {
    delete log_capture_current();
    log_capture_current() = new LogCapture;
}
inline std::string log_capture_end() {
    LogCapture*& c = log_capture_current();
    std::string out = c ? c->lines() : std::string();
    delete c;
    c = nullptr;
    return out;
}
// log_capture_end, each line without its level and channel too: for a test about the text.
inline std::string log_capture_texts() {
    LogCapture*& c = log_capture_current();
    std::string out = c ? c->texts() : std::string();
    delete c;
    c = nullptr;
    return out;
}
