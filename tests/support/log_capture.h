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
