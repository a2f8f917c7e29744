/*
 * Guards one flag with a mutex and a condition variable: setting raises it and wakes waiters, and
 * waits test it under the lock, so an earlier set still counts.
 */
#include "host/platform/sync_event.h"

#include <chrono>

void SyncEvent::set() {
    {
        std::lock_guard<std::mutex> g(lock_);
        signalled_ = true;
    }
    // The first waiter to wake clears the flag, so waking more would only send them back to sleep.
    if (auto_reset_)
        cv_.notify_one();
    else
        cv_.notify_all();
}

void SyncEvent::reset() {
    std::lock_guard<std::mutex> g(lock_);
    signalled_ = false;
}

bool SyncEvent::is_set() {
    std::lock_guard<std::mutex> g(lock_);
    return signalled_;
}

void SyncEvent::wait() {
    std::unique_lock<std::mutex> g(lock_);
    cv_.wait(g, [this] { return signalled_; });
    if (auto_reset_) signalled_ = false;
}

bool SyncEvent::wait_for_ns(uint64_t timeout_ns) {
    std::unique_lock<std::mutex> g(lock_);
    // Clamp very long time-outs so the deadline cannot overflow the clock's range.
    const uint64_t cap = 100ull * 365 * 24 * 3600 * 1000000000ull;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::nanoseconds(timeout_ns < cap ? timeout_ns : cap);
    // False means the flag was still down at the deadline, so nothing is consumed.
    if (!cv_.wait_until(g, deadline, [this] { return signalled_; })) return false;
    if (auto_reset_) signalled_ = false;
    return true;
}
