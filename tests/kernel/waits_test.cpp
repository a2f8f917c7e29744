/*
 * Checks the title's waits from end to end: how a time-out becomes milliseconds, how a host result
 * becomes a console status, and what Ke and Nt waits do with title-built events, initialised
 * objects, handles and queued APCs. The fixture starts each test with cleared guest memory, an
 * empty handle table and no shadow objects, since these outlive a single test. Time-outs, handle
 * arrays and objects sit at fixed guest addresses that the tests share. Where a second thread ends
 * a wait, it first sees the waiter blocked.
 */
#include "host/kernel/waits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/core/cpu_context.h"
#include "host/core/guest_memory.h"
#include "host/kernel/dispatcher_objects.h"
#include "host/kernel/title_time.h"
#include "tests/support/switches.h"
#include "tests/support/guest_window.h"
#include "tests/support/log_capture.h"
#include "tests/support/wait_until.h"

using namespace std::chrono_literals;

namespace {

constexpr GuestVa kTimeout = 0x00300000;
constexpr GuestVa kArray = 0x00300100;
constexpr GuestVa kObj = 0x00310000;

// Contexts of the I/O APCs in the order they were delivered. SetUp installs record_apc as the hook
// that would call the title's routine, so no guest code runs.
std::vector<GuestVa> g_apcs_run;
void record_apc(const IoApcEntry& e) { g_apcs_run.push_back(e.context); }

class Waits : public ::testing::Test {
protected:
    void SetUp() override {
        switch_set("ZUZAZE_TITLE_KEVENTS", "1");
        switch_set("ZUZAZE_WAIT_LOG", "1");
        test_guest_window();
        // The 0x200 bytes cover both the time-out and the handle array, which starts 0x100 further
        // on.
        test_guest_clear(kTimeout, 0x200);
        test_guest_clear(kObj, 0x1000);
        handle_table_clear();
        ke_shadow_clear();
        g_apcs_run.clear();
        KernelObjectHooks hooks;
        hooks.io_apc_call = record_apc;
        kernel_object_hooks_install(hooks);
    }
    void TearDown() override {
        kernel_object_hooks_install({});
        handle_table_clear();
        ke_shadow_clear();
        // A test may end with entries still queued on this thread, and the next alertable wait
        // would deliver them.
        cpu.io_apc_count = 0;
    }
    // Each call overwrites the same guest slot, so the address should go straight into one wait.
    // Counts are in 100-ns units: negative ones are relative, positive ones absolute.
    GuestVa timeout(int64_t count) {
        store64(kTimeout, static_cast<uint64_t>(count));
        return kTimeout;
    }
    uint32_t event(bool manual, bool state) {
        return handle_table_insert(host_object_for(platform::event_create(manual, state)), true);
    }
};

// Writes an event straight into guest memory, as a title that builds its own does: the type in the
// low byte and the signal state at offset 4. Type 1 is a synchronization event and type 0 a
// notification event. No initialise call is made, so the wait has to recognise the object from
// these words.
void title_event(GuestVa va, uint8_t type, int32_t state) {
    store32(va, type | (4u << 16));
    store32(va + 4, static_cast<uint32_t>(state));
}

}  // namespace

TEST_F(Waits, RelativeTimeoutsBecomeWholeMillisecondsAndSaturate) {
    EXPECT_EQ(wait_timeout_ms(0), platform::kWaitInfinite);
    struct Case { int64_t count; uint32_t ms; };
    // A relative count is cut down to whole milliseconds, but one that is not zero waits at least
    // 1: -25000 gives 2 and -1 gives 1. Long waits stop at 0xFFFFFFFE, one below the infinite
    // value. INT64_MIN is in the list because its negation does not fit in 64 bits.
    const Case cases[] = {
        {0, 0}, {-1, 1}, {-5000, 1}, {-10000, 1}, {-10001, 1}, {-25000, 2},
        {-10000LL * 0xFFFFFFFFLL, 0xFFFFFFFE},  // would be INFINITE when cut to 32 bits
        {-10000LL * 0x100000005LL, 0xFFFFFFFE}, // would be 5 ms when cut to 32 bits
        {INT64_MIN, 0xFFFFFFFE},
    };
    for (const Case& c : cases) EXPECT_EQ(wait_timeout_ms(timeout(c.count)), c.ms) << c.count;
}

