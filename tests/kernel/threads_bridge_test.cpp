// The thread, timer and IRQL exports through the kernel call layer's bridges and on the
// kernel objects' waitables: register arguments, and waits on thread objects and timers.
#include <gtest/gtest.h>

#include <span>

#include "host/kernel/dispatcher_objects.h"
#include "host/kernel/dpc_timers.h"
#include "host/kernel/export_table.h"
#include "host/kernel/handles.h"
#include "host/kernel/irql.h"
#include "host/kernel/kernel_bridge.h"
#include "host/kernel/threads.h"
#include "host/kernel/threads_hooks.h"
#include "host/kernel/waits.h"
#include "host/platform/waitable.h"
#include "tests/support/switches.h"
#include "tests/kernel/threads_test_support.h"

namespace {

// KfRaiseIrql and KfLowerIrql take the level in cl and answer in eax; KeGetCurrentIrql answers
// the tracked level.
TEST(ThreadsBridgeRows, FastcallIrqlExportsUseEcx) {
    switch_unset("ZUZAZE_DISPATCH_GATE");
    layout_on_this_thread();
    cpu.ecx = 0xFFFFFF02;
    bridge_for_ordinal(160)();
    EXPECT_EQ(cpu.eax, 0u);
    bridge_for_ordinal(103)();
    EXPECT_EQ(cpu.eax, 2u);
    cpu.ecx = 0;
    bridge_for_ordinal(161)();
    bridge_for_ordinal(103)();
    EXPECT_EQ(cpu.eax, 0u);
}

std::atomic<bool> g_worker_may_end{false};
std::atomic<GuestVa> g_worker_object{0};

void worker_until_released() {
    g_worker_object = cpu.thread_object;
    eventually([] { return g_worker_may_end.load(); }, "the main thread letting the worker end");
    cpu.esp += 12;
}

// A wait on a worker's thread object, by address and by handle, ends when the worker ends.
void main_waits_for_worker() {
    constexpr GuestVa kHandle = 0x00200000, kTimeout = 0x00200010;
    ps_create_system_thread_ex(kHandle, 0, 0, 0, 0, 0, 0, 0, 0, kTestRoutine1);
    const uint32_t handle = load32(kHandle);
    EXPECT_EQ(handle & 0xFF000000u, 0x48000000u);
    ASSERT_TRUE(eventually([] { return g_worker_object != 0; }, "the worker starting"));
    store64(kTimeout, static_cast<uint64_t>(int64_t{-10000} * 20));  // 20 ms
    EXPECT_EQ(ke_wait_for_single_object(g_worker_object, 0, 0, 0, kTimeout), kStatusTimeout);
    EXPECT_EQ(nt_wait_for_single_object(handle, 0, kTimeout), kStatusTimeout);
    g_worker_may_end = true;
    EXPECT_EQ(ke_wait_for_single_object(g_worker_object, 0, 0, 0, 0), kStatusSuccess);
    EXPECT_EQ(nt_wait_for_single_object(handle, 0, 0), kStatusSuccess);
    EXPECT_EQ(load32(g_worker_object + kThreadObjectSignal), 1u);
    EXPECT_EQ(nt_close(handle), kStatusSuccess);
    cpu.esp += 12;
}

void reset_test_state();

// Each test starts from a fresh creation count, so its first creation is the main thread.
class ThreadsWithObjects : public GuestThreadsTest {
protected:
    void SetUp() override {
        GuestThreadsTest::SetUp();
        reset_test_state();
    }
};

TEST_F(ThreadsWithObjects, WaitsOnAWorkerEndWithIt) {
    layout_on_this_thread();
    kernel_threads_connect();
    dispatch_replace(kTestRoutine0, main_waits_for_worker);
    dispatch_replace(kTestRoutine1, worker_until_released);
    ps_create_system_thread_ex(0, 0, 0, 0, 0, 0, 0, 0, 0, kTestRoutine0);
    EXPECT_TRUE(workers_finished());
}

std::atomic<uint32_t> g_delay_result{0};
std::atomic<bool> g_sleeping{false};
platform::ApcTargetPtr g_sleeper;  // written before g_sleeping is set

void alertable_sleeper() {
    constexpr GuestVa kInterval = 0x00200300;
    store64(kInterval, static_cast<uint64_t>(int64_t{-10000} * 60000));  // a minute: only the alert ends it
    g_sleeper = platform::current_apc_target();
    g_sleeping = true;
    g_delay_result = ke_delay_execution_thread(1, 1, kInterval);
    cpu.esp += 12;
}

void main_alerts_worker() {
    constexpr GuestVa kHandle = 0x00200000;
    ps_create_system_thread_ex(kHandle, 0, 0, 0, 0, 0, 0, 0, 0, kTestRoutine1);
    ASSERT_TRUE(eventually([] { return g_sleeping.load(); }, "the worker starting its delay"));
    // Alerted either way, so that a failed wait leaves no worker asleep for a minute.
    EXPECT_TRUE(eventually([] { return platform::apc_target_blocked(g_sleeper); }, "the worker sleeping in its host wait"));
    EXPECT_EQ(ke_alert_thread(load32(kHandle), 1), kStatusSuccess);
    EXPECT_TRUE(eventually([] { return g_delay_result.load() == kStatusAlerted; }, "the alerted delay returning"));
    g_sleeper.reset();
    EXPECT_TRUE(workers_finished());
    EXPECT_EQ(nt_close(load32(kHandle)), kStatusSuccess);
    cpu.esp += 12;
}

// KeAlertThread ends an alertable delay that sleeps in the kernel objects' alertable wait.
TEST_F(ThreadsWithObjects, AlertEndsAnAlertableDelayInAHostWait) {
    layout_on_this_thread();
    kernel_threads_connect();
    dispatch_replace(kTestRoutine0, main_alerts_worker);
    dispatch_replace(kTestRoutine1, alertable_sleeper);
    ps_create_system_thread_ex(0, 0, 0, 0, 0, 0, 0, 0, 0, kTestRoutine0);
    EXPECT_TRUE(workers_finished());
}

TEST_F(ThreadsWithObjects, WaitOnAKeTimerEndsWhenItFires) {
    layout_on_this_thread();
    kernel_threads_connect();
    constexpr GuestVa kTimer = 0x00200100, kTimeout = 0x00200200;
    store64(kTimeout, 0);
    ke_initialize_timer_ex(kTimer, 0);
    timer_arm_at(100, kTimer, -50 * 10000, 0, 0);
    EXPECT_EQ(ke_wait_for_single_object(kTimer, 0, 0, 0, kTimeout), kStatusTimeout);
    int64_t earliest;
    timer_expire(150, &earliest);
    EXPECT_EQ(ke_wait_for_single_object(kTimer, 0, 0, 0, kTimeout), kStatusSuccess);
    timer_arm_at(200, kTimer, -50 * 10000, 0, 0);  // arming resets the event
    EXPECT_EQ(ke_wait_for_single_object(kTimer, 0, 0, 0, kTimeout), kStatusTimeout);
    EXPECT_TRUE(timer_disarm(kTimer));
}

void reset_test_state() {
    g_worker_may_end = false;
    g_worker_object = 0;
    g_delay_result = 0;
    g_sleeping = false;
}

}  // namespace
