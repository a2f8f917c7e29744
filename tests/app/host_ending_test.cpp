// How the host ends on the signals a person or the session sends (Ctrl+C, a terminate, a
// hang-up) and on the window's close, whatever the title's main thread waits on: the real boot in
// a child, whose title entry holds its main thread in a kernel wait that does not end by itself,
// and a thread of the child that sends the signal to its own process (or closes the window) once
// the main thread is held there.
#include "app/host_ending.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/boot.h"
#include "host/core/dispatch.h"
#include "host/core/guest_clock.h"
#include "host/core/translated.h"
#include "host/devices/wav_dump.h"
#include "host/kernel/kernel_call.h"
#include "host/render/fb_window.h"
#include "tests/support/child_process.h"
#include "tests/support/fresh_process.h"
#include "tests/support/guest_layout.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace fs = std::filesystem;

namespace {

// What ends the run: a signal, or the window's close button.
constexpr int kWindowClose = 0;
// What the title's main thread is held in when it comes.
enum class Hold { delay, wait, start_up };

constexpr GuestVa kEntry = 0x1D5723;
constexpr GuestVa kHoldArea = 0x00230000;  // free guest RAM: the interval, or the event

// Set before the fork.
Hold g_hold = Hold::delay;
int g_ending = 0;
bool g_started_ignoring = false;  // the host started with the signal ignored (a script's "&")
std::string g_dir;

// In the child.
std::atomic<long> g_main_tid{0};
int g_report = -1;  // the test's pipe, kept before the log takes the streams

long monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000L + ts.tv_nsec;
}

void report(const std::string& line) {
    const std::string text = line + "\n";
    if (write(g_report, text.data(), text.size()) < 0) std::_Exit(93);
}

void report_sent() { report("[TEST] sent at " + std::to_string(monotonic_ns())); }

// The ns the child's report gives for the sending, -1 when it gave none.
long sent_at(const std::string& out) {
    const size_t at = out.find("[TEST] sent at ");
    return at == std::string::npos ? -1 : std::atol(out.c_str() + at + 15);
}

void test_exit_hook(const char* reason) { std::fprintf(stderr, "[TEST] exit hook: %s\n", reason); }

// The title: its exit hook in place of the missing-file summary, the window when the run is to
// end by its close, then a wait that does not end by itself: an hour's delay, or a wait for an
// event nobody sets.
void holding_entry() {
    set_exit_hook(test_exit_hook);
    if (g_ending == kWindowClose) {
        fb_window_start();
        if (!wait_until([] { return fb_window_is_open(); }, kEventLimit, "the game window opening")) return;
    }
    if (g_hold != Hold::wait) {
        store64(kHoldArea, static_cast<uint64_t>(-36000000000ll));  // an hour, relative
        push32(kHoldArea);
        push32(0);  // not alertable
        push32(0);  // kernel mode
        g_main_tid = syscall(SYS_gettid);
        kernel_call_export(KernelExport::KeDelayExecutionThread, kEntry);
    } else {
        push32(0);  // not signalled
        push32(0);  // notification event
        push32(kHoldArea);
        kernel_call_export(KernelExport::KeInitializeEvent, kEntry);
        push32(0);  // no time-out
        push32(0);  // not alertable
        push32(0);  // kernel mode
        push32(0);  // executive
        push32(kHoldArea);
        g_main_tid = syscall(SYS_gettid);
        kernel_call_export(KernelExport::KeWaitForSingleObject, kEntry);
    }
    report("[TEST] the title's wait ended");
}

