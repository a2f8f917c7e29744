// The pausable guest clock, guest sleeps and the exit hook.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "host/core/guest_clock.h"
#include "host/platform/sync_event.h"
#include "tests/support/wait_until.h"

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

int64_t ms_since(SteadyClock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - t).count();
}

}  // namespace

TEST(GuestClock, StandsStillWhilePausedAndPausesCountOnce) {
    const auto host_before = SteadyClock::now();
    const uint64_t before = guest_clock_now_ns();
    guest_clock_pause();
    std::this_thread::sleep_for(150ms);
    guest_clock_pause();  // second pause: no effect
    const uint64_t during = guest_clock_now_ns();
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(guest_clock_now_ns(), during);
    guest_clock_resume();
    const uint64_t after = guest_clock_now_ns();
    const auto host_after = SteadyClock::now();
    guest_clock_resume();  // second resume: no effect
    EXPECT_GE(after, during);
    // The 300 ms slept while paused do not count: the guest clock moved at most as far as the
    // host's, less those (and a millisecond for the two clocks' rounding).
    const auto host_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(host_after - host_before).count();
    EXPECT_LE(static_cast<int64_t>(after - before), host_ns - 300'000'000 + 1'000'000);
    std::this_thread::sleep_for(20ms);
    EXPECT_GE(guest_clock_now_ns() - after, 19'000'000u);  // and it runs again
}

TEST(GuestClock, SleepsBlockWhilePausedEvenForZero) {
    guest_clock_pause();
    std::atomic<int> returned{0};
    const uint32_t sleepers = guest_sleepers();
    std::thread zero([&] { guest_sleep_ns(0); returned.fetch_add(1); });
    std::thread short_sleep([&] { guest_sleep_ns(1'000'000); returned.fetch_add(1); });
    EXPECT_TRUE(wait_until([&] { return guest_sleepers() == sleepers + 2; }, kEventLimit,
                           "both threads inside their sleeps"));
    EXPECT_EQ(returned.load(), 0);
    guest_clock_resume();
    zero.join();
    short_sleep.join();
    EXPECT_EQ(returned.load(), 2);
}

TEST(GuestClock, SleepLastsItsTimeUnlessWoken) {
    auto t0 = SteadyClock::now();
    guest_sleep_ns(30'000'000);
    EXPECT_GE(ms_since(t0), 29);

    // A wake before the sleep is kept for the next sleeper, and consumed by it. The sleeps
    // ended by a wake last a minute, so only the wake can end them within the event limit.
    guest_sleep_wake();
    t0 = SteadyClock::now();
    guest_sleep_ns(60'000'000'000ull);
    EXPECT_LT(ms_since(t0), kEventLimit.count());
    t0 = SteadyClock::now();
    guest_sleep_ns(20'000'000);
    EXPECT_GE(ms_since(t0), 19);

    // A wake during a long sleep ends it early.
    const uint32_t sleepers = guest_sleepers();
    std::thread waker([sleepers] {
        wait_until([sleepers] { return guest_sleepers() == sleepers + 1; }, kEventLimit, "the long sleep beginning");
        guest_sleep_wake();
    });
    t0 = SteadyClock::now();
    guest_sleep_ns(60'000'000'000ull);
    waker.join();
    EXPECT_LT(ms_since(t0), kEventLimit.count());
}

TEST(GuestClock, ExitHookRunsOnlyOnceInstalled) {
    run_exit_hooks("guest returned");  // nothing installed: nothing happens
    static std::string seen;
    set_exit_hook([](const char* reason) { seen += reason; });
    run_exit_hooks("window");
    EXPECT_EQ(seen, "window");
}

TEST(SyncEventTest, ManualReleasesAllAutoReleasesOne) {
    SyncEvent manual(SyncEvent::kManual, false);
    EXPECT_FALSE(manual.wait_for_ns(1'000'000));
    manual.set();
    EXPECT_TRUE(manual.wait_for_ns(0));
    EXPECT_TRUE(manual.wait_for_ns(0));  // stays signalled
    manual.reset();
    EXPECT_FALSE(manual.is_set());

    SyncEvent autoev(SyncEvent::kAuto, true);
    EXPECT_TRUE(autoev.wait_for_ns(0));
    EXPECT_FALSE(autoev.wait_for_ns(1'000'000));  // consumed by the first waiter
    autoev.set();
    EXPECT_TRUE(autoev.wait_for_ns(UINT64_MAX));  // a huge time-out does not overflow the deadline
}
