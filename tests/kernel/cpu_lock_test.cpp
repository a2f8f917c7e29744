// The guest CPU lock: off by default, the quantum setting, hand-over between two registered
// threads in ticket order after a quantum, NtYieldExecution, and no hand-over at raised IRQL.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <thread>

#include "host/kernel/guest_cpu_lock.h"
#include "host/kernel/rtl_guest.h"
#include "host/kernel/threads_hooks.h"
#include "host/platform/host_thread.h"
#include "tests/support/switches.h"
#include "tests/kernel/threads_test_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/wait_until.h"

namespace {

// The lock's switches and the calling thread's part in it are the process's: each test starts
// from the defaults with the thread unregistered, and leaves them so.
class CpuLockTest : public ::testing::Test {
protected:
    void SetUp() override { to_defaults(); }
    void TearDown() override { to_defaults(); }
    // A test of another fixture may leave the thread registered (a guest thread's start does).
    static void to_defaults() {
        guest_cpu_unregister_thread();
        cpu.irql = 0;
        switches_clear();
    }
};
using GuestCpuLockOff = CpuLockTest;
using GuestCpuLock = CpuLockTest;

TEST_F(GuestCpuLockOff, ReleasesNothingAndPrintsNoStatistics) {
    switch_unset("ZUZAZE_GUEST_LOCK");
    guest_cpu_register_thread();
    EXPECT_EQ(cpu.cpu_lock_held, 0u);
    EXPECT_FALSE(guest_cpu_release_for_call(159));
    EXPECT_FALSE(guest_cpu_enter_callback());
    log_capture_begin();
    guest_cpu_stats();
    EXPECT_EQ(log_capture_end(), "");
}

struct QuantumCase {
    const char* value;
    uint64_t ms;
};
void PrintTo(const QuantumCase& c, std::ostream* os) { *os << '"' << c.value << '"'; }
class GuestCpuQuantum : public CpuLockTest, public ::testing::WithParamInterface<QuantumCase> {};

TEST_P(GuestCpuQuantum, IsReadWithItsBaseAndNegativeMeansTheDefault) {
    switch_set("ZUZAZE_GUEST_LOCK", "1");
    switch_set("ZUZAZE_GUEST_QUANTUM", GetParam().value);
    EXPECT_EQ(guest_cpu_lock_config().quantum_ns, GetParam().ms * 1000000);
}
INSTANTIATE_TEST_SUITE_P(Values, GuestCpuQuantum,
                         ::testing::Values(QuantumCase{"-3", 4}, QuantumCase{"0x10", 16}, QuantumCase{"", 4},
                                           QuantumCase{"7", 7}));

// Runs guest "code" on both threads and counts how many are inside at once.
std::atomic<int> g_inside{0}, g_overlap{0};
void guest_work() {
    if (g_inside.fetch_add(1) != 0) g_overlap.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    g_inside.fetch_sub(1);
}

// A calls a non-blocking export again and again while B waits to start: B's first acquisition
// asks A to yield once it has waited a quantum, A's next kernel call hands over, A waits for
// B's next release, and the two never run guest code at the same time.
TEST_F(GuestCpuLock, WaitingThreadGetsTheLockAfterAQuantumAndTurnsNeverOverlap) {
    switch_set("ZUZAZE_GUEST_LOCK", "1");
    guest_cpu_register_thread();
    ASSERT_EQ(cpu.cpu_lock_held, 1u);
    EXPECT_EQ(guest_cpu_holder(), host_thread_id());
    std::atomic<bool> b_has{false}, stop{false};
    std::atomic<int> b_turns{0};
    std::thread b([&] {
        guest_cpu_register_thread();
        b_has = true;
        while (!stop) {
            guest_work();
            b_turns.fetch_add(1);
            if (guest_cpu_release_for_call(125)) guest_cpu_reacquire();
        }
        guest_cpu_unregister_thread();
    });
    const bool b_ran = wait_until(
        [&] {
            if (b_has) return true;
            guest_work();
            EXPECT_TRUE(guest_cpu_release_for_call(125));
            guest_cpu_reacquire();
            return false;
        },
        kEventLimit, "B's first turn while A keeps calling the kernel", wait_yield);
    if (b_ran) {
        EXPECT_EQ(cpu.cpu_lock_held, 1u);  // A waited for B's next release and has it back
        for (int i = 0; i < 50; ++i) {
            guest_work();
            if (guest_cpu_release_for_call(125)) guest_cpu_reacquire();
        }
    }
    stop = true;
    guest_cpu_release_for_call(99);
    b.join();
    guest_cpu_reacquire();
    ASSERT_TRUE(b_ran);
    EXPECT_EQ(g_overlap.load(), 0);
    EXPECT_GT(b_turns.load(), 1);
    log_capture_begin();
    guest_cpu_stats();
    EXPECT_NE(log_capture_end().find("[kernel] [GUEST] cpu: turns"), std::string::npos);
}

// A second registered thread B: its first acquisition queues behind the holder, and once it has
// the lock it counts its turn and ends, handing the lock over. A holder that has not let go
// when B is dropped lets go, so that B never waits for a thread that is joining it.
class SecondThread {
public:
    SecondThread()
        : thread_([this] {
              guest_cpu_register_thread();
              turns_.fetch_add(1);
              guest_cpu_unregister_thread();
          }) {}
    ~SecondThread() {
        if (cpu.cpu_lock_held && turns_ == 0) guest_cpu_release_for_call(99);
        thread_.join();
    }
    int turns() const { return turns_.load(); }

private:
    std::atomic<int> turns_{0};
    std::thread thread_;
};

// B stands in the queue: the holder's next kernel call outside the quantum hands over.
bool b_queued() { return guest_cpu_waiters() == 1; }
// B has waited a quantum in the queue and asked the holder to yield.
bool b_asked_to_run() { return guest_cpu_waiters() == 1 && guest_cpu_yield_requested(); }

// Holds the lock on A with B queued behind it; calls fn on A, which must hand the lock over (the
// turn is accounted at once), and reports whether B got it.
template <class Fn>
bool b_gets_the_lock_after(Fn fn) {
    guest_cpu_register_thread();
    SecondThread b;
    if (!wait_until(b_queued, kEventLimit, "B queueing for the lock")) return false;
    fn();
    EXPECT_EQ(cpu.cpu_lock_turn_recorded, 0u);  // a hand-over, not a plain release B might slip into
    return wait_until([&] { return b.turns() == 1; }, kEventLimit, "B's turn with the lock");
}

TEST_F(GuestCpuLock, YieldHandsOverEvenInsideTheQuantum) {
    switch_set("ZUZAZE_GUEST_LOCK", "1");
    switch_set("ZUZAZE_GUEST_QUANTUM", "100000");
    EXPECT_TRUE(b_gets_the_lock_after([] {
        EXPECT_TRUE(guest_cpu_release_for_call(238));
        EXPECT_EQ(cpu.cpu_lock_held, 0u);
    }));
}

// With a waiter that asked for the CPU, a kernel call at raised IRQL makes a plain release
// (the turn goes on) and one at passive level hands over (the turn is accounted at once).
TEST_F(GuestCpuLock, ReleaseAtRaisedIrqlNeverHandsOver) {
    switch_set("ZUZAZE_GUEST_LOCK", "1");
    guest_cpu_register_thread();
    SecondThread b;
    ASSERT_TRUE(wait_until(b_asked_to_run, kEventLimit, "B queueing and asking A to yield"));
    cpu.irql = 2;
    EXPECT_TRUE(guest_cpu_release_for_call(125));
    EXPECT_EQ(cpu.cpu_lock_turn_recorded, 1u);
    guest_cpu_reacquire();
    cpu.irql = 0;
    // The lock was free during that plain release, and B, polling every 2 ms, may have taken
    // it then (A's re-acquisition then waited for B's end). The hand-over is then shown to a
    // fresh waiter that has asked for the CPU while A holds the lock.
    std::optional<SecondThread> c;
    if (b.turns() != 0) {
        c.emplace();
        ASSERT_TRUE(wait_until(b_asked_to_run, kEventLimit, "a second waiter queueing and asking A to yield"));
    }
    SecondThread& waiter = c ? *c : b;
    EXPECT_TRUE(guest_cpu_release_for_call(125));
    EXPECT_EQ(cpu.cpu_lock_turn_recorded, 0u);
    guest_cpu_reacquire();  // behind the waiter, which has had its turn when this returns
    EXPECT_EQ(waiter.turns(), 1);
}

TEST_F(GuestCpuLock, ThreadEndHandsTheLockOver) {
    switch_set("ZUZAZE_GUEST_LOCK", "1");
    EXPECT_TRUE(b_gets_the_lock_after([] {
        EXPECT_TRUE(guest_cpu_release_for_call(258));
        EXPECT_FALSE(guest_cpu_release_for_call(258));  // nothing held any more
    }));
}

TEST_F(GuestCpuLock, CallbacksTakeTheLockOnlyForRegisteredThreadsThatLackIt) {
    switch_set("ZUZAZE_GUEST_LOCK", "1");
    EXPECT_FALSE(guest_cpu_enter_callback());  // not registered
    guest_cpu_register_thread();
    EXPECT_FALSE(guest_cpu_enter_callback());  // already held
    ASSERT_TRUE(guest_cpu_release_for_call(125));
    const bool took = guest_cpu_enter_callback();
    EXPECT_TRUE(took);
    EXPECT_EQ(cpu.cpu_lock_held, 1u);
    guest_cpu_leave_callback(took);
    EXPECT_EQ(cpu.cpu_lock_held, 0u);
    EXPECT_EQ(guest_cpu_holder(), 0u);
}

// The brackets the Rtl and file exports put around guest callbacks release only what they took,
// also when nested.
TEST_F(GuestCpuLock, NestedCallbackBracketsReleaseOnlyWhatTheyTook) {
    switch_set("ZUZAZE_GUEST_LOCK", "1");
    kernel_threads_connect();
    guest_cpu_register_thread();
    ASSERT_TRUE(guest_cpu_release_for_call(125));
    g_rtl_hooks.cpu_enter_callback();  // takes the lock
    g_rtl_hooks.cpu_enter_callback();  // already held: takes nothing
    EXPECT_EQ(cpu.cpu_lock_held, 1u);
    g_rtl_hooks.cpu_leave_callback();
    EXPECT_EQ(cpu.cpu_lock_held, 1u);
    g_rtl_hooks.cpu_leave_callback();
    EXPECT_EQ(cpu.cpu_lock_held, 0u);
    g_rtl_hooks.cpu_leave_callback();  // unbalanced: nothing happens
    EXPECT_EQ(guest_cpu_holder(), 0u);
}

}  // namespace
