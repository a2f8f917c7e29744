#include "app/host_ending.h"

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "app/main_log.h"
#include "host/core/guest_clock.h"
#include "host/devices/wav_dump.h"
#include "host/platform/host_thread.h"
#include "host/platform/log.h"
#include "host/platform/process_limits.h"

namespace {

struct EndSignal {
    int number;
    const char* name;  // the exit hook's reason
    const char* what;  // for the user
};
constexpr EndSignal kEndSignals[] = {
    {SIGINT, "SIGINT", "Ctrl+C (SIGINT)"},
    {SIGTERM, "SIGTERM", "a request to end (SIGTERM)"},
    {SIGHUP, "SIGHUP", "a hang-up of the terminal or the session (SIGHUP)"},
};
constexpr size_t kEndSignalCount = sizeof kEndSignals / sizeof kEndSignals[0];

// The signal the run ends on, 0 until one came. Written and read in the handlers: a lock-free
// atomic is one of the few things a handler may touch.
std::atomic<int> g_ending{0};
static_assert(std::atomic<int>::is_always_lock_free);
sem_t g_wake;  // posted by the handler for the ending's thread
struct sigaction g_before[kEndSignalCount];
bool g_handled[kEndSignalCount] = {};

// Ends the process as the signal's default action does: sent to the process, which it ends at
// once through any thread that does not block it (in a handler that blocks it, at the latest
// when the handler returns). Only calls a handler may make.
void end_now(int sig) {
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    kill(getpid(), sig);
}

// The ending took too long: the process ends now, on the signal it was ending on.
void on_bound(int) { end_now(g_ending.load()); }

void on_end_signal(int sig) {
    int none = 0;
    if (!g_ending.compare_exchange_strong(none, sig)) {
        end_now(sig);  // a second one while the run ends: at once
        return;
    }
    struct sigaction bound = {};
    bound.sa_handler = on_bound;
    sigemptyset(&bound.sa_mask);
    sigaction(SIGALRM, &bound, nullptr);
    alarm(kEndingBoundS);
    sem_post(&g_wake);
}

const EndSignal& end_signal(int sig) {
    for (const EndSignal& s : kEndSignals)
        if (s.number == sig) return s;
    return kEndSignals[0];
}

// What every exit path does before the process ends.
void end_the_run(int sig) {
    const EndSignal& s = end_signal(sig);
    // A signal early in the start-up: the log being set up is the one the lines go to.
    const std::string log_path = main_log_path_once_set_up();
    LOG_INFO(app, "[END] %s: the run ends", s.what);
    run_exit_hooks(s.name);
    wav_dump_close_timed(500);
    if (log_path.empty())
        log_summary("The run ended on %s.", s.what);
    else
        log_summary("The run ended on %s; the log of this run: %s", s.what, log_path.c_str());
    std::fflush(nullptr);
    sigset_t own;
    sigemptyset(&own);
    sigaddset(&own, sig);
    pthread_sigmask(SIG_UNBLOCK, &own, nullptr);
    end_now(sig);
    std::_Exit(128 + sig);  // (not reached: the signal ends the process before kill returns)
}

void ending_thread(void*) {
    // Ctrl+C in a terminal ends a "| tee" beside the host too: a line written to what is gone
    // fails here instead of ending the process before its ending is done.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (sem_wait(&g_wake) != 0 || g_ending.load() == 0) {
    }
    end_the_run(g_ending.load());
}

// A child forked from the host has no ending thread: its signals take their earlier actions
// again, so that they end it instead of being posted to nobody.
void forget_in_child() {
    for (size_t i = 0; i < kEndSignalCount; ++i) {
        if (g_handled[i]) sigaction(kEndSignals[i].number, &g_before[i], nullptr);
        g_handled[i] = false;
    }
    g_ending.store(0);
}

}  // namespace

void host_ending_install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    int error = 0;
    if (sem_init(&g_wake, 0, 0) != 0 ||
        // The stack also holds the thread-local guest context; the exit hook runs on it.
        !host_thread_start(256 * 1024, ending_thread, nullptr, "ending", &error)) {
        LOG_WARN(app, "no thread for the run's ending (%s): Ctrl+C, SIGTERM and SIGHUP end the host at once, "
                      "without closing the WAV dump or the log",
                 platform::thread_error_cause(error).c_str());
        return;
    }
    pthread_atfork(nullptr, nullptr, forget_in_child);
    struct sigaction sa = {};
    sa.sa_handler = on_end_signal;
    sigemptyset(&sa.sa_mask);
    for (const EndSignal& s : kEndSignals) sigaddset(&sa.sa_mask, s.number);
    for (size_t i = 0; i < kEndSignalCount; ++i) {
        const int sig = kEndSignals[i].number;
        // Looked at first, so an ignored one is never handled even for a moment.
        if (sigaction(sig, nullptr, &g_before[i]) != 0 || (g_before[i].sa_handler == SIG_IGN && sig != SIGINT))
            continue;
        g_handled[i] = sigaction(sig, &sa, &g_before[i]) == 0;
    }
}
