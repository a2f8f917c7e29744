// The main log: folder choice, rotation, redirection and banner (redirecting tests run in a
// child process, so the test's own streams stay as they are).
#include "app/host_config.h"
#include "app/main_log.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "host/platform/clock.h"
#include "tests/support/child_process.h"
#include "tests/support/pipe_reader.h"
#include "tests/support/temp_folder.h"
#include "tests/support/user_folders.h"

namespace {

TempFolder temp_dir() {
    TempFolder folder("zuzaze_log_");
    EXPECT_FALSE(folder.path().empty());
    return folder;
}

void touch(const std::string& path) { std::ofstream(path) << "x"; }

bool is_dir(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> list(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string slurp(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string old_log(int i) {
    char name[64];
    std::snprintf(name, sizeof(name), "talvero_2020010%d_1200%02d.log", 1 + i / 10, i % 10);
    return name;
}

TEST(LogFolder, PortableBesideTheProgramElseUnderTheSaveRoot) {
    const TempFolder folder = temp_dir();
    const std::string& root = folder.path();
    mkdir((root + "/bin").c_str(), 0755);
    touch(root + "/bin/portable.txt");
    EXPECT_EQ(log_folder_choose(root + "/bin/talvero_zuzaze", root + "/appdata"), root + "/bin/logs");
    EXPECT_TRUE(is_dir(root + "/bin/logs"));
    EXPECT_FALSE(is_dir(root + "/appdata"));

    mkdir((root + "/appdata").c_str(), 0755);
    EXPECT_EQ(log_folder_choose(root + "/other/talvero_zuzaze", root + "/appdata"),
              root + "/appdata/Talvero Cup/logs");
    EXPECT_TRUE(is_dir(root + "/appdata/Talvero Cup/logs"));
}

TEST(LogFolder, NoApplicationDataFolderOrOneTooLongMeansNoLog) {
    const TempFolder folder = temp_dir();
    const std::string& root = folder.path();
    std::string long_dir = root + "/";
    long_dir += std::string(220 - long_dir.size(), 'a');
    ASSERT_EQ(long_dir.size(), 220u);
    mkdir(long_dir.c_str(), 0755);
    EXPECT_EQ(log_folder_choose("/nowhere/prog", long_dir), long_dir + "/Talvero Cup/logs");

    const std::string too_long = long_dir.substr(0, 219) + "bb";
    mkdir(too_long.c_str(), 0755);
    EXPECT_EQ(log_folder_choose("/nowhere/prog", too_long), "");
    EXPECT_FALSE(is_dir(too_long + "/Talvero Cup"));
    EXPECT_EQ(log_folder_choose("/nowhere/prog", ""), "");
}

TEST(LogRotate, KeepsTheNineNewestAndNamesItDoesNotOwn) {
    const TempFolder folder = temp_dir();
    const std::string& dir = folder.path();
    for (int i = 0; i < 11; ++i) touch(dir + "/" + old_log(i));
    const std::string long_name = "talvero_" + std::string(52, '0') + ".log";  // 64 characters
    touch(dir + "/" + long_name);
    touch(dir + "/notes.txt");
    log_rotate(dir);
    std::vector<std::string> want;
    for (int i = 2; i < 11; ++i) want.push_back(old_log(i));
    want.push_back(long_name);
    want.push_back("notes.txt");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(list(dir), want);
}

TEST(LogFileName, LocalTimeStamp) {
    std::tm t{};
    t.tm_year = 126, t.tm_mon = 0, t.tm_mday = 2, t.tm_hour = 3, t.tm_min = 4, t.tm_sec = 5;
    EXPECT_EQ(log_file_name("/x/logs", t), "/x/logs/talvero_20260102_030405.log");
}

// Two runs started in the same second write two files, which sort in the order of the runs; a
// name held by something other than a log file is not stepped over.
TEST(LogFileName, RunsInTheSameSecondGetFilesOfTheirOwn) {
    const TempFolder folder = temp_dir();
    const std::string& dir = folder.path();
    std::tm t{};
    t.tm_year = 126, t.tm_mon = 0, t.tm_mday = 2, t.tm_hour = 3, t.tm_min = 4, t.tm_sec = 5;
    std::vector<std::string> paths;
    for (int run = 0; run < 11; ++run) {
        std::string path;
        const int fd = log_file_create(dir, t, &path);
        ASSERT_GE(fd, 0) << run;
        close(fd);
        paths.push_back(path);
    }
    EXPECT_EQ(paths[0], dir + "/talvero_20260102_030405.log");
    EXPECT_EQ(paths[1], dir + "/talvero_20260102_030405_02.log");
    EXPECT_EQ(paths[10], dir + "/talvero_20260102_030405_11.log");
    std::vector<std::string> sorted = paths;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, paths);

    // A folder, a pipe or a link at the name: no log there, none written through it.
    const std::string outside = dir + "/outside.txt";
    const std::function<void(const std::string&)> holders[] = {
        [](const std::string& p) { mkdir(p.c_str(), 0755); },
        [](const std::string& p) { mkfifo(p.c_str(), 0600); },
        [&](const std::string& p) { symlink(outside.c_str(), p.c_str()); },
    };
    t.tm_sec = 6;
    for (const auto& hold : holders) {
        const std::string name = log_file_name(dir, t);
        hold(name);
        std::string path = "unchanged";
        EXPECT_TRUE(ends_without_waiting_on(name, [&] { EXPECT_EQ(log_file_create(dir, t, &path), -1); }))
            << "the log's open waited on the pipe " << name;
        EXPECT_EQ(path, "unchanged") << name;
        ++t.tm_sec;
    }
    EXPECT_FALSE(std::filesystem::exists(outside));
}

// ---- The ten newest runs, whatever the clock said ----------------------------------------------

// The wall clock stood at `at` (ns since 1970) for what follows; right again when it goes,
// however the test ends.
struct WallClockAt {
    explicit WallClockAt(int64_t at) {
        platform_wall_clock_offset_for_test(0);
        platform_wall_clock_offset_for_test(at - platform_wall_clock_ns());
    }
    ~WallClockAt() { platform_wall_clock_offset_for_test(0); }
};

int64_t real_now_ns() {
    platform_wall_clock_offset_for_test(0);
    return platform_wall_clock_ns();
}

std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A start of the host at wall-clock time `at`: its log, made and left (the run is over) unless
// `running`, whose descriptor the caller keeps (the run goes on, holding its log).
std::string start_at(const std::string& dir, int64_t at, int* running = nullptr) {
    const WallClockAt clock(at);
    std::string path;
    const int fd = log_start(dir, &path);
    EXPECT_GE(fd, 0);
    if (running) *running = fd;
    else if (fd >= 0) close(fd);
    return base_name(path);
}

// The user's logs of the version before, which carry no run number: older than every numbered
// one, ordered among themselves by the time in their names.
const char* const kEarlierVersionLogs[] = {"talvero_20261201_100000.log", "talvero_20261202_100000.log",
                                           "talvero_20261203_100000.log"};

void put_earlier_version_logs(const std::string& dir) {
    for (const char* name : kEarlierVersionLogs)
        std::ofstream(dir + "/" + name) << "[LOG] Talvero Cup 1.0.0, 2026-12-01 10:00:00\n[LOG] exe /x\n";
}

// After each start the folder holds the logs of the ten runs that started last, whatever the
// clock said at each: at 1970, in 2040, an hour back, the same second twice. The logs of the
// version before go first, the oldest name first, and then the oldest runs.
TEST(LogRotate, KeepsTheTenRunsThatStartedLastWhateverTheClockSaid) {
    const TempFolder folder = temp_dir();
    const std::string& dir = folder.path();
    put_earlier_version_logs(dir);
    const int64_t now = real_now_ns();
    const int64_t s = 1000000000;
    const int64_t year_1970 = 60 * s + s / 2;               // 1970-01-01, a minute past midnight
    const int64_t year_2040 = 2222222222ll * s + s / 2;     // 2040-06-02
    const struct {
        const char* what;
        int64_t at;
    } starts[] = {
        {"now", now},           {"1970", year_1970},        {"2040", year_2040},
        {"an hour back", now - 3600 * s},                   {"1970 again", year_1970 + 5 * s},
        {"a second", year_2040 + 7 * s},                    {"the same second", year_2040 + 7 * s},
        {"now again", now + s}, {"1970, a minute on", year_1970 + 60 * s},
        {"2040, a day on", year_2040 + 86400 * s},          {"an hour back again", now - 3599 * s},
        {"1970 once more", year_1970 + 2 * s},              {"now, last", now + 2 * s},
    };
    std::vector<std::string> runs(std::begin(kEarlierVersionLogs), std::end(kEarlierVersionLogs));
    for (const auto& start : starts) {
        SCOPED_TRACE(start.what);
        runs.push_back(start_at(dir, start.at));
        const std::vector<std::string> newest(runs.size() > 10 ? runs.end() - 10 : runs.begin(), runs.end());
        std::vector<std::string> want = newest;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(list(dir), want);
    }
    EXPECT_EQ(platform_wall_clock_ns() / s, real_now_ns() / s);  // nothing left stepped
}

// A running host's log stays, however many runs start after it; once that run is over, its log
// goes with the next start that finds it among the oldest.
TEST(LogRotate, ALogARunningHostHoldsIsNeverRemoved) {
    const TempFolder folder = temp_dir();
    const std::string& dir = folder.path();
    const int64_t now = real_now_ns();
    int running = -1;
    const std::string held = start_at(dir, now, &running);
    ASSERT_GE(running, 0);
    std::vector<std::string> later;
    for (int i = 1; i <= 12; ++i) later.push_back(start_at(dir, now + i * 1000000000ll));
    std::vector<std::string> want(later.end() - 10, later.end());
    want.push_back(held);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(list(dir), want);

    close(running);  // that run is over
    later.push_back(start_at(dir, now + 13 * 1000000000ll));
    want.assign(later.end() - 10, later.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(list(dir), want);
}

// ---- init_logging in a child -------------------------------------------------------------

void log_and_print() {
    init_logging(host_config_from_switches(host_switches_from_environment()).app);
    std::printf("to stdout\n");
    std::fflush(stdout);  // a no-op once redirected (unbuffered); on the test's pipe it orders the lines
    std::fprintf(stderr, "to stderr\n");
    std::printf("path=%s\n", main_log_path().c_str());
    std::fflush(stdout);
}

TEST(InitLogging, RedirectsBothStreamsWritesTheBannerAndRotatesToTen) {
    const TempFolder folder = temp_dir();
    const std::string& app = folder.path();
    const std::string logs = app + "/Talvero Cup/logs";
    mkdir((app + "/Talvero Cup").c_str(), 0755);
    mkdir(logs.c_str(), 0755);
    for (int i = 0; i < 11; ++i) touch(logs + "/" + old_log(i));
    user_folders_point_at(app);
    unsetenv("ZUZAZE_LOG");
    setenv("GATEWHEEL_VERSION", "2.1", 1);
    unsetenv("GATEWHEEL_MODE");

    ChildResult r = run_in_child(log_and_print);
    ASSERT_TRUE(r.exited(0)) << r.status;
    EXPECT_EQ(r.output, "");
    std::vector<std::string> names = list(logs);
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names.front(), old_log(2));
    const std::string text = slurp(logs + "/" + names.back());
    EXPECT_EQ(text.rfind("[LOG] Talvero Cup 1.0.0, ", 0), 0u) << text;
    EXPECT_NE(text.find("\n[LOG] run 1 of the logs in this folder (the ten newest runs are kept)\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\n[LOG] exe /"), std::string::npos) << text;
    EXPECT_NE(text.find("\n[LOG] Linux "), std::string::npos) << text;
    EXPECT_NE(text.find(" build "), std::string::npos) << text;
    EXPECT_NE(text.find("\n[LOG] command line: "), std::string::npos) << text;
    EXPECT_NE(text.find("\n[LOG] started by Gatewheel 2.1 (desktop)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("to stdout\nto stderr\npath=" + logs + "/" + names.back()), std::string::npos) << text;
}

// Switched off, the streams stay as they are. A log that is wanted but cannot be written (an
// application-data folder too long) is named in one line; the terminal then gets what it gets
// with a log, and what was meant for the file (standard output) goes nowhere.
TEST(InitLogging, SwitchedOffLeavesTheStreamsAloneAndNoLogFileSaysWhy) {
    const TempFolder folder = temp_dir();
    const std::string& app = folder.path();
    user_folders_point_at(app);
    setenv("ZUZAZE_LOG", "0", 1);
    ChildResult off = run_in_child(log_and_print);
    EXPECT_EQ(off.output, "to stdout\nto stderr\npath=\n");
    EXPECT_FALSE(is_dir(app + "/Talvero Cup"));

    unsetenv("ZUZAZE_LOG");
    const std::string too_long = app + "/" + std::string(221 - app.size() - 1, 'a');
    mkdir(too_long.c_str(), 0755);
    user_folders_point_at(too_long);
    ChildResult long_dir = run_in_child([] {
        struct sigaction before {}, after {};
        sigaction(SIGSEGV, nullptr, &before);
        log_and_print();
        sigaction(SIGSEGV, nullptr, &after);  // no crash filter either
        std::fprintf(stderr, "handler kept=%d\n", before.sa_sigaction == after.sa_sigaction);
    });
    // The refusal names the folder and the bound.
    EXPECT_EQ(long_dir.output, "[app] warning: no log file for this run: the user's data folder " + too_long +
                                   " is 221 bytes long, longer than the 220 bytes it may have (ZUZAZE_LOG=0 shows "
                                   "every line here instead)\nto stderr\nhandler kept=1\n");
    EXPECT_FALSE(is_dir(too_long + "/Talvero Cup"));
}

TEST(InitLogging, StandardErrorAlreadyInAFileKeepsReceivingEverything) {
    const TempFolder folder = temp_dir();
    const std::string& app = folder.path();
    user_folders_point_at(app);
    unsetenv("ZUZAZE_LOG");
    static std::string file;
    file = app + "/launcher.txt";
    ChildResult r = run_in_child([] {
        int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        close(fd);
        init_logging(host_config_from_switches(host_switches_from_environment()).app);
        std::fprintf(stderr, "kept\n");
    });
    EXPECT_TRUE(r.exited(0));
    EXPECT_EQ(slurp(file), "kept\n");
    EXPECT_FALSE(is_dir(app + "/Talvero Cup"));
}

// The log file cannot be created (a folder stands at its name): the terminal says so and
// standard error keeps working.
TEST(InitLogging, FailedOpenLeavesStandardErrorWorking) {
    const TempFolder folder = temp_dir();
    const std::string& app = folder.path();
    const std::string logs = app + "/Talvero Cup/logs";
    mkdir((app + "/Talvero Cup").c_str(), 0755);
    mkdir(logs.c_str(), 0755);
    const std::time_t now = std::time(nullptr);
    for (int s = -1; s < 30; ++s) {
        const std::time_t when = now + s;
        std::tm t{};
        localtime_r(&when, &t);
        mkdir(log_file_name(logs, t).c_str(), 0755);
    }
    user_folders_point_at(app);
    unsetenv("ZUZAZE_LOG");
    ChildResult r = run_in_child(log_and_print);
    EXPECT_TRUE(r.exited(0));
    EXPECT_EQ(r.output, "[app] warning: no log file for this run: no new log file could be made in " + logs +
                            ": File exists (ZUZAZE_LOG=0 shows every line here instead)\nto stderr\n");
}

}  // namespace
