#include "host/core/guest_clock.h"

#include <atomic>
#include <shared_mutex>

#include "host/platform/clock.h"
#include "host/platform/sync_event.h"

namespace {

struct GuestClock {
    std::shared_mutex lock;
    uint64_t frequency = platform_counter_frequency();
    bool paused = false;
    uint64_t pause_start = 0;
    uint64_t total_paused = 0;
    // Signalled while the clock runs; guest sleeps wait on it first.
    SyncEvent running{SyncEvent::kManual, true};
    // Wakes one sleeper (or the next one) early.
    SyncEvent wake{SyncEvent::kAuto, false};
};

GuestClock& clock_state() {
    static GuestClock c;
    return c;
}

std::atomic<ExitHook> g_exit_hook{nullptr};
std::atomic<uint32_t> g_sleepers{0};

}  // namespace

uint64_t guest_clock_now_ns() {
    GuestClock& c = clock_state();
    std::shared_lock<std::shared_mutex> g(c.lock);
    uint64_t now = platform_counter_now();
    uint64_t t = now - (c.paused ? now - c.pause_start : 0) - c.total_paused;
    // Whole seconds and the remainder separately, so the product cannot overflow.
    return t / c.frequency * 1000000000ull + t % c.frequency * 1000000000ull / c.frequency;
}

void guest_clock_pause() {
    GuestClock& c = clock_state();
    std::unique_lock<std::shared_mutex> g(c.lock);
    if (c.paused) return;
    c.pause_start = platform_counter_now();
    c.paused = true;
    c.running.reset();
}

void guest_clock_resume() {
    GuestClock& c = clock_state();
    std::unique_lock<std::shared_mutex> g(c.lock);
    if (!c.paused) return;
    c.total_paused += platform_counter_now() - c.pause_start;
    c.paused = false;
    c.running.set();
}

void guest_sleep_ns(uint64_t ns) {
    GuestClock& c = clock_state();
    g_sleepers.fetch_add(1);
    // A thread cannot pass while the clock is paused, not even for a zero sleep.
    c.running.wait();
    if (ns != 0) {
        // The timed wait on the wake event is this thread's timer: it ends at the due time or
        // when guest_sleep_wake signals, whichever comes first. The due time is whole 100 ns
        // units, as the console counts them.
        uint64_t due_100ns = ns / 100 + (ns % 100 != 0);
        c.wake.wait_for_ns(due_100ns > UINT64_MAX / 100 ? UINT64_MAX : due_100ns * 100);
    }
    g_sleepers.fetch_sub(1);
}

uint32_t guest_sleepers() { return g_sleepers.load(); }

void guest_sleep_wake() { clock_state().wake.set(); }

void set_exit_hook(ExitHook hook) { g_exit_hook.store(hook, std::memory_order_release); }

void run_exit_hooks(const char* reason) {
    if (ExitHook hook = g_exit_hook.load(std::memory_order_acquire)) hook(reason);
}
