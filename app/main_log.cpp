#include "app/main_log.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "app/host_config.h"
#include "host/core/crash_report.h"
#include "host/platform/clock.h"
#include "host/platform/fault.h"
#include "host/platform/files.h"
#include "host/platform/log.h"
#include "host/platform/paths.h"

namespace {

constexpr const char* kVersion = "1.0.0";
std::string g_log_path;
// Held while the log is set up (the streams redirected, the path known, the banner written).
std::mutex g_set_up;

bool file_exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

std::string command_line() {
    std::string out;
    FILE* f = std::fopen("/proc/self/cmdline", "rb");
    if (!f) return out;
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back(c ? static_cast<char>(c) : ' ');
    std::fclose(f);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Kernel version as major.minor build patch (the numbers at the start of the release text).
void system_version(std::string& name, unsigned long v[3]) {
    v[0] = v[1] = v[2] = 0;
    utsname u{};
    if (uname(&u) != 0) {
        name = "Linux";
        return;
    }
    name = u.sysname;
    const char* p = u.release;
    for (int i = 0; i < 3 && *p; ++i) {
        char* end = nullptr;
        v[i] = std::strtoul(p, &end, 10);
        if (end == p || (*end != '.' && i < 2)) break;
        p = end + 1;
    }
}

}  // namespace

const std::string& main_log_path() { return g_log_path; }

std::string main_log_path_once_set_up() {
    std::lock_guard<std::mutex> hold(g_set_up);
    return g_log_path;
}

const char* main_log_version() { return kVersion; }

std::string log_folder_choose(const std::string& program, const std::string& app_data, std::string* why) {
    std::string folder;
    size_t slash = program.rfind('/');
    if (slash != std::string::npos && file_exists(program.substr(0, slash + 1) + "portable.txt")) {
        folder = program.substr(0, slash);
        if (folder.empty()) folder = "/";
    } else {
        if (!user_data_folder_usable(app_data, why)) return {};
        folder = app_data + "/Talvero Cup";
    }
    folder += "/logs";
    // The user's data folder itself may be missing on a fresh account: it is made too.
    if (!ensure_dir(folder, why)) return {};
    return folder;
}

namespace {

// A log of the folder as the rotation found it: its run number, read from its own lines; a log
// of an older version (no number) counts as older than every numbered one.
struct FoundLog {
    std::string name;
    uint64_t run = 0;  // 0: none
    int fd = -1;       // open for reading, so its lock can be looked at
};

constexpr char kRunLine[] = "[LOG] run ";
constexpr size_t kRunLineLength = sizeof kRunLine - 1;

// The number in the "[LOG] run N" line among the first bytes of a log; 0 when there is none.
uint64_t run_number_in(const char* text, size_t size) {
    for (size_t at = 0; at + kRunLineLength < size; ++at) {
        if ((at == 0 || text[at - 1] == '\n') && std::memcmp(text + at, kRunLine, kRunLineLength) == 0) {
            uint64_t n = 0;
            size_t i = at + kRunLineLength;
            for (; i < size && text[i] >= '0' && text[i] <= '9' && n < UINT64_MAX / 10; ++i)
                n = n * 10 + static_cast<uint64_t>(text[i] - '0');
            return i > at + kRunLineLength ? n : 0;
        }
    }
    return 0;
}

// Whether another open of the file (a running host: each holds a lock on its own log for the
// whole run) holds a lock on it. A file system that cannot tell keeps the file as held.
bool held_by_another(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return true;
    return lock.l_type != F_UNLCK;
}

}  // namespace

uint64_t log_rotate(const std::string& folder) {
    DIR* d = opendir(folder.c_str());
    if (!d) return 0;
    std::vector<FoundLog> logs;
    uint64_t highest = 0;
    size_t seen = 0;
    while (dirent* e = readdir(d)) {
        if (seen >= 64) break;
        if (std::strlen(e->d_name) >= 64) continue;
        if (fnmatch("talvero_*.log", e->d_name, 0) != 0) continue;
        ++seen;
        // Only a file is a log; nothing waits on a pipe that stands at a log's name.
        const int fd = open((folder + "/" + e->d_name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        char head[512];
        const ssize_t n = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? pread(fd, head, sizeof head, 0) : -1;
        // An empty file is a run that has only just made its log (it locks the file before it
        // writes its first line) or one that wrote nothing: never counted, never removed.
        if (n <= 0) {
            close(fd);
            continue;
        }
        FoundLog log{e->d_name, run_number_in(head, static_cast<size_t>(n)), fd};
        highest = std::max(highest, log.run);
        logs.push_back(std::move(log));
    }
    closedir(d);
    // Newest first: by run number, the order the runs started in whatever the clock said then;
    // the logs of older versions after them, by their names (the start time); a tie (two runs
    // that took one number at once) by name too.
    std::sort(logs.begin(), logs.end(), [](const FoundLog& a, const FoundLog& b) {
        if (a.run != b.run) return a.run > b.run;
        return std::strcmp(a.name.c_str(), b.name.c_str()) > 0;
    });
    for (size_t i = 0; i < logs.size(); ++i) {
        // The content was read before the lock is looked at: a log that has lines is locked by
        // its run before the first of them is written, so a running host's log is seen held.
        if (i >= 9 && !held_by_another(logs[i].fd)) unlink((folder + "/" + logs[i].name).c_str());
        close(logs[i].fd);
    }
    return highest;
}

std::string log_file_name(const std::string& folder, const std::tm& t) {
    char name[64];
    std::snprintf(name, sizeof(name), "talvero_%04u%02u%02u_%02u%02u%02u.log",
                  static_cast<unsigned>(t.tm_year + 1900), static_cast<unsigned>(t.tm_mon + 1),
                  static_cast<unsigned>(t.tm_mday), static_cast<unsigned>(t.tm_hour),
                  static_cast<unsigned>(t.tm_min), static_cast<unsigned>(t.tm_sec));
    return folder + "/" + name;
}

int log_file_create(const std::string& folder, const std::tm& local, std::string* path) {
    const std::string plain = log_file_name(folder, local);
    for (int n = 1; n < 100; ++n) {
        std::string candidate = plain;
        if (n > 1) {
            char suffix[8];
            std::snprintf(suffix, sizeof suffix, "_%02d.log", n);
            candidate.replace(candidate.size() - 4, 4, suffix);
        }
        const int fd = platform::file_create_regular(candidate, true, 0644);
        if (fd >= 0) {
            *path = candidate;
            return fd;
        }
        // Only another run's log makes way for the next name; anything else at the name fails.
        struct stat st {};
        if (errno != EEXIST || lstat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    }
    return -1;
}

int log_start(const std::string& folder, std::string* path) {
    const uint64_t run = log_rotate(folder) + 1;
    // The wall clock names the file and nothing else: it may stand anywhere (1970 on a machine
    // without a clock battery, an hour back after a time sync).
    const int64_t wall_ns = platform_wall_clock_ns();
    const std::time_t now = static_cast<std::time_t>(wall_ns / 1000000000 - (wall_ns % 1000000000 < 0 ? 1 : 0));
    std::tm t{};
    localtime_r(&now, &t);
    const int fd = log_file_create(folder, t, path);
    if (fd < 0) return -1;
    // Locked before its first line is written, for as long as the run holds its streams on it:
    // no other run's rotation removes it meanwhile.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0)
        LOG_DEBUG(app, "the log %s cannot be locked: %s", path->c_str(), std::strerror(errno));
    char head[256];
    const int n = std::snprintf(head, sizeof head,
                                "[LOG] Talvero Cup %s, %04u-%02u-%02u %02u:%02u:%02u\n"
                                "%s%llu of the logs in this folder (the ten newest runs are kept)\n",
                                kVersion, static_cast<unsigned>(t.tm_year + 1900), static_cast<unsigned>(t.tm_mon + 1),
                                static_cast<unsigned>(t.tm_mday), static_cast<unsigned>(t.tm_hour),
                                static_cast<unsigned>(t.tm_min), static_cast<unsigned>(t.tm_sec), kRunLine,
                                static_cast<unsigned long long>(run));
    if (n > 0 && write(fd, head, static_cast<size_t>(n)) != n)
        LOG_DEBUG(app, "the log %s did not take its first lines: %s", path->c_str(), std::strerror(errno));
    return fd;
}

namespace {

// A log was wanted but none can be written: the terminal says so in one line and keeps what it
// shows with a log (warnings, errors, the summary); the lines meant for the file go nowhere.
void without_log_file(const std::string& why) {
    LogSettings sinks;
    sinks.file = -1;
    sinks.terminal = STDERR_FILENO;
    sinks.level = kLogWarn;  // nothing below reaches a sink: it is not even formatted
    log_configure(sinks);
    std::fflush(stdout);
    if (const int null = open("/dev/null", O_WRONLY | O_CLOEXEC); null >= 0) {
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    LOG_WARN(app, "no log file for this run: %s (ZUZAZE_LOG=0 shows every line here instead)", why.c_str());
}

}  // namespace

void init_logging(const AppConfig& config) {
    if (!config.log) return;
    std::lock_guard<std::mutex> hold(g_set_up);
    struct stat st {};
    if (fstat(STDERR_FILENO, &st) == 0 && S_ISREG(st.st_mode)) return;

    const std::string program = program_path();
    std::string why;
    const std::string folder = log_folder_choose(program, local_app_data_dir(), &why);
    if (folder.empty()) {
        without_log_file(why);
        return;
    }
    // Open first, redirect after: a file that cannot be opened leaves both streams as they
    // were instead of closed.
    std::string path;
    const int fd = log_start(folder, &path);
    if (fd < 0) {
        without_log_file("no new log file could be made in " + folder + ": " + std::strerror(errno));
        return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const int console = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (dup2(fd, STDERR_FILENO) < 0) {
        close(fd);
        if (console >= 0) close(console);
        return;
    }
    LogSettings sinks;
    sinks.file = STDERR_FILENO;
    sinks.terminal = console;
    log_configure(sinks);
    dup2(fd, STDOUT_FILENO);
    close(fd);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    g_log_path = path;

    crash_unhandled_install();

    std::string sys;
    unsigned long ver[3];
    system_version(sys, ver);
    std::fprintf(stderr, "[LOG] exe %s\n[LOG] %s %lu.%lu build %lu\n", program.c_str(), sys.c_str(),
                 ver[0], ver[1], ver[2]);
    std::fprintf(stderr, "[LOG] command line: %s\n", command_line().c_str());
    if (const char* gw = config.launcher_version.c_str(); config.launched) {
        const char* mode = config.launcher_mode.empty() ? nullptr : config.launcher_mode.c_str();
        std::fprintf(stderr, "[LOG] started by Gatewheel %s (%s)\n", gw, mode ? mode : "desktop");
    }
}
