#pragma once
// The tests' waits for an event another thread or process brings: each polls until the event
// has come, for at most a limit generous enough for a slow machine that is busy with other work,
// and one that runs out fails there, naming the event and how long it waited, so that a test
// never goes on as if the event had come and fails far from the cause.
//
//     ASSERT_TRUE(wait_until([] { return fb_window_is_open(); }, kEventLimit, "the window opening"));
#include <chrono>
#include <string_view>

// The limit for an event that comes within moments on an idle machine.
inline constexpr std::chrono::milliseconds kEventLimit{20000};
// The same limit as a count of milliseconds, for a timed wait of the product's own that the
// event ends (a signal, a lock given back), so that only an event that never comes ends it.
inline constexpr int kEventLimitMs = static_cast<int>(kEventLimit.count());

// A wait that ran out: a test failure "<what> never came (waited N ms)". In the child of
// run_in_child, whose failures its parent never sees, the line goes to standard error and the
// child ends at once with kWaitFailedExit.
inline constexpr int kWaitFailedExit = 86;
void wait_failed(std::string_view what, std::chrono::milliseconds waited);

// The pause between two looks: a millisecond.
void wait_pause();
// A pause that only yields the processor, for a wait whose event comes within microseconds (a
// thread of the test that is about to act) or one whose look is the measure.
void wait_yield();

// True once pred() holds; after `limit` without it, wait_failed and false. `pause` runs between
// two looks (a title's waits pass through its own sleep, a kernel call where its interrupts
// come).
template <typename Pred>
bool wait_until(Pred&& pred, std::chrono::milliseconds limit, std::string_view what, void (*pause)() = wait_pause) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (pred()) return true;
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (waited >= limit) {
            wait_failed(what, waited);
            return false;
        }
        pause();
    }
}
