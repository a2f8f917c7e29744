// Kernel timers driven by synthetic times: arming and re-arming, one-shot and periodic expiry
// with their DPCs and events, the slot limit, the timer thread's sleep computation and the Nt
// timer exports.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "host/core/guest_status.h"
#include "host/kernel/dpc_timers.h"
#include "host/kernel/interrupt_gate.h"
#include "host/kernel/irql.h"
#include "host/platform/host_thread.h"
#include "host/kernel/threads_hooks.h"
#include "host/kernel/title_time.h"
#include "tests/support/scoped_fake.h"
#include "tests/support/switches.h"
#include "tests/kernel/threads_test_support.h"
#include "tests/support/fresh_process.h"

namespace {

// Each test starts without the switches, hooks and thread count an earlier one left.
using KeTimer = GuestThreadsTest;
using NtTimer = GuestThreadsTest;
using TimerThread = GuestThreadsTest;

constexpr GuestVa kTimerArea = 0x00200000;
constexpr GuestVa kDpcArea = 0x00210000;

std::map<GuestVa, int> g_events_set, g_events_reset;
std::map<GuestVa, bool> g_events_manual;
std::vector<uint32_t> g_dpc_contexts;

void dpc_routine() {
    g_dpc_contexts.push_back(guest_arg(1));
    cpu.esp += 20;
}

GuestVa timer_at(uint32_t i) { return kTimerArea + i * 64; }

void setup() {
    layout_on_this_thread();
    dispatch_replace(kTestRoutine0, as_fake<dpc_routine>);
    // The slots are the process's: what a test before left armed here is disarmed now.
    for (uint32_t i = 0; i <= kTimerSlots; ++i) timer_disarm(timer_at(i));
    // And the records themselves start empty: a timer that fired in a test before keeps its
    // signal state in guest memory.
    for (GuestVa va = timer_at(0); va < timer_at(kTimerSlots + 1); va += 4) store32(va, 0);
    g_events_set.clear();
    g_events_reset.clear();
    g_dpc_contexts.clear();
    KernelThreadHooks h;
    h.timer_event_create = [](GuestVa t, bool manual) { g_events_manual[t] = manual; };
    h.timer_event_set = [](GuestVa t) { ++g_events_set[t]; };
    h.timer_event_reset = [](GuestVa t) { ++g_events_reset[t]; };
    kernel_thread_hooks_install(h);
}

TEST_F(KeTimer, InitializeLaysOutTheObjectAndItsEventKind) {
    setup();
    store32(timer_at(0) + 36, 0xFFFFFFFF);
    ke_initialize_timer_ex(timer_at(0), 0);
    ke_initialize_timer_ex(timer_at(1), 1);
    EXPECT_EQ(load8(timer_at(0)), 8u);
    EXPECT_EQ(load8(timer_at(1)), 9u);
    EXPECT_EQ(load8(timer_at(0) + 2), 40u);
    EXPECT_EQ(load32(timer_at(0) + 36), 0u);
    EXPECT_TRUE(g_events_manual[timer_at(0)]);
    EXPECT_FALSE(g_events_manual[timer_at(1)]);
}

TEST_F(KeTimer, OneShotFiresOnceAtItsDueTimeAndRearmingMovesIt) {
    setup();
    const GuestVa t = timer_at(0);
    ke_initialize_timer_ex(t, 0);
    EXPECT_EQ(timer_arm_at(1000, t, -50 * 10000, 0, 0), 0u);  // due at 1050
    EXPECT_EQ(g_events_reset[t], 1);
    EXPECT_EQ(timer_arm_at(1000, t, -80 * 10000, 0, 0), 1u);  // already armed: moved to 1080
    int64_t earliest = 0;
    EXPECT_EQ(timer_expire(1079, &earliest), 0u);
    EXPECT_EQ(earliest, 1080);
    EXPECT_EQ(load32(t + 4), 0u);
    EXPECT_EQ(timer_expire(1080, &earliest), 1u);
    EXPECT_EQ(earliest, -1);
    EXPECT_EQ(load32(t + 4), 1u);
    EXPECT_EQ(g_events_set[t], 1);
    EXPECT_EQ(timer_expire(5000, &earliest), 0u);
    EXPECT_EQ(ke_cancel_timer(t), 0u);
}

TEST_F(KeTimer, DueTimesBelowAMillisecondAndPastAbsoluteTimesAreDueAtOnce) {
    setup();
    int64_t earliest;
    timer_arm_at(500, timer_at(0), -1, 0, 0);
    timer_arm_at(500, timer_at(1), 0x01D0000000000000ll, 0, 0);
    // An absolute time a minute ahead is due a minute from now, not at once.
    timer_arm_at(500, timer_at(2), title_system_time_now() + int64_t{600000000}, 0, 0);
    EXPECT_EQ(timer_expire(500, &earliest), 2u);
    EXPECT_GE(earliest, 500 + 59000);
    EXPECT_LE(earliest, 500 + 60000);
}

TEST_F(KeTimer, PeriodicTimerFiresEveryPeriodAndRunsItsDpc) {
    setup();
    const GuestVa t = timer_at(0), dpc = kDpcArea;
    ke_initialize_dpc(dpc, kTestRoutine0, 0x5150);
    timer_arm_at(0, t, -16 * 10000, 16, dpc);
    int64_t earliest;
    uint32_t fired = 0;
    for (uint64_t now = 0; now <= 64; ++now) fired += timer_expire(now, &earliest);
    EXPECT_EQ(fired, 4u);  // at 16, 32, 48, 64
    EXPECT_EQ(earliest, 80);
    EXPECT_EQ(g_events_set[t], 4);
    EXPECT_EQ(g_dpc_contexts, std::vector<uint32_t>(4, 0x5150));
    EXPECT_EQ(ke_cancel_timer(t), 1u);
    EXPECT_EQ(timer_expire(1000, &earliest), 0u);
}

TEST_F(KeTimer, DpcOfATimerFiringWhileTheGateIsBusyIsQueued) {
    switch_set("ZUZAZE_DISPATCH_GATE", "1");
    setup();
    const GuestVa dpc = kDpcArea;
    ke_initialize_dpc(dpc, kTestRoutine0, 1);
    timer_arm_at(0, timer_at(0), -1, 0, dpc);
    {
        GateHeldElsewhere busy;
        int64_t earliest;
        EXPECT_EQ(timer_expire(0, &earliest), 1u);
        EXPECT_TRUE(g_dpc_contexts.empty());
        EXPECT_TRUE(dpc_queue_nonempty());
        EXPECT_EQ(load8(dpc + 2), 1u);
    }
    dpc_queue_drain();
    EXPECT_EQ(g_dpc_contexts.size(), 1u);
}

TEST_F(KeTimer, AllSlotsArmedLeavesTheNextTimerUnarmed) {
    setup();
    for (uint32_t i = 0; i < kTimerSlots; ++i) ASSERT_EQ(timer_arm_at(0, timer_at(i), -10000000, 0, 0), 0u);
    const GuestVa extra = timer_at(kTimerSlots);
    EXPECT_EQ(timer_arm_at(0, extra, -1, 0, 0), 0u);
    int64_t earliest;
    timer_expire(0, &earliest);
    EXPECT_EQ(g_events_set[extra], 0);
    EXPECT_EQ(load32(extra + 4), 0u);
    EXPECT_TRUE(timer_disarm(timer_at(0)));
    EXPECT_EQ(timer_arm_at(0, extra, -1, 0, 0), 0u);
    EXPECT_EQ(timer_expire(0, &earliest), 1u);
}

// An expiry pass that comes between the arm's steps (here: while the arm resets the event)
// must not be wiped by that reset: the slot is free afterwards, so nothing would fire again.
TEST_F(KeTimer, ExpiryDuringTheArmIsNotLost) {
    setup();
    static std::atomic<bool> signalled{false}, expired{false};
    static std::thread expiry;
    KernelThreadHooks h;
    h.timer_event_set = [](GuestVa) { signalled = true; };
    h.timer_event_reset = [](GuestVa) {
        // Force an expiry pass now; give it time to finish if the arm lets it.
        expiry = std::thread([] {
            int64_t earliest;
            timer_expire(1000, &earliest);
            expired = true;
        });
        for (int i = 0; i < 50 && !expired; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        signalled = false;
    };
    kernel_thread_hooks_install(h);
    const GuestVa t = timer_at(0);
    timer_arm_at(1000, t, -1, 0, 0);
    expiry.join();
    int64_t earliest;
    timer_expire(1000, &earliest);  // fires the arm if the forced pass ran before it
    EXPECT_TRUE(signalled.load());
    EXPECT_FALSE(timer_disarm(t));
}

// Host events of the stress test: one per timer, set by expiry, reset by the arm.
struct StressEvent {
    std::mutex m;
    std::condition_variable cv;
    bool set = false;
};
StressEvent g_stress_events[8];

StressEvent& stress_event(GuestVa t) { return g_stress_events[(t - kTimerArea) / 64]; }

// Threads arm, cancel, re-arm and wait on their timers while the timer thread and a second
// expiry thread race the arms: every armed timer wakes its waiter.
TEST_F(KeTimer, ManyThreadsArmingCancellingAndWaitingLoseNoExpiry) {
    setup();
    KernelThreadHooks h;
    h.timer_event_set = [](GuestVa t) {
        StressEvent& e = stress_event(t);
        std::lock_guard<std::mutex> g(e.m);
        e.set = true;
        e.cv.notify_all();
    };
    h.timer_event_reset = [](GuestVa t) {
        StressEvent& e = stress_event(t);
        std::lock_guard<std::mutex> g(e.m);
        e.set = false;
    };
    kernel_thread_hooks_install(h);
    std::atomic<bool> stop{false};
    std::thread racer([&] {
        int64_t earliest;
        while (!stop) timer_expire(timer_clock_ms(), &earliest);
    });
    std::atomic<int> lost{0};
    std::vector<std::thread> threads;
    for (uint32_t k = 0; k < 8; ++k)
        threads.emplace_back([&, k] {
            const GuestVa t = timer_at(k);
            for (int i = 0; i < 150; ++i) {
                if (i % 3 == 0) {
                    timer_arm(t, -int64_t{10000} * 60000, 0, 0);
                    timer_disarm(t);
                }
                timer_arm(t, i % 2 ? -1 : -10000, 0, 0);
                StressEvent& e = stress_event(t);
                std::unique_lock<std::mutex> g(e.m);
                // A fire that never comes is lost; one lost is enough to fail, so this timer's
                // thread stops at it.
                if (!e.cv.wait_for(g, kEventLimit, [&] { return e.set; })) {
                    ++lost;
                    break;
                }
            }
        });
    for (auto& th : threads) th.join();
    stop = true;
    racer.join();
    EXPECT_EQ(lost.load(), 0);
}

// A title without TLS gives the timer thread no block of its own: it shares the main
// thread's and still fires timers and runs queued DPCs.
TEST_F(TimerThread, RunsWithoutATlsBlockOfItsOwn) {
    if (!in_process_of_its_own()) return;  // the layout, with or without TLS, is built once a process
    const GuestMemory& m = test_guest_layout(false);
    ASSERT_EQ(m.tls_size, 0u);
    setup();
    static std::atomic<uint32_t> fs_seen{0}, contexts{0};
    dispatch_replace(kTestRoutine1, [] {
        fs_seen = cpu.fs_base;
        contexts |= guest_arg(1);
        cpu.esp += 20;
    });
    const GuestVa t = timer_at(0), timer_dpc = kDpcArea, queued_dpc = kDpcArea + 64;
    ke_initialize_timer_ex(t, 1);
    ke_initialize_dpc(timer_dpc, kTestRoutine1, 1);
    ke_initialize_dpc(queued_dpc, kTestRoutine1, 2);
    ke_set_timer(t, -10000, timer_dpc);
    EXPECT_TRUE(eventually([] { return (contexts.load() & 1) != 0; }, "the timer's DPC running"));
    EXPECT_EQ(fs_seen.load(), kGuestMainTibVa);
    EXPECT_EQ(ke_insert_queue_dpc(queued_dpc, 0, 0), 1u);
    EXPECT_TRUE(eventually([] { return (contexts.load() & 2) != 0; }, "the queued DPC running"));
    EXPECT_TRUE(eventually([t] {
        return reinterpret_cast<std::atomic<uint32_t>*>(guest_ptr(t + 4))->load() == 1;
    }, "the timer's signal state"));
}

std::atomic<unsigned long> g_timer_dpc_thread{0}, g_timer_dpc_gate_holder{0};
std::atomic<uint32_t> g_timer_dpc_irql{0};

void timer_thread_dpc() {
    g_timer_dpc_irql = cpu.irql;
    g_timer_dpc_gate_holder = gate_holder();
    g_timer_dpc_thread = host_thread_id();
    cpu.esp += 20;
}

// The first arm starts the timer thread, which expires the timer in real time and runs its DPC
// at DISPATCH_LEVEL under the gate on its own thread; the event of the timer is set.
TEST_F(TimerThread, FiresAnArmedTimerAndRunsItsDpc) {
    switch_set("ZUZAZE_DISPATCH_GATE", "1");
    setup();
    EXPECT_TRUE(timer_clock_precise());
    dispatch_replace(kTestRoutine1, as_fake<timer_thread_dpc>);
    const GuestVa t = timer_at(0), dpc = kDpcArea;
    ke_initialize_timer_ex(t, 1);
    ke_initialize_dpc(dpc, kTestRoutine1, 0);
    EXPECT_EQ(ke_set_timer(t, -10 * 10000, dpc), 0u);
    ASSERT_TRUE(eventually([] { return g_timer_dpc_thread.load() != 0; }, "the timer thread running the DPC"));
    EXPECT_NE(g_timer_dpc_thread.load(), host_thread_id());
    EXPECT_EQ(g_timer_dpc_gate_holder.load(), g_timer_dpc_thread.load());
    EXPECT_EQ(g_timer_dpc_irql.load(), kDispatchLevel);
    EXPECT_TRUE(eventually([t] {
        return reinterpret_cast<std::atomic<uint32_t>*>(guest_ptr(t + 4))->load() == 1;
    }, "the timer's signal state"));
}

// A stopped timer thread gives back its interrupt stack, and the next arm starts a new one
// that fires timers as the first did.
TEST_F(TimerThread, StopGivesBackItsStackAndTheNextArmStartsItAgain) {
    switch_set("ZUZAZE_DISPATCH_GATE", "1");
    setup();
    dispatch_replace(kTestRoutine1, as_fake<timer_thread_dpc>);
    const GuestVa t = timer_at(0), dpc = kDpcArea;
    for (int run = 0; run < 2; ++run) {
        g_timer_dpc_thread = 0;
        ke_initialize_timer_ex(t, 1);
        ke_initialize_dpc(dpc, kTestRoutine1, 0);
        EXPECT_EQ(ke_set_timer(t, -10 * 10000, dpc), 0u) << run;
        ASSERT_TRUE(eventually([] { return g_timer_dpc_thread.load() != 0; }, "the timer thread running the DPC")) << run;
        EXPECT_NE(g_timer_dpc_thread.load(), host_thread_id()) << run;
        ASSERT_TRUE(timer_thread_stop()) << run;
        for (uint32_t i = 0; i < kIrqStackCount; ++i) EXPECT_GE(irq_worker_stack_claim(), 0) << run << " " << i;
        for (uint32_t i = 0; i < kIrqStackCount; ++i) irq_worker_stack_release(static_cast<int>(i));
    }
}

TEST_F(TimerThread, NextSleepTakesTheEarliestOfCapVblankTimerAndDpcs) {
    constexpr uint64_t g = 1000000000, ms = 1000000;
    struct Case {
        uint64_t vblank;
        int64_t due;
        uint64_t expire_now;
        bool dpc;
        uint64_t sleep;
    } cases[] = {
        {0, -1, 0, false, 10 * ms},             // nothing: the 10 ms cap
        {g + 4 * ms, -1, 0, false, 4 * ms},     // the next vblank
        {g - 1, -1, 0, false, 1 * ms},          // a vblank already due: soon
        {0, 107, 100, false, 7 * ms},           // a timer 7 ms ahead on its own clock
        {0, 90, 100, false, 0},                 // a timer already due
        {g + 8 * ms, 103, 100, false, 3 * ms},  // the earlier of both
        {0, -1, 0, true, 1 * ms},               // DPCs waiting
        {0, 100, 100, true, 0},                 // DPCs never delay a due timer
    };
    for (const Case& c : cases)
        EXPECT_EQ(timer_next_sleep_ns(g, c.vblank, c.due, c.expire_now, c.dpc), c.sleep)
            << c.vblank << " " << c.due << " " << c.dpc;
}

TEST_F(NtTimer, CreateSetAndCancelThroughHandles) {
    setup();
    static std::map<uint32_t, int> signals;
    static bool manual_seen;
    signals.clear();
    manual_seen = true;
    KernelThreadHooks h;
    h.nt_timer_create = [](bool manual) -> uint32_t {
        manual_seen = manual;
        return 0x48000005;
    };
    h.nt_timer_valid = [](uint32_t handle) { return handle == 0x48000005; };
    h.nt_timer_signal = [](uint32_t handle, bool on) {
        signals[handle] += on ? 1 : 0;
        return true;
    };
    kernel_thread_hooks_install(h);
    constexpr GuestVa kHandle = 0x00220000, kDue = 0x00220010, kPrev = 0x00220020;
    EXPECT_EQ(nt_create_timer(kHandle, 0, 1), kStatusSuccess);
    EXPECT_FALSE(manual_seen);
    EXPECT_EQ(load32(kHandle), 0x48000005u);

    store64(kDue, static_cast<uint64_t>(-1));
    store8(kPrev, 0xFF);
    EXPECT_EQ(nt_set_timer_ex(0x48000005, 0, 0, 0, 0, 0, 0, 0), kStatusAccessViolation);
    EXPECT_EQ(nt_set_timer_ex(0x48000099, kDue, 0, 0, 0, 0, 0, 0), kStatusInvalidHandle);
    EXPECT_EQ(nt_set_timer_ex(0x48000005, kDue, 0, 0, 0, 0, 0, kPrev), kStatusSuccess);
    EXPECT_EQ(load8(kPrev), 0u);
    int64_t earliest;
    timer_expire(timer_clock_ms(), &earliest);
    EXPECT_EQ(signals[0x48000005], 1);

    store64(kDue, static_cast<uint64_t>(-int64_t{10000} * 60000));
    nt_set_timer_ex(0x48000005, kDue, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(nt_cancel_timer(0x48000005, 0), kStatusSuccess);
    timer_expire(timer_clock_ms() + 120000, &earliest);
    EXPECT_EQ(signals[0x48000005], 1);
}

}  // namespace
