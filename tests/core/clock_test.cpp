// The pausable guest clock, guest sleeps and the exit hook.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "host/core/guest_clock.h"
#include "host/platform/sync_event.h"

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

int64_t ms_since(SteadyClock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - t).count();
}

}  // namespace

TEST(GuestClock, StandsStillWhilePausedAndPausesCountOnce) {
    const uint64_t before = guest_clock_now_ns();
    guest_clock_pause();
    std::this_thread::sleep_for(150ms);
    guest_clock_pause();  // second pause: no effect
    const uint64_t during = guest_clock_now_ns();
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(guest_clock_now_ns(), during);
    guest_clock_resume();
    const uint64_t after = guest_clock_now_ns();
    guest_clock_resume();  // second resume: no effect
    EXPECT_GE(after, during);
    EXPECT_LT(after - before, 50'000'000u);  // the 300 ms paused do not count
    std::this_thread::sleep_for(20ms);
    EXPECT_GE(guest_clock_now_ns() - after, 19'000'000u);  // and it runs again
}

TEST(GuestClock, SleepsBlockWhilePausedEvenForZero) {
    guest_clock_pause();
    std::atomic<int> returned{0};
    std::thread zero([&] { guest_sleep_ns(0); returned.fetch_add(1); });
    std::thread short_sleep([&] { guest_sleep_ns(1'000'000); returned.fetch_add(1); });
    std::this_thread::sleep_for(100ms);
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

    // A wake before the sleep is kept for the next sleeper, and consumed by it.
    guest_sleep_wake();
    t0 = SteadyClock::now();
    guest_sleep_ns(5'000'000'000ull);
    EXPECT_LT(ms_since(t0), 1000);
    t0 = SteadyClock::now();
    guest_sleep_ns(20'000'000);
    EXPECT_GE(ms_since(t0), 19);

    // A wake during a long sleep ends it early.
    std::thread waker([] {
        std::this_thread::sleep_for(30ms);
        guest_sleep_wake();
    });
    t0 = SteadyClock::now();
    guest_sleep_ns(10'000'000'000ull);
    waker.join();
    EXPECT_LT(ms_since(t0), 5000);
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