TEST_F(Waits, AbsoluteTimeoutsCountFromTheSystemTime) {
    const int64_t now = title_system_time_now();
    // A due time one second in the past makes the wait a mere poll.
    EXPECT_EQ(wait_timeout_ms(timeout(now - 10000000)), 0u);
    const uint32_t ms = wait_timeout_ms(timeout(now + 5 * 10000000LL));
    EXPECT_LE(ms, 5000u);
    // The lower bound leaves 100 ms for the time that passes between reading now and converting
    // the due time.
    EXPECT_GE(ms, 4900u);
    EXPECT_EQ(wait_timeout_ms(timeout(INT64_MAX)), 0xFFFFFFFEu);
    // The epoch is 1601: today is somewhere after 2020.
    EXPECT_GT(now, 132223104000000000LL);
}

TEST_F(Waits, HostResultsMapToConsoleStatus) {
    using platform::WaitStatus;
    struct Case { platform::WaitResult r; uint32_t count; NTSTATUS status; };
    // A signalled index is itself the status, and an abandoned one is added to 0x80, so index 1
    // gives 0x81. Index 3 of 3 objects is out of range and becomes a failure instead of a status
    // naming no object.
    const Case cases[] = {
        {{WaitStatus::signaled, 0}, 1, 0},       {{WaitStatus::signaled, 2}, 3, 2},
        {{WaitStatus::abandoned, 1}, 3, 0x81},   {{WaitStatus::apc, 0}, 1, kStatusAlerted},
        {{WaitStatus::timeout, 0}, 1, kStatusTimeout}, {{WaitStatus::failed, 0}, 1, kStatusUnsuccessful},
        {{WaitStatus::signaled, 3}, 3, kStatusUnsuccessful},
    };
    for (const Case& c : cases) EXPECT_EQ(wait_status_from_result(c.r, c.count), c.status);
}

TEST_F(Waits, KeSingleWaitConsumesTheSignalOfATitleBuiltSynchronizationEvent) {
    title_event(kObj, 1, 1);
    title_event(kObj + 16, 0, 1);
    // The null time-out waits without limit, so this returns only because the event is already
    // set. Taking the signal must also show in guest memory, where the title reads it: the
    // synchronization event drops to 0 and the notification event stays at 1.
    EXPECT_EQ(ke_wait_for_single_object(kObj, 0, 0, 0, 0), kStatusSuccess);
    EXPECT_EQ(load_s32(kObj + 4), 0);
    EXPECT_EQ(ke_wait_for_single_object(kObj + 16, 0, 0, 0, 0), kStatusSuccess);
    EXPECT_EQ(load_s32(kObj + 16 + 4), 1);
    // The title cleared its notification event by its own code: the host event follows.
    store32(kObj + 16 + 4, 0);
    EXPECT_EQ(ke_wait_for_single_object(kObj + 16, 0, 0, 0, timeout(0)), kStatusTimeout);
    // ...and set it again.
    store32(kObj + 16 + 4, 1);
    EXPECT_EQ(ke_wait_for_single_object(kObj + 16, 0, 0, 0, timeout(0)), kStatusSuccess);
}

TEST_F(Waits, KeWaitsOnInitialisedObjectsAndHandles) {
    ke_initialize_semaphore(kObj, 1, 1);
    // The semaphore starts with a count of 1, so the first wait takes it and the second finds
    // none.
    EXPECT_EQ(ke_wait_for_single_object(kObj, 0, 0, 0, timeout(0)), kStatusSuccess);
    EXPECT_EQ(ke_wait_for_single_object(kObj, 0, 0, 0, timeout(0)), kStatusTimeout);
    // A handle is accepted where an object's address is expected.
    EXPECT_EQ(ke_wait_for_single_object(event(true, true), 0, 0, 0, timeout(0)), kStatusSuccess);
    // Cleared memory that was never initialised is not an object, so the wait fails at once
    // instead of timing out.
    EXPECT_EQ(ke_wait_for_single_object(kObj + 0x100, 0, 0, 0, timeout(0)), kStatusUnsuccessful);
}