// The main thread's scheduler state ('S': asleep) from /proc.
char thread_state(long tid) {
    std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/stat");
    const std::string stat{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    const size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
}

bool log_file_made() {
    const std::string logs = g_dir + "/Talvero Cup/logs";
    std::error_code e;
    return fs::is_directory(logs, e) && !fs::is_empty(logs, e);
}

void end_the_run() {
    if (g_hold == Hold::start_up) {
        // As soon as the log is there: the boot goes on with its start-up meanwhile.
        if (!wait_until(log_file_made, kEventLimit, "the run's log file")) return;
    } else {
        if (!wait_until([] { return g_main_tid.load() != 0; }, kEventLimit, "the title's wait")) return;
        if (!wait_until([] { return thread_state(g_main_tid) == 'S'; }, kEventLimit, "the main thread asleep"))
            return;
    }
    report_sent();
    if (g_ending != kWindowClose) {
        kill(getpid(), g_ending);
        return;
    }
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = fb_window_id();
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
}

void boot_held() {
    unsetenv("ZUZAZE_LOG");
    setenv("LOCALAPPDATA", g_dir.c_str(), 1);
    setenv("ZUZAZE_AUDIO_WAV", (g_dir + "/dump.wav").c_str(), 1);
    unsetenv("ZUZAZE_AC97_READY");
    if (chdir(g_dir.c_str()) != 0) std::_Exit(90);
    g_report = dup(STDERR_FILENO);
    if (g_started_ignoring) signal(g_ending, SIG_IGN);
    dispatch_replace(kEntry, holding_entry);
    std::thread(end_the_run).detach();
    char arg0[] = "talvero_zuzaze";
    char* argv[] = {arg0, nullptr};
    std::_Exit(host_main(boot_main, 1, argv));
}

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::string log_text(const std::string& dir) {
    std::string all;
    std::error_code e;
    for (const auto& f : fs::directory_iterator(dir + "/Talvero Cup/logs", e)) all += slurp(f.path());
    return all;
}

uint32_t u32_at(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    if (bytes.size() >= at + 4) std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// The dump's header counts the frames the file holds, and the close said so.
void expect_dump_finished(const std::string& path, const std::string& log) {
    const std::string wav = slurp(path);
    ASSERT_GE(wav.size(), 44u) << path;
    EXPECT_EQ(u32_at(wav, 40), wav.size() - 44);
    EXPECT_EQ(u32_at(wav, 4), wav.size() - 8);
    EXPECT_NE(log.find("[AUDIO-WAV] closed: "), std::string::npos) << log;
}

}  // namespace

// Each ending, while the title's main thread sleeps an hour or waits for an event that never
// comes, ends the host within moments. A signal ends it as the signal's own end (the status a
// shell reads) after the ending every exit path has: the exit hook run with the signal's name,
// the WAV dump's header finished, the log's last lines written and the terminal told where the
// log is. The window's close ends it with code 0 after its own ending. A signal early in the
// start-up, before the title or its window exist, ends it the same way, and so does Ctrl+C sent
// to a host started with it ignored (in the background of a script).
TEST(HostEnding, EachEndingEndsTheHostWhateverTheTitleWaitsOn) {
    if (!in_process_of_its_own()) return;  // the boot lays out guest memory, once a process
    const struct {
        int ending;
        Hold hold;
        bool started_ignoring;
        const char* reason;  // the exit hook's
        const char* what;    // in the log's and the terminal's last lines
    } cases[] = {
        {SIGINT, Hold::delay, false, "SIGINT", "Ctrl+C (SIGINT)"},
        {SIGTERM, Hold::delay, false, "SIGTERM", "a request to end (SIGTERM)"},
        {SIGHUP, Hold::delay, false, "SIGHUP", "a hang-up of the terminal or the session (SIGHUP)"},
        {SIGINT, Hold::wait, false, "SIGINT", "Ctrl+C (SIGINT)"},
        {SIGTERM, Hold::wait, false, "SIGTERM", "a request to end (SIGTERM)"},
        {SIGHUP, Hold::wait, false, "SIGHUP", "a hang-up of the terminal or the session (SIGHUP)"},
        {kWindowClose, Hold::delay, false, "window", nullptr},
        {kWindowClose, Hold::wait, false, "window", nullptr},
        {SIGINT, Hold::start_up, false, "SIGINT", "Ctrl+C (SIGINT)"},
        // Started in the background of a script, which leaves Ctrl+C ignored.
        {SIGINT, Hold::delay, true, "SIGINT", "Ctrl+C (SIGINT)"},
    };
    for (const auto& c : cases) {
        const char* const holds[] = {"in a delay", "in a wait", "at start-up"};
        SCOPED_TRACE(std::string(c.reason) + " " + holds[static_cast<int>(c.hold)] +
                     (c.started_ignoring ? ", started ignored" : ""));
        const TempFolder folder("host_ending_");
        g_dir = folder.path();
        fs::create_directories(g_dir + "/game_files");
        const std::vector<uint8_t> image = test_title_image();
        std::ofstream(g_dir + "/game_files/default.xbe", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        g_hold = c.hold;
        g_ending = c.ending;
        g_started_ignoring = c.started_ignoring;
        const ChildResult r = run_in_child(boot_held, 2 * static_cast<int>(kEventLimit.count() / 1000) + 30);
        const long ended = monotonic_ns();
        const std::string& terminal = r.output;
        const std::string log = log_text(g_dir);
        ASSERT_GT(sent_at(terminal), 0) << terminal << log;
        EXPECT_LT(ended - sent_at(terminal), std::chrono::nanoseconds(kEventLimit).count()) << terminal;
        EXPECT_EQ(terminal.find("[TEST] the title's wait ended"), std::string::npos) << terminal;
        if (c.ending == kWindowClose) {
            EXPECT_TRUE(r.exited(0)) << "status " << r.status << "\n" << terminal << log;
            EXPECT_NE(log.find(std::string("[TEST] exit hook: ") + c.reason), std::string::npos) << log;
            EXPECT_NE(log.find("[FBWIN] window closed: exiting"), std::string::npos) << log;
            expect_dump_finished(g_dir + "/dump.wav", log);
            continue;
        }
        EXPECT_TRUE(r.killed_by(c.ending)) << "status " << r.status << "\n" << terminal << log;
        EXPECT_NE(log.find(std::string("[END] ") + c.what + ": the run ends"), std::string::npos) << log;
        EXPECT_NE(terminal.find(std::string("The run ended on ") + c.what + "; the log of this run: " + g_dir +
                                "/Talvero Cup/logs/talvero_"),
                  std::string::npos)
            << terminal;
        if (c.hold == Hold::start_up) continue;  // the title's hook and the dump may not be there yet
        EXPECT_NE(log.find(std::string("[TEST] exit hook: ") + c.reason), std::string::npos) << log;
        expect_dump_finished(g_dir + "/dump.wav", log);
    }
}

namespace {

// ---- The handlers alone, in a child: no boot ---------------------------------------------------

void write_periods(int periods) {
    std::vector<int16_t> p(512);
    for (int i = 0; i < periods; ++i) {
        for (size_t k = 0; k < p.size(); ++k) p[k] = static_cast<int16_t>(i + k);
        wav_dump_write(p.data(), 256);
    }
}

int g_ignored = 0;  // the signal the child is started with ignored
int g_then = 0;     // the one that ends it, when the ignored one does not

bool ignored(int sig) {
    struct sigaction now = {};
    sigaction(sig, nullptr, &now);
    return now.sa_handler == SIG_IGN;
}

// Started with one signal ignored: a terminate or a hang-up stays ignored and the recording goes
// on past it, another ending signal then ending the run with the dump finished; Ctrl+C (which a
// script's "&" leaves ignored) ends the run itself.
void dump_with_a_signal_ignored() {
    signal(g_ignored, SIG_IGN);
    wav_dump_open((g_dir + "/i.wav").c_str(), 0);
    write_periods(10);
    host_ending_install();
    std::printf("still ignored=%d\n", ignored(g_ignored) ? 1 : 0);
    std::fflush(stdout);
    kill(getpid(), g_ignored);  // an ignored signal is dropped as it is sent
    if (g_then == 0) {
        for (;;) pause();
    }
    write_periods(10);
    kill(getpid(), g_then);
    for (;;) pause();
}

}  // namespace

TEST(HostEnding, ATerminateOrHangUpTheHostWasStartedWithIgnoredStaysIgnoredButCtrlCEndsTheRun) {
    const struct {
        int ignored, then;  // then 0: the ignored one ends the run
        const char* closed;
    } cases[] = {
        {SIGTERM, SIGINT, "[AUDIO-WAV] closed: 5120 samples (0.11 s)\n"},
        {SIGHUP, SIGINT, "[AUDIO-WAV] closed: 5120 samples (0.11 s)\n"},
        {SIGINT, 0, "[AUDIO-WAV] closed: 2560 samples (0.05 s)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.ignored));
        const TempFolder folder("host_ending_");
        g_dir = folder.path();
        g_ignored = c.ignored;
        g_then = c.then;
        const ChildResult r = run_in_child(dump_with_a_signal_ignored);
        const int ends_on = c.then ? c.then : c.ignored;
        EXPECT_TRUE(r.killed_by(ends_on)) << "status " << r.status << "\n" << r.output;
        EXPECT_NE(r.output.find(c.then ? "still ignored=1\n" : "still ignored=0\n"), std::string::npos) << r.output;
        const uint32_t frames = c.then ? 5120 : 2560;
        const std::string wav = slurp(g_dir + "/i.wav");
        EXPECT_EQ(wav.size(), 44u + frames * 4);
        EXPECT_EQ(u32_at(wav, 40), frames * 4);
        EXPECT_NE(r.output.find(c.closed), std::string::npos) << r.output;
    }
}

namespace {

std::atomic<bool> g_hook_entered{false};
bool g_send_second = false;

// An exit hook that never returns (a write to a terminal that takes nothing, a lock a stopped
// writer holds).
void hanging_exit_hook(const char*) {
    g_hook_entered = true;
    for (;;) pause();
}

void ending_that_hangs() {
    host_ending_install();
    set_exit_hook(hanging_exit_hook);
    g_report = STDOUT_FILENO;
    report_sent();
    kill(getpid(), SIGINT);
    if (!wait_until([] { return g_hook_entered.load(); }, kEventLimit, "the ending running the exit hook")) return;
    if (g_send_second) {
        report_sent();
        kill(getpid(), SIGTERM);
    }
    for (;;) pause();
}

}  // namespace

// An ending that does not finish never keeps the process: a second ending signal ends it at once
// (as that signal), and without one the bound ends it, on the first signal.
TEST(HostEnding, ASecondSignalOrTheBoundEndsAnEndingThatHangs) {
    for (const bool second : {true, false}) {
        SCOPED_TRACE(second ? "a second signal" : "no second signal");
        g_send_second = second;
        const ChildResult r = run_in_child(ending_that_hangs);
        const long ended = monotonic_ns();
        const size_t last = r.output.rfind("[TEST] sent at ");
        ASSERT_NE(last, std::string::npos) << r.output;
        const long waited = ended - std::atol(r.output.c_str() + last + 15);
        EXPECT_LT(waited, std::chrono::nanoseconds(kEventLimit).count()) << r.output;
        if (second) {
            EXPECT_TRUE(r.killed_by(SIGTERM)) << "status " << r.status << "\n" << r.output;
        } else {
            EXPECT_TRUE(r.killed_by(SIGINT)) << "status " << r.status << "\n" << r.output;
            EXPECT_GE(waited, static_cast<long>(kEndingBoundS) * 1000000000L - 50000000L) << "ended before the bound";
        }
    }
}
