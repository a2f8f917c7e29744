#pragma once
// Shared helpers of the thread, interrupt and timer tests: the real guest layout (heap, stack
// pool, contiguous arena, TIB and TLS) with the devices' interrupt lines connected, guest routines served by host functions, and a latch
// for two-thread schedules.
#include <atomic>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "app/connect.h"
#include "host/core/cpu_context.h"
#include "host/core/dispatch.h"
#include "host/core/guest_memory.h"
#include "host/core/memory_layout.h"
#include "host/kernel/dpc_timers.h"
#include "host/kernel/interrupt_gate.h"
#include "host/kernel/threads.h"
#include "host/kernel/threads_hooks.h"
#include "host/kernel/vblank.h"
#include "tests/kernel/kernel_fixture.h"
#include "tests/support/guest_layout.h"
#include "tests/support/switches.h"
#include "tests/support/wait_until.h"

// Guest addresses of the test routines (inside the synthetic title's code range).
inline constexpr GuestVa kTestRoutine0 = 0x11100;
inline constexpr GuestVa kTestRoutine1 = 0x11200;
inline constexpr GuestVa kTestRoutine2 = 0x11300;
inline constexpr GuestVa kTestRoutine3 = 0x11400;
inline constexpr GuestVa kUnknownRoutine = 0x11F00;

// Argument i (0-based) of the guest routine that is running (the return address is at esp).
inline uint32_t guest_arg(uint32_t i) { return load32(cpu.esp + 4 + 4 * i); }

// Builds the layout once and gives the calling thread the main stack and TIB; the devices'
// interrupts are served by the kernel, as the program connects them.
inline const GuestMemory& layout_on_this_thread() {
    const GuestMemory& m = test_guest_layout();
    interrupt_lines_connect();
    cpu.esp = m.stack_base + m.stack_size - 16;
    cpu.fs_base = 0x4000;
    return m;
}

// Waits until pred holds: wait_until with the event limit, which fails the test naming `what`
// when it never does.
template <class Pred>
bool eventually(Pred pred, std::string_view what = "the state the test waits for") {
    return wait_until(pred, kEventLimit, what);
}

// Every worker thread has left its entry routine (so none outlives the test's process).
inline bool workers_finished() {
    return eventually([] { return worker_threads_running() == 0; }, "every worker thread ending");
}

// Another thread holds the dispatch gate for the lifetime of this object.
class GateHeldElsewhere {
public:
    GateHeldElsewhere()
        : thread_([this] {
              gate_enter();
              held_ = true;
              while (!release_) std::this_thread::yield();
              gate_leave();
          }) {
        wait_until([this] { return held_.load(); }, kEventLimit, "another thread entering the dispatch gate", wait_yield);
    }
    ~GateHeldElsewhere() {
        release_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> held_{false}, release_{false};
    std::thread thread_;
};

// Fixture of the thread, interrupt and timer tests: each starts as a new run of the title.
// No switches from an earlier test; the creation count starts again, so the test's first
// creation is the title's main thread; this thread's guest context is fresh (not a guest
// thread, IRQL 0, no gate held, a gate left held is given back); no timer thread runs, the
// vblank schedule and the interrupt counters start again. When it ends, what it queued has
// run, every worker it started has ended and the thread hooks are the ones it found.
class GuestThreadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        switches_clear();
        kernel_test::fresh_guest_context();
        ASSERT_TRUE(timer_thread_stop());
        ASSERT_TRUE(vblank_restart());
        irq_stats_restart();
        hooks_ = kernel_thread_hooks();
        ASSERT_TRUE(threads_restart()) << "a worker of an earlier test still runs";
    }
    void TearDown() override {
        dpc_queue_drain();  // what the test left queued runs while its routines are in place
        EXPECT_TRUE(workers_finished());
        threads_restart();
        kernel_test::fresh_guest_context();
        EXPECT_TRUE(timer_thread_stop());
        EXPECT_TRUE(vblank_restart());
        kernel_thread_hooks_install(hooks_);
        switches_clear();
    }

private:
    KernelThreadHooks hooks_;
};