TEST_F(Waits, KeMultipleWaitCountsAndTitleEventSignals) {
    // A wait takes 1 to 64 objects, and the count is refused on either side of that range.
    EXPECT_EQ(ke_wait_for_multiple_objects(0, kArray, 1, 0, 0, 0, 0, 0), kStatusInvalidParameter);
    EXPECT_EQ(ke_wait_for_multiple_objects(65, kArray, 1, 0, 0, 0, 0, 0), kStatusInvalidParameter);
    EXPECT_EQ(ke_wait_for_multiple_objects(70, kArray, 1, 0, 0, 0, 0, 0), kStatusInvalidParameter);

    const GuestVa a = kObj, b = kObj + 16, c = kObj + 32;
    title_event(a, 1, 0);
    title_event(b, 1, 1);
    title_event(c, 1, 1);
    store32(kArray, a);
    store32(kArray + 4, b);
    store32(kArray + 8, c);
    // In a wait-any the lowest signalled index wins: a is clear, so b answers with 1 and loses its
    // signal, while c keeps its own.
    EXPECT_EQ(ke_wait_for_multiple_objects(3, kArray, 1, 0, 0, 0, timeout(0), 0), 1u);
    EXPECT_EQ(load_s32(b + 4), 0);
    EXPECT_EQ(load_s32(c + 4), 1);
    // Wait-all: a is clear, so nothing is taken; once it is set, all three give up their signal.
    store32(b + 4, 1);
    EXPECT_EQ(ke_wait_for_multiple_objects(3, kArray, 0, 0, 0, 0, timeout(0), 0), kStatusTimeout);
    EXPECT_EQ(load_s32(b + 4), 1);
    ke_set_event(a, 0, 0);
    EXPECT_EQ(ke_wait_for_multiple_objects(3, kArray, 0, 0, 0, 0, timeout(0), 0), kStatusSuccess);
    EXPECT_EQ(load_s32(a + 4) + load_s32(b + 4) + load_s32(c + 4), 0);
}

TEST_F(Waits, NtMultipleWaitArgumentChecks) {
    const uint32_t e = event(true, true);
    store32(kArray, e);
    EXPECT_EQ(nt_wait_for_multiple_objects_ex(0, kArray, 1, 1, 0, 0), kStatusInvalidParameter);
    EXPECT_EQ(nt_wait_for_multiple_objects_ex(65, kArray, 1, 1, 0, 0), kStatusInvalidParameter);
    EXPECT_EQ(nt_wait_for_multiple_objects_ex(1, 0, 1, 1, 0, 0), kStatusInvalidParameter);
    store32(kArray + 4, 0x12345678);
    // The first handle is signalled, yet the bad second one fails the whole call, so handles are
    // checked before anything is waited on.
    EXPECT_EQ(nt_wait_for_multiple_objects_ex(2, kArray, 1, 1, 0, timeout(0)), kStatusInvalidHandle);
    store32(kArray + 4, e);  // a duplicate: fine for wait-any, refused for wait-all
    EXPECT_EQ(nt_wait_for_multiple_objects_ex(2, kArray, 1, 1, 0, timeout(0)), kStatusSuccess);
    EXPECT_EQ(nt_wait_for_multiple_objects_ex(2, kArray, 0, 1, 0, timeout(0)), kStatusUnsuccessful);
    EXPECT_EQ(nt_wait_for_single_object(0x48003FFF, 0, timeout(0)), kStatusInvalidHandle);
}

TEST_F(Waits, WaitAnyReportsAnAbandonedMutantByIndex) {
    ASSERT_EQ(nt_create_event(kArray, 0, 0, 0), kStatusSuccess);
    // The thread creates the mutant as its owner and ends without releasing it, which abandons it.
    // The join makes sure that has happened before the wait.
    std::thread([] { ASSERT_EQ(nt_create_mutant(kArray + 4, 0, 1), kStatusSuccess); }).join();
    ASSERT_EQ(nt_create_semaphore(kArray + 8, 0, 0, 1), kStatusSuccess);
    // The event and the semaphore start without a signal, so only the mutant at index 1 can end
    // the wait, as 0x80 + 1. The time-out is one second.
    EXPECT_EQ(nt_wait_for_multiple_objects_ex(3, kArray, 1, 1, 0, timeout(-10000 * 1000)), 0x81u);
    EXPECT_EQ(nt_wait_for_multiple_objects_ex(3, kArray, 1, 1, 0, timeout(0)), 1u);  // now owned, recursively
}

