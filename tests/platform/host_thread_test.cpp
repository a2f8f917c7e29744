// Host threads: a start the system refuses answers its code and never runs the entry (the seam
// every thread of the host shares refuses the nth start), what the C++ library throws on a host
// thread ends the process naming the thread and the cause, and a thread without a signal stack
// says that its crash would go unreported.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <new>
#include <string>
#include <system_error>

#include "host/platform/host_thread.h"
#include "tests/support/child_process.h"
#include "tests/support/wait_until.h"

namespace {

// Room for the guest context every host thread keeps in its thread-local block.
constexpr size_t kStack = size_t{1} << 20;

std::atomic<int> g_runs{0};
void count_run(void*) { g_runs.fetch_add(1); }

TEST(HostThread, TheRefusedStartAnswersItsCodeRunsNothingAndLeavesNothingArmed) {
    g_runs = 0;
    host_thread_refuse_start(2);
    int error = -1;
    ASSERT_TRUE(host_thread_start(kStack, count_run, nullptr, "probe", &error));
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(host_thread_start(kStack, count_run, nullptr, "probe", &error));
    EXPECT_EQ(error, EAGAIN);
    // Disarmed by the refusal: the next starts are the system's again, joinable ones too.
    const HostThreadHandle t = host_thread_start_joinable(kStack, count_run, nullptr, "probe", &error);
    ASSERT_NE(t, 0u);
    EXPECT_EQ(error, 0);
    host_thread_join(t);
    EXPECT_TRUE(wait_until([] { return g_runs.load() == 2; }, kEventLimit, "both started threads running"));
    EXPECT_EQ(g_runs.load(), 2);

    host_thread_refuse_start(1);
    EXPECT_EQ(host_thread_start_joinable(kStack, count_run, nullptr, "probe", &error), 0u);
    EXPECT_EQ(error, EAGAIN);
    host_thread_refuse_start(0);
}

void throw_bad_alloc(void*) { throw std::bad_alloc(); }
void throw_system_error(void*) { throw std::system_error(EAGAIN, std::generic_category(), "thread"); }

HostThreadEntry g_thrower = nullptr;
void start_thrower_and_wait() {
    if (!host_thread_start(kStack, g_thrower, nullptr, "probe")) std::_Exit(90);
    for (;;) pause();
}

TEST(HostThread, WhatTheLibraryThrowsOnAThreadEndsTheProcessNamingTheThreadAndTheCause) {
    const struct {
        HostThreadEntry entry;
        std::string line;
    } cases[] = {
        {throw_bad_alloc, "the probe thread could not go on: out of memory (std::bad_alloc); the host ends"},
        {throw_system_error,
         "the probe thread could not go on: Resource temporarily unavailable (the limit on processes and threads, "
         "ulimit -u, is reached) (std::system_error); the host ends"},
    };
    for (const auto& c : cases) {
        g_thrower = c.entry;
        const ChildResult r = run_in_child(start_thrower_and_wait, 20);
        EXPECT_TRUE(r.exited(3)) << r.status << "\n" << r.output;
        EXPECT_NE(r.output.find(c.line), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("terminate called"), std::string::npos) << r.output;
    }
}

// The address space the process has mapped now, in bytes.
size_t mapped_bytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) return std::stoul(line.substr(7)) * 1024;
    return 0;
}

void say_ran(void*) { std::fprintf(stderr, "[TEST] the thread ran\n"); }

// No room under the address-space limit for one more mapping of the signal stack's size. The
// thread's own stack is one the C library keeps from a thread of the same size that has ended,
// so the thread itself still starts.
void start_under_a_tight_address_limit() {
    host_thread_join(host_thread_start_joinable(kStack, [](void*) {}, nullptr, "warm-up"));
    const rlimit tight{mapped_bytes() + (64 << 10), RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &tight) != 0) std::_Exit(91);
    const HostThreadHandle t = host_thread_start_joinable(kStack, say_ran, nullptr, "probe");
    if (!t) std::_Exit(92);
    host_thread_join(t);
}

TEST(HostThread, AThreadWithoutASignalStackRunsAndSaysItsCrashWouldGoUnreported) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' own mappings leave no tight address-space limit to set";
#endif
    const ChildResult r = run_in_child(start_under_a_tight_address_limit, 20);
    EXPECT_TRUE(r.exited(0)) << r.status << "\n" << r.output;
    EXPECT_NE(r.output.find("the probe thread has no signal stack (Cannot allocate memory (out of memory or of "
                            "address space, ulimit -v)): a crash on it ends the run without the crash report"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("[TEST] the thread ran"), std::string::npos) << r.output;
}

}  // namespace
