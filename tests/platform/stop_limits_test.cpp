// What a stop of the process (Ctrl+Z and fg, a debugger's pause, a paused virtual machine) does
// to the platform's limits: the wait for a thread's end, and the wait for a settings file's lock.
// Each row runs in a child, stopped for real (SIGSTOP, SIGCONT) where the wait is on a clock of
// the system's, else through the platform clock's jump. A limit counts only the time the process
// ran; the last rows are limits still used up by running time, which end as before.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "host/platform/clock.h"
#include "host/platform/host_thread.h"
#include "host/platform/ini.h"
#include "tests/support/child_process.h"
#include "tests/support/process_stop.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace {

using std::chrono::steady_clock;

constexpr size_t kStack = size_t{1} << 20;
constexpr uint64_t kMinuteNs = 60ull * 1000000000ull;
std::atomic<bool> g_joining{false};
std::atomic<bool> g_end{false};

// The stop, seen from inside the stopped process: a gap of a second or more between two looks at
// the system's monotonic clock, the first taken before the stop was asked for (taken after, it
// could already follow the stop and never see it).
void stop_seen(steady_clock::time_point before) {
    auto last = before;
    wait_until(
        [&] {
            const auto now = steady_clock::now();
            const bool gap = now - last >= std::chrono::seconds(1);
            last = now;
            return gap;
        },
        kEventLimit, "the stop of the process");
}

// Has the process stopped for 3.5 s while its main thread waits at most 2 s for this thread,
// and ends 200 ms after the stop. The stopper is made before the join starts.
void ends_after_a_stop(void* armed) {
    wait_until([] { return g_joining.load(); }, kEventLimit, "the join starting");
    platform_sleep_ms(20);  // the main thread is in its wait by now
    const auto before = steady_clock::now();
    static_cast<const ArmedStop*>(armed)->fire();
    stop_seen(before);
    platform_sleep_ms(200);
}

void join_across_a_stop() {
    const ArmedStop stop(3500);
    const HostThreadHandle t =
        host_thread_start_joinable(kStack, ends_after_a_stop, const_cast<ArmedStop*>(&stop), "stopped");
    g_joining = true;
    std::printf("joined=%d\n", host_thread_join_within(t, 2000) ? 1 : 0);
}

// A thread that outlives the wait's 300 ms, with a jump of a minute in the middle of the wait.
void join_past_the_limit() {
    const HostThreadHandle t = host_thread_start_joinable(
        kStack, [](void*) { wait_until([] { return g_end.load(); }, kEventLimit, "the end of the test"); }, nullptr,
        "outlives");
    std::thread stop([] {
        wait_until([] { return g_joining.load(); }, kEventLimit, "the join starting");
        platform_sleep_ms(20);
        platform_clock_jump_for_test(kMinuteNs);
    });
    const auto start = steady_clock::now();
    g_joining = true;
    const bool joined = host_thread_join_within(t, 300);
    const bool waited_its_time = steady_clock::now() - start >= std::chrono::milliseconds(300);
    stop.join();
    g_end = true;
    std::printf("joined=%d waited_its_time=%d\n", joined ? 1 : 0, waited_its_time ? 1 : 0);
}

// Another program holds settings.ini's lock while this one saves; `stop` is the pause of the
// save's wait (see wait_until), and the lock is given back once the wait ends or runs out.
void save_while_locked(bool give_back, void (*stop)()) {
    const TempFolder dir("stop_ini_");
    const std::string path = dir.path() + "/settings.ini";
    const int holder = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (holder < 0 || ::flock(holder, LOCK_EX) != 0) std::printf("the lock could not be held\n");
    std::atomic<bool> done{false};
    bool saved = false;
    std::string why;
    std::thread saver([&] {
        IniDocument ini;
        ini.set("display", "scale", "2");
        saved = ini.save(path, &why);
        done = true;
    });
    if (give_back) {
        for (int i = 0; i < 10 && !done; ++i) stop();
        ::close(holder);
    }
    wait_until([&] { return done.load(); }, kEventLimit, "the end of the save", stop);
    saver.join();
    ::close(holder);
    std::printf("saved=%d %s\n", saved ? 1 : 0, why.c_str());
}

struct StopRow {
    const char* what;
    void (*body)();
    const char* output;  // found in what the child wrote
};

const StopRow kRows[] = {
    // The deadline was on the wall clock, taken once: a stop past it ended the wait at once, a
    // step of the clock stretched it by the step.
    {"a thread joined within its time is waited for across a stop of the process", join_across_a_stop, "joined=1\n"},
    {"a settings save waits for the lock across a stop past its ten seconds",
     [] { save_while_locked(true, [] { platform_clock_jump_for_test(kMinuteNs), platform_sleep_ms(10); }); },
     "saved=1 \n"},
    {"a thread that outlives its time is let go after that time, a stop or not", join_past_the_limit,
     "joined=0 waited_its_time=1\n"},
    // Steps of 0.9 s are below the gap taken for a stop: they count as running time.
    {"a lock held for ten seconds of running time fails the save",
     [] { save_while_locked(false, [] { platform_clock_jump_for_test(kNotRunningGapNs * 9 / 10), platform_sleep_ms(5); }); },
     ".lock: another program has held the lock for 10 s (stopped while saving?)\n"},
};

TEST(AfterAStop, PlatformWaitsCountTheTimeTheProcessRanAndLookOnceMore) {
    for (const StopRow& row : kRows) {
        SCOPED_TRACE(row.what);
        const ChildResult r = run_in_child(row.body);
        EXPECT_TRUE(r.exited(0)) << r.status << "\n" << r.output;
        EXPECT_NE(r.output.find(row.output), std::string::npos) << r.output;
    }
}

}  // namespace