TEST_F(Waits, AlertableUserModeWaitDeliversQueuedIoApcsInOrderBeforeWaiting) {
    const uint32_t e = event(true, true);
    auto queue_two = [] {
        cpu.io_apc_count = 2;
        cpu.io_apcs[0] = {0x1000, 11, 0x2000};
        cpu.io_apcs[1] = {0x1000, 22, 0x2000};
    };
    queue_two();
    // The event is signalled, but the queued APCs go first and end the call with their own status,
    // which is also left in eax.
    EXPECT_EQ(nt_wait_for_single_object_ex(e, 1, 1, 0), kStatusUserApc);
    EXPECT_EQ(g_apcs_run, (std::vector<GuestVa>{11, 22}));
    EXPECT_EQ(cpu.io_apc_count, 0u);
    EXPECT_EQ(cpu.eax, kStatusUserApc);

    // Kernel mode or not alertable: the queue stays and the wait happens.
    g_apcs_run.clear();
    queue_two();
    EXPECT_EQ(nt_wait_for_single_object_ex(e, 0, 1, 0), kStatusSuccess);
    EXPECT_EQ(nt_wait_for_single_object(e, 0, 0), kStatusSuccess);
    EXPECT_TRUE(g_apcs_run.empty());
    store32(kArray, e);
    // Delivers the two entries that the waits above left in the queue.
    EXPECT_EQ(nt_wait_for_multiple_objects_ex(1, kArray, 1, 1, 1, 0), kStatusUserApc);
    EXPECT_EQ(g_apcs_run.size(), 2u);
    // Ke waits never deliver the guest queue.
    queue_two();
    g_apcs_run.clear();
    EXPECT_EQ(ke_wait_for_single_object(e, 0, 1, 1, 0), kStatusSuccess);
    EXPECT_TRUE(g_apcs_run.empty());
}

TEST_F(Waits, HostApcEndsAnAlertableWaitAsAlerted) {
    const uint32_t e = event(true, false);
    // Taken here rather than in the lambda, where the current thread would be the helper and not
    // the waiter.
    platform::ApcTargetPtr me = platform::current_apc_target();
    std::thread t([&] {
        wait_until([&] { return platform::apc_target_blocked(me); }, kEventLimit, "the alertable wait blocking");
        // The routine does nothing: its running is enough to end the wait. A host APC reports
        // alerted, unlike the guest's I/O APCs, which report a user APC.
        platform::apc_queue(me, [](uintptr_t) {}, 0);
    });
    EXPECT_EQ(nt_wait_for_single_object(e, 1, 0), kStatusAlerted);
    t.join();
}

TEST_F(Waits, AnotherThreadsSignalEndsTheWait) {
    const uint32_t e = event(false, false);
    platform::ApcTargetPtr me = platform::current_apc_target();
    std::thread t([&] {
        wait_until([&] { return platform::apc_target_blocked(me); }, kEventLimit, "the wait blocking");
        nt_set_event(e, 0);
    });
    // The limit turns a lost signal into a failed check instead of a hang.
    EXPECT_EQ(nt_wait_for_single_object(e, 0, timeout(-10000LL * kEventLimitMs)), kStatusSuccess);
    t.join();
    // The event resets itself, so the first wait used up the one signal.
    EXPECT_EQ(nt_wait_for_single_object(e, 0, timeout(0)), kStatusTimeout);
}

TEST_F(Waits, WaitLogReportsAnExpiredTimeout) {
    const uint32_t e = event(true, false);
    log_capture_begin();
    EXPECT_EQ(nt_wait_for_single_object(e, 0, timeout(-100000)), kStatusTimeout);
    const std::string err = log_capture_end();
    EXPECT_NE(err.find("[WAIT] NtWaitForSingleObject tid="), std::string::npos) << err;
    // The count of -100000 is 10 ms, and 258 is the time-out status 0x102 in decimal.
    EXPECT_NE(err.find("timeout=10 ms result=258 waited="), std::string::npos) << err;
}
